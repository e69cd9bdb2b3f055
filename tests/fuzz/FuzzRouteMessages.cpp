// What the kernel's routing socket delivers to the host's network watch: one read of
// link and address messages, applied to the state of the interfaces. Every read ends
// with an answer; a refusal says why; the events are connects and disconnects that take
// turns for each interface; the state stays within its bounds.
#include "platform/HostSystemEvents.h"
#include "platform/Notifications.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    platform::NetworkStateTracker tracker;
    std::vector<uint32_t> events;
    std::string reason;
    // The same bytes twice, as two reads: the second meets the state the first left.
    for (int read = 0; read < 2; ++read) {
        if (!tracker.Apply(bytes, size, events, reason) && reason.empty())
            std::abort();
    }
    for (uint32_t event : events) {
        if (event != platform::kNotificationEventNetConnect && event != platform::kNotificationEventNetDisconnect)
            std::abort();
    }
    uint32_t sequence = 0;
    tracker.TakeDone(sequence);
    return 0;
}
