// The combo box control (window class "COMBOBOX") in its drop-down list form: a selection
// field with an arrow button and a list (a "ComboLBox" child list box) that a tap on the
// field or F4 / Alt+Down opens below it. The height given at creation (or by a later move)
// is that of field and open list together; the window itself keeps the field's height
// while the list is closed and grows over its siblings while it is open; it goes back to
// its place among them as the list closes (the siblings' order is the Tab order), and a
// Tab with the list open closes it first.
// Notifications to the parent: CBN_SETFOCUS / CBN_KILLFOCUS; CBN_DROPDOWN before the list
// opens; a pick in the open list (tap, Enter) closes it with CBN_SELENDOK, CBN_CLOSEUP and
// then CBN_SELCHANGE when the selection changed; Escape, a tap outside or the loss of the
// focus close it with CBN_SELENDCANCEL and CBN_CLOSEUP and keep the old selection; the
// arrow keys on the closed box change the selection with CBN_SELCHANGE. CB_SETCURSEL
// notifies nothing. Colours: the field asks WM_CTLCOLOREDIT (WM_CTLCOLORSTATIC while
// disabled) of the parent; the list asks WM_CTLCOLORLISTBOX of the combo box, which hands
// the request of any child to its own parent. Owner-drawn boxes (CBS_OWNERDRAWFIXED or
// CBS_OWNERDRAWVARIABLE) have the field (itemID of the selection, ODS_COMBOBOXEDIT) and
// the rows (ODT_COMBOBOX, the combo box's id and handle) measured and drawn by the parent.
// CBS_SIMPLE and CBS_DROPDOWN (an edit field) are served as drop-down lists.
#pragma once

#include "platform/ui/ListBox.h"

