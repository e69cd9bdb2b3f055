// The Dialog window, the modal loop with its filter chain and the dialog manager.
#include "platform/ui/Dialog.h"

#include "platform/Diagnostics.h"
#include "platform/ui/Button.h"
#include "platform/ui/Display.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UnattendedDefault.h"
#include "platform/ui/WindowInternal.h"
#include "platform/Processes.h"
#include "platform/Threads.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <mutex>
#include <string>

namespace ui {

using namespace detail;

namespace {

// Posted to a dialog that nobody answers (an unattended headless run).
constexpr UINT kUnattendedDefault = WM_USER + 0x7F03;

// The dialogs that wait for an answer, with their default actions.
struct UnattendedDialogs {
    std::mutex lock;
    std::map<const Dialog*, UnattendedAction> actions;
};

UnattendedDialogs& Unattended()
{
    static UnattendedDialogs dialogs;
    return dialogs;
}

bool AnswersUnattended(const Dialog* dialog)
{
    UnattendedDialogs& dialogs = Unattended();
    std::lock_guard guard(dialogs.lock);
    return dialogs.actions.count(dialog) != 0;
}

// Clicks a push button of the dialog as a tap would (BN_CLICKED from the button); its
// text without "&", or `fallback` when it has none.
CString ClickButton(Dialog& dialog, int id, const CString& fallback)
{
    const HWND button = dialog.GetDlgItem(id);
    CString name = button ? GetWindowText(button) : CString();
    name.Remove(u'&');
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, static_cast<int>(BN_CLICKED)), static_cast<LPARAM>(button.Value()));
    return name.IsEmpty() ? fallback : name;
}

// The default button (DM_GETDEFID, else IDOK) as if it were clicked; its text.
CString ClickDefaultButton(Dialog& dialog)
{
    const int id = dialog.GetDefID() != 0 ? dialog.GetDefID() : IDOK;
    return ClickButton(dialog, id, id == IDOK ? CString(u"OK") : CString(std::to_string(id)));
}

// Tells standard error of the dialog and takes its default action.
void AnswerUnattended(Dialog& dialog)
{
    UnattendedAction action;
    {
        UnattendedDialogs& dialogs = Unattended();
        std::lock_guard guard(dialogs.lock);
        const auto found = dialogs.actions.find(&dialog);
        if (found == dialogs.actions.end())
            return;
        action = found->second;
    }
    platform::WriteDiagnostic("dialog \"" + dialog.GetWindowText().ToUtf8() + "\"\n");
    const CString taken = action ? action() : ClickDefaultButton(dialog);
    platform::WriteDiagnostic("  nobody to answer: " + taken.ToUtf8() + " (default)\n");
}

bool EndRequested(HWND hwnd)
{
    Guard guard(WindowLock());
    WindowRecord* r = Find(hwnd);
    return !r || r->endDialog;
}

// a * b / c rounded half away from zero, as dialog units are rounded.
int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return 0;
    return static_cast<int>(std::lround(static_cast<double>(a) * b / c));
}

