// Threads, locks, events, mutexes and waits. Every waitable object's state is guarded by
// one process-wide lock and every change wakes all waiters, who then look again: simple
// and correct for the handful of objects the runtime waits on. Named objects keep their
// state in the device root's shared table (SharedObjects.h) under its own lock, taken
// after the process-wide one; a change made by another process reaches the waiters here
// through the table's watcher.
#include "platform/Threads.h"

#include "platform/Diagnostics.h"
#include "platform/HostEvents.h"

#include "platform/Pause.h"
#include "platform/RunEndListeners.h"

#include "platform/Clock.h"
#include "platform/DevicePath.h"
#include "platform/LastError.h"
#include "platform/SharedObjects.h"

#include <poll.h>
#include <signal.h>
#include <time.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

namespace platform {
namespace {

// Never destroyed: a thread left to end on its own (one a vendor library holds past its
// limit) may still set an event while the process exits and runs its destructors.
std::mutex& g_lock = *new std::mutex;
std::condition_variable& g_changed = *new std::condition_variable;
// How often a wait looks whether the owner of a named mutex in another process ended.
constexpr auto kOwnerCheckInterval = std::chrono::milliseconds(100);

// The host's event loop (Threads.h) and how many waits block in it now (counted under
// g_lock before the wait lets g_lock go, so a change made under g_lock afterwards sees it).
std::atomic<bool (*)()> g_hostOnThisThread{nullptr};
std::atomic<void (*)(uint32_t)> g_hostWait{nullptr};
std::atomic<void (*)()> g_hostWake{nullptr};
std::atomic<void (*)()> g_hostTake{nullptr};
std::atomic<int> g_hostWaiters{0};
// The longest a wait stays in the host's loop before it looks again (a safety net only:
// every change wakes it).
constexpr auto kLongestHostWait = std::chrono::milliseconds(500);

// Wakes every waiter: those on the waits' signal and those in the host's loop.
void WakeAll()
{
    g_changed.notify_all();
    if (g_hostWaiters.load() > 0) {
        if (void (*wake)() = g_hostWake.load())
            wake();
    }
}

// Wakes this process's waiters; safe against a waiter that has just looked and is about
// to sleep, since it looks and sleeps under g_lock.
void NotifyWaiters()
{
    { std::lock_guard lock(g_lock); }
    WakeAll();
}

// The calling thread's server of the work other threads hand it (none: null).
thread_local PendingWorkServer t_server = nullptr;
// The run's end (RequestRunEnd .. ClearRunEndRequest).
std::atomic<bool> g_runEnd{false};
// Whether the innermost RunEndUnwindScope of the calling thread allows unwinding, and how
// deep the thread is in RunEndDutyScopes.
thread_local bool t_unwindAllowed = false;
thread_local int t_endDuty = 0;
// How deep the calling thread is in work its waits serve (ServingScope); 0 while awake.
thread_local int t_servingDepth = 0;
// How often work has been handed to serving threads (g_lock): a serving wait that ran its
// server when the count stood at n runs it again once the count has moved.
uint64_t g_arrivals = 0;
// The longest a serving wait sleeps between looks at what it cannot be woken for (a
// stop flag, a virtual clock).
constexpr auto kServingStep = std::chrono::milliseconds(20);

// Runs the calling thread's server when work may have come since it last ran (`served`
// holds the count it ran at; the first call always runs it). g_lock is held on entry and
// on return but not while the server runs, since the work may set events or take locks.
// True when it ran: whatever the wait looks at may have changed meanwhile.
bool ServeIfArrived(std::unique_lock<std::mutex>& lock, std::optional<uint64_t>& served)
{
    if (t_server == nullptr || served == g_arrivals)
        return false;
    served = g_arrivals;
    lock.unlock();
    {
        const ServingScope scope;
        t_server();
    }
    lock.lock();
    return true;
}

// Whether the serving waits of the calling thread block in the host's event loop: the
// thread runs that loop and has a server.
bool WaitsInHostLoop()
{
    bool (*onThisThread)() = g_hostOnThisThread.load();
    return t_server != nullptr && onThisThread != nullptr && g_hostWait.load() != nullptr && onThisThread();
}

// Blocks until the waits' signal or `until` (time_point::max(): no limit); g_lock is held
// on entry and on return. With `hostLoop` the thread waits in the host's event loop,
// running its events, and is woken by the same changes.
void BlockForChange(std::unique_lock<std::mutex>& lock, std::chrono::steady_clock::time_point until, bool hostLoop)
{
    if (!hostLoop) {
        if (until == std::chrono::steady_clock::time_point::max())
            g_changed.wait(lock);
        else
            g_changed.wait_until(lock, until);
        return;
    }
    auto longest = kLongestHostWait;
    if (until != std::chrono::steady_clock::time_point::max()) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return;
        longest = std::min(longest, left);
    }
    g_hostWaiters.fetch_add(1);
    lock.unlock();
    g_hostWait.load()(static_cast<uint32_t>(longest.count()));
    lock.lock();
    g_hostWaiters.fetch_sub(1);
}

struct NamedObjects {
    std::mutex lock;
    // By table and name: one object per name in this process.
    std::map<std::pair<std::string, std::u16string>, std::weak_ptr<WaitableObject>> objects;
};

NamedObjects& GetNamedObjects()
{
    static NamedObjects named;
    return named;
}

std::shared_ptr<shared::Region> CurrentRegion()
{
    return shared::Region::ForRoot(GetDeviceRoot(), NotifyWaiters);
}

// Finds or makes the object of the name. `initialise` fills a new slot (table lock
// held); `make` wraps the slot in this process's object.
template <typename Object>
std::shared_ptr<Object> CreateNamed(const CString& name, shared::Kind kind,
                                    const std::function<void(shared::Slot&)>& initialise,
                                    const std::function<std::shared_ptr<Object>(std::shared_ptr<shared::Handle>)>& make,
                                    bool openOnly, bool* created)
{
    *created = false;
    if (name.GetLength() > static_cast<int>(shared::kMaximumNameLength)) {
        SetLastError(kErrorFilenameExcedRange);
        return nullptr;
    }
    std::shared_ptr<shared::Region> region = CurrentRegion();
    if (region == nullptr)
        return nullptr;
    NamedObjects& named = GetNamedObjects();
    std::lock_guard lock(named.lock);
    std::weak_ptr<WaitableObject>& local = named.objects[{region->Key(), name.Str()}];
    if (std::shared_ptr<WaitableObject> existing = local.lock()) {
        std::shared_ptr<Object> object = std::dynamic_pointer_cast<Object>(existing);
        SetLastError(object ? (openOnly ? kErrorSuccess : kErrorAlreadyExists) : kErrorInvalidHandle);
        return object;
    }
    region->Lock();
    shared::Slot* slot = region->Find(name.Str());
    uint32_t error = kErrorSuccess;
    if (slot != nullptr && slot->kind != kind) {
        error = kErrorInvalidHandle;
        slot = nullptr;
    } else if (slot != nullptr) {
        error = openOnly ? kErrorSuccess : kErrorAlreadyExists;
        if (!region->Hold(*slot)) {
            error = kErrorNotEnoughMemory;
            slot = nullptr;
        }
    } else if (openOnly) {
        error = kErrorFileNotFound;
    } else if ((slot = region->Make(name.Str(), kind)) == nullptr || !region->Hold(*slot)) {
        error = kErrorNotEnoughMemory;
        slot = nullptr;
    } else {
        initialise(*slot);
        *created = true;
    }
    region->Unlock();
    if (slot == nullptr) {
        SetLastError(error);
        return nullptr;
    }
    std::shared_ptr<Object> object = make(std::make_shared<shared::Handle>(region, *slot));
    local = object;
    // Forget names whose objects are gone, so the table does not grow without end.
    for (auto it = named.objects.begin(); it != named.objects.end();)
        it = it->second.expired() ? named.objects.erase(it) : std::next(it);
    SetLastError(error);
    return object;
}

}  // namespace

