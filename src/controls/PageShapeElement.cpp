// The Shape: its properties from the definition row, its pixel rectangle from the
// design rectangle, and moving and resizing in design units.
#include "controls/PageShapeElement.h"

#include "controls/WindowlessGeometry.h"
#include "foundation/Tokenizer.h"
#include "pages/CMyFormDlg.h"
#include "pages/ControlContainer.h"
#include "pages/ControlDefinitionRow.h"
#include "pages/PageScaling.h"
#include "platform/Threads.h"
#include "platform/ui/Paint.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr char16_t kFieldSeparator = u'\x02';

bool IsFigure(int32_t style)
{
    return style == kShapeRectangle || style == kShapeEllipse || style == kShapeCircle;
}

}  // namespace

PageShapeElement::PageShapeElement()
{
    type = static_cast<int32_t>(ControlType::Shape);
    backColor = u"-1";
}

PageShapeElement::~PageShapeElement()
{
    const platform::RunEndNoUnwinding noUnwinding;
    // The blink thread changes the fill colour: it ends before the element does.
    StopBlinkAndWait();
}

void PageShapeElement::LoadClassSettings(const ControlDefinitionRow& row, const ControlLoadContext& context)
{
    style = row.Int(PGDSTP);
    lineWidth = row.Int(PGDLHG);
    lineStyle = row.Int(PGDLNS);
    roundedCorners = row.Text(PGDRDC) == u"1";
    cornerRadius[0] = row.Text(PGDCRP).IsEmpty() ? 5 : row.Int(PGDCRP);
    // The landscape radius has a column of its own only where the second orientation
    // has its own rectangles.
    if (context.page != nullptr && LayoutOf(context.page->appState).rotationMode == 3 && !row.Text(PGDCRL).IsEmpty())
        cornerRadius[1] = row.Int(PGDCRL);
    Tokenizer fields(row.Text(PGDACL), kFieldSeparator);
    sides = fields.NextToken();
}

ControlBase::FrameShape PageShapeElement::DescribeAsFrame(int32_t framedWidth, int32_t framedHeight) const
{
    // A line's width is in pixels already; the figures' in design units.
    const int32_t line = style != kShapeLine && page != nullptr ? ScaleSizeToScreen(*page, lineWidth) : lineWidth;
    FrameShape frame;
    frame.rectangle = style == kShapeRectangle;
    frame.sides = sides.IsEmpty() ? CString(kAllSides) : sides;
    if (style == kShapeCircle) {
        const int32_t smaller = std::min(framedWidth, framedHeight);
        const int32_t larger = std::max(framedWidth, framedHeight);
        const double radius = smaller / 2.0 - line;
        // From the circle's line in to the corner of the square inscribed in it.
        const int32_t inset = radius <= 0 ? 0 : static_cast<int32_t>(radius - std::sqrt(radius * radius * 0.5) + line);
        const int32_t centring = (larger - smaller) / 2;
        frame.insetX = inset + (framedWidth > framedHeight ? centring : 0);
        frame.insetY = inset + (framedHeight > framedWidth ? centring : 0);
    } else {
        int32_t corner = 0;
        if (roundedCorners) {
            const int32_t radius = cornerRadius[Orientation() == 1 ? 1 : 0];
            corner = page != nullptr ? ScaleSizeToScreen(*page, radius) : radius;
        }
        frame.insetX = std::max(line, corner);
        frame.insetY = line;
    }
    if (frame.insetX > 0 && 2 * frame.insetX > framedWidth)
        frame.insetX = framedWidth / 2;
    if (frame.insetY > 0 && 2 * frame.insetY > framedHeight)
        frame.insetY = framedHeight / 2;
    return frame;
}

void PageShapeElement::SetBounds(const ui::RECT& rect)
{
    pixelLeft = rect.left;
    pixelTop = rect.top;
    if (IsFigure(style)) {
        pixelWidth = rect.Width();
        pixelHeight = rect.Height();
        windowless_geometry::NoteChange();
        return;
    }
    // A line keeps the direction the painter gave it: a size the painter set to 0 stays 0.
    if (pixelWidth != 0)
        pixelWidth = rect.Width();
    if (pixelHeight != 0)
        pixelHeight = rect.Height();
    lineWidth = rect.Height();
    windowless_geometry::NoteChange();
}

