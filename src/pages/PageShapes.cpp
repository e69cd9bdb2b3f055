// Painting the page's window-less Shapes and radio-group frames, and the cut-out
// brushes of transparent controls, which repeat that painting over the page's
// background under the control.
#include "pages/PageShapes.h"

#include "foundation/Conversions.h"
#include "pages/CMyFormDlg.h"
#include "pages/ControlBase.h"
#include "pages/ControlContainer.h"
#include "pages/PageScaling.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "runtime/AppState.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr int32_t kShapeType = 10;
constexpr int32_t kRadioType = 4;

bool PaintedOnPlane(const ControlBase& control, const WindowlessControl& windowless, int32_t plane)
{
    return windowless.IsCreated() && control.visible && (control.plane == 0 || control.plane == plane);
}

// One Shape, at its pixel rectangle less the origin.
void PaintShape(ControlBase& control, PageShape& shape, ui::HDC dc, int32_t originX, int32_t originY)
{
    const int previousMode = ui::GetBkMode(dc);
    ui::SetBkMode(dc, ui::TRANSPARENT);

    // A line's width is in pixels; the other figures' in design units.
    int32_t lineWidth = shape.lineWidth;
    if (shape.style != kShapeLine && control.page != nullptr)
        lineWidth = ScaleSizeToScreen(*control.page, shape.lineWidth);

    // Dashed outlines, and rectangles with some sides only, are drawn as one-pixel
    // strokes, one per unit of the width, each a pixel further in.
    const bool strokes =
        shape.lineStyle == kDashedLineStyle || (shape.style == kShapeRectangle && shape.sides != kAllSides);
    int passes = 1;
    int half = 0;
    ui::HPEN pen = nullptr;
    if (strokes) {
        pen = ui::CreatePen(shape.lineStyle == kDashedLineStyle ? ui::PS_DASH : ui::PS_SOLID, 1,
                            ColorFromString(control.foreColor));
        passes = lineWidth;
    } else {
        int width = lineWidth;
        if (width < 1 && shape.lineWidth > 0)
            width = 1;
        pen = ui::CreatePen(ui::PS_SOLID, width, ColorFromString(control.foreColor));
        half = width / 2;
    }
    ui::HBRUSH brush = nullptr;
    if (shape.style != kShapeLine && StringToInt(control.backColor) >= 0)
        brush = ui::CreateSolidBrush(ColorFromStringOrWhite(control.backColor));
    ui::HPEN previousPen = ui::SelectObject(dc, pen);
    ui::HBRUSH previousBrush = ui::SelectObject(
        dc, brush != nullptr ? brush : static_cast<ui::HBRUSH>(ui::GetStockObject(ui::HOLLOW_BRUSH)));

    if (shape.style == kShapeLine) {
        // The smaller pixel size of a line becomes 0 (equal sizes give a diagonal).
        if (shape.pixelHeight < shape.pixelWidth)
            shape.pixelHeight = 0;
        else if (shape.pixelWidth < shape.pixelHeight)
            shape.pixelWidth = 0;
    }
    const int left = shape.pixelLeft - originX;
    const int top = shape.pixelTop - originY;
    const int right = left + shape.pixelWidth;
    const int bottom = top + shape.pixelHeight;

    // The passes end where their figure has gone (the first is always drawn): the
    // inset figure has no area left, the sides have left the rectangle, the line lies
    // below all that the context shows.
    ui::RECT clip{};
    const bool clipped = shape.style == kShapeLine && ui::GetClipBox(dc, &clip) != 0;
    const int64_t width = int64_t{right} - left;
    const int64_t height = int64_t{bottom} - top;
    auto figureGone = [&](int i, int in) {
        if (i == 0)
            return false;
        if (shape.style == kShapeLine)
            return !clipped || (int64_t{top} + in > clip.bottom && int64_t{bottom} + in > clip.bottom);
        if (shape.style == kShapeRectangle && shape.sides != kAllSides)
            return i >= width && i >= height;
        return 2 * int64_t{in} >= width || 2 * int64_t{in} >= height;
    };
    for (int i = 0; i < passes; ++i) {
        const int in = i + half;
        if (figureGone(i, in))
            break;
        switch (shape.style) {
        case kShapeLine:
            ui::MoveToEx(dc, left, top + in, nullptr);
            ui::LineTo(dc, right, bottom + in);
            break;
        case kShapeRectangle:
            if (shape.sides == kAllSides) {
                if (shape.roundedCorners) {
                    const int radius = control.page != nullptr
                                           ? ScaleSizeToScreen(*control.page, shape.cornerRadius[control.Orientation() == 1 ? 1 : 0])
                                           : shape.cornerRadius[0];
                    ui::RoundRect(dc, left + in, top + in, right - in, bottom - in, 2 * radius, 2 * radius);
                } else {
                    ui::Rectangle(dc, left + in, top + in, right - in, bottom - in);
                }
            } else {
                if (i == 0 && brush != nullptr) {
                    const ui::RECT all{left, top, right, bottom};
                    ui::FillRect(dc, &all, brush);
                }
                auto side = [&](int index) { return shape.sides.GetLength() > index && shape.sides[index] == u'1'; };
                if (side(0)) {
                    ui::MoveToEx(dc, left + i, top, nullptr);
                    ui::LineTo(dc, left + i, bottom);
                }
                if (side(1)) {
                    ui::MoveToEx(dc, left, top + i, nullptr);
                    ui::LineTo(dc, right, top + i);
                }
                if (side(2)) {
                    ui::MoveToEx(dc, right - 1 - i, top, nullptr);
                    ui::LineTo(dc, right - 1 - i, bottom);
                }
                if (side(3)) {
                    ui::MoveToEx(dc, left, bottom - 1 - i, nullptr);
                    ui::LineTo(dc, right, bottom - 1 - i);
                }
            }
            break;
        case kShapeEllipse: ui::Ellipse(dc, left + in, top + in, right - in, bottom - in); break;
        case kShapeCircle: {
            // The largest square centred in the rectangle; the larger half of an odd
            // difference goes to the left or top.
            int l = left + in;
            int t = top + in;
            int r = right - in;
            int b = bottom - in;
            const int difference = (r - l) - (b - t);
            if (difference > 0) {
                l += difference - difference / 2;
                r -= difference / 2;
            } else if (difference < 0) {
                t += -difference - (-difference) / 2;
                b -= (-difference) / 2;
            }
            ui::Ellipse(dc, l, t, r, b);
            break;
        }
        default: break;
        }
    }

    ui::SelectObject(dc, previousPen);
    ui::SelectObject(dc, previousBrush);
    ui::DeleteObject(pen);
    if (brush != nullptr)
        ui::DeleteObject(brush);
    ui::SetBkMode(dc, previousMode);
}