void SetPendingWorkServer(PendingWorkServer server)
{
    t_server = server;
}

void PendingWorkArrived()
{
    {
        std::lock_guard lock(g_lock);
        ++g_arrivals;
    }
    WakeAll();
}

bool ServesPendingWork()
{
    return t_server != nullptr;
}

void ServePendingWork()
{
    if (t_server != nullptr) {
        const ServingScope scope;
        t_server();
    }
}

namespace {

int EndedByRun()
{
    errno = ECANCELED;
    return -1;
}

}  // namespace

namespace {

// The watchdog of BoundRunEnd. Never destroyed: its thread lives until the process ends.
struct RunEndWatch {
    std::mutex lock;
    std::condition_variable wake;
    bool started = false;
    uint32_t graceMs = kRunEndGraceMs;
    // The request being watched, and when it came.
    bool armed = false;
    std::chrono::steady_clock::time_point since;
};
RunEndWatch& g_watch = *new RunEndWatch;

// Ends the process, saying why only if standard error takes the line at once: one write
// of less than PIPE_BUF bytes, made only when poll says it fits and the writer of the
// program's lines is not inside a write (a reader that stopped reading holds nothing
// here). Nothing that takes a lock another thread may hold, as stdio's does.
// differs: run-end-bounded
[[noreturn]] void EndOverdueRun(uint32_t graceMs)
{
    char line[160];
    const int length = std::snprintf(line, sizeof line,
                                     "qclient: the run did not end within %u s of being asked to end; ending it now\n",
                                     static_cast<unsigned>((graceMs + 999) / 1000));
    if (length > 0)
        WriteDiagnosticIfItFits(line, static_cast<size_t>(length));
    ::_exit(kRunEndOverdueStatus);
}

void WatchRunEnd()
{
    std::unique_lock lock(g_watch.lock);
    for (;;) {
        g_watch.wake.wait(lock, [] { return g_watch.armed; });
        const auto deadline = g_watch.since + std::chrono::milliseconds(g_watch.graceMs);
        if (g_watch.wake.wait_until(lock, deadline, [] { return !g_watch.armed; }))
            continue;  // the request was forgotten: a new run
        if (std::chrono::steady_clock::now() < g_watch.since + std::chrono::milliseconds(g_watch.graceMs))
            continue;  // the grace was lengthened meanwhile
        EndOverdueRun(g_watch.graceMs);
    }
}

// Starts the watch of a request (g_watch.lock held).
void ArmWatch()
{
    if (!g_watch.started || g_watch.armed)
        return;
    g_watch.armed = true;
    g_watch.since = std::chrono::steady_clock::now();
    g_watch.wake.notify_all();
}

}  // namespace

bool RunEndRequested()
{
    return g_runEnd.load();
}

void RequestRunEnd()
{
    if (g_runEnd.exchange(true))
        return;
    {
        std::lock_guard lock(g_watch.lock);
        ArmWatch();
    }
    // Long work that cannot look at the flag often enough is told at once.
    NotifyRunEndListeners();
    // Serving waits run their server and every wait looks again.
    PendingWorkArrived();
}

