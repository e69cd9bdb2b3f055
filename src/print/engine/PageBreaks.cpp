// The page-break test of the page interpreter with its header, footer, slot-block and
// loop passes, the line taking of wrapped fields and the text width they measure. A
// pass sets a replay position, so that the template reader serves the recorded text,
// and calls the interpreter until the recording is used up.
#include "print/engine/PageBreaks.h"

#include "foundation/NumberFormat.h"
#include "foundation/SystemHelpers.h"
#include "print/engine/PageImages.h"
#include "print/engine/RemoteDrawing.h"
#include "print/engine/TagReplays.h"
#include "print/engine/TextFitting.h"
#include "print/pages/PagePrinting.h"

namespace {

// DrawText: calculate the rectangle, one line, "&" plain (3104); remotely without the
// prefix flag (1056).
constexpr unsigned kMeasureLocalFlags = ui::DT_CALCRECT | ui::DT_NOPREFIX | ui::DT_SINGLELINE;
constexpr unsigned kMeasureRemoteFlags = ui::DT_CALCRECT | ui::DT_SINGLELINE;

constexpr int kErrorRemoteNewPage = 728;
constexpr int kErrorRemoteFont = 788;
constexpr int kErrorRemoteColour = 789;

// Runs the interpreter over the recording being replayed until it ends.
void ReplayRecording(PrintContext& context, const PageDrawing& drawing)
{
    TagArguments arguments;
    CString name;
    int count = 0;
    while (InterpretGdiTag(context, name, arguments, count, drawing, false) == 1) {
    }
}

// Ends the page on its target: the server's new page, or the page image saved and the
// bitmap cleared. Nothing in the counting pass. 0 after a recorded error.
int EndPage(PrintContext& context, const PageDrawing& drawing)
{
    if (context.countingPass)
        return 1;
    if (context.DrawsRemotely()) {
        CString error;
        if (context.remoteDrawing->NewPage(error) != 0) {
            context.AddError(kErrorRemoteNewPage, error);
            return 0;
        }
        return 1;
    }
    // A printer's device context exists only on the server's side, so a local page ends
    // as an image.
    return SavePageImage(context, drawing.dc, drawing.measureOnly, drawing.monochrome, true);
}

// Puts back the font and colour of the body after the header changed them.
int RestoreFont(PrintContext& context, const FontState& saved, const PageDrawing& drawing)
{
    const bool remote = context.DrawsRemotely();
    if (context.fontBold != saved.bold || context.fontItalic != saved.italic ||
        context.fontUnderline != saved.underline || context.fontInverse != saved.inverse ||
        context.fontName != saved.name || context.fontSize != saved.size) {
        context.fontBold = saved.bold;
        context.fontItalic = saved.italic;
        context.fontUnderline = saved.underline;
        context.fontInverse = saved.inverse;
        context.fontName = saved.name;
        context.fontSize = saved.size;
        if (remote) {
            CString error;
            if (context.remoteDrawing->SetFont(context.fontSize, context.fontBold, context.fontItalic,
                                               context.fontUnderline, context.fontName, error) != 0) {
                context.AddError(kErrorRemoteFont, error);
                return 0;
            }
        } else if (drawing.dc != nullptr) {
            SelectFont(context, drawing.dc);
        }
    }
    if (context.textColor != saved.colour) {
        context.textColor = saved.colour;
        if (remote) {
            CString error;
            if (context.remoteDrawing->SetFontColor(ColourDigits(context.textColor), error) != 0) {
                context.AddError(kErrorRemoteColour, error);
                return 0;
            }
        } else {
            if (drawing.dc != nullptr)
                ui::SetTextColor(drawing.dc, context.textColor);
            context.ResetPageBrushAndPen(context.textColor);
        }
    }
    return 1;
}

double DotsToMillimetres(const PrintContext& context, double dots)
{
    return context.unitScale > 0 ? dots / context.unitScale : 0.0;
}

}  // namespace

