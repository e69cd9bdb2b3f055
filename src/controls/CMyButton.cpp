// The Button control: a push button window joined to the page's control interface.
#include "controls/CMyButton.h"

#include "foundation/Conversions.h"
#include "platform/ui/Messages.h"

CMyButton::CMyButton()
{
    type = static_cast<int32_t>(ControlType::Button);
    backColor = u"255255255";
}

CMyButton::~CMyButton()
{
    DestroyWindow();
}

void CMyButton::SetEventFlags(const CString& events)
{
    ControlBase::SetEventFlags(events);
    m_flags.Assign(*this);
}

void CMyButton::SetValue(const CString& newValue)
{
    value = newValue;
    SetText(newValue);
}

void CMyButton::SetText(const CString& newText)
{
    ControlBase::SetText(newText);
    Refresh();
}

void CMyButton::SetBackColor(const CString& colorText)
{
    // Only -1 is a transparent button and -2 its system face: any other negative text is
    // no colour and paints white, as ColorFromStringOrWhite reads it (a copy: the text may
    // be our own back colour, which the shared part overwrites).
    const CString color = colorText;
    const int32_t number = StringToInt(color);
    ControlBase::SetBackColor(number < -2 ? CString(u"255255255") : color);
    backColor = color;
}

void CMyButton::Refresh()
{
    if (GetWindow() == nullptr)
        return;
    if (StringToInt(backColor) == -1)
        ControlBase::Invalidate();
    else
        MarkChanged();
}

void CMyButton::DestroyControl()
{
    ControlBase::DestroyControl();
    SetWindowId(0);
}

bool CMyButton::CreateWindowAt(ui::HWND parent, const ui::RECT& rect, ui::DWORD style, int32_t windowId)
{
    if (!ui::ButtonControl::Create(text, style | ui::WS_TABSTOP | ui::BS_PUSHBUTTON | ui::BS_MULTILINE, rect, parent,
                                   static_cast<ui::UINT>(windowId)))
        return false;
    SetWindowId(windowId);
    return true;
}

ui::LRESULT CMyButton::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam)
{
    switch (message) {
    case ui::WM_RBUTTONUP:
        if (m_flags.IsSet(kRightClick)) {
            // Consumed: the right button goes no further once its event ran.
            RaiseControlEvent(*this, u"X18", u"Button::RClick (", GetSafeHwnd());
            return 0;
        }
        break;
    case ui::WM_CONTEXTMENU:
        // The keyboard's request (the Menu key, Shift+F10); the right button's release
        // raised its RClick above and asks for no menu besides.
        if (m_flags.IsSet(kRightClick) && ui::HWND::FromParam(wParam) == GetSafeHwnd()) {
            RaiseControlEvent(*this, u"X18", u"Button::RClick (", GetSafeHwnd());
            return 0;
        }
        break;
    case ui::WM_KEYDOWN:
    case ui::WM_KEYUP:
        if (!ForwardKeyToPage(*this, message, static_cast<int32_t>(wParam)))
            return 0;  // the page's actions closed the page
        break;
    default:
        break;
    }
    return ui::ButtonControl::WindowProc(message, wParam, lParam);
}

bool CMyButton::OnChildNotify(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam, ui::LRESULT* result)
{
    if (message == ui::WM_COMMAND && ui::HIWORD(wParam) == ui::BN_CLICKED) {
        if (m_flags.IsSet(kClick))
            RaiseControlEvent(*this, u"X1", u"Button::Click (", GetSafeHwnd());
        if (result != nullptr)
            *result = 0;
        return true;
    }
    return ui::ButtonControl::OnChildNotify(message, wParam, lParam, result);
}
