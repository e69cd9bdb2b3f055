// The page's timers: the after-open timer (AfterOpenForm), the idle timer (OnIdle after
// PRJ_IDLE_TIME ms without an action list) with its suspension under the page critical
// section, and the ten action-set timers of commands 60 and 61, whose sets run on the
// page's thread or on threads that the page owns. The timers live on the page window.
#include "pages/PageTimers.h"

#include "actions/ActionSets.h"
#include "expressions/NumericEvaluation.h"
#include "foundation/Conversions.h"
#include "foundation/TextSearch.h"
#include "foundation/Tokenizer.h"
#include "pages/CMyFormDlg.h"
#include "platform/Threads.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageQueue.h"
#include "runtime/AppState.h"

namespace {

constexpr char16_t kFieldSeparator = u'\x02';
constexpr ui::UINT_PTR kAfterOpenTimer = 1;

// The page argument of a timer's set call: "-1" for a global set, else the page's id.
CString TimerPageText(const CString& reference, const CString& pageId)
{
    return reference.Left(5).CompareNoCase(u"GASET") == 0 ? CString(u"-1") : pageId;
}

}  // namespace

// ---- Commands 60 and 61 -------------------------------------------------------------------

int32_t ReadTimerNumber(const CString& field)
{
    const CString number = ExtractBetween(u"TIMER(", field, u")", true);
    return number.IsEmpty() ? 0 : StringToInt(number);
}

int32_t CmdSetTimer(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    Tokenizer fields(args.parameters, kFieldSeparator);
    const int32_t number = ReadTimerNumber(fields.NextToken());
    const CString periodField = fields.NextToken();
    const CString reference = fields.NextToken();
    const CString modeField = fields.NextToken();
    const CString fifthText = fields.NextToken();
    const int32_t period = StringToInt(EvaluateNumeric(*page, periodField, args.context, 1, 2));
    const bool asynchronous = StringToInt(EvaluateNumeric(*page, modeField, args.context, 1, 2)) == 1;
    return page->SetActionSetTimer(number, reference, period, asynchronous, fifthText) ? 1 : 0;
}

int32_t CmdStopTimer(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    return page->StopActionSetTimer(ReadTimerNumber(args.parameters)) ? 1 : 0;
}

// ---- Action-set timers ----------------------------------------------------------------------

void CMyFormDlg::ResetActionSetTimers()
{
    std::lock_guard lock(m_timerLock);
    for (size_t index = 0; index < m_actionSetTimers.size(); ++index) {
        ActionSetTimerEntry& entry = m_actionSetTimers[index];
        if (entry.handle != 0)
            ui::KillTimer(GetSafeHwnd(), entry.timerId);
        entry.handle = 0;
        entry.reference.Empty();
        entry.period = 0;
        entry.timerId = kFirstActionSetTimerId + index;
        entry.stop = false;
        entry.running = false;
        entry.asynchronous = false;
        entry.fifthText.Empty();
        entry.refusalShown = false;
    }
}

CMyFormDlg::ActionSetTimerState CMyFormDlg::GetActionSetTimer(int32_t index) const
{
    ActionSetTimerState state;
    if (index < 0 || index >= kActionSetTimerCount)
        return state;
    std::lock_guard lock(m_timerLock);
    const ActionSetTimerEntry& entry = m_actionSetTimers[static_cast<size_t>(index)];
    state.handle = entry.handle;
    state.reference = entry.reference;
    state.period = entry.period;
    state.stop = entry.stop.load();
    state.running = entry.running.load();
    state.asynchronous = entry.asynchronous;
    state.fifthText = entry.fifthText;
    return state;
}

bool CMyFormDlg::SetActionSetTimer(int32_t number, const CString& reference, int32_t period, bool asynchronous,
                                   const CString& fifthText)
{
    // TIMER(1) to TIMER(10) only: any other number names no entry.
    if (number < 1 || number > kActionSetTimerCount)
        return false;
    ActionSetTimerEntry& entry = m_actionSetTimers[static_cast<size_t>(number - 1)];
    const ui::UINT_PTR timerId = kFirstActionSetTimerId + static_cast<ui::UINT_PTR>(number - 1);
    bool refused = false;
    {
        std::lock_guard lock(m_timerLock);
        entry.stop = false;
        entry.running = false;
        entry.reference = reference;
        entry.period = period;
        entry.timerId = timerId;
        entry.asynchronous = asynchronous;
        entry.fifthText = fifthText;
        entry.refusalShown = false;
        if (entry.handle != 0)
            ui::KillTimer(GetSafeHwnd(), entry.handle);
        entry.handle = ui::SetTimer(GetSafeHwnd(), timerId, static_cast<ui::UINT>(period > 0 ? period : 0));
        refused = entry.handle == 0;
    }
    if (refused)
        ui::MessageBox(GetSafeHwnd(), kTimerSetErrorMessage, CString(), ui::MB_OK);
    return !refused;
}

