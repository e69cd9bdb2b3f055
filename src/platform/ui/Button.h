// The push button control (window class "BUTTON"): a raised face with its text, the
// default button with a heavier frame, BN_CLICKED to the parent when the stylus is
// lifted over it or Space is released; colours asked of the parent (WM_CTLCOLORBTN).
#pragma once

#include "platform/ui/Window.h"

namespace ui {

constexpr UINT BM_CLICK = 0x00F5;
constexpr UINT BM_SETSTYLE = 0x00F4;

class ButtonControl : public Window {
public:
    bool Create(const CString& text, DWORD style, const RECT& rect, HWND parent, UINT id)
    {
        return Window::Create(u"BUTTON", text, style | WS_CHILD, rect, parent, id);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    virtual void Paint();
    void Click();

private:
    bool m_pressed = false;
};

}  // namespace ui
