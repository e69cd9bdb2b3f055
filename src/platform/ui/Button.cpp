// The button control: presses by stylus and Space, the check states of the automatic
// kinds, radio groups, and the flat high-contrast look of the handheld's buttons.
#include "platform/ui/Button.h"

#include "platform/ui/Gdi.h"
#include "platform/ui/GdiInternal.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"

#include <algorithm>

namespace ui {

namespace {

// Expects the style already masked with BS_TYPEMASK; with other style bits still set no comparison
// matches. A push-like check box counts as a check kind too, so Paint tests BS_PUSHLIKE
// separately.
bool IsCheckKind(DWORD kind)
{
    return kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE || kind == BS_AUTO3STATE;
}

bool IsRadioKind(DWORD kind)
{
    return kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON;
}

// Pixels of a length given for the 96 dpi screen.
int Scaled(int pixels)
{
    // The division truncates: at 144 dpi 13 becomes 19, and 1 stays 1. The lower bound keeps thin
    // lines and gaps from vanishing on a screen below 96 dpi.
    return std::max(1, pixels * GetScreenProfile().dpi / 96);
}

// The colour of a solid brush (the fallback when the brush is of another kind).
COLORREF BrushColor(HBRUSH brush, COLORREF fallback)
{
    return brush && brush->style == BS_SOLID ? brush->color : fallback;
}

void FillWithColor(HDC dc, const RECT& rect, COLORREF color)
{
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

}  // namespace

// ---- state ----

int ButtonControl::GetCheck() const
{
    return static_cast<int>(::ui::SendMessage(m_hWnd, BM_GETCHECK, 0, 0));
}

// The change is made in WindowProc under BM_SETCHECK, which limits the value to what the button's
// kind allows and repaints only when it differs.
void ButtonControl::SetCheck(int check)
{
    ::ui::SendMessage(m_hWnd, BM_SETCHECK, static_cast<WPARAM>(check), 0);
}

UINT ButtonControl::GetState() const
{
    return static_cast<UINT>(::ui::SendMessage(m_hWnd, BM_GETSTATE, 0, 0));
}

// Changes only the pressed look; no click follows and the parent hears nothing.
void ButtonControl::SetState(BOOL pushed)
{
    ::ui::SendMessage(m_hWnd, BM_SETSTATE, static_cast<WPARAM>(pushed), 0);
}

void ButtonControl::SetButtonStyle(UINT kind, BOOL redraw)
{
    ::ui::SendMessage(m_hWnd, BM_SETSTYLE, kind, redraw);
}

// The control id travels in the low word and the code in the high word. The message is sent, not
// posted, so the parent's handler has finished when this returns.
void ButtonControl::NotifyParent(UINT code)
{
    const HWND self = m_hWnd;
    ::ui::SendMessage(GetParent(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), static_cast<int>(code)),
                      static_cast<LPARAM>(self.Value()));
}

// The check state changes before BN_CLICKED goes out, so a parent that asks for it in its handler
// gets the new value. The kinds that are not automatic keep their state, and the parent has to set
// it.
void ButtonControl::Click()
{
    switch (GetStyle() & BS_TYPEMASK) {
    case BS_AUTOCHECKBOX: SetCheck(m_check == BST_UNCHECKED ? BST_CHECKED : BST_UNCHECKED); break;
    // Cycles 0, 1, 2, 0: unchecked, checked, indeterminate, unchecked.
    case BS_AUTO3STATE: SetCheck((m_check + 1) % 3); break;
    case BS_AUTORADIOBUTTON:
        SetCheck(BST_CHECKED);
        UncheckGroupSiblings();
        break;
    default: break;
    }
    NotifyParent(BN_CLICKED);
}

// The automatic radio buttons of this button's group (from the WS_GROUP sibling at or
// before it to the next WS_GROUP sibling) lose their check.
void ButtonControl::UncheckGroupSiblings()
{
    // With siblings A (WS_GROUP), B, C, D (WS_GROUP) and a click on B, the range runs from A up to
    // but not including D, so A and C are cleared.
    const std::vector<HWND> siblings = GetChildWindows(GetParent());
    const auto self = std::find(siblings.begin(), siblings.end(), m_hWnd);
    if (self == siblings.end())
        return;
    auto styleOf = [](HWND hwnd) { return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)); };
    // Stops at once when this button itself carries WS_GROUP; with no such sibling before it, the
    // group starts at the first child.
    auto first = self;
    while (first != siblings.begin() && !(styleOf(*first) & WS_GROUP))
        --first;
    // The search starts one past this button, as its own WS_GROUP would otherwise end the group
    // immediately.
    auto last = self + 1;
    while (last != siblings.end() && !(styleOf(*last) & WS_GROUP))
        ++last;
    for (auto it = first; it != last; ++it) {
        // The class is compared as well because the low style bits mean something else in other
        // window classes, and a label or edit box could match by chance. BM_SETCHECK is sent
        // rather than a click, so siblings raise no BN_CLICKED.
        if (*it == m_hWnd || (styleOf(*it) & BS_TYPEMASK) != BS_AUTORADIOBUTTON ||
            GetClassName(*it).CompareNoCase(u"BUTTON") != 0)
            continue;
        ::ui::SendMessage(*it, BM_SETCHECK, BST_UNCHECKED, 0);
    }
}

