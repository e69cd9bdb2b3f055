// The header control.
#include "platform/ui/Header.h"

#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WindowInternal.h"

#include <algorithm>
#include <cstdlib>

namespace ui {

namespace {

constexpr int kDividerReach = 4;       // a divider answers this far on each side
// Measured between the times of two presses in WindowProc; a gap of exactly this length still
// counts as a double tap.
constexpr DWORD kDoubleTapMs = 500;
constexpr int kTextMargin = 4;

POINT PointOf(LPARAM lParam)
{
    return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}

// Copies at most size - 1 units and ends the copy with a zero, so a long text is cut to fit:
// "Width" into a buffer of 4 gives "Wid". A null buffer or a size below 1 writes nothing.
void CopyText(const CString& text, char16_t* buffer, int size)
{
    if (!buffer || size <= 0)
        return;
    const int count = std::min(text.GetLength(), size - 1);
    std::copy(text.GetString(), text.GetString() + count, buffer);
    buffer[count] = 0;
}

// The fields of an item record that `mask` names, all but its place in the order.
template <typename Item>
void CopyItemFields(const HDITEM& record, Item& item)
{
    if (record.mask & HDI_TEXT)
        item.text = CString(record.pszText);
    // A negative width is stored as 0, because the left edges are running sums of the widths and
    // must not step backwards.
    if (record.mask & HDI_WIDTH)
        item.width = std::max(0, record.cxy);
    if (record.mask & HDI_FORMAT)
        item.format = record.fmt;
    if (record.mask & HDI_LPARAM)
        item.lParam = record.lParam;
    if (record.mask & HDI_IMAGE)
        item.image = record.iImage;
}

}  // namespace

int HeaderControl::GetItemWidth(int item) const
{
    return item >= 0 && item < GetItemCount() ? m_state->items[static_cast<size_t>(item)].width : 0;
}

int HeaderControl::GetItemFormat(int item) const
{
    return item >= 0 && item < GetItemCount() ? m_state->items[static_cast<size_t>(item)].format : 0;
}

CString HeaderControl::GetItemText(int item) const
{
    return item >= 0 && item < GetItemCount() ? m_state->items[static_cast<size_t>(item)].text : CString();
}

// Adds up widths in display order, not by item number, until the item is met. With widths 50, 30,
// 20 and the order {2, 0, 1}, item 1 starts at 20 + 50 = 70. An item number that is not in the
// order gives -1, which ItemRect relies on.
int HeaderControl::GetItemLeft(int item) const
{
    int x = 0;
    for (int shown : m_state->order) {
        if (shown == item)
            return x;
        x += m_state->items[static_cast<size_t>(shown)].width;
    }
    return -1;
}

int HeaderControl::GetTotalWidth() const
{
    int total = 0;
    for (const Item& item : m_state->items)
        total += item.width;
    return total;
}

// Measures through a temporary memory DC, so no window is needed; a null font leaves the DC's
// initial font in use. A text height of 16 gives 22.
int HeaderControl::GetIdealHeight(HFONT font)
{
    HDC dc = CreateCompatibleDC(nullptr);
    if (font)
        SelectObject(dc, font);
    TEXTMETRIC metrics;
    GetTextMetrics(dc, &metrics);
    DeleteDC(dc);
    return metrics.tmHeight + 6;
}

RECT HeaderControl::ItemRect(int item) const
{
    const int left = GetItemLeft(item);
    if (left < 0)
        return RECT{};
    const RECT client = GetClientRect();
    return RECT{left, 0, left + m_state->items[static_cast<size_t>(item)].width, client.bottom};
}

// A negative index fails with -1, and one past the end appends. `order` lists item numbers by
// screen position and must stay a permutation of 0 to count - 1, so it is renumbered together with
// `items`. Inserting at 1 into the order {2, 0, 1} first makes it {3, 0, 2}, then {3, 1, 0, 2} if
// the record names no place.
int HeaderControl::InsertItem(int index, const HDITEM& record)
{
    if (index < 0)
        return -1;
    index = std::min(index, GetItemCount());
    Item item;
    CopyItemFields(record, item);
    m_state->items.insert(m_state->items.begin() + index, item);
    // Items after the new one keep their places in the order under their new numbers.
    for (int& shown : m_state->order)
        if (shown >= index)
            ++shown;
    // The size is taken before the new item joins the order, so it is also the last valid place to
    // insert at. A requested place outside 0 to that size is clamped rather than refused.
    int position = static_cast<int>(m_state->order.size());
    if (record.mask & HDI_ORDER)
        position = std::clamp(record.iOrder, 0, position);
    else
        position = std::min(index, position);
    m_state->order.insert(m_state->order.begin() + position, index);
    Invalidate(FALSE);
    return index;
}

bool HeaderControl::DeleteItem(int index)
{
    if (index < 0 || index >= GetItemCount())
        return false;
    m_state->items.erase(m_state->items.begin() + index);
    // The search finds the item as long as the order is a permutation of all items; erasing at
    // end() would be undefined. Deleting item 0 from {2, 0, 1} leaves {2, 1}, which the loop below
    // renumbers to {1, 0}.
    m_state->order.erase(std::find(m_state->order.begin(), m_state->order.end(), index));
    for (int& shown : m_state->order)
        if (shown > index)
            --shown;
    // The remembered numbers may now mean other items, so a press or drag under way is dropped;
    // the following button-up then sends neither a click nor an end of tracking.
    m_state->pressed = m_state->tracking = -1;
    Invalidate(FALSE);
    return true;
}

// The mask in the caller's record selects what is filled in. For HDI_TEXT the caller must also
// supply the buffer and its size, since the text is copied out and cut to fit.
bool HeaderControl::GetItem(int index, HDITEM* record) const
{
    if (!record || index < 0 || index >= GetItemCount())
        return false;
    const Item& item = m_state->items[static_cast<size_t>(index)];
    if (record->mask & HDI_TEXT)
        CopyText(item.text, record->pszText, record->cchTextMax);
    if (record->mask & HDI_WIDTH)
        record->cxy = item.width;
    if (record->mask & HDI_FORMAT)
        record->fmt = item.format;
    if (record->mask & HDI_LPARAM)
        record->lParam = item.lParam;
    if (record->mask & HDI_IMAGE)
        record->iImage = item.image;
    // The place in the order is not stored with the item; it is the distance at which the item's
    // number is found.
    if (record->mask & HDI_ORDER)
        record->iOrder = static_cast<int>(std::find(m_state->order.begin(), m_state->order.end(), index) - m_state->order.begin());
    return true;
}

bool HeaderControl::SetItem(int index, const HDITEM& requested)
{
    if (index < 0 || index >= GetItemCount())
        return false;
    // The owner is notified with this copy, and the copy is what gets applied, so a handler may
    // adjust the values without touching the caller's record.
    HDITEM record = requested;
    if (Notify(HDN_ITEMCHANGING, index, &record) != 0)
        return false;
    // Owner code has run since the first check, so the index is tested against the count again
    // before it is used.
    if (!IsWindow(m_hWnd) || index >= GetItemCount())
        return false;
    Item& item = m_state->items[static_cast<size_t>(index)];
    CopyItemFields(record, item);
    if (record.mask & HDI_ORDER) {
        // The place counts positions with the item already taken out. Moving item 0 of {0, 1, 2}
        // to place 1 leaves {1, 2} first and then gives {1, 0, 2}.
        m_state->order.erase(std::find(m_state->order.begin(), m_state->order.end(), index));
        const int position = std::clamp(record.iOrder, 0, static_cast<int>(m_state->order.size()));
        m_state->order.insert(m_state->order.begin() + position, index);
    }
    Invalidate(FALSE);
    Notify(HDN_ITEMCHANGED, index, &record);
    return true;
}

bool HeaderControl::SetOrder(int count, const int* order)
{
    // Only a permutation of all items is taken: anything else would lose or repeat one.
    if (!order || count != GetItemCount())
        return false;
    std::vector<int> next(order, order + count);
    std::vector<int> sorted = next;
    // Once sorted, a permutation reads 0, 1, 2 and so on. {2, 0, 1} passes, while {0, 0, 2} fails
    // at i = 1, and the current order is then left as it was.
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < count; ++i)
        if (sorted[static_cast<size_t>(i)] != i)
            return false;
    m_state->order = next;
    Invalidate(FALSE);
    return true;
}

