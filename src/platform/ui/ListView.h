// The list view control (window class "SysListView32") in report mode: rows of items
// with their sub-items under a header ("SysHeader32") of columns, small and state
// images from image lists, single or multiple selection with a focused item, full-row
// selection and grid lines, keyboard and stylus navigation, window scroll bars, and the
// notifications the owner builds on (LVN_ITEMCHANGING/ITEMCHANGED, NM_CLICK, NM_DBLCLK,
// NM_RCLICK, LVN_COLUMNCLICK, LVN_KEYDOWN, label editing). With LVS_OWNERDATA the list
// stores no texts and asks its parent for each cell it shows (LVN_GETDISPINFO) and for
// type-ahead searches (LVN_ODFINDITEM); with LVS_OWNERDRAWFIXED the parent draws each
// row (WM_DRAWITEM, row height from WM_MEASUREITEM); otherwise the parent may take part
// in the painting through NM_CUSTOMDRAW (list, item and sub-item stages). Only the rows
// in view are painted or asked for, so lists of any length scroll at the same speed.
// Colours: the parent's WM_CTLCOLORLISTBOX answer unless LVM_SETBKCOLOR/SETTEXTCOLOR
// gave the list its own. The icon view (LVS_ICON) lays the items out in a grid of cells,
// each with its image of the normal image list over its label, arranged in rows.
#pragma once

#include "platform/ui/CommonControls.h"
#include "platform/ui/Header.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Window.h"

#include <memory>
#include <vector>

