// The popup menu window and its tracking loop; an unattended run dismisses the menu at
// once and tells standard error.
#include "platform/ui/PopupMenu.h"

#include "platform/Threads.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Display.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UnattendedDefault.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <deque>
#include <mutex>

namespace ui {
namespace {

// Guards g_answers, which tests may fill from a thread other than the one tracking the menu.
std::mutex g_scriptMutex;
// Answers are used up first in, first out, one for each non-empty menu tracked.
std::deque<UINT_PTR> g_answers;

constexpr int kSeparatorHeight = 7;
constexpr int kTextPadding = 16;
// Carries a scripted id in wParam through the menu's own message loop, so a scripted menu is shown
// and closed along the same path as a real one.
constexpr UINT kScriptedChoice = WM_USER + 0x7002;

bool Selectable(const MenuItem& item)
{
    return !(item.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED));
}

// The window only records its outcome: input handlers call Finish, and TrackPopupMenu polls Done,
// reads Choice and destroys the window. Rows have no stored rectangles; Height, ItemAt and Paint
// each add up the same row heights and must be changed together.
class PopupMenuWindow final : public Window {
public:
    // Measures the items on a memory DC, because the size is needed before the window can be
    // created. The width is the widest text plus 32 pixels of padding, and at least 60: a text of
    // 50 gives 82, one of 20 leaves 60.
    explicit PopupMenuWindow(const Menu& menu) : m_menu(menu)
    {
        HDC dc = CreateCompatibleDC(nullptr);
        TEXTMETRIC tm;
        GetTextMetrics(dc, &tm);
        m_itemHeight = tm.tmHeight + 6;
        for (const MenuItem& item : m_menu.items) {
            SIZE size;
            GetTextExtentPoint32(dc, item.text, -1, &size);
            m_width = std::max(m_width, size.cx + 2 * kTextPadding);
        }
        DeleteDC(dc);
    }

    int Height() const
    {
        int height = 0;
        for (const MenuItem& item : m_menu.items)
            height += (item.flags & MF_SEPARATOR) ? kSeparatorHeight : m_itemHeight;
        return height;
    }
    int Width() const { return m_width; }
    bool Done() const { return m_done; }
    UINT_PTR Choice() const { return m_choice; }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        switch (message) {
        case WM_PAINT:
            Paint();
            return 0;
        case WM_LBUTTONDOWN:
        case WM_MOUSEMOVE: {
            const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            // The capture also brings in points outside the menu. A press there dismisses it,
            // while a move there leaves the highlight as it was.
            if (!GetClientRect().Contains(p)) {
                if (message == WM_LBUTTONDOWN)
                    Finish(0);
                return 0;
            }
            Select(ItemAt(p.y));
            return 0;
        }
        // The choice is made on release, not on press. A release outside, on a separator or on a
        // disabled item does nothing and the menu stays open.
        case WM_LBUTTONUP: {
            const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            const int index = GetClientRect().Contains(p) ? ItemAt(p.y) : -1;
            if (index >= 0 && Selectable(m_menu.items[static_cast<size_t>(index)]))
                Finish(m_menu.items[static_cast<size_t>(index)].id);
            return 0;
        }
        case WM_KEYDOWN:
            if (wParam == VK_ESCAPE)
                Finish(0);
            else if (wParam == VK_RETURN && m_selected >= 0)
                Finish(m_menu.items[static_cast<size_t>(m_selected)].id);
            else if (wParam == VK_DOWN || wParam == VK_UP)
                Step(wParam == VK_DOWN ? 1 : -1);
            return 0;
        case WM_CANCELMODE:
        case WM_CAPTURECHANGED:
            // Losing the capture is swallowed without closing the menu; only WM_CANCELMODE
            // dismisses it.
            if (!m_done && message == WM_CANCELMODE)
                Finish(0);
            return 0;
        case WM_ACTIVATE:
            // Without the m_done test, a deactivation arriving after a choice would overwrite that
            // choice with 0.
            if (LOWORD(wParam) == WA_INACTIVE && !m_done)
                Finish(0);
            return Window::WindowProc(message, wParam, lParam);
        case kScriptedChoice:
            // The id is taken as it comes, without looking it up among the items.
            Finish(static_cast<UINT_PTR>(wParam));
            return 0;
        default:
            return Window::WindowProc(message, wParam, lParam);
        }
    }

private:
    // Rows include their top and exclude their bottom. With 20-pixel items around one separator, y
    // = 22 is the separator (20 to 26) and y = 27 the item after it. Below the last row the result
    // is -1.
    int ItemAt(int y) const
    {
        int top = 0;
        for (size_t i = 0; i < m_menu.items.size(); ++i) {
            const int height = (m_menu.items[i].flags & MF_SEPARATOR) ? kSeparatorHeight : m_itemHeight;
            if (y >= top && y < top + height)
                return static_cast<int>(i);
            top += height;
        }
        return -1;
    }

