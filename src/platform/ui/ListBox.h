// The list box control (window class "LISTBOX"): a single-selection list of text items,
// each with a data value, drawn by the control in the colours its parent gives for
// WM_CTLCOLORLISTBOX, or by the parent (owner-draw, fixed or variable item heights).
// The stylus picks and drags the selection, the arrow, Home, End and page keys move it,
// a typed letter jumps to the next item starting with it, and the vertical scroll bar
// (WS_VSCROLL) shows while the items do not fit. LBN_SELCHANGE and LBN_DBLCLK (with
// LBS_NOTIFY) report only the user's own actions, never LB_SETCURSEL.
// Texts travel in LB_* messages as zero-terminated UTF-16 (const char16_t*); the member
// functions take and give CString.
#pragma once

#include "platform/ui/Gdi.h"
#include "platform/ui/ItemList.h"
#include "platform/ui/OwnerDraw.h"
#include "platform/ui/Window.h"

#include <vector>

namespace ui {

// Styles.
constexpr DWORD LBS_NOTIFY = 0x0001;             // LBN_SELCHANGE and LBN_DBLCLK to the parent
constexpr DWORD LBS_SORT = 0x0002;               // LB_ADDSTRING keeps the texts sorted (no case)
constexpr DWORD LBS_NOREDRAW = 0x0004;
constexpr DWORD LBS_MULTIPLESEL = 0x0008;        // not supported: the list selects one item
constexpr DWORD LBS_OWNERDRAWFIXED = 0x0010;     // the parent draws; one height measured at creation
constexpr DWORD LBS_OWNERDRAWVARIABLE = 0x0020;  // the parent draws; each item measured when added
constexpr DWORD LBS_HASSTRINGS = 0x0040;         // an owner-drawn list keeps texts too
constexpr DWORD LBS_USETABSTOPS = 0x0080;
constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x0100;   // keep the given height (else whole rows only)
constexpr DWORD LBS_WANTKEYBOARDINPUT = 0x0400;
constexpr DWORD LBS_DISABLENOSCROLL = 0x1000;    // the scroll bar stays when everything fits
constexpr DWORD LBS_STANDARD = 0x00A00003;       // LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER

// Messages.
constexpr UINT LB_ADDSTRING = 0x0180;      // lParam: text (or the data of an owner-drawn list without texts)
constexpr UINT LB_INSERTSTRING = 0x0181;   // wParam: index, -1 = at the end
constexpr UINT LB_DELETESTRING = 0x0182;   // returns the count left
constexpr UINT LB_RESETCONTENT = 0x0184;
constexpr UINT LB_SETSEL = 0x0185;         // wParam: select (TRUE) or clear; lParam: index
constexpr UINT LB_SETCURSEL = 0x0186;      // wParam: index; -1 or out of range clears (returns LB_ERR)
constexpr UINT LB_GETSEL = 0x0187;
constexpr UINT LB_GETCURSEL = 0x0188;
constexpr UINT LB_GETTEXT = 0x0189;        // lParam: buffer of LB_GETTEXTLEN + 1 units
constexpr UINT LB_GETTEXTLEN = 0x018A;
constexpr UINT LB_GETCOUNT = 0x018B;
constexpr UINT LB_SELECTSTRING = 0x018C;   // wParam: index to search after; selects the first prefix match
constexpr UINT LB_GETTOPINDEX = 0x018E;
constexpr UINT LB_FINDSTRING = 0x018F;     // prefix, without case; wParam: index to search after (-1: all)
constexpr UINT LB_SETTOPINDEX = 0x0197;
constexpr UINT LB_GETITEMRECT = 0x0198;    // lParam: RECT*
constexpr UINT LB_GETITEMDATA = 0x0199;
constexpr UINT LB_SETITEMDATA = 0x019A;
constexpr UINT LB_SETCARETINDEX = 0x019E;
constexpr UINT LB_GETCARETINDEX = 0x019F;
constexpr UINT LB_SETITEMHEIGHT = 0x01A0;  // wParam: index (variable heights), lParam: pixels
constexpr UINT LB_GETITEMHEIGHT = 0x01A1;
constexpr UINT LB_FINDSTRINGEXACT = 0x01A2;  // whole text, without case
constexpr UINT LB_ITEMFROMPOINT = 0x01A9;  // lParam: client point; HIWORD 1 when outside the items

constexpr LRESULT LB_OKAY = 0;
constexpr LRESULT LB_ERR = -1;
constexpr LRESULT LB_ERRSPACE = -2;

// Notifications (high word of WM_COMMAND's wParam).
constexpr UINT LBN_ERRSPACE = static_cast<UINT>(-2);
constexpr UINT LBN_SELCHANGE = 1;
constexpr UINT LBN_DBLCLK = 2;
constexpr UINT LBN_SELCANCEL = 3;
constexpr UINT LBN_SETFOCUS = 4;
constexpr UINT LBN_KILLFOCUS = 5;

// Two taps on the same item within this many clock milliseconds are a double tap.
constexpr DWORD kDoubleTapMilliseconds = 500;

class ListBoxControl : public ItemListWindow {
public:
    ListBoxControl() : ItemListWindow(kListBoxItemMessages) {}
    bool Create(DWORD style, const RECT& rect, HWND parent, UINT id)
    {
        return Window::Create(u"LISTBOX", u"", style | WS_CHILD, rect, parent, id);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The class library's names of the shared short forms (ItemList.h), and its own.
    CString GetText(int index) { return GetItemText(index); }
    int GetTextLen(int index) { return GetItemTextLen(index); }
    int GetItemRect(int index, RECT* rect);

protected:
    struct Item {
        CString text;
        uintptr_t data = 0;
        int height = 0;  // variable heights only
    };

    // The item under a client point, -1 when none.
    int ItemAt(POINT point) const;
    // Selection without any notification; keeps the item in view.
    void Select(int index);
    // WM_COMMAND with a notification code to the parent; false when the window died meanwhile.
    bool Notify(UINT code);
    // Whether the caret item is drawn with the focus (the list has the focus).
    virtual bool ShowsFocus() const;
    bool IsOwnerDrawn() const;
    bool HasStrings() const;
    int SelectedIndex() const { return m_selected; }
    int ItemCount() const { return static_cast<int>(m_items.size()); }
    // The number of whole items that fit from the top one.
    int FullyVisibleCount() const;
    void EnsureVisible(int index);
    void ScrollTo(int top);
    void Paint();

    std::vector<Item> m_items;
    int m_selected = -1;
    int m_caret = 0;
    int m_top = 0;

private:
    int Insert(int index, LPARAM lParam, bool sorted);
    int Find(int startAfter, LPARAM lParam, bool exact) const;
    int HeightOf(int index) const;
    int OffsetBetween(int from, int to) const;
    RECT RectOf(int index) const;
    int TopShowing(int index) const;
    int LastTopIndex() const;
    int DefaultItemHeight();
    void MeasureFixed();
    int MeasureItem(int index);
    void DrawItem(HDC dc, int index, UINT action, UINT state, HBRUSH background);
    void UpdateScrollBar();
    void FitIntegralHeight();
    void OnVScroll(int request, int position);
    void OnKeyDown(UINT key);
    void OnChar(char16_t unit);
    void Changed();

    int m_itemHeight = 0;
    bool m_variableHeights = false;  // LBS_OWNERDRAWVARIABLE, fixed at creation
    bool m_wantsScrollBar = false;
    bool m_adjusting = false;
    bool m_tracking = false;
    int m_selectionAtPress = -1;
    int m_lastTapItem = -1;
    DWORD m_lastTapTime = 0;
};

}  // namespace ui