void ButtonControl::ChangePushed(bool pushed)
{
    // Stylus moves and repeated key-downs call this again and again; without the test each would
    // cause a repaint.
    if (m_pushed == pushed)
        return;
    m_pushed = pushed;
    Invalidate(FALSE);
}

// ---- painting ----

void ButtonControl::DrawCaption(HDC dc, RECT box, UINT defaultAlign)
{
    const DWORD style = GetStyle();
    UINT format = defaultAlign;
    // BS_CENTER is BS_LEFT and BS_RIGHT together, so it serves as the mask for both bits. With
    // neither set, the caller's default alignment stays.
    switch (style & BS_CENTER) {
    case BS_LEFT: format = DT_LEFT; break;
    case BS_RIGHT: format = DT_RIGHT; break;
    case BS_CENTER: format = DT_CENTER; break;
    default: break;
    }
    const CString text = GetWindowText();
    if (style & BS_MULTILINE) {
        // DrawText aligns vertically only with DT_SINGLELINE, so a wrapped caption is measured and
        // its box moved by hand. Text 24 high in a box 40 high starts 8 below the top when
        // centred.
        format |= DT_WORDBREAK;
        // Only as many lines as the box holds are laid out to find the height.
        const int height = std::min(TextHeightWithin(dc, text, format, box.Width(), std::max(0, box.Height())), box.Height());
        switch (style & BS_VCENTER) {
        case BS_TOP: break;
        case BS_BOTTOM: box.top = box.bottom - height; break;
        default: box.top += (box.Height() - height) / 2; break;
        }
        box.bottom = box.top + height;
    } else {
        format |= DT_SINGLELINE;
        switch (style & BS_VCENTER) {
        case BS_TOP: break;
        case BS_BOTTOM: format |= DT_BOTTOM; break;
        default: format |= DT_VCENTER; break;
        }
    }
    DrawText(dc, text, -1, &box, format);
}