void ClearRunEndRequest()
{
    g_runEnd = false;
    std::lock_guard lock(g_watch.lock);
    g_watch.armed = false;
    g_watch.wake.notify_all();
}

bool RunEndUnwindsHere()
{
    return t_unwindAllowed && t_endDuty == 0 && g_runEnd.load() && std::uncaught_exceptions() == 0;
}

void ThrowIfRunEnding()
{
    if (RunEndUnwindsHere())
        throw RunEnding();
}

bool RunEndStopsWork()
{
    if (!RunEndRequested())
        return false;
    ThrowIfRunEnding();
    return true;
}

RunEndUnwindScope::RunEndUnwindScope(bool allowed) : m_saved(t_unwindAllowed ? 1 : 0)
{
    t_unwindAllowed = allowed;
}

RunEndUnwindScope::~RunEndUnwindScope()
{
    t_unwindAllowed = m_saved != 0;
}

RunEndDutyScope::RunEndDutyScope()
{
    ++t_endDuty;
}

RunEndDutyScope::~RunEndDutyScope()
{
    --t_endDuty;
}

void BoundRunEnd(uint32_t graceMs)
{
    std::lock_guard lock(g_watch.lock);
    g_watch.graceMs = graceMs;
    if (!g_watch.started) {
        // Its own thread, blocking every signal, so that nothing the page's thread or any
        // other does can hold it up.
        sigset_t all;
        sigset_t previous;
        sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &previous);
        try {
            std::thread(WatchRunEnd).detach();
            g_watch.started = true;
        } catch (const std::system_error&) {
        }
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        if (!g_watch.started)
            return;
    }
    if (g_runEnd.load())
        ArmWatch();
    g_watch.wake.notify_all();
}

int PollServing(::pollfd* descriptors, unsigned long count, int milliseconds)
{
    // How often a serving thread runs its server while the descriptors stay quiet, and
    // how often another thread looks whether the run is ending.
    constexpr int kServeLookMs = 2;
    constexpr int kEndLookMs = 50;
    if (RunEndRequested()) {
        ThrowIfRunEnding();
        return EndedByRun();
    }
    if (milliseconds == 0)
        return ::poll(descriptors, static_cast<nfds_t>(count), 0);
    const bool serving = t_server != nullptr;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (serving)
            ServePendingWork();
        if (RunEndRequested()) {
            ThrowIfRunEnding();
            return EndedByRun();
        }
        int step = serving ? kServeLookMs : kEndLookMs;
        if (milliseconds > 0) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return 0;
            step = static_cast<int>(std::min<int64_t>(left.count(), step));
        }
        const int ready = ::poll(descriptors, static_cast<nfds_t>(count), step);
        if (ready != 0)
            return ready;
    }
}

int WaitDescriptorsServing(std::span<DescriptorWait> descriptors, int milliseconds)
{
    std::vector<::pollfd> polled;
    polled.reserve(descriptors.size());
    for (const DescriptorWait& wait : descriptors) {
        short events = 0;
        if (wait.reading)
            events |= POLLIN;
        if (wait.writing)
            events |= POLLOUT;
        polled.push_back(::pollfd{wait.descriptor, events, 0});
    }
    const int ready = PollServing(polled.data(), polled.size(), milliseconds);
    for (size_t i = 0; i < descriptors.size(); ++i) {
        const short found = ready > 0 ? polled[i].revents : 0;
        descriptors[i].readable = (found & (POLLIN | POLLHUP)) != 0;
        descriptors[i].writable = (found & POLLOUT) != 0;
        descriptors[i].failed = (found & (POLLERR | POLLNVAL)) != 0;
    }
    return ready;
}

void PauseWithoutServing(uint32_t milliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || ::poll(nullptr, 0, static_cast<int>(left.count())) == 0)
            return;
    }
}

bool ServingInsideWait()
{
    return t_servingDepth > 0;
}

// The work a wait serves, and the messages a loop inside it dispatches, run outside the
// command that waits: nothing they wait on unwinds (a command they run has its own scope),
// so the run's end never unwinds through the frames of a server or a window procedure.
// m_saved keeps both: the depth times two, plus one when unwinding was allowed.
ServingScope::ServingScope(bool awake) : m_saved(t_servingDepth * 2 + (t_unwindAllowed ? 1 : 0))
{
    t_servingDepth = awake ? 0 : t_servingDepth + 1;
    t_unwindAllowed = false;
}

ServingScope::~ServingScope()
{
    t_servingDepth = m_saved / 2;
    t_unwindAllowed = (m_saved % 2) != 0;
}

void SetHostEventLoop(HostEventLoop loop)
{
    g_hostWake.store(loop.wake);
    g_hostWait.store(loop.wait);
    g_hostOnThisThread.store(loop.onThisThread);
}

void SetHostEventTaker(void (*take)())
{
    g_hostTake.store(take);
}

void TakeHostEventsNowAndThen()
{
    // Called between every two actions of a list: the coarse clock (a few milliseconds'
    // resolution, read without a system call) is fine enough for a look every 50 ms and
    // costs a fraction of the precise one.
    constexpr int64_t kEveryNs = 50'000'000;
    thread_local int64_t t_lastTakeNs = 0;
    ::timespec coarse{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &coarse);
    const int64_t nowNs = static_cast<int64_t>(coarse.tv_sec) * 1'000'000'000 + coarse.tv_nsec;
    if (nowNs - t_lastTakeNs < kEveryNs)
        return;
    t_lastTakeNs = nowNs;
    bool (*onThisThread)() = g_hostOnThisThread.load();
    void (*take)() = g_hostTake.load();
    if (onThisThread != nullptr && take != nullptr && onThisThread())
        take();
}

