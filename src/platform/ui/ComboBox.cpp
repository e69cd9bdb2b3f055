// The combo box control in its drop-down list form, and the list window it opens. The
// items live in the list; the combo box shows the selected one in its field, keeps its
// window text equal to that item's text, and turns the list's requests to the parent
// (measure, draw, colours) into requests of its own.
#include "platform/ui/ComboBox.h"

#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"

#include <algorithm>

namespace ui {

namespace {

constexpr UINT kF4Key = 0x73;  // F4 opens and closes the list

// The list messages that a combo box message stands for (0: none).
UINT ListMessageOf(UINT message)
{
    switch (message) {
    case CB_ADDSTRING: return LB_ADDSTRING;
    case CB_INSERTSTRING: return LB_INSERTSTRING;
    case CB_DELETESTRING: return LB_DELETESTRING;
    case CB_RESETCONTENT: return LB_RESETCONTENT;
    case CB_SETCURSEL: return LB_SETCURSEL;
    case CB_GETCURSEL: return LB_GETCURSEL;
    case CB_GETCOUNT: return LB_GETCOUNT;
    case CB_GETLBTEXT: return LB_GETTEXT;
    case CB_GETLBTEXTLEN: return LB_GETTEXTLEN;
    case CB_FINDSTRING: return LB_FINDSTRING;
    case CB_FINDSTRINGEXACT: return LB_FINDSTRINGEXACT;
    case CB_SELECTSTRING: return LB_SELECTSTRING;
    case CB_GETITEMDATA: return LB_GETITEMDATA;
    case CB_SETITEMDATA: return LB_SETITEMDATA;
    case CB_GETTOPINDEX: return LB_GETTOPINDEX;
    case CB_SETTOPINDEX: return LB_SETTOPINDEX;
    default: return 0;
    }
}

// Messages after which the field shows something else.
bool ChangesField(UINT message)
{
    switch (message) {
    case CB_ADDSTRING:
    case CB_INSERTSTRING:
    case CB_DELETESTRING:
    case CB_RESETCONTENT:
    case CB_SETCURSEL:
    case CB_SELECTSTRING:
        return true;
    default:
        return false;
    }
}

}  // namespace

// ---- the list ----

bool ComboListBox::ShowsFocus() const
{
    return m_combo.m_dropped;
}

LRESULT ComboListBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!m_combo.m_dropped)
        return ListBoxControl::WindowProc(message, wParam, lParam);
    const HWND self = m_hWnd;
    const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (message) {
    case WM_LBUTTONDOWN: {
        const int item = ItemAt(at);
        if (item >= 0) {
            m_picking = true;
            Select(item);
            return 0;
        }
        // Outside the rows: the list's own scroll bar scrolls, anything else closes.
        POINT screen = at;
        ClientToScreen(m_hWnd, &screen);
        const RECT window = GetWindowRect();
        if (window.Contains(screen)) {
            if ((GetStyle() & WS_VSCROLL) && at.x >= GetClientRect().right)
                return ListBoxControl::WindowProc(WM_NCLBUTTONDOWN, HTVSCROLL, MAKELPARAM(screen.x, screen.y));
            return 0;
        }
        m_combo.CloseUp(false);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (wParam & MK_LBUTTON) {
            const int item = ItemAt(at);
            if (item >= 0) {
                m_picking = true;
                Select(item);
            }
        }
        return 0;
    case WM_LBUTTONUP: {
        const bool picking = m_picking;
        m_picking = false;
        if (picking && ItemAt(at) >= 0)
            m_combo.CloseUp(true);
        return 0;
    }
    case WM_CAPTURECHANGED:
        // Someone else took the stylus (a message box, say): the list closes unpicked.
        if (HWND::FromParam(static_cast<uintptr_t>(lParam)) != self)
            m_combo.CloseUp(false);
        return 0;
    case WM_LBUTTONDBLCLK:
        return 0;
    default:
        return ListBoxControl::WindowProc(message, wParam, lParam);
    }
}

// ---- short forms ----

