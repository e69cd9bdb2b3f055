// The static control: its kinds' drawing and its notifications.
#include "platform/ui/Static.h"

#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <utility>

namespace ui {

namespace {

// The brush lives only for this call, so callers pass a colour and have no GDI object to release.
void FillWithColor(HDC dc, const RECT& rect, COLORREF color)
{
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

// Draws only the border, so the background that Paint laid down still shows inside it.
void FrameWithColor(HDC dc, const RECT& rect, COLORREF color)
{
    HBRUSH brush = CreateSolidBrush(color);
    FrameRect(dc, &rect, brush);
    DeleteObject(brush);
}

// A flat sunken line: shadow on the first pixel row (column), light on the second.
void SeparatorLine(HDC dc, const RECT& client, bool vertical)
{
    // The right and bottom edges of a RECT are exclusive: for a client of 0,0,100,2 the horizontal
    // dark line covers row 0 and the light one row 1.
    const RECT dark = vertical ? RECT{client.left, client.top, client.left + 1, client.bottom}
                               : RECT{client.left, client.top, client.right, client.top + 1};
    RECT light = dark;
    OffsetRect(&light, vertical ? 1 : 0, vertical ? 0 : 1);
    FillWithColor(dc, dark, GetSysColor(COLOR_BTNSHADOW));
    FillWithColor(dc, light, GetSysColor(COLOR_BTNHIGHLIGHT));
}

}  // namespace

// Goes through the message, so the swap and the repaint happen in one place, WindowProc. The
// previous bitmap comes back to the caller, since the control never deletes one.
HBITMAP StaticControl::SetBitmap(HBITMAP bitmap)
{
    return reinterpret_cast<HBITMAP>(SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
}

HBITMAP StaticControl::GetBitmap() const
{
    return reinterpret_cast<HBITMAP>(::ui::SendMessage(m_hWnd, STM_GETIMAGE, IMAGE_BITMAP, 0));
}

// The control id goes in the low word and the code in the high word: id 5 with STN_DBLCLK gives
// 0x00010005. The parent handles it before this returns, and each caller returns right after,
// reading no member once the parent has run.
void StaticControl::NotifyParent(UINT code)
{
    ::ui::SendMessage(GetParent(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), static_cast<int>(code)),
                      static_cast<LPARAM>(m_hWnd.Value()));
}

void StaticControl::Paint()
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    if (!dc)
        return;
    HBRUSH brush = GetControlColors(m_hWnd, dc, WM_CTLCOLORSTATIC);
    const RECT client = GetClientRect();
    if (brush)
        FillRect(dc, &client, brush);
    Draw(dc, client, brush);
    EndPaint(m_hWnd, &ps);
}

// Works in three stages: the sunken edge, the kinds that draw a shape or bitmap and return, then
// the text kinds, which leave the first switch.
void StaticControl::Draw(HDC dc, const RECT& client, HBRUSH)
{
    const DWORD style = GetStyle();
    // The kind is a number, not a set of flags: SS_BLACKRECT (4) and SS_GRAYRECT (5) share a bit,
    // so it must be compared whole.
    const DWORD kind = style & SS_TYPEMASK;
    RECT box = client;
    if (style & SS_SUNKEN) {
        // An edge on both sides would leave no room for content, so a line stands for the control:
        // 100x2 gives a horizontal one, 2x100 a vertical one, and 2x2 a horizontal one.
        if (client.Height() <= 2 || client.Width() <= 2) {
            SeparatorLine(dc, client, client.Width() <= 2 && client.Height() > 2);
            return;
        }
        RECT edge = client;
        FrameWithColor(dc, edge, GetSysColor(COLOR_BTNSHADOW));
        // Keeps what follows off the edge just drawn: a 100x20 client leaves 98x18.
        InflateRect(&box, -1, -1);
    }
    switch (kind) {
    case SS_BLACKRECT: FillWithColor(dc, box, GetSysColor(COLOR_WINDOWFRAME)); return;
    case SS_GRAYRECT: FillWithColor(dc, box, GetSysColor(COLOR_BTNSHADOW)); return;
    case SS_WHITERECT: FillWithColor(dc, box, GetSysColor(COLOR_WINDOW)); return;
    case SS_BLACKFRAME: FrameWithColor(dc, box, GetSysColor(COLOR_WINDOWFRAME)); return;
    case SS_GRAYFRAME: FrameWithColor(dc, box, GetSysColor(COLOR_BTNSHADOW)); return;
    case SS_WHITEFRAME: FrameWithColor(dc, box, GetSysColor(COLOR_WINDOW)); return;
    case SS_ETCHEDHORZ: SeparatorLine(dc, box, false); return;
    case SS_ETCHEDVERT: SeparatorLine(dc, box, true); return;
    case SS_ETCHEDFRAME: {
        FrameWithColor(dc, box, GetSysColor(COLOR_BTNSHADOW));
        return;
    }
    case SS_ICON: return;
    case SS_BITMAP: {
        if (!m_bitmap)
            return;
        const SIZE size = GetBitmapSize(m_bitmap);
        int x = box.left;
        int y = box.top;
        // A bitmap larger than the box gets a negative offset, 140 wide in 100 starts 20 to the
        // left, so both sides are cut equally.
        if (style & SS_CENTERIMAGE) {
            x += (box.Width() - size.cx) / 2;
            y += (box.Height() - size.cy) / 2;
        }
        HDC memory = CreateCompatibleDC(dc);
        HBITMAP previous = SelectObject(memory, m_bitmap);
        // BitBlt copies the bitmap at full size, so without this clip a large one would cover the
        // sunken edge.
        IntersectClipRect(dc, box.left, box.top, box.right, box.bottom);
        BitBlt(dc, x, y, size.cx, size.cy, memory, 0, 0, SRCCOPY);
        // The bitmap belongs to the caller, so it is taken out of the memory DC before that DC
        // goes.
        SelectObject(memory, previous);
        DeleteDC(memory);
        return;
    }
    default: break;
    }
    HFONT font = GetFont();
    HFONT previous = font ? SelectObject(dc, font) : nullptr;
    // In opaque mode DrawText fills behind each line with the DC's background colour, which would
    // cover the parent's brush.
    SetBkMode(dc, TRANSPARENT);
    // Must come after GetControlColors, so that grey wins over a text colour the parent chose.
    if (!IsWindowEnabled())
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    // Without SS_NOPREFIX, DrawText shows "a&b" as "ab" with the b underlined.
    UINT format = (style & SS_NOPREFIX) ? DT_NOPREFIX : 0;
    switch (kind) {
    case SS_CENTER: format |= DT_CENTER | DT_WORDBREAK; break;
    case SS_RIGHT: format |= DT_RIGHT | DT_WORDBREAK; break;
    case SS_LEFTNOWORDWRAP: format |= DT_LEFT | DT_EXPANDTABS; break;
    case SS_SIMPLE: format |= DT_LEFT | DT_SINGLELINE; break;
    default: format |= DT_LEFT | DT_WORDBREAK | DT_EXPANDTABS; break;
    }
    if (style & SS_CENTERIMAGE)
        format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
    DrawText(dc, GetWindowText(), -1, &box, format);
    if (previous)
        SelectObject(dc, previous);
}

LRESULT StaticControl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        Paint();
        return 0;
    case WM_ERASEBKGND:
        return 1;  // the paint fills the background with the parent's brush
    case WM_SETTEXT: {
        // The base class takes the new text first, and its result is what the sender gets.
        const LRESULT result = Window::WindowProc(message, wParam, lParam);
        Invalidate(TRUE);
        return result;
    }
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case STM_SETIMAGE: {
        // Other image types leave the bitmap as it is. The 0 is also the answer when there was no
        // previous bitmap.
        if (wParam != IMAGE_BITMAP)
            return 0;
        // An lParam of 0 clears the bitmap, after which Draw leaves only the background and any
        // sunken edge.
        HBITMAP previous = std::exchange(m_bitmap, reinterpret_cast<HBITMAP>(lParam));
        Invalidate(TRUE);
        return reinterpret_cast<LRESULT>(previous);
    }
    case STM_GETIMAGE:
        return wParam == IMAGE_BITMAP ? reinterpret_cast<LRESULT>(m_bitmap) : 0;
    case WM_LBUTTONUP:
        if (GetStyle() & SS_NOTIFY)
            NotifyParent(STN_CLICKED);
        return 0;
    case WM_LBUTTONDBLCLK:
        if (GetStyle() & SS_NOTIFY)
            NotifyParent(STN_DBLCLK);
        return 0;
    case WM_ENABLE:
        // Draw chooses grey text by the enabled state, so the repaint is needed whether or not
        // SS_NOTIFY is set.
        Invalidate(TRUE);
        if (GetStyle() & SS_NOTIFY)
            NotifyParent(wParam ? STN_ENABLE : STN_DISABLE);
        return 0;
    default:
        return Window::WindowProc(message, wParam, lParam);
    }
}

}  // namespace ui
