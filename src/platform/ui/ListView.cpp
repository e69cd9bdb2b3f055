// The list view control in report mode. Items live in one vector (with LVS_OWNERDATA
// only their states; the parent gives the texts); the columns are the header's items, so
// widths, formats and the display order have one home. Painting walks only the rows that
// meet the update area, and scrolling moves the pixels with ScrollWindowEx so that only
// the uncovered rows are painted again.
#include "platform/ui/ListView.h"

#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WindowInternal.h"

#include <algorithm>
#include <cstdlib>

namespace ui {

namespace {

// Compared with GetMessageTime() of the two presses, so it is the time between the taps themselves
// that counts, not the time of handling them.
constexpr DWORD kDoubleTapMs = 500;     // a second tap this soon on the same item is a double tap
constexpr int kDoubleTapReach = 4;      // ... and this close
constexpr DWORD kTypeAheadMs = 1000;    // characters typed within this time search together
constexpr int kTextLeft = 4;            // text margins inside a cell
constexpr int kTextRight = 3;
constexpr int kIconMargin = 2;
constexpr int kHorizontalStep = 16;     // pixels of one line of horizontal scrolling
constexpr int kDisplayTextSize = 260;   // the buffer offered to LVN_GETDISPINFO
// The limit matches the 32 bits of `1u << subItem`: a shift by 32 or more is undefined, so the
// code tests a sub-item against this before it shifts. Sub-items from 32 on keep plain texts only.
constexpr int kMaxSubItems = 32;        // sub-items that can carry the text callback
constexpr int kHeaderId = 0;

POINT PointOf(LPARAM lParam)
{
    return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}

// Copies at most size - 1 units and ends the copy with a zero: a text of 300 units in a buffer of
// 260 leaves 259 units and the terminator. Without a buffer or room nothing is written.
// LPSTR_TEXTCALLBACK is a marker, not an address, and must not be written through.
void CopyText(const CString& text, char16_t* buffer, int size)
{
    if (!buffer || buffer == LPSTR_TEXTCALLBACK || size <= 0)
        return;
    const int count = std::min(text.GetLength(), size - 1);
    std::copy(text.GetString(), text.GetString() + count, buffer);
    buffer[count] = 0;
}

// Measures with whatever font is selected in `dc`, so the DC has to come from MeasuringDC with the
// list's font for the width to match the painting.
int TextWidth(HDC dc, const CString& text)
{
    SIZE size;
    GetTextExtentPoint32(dc, text, text.GetLength(), &size);
    return size.cx;
}

// CLR_NONE and an empty rectangle draw nothing, so callers can pass a colour on without testing it
// first. The brush lives for this one call.
void FillSolid(HDC dc, const RECT& rect, COLORREF colour)
{
    if (colour == CLR_NONE || rect.IsEmpty())
        return;
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

// The size of the large icons: those of the normal image list, the system's without one.
SIZE LargeIconSize(HIMAGELIST images)
{
    SIZE size{GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)};
    if (images)
        ImageList_GetIconSize(images, &size.cx, &size.cy);
    return size;
}

// A memory DC that measures text in `font` (the system font when null); the caller deletes it.
HDC MeasuringDC(HFONT font)
{
    // The font is only selected, not owned: deleting the DC later leaves the font alive for its
    // owner.
    HDC dc = CreateCompatibleDC(nullptr);
    if (font)
        SelectObject(dc, font);
    return dc;
}

// The fields of an item record that only the first column carries, as far as its mask names them.
template <typename Item>
void CopyFirstColumnFields(const LVITEM& record, Item& item)
{
    // Fields outside the mask keep what the item had, which lets InsertItem fill a fresh item and
    // SetItem change an existing one through the same code. A negative indent becomes 0, so an
    // image cannot start left of its cell.
    if (record.mask & LVIF_IMAGE)
        item.image = record.iImage;
    if (record.mask & LVIF_PARAM)
        item.lParam = record.lParam;
    if (record.mask & LVIF_INDENT)
        item.indent = std::max(0, record.iIndent);
}

// A column's image and place in the order, as far as its mask names them.
void CopyImageAndOrder(const LVCOLUMN& column, HDITEM& record)
{
    // The bits are added to the record's mask with |=, so a caller must set its own mask before
    // this call; an assignment afterwards would lose the image and the order.
    if (column.mask & LVCF_IMAGE) {
        record.mask |= HDI_IMAGE;
        record.iImage = column.iImage;
    }
    if (column.mask & LVCF_ORDER) {
        record.mask |= HDI_ORDER;
        record.iOrder = column.iOrder;
    }
}

// Returns the paint DC on every way out, also when a notified owner destroyed the list.
struct PaintEnding {
    // The handle and the PAINTSTRUCT pointer are held here, so the ending reads nothing from the
    // list itself. The PAINTSTRUCT must be declared before this object: locals are destroyed in
    // reverse order, and EndPaint still needs it.
    HWND hwnd;
    PAINTSTRUCT* paint;
    ~PaintEnding() { EndPaint(hwnd, paint); }
};

}  // namespace

// The colours of one paint: the background (the parent's brush or our own), the text,
// and the text background (CLR_NONE: the background shows).
struct ListViewControl::Colours {
    // Null means that nothing is filled behind the items (CLR_NONE). The parent's brush is only
    // borrowed; `ownBrush` marks the one brush that was made for this paint and has to be deleted.
    HBRUSH background = nullptr;
    bool ownBrush = false;
    COLORREF text = 0;
    COLORREF textBack = CLR_NONE;
    COLORREF highlightBack = 0;
    COLORREF highlightText = 0;
    // Taken once at the start of the paint. It picks the highlight colours, decides whether a
    // selected item shows without LVS_SHOWSELALWAYS, and allows the focus rectangle.
    bool focused = false;

