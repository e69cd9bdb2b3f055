// The page interpreter: one template tag per call, read, routed through the conditions
// and common tags, and drawn on the page's device context (or requested from the
// server when the job prints remotely): fonts and colour, text lines and wrapped fields,
// lines, frames, circles, pictures and barcodes, page ends, and the page sections and
// loops. In a measuring pass or the counting pass texts are measured and pages break,
// but nothing is drawn.
#include "print/pages/PagePrinting.h"

#include "foundation/Conversions.h"
#include "foundation/DatePatterns.h"
#include "foundation/Files.h"
#include "foundation/SystemHelpers.h"
#include "foundation/TimeStamps.h"
#include "foundation/Tokenizer.h"
#include "platform/FileSystem.h"
#include "platform/ui/Image.h"
#include "print/engine/CommonTags.h"
#include "print/engine/FieldFormat.h"
#include "print/engine/PageImages.h"
#include "print/engine/PrintMessages.h"
#include "print/engine/RemoteDrawing.h"
#include "print/engine/ReportConditions.h"
#include "print/engine/SectionTags.h"
#include "print/engine/TagNames.h"
#include "print/pages/PagePositions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr int kMessageBarcodeImage = 23;
constexpr unsigned kMeasureLocalFlags = ui::DT_CALCRECT | ui::DT_SINGLELINE | ui::DT_NOPREFIX;
constexpr unsigned kMeasureRemoteFlags = ui::DT_CALCRECT | ui::DT_SINGLELINE;
constexpr const char16_t* kImageLoadError = u"Unable to load image file!";
constexpr ui::COLORREF kWhite = 0x00FFFFFF;
// Dots this far from the page are outside any page: coordinates are held to this range,
// so that sizes and differences of coordinates stay in range.
constexpr int kFarDots = 1 << 29;
// No more nested outlines or rings than a page has dots on its longest side.
constexpr int kMaxOutlines = 32767;

// Holding every coordinate to ±536870912 means that the difference of two held values is at most
// 2^30, which still fits an int.
int HoldFar(int dots)
{
    return std::clamp(dots, -kFarDots, kFarDots);
}

// The size of the page bitmap selected into the device context.
ui::SIZE PageSize(ui::HDC dc)
{
    return ui::GetBitmapSize(static_cast<ui::HBITMAP>(ui::GetCurrentObject(dc, ui::OBJ_BITMAP)));
}

bool Is(const CString& name, std::u16string_view tag)
{
    return IsTagNamed(name, tag);
}

// The comparison is exact: a lower-case "y" or any other number counts as no.
bool IsYes(const CString& text)
{
    return text == u"1" || text == u"Y";
}

// The codes of a text tag: measuring and drawing requests of a remote job.
struct TextCodes {
    int measure;
    int draw;
};

// One call of the interpreter on a tag that it executes.
struct Tag : ReportTag {
    // The tag only borrows the drawing settings, so it must not outlive the interpreter call that
    // built it.
    const PageDrawing& drawing;
    bool Remote() const { return context.DrawsRemotely(); }
    // Drawing happens in neither a measuring pass nor the counting pass.
    bool Draws() const { return !drawing.measureOnly && !context.countingPass; }
    ui::HDC Dc() const { return drawing.dc; }
    double Scale() const { return context.unitScale; }
    // Positions of boxes, frames, circles, pictures: truncated after the origin is added.
    int X(double position) const
    {
        // The origin is added before the fraction is cut: position 10.5 at scale 3 with origin 0.7
        // gives 31.5 + 0.7 = 32.2, so 32. LineTag cuts twice and gets 31 for the same numbers.
        return HoldFar(TruncateToInt(position * context.unitScale + static_cast<double>(context.remoteOriginX)));
    }
    int Y(double position) const
    {
        return HoldFar(TruncateToInt(position * context.unitScale + static_cast<double>(context.remoteOriginY)));
    }
    // For sizes rather than positions, so no origin is added.
    int Dots(double size) const { return HoldFar(TruncateToInt(size * context.unitScale)); }
    float ToUnits(double dots) const
    {
        // The way back from dots to units; a scale that is not positive gives 0 instead of a
        // division by zero.
        return static_cast<float>(context.unitScale > 0 ? dots / context.unitScale : 0.0);
    }
    // Records the remote failure under the code; 0 to stop.
    int Fail(int code, const CString& error) const
    {
        // The 0 it hands back lets a handler record the error and stop in one return statement.
        context.AddError(code, error);
        return 0;
    }
};

// ---- Text -------------------------------------------------------------------------------

unsigned AlignmentFlags(const CString& alignment)
{
    if (alignment.CompareNoCase(u"R") == 0)
        return ui::DT_RIGHT;
    if (alignment.CompareNoCase(u"C") == 0)
        return ui::DT_CENTER;
    return ui::DT_LEFT;
}

// The height of the text as one line in dots; false after a recorded remote failure.
bool MeasureLine(const Tag& tag, const CString& text, int code, int& height)
{
    if (tag.Remote()) {
        CString error;
        if (tag.context.remoteDrawing->GetTextHeight(text, kMeasureRemoteFlags, height, error) != 0) {
            tag.context.AddError(code, error);
            return false;
        }
        return true;
    }
    ui::RECT rect{0, 0, 0, 0};
    // With DT_CALCRECT nothing is drawn and the empty rectangle is no limit; DrawText returns the
    // height of the line. Without a device context the height is 0 and the line takes no room.
    height = tag.Dc() != nullptr ? ui::DrawText(tag.Dc(), text, -1, &rect, kMeasureLocalFlags) : 0;
    return true;
}