// The window goes while the combo box is whole: its list still asks about it meanwhile.
ComboBoxControl::~ComboBoxControl()
{
    DestroyWindow();
}

void ComboBoxControl::ShowDropDown(BOOL show)
{
    SendMessage(CB_SHOWDROPDOWN, static_cast<WPARAM>(show));
}

BOOL ComboBoxControl::GetDroppedState()
{
    return static_cast<BOOL>(SendMessage(CB_GETDROPPEDSTATE));
}

void ComboBoxControl::GetDroppedControlRect(RECT* rect)
{
    SendMessage(CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(rect));
}

// ---- geometry ----

// The field is its item's height within its sunken edge; a frame that the window's style
// adds (a border) lies around it, outside the field, so that the frame never takes room
// from the picked text or the arrow button.
int ComboBoxControl::FieldWindowHeight() const
{
    return FieldClientHeight() + FrameHeight();
}

// The field's part of the client area, the same whether the list is open or closed.
int ComboBoxControl::FieldClientHeight() const
{
    return m_fieldItemHeight + 2 * GetSystemMetrics(SM_CYEDGE);
}

int ComboBoxControl::FrameHeight() const
{
    return std::max(0, GetWindowRect().Height() - GetClientRect().Height());
}

RECT ComboBoxControl::FieldRect() const
{
    const RECT client = GetClientRect();
    return RECT{0, 0, client.right, std::min(client.bottom, FieldClientHeight())};
}

int ComboBoxControl::DefaultFieldHeight()
{
    HDC dc = ::ui::GetDC(m_hWnd);
    if (!dc)
        return 16;
    TEXTMETRIC metrics;
    GetTextMetrics(dc, &metrics);
    ::ui::ReleaseDC(m_hWnd, dc);
    return metrics.tmHeight + 4;
}

void ComboBoxControl::ResizeWindow(int height, bool toTop)
{
    const RECT window = GetWindowRect();
    m_resizing = true;
    SetWindowPos(m_hWnd, HWND_TOP, 0, 0, window.Width(), height, SWP_NOMOVE | (toTop ? 0 : SWP_NOZORDER));
    m_resizing = false;
}

