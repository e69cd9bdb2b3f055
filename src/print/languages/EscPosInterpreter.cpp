// The ESC/POS report interpreter: one template tag per call, read, routed through the
// conditions and common tags, and executed as receipt commands: the page tags (EP, TP),
// the font tags (BD, UN, FN, FS) with their print mode, the text tags (CT, CA, CM, DN,
// DA, HA, PN, PT, AP ... /AP) through the positioned text field, BR, LN as dashes, NC as
// raw bytes, and the sections and loops (PH, PF, PD, LP). Pictures and barcodes are in
// EscPosImages.cpp.
#include "print/languages/EscPosReceipt.h"

#include "foundation/Conversions.h"
#include "foundation/DatePatterns.h"
#include "foundation/NumberFormat.h"
#include "foundation/TimeStamps.h"
#include "foundation/Tokenizer.h"
#include "print/engine/CommonTags.h"
#include "print/engine/FieldFormat.h"
#include "print/engine/PageImages.h"
#include "print/engine/ReportConditions.h"
#include "print/engine/SectionTags.h"
#include "print/engine/TextFitting.h"
#include "print/languages/RasterImages.h"

#include <algorithm>
#include <cmath>

namespace {

// Dashes of a line, and line feeds that BR adds to a collected text: no receipt line is
// longer (ESC $ cannot place beyond 65535 dots), and no feed of a receipt.
// differs: escpos-feeds-bounded
constexpr double kMostDashes = 65535.0;
constexpr double kMostCollectedFeeds = 65535.0;

bool Is(const CString& name, std::u16string_view tag)
{
    return IsTagName(name, tag);
}

// The tag of one call with its arguments.
using TagCall = ReportTag;

// A text of a text tag: collected while AP is open, else one field at the four arguments
// from `first` on (alignment, x, y, width).
int PlaceText(const TagCall& tag, const CString& text, int first)
{
    PrintContext& context = tag.context;
    if (CollectAppendText(context, text))
        return 1;
    return WriteEscPosTextField(context, text, tag.Arg(first), tag.Arg(first + 1), tag.Arg(first + 2),
                                tag.Arg(first + 3));
}

CString RawFieldValue(const TagCall& tag)
{
    return FormatFieldValue(tag.context, tag.Arg(0), tag.Arg(1), tag.Arg(2), tag.Arg(7));
}

// A field value without its control bytes, through the character map.
CString FieldValue(const TagCall& tag)
{
    return ApplyCharacterMap(tag.context, RemoveControlBytes(RawFieldValue(tag), false));
}

// CM: a memo field written line by line.
int MemoField(const TagCall& tag)
{
    PrintContext& context = tag.context;
    if (context.appendMode)
        return PlaceText(tag, FieldValue(tag), 3);
    TextRest text(NormalizeLineBreaks(ApplyCharacterMap(context, RemoveControlBytes(RawFieldValue(tag), true))));
    const CString& align = tag.Arg(3);
    const CString& x = tag.Arg(4);
    const CString& width = tag.Arg(6);
    const float fitWidth = ToFloat(width);
    const float maximum = ToFloat(tag.Arg(8));
    // The breaks are where the lines split; one left inside a line (a word that ran up to
    // it) is no printable text. Bytes the character map made stay.
    auto takeLine = [&] {
        CString line = TakeFittingLine(context, text, fitWidth);
        line.Remove(u'\r');
        line.Remove(u'\n');
        return line;
    };

    if (maximum >= 0.0f) {
        // Each line counts one line spacing against the limit, so the limit decides how
        // many lines print, not only whether the first one does.
        const float limit = context.cursorY + maximum;
        float used = context.cursorY + context.lineHeight;
        CString line = takeLine();
        if (line.IsEmpty() || !(used < limit))
            return WriteEscPosTextField(context, CString(), align, x, tag.Arg(5), width);
        CString lineY = tag.Arg(5);
        while (!line.IsEmpty() && used < limit) {
            if (WriteEscPosTextField(context, line, align, x, lineY, width) == 0)
                return 0;
            lineY = u"-2";
            used += context.lineHeight;
            line = takeLine();
        }
        return 1;
    }
    CString lineY = tag.Arg(5);
    CString line = takeLine();
    for (bool first = true; !line.IsEmpty() || !text.IsEmpty(); first = false) {
        if (!first) {
            if (lineY == u"-1")
                lineY = u"-2";
            else if (StringToInt(lineY) >= 0)
                context.loopOffsetY += GetEscPosLineHeight(context);
        }
        if (WriteEscPosTextField(context, line, align, x, lineY, width) == 0)
            return 0;
        line = takeLine();
    }
    return 1;
}

// LN: a horizontal line as a run of dashes; other lines print nothing.
int Line(const TagCall& tag)
{
    PrintContext& context = tag.context;
    const float y1 = ToFloat(tag.Arg(1));
    const float y2 = ToFloat(tag.Arg(3));
    float top = 0.0f;
    float bottom = 0.0f;
    if (y1 >= 0.0f) {
        top = y1 + context.loopOffsetY;
        bottom = y2 + context.loopOffsetY;
    } else {
        if (y1 != -1.0f)
            context.cursorY += context.lastElementHeight;
        top = context.cursorY;
        bottom = y2 + context.cursorY;
    }
    if (top != bottom)
        return 1;
    const double x1 = StringToDouble(tag.Arg(0));
    const double x2 = StringToDouble(tag.Arg(2));
    const double left = std::min(x1, x2);
    const double length = std::max(x1, x2) - left;
    CString dashes;
    const double count = std::min(std::ceil(length), kMostDashes);
    for (int i = 0; i < count; ++i)
        dashes += u'-';
    return WriteEscPosTextField(context, dashes, u"L", FormatNumber(left, 12, 6, false), tag.Arg(1),
                                FormatNumber(length, 12, 6, false));
}

// BR: LF without a value, else a feed of the value's whole units.
int Break(const TagCall& tag)
{
    PrintContext& context = tag.context;
    if (tag.count == 0) {
        if (context.appendMode)
            context.appendText += u"\n";
        else
            context.WriteText(u"\n");
        return 1;
    }
    const double value = std::trunc(StringToDouble(tag.Arg(0)));
    if (context.appendMode) {
        for (double i = 0; i < std::min(value, kMostCollectedFeeds); ++i)
            context.appendText += u"\n";
        return 1;
    }
    FeedEscPos(context, value);
    return 1;
}

// One of the four tags that print a text of their own at four arguments.
int PlaceGenerated(const TagCall& tag, int code, const CString& text)
{
    return tag.Expect(4, code) ? PlaceText(tag, text, 0) : 0;
}

// PH, /PH, PF, /PF, PD, /PD, LP, /LP (also while a block records); any other tag is left
// alone (1).
int SectionTag(const TagCall& tag)
{
    return ExecuteSectionTag(tag.context, TagKey::Ascii(tag.name), tag.name, tag.arguments, tag.count, {981, 982},
                             false, [&](int slot) { return ReplayEscPosLoop(tag.context, slot); });
}

// The interpreter's own tags; -1 for a name that is none of them.
int OwnTag(const TagCall& tag)
{
    PrintContext& context = tag.context;
    const CString& name = tag.name;
    if (Is(name, u"EP"))
        return tag.Expect(0, 956) ? EndEscPosPage(context, true) : 0;
    if (Is(name, u"BD") || Is(name, u"UN")) {
        if (!tag.Expect(1, Is(name, u"BD") ? 957 : 958))
            return 0;
        (Is(name, u"BD") ? context.fontBold : context.fontUnderline) = StringToInt(tag.Arg(0)) != 0;
        WriteEscPosPrintMode(context);
        return 1;
    }
    if (Is(name, u"FN")) {
        if (!tag.Expect(1, 959))
            return 0;
        context.fontName = tag.Arg(0);
        WriteEscPosPrintMode(context);
        return 1;
    }
    if (Is(name, u"FS")) {
        if (!tag.Expect(1, 960))
            return 0;
        context.fontSize = ToFloat(tag.Arg(0));
        WriteEscPosPrintMode(context);
        return 1;
    }
    if (Is(name, u"IM"))
        return tag.Expect(5, 961) ? ExecuteEscPosImageTag(context, tag.arguments, tag.body) : 0;
    if (Is(name, u"IB"))
        return tag.Expect(14, 962) ? ExecuteEscPosBarcodeTag(context, tag.arguments) : 0;
    if (Is(name, u"LN"))
        return tag.Expect(5, 1008) ? Line(tag) : 0;
    if (Is(name, u"CT"))
        return tag.Expect(4, 964) ? PlaceText(tag, ApplyCharacterMap(context, tag.body), 0) : 0;
    if (Is(name, u"CA"))
        return tag.Expect(8, 965) ? PlaceText(tag, FieldValue(tag), 3) : 0;
    if (Is(name, u"CM"))
        return tag.Expect(9, 966) ? MemoField(tag) : 0;
    if (Is(name, u"DN"))
        return ExecuteCopyTextTag(tag, 967, [&](const CString& text) { return PlaceText(tag, text, 1); });
    if (Is(name, u"AP"))
        return OpenAppendTag(tag, 971);
    if (Is(name, u"/AP")) {
        if (!tag.Expect(4, 972))
            return 0;
        context.appendMode = false;
        return WriteEscPosTextField(context, context.appendText, tag.Arg(0), tag.Arg(1), tag.Arg(2), tag.Arg(3));
    }
    if (Is(name, u"BR")) {
        if (tag.count != 0 && !tag.Expect(1, 973))
            return 0;
        return Break(tag);
    }
    if (Is(name, u"DA") || Is(name, u"HA")) {
        const bool date = Is(name, u"DA");
        return PlaceGenerated(tag, date ? 974 : 975, DateOrTimeText(context, date));
    }
    if (Is(name, u"PN"))
        return PlaceGenerated(tag, 976, IntToString(context.pageNumber));
    if (Is(name, u"PT"))
        return PlaceGenerated(tag, 977, IntToString(context.totalPages));
    if (Is(name, u"NC")) {
        if (!tag.Expect(0, 978))
            return 0;
        // The template's own printer commands (paper cut, drawer, code page), byte for byte.
        context.WriteText(tag.body);
        return 1;
    }
    if (Is(name, u"TP"))
        return tag.Expect(0, 980) ? EndEscPosPage(context, false) : 0;
    return -1;
}

}  // namespace

