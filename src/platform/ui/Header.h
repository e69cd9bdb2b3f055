// The header control (window class "SysHeader32"): a row of titled items of their own
// widths, shown in an order of their own, over the columns of a list view. A tap on an
// item gives HDN_ITEMCLICK (the item looks pressed meanwhile with HDS_BUTTONS); dragging
// a divider resizes the item on its left (HDN_BEGINTRACK, which the parent may refuse,
// HDN_TRACK, HDN_ENDTRACK); a double tap on a divider gives HDN_DIVIDERDBLCLICK. The
// parent may paint the items itself through NM_CUSTOMDRAW. Colours are asked of the
// parent with WM_CTLCOLORSTATIC before each paint, as the other controls do.
#pragma once

#include "platform/ui/CommonControls.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Window.h"

#include <memory>
#include <vector>

namespace ui {

constexpr const char16_t* WC_HEADER = u"SysHeader32";

// Styles.
constexpr DWORD HDS_HORZ = 0x0000;
constexpr DWORD HDS_BUTTONS = 0x0002;  // items are pressed like buttons
constexpr DWORD HDS_HIDDEN = 0x0008;   // HDM_LAYOUT gives it no height
constexpr DWORD HDS_DRAGDROP = 0x0040;
constexpr DWORD HDS_FULLDRAG = 0x0080;

// Messages.
constexpr UINT HDM_FIRST = 0x1200;
constexpr UINT HDM_GETITEMCOUNT = HDM_FIRST + 0;
constexpr UINT HDM_DELETEITEM = HDM_FIRST + 2;     // wParam the item
constexpr UINT HDM_LAYOUT = HDM_FIRST + 5;         // lParam HDLAYOUT*
constexpr UINT HDM_HITTEST = HDM_FIRST + 6;        // lParam HDHITTESTINFO*
constexpr UINT HDM_GETITEMRECT = HDM_FIRST + 7;    // wParam the item, lParam RECT*
constexpr UINT HDM_SETIMAGELIST = HDM_FIRST + 8;   // lParam HIMAGELIST; returns the previous one
constexpr UINT HDM_GETIMAGELIST = HDM_FIRST + 9;
constexpr UINT HDM_INSERTITEM = HDM_FIRST + 10;    // wParam the index, lParam HDITEM*; returns the index or -1
constexpr UINT HDM_GETITEM = HDM_FIRST + 11;       // wParam the item, lParam HDITEM*
constexpr UINT HDM_SETITEM = HDM_FIRST + 12;       // wParam the item, lParam HDITEM*
constexpr UINT HDM_ORDERTOINDEX = HDM_FIRST + 15;  // wParam a display position; returns the item shown there
constexpr UINT HDM_GETORDERARRAY = HDM_FIRST + 17; // wParam the count, lParam int*
constexpr UINT HDM_SETORDERARRAY = HDM_FIRST + 18; // wParam the count, lParam const int*

// Notifications (NMHEADER); the "A" codes are the older numbers of the same
// notifications, for owners that listen to both forms (the header sends the plain ones).
constexpr UINT HDN_FIRST = 0U - 300U;
constexpr UINT HDN_ITEMCHANGINGA = HDN_FIRST - 0;
constexpr UINT HDN_ITEMCHANGEDA = HDN_FIRST - 1;
constexpr UINT HDN_ITEMCLICKA = HDN_FIRST - 2;
constexpr UINT HDN_ITEMDBLCLICKA = HDN_FIRST - 3;
constexpr UINT HDN_DIVIDERDBLCLICKA = HDN_FIRST - 5;
constexpr UINT HDN_BEGINTRACKA = HDN_FIRST - 6;
constexpr UINT HDN_ENDTRACKA = HDN_FIRST - 7;
constexpr UINT HDN_TRACKA = HDN_FIRST - 8;
constexpr UINT HDN_ITEMCHANGING = HDN_FIRST - 20;    // a nonzero answer refuses the change
constexpr UINT HDN_ITEMCHANGED = HDN_FIRST - 21;
constexpr UINT HDN_ITEMCLICK = HDN_FIRST - 22;
constexpr UINT HDN_ITEMDBLCLICK = HDN_FIRST - 23;
constexpr UINT HDN_DIVIDERDBLCLICK = HDN_FIRST - 25;
constexpr UINT HDN_BEGINTRACK = HDN_FIRST - 26;      // a nonzero answer refuses the drag
constexpr UINT HDN_ENDTRACK = HDN_FIRST - 27;
constexpr UINT HDN_TRACK = HDN_FIRST - 28;

// HDITEM fields and formats.
constexpr UINT HDI_WIDTH = 0x0001;
constexpr UINT HDI_HEIGHT = HDI_WIDTH;
constexpr UINT HDI_TEXT = 0x0002;
constexpr UINT HDI_FORMAT = 0x0004;
constexpr UINT HDI_LPARAM = 0x0008;
constexpr UINT HDI_IMAGE = 0x0020;
constexpr UINT HDI_ORDER = 0x0080;
constexpr int HDF_LEFT = 0x0000;
constexpr int HDF_RIGHT = 0x0001;
constexpr int HDF_CENTER = 0x0002;
constexpr int HDF_JUSTIFYMASK = 0x0003;
constexpr int HDF_IMAGE = 0x0800;
constexpr int HDF_STRING = 0x4000;

struct HDITEM {
    UINT mask = 0;
    int cxy = 0;                  // width
    char16_t* pszText = nullptr;  // HDM_GETITEM copies into it (cchTextMax units with the zero)
    HBITMAP hbm = nullptr;
    int cchTextMax = 0;
    int fmt = 0;
    LPARAM lParam = 0;
    int iImage = 0;
    int iOrder = 0;               // display position
};

// HDM_LAYOUT: the header takes its place at the top of *prc and leaves the rest there;
// *pwpos receives its window position.
struct WINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    UINT flags = 0;
};
struct HDLAYOUT {
    RECT* prc = nullptr;
    WINDOWPOS* pwpos = nullptr;
};