    ~Colours()
    {
        if (ownBrush)
            DeleteObject(background);
    }
};

// The label editor: a child "EDIT" window over the item's label, ended by Enter (keep),
// Escape (cancel) or the loss of the focus (keep).
class ListViewControl::Editor {
public:
    // The editor's place in the list is an index, so InsertItem and DeleteItem move `item` along
    // when rows before it come or go; otherwise the new text would land on a neighbour.
    HWND window;
    int item = -1;
};

// All that the list knows about its window, kept apart from the ListViewControl object and held by
// a shared pointer. When another ListViewControl takes the window over, S() makes both objects use
// one State, so items, columns and scroll position carry on.
struct ListViewControl::State {
    HeaderControl header;                // its items; an owner's object may serve its window
    HWND headerWindow;
    // With LVS_OWNERDATA there is still one entry per item, because selection and focus live in
    // it; SetItemCount sizes the vector.
    std::vector<Item> items;
    HIMAGELIST imageLists[3] = {nullptr, nullptr, nullptr};
    DWORD extendedStyle = 0;
    COLORREF bkColor = CLR_DEFAULT;      // CLR_DEFAULT: the parent's WM_CTLCOLORLISTBOX answer
    COLORREF textColor = CLR_DEFAULT;
    COLORREF textBkColor = CLR_DEFAULT;  // CLR_DEFAULT: the background colour
    int rowHeight = 16;                  // a report row, or a cell of the icon grid
    int iconWidth = 72;                  // a cell of the icon grid
    int headerHeight = 0;
    HFONT headerFont = nullptr;          // the font headerHeight was measured with
    // Counts lines, not items: in the icon view a line holds PerRow() items, so with 3 per line
    // and top 2 the first item in view is 6.
    int top = 0;                         // first line in view
    int scrollX = 0;                     // pixels scrolled to the right
    // A copy of what the LVIS_FOCUSED bits say, -1 when no item has the bit. ChangeState keeps
    // both in step; code that sets the bit directly would leave this index behind.
    int focus = -1;                      // the item with LVIS_FOCUSED
    int selectionMark = -1;
    // Layout changes the frame and moves the header, and both send messages that lead back to
    // Layout. The flag makes those inner calls return at once.
    bool inLayout = false;
    bool clickPending = false;           // the default stylus-down handling ran: NM_CLICK follows on release
    int clickItem = -1;
    int clickSubItem = 0;
    bool editOnRelease = false;
    DWORD lastDownTime = 0;
    POINT lastDownPoint;
    int lastDownItem = -1;
    // False until the first press and again after a double tap, so a third quick tap begins a new
    // pair and does not count as a second double tap.
    bool hasLastDown = false;
    CString search;                      // type-ahead text
    DWORD lastCharTime = 0;
    std::unique_ptr<Editor> editor;
};

// The state exists before the window does, so S() has something to return at every moment, also
// for calls made before creation.
ListViewControl::ListViewControl() : m_state(std::make_shared<State>()) {}

ListViewControl::~ListViewControl()
{
    // Called here and not left to the base class: once this destructor is done, virtual calls no
    // longer reach ListViewControl::WindowProc, whose WM_DESTROY case drops the label editor, and
    // m_state is gone as well.
    DestroyWindow();
}

// The way to the state for all methods. At the first call with a window it looks once whether this
// object displaced another ListViewControl on that window, and if so adopts that object's State.
// Calls before the window exists do not use up this one check, since m_hWnd is tested first.
ListViewControl::State& ListViewControl::S() const
{
    if (!m_stateChecked && m_hWnd) {
        m_stateChecked = true;
        ListViewControl* displaced = nullptr;
        {
            // The lock covers only the reading of the window record; the inner block ends before
            // the state pointer is changed, so the lock is held briefly.
            detail::Guard guard(detail::WindowLock());
            detail::WindowRecord* r = detail::Find(m_hWnd);
            // The record counts only while this object is the one serving the window; `displaced`
            // is then the object that served it before.
            if (r && r->object == this)
                displaced = dynamic_cast<ListViewControl*>(r->displaced);
        }
        if (displaced)
            m_state = displaced->m_state;
    }
    return *m_state;
}

HWND ListViewControl::GetHeaderWindow() const
{
    return S().headerWindow;
}

HeaderControl& ListViewControl::GetHeaderCtrl()
{
    return S().header;
}

int ListViewControl::GetItemCount() const
{
    return static_cast<int>(S().items.size());
}

int ListViewControl::GetRowHeight() const
{
    return S().rowHeight;
}

bool ListViewControl::FullRow() const
{
    return (S().extendedStyle & LVS_EX_FULLROWSELECT) != 0;
}

int ListViewControl::ColumnCount() const
{
    return S().header.GetItemCount();
}

// ---- geometry ----

bool ListViewControl::IconView() const
{
    // The one switch between the two layouts: any view type other than LVS_ICON is measured,
    // hit-tested and painted as report rows.
    return (GetStyle() & LVS_TYPEMASK) == LVS_ICON;
}

int ListViewControl::RowsTop() const
{
    return IconView() || (GetStyle() & LVS_NOCOLUMNHEADER) ? 0 : S().headerHeight;
}

// Whole lines only: with a client height of 120, a header of 20 and rows of 16 it is 100 / 16 = 6,
// and the 4 pixels left show part of a seventh line. The result is at least 1, also in a window
// too low for a row, so that paging still moves.
int ListViewControl::LinesPerPage() const
{
    const RECT client = GetClientRect();
    return std::max(1, (client.bottom - RowsTop()) / std::max(1, S().rowHeight));
}

int ListViewControl::CountPerPage() const
{
    return IconView() ? LinesPerPage() * PerRow() : LinesPerPage();
}

// At least 1, so LineOf, LineCount and IconCell can divide by it without a test. A client width of
// 240 with cells of 72 gives 3 columns and a free strip of 24 pixels at the right.
int ListViewControl::PerRow() const
{
    return IconView() ? std::max(1, GetClientRect().right / std::max(1, S().iconWidth)) : 1;
}

int ListViewControl::LineOf(int index) const
{
    return index / PerRow();
}

int ListViewControl::LineCount() const
{
    // Rounds up, so a line that is only partly filled counts too: 7 items with 3 per line give (7
    // + 2) / 3 = 3 lines, and no items give 0.
    const int perRow = PerRow();
    return (GetItemCount() + perRow - 1) / perRow;
}

RECT ListViewControl::IconCell(int index) const
{
    const int perRow = PerRow();
    const int left = (index % perRow) * S().iconWidth;
    const int top = (index / perRow - S().top) * S().rowHeight;
    return RECT{left, top, left + S().iconWidth, top + S().rowHeight};
}

// Client coordinates of the whole item, which may lie outside the window; the index is not
// checked. A report row is as wide as the columns together, not as the client, so it can end
// before or after the right edge of the window.
RECT ListViewControl::RowBounds(int index) const
{
    if (IconView())
        return IconCell(index);
    const int top = RowsTop() + (index - S().top) * S().rowHeight;
    return RECT{-S().scrollX, top, -S().scrollX + S().header.GetTotalWidth(), top + S().rowHeight};
}

// Takes top and bottom from the row and the sides from the header, whose left edges follow the
// display order. A negative left edge counts as 0, because GetItemRect asks for column 0 even when
// the header has no columns.
RECT ListViewControl::CellRect(int index, int column) const
{
    RECT cell = RowBounds(index);
    cell.left = -S().scrollX + std::max(0, S().header.GetItemLeft(column));
    cell.right = cell.left + S().header.GetItemWidth(column);
    return cell;
}

// The left edge of the item's image in column 0 (after its indent and state image);
// `stateLeft` receives the state image's left edge.
int ListViewControl::FirstColumnImageLeft(int index, int* stateLeft)
{
    // The parts stand one after the other: margin, indent, state image, small image. With a cell
    // at 0, an indent of 2 and both images 16 wide, the state image starts at 2 + 32 = 34 and the
    // result is 50. The indent is counted in small image widths, so without that image list it
    // shifts nothing. The index must be valid.
    int x = CellRect(index, 0).left + kIconMargin;
    int smallWidth = 0;
    if (S().imageLists[LVSIL_SMALL])
        ImageList_GetIconSize(S().imageLists[LVSIL_SMALL], &smallWidth, nullptr);
    if (!OwnerData())
        x += S().items[static_cast<size_t>(index)].indent * smallWidth;
    if (stateLeft)
        *stateLeft = x;
    if (S().imageLists[LVSIL_STATE]) {
        int stateWidth = 0;
        ImageList_GetIconSize(S().imageLists[LVSIL_STATE], &stateWidth, nullptr);
        x += stateWidth;
    }
    return x;
}

// The single source for where icon and label lie: painting, hit testing, column fitting and the
// label editor all ask here, so a change of the layout reaches them together. False, with `rect`
// untouched, for a null rectangle, a bad index or an unknown part.
bool ListViewControl::GetItemRect(int index, RECT* rect, int part)
{
    if (!rect || index < 0 || index >= GetItemCount())
        return false;
    if (IconView()) {
        // A cell of the grid: the image centred at its top, the label under it.
        const RECT cell = IconCell(index);
        const auto [cx, cy] = LargeIconSize(S().imageLists[LVSIL_NORMAL]);
        const RECT icon{cell.left + (cell.Width() - cx) / 2, cell.top + kIconMargin,
                        cell.left + (cell.Width() - cx) / 2 + cx, cell.top + kIconMargin + cy};
        const RECT label{cell.left, icon.bottom + kIconMargin, cell.right, cell.bottom};
        switch (part) {
        case LVIR_BOUNDS:
        case LVIR_SELECTBOUNDS: *rect = cell; return true;
        case LVIR_ICON: *rect = icon; return true;
        case LVIR_LABEL: *rect = label; return true;
        default: return false;
        }
    }
    const RECT bounds = RowBounds(index);
    const RECT first = CellRect(index, 0);
    const int imageLeft = FirstColumnImageLeft(index, nullptr);
    int imageWidth = 0;
    if (S().imageLists[LVSIL_SMALL])
        ImageList_GetIconSize(S().imageLists[LVSIL_SMALL], &imageWidth, nullptr);
    // Both parts are cut at the column's right edge. In a column of 100 with the image at 2 and 16
    // wide, the icon is 2..18 and the label 20..100; in a column of 10 the icon is 2..10 and the
    // label 10..10, which is empty. Without an image list the icon has no width.
    const RECT icon{imageLeft, bounds.top, std::min(first.right, imageLeft + imageWidth), bounds.bottom};
    const RECT label{std::min(first.right, icon.right + (imageWidth ? kIconMargin : 0)), bounds.top, first.right,
                     bounds.bottom};
    switch (part) {
    case LVIR_BOUNDS: *rect = bounds; return true;
    case LVIR_ICON: *rect = icon; return true;
    case LVIR_LABEL: *rect = label; return true;
    case LVIR_SELECTBOUNDS:
        *rect = FullRow() ? bounds : RECT{first.left, bounds.top, first.right, bounds.bottom};
        return true;
    default: return false;
    }
}

bool ListViewControl::GetSubItemRect(int index, int subItem, int part, RECT* rect)
{
    // Sub-item 0 is allowed even without any column, hence the max with 1: the item itself still
    // has a rectangle then.
    if (!rect || index < 0 || index >= GetItemCount() || subItem < 0 || subItem >= std::max(1, ColumnCount()))
        return false;
    // Sub-item 0 answers for the whole item, as the item rectangle does.
    if (subItem == 0)
        return GetItemRect(index, rect, part);
    const RECT cell = CellRect(index, subItem);
    switch (part) {
    case LVIR_BOUNDS:
    case LVIR_LABEL: *rect = cell; return true;
    case LVIR_ICON: {
        int width = 0;
        // The width stays 0 unless LVS_EX_SUBITEMIMAGES is set, the same condition under which
        // PaintCell asks for an image outside column 0.
        if (S().imageLists[LVSIL_SMALL] && (S().extendedStyle & LVS_EX_SUBITEMIMAGES))
            ImageList_GetIconSize(S().imageLists[LVSIL_SMALL], &width, nullptr);
        *rect = RECT{cell.left + kIconMargin, cell.top, std::min(cell.right, cell.left + kIconMargin + width), cell.bottom};
        return true;
    }
    default: return false;
    }
}

// Returns the item under info->pt, or -1, and tells in the flags which part was hit. `subItem`
// widens the search: without it and without full row selection only column 0 belongs to an item;
// with it every column does.
int ListViewControl::HitTest(LVHITTESTINFO* info, bool subItem)
{
    if (!info)
        return -1;
    const POINT p = info->pt;
    const RECT client = GetClientRect();
    info->flags = 0;
    info->iItem = -1;
    info->iSubItem = 0;
    // A point outside the client area can collect two of these flags, for instance above and to
    // the left at once. With any of them set no item is looked for, so the divisions below see
    // coordinates that are not negative.
    if (p.y < 0)
        info->flags |= LVHT_ABOVE;
    if (p.y >= client.bottom)
        info->flags |= LVHT_BELOW;
    if (p.x < 0)
        info->flags |= LVHT_TOLEFT;
    if (p.x >= client.right)
        info->flags |= LVHT_TORIGHT;
    if (info->flags)
        return -1;
    // Set in advance for all the returns of -1 that follow: header, empty space, and a column that
    // does not count as a hit.
    info->flags = LVHT_NOWHERE;
    if (p.y < RowsTop())
        return -1;
    if (IconView()) {
        const int column = p.x / std::max(1, S().iconWidth);
        const int index = (S().top + p.y / std::max(1, S().rowHeight)) * PerRow() + column;
        // The column test keeps the free strip at the right from hitting the next line. With 3
        // cells of 72 in a width of 240, x = 230 gives column 3, and the index alone would name
        // the first item of the line below.
        if (column >= PerRow() || index >= GetItemCount())
            return -1;
        RECT icon;
        GetItemRect(index, &icon, LVIR_ICON);
        // The rest of the cell counts as the label, including the space beside the image.
        info->flags = icon.Contains(p) ? LVHT_ONITEMICON : LVHT_ONITEMLABEL;
        info->iItem = index;
        return index;
    }
    const int row = S().top + (p.y - RowsTop()) / std::max(1, S().rowHeight);
    if (row >= GetItemCount())
        return -1;
    // The column under the point, walking the display order.
    const int x = p.x + S().scrollX;
    int column = -1;
    int left = 0;
    // The result is the column's own index, not its place on screen. With order 1, 0, widths 50
    // and 100 and scrollX 20, a point at x = 40 is 60 in the list: past the 50 of column 1, so in
    // column 0.
    for (int shown : S().header.GetOrder()) {
        const int width = S().header.GetItemWidth(shown);
        if (x >= left && x < left + width) {
            column = shown;
            break;
        }
        left += width;
    }
    if (column < 0)
        return -1;
    if (column == 0) {
        int stateLeft = 0;
        const int imageLeft = FirstColumnImageLeft(row, &stateLeft);
        RECT icon;
        GetItemRect(row, &icon, LVIR_ICON);
        // The state image comes first, and only if such a list is set. Whatever is neither state
        // image nor icon in column 0, the indent too, counts as the label.
        if (S().imageLists[LVSIL_STATE] && p.x >= stateLeft && p.x < imageLeft)
            info->flags = LVHT_ONITEMSTATEICON;
        else if (p.x >= icon.left && p.x < icon.right)
            info->flags = LVHT_ONITEMICON;
        else
            info->flags = LVHT_ONITEMLABEL;
    } else if (FullRow() || subItem) {
        info->flags = LVHT_ONITEMLABEL;
    } else {
        return -1;
    }
    info->iItem = row;
    info->iSubItem = column;
    return row;
}

// ---- layout and scrolling ----

void ListViewControl::MeasureRows()
{
    // Works out the height of a line, and in the icon view also the width of a cell, from the font
    // and the image lists. It has to run after a change of font, image list or style. Layout is
    // called from here only when a measure really changed, so callers that need it in any case
    // call it themselves.
    HDC dc = MeasuringDC(GetFont());
    TEXTMETRIC metrics;
    GetTextMetrics(dc, &metrics);
    DeleteDC(dc);
    if (IconView()) {
        // Grid cells: the image over two lines of label.
        const auto [cx, cy] = LargeIconSize(S().imageLists[LVSIL_NORMAL]);
        // An image of 32 gives a cell 72 wide: 2 * 32 + 8 is larger than 32 + 8. With text 13 high
        // the cell is 32 + 6 + 26 + 2 = 66 high, and PaintIconItem has 28 pixels left for the two
        // lines of 13.
        const int width = std::max(cx + 4 * kIconMargin, 2 * cx + 8);
        const int height = cy + 3 * kIconMargin + 2 * metrics.tmHeight + 2;
        if (width != S().iconWidth || height != S().rowHeight) {
            S().iconWidth = width;
            S().rowHeight = height;
            Layout();
            Invalidate(TRUE);
        }
        return;
    }
    // Text 13 high gives 17; a small image of 16 asks for 18 and wins. The state images take part
    // as well, so neither kind is cut by the row.
    int height = metrics.tmHeight + 4;
    for (HIMAGELIST list : {S().imageLists[LVSIL_SMALL], S().imageLists[LVSIL_STATE]}) {
        int cy = 0;
        if (list && ImageList_GetIconSize(list, nullptr, &cy))
            height = std::max(height, cy + 2);
    }
    // The parent finds the measured height in the structure and may change it. An answer of 0
    // keeps the measured one, so the row height cannot become 0 this way.
    if (GetStyle() & LVS_OWNERDRAWFIXED) {
        MEASUREITEMSTRUCT measure;
        measure.CtlType = ODT_LISTVIEW;
        measure.CtlID = static_cast<UINT>(GetDlgCtrlID());
        measure.itemHeight = static_cast<UINT>(height);
        ::ui::SendMessage(GetParent(), WM_MEASUREITEM, measure.CtlID, reinterpret_cast<LPARAM>(&measure));
        // The parent's code ran during the message and may have destroyed the list; nothing of the
        // window may be used then.
        if (!IsWindow(m_hWnd))
            return;
        if (measure.itemHeight > 0)
            height = static_cast<int>(measure.itemHeight);
    }
    // The test also ends a circle: Layout can change the frame, which brings WM_WINDOWPOSCHANGED,
    // and that measures owner-drawn rows again. With the same height the second round stops here.
    if (height != S().rowHeight) {
        S().rowHeight = height;
        Layout();
        Invalidate(TRUE);
    }
}

// Decides which scroll bars show, pulls the scroll positions back into range and hands range, page
// and position to the bars. Layout calls it before it reads the client area, because a bar that
// comes or goes changes that area.
void ListViewControl::UpdateScrollBars()
{
    const int total = IconView() ? 0 : S().header.GetTotalWidth();
    // One bar takes room from the other. If the rows need a vertical bar, the client gets narrower
    // and the columns may no longer fit, which asks for the horizontal bar in the second pass;
    // that one lowers the page again. The loop ends once the style is as wanted, after three
    // passes at the latest.
    for (int pass = 0; pass < 3; ++pass) {
        const int count = LineCount();
        const DWORD style = GetStyle();
        const RECT client = GetClientRect();
        const int perPage = LinesPerPage();
        DWORD wanted = style & ~(WS_VSCROLL | WS_HSCROLL);
        // With LVS_NOSCROLL both bits stay cleared, so a bar that was there goes away.
        if (!(style & LVS_NOSCROLL)) {
            if (count > perPage)
                wanted |= WS_VSCROLL;
            if (total > client.right)
                wanted |= WS_HSCROLL;
        }
        if (wanted == style)
            break;
        SetWindowLong(m_hWnd, GWL_STYLE, static_cast<intptr_t>(wanted));
        // SWP_FRAMECHANGED has the frame worked out anew. Without it the style bits would change
        // but the next pass would still read the old client area.
        SetWindowPos(m_hWnd, HWND(), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
    const RECT client = GetClientRect();
    const int count = LineCount();
    const int perPage = LinesPerPage();
    // After items or columns went, or the window grew, the old position can lie beyond the end.
    // With 10 lines and 6 per page top is at most 4; when all lines fit it is 0.
    const int top = std::clamp(S().top, 0, std::max(0, count - perPage));
    const int x = std::clamp(S().scrollX, 0, std::max(0, total - client.right));
    if (top != S().top || x != S().scrollX) {
        S().top = top;
        S().scrollX = x;
        Invalidate(TRUE);
    }
    SCROLLINFO vertical;
    vertical.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    // nMax is the last line itself, not the count. With 10 lines and a page of 6 the bar's last
    // position is 9 - 6 + 1 = 4, the same limit that ScrollTo uses, so thumb and list reach the
    // end together.
    vertical.nMax = std::max(0, count - 1);
    vertical.nPage = static_cast<UINT>(perPage);
    vertical.nPos = S().top;
    SetScrollInfo(m_hWnd, SB_VERT, &vertical, TRUE);
    SCROLLINFO horizontal;
    horizontal.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    horizontal.nMax = std::max(0, total - 1);
    horizontal.nPage = static_cast<UINT>(std::max(0, client.right));
    horizontal.nPos = S().scrollX;
    SetScrollInfo(m_hWnd, SB_HORZ, &horizontal, TRUE);
}

// Brings scroll bars and header in line with the present items, columns, font and client size.
// Whoever changes one of these calls it. It repaints the list only if the scroll position had to
// move, so other changes need their own Invalidate.
void ListViewControl::Layout()
{
    if (S().inLayout || !IsWindow(m_hWnd))
        return;
    S().inLayout = true;
    const bool showHeader = !IconView() && !(GetStyle() & LVS_NOCOLUMNHEADER);
    const auto headerFont = reinterpret_cast<HFONT>(::ui::SendMessage(S().headerWindow, WM_GETFONT, 0, 0));
    // The header's height is measured again only for another font, or when it was never measured.
    if (headerFont != S().headerFont || S().headerHeight == 0) {
        S().headerFont = headerFont;
        S().headerHeight = HeaderControl::GetIdealHeight(headerFont);
    }
    // Has to come before the client area is read: the bars change its size, and the header's width
    // depends on it.
    UpdateScrollBars();
    const RECT client = GetClientRect();
    // The header starts at -scrollX, which makes it scroll with the columns, and reaches at least
    // to the right edge. With a client width of 240, scrollX 30 and columns of 400 it lies from
    // -30 to 370; with columns of 150 and no scrolling, from 0 to 240.
    const RECT wanted{-S().scrollX, 0, -S().scrollX + std::max(client.right + S().scrollX, S().header.GetTotalWidth()),
                      showHeader ? S().headerHeight : 0};
    RECT current{};
    ::ui::GetWindowRect(S().headerWindow, &current);
    // GetWindowRect answers in screen coordinates, while `wanted` is in those of the list, so they
    // can be compared only after the mapping.
    MapWindowPoints(HWND(), m_hWnd, &current);
    if (!(current == wanted))
        ::ui::MoveWindow(S().headerWindow, wanted.left, wanted.top, wanted.Width(), wanted.Height(), TRUE);
    // SW_SHOWNA shows the header without activating it, so the focus stays where it is.
    if (showHeader != ((GetWindowLong(S().headerWindow, GWL_STYLE) & WS_VISIBLE) != 0))
        ::ui::ShowWindow(S().headerWindow, showHeader ? SW_SHOWNA : SW_HIDE);
    S().inLayout = false;
}

// Scroll bars, wheel, keys and EnsureVisible all end here. Both positions are clamped, so callers
// may pass values beyond the ends, such as top - page or the line count. `top` is a line, `x` is
// in pixels.
void ListViewControl::ScrollTo(int top, int x)
{
    const RECT client = GetClientRect();
    top = std::clamp(top, 0, std::max(0, LineCount() - LinesPerPage()));
    x = IconView() ? 0 : std::clamp(x, 0, std::max(0, S().header.GetTotalWidth() - client.right));
    // The distance the pixels move, opposite to the change of position: from top 5 to 3 with rows
    // of 16 the content moves down by 32.
    const int dy = (S().top - top) * S().rowHeight;
    const int dx = S().scrollX - x;
    if (dx == 0 && dy == 0)
        return;
    // The new positions are stored before the pixels move, so that the uncovered rows are painted
    // at their new places.
    S().top = top;
    S().scrollX = x;
    const RECT area{0, RowsTop(), client.right, client.bottom};
    // A shift as large as the rows area leaves no pixel that could be used again, so the whole
    // area is painted instead. The area starts below the header, which is a window of its own and
    // does not move with the rows.
    if (std::abs(dy) < area.Height() && std::abs(dx) < area.Width())
        ScrollWindowEx(m_hWnd, dx, dy, &area, &area, nullptr, SW_INVALIDATE | SW_ERASE);
    else
        InvalidateRect(m_hWnd, &area, TRUE);
    SetScrollPos(m_hWnd, SB_VERT, S().top, TRUE);
    SetScrollPos(m_hWnd, SB_HORZ, S().scrollX, TRUE);
    // Only a horizontal move concerns the header; Layout puts it at the new -scrollX.
    if (dx != 0)
        Layout();
}

// Scrolls as little as needed: a line above the view becomes the first, a line below it the last
// whole one. The result tells whether the index is valid, not whether anything moved.
bool ListViewControl::EnsureVisible(int index, bool partialOk)
{
    if (index < 0 || index >= GetItemCount())
        return false;
    const int line = LineOf(index);
    const int perPage = LinesPerPage();
    if (line < S().top) {
        ScrollTo(line, S().scrollX);
    } else if (line >= S().top + perPage) {
        const RECT client = GetClientRect();
        // The line just after the whole ones is partly seen when pixels remain under them. With 6
        // rows of 16 below a header of 20 the rows end at 116; in a client of 120 four pixels of
        // the next line show, and `partialOk` accepts that.
        const bool partlyShown = line == S().top + perPage && RowsTop() + perPage * S().rowHeight < client.bottom;
        if (!(partialOk && partlyShown))
            ScrollTo(line - perPage + 1, S().scrollX);
    }
    return true;
}

// Takes both ends inclusive and in range or not; an empty range does nothing. Whole lines are
// invalidated over the full client width, so in the icon view the neighbours on the same line are
// painted too.
void ListViewControl::InvalidateItems(int first, int last)
{
    // By lines: a line is a row of the report, or a row of the icon grid.
    first = std::max(first, 0);
    last = std::min(last, GetItemCount() - 1);
    if (first > last)
        return;
    const int firstLine = std::max(LineOf(first), S().top);
    // One line more than a page is allowed, because the line cut off at the bottom edge is visible
    // as well.
    const int lastLine = std::min(LineOf(last), S().top + LinesPerPage());
    if (firstLine > lastLine)
        return;
    const RECT client = GetClientRect();
    const RECT area{0, RowsTop() + (firstLine - S().top) * S().rowHeight, client.right,
                    RowsTop() + (lastLine - S().top + 1) * S().rowHeight};
    InvalidateRect(m_hWnd, &area, TRUE);
}

void ListViewControl::InvalidateItem(int index)
{
    InvalidateItems(index, index);
}

// `thumb` matters only for the two thumb requests. Targets are not checked here, since ScrollTo
// clamps them: SB_BOTTOM passes the line count and lands on the last full page. Requests without a
// case, such as the end of scrolling, change nothing.
void ListViewControl::OnScroll(int bar, int request, int thumb)
{
    if (bar == SB_VERT) {
        const int page = LinesPerPage();
        int top = S().top;
        switch (request) {
        case SB_LINEUP: --top; break;
        case SB_LINEDOWN: ++top; break;
        case SB_PAGEUP: top -= page; break;
        case SB_PAGEDOWN: top += page; break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: top = thumb; break;
        case SB_TOP: top = 0; break;
        case SB_BOTTOM: top = LineCount(); break;
        default: return;
        }
        ScrollTo(top, S().scrollX);
        return;
    }
    const int page = std::max(1, GetClientRect().right);
    int x = S().scrollX;
    switch (request) {
    case SB_LINELEFT: x -= kHorizontalStep; break;
    case SB_LINERIGHT: x += kHorizontalStep; break;
    case SB_PAGELEFT: x -= page; break;
    case SB_PAGERIGHT: x += page; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: x = thumb; break;
    case SB_LEFT: x = 0; break;
    case SB_RIGHT: x = S().header.GetTotalWidth(); break;
    default: return;
    }
    ScrollTo(S().top, x);
}

// ---- items ----

CString ListViewControl::ItemText(int index, int subItem, int* image)
{
    // Gives a stored text directly and asks the parent with LVN_GETDISPINFO for the rest: owner
    // data, callback texts and callback images. In that case the parent's code runs, so a caller
    // must test window and index again before it touches the item. `image` may be null when none
    // is wanted; otherwise -1 means no image.
    if (image)
        *image = -1;
    if (index < 0 || index >= GetItemCount())
        return CString();
    const bool wantImage = image != nullptr;
    {
        // The reference lives only in this block. The parent may add or remove items while it
        // answers, and a vector that grows would leave the reference pointing at freed memory.
        const Item& item = S().items[static_cast<size_t>(index)];
        const bool textCallback = subItem < kMaxSubItems && ((item.callbackTexts >> subItem) & 1u);
        const bool imageCallback = wantImage && item.image == I_IMAGECALLBACK;
        if (!OwnerData() && !textCallback && !imageCallback) {
            if (image)
                *image = item.image;
            return static_cast<size_t>(subItem) < item.texts.size() ? item.texts[static_cast<size_t>(subItem)]
                                                                     : CString();
        }
    }
    // Empty text and image -1 stand ready, so a parent that answers nothing yields an empty text
    // and no image.
    char16_t buffer[kDisplayTextSize] = {};
    NMLVDISPINFO request;
    request.item.mask = LVIF_TEXT | (wantImage ? LVIF_IMAGE : 0);
    request.item.iItem = index;
    request.item.iSubItem = subItem;
    request.item.pszText = buffer;
    request.item.cchTextMax = kDisplayTextSize;
    request.item.iImage = -1;
    request.item.state = S().items[static_cast<size_t>(index)].state;
    request.item.lParam = S().items[static_cast<size_t>(index)].lParam;
    SendNotify(m_hWnd, LVN_GETDISPINFO, &request.hdr);
    if (image)
        *image = request.item.iImage;
    // The parent may point the text at a buffer of its own.
    const char16_t* text = request.item.pszText;
    if (!text || text == LPSTR_TEXTCALLBACK)
        return CString();
    // The text is copied while it can still be read: it lies either in the local buffer, up to its
    // terminator, or in memory of the parent.
    CString result = text == buffer ? CString(buffer, static_cast<int>(std::char_traits<char16_t>::length(buffer)))
                                    : CString(text);
    // LVIF_DI_SETITEM asks the list to keep the text: it is stored and the callback bit goes, so
    // the parent is not asked for it again. The image is not kept. The index is tested again
    // because the notification may have removed items.
    if ((request.item.mask & LVIF_DI_SETITEM) && !OwnerData() && index < GetItemCount()) {
        Item& item = S().items[static_cast<size_t>(index)];
        if (static_cast<size_t>(subItem) >= item.texts.size())
            item.texts.resize(static_cast<size_t>(subItem) + 1);
        item.texts[static_cast<size_t>(subItem)] = result;
        if (subItem < kMaxSubItems)
            item.callbackTexts &= ~(1u << subItem);
    }
    return result;
}

// The item goes into the vector first, then the parent hears of it, then the states are applied,
// so each notification finds the item in place. Returns the real index, or -1 for owner data,
// whose length SetItemCount sets, for a sub-item, and when the parent destroyed the list.
int ListViewControl::InsertItem(const LVITEM& record)
{
    if (OwnerData() || record.iSubItem != 0 || record.iItem < 0)
        return -1;
    // An index beyond the end appends: 9 in a list of 4 becomes 4.
    const int index = std::min(record.iItem, GetItemCount());
    Item item;
    if (record.mask & LVIF_TEXT) {
        // Bit 0 marks the text of sub-item 0 as asked from the parent; `texts` stays empty then.
        if (record.pszText == LPSTR_TEXTCALLBACK)
            item.callbackTexts = 1;
        else
            item.texts.push_back(CString(record.pszText));
    }
    CopyFirstColumnFields(record, item);
    S().items.insert(S().items.begin() + index, std::move(item));
    // These are indices, so whatever stood at or behind the new place moves on by one: the focus
    // at 3 becomes 4 when an item comes in at 2. A value of -1 stays, as `index` is never
    // negative.
    if (S().focus >= index)
        ++S().focus;
    if (S().selectionMark >= index)
        ++S().selectionMark;
    if (S().editor && S().editor->item >= index)
        ++S().editor->item;
    const HWND self = m_hWnd;
    NMLISTVIEW notice;
    notice.iItem = index;
    notice.lParam = record.lParam;
    SendNotify(m_hWnd, LVN_INSERTITEM, &notice.hdr);
    if (!IsWindow(self))
        return -1;
    Layout();
    InvalidateItems(index, GetItemCount() - 1);
    // The states do not go straight into the item but through ChangeState, which notifies the
    // parent and takes selection or focus from the others where only one may have it.
    if ((record.mask & LVIF_STATE) && (record.state & record.stateMask))
        ChangeState(index, record.state, record.stateMask);
    return index;
}

// Stores what the mask names and repaints the item. For owner data nothing is stored except
// states; the repaint makes the list ask the parent again. If the parent refuses the state the
// result is false, though texts and the other fields have been changed by then.
bool ListViewControl::SetItem(const LVITEM& record)
{
    const int index = record.iItem;
    const int subItem = record.iSubItem;
    if (index < 0 || index >= GetItemCount() || subItem < 0 || subItem >= std::max(1, ColumnCount()))
        return false;
    if (!OwnerData()) {
        Item& item = S().items[static_cast<size_t>(index)];
        if (record.mask & LVIF_TEXT) {
            if (static_cast<size_t>(subItem) >= item.texts.size())
                item.texts.resize(static_cast<size_t>(subItem) + 1);
            // A callback text drops the stored one and sets the bit; a plain text clears the bit,
            // or ItemText would go on asking the parent and never show it.
            const bool callback = record.pszText == LPSTR_TEXTCALLBACK;
            item.texts[static_cast<size_t>(subItem)] = callback ? CString() : CString(record.pszText);
            if (subItem < kMaxSubItems) {
                if (callback)
                    item.callbackTexts |= 1u << subItem;
                else
                    item.callbackTexts &= ~(1u << subItem);
            }
        }
        if (subItem == 0)
            CopyFirstColumnFields(record, item);
    }
    InvalidateItem(index);
    if ((record.mask & LVIF_STATE) && subItem == 0)
        return ChangeState(index, record.state, record.stateMask);
    return true;
}

bool ListViewControl::GetItem(LVITEM* record)
{
    if (!record || record->iItem < 0 || record->iItem >= GetItemCount() || record->iSubItem < 0)
        return false;
    const int index = record->iItem;
    // Text and image come from one call, so the parent is asked at most once for both. The image
    // is requested only if the mask names it.
    if (record->mask & (LVIF_TEXT | LVIF_IMAGE)) {
        int image = -1;
        const CString text = ItemText(index, record->iSubItem, (record->mask & LVIF_IMAGE) ? &image : nullptr);
        if (record->mask & LVIF_TEXT)
            CopyText(text, record->pszText, record->cchTextMax);
        if (record->mask & LVIF_IMAGE)
            record->iImage = image;
    }
    // ItemText may have let the parent run and remove items, so the index is tested again before
    // the reference is taken.
    if (index >= GetItemCount())
        return false;
    const Item& item = S().items[static_cast<size_t>(index)];
    if (record->mask & LVIF_STATE)
        record->state = item.state & record->stateMask;
    if (record->mask & LVIF_PARAM)
        record->lParam = item.lParam;
    if (record->mask & LVIF_INDENT)
        record->iIndent = item.indent;
    return true;
}

// The parent is told before the item goes, while its lParam can still be used to free what belongs
// to it. Owner data has nothing to free and sends no notice.
bool ListViewControl::DeleteItem(int index)
{
    if (index < 0 || index >= GetItemCount())
        return false;
    const HWND self = m_hWnd;
    if (!OwnerData()) {
        NMLISTVIEW notice;
        notice.iItem = index;
        notice.lParam = S().items[static_cast<size_t>(index)].lParam;
        SendNotify(m_hWnd, LVN_DELETEITEM, &notice.hdr);
        // The parent may have destroyed the list or removed items in its answer; erasing at a
        // stale index would be undefined.
        if (!IsWindow(self) || index >= GetItemCount())
            return false;
    }
    S().items.erase(S().items.begin() + index);
    // Focus and mark follow their items: with item 3 gone, 5 becomes 4, and a value of 3 itself
    // becomes -1.
    for (int* mark : {&S().focus, &S().selectionMark}) {
        if (*mark == index)
            *mark = -1;
        else if (*mark > index)
            --*mark;
    }
    // The edit is cancelled, not kept: another item may stand at this index by now and must not
    // receive the text.
    if (S().editor && S().editor->item == index)
        EndLabelEdit(true);
    else if (S().editor && S().editor->item > index)
        --S().editor->item;
    Layout();
    InvalidateItems(index, GetItemCount());
    return true;
}

bool ListViewControl::DeleteAllItems()
{
    const HWND self = m_hWnd;
    // The editor goes first, while its item still exists, and its text is dropped.
    if (S().editor)
        EndLabelEdit(true);
    if (!OwnerData()) {
        NMLISTVIEW notice;
        // A nonzero answer means that the parent needs no notice per item. Otherwise it gets
        // LVN_DELETEITEM for each one, all sent before the vector is cleared.
        const bool spareEach = SendNotify(m_hWnd, LVN_DELETEALLITEMS, &notice.hdr) != 0;
        if (!IsWindow(self))
            return false;
        if (!spareEach) {
            // The count is read again in every round, since the parent may change the list from
            // inside a notification.
            for (int index = 0; index < GetItemCount(); ++index) {
                NMLISTVIEW each;
                each.iItem = index;
                each.lParam = S().items[static_cast<size_t>(index)].lParam;
                SendNotify(m_hWnd, LVN_DELETEITEM, &each.hdr);
                if (!IsWindow(self))
                    return false;
            }
        }
    }
    S().items.clear();
    S().focus = S().selectionMark = -1;
    S().top = 0;
    Layout();
    Invalidate(TRUE);
    return true;
}

// Only for owner data, where the parent holds the items and the list has just their number. States
// of items that remain are kept; focus and mark beyond the new end are dropped.
void ListViewControl::SetItemCount(int count, LPARAM flags)
{
    if (!OwnerData() || count < 0)
        return;
    const int previous = GetItemCount();
    S().items.resize(static_cast<size_t>(count));
    if (S().focus >= count)
        S().focus = -1;
    if (S().selectionMark >= count)
        S().selectionMark = -1;
    // The top line stays (LVSICF_NOSCROLL) unless fewer lines than a page remain below it.
    Layout();
    // Only the items between the two counts are repainted: growing from 10 to 15 touches 10 to 14,
    // and rows already shown do not flicker.
    if (flags & LVSICF_NOINVALIDATEALL)
        InvalidateItems(std::min(previous, count), std::max(previous, count));
    else
        Invalidate(TRUE);
}

// ---- states and selection ----

bool ListViewControl::ChangeState(int index, UINT state, UINT mask)
{
    // Every change of a single item's state comes through here. The order is: ask the parent, take
    // selection or focus from other items, store, repaint, report. False means a bad index, a
    // refusal or a destroyed list.
    if (index < 0 || index >= GetItemCount())
        return false;
    const HWND self = m_hWnd;
    const UINT old = S().items[static_cast<size_t>(index)].state;
    // Bits in the mask come from `state`, the others stay. With old 3, state 0 and mask 2 the
    // result is 1. If nothing changes the call succeeds without any notification.
    const UINT next = (old & ~mask) | (state & mask);
    if (next == old)
        return true;
    NMLISTVIEW notice;
    notice.iItem = index;
    notice.uNewState = next;
    notice.uOldState = old;
    notice.uChanged = LVIF_STATE;
    notice.lParam = S().items[static_cast<size_t>(index)].lParam;
    // A nonzero answer to LVN_ITEMCHANGING refuses the change. The parent gets a copy, so whatever
    // it writes there does not show up in LVN_ITEMCHANGED later. Owner data is not asked.
    if (!OwnerData()) {
        NMLISTVIEW asking = notice;
        if (SendNotify(m_hWnd, LVN_ITEMCHANGING, &asking.hdr) != 0 || !IsWindow(self))
            return false;
        if (index >= GetItemCount())
            return false;
    }
    // One selected item under LVS_SINGLESEL, one focused item always.
    if ((next & LVIS_SELECTED) && !(old & LVIS_SELECTED) && (GetStyle() & LVS_SINGLESEL)) {
        // The old selection is cleared through this same method, so each item that loses it is
        // reported and may refuse; a refusal leaves the new item unselected. The inner calls only
        // clear bits and so do not enter this branch again.
        for (int other = GetNextItem(-1, LVNI_SELECTED); other >= 0; other = GetNextItem(other, LVNI_SELECTED)) {
            if (other != index && !ChangeState(other, 0, LVIS_SELECTED))
                return false;
            if (!IsWindow(self) || index >= GetItemCount())
                return false;
        }
    }
    // The item with the focus gives it up before the new one takes it, so two items never carry
    // the bit together. The inner call sets S().focus to -1, and the lines below set the new
    // index.
    if ((next & LVIS_FOCUSED) && !(old & LVIS_FOCUSED) && S().focus >= 0 && S().focus != index) {
        if (!ChangeState(S().focus, 0, LVIS_FOCUSED) || !IsWindow(self) || index >= GetItemCount())
            return false;
    }
    S().items[static_cast<size_t>(index)].state = next;
    if (next & LVIS_FOCUSED)
        S().focus = index;
    else if (S().focus == index)
        S().focus = -1;
    InvalidateItem(index);
    SendNotify(m_hWnd, LVN_ITEMCHANGED, &notice.hdr);
    // The last notification may have destroyed the list; the result tells the caller whether it
    // may go on.
    return IsWindow(self) != FALSE;
}

// Index -1 stands for all items, any other negative index fails.
bool ListViewControl::SetItemState(int index, UINT state, UINT mask)
{
    if (index >= 0)
        return ChangeState(index, state, mask);
    if (index != -1)
        return false;
    // One item at most holds the focus: every item can lose it, none can take it here.
    if (state & LVIS_FOCUSED)
        mask &= ~LVIS_FOCUSED;
    if (OwnerData()) {
        // Owner data: every item at once, with one notification for item -1.
        for (Item& item : S().items)
            item.state = (item.state & ~mask) | (state & mask);
        // The focus bit is still in the mask only when the call clears it, so no item has the
        // focus afterwards.
        if (mask & LVIS_FOCUSED)
            S().focus = -1;
        Invalidate(TRUE);
        NMLISTVIEW notice;
        notice.iItem = -1;
        notice.uNewState = state & mask;
        notice.uChanged = LVIF_STATE;
        SendNotify(m_hWnd, LVN_ITEMCHANGED, &notice.hdr);
        return true;
    }
    const HWND self = m_hWnd;
    bool all = true;
    for (int i = 0; i < GetItemCount(); ++i) {
        // ChangeState stands before the && on purpose: the other way round the first refusal would
        // keep the remaining items from being tried.
        all = ChangeState(i, state, mask) && all;
        if (!IsWindow(self))
            return false;
    }
    return all;
}

// Clears the selection of all other items, then gives `index` selection, focus and mark. With a
// negative index it only clears; focus and mark stay where they are, so the keys continue from the
// same place after a tap on empty space.
void ListViewControl::SelectOnly(int index)
{
    const HWND self = m_hWnd;
    for (int other = GetNextItem(-1, LVNI_SELECTED); other >= 0; other = GetNextItem(other, LVNI_SELECTED)) {
        if (other == index)
            continue;
        // The focus leaves with the selection when another item takes both.
        const UINT mask = LVIS_SELECTED | (index >= 0 && other == S().focus ? LVIS_FOCUSED : 0);
        ChangeState(other, 0, mask);
        if (!IsWindow(self))
            return;
    }
    if (index >= 0) {
        ChangeState(index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        if (IsWindow(self))
            S().selectionMark = index;
    }
}

// Returns the next item after `start` that has all the wanted states, -1 when there is none;
// `start` itself is never returned, so -1 begins at the first item and each result can be passed
// in again. Without state flags every item matches. The LVNI_* state bits have the values of the
// LVIS_* ones and are compared directly.
int ListViewControl::GetNextItem(int start, UINT flags) const
{
    const int count = GetItemCount();
    const UINT wanted = flags & (LVNI_FOCUSED | LVNI_SELECTED | LVNI_CUT | LVNI_DROPHILITED);
    const auto matches = [&](int i) { return (S().items[static_cast<size_t>(i)].state & wanted) == wanted; };
    if (flags & (LVNI_ABOVE | LVNI_BELOW)) {
        // Above and below go by index, one item at a time, in the icon view too.
        const int step = (flags & LVNI_ABOVE) ? -1 : 1;
        for (int i = start + step; i >= 0 && i < count; i += step)
            if (matches(i))
                return i;
        return -1;
    }
    // There is one focused item at most and its index is known, so no search is needed.
    if (wanted == LVNI_FOCUSED)
        return S().focus > start ? S().focus : -1;
    for (int i = std::max(0, start + 1); i < count; ++i)
        if (matches(i))
            return i;
    return -1;
}

int ListViewControl::FindItem(int start, const LVFINDINFO& info)
{
    const int count = GetItemCount();
    if (count == 0)
        return -1;
    // The search begins after `start`, and at the first item when `start` is negative or the last
    // one: in a list of 5, start 4 gives 0.
    const int first = start < 0 || start + 1 >= count ? 0 : start + 1;
    if (OwnerData()) {
        // Only the parent knows the texts. Its answer is passed on unchecked, so a caller has to
        // test the range, as OnChar does.
        NMLVFINDITEM request;
        request.iStart = first;
        request.lvfi = info;
        return static_cast<int>(SendNotify(m_hWnd, LVN_ODFINDITEM, &request.hdr));
    }
    const CString wanted(info.psz);
    // Looks at each item once at most. With 5 items and first = 3 the order is 3, 4 and then, only
    // with LVFI_WRAP, 0, 1, 2.
    for (int step = 0; step < count; ++step) {
        const int i = first + step;
        if (i >= count && !(info.flags & LVFI_WRAP))
            break;
        const int index = i % count;
        // A search by lParam takes precedence; the text flags are not looked at then.
        if (info.flags & LVFI_PARAM) {
            if (S().items[static_cast<size_t>(index)].lParam == info.lParam)
                return index;
        } else if (info.flags & (LVFI_STRING | LVFI_PARTIAL)) {
            CString text = ItemText(index, 0);
            // Cut to the length of the wanted text, the comparison of whole texts becomes one of
            // beginnings: "Banana" becomes "Ba" and equals "ba". An empty wanted text finds
            // nothing.
            if (info.flags & LVFI_PARTIAL)
                text = text.Left(wanted.GetLength());
            if (!wanted.IsEmpty() && text.CompareNoCase(wanted) == 0)
                return index;
        }
    }
    return -1;
}

// ---- columns ----

int ListViewControl::InsertColumn(int index, const LVCOLUMN& column)
{
    if (index < 0)
        return -1;
    index = std::min(index, ColumnCount());
    // HDF_STRING is added because the header needs it to show the text; GetColumn takes it out
    // again, so owners of the list see only their own format bits.
    HDITEM record;
    record.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
    record.pszText = (column.mask & LVCF_TEXT) ? column.pszText : nullptr;
    record.cxy = (column.mask & LVCF_WIDTH) ? column.cx : 0;
    record.fmt = ((column.mask & LVCF_FMT) ? column.fmt : LVCFMT_LEFT) | HDF_STRING;
    CopyImageAndOrder(column, record);
    const int inserted = static_cast<int>(::ui::SendMessage(S().headerWindow, HDM_INSERTITEM, static_cast<WPARAM>(index),
                                                               reinterpret_cast<LPARAM>(&record)));
    if (inserted < 0)
        return -1;
    // Sub-items follow their columns: the texts after the new column move one place on.
    if (inserted < ColumnCount() - 1) {
        // A row with texts A, B and a new column 1 becomes A, empty, B. Rows whose texts end
        // before the new column have nothing to move. The column count already includes the new
        // column, so a column added at the end skips this.
        for (Item& item : S().items)
            if (static_cast<size_t>(inserted) < item.texts.size())
                item.texts.insert(item.texts.begin() + inserted, CString());
    }
    Layout();
    Invalidate(TRUE);
    return inserted;
}

bool ListViewControl::SetColumn(int index, const LVCOLUMN& column)
{
    // Only what the caller's mask names goes to the header; the rest of the column stays as it is.
    HDITEM record;
    if (column.mask & LVCF_TEXT) {
        record.mask |= HDI_TEXT;
        record.pszText = column.pszText;
    }
    if (column.mask & LVCF_WIDTH) {
        record.mask |= HDI_WIDTH;
        record.cxy = column.cx;
    }
    if (column.mask & LVCF_FMT) {
        record.mask |= HDI_FORMAT;
        record.fmt = column.fmt | HDF_STRING;
    }
    CopyImageAndOrder(column, record);
    const bool done = ::ui::SendMessage(S().headerWindow, HDM_SETITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&record)) != 0;
    // The header reports the change while the message runs, and the parent sees that report, so
    // the list may be gone afterwards.
    if (done && IsWindow(m_hWnd)) {
        Layout();
        Invalidate(TRUE);
    }
    return done;
}

bool ListViewControl::GetColumn(int index, LVCOLUMN* column)
{
    if (!column || index < 0 || index >= ColumnCount())
        return false;
    HDITEM record;
    // The header is asked for all fields at once, and the caller's mask decides what is copied
    // out. A text size of 0 goes along when no text was wanted, as the caller's text pointer may
    // be unset then.
    record.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT | HDI_IMAGE | HDI_ORDER;
    record.pszText = column->pszText;
    record.cchTextMax = (column->mask & LVCF_TEXT) ? column->cchTextMax : 0;
    ::ui::SendMessage(S().headerWindow, HDM_GETITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&record));
    if (column->mask & LVCF_WIDTH)
        column->cx = record.cxy;
    if (column->mask & LVCF_FMT)
        column->fmt = record.fmt & ~HDF_STRING;
    if (column->mask & LVCF_SUBITEM)
        column->iSubItem = index;
    if (column->mask & LVCF_IMAGE)
        column->iImage = record.iImage;
    if (column->mask & LVCF_ORDER)
        column->iOrder = record.iOrder;
    return true;
}

// Returns the width that shows the texts of one column in full, with the margins PaintCell leaves,
// and changes nothing. For callback texts each row measured asks the parent.
int ListViewControl::FitColumnWidth(int index, bool withHeader)
{
    HDC dc = MeasuringDC(GetFont());
    int widest = 0;
    // Owner data can be long and is asked cell by cell: only the rows in view count.
    const int first = OwnerData() ? S().top : 0;
    // One row more than a page, for the row cut off at the bottom. The end is not included.
    const int last = OwnerData() ? std::min(GetItemCount(), S().top + CountPerPage() + 1) : GetItemCount();
    for (int i = first; i < last; ++i)
        widest = std::max(widest, TextWidth(dc, ItemText(i, index)));
    widest += kTextLeft + kTextRight;
    // Column 0 also needs the room in front of its label for indent and images. It is measured on
    // item 0 and taken for all rows.
    if (index == 0 && GetItemCount() > 0) {
        RECT label;
        GetItemRect(0, &label, LVIR_LABEL);
        widest += label.left - CellRect(0, 0).left;
    }
    // The title counts with 2 * 4 + 4 = 12 pixels around it: a title of 60 asks for 72, against a
    // cell text that gets 7.
    if (withHeader)
        widest = std::max(widest, TextWidth(dc, S().header.GetItemText(index)) + 2 * kTextLeft + 4);
    DeleteDC(dc);
    return widest;
}

// Accepts pixels or one of the two LVSCW_* requests; other negative widths become 0. The header
// holds the width, and the list lays itself out when the header reports HDN_ITEMCHANGED to
// OnHeaderNotify.
bool ListViewControl::SetColumnWidth(int index, int width)
{
    if (index < 0 || index >= ColumnCount())
        return false;
    if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER) {
        const bool withHeader = width == LVSCW_AUTOSIZE_USEHEADER;
        width = FitColumnWidth(index, withHeader);
        if (withHeader && index == ColumnCount() - 1) {
            // The last column fills the rest of the list.
            const int others = S().header.GetTotalWidth() - S().header.GetItemWidth(index);
            // With a client width of 240 and 150 taken by the other columns, a last column that
            // needs 60 gets 90. If it needs more than what is left, it keeps its own width and the
            // list scrolls.
            width = std::max(width, GetClientRect().right - others);
        }
    }
    HDITEM record;
    record.mask = HDI_WIDTH;
    record.cxy = std::max(0, width);
    return ::ui::SendMessage(S().headerWindow, HDM_SETITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&record)) != 0;
}

