// The conversions between design units and pixels, the page's factors for both
// orientations, centring, the frame style of a page and the task bar.
#include "pages/PageScaling.h"

#include "foundation/SystemHelpers.h"
#include "pages/CMyFormDlg.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <utility>

namespace {

// Turns page positions and sizes into pixels and back, and places the page window. ScaleGeometry
// works out one horizontal and one vertical factor per orientation and stores them in the page's
// geometry; ScaleCoordinate and the functions built on it then read them, along with the scaling
// mode that LayoutOf gives. ScaleGeometry therefore has to run before conversions in mode 3, and
// before CenterOnScreen, which reads the scaled width and height. Frame and task bar handling
// depend on the page's fullScreen, titleBar and taskBarShown flags.
constexpr const char16_t* kTaskBarClass = u"HHTaskBar";

// Orientation 1 picks the second pair of factors and any other value the first. An axis that is
// neither vertical nor smaller gets the horizontal factor.
double FactorOf(const CMyFormDlg& page, int axis, int orientation)
{
    const int index = orientation == 1 ? 1 : 0;
    const double horizontal = page.geometry.horizontalFactor[index];
    const double vertical = page.geometry.verticalFactor[index];
    if (axis == kAxisVertical)
        return vertical;
    if (axis == kAxisSmaller)
        return vertical <= horizontal ? vertical : horizontal;
    return horizontal;
}

// A zero factor would make the division meaningless, so the value is then passed on unscaled and
// only bounded.
int32_t Divided(double value, double factor)
{
    return factor != 0.0 ? RoundScaled(value / factor) : ClampDesignValue(value);
}

}  // namespace

// Takes 64 bits so that a large sum or product is bounded before it is narrowed to 32.
int32_t ClampDesignValue(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, -kMaxDesignValue, kMaxDesignValue));
}

int32_t ClampDesignValue(double value)
{
    // Only NaN differs from itself. It would pass through the clamp unchanged, and converting it
    // to an integer is undefined, so it becomes 0.
    if (!(value == value))
        return 0;
    return static_cast<int32_t>(std::clamp<double>(value, -kMaxDesignValue, kMaxDesignValue));
}

int32_t RoundScaled(double value)
{
    return ui::ClampCoordinate(value + 0.5);
}

// Mode 3 uses the page's own factor for the axis and orientation, mode 2 keeps the value and only
// bounds it, and every other mode applies the global factor, ignoring axis and orientation.
int32_t ScaleCoordinate(const CMyFormDlg& page, int32_t value, int axis, int orientation)
{
    const PageLayoutSettings layout = LayoutOf(page.appState);
    if (layout.scalingMode == 3)
        return RoundScaled(value * FactorOf(page, axis, orientation));
    if (layout.scalingMode == 2)
        return ui::ClampCoordinate(int64_t{value});
    return RoundScaled(value * layout.globalFactor);
}

int32_t ScaleToScreen(const CMyFormDlg& page, int32_t value, int axis)
{
    return ScaleCoordinate(page, value, axis, page.geometry.orientation);
}

ui::RECT ScaleRectToScreen(const CMyFormDlg& page, int32_t left, int32_t top, int32_t width, int32_t height)
{
    const int orientation = page.geometry.orientation;
    const int32_t x = ScaleCoordinate(page, left, kAxisHorizontal, orientation);
    const int32_t y = ScaleCoordinate(page, top, kAxisVertical, orientation);
    const int32_t w = ScaleCoordinate(page, width, kAxisHorizontal, orientation);
    const int32_t h = ScaleCoordinate(page, height, kAxisVertical, orientation);
    // The right and bottom edges are sums of values rounded separately, so equal widths stay equal
    // wherever the rectangle lies, though an edge may differ by a pixel from scaling left + width
    // directly.
    return ui::RECT{x, y, x + w, y + h};
}

int32_t ScaleSizeToScreen(const CMyFormDlg& page, int32_t value)
{
    return ScaleCoordinate(page, value, kAxisSmaller, page.geometry.orientation);
}

int32_t ScaleFromScreen(const CMyFormDlg& page, int32_t value, int axis, int orientation)
{
    const PageLayoutSettings layout = LayoutOf(page.appState);
    if (layout.scalingMode == 3) {
        const int index = orientation == 1 ? 1 : 0;
        return Divided(value, axis == kAxisVertical ? page.geometry.verticalFactor[index]
                                                    : page.geometry.horizontalFactor[index]);
    }
    if (layout.scalingMode == 2)
        return value;
    return Divided(value, layout.globalFactor);
}

// Mode -1 converts points to a height by the screen's DPI, -2 only flips the sign (12 goes on as
// -12), and other modes take the size as it is. The result is then scaled along the layout's font
// axis.
int32_t ScaleFontSize(const CMyFormDlg& page, int32_t size)
{
    const PageLayoutSettings layout = LayoutOf(page.appState);
    if (layout.fontSizeMode == -1)
        size = PointSizeToFontHeight(size, layout.screenDpi);
    else if (layout.fontSizeMode == -2)
        size = -size;
    return ScaleCoordinate(page, size, layout.fontAxis, page.geometry.orientation);
}

int32_t ScaleByFactorX(const CMyFormDlg& page, int32_t value)
{
    // The fraction is dropped here, not rounded: 50 by a factor of 0.75 gives 37.
    return ClampDesignValue(value * page.geometry.rotationFactorX);
}

int32_t ScaleByFactorY(const CMyFormDlg& page, int32_t value)
{
    return ClampDesignValue(value * page.geometry.rotationFactorY);
}

double GetRotationFactorY(const CMyFormDlg& page)
{
    return page.geometry.rotationFactorY;
}

