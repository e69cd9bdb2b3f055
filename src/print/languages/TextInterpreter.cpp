// The plain-text report interpreter: one template tag per call, routed through the
// conditions and common tags, texts fitted to widths counted in characters and appended
// to the current line of outputText; and the line and page mechanics with the page
// header, footer, PD blocks and LP loops of the text printers.
#include "print/languages/LabelFields.h"

#include "foundation/Conversions.h"
#include "foundation/DatePatterns.h"
#include "foundation/NumberFormat.h"
#include "foundation/TimeStamps.h"
#include "foundation/Tokenizer.h"
#include "print/engine/CommonTags.h"
#include "print/engine/FieldFormat.h"
#include "print/engine/ReportConditions.h"
#include "print/engine/SectionTags.h"
#include "print/engine/TagReplays.h"
#include "print/engine/TextFitting.h"

#include <algorithm>

namespace {

// Line counts of a template (indents, top lines, page lengths, BR) are whole numbers
// truncated toward zero; beyond this many a text page makes no sense, and the count stops
// there rather than overflow.
// differs: text-print-lines-bounded
constexpr double kMostLines = 100000.0;

int Lines(double value)
{
    if (!(value > -kMostLines))
        return value != value ? 0 : -static_cast<int>(kMostLines);
    return static_cast<int>(value < kMostLines ? value : kMostLines);
}

bool Is(const CString& name, std::u16string_view tag)
{
    return IsTagName(name, tag);
}

// A data value never carries printer control codes: control characters other than CR,
// LF and TAB become blanks (before the character map, so mapped characters still emit
// what they name).
CString BlankControls(CString value)
{
    for (int i = 0; i < value.GetLength(); ++i) {
        const char16_t unit = value.GetAt(i);
        if ((unit < 0x20 && unit != u'\r' && unit != u'\n' && unit != u'\t') || unit == 0x7F)
            value.SetAt(i, u' ');
    }
    return value;
}

void WriteIndent(PrintContext& context)
{
    if (context.pageArg3 > 0.0f)
        context.outputText += FitToWidth(CString(u" "), Lines(context.pageArg3));
}

// A line end followed by the left indent.
void WriteLineEnd(PrintContext& context)
{
    context.outputText += context.lineEnd;
    WriteIndent(context);
}

void WriteTopLine(PrintContext& context)
{
    context.outputText += u" " + context.lineEnd;
}

int PrintTextPageFooter(PrintContext& context)
{
    if (context.footerHeight != 0.0) {
        ReplayFooterOnce(context, InterpretTextTag);
        for (int lines = 0; context.textLine < context.pageHeight - context.pageArg4 && lines < Lines(kMostLines);
             ++lines) {
            context.outputText += context.lineEnd;
            context.textLine += 1.0f;
        }
    }
    return 1;
}

int PrintTextPageHeader(PrintContext& context)
{
    for (int line = 0; line < std::min(context.headerBlankLines, Lines(kMostLines)); ++line)
        WriteTopLine(context);
    for (int line = 0; line < Lines(context.pageArg4); ++line)
        WriteTopLine(context);
    WriteIndent(context);
    return ReplayPageHeaderAndBlocks(context, InterpretTextTag);
}

int ReplayTextLoop(PrintContext& context, int slot)
{
    return ReplayLoopRows(context, slot, InterpretTextTag);
}

using TextTag = ReportTag;

CString Fit(const PrintContext& context, const CString& text, const CString& alignment, float width)
{
    if (alignment.CompareNoCase(CString(u"R")) == 0)
        return FitTextRight(context, text, width);
    if (alignment.CompareNoCase(CString(u"C")) == 0)
        return FitTextCenter(context, text, width);
    return FitTextLeft(context, text, width);
}

// A placed text at the four arguments from `first` on (alignment, x, y, width).
int PlaceText(const TextTag& tag, const CString& text, int first)
{
    PrintContext& context = tag.context;
    if (CollectAppendText(context, text))
        return 1;
    const CString fitted = Fit(context, text, tag.Arg(first), ToFloat(tag.Arg(first + 3)));
    if (ToFloat(tag.Arg(first + 2)) == -2.0f && TextNewLine(context) == 0)
        return 0;
    context.outputText += fitted;
    return 1;
}

CString FieldValue(const TextTag& tag)
{
    return ApplyCharacterMap(tag.context,
                             BlankControls(FormatFieldValue(tag.context, tag.Arg(0), tag.Arg(1), tag.Arg(2), tag.Arg(7))));
}

// One piece of a multi-line value: up to the next CR when it fits, else whole words.
CString TakeNextLine(CString& value, int width)
{
    if (value.IsEmpty())
        return CString();
    const int cr = value.Find(u'\r');
    if (cr >= 0 && cr <= width) {
        CString piece = value.Left(cr);
        value = value.Mid(cr + 1);
        return piece;
    }
    const int blank = value.Find(u' ');
    if (blank < 0) {
        CString piece = value.Left(width);
        value.Empty();
        return piece;
    }
    CString piece = value.Left(blank);
    value = value.Mid(blank + 1);
    if (piece.GetLength() > width)
        return piece.Left(width);
    for (;;) {
        const int next = value.Find(u' ');
        const CString word = next < 0 ? value : value.Left(next);
        if (piece.GetLength() + 1 + word.GetLength() > width)
            return piece;
        piece += u" " + word;
        if (next < 0) {
            value.Empty();
            return piece;
        }
        value = value.Mid(next + 1);
    }
}

int MultiLineField(const TextTag& tag)
{
    PrintContext& context = tag.context;
    CString value = FieldValue(tag);
    if (CollectAppendText(context, value))
        return 1;
    const int lines = StringToInt(tag.Arg(8));
    const float width = ToFloat(tag.Arg(6));
    const int columns = Lines(width);
    const bool newLine = ToFloat(tag.Arg(5)) == -2.0f;
    value = NormalizeLineBreaks(value);
    CString piece = TakeNextLine(value, columns);
    if (lines < 0) {
        for (bool first = true; !piece.IsEmpty() || !value.IsEmpty(); first = false) {
            const CString fitted = Fit(context, piece, tag.Arg(3), width);
            if ((newLine || !first) && TextNewLine(context) == 0)
                return 0;
            context.outputText += fitted;
            piece = TakeNextLine(value, columns);
        }
        return 1;
    }
    for (int line = 0; line < lines && !piece.IsEmpty(); ++line) {
        if ((newLine || line > 0) && TextNewLine(context) == 0)
            return 0;
        context.outputText += piece;
        piece = TakeNextLine(value, columns);
    }
    return 1;
}

// EP without its count test; also the page end of TP without a count.
void FillPage(PrintContext& context)
{
    for (int lines = 0; context.textLine < context.pageHeight && lines < Lines(kMostLines); ++lines) {
        context.textLine += 1.0f;
        WriteLineEnd(context);
    }
}

// The interpreter's own tags; -1 for a name that is none of them.
int OwnTag(const TextTag& tag)
{
    PrintContext& context = tag.context;
    const CString& name = tag.name;
    if (Is(name, u"PP")) {
        // Missing values read 0.
        float* values[] = {&context.pageWidth, &context.pageHeight, &context.pageArg3,
                           &context.pageArg4,  &context.pageArg5,   &context.pageArg6};
        for (int i = 0; i < 6; ++i)
            *values[i] = i < tag.count ? ToFloat(tag.Arg(i)) : 0.0f;
        return 1;
    }
    if (Is(name, u"EP")) {
        if (!tag.Expect(0, 668))
            return 0;
        if (!context.footerPlaced && context.footerReplayPos < 0)
            PrintTextPageFooter(context);
        if (context.pageHeight != 0.0f)
            FillPage(context);
        return 1;
    }
    if (Is(name, u"CT"))
        return tag.Expect(4, 226) ? PlaceText(tag, ApplyCharacterMap(context, tag.body), 0) : 0;
    if (Is(name, u"CA"))
        return tag.Expect(8, 227) ? PlaceText(tag, FieldValue(tag), 3) : 0;
    if (Is(name, u"CM"))
        return tag.Expect(9, 228) ? MultiLineField(tag) : 0;
    if (Is(name, u"DN"))
        return ExecuteCopyTextTag(tag, 229, [&](const CString& text) { return PlaceText(tag, text, 1); });
    if (Is(name, u"AP"))
        return OpenAppendTag(tag, 243);
    if (Is(name, u"/AP")) {
        if (!tag.Expect(4, 244))
            return 0;
        context.appendMode = false;
        context.appendText = Fit(context, context.appendText, tag.Arg(0), ToFloat(tag.Arg(3)));
        if (ToFloat(tag.Arg(2)) == -2.0f && TextNewLine(context) == 0)
            return 0;
        context.outputText += context.appendText;
        return 1;
    }
    if (Is(name, u"BR")) {
        if (tag.count != 0 && !tag.Expect(1, 245))
            return 0;
        const int lines = tag.count == 0 ? 1 : Lines(StringToDouble(tag.Arg(0)));
        for (int line = 0; line < lines; ++line) {
            if (context.appendMode)
                context.appendText += context.lineEnd;
            else if (TextNewLine(context) == 0)
                return 0;
        }
        return 1;
    }
    if (Is(name, u"DA") || Is(name, u"HA")) {
        if (!tag.Expect(4, Is(name, u"DA") ? 246 : 247))
            return 0;
        return PlaceText(tag, DateOrTimeText(context, Is(name, u"DA")), 0);
    }
    if (Is(name, u"PN"))
        return tag.Expect(4, 248) ? PlaceText(tag, IntToString(context.pageNumber), 0) : 0;
    if (Is(name, u"PT"))
        return tag.Expect(4, 881) ? PlaceText(tag, IntToString(context.totalPages), 0) : 0;
    if (Is(name, u"CO")) {
        if (!tag.Expect(1, 250))
            return 0;
        context.headerBlankLines = StringToInt(tag.Arg(0));
        return 1;
    }
    if (Is(name, u"TP")) {
        if (tag.count > 1) {
            AddWrongArgumentCount(context, 251, name);
            return 0;
        }
        if (context.pageHeight == 0.0f)
            return 1;
        const float fromBottom = tag.count == 1 ? ToFloat(tag.Arg(0)) : 0.0f;
        if (fromBottom == 0.0f) {
            FillPage(context);
            return 1;
        }
        // A target line the page never reaches stops at the next page break (and inside
        // the page header, which breaks no page, after one page of lines).
        const float target = context.pageHeight - fromBottom;
        const int page = context.pageNumber;
        for (int lines = 0; context.textLine != target && context.pageNumber == page &&
                            lines <= Lines(context.pageHeight);
             ++lines)
            TextNewLine(context);
        return 1;
    }
    return -1;
}

// PH, /PH, PF, PD, /PD, LP, /LP; any other tag is left alone (1). PF first fills the page
// with empty lines down to the footer.
int SectionTag(const TextTag& tag)
{
    PrintContext& context = tag.context;
    if (Is(tag.name, u"PF"))
        for (int lines = 0; context.textLine < context.footerHeight && lines < Lines(kMostLines); ++lines)
            if (TextNewLine(context) == 0)
                return 0;
    return ExecuteSectionTag(tag.context, TagKey::Ascii(tag.name), tag.name, tag.arguments, tag.count, {721, 252},
                             false, [&](int slot) { return ReplayTextLoop(tag.context, slot); });
}

}  // namespace

