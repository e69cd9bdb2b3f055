// The Analyse Voice Signal dialog and command 316.
#include "voice/AnalyseVoiceSignalDialog.h"

#include "actions/CommandSupport.h"
#include "actions/ExecutionContext.h"
#include "actions/ReferenceAssignment.h"
#include "controls/NumericKeypadDialog.h"
#include "foundation/CommandArgs.h"
#include "foundation/Conversions.h"
#include "pages/CMyFormDlg.h"
#include "pages/SystemNotifications.h"
#include "platform/Sound.h"
#include "platform/ui/Button.h"
#include "platform/ui/Edit.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Static.h"
#include "platform/ui/UnattendedDefault.h"
#include "runtime/AppState.h"
#include "runtime/ErrorRecord.h"
#include "voice/VoiceEngine.h"

#include <algorithm>

namespace voice {

namespace {

// Shows the voice engine's signal levels live and lets a person change its threshold and
// sensitivity by typing, stepping or keypad. A 250 ms timer drives ReadSignal; the edit paths
// clamp the texts in threshold and sensitivity and enable Set Signal, and SetSignal alone hands
// them to the engine. m_updating keeps the dialog's own writes to the edits from being handled as
// typing. CmdAnalyseVoiceSignal must fill the captions, page and both texts before DoModal, since
// OnInitDialog uses them; afterwards it gives the page back its place as the current window.
constexpr int32_t kThresholdMinimum = -7200;
constexpr int32_t kThresholdMaximum = 1800;
constexpr int32_t kSensitivityMinimum = 0;
constexpr int32_t kSensitivityMaximum = 100;

// A value past the integers saturates ("4294967296" is above the maximum, not 0).
int32_t ToInt(const CString& text) { return StringToInt(text); }
CString Text(int32_t value) { return CString(std::to_string(value)); }

// The captions of the window, the two buttons, the recognition line and the two labels are
// replaced in OnInitDialog. The range texts stay as written here and repeat the limits above, so
// they have to change together. The two level bars are not part of the template; OnInitDialog
// creates them.
ui::DialogTemplate Template()
{
    using ui::DialogItemTemplate;
    ui::DialogTemplate dialog;
    dialog.style = ui::WS_POPUP | ui::WS_CAPTION | ui::WS_SYSMENU | ui::DS_MODALFRAME | ui::DS_SETFONT | ui::DS_CENTER;
    dialog.cx = 123;
    dialog.cy = 99;
    dialog.caption = u"Analyse Voice Signal";
    dialog.fontName = u"Tahoma";
    dialog.pointSize = 10;
    const ui::DWORD visible = ui::WS_VISIBLE;
    // Set Signal starts disabled because nothing has been changed yet. SS_NOTIFY on the two labels
    // makes a tap on them arrive in OnCommand, where it opens the keypad.
    dialog.items = {
        {u"BUTTON", u"Set Signal", AnalyseVoiceSignalDialog::kSetSignalId, visible | ui::WS_TABSTOP | ui::WS_DISABLED, 1, 85, 50, 12},
        {u"BUTTON", u"Exit", AnalyseVoiceSignalDialog::kExitId, visible | ui::WS_TABSTOP, 70, 85, 50, 12},
        {u"EDIT", u"", AnalyseVoiceSignalDialog::kThresholdId, visible | ui::WS_TABSTOP | ui::WS_BORDER | ui::ES_AUTOHSCROLL, 1, 60, 30, 12},
        {u"EDIT", u"", AnalyseVoiceSignalDialog::kSensitivityId, visible | ui::WS_TABSTOP | ui::WS_BORDER | ui::ES_AUTOHSCROLL, 64, 60, 30, 12},
        {u"STATIC", u"Recognition:", AnalyseVoiceSignalDialog::kRecognitionId, visible, 4, 27, 110, 20},
        {u"STATIC", u"Threshold", AnalyseVoiceSignalDialog::kThresholdLabelId, visible | ui::SS_NOTIFY, 1, 50, 55, 9},
        {u"STATIC", u"Sensitivity", AnalyseVoiceSignalDialog::kSensitivityLabelId, visible | ui::SS_NOTIFY, 64, 50, 55, 9},
        {u"BUTTON", u"+", AnalyseVoiceSignalDialog::kThresholdPlusId, visible, 45, 60, 12, 11},
        {u"BUTTON", u"-", AnalyseVoiceSignalDialog::kThresholdMinusId, visible, 32, 60, 12, 11},
        {u"BUTTON", u"+", AnalyseVoiceSignalDialog::kSensitivityPlusId, visible, 108, 60, 12, 11},
        {u"BUTTON", u"-", AnalyseVoiceSignalDialog::kSensitivityMinusId, visible, 95, 60, 12, 11},
        {u"STATIC", u"-7200 ...... 1800", ui::IDC_STATIC, visible, 1, 74, 55, 9},
        {u"STATIC", u"0 ............ 100", ui::IDC_STATIC, visible, 65, 74, 53, 9},
    };
    return dialog;
}

// Text inside the range comes back exactly as typed, so callers can compare it with the field to
// see whether the edit needs rewriting. With the threshold limits "2000" becomes "1800" and
// "-8000" becomes "-7200".
CString Clamped(const CString& text, int32_t minimum, int32_t maximum)
{
    const int32_t value = ToInt(text);
    if (value < minimum)
        return Text(minimum);
    if (value > maximum)
        return Text(maximum);
    return text;
}

}  // namespace

AnalyseVoiceSignalDialog::AnalyseVoiceSignalDialog(AppState& state) : ui::Dialog(Template()), m_state(state)
{
    // The dialog stays until a person leaves it: an unattended run takes its Exit button.
    ui::AnswerWhenUnattended(*this, [this] { return ui::ClickDialogButton(*this, kExitId, u"Exit"); });
}

// Both texts move together in either direction, so a step on one field also picks up what stands
// in the other.
void AnalyseVoiceSignalDialog::DoDataExchange(ui::DataExchange* exchange)
{
    ui::DDX_Text(exchange, kThresholdId, threshold);
    ui::DDX_Text(exchange, kSensitivityId, sensitivity);
}

ui::BOOL AnalyseVoiceSignalDialog::OnInitDialog()
{
    // The base class fills the edits through DoDataExchange, which can raise EN_CHANGE. Without
    // the guard that would count as a change and enable Set Signal on opening.
    m_updating = true;
    ui::Dialog::OnInitDialog();
    m_updating = false;
    // Recognition results come here while the dialog is open.
    m_state.currentPageWindow = GetSafeHwnd();
    // This and currentPageWindow change as a pair; CmdAnalyseVoiceSignal sets both back when the
    // dialog ends.
    m_state.watchedPageWindow.store(GetSafeHwnd().Value());
    SetWindowText(captions[0]);
    SetDlgItemText(kRecognitionId, captions[1] + u":");
    SetDlgItemText(kThresholdLabelId, captions[2]);
    SetDlgItemText(kSensitivityLabelId, captions[3]);
    SetDlgItemText(kSetSignalId, captions[4]);
    SetDlgItemText(kExitId, captions[5]);
    m_levelBar.Create(ui::WS_VISIBLE | ui::WS_BORDER, ui::RECT{5, 5, 207, 28}, GetSafeHwnd(), kLevelBarId);
    m_secondBar.Create(ui::WS_VISIBLE | ui::WS_BORDER, ui::RECT{5, 30, 207, 53}, GetSafeHwnd(), kSecondBarId);
    m_levelBar.SetRange(kThresholdMinimum, kThresholdMaximum);
    // The bar gets the threshold in force. SetSignal updates it after the engine has accepted a
    // new value, so a threshold that is merely typed does not show here.
    m_levelBar.SetDisplayValues(true, ToInt(threshold), ui::RGB(255, 0, 0), false);
    m_secondBar.SetRange(-1800, 9000);
    m_timer = ui::SetTimer(GetSafeHwnd(), kTimerId, 250);
    return ui::TRUE;
}

// The timer is stopped during the reading and started again at the end, so the next reading begins
// 250 ms after this one is done, however long the engine takes. m_timer must take the new id
// because WindowProc compares against it.
void AnalyseVoiceSignalDialog::ReadSignal()
{
    ui::KillTimer(GetSafeHwnd(), m_timer);
    // Preset to the bottom of the level bar, the value shown if the engine leaves them unwritten.
    m_level = -7200;
    m_second = -7200;
    VoiceEngine& engine = EngineOf(m_state);
    engine.GetSignalInfo(&m_level, &m_second);
    // With a threshold of -1000 a level of -1500 is blue, 500 green and 1200 yellow. The threshold
    // test comes first, so with a threshold of 1500 a level of 1200 is blue and green does not
    // occur.
    const ui::COLORREF color = m_level < engine.SignalThreshold() ? ui::RGB(50, 150, 255)
                               : m_level <= 1000                   ? ui::RGB(0, 255, 0)
                                                                   : ui::RGB(255, 255, 0);
    m_levelBar.SetBarColor(color, false);
    m_levelBar.SetPos(m_level);
    m_secondBar.SetPos(m_second);
    m_timer = ui::SetTimer(GetSafeHwnd(), kTimerId, 250);
}

void AnalyseVoiceSignalDialog::EnableSetSignal(bool enable)
{
    ui::EnableWindow(GetDlgItem(kSetSignalId), enable ? ui::TRUE : ui::FALSE);
}

// Runs on each change of the edit, so typing 2000 turns into 1800 at the fourth digit. The guard
// is needed because writing the clamped text back raises EN_CHANGE again.
void AnalyseVoiceSignalDialog::ThresholdChanged()
{
    if (m_updating)
        return;
    m_updating = true;
    UpdateData(ui::TRUE);
    const CString clamped = Clamped(threshold, kThresholdMinimum, kThresholdMaximum);
    if (clamped != threshold) {
        threshold = clamped;
        UpdateData(ui::FALSE);
    }
    m_updating = false;
    EnableSetSignal(true);
}

// Works as ThresholdChanged does, with the limits 0 and 100: typing 150 becomes 100 at the third
// digit.
void AnalyseVoiceSignalDialog::SensitivityChanged()
{
    if (m_updating)
        return;
    m_updating = true;
    UpdateData(ui::TRUE);
    const CString clamped = Clamped(sensitivity, kSensitivityMinimum, kSensitivityMaximum);
    if (clamped != sensitivity) {
        sensitivity = clamped;
        UpdateData(ui::FALSE);
    }
    m_updating = false;
    EnableSetSignal(true);
}

// The step is added to the current text and then clamped: 1500 plus 500 gives 1800, and a step
// back from there gives 1300, not 1500. The guard holds off the change handlers, so Set Signal is
// enabled here directly, even when the value was already at its limit.
void AnalyseVoiceSignalDialog::Step(bool thresholdField, int32_t step)
{
    m_updating = true;
    UpdateData(ui::TRUE);
    CString& field = thresholdField ? threshold : sensitivity;
    const int32_t minimum = thresholdField ? kThresholdMinimum : kSensitivityMinimum;
    const int32_t maximum = thresholdField ? kThresholdMaximum : kSensitivityMaximum;
    field = Text(std::clamp(ToInt(field) + step, minimum, maximum));
    UpdateData(ui::FALSE);
    m_updating = false;
    EnableSetSignal(true);
}

// Starts the keypad from the text now in the edit and takes its result over only when DoModal
// returns 5; any other result leaves both fields alone.
void AnalyseVoiceSignalDialog::Keypad(bool thresholdField)
{
    m_updating = true;
    UpdateData(ui::TRUE);
    m_updating = false;
    NumericKeypadDialog keypad(GetSafeHwnd());
    keypad.appState = &m_state;  // the project's keyboard look
    keypad.title = thresholdField ? captions[2] : captions[3];
    keypad.value = thresholdField ? threshold : sensitivity;
    // The keypad takes its limits as text, so these repeat the constants at the top and must be
    // changed with them.
    keypad.minimum = thresholdField ? u"-7200" : u"0";
    keypad.maximum = thresholdField ? u"1800" : u"100";
    keypad.allowNegative = thresholdField;
    keypad.integerOnly = true;
    if (keypad.DoModal() != 5)
        return;
    CString& field = thresholdField ? threshold : sensitivity;
    // Clamped here as well, so the field keeps its range whatever the keypad returns.
    field = thresholdField ? Clamped(keypad.value, kThresholdMinimum, kThresholdMaximum)
                           : Clamped(keypad.value, kSensitivityMinimum, kSensitivityMaximum);
    m_updating = true;
    UpdateData(ui::FALSE);
    m_updating = false;
    // The EN_CHANGE of the write above was held off by the guard, so the handler is called by
    // hand; it enables Set Signal.
    if (thresholdField)
        ThresholdChanged();
    else
        SensitivityChanged();
}

void AnalyseVoiceSignalDialog::SetSignal()
{
    m_updating = true;
    UpdateData(ui::TRUE);
    m_updating = false;
    VoiceEngine& engine = EngineOf(m_state);
    // An empty message means success. Otherwise the text is shown, the button stays enabled for
    // another try and the bar keeps the old threshold.
    const CString message = engine.SetSignalStrength(ToInt(threshold), ToInt(sensitivity));
    if (!message.IsEmpty()) {
        ui::MessageBox(GetSafeHwnd(), message, CString(), ui::MB_OK);
        return;
    }
    m_levelBar.SetDisplayValues(true, ToInt(threshold), ui::RGB(255, 0, 0), false);
    EnableSetSignal(false);
}

ui::BOOL AnalyseVoiceSignalDialog::OnCommand(ui::WPARAM wParam, ui::LPARAM lParam)
{
    const int id = ui::LOWORD(wParam);
    const ui::UINT code = ui::HIWORD(wParam);
    switch (id) {
    case kSetSignalId: SetSignal(); return ui::TRUE;
    case kExitId: EndDialog(0); return ui::TRUE;
    case kThresholdId:
        // Other notifications of the edit, such as a focus change, are consumed without any
        // action.
        if (code == ui::EN_CHANGE)
            ThresholdChanged();
        return ui::TRUE;
    case kSensitivityId:
        if (code == ui::EN_CHANGE)
            SensitivityChanged();
        return ui::TRUE;
    case kThresholdLabelId: Keypad(true); return ui::TRUE;
    case kSensitivityLabelId: Keypad(false); return ui::TRUE;
    case kThresholdPlusId: Step(true, 500); return ui::TRUE;
    case kThresholdMinusId: Step(true, -500); return ui::TRUE;
    case kSensitivityPlusId: Step(false, 10); return ui::TRUE;
    case kSensitivityMinusId: Step(false, -10); return ui::TRUE;
    default: return ui::Dialog::OnCommand(wParam, lParam);
    }
}

// The lifetime token lets WindowProc find out that the page has closed before it uses the raw
// pointer. Without a page the token is empty and counts as expired.
void AnalyseVoiceSignalDialog::SetPage(CMyFormDlg* page)
{
    m_page = page;
    m_pageLifetime = page != nullptr ? page->LifetimeToken() : std::weak_ptr<const void>();
}

// WM_USER is 1024, so the forwarded range runs from 1026 to 32767 and leaves 1024 and 1025 to the
// dialog. The M3 scanner message is tested by name in addition to the range.
ui::LRESULT AnalyseVoiceSignalDialog::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam)
{
    if (message == ui::WM_TIMER && wParam == m_timer) {
        ReadSignal();
        return 0;
    }
    // The dialog is the window the drivers and the system's watcher reach while it is
    // open, but it takes only the recognition results: the network and wake-up notices,
    // the scanners' and readers' data go on to the page, as if the dialog were not there.
    // The two messages below them (the default button's) are the dialog's own.
    if (message != kVoiceResultMessage && m_page != nullptr && !m_pageLifetime.expired() &&
        ((message >= ui::WM_USER + 2 && message <= 32767) || message == kM3ScannerMessage)) {
        // The page's dispatcher is asked first. If it declines, a found RFID tag is still sent to
        // the page's window, while the other messages fall through to the dialog's own handling.
        if (m_page->DispatchSystemMessage(message, wParam, lParam))
            return 0;
        if (message == kRfidTagFoundMessage)
            return ui::SendMessage(m_page->GetSafeHwnd(), message, wParam, lParam);
    }
    return ui::Dialog::WindowProc(message, wParam, lParam);
}

