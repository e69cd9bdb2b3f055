// The static text control (window class "STATIC"): text in its rectangle, its colours
// asked of the parent with WM_CTLCOLORSTATIC before each paint.
#pragma once

#include "platform/ui/Window.h"

namespace ui {

constexpr DWORD SS_LEFT = 0x0000;
constexpr DWORD SS_CENTER = 0x0001;
constexpr DWORD SS_RIGHT = 0x0002;
constexpr DWORD SS_LEFTNOWORDWRAP = 0x000C;
constexpr DWORD SS_NOPREFIX = 0x0080;
constexpr DWORD SS_NOTIFY = 0x0100;
constexpr DWORD SS_CENTERIMAGE = 0x0200;
constexpr UINT STN_CLICKED = 0;

class StaticControl : public Window {
public:
    bool Create(const CString& text, DWORD style, const RECT& rect, HWND parent, UINT id)
    {
        return Window::Create(u"STATIC", text, style | WS_CHILD, rect, parent, id);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    virtual void Paint();
};

}  // namespace ui