// Returns true also when there is nothing to draw, so that the callers go on to update the layout
// state in every pass; false only after a recorded remote failure.
bool DrawBox(const Tag& tag, const CString& text, const ui::RECT& rect, unsigned flags, int code)
{
    if (!tag.Draws())
        return true;
    if (tag.Remote()) {
        CString error;
        const synclink::PrintRect box{rect.left, rect.top, rect.right, rect.bottom};
        if (tag.context.remoteDrawing->DrawText(text, box, flags, error) != 0) {
            tag.context.AddError(code, error);
            return false;
        }
        return true;
    }
    if (tag.Dc() != nullptr) {
        // DrawText takes a rectangle it may change, so it gets a copy and the caller's stays as it
        // was.
        ui::RECT box = rect;
        ui::DrawText(tag.Dc(), text, -1, &box, flags);
    }
    return true;
}

// One line of text at (x, y) in a box of the width. `wholeRight`: the right edge from
// the whole parts of x and width (DN). `keepHeight`: the line does not become the last
// element's height (CA with an empty value).
int PlaceLine(const Tag& tag, const CString& text, const CString& alignment, const CString& xText,
              const CString& yText, const CString& widthText, TextCodes codes, bool wholeRight = false,
              bool keepHeight = false)
{
    PrintContext& context = tag.context;
    int dots = 0;
    if (!MeasureLine(tag, text, codes.measure, dots))
        return 0;
    const float height = tag.ToUnits(dots);
    const float y = ToFloat(yText);
    // The page break is checked with the raw y and before the position is resolved: a page end
    // sets the cursor and the loop offset back to 0, so a position worked out earlier would belong
    // to the old page.
    if (CheckPageBreak(context, y, height, tag.drawing) == 0)
        return 0;
    const double top = ResolveTextY(context, y);
    const double x = StringToDouble(xText);
    const double width = StringToDouble(widthText);
    ui::RECT rect;
    rect.left = tag.X(x);
    rect.top = tag.Y(top);
    // With x "10.7" and width "20.6" at scale 1 and origin 0, the usual right edge is 31.3, so 31;
    // with wholeRight it is 10 + 20 = 30.
    rect.right = wholeRight ? tag.X(static_cast<double>(StringToInt(xText)) + StringToInt(widthText))
                            : tag.X(x + width);
    rect.bottom = tag.Y(top + static_cast<double>(height));
    if (!DrawBox(tag, text, rect, AlignmentFlags(alignment) | ui::DT_SINGLELINE | ui::DT_NOPREFIX, codes.draw))
        return 0;
    // A BR without argument moves down by this height, so an empty CA field leaves the height of
    // the element before it in force.
    if (!keepHeight)
        context.lastElementHeight = height;
    return 1;
}

// A text tag's text, gathered while AP is open, else placed at the four arguments from
// `first` on.
int PlaceText(const Tag& tag, const CString& text, int first, TextCodes codes, bool keepHeight = false)
{
    // While text is being gathered nothing is measured or drawn and no position is used; /AP
    // places the whole text later with its own arguments.
    if (CollectAppendText(tag.context, text))
        return 1;
    return PlaceLine(tag, text, tag.Arg(first), tag.Arg(first + 1), tag.Arg(first + 2), tag.Arg(first + 3), codes,
                     false, keepHeight);
}

// The sign of the ninth argument picks the mode: zero or more gives one wrapped box of that
// height, a negative value gives as many separate lines as the text needs, each with its own page
// break check.
int MultiLineField(const Tag& tag)
{
    PrintContext& context = tag.context;
    const CString value = MappedFieldValue(tag);
    if (CollectAppendText(context, value))
        return 1;
    const double height = StringToDouble(tag.Arg(8));
    if (height >= 0.0) {
        // A word-wrapped box of the given height, cut off at its edges.
        const float y = ToFloat(tag.Arg(5));
        // The whole box has to fit, however little text it holds; below, its full height also
        // becomes the last element's height.
        if (CheckPageBreak(context, y, static_cast<float>(height), tag.drawing) == 0)
            return 0;
        const double top = ResolveTextY(context, y);
        const double x = StringToDouble(tag.Arg(4));
        const ui::RECT rect{tag.X(x), tag.Y(top), tag.X(x + StringToDouble(tag.Arg(6))), tag.Y(top + height)};
        if (!DrawBox(tag, value, rect, AlignmentFlags(tag.Arg(3)) | ui::DT_WORDBREAK | ui::DT_NOPREFIX, 748))
            return 0;
        context.lastElementHeight = static_cast<float>(height);
        return 1;
    }
    // Lines of their own height, each as much as fits the width.
    TextRest rest(NormalizeLineBreaks(value));
    const double width = StringToDouble(tag.Arg(6));
    const bool remote = tag.Remote();
    CString line = TakeLine(context, remote, tag.Dc(), rest, width);
    // This refers to the tag's own argument, so changing it in the loop changes the position that
    // the following lines are placed at.
    CString& y = tag.arguments[5];
    // A blank line within the text is still placed because the rest is not empty yet. An empty
    // value places nothing and leaves the last element's height alone.
    for (bool first = true; !line.IsEmpty() || !rest.IsEmpty(); first = false) {
        if (!first) {
            // The first line stands at the cursor. The later ones use -2, which moves the cursor
            // down by the height of the line before, so that they do not print on top of each
            // other.
            if (y == u"-1")
                y = u"-2";
            else if (ToFloat(y) >= 0.0f)
                context.loopOffsetY += context.lastElementHeight;
        }
        if (PlaceLine(tag, line, tag.Arg(3), tag.Arg(4), y, tag.Arg(6), TextCodes{1007, 746}) == 0)
            return 0;
        line = TakeLine(context, remote, tag.Dc(), rest, width);
    }
    return 1;
}

