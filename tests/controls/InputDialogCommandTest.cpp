// The input dialog command (39) on a running page: the dialog of each kind driven by
// taps, the confirmed value stored into a variable or an Input (the slot keeps its type
// flag), the cancel that stores nothing and reports -8, a target that cannot take the
// value reported as a failure, and a read-only Input that opens no dialog.
#include "ControlTestSupport.h"

#include "actions/ExecutionContext.h"
#include "controls/CMyEdit.h"
#include "controls/DateTimeDialog.h"
#include "controls/InputDialogCommand.h"
#include "controls/KeyboardDialog.h"
#include "controls/NumericKeypadDialog.h"
#include "runtime/ErrorRecord.h"
#include "runtime/Variables.h"

namespace controls_test {
namespace {

using testing_support::kInputControl;
using testing_support::kButtonControl;

// What the dialog's script does once the dialog is the active window; it runs from a
// thread timer inside the dialog's modal loop.
std::function<void(ui::HWND dialog)> g_script;
bool g_dialogSeen = false;

void RunScript(ui::HWND, ui::UINT, ui::UINT_PTR id, ui::DWORD)
{
    ui::KillTimer(ui::HWND(), id);
    const ui::HWND dialog = ui::GetActiveWindow();
    g_dialogSeen = true;
    if (g_script)
        g_script(dialog);
}

void TapItem(ui::HWND dialog, int id)
{
    ui::RECT rect;
    ui::GetWindowRect(ui::GetDlgItem(dialog, id), &rect);
    ui::TapAt(ui::POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
    ui::PumpMessages();
}

CString Fields(std::initializer_list<const char16_t*> fields)
{
    CString text;
    bool first = true;
    for (const char16_t* field : fields) {
        if (!first)
            text += kSeparator;
        text += field;
        first = false;
    }
    return text;
}

class InputDialogCommandTest : public ControlPageTest {
protected:
    // Runs the command on the page with the script answering its dialog; the error record
    // of the run is kept in `errors`.
    void RunCommand(CMyFormDlg& page, const CString& parameters, std::function<void(ui::HWND)> script)
    {
        g_script = std::move(script);
        g_dialogSeen = false;
        errors = ErrorRecord{};
        SetError(&errors, -99, u"before", u"0.0", 0);  // a stored value clears it
        ExecutionContext context(page.projectPrefix, nullptr);
        context.AttachRecords(&errors, nullptr, nullptr);
        const ui::UINT_PTR timer = ui::SetTimer(ui::HWND(), 0, 5, RunScript);
        CmdInputDialog(&page, CommandArgs{77, parameters, &context});
        ui::KillTimer(ui::HWND(), timer);  // a command that opened no dialog
        g_script = nullptr;
    }

    void RunPage(std::function<void(CMyFormDlg&)> checks)
    {
        project.AddAction(1, -2, u"X13", 1, kProbeCode, u"run");
        project.AddAction(1, -2, u"X13", 2, 23, u"");
        OpenProject();
        bool ran = false;
        Probe(u"run", [&](CMyFormDlg& page) {
            ran = true;
            checks(page);
        });
        EXPECT_EQ(RunRoot(), 0);
        EXPECT_TRUE(ran);
    }

    ErrorRecord errors;
};

TEST_F(InputDialogCommandTest, ConfirmedValuesReachTheirTargets)
{
    project.AddPage(1, u"Dialogs", true, {{u"PAGEVN", u"X13"}});
    project.AddControl(1, 1, kInputControl, u"Name", {{u"PGDEVN", Events({u"X1", u"X2"})}});
    project.AddControl(1, 2, kButtonControl, u"Other", {{u"PGDYPS", u"40"}});
    project.AddAction(1, 1, u"X2", 1, kProbeCode, u"input focus");
    RunPage([&](CMyFormDlg& page) {
        VariableTable& globals = state.globals.MainTable();
        // The keypad into VAR(3), a numeric slot: the value arrives, the flag stays.
        globals.Set(3, u"4", true, kVariableNumber);
        RunCommand(page, Fields({u"2", u"", u"", u"", u"VAR(3)"}), [](ui::HWND dialog) {
            TapItem(dialog, NumericKeypadDialog::kClearId);
            TapItem(dialog, NumericKeypadDialog::DigitKeyId(2));
            TapItem(dialog, NumericKeypadDialog::DigitKeyId(7));
            TapItem(dialog, NumericKeypadDialog::kOkId);
        });
        EXPECT_TRUE(g_dialogSeen);
        EXPECT_EQ(globals.GetValue(3), CString(u"27"));
        EXPECT_EQ(globals.GetFlag(3), kVariableNumber);
        EXPECT_EQ(errors.code, 0);

        // Date and time without a pattern: fourteen digits and "000".
        page.localVariables.Set(4, u"20240315103000", true, kVariableText);
        RunCommand(page, Fields({u"5", u"", u"", u"", u"lvar(4)"}),
                   [](ui::HWND dialog) { TapItem(dialog, DateTimeDialog::kOkId); });
        EXPECT_EQ(page.localVariables.GetValue(4), CString(u"20240315103000000"));
        EXPECT_EQ(errors.code, 0);

        // The keyboard into the Input, which takes the focus afterwards; its focus event
        // is not raised while the dialog opens and closes.
        CMyEdit* input = ControlOf<CMyEdit>(page, 1);
        ASSERT_NE(input, nullptr);
        ui::SetFocus(ControlOf<ControlBase>(page, 2)->GetWindow()->GetSafeHwnd());
        ui::PumpMessages();
        const size_t probesBefore = ProbesRun().size();
        input->SetValue(u"ab");
        RunCommand(page, Fields({u"1", u"", u"", u"", u"CTRL(1)", u"", u"", u"1"}), [](ui::HWND dialog) {
            TapItem(dialog, KeyboardDialog::CharacterKeyId(u"Q"));
            TapItem(dialog, KeyboardDialog::kOkId);
        });
        EXPECT_EQ(input->GetValue(), CString(u"q"));
        EXPECT_FALSE(input->IsDialogEdit());
        EXPECT_EQ(ui::GetFocus(), input->GetSafeHwnd());
        EXPECT_EQ(errors.code, 0);
        EXPECT_EQ(ProbesRun().size(), probesBefore) << "no Input event while the dialog ran";
    });
}

TEST_F(InputDialogCommandTest, CancelsAndUnusableTargetsAreReported)
{
    project.AddPage(1, u"Dialogs", true, {{u"PAGEVN", u"X13"}});
    project.AddControl(1, 1, kInputControl, u"Locked", {{u"PGDEDT", u"2"}});
    RunPage([&](CMyFormDlg& page) {
        page.localVariables.Set(2, u"kept", true, kVariableText);
        RunCommand(page, Fields({u"1", u"", u"", u"", u"LVAR(2)"}),
                   [](ui::HWND dialog) { TapItem(dialog, KeyboardDialog::kCancelId); });
        EXPECT_EQ(page.localVariables.GetValue(2), CString(u"kept"));
        EXPECT_EQ(errors.code, -8);
        EXPECT_EQ(errors.message, CString(u"User canceled!"));
        EXPECT_EQ(errors.location, CString(u"1.534"));
        EXPECT_EQ(errors.actionId, 77);

        // VAR(1000): the dialog opens, the confirmed value has nowhere to go.
        RunCommand(page, Fields({u"1", u"", u"", u"", u"VAR(1000)"}), [](ui::HWND dialog) {
            TapItem(dialog, KeyboardDialog::CharacterKeyId(u"A"));
            TapItem(dialog, KeyboardDialog::kOkId);
        });
        EXPECT_TRUE(g_dialogSeen);
        EXPECT_EQ(errors.code, -1);
        EXPECT_EQ(errors.message, CString(u"Invalid target reference!"));

        // A read-only Input: no dialog, nothing reported.
        CMyEdit* locked = ControlOf<CMyEdit>(page, 1);
        ASSERT_NE(locked, nullptr);
        ASSERT_TRUE(locked->IsReadOnly());
        RunCommand(page, Fields({u"1", u"", u"", u"", u"CTRL(1)"}), nullptr);
        EXPECT_FALSE(g_dialogSeen);
        EXPECT_EQ(errors.code, -99) << "the record is left as it was";
    });
}

}  // namespace
}  // namespace controls_test
