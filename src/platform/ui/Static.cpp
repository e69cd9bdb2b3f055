// The static text control.
#include "platform/ui/Static.h"

#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"

namespace ui {

namespace {
const bool g_registered = [] {
    RegisterWindowClass(u"STATIC", [] { return std::make_unique<StaticControl>(); });
    return true;
}();
}  // namespace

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
    HFONT font = GetFont();
    HGDIOBJ previous = font ? SelectObject(dc, static_cast<HGDIOBJ>(font)) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    const DWORD style = GetStyle();
    UINT format = (style & SS_NOPREFIX) ? DT_NOPREFIX : 0;
    switch (style & 0x1F) {
    case SS_CENTER: format |= DT_CENTER | DT_WORDBREAK; break;
    case SS_RIGHT: format |= DT_RIGHT | DT_WORDBREAK; break;
    case SS_LEFTNOWORDWRAP: format |= DT_LEFT; break;
    default: format |= DT_LEFT | DT_WORDBREAK; break;
    }
    if (style & SS_CENTERIMAGE)
        format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
    RECT box = client;
    DrawText(dc, GetWindowText(), -1, &box, format);
    if (previous)
        SelectObject(dc, previous);
    EndPaint(m_hWnd, &ps);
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
        const LRESULT result = Window::WindowProc(message, wParam, lParam);
        Invalidate(TRUE);
        return result;
    }
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_LBUTTONUP:
        if (GetStyle() & SS_NOTIFY)
            ::ui::SendMessage(GetParent(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), static_cast<int>(STN_CLICKED)),
                              static_cast<LPARAM>(m_hWnd.Value()));
        return 0;
    default:
        return Window::WindowProc(message, wParam, lParam);
    }
}

}  // namespace ui