// ---- painting ----

void ListViewControl::PaintCell(HDC dc, int index, int column, const RECT& cell, COLORREF text, COLORREF textBack,
                                bool highlighted)
{
    // Draws one cell: images, then the text background, then the text. The caller has filled the
    // row already, so CLR_NONE leaves that showing. ItemText may let the parent run, which is why
    // the item is looked at only after the test below it.
    int image = -1;
    const bool withImage = S().imageLists[LVSIL_SMALL] && (column == 0 || (S().extendedStyle & LVS_EX_SUBITEMIMAGES));
    const CString content = ItemText(index, column, withImage ? &image : nullptr);
    if (index >= GetItemCount())
        return;
    RECT label = cell;
    if (column == 0) {
        int stateLeft = 0;
        const int imageLeft = FirstColumnImageLeft(index, &stateLeft);
        const UINT state = S().items[static_cast<size_t>(index)].state;
        // The state image number sits in bits 12 to 15 and counts from 1: 0x2000 gives 2 and draws
        // image 1 of the list, while 0 means no state image.
        const int stateImage = static_cast<int>((state & LVIS_STATEIMAGEMASK) >> 12);
        if (S().imageLists[LVSIL_STATE] && stateImage > 0) {
            int cx = 0;
            int cy = 0;
            ImageList_GetIconSize(S().imageLists[LVSIL_STATE], &cx, &cy);
            // An image that does not fit whole into the column is left out, so it cannot run into
            // the next column.
            if (stateLeft + cx <= cell.right)
                ImageList_Draw(S().imageLists[LVSIL_STATE], stateImage - 1, dc, stateLeft,
                               cell.top + (cell.Height() - cy) / 2, ILD_TRANSPARENT);
        }
        GetItemRect(index, &label, LVIR_LABEL);
        if (S().imageLists[LVSIL_SMALL] && image >= 0) {
            int cx = 0;
            int cy = 0;
            ImageList_GetIconSize(S().imageLists[LVSIL_SMALL], &cx, &cy);
            const UINT style = ILD_TRANSPARENT | (highlighted ? ILD_BLEND50 : 0) | (state & LVIS_OVERLAYMASK);
            if (imageLeft + cx <= cell.right)
                ImageList_Draw(S().imageLists[LVSIL_SMALL], image, dc, imageLeft, cell.top + (cell.Height() - cy) / 2,
                               style);
        }
    } else if (withImage && S().imageLists[LVSIL_SMALL] && image >= 0) {
        int cx = 0;
        int cy = 0;
        ImageList_GetIconSize(S().imageLists[LVSIL_SMALL], &cx, &cy);
        if (cell.left + kIconMargin + cx <= cell.right)
            ImageList_Draw(S().imageLists[LVSIL_SMALL], image, dc, cell.left + kIconMargin,
                           cell.top + (cell.Height() - cy) / 2, ILD_TRANSPARENT);
        label.left += kIconMargin + cx;
    }
    if (textBack != CLR_NONE)
        FillSolid(dc, column == 0 ? label : cell, textBack);
    if (content.IsEmpty())
        return;
    // These margins are the ones FitColumnWidth adds, 4 and 3 pixels. In column 0 the text starts
    // 2 pixels after the label's edge, since the label rectangle already leaves a gap after the
    // image.
    RECT box{label.left + kTextLeft, cell.top, label.right - kTextRight, cell.bottom};
    if (column == 0)
        box.left = label.left + kIconMargin;
    if (box.IsEmpty())
        return;
    // DT_NOPREFIX keeps an & in the text as it is, and a text too long for the cell ends in an
    // ellipsis.
    UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
    // The first column is always drawn left-aligned.
    if (column > 0) {
        switch (S().header.GetItemFormat(column) & LVCFMT_JUSTIFYMASK) {
        case LVCFMT_RIGHT: format |= DT_RIGHT; break;
        case LVCFMT_CENTER: format |= DT_CENTER; break;
        default: break;
        }
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, text);
    DrawText(dc, content, content.GetLength(), &box, format);
}

