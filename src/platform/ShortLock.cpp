// The sleeping side of the short lock: the waits and wakes go to the system (a futex
// through the standard library's atomic wait).
#include "platform/ShortLock.h"

void ShortLock::LockContended(int state)
{
    // Whoever takes the lock from here marks it waited-for: a sleeper it leaves behind is
    // woken when it is left.
    if (state != kWaited)
        state = m_state.exchange(kWaited, std::memory_order_acquire);
    while (state != kFree) {
        m_state.wait(kWaited, std::memory_order_relaxed);
        state = m_state.exchange(kWaited, std::memory_order_acquire);
    }
}

void ShortLock::WakeOne()
{
    m_state.notify_one();
}
