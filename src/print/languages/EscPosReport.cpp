// The ESC/POS receipt back-end (printer type -30): one run of the template per copy (job
// state, the leading NI, PR and PP tags, the body up to EF between ESC @ and LF) and its
// output to a file or the port; the paper feed, the page end and the page-room check of a
// barcode, and the replays of the page header, the page footer, PD blocks and LP loops.
#include "print/languages/EscPosReceipt.h"

#include "foundation/Conversions.h"
#include "platform/FileSystem.h"
#include "print/engine/LeadingTags.h"
#include "print/engine/PageBreaks.h"
#include "print/engine/PageImages.h"
#include "print/engine/TagNames.h"
#include "print/engine/TagReplays.h"
#include "print/languages/RasterImages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The most ESC 3 steps one feed writes (about 16.7 million dots): a mistyped position of
// billions of units still ends, with a stream of bounded size.
// differs: escpos-feeds-bounded
constexpr long long kMostFeedSteps = 65536;
constexpr int kMostStepDots = 255;

void ResetJobState(PrintContext& context)
{
    ResetReportRun(context);
    ResetValueFormats(context, u"HH:MM");
    context.loopBreakWithoutHeader = false;
    context.footerPlaced = false;
    context.appendTextFromData.clear();
    context.tempFileNumber = 0;
    context.lastElementHeight = 0.0f;
    context.charMapCount = 0;
    context.outputLength = 0;
    context.fontName = u"A";
    context.lineHeight = 3.75f;
    context.fontSize = 1.0f;
    context.fontBold = false;
    context.fontUnderline = false;
    context.fontItalic = false;
    context.pageHeaderReplaying = false;
    // Every run reads the prompt answers from the first one again.
    context.promptAnswerCount = 0;
}

// One run of the template into the output buffer; false after an error it recorded.
bool RunTemplate(PrintContext& context, const CString& templatePath)
{
    ResetJobState(context);
    if (!OpenReportTemplate(context, templatePath, 938))
        return false;
    const TemplateCloser closeReader(context);

    context.WriteText(u"\x1B@");
    LeadingTagReader tags{context, InterpretEscPosTag, IsTagName};
    if (!tags.Next(939) || !tags.TakeCopies(940, 941))
        return false;
    context.dotsPerMm = 8.0f;
    if (!tags.TakeResolution(942, 943))
        return false;
    context.ResetMemorySlots();
    if (tags.Is(u"PP") && (!ApplyPageTag(context, tags.arguments, tags.count, 944) || !tags.Next(945)))
        return false;
    if (!tags.RunToEnd(947, 946))
        return false;
    context.WriteText(u"\n");
    return true;
}

void WriteStep(PrintContext& context, int dots)
{
    const unsigned char step[] = {0x1B, '3', static_cast<unsigned char>(dots), 0x00, 0x0A};
    context.WriteBytes(step, static_cast<int>(sizeof step));
}

}  // namespace

int PrintEscPosReport(PrintContext& context, CString templatePath, CString outputPath)
{
    return PrintBufferedCopies(context, RunTemplate, templatePath, outputPath, 953, 954);
}

void FeedEscPos(PrintContext& context, double units)
{
    if (!(units >= 1.0))
        return;
    const double dots = context.dotsPerMm;
    // Whole units per step; a resolution of more than 255 dots per unit has none, and its
    // feed goes in steps of 255 dots instead (a step of 0 units would never end).
    const double unitsPerStep = dots > 0.0 ? std::floor(kMostStepDots / dots) : std::floor(units);
    double fed = 0.0;
    if (unitsPerStep >= 1.0) {
        double left = std::min(std::floor(units), unitsPerStep * kMostFeedSteps);
        while (left > 0.0) {
            const double step = std::min(unitsPerStep, left);
            WriteStep(context, std::clamp(TruncateToInt(step * dots), 0, kMostStepDots));
            fed += step;
            left -= step;
        }
    } else {
        fed = std::floor(units);
        double left = std::min(fed * dots, static_cast<double>(kMostStepDots) * kMostFeedSteps);
        fed = std::min(fed, std::floor(left / dots));
        while (left >= 1.0) {
            const int step = static_cast<int>(std::min(left, static_cast<double>(kMostStepDots)));
            WriteStep(context, step);
            left -= step;
        }
    }
    if (fed > 0.0) {
        context.cursorY = static_cast<float>(context.cursorY + fed);
        context.WriteText(u"\x1B" u"2");
    }
}

void FeedEscPosTo(PrintContext& context, double target)
{
    FeedEscPos(context, std::floor(target - context.cursorY));
}

int EndEscPosPage(PrintContext& context, bool footer)
{
    // A page header (with its blocks) never ends the page it opens: it would open pages
    // without end.
    if (context.pageHeaderReplaying)
        return 1;
    if (footer && !context.footerPlaced && context.footerReplayPos < 0 && RunEscPosFooter(context) == 0)
        return 0;
    context.WriteText(u"\n");
    ++context.pageNumber;
    context.cursorY = 0.0f;
    return ReplayEscPosPageHeader(context);
}

bool EnsureEscPosPageRoom(PrintContext& context, float y, float height)
{
    if (ItemFitsPage(context, y, height))
        return true;

    const FontState saved = SaveFont(context);
    if (EndEscPosPage(context, true) == 0)
        return false;
    const bool changed = context.fontName != saved.name || context.fontSize != saved.size ||
                         context.fontBold != saved.bold || context.fontUnderline != saved.underline;
    context.fontName = saved.name;
    context.fontSize = saved.size;
    context.fontBold = saved.bold;
    context.fontItalic = saved.italic;
    context.fontUnderline = saved.underline;
    context.fontInverse = saved.inverse;
    context.textColor = saved.colour;
    if (changed)
        WriteEscPosPrintMode(context);
    return true;
}

int ReplayEscPosPageHeader(PrintContext& context)
{
    return ReplayPageHeaderAndBlocks(context, InterpretEscPosTag);
}

int RunEscPosFooter(PrintContext& context)
{
    return ReplayFooterOnce(context, InterpretEscPosTag);
}

int ReplayEscPosLoop(PrintContext& context, int slot)
{
    return ReplayLoopRows(context, slot, InterpretEscPosTag);
}

int ReplayEscPosBlock(PrintContext& context, int slot)
{
    return ReplayBlockOnce(context, slot, InterpretEscPosTag);
}