// Draws one report row: background, the parent's custom draw if asked for, highlight, the cells in
// display order, the focus rectangle. `listAnswer` is the parent's reply to CDDS_PREPAINT and
// decides whether it hears about items. Any notification may destroy the list or remove rows, so
// each is followed by a test before drawing goes on.
void ListViewControl::PaintRow(HDC dc, int index, const Colours& colours, LRESULT listAnswer)
{
    const HWND self = m_hWnd;
    const RECT bounds = RowBounds(index);
    const Item& item = S().items[static_cast<size_t>(index)];
    // State and lParam are copied, since `item` refers into the vector and may not outlast the
    // first notification.
    const UINT state = item.state;
    const LPARAM itemParam = item.lParam;
    // With owner-draw the parent paints the whole row itself; no background is filled and no
    // custom draw notice is sent for it.
    if (GetStyle() & LVS_OWNERDRAWFIXED) {
        DRAWITEMSTRUCT draw;
        draw.CtlType = ODT_LISTVIEW;
        draw.CtlID = static_cast<UINT>(GetDlgCtrlID());
        draw.itemID = static_cast<UINT>(index);
        draw.itemAction = ODA_DRAWENTIRE;
        draw.itemState = ((state & LVIS_SELECTED) ? ODS_SELECTED : 0) |
                         ((state & LVIS_FOCUSED) && colours.focused ? ODS_FOCUS : 0);
        draw.hwndItem = m_hWnd;
        draw.hDC = dc;
        draw.rcItem = bounds;
        draw.itemData = static_cast<uintptr_t>(itemParam);
        ::ui::SendMessage(GetParent(), WM_DRAWITEM, draw.CtlID, reinterpret_cast<LPARAM>(&draw));
        return;
    }
    // A selected item is highlighted while the list has the focus, or with LVS_SHOWSELALWAYS also
    // without it. A drop target is highlighted in either case.
    bool highlighted =
        (state & LVIS_DROPHILITED) || ((state & LVIS_SELECTED) && (colours.focused || (GetStyle() & LVS_SHOWSELALWAYS)));
    COLORREF text = colours.text;
    COLORREF textBack = colours.textBack;
    const RECT client = GetClientRect();
    const RECT wholeRow{0, bounds.top, client.right, bounds.bottom};
    // The background goes across the whole client width, also right of the last column, and before
    // the parent is notified, so what the parent draws in its answer is not covered.
    if (colours.background)
        FillRect(dc, &wholeRow, colours.background);
    LRESULT itemAnswer = CDRF_DODEFAULT;
    UINT drawState = (highlighted ? CDIS_SELECTED : 0) | ((state & LVIS_FOCUSED) && colours.focused ? CDIS_FOCUS : 0);
    if (listAnswer & CDRF_NOTIFYITEMDRAW) {
        NMLVCUSTOMDRAW draw{CustomDrawNotice(CDDS_ITEMPREPAINT, dc, bounds, index, drawState, itemParam)};
        draw.clrText = text;
        draw.clrTextBk = textBack;
        itemAnswer = SendNotify(m_hWnd, NM_CUSTOMDRAW, &draw.nmcd.hdr);
        if (!IsWindow(self) || index >= GetItemCount() || (itemAnswer & CDRF_SKIPDEFAULT))
            return;
        // The parent's changes take effect here: both colours for all cells of the row, and
        // CDIS_SELECTED, which it can clear to paint a selected row without the highlight.
        text = draw.clrText;
        textBack = draw.clrTextBk;
        drawState = draw.nmcd.uItemState;
        highlighted = (drawState & CDIS_SELECTED) != 0;
    }
    // The highlight covers the columns only and ends with the last one, unlike the background
    // above.
    if (highlighted && FullRow())
        FillSolid(dc, bounds, colours.highlightBack);
    const std::vector<int> order = S().header.GetOrder();
    for (int column : order) {
        const RECT cell = CellRect(index, column);
        // Cells out of view or without width are passed over before any text is asked for, which
        // spares the parent a notification for each.
        if (cell.IsEmpty() || cell.right <= 0 || cell.left >= client.right)
            continue;
        COLORREF cellText = text;
        COLORREF cellBack = textBack;
        if (itemAnswer & CDRF_NOTIFYSUBITEMDRAW) {
            NMLVCUSTOMDRAW draw{
                CustomDrawNotice(CDDS_ITEMPREPAINT | CDDS_SUBITEM, dc, cell, index, drawState, itemParam)};
            draw.clrText = text;
            draw.clrTextBk = textBack;
            draw.iSubItem = column;
            const LRESULT answer = SendNotify(m_hWnd, NM_CUSTOMDRAW, &draw.nmcd.hdr);
            if (!IsWindow(self) || index >= GetItemCount())
                return;
            // The parent drew this cell itself; the other columns go on as usual.
            if (answer & CDRF_SKIPDEFAULT)
                continue;
            cellText = draw.clrText;
            cellBack = draw.clrTextBk;
        }
        // Without full row selection only column 0 shows the highlight. With it the row is filled
        // already, so the cell gets CLR_NONE and no second fill in its own background colour.
        const bool lit = highlighted && (FullRow() || column == 0);
        COLORREF back = cellBack;
        if (lit)
            back = FullRow() ? CLR_NONE : colours.highlightBack;
        PaintCell(dc, index, column, cell, lit ? colours.highlightText : cellText, back, lit);
        if (!IsWindow(self) || index >= GetItemCount())
            return;
    }
    // Drawn after the cells, or their backgrounds would cover it. It goes around the whole row
    // with full row selection, otherwise around the label.
    if ((state & LVIS_FOCUSED) && colours.focused) {
        RECT focus = bounds;
        if (!FullRow())
            GetItemRect(index, &focus, LVIR_LABEL);
        DrawFocusRect(dc, &focus);
    }
    if (itemAnswer & CDRF_NOTIFYPOSTPAINT) {
        NMLVCUSTOMDRAW draw{CustomDrawNotice(CDDS_ITEMPOSTPAINT, dc, bounds, index, drawState, itemParam)};
        SendNotify(m_hWnd, NM_CUSTOMDRAW, &draw.nmcd.hdr);
    }
}