void PageShapeElement::Relayout()
{
    SetBounds(ScaledRect());
}

int32_t PageShapeElement::Converted(int32_t value, bool horizontal) const
{
    if (page == nullptr || Orientation() != 1 || LayoutOf(appState).rotationMode != 2)
        return value;
    return horizontal ? ScaleByFactorX(*page, value) : ScaleByFactorY(*page, value);
}

int32_t PageShapeElement::ToPixels(int32_t value, bool horizontal) const
{
    const int32_t converted = Converted(value, horizontal);
    return page != nullptr ? ScaleToScreen(*page, converted, horizontal ? kAxisHorizontal : kAxisVertical) : converted;
}

void PageShapeElement::MoveTo(const ui::RECT& rect)
{
    const int32_t keptLineWidth = lineWidth;
    SetBounds(rect);
    if (!IsFigure(style))
        lineWidth = keptLineWidth;  // a move does not change the thickness
    InvalidateArea();
}

// The pixel position stays in page coordinates (as Relayout makes it); the painter takes
// the scroll position off.
void PageShapeElement::SetLeft(int32_t x)
{
    InvalidateArea();
    ControlBase::SetLeft(x);
    const int32_t left = ToPixels(x, true) + itemOffsetX;
    MoveTo(ui::RECT{left, pixelTop, left + pixelWidth, pixelTop + pixelHeight});
}

void PageShapeElement::SetTop(int32_t y)
{
    InvalidateArea();
    ControlBase::SetTop(y);
    const int32_t top = ToPixels(y, false) + itemOffsetY;
    MoveTo(ui::RECT{pixelLeft, top, pixelLeft + pixelWidth, top + pixelHeight});
}

void PageShapeElement::SetWidth(int32_t width)
{
    InvalidateArea();
    ControlBase::SetWidth(width);
    const int32_t pixels = ToPixels(width, true);
    if (IsFigure(style) || pixelWidth != 0)
        pixelWidth = pixels;
    if (!IsFigure(style))
        lineWidth = pixelHeight;
    windowless_geometry::NoteChange();
    InvalidateArea();
}

void PageShapeElement::SetHeight(int32_t height)
{
    InvalidateArea();
    ControlBase::SetHeight(height);
    const int32_t pixels = ToPixels(height, false);
    if (IsFigure(style) || pixelHeight != 0)
        pixelHeight = pixels;
    if (!IsFigure(style))
        lineWidth = pixels;
    windowless_geometry::NoteChange();
    InvalidateArea();
}

int32_t PageShapeElement::CreateControl(ui::HWND, int32_t windowId)
{
    if (sides.IsEmpty())
        sides = kAllSides;
    Relayout();
    created = true;
    windowless_geometry::NoteChange();
    m_creationId = windowId;
    SetWindowId(windowId);
    return 1;
}

void PageShapeElement::DestroyControl()
{
    created = false;
    windowless_geometry::NoteChange();
    m_creationId = 0;
}

void PageShapeElement::InvalidateArea(bool erase)
{
    if (!created || container == nullptr || !container->parentWindow)
        return;
    ui::RECT rect{pixelLeft, pixelTop, pixelLeft + std::max(pixelWidth, 1), pixelTop + std::max(pixelHeight, 1)};
    // A line is as thick as its width below its top.
    if (!IsFigure(style))
        rect.bottom = std::max(rect.bottom, pixelTop + pixelHeight + lineWidth + 1);
    if (page != nullptr && container->ownerLooper == nullptr) {
        rect.left -= page->horizontalScrollPosition;
        rect.right -= page->horizontalScrollPosition;
        rect.top -= page->verticalScrollPosition;
        rect.bottom -= page->verticalScrollPosition;
    }
    ui::InvalidateRect(container->parentWindow, &rect, erase ? ui::TRUE : ui::FALSE);
}
