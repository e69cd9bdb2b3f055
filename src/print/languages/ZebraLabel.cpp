// The Zebra label back-end: one run of the template per copy (job state, default font,
// the leading NI, PR and PP tags, the body up to EF, the last label's frame) and its
// output to a file or the port; the label frames and their placeholders, the label page
// end and the label break before an element that does not fit.
#include "print/languages/LabelFields.h"

#include "foundation/Conversions.h"
#include "platform/FileSystem.h"
#include "print/engine/LeadingTags.h"
#include "print/engine/PageBreaks.h"
#include "runtime/AppState.h"

#include <cstdio>
#include <cstring>

namespace {

// Runs at the start of every template run, so that a copy begins with an empty output buffer, no
// collected text left from the copy before, and no open label frame (labelFramePos of -1).
void ResetJobState(PrintContext& context)
{
    ResetReportRun(context);
    ResetValueFormats(context, u"HH:MM");
    context.footerPlaced = false;
    context.appendTextFromData.clear();
    context.tempFileNumber = 0;
    context.loopBreakWithoutHeader = false;
    context.lastElementHeight = 0.0f;
    context.charMapCount = 0;
    context.outputLength = 0;
    context.labelFramePos = -1;
    context.pageHeaderReplaying = false;
    // Every run reads the prompt answers from the first one again.
    context.promptAnswerCount = 0;
}

void SetDefaultFont(PrintContext& context)
{
    if (LabelPrinterType(context) == kTypeZpl) {
        context.fontName = u"D";
        context.fontSize = 1.25f;
        context.lineHeight = 2.25f;
    } else {
        context.fontName = u"0";
        context.fontSize = 3.0f;
        context.lineHeight = GetBuiltinFontSize(context);
    }
}

// One run of the template into the output buffer; false after an error it recorded.
bool RunTemplate(PrintContext& context, const CString& templatePath)
{
    ResetJobState(context);
    SetDefaultFont(context);
    if (!OpenReportTemplate(context, templatePath, 180))
        return false;
    const TemplateCloser closeReader(context);

    LeadingTagReader tags{context, InterpretZplTag, IsTagName};
    if (!tags.Next(181) || !tags.TakeCopies(182, 183))
        return false;
    // Set before the resolution is read, so 8 dots per millimetre holds unless TakeResolution
    // changes it; a label 50 mm high is then 400 dots long.
    context.dotsPerMm = 8.0f;
    if (!tags.TakeResolution(184, 185))
        return false;
    context.ResetMemorySlots();
    if (tags.Is(u"PP")) {
        if (!ApplyPageTag(context, tags.arguments, tags.count, 186))
            return false;
        // The frame holds the label length, which for a label without a fixed height is known only
        // at its end, so seven placeholder bytes keep its place at the front.
        WriteFramePlaceholder(context);
        // CPCL carries the top offset in loopOffsetY, which is added to element positions. ZPL
        // gets the same pageArg4 through ^LH in the frame, so its loopOffsetY is left alone.
        if (LabelPrinterType(context) == kTypeCpcl)
            context.loopOffsetY = context.pageArg4;
        else if (LabelPrinterType(context) == kTypeZpl)
            WriteZplFontCommand(context);
        // Only a consumed PP tag calls for another one; otherwise the tag already read belongs to
        // the body and is left for RunToEnd.
        if (!tags.Next(187))
            return false;
    }
    if (!tags.RunToEnd(194, 192))
        return false;
    if (LabelPrinterType(context) == kTypeZpl)
        context.WriteText(u"^XZ");
    else
        context.WriteText(CString(u"PRINT") + context.commandEndCr + context.commandEndLf);
    // Must follow the whole body, because the frame length may be computed from the final cursorY
    // and lineHeight.
    FillFramePlaceholder(context, BuildLabelFrame(context));
    return true;
}

bool IsPlaceholderAt(const PrintContext& context, int position)
{
    constexpr int kLength = 7;
    if (position < 0 || position + kLength > context.outputLength)
        return false;
    return std::memcmp(context.outputBuffer.data() + position, "[PAPEL]", kLength) == 0;
}

}  // namespace

int PrintZebraLabel(PrintContext& context, CString templatePath, CString outputPath)
{
    return PrintBufferedCopies(context, RunTemplate, templatePath, outputPath, 715, 716);
}

// Builds the opening commands of a label from the state at its end. A pageHeight of 0 lets the
// length follow the content: at 8 dots per mm, cursorY 40, lineHeight 2.25 and pageArg4 2 give
// 44.25 * 8 + 1 = 355 dots for ZPL. CPCL adds 1 mm in place of pageArg4 and the extra dot, which
// gives 43.25 * 8 = 346.
CString BuildLabelFrame(const PrintContext& context)
{
    const float dots = context.dotsPerMm;
    const float left = context.pageArg3 * dots;
    if (LabelPrinterType(context) == kTypeZpl) {
        const float length = context.pageHeight != 0.0f
                                 ? context.pageHeight * dots
                                 : ((context.cursorY + context.lineHeight) + context.pageArg4) * dots + 1.0f;
        return u"^XA^MNN^MUD^PON^LL" + Number(length, 0) + u"^LH" + Number(left, 0) + u"," +
               Number(context.pageArg4 * dots, 0);
    }
    const float length =
        context.pageHeight != 0.0f ? context.pageHeight * dots : ((context.cursorY + context.lineHeight) + 1.0f) * dots;
    return u"! " + Number(left, 3) + u" 200 200 " + Number(length, 3) + u" 1" + context.commandEndCr +
           context.commandEndLf;
}