// Returns the item and stores the kind of place in `flags`, which must not be null. A point above
// or below the header is HHT_NOWHERE however far right it lies, and so is the bare strip after the
// last item.
int HeaderControl::HitTest(POINT p, UINT* flags) const
{
    const RECT client = GetClientRect();
    *flags = HHT_NOWHERE;
    if (p.x < 0) {
        *flags = HHT_TOLEFT;
        return -1;
    }
    if (p.y < 0 || p.y >= client.bottom)
        return -1;
    // Dividers are tried before item bodies, so they win where the two overlap. With a first item
    // 100 wide, x = 97 is its divider and x = 95 its body.
    const int divider = DividerAt(p);
    if (divider >= 0) {
        *flags = HHT_ONDIVIDER;
        return divider;
    }
    int x = 0;
    for (int item : m_state->order) {
        const int width = m_state->items[static_cast<size_t>(item)].width;
        if (p.x >= x && p.x < x + width) {
            *flags = HHT_ONHEADER;
            return item;
        }
        x += width;
    }
    if (p.x >= client.right)
        *flags = HHT_TORIGHT;
    return -1;
}

int HeaderControl::DividerAt(POINT p) const
{
    // Of items whose right edges meet (a zero-width item), the one on the tap's side.
    int x = 0;
    int found = -1;
    for (int item : m_state->order) {
        x += m_state->items[static_cast<size_t>(item)].width;
        // With item 0 of width 100 followed by item 1 of width 0, both edges lie at 100. A tap at
        // 98 keeps item 0, while one at 102 moves on to item 1, so a collapsed item can be dragged
        // open from its right side.
        if (std::abs(p.x - x) <= kDividerReach && (found < 0 || p.x >= x))
            found = item;
    }
    return found;
}