constexpr UINT HHT_NOWHERE = 0x0001;
constexpr UINT HHT_ONHEADER = 0x0002;
constexpr UINT HHT_ONDIVIDER = 0x0004;
constexpr UINT HHT_TOLEFT = 0x0800;
constexpr UINT HHT_TORIGHT = 0x0400;
struct HDHITTESTINFO {
    POINT pt;
    UINT flags = 0;
    int iItem = -1;
};

struct NMHEADER {
    NMHDR hdr;
    int iItem = -1;
    int iButton = 0;
    HDITEM* pitem = nullptr;
};

class HeaderControl : public Window {
public:
    bool Create(DWORD style, const RECT& rect, HWND parent, UINT id)
    {
        return Window::Create(WC_HEADER, u"", style | WS_CHILD, rect, parent, id);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Direct reads for the list view that owns the header (the messages give the same).
    int GetItemCount() const { return static_cast<int>(m_state->items.size()); }
    int GetItemWidth(int item) const;
    int GetItemFormat(int item) const;
    CString GetItemText(int item) const;
    // The item shown at each display position.
    const std::vector<int>& GetOrder() const { return m_state->order; }
    // The left edge of an item (sum of the widths shown before it), -1 for a bad item.
    int GetItemLeft(int item) const;
    int GetTotalWidth() const;
    // The height the header wants with a font (null: the system font).
    static int GetIdealHeight(HFONT font);

protected:
    virtual void Paint();

private:
    struct Item {
        CString text;
        int width = 0;
        int format = HDF_LEFT | HDF_STRING;
        LPARAM lParam = 0;
        int image = -1;
    };

    int InsertItem(int index, const HDITEM& item);
    bool DeleteItem(int index);
    bool GetItem(int index, HDITEM* item) const;
    bool SetItem(int index, const HDITEM& item);
    bool SetOrder(int count, const int* order);
    RECT ItemRect(int item) const;
    int HitTest(POINT p, UINT* flags) const;
    int DividerAt(POINT p) const;
    LRESULT Notify(UINT code, int item, HDITEM* record = nullptr, int button = 0);
    void DrawItem(HDC dc, int item, const RECT& rect, COLORREF textColor);
    void OnButtonDown(POINT p, bool doubleTap);
    void OnMouseMove(POINT p);
    void OnButtonUp(POINT p);

    // Everything the header knows lives in one record that an object taking over the
    // window (SubclassWindow, as an owner's header class does) shares with the object it
    // displaced, so the list view and the new object see the same items.
    struct State {
        std::vector<Item> items;
        std::vector<int> order;      // item at each display position
        HIMAGELIST imageList = nullptr;
        int pressed = -1;            // item held down
        int tracking = -1;           // item whose divider is dragged
        int trackStart = 0;          // x where the drag began, and the width then
        int trackWidth = 0;
        int lastDivider = -1;        // for the double tap on a divider
        DWORD lastDownTime = 0;
        bool hasLastDown = false;
    };
    void ShareDisplacedState();

    std::shared_ptr<State> m_state = std::make_shared<State>();
    bool m_stateChecked = false;
};

}  // namespace ui