void WriteFramePlaceholder(PrintContext& context)
{
    context.labelFramePos = context.outputLength;
    context.WriteText(kFramePlaceholder);
}

void FillFramePlaceholder(PrintContext& context, const CString& frame)
{
    // Only the open label's own placeholder is replaced: the same text inside printed data
    // stays as it is.
    // differs: label-frame-own-placeholder
    const int position = context.labelFramePos;
    // Cleared before the check, so that a placeholder is filled at most once and a second call
    // without a new one does nothing.
    context.labelFramePos = -1;
    if (!IsPlaceholderAt(context, position))
        return;
    std::string bytes;
    for (char16_t unit : frame.View())
        bytes.push_back(static_cast<char>(unit & 0xFF));
    // May be negative: a frame shorter than seven bytes pulls the tail to the left and shortens
    // the output.
    const int grow = static_cast<int>(bytes.size()) - 7;
    if (grow > 0)
        context.ReserveOutput(grow);
    // The pointer is fetched after ReserveOutput, which may move the buffer.
    unsigned char* buffer = context.outputBuffer.data();
    // The two ranges can overlap, hence memmove. With position 10, outputLength 100 and a frame of
    // 30 bytes, the 83 bytes from 17 move to 40 and the output becomes 123 long.
    std::memmove(buffer + position + 7 + grow, buffer + position + 7,
                 static_cast<size_t>(context.outputLength - position - 7));
    std::memcpy(buffer + position, bytes.data(), bytes.size());
    context.outputLength += grow;
}

void ReplaceInOutput(PrintContext& context, const CString& pattern, const CString& replacement)
{
    // An empty pattern would be found at the same place again and again, and the loop below would
    // not end.
    if (pattern.IsEmpty())
        return;
    auto bytesOf = [](const CString& text) {
        std::string bytes;
        for (char16_t unit : text.View())
            bytes.push_back(static_cast<char>(unit & 0xFF));
        return bytes;
    };
    const std::string from = bytesOf(pattern);
    const std::string to = bytesOf(replacement);
    std::string output(reinterpret_cast<const char*>(context.outputBuffer.data()),
                       static_cast<size_t>(context.outputLength));
    std::string result;
    size_t start = 0;
    for (size_t found = output.find(from); found != std::string::npos; found = output.find(from, start)) {
        result.append(output, start, found - start);
        result += to;
        start = found + from.size();
    }
    result.append(output, start, std::string::npos);
    context.outputLength = 0;
    context.WriteBytes(result.data(), static_cast<int>(result.size()));
}

int EndLabelPage(PrintContext& context, bool footer)
{
    // A page header (with its blocks) that does not fit on one label never ends the label
    // it opens.
    if (context.pageHeaderReplaying)
        return 1;
    // The footer runs before the closing command, so that it lands on the ending label and its
    // cursor movement still counts in the frame length.
    if (footer && !context.footerPlaced && context.footerReplayPos < 0)
        RunZplFooter(context);
    if (LabelPrinterType(context) == kTypeZpl) {
        context.WriteText(u"^XZ");
        context.loopOffsetY = 0.0f;
    } else {
        context.WriteText(CString(u"PRINT") + context.commandEndCr + context.commandEndLf);
        context.loopOffsetY = context.pageArg4;
    }
    // The order matters: the frame is built while cursorY still belongs to the ended label, and
    // the old placeholder is filled before the new one takes over labelFramePos.
    FillFramePlaceholder(context, BuildLabelFrame(context));
    WriteFramePlaceholder(context);
    context.cursorY = 0.0f;
    // Raised before the header is replayed, so that a PN tag in the header prints the number of
    // the new label.
    ++context.pageNumber;
    return ReplayZplPageHeader(context) ? 1 : 0;
}

// Returns true when the element can be written, on this label or on a new one, and false when
// ending the label fails. Callers must read loopOffsetY and cursorY after this call, because a new
// label changes both.
bool BreakZebraLabelIfNeeded(PrintContext& context, float y, float height)
{
    if (ItemFitsPage(context, y, height))
        return true;

    const FontState saved = SaveFont(context);
    if (EndLabelPage(context, true) == 0)
        return false;
    context.fontBold = saved.bold;
    context.fontItalic = saved.italic;
    if (context.fontUnderline != saved.underline) {
        context.fontUnderline = saved.underline;
        if (LabelPrinterType(context) == kTypeCpcl)
            context.WriteText((saved.underline ? CString(u"UNDERLINE ON") : CString(u"UNDERLINE OFF")) +
                              context.commandEndCr + context.commandEndLf);
    }
    if (context.fontName != saved.name || context.fontSize != saved.size) {
        context.fontName = saved.name;
        context.fontSize = saved.size;
        if (LabelPrinterType(context) == kTypeZpl)
            WriteZplFontCommand(context);
        else
            context.lineHeight = GetBuiltinFontSize(context);
    }
    context.textColor = saved.colour;
    return true;
}
