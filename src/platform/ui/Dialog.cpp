// The Dialog window, the modal loop with its filter chain and the dialog manager.
#include "platform/ui/Dialog.h"

#include "platform/ui/Gdi.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WindowInternal.h"

#include <algorithm>

namespace ui {

using namespace detail;

namespace {

bool EndRequested(HWND hwnd)
{
    Guard guard(WindowLock());
    WindowRecord* r = Find(hwnd);
    return !r || r->endDialog;
}

// The tab stops of a dialog in order: its visible, enabled children with WS_TABSTOP,
// descending into children with WS_EX_CONTROLPARENT.
void CollectTabStops(HWND parent, std::vector<HWND>& out)
{
    for (HWND child : GetChildWindows(parent)) {
        const DWORD style = static_cast<DWORD>(GetWindowLong(child, GWL_STYLE));
        const DWORD exStyle = static_cast<DWORD>(GetWindowLong(child, GWL_EXSTYLE));
        if (!(style & WS_VISIBLE) || (style & WS_DISABLED))
            continue;
        if (exStyle & WS_EX_CONTROLPARENT)
            CollectTabStops(child, out);
        else if (style & WS_TABSTOP)
            out.push_back(child);
    }
}

bool IsPushButton(HWND hwnd)
{
    const LRESULT code = SendMessage(hwnd, WM_GETDLGCODE, 0, 0);
    return (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
}

}  // namespace

// ---- loop ----

bool WalkPreTranslateTree(HWND stop, MSG* msg)
{
    HWND current = msg->hwnd;
    while (current) {
        Window* window = Window::FromHandle(current);
        if (window && window->PreTranslateMessage(msg))
            return true;
        if (current == stop || !IsWindow(current))
            break;
        const DWORD style = static_cast<DWORD>(GetWindowLong(current, GWL_STYLE));
        if (!(style & WS_CHILD))
            break;
        current = GetParent(current);
    }
    return false;
}

bool RunModalLoop(HWND loopWindow, const std::function<bool()>& ended)
{
    MSG msg;
    while (!ended()) {
        const BOOL got = GetMessage(&msg, HWND(), 0, 0);
        if (got == 0) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        if (got < 0)
            continue;
        if (!WalkPreTranslateTree(loopWindow, &msg)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    return true;
}

BOOL EndDialog(HWND dialog, intptr_t result)
{
    {
        Guard guard(WindowLock());
        WindowRecord* r = Find(dialog);
        if (!r)
            return FALSE;
        r->endDialog = true;
        r->dialogResult = result;
    }
    PostMessage(dialog, WM_NULL, 0, 0);  // wakes the loop on the dialog's thread
    return TRUE;
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous)
{
    std::vector<HWND> stops;
    CollectTabStops(dialog, stops);
    if (stops.empty())
        return HWND();
    auto it = std::find(stops.begin(), stops.end(), control);
    if (it == stops.end())
        return previous ? stops.back() : stops.front();
    const size_t index = static_cast<size_t>(it - stops.begin());
    const size_t count = stops.size();
    return stops[previous ? (index + count - 1) % count : (index + 1) % count];
}

BOOL IsDialogMessage(HWND dialog, MSG* msg)
{
    if (!msg || !msg->hwnd || (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)))
        return FALSE;
    if (msg->message != WM_KEYDOWN && msg->message != WM_CHAR)
        return FALSE;
    const UINT key = static_cast<UINT>(msg->wParam);
    const LRESULT code = SendMessage(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
    if (code & DLGC_WANTMESSAGE)
        return FALSE;
    if (msg->message == WM_CHAR) {
        // The characters of the keys the manager handles never reach the controls.
        return (key == u'\t' && !(code & DLGC_WANTTAB)) || key == u'\r' || key == 0x1B;
    }
    switch (key) {
    case VK_TAB: {
        if (code & DLGC_WANTTAB)
            return FALSE;
        const bool back = GetKeyState(static_cast<int>(VK_SHIFT)) < 0;
        HWND next = GetNextDlgTabItem(dialog, GetFocus(), back);
        if (next)
            SetFocus(next);
        return TRUE;
    }
    case VK_RETURN: {
        HWND focus = GetFocus();
        int id = IDOK;
        HWND control;
        if (focus && IsChild(dialog, focus) && IsPushButton(focus)) {
            id = GetDlgCtrlID(focus);
            control = focus;
        } else {
            const LRESULT defId = SendMessage(dialog, DM_GETDEFID, 0, 0);
            if (HIWORD(static_cast<uintptr_t>(defId)) == DC_HASDEFID)
                id = LOWORD(static_cast<uintptr_t>(defId));
            control = GetDlgItem(dialog, id);
        }
        if (control && !IsWindowEnabled(control))
            return TRUE;
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, static_cast<int>(BN_CLICKED)), static_cast<LPARAM>(control.Value()));
        return TRUE;
    }
    case VK_ESCAPE: {
        HWND cancel = GetDlgItem(dialog, IDCANCEL);
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, static_cast<int>(BN_CLICKED)),
                    static_cast<LPARAM>(cancel.Value()));
        return TRUE;
    }
    default:
        return FALSE;
    }
}

// ---- Dialog ----

Dialog::Dialog(HWND parent) : m_parent(parent)
{
    const ScreenProfile& p = GetScreenProfile();
    m_rect = RECT{0, 0, p.width, p.height - p.menuBarHeight};
    m_style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
}

Dialog::~Dialog()
{
    if (m_hWnd)
        DestroyWindow();
}

void Dialog::SetTemplate(const RECT& rect, DWORD style, const CString& caption, DWORD exStyle)
{
    m_rect = rect;
    m_style = style;
    m_caption = caption;
    m_exStyle = exStyle;
}