// ---- Fonts and colour -------------------------------------------------------------------

int ApplyFont(const Tag& tag, int remoteCode)
{
    PrintContext& context = tag.context;
    if (tag.Remote()) {
        CString error;
        if (context.remoteDrawing->SetFont(context.fontSize, context.fontBold, context.fontItalic,
                                           context.fontUnderline, context.fontName, error) != 0)
            return tag.Fail(remoteCode, error);
        return 1;
    }
    if (tag.Dc() != nullptr)
        SelectFont(context, tag.Dc());
    return 1;
}

// Returns -1 for a name that is no font tag, which LayoutTag takes as the sign to try the other
// names; 0 and 1 are final results.
int FontTag(const Tag& tag)
{
    PrintContext& context = tag.context;
    struct Style {
        std::u16string_view name;
        int countCode;
        int remoteCode;
        // A pointer to the member lets one loop serve all four on/off tags; a further style needs
        // only a row in the table.
        bool PrintContext::*flag;
    };
    static const Style styles[] = {
        {u"BD", 573, 730, &PrintContext::fontBold},
        {u"IT", 574, 731, &PrintContext::fontItalic},
        {u"UN", 575, 732, &PrintContext::fontUnderline},
        {u"ST", 576, 733, &PrintContext::fontInverse},
    };
    for (const Style& style : styles) {
        if (!Is(tag.name, style.name))
            continue;
        if (!tag.Expect(1, style.countCode))
            return 0;
        // Any number other than 0 switches the style on. The setting is stored before the font is
        // applied, so it is kept even when there is no device context.
        context.*style.flag = StringToInt(tag.Arg(0)) != 0;
        return ApplyFont(tag, style.remoteCode);
    }
    if (Is(tag.name, u"FN")) {
        if (!tag.Expect(1, 577))
            return 0;
        context.fontName = tag.Arg(0);
        return ApplyFont(tag, 734);
    }
    if (Is(tag.name, u"FS")) {
        if (!tag.Expect(1, 578))
            return 0;
        // The scale is dots per millimetre, so multiplying by 25.4 gives dots per inch: a scale of
        // 8 gives 203.2, cut to 203. The point size is cut to a whole number as well, so 10.5
        // counts as 10.
        const int dpi = TruncateToInt(InchesToMillimetres(context.unitScale));
        context.fontSize =
            static_cast<float>(PointSizeToFontHeight(TruncateToInt(StringToDouble(tag.Arg(0))), dpi));
        return ApplyFont(tag, 735);
    }
    return -1;
}

int ColourTag(const Tag& tag)
{
    PrintContext& context = tag.context;
    if (!tag.Expect(1, 579))
        return 0;
    const CString& text = tag.Arg(0);
    // The argument is three groups of three digits for red, green and blue. "255128000" gives 255,
    // 128 and 0, and so 255 + 128 * 256 = 33023. The mask keeps the low byte only, so 256 becomes
    // 0 and cannot spill into the next colour.
    const uint32_t red = static_cast<uint32_t>(StringToInt(text.Mid(0, 3))) & 0xFF;
    const uint32_t green = static_cast<uint32_t>(StringToInt(text.Mid(3, 3))) & 0xFF;
    const uint32_t blue = static_cast<uint32_t>(StringToInt(text.Mid(6, 3))) & 0xFF;
    context.textColor = red + green * 256 + blue * 65536;
    context.pageHasColor = true;
    if (tag.Remote()) {
        CString error;
        // The server gets the digits as they stand in the template, not the combined number.
        if (context.remoteDrawing->SetFontColor(text, error) != 0)
            return tag.Fail(736, error);
        return 1;
    }
    if (tag.Dc() != nullptr)
        ui::SetTextColor(tag.Dc(), context.textColor);
    // Frames and circles use a prepared brush and pen and not the text colour of the device
    // context, so these are renewed here to follow the colour.
    context.ResetPageBrushAndPen(context.textColor);
    return 1;
}

// ---- Lines, frames, circles -------------------------------------------------------------