// differs: radio-frames-scroll
// A radio group's background (when not transparent) and its frame (border kind 1).
void PaintRadioGroupFrame(const ControlBase& group, ui::HDC dc, int32_t originX, int32_t originY)
{
    ui::RECT rect = group.ScaledRect();
    rect.left -= originX;
    rect.right -= originX;
    rect.top -= originY;
    rect.bottom -= originY;
    if (StringToInt(group.backColor) >= 0) {
        ui::HBRUSH brush = ui::CreateSolidBrush(ColorFromStringOrWhite(group.backColor));
        ui::FillRect(dc, &rect, brush);
        ui::DeleteObject(brush);
    }
    if (group.borderKind == 1)
        ui::FrameRect(dc, &rect, ui::GetSysColorBrush(ui::COLOR_WINDOWFRAME));
}

// The cut-out of the page under the control window into a new bitmap; null when
// there is no window or a drawing object cannot be made. `rect` gets the window's
// rectangle in the page's client coordinates.
ui::HBITMAP CutOutPageBackground(CMyFormDlg& page, ui::HWND pageWindow, ui::HWND controlWindow, ui::HBRUSH fill,
                                 int32_t xOffset, int32_t yOffset)
{
    if (!controlWindow || !ui::IsWindow(controlWindow))
        return nullptr;
    ui::RECT rect;
    ui::GetWindowRect(controlWindow, &rect);
    ui::MapWindowPoints(ui::HWND(), pageWindow, &rect);
    ui::HDC pageDc = ui::GetDC(pageWindow);
    if (pageDc == nullptr)
        return nullptr;
    ui::HDC memory = ui::CreateCompatibleDC(pageDc);
    ui::HBITMAP bitmap = memory != nullptr ? ui::CreateCompatibleBitmap(pageDc, rect.Width(), rect.Height()) : nullptr;
    if (bitmap == nullptr) {
        if (memory != nullptr)
            ui::DeleteDC(memory);
        ui::ReleaseDC(pageWindow, pageDc);
        return nullptr;
    }
    ui::HGDIOBJ previous = ui::SelectObject(memory, static_cast<ui::HGDIOBJ>(bitmap));
    const ui::RECT all{0, 0, rect.Width(), rect.Height()};
    if (fill != nullptr) {
        ui::FillRect(memory, &all, fill);
    } else {
        if (page.backgroundBrush != nullptr)
            ui::FillRect(memory, &all, page.backgroundBrush);
        // Page point (left + scroll + offset) lands on pixel 0.
        const int sourceX = rect.left + page.horizontalScrollPosition;
        const int sourceY = rect.top + page.verticalScrollPosition;
        if (ui::HDC background = page.BackgroundDc())
            ui::BitBlt(memory, -xOffset, -yOffset, rect.Width() + xOffset, rect.Height() + yOffset, background,
                       sourceX, sourceY, ui::SRCCOPY);
        if (ControlContainer* controls = page.Controls();
            controls != nullptr && !controls->ControlsOfType(kShapeType).empty())
            PaintShapes(*controls, memory, page.currentPlane, sourceX + xOffset, sourceY + yOffset);
    }
    ui::SelectObject(memory, previous);
    ui::DeleteDC(memory);
    ui::ReleaseDC(pageWindow, pageDc);
    return bitmap;
}

}  // namespace

