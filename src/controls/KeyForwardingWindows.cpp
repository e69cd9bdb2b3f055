// Key releases forwarded to the owner window, then handled by the base as usual.
#include "controls/KeyForwardingWindows.h"

#include "platform/ui/MessageQueue.h"
#include "platform/ui/Messages.h"

bool ForwardKeyUp(ui::HWND self, ui::HWND owner, ui::WPARAM wParam, ui::LPARAM lParam)
{
    if (owner && ui::IsWindow(owner))
        ui::SendMessage(owner, ui::WM_KEYUP, wParam, lParam);
    return ui::IsWindow(self) != ui::FALSE;
}