// The counterpart of PaintRow for a grid cell, with the same custom draw and the same tests after
// each notification, but one notice per item and none for sub-items. The image comes from the
// normal image list.
void ListViewControl::PaintIconItem(HDC dc, int index, const Colours& colours, LRESULT listAnswer)
{
    const HWND self = m_hWnd;
    const RECT cell = IconCell(index);
    const UINT state = S().items[static_cast<size_t>(index)].state;
    const LPARAM itemParam = S().items[static_cast<size_t>(index)].lParam;
    bool highlighted =
        (state & LVIS_DROPHILITED) || ((state & LVIS_SELECTED) && (colours.focused || (GetStyle() & LVS_SHOWSELALWAYS)));
    COLORREF text = colours.text;
    COLORREF textBack = colours.textBack;
    if (colours.background)
        FillRect(dc, &cell, colours.background);
    if (listAnswer & CDRF_NOTIFYITEMDRAW) {
        const UINT drawState =
            (highlighted ? CDIS_SELECTED : 0) | ((state & LVIS_FOCUSED) && colours.focused ? CDIS_FOCUS : 0);
        NMLVCUSTOMDRAW draw{CustomDrawNotice(CDDS_ITEMPREPAINT, dc, cell, index, drawState, itemParam)};
        draw.clrText = text;
        draw.clrTextBk = textBack;
        const LRESULT answer = SendNotify(m_hWnd, NM_CUSTOMDRAW, &draw.nmcd.hdr);
        if (!IsWindow(self) || index >= GetItemCount() || (answer & CDRF_SKIPDEFAULT))
            return;
        text = draw.clrText;
        textBack = draw.clrTextBk;
        // The parent may take the highlight away by clearing CDIS_SELECTED; image, label and
        // background below then follow that.
        highlighted = (draw.nmcd.uItemState & CDIS_SELECTED) != 0;
    }
    int image = -1;
    const CString label = ItemText(index, 0, S().imageLists[LVSIL_NORMAL] ? &image : nullptr);
    if (!IsWindow(self) || index >= GetItemCount())
        return;
    RECT icon;
    GetItemRect(index, &icon, LVIR_ICON);
    if (S().imageLists[LVSIL_NORMAL] && image >= 0)
        ImageList_Draw(S().imageLists[LVSIL_NORMAL], image, dc, icon.left, icon.top,
                       ILD_TRANSPARENT | (highlighted ? ILD_BLEND50 : 0) | (state & LVIS_OVERLAYMASK));
    RECT area;
    GetItemRect(index, &area, LVIR_LABEL);
    InflateRect(&area, -kIconMargin, 0);
    area.bottom -= kIconMargin;
    const UINT format = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_END_ELLIPSIS;
    // The label's own box, at most the two lines of the cell, centred under the image.
    RECT box = area;
    // DT_CALCRECT draws nothing and only sets `box` to the size of the wrapped text, needed to fit
    // background and focus rectangle to the label and not to the whole cell.
    DrawText(dc, label, label.GetLength(), &box, format | DT_CALCRECT);
    const int width = std::min(area.Width(), box.Width());
    // In an area 68 wide, a text of 40 gets the box from 14 to 54. A text higher than the area is
    // cut at its bottom edge.
    box = RECT{area.left + (area.Width() - width) / 2, area.top, area.left + (area.Width() + width) / 2,
               std::min(area.bottom, area.top + box.Height())};
    // One pixel wider on each side than the text; highlight and focus rectangle share this box.
    RECT back = box;
    InflateRect(&back, 1, 0);
    if (highlighted)
        FillSolid(dc, back, colours.highlightBack);
    else if (textBack != CLR_NONE)
        FillSolid(dc, back, textBack);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, highlighted ? colours.highlightText : text);
    DrawText(dc, label, label.GetLength(), &box, format);
    if ((state & LVIS_FOCUSED) && colours.focused)
        DrawFocusRect(dc, &back);
}