// The box rises over its siblings while its list is open; as it closes, the box goes back
// between the siblings it stood between (or next to the one of them still there), so the
// page's order, which is its Tab order, stays as it was however often the list opened.
void ComboBoxControl::ReturnToPlace()
{
    const HWND parent = GetParent();
    auto sibling = [&](HWND window) {
        return window && window != m_hWnd && IsWindow(window) && ::ui::GetParent(window) == parent;
    };
    HWND after;
    if (sibling(m_placeAbove)) {
        after = m_placeAbove;
    } else if (sibling(m_placeBelow)) {
        const HWND above = ::ui::GetWindow(m_placeBelow, GW_HWNDPREV);
        if (above == m_hWnd)
            return;
        after = above ? above : HWND_TOP;
    } else {
        return;  // the box stood alone, or first with nothing left below: it is in place
    }
    m_placeAbove = HWND();
    m_placeBelow = HWND();
    SetWindowPos(m_hWnd, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Places the list under the field: as high as the dropped height allows, at least one
// row, and no lower than the parent's client area when it fits there.
void ComboBoxControl::LayoutList()
{
    if (!m_list)
        return;
    // The open window is the field window and the list; the list starts under the field
    // inside the client area, which a border makes smaller than the window.
    const int field = FieldClientHeight();
    const int border = 2 * GetSystemMetrics(SM_CYBORDER);
    int height = std::max(m_droppedHeight - FieldWindowHeight(), m_list->GetItemHeight(0) + border);
    RECT parentClient;
    POINT origin{0, 0};
    if (::ui::GetClientRect(GetParent(), &parentClient)) {
        MapWindowPoints(m_hWnd, GetParent(), &origin, 1);
        const RECT window = GetWindowRect();
        POINT clientTop{0, 0};
        ClientToScreen(m_hWnd, &clientTop);
        const int bottomFrame = window.Height() - GetClientRect().Height() - (clientTop.y - window.top);
        const int room = parentClient.bottom - origin.y - field - bottomFrame;
        if (room >= m_list->GetItemHeight(0) + border)
            height = std::min(height, room);
    }
    ::ui::MoveWindow(*m_list, 0, field, GetClientRect().Width(), height, FALSE);
}

void ComboBoxControl::SyncText()
{
    const int selected = m_list ? m_list->SelectedIndex() : -1;
    CString text;
    if (selected >= 0 && m_list->HasStrings())
        text = m_list->m_items[static_cast<size_t>(selected)].text;
    if (text != GetWindowText())
        Window::WindowProc(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(&text));
    const RECT field = FieldRect();
    InvalidateRect(m_hWnd, &field, FALSE);
}

bool ComboBoxControl::Notify(UINT code)
{
    const HWND self = m_hWnd;
    ::ui::SendMessage(GetParent(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), static_cast<int>(code)),
                      static_cast<LPARAM>(self.Value()));
    return IsWindow(self) != FALSE;
}

// ---- opening and closing ----

void ComboBoxControl::Drop()
{
    if (m_dropped || !m_list || !IsWindowEnabled())
        return;
    if (!Notify(CBN_DROPDOWN) || m_dropped)
        return;
    m_selectionAtDrop = m_list->SelectedIndex();
    m_placeAbove = ::ui::GetWindow(m_hWnd, GW_HWNDPREV);
    m_placeBelow = ::ui::GetWindow(m_hWnd, GW_HWNDNEXT);
    m_dropped = true;
    LayoutList();
    const RECT list = m_list->GetWindowRect();
    ResizeWindow(FieldWindowHeight() + list.Height(), true);
    if (m_selectionAtDrop >= 0)
        m_list->EnsureVisible(m_selectionAtDrop);
    m_list->ShowWindow(SW_SHOW);
    m_list->Invalidate(FALSE);
    SetCapture(*m_list);
    InvalidateRect(m_hWnd, nullptr, FALSE);
}

void ComboBoxControl::CloseUp(bool accept)
{
    if (!m_dropped)
        return;
    m_dropped = false;
    m_list->m_picking = false;
    if (::ui::GetCapture() == m_list->GetSafeHwnd())
        ReleaseCapture();
    m_list->ShowWindow(SW_HIDE);
    ResizeWindow(FieldWindowHeight(), false);
    ReturnToPlace();
    // What the list covered (the parent and the controls under it, their frames
    // included) is drawn again at once, before the notifications run their actions.
    if (const HWND parent = GetParent())
        ::ui::UpdateWindow(parent);
    const int before = m_selectionAtDrop;
    if (!accept)
        m_list->Select(before);
    const int after = m_list->SelectedIndex();
    SyncText();
    if (!Notify(accept ? CBN_SELENDOK : CBN_SELENDCANCEL))
        return;
    if (!Notify(CBN_CLOSEUP))
        return;
    if (accept && after != before)
        Notify(CBN_SELCHANGE);
}

// ---- keys ----

void ComboBoxControl::MoveSelection(int index)
{
    const int count = m_list->ItemCount();
    if (count == 0)
        return;
    index = std::clamp(index, 0, count - 1);
    if (index == m_list->SelectedIndex())
        return;
    m_list->Select(index);
    if (m_dropped)
        return;  // only highlighted: Enter or a tap picks it
    SyncText();
    Notify(CBN_SELCHANGE);
}

void ComboBoxControl::OnKeyDown(UINT key)
{
    if (!m_list)
        return;
    const bool alt = GetKeyState(static_cast<int>(VK_MENU)) < 0;
    if (key == kF4Key || (alt && (key == VK_DOWN || key == VK_UP))) {
        if (m_dropped)
            CloseUp(true);
        else
            Drop();
        return;
    }
    if (m_dropped && key == VK_RETURN) {
        CloseUp(true);
        return;
    }
    if (m_dropped && key == VK_ESCAPE) {
        CloseUp(false);
        return;
    }
    const int current = m_list->SelectedIndex();
    const int page = m_dropped ? std::max(1, m_list->FullyVisibleCount() - 1) : 1;
    switch (key) {
    case VK_UP: MoveSelection(current < 0 ? 0 : current - 1); break;
    case VK_DOWN: MoveSelection(current + 1); break;
    case VK_HOME: MoveSelection(0); break;
    case VK_END: MoveSelection(m_list->ItemCount() - 1); break;
    case VK_PRIOR: MoveSelection(current - page); break;
    case VK_NEXT: MoveSelection(current < 0 ? 0 : current + page); break;
    default: break;
    }
}

// ---- painting ----

namespace {

// The field's sunken three-dimensional edge, SM_CXEDGE wide at the sides and SM_CYEDGE
// high at the top and bottom: its outer half in the shadow and highlight colours, its inner
// half in the dark shadow and light ones. Gives what lies inside it.
RECT DrawSunkenEdge(HDC dc, const RECT& rect)
{
    const int across = GetSystemMetrics(SM_CXEDGE);
    const int down = GetSystemMetrics(SM_CYEDGE);
    const int rings = std::max(across, down);
    RECT r = rect;
    for (int ring = 0; ring < rings && r.Width() > 0 && r.Height() > 0; ++ring) {
        const bool outer = ring < (rings + 1) / 2;
        HBRUSH topLeft = GetSysColorBrush(outer ? COLOR_BTNSHADOW : COLOR_3DDKSHADOW);
        HBRUSH bottomRight = GetSysColorBrush(outer ? COLOR_BTNHIGHLIGHT : COLOR_3DLIGHT);
        const int dx = ring < across ? 1 : 0;
        const int dy = ring < down ? 1 : 0;
        if (dy) {
            const RECT top{r.left, r.top, r.right, r.top + 1};
            FillRect(dc, &top, topLeft);
        }
        if (dx) {
            const RECT left{r.left, r.top, r.left + 1, r.bottom};
            FillRect(dc, &left, topLeft);
        }
        if (dy) {
            const RECT bottom{r.left, r.bottom - 1, r.right, r.bottom};
            FillRect(dc, &bottom, bottomRight);
        }
        if (dx) {
            const RECT right{r.right - 1, r.top, r.right, r.bottom};
            FillRect(dc, &right, bottomRight);
        }
        r = RECT{r.left + dx, r.top + dy, r.right - dx, r.bottom - dy};
    }
    return RECT{r.left, r.top, std::max(r.left, r.right), std::max(r.top, r.bottom)};
}

}  // namespace

void ComboBoxControl::Paint()
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    if (!dc)
        return;
    const HWND self = m_hWnd;
    const bool enabled = IsWindowEnabled() != FALSE;
    HBRUSH background = GetControlColors(m_hWnd, dc, enabled ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC);
    if (!IsWindow(self) || !m_list) {
        EndPaint(self, &ps);
        return;
    }
    // The sunken edge, then the item's height inside it: the arrow button at the right as
    // high as that, the picked item's text to its left.
    const RECT field = FieldRect();
    const RECT inner = DrawSunkenEdge(dc, field);
    // Every pixel inside the edge is the field's own: what the open box drew there (or
    // any other window before) never shows through between the edge and the button.
    FillRect(dc, &inner, background ? background : GetSysColorBrush(COLOR_WINDOW));
    RECT button{std::max(inner.left, inner.right - GetSystemMetrics(SM_CXVSCROLL)), inner.top, inner.right, inner.bottom};
    FillRect(dc, &button, GetSysColorBrush(COLOR_BTNFACE));
    RECT buttonEdge = button;
    DrawEdge(dc, &buttonEdge, m_dropped ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    const int cx = (button.left + button.right) / 2 + (m_dropped ? 1 : 0);
    const int cy = (button.top + button.bottom) / 2 + (m_dropped ? 1 : 0);
    const int arm = std::max(2, std::min(button.Width(), button.Height()) / 4);
    const POINT arrow[3] = {{cx - arm, cy - arm / 2}, {cx + arm + 1, cy - arm / 2}, {cx, cy + arm / 2 + 1}};
    HBRUSH arrowBrush = GetSysColorBrush(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    HGDIOBJ oldBrush = SelectObject(dc, static_cast<HGDIOBJ>(arrowBrush));
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    Polygon(dc, arrow, 3);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);

    RECT text{inner.left, inner.top, button.left, inner.bottom};
    HFONT font = GetFont();
    if (font)
        SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    const int selected = m_list->SelectedIndex();
    const bool focused = ::ui::GetFocus() == m_hWnd && !m_dropped;
    if (m_list->IsOwnerDrawn()) {
        DRAWITEMSTRUCT draw;
        draw.CtlType = ODT_COMBOBOX;
        draw.CtlID = static_cast<UINT>(GetDlgCtrlID());
        draw.itemID = static_cast<UINT>(selected);
        draw.itemAction = ODA_DRAWENTIRE;
        draw.itemState = ODS_COMBOBOXEDIT | (focused ? ODS_SELECTED | ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
        draw.hwndItem = m_hWnd;
        draw.hDC = dc;
        draw.rcItem = text;
        draw.itemData = selected >= 0 ? m_list->m_items[static_cast<size_t>(selected)].data : 0;
        ::ui::SendMessage(GetParent(), WM_DRAWITEM, draw.CtlID, reinterpret_cast<LPARAM>(&draw));
    } else {
        RECT box = text;
        InflateRect(&box, -1, -1);
        if (focused) {
            FillRect(dc, &box, GetSysColorBrush(COLOR_HIGHLIGHT));
            SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        } else if (!enabled) {
            SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        }
        RECT words{box.left + 2, box.top, box.right - 1, box.bottom};
        DrawText(dc, GetWindowText(), -1, &words, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        if (focused)
            DrawFocusRect(dc, &box);
    }
    EndPaint(self, &ps);
}

// The list's measure and draw requests go to the combo box's parent as the combo box's own.
LRESULT ComboBoxControl::ForwardOwnerDraw(UINT message, WPARAM wParam, LPARAM lParam)
{
    const UINT id = static_cast<UINT>(GetDlgCtrlID());
    if (message == WM_MEASUREITEM) {
        auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        if (!measure)
            return 0;
        measure->CtlType = ODT_COMBOBOX;
        measure->CtlID = id;
    } else {
        auto* draw = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        if (!draw)
            return 0;
        draw->CtlType = ODT_COMBOBOX;
        draw->CtlID = id;
        draw->hwndItem = m_hWnd;
    }
    (void)wParam;
    return ::ui::SendMessage(GetParent(), message, id, lParam);
}

// ---- the window procedure ----

LRESULT ComboBoxControl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    const HWND self = m_hWnd;
    if (const UINT listMessage = ListMessageOf(message); listMessage != 0) {
        if (!m_list)
            return CB_ERR;
        const LRESULT result = m_list->SendMessage(listMessage, wParam, lParam);
        if (ChangesField(message) && IsWindow(self))
            SyncText();
        return result;
    }
    switch (message) {
    case WM_CREATE: {
        const DWORD style = GetStyle();
        m_droppedHeight = GetWindowRect().Height();
        m_fieldItemHeight = DefaultFieldHeight();
        if (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) {
            MEASUREITEMSTRUCT measure;
            measure.CtlType = ODT_COMBOBOX;
            measure.CtlID = static_cast<UINT>(GetDlgCtrlID());
            measure.itemID = static_cast<UINT>(-1);
            measure.itemWidth = static_cast<UINT>(GetClientRect().Width());
            measure.itemHeight = static_cast<UINT>(m_fieldItemHeight);
            ::ui::SendMessage(GetParent(), WM_MEASUREITEM, measure.CtlID, reinterpret_cast<LPARAM>(&measure));
            if (!IsWindow(self))
                return -1;
            if (measure.itemHeight > 0)
                m_fieldItemHeight = static_cast<int>(measure.itemHeight);
        }
        DWORD listStyle = WS_CHILD | WS_BORDER | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
        if (style & WS_VSCROLL)
            listStyle |= WS_VSCROLL;
        if (style & CBS_OWNERDRAWFIXED)
            listStyle |= LBS_OWNERDRAWFIXED;
        if (style & CBS_OWNERDRAWVARIABLE)
            listStyle |= LBS_OWNERDRAWVARIABLE;
        if (style & CBS_HASSTRINGS)
            listStyle |= LBS_HASSTRINGS;
        if (style & CBS_SORT)
            listStyle |= LBS_SORT;
        if (style & CBS_DISABLENOSCROLL)
            listStyle |= LBS_DISABLENOSCROLL;
        SetWindowLong(m_hWnd, GWL_STYLE, static_cast<intptr_t>(style & ~(WS_VSCROLL | WS_HSCROLL)));
        m_list = AdoptChild(std::make_unique<ComboListBox>(*this));
        const RECT client = GetClientRect();
        const int field = FieldClientHeight();
        const RECT listRect{0, field, client.right, std::max(field + 1, m_droppedHeight)};
        if (!m_list->Window::Create(u"ComboLBox", u"", listStyle, listRect, m_hWnd, 1000))
            return -1;
        if (HFONT font = GetFont())
            m_list->SetFont(font, FALSE);
        return 0;
    }
    case WM_SIZE: {
        Window::WindowProc(message, wParam, lParam);
        if (m_resizing || !m_list)
            return 0;
        const int height = GetWindowRect().Height();
        if (m_dropped)
            CloseUp(false);
        if (!IsWindow(self))
            return 0;
        if (height != FieldWindowHeight())
            m_droppedHeight = std::max(height, FieldWindowHeight());
        ResizeWindow(FieldWindowHeight(), false);
        LayoutList();
        return 0;
    }
    case WM_STYLECHANGED:
        // A border come or gone changes the frame around the field: the window takes the
        // field's height (and the open list's) again with the new frame.
        if (static_cast<int>(wParam) == GWL_STYLE && m_list && !m_resizing) {
            if (m_dropped) {
                LayoutList();
                ResizeWindow(FieldWindowHeight() + m_list->GetWindowRect().Height(), false);
            } else if (GetWindowRect().Height() != FieldWindowHeight()) {
                ResizeWindow(FieldWindowHeight(), false);
                LayoutList();
            }
        }
        return Window::WindowProc(message, wParam, lParam);
    case WM_PAINT:
        Paint();
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_SETFONT: {
        const LRESULT result = Window::WindowProc(message, wParam, lParam);
        if (m_list)
            m_list->SetFont(reinterpret_cast<HFONT>(wParam), FALSE);
        if (!(GetStyle() & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE))) {
            if (m_dropped)
                CloseUp(false);
            if (!IsWindow(self))
                return result;
            m_fieldItemHeight = DefaultFieldHeight();
            ResizeWindow(FieldWindowHeight(), false);
            LayoutList();
        }
        Invalidate(FALSE);
        return result;
    }
    case WM_SETTEXT: {
        // The field shows an item: a text selects the item it names, if any.
        if (!m_list)
            return CB_ERR;
        const CString* text = reinterpret_cast<const CString*>(lParam);
        const int found = text ? m_list->FindStringExact(-1, *text) : -1;
        if (found < 0)
            return CB_ERR;
        m_list->SendMessage(LB_SETCURSEL, static_cast<WPARAM>(found));
        SyncText();
        return TRUE;
    }
    case WM_GETDLGCODE: {
        // A Tab with the list open (the dialog manager asks with the key's message) closes
        // it first: the dialog then moves on from the box's own place.
        if (m_dropped && wParam == VK_TAB && lParam != 0) {
            CloseUp(false);
            if (!IsWindow(self))
                return 0;
        }
        LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
        if (m_dropped && (wParam == VK_RETURN || wParam == VK_ESCAPE || wParam == u'\r' || wParam == 0x1B))
            code |= DLGC_WANTMESSAGE;
        return code;
    }
    case WM_SETFOCUS:
        InvalidateRect(m_hWnd, nullptr, FALSE);
        Notify(CBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        if (m_dropped) {
            CloseUp(false);
            if (!IsWindow(self))
                return 0;
        }
        InvalidateRect(m_hWnd, nullptr, FALSE);
        Notify(CBN_KILLFOCUS);
        return 0;
    case WM_ENABLE:
        if (!wParam && m_dropped)
            CloseUp(false);
        if (IsWindow(self))
            InvalidateRect(m_hWnd, nullptr, FALSE);
        return 0;
    case WM_LBUTTONDOWN:
        if (!TakeFocusForPress(true))
            return 0;
        if (m_dropped)
            CloseUp(false);
        else
            Drop();
        return 0;
    case WM_KEYDOWN:
        OnKeyDown(static_cast<UINT>(wParam));
        return 0;
    case WM_SYSKEYDOWN:
        if (wParam == VK_DOWN || wParam == VK_UP) {
            OnKeyDown(static_cast<UINT>(wParam));
            return 0;
        }
        return Window::WindowProc(message, wParam, lParam);
    case WM_CHAR: {
        const char16_t unit = static_cast<char16_t>(wParam);
        if (!m_list || unit < 0x20 || !m_list->HasStrings())
            return 0;
        const int count = m_list->ItemCount();
        const int start = m_list->SelectedIndex();
        CString wanted(unit);
        wanted.MakeUpper();
        for (int step = 1; step <= count; ++step) {
            const int i = (start + step + count) % count;
            CString first = m_list->m_items[static_cast<size_t>(i)].text.Left(1);
            if (first.MakeUpper() == wanted) {
                MoveSelection(i);
                break;
            }
        }
        return 0;
    }
    case WM_MEASUREITEM:
    case WM_DRAWITEM:
        if (m_list && static_cast<UINT>(wParam) == 1000u)
            return ForwardOwnerDraw(message, wParam, lParam);
        return Window::WindowProc(message, wParam, lParam);
    case WM_COMMAND:
        if (m_list && HWND::FromParam(static_cast<uintptr_t>(lParam)) == m_list->GetSafeHwnd())
            return 0;  // the list's own notifications: the combo box reports in its own words
        return Window::WindowProc(message, wParam, lParam);
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        // A child's colours are the parent's business, as the combo box's own are.
        return ::ui::SendMessage(GetParent(), message, wParam, lParam);
    case CB_SHOWDROPDOWN:
        if (wParam)
            Drop();
        else
            CloseUp(false);
        return TRUE;
    case CB_GETDROPPEDSTATE:
        return m_dropped ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT: {
        RECT* rect = reinterpret_cast<RECT*>(lParam);
        if (!rect)
            return CB_ERR;
        const RECT window = GetWindowRect();
        *rect = RECT{window.left, window.top, window.right, window.top + m_droppedHeight};
        return TRUE;
    }
    case CB_SETITEMHEIGHT: {
        const int height = static_cast<int>(static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam))));
        if (height <= 0 || !m_list)
            return CB_ERR;
        if (static_cast<intptr_t>(wParam) == -1) {
            if (m_dropped)
                CloseUp(false);
            if (!IsWindow(self))
                return CB_ERR;
            m_fieldItemHeight = height;
            ResizeWindow(FieldWindowHeight(), false);
            LayoutList();
            Invalidate(FALSE);
            return CB_OKAY;
        }
        return m_list->SendMessage(LB_SETITEMHEIGHT, wParam, lParam);
    }
    case CB_GETITEMHEIGHT:
        if (static_cast<intptr_t>(wParam) == -1)
            return m_fieldItemHeight;
        return m_list ? m_list->SendMessage(LB_GETITEMHEIGHT, wParam) : CB_ERR;
    case CB_SETEXTENDEDUI:
        m_extendedUi = wParam != 0;
        return CB_OKAY;
    case CB_GETEXTENDEDUI:
        return m_extendedUi ? TRUE : FALSE;
    case CB_LIMITTEXT:
        return TRUE;
    case CB_GETEDITSEL:
    case CB_SETEDITSEL:
        return CB_ERR;  // a drop-down list has no edit field
    default:
        return Window::WindowProc(message, wParam, lParam);
    }
}

}  // namespace ui
