// What the page paints itself under and around its windows: the window-less Shapes
// (lines, rectangles, ellipses, circles) and the backgrounds and frames of radio
// groups (`PaintShapes`), and the cut-out brushes that let a transparent control show
// the page under it: the page colour, its background image and those Shapes
// (`MakeControlBackgroundBrush`, `AttachControlBackgroundBrush`). The Shape and radio
// group classes themselves live with the other control classes; the page reaches them
// through the small interfaces below.
#pragma once

#include "platform/CString.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Types.h"

#include <array>
#include <cstdint>

class CMyFormDlg;
class ControlBase;
class ControlContainer;

// A control without a window of its own (the Shape, the radio group): the page paints
// it only between its CreateControl and DestroyControl.
class WindowlessControl {
public:
    virtual ~WindowlessControl() = default;
    virtual bool IsCreated() const = 0;
};

// Shape styles (PGDSTP of a Shape).
constexpr int32_t kShapeLine = 1;
constexpr int32_t kShapeRectangle = 2;
constexpr int32_t kShapeEllipse = 3;
constexpr int32_t kShapeCircle = 4;
// The line style (PGDLNS) drawn as dashed strokes of one pixel.
constexpr int32_t kDashedLineStyle = 2;
// The sides text of a rectangle with all four sides (left, top, right, bottom).
inline constexpr const char16_t* kAllSides = u"1111";

// What the painter reads of a Shape. The pixel rectangle is in page coordinates (the
// scroll position is taken off when painting); a line keeps its smaller pixel size at
// 0, which the painter sets on its first paint.
struct PageShape : WindowlessControl {
    bool IsCreated() const override { return created; }

    bool created = false;
    int32_t lineStyle = 0;           // PGDLNS
    int32_t lineWidth = 0;           // PGDLHG: pixels for a line, design units otherwise
    int32_t style = kShapeRectangle; // PGDSTP
    bool roundedCorners = false;     // PGDRDC = 1
    std::array<int32_t, 2> cornerRadius{5, 5};  // PGDCRP, PGDCRL (design units)
    int32_t pixelLeft = 0;
    int32_t pixelTop = 0;
    int32_t pixelWidth = -1;
    int32_t pixelHeight = -1;
    CString sides;                   // PGDACL, first field; "1111" once created
};

// A control whose windows are the buttons of a group (the radio group): the page's
// colour handlers find a button by its window and give it the group's colours.
class ControlButtonGroup {
public:
    virtual ~ControlButtonGroup() = default;
    // The background brush slot of the group's button with this window (owned by the
    // button: the caller deletes what it replaces); null when the window is none of
    // the group's buttons.
    virtual ui::HBRUSH* ButtonBrushSlot(ui::HWND window) = 0;
};

// Draws the container's Shapes, then the backgrounds and frames of its radio groups:
// those created, visible and on plane 0 or `plane`, shifted left and up by the origin
// (the page's scroll position, or a cut-out's place on the page). Draws nothing while
// the page's events are not enabled yet (before OpenForm).
void PaintShapes(ControlContainer& container, ui::HDC dc, int32_t plane, int32_t originX, int32_t originY);

// A new pattern brush (the caller's) of the page under the control window: filled with
// `fill` when given, else with the page colour, its background image and its Shapes;
// pixel (0, 0) shows page point (window left + xOffset, window top + yOffset). Null
// without a window or when a drawing object cannot be made.
ui::HBRUSH MakeControlBackgroundBrush(CMyFormDlg& page, ui::HWND pageWindow, ui::HWND controlWindow,
                                      ui::HBRUSH fill, int32_t xOffset, int32_t yOffset);
// The same cut-out (never filled) made into the caller's brush object as its pattern.
// 1 on success, also without a brush object (the cut-out is then dropped); 0 without a
// window or when a drawing object cannot be made. For controls that paint their own
// background (Image, Table, Looper, Chart), with the border offsets of the application
// state for a bordered control.
int AttachControlBackgroundBrush(CMyFormDlg& page, ui::HWND pageWindow, ui::HWND controlWindow, ui::HBRUSH brush,
                                 int32_t xOffset, int32_t yOffset);
// A new brush (the caller's) of the page under the control's window, for a control that
// paints its own transparent background: `AttachControlBackgroundBrush` starting inside
// the border of a bordered control, so that pixel (0, 0) of its client area shows the
// page point under it, on a scrolled page and inside a Looper item alike. Null without
// a page or a window, or when the cut-out cannot be made.
ui::HBRUSH MakePageBrushUnder(ControlBase& control);