// Draws over the rows, on the last pixel of each column and row. `area` must start where the first
// visible row starts, or the horizontal lines would run through the rows.
void ListViewControl::PaintGridLines(HDC dc, const RECT& area, COLORREF colour)
{
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ previous = SelectObject(dc, static_cast<HGDIOBJ>(pen));
    // The horizontal lines stop with the last column when the columns do not fill the width.
    const int right = std::min(area.right, S().header.GetTotalWidth() - S().scrollX);
    int x = -S().scrollX;
    for (int column : S().header.GetOrder()) {
        x += S().header.GetItemWidth(column);
        if (x - 1 >= area.left && x - 1 < area.right) {
            MoveToEx(dc, x - 1, area.top, nullptr);
            LineTo(dc, x - 1, area.bottom);
        }
    }
    // Rows of 16 from y = 20 get their lines at 35, 51 and so on, down to the bottom edge, so the
    // grid also goes on below the last item.
    for (int y = area.top + S().rowHeight - 1; y < area.bottom; y += S().rowHeight) {
        MoveToEx(dc, area.left, y, nullptr);
        LineTo(dc, right, y);
    }
    // The pen has to leave the DC before it is deleted, as a pen still selected must not be.
    SelectObject(dc, previous);
    DeleteObject(pen);
}

void ListViewControl::Paint()
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    if (!dc)
        return;
    // From here on each return ends the paint properly, also those after a notification that
    // destroyed the list.
    PaintEnding ending{m_hWnd, &ps};
    const HWND self = m_hWnd;
    Colours colours;
    // Asked even when the list has a background colour of its own: the parent also sets the text
    // colour in the DC while it answers, and GetTextColor below reads that as the default. The two
    // steps cannot change places.
    HBRUSH parentBrush = GetControlColors(m_hWnd, dc, WM_CTLCOLORLISTBOX);
    if (!IsWindow(self))
        return;
    if (S().bkColor == CLR_DEFAULT) {
        colours.background = parentBrush;
    } else if (S().bkColor != CLR_NONE) {
        colours.background = CreateSolidBrush(S().bkColor);
        colours.ownBrush = true;
    }
    colours.text = S().textColor == CLR_DEFAULT ? GetTextColor(dc) : S().textColor;
    colours.textBack = S().textBkColor == CLR_DEFAULT ? CLR_NONE : S().textBkColor;
    colours.focused = ::ui::GetFocus() == m_hWnd;
    // Without the focus a selection kept visible is shown in the button colour, which sets it
    // apart from the one the keys act on.
    colours.highlightBack = GetSysColor(colours.focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE);
    colours.highlightText = GetSysColor(colours.focused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
    HFONT font = GetFont();
    if (font)
        SelectObject(dc, static_cast<HGDIOBJ>(font));
    const RECT client = GetClientRect();
    const RECT rows{0, RowsTop(), client.right, client.bottom};
    const bool ownerDraw = (GetStyle() & LVS_OWNERDRAWFIXED) != 0;

    LRESULT listAnswer = CDRF_DODEFAULT;
    // The first custom draw notice. Its answer decides whether the list draws at all, whether
    // items are announced one by one, and whether a last notice follows. Changes of the colours in
    // this record are not read back.
    if (!ownerDraw) {
        NMLVCUSTOMDRAW draw{CustomDrawNotice(CDDS_PREPAINT, dc, client)};
        draw.clrText = colours.text;
        draw.clrTextBk = colours.textBack;
        listAnswer = SendNotify(m_hWnd, NM_CUSTOMDRAW, &draw.nmcd.hdr);
        if (!IsWindow(self))
            return;
    }
    if (!(listAnswer & CDRF_SKIPDEFAULT)) {
        const int perRow = PerRow();
        const int firstLine = S().top + std::max(0, ps.rcPaint.top - rows.top) / std::max(1, S().rowHeight);
        const int lastLine = S().top + std::max(0, ps.rcPaint.bottom - 1 - rows.top) / std::max(1, S().rowHeight);
        const int last = std::min(GetItemCount() - 1, (lastLine + 1) * perRow - 1);
        for (int index = firstLine * perRow; index <= last && index < GetItemCount(); ++index) {
            if (IconView())
                PaintIconItem(dc, index, colours, listAnswer);
            else
                PaintRow(dc, index, colours, listAnswer);
            if (!IsWindow(self))
                return;
        }
        // What lies below the last line shows the background.
        const int end = RowsTop() + (LineCount() - S().top) * S().rowHeight;
        if (!ownerDraw && colours.background && end < client.bottom) {
            const RECT below{0, std::max(end, rows.top), client.right, client.bottom};
            FillRect(dc, &below, colours.background);
        }
        // Each cell fills only its own background, so the places after the last item of an
        // incomplete line are filled here. With 7 items and 3 per line these are the two cells
        // after item 6.
        if (IconView() && colours.background && GetItemCount() % perRow && LineCount() - 1 <= lastLine) {
            // The rest of the last line of the grid.
            const RECT cell = IconCell(GetItemCount() - 1);
            const RECT rest{cell.right, cell.top, client.right, cell.bottom};
            FillRect(dc, &rest, colours.background);
        }
        // Drawn after all the rows, whose backgrounds would otherwise cover the lines.
        if ((S().extendedStyle & LVS_EX_GRIDLINES) && !ownerDraw && !IconView() && !rows.IsEmpty())
            PaintGridLines(dc, rows, GetSysColor(COLOR_BTNFACE));
    }
    if (listAnswer & CDRF_NOTIFYPOSTPAINT) {
        NMLVCUSTOMDRAW draw{CustomDrawNotice(CDDS_POSTPAINT, dc, client)};
        SendNotify(m_hWnd, NM_CUSTOMDRAW, &draw.nmcd.hdr);
    }
}

// ---- input ----

LRESULT ListViewControl::NotifyItem(UINT code, int item, int subItem, POINT p)
{
    // Item -1 reports a tap on empty space; lParam is filled in only for an item that exists. `p`
    // is passed on in client coordinates.
    NMITEMACTIVATE notice;
    notice.iItem = item;
    notice.iSubItem = subItem;
    notice.ptAction = p;
    if (item >= 0 && item < GetItemCount())
        notice.lParam = S().items[static_cast<size_t>(item)].lParam;
    return SendNotify(m_hWnd, code, &notice.hdr);
}

// A press ends the label editor, takes the focus, selects, and then either reports a right click
// or double tap at once or leaves the click to OnButtonUp. The parent may destroy the list at each
// of these steps, so the window is tested before going on.
void ListViewControl::OnButtonDown(UINT message, POINT p)
{
    const HWND self = m_hWnd;
    if (S().editor)
        EndLabelEdit(false);
    if (!TakeFocusForPress())
        return;
    LVHITTESTINFO hit;
    hit.pt = p;
    const int item = HitTest(&hit, false);
    LVHITTESTINFO cell;
    cell.pt = p;
    // Two tests with one point. The first follows the selection rules and names the item to
    // select; the second looks in every column, so the notification can tell the sub-item even
    // when a press there selects nothing.
    HitTest(&cell, true);
    const int subItem = cell.iItem >= 0 ? cell.iSubItem : 0;
    const DWORD now = GetMessageTime();
    // The second press must come within the time, within 4 pixels each way and on the same item.
    // The time difference is unsigned and so stays right when the clock passes its end: from
    // 0xFFFFFFFB to 5 is 10.
    const bool doubleTap =
        message == WM_LBUTTONDBLCLK ||
        (message == WM_LBUTTONDOWN && S().hasLastDown && now - S().lastDownTime <= kDoubleTapMs &&
         std::abs(p.x - S().lastDownPoint.x) <= kDoubleTapReach && std::abs(p.y - S().lastDownPoint.y) <= kDoubleTapReach &&
         item == S().lastDownItem);
    S().hasLastDown = message == WM_LBUTTONDOWN && !doubleTap;
    S().lastDownTime = now;
    S().lastDownPoint = p;
    S().lastDownItem = item;
    // Has to be read before SelectOnly, after which the item is focused and selected in any case
    // and the first tap would already open the editor.
    const bool wasFocusedSelected =
        item >= 0 && (S().items[static_cast<size_t>(item)].state & (LVIS_FOCUSED | LVIS_SELECTED)) == (LVIS_FOCUSED | LVIS_SELECTED);
    if (message == WM_RBUTTONDOWN) {
        // A right click on an item already selected leaves a selection of several items as it is,
        // so a menu can act on all of them.
        if (item < 0 || !(S().items[static_cast<size_t>(item)].state & LVIS_SELECTED))
            SelectOnly(item);
        if (IsWindow(self))
            NotifyItem(NM_RCLICK, item, subItem, p);
        return;
    }
    SelectOnly(item);
    if (!IsWindow(self))
        return;
    if (doubleTap) {
        S().clickPending = false;
        NotifyItem(NM_DBLCLK, item, subItem, p);
        return;
    }
    S().clickPending = true;
    S().clickItem = item;
    S().clickSubItem = subItem;
    // A tap edits only an item that was selected and focused before it, and only on the text of
    // column 0. The editor opens on release, since the press may still turn into a tap-and-hold.
    S().editOnRelease = (GetStyle() & LVS_EDITLABELS) && wasFocusedSelected && (hit.flags & LVHT_ONITEMLABEL) && subItem == 0;
    // The release then reaches the list even if the stylus has left its window.
    SetCapture(m_hWnd);
}

void ListViewControl::OnButtonUp(POINT p)
{
    if (GetCapture() == m_hWnd)
        ReleaseCapture();
    if (!S().clickPending)
        return;
    // Cleared before the notification, so that messages handled during it cannot report the same
    // click again.
    S().clickPending = false;
    const HWND self = m_hWnd;
    // The click belongs to the item that was pressed, even when the stylus was lifted over another
    // one; `p` is the place of the release.
    const int item = S().clickItem;
    NotifyItem(NM_CLICK, item, S().clickSubItem, p);
    if (IsWindow(self) && S().editOnRelease && item >= 0 && item < GetItemCount())
        EditLabel(item);
    S().editOnRelease = false;
}

