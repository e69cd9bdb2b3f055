// The page's keys and pointer input: the preloaded key actions, KeyPressed (X15) for
// keys on the page and keys that controls forward, the message filter (Tab turned into
// Shift+Tab and back, Enter to the focused Input or Table first, the wheel to the
// window under the pointer on pages with Loopers, RClick), the close button, the
// notification-area icon, the RFID tag event, and screen rotation (X14).
#include "pages/PageKeys.h"

#include "actions/Executor.h"
#include "actions/RaiseEvent.h"
#include "foundation/Conversions.h"
#include "pages/CMyFormDlg.h"
#include "pages/ControlKeyHandling.h"
#include "pages/ControlContainer.h"
#include "pages/PageScaling.h"
#include "platform/ui/Input.h"
#include "platform/ui/KeyInputQueue.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Screen.h"
#include "runtime/AppState.h"
#include "runtime/Query.h"

#include <array>
#include <atomic>

namespace {

constexpr int32_t kEnterKey = 13;
constexpr ui::BYTE kTabKey = 9;
constexpr ui::BYTE kShiftKey = 16;
constexpr ui::UINT kTrayCallbackMessage = ui::WM_USER + 6;

std::array<std::atomic<ControlKeyHandler>, kLastControlType + 1> g_keyHandlers{};

// The scan code of the keys the Tab translation injects.
constexpr ui::BYTE kInjectedScanCode = 0xE9;

void InjectKey(ui::BYTE key, bool up)
{
    ui::keybd_event(key, kInjectedScanCode, up ? ui::KEYEVENTF_KEYUP : 0, 0);
}

// Gives the user's Shift state back at the end of a Tab cycle: the state the user held
// when the Tab was pressed, unless the user's own Shift keys have set it since. It is
// not read from the key state now, which may predate the Shift injected a moment ago.
void RestoreUserShift(bool userHeldShift, int32_t userShiftKeys)
{
    if (userShiftKeys == 0)
        InjectKey(kShiftKey, !userHeldShift);
}

bool IsInjectedKey(const ui::MSG& msg)
{
    const auto scanCode = (static_cast<uint64_t>(msg.lParam) >> 16) & 0xFF;
    return (msg.wParam == kTabKey || msg.wParam == kShiftKey) && scanCode == kInjectedScanCode;
}

bool ShiftIsDown()
{
    return ui::GetKeyState(kShiftKey) < 0;
}

}  // namespace

void SetControlKeyHandler(ControlType type, ControlKeyHandler handler)
{
    const auto index = static_cast<size_t>(type);
    if (index < g_keyHandlers.size())
        g_keyHandlers[index].store(handler);
}

bool RunControlKeyHandler(ControlBase& control, int32_t keyCode)
{
    const auto index = static_cast<size_t>(control.type);
    const ControlKeyHandler handler = index < g_keyHandlers.size() ? g_keyHandlers[index].load() : nullptr;
    return handler == nullptr || handler(control, keyCode);
}

ControlBase* FocusedKeyControl(ControlContainer& controls, ui::HWND focus)
{
    for (ControlType type : {ControlType::Input, ControlType::Table}) {
        for (const auto& control : controls.ControlsOfType(static_cast<int32_t>(type))) {
            ui::Window* window = control->GetWindow();
            if (window != nullptr && window->GetSafeHwnd() == focus)
                return control.get();
        }
    }
    return nullptr;
}

void LoadPageKeyActions(CMyFormDlg& page)
{
    page.keyActions = PageKeyActions{};
    Database* database = page.GetProjectDatabase();
    bool read = database != nullptr && IsProjectPrefix(page.projectPrefix);
    Query query(database);
    if (read) {
        read = query.ExecuteWithValues(
            u"Select ACTEVN, ACTACT, ACTPAR, ACTORD, ACTIDA From " + page.projectPrefix +
                u"MFACT Where ACTIDJ = CAST(? AS INTEGER) And ACTIDC = -2 And ACTEVN Not Like 'X%' COLLATE NOCASE "
                u"And ACTEVN Not Like 'V%' COLLATE NOCASE And ACTEVN Not Like 'S%' COLLATE NOCASE "
                u"Order By ACTORD Asc",
            {page.pageId}, true);
    }
    if (!read) {
        ui::MessageBox(page.GetSafeHwnd(), kActionsReadErrorMessage, CString(), ui::MB_OK);
        return;
    }
    for (bool row = query.MoveFirst(); row; row = query.MoveNext()) {
        CommandArgs args;
        args.actionId = StringToInt(query.GetField(4));
        args.parameters = query.GetField(2);
        page.keyActions.records.push_back(std::move(args));
        page.keyActions.commandCodes.push_back(StringToInt(query.GetField(1)));
        page.keyActions.keyCodes.push_back(StringToInt(query.GetField(0)));
    }
}