// Returns the owner's answer. For HDN_ITEMCHANGING, HDN_BEGINTRACK and HDN_TRACK the callers take
// a nonzero answer as a refusal; for the other notices they ignore it. The notice lives on the
// stack and is valid only during the send.
LRESULT HeaderControl::Notify(UINT code, int item, HDITEM* record, int button)
{
    NMHEADER notice;
    notice.iItem = item;
    notice.iButton = button;
    notice.pitem = record;
    return SendNotify(m_hWnd, code, &notice.hdr);
}

// The text colour comes in as a parameter so that a colour the owner put into the DC during custom
// drawing reaches the title.
void HeaderControl::DrawItem(HDC dc, int item, const RECT& rect, COLORREF textColor)
{
    const Item& data = m_state->items[static_cast<size_t>(item)];
    const bool pressed = item == m_state->pressed;
    RECT face = rect;
    FillRect(dc, &face, GetSysColorBrush(COLOR_BTNFACE));
    RECT edge = face;
    DrawEdge(dc, &edge, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    RECT text{rect.left + kTextMargin, rect.top, rect.right - kTextMargin, rect.bottom};
    if (pressed)
        OffsetRect(&text, 1, 1);
    if ((data.format & HDF_IMAGE) && m_state->imageList && data.image >= 0) {
        int cx = 0;
        int cy = 0;
        ImageList_GetIconSize(m_state->imageList, &cx, &cy);
        // Centres the icon vertically: 16 pixels in a height of 20 start 2 below the top. The
        // title then begins one more margin after the icon, so a 16 pixel icon puts it 4 + 16 + 4
        // = 24 from the item's left edge.
        const int top = text.top + (text.Height() - cy) / 2;
        ImageList_Draw(m_state->imageList, data.image, dc, text.left, top, ILD_TRANSPARENT);
        text.left += cx + kTextMargin;
    }
    UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
    switch (data.format & HDF_JUSTIFYMASK) {
    case HDF_RIGHT: format |= DT_RIGHT; break;
    case HDF_CENTER: format |= DT_CENTER; break;
    default: break;
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, textColor);
    // An item no wider than its two margins, 8 pixels without an icon, has no room left for a
    // title.
    if (!text.IsEmpty())
        DrawText(dc, data.text, -1, &text, format);
}

void HeaderControl::Paint()
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    if (!dc)
        return;
    // The DC is given back on every way out, also when a notified owner destroyed us.
    struct Ending {
        HWND hwnd;
        PAINTSTRUCT* paint;
        ~Ending() { EndPaint(hwnd, paint); }
    } ending{m_hWnd, &ps};
    // Custom-draw notices run owner code that may destroy this window. The handle is kept in a
    // local so that it can be tested after each of those notices, before any member is used again.
    const HWND self = m_hWnd;
    GetControlColors(m_hWnd, dc, WM_CTLCOLORBTN);
    const RECT client = GetClientRect();
    HFONT font = GetFont();
    HGDIOBJ previousFont = font ? SelectObject(dc, static_cast<HGDIOBJ>(font)) : nullptr;
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    // The header's face goes under everything first: a part that an owner's custom drawing
    // leaves (rows under its titles, say) shows the header, never what the screen held
    // there before.
    FillRect(dc, &ps.rcPaint, GetSysColorBrush(COLOR_BTNFACE));

    NMCUSTOMDRAW draw = CustomDrawNotice(CDDS_PREPAINT, dc, client);
    const LRESULT whole = SendNotify(m_hWnd, NM_CUSTOMDRAW, &draw.hdr);
    if (!IsWindow(self))
        return;
    if (!(whole & CDRF_SKIPDEFAULT)) {
        int x = 0;
        // The loop walks a copy because a notified owner may reorder, insert or delete items,
        // which would invalidate iterators into the live order. Item numbers from the copy are
        // therefore checked against the current count before use.
        const std::vector<int> order = m_state->order;
        for (int item : order) {
            if (item >= GetItemCount())
                break;
            const RECT rect{x, 0, x + m_state->items[static_cast<size_t>(item)].width, client.bottom};
            // Advances before the skip below, so items outside the painted area still push the
            // later ones to their proper places.
            x = rect.right;
            if (rect.right <= ps.rcPaint.left || rect.left >= ps.rcPaint.right || rect.IsEmpty())
                continue;
            LRESULT answer = CDRF_DODEFAULT;
            if (whole & CDRF_NOTIFYITEMDRAW) {
                // The colours are reset for each item, so what an owner sets for one title does
                // not carry over to the next. Without item notices they are left alone, and a text
                // colour set during CDDS_PREPAINT applies to all titles.
                SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
                SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
                NMCUSTOMDRAW itemDraw =
                    CustomDrawNotice(CDDS_ITEMPREPAINT, dc, rect, item, item == m_state->pressed ? CDIS_SELECTED : 0,
                                     m_state->items[static_cast<size_t>(item)].lParam);
                answer = SendNotify(m_hWnd, NM_CUSTOMDRAW, &itemDraw.hdr);
                if (!IsWindow(self))
                    return;
                if (item >= GetItemCount())
                    break;
            }
            if (!(answer & CDRF_SKIPDEFAULT))
                DrawItem(dc, item, rect, GetTextColor(dc));
            // Tested apart from CDRF_SKIPDEFAULT, so an owner that draws the item itself can still
            // ask for the notice afterwards.
            if (answer & CDRF_NOTIFYPOSTPAINT) {
                NMCUSTOMDRAW post = CustomDrawNotice(CDDS_ITEMPOSTPAINT, dc, rect, item);
                SendNotify(m_hWnd, NM_CUSTOMDRAW, &post.hdr);
                if (!IsWindow(self))
                    return;
            }
        }
        // Covers what the items leave free on the right. With items ending at 180 in a client area
        // 240 wide, the shadow line runs over pixels 180 to 239, as LineTo leaves out its end
        // point.
        if (x < client.right) {
            RECT rest{x, 0, client.right, client.bottom};
            FillRect(dc, &rest, GetSysColorBrush(COLOR_BTNFACE));
            HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
            HGDIOBJ previousPen = SelectObject(dc, static_cast<HGDIOBJ>(shadow));
            MoveToEx(dc, x, client.bottom - 1, nullptr);
            LineTo(dc, client.right, client.bottom - 1);
            // The pen has to leave the DC first, because DeleteObject fails for an object that is
            // still selected.
            SelectObject(dc, previousPen);
            DeleteObject(shadow);
        }
    }
    if (whole & CDRF_NOTIFYPOSTPAINT) {
        NMCUSTOMDRAW post = CustomDrawNotice(CDDS_POSTPAINT, dc, client);
        SendNotify(m_hWnd, NM_CUSTOMDRAW, &post.hdr);
        if (!IsWindow(self))
            return;
    }
    if (previousFont)
        SelectObject(dc, previousFont);
}

