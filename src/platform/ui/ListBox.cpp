// The list box control: items, selection, scrolling, painting (own or owner-drawn),
// stylus and keys. Notifications to the parent may destroy the window, so every path
// that sends one checks the handle before it touches the control again.
#include "platform/ui/ListBox.h"

#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WindowInternal.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace ui {

namespace {

// Insert and Find call this only when HasStrings() holds; otherwise the same lParam is the item's
// data value and must not be read as a pointer.
CString TextOfParam(LPARAM lParam)
{
    return CString(reinterpret_cast<const char16_t*>(lParam));
}

// Folds one unit by upper-casing a one-unit string, so OnChar can compare first letters without
// regard to case. A unit whose string comes out empty is returned unchanged.
char16_t FoldCase(char16_t unit)
{
    CString one(unit);
    one.MakeUpper();
    return one.IsEmpty() ? unit : one[0];
}

}  // namespace

// ---- short forms (the shared ones are ItemListWindow's) ----

int ListBoxControl::GetItemRect(int index, RECT* rect)
{
    return static_cast<int>(SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)));
}

// ---- geometry ----

bool ListBoxControl::IsOwnerDrawn() const
{
    return (GetStyle() & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0;
}

// Decides what the lParam of the add, insert and find messages means: a text pointer when true, a
// plain data value when false. An owner-drawn list has texts only with LBS_HASSTRINGS.
bool ListBoxControl::HasStrings() const
{
    return !IsOwnerDrawn() || (GetStyle() & LBS_HASSTRINGS);
}

// Never less than 1, since callers divide by heights and step through the list by them. An index
// outside the items gets the common height.
int ListBoxControl::HeightOf(int index) const
{
    if (m_variableHeights && index >= 0 && index < ItemCount())
        return std::max(1, m_items[static_cast<size_t>(index)].height);
    return std::max(1, m_itemHeight);
}

// From the top of item `from` down to the top of item `to` (negative when `to` lies
// above). Fixed heights are one product; variable heights walk the items between.
int ListBoxControl::OffsetBetween(int from, int to) const
{
    // The sum is kept in 64 bits and cut to half the int range, so RectOf can still add a height
    // to it without overflow.
    int64_t offset = 0;
    if (!m_variableHeights) {
        // With rows of 20, going from item 5 to item 2 gives -3 * 20 = -60.
        offset = static_cast<int64_t>(to - from) * std::max(1, m_itemHeight);
    } else {
        // At most one of the two loops runs: the first when `to` lies below `from`, the second
        // when it lies above.
        for (int i = from; i < to; ++i)
            offset += HeightOf(i);
        for (int i = to; i < from; ++i)
            offset -= HeightOf(i);
    }
    return static_cast<int>(std::clamp<int64_t>(offset, INT_MIN / 2, INT_MAX / 2));
}

// Client coordinates, measured from the top item: with m_top 3 and rows of 20, item 5 spans 40 to
// 60. Items above the top get a negative y, and nothing is cut to the client area.
RECT ListBoxControl::RectOf(int index) const
{
    const RECT client = GetClientRect();
    const int y = OffsetBetween(m_top, index);
    return RECT{0, y, client.right, y + HeightOf(index)};
}

// Walks down from the top item until a row's bottom passes the point: with m_top 3 and rows of 20,
// y 45 passes the bottoms at 20 and 40 and lands in item 5. Answers -1 outside the client area and
// below the last item.
int ListBoxControl::ItemAt(POINT point) const
{
    const RECT client = GetClientRect();
    if (point.x < 0 || point.x >= client.right || point.y < 0 || point.y >= client.bottom)
        return -1;
    int y = 0;
    for (int i = m_top; i < ItemCount(); ++i) {
        const int height = HeightOf(i);
        if (point.y < y + height)
            return i;
        y += height;
        if (y >= client.bottom)
            break;
    }
    return -1;
}

// At least 1, even when no row fits whole. Fixed heights count the rows there is room for, whether
// or not items fill them; variable heights count real items from m_top, so the number changes as
// the list scrolls.
int ListBoxControl::FullyVisibleCount() const
{
    const int room = GetClientRect().Height();
    if (!m_variableHeights)
        return std::max(1, room / std::max(1, m_itemHeight));
    int used = 0;
    int count = 0;
    for (int i = m_top; i < ItemCount(); ++i) {
        used += HeightOf(i);
        if (used > room)
            break;
        ++count;
    }
    return std::max(1, count);
}

// The highest top from which the whole item shows: the item itself when it is taller
// than the list. Walks back over one screen of items at most.
int ListBoxControl::TopShowing(int index) const
{
    const int room = GetClientRect().Height();
    int used = HeightOf(index);
    // With room for 100, rows of 20 and index 9, (100 - 20) / 20 = 4 rows fit above it, so the top
    // is 5. An item taller than the room makes the difference negative, and the inner max turns
    // that into 0 rows above.
    if (!m_variableHeights)
        return std::max(0, index - std::max(0, (room - used) / std::max(1, m_itemHeight)));
    int top = index;
    while (top > 0 && used + HeightOf(top - 1) <= room) {
        used += HeightOf(top - 1);
        --top;
    }
    return top;
}

// The top index that shows the last item at the bottom (or as low as it goes).
int ListBoxControl::LastTopIndex() const
{
    return ItemCount() == 0 ? 0 : TopShowing(ItemCount() - 1);
}

// Callers may pass a top outside the range (m_top - 1 at the start, ItemCount() for the end),
// because it is clamped here. m_top has to be set before UpdateScrollBar, which reads it for the
// thumb.
void ListBoxControl::ScrollTo(int top)
{
    top = std::clamp(top, 0, LastTopIndex());
    if (top == m_top)
        return;
    m_top = top;
    UpdateScrollBar();
    Invalidate(FALSE);
}

// Scrolls as little as possible: an item above the view becomes the top row, one below it comes in
// at the bottom. With five whole rows and m_top 0, showing item 7 moves the top to 3.
void ListBoxControl::EnsureVisible(int index)
{
    if (index < 0 || index >= ItemCount())
        return;
    if (index < m_top) {
        ScrollTo(index);
        return;
    }
    const int lowest = TopShowing(index);
    if (m_top < lowest)
        ScrollTo(lowest);
}

// ---- measuring ----

int ListBoxControl::DefaultItemHeight()
{
    HDC dc = ::ui::GetDC(m_hWnd);
    if (!dc)
        return 16;
    TEXTMETRIC metrics;
    GetTextMetrics(dc, &metrics);
    ::ui::ReleaseDC(m_hWnd, dc);
    return metrics.tmHeight + 2;
}

// Asks the parent once for the height of all rows. The current height goes out as the proposal, so
// a parent that leaves the field alone, or sets 0, keeps it.
void ListBoxControl::MeasureFixed()
{
    MEASUREITEMSTRUCT measure;
    measure.CtlType = ODT_LISTBOX;
    measure.CtlID = static_cast<UINT>(GetDlgCtrlID());
    measure.itemID = 0;
    measure.itemWidth = static_cast<UINT>(GetClientRect().Width());
    measure.itemHeight = static_cast<UINT>(m_itemHeight);
    ::ui::SendMessage(GetParent(), WM_MEASUREITEM, measure.CtlID, reinterpret_cast<LPARAM>(&measure));
    if (measure.itemHeight > 0)
        m_itemHeight = static_cast<int>(measure.itemHeight);
}

// Asks the parent for one item's height and returns it without storing it; Insert writes it once
// it knows the window and the item are still there. itemData carries the text pointer for a list
// with strings, else the item's data.
int ListBoxControl::MeasureItem(int index)
{
    const Item& item = m_items[static_cast<size_t>(index)];
    MEASUREITEMSTRUCT measure;
    measure.CtlType = ODT_LISTBOX;
    measure.CtlID = static_cast<UINT>(GetDlgCtrlID());
    measure.itemID = static_cast<UINT>(index);
    measure.itemWidth = static_cast<UINT>(GetClientRect().Width());
    measure.itemHeight = static_cast<UINT>(m_itemHeight);
    measure.itemData = HasStrings() ? reinterpret_cast<uintptr_t>(item.text.GetString()) : item.data;
    ::ui::SendMessage(GetParent(), WM_MEASUREITEM, measure.CtlID, reinterpret_cast<LPARAM>(&measure));
    return measure.itemHeight > 0 ? static_cast<int>(measure.itemHeight) : m_itemHeight;
}

// ---- items ----

int ListBoxControl::Insert(int index, LPARAM lParam, bool sorted)
{
    Item item;
    if (HasStrings())
        item.text = TextOfParam(lParam);
    else
        item.data = static_cast<uintptr_t>(lParam);
    const int count = ItemCount();
    // The halving relies on the items already being in this order, compared without case. Equal
    // texts go after the ones present: adding "b" to "a", "b", "c" gives index 2.
    if (sorted && HasStrings()) {
        // After every entry that sorts before the new one or with it, found by halving (a
        // fill of n entries costs n log n comparisons, in whatever order they come).
        const auto place = std::upper_bound(m_items.begin(), m_items.end(), item.text,
                                            [](const CString& text, const Item& entry) {
                                                return entry.text.CompareNoCase(text) > 0;
                                            });
        index = static_cast<int>(place - m_items.begin());
    } else if (index < 0) {
        // Any negative index appends. An index equal to the count does too, and only one beyond it
        // is refused.
        index = count;
    } else if (index > count) {
        return static_cast<int>(LB_ERR);
    }
    m_items.insert(m_items.begin() + index, std::move(item));
    // Keeps the same item selected when the new one lands at or above it: with item 2 selected, an
    // insert at 2 makes the selection 3. No selection (-1) is below every index and stays as it
    // is.
    if (m_selected >= index)
        ++m_selected;
    if (m_variableHeights) {
        // The handle is copied first because the parent may destroy the window while it answers
        // WM_MEASUREITEM; the check must not read it from the control.
        const HWND self = m_hWnd;
        const int height = MeasureItem(index);
        if (!IsWindow(self))
            return index;
        // The parent may also have removed items while measuring, so the index is tested again
        // before the height is written.
        if (index < ItemCount())
            m_items[static_cast<size_t>(index)].height = height;
    }
    // Comes after the height is stored, because the scroll range is worked out from the heights.
    Changed();
    return index;
}

// Searches from the item after startAfter and wraps round, so startAfter itself is tried last:
// with 4 items and startAfter 2 the order is 3, 0, 1, 2. Without strings the data values are
// compared and `exact` makes no difference.
int ListBoxControl::Find(int startAfter, LPARAM lParam, bool exact) const
{
    const int count = ItemCount();
    if (count == 0)
        return static_cast<int>(LB_ERR);
    // -1, or a start outside the items, searches the whole list from item 0.
    const int start = (startAfter < -1 || startAfter >= count) ? -1 : startAfter;
    const CString wanted = HasStrings() ? TextOfParam(lParam) : CString();
    for (int step = 1; step <= count; ++step) {
        const int i = (start + step) % count;
        const Item& item = m_items[static_cast<size_t>(i)];
        if (!HasStrings()) {
            if (item.data == static_cast<uintptr_t>(lParam))
                return i;
            continue;
        }
        // A prefix search compares only as many units of the item as the wanted text has, so an
        // empty wanted text matches the first item tried.
        const CString candidate = exact ? item.text : item.text.Left(wanted.GetLength());
        if ((exact || item.text.GetLength() >= wanted.GetLength()) && candidate.CompareNoCase(wanted) == 0)
            return i;
    }
    return static_cast<int>(LB_ERR);
}

// Moves selection and caret together and scrolls the item into view. An index out of range clears
// the selection but leaves the caret, from which the arrow keys then go on. It sends no
// notification; the key and stylus paths do that themselves.
void ListBoxControl::Select(int index)
{
    if (index < -1 || index >= ItemCount())
        index = -1;
    if (index != m_selected) {
        m_selected = index;
        Invalidate(FALSE);
    }
    if (index >= 0) {
        // The caret can move while the selection stays, and the focus frame has to be redrawn then
        // too.
        if (m_caret != index)
            Invalidate(FALSE);
        m_caret = index;
        EnsureVisible(index);
    }
}

// Called after items or heights change. m_top is brought into range before UpdateScrollBar reads
// it. The selection is not corrected here: whoever inserts or removes items must have adjusted
// m_selected first.
void ListBoxControl::Changed()
{
    m_top = std::clamp(m_top, 0, LastTopIndex());
    m_caret = std::clamp(m_caret, 0, std::max(0, ItemCount() - 1));
    UpdateScrollBar();
    Invalidate(FALSE);
}

// Answers false when the parent destroyed the window while handling the message; the control must
// not be touched after that. The callers here send it as the last thing they do.
bool ListBoxControl::Notify(UINT code)
{
    const HWND self = m_hWnd;
    ::ui::SendMessage(GetParent(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), static_cast<int>(code)),
                      static_cast<LPARAM>(self.Value()));
    return IsWindow(self) != FALSE;
}

