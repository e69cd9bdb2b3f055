// The one clock of the runtime. Every read of the time and every sleep goes through
// `platform::GetClock()`, so tests can install a `VirtualClock` and move time by hand.
// Local time, time zones and tick counts are built on top of this in Time.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds of a monotonic clock (the tick count's source).
    virtual int64_t MonotonicMs() = 0;
    // Milliseconds since 1970-01-01 00:00:00 UTC.
    virtual int64_t UtcMs() = 0;
    // Blocks the calling thread for the given milliseconds.
    virtual void SleepMs(int64_t milliseconds) = 0;
    // Sets the clock to a UTC time: 0, or the system's error code (5 when the caller lacks
    // the right, 31 for any other refusal) with the reason. A clock that cannot be set
    // always refuses.
    virtual uint32_t SetUtc(int64_t utcMs, std::string& reason);
};

// The host's clocks. Setting it sets the host's real-time clock: through systemd's time
// service (org.freedesktop.timedate1 SetTime on the system bus; DBUS_SYSTEM_BUS_ADDRESS
// names another bus) or, when the bus or the service is missing, the kernel's clock with
// the process's right to set it (CAP_SYS_TIME). The reason names the refusal.
class SystemClock final : public Clock {
public:
    int64_t MonotonicMs() override;
    int64_t UtcMs() override;
    void SleepMs(int64_t milliseconds) override;
    uint32_t SetUtc(int64_t utcMs, std::string& reason) override;
};

// A clock that stands still until told: `Advance` moves both readings; `SleepMs`
// advances the clock by the time slept and returns at once.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(int64_t utcMs = 1'600'000'000'000, int64_t monotonicMs = 1'000'000);
    int64_t MonotonicMs() override { return m_monotonic.load(); }
    int64_t UtcMs() override { return m_utc.load(); }
    void SleepMs(int64_t milliseconds) override { Advance(milliseconds); }
    void Advance(int64_t milliseconds);
    void SetUtcMs(int64_t utcMs) { m_utc.store(utcMs); }
    uint32_t SetUtc(int64_t utcMs, std::string& reason) override;

private:
    std::atomic<int64_t> m_utc;
    std::atomic<int64_t> m_monotonic;
};

// The clock in use: the system clock unless a test installed another one.
Clock& GetClock();

// Code that waits until a time of the clock (message queues with timers) registers a
// listener here: it is called whenever a VirtualClock is moved or a clock is installed,
// so such waits notice time they would otherwise never see pass. Listeners must be
// quick and must not register or remove listeners. Returns an id for removal.
int AddClockListener(std::function<void()> listener);
void RemoveClockListener(int id);
void NotifyClockListeners();

// Installs a clock for the lifetime of this object (tests), then restores the previous.
class ScopedClock {
public:
    explicit ScopedClock(Clock& clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* m_previous;
};

}  // namespace platform