void HeaderControl::OnButtonDown(POINT p, bool doubleTap)
{
    UINT flags = 0;
    const int item = HitTest(p, &flags);
    const HWND self = m_hWnd;
    if (flags == HHT_ONDIVIDER) {
        // Two quick taps count only on the same divider; on different ones, each starts a drag of
        // its own. Forgetting the divider afterwards makes a third quick tap start a drag instead
        // of a second double tap.
        if (doubleTap && item == m_state->lastDivider) {
            m_state->lastDivider = -1;
            Notify(HDN_DIVIDERDBLCLICK, item);
            return;
        }
        m_state->lastDivider = item;
        HDITEM record;
        record.mask = HDI_WIDTH;
        record.cxy = GetItemWidth(item);
        if (Notify(HDN_BEGINTRACK, item, &record) != 0 || !IsWindow(self))
            return;  // the parent refused the drag
        m_state->tracking = item;
        m_state->trackStart = p.x;
        // Read again after the notice, since the owner may have changed the width while handling
        // it. OnMouseMove works out every later width from this value and the starting point.
        m_state->trackWidth = GetItemWidth(item);
        SetCapture(m_hWnd);
        return;
    }
    m_state->lastDivider = -1;
    // Without the HDS_BUTTONS style no press is recorded, so OnButtonUp has no click to report.
    if (flags == HHT_ONHEADER && (GetStyle() & HDS_BUTTONS)) {
        m_state->pressed = item;
        SetCapture(m_hWnd);
        Invalidate(FALSE);
    }
}

