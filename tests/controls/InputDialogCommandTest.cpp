// The input dialog command (39) on a running page: the dialog of each kind opened with
// the target's value, driven by keys typed ahead, and its result written back to a
// variable or an Input; cancels, targets out of range and read-only Inputs.
#include "ControlTestSupport.h"

#include "actions/ExecutionContext.h"
#include "controls/CMyEdit.h"
#include "controls/InputDialogCommand.h"
#include "platform/ui/Input.h"
#include "runtime/ErrorRecord.h"

namespace controls_test {
namespace {

using testing_support::kInputControl;

class InputDialogCommandTest : public ControlPageTest {
protected:
    // Page 1 with an Input (id 1) and the given Input columns; the probe "run" runs the
    // checks after the page opened.
    void RunPage(const testing_support::FieldValues& input, std::function<void(CMyFormDlg&)> checks)
    {
        project.AddPage(1, u"Dialogs", true, {{u"PAGEVN", u"X13"}});
        project.AddControl(1, 1, kInputControl, u"Amount", input);
        project.AddAction(1, 1, u"X1", 1, kProbeCode, u"click");
        project.AddAction(1, 1, u"X2", 1, kProbeCode, u"focus");
        ControlPageTest::RunPage(checks);
    }

    // Types the keys ahead, then runs the command with a context of the page's project;
    // the error record it leaves.
    ErrorRecord Run(CMyFormDlg& page, const std::vector<CString>& fields, const CString& typed,
                    ui::BYTE lastKey = ui::VK_RETURN)
    {
        CString parameters;
        for (size_t i = 0; i < fields.size(); ++i)
            parameters += (i == 0 ? CString() : CString(kSeparator)) + fields[i];
        if (!typed.IsEmpty())
            ui::TypeText(typed);
        if (lastKey != 0)
            ui::PressKey(lastKey);
        ErrorRecord errors{-99, u"before", u"0", 0};
        context = MakeExecutionContext(state.globals, page.projectPrefix);
        context->AttachRecords(&errors, nullptr, nullptr);
        CommandArgs args;
        args.actionId = 39;
        args.parameters = parameters;
        args.context = context.get();
        CmdInputDialog(&page, args);
        ui::PumpMessages();
        return errors;
    }

    CString Global(int index) const { return state.globals.MainTable().GetValue(index); }

