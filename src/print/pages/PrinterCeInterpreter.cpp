// The PrinterCE report interpreter: one template tag per call, read, routed through the
// conditions and common tags, and executed as calls of the PrinterCE component: fonts and
// colour, positioned text lines (CT, CA, CM, DN, DA, HA, PN, PT, AP ... /AP), BR,
// rectangles, circles and lines, pictures and barcode pictures, EP, and the sections and
// loops (PH, PF, PD, LP) whose replays are in PrinterCeReport.cpp.
#include "print/pages/PrinterCePrinting.h"

#include "foundation/Conversions.h"
#include "foundation/DatePatterns.h"
#include "foundation/Files.h"
#include "foundation/SystemHelpers.h"
#include "foundation/TimeStamps.h"
#include "foundation/Tokenizer.h"
#include "platform/FileSystem.h"
#include "platform/imaging/Image.h"
#include "print/engine/CommonTags.h"
#include "print/engine/FieldFormat.h"
#include "print/engine/PageImages.h"
#include "print/engine/PrintMessages.h"
#include "print/engine/ReportConditions.h"
#include "print/engine/SectionTags.h"
#include "print/engine/TextFitting.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMessageBarcodeImage = 23;
// Units of the component's conversion: pixels and millimetres.
constexpr int kUnitPixels = 3;
constexpr int kUnitMillimetres = 6;
// The thickness of a line drawn with thickness 0.
constexpr float kThinLine = 0.2f;

bool Is(const CString& name, std::u16string_view tag)
{
    return IsTagName(name, tag);
}

bool IsYes(const CString& text)
{
    return text == u"1" || text == u"Y";
}

// The tag of one call with its arguments.
struct TagCall : ReportTag {
    PrinterCeComponent& Ce() const { return *context.printerCe; }
};

float TextHeight(PrintContext& context, const CString& text)
{
    float height = 0.0f;
    context.printerCe->PrinterCeTextHeight(text, height);
    return height;
}

void SetY(PrintContext& context, float y)
{
    context.printerCe->PrinterCeVerticalPosition(y);
}

// The line of an element at y (0 or more: in the loop band; -1: the cursor line, set only
// when `moves`; otherwise the component's line) with room for its height on the page; a
// page break puts the band origin back to the top. 1, or 0 when the page break failed.
int PlaceVertically(PrintContext& context, float y, float height, bool moves)
{
    if (y >= 0.0f) {
        context.cursorY = context.loopOffsetY + y;
        SetY(context, context.cursorY);
    } else if (y == -1.0f) {
        if (moves)
            SetY(context, context.cursorY);
    } else {
        context.printerCe->PrinterCeReadVerticalPosition(context.cursorY);
    }
    if (EnsurePrinterCePageRoom(context, context.cursorY, height) == 0)
        return 0;
    if (y >= 0.0f) {
        context.cursorY = context.loopOffsetY + y;
        SetY(context, context.cursorY);
    }
    return 1;
}

// A text's start on its line: aligned right (R) or centred (C) in the width from x, else
// left at x.
void AlignHorizontally(PrinterCeComponent& ce, const CString& align, float x, float width)
{
    if (align.CompareNoCase(CString(u"R")) == 0) {
        ce.PrinterCeSetAlignment(1);
        ce.PrinterCeHorizontalPosition(x + width);
    } else if (align.CompareNoCase(CString(u"C")) == 0) {
        ce.PrinterCeSetAlignment(2);
        ce.PrinterCeHorizontalPosition(x + width * 0.5f);
    } else {
        ce.PrinterCeSetAlignment(0);
        ce.PrinterCeHorizontalPosition(x);
    }
}

// What an empty text line still does: nothing (CT, CA and the lines of CM), the print
// without the move to the cursor line at y = -1 (DN, /AP), or both (DA, HA, PN, PT).
enum class EmptyLine { Skipped, Printed, Placed };

// How one text line is placed: what an empty text still does, and whether it is cut to
// the width first (the lines of CM are cut already).
struct LineRule {
    EmptyLine empty = EmptyLine::Skipped;
    bool fit = true;
};

// One positioned text line: the vertical rules, the page-room check, the alignment and
// the print. 1 done, 0 when the page break failed.
int PlaceLine(PrintContext& context, const CString& text, const CString& align, float x, float y, float width,
              LineRule rule)
{
    PrinterCeComponent& ce = *context.printerCe;
    const CString line = rule.fit ? FitTextLeft(context, text, std::max(width, 0.0f)) : text;
    const float height = TextHeight(context, line);
    const bool prints = rule.empty != EmptyLine::Skipped || !line.IsEmpty();
    const bool moves = rule.empty == EmptyLine::Placed || !line.IsEmpty();
    if (PlaceVertically(context, y, height, moves) == 0)
        return 0;
    AlignHorizontally(ce, align, x, width);
    if (prints)
        ce.PrinterCePrintText(line);
    return 1;
}