void HeaderControl::OnMouseMove(POINT p)
{
    if (m_state->tracking < 0)
        return;
    HDITEM record;
    record.mask = HDI_WIDTH;
    // Counted from the start of the drag rather than from the last move, so refused or clamped
    // steps do not add up to an error. A width of 80 grabbed at 120 becomes 95 at 135, and 0 at
    // 20.
    record.cxy = std::max(0, m_state->trackWidth + p.x - m_state->trackStart);
    const HWND self = m_hWnd;
    // The owner may refuse the step, destroy the window or end the drag by taking the capture
    // away, which sets `tracking` to -1.
    if (Notify(HDN_TRACK, m_state->tracking, &record) != 0 || !IsWindow(self) || m_state->tracking < 0)
        return;
    // The record goes on as the owner left it, and SetItem sends its own changing and changed
    // notices, so the owner can still refuse the width there.
    SetItem(m_state->tracking, record);
}

void HeaderControl::OnButtonUp(POINT p)
{
    const HWND self = m_hWnd;
    // Letting go of the capture clears the drag and the press (WM_CAPTURECHANGED).
    const int tracking = m_state->tracking;
    const int pressed = m_state->pressed;
    if (GetCapture() == m_hWnd)
        ReleaseCapture();
    // Both are put back after the release: OnMouseMove does nothing while `tracking` is -1, and
    // the last step of the drag still has to be applied at the point of release.
    m_state->tracking = tracking;
    m_state->pressed = pressed;
    if (m_state->tracking >= 0) {
        const int item = m_state->tracking;
        OnMouseMove(p);
        m_state->tracking = -1;
        if (!IsWindow(self))
            return;
        HDITEM record;
        record.mask = HDI_WIDTH;
        // Reports the width the item really has, which differs from the pointer's position if the
        // owner refused or altered the last step.
        record.cxy = GetItemWidth(item);
        Notify(HDN_ENDTRACK, item, &record);
        return;
    }
    if (m_state->pressed >= 0) {
        const int item = m_state->pressed;
        m_state->pressed = -1;
        Invalidate(FALSE);
        UINT flags = 0;
        // Only a release on the body of the pressed item is a click. Pressing a first item 100
        // wide at 50 and letting go at 98 lands on its divider and sends nothing.
        if (HitTest(p, &flags) == item && flags == HHT_ONHEADER)
            Notify(HDN_ITEMCLICK, item);
    }
}

// When this object has taken the place of another HeaderControl on the same window, it adopts that
// object's state, so the items, their order and the image list carry over and both work on the
// same data.
void HeaderControl::ShareDisplacedState()
{
    // Set before the search, so the lookup runs once whether or not it finds anything.
    m_stateChecked = true;
    HeaderControl* displaced = nullptr;
    {
        detail::Guard guard(detail::WindowLock());
        detail::WindowRecord* r = detail::Find(m_hWnd);
        if (r && r->object == this)
            displaced = dynamic_cast<HeaderControl*>(r->displaced);
    }
    if (displaced)
        m_state = displaced->m_state;
}