// Takes recognition results out of the message queue before they are dispatched. They are consumed
// even when the result text is empty, in which case the last word stays on the screen.
bool AnalyseVoiceSignalDialog::PreTranslateMessage(ui::MSG* msg)
{
    if (msg->message != kVoiceResultMessage)
        return ui::Dialog::PreTranslateMessage(msg);
    CString word = EngineOf(m_state).ResultText();
    if (!word.IsEmpty()) {
        // With the caption "Recognition", the result "2 5", an extra event and a confidence of 80,
        // the line reads "Recognition: 25 (EXTRA EVENT 80)".
        word.Remove(u' ');
        CString text = captions[1] + u": " + word + u" (";
        // Only the low byte counts, so a value of 0x100 shows no extra event.
        if ((m_state.recognitionExtraEvent.load() & 0xFF) != 0)
            text += u"EXTRA EVENT ";
        text += Text(m_state.recognitionConfidence.load()) + u")";
        SetDlgItemText(kRecognitionId, text);
        platform::MessageBeep(0xFFFFFFFF);
    }
    return true;
}

// Does nothing without a page or its state. When recognition is not ready the command reports
// success and no dialog opens.
int32_t CmdAnalyseVoiceSignal(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || page->appState == nullptr)
        return 0;
    AppState& state = *page->appState;
    if (!state.flags.asrReady) {
        command_support::Succeed(args);
        return 0;
    }
    // Taken before the modal loop, because the page can be closed while the dialog is open and
    // must not be touched afterwards without this check.
    const std::weak_ptr<const void> lifetime = page->LifetimeToken();
    AnalyseVoiceSignalDialog dialog(state);
    dialog.SetPage(page);
    for (size_t i = 0; i < dialog.captions.size(); ++i) {
        CString field;
        int start = 0;
        // Caption i starts behind the i-th 0x02 of the parameters. For "A", 0x02, "B" caption 0 is
        // A and caption 1 is B; from caption 2 on start becomes -1, the loop stops and the field
        // stays empty.
        for (size_t f = 0; f < i && start >= 0; ++f) {
            start = args.parameters.Find(u'\x02', start);
            start = start < 0 ? -1 : start + 1;
        }
        if (start >= 0) {
            const int end = args.parameters.Find(u'\x02', start);
            // The last caption has no separator behind it and runs to the end of the parameters.
            field = end < 0 ? args.parameters.Mid(start) : args.parameters.Mid(start, end - start);
        }
        dialog.captions[i] = EvaluateTextField(*page, field, args.context);
    }
    VoiceEngine& engine = EngineOf(state);
    // The dialog opens with the engine's current settings, and OnInitDialog puts them into the
    // edits and the level bar.
    dialog.threshold = CString(std::to_string(engine.SignalThreshold()));
    dialog.sensitivity = CString(std::to_string(engine.SignalSensitivity()));
    dialog.DoModal();
    // The page takes the recognition results back, unless it closed meanwhile.
    if (!lifetime.expired()) {
        state.currentPageWindow = page->GetSafeHwnd();
        state.watchedPageWindow.store(page->GetSafeHwnd().Value());
    }
    return 0;
}

}  // namespace voice