bool Dialog::CreateModeless()
{
    HWND owner = m_parent ? GetAncestorTopLevel(m_parent) : HWND();
    if (!CreateEx(m_exStyle, u"#32770", m_caption, m_style & ~WS_VISIBLE, m_rect, owner, 0))
        return false;
    if (SendMessage(WM_INITDIALOG, 0, 0)) {
        HWND first = GetNextDlgTabItem(m_hWnd, HWND(), FALSE);
        ::ui::SetFocus(first ? first : m_hWnd);
    }
    if ((m_style & WS_VISIBLE) || !m_modal)
        ShowWindow(SW_SHOW);
    return true;
}

intptr_t Dialog::DoModal()
{
    m_modal = true;
    HWND owner = m_parent ? GetAncestorTopLevel(m_parent) : HWND();
    const bool disableOwner = owner && ::ui::IsWindowEnabled(owner);
    if (!CreateEx(m_exStyle, u"#32770", m_caption, m_style & ~WS_VISIBLE, m_rect, owner, 0)) {
        m_modal = false;
        return -1;
    }
    const HWND self = m_hWnd;
    if (disableOwner)
        ::ui::EnableWindow(owner, FALSE);
    const HWND focusBefore = GetFocus();
    if (SendMessage(WM_INITDIALOG, 0, 0) && !EndRequested(self)) {
        HWND first = GetNextDlgTabItem(self, HWND(), FALSE);
        ::ui::SetFocus(first ? first : self);
    }
    if (!EndRequested(self))
        ::ui::ShowWindow(self, SW_SHOW);
    const bool normalEnd = RunModalLoop(self, [self] { return EndRequested(self); });
    intptr_t result = -1;
    {
        Guard guard(WindowLock());
        if (WindowRecord* r = Find(self))
            result = normalEnd ? r->dialogResult : -1;
    }
    if (disableOwner)
        ::ui::EnableWindow(owner, TRUE);
    if (owner && IsWindow(owner) && GetActiveWindow() == self)
        SetActiveWindow(owner);
    if (IsWindow(self))
        ::ui::DestroyWindow(self);
    if (focusBefore && IsWindow(focusBefore) && !GetFocus())
        ::ui::SetFocus(focusBefore);
    m_modal = false;
    return result;
}

void Dialog::EndDialog(int result)
{
    ::ui::EndDialog(m_hWnd, result);
    if (!m_modal && m_hWnd && GetWindowThreadId(m_hWnd) == GetCurrentThreadId())
        DestroyWindow();
}

BOOL Dialog::OnInitDialog()
{
    return TRUE;
}

void Dialog::OnOK()
{
    EndDialog(IDOK);
}

void Dialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

BOOL Dialog::OnCommand(WPARAM wParam, LPARAM)
{
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (code != static_cast<int>(BN_CLICKED))
        return FALSE;
    if (id == IDOK) {
        OnOK();
        return TRUE;
    }
    if (id == IDCANCEL) {
        OnCancel();
        return TRUE;
    }
    return FALSE;
}

LRESULT Dialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: return OnInitDialog();
    case WM_COMMAND:
        if (OnCommand(wParam, lParam))
            return 0;
        break;
    default: break;
    }
    return DefWindowProc(message, wParam, lParam);
}

LRESULT Dialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE:
        SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, static_cast<int>(BN_CLICKED)), 0);
        return 0;
    case DM_GETDEFID: {
        Guard guard(WindowLock());
        WindowRecord* r = Find(m_hWnd);
        if (!r || !r->defaultId)
            return 0;
        return MAKELPARAM(r->defaultId, DC_HASDEFID);
    }
    case DM_SETDEFID: {
        Guard guard(WindowLock());
        if (WindowRecord* r = Find(m_hWnd))
            r->defaultId = static_cast<int>(wParam);
        return TRUE;
    }
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE) {
            // Give the focus back to the control that had it when the dialog was left.
            HWND last;
            {
                Guard guard(WindowLock());
                WindowRecord* r = Find(m_hWnd);
                last = r ? r->lastFocus : HWND();
            }
            if (last && IsWindow(last) && IsChild(m_hWnd, last) && ::ui::IsWindowEnabled(last))
                ::ui::SetFocus(last);
            else if (HWND focus = GetFocus(); !focus || !IsChild(m_hWnd, focus)) {
                HWND first = GetNextDlgTabItem(m_hWnd, HWND(), FALSE);
                ::ui::SetFocus(first ? first : m_hWnd);
            }
        }
        return 0;
    default:
        return Window::DefWindowProc(message, wParam, lParam);
    }
}

bool Dialog::PreTranslateMessage(MSG* msg)
{
    return IsDialogMessage(m_hWnd, msg) != FALSE;
}

BOOL Dialog::SetDlgItemText(int id, const CString& text)
{
    return ::ui::SetWindowText(::ui::GetDlgItem(m_hWnd, id), text);
}

CString Dialog::GetDlgItemText(int id) const
{
    return ::ui::GetWindowText(::ui::GetDlgItem(m_hWnd, id));
}

void Dialog::GotoDlgCtrl(HWND control)
{
    ::ui::SetFocus(control);
}

void Dialog::SetDefID(int id)
{
    SendMessage(DM_SETDEFID, static_cast<WPARAM>(id), 0);
}

int Dialog::GetDefID() const
{
    const LRESULT value = ::ui::SendMessage(m_hWnd, DM_GETDEFID, 0, 0);
    return HIWORD(static_cast<uintptr_t>(value)) == DC_HASDEFID ? LOWORD(static_cast<uintptr_t>(value)) : 0;
}

}  // namespace ui