// A text at the four arguments from `first` on (alignment, x, y, width), or collected
// while AP is open.
int PlaceText(const TagCall& tag, const CString& text, int first, EmptyLine empty)
{
    if (CollectAppendText(tag.context, text))
        return 1;
    return PlaceLine(tag.context, text, tag.Arg(first), ToFloat(tag.Arg(first + 1)), ToFloat(tag.Arg(first + 2)),
                     ToFloat(tag.Arg(first + 3)), LineRule{empty, true});
}

// CM: a field value over several lines, bounded by a height or running over pages.
int MemoField(const TagCall& tag)
{
    PrintContext& context = tag.context;
    PrinterCeComponent& ce = tag.Ce();
    const CString value = MappedFieldValue(tag);
    if (context.appendMode)
        return PlaceText(tag, value, 3, EmptyLine::Skipped);
    const CString& align = tag.Arg(3);
    const float x = ToFloat(tag.Arg(4));
    const float width = ToFloat(tag.Arg(6));
    const float limit = ToFloat(tag.Arg(8));
    TextRest rest(NormalizeLineBreaks(value));

    if (limit >= 0.0f) {
        if (PlaceVertically(context, ToFloat(tag.Arg(5)), limit, !value.IsEmpty()) == 0)
            return 0;
        const float bottom = context.cursorY + limit;
        CString line = TakePrinterCeLine(context, rest, width);
        float height = TextHeight(context, line);
        float position = 0.0f;
        ce.PrinterCeReadVerticalPosition(position);
        while (!line.IsEmpty() && position + height < bottom) {
            AlignHorizontally(ce, align, x, width);
            ce.PrinterCePrintText(line);
            line = TakePrinterCeLine(context, rest, width);
            height = TextHeight(context, line);
            ce.PrinterCeReadVerticalPosition(position);
        }
        return 1;
    }

    CString line = TakePrinterCeLine(context, rest, width);
    for (bool first = true; !line.IsEmpty() || !rest.IsEmpty(); first = false) {
        float y = ToFloat(tag.Arg(5));
        if (!first) {
            if (y == -1.0f)
                y = -2.0f;
            else if (y >= 0.0f)
                context.loopOffsetY += context.lastElementHeight;
        }
        if (PlaceLine(context, line, align, x, y, width, LineRule{EmptyLine::Skipped, false}) == 0)
            return 0;
        context.lastElementHeight = TextHeight(context, line);
        line = TakePrinterCeLine(context, rest, width);
    }
    return 1;
}

int Break(const TagCall& tag)
{
    PrintContext& context = tag.context;
    PrinterCeComponent& ce = tag.Ce();
    if (CollectAppendText(context, u"\r\n"))
        return 1;
    float height = 0.0f;
    if (tag.count == 0) {
        height = TextHeight(context, CString(u"\r\n"));
        ce.PrinterCeReadVerticalPosition(context.cursorY);
    } else {
        height = ToFloat(tag.Arg(0));
    }
    if (EnsurePrinterCePageRoom(context, context.cursorY, height) == 0)
        return 0;
    if (tag.count == 0) {
        ce.PrinterCeSetAlignment(0);
        ce.PrinterCePrintText(CString(u"\r\n"));
    } else {
        context.cursorY += height;
        SetY(context, context.cursorY);
    }
    return 1;
}

// The shared y rule of rectangles, circles and lines: y1 of 0 or more is a band position,
// -1 the last item's line and below -1 the component's position (y2 then a height).
void ResolveShapeY(PrintContext& context, float& y1, float& y2)
{
    if (y1 >= 0.0f) {
        y1 += context.loopOffsetY;
        y2 += context.loopOffsetY;
        return;
    }
    if (y1 < -1.0f)
        context.printerCe->PrinterCeReadVerticalPosition(context.cursorY);
    if (y1 <= -1.0f) {
        y1 = context.cursorY;
        y2 = context.cursorY + y2;
    }
}

int Rectangle(const TagCall& tag)
{
    const float x1 = ToFloat(tag.Arg(0));
    float y1 = ToFloat(tag.Arg(1));
    const float x2 = ToFloat(tag.Arg(2));
    float y2 = ToFloat(tag.Arg(3));
    ResolveShapeY(tag.context, y1, y2);
    if (EnsurePrinterCePageRoom(tag.context, std::min(y1, y2), std::fabs(y2 - y1)) == 0)
        return 0;
    tag.Ce().PrinterCeLineWidth(ToFloat(tag.Arg(4)));
    tag.Ce().PrinterCeDrawRectangle(x1, y1, x2, y2);
    return 1;
}