// A push button (or a push-like check box or radio button): a black frame, two pixels
// for the default button; pressed, the face and text colours change places.
void ButtonControl::DrawPushFace(HDC dc, const RECT& client, COLORREF face, bool pushed)
{
    HBRUSH frame = GetSysColorBrush(COLOR_WINDOWFRAME);
    RECT box = client;
    const int frameWidth = Scaled((GetStyle() & BS_TYPEMASK) == BS_DEFPUSHBUTTON ? 2 : 1);
    // FrameRect draws a line one pixel thick, so a wider frame is built from nested ones. What is
    // left of the box afterwards is the face.
    for (int i = 0; i < frameWidth; ++i) {
        FrameRect(dc, &box, frame);
        InflateRect(&box, -1, -1);
    }
    // An enabled button uses the text colour already in the dc, so the control colours must have
    // been asked for before this runs, as Paint does.
    COLORREF text = IsWindowEnabled() ? GetTextColor(dc) : GetSysColor(COLOR_GRAYTEXT);
    if (pushed) {
        // The face is filled with the text colour before that variable is overwritten with the
        // face colour; the other order would give a caption that cannot be seen.
        FillWithColor(dc, box, text);
        text = face;
    } else {
        FillWithColor(dc, box, face);
    }
    SetTextColor(dc, text);
    RECT caption = box;
    InflateRect(&caption, -Scaled(2), -Scaled(1));
    DrawCaption(dc, caption, DT_CENTER);
    if (::ui::GetFocus() == m_hWnd) {
        RECT focus = box;
        InflateRect(&focus, -Scaled(2), -Scaled(2));
        DrawFocusRect(dc, &focus);
    }
}

// A check box or radio button: the box (or circle) beside the caption.
void ButtonControl::DrawCheckMark(HDC dc, const RECT& client, bool radio)
{
    // The mark shrinks to fit a control lower than 13 scaled pixels, and the measures of the dot
    // and tick below follow from it.
    const int size = std::min(Scaled(13), client.Height());
    const bool boxRight = (GetStyle() & BS_LEFTTEXT) != 0;
    const int top = client.top + (client.Height() - size) / 2;
    const int left = boxRight ? client.right - size : client.left;
    const RECT mark{left, top, left + size, top + size};
    const bool enabled = IsWindowEnabled() != FALSE;
    const COLORREF ink = enabled ? GetSysColor(COLOR_WINDOWTEXT) : GetSysColor(COLOR_GRAYTEXT);
    const COLORREF inside = m_pushed ? GetSysColor(COLOR_BTNFACE) : GetSysColor(COLOR_WINDOW);
    const int line = Scaled(1);
    HPEN pen = CreatePen(PS_SOLID, line, ink);
    HBRUSH fill = CreateSolidBrush(inside);
    HPEN oldPen = SelectObject(dc, pen);
    HBRUSH oldBrush = SelectObject(dc, fill);
    if (radio) {
        Ellipse(dc, mark.left, mark.top, mark.right, mark.bottom);
        if (m_check == BST_CHECKED) {
            HBRUSH dot = CreateSolidBrush(ink);
            SelectObject(dc, dot);
            // A mark of 13 gives an inset of 3 and so a dot 7 across.
            const int inset = size / 4;
            Ellipse(dc, mark.left + inset, mark.top + inset, mark.right - inset, mark.bottom - inset);
            // The dot brush must leave the dc before it is deleted, since a GDI object should not
            // be deleted while selected.
            SelectObject(dc, fill);
            DeleteObject(dot);
        }
    } else {
        FillRect(dc, &mark, fill);
        RECT frame = mark;
        HBRUSH frameBrush = CreateSolidBrush(ink);
        for (int i = 0; i < line; ++i) {
            FrameRect(dc, &frame, frameBrush);
            InflateRect(&frame, -1, -1);
        }
        DeleteObject(frameBrush);
        if (m_check == BST_CHECKED) {
            HPEN tick = CreatePen(PS_SOLID, std::max(2, size / 6), ink);
            SelectObject(dc, tick);
            // The corners are tenths of the mark, truncated: for a size of 13 they lie at (2,6),
            // (5,9) and (10,3) from its top left.
            const POINT points[3] = {{mark.left + size * 2 / 10, mark.top + size * 5 / 10},
                                     {mark.left + size * 4 / 10, mark.top + size * 7 / 10},
                                     {mark.left + size * 8 / 10, mark.top + size * 3 / 10}};
            Polyline(dc, points, 3);
            SelectObject(dc, pen);
            // Reached only by the three-state kinds, as BM_SETCHECK lets no other kind hold this
            // value. A mark of 13 gets a square of 7.
            DeleteObject(tick);
        } else if (m_check == BST_INDETERMINATE) {
            RECT square = mark;
            InflateRect(&square, -size / 4, -size / 4);
            FillWithColor(dc, square, GetSysColor(COLOR_GRAYTEXT));
        }
    }
    // The old pen and brush go back first, so that the ones made here are no longer selected when
    // they are deleted.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(fill);

    const int gap = Scaled(4);
    RECT caption = boxRight ? RECT{client.left, client.top, mark.left - gap, client.bottom}
                            : RECT{mark.right + gap, client.top, client.right, client.bottom};
    if (!enabled)
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    DrawCaption(dc, caption, DT_LEFT);
    if (::ui::GetFocus() == m_hWnd) {
        RECT focus = caption;
        InflateRect(&focus, Scaled(1), 0);
        DrawFocusRect(dc, &focus);
    }
}