namespace ui {

constexpr const char16_t* WC_LISTVIEW = u"SysListView32";

// Styles. LVS_ICON gives the icon grid; the small-icon and list views are drawn as the
// report view.
constexpr DWORD LVS_ICON = 0x0000;
constexpr DWORD LVS_REPORT = 0x0001;
constexpr DWORD LVS_SMALLICON = 0x0002;
constexpr DWORD LVS_LIST = 0x0003;
constexpr DWORD LVS_TYPEMASK = 0x0003;
constexpr DWORD LVS_SINGLESEL = 0x0004;
constexpr DWORD LVS_SHOWSELALWAYS = 0x0008;      // the selection shows also without the focus
constexpr DWORD LVS_SHAREIMAGELISTS = 0x0040;    // the owner keeps the image lists (else the list destroys them)
constexpr DWORD LVS_AUTOARRANGE = 0x0100;
constexpr DWORD LVS_EDITLABELS = 0x0200;         // a tap on the focused item's label starts label editing
constexpr DWORD LVS_OWNERDRAWFIXED = 0x0400;
constexpr DWORD LVS_OWNERDATA = 0x1000;
constexpr DWORD LVS_NOSCROLL = 0x2000;
constexpr DWORD LVS_NOCOLUMNHEADER = 0x4000;
constexpr DWORD LVS_NOSORTHEADER = 0x8000;       // header taps give no LVN_COLUMNCLICK
// Extended styles (LVM_SETEXTENDEDLISTVIEWSTYLE).
constexpr DWORD LVS_EX_GRIDLINES = 0x00000001;
constexpr DWORD LVS_EX_SUBITEMIMAGES = 0x00000002;
constexpr DWORD LVS_EX_HEADERDRAGDROP = 0x00000010;
constexpr DWORD LVS_EX_FULLROWSELECT = 0x00000020;
constexpr DWORD LVS_EX_ONECLICKACTIVATE = 0x00000040;

// Messages.
constexpr UINT LVM_FIRST = 0x1000;
constexpr UINT LVM_GETBKCOLOR = LVM_FIRST + 0;
constexpr UINT LVM_SETBKCOLOR = LVM_FIRST + 1;            // lParam COLORREF (CLR_NONE: no background)
constexpr UINT LVM_GETIMAGELIST = LVM_FIRST + 2;          // wParam LVSIL_*
constexpr UINT LVM_SETIMAGELIST = LVM_FIRST + 3;          // wParam LVSIL_*, lParam HIMAGELIST; returns the previous
constexpr UINT LVM_GETITEMCOUNT = LVM_FIRST + 4;
constexpr UINT LVM_DELETEITEM = LVM_FIRST + 8;
constexpr UINT LVM_DELETEALLITEMS = LVM_FIRST + 9;
constexpr UINT LVM_GETNEXTITEM = LVM_FIRST + 12;          // wParam start (-1: from the first), lParam LVNI_*
constexpr UINT LVM_GETITEMRECT = LVM_FIRST + 14;          // wParam item, lParam RECT* (left: LVIR_*)
constexpr UINT LVM_HITTEST = LVM_FIRST + 18;              // lParam LVHITTESTINFO*
constexpr UINT LVM_ENSUREVISIBLE = LVM_FIRST + 19;        // wParam item, lParam partial allowed
constexpr UINT LVM_SCROLL = LVM_FIRST + 20;               // wParam dx, lParam dy (pixels)
constexpr UINT LVM_REDRAWITEMS = LVM_FIRST + 21;          // wParam first, lParam last
constexpr UINT LVM_GETEDITCONTROL = LVM_FIRST + 24;
constexpr UINT LVM_DELETECOLUMN = LVM_FIRST + 28;
constexpr UINT LVM_GETCOLUMNWIDTH = LVM_FIRST + 29;
constexpr UINT LVM_SETCOLUMNWIDTH = LVM_FIRST + 30;       // wParam column, lParam width or LVSCW_*
constexpr UINT LVM_GETHEADER = LVM_FIRST + 31;
constexpr UINT LVM_GETVIEWRECT = LVM_FIRST + 34;
constexpr UINT LVM_GETTEXTCOLOR = LVM_FIRST + 35;
constexpr UINT LVM_SETTEXTCOLOR = LVM_FIRST + 36;
constexpr UINT LVM_GETTEXTBKCOLOR = LVM_FIRST + 37;
constexpr UINT LVM_SETTEXTBKCOLOR = LVM_FIRST + 38;
constexpr UINT LVM_GETTOPINDEX = LVM_FIRST + 39;
constexpr UINT LVM_GETCOUNTPERPAGE = LVM_FIRST + 40;
constexpr UINT LVM_UPDATE = LVM_FIRST + 42;
constexpr UINT LVM_SETITEMSTATE = LVM_FIRST + 43;         // wParam item (-1: all), lParam LVITEM* (state, stateMask)
constexpr UINT LVM_GETITEMSTATE = LVM_FIRST + 44;         // wParam item, lParam mask
constexpr UINT LVM_SETITEMCOUNT = LVM_FIRST + 47;         // wParam count, lParam LVSICF_*
constexpr UINT LVM_GETSELECTEDCOUNT = LVM_FIRST + 50;
constexpr UINT LVM_SETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 54;  // wParam mask (0: all), lParam styles
constexpr UINT LVM_GETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 55;
constexpr UINT LVM_GETSUBITEMRECT = LVM_FIRST + 56;       // wParam item, lParam RECT* (top: sub-item, left: LVIR_*)
constexpr UINT LVM_SUBITEMHITTEST = LVM_FIRST + 57;       // lParam LVHITTESTINFO*
constexpr UINT LVM_SETCOLUMNORDERARRAY = LVM_FIRST + 58;  // wParam count, lParam const int*
constexpr UINT LVM_GETCOLUMNORDERARRAY = LVM_FIRST + 59;  // wParam count, lParam int*
constexpr UINT LVM_GETSELECTIONMARK = LVM_FIRST + 66;
constexpr UINT LVM_SETSELECTIONMARK = LVM_FIRST + 67;     // lParam the item; returns the previous mark
constexpr UINT LVM_GETITEM = LVM_FIRST + 75;              // lParam LVITEM*
constexpr UINT LVM_SETITEM = LVM_FIRST + 76;              // lParam LVITEM*
constexpr UINT LVM_INSERTITEM = LVM_FIRST + 77;           // lParam LVITEM*; returns the index or -1
constexpr UINT LVM_FINDITEM = LVM_FIRST + 83;             // wParam start (-1: from the first), lParam LVFINDINFO*
constexpr UINT LVM_GETCOLUMN = LVM_FIRST + 95;            // wParam column, lParam LVCOLUMN*
constexpr UINT LVM_SETCOLUMN = LVM_FIRST + 96;
constexpr UINT LVM_INSERTCOLUMN = LVM_FIRST + 97;         // returns the index or -1
constexpr UINT LVM_GETITEMTEXT = LVM_FIRST + 115;         // wParam item, lParam LVITEM* (iSubItem, buffer); returns the length
constexpr UINT LVM_SETITEMTEXT = LVM_FIRST + 116;         // wParam item, lParam LVITEM* (iSubItem, pszText)
constexpr UINT LVM_EDITLABEL = LVM_FIRST + 118;           // wParam item; returns the editor window

// Notifications.
constexpr UINT LVN_FIRST = 0U - 100U;
constexpr UINT LVN_ITEMCHANGING = LVN_FIRST - 0;    // NMLISTVIEW; a nonzero answer refuses the change
constexpr UINT LVN_ITEMCHANGED = LVN_FIRST - 1;     // NMLISTVIEW (iItem -1: every item)
constexpr UINT LVN_INSERTITEM = LVN_FIRST - 2;
constexpr UINT LVN_DELETEITEM = LVN_FIRST - 3;
constexpr UINT LVN_DELETEALLITEMS = LVN_FIRST - 4;  // a nonzero answer spares the LVN_DELETEITEM of each item
constexpr UINT LVN_COLUMNCLICK = LVN_FIRST - 8;     // NMLISTVIEW, iSubItem the column
constexpr UINT LVN_ITEMACTIVATE = LVN_FIRST - 14;
constexpr UINT LVN_KEYDOWN = LVN_FIRST - 55;        // NMLVKEYDOWN
constexpr UINT LVN_BEGINLABELEDIT = LVN_FIRST - 75; // NMLVDISPINFO; a nonzero answer refuses the editing
constexpr UINT LVN_ENDLABELEDIT = LVN_FIRST - 76;   // NMLVDISPINFO, pszText null when cancelled; nonzero keeps the text
constexpr UINT LVN_GETDISPINFO = LVN_FIRST - 77;    // NMLVDISPINFO: the parent fills what the mask asks
constexpr UINT LVN_ODFINDITEM = LVN_FIRST - 79;     // NMLVFINDITEM: the parent answers the item or -1

// LVITEM fields, states and callbacks.
constexpr UINT LVIF_TEXT = 0x0001;
constexpr UINT LVIF_IMAGE = 0x0002;
constexpr UINT LVIF_PARAM = 0x0004;
constexpr UINT LVIF_STATE = 0x0008;
constexpr UINT LVIF_INDENT = 0x0010;
constexpr UINT LVIF_DI_SETITEM = 0x1000;
constexpr UINT LVIS_FOCUSED = 0x0001;
constexpr UINT LVIS_SELECTED = 0x0002;
constexpr UINT LVIS_CUT = 0x0004;
constexpr UINT LVIS_DROPHILITED = 0x0008;
constexpr UINT LVIS_OVERLAYMASK = 0x0F00;
constexpr UINT LVIS_STATEIMAGEMASK = 0xF000;
constexpr UINT INDEXTOSTATEIMAGEMASK(int index) { return static_cast<UINT>(index) << 12; }
inline char16_t* const LPSTR_TEXTCALLBACK = reinterpret_cast<char16_t*>(~uintptr_t(0));  // the parent gives the text
constexpr int I_IMAGECALLBACK = -1;  // the parent gives the image
constexpr int I_IMAGENONE = -2;

// LVM_GETNEXTITEM flags.
constexpr UINT LVNI_ALL = 0x0000;
constexpr UINT LVNI_FOCUSED = 0x0001;
constexpr UINT LVNI_SELECTED = 0x0002;
constexpr UINT LVNI_CUT = 0x0004;
constexpr UINT LVNI_DROPHILITED = 0x0008;
constexpr UINT LVNI_ABOVE = 0x0100;
constexpr UINT LVNI_BELOW = 0x0200;

// LVM_GETITEMRECT parts.
constexpr int LVIR_BOUNDS = 0;
constexpr int LVIR_ICON = 1;
constexpr int LVIR_LABEL = 2;
constexpr int LVIR_SELECTBOUNDS = 3;

// Hit-test answers.
constexpr UINT LVHT_NOWHERE = 0x0001;
constexpr UINT LVHT_ONITEMICON = 0x0002;
constexpr UINT LVHT_ONITEMLABEL = 0x0004;
constexpr UINT LVHT_ONITEMSTATEICON = 0x0008;
constexpr UINT LVHT_ONITEM = LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON;
constexpr UINT LVHT_ABOVE = 0x0008;
constexpr UINT LVHT_BELOW = 0x0010;
constexpr UINT LVHT_TORIGHT = 0x0020;
constexpr UINT LVHT_TOLEFT = 0x0040;

// Image lists of LVM_SETIMAGELIST.
constexpr int LVSIL_NORMAL = 0;
constexpr int LVSIL_SMALL = 1;
constexpr int LVSIL_STATE = 2;

// LVCOLUMN fields and formats (the header's HDF_* values).
constexpr UINT LVCF_FMT = 0x0001;
constexpr UINT LVCF_WIDTH = 0x0002;
constexpr UINT LVCF_TEXT = 0x0004;
constexpr UINT LVCF_SUBITEM = 0x0008;
constexpr UINT LVCF_IMAGE = 0x0010;
constexpr UINT LVCF_ORDER = 0x0020;
constexpr int LVCFMT_LEFT = 0x0000;
constexpr int LVCFMT_RIGHT = 0x0001;
constexpr int LVCFMT_CENTER = 0x0002;
constexpr int LVCFMT_JUSTIFYMASK = 0x0003;
constexpr int LVCFMT_IMAGE = 0x0800;
// Automatic column widths of LVM_SETCOLUMNWIDTH.
constexpr int LVSCW_AUTOSIZE = -1;              // the widest cell
constexpr int LVSCW_AUTOSIZE_USEHEADER = -2;    // the widest cell or the title; the last column fills the list

// LVM_SETITEMCOUNT flags.
constexpr LPARAM LVSICF_NOINVALIDATEALL = 0x00000001;  // only rows whose existence changed are repainted
constexpr LPARAM LVSICF_NOSCROLL = 0x00000002;         // the top row stays

// LVM_FINDITEM flags.
constexpr UINT LVFI_PARAM = 0x0001;
constexpr UINT LVFI_STRING = 0x0002;
constexpr UINT LVFI_PARTIAL = 0x0008;
constexpr UINT LVFI_WRAP = 0x0020;

struct LVITEM {
    UINT mask = 0;
    int iItem = 0;
    int iSubItem = 0;
    UINT state = 0;
    UINT stateMask = 0;
    char16_t* pszText = nullptr;  // LVM_GETITEM copies into it (cchTextMax units with the zero)
    int cchTextMax = 0;
    int iImage = 0;
    LPARAM lParam = 0;
    int iIndent = 0;
};

struct LVCOLUMN {
    UINT mask = 0;
    int fmt = LVCFMT_LEFT;
    int cx = 0;
    char16_t* pszText = nullptr;
    int cchTextMax = 0;
    int iSubItem = 0;
    int iImage = 0;
    int iOrder = 0;
};

struct LVHITTESTINFO {
    POINT pt;          // client coordinates
    UINT flags = 0;
    int iItem = -1;
    int iSubItem = 0;  // the column (LVM_SUBITEMHITTEST)
};

struct LVFINDINFO {
    UINT flags = 0;
    const char16_t* psz = nullptr;
    LPARAM lParam = 0;
    POINT pt;
    UINT vkDirection = 0;
};

struct NMLISTVIEW {
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0;
    POINT ptAction;
    LPARAM lParam = 0;
};

// NM_CLICK, NM_DBLCLK, NM_RCLICK: the item and the column under the stylus.
struct NMITEMACTIVATE {
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0;
    POINT ptAction;
    LPARAM lParam = 0;
    UINT uKeyFlags = 0;
};

struct NMLVDISPINFO {
    NMHDR hdr;
    LVITEM item;
};

struct NMLVKEYDOWN {
    NMHDR hdr;
    WORD wVKey = 0;
    UINT flags = 0;
};

struct NMLVFINDITEM {
    NMHDR hdr;
    int iStart = 0;
    LVFINDINFO lvfi;
};

// NM_CUSTOMDRAW of a list view: the colours the row or cell is about to be drawn with,
// which the owner may change (CLR_NONE as text background: no background of its own).
struct NMLVCUSTOMDRAW {
    NMCUSTOMDRAW nmcd;
    COLORREF clrText = 0;
    COLORREF clrTextBk = 0;
    int iSubItem = 0;
};

class ListViewControl : public Window {
public:
    ListViewControl();
    ~ListViewControl() override;

