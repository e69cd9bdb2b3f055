// Painting: invalid regions, WM_PAINT and WM_ERASEBKGND, window DCs, the colours a
// control asks of its parent (WM_CTLCOLOR*), scrolling of window contents with their
// children, and the window scroll bars. A window paints into its top-level window's
// surface, clipped to its visible area less its (non-transparent) children; the display
// composes the surfaces into the screen.
#pragma once

#include "platform/ui/Gdi.h"
#include "platform/ui/Types.h"

namespace ui {

struct PAINTSTRUCT {
    HDC hdc = nullptr;
    BOOL fErase = FALSE;  // true when WM_ERASEBKGND did not erase and the painter must
    RECT rcPaint;         // the bounds of what is to be painted, client coordinates
};

// BeginPaint validates the update region, sends WM_ERASEBKGND when an erase is pending
// and gives a DC clipped to what was invalid. EndPaint releases it.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
// A DC on the whole client (GetDC) or the whole window, frame included (GetWindowDC).
HDC GetDC(HWND hwnd);
HDC GetWindowDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC dc);

// Adds to (or removes from) the update region; null rect = the whole client. Works from
// any thread: the window's thread is woken and paints in its loop.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
// On the window's thread: paints the window and its descendants now (WM_PAINT sent to
// each that has an update region). From another thread it only wakes the owner, which
// paints in its loop.
BOOL UpdateWindow(HWND hwnd);

constexpr UINT RDW_INVALIDATE = 0x0001;
constexpr UINT RDW_INTERNALPAINT = 0x0002;
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_VALIDATE = 0x0008;
constexpr UINT RDW_NOERASE = 0x0020;
constexpr UINT RDW_ALLCHILDREN = 0x0080;
constexpr UINT RDW_UPDATENOW = 0x0100;
constexpr UINT RDW_ERASENOW = 0x0200;
constexpr UINT RDW_FRAME = 0x0400;
BOOL RedrawWindow(HWND hwnd, const RECT* rect, UINT flags);

// Asks the control's parent for the control's colours (WM_CTLCOLORSTATIC and the like,
// wParam the DC, lParam the control) before the control paints; a parent that does not
// answer with a brush leaves the system's default. Controls call this in their WM_PAINT.
HBRUSH GetControlColors(HWND control, HDC dc, UINT ctlColorMessage);

// Scrolls the client contents by (dx, dy); with SW_SCROLLCHILDREN the children move too.
// The uncovered area is invalidated with SW_INVALIDATE (erased with SW_ERASE) and
// returned in `updateRect`.
constexpr UINT SW_SCROLLCHILDREN = 0x0001;
constexpr UINT SW_INVALIDATE = 0x0002;
constexpr UINT SW_ERASE = 0x0004;
int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scrollRect, const RECT* clipRect, RECT* updateRect,
                   UINT flags);

// Window scroll bars (SB_HORZ, SB_VERT). The bar shows while its style bit is set.
struct SCROLLINFO {
    UINT cbSize = sizeof(SCROLLINFO);
    UINT fMask = 0;
    int nMin = 0;
    int nMax = 0;
    UINT nPage = 0;
    int nPos = 0;
    int nTrackPos = 0;
};
int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw);
BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info);
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);  // returns the previous position
int GetScrollPos(HWND hwnd, int bar);
BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw);
BOOL GetScrollRange(HWND hwnd, int bar, int* min, int* max);
// SB_BOTH shows or hides both bars.
constexpr int SB_BOTH = 3;
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);

}  // namespace ui