void ButtonControl::DrawGroupBox(HDC dc, const RECT& client)
{
    TEXTMETRIC metrics;
    GetTextMetrics(dc, &metrics);
    RECT frame = client;
    // The frame starts half a text line down, so its top edge runs through the middle of the
    // caption.
    frame.top += metrics.tmHeight / 2;
    HBRUSH ink = CreateSolidBrush(GetSysColor(IsWindowEnabled() ? COLOR_WINDOWFRAME : COLOR_GRAYTEXT));
    FrameRect(dc, &frame, ink);
    DeleteObject(ink);
    const CString text = GetWindowText();
    if (text.IsEmpty())
        return;
    RECT caption{client.left + Scaled(6), client.top, client.right - Scaled(6), client.top + metrics.tmHeight};
    // DT_CALCRECT draws nothing; it only fits the rectangle to the text.
    DrawText(dc, text, -1, &caption, DT_LEFT | DT_SINGLELINE | DT_CALCRECT);
    // The extra 4 pixels leave 2 on each side once the text is shifted by 2 below. A long caption
    // is cut off before the right edge of the frame.
    caption.right = std::min(caption.right + Scaled(4), client.right - Scaled(2));
    // Wipes out the frame line behind the caption. It has to come after the frame and before the
    // text, because text is drawn with a transparent background.
    FillWithColor(dc, caption, GetBkColor(dc));
    OffsetRect(&caption, Scaled(2), 0);
    DrawText(dc, text, -1, &caption, DT_LEFT | DT_SINGLELINE);
}