    bool Create(DWORD style, const RECT& rect, HWND parent, UINT id)
    {
        return Window::Create(WC_LISTVIEW, u"", style | WS_CHILD, rect, parent, id);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The header's window, and the object that holds its items (shared with an object
    // that takes the window over with SubclassWindow).
    HWND GetHeaderWindow() const;
    HeaderControl& GetHeaderCtrl();
    int GetItemCount() const;
    int GetRowHeight() const;

protected:
    virtual void Paint();

private:
    struct Item {
        std::vector<CString> texts;  // by sub-item; missing ones are empty
        uint32_t callbackTexts = 0;  // bit n: the parent gives sub-item n's text
        int image = 0;
        UINT state = 0;
        LPARAM lParam = 0;
        int indent = 0;
    };
    struct Colours;
    class Editor;

    bool OwnerData() const { return (GetStyle() & LVS_OWNERDATA) != 0; }
    bool FullRow() const;
    int ColumnCount() const;

    // Items and sub-items.
    int InsertItem(const LVITEM& item);
    bool SetItem(const LVITEM& item);
    bool GetItem(LVITEM* item);
    bool DeleteItem(int index);
    bool DeleteAllItems();
    void SetItemCount(int count, LPARAM flags);
    CString ItemText(int index, int subItem, int* image = nullptr);
    int ItemImage(int index);

    // States and selection.
    bool ChangeState(int index, UINT state, UINT mask);
    bool SetItemState(int index, UINT state, UINT mask);
    void SelectOnly(int index);
    int GetNextItem(int start, UINT flags) const;
    int FindItem(int start, const LVFINDINFO& info);

    // Columns.
    int InsertColumn(int index, const LVCOLUMN& column);
    bool SetColumn(int index, const LVCOLUMN& column);
    bool GetColumn(int index, LVCOLUMN* column);
    bool SetColumnWidth(int index, int width);
    int FitColumnWidth(int index, bool withHeader);

    // Geometry. Rows start under the header; x is moved by the horizontal scroll. A line
    // is a row of the report or a row of the icon grid; m_top counts lines.
    bool IconView() const;
    int RowsTop() const;
    int LinesPerPage() const;
    int CountPerPage() const;
    int PerRow() const;
    int LineOf(int index) const;
    int LineCount() const;
    RECT IconCell(int index) const;
    RECT RowBounds(int index) const;
    RECT CellRect(int index, int column) const;  // the whole cell of a column
    int FirstColumnImageLeft(int index, int* stateLeft);
    bool GetItemRect(int index, RECT* rect, int part);
    bool GetSubItemRect(int index, int subItem, int part, RECT* rect);
    int HitTest(LVHITTESTINFO* info, bool subItem);
    void Layout();
    void UpdateScrollBars();
    void MeasureRows();
    void ScrollTo(int top, int x);
    bool EnsureVisible(int index, bool partialOk);
    void InvalidateItem(int index);
    void InvalidateItems(int first, int last);
    void OnScroll(int bar, int request, int thumb);

    // Painting.
    void PaintRow(HDC dc, int index, const Colours& colours, LRESULT listAnswer);
    void PaintIconItem(HDC dc, int index, const Colours& colours, LRESULT listAnswer);
    void PaintCell(HDC dc, int index, int column, const RECT& cell, COLORREF text, COLORREF textBack, bool highlighted);
    void PaintGridLines(HDC dc, const RECT& area, COLORREF colour);

    // Input.
    void OnButtonDown(UINT message, POINT p);
    void OnButtonUp(POINT p);
    void OnKeyDown(UINT key);
    void OnChar(char16_t unit);
    LRESULT OnHeaderNotify(NMHDR* header);
    LRESULT NotifyItem(UINT code, int item, int subItem, POINT p);
    HWND EditLabel(int index);
    void EndLabelEdit(bool cancelled);

    // Everything the list knows lives in one record that an object taking over the
    // window (SubclassWindow, DDX_Control on a template's list) shares with the object it
    // displaced. S() adopts the displaced object's record on first use.
    struct State;
    State& S() const;
    mutable std::shared_ptr<State> m_state;
    mutable bool m_stateChecked = false;
};

}  // namespace ui