namespace {

// The stop token of the Thread whose body runs on this thread (none elsewhere).
thread_local std::stop_token t_stopToken;

// What a wait that saw its stop gives: true, unless the stop it saw is the run's end come
// since the wait last looked at it (a stop that looks at RunEndRequested), which unwinds
// work that may unwind as at any other look.
bool StoppedUnlessRunEnding()
{
    ThrowIfRunEnding();
    return true;
}

// Sleeps the real time asked for, running the thread's server whenever work arrives and
// looking at `stopped` at least every step; true when stopped.
template <typename Stopped>
bool SleepServing(uint32_t milliseconds, Stopped stopped)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    std::optional<uint64_t> served;
    const bool hostLoop = WaitsInHostLoop();
    std::unique_lock lock(g_lock);
    for (;;) {
        ThrowIfRunEnding();
        if (stopped())
            return StoppedUnlessRunEnding();
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        if (ServeIfArrived(lock, served))
            continue;
        BlockForChange(lock, std::min(deadline, now + kServingStep), hostLoop);
    }
}

// Sleeps in steps of 20 ms, returning early (true) once `stopped` answers true. A thread
// with a server runs it meanwhile: on the system clock whenever work arrives, on another
// clock (whose time a test moves) before each step.
template <typename Stopped>
bool SleepInSteps(uint32_t milliseconds, Stopped stopped)
{
    Clock& clock = GetClock();
    if (t_server != nullptr && milliseconds > 0 && dynamic_cast<SystemClock*>(&clock) != nullptr)
        return SleepServing(milliseconds, stopped);
    constexpr uint32_t kStep = 20;
    while (milliseconds > 0) {
        ThrowIfRunEnding();
        if (stopped())
            return StoppedUnlessRunEnding();
        ServePendingWork();
        const uint32_t step = std::min(milliseconds, kStep);
        clock.SleepMs(step);
        milliseconds -= step;
    }
    return stopped() && StoppedUnlessRunEnding();
}

}  // namespace

void Sleep(uint32_t milliseconds)
{
    // A thread with a server (the page's) runs the work handed to it while it sleeps: the
    // pauses of a print job, a device or a busy database on the page's thread would
    // otherwise hold up a set that waits for the page and holds what the pause waits for.
    Clock& clock = GetClock();
    if (t_server != nullptr && milliseconds > 0) {
        if (dynamic_cast<SystemClock*>(&clock) != nullptr) {
            SleepServing(milliseconds, [] { return false; });
            return;
        }
        ServePendingWork();
    }
    // Work that may unwind on the run's end sleeps in steps that look at it.
    if (t_unwindAllowed && milliseconds > 0 && dynamic_cast<SystemClock*>(&clock) != nullptr) {
        SleepInSteps(milliseconds, [] { return false; });
        return;
    }
    clock.SleepMs(milliseconds);
}

bool SleepUnlessStopped(uint32_t milliseconds, const std::atomic<bool>& stop)
{
    return SleepInSteps(milliseconds, [&stop] { return stop.load(); });
}

bool StopRequestedOnThisThread()
{
    return t_stopToken.stop_requested();
}

bool SleepUnlessThreadStopped(uint32_t milliseconds)
{
    ThrowIfRunEnding();
    return SleepInSteps(milliseconds, [] { return StopRequestedOnThisThread() || RunEndRequested(); });
}

uint32_t GetCurrentThreadId()
{
    return static_cast<uint32_t>(::syscall(SYS_gettid));
}

namespace {

// The host's nice value of each device priority, most urgent first. Raising a thread
// above where it stands needs the host's permission (CAP_SYS_NICE or RLIMIT_NICE).
constexpr int kNiceOfPriority[] = {-20, -10, -5, 0, 5, 10, 15, 19};

}  // namespace

// The device priority last given to this thread, -1 before the first. The host may run
// the thread at a lower urgency than it says (see SetThreadPriority).
thread_local int t_priority = -1;

