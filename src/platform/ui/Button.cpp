// The push button control.
#include "platform/ui/Button.h"

#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"

namespace ui {

namespace {
const bool g_registered = [] {
    RegisterWindowClass(u"BUTTON", [] { return std::make_unique<ButtonControl>(); });
    return true;
}();
}  // namespace

void ButtonControl::Click()
{
    const HWND self = m_hWnd;
    ::ui::SendMessage(GetParent(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), static_cast<int>(BN_CLICKED)),
                      static_cast<LPARAM>(self.Value()));
}

void ButtonControl::Paint()
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    if (!dc)
        return;
    GetControlColors(m_hWnd, dc, WM_CTLCOLORBTN);
    RECT box = GetClientRect();
    const bool isDefault = (GetStyle() & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    if (isDefault) {
        FrameRect(dc, &box, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        InflateRect(&box, -1, -1);
    }
    FillRect(dc, &box, GetSysColorBrush(COLOR_BTNFACE));
    RECT edge = box;
    DrawEdge(dc, &edge, m_pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    HFONT font = GetFont();
    HGDIOBJ previous = font ? SelectObject(dc, static_cast<HGDIOBJ>(font)) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(IsWindowEnabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    RECT text = box;
    if (m_pressed)
        OffsetRect(&text, 1, 1);
    DrawText(dc, GetWindowText(), -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (GetFocus() == m_hWnd) {
        RECT focus = box;
        InflateRect(&focus, -3, -3);
        DrawFocusRect(dc, &focus);
    }
    if (previous)
        SelectObject(dc, previous);
    EndPaint(m_hWnd, &ps);
}

LRESULT ButtonControl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        Paint();
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_GETDLGCODE:
        return DLGC_BUTTON | ((GetStyle() & BS_TYPEMASK) == BS_DEFPUSHBUTTON ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    case WM_LBUTTONDOWN:
        m_pressed = true;
        SetCapture(m_hWnd);
        SetFocus();
        Invalidate(FALSE);
        return 0;
    case WM_LBUTTONUP: {
        const bool wasPressed = m_pressed;
        m_pressed = false;
        if (GetCapture() == m_hWnd)
            ReleaseCapture();
        Invalidate(FALSE);
        const RECT client = GetClientRect();
        if (wasPressed && client.Contains(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}))
            Click();
        return 0;
    }
    case WM_KEYUP:
        if (wParam == VK_SPACE)
            Click();
        return 0;
    case BM_CLICK:
        Click();
        return 0;
    case BM_SETSTYLE:
        SetWindowLong(m_hWnd, GWL_STYLE, static_cast<intptr_t>((GetStyle() & ~BS_TYPEMASK) | (wParam & BS_TYPEMASK)));
        if (lParam)
            Invalidate(FALSE);
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
        Invalidate(FALSE);
        return Window::WindowProc(message, wParam, lParam);
    case WM_SETTEXT: {
        const LRESULT result = Window::WindowProc(message, wParam, lParam);
        Invalidate(FALSE);
        return result;
    }
    default:
        return Window::WindowProc(message, wParam, lParam);
    }
}

}  // namespace ui