int LineTag(const Tag& tag)
{
    PrintContext& context = tag.context;
    const double x1 = StringToDouble(tag.Arg(0));
    float y1 = ToFloat(tag.Arg(1));
    const double x2 = StringToDouble(tag.Arg(2));
    float y2 = ToFloat(tag.Arg(3));
    const CString& thicknessText = tag.Arg(4);
    // The minus sign only asks for edge alignment, further down, and is no part of the thickness.
    const double thickness = std::fabs(StringToDouble(thicknessText));
    // Thickness 0 stands for a line of one dot, whatever the scale.
    const double pen = thickness == 0.0 ? 1.0 : thickness * tag.Scale();

    // The sign of y1 decides what y2 means: with a y1 of zero or more both are positions on the
    // page, moved by the loop offset; from -1 downwards y2 is the extent below the cursor.
    if (y1 >= 0.0f) {
        // The end points may come in either order, so the check takes the upper one and the
        // distance between them.
        if (CheckPageBreak(context, std::min(y1, y2), std::fabs(y2 - y1), tag.drawing) == 0)
            return 0;
        y1 += context.loopOffsetY;
        y2 += context.loopOffsetY;
        context.cursorY = y1;
    } else if (y1 == -1.0f) {
        if (CheckPageBreak(context, -1.0f, y2, tag.drawing) == 0)
            return 0;
        y1 = context.cursorY;
        y2 = context.cursorY + y2;
    } else if (y1 < -1.0f) {
        if (CheckPageBreak(context, y1, y2, tag.drawing) == 0)
            return 0;
        // Values below -1 first step past the last element, while -1 itself stays at the cursor.
        // This follows the page break check, which can change the cursor.
        context.cursorY += context.lastElementHeight;
        y1 = context.cursorY;
        y2 = context.cursorY + y2;
    }
    // End points: the dots of the position, then the origin added in single precision.
    auto pointX = [&](double p) {
        return HoldFar(TruncateToInt(static_cast<float>(TruncateToInt(p * tag.Scale())) + context.remoteOriginX));
    };
    auto pointY = [&](double p) {
        return HoldFar(TruncateToInt(static_cast<float>(TruncateToInt(p * tag.Scale())) + context.remoteOriginY));
    };
    int left = pointX(x1);
    int right = pointX(x2);
    int top = pointY(y1);
    int bottom = pointY(y2);
    const int width = HoldFar(TruncateToInt(pen));
    if (thicknessText.Left(1) == u"-") {
        // Edge alignment: the line ends at the next whole unit after x1 (or y1) plus the
        // thickness.
        const double shift = std::ceil(thickness);
        if (left == right)
            left = right = HoldFar(TruncateToInt((x1 + shift) * tag.Scale() - pen));
        else if (top == bottom)
            top = bottom = HoldFar(TruncateToInt((static_cast<double>(y1) + shift) * tag.Scale() - pen));
    }
    // This is the vertical extent and not the thickness, so a level line counts as 0. It is set
    // before the drawing check so that all passes lay out the page alike.
    context.lastElementHeight = y2 - y1;
    if (!tag.Draws())
        return 1;
    if (tag.Remote()) {
        CString error;
        if (context.remoteDrawing->DrawLine(left, top, right, bottom, width, error) != 0)
            return tag.Fail(742, error);
        return 1;
    }
    if (tag.Dc() == nullptr)
        return 1;
    // A straight line lies with its left (top) edge on the position.
    const int half = TruncateToInt(pen * 0.5);
    if (left == right) {
        left += half;
        right += half;
    } else if (top == bottom) {
        top += half;
        bottom += half;
    }
    // A line that reaches far beyond the page is cut to the page and its pen's reach
    // (the window layer steps thin lines dot by dot); lines on the page stay as they are.
    const ui::SIZE page = PageSize(tag.Dc());
    // The reach is the pen's width and 2 dots more, so that cutting a line at this border does not
    // show its end on the page. The minimum keeps a huge pen from making the box huge too.
    const int reach = std::min(width, page.cx + page.cy) + 2;
    auto outside = [&](int x, int y) {
        return x < -reach || y < -reach || x > page.cx + reach || y > page.cy + reach;
    };
    if (outside(left, top) || outside(right, bottom)) {
        double ax = left, ay = top, bx = right, by = bottom;
        // No part of the line comes near the page, so there is nothing to draw, which is still a
        // success.
        if (!ui::ClipLineToBox(ax, ay, bx, by, -reach, -reach, page.cx + reach, page.cy + reach))
            return 1;
        left = TruncateToInt(ax);
        top = TruncateToInt(ay);
        right = TruncateToInt(bx);
        bottom = TruncateToInt(by);
    }
    const ui::HPEN linePen = ui::CreatePen(ui::PS_SOLID, std::min(width, page.cx + page.cy + 2), context.textColor);
    const ui::HPEN previous = ui::SelectObject(tag.Dc(), linePen);
    ui::MoveToEx(tag.Dc(), left, top, nullptr);
    ui::LineTo(tag.Dc(), right, bottom);
    // The old pen goes back first, because a pen must not be deleted while it is selected into a
    // device context.
    ui::SelectObject(tag.Dc(), previous);
    ui::DeleteObject(linePen);
    return 1;
}

// The number of nested outlines of a thickness (0: one).
int OutlineCount(const Tag& tag, double thickness)
{
    // Thickness 1.5 at scale 8 gives 12 outlines. One that comes to less than a dot gives none, so
    // nothing is drawn; only an exact 0 stands for a single outline.
    return thickness == 0.0 ? 1 : std::min(tag.Dots(thickness), kMaxOutlines);
}

