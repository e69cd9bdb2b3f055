// Threads and synchronisation as the runtime uses them: threads with an owner, critical
// sections, auto- and manual-reset events, mutexes, named events and mutexes shared by
// every process of the same device root, and waits on one or several objects with
// time-outs (WAIT_OBJECT_0 + n, WAIT_ABANDONED_0 + n, WAIT_TIMEOUT).
// Waits measure real time; sleeps go through the replaceable clock.
#pragma once

#include "platform/CString.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <stop_token>
#include <thread>

struct pollfd;

namespace platform {

namespace shared {
class Region;
struct Handle;
}  // namespace shared

constexpr uint32_t kInfinite = 0xFFFFFFFF;
constexpr uint32_t kWaitObject0 = 0;
constexpr uint32_t kWaitAbandoned0 = 0x80;
constexpr uint32_t kWaitTimeout = 258;
constexpr uint32_t kWaitFailed = 0xFFFFFFFF;
// A wait left because the calling thread's owner asked it to stop (the waits and sleeps
// "UnlessStopped" below).
constexpr uint32_t kWaitStopped = 0xFFFFFFFE;
constexpr size_t kMaximumWaitObjects = 64;

// Sleeps through the clock in use (a virtual clock returns at once). A thread with a
// server (SetPendingWorkServer) runs it meanwhile, as the waits below do.
void Sleep(uint32_t milliseconds);
// Sleeps like Sleep, in short steps, and returns early once `stop` is set: a worker that
// waits out a long period still ends as soon as its owner asks (the run's end reaches it
// through its owner, who stops it). True when stopped.
bool SleepUnlessStopped(uint32_t milliseconds, const std::atomic<bool>& stop);
// Work that other threads hand the calling thread and wait for (the messages sent to the
// windows of a UI thread). A thread that registers a server for it runs the server while
// it waits in any wait or sleep of this file (critical sections, events, mutexes, the ends
// of threads, processes, the sleeps), so a thread that holds a lock and hands work to a
// thread that waits for that lock still gets its work done. The server runs what is
// pending and returns; a wait's time-out stays the time it asked for. A wait of 0 ms only
// looks and serves nothing. Registered per thread; null removes it.
using PendingWorkServer = void (*)();
void SetPendingWorkServer(PendingWorkServer server);
// Called by whoever has just handed a thread such work: wakes the waits of serving threads
// so they run their server.
void PendingWorkArrived();
// Whether the calling thread has a server; waits elsewhere in this folder that cannot be
// woken by PendingWorkArrived look in short steps then, running ServePendingWork.
bool ServesPendingWork();
void ServePendingWork();
// poll(2) as a serving wait: a thread with a server (the page's, which takes the host's
// events there) runs it between short looks at the descriptors, so a long read of a
// socket, a serial line or a tool's output still serves the work handed to it, a person's
// input and other programs' clipboard requests. Returns what poll returns (-1 with errno
// on failure, EINTR included; 0 when the time ran out), and -1 with errno ECANCELED on
// any thread once the run's end is asked for (RunEndRequested): the exchange that waits
// is over, never to be tried again.
int PollServing(::pollfd* descriptors, unsigned long count, int milliseconds);
// A descriptor PollServing is asked to watch by code outside this folder, which does not
// include the host's headers: what to wait for, and what the wait found.
struct DescriptorWait {
    int descriptor = -1;
    bool reading = false;
    bool writing = false;
    bool readable = false;  // bytes, or the peer's end: the read that follows tells
    bool writable = false;
    bool failed = false;    // an error on the descriptor, or no such descriptor
};
// PollServing over such descriptors; returns what PollServing returns.
int WaitDescriptorsServing(std::span<DescriptorWait> descriptors, int milliseconds);
// The end of the whole run: set once the host asks for it (SIGTERM or SIGINT, the
// window's close, the display going away) and kept until ClearRunEndRequest. The waits
// that can be left early are left at once then, on every thread: PollServing fails with
// ECANCELED, SleepUnlessThreadStopped and the waits "UnlessStopped" end as on their
// owner's stop (true, kWaitStopped), and the action lists that were running stop before
// their next action. Plain Sleep, SleepUnlessStopped (a worker's own pauses, which its
// owner ends), critical sections and the plain waits on objects keep their time: the
// run's own end (closing its databases, joining its threads) waits with them.
bool RunEndRequested();
// Sets it and wakes every wait of every thread; serving threads run their server (where
// the window layer takes the request to the loop that owns the run). Not for signal
// handlers: the window layer reads its signals on a thread of its own, which calls this.
void RequestRunEnd();
// Forgets the request: a new run in the same process (the window layer's start). Also
// stands the watchdog of BoundRunEnd down.
void ClearRunEndRequest();

// The run's end taken by unwinding. Once the end is asked for, the waits of this layer
// (PollServing, WaitDescriptorsServing, the sleeps, the waits "UnlessStopped", locks, conditions, the
// plain waits on objects and programs; not joins, which destructors make and which end as the joined
// body hears the end) throw this on a thread where RunEndUnwindsHere is true, in place of
// the result a loop could throw away; the executor takes it as the run's end: the command ends
// there, its list stops and nothing after it runs. Long work calls ThrowIfRunEnding
// between its chunks. Not a std::exception on purpose, so that no handler of those takes
// it; a `catch (...)` on its way lets it through (`catch (const RunEnding&) { throw; }`
// before it). Where no unwinding is allowed (a worker the executor does not run, the
// run's own end) the waits behave as described above: they end early with their
// "stopped" result, or keep their time.
class RunEnding {
public:
    const char* what() const noexcept { return "the run is ending"; }
};
// Whether a wait on the calling thread ends by throwing RunEnding now: the run's end is
// asked for, the thread is inside a RunEndUnwindScope that allows it, it is not carrying
// the end out (RunEndDutyScope) and no exception is unwinding it already.
bool RunEndUnwindsHere();
// Throws RunEnding when RunEndUnwindsHere. For long work between its chunks (a copy, an
// import, a write to a port); on a thread that may not unwind it does nothing, and work
// that must stop there too looks through RunEndStopsWork.
void ThrowIfRunEnding();
// For long work that looks between its chunks: false while the run goes on; once its end
// is asked for, throws RunEnding where RunEndUnwindsHere and answers true elsewhere. One
// look, so an end asked for just after a ThrowIfRunEnding never stops the work without
// unwinding it.
bool RunEndStopsWork();
// Marks work that may be ended by unwinding (the executor puts one around each command of
// a list that began before the end); `allowed` false marks work that must not be (a list
// the end itself runs). Nests: the innermost scope decides.
class RunEndUnwindScope {
public:
    explicit RunEndUnwindScope(bool allowed = true);
    ~RunEndUnwindScope();
    RunEndUnwindScope(const RunEndUnwindScope&) = delete;
    RunEndUnwindScope& operator=(const RunEndUnwindScope&) = delete;

private:
    int m_saved;
};
// What a destructor (or any noexcept function) holds when it may reach a wait: a throw out
// of it would end the process, so inside, the waits keep their old results (end early or
// keep their time) whatever scope encloses it. Waits that only wait for other work to end
// (joins, a worker's end, a window thread's end) hold one themselves, wherever they run.
class RunEndNoUnwinding : public RunEndUnwindScope {
public:
    RunEndNoUnwinding() : RunEndUnwindScope(false) {}
};
// Marks the calling thread as carrying the run's end out (the host's close handler, the
// pages' closing, the databases' closes): nothing unwinds inside, whatever scope encloses
// it. Nests.
class RunEndDutyScope {
public:
    RunEndDutyScope();
    ~RunEndDutyScope();
    RunEndDutyScope(const RunEndDutyScope&) = delete;
    RunEndDutyScope& operator=(const RunEndDutyScope&) = delete;
};
// A bound that needs nobody's cooperation: once set, a thread of its own watches each
// request for the run's end, and when the run has not ended `graceMs` after it (the
// process still lives and ClearRunEndRequest was not called), writes
// `qclient: the run did not end within N s of being asked to end; ending it now` on
// standard error and ends the process with kRunEndOverdueStatus (_exit: no handler, no
// destructor, nothing that could block; what SQLite committed stays, its journal rolls
// back the rest at the next open). Set by the program; tests that ask for the end do not
// set it. A second call changes the grace.
constexpr int kRunEndOverdueStatus = 3;
constexpr uint32_t kRunEndGraceMs = 5000;
void BoundRunEnd(uint32_t graceMs = kRunEndGraceMs);
// True while the calling thread runs its server from inside a wait or sleep (the waits
// here, a process's end, the window layer's sleeps): the work handed to it runs, but
// what that work would start of the thread's own (a page's event actions) is queued
// behind the wait instead of running inside the list that sleeps.
bool ServingInsideWait();
// Marks the work a wait serves (ServingInsideWait is true inside), or, made with
// `awake`, a stretch inside such work where the thread runs its own messages again (a
// modal loop that work opened): ServingInsideWait is false there.
class ServingScope {
public:
    explicit ServingScope(bool awake = false);
    ~ServingScope();
    ServingScope(const ServingScope&) = delete;
    ServingScope& operator=(const ServingScope&) = delete;

private:
    int m_saved;
};

// The host's event loop (the window system's input, painting and clipboard requests),
// which runs on one thread of the process. The serving waits of that thread block in it
// instead of on their own signal, so the host's events keep being taken while the
// thread waits for a lock, an event or the end of a sleep. `onThisThread` tells whether
// the calling thread runs the loop now; `wait` runs the loop's events, blocking until
// `wake` is called (from any thread; one that comes before the wait still ends it), an
// event came or `milliseconds` passed. Set once by the window layer; without it every
// wait blocks on its own signal.
struct HostEventLoop {
    bool (*onThisThread)() = nullptr;
    void (*wait)(uint32_t milliseconds) = nullptr;
    void (*wake)() = nullptr;
};
void SetHostEventLoop(HostEventLoop loop);

// A number that tells the calling thread apart from every other live thread.
uint32_t GetCurrentThreadId();
// Whether the owner of the Thread whose body runs on the calling thread has asked it to
// stop (always false on threads that Thread did not start, such as the UI thread).
// Long waits of such a body (action lists, sleeps, modal loops) look at it and end early.
bool StopRequestedOnThisThread();
// Sleeps like Sleep, in short steps, and returns early once the calling thread's owner
// asks it to stop or the run's end is asked for. True when stopped.
bool SleepUnlessThreadStopped(uint32_t milliseconds);

// The calling thread's priority, numbered as the device numbers it: 0 time-critical,
// 1 highest, 2 above normal, 3 normal (every thread's start), 4 below normal, 5 lowest,
// 6 above idle, 7 idle: the host thread's nice value -20, -10, -5, 0, 5, 10, 15 or 19. A number
// outside 0 to 7 fails with 87, a value the host refuses with its reason (5); no change.
constexpr int kThreadPriorityTimeCritical = 0;
constexpr int kThreadPriorityNormal = 3;
constexpr int kThreadPriorityIdle = 7;
bool SetThreadPriority(int priority);
int GetThreadPriority();

// A worker thread and the one object that owns it: the destructor asks the body to
// stop (through its stop token) and joins it.
class Thread {
public:
    Thread() = default;
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // False when a thread is still running or the system cannot start one.
    bool Start(std::function<void(std::stop_token)> body);
    void RequestStop();
    // Waits for the body to end; a thread with a server runs it meanwhile.
    void Join();
    bool Joinable() const { return m_thread.joinable(); }
    // True from Start until the body has returned.
    bool IsRunning() const;
    // Waits up to the time-out for the body to return: kWaitObject0 when it has (also
    // when no thread was started), kWaitTimeout otherwise.
    uint32_t WaitForEnd(uint32_t milliseconds);
    // Leaves a thread that does not end when asked to end on its own: the object forgets
    // it (not joinable, not running) and can start another. The body must own everything
    // it uses from then on.
    void Detach();

private:
    std::jthread m_thread;
    std::shared_ptr<class Event> m_ended;  // set when the body has returned
};

// A recursive lock: the owning thread may enter it again and leaves it as often.
class CriticalSection {
public:
    void Enter();
    void Leave();
    bool TryEnter();
    // Waits up to the time-out (kInfinite: for ever) to enter.
    bool TryEnterFor(uint32_t milliseconds);

private:
    bool TryEnterNow();
    // The wait of a thread with a server of pending work.
    bool EnterServing(uint32_t milliseconds);

