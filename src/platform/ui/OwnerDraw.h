// Owner drawing: the records that WM_MEASUREITEM and WM_DRAWITEM carry (lParam points at
// them, wParam is the control's id) from an owner-drawn control to its parent, and the
// codes of control kind, draw action and item state. The parent measures and draws; the
// control decides when.
#pragma once

#include "platform/ui/Types.h"

namespace ui {

class DeviceContext;

// Kinds of owner-drawn controls (CtlType).
constexpr UINT ODT_MENU = 1;
constexpr UINT ODT_LISTBOX = 2;
constexpr UINT ODT_COMBOBOX = 3;
constexpr UINT ODT_BUTTON = 4;
constexpr UINT ODT_STATIC = 5;

// What to draw (itemAction).
constexpr UINT ODA_DRAWENTIRE = 0x0001;
constexpr UINT ODA_SELECT = 0x0002;
constexpr UINT ODA_FOCUS = 0x0004;

// The item's state (itemState).
constexpr UINT ODS_SELECTED = 0x0001;
constexpr UINT ODS_GRAYED = 0x0002;
constexpr UINT ODS_DISABLED = 0x0004;
constexpr UINT ODS_CHECKED = 0x0008;
constexpr UINT ODS_FOCUS = 0x0010;
constexpr UINT ODS_COMBOBOXEDIT = 0x1000;  // the selection field of a combo box, not a list row

struct MEASUREITEMSTRUCT {
    UINT CtlType = 0;
    UINT CtlID = 0;
    UINT itemID = 0;      // the item (-1 as UINT: a combo box's selection field)
    UINT itemWidth = 0;
    UINT itemHeight = 0;  // in: the control's default; out: the parent's answer
    uintptr_t itemData = 0;
};

struct DRAWITEMSTRUCT {
    UINT CtlType = 0;
    UINT CtlID = 0;
    UINT itemID = 0;  // -1 as UINT: no item (an empty selection field)
    UINT itemAction = 0;
    UINT itemState = 0;
    HWND hwndItem;
    DeviceContext* hDC = nullptr;
    RECT rcItem;
    uintptr_t itemData = 0;
};

}  // namespace ui