// differs: printer-data-never-commands
CString RemoveControlBytes(const CString& value, bool keepLineBreaks)
{
    CString kept;
    for (char16_t unit : value.View()) {
        const bool control = unit < 32 || unit == 127;
        if (!control || (keepLineBreaks && (unit == u'\r' || unit == u'\n')))
            kept += unit;
    }
    return kept;
}

int WriteEscPosTextField(PrintContext& context, const CString& text, const CString& align, const CString& x,
                         const CString& y, const CString& width)
{
    const double dots = context.dotsPerMm;
    const float fieldWidth = static_cast<float>(StringToInt(width));
    // Characters are of one width: what lies far beyond the field is cut before the fit.
    CString cut = text;
    const double cell = MeasureEscPosText(context, CString(u"-"));
    if (cell > 0.0 && std::isfinite(cell)) {
        const double most = std::max(0.0, static_cast<double>(fieldWidth)) / cell + 2.0;
        if (most < cut.GetLength())
            cut = cut.Left(static_cast<int>(most));
    }
    const CString fitted = FitTextLeft(context, cut, fieldWidth);

    const double x0 = StringToDouble(x);
    double offset = 0.0;
    const bool right = align.CompareNoCase(CString(u"R")) == 0;
    const bool centre = align.CompareNoCase(CString(u"C")) == 0;
    if (right || centre) {
        offset = (StringToDouble(width) - MeasureEscPosText(context, fitted)) * dots;
        if (offset > 0.0 && x0 * dots + offset < 0.0)
            offset = 0.0;
        if (centre)
            offset /= 2.0;
    }

    const int top = StringToInt(y);
    if (top >= 0)
        FeedEscPosTo(context, static_cast<double>(top) + context.loopOffsetY);
    else if (top != -1)
        context.WriteText(u"\n");
    const double position = (static_cast<double>(context.pageArg3) + x0) * dots + offset;
    context.WriteText(u"\x1B$" + EncodeWordLE(TruncateToInt(position)));
    context.WriteText(fitted);
    return 1;
}

int InterpretEscPosTag(PrintContext& context, CString& name, TagArguments& arguments, int& count)
{
    return InterpretReportTag(context, name, arguments, count, [&](const CString& body, bool recording) {
        const TagCall tag{context, name, arguments, count, body};
        return ExecuteOwnOrSectionTag(tag, !recording, OwnTag, SectionTag);
    });
}
