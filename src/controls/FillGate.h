// One fill of a data control at a time. A fill asked for from another thread waits for
// the running one. A fill asked for on the thread that runs one (an event the fill
// raises, such as a Looper's item added, whose actions refresh the same control; a
// nested message loop) cannot wait for it, since that thread would wait for itself: it
// is noted, and the running fill runs once more when it ends, with the latest mode asked
// for. Requests during that second run are not kept, so a control whose own events ask
// for its fill fills twice and ends.
#pragma once

#include "platform/CString.h"
#include "platform/ui/MessageQueue.h"

#include <atomic>
#include <cstdint>
#include <thread>

class FillGate {
public:
    template <class Fill>
    CString Run(int32_t mode, Fill&& fill)
    {
        const std::thread::id self = std::this_thread::get_id();
        if (m_owner.load() == self) {
            m_againMode.store(mode);
            m_again.store(true);
            return CString();
        }
        while (m_busy.exchange(true))
            ui::SleepServingSent(10);
        m_owner.store(self);
        struct Release {
            FillGate& gate;
            ~Release()
            {
                gate.m_again.store(false);
                gate.m_owner.store(std::thread::id());
                gate.m_busy.store(false);
            }
        } release{*this};
        CString result = fill(mode);
        if (m_again.exchange(false))
            result = fill(m_againMode.load());
        return result;
    }

private:
    std::atomic<bool> m_busy{false};
    std::atomic<std::thread::id> m_owner{};
    std::atomic<bool> m_again{false};
    std::atomic<int32_t> m_againMode{0};
};