bool ListBoxControl::ShowsFocus() const
{
    return ::ui::GetFocus() == m_hWnd;
}

// ---- scroll bar and size ----

void ListBoxControl::UpdateScrollBar()
{
    // m_wantsScrollBar is remembered from WM_CREATE because WS_VSCROLL itself comes and goes with
    // the bar. m_adjusting stops the frame change below from entering here again through WM_SIZE.
    if (!m_wantsScrollBar || m_adjusting || !m_hWnd)
        return;
    m_adjusting = true;
    const int room = GetClientRect().Height();
    int total = 0;
    // Only whether the items overflow the room matters, so the sum stops as soon as it does and a
    // long list is not walked to its end.
    for (int i = 0; i < ItemCount() && total <= room; ++i)
        total += HeightOf(i);
    const bool needed = total > room || m_top > 0;
    const bool keep = needed || (GetStyle() & LBS_DISABLENOSCROLL);
    if (((GetStyle() & WS_VSCROLL) != 0) != keep) {
        ShowScrollBar(m_hWnd, SB_VERT, keep ? TRUE : FALSE);
        SetWindowPos(m_hWnd, HWND(), 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
    }
    // With 10 items and a last top index of 5, the range is 0 to 9 and the page 5, so the thumb
    // ends at 9 - 5 + 1 = 5. When everything fits, the page is larger than the range and there is
    // nothing to scroll.
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    info.nMax = std::max(0, ItemCount() - 1);
    // The page is what the last screen shows, so the thumb at the end of its track is
    // the last top index whatever the heights.
    info.nPage = static_cast<UINT>(needed ? std::max(1, ItemCount() - LastTopIndex()) : ItemCount() + 1);
    info.nPos = m_top;
    SetScrollInfo(m_hWnd, SB_VERT, &info, TRUE);
    m_adjusting = false;
}

// Without LBS_NOINTEGRALHEIGHT a list of fixed heights shows whole rows only: its window
// loses the part of a row at the bottom.
void ListBoxControl::FitIntegralHeight()
{
    const DWORD style = GetStyle();
    if ((style & (LBS_NOINTEGRALHEIGHT | LBS_OWNERDRAWVARIABLE)) || m_adjusting || m_itemHeight <= 0)
        return;
    // A client height of 107 with rows of 20 leaves 7 over, and the window shrinks by 7. A list
    // lower than one row is left alone, since the remainder would be its whole height.
    const int extra = GetClientRect().Height() % m_itemHeight;
    if (extra == 0 || GetClientRect().Height() < m_itemHeight)
        return;
    // The resize can send WM_SIZE back to this control; the flag keeps that from fitting again.
    // UpdateScrollBar does nothing during it either, so both callers update the bar after this
    // returns.
    m_adjusting = true;
    const RECT window = GetWindowRect();
    SetWindowPos(m_hWnd, HWND(), 0, 0, window.Width(), window.Height() - extra,
                 SWP_NOMOVE | SWP_NOZORDER);
    m_adjusting = false;
}

void ListBoxControl::OnVScroll(int request, int position)
{
    // A page is one row less than the view, so one row of the old view stays visible as a guide.
    const int page = std::max(1, FullyVisibleCount() - 1);
    switch (request) {
    case SB_LINEUP: ScrollTo(m_top - 1); break;
    case SB_LINEDOWN: ScrollTo(m_top + 1); break;
    case SB_PAGEUP: ScrollTo(m_top - page); break;
    case SB_PAGEDOWN: ScrollTo(m_top + page); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: ScrollTo(position); break;
    case SB_TOP: ScrollTo(0); break;
    case SB_BOTTOM: ScrollTo(ItemCount()); break;
    default: break;
    }
}

// ---- keys ----

void ListBoxControl::OnKeyDown(UINT key)
{
    const int count = ItemCount();
    if (count == 0)
        return;
    // Without a selection, Up and Down select the caret item, and the page keys select the first
    // one. With five whole rows a page is 4, so Page Down goes from item 10 to 14, or to the last
    // item if that is nearer.
    const int current = m_selected >= 0 ? m_selected : -1;
    const int page = std::max(1, FullyVisibleCount() - 1);
    int next = current;
    switch (key) {
    case VK_UP: next = current < 0 ? m_caret : current - 1; break;
    case VK_DOWN: next = current < 0 ? m_caret : current + 1; break;
    case VK_HOME: next = 0; break;
    case VK_END: next = count - 1; break;
    case VK_PRIOR: next = current < 0 ? 0 : current - page; break;
    case VK_NEXT: next = current < 0 ? 0 : current + page; break;
    default: return;
    }
    next = std::clamp(next, 0, count - 1);
    // At either end the clamped target is the current item, so the key neither redraws nor
    // notifies.
    if (next == m_selected)
        return;
    Select(next);
    if (GetStyle() & LBS_NOTIFY)
        Notify(LBN_SELCHANGE);
}

// Selects the next item that starts with the typed character, so typing it again walks through all
// items with that letter. Control characters are ignored.
void ListBoxControl::OnChar(char16_t unit)
{
    if (unit < 0x20 || !HasStrings() || ItemCount() == 0)
        return;
    const char16_t wanted = FoldCase(unit);
    const int count = ItemCount();
    const int start = m_selected >= 0 ? m_selected : -1;
    for (int step = 1; step <= count; ++step) {
        // Starts after the selection and ends on it: with 5 items and item 3 selected the order is
        // 4, 0, 1, 2, 3. Adding count keeps the sum from being negative when nothing is selected.
        const int i = (start + step + count) % count;
        const CString& text = m_items[static_cast<size_t>(i)].text;
        if (!text.IsEmpty() && FoldCase(text[0]) == wanted) {
            if (i != m_selected) {
                Select(i);
                if (GetStyle() & LBS_NOTIFY)
                    Notify(LBN_SELCHANGE);
            }
            return;
        }
    }
}

// ---- painting ----

void ListBoxControl::DrawItem(HDC dc, int index, UINT action, UINT state, HBRUSH background)
{
    const RECT rect = RectOf(index);
    // The parent draws the row and may destroy the window while doing so, so this returns without
    // touching the control again; Paint checks the handle after the call.
    if (IsOwnerDrawn()) {
        DRAWITEMSTRUCT draw;
        draw.CtlType = ODT_LISTBOX;
        draw.CtlID = static_cast<UINT>(GetDlgCtrlID());
        draw.itemID = static_cast<UINT>(index);
        draw.itemAction = action;
        draw.itemState = state;
        draw.hwndItem = m_hWnd;
        draw.hDC = dc;
        draw.rcItem = rect;
        draw.itemData = m_items[static_cast<size_t>(index)].data;
        ::ui::SendMessage(GetParent(), WM_DRAWITEM, draw.CtlID, reinterpret_cast<LPARAM>(&draw));
        return;
    }
    if (action == ODA_FOCUS) {
        DrawFocusRect(dc, &rect);
        return;
    }
    // The colour is saved and put back at the end, so a highlighted or greyed row does not pass
    // its text colour on to the next.
    const COLORREF text = GetTextColor(dc);
    if (state & ODS_SELECTED) {
        FillRect(dc, &rect, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else {
        if (background)
            FillRect(dc, &rect, background);
        if (state & ODS_DISABLED)
            SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    }
    RECT box{rect.left + 2, rect.top, rect.right - 2, rect.bottom};
    DrawText(dc, m_items[static_cast<size_t>(index)].text, -1, &box,
             DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | ((GetStyle() & LBS_USETABSTOPS) ? DT_EXPANDTABS : 0));
    SetTextColor(dc, text);
}

void ListBoxControl::Paint()
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    if (!dc)
        return;
    const HWND self = m_hWnd;
    HBRUSH background = GetControlColors(m_hWnd, dc, WM_CTLCOLORLISTBOX);
    // Asking for the colours can reach parent code that destroys the window. EndPaint still runs,
    // on the copied handle, to close the BeginPaint above.
    if (!IsWindow(self)) {
        EndPaint(self, &ps);
        return;
    }
    const RECT client = GetClientRect();
    // Fills the whole client area, including the part below the last item, since WM_ERASEBKGND
    // paints nothing.
    if (background)
        FillRect(dc, &client, background);
    HFONT font = GetFont();
    if (font)
        SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    const bool enabled = IsWindowEnabled() != FALSE;
    const bool focus = ShowsFocus();
    int y = 0;
    int last = m_top - 1;
    // Every item is drawn whole without the focus; the caret item then gets one ODA_FOCUS
    // call, so an owner that toggles a focus frame on ODA_FOCUS shows it once.
    for (int i = m_top; i < ItemCount() && y < client.bottom; ++i) {
        const UINT state = (i == m_selected ? ODS_SELECTED : 0) | (enabled ? 0 : ODS_DISABLED);
        DrawItem(dc, i, ODA_DRAWENTIRE, state, background);
        if (!IsWindow(self))
            break;
        last = i;
        y += HeightOf(i);
    }
    // The focus call is made only when the caret's row was drawn in this pass. The count is tested
    // again because the parent may have removed items while drawing.
    if (IsWindow(self) && focus && m_caret >= m_top && m_caret <= last && m_caret < ItemCount()) {
        const UINT state = ODS_FOCUS | (m_caret == m_selected ? ODS_SELECTED : 0);
        DrawItem(dc, m_caret, ODA_FOCUS, state, background);
    }
    EndPaint(self, &ps);
}

// ---- the window procedure ----

LRESULT ListBoxControl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    const int count = ItemCount();
    // The signed cast turns a WPARAM of -1 into a negative index, which is refused. `count` is the
    // number of items on entry, so code that changes the items calls ItemCount() afterwards.
    auto valid = [&](WPARAM index) { return static_cast<intptr_t>(index) >= 0 && static_cast<intptr_t>(index) < count; };
    switch (message) {
    case WM_CREATE: {
        m_wantsScrollBar = (GetStyle() & WS_VSCROLL) != 0;
        m_variableHeights = (GetStyle() & LBS_OWNERDRAWVARIABLE) != 0;
        // The default height has to be set first, because MeasureFixed offers it to the parent.
        // Variable heights are asked for item by item in Insert.
        m_itemHeight = DefaultItemHeight();
        if (GetStyle() & LBS_OWNERDRAWFIXED)
            MeasureFixed();
        return Window::WindowProc(message, wParam, lParam);
    }
    case WM_SIZE:
        Window::WindowProc(message, wParam, lParam);
        // The height is fitted first, so the top index and the scroll bar are worked out from the
        // final size.
        FitIntegralHeight();
        m_top = std::clamp(m_top, 0, LastTopIndex());
        UpdateScrollBar();
        Invalidate(FALSE);
        return 0;
    case WM_PAINT:
        Paint();
        return 0;
    case WM_ERASEBKGND:
        return 1;  // the paint fills the background with the parent's brush
    case WM_SETFONT: {
        const LRESULT result = Window::WindowProc(message, wParam, lParam);
        // An owner-drawn list keeps the heights its parent gave; only a list that draws its own
        // text follows the font.
        if (!IsOwnerDrawn()) {
            m_itemHeight = DefaultItemHeight();
            Changed();
        }
        return result;
    }
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
        Invalidate(FALSE);
        Notify(LBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        // Losing the focus ends a drag. The selection stays where it was, and the button's release
        // then finds m_tracking off and sends no LBN_SELCHANGE.
        if (m_tracking && ::ui::GetCapture() == m_hWnd)
            ReleaseCapture();
        m_tracking = false;
        Invalidate(FALSE);
        Notify(LBN_KILLFOCUS);
        return 0;
    case WM_ENABLE:
        Invalidate(FALSE);
        return Window::WindowProc(message, wParam, lParam);
    case WM_LBUTTONDOWN: {
        if (!TakeFocusForPress())
            return 0;
        const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const int item = ItemAt(at);
        // Remembered so that the release can tell whether the whole drag changed anything:
        // pressing on the selected item, dragging away and coming back notifies nobody.
        m_selectionAtPress = m_selected;
        m_tracking = true;
        SetCapture(m_hWnd);
        if (item >= 0)
            Select(item);
        const DWORD now = GetMessageTime();
        // Both taps must hit the same item. The times are unsigned, so the difference stays right
        // when the millisecond clock wraps round.
        const bool doubleTap = item >= 0 && item == m_lastTapItem && now - m_lastTapTime <= kDoubleTapMilliseconds;
        // After a double tap the item is forgotten, so a quick third tap starts a new pair instead
        // of counting as another double tap.
        m_lastTapItem = doubleTap ? -1 : item;
        m_lastTapTime = now;
        if (doubleTap && (GetStyle() & LBS_NOTIFY))
            Notify(LBN_DBLCLK);
        return 0;
    }
    case WM_LBUTTONDBLCLK: {
        const int item = ItemAt(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        if (item >= 0 && (GetStyle() & LBS_NOTIFY))
            Notify(LBN_DBLCLK);
        return 0;
    }
    case WM_MOUSEMOVE: {
        if (!m_tracking || !(wParam & MK_LBUTTON))
            return 0;
        const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // Dragging past the top or bottom selects the item just out of view, and Select scrolls to
        // it, one step for each move message. With m_top 0 and five whole rows, that is item 5 at
        // the bottom. Past the sides, x is clamped so the drag still follows the rows.
        const RECT client = GetClientRect();
        if (at.y < 0 && m_top > 0)
            Select(m_top - 1);
        else if (at.y >= client.bottom && count > 0)
            Select(std::min(count - 1, m_top + FullyVisibleCount()));
        else if (const int item = ItemAt(POINT{std::clamp(at.x, 0, std::max(0, client.right - 1)), at.y}); item >= 0)
            Select(item);
        return 0;
    }
    case WM_LBUTTONUP: {
        if (!m_tracking)
            return 0;
        // Cleared before the capture is released, so a WM_CAPTURECHANGED that follows finds the
        // drag already over.
        m_tracking = false;
        if (::ui::GetCapture() == m_hWnd)
            ReleaseCapture();
        if (m_selected != m_selectionAtPress && (GetStyle() & LBS_NOTIFY))
            Notify(LBN_SELCHANGE);
        return 0;
    }
    case WM_CAPTURECHANGED:
        m_tracking = false;
        return 0;
    case WM_KEYDOWN:
        OnKeyDown(static_cast<UINT>(wParam));
        return 0;
    case WM_CHAR:
        OnChar(static_cast<char16_t>(wParam));
        return 0;
    case WM_VSCROLL:
        OnVScroll(LOWORD(wParam), detail::ThumbPosition(m_hWnd, SB_VERT, wParam));
        return 0;
    case WM_MOUSEWHEEL: {
        // Three rows for each whole notch; a positive delta goes towards the start of the list.
        // The division drops anything less than a notch.
        const int notches = static_cast<int16_t>(HIWORD(wParam)) / WHEEL_DELTA;
        ScrollTo(m_top - 3 * notches);
        return 0;
    }

    case LB_ADDSTRING:
        return Insert(-1, lParam, (GetStyle() & LBS_SORT) != 0);
    case LB_INSERTSTRING:
        return Insert(static_cast<int>(static_cast<intptr_t>(wParam)), lParam, false);
    case LB_DELETESTRING: {
        if (!valid(wParam))
            return LB_ERR;
        const int index = static_cast<int>(wParam);
        // Deleting the selected item clears the selection; deleting one above it moves the index
        // down with its item, so 4 becomes 3.
        m_items.erase(m_items.begin() + index);
        if (m_selected == index)
            m_selected = -1;
        else if (m_selected > index)
            --m_selected;
        Changed();
        return ItemCount();
    }
    case LB_RESETCONTENT:
        m_items.clear();
        m_selected = -1;
        m_caret = 0;
        m_top = 0;
        Changed();
        return 0;
    case LB_SETCURSEL: {
        // -1 or an index past the items clears the selection (and answers LB_ERR).
        const int index = static_cast<int>(static_cast<intptr_t>(wParam));
        Select(valid(wParam) ? index : -1);
        return valid(wParam) ? index : LB_ERR;
    }
    case LB_SETSEL: {
        const int index = static_cast<int>(lParam);
        if (index == -1) {  // all items: a single-selection list can only clear
            if (!wParam)
                Select(-1);
            return 0;
        }
        if (index < 0 || index >= count)
            return LB_ERR;
        // Turning an item off clears the selection only if that item has it; otherwise the current
        // selection is set again.
        Select(wParam ? index : (m_selected == index ? -1 : m_selected));
        return 0;
    }
    case LB_GETSEL:
        return valid(wParam) ? (static_cast<int>(wParam) == m_selected ? 1 : 0) : LB_ERR;
    case LB_GETCURSEL:
        return m_selected;
    case LB_GETCOUNT:
        return count;
    case LB_GETTEXTLEN:
        if (!valid(wParam))
            return LB_ERR;
        return HasStrings() ? m_items[wParam].text.GetLength() : static_cast<LRESULT>(sizeof(uintptr_t));
    case LB_GETTEXT: {
        char16_t* buffer = reinterpret_cast<char16_t*>(lParam);
        if (!valid(wParam) || !buffer)
            return LB_ERR;
        const Item& item = m_items[wParam];
        if (!HasStrings()) {
            // Without strings the "text" is the raw bytes of the data value, with no terminating
            // zero.
            std::copy_n(reinterpret_cast<const char16_t*>(&item.data), sizeof(uintptr_t) / sizeof(char16_t), buffer);
            return static_cast<LRESULT>(sizeof(uintptr_t));
        }
        // No buffer size comes with the message: the caller must have room for LB_GETTEXTLEN units
        // and the terminating zero.
        std::copy(item.text.GetString(), item.text.GetString() + item.text.GetLength(), buffer);
        buffer[item.text.GetLength()] = 0;
        return item.text.GetLength();
    }
    case LB_SELECTSTRING: {
        const int found = Find(static_cast<int>(static_cast<intptr_t>(wParam)), lParam, false);
        if (found >= 0)
            Select(found);
        return found;
    }
    case LB_FINDSTRING:
        return Find(static_cast<int>(static_cast<intptr_t>(wParam)), lParam, false);
    case LB_FINDSTRINGEXACT:
        return Find(static_cast<int>(static_cast<intptr_t>(wParam)), lParam, true);
    case LB_GETTOPINDEX:
        return m_top;
    case LB_SETTOPINDEX:
        // An empty list accepts any index, which ScrollTo turns into 0. In a filled one the top
        // may stop short of the request: with 10 items and five whole rows, asking for 8 gives 5.
        if (count > 0 && !valid(wParam))
            return LB_ERR;
        ScrollTo(static_cast<int>(wParam));
        return 0;
    case LB_GETITEMRECT: {
        RECT* rect = reinterpret_cast<RECT*>(lParam);
        if (!rect || !valid(wParam))
            return LB_ERR;
        *rect = RectOf(static_cast<int>(wParam));
        return 1;
    }
    case LB_GETITEMDATA:
        return valid(wParam) ? static_cast<LRESULT>(m_items[wParam].data) : LB_ERR;
    case LB_SETITEMDATA:
        if (!valid(wParam))
            return LB_ERR;
        m_items[wParam].data = static_cast<uintptr_t>(lParam);
        return 1;
    case LB_SETCARETINDEX:
        if (!valid(wParam))
            return LB_ERR;
        m_caret = static_cast<int>(wParam);
        EnsureVisible(m_caret);
        Invalidate(FALSE);
        return 0;
    case LB_GETCARETINDEX:
        return m_caret;
    case LB_SETITEMHEIGHT: {
        // Only the low word counts, so a height runs from 1 to 65535. Without
        // LBS_OWNERDRAWVARIABLE the index in wParam is ignored and the height applies to every
        // row.
        const int height = static_cast<int>(LOWORD(static_cast<uintptr_t>(lParam)));
        if (height <= 0)
            return LB_ERR;
        if (GetStyle() & LBS_OWNERDRAWVARIABLE) {
            if (!valid(wParam))
                return LB_ERR;
            m_items[wParam].height = height;
        } else {
            m_itemHeight = height;
        }
        FitIntegralHeight();
        Changed();
        return 0;
    }
    case LB_GETITEMHEIGHT:
        // An empty list of variable heights has no item to ask about and answers the common height
        // instead.
        if ((GetStyle() & LBS_OWNERDRAWVARIABLE) && count > 0) {
            if (!valid(wParam))
                return LB_ERR;
            return HeightOf(static_cast<int>(wParam));
        }
        return m_itemHeight;
    case LB_ITEMFROMPOINT: {
        const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const int item = ItemAt(at);
        if (item >= 0)
            return MAKELPARAM(item, 0);
        // The high word 1 marks a point on no item. Below the items the answer is the last whole
        // row or the last item, whichever comes first: 3 items in a view of five rows give min(2,
        // 4) = 2. An empty list gives 0.
        const int nearest = at.y < 0 ? m_top : std::max(0, std::min(count - 1, m_top + FullyVisibleCount() - 1));
        return MAKELPARAM(nearest, 1);
    }
    default:
        return Window::WindowProc(message, wParam, lParam);
    }
}

}  // namespace ui