    std::mutex m_lock;
    std::condition_variable m_free;
    std::thread::id m_owner;
    uint32_t m_count = 0;
    std::atomic<int> m_servingWaiters{0};  // serving threads that wait to enter
};

// Holds a critical section for one scope.
class CriticalSectionLock {
public:
    explicit CriticalSectionLock(CriticalSection& section) : m_section(section) { m_section.Enter(); }
    ~CriticalSectionLock() { m_section.Leave(); }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

private:
    CriticalSection& m_section;
};

// Something a thread can wait for. All objects share one internal lock, so a wait on
// several of them sees a consistent picture.
class WaitableObject {
public:
    virtual ~WaitableObject() = default;

protected:
    friend uint32_t WaitForObjects(std::span<WaitableObject* const>, bool, uint32_t, bool);
    // Both are called with the internal lock held.
    virtual bool IsSignalled(std::thread::id thread, uint64_t pulseMark) const = 0;
    virtual void Acquire(std::thread::id thread, uint64_t pulseMark) = 0;
    virtual uint64_t PulseMark() const { return 0; }
    // After Acquire: whether the object was taken over from an owner that ended.
    virtual bool TakeAbandoned() { return false; }
    // A named object: the shared table it lives in, whose lock a wait holds while it
    // calls the functions above.
    virtual shared::Region* SharedRegion() const { return nullptr; }
    // A named mutex that a thread of another process holds: a wait looks again from time
    // to time, since the end of that process wakes nobody.
    virtual bool HeldElsewhere() const { return false; }
    void Changed();
};

class Event : public WaitableObject {
public:
    Event(bool manualReset, bool initialState) : m_manualReset(manualReset), m_state(initialState) {}
    // A named event: its state lives in the shared table.
    explicit Event(std::shared_ptr<shared::Handle> named);
    ~Event() override;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    void Set();
    void Reset();
    // Releases the threads waiting now (a manual-reset event: all of them; an
    // auto-reset event: one) and leaves the event reset.
    void Pulse();
    bool IsManualReset() const { return m_manualReset; }

protected:
    bool IsSignalled(std::thread::id thread, uint64_t pulseMark) const override;
    void Acquire(std::thread::id thread, uint64_t pulseMark) override;
    uint64_t PulseMark() const override;
    shared::Region* SharedRegion() const override;

private:
    std::shared_ptr<shared::Handle> m_named;
    const bool m_manualReset;
    bool m_state;
    uint64_t m_pulses = 0;          // pulses so far; a waiter remembers the count it began with
    bool m_pulseAvailable = false;  // an auto-reset pulse not yet taken by a waiter
};

// A lock that is also a waitable object: a wait takes ownership; the owner may take it
// again and must release it as often. When the owning thread ends without releasing it,
// the mutex is abandoned: the next wait takes it and reports kWaitAbandoned0 (+ index).
class Mutex : public WaitableObject {
public:
    explicit Mutex(bool initialOwner);
    // A named mutex: owner, count and abandonment live in the shared table, the owner
    // being a thread of any process of the device root.
    explicit Mutex(std::shared_ptr<shared::Handle> named);
    ~Mutex() override;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;
    // False with last error 288 when the calling thread does not own it.
    bool Release();

protected:
    bool IsSignalled(std::thread::id thread, uint64_t pulseMark) const override;
    void Acquire(std::thread::id thread, uint64_t pulseMark) override;
    bool TakeAbandoned() override;
    shared::Region* SharedRegion() const override;
    bool HeldElsewhere() const override;

private:
    friend struct OwnedMutexes;
    // The owning thread ended holding it (g_lock held).
    void Abandon();