LRESULT HeaderControl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Has to come before the switch, whose cases read and change m_state, and waits until there is
    // a window handle to look up.
    if (!m_stateChecked && m_hWnd)
        ShareDisplacedState();
    switch (message) {
    case WM_PAINT:
        Paint();
        return 0;
    case WM_ERASEBKGND:
        // Nothing is erased here because Paint fills the whole update rectangle itself.
        return 1;
    case WM_SETFONT: {
        const LRESULT result = Window::WindowProc(message, wParam, lParam);
        Invalidate(FALSE);
        return result;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        const DWORD now = GetMessageTime();
        // Two plain presses close together count too, not just the system's double-click message.
        // The unsigned difference survives a wrap of the clock: from 0xFFFFFF00 to 0x10 is 272 ms.
        // `hasLastDown` keeps the first press from being compared with a time that was never set.
        bool doubleTap = message == WM_LBUTTONDBLCLK || (m_state->hasLastDown && now - m_state->lastDownTime <= kDoubleTapMs);
        m_state->lastDownTime = now;
        m_state->hasLastDown = true;
        OnButtonDown(PointOf(lParam), doubleTap);
        return 0;
    }
    case WM_MOUSEMOVE:
        OnMouseMove(PointOf(lParam));
        return 0;
    case WM_LBUTTONUP:
        OnButtonUp(PointOf(lParam));
        return 0;
    // Also arrives through ReleaseCapture in OnButtonUp, which is why that method saves both
    // values first. If the capture is lost in any other way, the drag ends without HDN_ENDTRACK
    // and the item keeps the width reached so far.
    case WM_CAPTURECHANGED:
        if (m_state->pressed >= 0)
            Invalidate(FALSE);
        m_state->pressed = -1;
        m_state->tracking = -1;
        return 0;
    case HDM_GETITEMCOUNT:
        return GetItemCount();
    case HDM_INSERTITEM:
        return lParam ? InsertItem(static_cast<int>(wParam), *reinterpret_cast<const HDITEM*>(lParam)) : -1;
    case HDM_DELETEITEM:
        return DeleteItem(static_cast<int>(wParam)) ? TRUE : FALSE;
    case HDM_GETITEM:
        return GetItem(static_cast<int>(wParam), reinterpret_cast<HDITEM*>(lParam)) ? TRUE : FALSE;
    case HDM_SETITEM:
        return lParam && SetItem(static_cast<int>(wParam), *reinterpret_cast<const HDITEM*>(lParam)) ? TRUE : FALSE;
    case HDM_LAYOUT: {
        auto* layout = reinterpret_cast<HDLAYOUT*>(lParam);
        if (!layout || !layout->prc || !layout->pwpos)
            return FALSE;
        const int height = (GetStyle() & HDS_HIDDEN) ? 0 : GetIdealHeight(GetFont());
        RECT& area = *layout->prc;
        *layout->pwpos = WINDOWPOS{m_hWnd, HWND(), area.left, area.top, area.Width(), height, 0};
        // Cuts the header's strip off the caller's area, after the position above has been taken
        // from the old top. A height of 22 moves a top of 0 to 22, but in an area only 10 high the
        // top stops at the bottom edge, 10. A hidden header takes nothing.
        area.top = std::min(area.bottom, area.top + height);
        return TRUE;
    }
    case HDM_HITTEST: {
        auto* info = reinterpret_cast<HDHITTESTINFO*>(lParam);
        if (!info)
            return -1;
        info->iItem = HitTest(info->pt, &info->flags);
        return info->iItem;
    }
    case HDM_GETITEMRECT: {
        auto* rect = reinterpret_cast<RECT*>(lParam);
        const int item = static_cast<int>(wParam);
        if (!rect || item < 0 || item >= GetItemCount())
            return FALSE;
        *rect = ItemRect(item);
        return TRUE;
    }
    // Hands the previous list back to the caller; neither the old nor the new list is deleted
    // here.
    case HDM_SETIMAGELIST: {
        HIMAGELIST previous = m_state->imageList;
        m_state->imageList = reinterpret_cast<HIMAGELIST>(lParam);
        Invalidate(FALSE);
        return reinterpret_cast<LRESULT>(previous);
    }
    case HDM_GETIMAGELIST:
        return reinterpret_cast<LRESULT>(m_state->imageList);
    case HDM_ORDERTOINDEX: {
        const auto position = static_cast<size_t>(wParam);
        // A position past the end is returned unchanged: with the order {2, 0, 1}, position 0
        // gives item 2 and position 7 gives 7.
        return position < m_state->order.size() ? m_state->order[position] : static_cast<LRESULT>(wParam);
    }
    case HDM_GETORDERARRAY: {
        auto* order = reinterpret_cast<int*>(lParam);
        // wParam is the number of entries the caller's array can hold; a smaller one than the item
        // count is refused instead of being partly filled.
        if (!order || static_cast<int>(wParam) < GetItemCount())
            return FALSE;
        std::copy(m_state->order.begin(), m_state->order.end(), order);
        return TRUE;
    }
    case HDM_SETORDERARRAY:
        return SetOrder(static_cast<int>(wParam), reinterpret_cast<const int*>(lParam)) ? TRUE : FALSE;
    default:
        return Window::WindowProc(message, wParam, lParam);
    }
}

}  // namespace ui