void ShowTaskBarWindow(bool show)
{
    const ui::HWND taskBar = ui::FindWindow(CString(kTaskBarClass));
    if (!taskBar)
        return;
    ui::EnableWindow(taskBar, show ? ui::TRUE : ui::FALSE);
    ui::ShowWindow(taskBar, show ? ui::SW_SHOW : ui::SW_HIDE);
}

void HideTaskBar(const CMyFormDlg& page)
{
    // Acts only when the page does not show the task bar; it never brings a hidden one back.
    if (!page.taskBarShown)
        ShowTaskBarWindow(false);
}

// Replaces the stored left, top, width and height with their scaled values, so they must hold
// design units on entry; a second call would scale them again.
void CMyFormDlg::ScaleGeometry()
{
    const PageLayoutSettings layout = LayoutOf(appState);
    const bool designLandscape = layout.designWidth > layout.designHeight;
    for (int i = 0; i < 2; ++i) {
        double horizontal = layout.projectHorizontal[i];
        double vertical = layout.projectVertical[i];
        if (fullScreen) {
            // Orientation 0 is the screen turned like the design, 1 turned the other way.
            double first = i == 0 ? layout.screenWidth : layout.screenHeight;
            double second = i == 0 ? layout.screenHeight : layout.screenWidth;
            const bool swap = i == 0 ? ((first > second && !designLandscape) || (first <= second && designLandscape))
                                     : ((first > second && designLandscape) || (first <= second && !designLandscape));
            // Example: a 240 x 320 design on a 640 x 480 screen swaps to 480 x 640 for orientation
            // 0, giving 480 / 240 = 2 and 640 / 320 = 2.
            if (swap)
                std::swap(first, second);
            const double larger = std::max(layout.designWidth, layout.designHeight);
            const double smaller = std::min(layout.designWidth, layout.designHeight);
            double across = first > second ? larger : smaller;
            double down = first > second ? smaller : larger;
            // Bars come off both the screen and the design height, so the factor covers only the
            // area between them: with a 40 pixel caption and a 20 unit upper bar, 600 / 300 is
            // still 2.
            if (titleBar) {
                second -= layout.captionHeight;
                down -= layout.designUpperBar;
            }
            if (designLowerBar) {
                second -= layout.taskBarHeight;
                down -= layout.designLowerBar;
            }
            horizontal = across != 0.0 ? first / across : 1.0;
            vertical = down != 0.0 ? second / down : 1.0;
        }
        geometry.horizontalFactor[i] = horizontal;
        geometry.verticalFactor[i] = vertical;
        // Chooses by mode as ScaleCoordinate does, but with the factor just computed for this
        // orientation.
        auto scale = [&](int32_t value, double factor) {
            if (layout.scalingMode == 3)
                return RoundScaled(value * factor);
            if (layout.scalingMode == 2)
                return ui::ClampCoordinate(int64_t{value});
            return RoundScaled(value * layout.globalFactor);
        };
        geometry.left[i] = scale(geometry.left[i], horizontal);
        geometry.width[i] = scale(geometry.width[i], horizontal);
        geometry.top[i] = scale(geometry.top[i], vertical);
        geometry.height[i] = scale(geometry.height[i], vertical);
    }
    const double width = layout.designWidth;
    const double height = layout.designHeight;
    // The rotation factors come from the design's proportions alone: 240 x 320 gives 320 / 240 =
    // 1.33 for X and, when not full screen, 0.75 for Y. A zero divisor gives 1.0.
    geometry.rotationFactorX = width != 0.0 ? height / width : 1.0;
    if (!fullScreen) {
        geometry.rotationFactorY = height != 0.0 ? width / height : 1.0;
    } else {
        const double bars = (titleBar ? layout.designUpperBar : 0) + (taskBarShown ? layout.designLowerBar : 0);
        geometry.rotationFactorY = height - bars != 0.0 ? (width - bars) / (height - bars) : 1.0;
    }
}

void CMyFormDlg::CenterOnScreen()
{
    if (fullScreen)
        return;
    const int index = geometry.orientation == 1 ? 1 : 0;
    const int screenWidth = ui::GetSystemMetrics(ui::SM_CXSCREEN);
    const int screenHeight = ui::GetSystemMetrics(ui::SM_CYSCREEN);
    const int menuBar = ui::GetSystemMetrics(ui::SM_CYMENU);
    // The lower bound of 0 keeps the top left corner visible when the page is larger than the
    // screen.
    const int left = std::max(0, (screenWidth - geometry.width[index]) / 2);
    const int top = std::max(0, (screenHeight - menuBar - geometry.height[index]) / 2);
    // The flags make the call ignore the zero size and the empty window handle, so only the
    // position changes.
    ui::SetWindowPos(GetSafeHwnd(), ui::HWND(), left, top, 0, 0, ui::SWP_NOSIZE | ui::SWP_NOZORDER);
}

void CMyFormDlg::ApplyFrameStyle()
{
    // Changing the style bit alone does not redraw the frame; SWP_FRAMECHANGED makes Windows
    // recalculate it without the caption.
    if (!titleBar)
        ModifyStyle(ui::WS_CAPTION, 0, ui::SWP_FRAMECHANGED);
    HideTaskBar(*this);
    if (fullScreen) {
        const PageLayoutSettings layout = LayoutOf(appState);
        const int screenWidth = ui::GetSystemMetrics(ui::SM_CXSCREEN);
        const int screenHeight = ui::GetSystemMetrics(ui::SM_CYSCREEN);
        MoveWindow(0, 0, screenWidth, screenHeight - (taskBarShown ? layout.taskBarHeight : 0), ui::TRUE);
        Invalidate(ui::TRUE);
    }
}