bool SetThreadPriority(int priority)
{
    if (priority < kThreadPriorityTimeCritical || priority > kThreadPriorityIdle) {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    const int wanted = kNiceOfPriority[priority];
    if (::setpriority(PRIO_PROCESS, thread, wanted) != 0) {
        if (errno != EACCES && errno != EPERM) {
            SetLastErrorFromErrno();
            return false;
        }
// differs: thread-priority-as-allowed
        // Every level is the device's to give, but a user without the host's permission
        // may not make a thread more urgent than it is (nor, once lowered, bring it back):
        // the thread takes the most urgent value the host allows on the way, and the level
        // is kept as given.
        errno = 0;
        const int current = ::getpriority(PRIO_PROCESS, thread);
        if (current == -1 && errno != 0) {
            SetLastErrorFromErrno();
            return false;
        }
        for (int nice = wanted + 1; nice < current; ++nice) {
            if (::setpriority(PRIO_PROCESS, thread, nice) == 0)
                break;
        }
    }
    t_priority = priority;
    return true;
}

int GetThreadPriority()
{
    if (t_priority >= 0)
        return t_priority;
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
    if (nice == -1 && errno != 0)
        return kThreadPriorityNormal;
    // The device priority nearest to the host's value; the more urgent one of two as near.
    int best = kThreadPriorityNormal;
    for (int priority = kThreadPriorityTimeCritical; priority <= kThreadPriorityIdle; ++priority) {
        if (std::abs(kNiceOfPriority[priority] - nice) < std::abs(kNiceOfPriority[best] - nice))
            best = priority;
    }
    return best;
}

Thread::~Thread()
{
    RequestStop();
    Join();
}

bool Thread::Start(std::function<void(std::stop_token)> body)
{
    if (m_thread.joinable()) {
        if (IsRunning())
            return false;
        m_thread.join();
    }
    auto ended = std::make_shared<Event>(true, false);
    try {
        m_thread = std::jthread([body = std::move(body), ended](std::stop_token stop) {
            t_stopToken = stop;
            try {
                body(stop);
            } catch (const RunEnding&) {
                // Work the body ran as a command, ended by the run's end: the thread ends.
            }
            ended->Set();
        });
    } catch (const std::system_error&) {
        SetLastError(kErrorNotEnoughMemory);
        return false;
    }
    m_ended = ended;
    return true;
}

void Thread::RequestStop()
{
    m_thread.request_stop();
}

void Thread::Join()
{
    if (!m_thread.joinable() || m_thread.get_id() == std::this_thread::get_id())
        return;
    // A body may hand work to the joining thread and wait for it: a thread with a server
    // runs that work until the body is done, then joins.
    // A join never unwinds: objects join their threads in their destructors, and the body
    // hears the run's end itself (its waits unwind or stop).
    const RunEndUnwindScope noUnwinding(false);
    if (t_server != nullptr && m_ended)
        WaitForSingleObject(*m_ended, kInfinite);
    m_thread.join();
}

void Thread::Detach()
{
    if (m_thread.joinable())
        m_thread.detach();
    m_ended.reset();
}

bool Thread::IsRunning() const
{
    return m_ended && WaitForSingleObject(*m_ended, 0) == kWaitTimeout;
}

uint32_t Thread::WaitForEnd(uint32_t milliseconds)
{
    const RunEndUnwindScope noUnwinding(false);  // as Join
    return m_ended ? WaitForSingleObject(*m_ended, milliseconds) : kWaitObject0;
}

void CriticalSection::Enter()
{
    TryEnterFor(kInfinite);
}

void CriticalSection::Leave()
{
    {
        std::lock_guard lock(m_lock);
        if (m_count == 0 || m_owner != std::this_thread::get_id())
            return;  // not ours to leave
        if (--m_count > 0)
            return;
        m_owner = std::thread::id();
    }
    m_free.notify_one();
    // A serving thread waits on the waits' common signal, where the arrival of work
    // reaches it too.
    if (m_servingWaiters.load() > 0)
        NotifyWaiters();
}

bool CriticalSection::TryEnter()
{
    return TryEnterFor(0);
}

bool CriticalSection::TryEnterNow()
{
    const std::thread::id self = std::this_thread::get_id();
    std::lock_guard lock(m_lock);
    if (m_count != 0 && m_owner != self)
        return false;
    m_owner = self;
    ++m_count;
    return true;
}

bool CriticalSection::TryEnterFor(uint32_t milliseconds)
{
    if (t_server != nullptr && milliseconds != 0)
        return EnterServing(milliseconds);
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock lock(m_lock);
    auto available = [&] { return m_count == 0 || m_owner == self; };
    if (t_unwindAllowed && milliseconds != 0 && !available()) {
        // Work that may unwind on the run's end looks at it while it waits.
        constexpr auto kEndLook = std::chrono::milliseconds(20);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!available()) {
            if (RunEndUnwindsHere()) {
                lock.unlock();
                throw RunEnding();
            }
            auto until = std::chrono::steady_clock::now() + kEndLook;
            if (milliseconds != kInfinite) {
                if (std::chrono::steady_clock::now() >= deadline)
                    return false;
                until = std::min(until, deadline);
            }
            m_free.wait_until(lock, until);
        }
    } else if (milliseconds == kInfinite)
        m_free.wait(lock, available);
    else if (!m_free.wait_for(lock, std::chrono::milliseconds(milliseconds), available))
        return false;
    m_owner = self;
    ++m_count;
    return true;
}