// The radio buttons of the group that starts at `first` (up to the next WS_GROUP control).
std::vector<HWND> RadioGroupFrom(HWND dialog, HWND first)
{
    std::vector<HWND> group;
    const std::vector<HWND> children = GetChildWindows(dialog);
    auto it = std::find(children.begin(), children.end(), first);
    for (; it != children.end(); ++it) {
        if (*it != first && (GetWindowLong(*it, GWL_STYLE) & WS_GROUP))
            break;
        if (SendMessage(*it, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON)
            group.push_back(*it);
    }
    return group;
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
        // A worker whose owner asks it to stop leaves its loops (the owner posts it a
        // message to wake it).
        if (platform::StopRequestedOnThisThread())
            return false;
        // Inside a command that may be unwound the run's end ends the loop by unwinding
        // the command; the quit message, if one came, stays for the loops outside.
        platform::ThrowIfRunEnding();
        if (!PeekMessage(&msg, HWND(), 0, 0, PM_REMOVE)) {
            WaitMessage();
            continue;
        }
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            platform::ThrowIfRunEnding();
            return false;
        }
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

namespace {

// The walk over a dialog's tab stops: its visible, enabled children with WS_TABSTOP,
// in order, descending into visible, enabled children with WS_EX_CONTROLPARENT (which
// are no stops themselves). It goes from one window to the next through the sibling
// chain, so a press of Tab costs the windows between the focus and the next stop, not
// all of the dialog's. Window lock held.
struct TabWalk {
    WindowRecord& dialog;
    bool forward;

    static bool Shown(const WindowRecord& r) { return (r.style & WS_VISIBLE) && !(r.style & WS_DISABLED); }
    static bool Container(const WindowRecord& r) { return (r.exStyle & WS_EX_CONTROLPARENT) != 0; }
    static bool IsStopItself(const WindowRecord& r)
    {
        return Shown(r) && !Container(r) && (r.style & WS_TABSTOP);
    }

    // Whether the window is one of the dialog's stops: a stop itself, held by the
    // dialog through shown control parents only.
    bool IsStop(WindowRecord& r) const
    {
        if (!IsStopItself(r) || !(r.style & WS_CHILD))
            return false;
        for (WindowRecord* up = Find(r.parent); up; up = Find(up->parent)) {
            if (up == &dialog)
                return true;
            if (!Shown(*up) || !Container(*up) || !(up->style & WS_CHILD))
                return false;
        }
        return false;
    }

    // The first or last child of a window, in the walk's direction.
    WindowRecord* Inner(WindowRecord& r) const { return Find(forward ? r.firstChild : r.lastChild); }

    // The window after r in the walk's direction once r and its children are done;
    // null past the dialog's last (or first) child.
    WindowRecord* After(WindowRecord* r) const
    {
        while (r && r != &dialog) {
            if (WindowRecord* sibling = Find(forward ? r->nextSibling : r->prevSibling))
                return sibling;
            r = Find(r->parent);
        }
        return nullptr;
    }

    // The first stop from r on (r included) in the walk's direction; null when the
    // dialog's children end first.
    WindowRecord* StopFrom(WindowRecord* r) const
    {
        while (r) {
            if (Shown(*r) && Container(*r)) {
                if (WindowRecord* inner = Inner(*r)) {
                    r = inner;
                    continue;
                }
            } else if (IsStopItself(*r)) {
                return r;
            }
            r = After(r);
        }
        return nullptr;
    }
};

// Gives a control the focus as the dialog manager does: the whole text of an edit
// control is selected first, so that what is typed next replaces it.
void FocusDialogControl(HWND control)
{
    if (SendMessage(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
        SendMessage(control, EM_SETSEL, 0, -1);
    SetFocus(control);
}

}  // namespace

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous)
{
    Guard guard(WindowLock());
    WindowRecord* d = Find(dialog);
    if (!d)
        return HWND();
    const TabWalk walk{*d, !previous};
    WindowRecord* from = Find(control);
    WindowRecord* found = nullptr;
    if (from && from != d && walk.IsStop(*from)) {
        // The stop after it, from the start again past the end; itself when it is
        // the only one.
        found = walk.StopFrom(walk.After(from));
        if (!found)
            found = walk.StopFrom(walk.Inner(*d));
    } else {
        found = walk.StopFrom(walk.Inner(*d));  // the first stop, or the last going back
    }
    return found ? found->handle : HWND();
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
            FocusDialogControl(next);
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

Dialog::Dialog(const DialogTemplate& dialogTemplate, HWND parent) : Dialog(parent)
{
    m_template = dialogTemplate;
}

Dialog::~Dialog()
{
    const platform::RunEndNoUnwinding noUnwinding;
    {
        UnattendedDialogs& dialogs = Unattended();
        std::lock_guard guard(dialogs.lock);
        dialogs.actions.erase(this);
    }
    if (m_hWnd)
        DestroyWindow();
    ReleaseFont();
}

void Dialog::SetDialogTemplate(const DialogTemplate& dialogTemplate)
{
    m_template = dialogTemplate;
}

void Dialog::ReleaseFont()
{
    if (m_font && !m_hWnd) {
        DeleteObject(m_font);
        m_font = nullptr;
    }
}

RECT Dialog::MapDialogUnits(const RECT& units) const
{
    return RECT{MulDiv(units.left, m_baseUnits.cx, 4), MulDiv(units.top, m_baseUnits.cy, 8),
                MulDiv(units.right, m_baseUnits.cx, 4), MulDiv(units.bottom, m_baseUnits.cy, 8)};
}

// Makes the dialog's window: from the template when there is one (its font and base
// units first, then the window sized in dialog units, then its controls), otherwise
// from SetTemplate's rectangle and style.
bool Dialog::MakeWindow(HWND owner)
{
    HWND parent = (m_style & WS_CHILD) ? m_parent : owner;
    if (m_template) {
        const DialogTemplate& t = *m_template;
        ReleaseFont();
        if (!m_font)
            m_font = CreateDialogFont(t.fontName, t.pointSize);
        m_baseUnits = GetDialogBaseUnits(m_font);
        m_style = t.style;
        m_exStyle = t.exStyle | ((t.style & DS_CONTROL) ? WS_EX_CONTROLPARENT : 0);
        m_caption = t.caption;
        parent = (m_style & WS_CHILD) ? m_parent : owner;
        const ScreenProfile& p = GetScreenProfile();
        int frame = (m_style & (WS_BORDER | WS_DLGFRAME)) ? p.borderWidth : 0;
        if (m_exStyle & WS_EX_CLIENTEDGE)
            frame += p.edgeWidth;
        const int caption = ((m_style & WS_CAPTION) == WS_CAPTION && !(m_style & WS_CHILD)) ? p.captionHeight : 0;
        const RECT client = MapDialogUnits(RECT{t.x, t.y, t.x + t.cx, t.y + t.cy});
        const int width = client.Width() + 2 * frame;
        const int height = client.Height() + 2 * frame + caption;
        int x = client.left;
        int y = client.top;
        if (m_style & DS_CENTER) {
            RECT area{0, 0, p.width, p.height};
            if ((m_style & WS_CHILD) && parent)
                ::ui::GetClientRect(parent, &area);
            x = std::max(0, area.left + (area.Width() - width) / 2);
            y = std::max(0, area.top + (area.Height() - height) / 2);
        }
        m_rect = RECT{x, y, x + width, y + height};
    }
    if (!CreateEx(m_exStyle, u"#32770", m_caption, m_style & ~WS_VISIBLE, m_rect, parent, 0))
        return false;
    if (m_template) {
        SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
        if (!CreateTemplateItems()) {
            DestroyWindow();
            return false;
        }
    }
    return true;
}

// The template's controls, made by class name in template order (which is the tab
// order), each given the dialog font.
bool Dialog::CreateTemplateItems()
{
    for (const DialogItemTemplate& item : m_template->items) {
        const RECT rect = MapDialogUnits(RECT{item.x, item.y, item.x + item.cx, item.y + item.cy});
        const UINT id = static_cast<UINT>(item.id) & 0xFFFF;  // template ids are 16 bits
        const HWND control = CreateWindowEx(item.exStyle, item.className, item.text, item.style | WS_CHILD, rect.left,
                                            rect.top, rect.Width(), rect.Height(), m_hWnd, id);
        if (!control)
            return false;
        ::ui::SendMessage(control, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
    }
    return true;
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
    if (!MakeWindow(owner))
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
    // Made without a parent, the dialog is owned by the active window, as the device's
    // dialogs are: it stands over that window and gives it the activation back.
    HWND owner = m_parent ? GetAncestorTopLevel(m_parent) : HWND();
    if (!owner && m_holdsOthers) {
        const HWND active = GetActiveWindow();
        if (active && ::ui::IsWindowVisible(active))
            owner = active;
    }
    if (!MakeWindow(owner)) {
        m_modal = false;
        return -1;
    }
    const HWND self = m_hWnd;
    std::optional<ModalHold> hold;
    const HWND focusBefore = GetFocus();
    // What the loop changed is given back however it ends, also when the run's end unwinds
    // the command that runs it: the hold of the other windows, the owner's activation, the
    // window and the focus.
    struct LoopEnd {
        Dialog& dialog;
        HWND self;
        HWND owner;
        HWND focusBefore;
        std::optional<ModalHold>& hold;
        ~LoopEnd()
        {
            const platform::RunEndNoUnwinding noUnwinding;
            hold.reset();
            // When another loop still holds the owner, the dialog goes out of sight before
            // the activation goes back: while it still shows it is itself the window its
            // disabled owner would pass the activation on to, and the window left active
            // would be one about to go. (Only then: hiding takes the focus from the control
            // that has it, which raises that control's events.)
            const bool wasActive = GetActiveWindow() == self;
            if (wasActive && IsWindow(self) && owner && IsWindow(owner) && !::ui::IsWindowEnabled(owner))
                ::ui::ShowWindow(self, SW_HIDE);
            if (owner && IsWindow(owner) && wasActive)
                SetActiveWindow(owner);
            if (IsWindow(self))
                ::ui::DestroyWindow(self);
            if (focusBefore && IsWindow(focusBefore) && !GetFocus())
                ::ui::SetFocus(focusBefore);
            dialog.m_modal = false;
        }
    };
    const LoopEnd loopEnd{*this, self, owner, focusBefore, hold};
    if (m_holdsOthers)
        hold.emplace(self);
    if (SendMessage(WM_INITDIALOG, 0, 0) && !EndRequested(self)) {
        HWND first = GetNextDlgTabItem(self, HWND(), FALSE);
        ::ui::SetFocus(first ? first : self);
    }
    if (!EndRequested(self))
        ::ui::ShowWindow(self, SW_SHOW);
    // Nobody answers an unattended run: the default is taken inside the loop, so that it
    // runs where a click would have run.
    if (IsUnattended() && AnswersUnattended(this) && !EndRequested(self))
        ::ui::PostMessage(self, kUnattendedDefault, 0, 0);
    const bool normalEnd = RunModalLoop(self, [self] { return EndRequested(self); });
    Guard guard(WindowLock());
    const WindowRecord* r = Find(self);
    return r && normalEnd ? r->dialogResult : -1;
}

// ---- the hold of a modal loop ----

// differs: dialog-holds-every-window
ModalHold::ModalHold(HWND dialog) : m_dialog(dialog)
{
    const std::shared_ptr<ThreadQueue> here = CurrentQueue();
    const DWORD thisProgram = platform::GetCurrentProcessId();
    std::vector<HWND> disabledHere;
    std::vector<HWND> disabledElsewhere;
    bool loseFocus = false;
    bool loseCapture = false;
    bool freedSelf = false;
    {
        Guard guard(WindowLock());
        if (!Find(dialog))
            return;
        static uint64_t lastNumber = 0;
        m_number = ++lastNumber;
        m_active = true;
        // A loop of another thread that began between this dialog's making and now holds
        // it: two boxes coming up at once on two threads would each hold the other and
        // neither could be answered. The dialog whose loop begins is its own to run.
        if (WindowRecord* self = Find(dialog); !self->modalHolds.empty()) {
            self->modalHolds.clear();
            if (self->style & WS_DISABLED) {
                self->style &= ~WS_DISABLED;
                freedSelf = true;
            }
        }
        const HWND focus = GetFocus();
        const HWND capture = GetCapture();
        WindowRecord* focusRecord = Find(focus);
        WindowRecord* captureRecord = Find(capture);
        const WindowRecord* focusTop = focusRecord ? TopLevelOf(*focusRecord) : nullptr;
        const WindowRecord* captureTop = captureRecord ? TopLevelOf(*captureRecord) : nullptr;
        for (HWND top : Desktop().children) {
            WindowRecord* r = Find(top);
            if (!r || top == dialog || r->destroying || OwnedBy(*r, dialog))
                continue;
            if (r->processId != 0 && r->processId != thisProgram)
                continue;  // another program's window
            if (r->style & WS_DISABLED) {
                // Another loop's hold gets a share; a window its program disabled stays so.
                if (!r->modalHolds.empty()) {
                    r->modalHolds.push_back(m_number);
                    m_held.push_back(top);
                }
                continue;
            }
            r->style |= WS_DISABLED;
            r->modalHolds.assign(1, m_number);
            m_held.push_back(top);
            (r->queue == here ? disabledHere : disabledElsewhere).push_back(top);
            loseFocus = loseFocus || focusTop == r;
            loseCapture = loseCapture || captureTop == r;
        }
        ModalHolders().push_back(dialog);
    }
    if (freedSelf)
        SendMessage(dialog, WM_ENABLE, TRUE, 0);
    // What a disabled window loses, as EnableWindow takes it.
    if (loseFocus)
        SetFocus(HWND());
    if (loseCapture)
        ReleaseCapture();
    // The windows of other threads are told without waiting for them: a thread busy
    // with a list must not keep the dialog from coming up.
    for (HWND hwnd : disabledHere)
        SendMessage(hwnd, WM_ENABLE, FALSE, 0);
    for (HWND hwnd : disabledElsewhere)
        PostMessage(hwnd, WM_ENABLE, FALSE, 0);
}

void ModalHold::Release()
{
    if (!m_active)
        return;
    // Presses made while the hold stood but not yet taken from the host (the thread was
    // busy in the dialog's work, a synchronisation say) are taken now, while the windows
    // are still held: they are dropped, not replayed on the page once it is enabled.
    TakePendingHostEvents();
    m_active = false;
    const std::shared_ptr<ThreadQueue> here = CurrentQueue();
    std::vector<HWND> enabledHere;
    std::vector<HWND> enabledElsewhere;
    {
        Guard guard(WindowLock());
        std::vector<HWND>& holders = ModalHolders();
        if (const auto at = std::find(holders.rbegin(), holders.rend(), m_dialog); at != holders.rend())
            holders.erase(std::next(at).base());
        for (HWND hwnd : m_held) {
            WindowRecord* r = Find(hwnd);
            const auto share = r ? std::find(r->modalHolds.begin(), r->modalHolds.end(), m_number)
                                 : std::vector<uint64_t>::iterator();
            if (!r || share == r->modalHolds.end())
                continue;  // gone, or its program has set it itself since
            r->modalHolds.erase(share);
            if (!r->modalHolds.empty() || !(r->style & WS_DISABLED))
                continue;
            r->style &= ~WS_DISABLED;
            (r->queue == here ? enabledHere : enabledElsewhere).push_back(hwnd);
        }
    }
    m_held.clear();
    for (HWND hwnd : enabledHere)
        SendMessage(hwnd, WM_ENABLE, TRUE, 0);
    for (HWND hwnd : enabledElsewhere)
        PostMessage(hwnd, WM_ENABLE, TRUE, 0);
}

void Dialog::EndDialog(int result)
{
    ::ui::EndDialog(m_hWnd, result);
    if (!m_modal && m_hWnd && GetWindowThreadId(m_hWnd) == GetCurrentThreadId())
        DestroyWindow();
}

BOOL Dialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void Dialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void Dialog::DoDataExchange(DataExchange*) {}

BOOL Dialog::UpdateData(BOOL saveAndValidate)
{
    DataExchange exchange(*this, saveAndValidate != FALSE);
    DoDataExchange(&exchange);
    return exchange.failed ? FALSE : TRUE;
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
    case kUnattendedDefault:
        AnswerUnattended(*this);
        return 0;
    default: break;
    }
    return DefWindowProc(message, wParam, lParam);
}

void AnswerWhenUnattended(Dialog& dialog, UnattendedAction action)
{
    UnattendedDialogs& dialogs = Unattended();
    std::lock_guard guard(dialogs.lock);
    dialogs.actions[&dialog] = std::move(action);
}

CString ClickDialogButton(Dialog& dialog, int id, const CString& fallback)
{
    return ClickButton(dialog, id, fallback);
}

CString ClickAcceptElseCancel(Dialog& dialog, int acceptId, int cancelId)
{
    const CString accepted = ClickButton(dialog, acceptId, u"OK");
    if (EndRequested(dialog.GetSafeHwnd()))
        return accepted;
    return ClickButton(dialog, cancelId, u"Cancel");
}

void TellUnattendedAnswer(const CString& heading, const std::vector<CString>& lines, const CString& answer)
{
    std::string block = heading.ToUtf8() + "\n";
    for (const CString& line : lines)
        block += "  " + line.ToUtf8() + "\n";
    block += "  nobody to answer: " + answer.ToUtf8() + " (default)\n";
    platform::WriteDiagnostic(block);
}

LRESULT Dialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE:
        SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, static_cast<int>(BN_CLICKED)), 0);
        return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORDLG: {
        // Texts, check boxes and radio buttons sit on the dialog's own white background.
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    }
    case DM_GETDEFID: {
        Guard guard(WindowLock());
        WindowRecord* r = Find(m_hWnd);
        if (!r || !r->defaultId)
            return 0;
        return MAKELPARAM(r->defaultId, DC_HASDEFID);
    }
    case DM_SETDEFID: {
        {
            Guard guard(WindowLock());
            if (WindowRecord* r = Find(m_hWnd))
                r->defaultId = static_cast<int>(wParam);
        }
        // The default look moves to the new default push button.
        const HWND chosen = ::ui::GetDlgItem(m_hWnd, static_cast<int>(wParam));
        for (HWND child : GetChildWindows(m_hWnd)) {
            const LRESULT code = ::ui::SendMessage(child, WM_GETDLGCODE, 0, 0);
            if (child != chosen && (code & DLGC_DEFPUSHBUTTON))
                ::ui::SendMessage(child, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
            else if (child == chosen && (code & DLGC_UNDEFPUSHBUTTON))
                ::ui::SendMessage(child, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        }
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
    FocusDialogControl(control);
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

// ---- templates and data exchange ----

HFONT CreateDialogFont(const CString& face, int pointSize)
{
    const int height = -MulDiv(pointSize, GetScreenProfile().dpi, 72);
    return CreateFont(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, face);
}

SIZE GetDialogBaseUnits(HFONT font)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT previous = font ? SelectObject(dc, font) : nullptr;
    SIZE extent;
    GetTextExtentPoint32(dc, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &extent);
    TEXTMETRIC metrics;
    GetTextMetrics(dc, &metrics);
    if (previous)
        SelectObject(dc, previous);
    DeleteDC(dc);
    return SIZE{(extent.cx / 26 + 1) / 2, metrics.tmHeight};
}

BOOL MapDialogRect(HWND dialog, RECT* rect)
{
    auto* object = dynamic_cast<Dialog*>(Window::FromHandle(dialog));
    if (!object || !rect || !object->GetDialogFont())
        return FALSE;
    *rect = object->MapDialogUnits(*rect);
    return TRUE;
}

HWND DataExchange::PrepareControl(int id)
{
    const HWND control = ::ui::GetDlgItem(dialog.GetSafeHwnd(), id);
    if (!control && !failed) {
        failed = true;
        failedId = id;
    }
    return control;
}

void DDX_Text(DataExchange* exchange, int id, CString& value)
{
    const HWND control = exchange->PrepareControl(id);
    if (!control)
        return;
    if (exchange->saveAndValidate)
        value = GetWindowText(control);
    else
        SetWindowText(control, value);
}

void DDX_Check(DataExchange* exchange, int id, int& value)
{
    const HWND control = exchange->PrepareControl(id);
    if (!control)
        return;
    if (exchange->saveAndValidate)
        value = static_cast<int>(SendMessage(control, BM_GETCHECK, 0, 0));
    else
        SendMessage(control, BM_SETCHECK, static_cast<WPARAM>(std::clamp(value, 0, 2)), 0);
}

void DDX_Radio(DataExchange* exchange, int id, int& value)
{
    const HWND first = exchange->PrepareControl(id);
    if (!first)
        return;
    const std::vector<HWND> group = RadioGroupFrom(exchange->dialog.GetSafeHwnd(), first);
    if (exchange->saveAndValidate) {
        value = -1;
        for (size_t i = 0; i < group.size(); ++i)
            if (SendMessage(group[i], BM_GETCHECK, 0, 0) == BST_CHECKED) {
                value = static_cast<int>(i);
                break;
            }
        return;
    }
    for (size_t i = 0; i < group.size(); ++i)
        SendMessage(group[i], BM_SETCHECK, static_cast<int>(i) == value ? BST_CHECKED : BST_UNCHECKED, 0);
}

void DDX_Control(DataExchange* exchange, int id, Window& control)
{
    const HWND window = exchange->PrepareControl(id);
    if (!window || exchange->saveAndValidate || control.GetSafeHwnd())
        return;
    if (!control.SubclassWindow(window) && !exchange->failed) {
        exchange->failed = true;
        exchange->failedId = id;
    }
}

}  // namespace ui