int FrameTag(const Tag& tag)
{
    PrintContext& context = tag.context;
    const int x1 = StringToInt(tag.Arg(0));
    const float y1 = ToFloat(tag.Arg(1));
    const int x2 = StringToInt(tag.Arg(2));
    const float y2 = ToFloat(tag.Arg(3));
    // As with lines, y2 is the bottom edge when y1 is zero or more, and the height otherwise.
    if (CheckPageBreak(context, y1, y1 >= 0.0f ? y2 - y1 : y2, tag.drawing) == 0)
        return 0;
    float top = 0.0f;
    float bottom = 0.0f;
    if (y1 >= 0.0f) {
        top = context.loopOffsetY + y1;
        bottom = context.loopOffsetY + y2;
        // The cursor goes to the top of the frame and not below it, so elements placed at the
        // cursor next start inside the frame.
        context.cursorY = top;
    } else {
        top = ResolveShapeY(context, y1);
        bottom = y1 <= -1.0f ? top + y2 : y2;
    }
    context.lastElementHeight = bottom - top;
    if (!tag.Draws())
        return 1;
    ui::RECT rect{tag.X(x1), tag.Y(top), tag.X(x2), tag.Y(bottom)};
    const int outlines = OutlineCount(tag, static_cast<double>(StringToInt(tag.Arg(4))));
    for (int outline = 0; outline < outlines; ++outline) {
        if (outline > 0) {
            ++rect.left;
            ++rect.top;
            --rect.right;
            --rect.bottom;
            // The outlines stop when they meet in the middle: a box of 10 by 6 dots allows 10 by
            // 6, 8 by 4 and 6 by 2, and the next would be 4 by 0.
            if (rect.right - rect.left < 1 || rect.bottom - rect.top < 1)
                break;
        }
        if (tag.Remote()) {
            CString error;
            const synclink::PrintRect box{rect.left, rect.top, rect.right, rect.bottom};
            if (context.remoteDrawing->FrameRect(box, error) != 0)
                return tag.Fail(outline == 0 ? 739 : 740, error);
            continue;
        }
        if (tag.Dc() == nullptr)
            break;
        // Four strips, each one dot wide, make the outline. FillRect leaves out the right and
        // bottom edge, so the last column and row begin at right - 1 and bottom - 1.
        const ui::RECT strips[] = {{rect.left, rect.top, rect.right, rect.top + 1},
                                   {rect.right - 1, rect.top, rect.right, rect.bottom},
                                   {rect.left, rect.bottom - 1, rect.right, rect.bottom},
                                   {rect.left, rect.top, rect.left + 1, rect.bottom}};
        for (const ui::RECT& strip : strips)
            if (ui::FillRect(tag.Dc(), &strip, context.gdiObject1) == 0)
                break;
    }
    return 1;
}

// A ring whose square reaches farther than twice the page's size beyond the page: the
// window layer steps its outline dot by dot, so such rings are left out.
bool FarOffPage(const ui::RECT& square, ui::SIZE page)
{
    // The sum is made in 64 bits so that it cannot overflow. A page of 100 by 200 dots gives a
    // reach of 602.
    const int64_t reach = 2 * (static_cast<int64_t>(page.cx) + page.cy) + 2;
    return square.left < -reach || square.top < -reach || square.right > page.cx + reach ||
           square.bottom > page.cy + reach;
}

int CircleTag(const Tag& tag)
{
    PrintContext& context = tag.context;
    const double cx = StringToDouble(tag.Arg(0));
    const float cyText = ToFloat(tag.Arg(1));
    const double radius = StringToDouble(tag.Arg(2));
    // A thickness whose whole part is 0, such as 0.5, counts as 0 and gives one ring; 1.5 keeps
    // its fraction.
    const double thickness = StringToInt(tag.Arg(3)) != 0 ? StringToDouble(tag.Arg(3)) : 0.0;
    // The y is that of the centre, so the radius, cut to whole units, is what reaches down from it
    // to the lower edge.
    if (CheckPageBreak(context, cyText, static_cast<float>(TruncateToInt(radius)), tag.drawing) == 0)
        return 0;
    const double cy = ResolveShapeY(context, cyText);
    context.lastElementHeight = static_cast<float>(2.0 * radius);
    if (!tag.Draws())
        return 1;
    ui::RECT square{tag.X(cx - radius), tag.Y(cy - radius), tag.X(cx + radius), tag.Y(cy + radius)};
    const int rings = OutlineCount(tag, thickness);
    ui::HBRUSH white = nullptr;
    ui::HBRUSH previousBrush = nullptr;
    ui::HPEN previousPen = nullptr;
    const bool local = !tag.Remote() && tag.Dc() != nullptr;
    if (local) {
        // Ellipse also fills its inside, so a circle covers in white whatever was drawn there
        // before. The rings must therefore go from the outside inwards, as a larger one drawn
        // later would wipe out the smaller ones.
        white = ui::CreateSolidBrush(kWhite);
        previousBrush = ui::SelectObject(tag.Dc(), white);
        previousPen = ui::SelectObject(tag.Dc(), context.gdiObject2);
    }
    int result = 1;
    for (int ring = 0; ring < rings; ++ring) {
        if (ring > 0) {
            ++square.left;
            ++square.top;
            --square.right;
            --square.bottom;
            if (square.right - square.left < 1 || square.bottom - square.top < 1)
                break;
        }
        if (tag.Remote()) {
            CString error;
            const synclink::PrintRect box{square.left, square.top, square.right, square.bottom};
            if (context.remoteDrawing->Ellipse(box, error) != 0) {
                result = tag.Fail(741, error);
                break;
            }
        } else if (local && !FarOffPage(square, PageSize(tag.Dc()))) {
            ui::Ellipse(tag.Dc(), square.left, square.top, square.right, square.bottom);
        }
    }
    // Brush and pen are put back before the white brush is deleted, as it must not be selected any
    // more by then. The pen of the context is kept for later circles.
    if (local) {
        ui::SelectObject(tag.Dc(), previousBrush);
        if (previousPen != nullptr)
            ui::SelectObject(tag.Dc(), previousPen);
        ui::DeleteObject(white);
    }
    return result;
}

