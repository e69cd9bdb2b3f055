/*
 * Runs a modal dialog for a date, a time of day or both, built from a template in memory.
 * ShowDateTimeDialog copies the request into the dialog's public fields and starts it;
 * OnInitDialog then turns the start texts into SYSTEMTIME values for the two controls, closes the
 * gap of an omitted part and applies scale, fonts and borders. OnOK reads the controls back into
 * the texts and ends with 5, the one result on which ShowDateTimeDialog copies them out. The
 * layout steps depend on their order, since each measures the windows as the step before left
 * them.
 */
#include "controls/DateTimeDialog.h"

#include "controls/InputDialogLook.h"
#include "foundation/DatePatterns.h"
#include "foundation/NumberFormat.h"
#include "foundation/TimeStamps.h"
#include "platform/ui/Button.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Static.h"
#include "platform/ui/TimePicker.h"
#include "runtime/AppState.h"

#include <algorithm>

using namespace ui;

namespace {

// The Windows style BS_DEFPUSHBUTTON, which marks OK as the default key.
constexpr DWORD kDefaultPushButton = 0x0001;

// Positions and sizes are dialog units, not pixels; code that moves the items later works in
// pixels measured from the created windows. The captions here are placeholders that OnInitDialog
// replaces.
DialogTemplate DateTimeTemplate()
{
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
    t.cx = 88;
    t.cy = 127;
    t.caption = u"Date Time";
    const DWORD v = WS_VISIBLE;
    // The order of the items is also the tab order: calendar, picker, OK, Cancel.
    t.items = {
        {u"SysMonthCal32", u"MonthCalendar1", DateTimeDialog::kCalendarId, v | WS_TABSTOP, 0, 0, 88, 85},
        {u"STATIC", u"", DateTimeDialog::kDateLineId, v | SS_SUNKEN, 1, 86, 87, 1},
        {u"SysDateTimePick32", u"DateTimePicker1", DateTimeDialog::kTimeId, v | WS_TABSTOP | DTS_TIMEFORMAT | DTS_UPDOWN,
         23, 90, 43, 15},
        {u"STATIC", u"", DateTimeDialog::kLeftLineId, v | SS_SUNKEN, 1, 97, 22, 1},
        {u"STATIC", u"", DateTimeDialog::kRightLineId, v | SS_SUNKEN, 67, 97, 21, 1},
        {u"BUTTON", u"OK", DateTimeDialog::kOkId, v | WS_TABSTOP | kDefaultPushButton, 8, 108, 36, 15},
        {u"BUTTON", u"Sair", DateTimeDialog::kCancelId, v | WS_TABSTOP, 46, 108, 35, 15},
    };
    return t;
}

// Reads `count` decimal digits from `start`: for "20240315", start 4 and count 2 give 3. Nothing
// is checked here, so callers first make sure of the length and that the text is a valid date or
// time.
int Digits(const CString& text, int start, int count)
{
    int value = 0;
    for (int i = start; i < start + count; ++i)
        value = value * 10 + (text[i] - u'0');
    return value;
}

// The rectangle of an item in the dialog's client coordinates. GetWindowRect answers in screen
// coordinates, but MoveWindow places a child relative to its parent's client area, hence the
// mapping.
RECT ItemRect(HWND dialog, int id)
{
    RECT rect;
    GetWindowRect(GetDlgItem(dialog, id), &rect);
    MapWindowPoints(HWND(), dialog, &rect);
    return rect;
}

void MoveUp(HWND dialog, int id, int by)
{
    const RECT rect = ItemRect(dialog, id);
    MoveWindow(GetDlgItem(dialog, id), rect.left, rect.top - by, rect.Width(), rect.Height(), FALSE);
}

}  // namespace

DateTimeDialog::DateTimeDialog(HWND owner) : InputDialogBase(DateTimeTemplate(), owner, kOkId, kCancelId) {}

MonthCalendarControl* DateTimeDialog::Calendar() const
{
    return dynamic_cast<MonthCalendarControl*>(Window::FromHandle(GetDlgItem(kCalendarId)));
}

TimePickerControl* DateTimeDialog::Picker() const
{
    return dynamic_cast<TimePickerControl*>(Window::FromHandle(GetDlgItem(kTimeId)));
}

DateTimeDialog::~DateTimeDialog()
{
    ReleaseLook();
}