int Circle(const TagCall& tag)
{
    float y = ToFloat(tag.Arg(1));
    float unused = 0.0f;
    ResolveShapeY(tag.context, y, unused);
    const float radius = ToFloat(tag.Arg(2));
    if (EnsurePrinterCePageRoom(tag.context, y, radius) == 0)
        return 0;
    tag.Ce().PrinterCeLineWidth(ToFloat(tag.Arg(3)));
    tag.Ce().PrinterCeDrawCircle(ToFloat(tag.Arg(0)), y, radius);
    return 1;
}

int Line(const TagCall& tag)
{
    PrintContext& context = tag.context;
    PrinterCeComponent& ce = tag.Ce();
    float x1 = ToFloat(tag.Arg(0));
    float y1 = ToFloat(tag.Arg(1));
    float x2 = ToFloat(tag.Arg(2));
    float y2 = ToFloat(tag.Arg(3));
    ResolveShapeY(context, y1, y2);
    if (EnsurePrinterCePageRoom(context, std::min(y1, y2), std::fabs(y2 - y1)) == 0)
        return 0;
    const CString& thickness = tag.Arg(4);
    const float t = StringToDouble(thickness) == 0.0 ? kThinLine : std::fabs(ToFloat(thickness));
    const bool vertical = x1 == x2;
    const bool horizontal = y1 == y2;
    if (thickness.Left(1) == u"-") {
        const float shift = std::ceil(t) - t;
        if (vertical)
            x1 = x2 = x1 + shift;
        else if (horizontal)
            y1 = y2 = y1 + shift;
    }
    if (vertical || horizontal) {
        ce.PrinterCeLineWidth(0.0f);
        ce.PrinterCeSetFillMode(0);
        ce.PrinterCeSetFillColor(static_cast<int>(context.textColor));
        if (vertical)
            ce.PrinterCeDrawRectangle(x1, y1, x1 + t, y2);
        else
            ce.PrinterCeDrawRectangle(x1, y1, x2, y1 + t);
        ce.PrinterCeSetFillMode(1);
        return 1;
    }
    ce.PrinterCeLineWidth(std::fabs(ToFloat(thickness)));
    ce.PrinterCeDrawLine(x1, y1, x2, y2);
    return 1;
}

// The vertical position of a picture: -1 the last item's line, -2 the component's
// position, else a band position that becomes cursorY.
float PictureY(PrintContext& context, float y)
{
    if (y == -1.0f) {
        SetY(context, context.cursorY);
        return context.cursorY;
    }
    if (y == -2.0f) {
        context.printerCe->PrinterCeReadVerticalPosition(context.cursorY);
        return context.cursorY;
    }
    context.cursorY = context.loopOffsetY + y;
    SetY(context, context.cursorY);
    return context.cursorY;
}

int Picture(const TagCall& tag)
{
    PrintContext& context = tag.context;
    PrinterCeComponent& ce = tag.Ce();
    const CString file = TemplateFilePath(context, tag.body);
    const int mode = StringToInt(tag.Arg(4));
    if ((mode == 2 || mode == 3) && FileExists(file) == 0)
        return 1;
    const float x = ToFloat(tag.Arg(0));
    const float y = PictureY(context, ToFloat(tag.Arg(1)));
    const float width = ToFloat(tag.Arg(2));
    float height = ToFloat(tag.Arg(3));
    if (height == 0.0f) {
        ce.PrinterCePictureHeight(file, height);
        if (height == 0.0f) {
            platform::imaging::Image image;
            if (image.Load(file) && image.IsValid())
                ce.PrinterCeConvertUnits(static_cast<float>(image.GetHeight()), kUnitPixels, kUnitMillimetres, height);
        }
    }
    if (EnsurePrinterCePageRoom(context, y, height) == 0)
        return 0;
    CString drawn = file;
    if (file.Right(3).CompareNoCase(CString(u"PCX")) == 0) {
        // The component takes no PCX files: a BMP copy is drawn instead.
        platform::imaging::Image image;
        if (image.Load(file, platform::imaging::kFormatPcx) && image.IsValid()) {
            const CString copy = NextTempPictureFile(context);
            if (image.Save(copy, platform::imaging::kFormatBmp))
                drawn = copy;
        }
    }
    ce.PrinterCeSetAlignment(0);
    ce.PrinterCeDrawPicture(drawn, x, y, width, ToFloat(tag.Arg(3)), mode != 0 && mode != 2);
    SetY(context, context.cursorY + height);
    return 1;
}

