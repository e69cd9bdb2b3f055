// Fuzz target: the report template reader. Any template file (8-bit, UTF-8 or UTF-16),
// with recordings switched on and replays started between tags as the input says, reads
// to its end: names of two characters after an optional "/", at most 60 arguments, and
// every replay ends with its recording.
#include "FuzzSupport.h"

#include "print/engine/PrintContext.h"

#include <cstdlib>

namespace {

// One step between two tags, chosen by the input: what an interpreter might switch.
void Steer(PrintContext& context, uint8_t step)
{
    const int slot = context.dataSlotCount > 0 ? (step >> 4) % context.dataSlotCount : -1;
    switch (step & 0x0F) {
    case 1: context.pageHeaderCollecting = !context.pageHeaderCollecting; break;
    case 2: context.footerCollecting = !context.footerCollecting; break;
    case 3: context.pageHeaderReplayPos = context.pageHeaderReplayPos >= 0 ? -1 : 0; break;
    case 4: context.footerReplayPos = context.footerReplayPos >= 0 ? -1 : 0; break;
    case 5: if (slot >= 0) context.loopOpen[slot] = !context.loopOpen[slot]; break;
    case 6: if (slot >= 0) context.blockOpen[slot] = !context.blockOpen[slot]; break;
    case 7: if (slot >= 0) context.loopReplayPos[slot] = context.loopReplayPos[slot] >= 0 ? -1 : 0; break;
    case 8: if (slot >= 0) context.blockReplayPos[slot] = context.blockReplayPos[slot] >= 0 ? -1 : 0; break;
    case 9: context.conditionTrue = 1 - context.conditionTrue; break;
    default: break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::DeviceRoot& root = fuzzing::DeviceRoot::Get();
    FuzzedDataProvider input(data, size);
    const int slots = input.ConsumeIntegralInRange<int>(0, 3);
    const std::string steps = input.ConsumeRandomLengthString(64);
    const std::vector<uint8_t> file = input.ConsumeRemainingBytes<uint8_t>();
    const CString path = root.Write("template.txt", file.data(), file.size());

    PrintContext context;
    context.SetDataSlotCount(slots);
    if (context.OpenTemplate(path) != 1)
        return 0;
    CString name;
    TagArguments arguments;
    int count = 0;
    CString body;
    size_t stepIndex = 0;
    // Every tag takes at least three characters; the recordings can at most repeat what
    // was read, so this bound is far above any honest run.
    size_t tags = 0;
    const size_t limit = 16 * (file.size() + 16);
    for (;;) {
        const int result = context.ReadTag(name, arguments, count, body);
        if (result == 1) {
            if (count < 0 || count > kTagArgumentCount)
                std::abort();
            const int length = name.GetLength();
            if (length != 2 && !(length == 3 && name.GetAt(0) == u'/'))
                std::abort();
            for (int i = count + 1; i < kTagArgumentCount; ++i)
                if (!arguments[static_cast<size_t>(i)].IsEmpty())
                    std::abort();
        }
        if (++tags > limit)
            std::abort();
        if (stepIndex < steps.size()) {
            Steer(context, static_cast<uint8_t>(steps[stepIndex++]));
            continue;
        }
        if (result == 0) {
            // A replay that ended gives way to the file.
            bool replaying = context.pageHeaderReplayPos >= 0 || context.footerReplayPos >= 0;
            for (int i = 0; i < slots; ++i)
                replaying = replaying || context.loopReplayPos[i] >= 0 || context.blockReplayPos[i] >= 0;
            if (!replaying)
                break;
            context.pageHeaderReplayPos = -1;
            context.footerReplayPos = -1;
            context.loopReplayPos.assign(static_cast<size_t>(slots), -1);
            context.blockReplayPos.assign(static_cast<size_t>(slots), -1);
        }
    }
    return 0;
}
