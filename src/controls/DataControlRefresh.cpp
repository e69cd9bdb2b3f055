// What the page asks of its Table and Looper through the control interface: the refresh
// of their contents with the refresh command's fill option, and the selection of an
// entry by its position (the control reference command). The fills themselves and the
// waits belong to the two classes.
#include "controls/CMyListCtrl.h"
#include "controls/CMyLooper.h"

CString CMyListCtrl::RefreshContent(int32_t fillOption, int32_t first, int32_t second)
{
    return FillRows(fillOption, first, second);
}

void CMyListCtrl::SelectEntry(int32_t position)
{
    const int32_t row = position - 1;
    WaitForRow(row);
    if (!GetSafeHwnd())
        return;
    ui::LVITEM item;
    item.mask = ui::LVIF_STATE;
    item.stateMask = ui::LVIS_SELECTED;
    item.state = 0;
    SendMessage(ui::LVM_SETITEMSTATE, static_cast<ui::WPARAM>(-1), reinterpret_cast<ui::LPARAM>(&item));
    if (row < 0 || !GetSafeHwnd())
        return;
    item.stateMask = ui::LVIS_SELECTED | ui::LVIS_FOCUSED;
    item.state = ui::LVIS_SELECTED | ui::LVIS_FOCUSED;
    SendMessage(ui::LVM_SETITEMSTATE, static_cast<ui::WPARAM>(row), reinterpret_cast<ui::LPARAM>(&item));
    if (GetSafeHwnd())
        SendMessage(ui::LVM_ENSUREVISIBLE, static_cast<ui::WPARAM>(row), 0);
}

CString CMyLooper::RefreshContent(int32_t fillOption, int32_t, int32_t second)
{
    return FillItems(fillOption, second);
}

void CMyLooper::SelectEntry(int32_t position)
{
    WaitForItem(position - 1);
    SelectionChanged(position - 1, true);
}