int InterpretTextTag(PrintContext& context, CString& name, TagArguments& arguments, int& count)
{
    return InterpretReportTag(context, name, arguments, count, [&](const CString& body, bool recording) {
        const TextTag tag{context, name, arguments, count, body};
        return ExecuteOwnOrSectionTag(tag, !recording, OwnTag, SectionTag);
    });
}

int TextNewLine(PrintContext& context)
{
    // The page-header replay never breaks the page it opens.
    if (context.pageHeight > 0.0f && !context.pageHeaderReplaying) {
        const bool footerDue = !context.footerPlaced && context.footerHeight != 0.0 && context.footerReplayPos < 0;
        const int limit = footerDue ? Lines(context.footerHeight)
                                    : Lines(context.pageHeight - context.pageArg4 - context.pageArg6);
        if (context.textLine + 1.0f > static_cast<float>(limit)) {
            if (footerDue) {
                context.textLine += 1.0f;
                WriteLineEnd(context);
            }
            if (!context.footerPlaced && context.footerReplayPos < 0)
                PrintTextPageFooter(context);
            context.textLine = 1.0f;
            ++context.pageNumber;
            context.outputText += context.lineEnd;
            for (int line = 0; line < Lines(context.pageArg4); ++line)
                WriteTopLine(context);
            WriteIndent(context);
            if (PrintTextPageHeader(context) == 0)
                return 0;
        }
    }
    context.textLine += 1.0f;
    WriteLineEnd(context);
    return 1;
}

int ReplayTextBlock(PrintContext& context, int slot)
{
    return ReplayBlockOnce(context, slot, InterpretTextTag);
}
