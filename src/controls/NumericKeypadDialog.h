// `NumericKeypadDialog`, the modal numeric keypad: a read-only number field, ten digits,
// the point, Backspace, Clear, the sign key, OK and Cancel. Insertion keeps to the
// decimal places; OK strips leading zeros and checks the optional minimum and maximum
// (as numbers) before it ends with 5; Cancel ends with 0. The look comes from the
// keyboard look values of the application state, as the on-screen keyboard's.
//
// Callers that want the keypad in one call (the Input control, the input dialog
// command) use ShowNumericKeypad.
#pragma once

#include "controls/ImageKeyButton.h"
#include "controls/InputDialogLook.h"
#include "platform/CString.h"
#include "platform/ui/Dialog.h"

#include <memory>
#include <vector>

class AppState;

class NumericKeypadDialog : public InputDialogBase {
public:
    static constexpr int kFieldId = 1266;
    static constexpr int kPointId = 1182;
    static constexpr int kBackspaceId = 1184;
    static constexpr int kOkId = 1320;
    static constexpr int kCancelId = 1321;
    static constexpr int kSignId = 1185;
    static constexpr int kClearId = 1326;
    // The id of the digit key (0 to 9).
    static int DigitKeyId(int digit);

    explicit NumericKeypadDialog(ui::HWND parent = ui::HWND());
    ~NumericKeypadDialog() override;

    CString title;
    bool allowNegative = false;
    bool password = false;
    CString minimum;           // empty: no bound
    CString maximum;
    double widthFactor = 1.0;
    double heightFactor = 1.0;
    int decimalPlaces = -1;    // below 0: no limit
    bool integerOnly = false;
    CString value;             // in: the start text; out after 5: the accepted value
    CString okCaption;
    CString cancelCaption;


    ui::BOOL OnInitDialog() override;
    void OnOK() override;
    ui::BOOL OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) override;
    bool PreTranslateMessage(ui::MSG* msg) override;

private:
    void ApplyLook();
    void InsertKeyText(const CString& insert);
    void PointKey();
    void Backspace();
    void ToggleSign();
    void Accept();
    ui::HWND Field() const { return GetDlgItem(kFieldId); }

};

struct NumericKeypadRequest {
    CString title;
    bool allowNegative = false;
    bool password = false;
    CString minimum;
    CString maximum;
    int decimalPlaces = 99;
    bool integerOnly = false;
    double widthFactor = 1.0;
    double heightFactor = 1.0;
    CString okCaption;
    CString cancelCaption;
};

// Runs the keypad modally with `value` as start text; on 5 `value` holds the accepted
// value (leading zeros stripped), any other result leaves it unchanged.
int ShowNumericKeypad(AppState& state, const NumericKeypadRequest& request, CString& value);
