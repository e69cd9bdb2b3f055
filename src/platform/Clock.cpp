// The system clock, the virtual clock of the tests and the switch between them. Setting
// the system clock is HostClock.cpp's.
#include "platform/Clock.h"

#include "platform/LastError.h"
#include "platform/Pause.h"
#include "platform/Threads.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <thread>

namespace platform {
namespace {

SystemClock g_systemClock;
std::atomic<Clock*> g_clock{&g_systemClock};

struct Listeners {
    std::mutex mutex;
    std::map<int, std::function<void()>> entries;
    int nextId = 1;
};

Listeners& GetListeners()
{
    static Listeners listeners;
    return listeners;
}

}  // namespace

int64_t SystemClock::MonotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t SystemClock::UtcMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void SystemClock::SleepMs(int64_t milliseconds)
{
    // Through the serving wait, which on a thread without a server only waits.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return;
        const int step = static_cast<int>(std::min<int64_t>(left.count(), INT32_MAX));
        // Once the run's end is asked for, the serving wait unwinds a command's sleep or
        // fails at once; a sleep that keeps its time (the end's own) waits plainly then.
        if (PollServing(nullptr, 0, step) < 0 && errno == ECANCELED)
            PauseWithoutServing(static_cast<uint32_t>(step));
    }
}

uint32_t Clock::SetUtc(int64_t, std::string& reason)
{
    reason = "This clock cannot be set";
    return kErrorGenFailure;
}

VirtualClock::VirtualClock(int64_t utcMs, int64_t monotonicMs) : m_utc(utcMs), m_monotonic(monotonicMs) {}

uint32_t VirtualClock::SetUtc(int64_t utcMs, std::string&)
{
    m_utc.store(utcMs);
    NotifyClockListeners();
    return 0;
}

void VirtualClock::Advance(int64_t milliseconds)
{
    m_utc += milliseconds;
    m_monotonic += milliseconds;
    NotifyClockListeners();
}

int AddClockListener(std::function<void()> listener)
{
    Listeners& listeners = GetListeners();
    std::lock_guard<std::mutex> guard(listeners.mutex);
    const int id = listeners.nextId++;
    listeners.entries.emplace(id, std::move(listener));
    return id;
}

void RemoveClockListener(int id)
{
    Listeners& listeners = GetListeners();
    std::lock_guard<std::mutex> guard(listeners.mutex);
    listeners.entries.erase(id);
}

void NotifyClockListeners()
{
    Listeners& listeners = GetListeners();
    std::lock_guard<std::mutex> guard(listeners.mutex);
    for (auto& entry : listeners.entries)
        entry.second();
}

Clock& GetClock()
{
    return *g_clock.load();
}

ScopedClock::ScopedClock(Clock& clock) : m_previous(g_clock.exchange(&clock))
{
    NotifyClockListeners();
}

ScopedClock::~ScopedClock()
{
    g_clock.store(m_previous);
    NotifyClockListeners();
}

}  // namespace platform
