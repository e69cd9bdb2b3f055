// An edit window and a list box window that pass every key release (WM_KEYUP) on to an
// owner window before handling it as usual, so that keys released in a child of a
// control reach the control's own key handling. The Combo owns one of each.
#pragma once

#include "platform/ui/Edit.h"
#include "platform/ui/ListBox.h"

class KeyForwardingEdit : public ui::EditControl {
public:
    // The window that receives the key releases (none: nothing is forwarded).
    void SetOwner(ui::HWND owner) { m_owner = owner; }
    ui::HWND Owner() const { return m_owner; }
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

private:
    ui::HWND m_owner;
};

class KeyForwardingListBox : public ui::ListBoxControl {
public:
    void SetOwner(ui::HWND owner) { m_owner = owner; }
    ui::HWND Owner() const { return m_owner; }
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

private:
    ui::HWND m_owner;
};