// The parent hears of the key first, and count and focus are read only after that, as it may
// change both. The keys then move selection and focus together, starting from the focused item;
// without one, the arrow and page keys go to the first item.
void ListViewControl::OnKeyDown(UINT key)
{
    const HWND self = m_hWnd;
    NMLVKEYDOWN notice;
    notice.wVKey = static_cast<WORD>(key);
    SendNotify(m_hWnd, LVN_KEYDOWN, &notice.hdr);
    if (!IsWindow(self))
        return;
    const int count = GetItemCount();
    const int current = S().focus;
    // One less than a page, so that one row stays in view as a point of reference; the max keeps
    // it moving when only one row fits.
    const int step = std::max(1, CountPerPage() - 1);
    int target = -1;
    if (IconView()) {
        // The grid: left and right by one, up and down by a line, the page keys by a page;
        // a step off the grid stays where it is, a page or Home/End stops at the end.
        const int perRow = PerRow();
        const int page = perRow * LinesPerPage();
        bool moves = true;
        switch (key) {
        case VK_LEFT: target = current - 1; break;
        case VK_RIGHT: target = current + 1; break;
        case VK_UP: target = current - perRow; break;
        case VK_DOWN: target = current + perRow; break;
        case VK_PRIOR: target = std::max(0, current - page); break;
        case VK_NEXT: target = std::min(count - 1, current + page); break;
        case VK_HOME: target = 0; break;
        case VK_END: target = count - 1; break;
        default: moves = false; break;
        }
        if (moves) {
            if (count == 0)
                return;
            if (current < 0)
                target = 0;
            else if (target < 0 || target >= count)
                target = current;
            SelectOnly(target);
            if (IsWindow(self))
                EnsureVisible(target, false);
            return;
        }
    }
    switch (key) {
    case VK_UP: target = current < 0 ? 0 : current - 1; break;
    case VK_DOWN: target = current < 0 ? 0 : current + 1; break;
    case VK_HOME: target = 0; break;
    case VK_END: target = count - 1; break;
    case VK_PRIOR:
        // The first press goes to the top row in view, the next ones a page further. With top 10,
        // 6 rows per page and the focus at 14 the target is 10, then 10 - 5 = 5.
        target = current < 0 ? 0 : (current > S().top ? S().top : current - step);
        break;
    case VK_NEXT: {
        // The last whole row in view: 10 + 6 - 1 = 15. As with page up, the focus goes there first
        // and only then beyond it.
        const int bottom = S().top + CountPerPage() - 1;
        target = current < 0 ? 0 : (current < bottom ? bottom : current + step);
        break;
    }
    case VK_LEFT:
        // In the report the left and right keys scroll the columns and leave the selection alone.
        ScrollTo(S().top, S().scrollX - kHorizontalStep);
        return;
    case VK_RIGHT:
        ScrollTo(S().top, S().scrollX + kHorizontalStep);
        return;
    case VK_SPACE:
        if (current >= 0)
            SelectOnly(current);
        return;
    case VK_RETURN: {
        NMHDR enter;
        SendNotify(m_hWnd, NM_RETURN, &enter);
        return;
    }
    default:
        return;
    }
    if (count == 0)
        return;
    // Steps beyond either end stop at the first or last item. An empty list has returned before,
    // as the clamp needs an upper limit of at least 0.
    target = std::clamp(target, 0, count - 1);
    SelectOnly(target);
    if (IsWindow(self))
        EnsureVisible(target, false);
}

void ListViewControl::OnChar(char16_t unit)
{
    // Control characters such as Enter, Escape and Backspace arrive here too and are no part of a
    // search.
    if (unit < 0x20 || GetItemCount() == 0)
        return;
    const DWORD now = GetMessageTime();
    // After a pause of more than a second the next character starts a new search; without it a
    // later letter would lengthen a text long forgotten.
    if (S().search.IsEmpty() || now - S().lastCharTime > kTypeAheadMs)
        S().search.Empty();
    S().lastCharTime = now;
    S().search += unit;
    const HWND self = m_hWnd;
    // A longer text looks at the focused item again; a first character starts after it.
    const int start = S().search.GetLength() == 1 ? S().focus : S().focus - 1;
    // FindItem begins one after `start`. With the focus at 4, "b" looks from item 5 on, so the
    // same letter after a pause goes to the next match; "ba" starts from 3 and so tests item 4
    // first, keeping the item if it still fits.
    LVFINDINFO info;
    info.flags = LVFI_STRING | LVFI_PARTIAL | LVFI_WRAP;
    // A copy, because `info` points into the text and the parent may run during the search and
    // cause another character to be handled.
    const CString wanted = S().search;
    info.psz = wanted.GetString();
    const int found = FindItem(start, info);
    // For owner data the index is the parent's own answer and may lie outside the list.
    if (!IsWindow(self) || found < 0 || found >= GetItemCount())
        return;
    SelectOnly(found);
    if (IsWindow(self))
        EnsureVisible(found, false);
}

// The header's parent is the list, so the list's own parent would not see its notifications. They
// are handled here or passed on, and the answer goes back to the header.
LRESULT ListViewControl::OnHeaderNotify(NMHDR* header)
{
    const HWND self = m_hWnd;
    const HWND parent = GetParent();
    const auto forward = [&] {
        return parent ? ::ui::SendMessage(parent, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header)) : 0;
    };
    auto* notice = reinterpret_cast<NMHEADER*>(header);
    switch (header->code) {
    case HDN_ITEMCLICK:
    case HDN_ITEMCLICKA: {
        if (S().editor)
            EndLabelEdit(false);
        if (!IsWindow(self) || (GetStyle() & LVS_NOSORTHEADER))
            return 0;
        // A tap on a column title reaches the parent as LVN_COLUMNCLICK, with the column in
        // iSubItem; the header's own notice is not passed on besides.
        NMLISTVIEW click;
        click.iItem = -1;
        click.iSubItem = notice->iItem;
        SendNotify(m_hWnd, LVN_COLUMNCLICK, &click.hdr);
        return 0;
    }
    case HDN_DIVIDERDBLCLICK: {
        // The parent is asked first; only if it answers 0 does the list fit the column to its
        // texts and title.
        const LRESULT refused = forward();
        if (!refused && IsWindow(self))
            SetColumnWidth(notice->iItem, LVSCW_AUTOSIZE_USEHEADER);
        return refused;
    }
    case HDN_ITEMCHANGED: {
        const LRESULT answer = forward();
        if (IsWindow(self)) {
            // A new width or order can bring scroll bars or move the scroll position. Only the
            // rows are invalidated, as the header paints itself.
            Layout();
            const RECT client = GetClientRect();
            const RECT rows{0, RowsTop(), client.right, client.bottom};
            InvalidateRect(m_hWnd, &rows, TRUE);
        }
        return answer;
    }
    default:
        // Custom draw, tracking and the rest go on to the list's parent, which may answer.
        return forward();
    }
}

// Opens the editor over the label and returns its window, or a null handle for a bad index, a
// refusing parent or a failed creation. An editor already open is ended first with its text kept,
// so there is one at most. The row is scrolled into view before its rectangle is taken.
HWND ListViewControl::EditLabel(int index)
{
    if (S().editor)
        EndLabelEdit(false);
    if (index < 0 || index >= GetItemCount() || !EnsureVisible(index, false))
        return HWND();
    const HWND self = m_hWnd;
    const CString text = ItemText(index, 0);
    char16_t buffer[kDisplayTextSize] = {};
    CopyText(text, buffer, kDisplayTextSize);
    NMLVDISPINFO request;
    request.item.mask = LVIF_TEXT;
    request.item.iItem = index;
    request.item.pszText = buffer;
    request.item.cchTextMax = kDisplayTextSize;
    // A nonzero answer to LVN_BEGINLABELEDIT forbids the edit. The parent gets a copy of at most
    // 259 units, while the editor itself starts with the whole text.
    if (SendNotify(m_hWnd, LVN_BEGINLABELEDIT, &request.hdr) != 0 || !IsWindow(self) || index >= GetItemCount())
        return HWND();
    RECT label;
    GetItemRect(index, &label, LVIR_LABEL);
    constexpr DWORD kAutoHorizontalScroll = 0x0080;
    const HWND window = CreateWindowEx(0, u"EDIT", text, WS_CHILD | WS_VISIBLE | WS_BORDER | kAutoHorizontalScroll,
                                       label.left, label.top, label.Width(), label.Height(), m_hWnd, 1);
    if (!window)
        return HWND();
    ::ui::SendMessage(window, WM_SETFONT, reinterpret_cast<WPARAM>(GetFont()), FALSE);
    // Stored before the editor gets the focus, so that a loss of focus right afterwards finds it
    // and can end it.
    S().editor = std::make_unique<Editor>();
    S().editor->window = window;
    S().editor->item = index;
    // The list is found by its handle each time: the object serving it may change.
    AddSubclass(window, [self](HWND, UINT message, WPARAM wParam, LPARAM lParam, const NextProcedure& next) {
        // Asks for all keys, so that in a dialog Enter and Escape come to the editor and do not
        // press the dialog's buttons.
        if (message == WM_GETDLGCODE)
            return next(message, wParam, lParam) | DLGC_WANTALLKEYS;
        if (message == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
            // EndLabelEdit destroys the window this procedure serves, so the key is not handed on
            // to `next` afterwards.
            if (auto* list = dynamic_cast<ListViewControl*>(Window::FromHandle(self)))
                list->EndLabelEdit(wParam == VK_ESCAPE);
            return LRESULT(0);
        }
        if (message == WM_KILLFOCUS) {
            // The edit control handles the loss of focus first; after EndLabelEdit its window no
            // longer exists.
            const LRESULT result = next(message, wParam, lParam);
            if (auto* list = dynamic_cast<ListViewControl*>(Window::FromHandle(self)))
                list->EndLabelEdit(false);
            return result;
        }
        return next(message, wParam, lParam);
    });
    ::ui::SetFocus(window);
    return window;
}

void ListViewControl::EndLabelEdit(bool cancelled)
{
    if (!S().editor)
        return;
    // The editor is taken out of the state first. Moving the focus and destroying the window send
    // WM_KILLFOCUS to the editor, whose procedure calls this method again; that call finds no
    // editor and returns, so the parent gets one LVN_ENDLABELEDIT and the window is destroyed
    // once.
    const std::unique_ptr<Editor> editor = std::move(S().editor);
    const HWND self = m_hWnd;
    const CString text = ::ui::GetWindowText(editor->window);
    char16_t buffer[kDisplayTextSize] = {};
    CopyText(text, buffer, kDisplayTextSize);
    NMLVDISPINFO result;
    result.item.mask = LVIF_TEXT;
    result.item.iItem = editor->item;
    // A null text tells the parent that the edit was cancelled. Otherwise it sees at most 259
    // units and may change them in the buffer, which is also what SetItem stores below.
    result.item.pszText = cancelled ? nullptr : buffer;
    result.item.cchTextMax = kDisplayTextSize;
    // The new text is kept only if the parent answers nonzero; without that the label stays as it
    // was.
    const bool keep = SendNotify(m_hWnd, LVN_ENDLABELEDIT, &result.hdr) != 0;
    // The focus returns to the list only if the editor still has it. When the edit ended because
    // the user went to another control, taking it back would pull them out of there.
    if (::ui::GetFocus() == editor->window && IsWindow(self))
        SetFocus();
    ::ui::DestroyWindow(editor->window);
    if (keep && !cancelled && IsWindow(self) && editor->item < GetItemCount()) {
        LVITEM change;
        change.mask = LVIF_TEXT;
        change.iItem = editor->item;
        change.pszText = buffer;
        SetItem(change);
    }
}

// ---- the window procedure ----

