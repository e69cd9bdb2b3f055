// Threads left running that nothing can stop: a script engine without an interrupt hook
// runs a script that never ends (`for(;;){}`) until the process ends. Such a thread is
// moved to the host's idle class, so that it takes a processor only when nothing else
// wants one: the page, the sets and every other program go on at their own speed.
#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

// Whether any thread of the process was left running: a LeftThread left, a sound player
// that did not stop within its bound (EndSoundPlayer). Such a thread may still reach the
// program's objects with static storage, which the usual end of the process destroys.
bool ThreadsWereLeft();
// Notes that a thread was left (ThreadsWereLeft is true from then on).
void NoteThreadLeft();
// The process's end once the program's own end is done (its databases closed, its files
// put in place): with a thread left running, the standard streams are flushed and the
// process ends with `status` at once, without the exit-time destructors that would run
// beside the left thread; otherwise it returns and the program ends as usual.
void EndProcessIfThreadsWereLeft(int status);

// Moves the thread (platform::GetCurrentThreadId's number, of this process) to the
// host's idle scheduling class and its lowest priority. False when the host refused both.
bool LeaveThreadToIdleTime(uint32_t threadId);

// The meeting of a thread that may be left and whoever leaves it, whichever comes first:
// the thread tells its number as it starts, the other side says it has left it; the
// thread is moved to idle time exactly when both have happened.
class LeftThread {
public:
    // On the thread, first thing.
    void Started();
    // By whoever gives up waiting for it.
    void Leave();
    bool Left() const { return m_left.load(); }

private:
    std::atomic<uint32_t> m_threadId{0};
    std::atomic<bool> m_left{false};
};

}  // namespace platform
