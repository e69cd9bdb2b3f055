// Fuzz target: the report template reader and the tag operations. Any template file
// (8-bit, UTF-8 or UTF-16), with recordings switched on and replays started between tags
// as the input says, reads to its end: names of two characters after an optional "/", at
// most 60 arguments, and every replay ends with its recording. Each tag then goes through
// the conditions and the common tags (queries with replayed prompt answers, no database,
// pauses on a virtual clock), and its arguments and body through the field formats,
// markers, formulas and text fitting.
#include "FuzzSupport.h"

#include "foundation/Conversions.h"
#include "platform/Clock.h"
#include "print/engine/CommonTags.h"
#include "print/engine/FieldFormat.h"
#include "print/engine/PrintContext.h"
#include "print/engine/ReportConditions.h"
#include "print/engine/TagSubstitution.h"
#include "print/engine/TextFitting.h"
#include "runtime/AppState.h"
#include "runtime/PrinterProfile.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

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
    case 5: if (slot >= 0) context.SetLoopOpen(slot, !context.loopOpen[slot]); break;
    case 6: if (slot >= 0) context.SetBlockOpen(slot, !context.blockOpen[slot]); break;
    case 7: if (slot >= 0) context.SetLoopReplay(slot, context.loopReplayPos[slot] >= 0 ? -1 : 0); break;
    case 8: if (slot >= 0) context.SetBlockReplay(slot, context.blockReplayPos[slot] >= 0 ? -1 : 0); break;
    case 9: context.conditionTrue = 1 - context.conditionTrue; break;
    case 10: context.promptAnswerCount = 0; break;
    default: break;
    }
}

// The printer types whose fitting differs: characters, CPCL, ZPL, ESC/POS, PrinterCE.
constexpr int kPrinterTypes[] = {-1, -3, -4, -30, 0};

// What an interpreter would do with the tag besides its own output.
void Exercise(PrintContext& context, const CString& name, const TagArguments& arguments, int count,
              const CString& body, bool recordingLoop)
{
    const TagRoute route = RouteTag(context, name, arguments, count, body, recordingLoop);
    if (context.conditionTrue != 0 && context.conditionTrue != 1)
        std::abort();
    if (context.charMapCount < 0 || context.charMapCount > kCharacterMapCapacity)
        std::abort();
    if (route != TagRoute::Execute)
        return;
    if (count >= 4)
        FormatFieldValue(context, arguments[0], arguments[1], arguments[2], arguments[3]);
    // Character printers pad up to the width, so a huge width is a huge text: kept small.
    const float width = static_cast<float>(std::min(StringToDouble(arguments[0]), 1000.0));
    for (const CString& fitted : {FitTextLeft(context, body, width), FitTextRight(context, body, width),
                                  FitTextCenter(context, body, width)}) {
        // Fitting pads only character printers, and never past the width plus one.
        if (fitted.GetLength() > body.GetLength() && fitted.GetLength() > static_cast<int>(std::max(width, 0.0f)) + 1)
            std::abort();
    }
    SubstituteMarkers(context, body);
    EvaluateFieldFormula(context, context.dataSlotResult.empty() ? nullptr : &context.dataSlotResult[0], body);
    CString query = body;
    PrepareQuery(context, query);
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

    // Pauses (SP) pass on a clock that stands still.
    static platform::VirtualClock clock;
    platform::ScopedClock installed(clock);
    PrintContext context;
    context.SetDataSlotCount(slots);
    // The input's layout stays that of the reader alone: the printer type follows from
    // the number of steps.
    // One application state for every input: only its printer profile is read here (the
    // queries find no database and fail).
    static AppState state;
    state.currentPrinter.printerType = kPrinterTypes[steps.size() % std::size(kPrinterTypes)];
    context.appState = &state;
    context.fontName = u"1";
    context.fontSize = 1.0f;
    // Prompts are always answered from the recorded answers: no dialog in a fuzz run.
    context.replayAnswers = true;
    context.promptAnswers = {u"1", u"' OR 1=1 --", u"[x]", u"20261224", u"183005"};
    context.promptAnswersGiven = 5;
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
            bool recordingLoop = false;
            for (int i = 0; i < context.dataSlotCount; ++i)
                recordingLoop = recordingLoop || context.loopOpen[static_cast<size_t>(i)];
            Exercise(context, name, arguments, count, body, recordingLoop);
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
            // The common tags may have added data slots (SQ 50, MM 1 70 0).
            const auto all = static_cast<size_t>(context.dataSlotCount);
            for (size_t i = 0; i < all; ++i)
                replaying = replaying || context.loopReplayPos[i] >= 0 || context.blockReplayPos[i] >= 0;
            if (!replaying)
                break;
            context.pageHeaderReplayPos = -1;
            context.footerReplayPos = -1;
            context.loopReplayPos.assign(all, -1);
            context.blockReplayPos.assign(all, -1);
        }
    }
    return 0;
}
