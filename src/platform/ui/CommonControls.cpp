// The notification helper shared by the common controls.
#include "platform/ui/CommonControls.h"

#include "platform/ui/MessageQueue.h"
#include "platform/ui/Window.h"

namespace ui {

// SendMessage returns only after the parent has handled the notice, so the record may live on the
// caller's stack.
LRESULT SendNotify(HWND from, UINT code, NMHDR* record)
{
    const HWND parent = GetParent(from);
    // Callers cannot tell this 0 from a parent's own answer of 0.
    if (!record || !parent)
        return 0;
    record->hwndFrom = from;
    record->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(from));
    record->code = code;
    return SendMessage(parent, WM_NOTIFY, static_cast<WPARAM>(record->idFrom), reinterpret_cast<LPARAM>(record));
}

}  // namespace ui