int Barcode(const TagCall& tag)
{
    PrintContext& context = tag.context;
    PrinterCeComponent& ce = tag.Ce();
    const CString data = BarcodeTagData(context, tag.arguments);
    if (data.IsEmpty())
        return 1;
    const CString file = NextTempPictureFile(context);
    const int yValue = StringToInt(tag.Arg(4));
    float y = 0.0f;
    if (yValue == -1) {
        SetY(context, context.cursorY);
        y = std::trunc(context.cursorY);
    } else if (yValue == -2) {
        ce.PrinterCeReadVerticalPosition(context.cursorY);
        y = std::trunc(context.cursorY);
    } else {
        SetY(context, context.loopOffsetY + static_cast<float>(yValue));
        y = std::trunc(context.loopOffsetY + static_cast<float>(yValue));
        context.cursorY = y;
    }
    const int width = StringToInt(tag.Arg(5));
    const int height = StringToInt(tag.Arg(6));
    if (EnsurePrinterCePageRoom(context, y, static_cast<float>(height)) == 0)
        return 0;
    int barParameter = StringToInt(tag.Arg(8));
    if (barParameter <= 1)
        barParameter = 2;
    const int rotation = BarcodeTagRotation(tag.arguments);
    const CString error = RenderBarcodeImage(
        context, file, data, StringToInt(tag.Arg(2)), TruncateToInt(width * context.dotsPerMm),
        TruncateToInt(height * context.dotsPerMm), IsYes(tag.Arg(7)), barParameter, StringToDouble(tag.Arg(9)),
        rotation, StringToInt(tag.Arg(12)), kPageImageBmp);
    if (!error.IsEmpty()) {
        context.AddError(687, PrintMessage(context, kMessageBarcodeImage) + u"\r\n" + error);
        return 0;
    }
    const float x = static_cast<float>(StringToInt(tag.Arg(3)));
    ce.PrinterCeSetAlignment(0);
    ce.PrinterCeDrawPicture(file, x, y, 0.0f, 0.0f, true);
    // The next item goes below the picture as drawn: its own height, turned with it.
    float drawnHeight = 0.0f;
    ce.PrinterCePictureHeight(file, drawnHeight);
    if (drawnHeight == 0.0f)
        drawnHeight = static_cast<float>(rotation == 90 || rotation == 270 ? width : height);
    SetY(context, context.cursorY + drawnHeight);
    return 1;
}

// EP: the footer when it is due, the new page, its header.
int EndPage(PrintContext& context)
{
    // A page header (with its blocks) never ends the page it opens.
    // differs: page-header-never-breaks
    if (context.pageHeaderReplaying)
        return 1;
    // The footer whenever the template has one, also after PF printed it in place (the
    // page check skips it then), but never from inside its own replay.
    // differs: printerce-footer-not-inside-itself
    if (context.footerReplayPos < 0 && RunPrinterCeFooter(context) == 0)
        return 0;
    if (!context.countingPass)
        context.printerCe->PrinterCeNewPage();
    context.loopOffsetY = 0.0f;
    ++context.pageNumber;
    context.cursorY = 0.0f;
    if (ReplayPrinterCePageHeader(context) == 0)
        return 0;
    context.printerCe->PrinterCeReadVerticalPosition(context.cursorY);
    return 1;
}

// A font flag: the context's member and the component's call.
int FontFlag(const TagCall& tag, int code, bool& flag, void (PrinterCeComponent::*set)(bool))
{
    if (!tag.Expect(1, code))
        return 0;
    flag = StringToInt(tag.Arg(0)) != 0;
    (tag.Ce().*set)(flag);
    return 1;
}

// One of the four tags that print a text of their own at four arguments.
int PlaceGenerated(const TagCall& tag, int code, const CString& text)
{
    return tag.Expect(4, code) ? PlaceText(tag, text, 0, EmptyLine::Placed) : 0;
}

// PH, /PH, PF, /PF, PD, /PD, LP, /LP (also while a block records); any other tag is left
// alone (1).
int SectionTag(const TagCall& tag)
{
    return ExecuteSectionTag(tag.context, TagKey::Ascii(tag.name), tag.name, tag.arguments, tag.count, {719, 63},
                             false, [&](int slot) { return ReplayPrinterCeLoop(tag.context, slot); });
}