// Missing captions and start texts get their defaults first, then the controls are filled, then
// the layout is fitted. HideOmittedParts has to come before ApplyLook: it takes distances between
// items, hidden ones included, and ApplyLook scales only the items shown, which would falsify
// those distances.
BOOL DateTimeDialog::OnInitDialog()
{
    Dialog::OnInitDialog();
    SetWindowText(title);
    SetDlgItemText(kOkId, okCaption.IsEmpty() ? CString(u"OK") : okCaption);
    SetDlgItemText(kCancelId, cancelCaption.IsEmpty() ? CString(u"Cancel") : cancelCaption);
    CString today;
    CString now;
    GetCurrentDateTime(&today, &now);
    if (dateText.IsEmpty())
        dateText = today;
    if (timeText.IsEmpty())
        timeText = now;
    // Ending the dialog during its initialisation closes it before it is displayed.
    if (!showDate && !showTime) {
        EndDialog(0);
        return TRUE;
    }
    // Both start at zero, and a part that is not shown or whose text fails its check stays so; the
    // controls are then given the zero value.
    m_date = SYSTEMTIME{};
    m_time = SYSTEMTIME{};
    // The length test also guards the Digits calls, which index characters 0 to 7.
    if (showDate && dateText.GetLength() == 8 && IsValidDate(dateText, u"YYYYMMDD")) {
        m_date.wYear = static_cast<WORD>(Digits(dateText, 0, 4));
        m_date.wMonth = static_cast<WORD>(Digits(dateText, 4, 2));
        m_date.wDay = static_cast<WORD>(Digits(dateText, 6, 2));
    }
    if (showTime && timeText.GetLength() == 6 && IsValidTime(timeText, u"HHMMSS")) {
        m_time.wHour = static_cast<WORD>(Digits(timeText, 0, 2));
        m_time.wMinute = static_cast<WORD>(Digits(timeText, 2, 2));
        m_time.wSecond = static_cast<WORD>(Digits(timeText, 4, 2));
    }
    if (MonthCalendarControl* calendar = Calendar())
        calendar->SetCurSel(m_date);
    if (TimePickerControl* picker = Picker())
        picker->SetSystemTime(m_time);
    HideOmittedParts();
    ApplyLook();
    return TRUE;
}

// Closes up the layout when one part is left out. It relies on at least one part being shown,
// which OnInitDialog has settled before.
void DateTimeDialog::HideOmittedParts()
{
    auto shrink = [this](int by) {
        const RECT window = GetWindowRect();
        ::ui::MoveWindow(m_hWnd, window.left, window.top, window.Width(), window.Height() - by, FALSE);
    };
    if (!showDate) {
        ::ui::ShowWindow(GetDlgItem(kCalendarId), SW_HIDE);
        ::ui::ShowWindow(GetDlgItem(kDateLineId), SW_HIDE);
        // Brings the picker to 5 pixels below the top of the client area: with its top at 150,
        // everything moves up by 145 and the window loses the same height. The distance is taken
        // before the loop moves the picker.
        const int d = ItemRect(m_hWnd, kTimeId).top - 5;
        for (int id : {kTimeId, kLeftLineId, kRightLineId, kOkId, kCancelId})
            MoveUp(m_hWnd, id, d);
        shrink(d);
    }
    if (!showTime) {
        for (int id : {kTimeId, kLeftLineId, kRightLineId})
            ::ui::ShowWindow(GetDlgItem(id), SW_HIDE);
        // The keys move up into the picker's row, so the distance is that between the two tops.
        const int d = ItemRect(m_hWnd, kOkId).top - ItemRect(m_hWnd, kTimeId).top;
        for (int id : {kOkId, kCancelId})
            MoveUp(m_hWnd, id, d);
        shrink(d);
    }
}