    std::unique_ptr<ExecutionContext> context;
};

// Fields: kind, min, max, decimals, target, password, state, focus, width %, height %,
// sign, pattern, title, enter.
std::vector<CString> Fields(const CString& kind, const CString& target, const CString& minimum = u"",
                            const CString& maximum = u"", const CString& decimals = u"", const CString& pattern = u"",
                            const CString& focus = u"0")
{
    return {kind, minimum, maximum, decimals, target, u"0", u"0", focus, u"100", u"100", u"0", pattern, u"\"Enter\"",
            u"0"};
}

TEST_F(InputDialogCommandTest, EachKindWritesItsResultBack)
{
    RunPage({}, [&](CMyFormDlg& page) {
        // Keyboard: the variable's text is the start text (shown selected, so typing
        // replaces it).
        state.globals.MainTable().Set(3, u"ab", true, 0);
        ErrorRecord errors = Run(page, Fields(u"1", u"VAR(3)"), u"");
        EXPECT_EQ(errors.code, 0);
        EXPECT_EQ(Global(3), CString(u"ab"));
        errors = Run(page, Fields(u"1", u"VAR(3)"), u"cd");
        EXPECT_EQ(Global(3), CString(u"cd"));
        EXPECT_EQ(state.globals.MainTable().GetFlag(3), 0) << "the flag stays";

        // Keypad: the decimal point does nothing with 0 decimals.
        errors = Run(page, Fields(u"2", u"LVAR(4)", u"", u"", u"0"), u"1.5");
        EXPECT_EQ(errors.code, 0);
        EXPECT_EQ(page.localVariables.GetValue(4), CString(u"15"));
        errors = Run(page, Fields(u"2", u"LVAR(4)", u"1", u"100", u""), u"2.5");
        EXPECT_EQ(page.localVariables.GetValue(4), CString(u"2.5"));

        // Date through its pattern, read and written back.
        page.localVariables.Set(2, u"24/12/2026", true, 1);
        errors = Run(page, Fields(u"3", u"LVAR(2)", u"", u"", u"", u"\"DD/MM/YYYY\""), u"");
        EXPECT_EQ(errors.code, 0);
        EXPECT_EQ(page.localVariables.GetValue(2), CString(u"24/12/2026"));

        // Date and time without a pattern: fourteen digits and "000".
        state.globals.MainTable().Set(5, u"20261224183005000", true, 1);
        errors = Run(page, Fields(u"5", u"VAR(5)"), u"");
        EXPECT_EQ(Global(5), CString(u"20261224183005000"));

        // Time of a run variable.
        ASSERT_NE(context, nullptr);
        errors = Run(page, Fields(u"4", u"TVAR(1)", u"", u"", u"", u"\"HH:MM\""), u"");
        EXPECT_EQ(errors.code, 0);
        EXPECT_EQ(context->TemporaryVariables().GetValue(1).GetLength(), 5);
    });
}

TEST_F(InputDialogCommandTest, CancelsAndTargetsThatTakeNothing)
{
    RunPage({}, [&](CMyFormDlg& page) {
        state.globals.MainTable().Set(7, u"kept", true, 1);
        ErrorRecord errors = Run(page, Fields(u"1", u"VAR(7)"), u"zz", ui::VK_ESCAPE);
        EXPECT_EQ(errors.code, -8);
        EXPECT_EQ(errors.message, CString(u"User canceled!"));
        EXPECT_EQ(errors.location, CString(u"1.534"));
        EXPECT_EQ(errors.actionId, 39);
        EXPECT_EQ(Global(7), CString(u"kept"));

        // Out of range: the dialog opens, OK clears the record, nothing is stored.
        errors = Run(page, Fields(u"1", u"VAR(1000)"), u"x");
        EXPECT_EQ(errors.code, 0);
        errors = Run(page, Fields(u"1", u"SOMETHING"), u"x");
        EXPECT_EQ(errors.code, 0);
    });
}

TEST_F(InputDialogCommandTest, InputTargetsTakeTheValueQuietlyAndTheFocus)
{
    RunPage({{u"PGDEVN", Events({u"X1", u"X2"})}}, [&](CMyFormDlg& page) {
        CMyEdit* input = ControlOf<CMyEdit>(page, 1);
        ASSERT_NE(input, nullptr);
        input->SetValue(u"12");
        ui::SetFocus(page.GetSafeHwnd());
        ui::PumpMessages();
        ErrorRecord errors = Run(page, Fields(u"2", u"CTRL(1)", u"", u"", u"", u"", u"1"), u"");
        EXPECT_EQ(errors.code, 0);
        EXPECT_EQ(input->GetValue(), CString(u"12"));
        errors = Run(page, Fields(u"1", u"CTRL(1)", u"", u"", u"", u"", u"1"), u"123");
        EXPECT_EQ(input->GetValue(), CString(u"123"));
        EXPECT_EQ(ui::GetFocus(), input->GetSafeHwnd());
        EXPECT_FALSE(input->IsDialogEdit());

        // A read-only Input: no dialog, nothing reported.
        input->SetReadOnly(true);
        errors = Run(page, Fields(u"1", u"CTRL(1)"), u"", 0);
        EXPECT_EQ(errors.code, -99);
        EXPECT_EQ(input->GetValue(), CString(u"123"));
    });
    for (const CString& probe : ProbesRun())
        EXPECT_NE(probe, CString(u"click")) << "no Click while the dialog opens and closes";
}

}  // namespace
}  // namespace controls_test
