// Fuzz target: captured frames of every link type the packet log reads, taken apart to
// their transport payload and flow, and the payloads searched for a pair of tags, each
// flow on its own. A payload lies inside the frame, every find is shorter than the bytes
// fed, and the flows kept stay within their limit.
#include "FuzzSupport.h"

#include "platform/PacketPayload.h"
#include "platform/PacketTagFinder.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    static constexpr int kLinkTypes[] = {0, 1, 12, 14, 101, 108, 113, 276, 2};
    const int linkType = kLinkTypes[input.ConsumeIntegralInRange<size_t>(0, std::size(kLinkTypes) - 1)];
    const size_t unitSize = input.ConsumeBool() ? 2 : 1;
    const std::vector<uint8_t> start = input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, 6));
    const std::vector<uint8_t> end = input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, 6));
    platform::PacketFlowFinder finder(start, end, unitSize);
    size_t fed = 0;
    while (input.remaining_bytes() > 0) {
        const std::vector<uint8_t> frame = input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, 2048));
        const auto packet = platform::TransportPayload(linkType, frame);
        if (!packet)
            continue;
        const std::span<const uint8_t> payload = packet->payload;
        if (!payload.empty() &&
            (payload.data() < frame.data() || payload.data() + payload.size() > frame.data() + frame.size()))
            std::abort();
        fed += payload.size();
        for (const std::vector<uint16_t>& find : finder.Feed(packet->flow, payload)) {
            if (find.size() * unitSize > fed)
                std::abort();
        }
        if (finder.FlowCount() > platform::PacketFlowFinder::kMostFlows)
            std::abort();
    }
    return 0;
}
