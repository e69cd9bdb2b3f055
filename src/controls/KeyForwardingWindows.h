// An edit window and a list box window that pass every key release (WM_KEYUP) on to an
// owner window before handling it as usual, so that keys released in a child of a
// control reach the control's own key handling. The Combo owns one of each.
#pragma once

#include "platform/ui/Edit.h"
#include "platform/ui/ListBox.h"

// The owner sees the release first; false when the window died meanwhile.
bool ForwardKeyUp(ui::HWND self, ui::HWND owner, ui::WPARAM wParam, ui::LPARAM lParam);

// A window of class Base that forwards its key releases.
template <typename Base>
class KeyForwardingWindow : public Base {
public:
    // The window that receives the key releases (none: nothing is forwarded).
    void SetOwner(ui::HWND owner) { m_owner = owner; }
    ui::HWND Owner() const { return m_owner; }

    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override
    {
        if (message == ui::WM_KEYUP && !ForwardKeyUp(this->GetSafeHwnd(), m_owner, wParam, lParam))
            return 0;
        return Base::WindowProc(message, wParam, lParam);
    }

private:
    ui::HWND m_owner;
};

using KeyForwardingEdit = KeyForwardingWindow<ui::EditControl>;
using KeyForwardingListBox = KeyForwardingWindow<ui::ListBoxControl>;