LRESULT ListViewControl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The colour messages keep the new colour and repaint the whole list.
    const auto setColour = [this, lParam](COLORREF& colour) -> LRESULT {
        // The reference names the field of the state to change, so the three colour messages share
        // this code. CLR_DEFAULT puts the field back to its default and CLR_NONE asks for no fill.
        colour = static_cast<COLORREF>(lParam);
        Invalidate(TRUE);
        return TRUE;
    };
    switch (message) {
    case WM_CREATE: {
        const LRESULT result = Window::WindowProc(message, wParam, lParam);
        if (result == -1)
            return result;
        // The size is only a start; Layout gives the header its real place. Returning -1 makes the
        // creation of the list fail.
        if (!S().header.Create(HDS_HORZ | HDS_BUTTONS | WS_VISIBLE, RECT{0, 0, 1, 1}, m_hWnd, kHeaderId))
            return -1;
        // The window is kept apart from the object: an owner's header class may take the
        // window over (SubclassWindow) and share the object's items.
        S().headerWindow = S().header.GetSafeHwnd();
        ::ui::SendMessage(S().headerWindow, WM_SETFONT, reinterpret_cast<WPARAM>(GetFont()), FALSE);
        // A font given to the header itself changes its height: the rows move with it.
        const HWND self = m_hWnd;
        AddSubclass(S().headerWindow, [self](HWND, UINT m, WPARAM w, LPARAM l, const NextProcedure& next) {
            // The header takes the font first, because Layout asks it for the font with WM_GETFONT
            // and measures the header's height from the answer.
            const LRESULT answer = next(m, w, l);
            auto* list = dynamic_cast<ListViewControl*>(Window::FromHandle(self));
            if (m == WM_SETFONT && list) {
                list->Layout();
                list->Invalidate(TRUE);
            }
            return answer;
        });
        // MeasureRows lays out only when the row height differs from the initial value, so Layout
        // follows in any case to place the header.
        MeasureRows();
        Layout();
        // A press held on the list is its right click (NM_RCLICK), as on the device.
        TakeTapAndHold(m_hWnd);
        return result;
    }
    case WM_DESTROY:
        // The editor is dropped without LVN_ENDLABELEDIT and its text is lost. Its window is a
        // child of the list and goes with it; its procedure then finds no editor to end.
        S().editor.reset();
        return Window::WindowProc(message, wParam, lParam);
    case WM_PAINT:
        Paint();
        return 0;
    case WM_ERASEBKGND: {
        // The background of the rows area; painted rows cover their own.
        HDC dc = reinterpret_cast<HDC>(wParam);
        // The answer 1 says that the background is done. With CLR_NONE nothing is filled, and what
        // was on the screen stays behind the items.
        if (S().bkColor == CLR_NONE || !dc)
            return 1;
        const RECT client = GetClientRect();
        const RECT rows{0, RowsTop(), client.right, client.bottom};
        if (S().bkColor == CLR_DEFAULT) {
            HBRUSH brush = GetControlColors(m_hWnd, dc, WM_CTLCOLORLISTBOX);
            if (brush)
                FillRect(dc, &rows, brush);
        } else {
            FillSolid(dc, rows, S().bkColor);
        }
        return 1;
    }
    case WM_SIZE:
        Layout();
        if (IconView())
            Invalidate(TRUE);  // the grid flows anew
        return Window::WindowProc(message, wParam, lParam);
    case WM_STYLECHANGED:
        MeasureRows();
        Layout();
        Invalidate(TRUE);
        return Window::WindowProc(message, wParam, lParam);
    case WM_WINDOWPOSCHANGED:
        // Owner-drawn rows are measured again (an owner may send this after a font change).
        if (GetStyle() & LVS_OWNERDRAWFIXED)
            MeasureRows();
        return Window::WindowProc(message, wParam, lParam);
    case WM_SETFONT: {
        // The base class goes first, since MeasureRows reads the new font back with GetFont(). The
        // header gets the same font, and its own WM_SETFONT leads to Layout as well.
        const LRESULT result = Window::WindowProc(message, wParam, lParam);
        ::ui::SendMessage(S().headerWindow, WM_SETFONT, wParam, lParam);
        MeasureRows();
        Layout();
        if (lParam)
            Invalidate(TRUE);
        return result;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
        const HWND self = m_hWnd;
        const LRESULT result = Window::WindowProc(message, wParam, lParam);
        const RECT client = GetClientRect();
        const RECT rows{0, RowsTop(), client.right, client.bottom};
        // The highlight colours and the focus rectangle depend on the focus, so all rows are
        // painted again. No erasing is asked for, as the rows fill their own background.
        InvalidateRect(m_hWnd, &rows, FALSE);
        NMHDR notice;
        SendNotify(self, message == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS, &notice);
        return result;
    }
    case WM_GETDLGCODE:
        // In a dialog the arrow keys and characters come to the list and do not move between the
        // controls.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
        OnButtonDown(message, PointOf(lParam));
        return 0;
    case WM_LBUTTONUP:
        OnButtonUp(PointOf(lParam));
        return 0;
    case WM_RBUTTONUP:
        // The right click was told on the press (NM_RCLICK): the release asks for no
        // context menu besides.
        return 0;
    case WM_CANCELMODE:
        // The press no longer ends in a click (it became a tap-and-hold).
        S().clickPending = false;
        // Both flags go: otherwise the release that follows would still send NM_CLICK or open the
        // editor after the press was reported as a right click.
        S().editOnRelease = false;
        return Window::WindowProc(message, wParam, lParam);
    case WM_CAPTURECHANGED:
        return 0;
    case WM_KEYDOWN:
        OnKeyDown(static_cast<UINT>(wParam));
        return 0;
    case WM_CHAR:
        OnChar(static_cast<char16_t>(wParam));
        return 0;
    case WM_VSCROLL:
    case WM_HSCROLL:
        OnScroll(message == WM_VSCROLL ? SB_VERT : SB_HORZ, LOWORD(wParam),
                 detail::ThumbPosition(m_hWnd, message == WM_VSCROLL ? SB_VERT : SB_HORZ, wParam));
        return 0;
    case WM_MOUSEWHEEL: {
        // The high word is signed, and each full notch moves three lines: two notches towards the
        // user are -240, which gives -2 and moves top on by 6. Less than a notch moves nothing.
        const int notches = static_cast<int16_t>(HIWORD(wParam)) / WHEEL_DELTA;
        ScrollTo(S().top - 3 * notches, S().scrollX);
        return 0;
    }
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        // Only the header's own notices are handled here; those of other children, such as the
        // editor, go the usual way.
        if (header && header->hwndFrom == S().headerWindow)
            return OnHeaderNotify(header);
        return Window::WindowProc(message, wParam, lParam);
    }

    case LVM_GETBKCOLOR:
        // An owner gets a real colour even when none was set, though the painting then uses the
        // parent's brush, which can differ from it.
        return S().bkColor == CLR_DEFAULT ? GetSysColor(COLOR_WINDOW) : S().bkColor;
    case LVM_SETBKCOLOR:
        return setColour(S().bkColor);
    case LVM_GETTEXTCOLOR:
        return S().textColor == CLR_DEFAULT ? GetSysColor(COLOR_WINDOWTEXT) : S().textColor;
    case LVM_SETTEXTCOLOR:
        return setColour(S().textColor);
    case LVM_GETTEXTBKCOLOR:
        return S().textBkColor == CLR_DEFAULT ? SendMessage(LVM_GETBKCOLOR) : S().textBkColor;
    case LVM_SETTEXTBKCOLOR:
        return setColour(S().textBkColor);
    case LVM_GETIMAGELIST:
        return wParam < 3 ? reinterpret_cast<LRESULT>(S().imageLists[wParam]) : 0;
    case LVM_SETIMAGELIST: {
        if (wParam >= 3)
            return 0;
        HIMAGELIST previous = S().imageLists[wParam];
        // The former list goes back to the caller and is not destroyed here. The rows are measured
        // again because other images may need another height.
        S().imageLists[wParam] = reinterpret_cast<HIMAGELIST>(lParam);
        MeasureRows();
        Invalidate(TRUE);
        return reinterpret_cast<LRESULT>(previous);
    }
    case LVM_GETITEMCOUNT:
        return GetItemCount();
    case LVM_SETITEMCOUNT:
        SetItemCount(static_cast<int>(wParam), lParam);
        return TRUE;
    case LVM_INSERTITEM:
        return lParam ? InsertItem(*reinterpret_cast<const LVITEM*>(lParam)) : -1;
    case LVM_SETITEM:
        return lParam && SetItem(*reinterpret_cast<const LVITEM*>(lParam)) ? TRUE : FALSE;
    case LVM_GETITEM:
        return GetItem(reinterpret_cast<LVITEM*>(lParam)) ? TRUE : FALSE;
    case LVM_SETITEMTEXT: {
        auto* record = reinterpret_cast<LVITEM*>(lParam);
        if (!record)
            return FALSE;
        LVITEM change;
        change.mask = LVIF_TEXT;
        change.iItem = static_cast<int>(wParam);
        change.iSubItem = record->iSubItem;
        change.pszText = record->pszText;
        return SetItem(change) ? TRUE : FALSE;
    }
    case LVM_GETITEMTEXT: {
        auto* record = reinterpret_cast<LVITEM*>(lParam);
        if (!record || static_cast<int>(wParam) < 0 || static_cast<int>(wParam) >= GetItemCount())
            return 0;
        const CString text = ItemText(static_cast<int>(wParam), record->iSubItem);
        CopyText(text, record->pszText, record->cchTextMax);
        // The length without the terminator, as far as it fitted: 10 units in a buffer of 5 give
        // 4. The row index was tested above, so 0 also stands for a row that does not exist.
        return record->cchTextMax > 0 ? std::min(text.GetLength(), record->cchTextMax - 1) : 0;
    }
    case LVM_DELETEITEM:
        return DeleteItem(static_cast<int>(wParam)) ? TRUE : FALSE;
    case LVM_DELETEALLITEMS:
        return DeleteAllItems() ? TRUE : FALSE;
    case LVM_SETITEMSTATE: {
        auto* record = reinterpret_cast<LVITEM*>(lParam);
        return record && SetItemState(static_cast<int>(wParam), record->state, record->stateMask) ? TRUE : FALSE;
    }
    case LVM_GETITEMSTATE: {
        const int index = static_cast<int>(wParam);
        return index >= 0 && index < GetItemCount() ? (S().items[static_cast<size_t>(index)].state & static_cast<UINT>(lParam))
                                                    : 0;
    }
    case LVM_GETNEXTITEM:
        return GetNextItem(static_cast<int>(wParam), static_cast<UINT>(lParam));
    case LVM_GETSELECTEDCOUNT: {
        int selected = 0;
        for (const Item& item : S().items)
            selected += (item.state & LVIS_SELECTED) ? 1 : 0;
        return selected;
    }
    case LVM_GETSELECTIONMARK:
        return S().selectionMark;
    case LVM_SETSELECTIONMARK: {
        const int previous = S().selectionMark;
        // An index beyond the end or below 0 clears the mark: in a list of 5 both 7 and -3 give
        // -1.
        S().selectionMark = static_cast<int>(lParam) < GetItemCount() ? std::max(-1, static_cast<int>(lParam)) : -1;
        return previous;
    }
    case LVM_FINDITEM:
        return lParam ? FindItem(static_cast<int>(wParam), *reinterpret_cast<const LVFINDINFO*>(lParam)) : -1;
    case LVM_GETTOPINDEX:
        return S().top;
    case LVM_GETCOUNTPERPAGE:
        return CountPerPage();
    case LVM_GETITEMRECT: {
        auto* rect = reinterpret_cast<RECT*>(lParam);
        // The caller puts the wanted part into rect->left. It is read as an argument before the
        // method writes the rectangle over it.
        return rect && GetItemRect(static_cast<int>(wParam), rect, rect->left) ? TRUE : FALSE;
    }
    case LVM_GETSUBITEMRECT: {
        auto* rect = reinterpret_cast<RECT*>(lParam);
        // Here the rectangle brings in two values: the sub-item in `top` and the part in `left`.
        return rect && GetSubItemRect(static_cast<int>(wParam), rect->top, rect->left, rect) ? TRUE : FALSE;
    }
    case LVM_GETVIEWRECT: {
        auto* rect = reinterpret_cast<RECT*>(lParam);
        if (!rect)
            return FALSE;
        *rect = RECT{-S().scrollX, RowsTop() - S().top * S().rowHeight, S().header.GetTotalWidth() - S().scrollX,
                     RowsTop() + (GetItemCount() - S().top) * S().rowHeight};
        return TRUE;
    }
    case LVM_HITTEST:
        return HitTest(reinterpret_cast<LVHITTESTINFO*>(lParam), false);
    case LVM_SUBITEMHITTEST:
        return HitTest(reinterpret_cast<LVHITTESTINFO*>(lParam), true);
    case LVM_ENSUREVISIBLE:
        return EnsureVisible(static_cast<int>(wParam), lParam != 0) ? TRUE : FALSE;
    case LVM_SCROLL: {
        // Whole rows only: dy is rounded to the nearest number of rows.
        const int dy = static_cast<int>(static_cast<intptr_t>(lParam));
        // With rows of 16, a dy of 24 gives (24 + 8) / 16 = 2 rows and 7 gives 0. Negative values
        // round the same way, as half a row is subtracted: -24 gives -2.
        const int rows = (dy + (dy >= 0 ? S().rowHeight / 2 : -S().rowHeight / 2)) / std::max(1, S().rowHeight);
        ScrollTo(S().top + rows, S().scrollX + static_cast<int>(static_cast<intptr_t>(wParam)));
        return TRUE;
    }
    case LVM_REDRAWITEMS:
        InvalidateItems(static_cast<int>(wParam), static_cast<int>(lParam));
        return TRUE;
    case LVM_UPDATE:
        // UpdateWindow paints at once, so the item is up to date on screen when the message
        // returns.
        InvalidateItem(static_cast<int>(wParam));
        ::ui::UpdateWindow(m_hWnd);
        return TRUE;
    case LVM_GETHEADER:
        return static_cast<LRESULT>(S().headerWindow.Value());
    case LVM_INSERTCOLUMN:
        return lParam ? InsertColumn(static_cast<int>(wParam), *reinterpret_cast<const LVCOLUMN*>(lParam)) : -1;
    case LVM_DELETECOLUMN: {
        const int index = static_cast<int>(wParam);
        // The header removes the column first. If it refuses, the texts stay; otherwise each row
        // loses the text of that column, so that the later ones move up with their columns. Rows
        // with fewer texts are left alone.
        if (!::ui::SendMessage(S().headerWindow, HDM_DELETEITEM, wParam, 0))
            return FALSE;
        for (Item& item : S().items)
            if (static_cast<size_t>(index) < item.texts.size())
                item.texts.erase(item.texts.begin() + index);
        Layout();
        Invalidate(TRUE);
        return TRUE;
    }
    case LVM_SETCOLUMN:
        return lParam && SetColumn(static_cast<int>(wParam), *reinterpret_cast<const LVCOLUMN*>(lParam)) ? TRUE : FALSE;
    case LVM_GETCOLUMN:
        return GetColumn(static_cast<int>(wParam), reinterpret_cast<LVCOLUMN*>(lParam)) ? TRUE : FALSE;
    case LVM_GETCOLUMNWIDTH:
        return S().header.GetItemWidth(static_cast<int>(wParam));
    case LVM_SETCOLUMNWIDTH:
        // The width travels in the low 16 bits, signed (LVSCW_* are negative).
        return SetColumnWidth(static_cast<int>(wParam), static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam))))
                   ? TRUE
                   : FALSE;
    case LVM_SETCOLUMNORDERARRAY: {
        // The order changes no width, so the scroll range stays and a repaint is enough.
        const LRESULT done = ::ui::SendMessage(S().headerWindow, HDM_SETORDERARRAY, wParam, lParam);
        if (done)
            Invalidate(TRUE);
        return done;
    }
    case LVM_GETCOLUMNORDERARRAY:
        return ::ui::SendMessage(S().headerWindow, HDM_GETORDERARRAY, wParam, lParam);
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        const DWORD previous = S().extendedStyle;
        // wParam names the bits to change, and 0 stands for all of them. With previous 1, mask
        // 0x20 and value 0x20 the result is 0x21; with mask 0 it is 0x20. The former style is
        // returned, so a caller can restore it.
        const DWORD mask = wParam ? static_cast<DWORD>(wParam) : ~DWORD(0);
        S().extendedStyle = (previous & ~mask) | (static_cast<DWORD>(lParam) & mask);
        if (S().extendedStyle != previous)
            Invalidate(TRUE);
        return previous;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
        return S().extendedStyle;
    case LVM_EDITLABEL:
        return static_cast<LRESULT>(EditLabel(static_cast<int>(wParam)).Value());
    case LVM_GETEDITCONTROL:
        return S().editor ? static_cast<LRESULT>(S().editor->window.Value()) : 0;
    default:
        return Window::WindowProc(message, wParam, lParam);
    }
}

}  // namespace ui
