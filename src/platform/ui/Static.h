// The static control (window class "STATIC"): text in its rectangle (left with or
// without word wrap, centred, right, with or without '&' prefixes), a bitmap (SS_BITMAP,
// also the surface that self-painting control classes draw on), filled and framed
// rectangles and sunken separator lines. Its colours are asked of the parent with
// WM_CTLCOLORSTATIC before each paint. It receives the stylus like any window; with
// SS_NOTIFY it tells its parent of taps (STN_CLICKED, STN_DBLCLK).
#pragma once

#include "platform/ui/Gdi.h"
#include "platform/ui/Window.h"

namespace ui {

// Kinds (the low five bits of the style) and the other static styles.
constexpr DWORD SS_LEFT = 0x0000;
constexpr DWORD SS_CENTER = 0x0001;
constexpr DWORD SS_RIGHT = 0x0002;
constexpr DWORD SS_ICON = 0x0003;
constexpr DWORD SS_BLACKRECT = 0x0004;
constexpr DWORD SS_GRAYRECT = 0x0005;
constexpr DWORD SS_WHITERECT = 0x0006;
constexpr DWORD SS_BLACKFRAME = 0x0007;
constexpr DWORD SS_GRAYFRAME = 0x0008;
constexpr DWORD SS_WHITEFRAME = 0x0009;
constexpr DWORD SS_SIMPLE = 0x000B;         // one line, left, no wrap
constexpr DWORD SS_LEFTNOWORDWRAP = 0x000C;
constexpr DWORD SS_BITMAP = 0x000E;
constexpr DWORD SS_ETCHEDHORZ = 0x0010;     // a separator line along the top
constexpr DWORD SS_ETCHEDVERT = 0x0011;     // a separator line along the left
constexpr DWORD SS_ETCHEDFRAME = 0x0012;
constexpr DWORD SS_TYPEMASK = 0x001F;
constexpr DWORD SS_NOPREFIX = 0x0080;       // '&' is shown as it is
constexpr DWORD SS_NOTIFY = 0x0100;
constexpr DWORD SS_CENTERIMAGE = 0x0200;    // text: one line, centred vertically; bitmap: centred
constexpr DWORD SS_SUNKEN = 0x1000;         // a sunken edge; a control one or two pixels high is a line

// Messages and notifications.
constexpr UINT STM_SETIMAGE = 0x0172;  // wParam IMAGE_BITMAP, lParam the bitmap; returns the previous one
constexpr UINT STM_GETIMAGE = 0x0173;
constexpr WPARAM IMAGE_BITMAP = 0;
constexpr UINT STN_CLICKED = 0;
constexpr UINT STN_DBLCLK = 1;
constexpr UINT STN_ENABLE = 2;
constexpr UINT STN_DISABLE = 3;

class StaticControl : public Window {
public:
    bool Create(const CString& text, DWORD style, const RECT& rect, HWND parent, UINT id)
    {
        return Window::Create(u"STATIC", text, style | WS_CHILD, rect, parent, id);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The bitmap of SS_BITMAP (not owned: the caller keeps it alive and deletes it).
    HBITMAP SetBitmap(HBITMAP bitmap);
    HBITMAP GetBitmap() const;

protected:
    // Paints the whole control: colours asked of the parent, background, then the
    // kind's content. Self-painting classes override it (or Draw, to keep the colours
    // and the background).
    virtual void Paint();
    virtual void Draw(HDC dc, const RECT& client, HBRUSH background);

private:
    void NotifyParent(UINT code);

    HBITMAP m_bitmap = nullptr;
};

}  // namespace ui