    void Select(int index)
    {
        if (index >= 0 && !Selectable(m_menu.items[static_cast<size_t>(index)]))
            index = -1;
        // Repainting only on a change keeps mouse moves within one row from redrawing the menu.
        if (index != m_selected) {
            m_selected = index;
            Invalidate(TRUE);
        }
    }

    void Step(int direction)
    {
        const int count = static_cast<int>(m_menu.items.size());
        int index = m_selected;
        for (int i = 0; i < count; ++i) {
            // Adding count keeps the remainder from going negative: among four items, Up from 0
            // gives (0 - 1 + 4) % 4 = 3, and Down from 3 gives 0. The loop tries at most count
            // items, so a menu with nothing to choose ends it with the selection unchanged.
            index = (index + direction + count) % count;
            if (Selectable(m_menu.items[static_cast<size_t>(index)])) {
                Select(index);
                return;
            }
        }
    }

    // Does not close the window; the modal loop ends when its condition next sees m_done.
    void Finish(UINT_PTR choice)
    {
        m_choice = choice;
        m_done = true;
    }

    void Paint()
    {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(m_hWnd, &ps);
        if (!dc)
            return;
        const RECT client = GetClientRect();
        SetBkMode(dc, TRANSPARENT);
        int top = 0;
        for (size_t i = 0; i < m_menu.items.size(); ++i) {
            const MenuItem& item = m_menu.items[i];
            if (item.flags & MF_SEPARATOR) {
                RECT line{2, top + kSeparatorHeight / 2, client.right - 2, top + kSeparatorHeight / 2 + 1};
                FillRect(dc, &line, GetSysColorBrush(COLOR_BTNSHADOW));
                top += kSeparatorHeight;
                continue;
            }
            RECT box{0, top, client.right, top + m_itemHeight};
            const bool selected = static_cast<int>(i) == m_selected;
            if (selected)
                FillRect(dc, &box, GetSysColorBrush(COLOR_HIGHLIGHT));
            SetTextColor(dc, GetSysColor(!Selectable(item) ? COLOR_GRAYTEXT
                                          : selected       ? COLOR_HIGHLIGHTTEXT
                                                           : COLOR_MENUTEXT));
            RECT text = box;
            text.left += kTextPadding;
            DrawText(dc, item.text, -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
            if (item.flags & MF_CHECKED) {
                // A 5 by 5 square in the left padding, centred on the row: for a height of 20 it
                // spans 8 to 13 below the row's top.
                RECT mark{4, top + m_itemHeight / 2 - 2, 9, top + m_itemHeight / 2 + 3};
                FillRect(dc, &mark, GetSysColorBrush(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
            }
            top += m_itemHeight;
        }
        EndPaint(m_hWnd, &ps);
    }

    // Borrowed, not copied: the menu must outlive the window, and its items must not change while
    // it is tracked, since m_selected is an index into them.
    const Menu& m_menu;
    int m_itemHeight = 16;
    int m_width = 60;
    int m_selected = -1;
    bool m_done = false;
    UINT_PTR m_choice = 0;
};

}  // namespace

OwnedMenu CreatePopupMenu()
{
    return std::make_unique<Menu>();
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id, const CString& text)
{
    if (!menu)
        return FALSE;
    menu->items.push_back(MenuItem{flags, id, text});
    return TRUE;
}

int GetMenuItemCount(HMENU menu)
{
    return menu ? static_cast<int>(menu->items.size()) : -1;
}

// Runs a nested message loop, so other windows' messages are handled before it returns. The last
// two unnamed parameters, the reserved value and the excluded rectangle, are ignored.
int TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*)
{
    if (!menu || menu->items.empty())
        return 0;
    bool scripted = false;
    UINT_PTR scriptedChoice = 0;
    {
        // The lock covers only taking the answer. Held through the loop, it would block a handler
        // that queues another answer.
        std::lock_guard<std::mutex> guard(g_scriptMutex);
        if (!g_answers.empty()) {
            scripted = true;
            scriptedChoice = g_answers.front();
            g_answers.pop_front();
        }
    }
    // A queued answer comes first, so a scripted menu is really shown even in an unattended run.
    if (!scripted && IsUnattended()) {
        // Nobody can pick an entry: the menu is dismissed as a tap beside it would.
        std::vector<CString> lines;
        for (const MenuItem& item : menu->items)
            if (!(item.flags & MF_SEPARATOR))
                lines.push_back(item.text);
        TellUnattendedAnswer(u"popup menu", lines, u"none chosen");
        return 0;
    }
    PopupMenuWindow popup(*menu);
    const ScreenProfile& p = GetScreenProfile();
    const int width = popup.Width() + 2 * p.borderWidth;
    const int height = popup.Height() + 2 * p.borderWidth;
    // With a width of 100 and x = 200, right alignment starts the menu at 100 and centring at 150.
    if (flags & TPM_RIGHTALIGN)
        x -= width;
    else if (flags & TPM_CENTERALIGN)
        x -= width / 2;
    if (flags & TPM_BOTTOMALIGN)
        y -= height;
    else if (flags & TPM_VCENTERALIGN)
        y -= height / 2;
    // The inner max keeps the upper limit from falling below 0, which std::clamp does not allow; a
    // menu wider than the screen starts at 0.
    x = std::clamp(x, 0, std::max(0, p.width - width));
    y = std::clamp(y, 0, std::max(0, p.height - height));
    if (!popup.CreateEx(WS_EX_TOPMOST, u"#32768", u"", WS_POPUP | WS_BORDER, RECT{x, y, x + width, y + height},
                        owner, 0))
        return 0;
    const HWND focusBefore = GetFocus();
    // Kept as a plain handle so that the loop and the cleanup can still test it after the window
    // is gone.
    const HWND self = popup.GetSafeHwnd();
    // The capture, the menu's window and the focus are given back however the loop ends,
    // also when the run's end unwinds the command that opened the menu.
    struct LoopEnd {
        PopupMenuWindow& popup;
        HWND self;
        HWND focusBefore;
        ~LoopEnd()
        {
            const platform::RunEndNoUnwinding noUnwinding;
            // Another window may have taken the capture meanwhile, and it must keep it.
            if (GetCapture() == self)
                ReleaseCapture();
            popup.DestroyWindow();
            // The window that had the focus may have been destroyed by a message handled in the
            // loop.
            if (focusBefore && IsWindow(focusBefore))
                SetFocus(focusBefore);
        }
    };
    UINT_PTR choice = 0;
    {
        // The inner scope ends before the result is delivered, so capture and focus are already
        // back when WM_COMMAND is posted.
        const LoopEnd loopEnd{popup, self, focusBefore};
        popup.ShowWindow(SW_SHOW);
        popup.SetFocus();
        SetCapture(popup);  // a tap anywhere else comes here and dismisses the menu
        if (scripted)
            popup.PostMessage(kScriptedChoice, scriptedChoice);
        // The second condition ends the loop if the window is destroyed from elsewhere; without a
        // recorded choice that counts as dismissed.
        RunModalLoop(self, [&] { return popup.Done() || !IsWindow(self); });
        choice = popup.Done() ? popup.Choice() : 0;
    }
    if (flags & TPM_RETURNCMD)
        return static_cast<int>(choice);
    // An item whose id is 0 cannot be told from a dismissal, so it posts nothing and the result is
    // FALSE.
    if (choice && owner && !(flags & TPM_NONOTIFY))
        PostMessage(owner, WM_COMMAND, MAKEWPARAM(static_cast<int>(choice), 0), 0);
    return choice ? TRUE : FALSE;
}

void QueueMenuAnswer(UINT_PTR id)
{
    std::lock_guard<std::mutex> guard(g_scriptMutex);
    g_answers.push_back(id);
}

// Drops answers no menu has used, which would otherwise decide the next menu shown.
void ClearMenuScript()
{
    std::lock_guard<std::mutex> guard(g_scriptMutex);
    g_answers.clear();
}

}  // namespace ui