bool CriticalSection::EnterServing(uint32_t milliseconds)
{
    // Counted before the first look, so a Leave after a failed look always wakes us: it
    // needs g_lock to do so, which this wait holds from the look until it sleeps.
    m_servingWaiters.fetch_add(1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    std::optional<uint64_t> served;
    bool entered = false;
    const bool hostLoop = WaitsInHostLoop();
    {
        std::unique_lock lock(g_lock);
        for (;;) {
            if ((entered = TryEnterNow()))
                break;
            if (RunEndUnwindsHere()) {
                lock.unlock();
                m_servingWaiters.fetch_sub(1);
                throw RunEnding();
            }
            if (milliseconds != kInfinite && std::chrono::steady_clock::now() >= deadline)
                break;
            if (ServeIfArrived(lock, served))
                continue;
            BlockForChange(lock, milliseconds == kInfinite ? std::chrono::steady_clock::time_point::max() : deadline,
                           hostLoop);
        }
    }
    m_servingWaiters.fetch_sub(1);
    return entered;
}

void WaitableObject::Changed()
{
    WakeAll();
}

Event::Event(std::shared_ptr<shared::Handle> named)
    : m_named(std::move(named)), m_manualReset(m_named->slot->manualReset != 0), m_state(false)
{
}

Event::~Event() = default;

shared::Region* Event::SharedRegion() const
{
    return m_named ? m_named->region.get() : nullptr;
}

void Event::Set()
{
    if (m_named) {
        shared::Region& region = *m_named->region;
        region.Lock();
        m_named->slot->state = 1;
        region.Changed();
        region.Unlock();
        region.Wake();
        NotifyWaiters();
        return;
    }
    {
        std::lock_guard lock(g_lock);
        m_state = true;
    }
    Changed();
}

void Event::Reset()
{
    if (m_named) {
        m_named->region->Lock();
        m_named->slot->state = 0;
        m_named->region->Unlock();
        return;
    }
    std::lock_guard lock(g_lock);
    m_state = false;
}

void Event::Pulse()
{
    if (m_named) {
        shared::Region& region = *m_named->region;
        region.Lock();
        shared::Slot& slot = *m_named->slot;
        ++slot.pulses;
        slot.pulseAvailable = 1;
        slot.state = 0;
        region.Changed();
        region.Unlock();
        region.Wake();
        NotifyWaiters();
        return;
    }
    {
        std::lock_guard lock(g_lock);
        ++m_pulses;
        m_pulseAvailable = true;
        m_state = false;
    }
    Changed();
}

uint64_t Event::PulseMark() const
{
    return m_named ? m_named->slot->pulses : m_pulses;
}

bool Event::IsSignalled(std::thread::id, uint64_t pulseMark) const
{
    if (m_named) {
        const shared::Slot& slot = *m_named->slot;
        return slot.state != 0 || (slot.pulses > pulseMark && (slot.manualReset != 0 || slot.pulseAvailable != 0));
    }
    return m_state || (m_pulses > pulseMark && (m_manualReset || m_pulseAvailable));
}

void Event::Acquire(std::thread::id, uint64_t pulseMark)
{
    if (m_manualReset)
        return;
    if (m_named) {
        shared::Slot& slot = *m_named->slot;
        if (slot.state != 0)
            slot.state = 0;
        else if (slot.pulses > pulseMark)
            slot.pulseAvailable = 0;
        return;
    }
    if (m_state)
        m_state = false;
    else if (m_pulses > pulseMark)
        m_pulseAvailable = false;
}

// The mutexes each thread owns, so that a thread's end can abandon them. Kept under
// g_lock; a thread's entry is made when it first takes a mutex, with a thread-local
// object whose destruction at the thread's end hands its mutexes on.
struct OwnedMutexes {
    OwnedMutexes() = default;
    OwnedMutexes(const OwnedMutexes&) = delete;
    OwnedMutexes& operator=(const OwnedMutexes&) = delete;
    ~OwnedMutexes();
    static std::unordered_map<std::thread::id, std::vector<Mutex*>>& Table();
    // Called with g_lock held, on the thread that takes ownership.
    static void Add(Mutex* mutex, std::thread::id thread);
    static void Remove(Mutex* mutex, std::thread::id thread);
    // A mutex object that goes away, whichever thread owns it.
    static void RemoveEverywhere(Mutex* mutex);
};

std::unordered_map<std::thread::id, std::vector<Mutex*>>& OwnedMutexes::Table()
{
    static auto* table = new std::unordered_map<std::thread::id, std::vector<Mutex*>>;  // never destroyed
    return *table;
}

void OwnedMutexes::Add(Mutex* mutex, std::thread::id thread)
{
    thread_local OwnedMutexes guard;  // its destructor runs when this thread ends
    (void)guard;
    Table()[thread].push_back(mutex);
}

void OwnedMutexes::Remove(Mutex* mutex, std::thread::id thread)
{
    auto found = Table().find(thread);
    if (found == Table().end())
        return;
    std::erase(found->second, mutex);
    if (found->second.empty())
        Table().erase(found);
}

void OwnedMutexes::RemoveEverywhere(Mutex* mutex)
{
    for (auto it = Table().begin(); it != Table().end();) {
        std::erase(it->second, mutex);
        it = it->second.empty() ? Table().erase(it) : std::next(it);
    }
}

OwnedMutexes::~OwnedMutexes()
{
    {
        std::lock_guard lock(g_lock);
        auto found = Table().find(std::this_thread::get_id());
        if (found == Table().end())
            return;
        for (Mutex* mutex : found->second)
            mutex->Abandon();
        Table().erase(found);
    }
    WakeAll();
}

Mutex::Mutex(bool initialOwner)
{
    if (initialOwner) {
        std::lock_guard lock(g_lock);
        m_owner = std::this_thread::get_id();
        m_count = 1;
        OwnedMutexes::Add(this, m_owner);
    }
}

Mutex::Mutex(std::shared_ptr<shared::Handle> named) : m_named(std::move(named)) {}

Mutex::~Mutex()
{
    std::lock_guard lock(g_lock);
    if (m_named)
        OwnedMutexes::RemoveEverywhere(this);  // the shared mutex stays owned until its owner ends
    else if (m_count > 0)
        OwnedMutexes::Remove(this, m_owner);
}

shared::Region* Mutex::SharedRegion() const
{
    return m_named ? m_named->region.get() : nullptr;
}

void Mutex::Abandon()
{
    if (!m_named) {
        m_owner = std::thread::id();
        m_count = 0;
        m_abandoned = true;
        return;
    }
    shared::Region& region = *m_named->region;
    region.Lock();
    shared::Slot& slot = *m_named->slot;
    if (slot.count > 0 && slot.owner == shared::CurrentThread()) {
        slot.owner = shared::ThreadIdentity();
        slot.count = 0;
        slot.abandoned = 1;
        region.Changed();
    }
    region.Unlock();
    region.Wake();
}

bool Mutex::Release()
{
    {
        std::lock_guard lock(g_lock);
        if (m_named) {
            shared::Region& region = *m_named->region;
            region.Lock();
            shared::Slot& slot = *m_named->slot;
            const bool owned = slot.count > 0 && slot.owner == shared::CurrentThread();
            if (owned && --slot.count == 0) {
                slot.owner = shared::ThreadIdentity();
                OwnedMutexes::Remove(this, std::this_thread::get_id());
                region.Changed();
            }
            region.Unlock();
            if (!owned) {
                SetLastError(kErrorNotOwner);
                return false;
            }
            region.Wake();
        } else {
            if (m_count == 0 || m_owner != std::this_thread::get_id()) {
                SetLastError(kErrorNotOwner);
                return false;
            }
            if (--m_count == 0) {
                OwnedMutexes::Remove(this, m_owner);
                m_owner = std::thread::id();
            }
        }
    }
    Changed();
    return true;
}

bool Mutex::IsSignalled(std::thread::id thread, uint64_t) const
{
    if (m_named) {
        const shared::Slot& slot = *m_named->slot;
        return slot.count == 0 || slot.owner == shared::CurrentThread() || !shared::ThreadAlive(slot.owner);
    }
    return m_count == 0 || m_owner == thread;
}

bool Mutex::HeldElsewhere() const
{
    if (!m_named)
        return false;
    const shared::Slot& slot = *m_named->slot;
    return slot.count > 0 && slot.owner.process != shared::CurrentThread().process;
}

void Mutex::Acquire(std::thread::id thread, uint64_t)
{
    if (m_named) {
        shared::Slot& slot = *m_named->slot;
        const shared::ThreadIdentity self = shared::CurrentThread();
        if (slot.count > 0 && slot.owner != self) {  // its owner ended holding it
            slot.count = 0;
            slot.abandoned = 1;
        }
        if (slot.count == 0) {
            slot.owner = self;
            OwnedMutexes::Add(this, thread);
        }
        ++slot.count;
        return;
    }
    if (m_count == 0)
        OwnedMutexes::Add(this, thread);
    m_owner = thread;
    ++m_count;
}

bool Mutex::TakeAbandoned()
{
    if (m_named) {
        const bool abandoned = m_named->slot->abandoned != 0;
        m_named->slot->abandoned = 0;
        return abandoned;
    }
    const bool abandoned = m_abandoned;
    m_abandoned = false;
    return abandoned;
}

bool WaitForCondition(const std::function<bool()>& done, uint32_t milliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    std::optional<uint64_t> served;
    const bool hostLoop = milliseconds != 0 && WaitsInHostLoop();
    std::unique_lock lock(g_lock);
    for (;;) {
        if (done())
            return true;
        if (milliseconds != 0)
            ThrowIfRunEnding();
        if (milliseconds != kInfinite && std::chrono::steady_clock::now() >= deadline)
            return false;
        if (milliseconds != 0 && ServeIfArrived(lock, served))
            continue;
        BlockForChange(lock, milliseconds == kInfinite ? std::chrono::steady_clock::time_point::max() : deadline,
                       hostLoop);
    }
}

void NotifyConditionChanged()
{
    NotifyWaiters();
}

// The one body of the waits; `stoppable` ends it with kWaitStopped once the calling
// thread's owner asks it to stop or the run's end is asked for.
uint32_t WaitForObjects(std::span<WaitableObject* const> objects, bool waitAll, uint32_t milliseconds, bool stoppable);

uint32_t WaitForSingleObject(WaitableObject& object, uint32_t milliseconds)
{
    WaitableObject* const list[] = {&object};
    return WaitForMultipleObjects(list, false, milliseconds);
}

uint32_t WaitForSingleObjectUnlessStopped(WaitableObject& object, uint32_t milliseconds)
{
    WaitableObject* const list[] = {&object};
    return WaitForMultipleObjectsUnlessStopped(list, false, milliseconds);
}

uint32_t WaitForMultipleObjects(std::span<WaitableObject* const> objects, bool waitAll, uint32_t milliseconds)
{
    return WaitForObjects(objects, waitAll, milliseconds, false);
}

uint32_t WaitForMultipleObjectsUnlessStopped(std::span<WaitableObject* const> objects, bool waitAll,
                                             uint32_t milliseconds)
{
    // The owner's request wakes the wait (the callback runs at once when it came before).
    const std::stop_callback wake(t_stopToken, NotifyWaiters);
    return WaitForObjects(objects, waitAll, milliseconds, true);
}

uint32_t WaitForObjects(std::span<WaitableObject* const> objects, bool waitAll, uint32_t milliseconds, bool stoppable)
{
    if (objects.empty() || objects.size() > kMaximumWaitObjects) {
        SetLastError(kErrorInvalidParameter);
        return kWaitFailed;
    }
    for (WaitableObject* object : objects) {
        if (!object) {
            SetLastError(kErrorInvalidHandle);
            return kWaitFailed;
        }
    }
    // The shared tables of the named objects, locked in one order in every process.
    std::vector<shared::Region*> regions;
    for (WaitableObject* object : objects) {
        shared::Region* region = object->SharedRegion();
        if (region != nullptr && std::find(regions.begin(), regions.end(), region) == regions.end())
            regions.push_back(region);
    }
    std::sort(regions.begin(), regions.end(), [](shared::Region* a, shared::Region* b) { return a->Key() < b->Key(); });
    auto lockTables = [&] {
        for (shared::Region* region : regions)
            region->Lock();
    };
    auto unlockTables = [&] {
        for (auto it = regions.rbegin(); it != regions.rend(); ++it)
            (*it)->Unlock();
    };

    const std::thread::id self = std::this_thread::get_id();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    std::unique_lock lock(g_lock);
    std::vector<uint64_t> marks;
    lockTables();
    for (WaitableObject* object : objects)
        marks.push_back(object->PulseMark());
    unlockTables();
    bool timedOut = false;
    // A thread with a server runs it while the wait blocks; a wait of 0 ms only looks.
    std::optional<uint64_t> served;
    const bool serving = t_server != nullptr && milliseconds != 0;
    const bool hostLoop = serving && WaitsInHostLoop();
    for (;;) {
        lockTables();
        uint32_t result = kWaitTimeout;
        if (waitAll) {
            bool all = true;
            for (size_t i = 0; i < objects.size() && all; ++i)
                all = objects[i]->IsSignalled(self, marks[i]);
            if (all) {
                result = kWaitObject0;
                for (size_t i = 0; i < objects.size(); ++i) {
                    objects[i]->Acquire(self, marks[i]);
                    if (objects[i]->TakeAbandoned() && result == kWaitObject0)
                        result = kWaitAbandoned0 + static_cast<uint32_t>(i);
                }
            }
        } else {
            for (size_t i = 0; i < objects.size(); ++i) {
                if (objects[i]->IsSignalled(self, marks[i])) {
                    objects[i]->Acquire(self, marks[i]);
                    result = (objects[i]->TakeAbandoned() ? kWaitAbandoned0 : kWaitObject0) + static_cast<uint32_t>(i);
                    break;
                }
            }
        }
        bool heldElsewhere = false;
        for (size_t i = 0; i < objects.size() && result == kWaitTimeout && !heldElsewhere; ++i)
            heldElsewhere = objects[i]->HeldElsewhere();
        unlockTables();
        if (result != kWaitTimeout || timedOut)
            return result;
        if (milliseconds != 0)
            ThrowIfRunEnding();
        if (stoppable && (t_stopToken.stop_requested() || RunEndRequested())) {
            // The end may have come since the look above: it unwinds here as well.
            if (milliseconds != 0)
                ThrowIfRunEnding();
            return kWaitStopped;
        }
        if (serving) {
            // Work that keeps coming does not hold the wait past its time-out.
            if (milliseconds != kInfinite && std::chrono::steady_clock::now() >= deadline) {
                timedOut = true;
                continue;
            }
            if (ServeIfArrived(lock, served))
                continue;  // the objects may have changed while it ran: look again
        }
        auto until = milliseconds == kInfinite ? std::chrono::steady_clock::time_point::max() : deadline;
        if (heldElsewhere)
            until = std::min(until, std::chrono::steady_clock::now() + kOwnerCheckInterval);
        if (hostLoop) {
            BlockForChange(lock, until, true);
            if (until == deadline && std::chrono::steady_clock::now() >= deadline)
                timedOut = true;  // one more look, then give up
        } else if (until == std::chrono::steady_clock::time_point::max()) {
            g_changed.wait(lock);
        } else if (g_changed.wait_until(lock, until) == std::cv_status::timeout && until == deadline) {
            timedOut = true;  // one more look, then give up
        }
    }
}

std::shared_ptr<Event> CreateEvent(bool manualReset, bool initialState, const CString& name)
{
    if (name.IsEmpty()) {
        SetLastError(kErrorSuccess);
        return std::make_shared<Event>(manualReset, initialState);
    }
    bool created = false;
    return CreateNamed<Event>(
        name, shared::Kind::Event,
        [&](shared::Slot& slot) {
            slot.manualReset = manualReset ? 1 : 0;
            slot.state = initialState ? 1 : 0;
        },
        [](std::shared_ptr<shared::Handle> handle) { return std::make_shared<Event>(std::move(handle)); }, false,
        &created);
}

std::shared_ptr<Event> OpenEvent(const CString& name)
{
    if (name.IsEmpty()) {
        SetLastError(kErrorFileNotFound);
        return nullptr;
    }
    bool created = false;
    return CreateNamed<Event>(
        name, shared::Kind::Event, [](shared::Slot&) {},
        [](std::shared_ptr<shared::Handle> handle) { return std::make_shared<Event>(std::move(handle)); }, true,
        &created);
}

std::shared_ptr<Mutex> CreateMutex(bool initialOwner, const CString& name)
{
    if (name.IsEmpty()) {
        SetLastError(kErrorSuccess);
        return std::make_shared<Mutex>(initialOwner);
    }
    // An existing mutex is opened, never taken: only a new one takes initial ownership.
    bool created = false;
    std::shared_ptr<Mutex> mutex = CreateNamed<Mutex>(
        name, shared::Kind::Mutex,
        [&](shared::Slot& slot) {
            if (initialOwner) {
                slot.owner = shared::CurrentThread();
                slot.count = 1;
            }
        },
        [](std::shared_ptr<shared::Handle> handle) { return std::make_shared<Mutex>(std::move(handle)); }, false,
        &created);
    if (mutex && created && initialOwner) {
        const uint32_t error = GetLastError();
        std::lock_guard lock(g_lock);
        OwnedMutexes::Add(mutex.get(), std::this_thread::get_id());
        SetLastError(error);
    }
    return mutex;
}

}  // namespace platform
