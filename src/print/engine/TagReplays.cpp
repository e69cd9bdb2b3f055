// The shared replays of recorded template text: each sets the replay position of what it
// replays, runs the language's interpreter over it and resets the position afterwards.
#include "print/engine/TagReplays.h"

namespace {

// Runs the interpreter with the arguments given. The reader empties the arguments for
// every tag, so a loop lends the same ones to all its rows.
void ReplayTags(PrintContext& context, TagInterpreter interpret, TagArguments& arguments)
{
    CString name;
    int count = 0;
    while (interpret(context, name, arguments, count) == 1) {
    }
}

}  // namespace

void ReplayTags(PrintContext& context, TagInterpreter interpret)
{
    TagArguments arguments;
    ReplayTags(context, interpret, arguments);
}

int ReplayLoopRows(PrintContext& context, int slot, TagInterpreter interpret)
{
    TagArguments arguments;
    return ReplayLoopRows(context, slot, [&] { ReplayTags(context, interpret, arguments); });
}

int ReplayLoopRows(PrintContext& context, int slot, const RecordingReplay& replayRow)
{
    const size_t index = static_cast<size_t>(slot);
    context.SetLoopReplay(slot, 0);
    while (!context.dataSlotResult[index].atEnd) {
        replayRow();
        context.loopOffsetY += context.loopRowAdvance[index];
        context.SetLoopReplay(slot, 0);
        ResultMoveNext(&context.dataSlotResult[index]);
    }
    context.loopOffsetY -= context.loopRowAdvance[index];
    context.SetLoopReplay(slot, -1);
    return 1;
}

int ReplayBlockOnce(PrintContext& context, int slot, const RecordingReplay& replay)
{
    context.SetBlockReplay(slot, 0);
    replay();
    context.SetBlockReplay(slot, -1);
    return 1;
}

int ReplayBlockOnce(PrintContext& context, int slot, TagInterpreter interpret)
{
    return ReplayBlockOnce(context, slot, [&] { ReplayTags(context, interpret); });
}

int ReplayPageHeaderAndBlocks(PrintContext& context, const RecordingReplay& replay)
{
    // While the header of a new page is replayed nothing breaks the page: a header that
    // does not fit would otherwise open pages without end.
    // differs: page-header-never-breaks
    const bool replaying = context.pageHeaderReplaying;
    context.pageHeaderReplaying = true;
    context.pageHeaderReplayPos = 0;
    replay();
    context.pageHeaderReplayPos = -1;
    // The column heads of every loop that is running, slot by slot.
    for (int slot = 0; slot < context.dataSlotCount; ++slot)
        if (context.loopReplayPos[static_cast<size_t>(slot)] >= 0)
            ReplayBlockOnce(context, slot, replay);
    context.pageHeaderReplaying = replaying;
    return 1;
}

int ReplayPageHeaderAndBlocks(PrintContext& context, TagInterpreter interpret)
{
    return ReplayPageHeaderAndBlocks(context, [&] { ReplayTags(context, interpret); });
}

int ReplayFooterOnce(PrintContext& context, const RecordingReplay& replay)
{
    if (context.footerHeight == 0.0)
        return 1;
    context.footerReplayPos = 0;
    context.loopOffsetY = 0.0f;
    replay();
    context.footerReplayPos = -1;
    return 1;
}

int ReplayFooterOnce(PrintContext& context, TagInterpreter interpret)
{
    return ReplayFooterOnce(context, [&] { ReplayTags(context, interpret); });
}
