// The Button control (kind 5): a push button of the page whose caption may wrap onto
// several lines. A tap raises its Click event ("X1"), a right-button release its RClick
// event ("X18"); its value is its caption. Keys go to the page (ControlFrame.h).
#pragma once

#include "controls/ControlFrame.h"
#include "pages/ControlBase.h"
#include "platform/ui/Button.h"

class CMyButton : public ui::ButtonControl, public ControlBase {
public:
    CMyButton();
    ~CMyButton() override;

    ui::Window* GetWindow() override { return GetSafeHwnd() ? static_cast<ui::Window*>(this) : nullptr; }
    void SetEventFlags(const CString& events) override;
    void SetValue(const CString& newValue) override;
    CString GetValue() override { return GetText(); }
    void SetText(const CString& newText) override;
    void SetBackColor(const CString& colorText) override;
    void DestroyControl() override;

    bool HasClickFlag() const { return m_flags.IsSet(kClick); }
    bool HasRightClickFlag() const { return m_flags.IsSet(kRightClick); }

    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;
    bool OnChildNotify(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam, ui::LRESULT* result) override;

protected:
    bool CreateWindowAt(ui::HWND parent, const ui::RECT& rect, ui::DWORD style, int32_t windowId) override;

private:
    enum : size_t { kClick, kRightClick };
    // After a caption or colour change: a button of back colour exactly -1 is repainted
    // with the page under it, any other is marked changed.
    void Refresh();

    EventFlags<2> m_flags{{u"X1", u"X18"}};
};