// Scales one item's place and size. A null font leaves the item's font alone; `border` is 1 for a
// border, 0 for none and negative to leave it as it is.
void DateTimeDialog::ScaleItem(int id, HFONT font, int border)
{
    const HWND item = GetDlgItem(id);
    ScaleDialogItem(m_hWnd, item, horizontalFactor, verticalFactor);
    if (font)
        ::ui::SendMessage(item, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    if (border >= 0)
        SetItemBorder(item, border == 1);
}

void DateTimeDialog::ApplyLook()
{
    // Without an application state there are no look values, and the dialog keeps the template's
    // look and size.
    if (appState == nullptr)
        return;
    const KeyboardSettings& look = appState->keyboard;
    const int dpi = appState->scaling.screenDpi;
    m_inputFont = CreateInputDialogFont(look.inputFont, 10, look.inputFontProperties, verticalFactor, dpi);
    m_keyFont = CreateInputDialogFont(look.keyFont, look.keyFontSize, look.keyFontProperties, verticalFactor, dpi);
    const RECT window = GetWindowRect();
    const int width = static_cast<int>(window.Width() * horizontalFactor);
    // 25 pixels of the height are left out of the scaling: a height of 225 with factor 1.5 becomes
    // 200 * 1.5 + 25 = 325.
    const int height = static_cast<int>((window.Height() - 25) * verticalFactor + 25);
    ::ui::MoveWindow(m_hWnd, window.left, window.top, width, height, FALSE);
    if (showDate) {
        // At a vertical factor of exactly 1.0 the calendar keeps its own font.
        ScaleItem(kCalendarId, verticalFactor != 1.0 ? m_inputFont : nullptr, -1);
        ScaleItem(kDateLineId, nullptr, -1);
    }
    if (showTime) {
        ScaleItem(kTimeId, m_inputFont, look.inputBorder ? 1 : 0);
        ScaleItem(kLeftLineId, nullptr, -1);
        ScaleItem(kRightLineId, nullptr, -1);
    }
    ScaleItem(kOkId, m_keyFont, look.keyBorder ? 1 : 0);
    ScaleItem(kCancelId, m_keyFont, look.keyBorder ? 1 : 0);
    // Centres the window by its new size. The lower bound of 0 keeps the top left corner on the
    // screen when the window is larger than it.
    const ScreenProfile screen = GetScreenProfile();
    ::ui::MoveWindow(m_hWnd, std::max(0, (screen.width - width) / 2), std::max(0, (screen.height - height) / 2), width,
                     height, FALSE);
    if (look.keyKind > 1)
        m_imageKeys = MakeImageKeys(*appState, m_hWnd, {kOkId, kCancelId}, m_keyFont);
}

// Reads both controls but rewrites only the texts of the parts shown: 5 March 2024 becomes
// "20240305".
void DateTimeDialog::OnOK()
{
    MonthCalendarControl* calendar = Calendar();
    TimePickerControl* picker = Picker();
    const bool dateRead = calendar != nullptr && calendar->GetCurSel(&m_date);
    const bool timeRead = picker != nullptr && picker->GetSystemTime(&m_time);
    if (showDate)
        dateText = dateRead ? PadNumber(m_date.wYear, 4) + PadNumber(m_date.wMonth, 2) + PadNumber(m_date.wDay, 2)
                            : PadNumber(-1, 4) + PadNumber(-1, 2) + PadNumber(-1, 2);
    if (showTime)
        timeText = timeRead ? PadNumber(m_time.wHour, 2) + PadNumber(m_time.wMinute, 2) + PadNumber(m_time.wSecond, 2)
                            : PadNumber(-1, 2) + PadNumber(-1, 2) + PadNumber(-1, 2);
    EndDialog(5);
}

BOOL DateTimeDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // A nonzero lParam means that a control window sent the command. The two keys have ids of
    // their own instead of IDOK and IDCANCEL, so their clicks are turned into results here.
    if (HIWORD(wParam) == BN_CLICKED && lParam != 0) {
        if (LOWORD(wParam) == kOkId) {
            OnOK();
            return TRUE;
        }
        if (LOWORD(wParam) == kCancelId) {
            EndDialog(0);
            return TRUE;
        }
    }
    return Dialog::OnCommand(wParam, lParam);
}


// The dialog works on copies of `date` and `time`. The current date or time it puts in for an
// empty text therefore reaches the caller only after OK, and only for a part that was asked for.
int ShowDateTimeDialog(AppState& state, const DateTimeRequest& request, CString& date, CString& time)
{
    DateTimeDialog dialog;
    dialog.appState = &state;
    dialog.showDate = request.showDate;
    dialog.showTime = request.showTime;
    dialog.title = request.title;
    dialog.okCaption = request.okCaption;
    dialog.cancelCaption = request.cancelCaption;
    dialog.horizontalFactor = request.horizontalFactor;
    dialog.verticalFactor = request.verticalFactor;
    dialog.dateText = date;
    dialog.timeText = time;
    const int result = static_cast<int>(dialog.DoModal());
    if (result == 5) {
        if (request.showDate)
            date = dialog.dateText;
        if (request.showTime)
            time = dialog.timeText;
    }
    return result;
}
