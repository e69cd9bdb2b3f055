// The replays of the printer-library interpreters (loops, page header, PD blocks) and the
// character-counting word wrap they print memo fields with.
#include "print/engine/LibraryReplays.h"

#include "print/engine/TagReplays.h"
#include "print/pages/PagePrinting.h"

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
    return ReplayLoopRows(context, slot, InterpretPrintDllTag);
}

int ReplayPrnLoop(PrintContext& context, int slot)
{
    context.loopBreakWithoutHeader = false;
    ReplayLoopRows(context, slot, InterpretPrnDllTag);
    context.loopBreakWithoutHeader = false;
    return 1;
}

int ReplayPrnDllPageHeader(PrintContext& context)
{
    return ReplayPageHeaderAndBlocks(context, InterpretPrnDllTag);
}

int ReplayPrnDllBlock(PrintContext& context, int slot)
{
    return ReplayBlockOnce(context, slot, InterpretPrnDllTag);
}