// ---- KeyPressed ----------------------------------------------------------------------------

bool CMyFormDlg::RaiseKeyPressed(int32_t keyCode)
{
    if (appState != nullptr)
        appState->lastKeyCode = keyCode;
    const std::weak_ptr<const void> lifetime = LifetimeToken();
    bool raised = false;
    if (eventFlags.IsSet(PageEvent::KeyPressed)) {
        const CString word = u"Form::KeyPressed (";
        raised = RaiseEvent(*this, pageId, kPageControlId, u"X15", word + pageTitle + u") <<",
                            word + pageTitle + u"::" + IntToString(keyCode) + u") >>", nullptr, true);
        if (lifetime.expired())
            return !raised;
    }
    bool ran = false;
    if (!keyActions.records.empty()) {
        // The run gets copies: its actions may reload or destroy the page.
        std::vector<CommandArgs> records = keyActions.records;
        const std::vector<int32_t> codes = keyActions.commandCodes;
        const std::vector<int32_t> keys = keyActions.keyCodes;
        ran = ExecuteActions(*this, records, codes, kPageControlId, CString(), CString(), keyCode, keys, nullptr,
                             nullptr, nullptr, true);
    }
    return !raised && !ran;
}

void CMyFormDlg::OnKeyDown(int32_t keyCode)
{
    const int mode = appState != nullptr ? appState->flags.eventKeyMode : 2;
    if ((mode == 1 || mode == 3) && keyCode != kEnterKey)
        RaiseKeyPressed(keyCode);
}

void CMyFormDlg::OnKeyUp(int32_t keyCode)
{
    // Key-up is the mode for every value but 1 (3 is both).
    const int mode = appState != nullptr ? appState->flags.eventKeyMode : 2;
    if (mode != 1 && keyCode != kEnterKey)
        RaiseKeyPressed(keyCode);
}

// ---- The message filter -------------------------------------------------------------------

// differs: tab-translation-ordered
bool CMyFormDlg::TranslateTabKey(const ui::MSG& msg)
{
    const bool keyDown = msg.message == ui::WM_KEYDOWN || msg.message == ui::WM_SYSKEYDOWN;
    const bool keyUp = msg.message == ui::WM_KEYUP || msg.message == ui::WM_SYSKEYUP;
    const bool key = keyDown || keyUp;
    // The keys the page injects carry a scan code of their own, so the page knows them
    // from the user's however the user's keys arrive (queued together, repeated, typed
    // by a scanner's keyboard wedge): the Tab and Shift it injected take their course.
    if (key && IsInjectedKey(msg)) {
        if (msg.wParam == kTabKey)
            (keyDown ? m_injectedTabDown : m_injectedTabUp) = false;
        return false;
    }
    // A key the user typed while injected keys still wait goes behind them, with every
    // key of the user's waiting ahead of them, so the keys take effect in the order typed:
    // text typed after a Tab goes to the control the Tab moves to, with the user's Shift.
    // The user's Shift keys thus never overtake the Shift the page injected, and the
    // user's last Shift key is the one that counts, for GetAsyncKeyState too.
    if (key && ui::QueuedKeyEvents(kInjectedScanCode) > 0) {
        ui::RequeueKeyInputBehind(msg, kInjectedScanCode);
        return true;
    }
    if (key && msg.wParam == kShiftKey) {
        ++m_shiftCount;  // the user's own Shift keys in this cycle
        return false;
    }
    if (key && msg.wParam == kTabKey) {
        if (keyDown) {
            // A held Tab repeats with the Shift state turned the other way.
            if (!m_tabReleased)
                return false;
            m_tabReleased = false;
            m_shiftCount = 0;
            // Nothing injected waits any more, so the key state is the user's own.
            m_injectedShiftUp = ShiftIsDown();
            // Shift is turned the other way for the Tab: up when the user holds it.
            InjectKey(kShiftKey, m_injectedShiftUp);
            m_injectedTabDown = true;
            InjectKey(kTabKey, false);
            return true;
        }
        m_tabReleased = true;
        m_injectedTabUp = true;
        InjectKey(kTabKey, true);
        RestoreUserShift(m_injectedShiftUp, m_shiftCount);
        return true;
    }
    if (!m_tabReleased) {
        // The cycle was interrupted: the user's Shift state comes back now.
        RestoreUserShift(m_injectedShiftUp, m_shiftCount);
        m_tabReleased = true;
    }
    return false;
}