// ---- Pictures and barcodes --------------------------------------------------------------

int ImageTypeOf(const CString& name)
{
    const CString end = name.Right(3);
    if (end.CompareNoCase(u"BMP") == 0)
        return 1;
    if (end.CompareNoCase(u"JPG") == 0)
        return 2;
    if (end.CompareNoCase(u"GIF") == 0)
        return 3;
    if (end.CompareNoCase(u"PCX") == 0)
        return 4;
    if (end.CompareNoCase(u"PNG") == 0)
        return 5;
    return 0;
}

// Copies a bitmap to (x, y) at the target size (stretched when it differs).
void CopyBitmap(ui::HDC dc, ui::HBITMAP bitmap, int x, int y, int width, int height, int ownWidth, int ownHeight,
                bool stretch)
{
    // A bitmap can only be copied from a device context that it is selected into, so a temporary
    // one is made. When that fails, nothing is drawn and no error is recorded.
    const ui::HDC memory = ui::CreateCompatibleDC(dc);
    if (memory == nullptr)
        return;
    const ui::HBITMAP previous = ui::SelectObject(memory, bitmap);
    if (stretch)
        ui::StretchBlt(dc, x, y, width, height, memory, 0, 0, ownWidth, ownHeight, ui::SRCCOPY);
    else
        ui::BitBlt(dc, x, y, width, height, memory, 0, 0, ui::SRCCOPY);
    // Taking the bitmap out of the temporary context lets the caller delete it afterwards.
    ui::SelectObject(memory, previous);
    ui::DeleteDC(memory);
}

int ImageTag(const Tag& tag)
{
    PrintContext& context = tag.context;
    const CString path = TemplateFilePath(context, tag.body);
    CString mode = tag.Arg(4);
    // Modes 2 and 3 allow the picture to be missing: the tag succeeds, draws nothing and leaves
    // the last element's height as it was.
    if ((mode == u"2" || mode == u"3") && FileExists(path) == 0)
        return 1;
    int ownWidth = 0;
    int ownHeight = 0;
    // The picture is loaded even when nothing is drawn, because its own size can decide the height
    // and with it the page break.
    const ui::HBITMAP bitmap =
        ui::LoadImageToBitmap(path, nullptr, ImageTypeOf(path), nullptr, 0, &ownWidth, &ownHeight, false, kWhite, false);
    if (bitmap == nullptr)
        return tag.Fail(581, kImageLoadError);
    // Deletes the bitmap on every way out of the function, of which there are several from here
    // on.
    struct DeleteBitmap {
        ui::HBITMAP bitmap;
        ~DeleteBitmap() { ui::DeleteObject(bitmap); }
    } deleteBitmap{bitmap};
    if (ownWidth < 1 || ownHeight < 1)
        return tag.Fail(582, kImageLoadError);

    const double width = StringToDouble(tag.Arg(2));
    const double height = StringToDouble(tag.Arg(3));
    double targetWidth = width * tag.Scale();
    double targetHeight = height * tag.Scale();
    // Modes 1 and 3 fit the picture into the given box. With both sides 0 there is no box to fit
    // into, so the picture keeps its own size.
    if ((mode == u"1" || mode == u"3") && width == 0.0 && height == 0.0)
        mode = u"0";
    if (mode == u"1" || mode == u"3")
        ScaleToFit(ownWidth, ownHeight, targetWidth, targetHeight, targetWidth, targetHeight);
    int drawnWidth = TruncateToInt(targetWidth);
    int drawnHeight = TruncateToInt(targetHeight);
    // A side of 0 dots takes the bitmap's own size, each side for itself. A 200 by 100 bitmap in
    // mode 0 with a width of 400 dots and no height is drawn 400 by 100.
    if (drawnWidth == 0)
        drawnWidth = ownWidth;
    if (drawnHeight == 0)
        drawnHeight = ownHeight;

    const float y = ToFloat(tag.Arg(1));
    if (CheckPageBreak(context, y, tag.ToUnits(drawnHeight), tag.drawing) == 0)
        return 0;
    const double top = ResolvePictureY(context, y);
    const double x = StringToInt(tag.Arg(0));
    if (tag.Draws()) {
        if (tag.Remote()) {
            CString error;
            // The server is given the path and the target size, not the loaded bitmap.
            if (context.remoteDrawing->DrawImage(path, tag.X(x), tag.Y(top), drawnWidth, drawnHeight, error) != 0)
                return tag.Fail(737, error);
        } else if (tag.Dc() != nullptr) {
            CopyBitmap(tag.Dc(), bitmap, tag.X(x), tag.Y(top), drawnWidth, drawnHeight, ownWidth, ownHeight, true);
        }
    }
    context.lastElementHeight = tag.ToUnits(drawnHeight);
    context.pageHasColor = true;
    return 1;
}

