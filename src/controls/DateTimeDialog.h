// `DateTimeDialog`, the modal dialog in which the user picks a date (month calendar),
// a time of day (time picker with arrows) or both. Dates and times come and go as
// "YYYYMMDD" and "HHMMSS"; OK ends with 5 and writes the shown parts back, Cancel ends
// with 0, and asking for neither part ends with 0 before the dialog is seen. The look
// comes from the keyboard look values of the application state.
//
// Callers that want the dialog in one call (the Input control, the input dialog
// command, the print engine) use ShowDateTimeDialog.
#pragma once

#include "controls/ImageKeyButton.h"
#include "controls/InputDialogLook.h"
#include "platform/CString.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MonthCalendar.h"
#include "platform/ui/TimePicker.h"

#include <memory>
#include <vector>

class AppState;

class DateTimeDialog : public InputDialogBase {
public:
    static constexpr int kCalendarId = 1056;
    static constexpr int kTimeId = 1057;
    static constexpr int kOkId = 1058;
    static constexpr int kCancelId = 1059;
    static constexpr int kDateLineId = 1061;
    static constexpr int kLeftLineId = 1062;
    static constexpr int kRightLineId = 1063;

    explicit DateTimeDialog(ui::HWND owner = ui::HWND());
    ~DateTimeDialog() override;

    bool showDate = false;
    bool showTime = false;
    CString dateText;   // "YYYYMMDD"
    CString timeText;   // "HHMMSS"
    CString title;
    CString okCaption;
    CString cancelCaption;
    double horizontalFactor = 1.0;
    double verticalFactor = 1.0;


    ui::BOOL OnInitDialog() override;
    void OnOK() override;
    ui::BOOL OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) override;

private:
    // The two controls of the template (null when missing).
    ui::MonthCalendarControl* Calendar() const;
    ui::TimePickerControl* Picker() const;
    void HideOmittedParts();
    void ApplyLook();
    void ScaleItem(int id, ui::HFONT font, int border);

    ui::SYSTEMTIME m_date;
    ui::SYSTEMTIME m_time;
};

struct DateTimeRequest {
    bool showDate = true;
    bool showTime = false;
    CString title;
    CString okCaption;
    CString cancelCaption;
    double horizontalFactor = 1.0;
    double verticalFactor = 1.0;
};

// Runs the dialog modally with `date` and `time` as start values; on 5 they hold the
// choice for the parts shown, any other result leaves them unchanged.
int ShowDateTimeDialog(AppState& state, const DateTimeRequest& request, CString& date, CString& time);