namespace ui {

// Styles.
constexpr DWORD CBS_SIMPLE = 0x0001;
constexpr DWORD CBS_DROPDOWN = 0x0002;
constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
constexpr DWORD CBS_TYPEMASK = 0x0003;
constexpr DWORD CBS_OWNERDRAWFIXED = 0x0010;
constexpr DWORD CBS_OWNERDRAWVARIABLE = 0x0020;
constexpr DWORD CBS_AUTOHSCROLL = 0x0040;
constexpr DWORD CBS_OEMCONVERT = 0x0080;
constexpr DWORD CBS_SORT = 0x0100;
constexpr DWORD CBS_HASSTRINGS = 0x0200;
constexpr DWORD CBS_NOINTEGRALHEIGHT = 0x0400;
constexpr DWORD CBS_DISABLENOSCROLL = 0x0800;
constexpr DWORD CBS_UPPERCASE = 0x2000;
constexpr DWORD CBS_LOWERCASE = 0x4000;

// Messages. Texts travel as zero-terminated UTF-16, as for the list box.
constexpr UINT CB_GETEDITSEL = 0x0140;
constexpr UINT CB_LIMITTEXT = 0x0141;
constexpr UINT CB_SETEDITSEL = 0x0142;
constexpr UINT CB_ADDSTRING = 0x0143;
constexpr UINT CB_DELETESTRING = 0x0144;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_GETLBTEXT = 0x0148;        // lParam: buffer of CB_GETLBTEXTLEN + 1 units
constexpr UINT CB_GETLBTEXTLEN = 0x0149;
constexpr UINT CB_INSERTSTRING = 0x014A;     // wParam: index, -1 = at the end
constexpr UINT CB_RESETCONTENT = 0x014B;
constexpr UINT CB_FINDSTRING = 0x014C;
constexpr UINT CB_SELECTSTRING = 0x014D;
constexpr UINT CB_SETCURSEL = 0x014E;        // -1 or out of range clears (returns CB_ERR)
constexpr UINT CB_SHOWDROPDOWN = 0x014F;     // wParam: open (TRUE) or close
constexpr UINT CB_GETITEMDATA = 0x0150;
constexpr UINT CB_SETITEMDATA = 0x0151;
constexpr UINT CB_GETDROPPEDCONTROLRECT = 0x0152;  // lParam: RECT*, screen, field and list
constexpr UINT CB_SETITEMHEIGHT = 0x0153;    // wParam -1: the selection field; else the rows
constexpr UINT CB_GETITEMHEIGHT = 0x0154;
constexpr UINT CB_SETEXTENDEDUI = 0x0155;
constexpr UINT CB_GETEXTENDEDUI = 0x0156;
constexpr UINT CB_GETDROPPEDSTATE = 0x0157;
constexpr UINT CB_FINDSTRINGEXACT = 0x0158;
constexpr UINT CB_GETTOPINDEX = 0x015B;
constexpr UINT CB_SETTOPINDEX = 0x015C;

constexpr LRESULT CB_OKAY = 0;
constexpr LRESULT CB_ERR = -1;
constexpr LRESULT CB_ERRSPACE = -2;

// Notifications (high word of WM_COMMAND's wParam).
constexpr UINT CBN_ERRSPACE = static_cast<UINT>(-1);
constexpr UINT CBN_SELCHANGE = 1;
constexpr UINT CBN_DBLCLK = 2;
constexpr UINT CBN_SETFOCUS = 3;
constexpr UINT CBN_KILLFOCUS = 4;
constexpr UINT CBN_EDITCHANGE = 5;
constexpr UINT CBN_EDITUPDATE = 6;
constexpr UINT CBN_DROPDOWN = 7;
constexpr UINT CBN_CLOSEUP = 8;
constexpr UINT CBN_SELENDOK = 9;
constexpr UINT CBN_SELENDCANCEL = 10;

class ComboBoxControl;

// The list of a combo box: a list box child of the combo box, shown while it is open. It
// holds the mouse capture then, so a tap anywhere reaches it: on a row it picks, on its
// scroll bar it scrolls, elsewhere it closes the list.
class ComboListBox : public ListBoxControl {
public:
    explicit ComboListBox(ComboBoxControl& combo) : m_combo(combo) {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    bool ShowsFocus() const override;

private:
    friend class ComboBoxControl;
    ComboBoxControl& m_combo;
    bool m_picking = false;
};

class ComboBoxControl : public ItemListWindow {
public:
    ComboBoxControl() : ItemListWindow(kComboBoxItemMessages) {}
    bool Create(DWORD style, const RECT& rect, HWND parent, UINT id)
    {
        return Window::Create(u"COMBOBOX", u"", style | WS_CHILD, rect, parent, id);
    }
    ~ComboBoxControl() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The class library's names of the shared short forms (ItemList.h), and its own.
    CString GetLBText(int index) { return GetItemText(index); }
    int GetLBTextLen(int index) { return GetItemTextLen(index); }
    void ShowDropDown(BOOL show = TRUE);
    BOOL GetDroppedState();
    void GetDroppedControlRect(RECT* rect);

    // The list window (null before creation).
    ListBoxControl* GetListBox() const { return m_list; }

protected:
    virtual void Paint();

private:
    friend class ComboListBox;
    int FieldWindowHeight() const;
    int FieldClientHeight() const;
    int FrameHeight() const;
    RECT FieldRect() const;
    int DefaultFieldHeight();
    void Drop();
    void CloseUp(bool accept);
    void ResizeWindow(int height, bool toTop);
    void ReturnToPlace();
    void LayoutList();
    void SyncText();
    bool Notify(UINT code);
    void OnKeyDown(UINT key);
    void MoveSelection(int index);
    LRESULT ForwardOwnerDraw(UINT message, WPARAM wParam, LPARAM lParam);

    ComboListBox* m_list = nullptr;
    int m_fieldItemHeight = 0;   // CB_SETITEMHEIGHT (-1): the field's inner height
    int m_droppedHeight = 0;     // the window's height with the list open
    bool m_dropped = false;
    bool m_resizing = false;
    bool m_extendedUi = false;
    int m_selectionAtDrop = -1;
    // The siblings next to the box before its open list rose over them (null: none).
    HWND m_placeAbove;
    HWND m_placeBelow;
};

}  // namespace ui
