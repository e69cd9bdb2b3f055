// The PRN printer library back-end (printer type -28): the driver of one run per copy
// (job state, prnlib.dll brought up, the leading NI, PR and PP tags, the body up to EF,
// ESC "E" and close) and the interpreter that prints each tag as characters through
// PRNTextOut: texts fitted to widths counted in characters, new lines counted into pages
// with the top-margin lines and the page header at each new page, ESC "F" font sizes, TP
// feeds and one-bit BMP pictures at most 576 pixels wide.
#include "print/pages/PagePrinting.h"
#include "print/pages/PrintEngineDllBlocks.h"

#include "foundation/Conversions.h"
#include "foundation/DatePatterns.h"
#include "foundation/SystemHelpers.h"
#include "foundation/TimeStamps.h"
#include "print/engine/CommonTags.h"
#include "print/engine/FieldFormat.h"
#include "print/engine/LeadingTags.h"
#include "print/engine/LibraryReplays.h"
#include "print/engine/PageImages.h"
#include "print/engine/PrintMessages.h"
#include "print/engine/ReportConditions.h"
#include "print/engine/SectionTags.h"
#include "print/engine/TagNames.h"
#include "print/engine/TextFitting.h"

#include <cmath>

namespace {

// The printing messages the back-end reports with.
constexpr int kMessageInitFailed = 16;

using TagCall = ReportTag;

// The text to the printer; false when the library refused it.
bool Send(PrintContext& context, const CString& text)
{
    return context.prnLibrary != nullptr && context.prnLibrary->PrintText(text) == 0;
}

// "\r\n", a blank line per top-margin line and the page header: the start of the next
// page. False when a send failed or the header could not be replayed.
bool StartNextPage(PrintContext& context)
{
    context.textLine = 1.0f;
    if (!Send(context, u"\r\n"))
        return false;
    const int margin = TruncateToInt(context.pageArg4);
    for (int i = 0; i < margin; ++i)
        if (!Send(context, u" \r\n"))
            return false;
    return ReplayPrnDllPageHeader(context) == 1;
}

// One new line, counted into the page; a full page starts the next one first. A page
// header being replayed never starts a page from inside itself.
bool NewLine(PrintContext& context)
{
    context.textLine += 1.0f;
    if (context.pageHeight > 0.0f && context.textLine > context.pageHeight && !context.pageHeaderReplaying &&
        !StartNextPage(context))
        return false;
    return Send(context, u"\r\n");
}

CString Fit(const PrintContext& context, const CString& text, const CString& align, const CString& width)
{
    const float characters = ToFloat(width);
    if (align.CompareNoCase(CString(u"R")) == 0)
        return FitTextRight(context, text, characters);
    if (align.CompareNoCase(CString(u"C")) == 0)
        return FitTextCenter(context, text, characters);
    return FitTextLeft(context, text, characters);
}

// A text tag's text at four arguments from `first` on (alignment, x, y, width): fitted,
// on a new line when y is -2, else on the current line; gathered while AP is open.
int PlaceText(const TagCall& tag, const CString& text, int first)
{
    PrintContext& context = tag.context;
    if (CollectAppendText(context, text))
        return 1;
    const CString fitted = Fit(context, text, tag.Arg(first), tag.Arg(first + 3));
    if (ToFloat(tag.Arg(first + 2)) == -2.0f && !NewLine(context))
        return 0;
    return Send(context, fitted) ? 1 : 0;
}

// CM: the value wrapped to the width in characters, one printed line per wrapped line.
int MemoField(const TagCall& tag)
{
    PrintContext& context = tag.context;
    const CString wrapped = WrapText(NormalizeLineBreaks(MappedFieldValue(tag)), StringToInt(tag.Arg(6)));
    if (CollectAppendText(context, wrapped))
        return 1;
    const bool nextLine = ToFloat(tag.Arg(5)) == -2.0f;
    CString rest = wrapped;
    for (bool first = true;; first = false) {
        const int end = rest.Find(u"\r\n");
        const CString line = end >= 0 ? rest.Left(end) : rest;
        rest = end >= 0 ? rest.Mid(end + 2) : CString();
        if (line.IsEmpty())
            return 1;
        const CString fitted = Fit(context, line, tag.Arg(3), tag.Arg(6));
        if ((nextLine || !first) && !NewLine(context))
            return 0;
        if (!Send(context, fitted))
            return 0;
        if (end < 0)
            return 1;
    }
}

// TP n: lines fed until the line n before the page's end; one that lies behind runs
// through the end of the page to that line of the next. Never more than one page and
// the target line, so that a page of a fractional number of lines (whose lines never meet
// the target exactly) still ends.
int FeedToPageEnd(const TagCall& tag)
{
    PrintContext& context = tag.context;
    if (context.pageHeight == 0.0f)
        return 1;
    const float target = context.pageHeight - (tag.count == 1 ? ToFloat(tag.Arg(0)) : 0.0f);
    const double most = std::floor(std::max(0.0f, context.pageHeight)) + std::max(0.0f, std::floor(target)) + 1.0;
    for (double step = 0; context.textLine != target && step < most; ++step) {
        context.textLine += 1.0f;
        if (context.textLine > context.pageHeight) {
            ++context.pageNumber;
            if (!StartNextPage(context))
                return 0;
        } else if (!Send(context, u"\r\n")) {
            return 0;
        }
    }
    return 1;
}

// IM: a BMP picture through PRNBMPOut; markers in the path replaced.
int Picture(const TagCall& tag)
{
    PrintContext& context = tag.context;
    CString path = tag.body;
    path.Replace(CString(u"[<EXR>]"), context.reportText1);
    path.Replace(CString(u"[<TIP>]"), context.reportText2);
    path.Replace(CString(u"[<SER>]"), context.reportText3);
    path.Replace(CString(u"[<NUM>]"), context.reportText4);
    for (int i = 0; i < 10; ++i)
        path.Replace(u"[<MM" + IntToString(i) + u">]", context.memorySlots[static_cast<size_t>(i)]);
    const CString absolute = TemplateFilePath(context, path);
    const int mode = StringToInt(tag.Arg(4));
    if ((mode == 2 || mode == 3) && !FileExists(absolute))
        return 1;
    const CString printed = LibraryPicturePath(context, absolute, true);
    if (context.prnLibrary == nullptr || context.prnLibrary->PrintBitmap(printed) != 0)
        return 0;
    return 1;
}

int PlaceGenerated(const TagCall& tag, int code, const CString& text)
{
    return tag.Expect(4, code) ? PlaceText(tag, text, 0) : 0;
}

int OwnTag(const TagCall& tag)
{
    PrintContext& context = tag.context;
    const CString& name = tag.name;
    if (IsTagNamed(name, u"IM"))
        return tag.Expect(5, 910) ? Picture(tag) : 0;
    if (IsTagNamed(name, u"FS")) {
        if (!tag.Expect(1, 911))
            return 0;
        return context.prnLibrary != nullptr && context.prnLibrary->SendEscF(StringToInt(tag.Arg(0))) == 0 ? 1 : 0;
    }
    if (IsTagNamed(name, u"CT"))
        return tag.Expect(4, 912) ? PlaceText(tag, ApplyCharacterMap(context, tag.body), 0) : 0;
    if (IsTagNamed(name, u"CA"))
        return tag.Expect(8, 913) ? PlaceText(tag, MappedFieldValue(tag), 3) : 0;
    if (IsTagNamed(name, u"CM"))
        return tag.Expect(9, 914) ? MemoField(tag) : 0;
    if (IsTagNamed(name, u"DN"))
        return ExecuteCopyTextTag(tag, 915, [&](const CString& text) { return PlaceText(tag, text, 1); });
    if (IsTagNamed(name, u"AP"))
        return OpenAppendTag(tag, 919);
    if (IsTagNamed(name, u"/AP")) {
        if (!tag.Expect(4, 920))
            return 0;
        context.appendMode = false;
        // The header replayed at a new line may gather text of its own.
        const CString fitted = Fit(context, context.appendText, tag.Arg(0), tag.Arg(3));
        if (ToFloat(tag.Arg(2)) == -2.0f && !NewLine(context))
            return 0;
        return Send(context, fitted) ? 1 : 0;
    }
    if (IsTagNamed(name, u"BR")) {
        if (tag.count != 0 && !tag.Expect(1, 921))
            return 0;
        if (CollectAppendText(context, u"\r\n"))
            return 1;
        const double lines = tag.count == 1 ? std::trunc(StringToDouble(tag.Arg(0))) : 1.0;
        for (double i = 0; i < lines; ++i)
            if (!NewLine(context))
                return 0;
        return 1;
    }
    if (IsTagNamed(name, u"DA") || IsTagNamed(name, u"HA")) {
        const bool date = IsTagNamed(name, u"DA");
        return PlaceGenerated(tag, date ? 922 : 923, DateOrTimeText(context, date));
    }
    if (IsTagNamed(name, u"TP")) {
        if (tag.count > 1 && !tag.Expect(1, 924))
            return 0;
        return FeedToPageEnd(tag);
    }
    return -1;
}

void ResetRunState(PrintContext& context)
{
    ResetReportRun(context);
    ResetValueFormats(context, u"HH:MM:SS");
    context.footerPlaced = false;
    context.pageHeaderReplaying = false;
    context.promptAnswerCount = 0;
}

void CloseLibrary(PrintContext& context)
{
    if (context.prnLibrary) {
        context.prnLibrary->Close();
        context.prnLibrary.reset();
    }
}

// One run (one copy) of the template; false after an error it recorded.
bool RunOnce(PrintContext& context, const CString& templatePath)
{
    ResetRunState(context);
    context.prnLibrary = std::make_unique<PrnLibrary>();
    if (context.prnLibrary->Load() != 0) {
        context.prnLibrary.reset();
        context.AddError(898, PrintMessage(context, kMessageInitFailed));
        return false;
    }
    struct End {
        PrintContext& context;
        ~End()
        {
            CloseLibrary(context);
            context.CloseTemplate();
        }
    } end{context};
    context.textLine = 1.0f;
    context.pageHeight = 0.0f;
    context.pageArg4 = 0.0f;
    if (!OpenReportTemplate(context, templatePath, 899))
        return false;
    LeadingTagReader tags{context, InterpretPrnDllTag, IsTagNamed};
    if (!tags.Next(900) || !tags.TakeCopies(901, 902))
        return false;
    if (tags.Is(u"PR") && !tags.Next(903))
        return false;
    context.ResetMemorySlots();
    if (tags.Is(u"PP")) {
        // A PP of fewer values reads the missing ones as empty.
        context.pageHeight = tags.count > 1 ? ToFloat(tags.arguments[1]) : 0.0f;
        context.pageArg4 = tags.count > 3 ? ToFloat(tags.arguments[3]) : 0.0f;
        if (!tags.Next(904))
            return false;
    }
    if (!tags.RunToEnd(906, 905))
        return false;
    context.prnLibrary->Finish();
    return true;
}

}  // namespace

int PrintThroughPrnLibrary(PrintContext& context, const CString& templatePath)
{
    // The library prints no page count: a counting pass has nothing to count.
    if (context.countingPass)
        return 1;
    for (;;) {
        if (!RunOnce(context, templatePath))
            return 0;
        if (!StartNextCopy(context))
            return 1;
    }
}

int InterpretPrnDllTag(PrintContext& context, CString& name, TagArguments& arguments, int& count)
{
    return InterpretLibraryTag(context, name, arguments, count, OwnTag, 925, 926, ReplayPrnLoop, true);
}
