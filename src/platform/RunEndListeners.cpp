// The listeners of the run's end: a short fixed table, filled at start-up by the areas that
// hold long work (the databases), read by whoever asks for the end.
#include "platform/RunEndListeners.h"

#include <array>
#include <atomic>
#include <cstddef>

namespace platform {
namespace {

constexpr size_t kMaximumListeners = 16;

// Filled slot by slot; a slot once set never changes, so a request reads the table
// without a lock while another area registers.
std::array<std::atomic<RunEndListener>, kMaximumListeners> g_listeners{};

}  // namespace

void AddRunEndListener(RunEndListener listener)
{
    if (listener == nullptr)
        return;
    for (std::atomic<RunEndListener>& slot : g_listeners) {
        RunEndListener expected = nullptr;
        if (slot.compare_exchange_strong(expected, listener) || expected == listener)
            return;
    }
}

void NotifyRunEndListeners()
{
    for (std::atomic<RunEndListener>& slot : g_listeners) {
        const RunEndListener listener = slot.load();
        if (listener == nullptr)
            return;
        listener();
    }
}

}  // namespace platform
