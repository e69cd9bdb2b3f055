// A lock for critical sections of a few instructions (a variable slot read or stored).
// Taking and leaving it without a rival is one atomic operation each and no library
// call; a thread that finds it taken sleeps until it is left (atomic wait) instead of
// spinning. It meets the standard's Lockable rules, so std::lock_guard and
// std::scoped_lock take it.
#pragma once

#include <atomic>

class ShortLock {
public:
    ShortLock() = default;
    ShortLock(const ShortLock&) = delete;
    ShortLock& operator=(const ShortLock&) = delete;

    void lock()
    {
        int state = kFree;
        if (!m_state.compare_exchange_strong(state, kTaken, std::memory_order_acquire, std::memory_order_relaxed))
            LockContended(state);
    }
    bool try_lock()
    {
        int state = kFree;
        return m_state.compare_exchange_strong(state, kTaken, std::memory_order_acquire, std::memory_order_relaxed);
    }
    void unlock()
    {
        if (m_state.exchange(kFree, std::memory_order_release) == kWaited)
            WakeOne();
    }

private:
    // kWaited: taken, and some thread may sleep on it; its leaving wakes one.
    static constexpr int kFree = 0;
    static constexpr int kTaken = 1;
    static constexpr int kWaited = 2;

    // The sleeping and waking sides, which ask the system (ShortLock.cpp).
    void LockContended(int state);
    void WakeOne();

    std::atomic<int> m_state{kFree};
};
