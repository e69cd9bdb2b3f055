// Key releases forwarded to the owner window, then handled by the base as usual.
#include "controls/KeyForwardingWindows.h"

#include "platform/ui/MessageQueue.h"
#include "platform/ui/Messages.h"

namespace {

// The owner sees the release first; false when the window died meanwhile.
bool ForwardKeyUp(ui::HWND self, ui::HWND owner, ui::WPARAM wParam, ui::LPARAM lParam)
{
    if (owner && ui::IsWindow(owner))
        ui::SendMessage(owner, ui::WM_KEYUP, wParam, lParam);
    return ui::IsWindow(self) != ui::FALSE;
}

}  // namespace

ui::LRESULT KeyForwardingEdit::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam)
{
    if (message == ui::WM_KEYUP && !ForwardKeyUp(GetSafeHwnd(), m_owner, wParam, lParam))
        return 0;
    return ui::EditControl::WindowProc(message, wParam, lParam);
}

ui::LRESULT KeyForwardingListBox::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam)
{
    if (message == ui::WM_KEYUP && !ForwardKeyUp(GetSafeHwnd(), m_owner, wParam, lParam))
        return 0;
    return ui::ListBoxControl::WindowProc(message, wParam, lParam);
}