// The interpreter's own tags; -1 for a name that is none of them.
int OwnTag(const TagCall& tag)
{
    PrintContext& context = tag.context;
    const CString& name = tag.name;
    if (Is(name, u"EP"))
        return tag.Expect(0, 666) ? EndPage(context) : 0;
    if (Is(name, u"BD"))
        return FontFlag(tag, 23, context.fontBold, &PrinterCeComponent::PrinterCeSetBold);
    if (Is(name, u"IT"))
        return FontFlag(tag, 24, context.fontItalic, &PrinterCeComponent::PrinterCeSetItalic);
    if (Is(name, u"UN"))
        return FontFlag(tag, 25, context.fontUnderline, &PrinterCeComponent::PrinterCeSetUnderline);
    if (Is(name, u"ST"))
        return FontFlag(tag, 26, context.fontInverse, &PrinterCeComponent::PrinterCeSetInverse);
    if (Is(name, u"FN")) {
        if (!tag.Expect(1, 27))
            return 0;
        context.fontName = tag.Arg(0);
        tag.Ce().PrinterCeSetFontName(context.fontName);
        return 1;
    }
    if (Is(name, u"FS")) {
        if (!tag.Expect(1, 28))
            return 0;
        const int size = StringToInt(tag.Arg(0));
        context.fontSize = static_cast<float>(size);
        tag.Ce().PrinterCeSetFontSize(-size);
        return 1;
    }
    if (Is(name, u"FC")) {
        if (!tag.Expect(1, 29))
            return 0;
        const CString& value = tag.Arg(0);
        const uint32_t red = static_cast<uint32_t>(StringToInt(value.Mid(0, 3))) & 0xFFu;
        const uint32_t green = static_cast<uint32_t>(StringToInt(value.Mid(3, 3))) & 0xFFu;
        const uint32_t blue = static_cast<uint32_t>(StringToInt(value.Mid(6, 3))) & 0xFFu;
        context.textColor = red + green * 256u + blue * 65536u;
        tag.Ce().PrinterCeSetTextColor(static_cast<int>(context.textColor));
        context.pageHasColor = true;
        return 1;
    }
    if (Is(name, u"IM"))
        return tag.Expect(5, 30) ? Picture(tag) : 0;
    if (Is(name, u"IB"))
        return tag.Expect(14, 686) ? Barcode(tag) : 0;
    if (Is(name, u"CX"))
        return tag.Expect(5, 31) ? Rectangle(tag) : 0;
    if (Is(name, u"CF"))
        return tag.Expect(4, 32) ? Circle(tag) : 0;
    if (Is(name, u"LN"))
        return tag.Expect(5, 33) ? Line(tag) : 0;
    if (Is(name, u"CT"))
        return tag.Expect(4, 38) ? PlaceText(tag, ApplyCharacterMap(context, tag.body), 0, EmptyLine::Skipped) : 0;
    if (Is(name, u"CA"))
        return tag.Expect(8, 39) ? PlaceText(tag, MappedFieldValue(tag), 3, EmptyLine::Skipped) : 0;
    if (Is(name, u"CM"))
        return tag.Expect(9, 40) ? MemoField(tag) : 0;
    if (Is(name, u"DN"))
        return ExecuteCopyTextTag(tag, 41,
                                  [&](const CString& text) { return PlaceText(tag, text, 1, EmptyLine::Printed); });
    if (Is(name, u"AP"))
        return OpenAppendTag(tag, 55);
    if (Is(name, u"/AP")) {
        if (!tag.Expect(4, 56))
            return 0;
        context.appendMode = false;
        return PlaceText(tag, context.appendText, 0, EmptyLine::Printed);
    }
    if (Is(name, u"BR")) {
        if (tag.count != 0 && !tag.Expect(1, 57))
            return 0;
        return Break(tag);
    }
    if (Is(name, u"DA") || Is(name, u"HA")) {
        const bool date = Is(name, u"DA");
        return PlaceGenerated(tag, date ? 58 : 59, DateOrTimeText(context, date));
    }
    if (Is(name, u"PN"))
        return PlaceGenerated(tag, 60, IntToString(context.pageNumber));
    if (Is(name, u"PT"))
        return PlaceGenerated(tag, 878, IntToString(context.totalPages));
    if (Is(name, u"TP"))
        return tag.Expect(0, 62) ? 1 : 0;
    return -1;
}

}  // namespace

int InterpretPrinterCeTag(PrintContext& context, CString& name, TagArguments& arguments, int& count)
{
    return InterpretReportTag(context, name, arguments, count, [&](const CString& body, bool recording) {
        const TagCall tag{{context, name, arguments, count, body}};
        return ExecuteOwnOrSectionTag(tag, !recording && context.printerCe != nullptr, OwnTag, SectionTag);
    });
}
