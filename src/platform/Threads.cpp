// Threads, locks, events, mutexes and waits. Every waitable object's state is guarded by
// one process-wide lock and every change wakes all waiters, who then look again: simple
// and correct for the handful of objects the runtime waits on.
#include "platform/Threads.h"

#include "platform/Clock.h"
#include "platform/LastError.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <map>
#include <unordered_map>
#include <vector>

namespace platform {
namespace {

std::mutex g_lock;
std::condition_variable g_changed;

struct NamedObjects {
    std::mutex lock;
    std::map<std::u16string, std::weak_ptr<WaitableObject>> objects;
};

NamedObjects& GetNamedObjects()
{
    static NamedObjects named;
    return named;
}

template <typename Object, typename Make>
std::shared_ptr<Object> CreateNamed(const CString& name, Make make)
{
    if (name.IsEmpty()) {
        SetLastError(kErrorSuccess);
        return make();
    }
    NamedObjects& named = GetNamedObjects();
    std::lock_guard lock(named.lock);
    std::weak_ptr<WaitableObject>& slot = named.objects[name.Str()];
    if (std::shared_ptr<WaitableObject> existing = slot.lock()) {
        std::shared_ptr<Object> object = std::dynamic_pointer_cast<Object>(existing);
        SetLastError(object ? kErrorAlreadyExists : kErrorInvalidHandle);
        return object;
    }
    std::shared_ptr<Object> object = make();
    slot = object;
    // Forget names whose objects are gone, so the table does not grow without end.
    for (auto it = named.objects.begin(); it != named.objects.end();)
        it = it->second.expired() ? named.objects.erase(it) : std::next(it);
    SetLastError(kErrorSuccess);
    return object;
}

}  // namespace

void Sleep(uint32_t milliseconds)
{
    GetClock().SleepMs(milliseconds);
}

bool SleepUnlessStopped(uint32_t milliseconds, const std::atomic<bool>& stop)
{
    constexpr uint32_t kStep = 20;
    while (milliseconds > 0) {
        if (stop.load())
            return true;
        const uint32_t step = std::min(milliseconds, kStep);
        GetClock().SleepMs(step);
        milliseconds -= step;
    }
    return stop.load();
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

bool SetThreadPriority(int priority)
{
    if (priority < kThreadPriorityTimeCritical || priority > kThreadPriorityIdle) {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    if (::setpriority(PRIO_PROCESS, thread, kNiceOfPriority[priority]) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    return true;
}

int GetThreadPriority()
{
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
            body(stop);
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
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

bool Thread::IsRunning() const
{
    return m_ended && WaitForSingleObject(*m_ended, 0) == kWaitTimeout;
}

uint32_t Thread::WaitForEnd(uint32_t milliseconds)
{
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
}

bool CriticalSection::TryEnter()
{
    return TryEnterFor(0);
}

bool CriticalSection::TryEnterFor(uint32_t milliseconds)
{
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock lock(m_lock);
    auto available = [&] { return m_count == 0 || m_owner == self; };
    if (milliseconds == kInfinite)
        m_free.wait(lock, available);
    else if (!m_free.wait_for(lock, std::chrono::milliseconds(milliseconds), available))
        return false;
    m_owner = self;
    ++m_count;
    return true;
}

void WaitableObject::Changed()
{
    g_changed.notify_all();
}

void Event::Set()
{
    {
        std::lock_guard lock(g_lock);
        m_state = true;
    }
    Changed();
}

void Event::Reset()
{
    std::lock_guard lock(g_lock);
    m_state = false;
}

void Event::Pulse()
{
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
    return m_pulses;
}

bool Event::IsSignalled(std::thread::id, uint64_t pulseMark) const
{
    return m_state || (m_pulses > pulseMark && (m_manualReset || m_pulseAvailable));
}

void Event::Acquire(std::thread::id, uint64_t pulseMark)
{
    if (m_manualReset)
        return;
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

OwnedMutexes::~OwnedMutexes()
{
    {
        std::lock_guard lock(g_lock);
        auto found = Table().find(std::this_thread::get_id());
        if (found == Table().end())
            return;
        for (Mutex* mutex : found->second) {
            mutex->m_owner = std::thread::id();
            mutex->m_count = 0;
            mutex->m_abandoned = true;
        }
        Table().erase(found);
    }
    g_changed.notify_all();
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

Mutex::~Mutex()
{
    std::lock_guard lock(g_lock);
    if (m_count > 0)
        OwnedMutexes::Remove(this, m_owner);
}

bool Mutex::Release()
{
    {
        std::lock_guard lock(g_lock);
        if (m_count == 0 || m_owner != std::this_thread::get_id()) {
            SetLastError(kErrorNotOwner);
            return false;
        }
        if (--m_count == 0) {
            OwnedMutexes::Remove(this, m_owner);
            m_owner = std::thread::id();
        }
    }
    Changed();
    return true;
}

bool Mutex::IsSignalled(std::thread::id thread, uint64_t) const
{
    return m_count == 0 || m_owner == thread;
}

void Mutex::Acquire(std::thread::id thread, uint64_t)
{
    if (m_count == 0)
        OwnedMutexes::Add(this, thread);
    m_owner = thread;
    ++m_count;
}

bool Mutex::TakeAbandoned()
{
    const bool abandoned = m_abandoned;
    m_abandoned = false;
    return abandoned;
}

uint32_t WaitForSingleObject(WaitableObject& object, uint32_t milliseconds)
{
    WaitableObject* const list[] = {&object};
    return WaitForMultipleObjects(list, false, milliseconds);
}

uint32_t WaitForMultipleObjects(std::span<WaitableObject* const> objects, bool waitAll, uint32_t milliseconds)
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
    const std::thread::id self = std::this_thread::get_id();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    std::unique_lock lock(g_lock);
    std::vector<uint64_t> marks;
    for (WaitableObject* object : objects)
        marks.push_back(object->PulseMark());
    bool timedOut = false;
    for (;;) {
        if (waitAll) {
            bool all = true;
            for (size_t i = 0; i < objects.size() && all; ++i)
                all = objects[i]->IsSignalled(self, marks[i]);
            if (all) {
                uint32_t result = kWaitObject0;
                for (size_t i = 0; i < objects.size(); ++i) {
                    objects[i]->Acquire(self, marks[i]);
                    if (objects[i]->TakeAbandoned() && result == kWaitObject0)
                        result = kWaitAbandoned0 + static_cast<uint32_t>(i);
                }
                return result;
            }
        } else {
            for (size_t i = 0; i < objects.size(); ++i) {
                if (objects[i]->IsSignalled(self, marks[i])) {
                    objects[i]->Acquire(self, marks[i]);
                    return (objects[i]->TakeAbandoned() ? kWaitAbandoned0 : kWaitObject0) + static_cast<uint32_t>(i);
                }
            }
        }
        if (timedOut)
            return kWaitTimeout;
        if (milliseconds == kInfinite)
            g_changed.wait(lock);
        else if (g_changed.wait_until(lock, deadline) == std::cv_status::timeout)
            timedOut = true;  // one more look, then give up
    }
}

std::shared_ptr<Event> CreateEvent(bool manualReset, bool initialState, const CString& name)
{
    return CreateNamed<Event>(name, [&] { return std::make_shared<Event>(manualReset, initialState); });
}

std::shared_ptr<Event> OpenEvent(const CString& name)
{
    NamedObjects& named = GetNamedObjects();
    std::lock_guard lock(named.lock);
    auto found = named.objects.find(name.Str());
    std::shared_ptr<Event> event;
    if (found != named.objects.end())
        event = std::dynamic_pointer_cast<Event>(found->second.lock());
    SetLastError(event ? kErrorSuccess : kErrorFileNotFound);
    return event;
}

std::shared_ptr<Mutex> CreateMutex(bool initialOwner, const CString& name)
{
    // An existing mutex is opened, never taken: only a new one takes initial ownership.
    return CreateNamed<Mutex>(name, [&] { return std::make_shared<Mutex>(initialOwner); });
}

}  // namespace platform