void PaintShapes(ControlContainer& container, ui::HDC dc, int32_t plane, int32_t originX, int32_t originY)
{
    if (dc == nullptr || container.page == nullptr || !container.page->AreEventsEnabled())
        return;
    for (const auto& control : container.ControlsOfType(kShapeType)) {
        auto* shape = dynamic_cast<PageShape*>(control.get());
        if (shape != nullptr && PaintedOnPlane(*control, *shape, plane))
            PaintShape(*control, *shape, dc, originX, originY);
    }
// differs: radio-frames-scroll
    // The groups' rectangles move with the origin as the Shapes do, so that a scrolled
    // page and a cut-out show them where the buttons are.
    for (const auto& control : container.ControlsOfType(kRadioType)) {
        auto* group = dynamic_cast<WindowlessControl*>(control.get());
        if (group != nullptr && PaintedOnPlane(*control, *group, plane))
            PaintRadioGroupFrame(*control, dc, originX, originY);
    }
}

ui::HBRUSH MakeControlBackgroundBrush(CMyFormDlg& page, ui::HWND pageWindow, ui::HWND controlWindow,
                                      ui::HBRUSH fill, int32_t xOffset, int32_t yOffset)
{
    ui::HBITMAP bitmap = CutOutPageBackground(page, pageWindow, controlWindow, fill, xOffset, yOffset);
    if (bitmap == nullptr)
        return nullptr;
    ui::HBRUSH brush = ui::CreatePatternBrush(bitmap);
    ui::DeleteObject(bitmap);
    return brush;
}

int AttachControlBackgroundBrush(CMyFormDlg& page, ui::HWND pageWindow, ui::HWND controlWindow, ui::HBRUSH brush,
                                 int32_t xOffset, int32_t yOffset)
{
    ui::HBITMAP bitmap = CutOutPageBackground(page, pageWindow, controlWindow, nullptr, xOffset, yOffset);
    if (bitmap == nullptr)
        return 0;
    if (brush != nullptr) {
        ui::HBRUSH made = ui::CreatePatternBrush(bitmap);
        if (made == nullptr) {
            ui::DeleteObject(bitmap);
            return 0;
        }
        // The caller's object takes the pattern over.
        brush->style = made->style;
        brush->color = made->color;
        brush->monochromePattern = made->monochromePattern;
        std::swap(brush->pattern, made->pattern);
        ui::DeleteObject(made);
    }
    ui::DeleteObject(bitmap);
    return 1;
}

ui::HBRUSH MakePageBrushUnder(ControlBase& control)
{
    ui::Window* window = control.GetWindow();
    if (control.page == nullptr || window == nullptr || !control.page->GetSafeHwnd())
        return nullptr;
    const bool framed = control.borderKind == 1 && control.appState != nullptr;
    ui::HBRUSH brush = ui::CreateSolidBrush(control.page->backgroundColor);
    if (brush == nullptr)
        return nullptr;
    if (AttachControlBackgroundBrush(*control.page, control.page->GetSafeHwnd(), window->GetSafeHwnd(), brush,
                                     framed ? control.appState->screen.borderWidth : 0,
                                     framed ? control.appState->screen.borderHeight : 0) == 0) {
        ui::DeleteObject(brush);
        return nullptr;
    }
    return brush;
}