bool CMyFormDlg::PreTranslateMessage(ui::MSG* msg)
{
    // The scanner drivers' registered messages take their normal course afterwards, but
    // for a reader's own message, which the page consumes.
    if (const ScannerMessageFilter scannerFilter = GetScannerMessageFilter()) {
        const std::weak_ptr<const void> alive = LifetimeToken();
        const bool consumed = scannerFilter(*this, *msg);
        if (consumed || alive.expired())
            return true;
    }
    if (TranslateTabKey(*msg))
        return true;

    const std::weak_ptr<const void> lifetime = LifetimeToken();
    if (msg->message == ui::WM_KEYDOWN && msg->wParam == static_cast<ui::WPARAM>(kEnterKey)) {
        const ui::HWND focus = ui::GetFocus();
        if (!focus)
            return ui::Dialog::PreTranslateMessage(msg);
        const bool filtered = ui::Dialog::PreTranslateMessage(msg);
        if (lifetime.expired() || m_controls == nullptr)
            return filtered;
        ControlBase* found = FocusedKeyControl(*m_controls, focus);
        const bool unhandled = found == nullptr || RunControlKeyHandler(*found, kEnterKey);
        if (unhandled && !lifetime.expired())
            RaiseKeyPressed(kEnterKey);
        return filtered;
    }

    if (msg->message == ui::WM_MOUSEWHEEL && m_controls != nullptr && !ui::GetCapture()) {
        bool hasLooper = false;
        m_controls->ForEachLooper([&hasLooper](ControlBase&, LooperItems&) { hasLooper = true; });
        if (hasLooper) {
            const ui::POINT point{ui::GET_X_LPARAM(msg->lParam), ui::GET_Y_LPARAM(msg->lParam)};
            const ui::HWND under = ui::WindowFromPoint(point);
            if (under && ui::IsChild(GetSafeHwnd(), under))
                msg->hwnd = under;
        }
    }

    if (msg->hwnd != GetSafeHwnd())
        return ui::Dialog::PreTranslateMessage(msg);

    if (msg->message == ui::WM_RBUTTONUP && eventFlags.IsSet(PageEvent::RClick)) {
        RaisePageEvent(PageEvent::RClick);
        return true;
    }
    // The system messages of drivers, notifications and workers: the dispatch takes
    // those it knows; the others go on to the window procedure.
    if (((msg->message >= ui::WM_USER && msg->message <= 32767) || msg->message == 33118) &&
        DispatchSystemMessage(msg->message, msg->wParam, msg->lParam))
        return true;
    return ui::Dialog::PreTranslateMessage(msg);
}

// ---- Tray icon, RFID, settings and rotation --------------------------------------------------

ui::LRESULT CMyFormDlg::OnSysTrayClick(ui::LPARAM lParam)
{
    if (lParam == static_cast<ui::LPARAM>(ui::WM_LBUTTONDOWN) && eventFlags.IsSet(PageEvent::OnSysTrayClick))
        RaisePageEvent(PageEvent::OnSysTrayClick);
    return 0;
}

void CMyFormDlg::RaiseRfidTagFound()
{
    if (eventFlags.IsSet(PageEvent::OnRFIDTagFound))
        RaisePageEvent(PageEvent::OnRFIDTagFound);
}

void CMyFormDlg::OnWinIniChange()
{
    if (!taskBarShown)
        HideTaskBar(*this);
    const PageLayoutSettings layout = LayoutOf(appState);
    if (layout.rotationMode != 2 && layout.rotationMode != 3)
        return;
    const bool designLandscape = layout.designHeight < layout.designWidth;
    const bool screenLandscape = ui::GetSystemMetrics(ui::SM_CYSCREEN) < ui::GetSystemMetrics(ui::SM_CXSCREEN);
    const int32_t orientation = designLandscape == screenLandscape ? 0 : 1;
    if (orientation != geometry.orientation)
        OnScreenRotation(orientation);
}

void CMyFormDlg::OnScreenRotation(int32_t orientationIndex)
{
    geometry.orientation = orientationIndex > 1 ? 0 : orientationIndex;
    if (windowPlaced && !fullScreen)
        MoveToDesignedPlace();
    SetUpScrollBars();
    PrepareBackgroundImage();
    if (m_controls != nullptr)
        m_controls->RelayoutControls();
    Invalidate(ui::TRUE);
    if (eventFlags.IsSet(PageEvent::ScreenRotation))
        RaisePageEvent(PageEvent::ScreenRotation);
}