    std::shared_ptr<shared::Handle> m_named;
    std::thread::id m_owner;
    uint32_t m_count = 0;
    bool m_abandoned = false;  // the last owner ended holding it; the next take reports it
};

// Waits until `done` answers true, up to the time-out (kInfinite: for ever); true when it
// did. `done` is asked under the waits' common lock, so it only reads (atomics); whoever
// makes it true calls NotifyConditionChanged afterwards. Serves pending work as the
// other waits do.
bool WaitForCondition(const std::function<bool()>& done, uint32_t milliseconds);
void NotifyConditionChanged();

uint32_t WaitForSingleObject(WaitableObject& object, uint32_t milliseconds);
// waitAll: every object signalled at once (result kWaitObject0); otherwise the first
// signalled object in array order (kWaitObject0 + its index). kWaitTimeout after the
// time-out; kWaitFailed with last error 87 for an empty or too long list.
uint32_t WaitForMultipleObjects(std::span<WaitableObject* const> objects, bool waitAll, uint32_t milliseconds);
// The same waits, left with kWaitStopped as soon as the owner of the calling thread asks
// it to stop (StopRequestedOnThisThread) or the run's end is asked for (RunEndRequested):
// the waits of commands that an action list may run, so that the list ends with its page
// and with the run.
uint32_t WaitForSingleObjectUnlessStopped(WaitableObject& object, uint32_t milliseconds);
uint32_t WaitForMultipleObjectsUnlessStopped(std::span<WaitableObject* const> objects, bool waitAll,
                                             uint32_t milliseconds);

// Events and mutexes by name, shared by every process of the same device root (the
// root in use when the object is made). An empty name makes an unnamed object, private
// to its holders. When the name exists already (in this or another process) the
// existing object is returned and the last error is 183 (otherwise 0); a name held by
// an object of the other kind gives null with last error 6, a name longer than 260
// characters null with last error 206. The name lives as long as any holder in any
// process keeps the object; a process that dies lets go of its holds. A named mutex
// whose owning thread or process ends is abandoned: the next wait takes it and reports
// kWaitAbandoned0 (+ index).
std::shared_ptr<Event> CreateEvent(bool manualReset, bool initialState, const CString& name);
// Null with last error 2 when no event has the name (6 when a mutex has it).
std::shared_ptr<Event> OpenEvent(const CString& name);
std::shared_ptr<Mutex> CreateMutex(bool initialOwner, const CString& name);

}  // namespace platform
