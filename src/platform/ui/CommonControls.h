// What the common controls (the header and the list view) tell their parents: the
// generic WM_NOTIFY codes (the record, NMHDR, is in Messages.h), the custom-draw record
// with its stages and answers, and their kinds of owner-drawn control (the records of
// WM_DRAWITEM and WM_MEASUREITEM are in OwnerDraw.h). The controls' own codes sit in
// their headers (Header.h, ListView.h).
#pragma once

#include "platform/ui/Gdi.h"
#include "platform/ui/Messages.h"
#include "platform/ui/OwnerDraw.h"
#include "platform/ui/Types.h"

namespace ui {

// Generic notification codes (negative numbers, as UINT).
constexpr UINT NM_FIRST = 0;
constexpr UINT NM_OUTOFMEMORY = NM_FIRST - 1;
constexpr UINT NM_CLICK = NM_FIRST - 2;
constexpr UINT NM_DBLCLK = NM_FIRST - 3;
constexpr UINT NM_RETURN = NM_FIRST - 4;
constexpr UINT NM_RCLICK = NM_FIRST - 5;
constexpr UINT NM_RDBLCLK = NM_FIRST - 6;
constexpr UINT NM_SETFOCUS = NM_FIRST - 7;
constexpr UINT NM_KILLFOCUS = NM_FIRST - 8;
constexpr UINT NM_CUSTOMDRAW = NM_FIRST - 12;

// Custom draw: the stage of the paint being announced ...
constexpr DWORD CDDS_PREPAINT = 0x00000001;
constexpr DWORD CDDS_POSTPAINT = 0x00000002;
constexpr DWORD CDDS_PREERASE = 0x00000003;
constexpr DWORD CDDS_POSTERASE = 0x00000004;
constexpr DWORD CDDS_ITEM = 0x00010000;
constexpr DWORD CDDS_ITEMPREPAINT = CDDS_ITEM | CDDS_PREPAINT;
constexpr DWORD CDDS_ITEMPOSTPAINT = CDDS_ITEM | CDDS_POSTPAINT;
constexpr DWORD CDDS_SUBITEM = 0x00020000;
// ... the owner's answer ...
constexpr LRESULT CDRF_DODEFAULT = 0x00000000;
constexpr LRESULT CDRF_NEWFONT = 0x00000002;       // the owner selected another font into the DC
constexpr LRESULT CDRF_SKIPDEFAULT = 0x00000004;   // the owner painted it: the control draws nothing
constexpr LRESULT CDRF_NOTIFYPOSTPAINT = 0x00000010;
constexpr LRESULT CDRF_NOTIFYITEMDRAW = 0x00000020;
constexpr LRESULT CDRF_NOTIFYSUBITEMDRAW = 0x00000020;  // same bit, answered at the item stage
constexpr LRESULT CDRF_NOTIFYPOSTERASE = 0x00000040;
// ... and the state of the item being drawn.
constexpr UINT CDIS_SELECTED = 0x0001;
constexpr UINT CDIS_GRAYED = 0x0002;
constexpr UINT CDIS_DISABLED = 0x0004;
constexpr UINT CDIS_CHECKED = 0x0008;
constexpr UINT CDIS_FOCUS = 0x0010;
constexpr UINT CDIS_DEFAULT = 0x0020;
constexpr UINT CDIS_HOT = 0x0040;

struct NMCUSTOMDRAW {
    NMHDR hdr;
    DWORD dwDrawStage = 0;
    HDC hdc = nullptr;
    RECT rc;
    uintptr_t dwItemSpec = 0;  // the item's index
    UINT uItemState = 0;       // CDIS_*
    LPARAM lItemlParam = 0;
};

// A custom-draw notice of the whole control (item 0) or of one item at `stage`.
inline NMCUSTOMDRAW CustomDrawNotice(DWORD stage, HDC dc, const RECT& rect, int item = 0, UINT state = 0,
                                     LPARAM itemParam = 0)
{
    NMCUSTOMDRAW draw;
    draw.dwDrawStage = stage;
    draw.hdc = dc;
    draw.rc = rect;
    draw.dwItemSpec = static_cast<uintptr_t>(item);
    draw.uItemState = state;
    draw.lItemlParam = itemParam;
    return draw;
}

// Kinds of owner-drawn controls (CtlType) besides those of OwnerDraw.h.
constexpr UINT ODT_HEADER = 100;
constexpr UINT ODT_LISTVIEW = 102;

// Fills the head of a record and sends it to the parent of `from` as WM_NOTIFY; returns
// the parent's answer (0 when there is no parent).
LRESULT SendNotify(HWND from, UINT code, NMHDR* record);

}  // namespace ui