// The parent does the drawing. The item lives on the stack, which suffices because SendMessage
// returns only after the parent has handled it; the parent must not keep the pointer.
void ButtonControl::DrawOwnerDrawn(HDC dc, const RECT& client)
{
    DRAWITEMSTRUCT item;
    item.CtlType = ODT_BUTTON;
    item.CtlID = static_cast<UINT>(GetDlgCtrlID());
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = (m_pushed ? ODS_SELECTED : 0) | (IsWindowEnabled() ? 0 : ODS_DISABLED) |
                     (::ui::GetFocus() == m_hWnd ? ODS_FOCUS : 0);
    item.hwndItem = m_hWnd;
    item.hDC = dc;
    item.rcItem = client;
    ::ui::SendMessage(GetParent(), WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
}

void ButtonControl::Paint()
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    if (!dc)
        return;
    const DWORD style = GetStyle();
    const DWORD kind = style & BS_TYPEMASK;
    const bool pushLike = kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON || kind == BS_OWNERDRAW ||
                          (style & BS_PUSHLIKE);
    HBRUSH brush = GetControlColors(m_hWnd, dc, pushLike ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC);
    const RECT client = GetClientRect();
    HBRUSH previousBrush = brush ? SelectObject(dc, brush) : nullptr;
    // Push faces fill themselves in DrawPushFace. The other kinds, owner-drawn ones included, need
    // their background here, since WM_ERASEBKGND paints nothing.
    if (brush && !(kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON || (style & BS_PUSHLIKE)))
        FillRect(dc, &client, brush);
    HFONT font = GetFont();
    HFONT previousFont = font ? SelectObject(dc, font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    if (kind == BS_OWNERDRAW)
        DrawOwnerDrawn(dc, client);
    else if (kind == BS_GROUPBOX)
        DrawGroupBox(dc, client);
    else if ((IsCheckKind(kind) || IsRadioKind(kind)) && !(style & BS_PUSHLIKE))
        DrawCheckMark(dc, client, IsRadioKind(kind));
    else
        DrawPushFace(dc, client, BrushColor(brush, GetSysColor(COLOR_BTNFACE)), m_pushed || ((style & BS_PUSHLIKE) && m_check != BST_UNCHECKED));
    // The dc gets its earlier font and brush back before EndPaint.
    if (previousFont)
        SelectObject(dc, previousFont);
    if (previousBrush)
        SelectObject(dc, previousBrush);
    EndPaint(m_hWnd, &ps);
}

// ---- messages ----

LRESULT ButtonControl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    const DWORD kind = GetStyle() & BS_TYPEMASK;
    switch (message) {
    case WM_PAINT:
        Paint();
        return 0;
    case WM_ERASEBKGND:
        return 1;  // the paint fills the background with the parent's brush
    case WM_GETDLGCODE:
        switch (kind) {
        case BS_PUSHBUTTON: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case BS_GROUPBOX: return DLGC_STATIC;
        default: return DLGC_BUTTON;
        }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (kind == BS_GROUPBOX)
            return 0;
        // The second press of a double-click reports itself and then goes on as an ordinary press,
        // so two quick taps on a check box toggle it twice.
        if (message == WM_LBUTTONDBLCLK && (IsRadioKind(kind) || kind == BS_OWNERDRAW || (GetStyle() & BS_NOTIFY)))
            NotifyParent(BN_DOUBLECLICKED);
        // With the capture held, moves and the release reach the button even when the stylus has
        // left it.
        SetCapture(m_hWnd);
        SetFocus();
        m_tracking = true;
        ChangePushed(true);
        return 0;
    case WM_MOUSEMOVE:
        // Sliding off the button lifts it and sliding back presses it again; only the place of
        // release decides on a click.
        if (m_tracking)
            ChangePushed(GetClientRect().Contains(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}));
        return 0;
    case WM_LBUTTONUP: {
        if (!m_tracking)
            return 0;
        // Cleared before the capture is released, so the WM_CAPTURECHANGED that follows finds no
        // press to cancel. The click comes last, when the button is already up and the parent's
        // handler is free to take the capture.
        m_tracking = false;
        const bool inside = GetClientRect().Contains(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        ChangePushed(false);
        if (GetCapture() == m_hWnd)
            ReleaseCapture();
        if (inside)
            Click();
        return 0;
    }
    case WM_CAPTURECHANGED:
        // Another window took the capture: the press is dropped without a click.
        if (m_tracking && HWND::FromParam(static_cast<uintptr_t>(lParam)) != m_hWnd) {
            m_tracking = false;
            ChangePushed(false);
        }
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE && kind != BS_GROUPBOX) {
            // Space is swallowed while the stylus holds the button, and as m_spaceDown stays false
            // its release does not click either.
            if (!m_tracking) {
                m_spaceDown = true;
                ChangePushed(true);
            }
            return 0;
        }
        return Window::WindowProc(message, wParam, lParam);
    case WM_KEYUP:
        if (wParam == VK_SPACE && m_spaceDown) {
            m_spaceDown = false;
            ChangePushed(false);
            Click();
            return 0;
        }
        return Window::WindowProc(message, wParam, lParam);
    // Plays a full press at client point (0,0), which lies inside unless the client area is empty.
    // The button therefore also takes the focus, as with a real tap.
    case BM_CLICK:
        if (kind == BS_GROUPBOX)
            return 0;
        ::ui::SendMessage(m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
        ::ui::SendMessage(m_hWnd, WM_LBUTTONUP, 0, 0);
        return 0;
    case BM_GETCHECK:
        return (IsCheckKind(kind) || IsRadioKind(kind)) ? m_check : BST_UNCHECKED;
    case BM_SETCHECK: {
        int check = static_cast<int>(wParam);
        if (IsCheckKind(kind) || IsRadioKind(kind)) {
            // A value of 2 becomes 1 on a two-state box or radio button and stays 2 on a
            // three-state one; other kinds are held at unchecked.
            const int highest = (kind == BS_3STATE || kind == BS_AUTO3STATE) ? BST_INDETERMINATE : BST_CHECKED;
            check = std::clamp(check, 0, highest);
        } else {
            check = BST_UNCHECKED;
        }
        // Done before the comparison with m_check, so the tab stop is put right even when the
        // check itself does not change.
        if (IsRadioKind(kind)) {
            // The checked radio button of a group is its tab stop.
            const DWORD style = GetStyle();
            const DWORD wanted = check ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP);
            if (wanted != style)
                SetWindowLong(m_hWnd, GWL_STYLE, static_cast<intptr_t>(wanted));
        }
        if (check != m_check) {
            m_check = check;
            Invalidate(FALSE);
        }
        return 0;
    }
    case BM_GETSTATE:
        // The check occupies the low two bits, with pushed (4) and focus (8) above it: a checked
        // button with the focus answers 9.
        return static_cast<LRESULT>(static_cast<UINT>(m_check) | (m_pushed ? BST_PUSHED : 0) |
                                    (::ui::GetFocus() == m_hWnd ? BST_FOCUS : 0));
    case BM_SETSTATE:
        ChangePushed(wParam != 0);
        return 0;
    case BM_SETSTYLE:
        // Only the type bits are exchanged; WS_GROUP, WS_TABSTOP and the alignment bits survive,
        // and other bits in wParam are ignored.
        SetWindowLong(m_hWnd, GWL_STYLE, static_cast<intptr_t>((GetStyle() & ~BS_TYPEMASK) | (wParam & BS_TYPEMASK)));
        if (lParam)
            Invalidate(FALSE);
        return 0;
    case WM_SETFOCUS:
        Invalidate(FALSE);
        if (GetStyle() & BS_NOTIFY)
            NotifyParent(BN_SETFOCUS);
        return Window::WindowProc(message, wParam, lParam);
    case WM_KILLFOCUS: {
        // The key-up will go to another window, so a press begun with Space is abandoned here
        // without a click; otherwise the button would stay down.
        if (m_spaceDown) {
            m_spaceDown = false;
            ChangePushed(false);
        }
        Invalidate(FALSE);
        const LRESULT result = Window::WindowProc(message, wParam, lParam);
        if (GetStyle() & BS_NOTIFY)
            NotifyParent(BN_KILLFOCUS);
        return result;
    }
    case WM_ENABLE:
        Invalidate(FALSE);
        return Window::WindowProc(message, wParam, lParam);
    case WM_SETTEXT: {
        const LRESULT result = Window::WindowProc(message, wParam, lParam);
        Invalidate(FALSE);
        return result;
    }
    default:
        return Window::WindowProc(message, wParam, lParam);
    }
}

// ---- dialog helpers ----

UINT IsDlgButtonChecked(HWND dialog, int id)
{
    return static_cast<UINT>(SendMessage(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0));
}

// Sets just this one button: no BN_CLICKED is sent and other radio buttons of its group keep their
// check.
BOOL CheckDlgButton(HWND dialog, int id, UINT check)
{
    const HWND button = GetDlgItem(dialog, id);
    if (!button)
        return FALSE;
    SendMessage(button, BM_SETCHECK, check, 0);
    return TRUE;
}

// Works by the id range, both ends included and in either order, and not by WS_GROUP. Ids without
// a control are skipped. A checkId outside the range clears every button found, and the result is
// still TRUE if there was at least one.
BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId)
{
    if (firstId > lastId)
        std::swap(firstId, lastId);
    BOOL any = FALSE;
    for (int id = firstId; id <= lastId; ++id)
        if (HWND button = GetDlgItem(dialog, id)) {
            SendMessage(button, BM_SETCHECK, id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
            any = TRUE;
        }
    return any;
}

}  // namespace ui