int BarcodeTag(const Tag& tag)
{
    PrintContext& context = tag.context;
    const CString data = BarcodeTagData(context, tag.arguments);
    // Without data there is no symbol: the tag succeeds and the last element's height stays as it
    // was.
    if (data.IsEmpty())
        return 1;
    const CString file = NextTempPictureFile(context);

    const bool fit = IsYes(tag.Arg(7));
    int moduleWidth = StringToInt(tag.Arg(8));
    // A fitted symbol gets modules at least 2 wide when 0 or 1 is asked for; without fitting the
    // value is passed on unchanged.
    if ((moduleWidth == 0 || moduleWidth == 1) && fit)
        moduleWidth = 2;
    const int rotation = BarcodeTagRotation(tag.arguments);
    const double width = StringToDouble(tag.Arg(5));
    const double height = StringToDouble(tag.Arg(6));
    // The symbol is rendered in measuring passes too, since the page break check below needs its
    // size.
    const CString error =
        RenderBarcodeImage(context, file, data, StringToInt(tag.Arg(2)), tag.Dots(width), tag.Dots(height), fit,
                           moduleWidth, StringToDouble(tag.Arg(9)), rotation, StringToInt(tag.Arg(12)), kPageImageBmp);
    if (!error.IsEmpty())
        return tag.Fail(690, PrintMessage(context, kMessageBarcodeImage) + u"\r\n" + error);
    int ownWidth = 0;
    int ownHeight = 0;
    const ui::HBITMAP bitmap =
        ui::LoadImageToBitmap(file, nullptr, 1, nullptr, 0, &ownWidth, &ownHeight, false, kWhite, false);
    if (bitmap == nullptr)
        return tag.Fail(691, kImageLoadError);
    struct DeleteBitmap {
        ui::HBITMAP bitmap;
        ~DeleteBitmap() { ui::DeleteObject(bitmap); }
    } deleteBitmap{bitmap};
    if (ownWidth < 1 || ownHeight < 1)
        return tag.Fail(692, kImageLoadError);

    // The given size counts only for a fitted symbol and only where it is not 0; otherwise the
    // rendered bitmap decides, each side for itself.
    const int drawnWidth = fit && width != 0.0 ? tag.Dots(width) : ownWidth;
    const int drawnHeight = fit && height != 0.0 ? tag.Dots(height) : ownHeight;
    // Unlike for pictures, only the whole part of y counts here.
    const float y = static_cast<float>(StringToInt(tag.Arg(4)));
    if (CheckPageBreak(context, y, tag.ToUnits(drawnHeight), tag.drawing) == 0)
        return 0;
    const double top = ResolvePictureY(context, y);
    const double x = StringToInt(tag.Arg(3));
    if (tag.Draws()) {
        if (tag.Remote()) {
            CString remoteError;
            if (context.remoteDrawing->DrawImage(file, tag.X(x), tag.Y(top), drawnWidth, drawnHeight,
                                                 remoteError) != 0)
                return tag.Fail(738, remoteError);
        } else if (tag.Dc() != nullptr) {
            // A symbol that keeps its proportions (QR Code, Data Matrix) fills only part of
            // a box that is not square: only the bitmap itself is copied, the rest of the
            // box stays as the page is.
            CopyBitmap(tag.Dc(), bitmap, tag.X(x), tag.Y(top), std::min(drawnWidth, ownWidth),
                       std::min(drawnHeight, ownHeight), ownWidth, ownHeight, false);
        }
    }
    context.lastElementHeight = tag.ToUnits(drawnHeight);
    return 1;
}

// ---- Pages and sections -----------------------------------------------------------------

int EndPageTag(const Tag& tag)
{
    PrintContext& context = tag.context;
    if (!tag.Expect(0, 670))
        return 0;
    // The header that opens a page never ends it: its page end would open the next
    // page with the same header, without end.
    if (context.pageHeaderReplaying)
        return 1;
    // No footer is started when the page already has one, or while one is being replayed, so a
    // page end within the footer does not start it again.
    if (!context.footerPlaced && context.footerReplayPos < 0)
        RunPageFooter(context, tag.drawing);
    if (tag.Remote()) {
        CString error;
        if (context.remoteDrawing->NewPage(error) != 0)
            return tag.Fail(729, error);
    } else if (SavePageImage(context, tag.Dc(), tag.drawing.measureOnly, tag.drawing.monochrome, true) == 0) {
        return 0;
    }
    // The header places its elements from these values, so they must be reset before it runs.
    context.loopOffsetY = 0.0f;
    context.cursorY = 0.0f;
    ++context.pageNumber;
    return RunPageHeader(context, tag.drawing);
}

int BreakTag(const Tag& tag)
{
    PrintContext& context = tag.context;
    // BR takes no argument or one; any other count goes to Expect, which records the error.
    if (tag.count != 0 && !tag.Expect(1, 592))
        return 0;
    // While text is being gathered, the break becomes part of that text and the cursor does not
    // move.
    if (CollectAppendText(context, u"\r\n"))
        return 1;
    const float gap = tag.count == 1 ? static_cast<float>(StringToDouble(tag.Arg(0))) : context.lastElementHeight;
    if (CheckPageBreak(context, context.cursorY, gap, tag.drawing) == 0)
        return 0;
    context.cursorY += gap;
    int dots = 0;
    // A sample letter gives the height of a line in the current font, which replaces the height of
    // the last element. After a picture 40 units high, a first BR moves down 40 units and a second
    // one only a line.
    if (!MeasureLine(tag, CString(u"X"), 755, dots))
        return 0;
    context.lastElementHeight = tag.ToUnits(dots);
    return 1;
}

