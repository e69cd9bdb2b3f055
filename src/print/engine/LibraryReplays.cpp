// The replays of the printer-library interpreters (loops, page header, PD blocks) and the
// character-counting word wrap they print memo fields with.
#include "print/engine/LibraryReplays.h"

#include "print/pages/PagePrinting.h"

namespace {

using Interpreter = int (*)(PrintContext&, CString&, TagArguments&, int&);

// Runs the interpreter over the text being replayed until it ends.
void ReplayAll(PrintContext& context, Interpreter interpret)
{
    TagArguments arguments;
    CString name;
    int count = 0;
    while (interpret(context, name, arguments, count) == 1) {
    }
}

int ReplayLoop(PrintContext& context, int slot, Interpreter interpret)
{
    const size_t index = static_cast<size_t>(slot);
    context.SetLoopReplay(slot, 0);
    while (!context.dataSlotResult[index].atEnd) {
        ReplayAll(context, interpret);
        context.loopOffsetY += context.loopRowAdvance[index];
        context.SetLoopReplay(slot, 0);
        ResultMoveNext(&context.dataSlotResult[index]);
    }
    context.loopOffsetY -= context.loopRowAdvance[index];
    context.SetLoopReplay(slot, -1);
    return 1;
}

}  // namespace

CString WrapText(const CString& text, int maximum)
{
    // With no room on a line the text could never shrink.
    if (maximum < 1)
        return text;
    CString rest = text;
    CString result;
    while (rest.GetLength() > maximum) {
        int blank = -1;
        for (int i = maximum - 1; i >= 0; --i) {
            if (rest[i] == u' ') {
                blank = i;
                break;
            }
        }
        if (blank >= 0) {
            result += rest.Left(blank) + u"\r\n";
            rest = rest.Mid(blank + 1);
        } else {
            result += rest.Left(maximum) + u"\r\n";
            rest = rest.Mid(maximum);
        }
    }
    return result + rest;
}

int ReplayPrintDllLoop(PrintContext& context, int slot)
{
    return ReplayLoop(context, slot, InterpretPrintDllTag);
}

int ReplayPrnLoop(PrintContext& context, int slot)
{
    context.loopBreakWithoutHeader = false;
    ReplayLoop(context, slot, InterpretPrnDllTag);
    context.loopBreakWithoutHeader = false;
    return 1;
}

int ReplayPrnDllPageHeader(PrintContext& context)
{
    // A header that fills a page never opens another page from inside itself.
    const bool replaying = context.pageHeaderReplaying;
    context.pageHeaderReplaying = true;
    context.pageHeaderReplayPos = 0;
    ReplayAll(context, InterpretPrnDllTag);
    context.pageHeaderReplayPos = -1;
    int result = 1;
    for (int slot = 0; slot < context.dataSlotCount && result == 1; ++slot)
        if (context.loopReplayPos[static_cast<size_t>(slot)] >= 0)
            result = ReplayPrnDllBlock(context, slot);
    context.pageHeaderReplaying = replaying;
    return result;
}

int ReplayPrnDllBlock(PrintContext& context, int slot)
{
    context.SetBlockReplay(slot, 0);
    ReplayAll(context, InterpretPrnDllTag);
    context.SetBlockReplay(slot, -1);
    return 1;
}