FontState SaveFont(const PrintContext& context)
{
    return {context.fontName,      context.fontSize,    context.fontBold, context.fontItalic,
            context.fontUnderline, context.fontInverse, context.textColor};
}

CString ColourDigits(uint32_t colour)
{
    return PadNumber(static_cast<int>(colour & 0xFF), 3) + PadNumber(static_cast<int>((colour >> 8) & 0xFF), 3) +
           PadNumber(static_cast<int>((colour >> 16) & 0xFF), 3);
}

// differs: page-header-never-breaks
bool ItemFitsPage(const PrintContext& context, float y, float height)
{
    if (context.pageHeight <= 0.0f || context.pageHeaderReplaying)
        return true;
    const bool footerDue = !context.footerPlaced && context.footerHeight != 0.0 && context.footerReplayPos < 0;
    const double bodyEnd = footerDue ? context.footerHeight
                                     : static_cast<double>(context.pageHeight - context.pageArg4 - context.pageArg6);
    const float limit = static_cast<float>(bodyEnd + 0.1);
    const float position = y == -1.0f   ? context.cursorY
                           : y == -2.0f ? context.cursorY + context.lastElementHeight
                                        : context.loopOffsetY + y;
    return limit >= position + height;
}

int CheckPageBreak(PrintContext& context, float y, float height, const PageDrawing& drawing)
{
    if (ItemFitsPage(context, y, height))
        return 1;

    const FontState saved = SaveFont(context);
    if (!context.footerPlaced && context.footerReplayPos < 0)
        RunPageFooter(context, drawing);
    if (EndPage(context, drawing) == 0)
        return 0;
    ++context.pageNumber;
    context.loopOffsetY = 0.0f;
    context.cursorY = 0.0f;
    RunPageHeader(context, drawing);
    return RestoreFont(context, saved, drawing);
}

int RunPageHeader(PrintContext& context, const PageDrawing& drawing)
{
    return ReplayPageHeaderAndBlocks(context, [&] { ReplayRecording(context, drawing); });
}

int RunSlotBlock(PrintContext& context, int slot, const PageDrawing& drawing)
{
    if (slot < 0 || slot >= context.dataSlotCount)
        return 1;
    return ReplayBlockOnce(context, slot, [&] { ReplayRecording(context, drawing); });
}

int RunPageFooter(PrintContext& context, const PageDrawing& drawing)
{
    return ReplayFooterOnce(context, [&] { ReplayRecording(context, drawing); });
}

int ReplayLoop(PrintContext& context, int slot, const PageDrawing& drawing)
{
    if (slot < 0 || slot >= context.dataSlotCount)
        return 1;
    return ReplayLoopRows(context, slot, [&] {
        const float advance = context.loopRowAdvance[static_cast<size_t>(slot)];
        if (advance > 0.0f)
            CheckPageBreak(context, -2.0f, advance, drawing);
        ReplayRecording(context, drawing);
    });
}

double MeasureTextWidth(PrintContext& context, bool remote, ui::HDC dc, const CString& text)
{
    if (remote) {
        int value = 0;
        CString error;
        if (context.remoteDrawing == nullptr ||
            context.remoteDrawing->GetTextHeightEx(text, kMeasureRemoteFlags, value, error) != 0)
            return 0.0;
        return DotsToMillimetres(context, value);
    }
    if (dc == nullptr)
        return 0.0;
    ui::RECT rect{0, 0, 0, 0};
    ui::DrawText(dc, text, -1, &rect, kMeasureLocalFlags);
    return DotsToMillimetres(context, rect.right - rect.left);
}

CString TakeLine(PrintContext& context, bool remote, ui::HDC dc, TextRest& text, double width)
{
    return TakeWordLine(
        text, width, [&](const CString& part) { return MeasureTextWidth(context, remote, dc, part); },
        [](const CString& part) { return part; });
}
