// Threads left running that nothing can stop: a script engine without an interrupt hook
// runs a script that never ends (`for(;;){}`) until the process ends. Such a thread is
// moved to the host's idle class, so that it takes a processor only when nothing else
// wants one: the page, the sets and every other program go on at their own speed.
#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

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
