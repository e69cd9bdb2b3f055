/*
 * Runs a small modal menu: it puts one owner-drawn list in a topmost popup, sizes and places it,
 * then pumps messages until the list says it is closed. Show fills in the list's colours, brushes,
 * font and item height before the texts are added, because the list reads them while measuring and
 * drawing. The two sides meet in the list's public fields: its message handlers set closed and
 * result, and the loop in Show polls them between dispatches. With no fixed width, the drawing
 * code itself widens the popup as it meets longer texts.
 */
#include "controls/PopupMenuWindow.h"

#include "foundation/Conversions.h"
#include "foundation/Fonts.h"
#include "platform/Threads.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Display.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Messages.h"
#include "platform/ui/OwnerDraw.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UnattendedDefault.h"

#include <algorithm>

using namespace ui;

namespace {

// The loop looks at its messages once a pass and sleeps a whole pass in between; the
// page is served in the first passes.
constexpr int kPassMs = 100;
// Ten passes of 100 ms make about one second. After that the page's messages are left in its
// queue, and a click waiting there ends the popup.
constexpr int kPageServedPasses = 10;

// Empty text and negative numbers such as "-1" select the system colour; other texts go through
// ColorFromString.
COLORREF ResolveColor(const CString& text, int systemColor)
{
    if (text.IsEmpty() || StringToDouble(text) < 0)
        return GetSysColor(systemColor);
    return ColorFromString(text);
}

// Moves the three channels by the same delta and clamps each one. Without the clamp 240 + 32 = 272
// would be cut to a byte by RGB and come out as 16, nearly black, instead of 255.
COLORREF Shade(COLORREF color, int delta)
{
    auto part = [delta](int value) { return std::clamp(value + delta, 0, 255); };
    return RGB(part(GetRValue(color)), part(GetGValue(color)), part(GetBValue(color)));
}

// Dispatches what waits for a window (and its children); false when WM_QUIT came (it
// stays for the loop that owns the run, and the popup closes with nothing chosen).
bool Dispatch(HWND hwnd)
{
    MSG msg;
    // A null window must stop here: PeekMessage with a null handle would take the messages of all
    // the thread's windows. WM_QUIT is delivered whatever the window filter says, so it has to be
    // caught in this loop.
    while (hwnd && PeekMessage(&msg, hwnd, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        if (!WalkPreTranslateTree(hwnd, &msg)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    return true;
}

}  // namespace

LRESULT CPopupListBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    // Losing the focus closes the menu but leaves result alone, so it stays -1 unless an entry was
    // already chosen. The base class still gets the message.
    case WM_KILLFOCUS:
        closed = true;
        break;
    case WM_LBUTTONUP: {
        // The base class handles the release first, so the list finishes its own mouse handling
        // before the popup decides what the click meant.
        const LRESULT handled = ListBoxControl::WindowProc(message, wParam, lParam);
        // Coordinates are signed: a release left of the list can arrive as 0xFFFF, which must read
        // as -1 and not as 65535 to count as outside.
        const POINT point{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
        if (!GetClientRect().Contains(point)) {
            closed = true;
            return handled;
        }
        const int index = ItemAt(point);
        // An entry is chosen, a separator just loses its highlight and the menu stays open, and a
        // release on no item (negative index) changes nothing.
        if (index >= 0 && !IsSeparator(index)) {
            result = index;
            closed = true;
        } else if (index >= 0) {
            SetCurSel(-1);
        }
        return handled;
    }
    case WM_CHAR:
        // Enter chooses the highlighted entry. On a separator or with no selection the key is
        // swallowed and the menu stays open.
        if (wParam == 13) {
            const int index = GetCurSel();
            if (index >= 0 && !IsSeparator(index)) {
                result = index;
                closed = true;
            }
            return 0;
        }
        if (wParam == 27) {
            closed = true;
            return 0;
        }
        break;
    default:
        break;
    }
    return ListBoxControl::WindowProc(message, wParam, lParam);
}

// Answers the notifications the list would normally send to its parent: item heights, item drawing
// and selection changes.
bool CPopupListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* answer)
{
    switch (message) {
    case WM_MEASUREITEM: {
        auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        // A list with variable item heights asks for each height when the item is added, so
        // itemHeight must be set before Show adds the texts.
        measure->itemHeight = IsSeparator(static_cast<int>(measure->itemID)) ? kSeparatorHeight : itemHeight;
        *answer = TRUE;
        return true;
    }
    case WM_DRAWITEM:
        DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        *answer = TRUE;
        return true;
    case WM_COMMAND:
        if (HIWORD(wParam) == LBN_SELCHANGE) {
            OnSelectionChange();
            *answer = 0;
            return true;
        }
        return false;
    default:
        return ListBoxControl::OnChildNotify(message, wParam, lParam, answer);
    }
}

// Makes the selection jump over separators in the direction it was moving. With "Copy", "",
// "Paste", going down from 0 lands on 1 and moves on to 2; going up from 2 lands on 1, which is
// below lastSelectable, and moves to 0.
void CPopupListBox::OnSelectionChange()
{
    const int index = GetCurSel();
    if (index < 0)
        return;
    if (!IsSeparator(index)) {
        lastSelectable = index;
        return;
    }
    const int next = index < lastSelectable ? index - 1 : index + 1;
    // At either end of the list there is no neighbour to jump to, so the selection stays where it
    // is; Enter and clicks ignore a separator anyway.
    if (next >= 0 && next < GetCount()) {
        SetCurSel(next);
        // Setting the selection from code sends no LBN_SELCHANGE, so lastSelectable has to be
        // updated by hand.
        lastSelectable = next;
    }
}

void CPopupListBox::DrawItem(const DRAWITEMSTRUCT& item)
{
    const int index = static_cast<int>(item.itemID);
    // An empty list that gets the focus is drawn with item ID -1, which has no text to fetch.
    if (index < 0 || index >= GetCount())
        return;
    const CString text = GetText(index);
    const bool selected = (item.itemState & ODS_SELECTED) != 0 && !text.IsEmpty();
    HDC dc = item.hDC;
    FillRect(dc, &item.rcItem, selected ? selectionBrush : backBrush);
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    SIZE space{};
    // The width of one blank sets the margins: with a 4-pixel blank the text starts 3 pixels in
    // and ends 6 pixels before the right edge.
    GetTextExtentPoint32(dc, u" ", 1, &space);
    RECT textRect = item.rcItem;
    textRect.left += space.cx - 1;
    textRect.right -= 2 * (space.cx - 1);

    // With no fixed width the popup learns its width while painting, since the text is measured
    // here with the font it is drawn in.
    if (fixedWidth == 0 && !text.IsEmpty() && owner != nullptr) {
        SIZE extent{};
        GetTextExtentPoint32(dc, text, text.GetLength(), &extent);
        // The 32 pixels are added to the text width, and 80 is the least width. A 30-pixel text
        // gives 62, so widest becomes 80; a later 40-pixel text gives 72 and changes nothing; a
        // 120-pixel text gives 152 and widens the popup again.
        if (extent.cx + 32 > widest) {
            widest = std::max(extent.cx + 32, 80);
            const RECT popup = owner->GetWindowRect();
            int left = popup.left;
            int top = popup.top;
            const int cx = GetSystemMetrics(SM_CXSCREEN);
            const int cy = GetSystemMetrics(SM_CYSCREEN);
            // A popup that would now cross the right edge moves left: at 1850 with width 152 on a
            // 1920-pixel screen it goes to 1768, and never below 0.
            if (left + widest > cx)
                left = std::max(0, cx - widest);
            if (top + popup.Height() > cy)
                top = std::max(0, cy - popup.Height());
            owner->MoveWindow(left, top, widest, popup.Height(), TRUE);
            const RECT client = owner->GetClientRect();
            MoveWindow(0, 0, client.Width(), client.Height(), TRUE);
            // Items already painted at the old width have to be drawn again.
            Invalidate(TRUE);
        }
    }

    if (!text.IsEmpty()) {
        SetBkMode(dc, TRANSPARENT);
        const COLORREF old = SetTextColor(dc, selected ? selectionTextColor : textColor);
        DrawText(dc, text, -1, &textRect, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
        SetTextColor(dc, old);
    } else {
        // An etched line: darker top and left, lighter bottom and right.
        const COLORREF dark = Shade(backColor, -32);
        const COLORREF light = Shade(backColor, 32);
        HPEN darkPen = CreatePen(PS_SOLID, 1, dark);
        HPEN lightPen = CreatePen(PS_SOLID, 1, light);
        const RECT& r = textRect;
        HGDIOBJ oldPen = SelectObject(dc, darkPen);
        MoveToEx(dc, r.left, r.bottom - 1, nullptr);
        LineTo(dc, r.left, r.top);
        LineTo(dc, r.right - 1, r.top);
        SelectObject(dc, lightPen);
        // LineTo leaves out its end pixel, so the last line aims at r.left - 1 to include the
        // pixel at r.left.
        MoveToEx(dc, r.right - 1, r.top, nullptr);
        LineTo(dc, r.right - 1, r.bottom - 1);
        LineTo(dc, r.left - 1, r.bottom - 1);
        // The pens must be out of the device context before they are deleted.
        SelectObject(dc, oldPen);
        DeleteObject(darkPen);
        DeleteObject(lightPen);
    }
    if (selected)
        DrawFocusRect(dc, &item.rcItem);
    if (oldFont)
        SelectObject(dc, oldFont);
}

LRESULT CMyPopupWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return Window::WindowProc(message, wParam, lParam);
}

int CMyPopupWnd::Show(int* result, const std::vector<CString>& texts, HWND page, int x, int y, const Look& look,
                      const std::function<int(int)>& scaleFontHeight)
{
    *result = -1;
    if (texts.empty())
        return 1;
    CPopupListBox& list = m_list;
    list.backColor = ResolveColor(look.backColor, COLOR_MENU);
    list.textColor = ResolveColor(look.textColor, COLOR_WINDOWTEXT);
    list.selectionBackColor = ResolveColor(look.selectionBackColor, COLOR_HIGHLIGHT);
    list.selectionTextColor = ResolveColor(look.selectionTextColor, COLOR_HIGHLIGHTTEXT);
    list.backBrush = CreateSolidBrush(list.backColor);
    list.selectionBrush = CreateSolidBrush(list.selectionBackColor);
    // Used by the two early failure exits; once both windows exist, ShownEnd takes over the
    // brushes.
    auto releaseBrushes = [&list] {
        DeleteObject(list.backBrush);
        DeleteObject(list.selectionBrush);
        list.backBrush = nullptr;
        list.selectionBrush = nullptr;
    };
    // The 100 by 100 size is a placeholder, replaced once the total item height is known.
    if (!CreateEx(WS_EX_TOPMOST, u"STATIC", u"", WS_POPUP | WS_BORDER, RECT{x, y, x + 100, y + 100}, HWND(), 0)) {
        releaseBrushes();
        return 0;
    }
    HFONT menuFont = nullptr;
    if (!look.fontFace.IsEmpty())
        CreateStyledFont(scaleFontHeight, look.fontFace, look.fontSize, look.fontStyle, &menuFont);
    list.owner = this;
    list.itemHeight = look.itemHeight;
    list.fixedWidth = look.width;
    list.widest = 0;
    list.lastSelectable = -1;
    list.font = menuFont;
    if (list.itemHeight == 0) {
        HDC dc = GetDC(HWND());
        HGDIOBJ old = SelectObject(dc, menuFont ? menuFont : GetStockObject(SYSTEM_FONT));
        TEXTMETRIC metrics{};
        GetTextMetrics(dc, &metrics);
        SelectObject(dc, old);
        ReleaseDC(HWND(), dc);
        // A font 16 pixels high with no external leading gives rows of 33 pixels.
        list.itemHeight = metrics.tmHeight + metrics.tmExternalLeading + 17;
    }
    // LBS_HASSTRINGS keeps the texts in the list, and IsSeparator and DrawItem read them back from
    // there. LBS_NOINTEGRALHEIGHT stops the list from shrinking to whole rows, which would leave a
    // gap in the popup.
    if (!list.Create(WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY | LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS |
                         LBS_NOINTEGRALHEIGHT,
                     RECT{0, 0, 10, 10}, m_hWnd, 1)) {
        releaseBrushes();
        DestroyWindow();
        if (menuFont)
            DeleteObject(menuFont);
        return 0;
    }
    // The windows, the brushes and the font go however the list ends, also when the run's
    // end unwinds the command that shows it.
    struct ShownEnd {
        CMyPopupWnd& popup;
        CPopupListBox& list;
        HFONT menuFont;
        ~ShownEnd()
        {
            const platform::RunEndNoUnwinding noUnwinding;
            DeleteObject(list.backBrush);
            DeleteObject(list.selectionBrush);
            list.backBrush = nullptr;
            list.selectionBrush = nullptr;
            // The list window goes before its parent, and the font is deleted after the window
            // that uses it is gone.
            list.DestroyWindow();
            popup.DestroyWindow();
            list.font = nullptr;
            if (menuFont)
                DeleteObject(menuFont);
        }
    } const shownEnd{*this, list, menuFont};
    if (menuFont)
        list.SetFont(menuFont, FALSE);
    int total = 0;
    for (const CString& text : texts) {
        list.AddString(text);
        // Three entries of 33 pixels and one separator make 3 * 33 + 3 = 102; the popup then gets
        // 2 more for its one-pixel border at top and bottom.
        total += text.IsEmpty() ? CPopupListBox::kSeparatorHeight : list.itemHeight;
    }

    auto fitList = [this, &list] {
        const RECT client = GetClientRect();
        list.MoveWindow(0, 0, client.Width() + 2, client.Height(), TRUE);
    };
    RECT popup = GetWindowRect();
    MoveWindow(popup.left, popup.top, look.width + 2, total + 2, FALSE);
    fitList();

    const int cx = GetSystemMetrics(SM_CXSCREEN);
    const int cy = GetSystemMetrics(SM_CYSCREEN);
    const int m = look.margin;
    popup = GetWindowRect();
    // Moves a popup that is partly on the screen back inside it. On a 1080-pixel screen with
    // margin 10, a 200-pixel popup at 1000 moves to 1080 - 10 - 200 = 870. A popup starting beyond
    // the right and bottom edges is not moved here.
    if ((popup.bottom > cy - m && popup.top < cy) || (popup.right > cx && popup.left < cx)) {
        int left = popup.left;
        int top = popup.top;
        if (popup.right > cx)
            left = std::max(0, cx - popup.Width());
        if (popup.bottom > cy - m)
            top = std::max(m, cy - m - popup.Height());
        MoveWindow(left, top, popup.Width(), popup.Height(), FALSE);
    }
    popup = GetWindowRect();
    // A menu too tall for the screen is cut to start at the margin and reach the bottom edge, and
    // is widened by a scroll bar so that the bar does not cover the texts.
    if (popup.Height() > cy - m) {
        MoveWindow(popup.left, m, popup.Width() + GetSystemMetrics(SM_CXVSCROLL) + 2, cy - m, FALSE);
        fitList();
    }

    ShowWindow(SW_SHOW);
    list.SetFocus();
    // Reset after the focus has moved, as both fields may still hold the end of an earlier Show on
    // the same object.
    list.closed = false;
    list.result = -1;
    if (IsUnattended()) {
        // Nobody can pick an entry: the popup closes as a tap beside it would.
        std::vector<CString> lines;
        for (const CString& text : texts)
            if (!text.IsEmpty())
                lines.push_back(text);
        TellUnattendedAnswer(u"popup menu", lines, u"none chosen");
        list.closed = true;
    }

    for (int pass = 0; !list.closed; ++pass) {
        if (!Dispatch(m_hWnd))
            break;
        if (list.closed)
            break;
        if (pass < kPageServedPasses) {
            if (pass == 0) {
                // The first dispatch may already have painted the list and so moved or widened the
                // popup. If its corner is now off the screen, it goes back to the requested
                // position.
                const RECT now = GetWindowRect();
                if (now.left < 0 || now.top < 0 || now.left >= cx || now.top >= cy)
                    MoveWindow(x, y, now.Width(), now.Height(), TRUE);
            }
            if (!Dispatch(page))
                break;
        } else {
            MSG waiting;
            // The range starts at WM_LBUTTONDOWN, so plain mouse moves over the page do not close
            // the menu. PM_NOREMOVE leaves the click in the queue for the page to handle
            // afterwards.
            if (page && PeekMessage(&waiting, page, WM_LBUTTONDOWN, WM_MOUSELAST, PM_NOREMOVE))
                break;
        }
        if (list.closed || !SleepServingSent(kPassMs))
            break;  // chosen, or the run ends
    }

    // Turns the list index into a position among the real entries: with "Copy", "", "Paste", index
    // 2 has one separator before it and becomes 1. The value -1 passes through unchanged.
    int chosen = list.result;
    if (chosen >= 0) {
        int separators = 0;
        for (int i = 0; i < chosen && i < static_cast<int>(texts.size()); ++i)
            if (texts[i].IsEmpty())
                ++separators;
        chosen -= separators;
    }
    *result = chosen;
    return 1;
}