bool CMyFormDlg::StopActionSetTimer(int32_t number)
{
    if (number < 1 || number > kActionSetTimerCount)
        return false;
    ActionSetTimerEntry& entry = m_actionSetTimers[static_cast<size_t>(number - 1)];
    std::lock_guard lock(m_timerLock);
    entry.handle = 0;
    entry.stop = true;
    return ui::KillTimer(GetSafeHwnd(), kFirstActionSetTimerId + static_cast<ui::UINT_PTR>(number - 1)) != 0;
}

void CMyFormDlg::RearmActionSetTimer(int32_t index)
{
    ActionSetTimerEntry& entry = m_actionSetTimers[static_cast<size_t>(index)];
    const ui::HWND window = GetSafeHwnd();
    {
        std::lock_guard lock(m_timerLock);
        // A page that is going away sets no timer (and reports nothing).
        if (m_timersEnded.load() || !ui::IsWindow(window)) {
            entry.handle = 0;
            return;
        }
        entry.handle = ui::SetTimer(window, entry.timerId, static_cast<ui::UINT>(entry.period > 0 ? entry.period : 0));
        if (entry.handle != 0)
            return;
    }
    ui::MessageBox(window, kTimerSetErrorMessage, CString(), ui::MB_OK);
}

void CMyFormDlg::OnActionSetTimer(int32_t index)
{
    ActionSetTimerEntry& entry = m_actionSetTimers[static_cast<size_t>(index)];
    CString reference;
    CString fifthText;
    bool asynchronous = false;
    {
        std::lock_guard lock(m_timerLock);
        ui::KillTimer(GetSafeHwnd(), entry.timerId);
        reference = entry.reference;
        fifthText = entry.fifthText;
        asynchronous = entry.asynchronous;
    }
    CommandArgs args;
    args.actionId = 0;
    args.parameters = reference + kFieldSeparator + (asynchronous ? u"1" : u"0") + kFieldSeparator + kFieldSeparator +
                      kFieldSeparator + fifthText;
    const CString pageText = TimerPageText(reference, pageId);
    if (asynchronous) {
        // The call marks the entry running; the thread sets the timer again at its end.
        CmdCallActionSet(*this, args, pageText, index, kPageControlId, true);
        return;
    }
    entry.running = true;
    const std::weak_ptr<const void> lifetime = LifetimeToken();
    CmdCallActionSet(*this, args, pageText, index, kPageControlId, true);
    if (lifetime.expired())
        return;
    entry.running = false;
    if (entry.stop.load()) {
        std::lock_guard lock(m_timerLock);
        entry.handle = 0;
        return;
    }
    RearmActionSetTimer(index);
}

void CMyFormDlg::SetActionSetTimerRunning(int32_t timerIndex)
{
    if (timerIndex >= 0 && timerIndex < kActionSetTimerCount)
        m_actionSetTimers[static_cast<size_t>(timerIndex)].running = true;
}

void CMyFormDlg::ActionSetTimerFinished(int32_t timerIndex, const CString& eventCode)
{
    if (timerIndex < 0 || timerIndex >= kActionSetTimerCount)
        return;
    ActionSetTimerEntry& entry = m_actionSetTimers[static_cast<size_t>(timerIndex)];
    entry.running = false;
    CString current;
    {
        std::lock_guard lock(m_timerLock);
        if (entry.stop.load()) {
            entry.handle = 0;
            return;
        }
        entry.refusalShown = false;
        current = ActionSetEventCode(entry.reference, TimerPageText(entry.reference, pageId));
    }
    // A timer that command 60 gave another set meanwhile runs on with that one.
    if (current.CompareNoCase(eventCode) == 0)
        RearmActionSetTimer(timerIndex);
}

void CMyFormDlg::ActionSetThreadRefused(int32_t timerIndex, const CString& eventCode)
{
    if (timerIndex < 0 || timerIndex >= kActionSetTimerCount)
        return;
    ActionSetTimerEntry& entry = m_actionSetTimers[static_cast<size_t>(timerIndex)];
    bool report = false;
    {
        std::lock_guard lock(m_timerLock);
        report = !entry.refusalShown;
        entry.refusalShown = true;
    }
    if (report)
        ui::MessageBox(GetSafeHwnd(), kTimerThreadErrorMessage, CString(), ui::MB_OK);
    // Nothing ran: the entry is free again and the timer tries at its next period.
    entry.running = false;
    {
        std::lock_guard lock(m_timerLock);
        if (entry.stop.load()) {
            entry.handle = 0;
            return;
        }
        if (ActionSetEventCode(entry.reference, TimerPageText(entry.reference, pageId)).CompareNoCase(eventCode) != 0)
            return;
    }
    RearmActionSetTimer(timerIndex);
}