// The layout tags; -1 for a name that is none of them.
int LayoutTag(const Tag& tag)
{
    PrintContext& context = tag.context;
    const CString& name = tag.name;
    const int font = FontTag(tag);
    if (font >= 0)
        return font;
    if (Is(name, u"FC"))
        return ColourTag(tag);
    if (Is(name, u"CT")) {
        if (!tag.Expect(4, 586))
            return 0;
        return PlaceText(tag, ApplyCharacterMap(context, tag.body), 0, TextCodes{743, 744});
    }
    if (Is(name, u"CA")) {
        if (!tag.Expect(8, 587))
            return 0;
        const CString value = MappedFieldValue(tag);
        // The position starts at the fourth argument here; the ones before it belong to the field.
        return PlaceText(tag, value, 3, TextCodes{745, 746}, value.IsEmpty());
    }
    if (Is(name, u"CM"))
        return tag.Expect(9, 588) ? MultiLineField(tag) : 0;
    if (Is(name, u"DN")) {
        // Gathers the text as PlaceText does, but calls PlaceLine itself, because this tag needs
        // its right edge from whole numbers.
        return ExecuteCopyTextTag(tag, 589, [&](const CString& text) {
            if (CollectAppendText(context, text))
                return 1;
            return PlaceLine(tag, text, tag.Arg(1), tag.Arg(2), tag.Arg(3), tag.Arg(4), TextCodes{749, 750}, true);
        });
    }
    if (Is(name, u"AP"))
        return OpenAppendTag(tag, 590);
    if (Is(name, u"/AP")) {
        if (!tag.Expect(4, 591))
            return 0;
        // Gathering ends before the text is placed, so later text tags print normally again even
        // if this placement fails.
        context.appendMode = false;
        return PlaceLine(tag, context.appendText, tag.Arg(0), tag.Arg(1), tag.Arg(2), tag.Arg(3),
                         TextCodes{753, 754});
    }
    if (Is(name, u"BR"))
        return BreakTag(tag);
    if (Is(name, u"DA") || Is(name, u"HA")) {
        const bool date = Is(name, u"DA");
        if (!tag.Expect(4, date ? 593 : 594))
            return 0;
        return PlaceText(tag, DateOrTimeText(context, date), 0, date ? TextCodes{756, 757} : TextCodes{758, 759});
    }
    if (Is(name, u"PN"))
        return tag.Expect(4, 595) ? PlaceText(tag, IntToString(context.pageNumber), 0, TextCodes{760, 761}) : 0;
    if (Is(name, u"PT"))
        return tag.Expect(4, 880) ? PlaceText(tag, IntToString(context.totalPages), 0, TextCodes{760, 761}) : 0;
    // Only the argument count is checked; the tag has no effect on the page.
    if (Is(name, u"TP"))
        return tag.Expect(0, 596) ? 1 : 0;
    if (Is(name, u"EP"))
        return EndPageTag(tag);
    if (Is(name, u"LN"))
        return tag.Expect(5, 585) ? LineTag(tag) : 0;
    if (Is(name, u"CX"))
        return tag.Expect(5, 583) ? FrameTag(tag) : 0;
    if (Is(name, u"CF"))
        return tag.Expect(4, 584) ? CircleTag(tag) : 0;
    if (Is(name, u"IM"))
        return tag.Expect(5, 580) ? ImageTag(tag) : 0;
    if (Is(name, u"IB"))
        return tag.Expect(14, 689) ? BarcodeTag(tag) : 0;
    // Tells the caller that the name belongs to no layout tag, as opposed to 0, a tag that failed.
    return -1;
}

// EL and /IF, which reach the condition flag in every state, before the page too; IF, IA
// and IO are ordinary tags there.
bool IsBranchEndTag(const CString& name)
{
    return Is(name, u"EL") || Is(name, u"/IF");
}

bool IsPageSetupTag(const CString& name)
{
    return Is(name, u"NI") || Is(name, u"PR") || Is(name, u"PP");
}

// PH, /PH, PF, /PF, PD, /PD, LP, /LP; any other tag is left alone (1).
int SectionTag(const Tag& tag)
{
    // The callback replays the loop in the given slot with the same drawing settings, so a
    // measuring pass stays one inside loops.
    return ExecuteSectionTag(tag.context, TagKey(tag.name), tag.name, tag.arguments, tag.count, {724, 597},
                             true, [&](int slot) { return ReplayLoop(tag.context, slot, tag.drawing); });
}

}  // namespace

// Returns 1 to go on and 0 to stop. Name, arguments and count are filled for the caller too, who
// can act on the tag after the call.
int InterpretGdiTag(PrintContext& context, CString& name, TagArguments& arguments, int& count,
                    const PageDrawing& drawing, bool headerMode)
{
    CString body;
    if (context.ReadTag(name, arguments, count, body) != 1)
        return 0;
    // Applies only where the condition holds: tags in a branch that is not taken go on to the
    // routing below and cause no error here.
    if (headerMode && context.conditionTrue == 1 && !IsBranchEndTag(name)) {
        // The setup tags are only read here and not executed; the caller finds them in the name
        // and arguments.
        if (IsPageSetupTag(name))
            return 1;
        context.AddError(572, u"Only \"NI\" or \"PR\" can be executed before the \"PP\"!");
        return 0;
    }
    bool recording = false;
    const int routed = RouteReadTag(context, name, arguments, count, body, recording);
    // A result of 0 or more means that the conditions or common tags have dealt with the tag; only
    // a negative one leaves it to the layout and section tags.
    if (routed >= 0)
        return routed;
    const Tag tag{{context, name, arguments, count, body}, drawing};
    return ExecuteOwnOrSectionTag(tag, !recording && !IsPageSetupTag(name), LayoutTag, SectionTag);
}
