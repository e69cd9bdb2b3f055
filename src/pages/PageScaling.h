// Design units to screen pixels and back. Projects are designed for one screen size and
// orientation; a page keeps factors for both orientations (PageGeometry) and converts by
// the project's scaling mode: 1 (and any unknown mode) one global factor, 2 none, 3 the
// page's factors per orientation. Every conversion to pixels adds 0.5 and truncates
// toward zero; conversions back divide, add 0.5 and truncate the same way.
#pragma once

#include "platform/ui/Types.h"

#include <cstdint>

class AppState;
class CMyFormDlg;

// What the conversions read of the application state.
struct PageLayoutSettings {
    int scalingMode = 2;       // APP_RESIZE: 1 global factor, 2 none, 3 per orientation
    double globalFactor = 1.0;
    // Project factors of mode 3: [orientation] horizontal and vertical.
    double projectHorizontal[2] = {1.0, 1.0};
    double projectVertical[2] = {1.0, 1.0};
    int rotationMode = 0;      // ROT_MOD: 2 derived, 3 own columns, other: orientation 0 only
    int designWidth = 240;     // TER_TEDWDT
    int designHeight = 320;    // TER_TEDHGT
    int designUpperBar = 0;    // TER_TEDUPB
    int designLowerBar = 0;    // TER_TEDLOB
    int fontSizeMode = 0;      // TER_TEDRTO
    int fontAxis = 2;          // APP_RESIZE_FONT
    int screenDpi = 96;
    int screenWidth = 240;
    int screenHeight = 320;
    int captionHeight = 26;
    int taskBarHeight = 26;
};
// The settings of the application state (the defaults above without one).
PageLayoutSettings LayoutOf(const AppState* state);

// Axis numbers: 1 horizontal, 2 vertical, 3 the smaller factor.
constexpr int kAxisHorizontal = 1;
constexpr int kAxisVertical = 2;
constexpr int kAxisSmaller = 3;

// Design values (positions and sizes of pages and controls as a project gives them) are
// pinned to ±kMaxDesignValue where they are read: far beyond any screen, yet small enough
// that the sums and differences of a few never overflow. Pixels are pinned to the window
// layer's range (ui::kMaxCoordinate) when they are scaled.
constexpr int32_t kMaxDesignValue = 1 << 24;
// differs: design-values-pinned
int32_t ClampDesignValue(int64_t value);
int32_t ClampDesignValue(double value);  // truncated toward zero; not a number gives 0

// value × factor + 0.5, truncated toward zero and pinned to the window layer's range.
int32_t RoundScaled(double value);

int32_t ScaleCoordinate(const CMyFormDlg& page, int32_t value, int axis, int orientation);
int32_t ScaleToScreen(const CMyFormDlg& page, int32_t value, int axis);
ui::RECT ScaleRectToScreen(const CMyFormDlg& page, int32_t left, int32_t top, int32_t width, int32_t height);
int32_t ScaleSizeToScreen(const CMyFormDlg& page, int32_t value);
int32_t ScaleFromScreen(const CMyFormDlg& page, int32_t value, int axis, int orientation);
int32_t ScaleFontSize(const CMyFormDlg& page, int32_t size);
int32_t ScaleByFactorX(const CMyFormDlg& page, int32_t value);
int32_t ScaleByFactorY(const CMyFormDlg& page, int32_t value);
double GetRotationFactorY(const CMyFormDlg& page);
// Hides the task bar when the page does not show it.
void HideTaskBar(const CMyFormDlg& page);
// Finds the window of class "HHTaskBar" and enables and shows it, or disables and hides it.
void ShowTaskBarWindow(bool show);