void CMyFormDlg::StopActionSets()
{
    // A wait for threads to end, as a join: it never unwinds (destructors make it).
    const platform::RunEndNoUnwinding noUnwinding;
    // Each set stops at its next action, inside a WAIT or a modal loop (the posted
    // message wakes a thread that waits for messages), so the wait lasts as long as the
    // one step a set cannot leave (an SQL statement, an exchange with its own time-out).
    m_actionSetThreads.RequestStopAll([](uint32_t threadId) { ui::PostThreadMessage(threadId, ui::WM_NULL, 0, 0); });
    // Their lists may send to this page's thread: wait serving those sends.
    while (m_actionSetThreads.AnyRunning())
        ui::WaitServingSent([this] { return !m_actionSetThreads.AnyRunning(); }, 100);
    m_actionSetThreads.JoinAll();
}

// ---- Idle timer ---------------------------------------------------------------------------

namespace {

bool IdleTimerApplies(const CMyFormDlg& page)
{
    return page.HasPageEvent(PageEvent::OnIdle) && page.appState != nullptr &&
           page.appState->flags.projectIdleTime > 0;
}

}  // namespace

void CMyFormDlg::SuspendIdleTimer()
{
    if (!IdleTimerApplies(*this))
        return;
    platform::CriticalSectionLock lock(m_pageSection);
    if (m_idleTimer != 0) {
        ui::KillTimer(GetSafeHwnd(), kIdleTimerId);
        m_idleTimer = 0;
    }
    ++m_idleSuspensions;
}

void CMyFormDlg::ResumeIdleTimer()
{
    if (!IdleTimerApplies(*this))
        return;
    platform::CriticalSectionLock lock(m_pageSection);
    const int32_t previous = m_idleSuspensions--;
    if (previous == 1)
        m_idleTimer = ui::SetTimer(GetSafeHwnd(), kIdleTimerId, static_cast<ui::UINT>(appState->flags.projectIdleTime));
    if (m_idleSuspensions < 0)
        m_idleSuspensions = 0;
}

bool CMyFormDlg::IsIdleTimerRunning() const
{
    platform::CriticalSectionLock lock(const_cast<platform::CriticalSection&>(m_pageSection));
    return m_idleTimer != 0;
}

int32_t CMyFormDlg::IdleSuspensionCount() const
{
    platform::CriticalSectionLock lock(const_cast<platform::CriticalSection&>(m_pageSection));
    return m_idleSuspensions;
}

void CMyFormDlg::OnIdleTimer()
{
    {
        platform::CriticalSectionLock lock(m_pageSection);
        ui::KillTimer(GetSafeHwnd(), kIdleTimerId);
        // A timer message that was under way when an action list began is stale.
        if (m_idleTimer == 0)
            return;
        m_idleTimer = 0;
    }
    {
        platform::CriticalSectionLock lock(m_pageSection);
        --m_idleSuspensions;
    }
    const std::weak_ptr<const void> lifetime = LifetimeToken();
    RaisePageEvent(PageEvent::OnIdle);
    if (lifetime.expired())
        return;
    // When no OnIdle action ran, the count is still below 0: the next list of the page
    // must start the timer again as it would have.
    platform::CriticalSectionLock lock(m_pageSection);
    if (m_idleSuspensions < 0)
        m_idleSuspensions = 0;
}

// ---- After-open timer and dispatch -------------------------------------------------------------

void CMyFormDlg::OnAfterOpenTimer()
{
    ui::KillTimer(GetSafeHwnd(), kAfterOpenTimer);
    if (rootPage)
        ui::SetForegroundWindow(GetSafeHwnd());
    ApplyFrameStyle();
    if (!shown)
        ShowWindow(ui::SW_HIDE);
    const std::weak_ptr<const void> lifetime = LifetimeToken();
    if (eventFlags.IsSet(PageEvent::AfterOpenForm))
        RaisePageEvent(PageEvent::AfterOpenForm);
    if (!lifetime.expired() && GetSafeHwnd())
        OnAfterOpen();
}

bool CMyFormDlg::OnTimer(ui::UINT_PTR timerId)
{
    if (timerId == kAfterOpenTimer) {
        OnAfterOpenTimer();
        return true;
    }
    if (timerId == kIdleTimerId) {
        OnIdleTimer();
        return true;
    }
    if (timerId < kFirstActionSetTimerId || timerId >= kFirstActionSetTimerId + kActionSetTimerCount)
        return false;
    const auto index = static_cast<int32_t>(timerId - kFirstActionSetTimerId);
    {
        // A stopped entry's late message matches no running timer.
        std::lock_guard lock(m_timerLock);
        if (m_actionSetTimers[static_cast<size_t>(index)].handle != timerId)
            return false;
    }
    OnActionSetTimer(index);
    return true;
}
