// The Input on a running page: what each kind takes of typed and pasted text, the
// corrections on every change, the checks when the focus leaves, the two forms of the
// date and time values, generated values, the bound variables and their type flags,
// and a value kept across a destroyed and remade window.
#include "ControlTestSupport.h"

#include "controls/CMyButton.h"
#include "controls/CMyEdit.h"
#include "platform/Clock.h"
#include "platform/ui/Display.h"

namespace controls_test {
namespace {

using testing_support::FieldValues;
using testing_support::kButtonControl;
using testing_support::kInputControl;

// Each test adds its Inputs to the project first and passes its checks to RunPage as a callback,
// since the page is built from what the project holds when it opens. The checks then work on live
// windows.
class InputTest : public ControlPageTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first: the lines below already add a page and a control to
        // the project.
        ControlPageTest::SetUp();
        project.AddPage(1, u"Inputs", true, {{u"PAGEVN", u"X13"}});
        // Control 99 takes the focus when a test leaves an Input.
        project.AddControl(1, 99, kButtonControl, u"Elsewhere", {{u"PGDYPS", u"290"}});
    }
    // Adds Inputs (id, kind, extra columns) stacked down the page.
    void AddInput(int id, const CString& kind, testing_support::FieldValues extra)
    {
        // The columns arrive by value, so appending kind and position here leaves the caller's
        // list as it was; the const case tables depend on that.
        extra.emplace_back(u"PGDIPT", kind);
        // Twelve rows of 22 to a column: id 1 gives y 32, id 11 gives 252, and id 12 starts the
        // second column at y 10, x 120. Ids from 24 on would land on Inputs already placed, as 24
        // falls on 12.
        extra.emplace_back(u"PGDYPS", IntToString(10 + 22 * (id % 12)));
        extra.emplace_back(u"PGDXPS", IntToString(id >= 12 ? 120 : 10));
        project.AddControl(1, id, kInputControl, u"In" + IntToString(id), extra);
    }
    static void Leave(CMyFormDlg& page)
    {
        // The focus goes to another control of the page, not to nowhere, because a focus that
        // leaves for no window writes no variable. Pumping lets the focus change be handled before
        // the caller reads the Input.
        ui::SetFocus(page.Controls()->FindControlById(99)->GetWindow()->GetSafeHwnd());
        ui::PumpMessages();
    }
};

TEST_F(InputTest, TypedAndPastedTextIsFilteredAndCorrected)
{
    // What the user does to an Input: type (T), paste (P) at the caret, or put the caret
    // somewhere first (C position).
    struct Step {
        char kind;
        CString text;
        // Read by C steps alone, so T and P steps leave it out.
        int position = 0;
    };
    struct Case {
        int id;
        const char16_t* inputKind;
        FieldValues columns;
        std::vector<Step> steps;
        CString shown;
        const char* what;
    };
    // Typing and pasting meet different rules. A typed "1a 2.3.4" loses its letter, blank and
    // second point one by one and ends as 12.34, whereas a pasted "x9" keeps its x. The pasted
    // minus still goes, through the correction made on the change. In case 4 the minus after the 5
    // is dropped, the one at position 0 gives -5, and the next one at position 0 is dropped again.
    const std::vector<Case> cases = {
        {1, u"2", {{u"PGDDEC", u"2"}}, {{'T', u"12.345"}}, u"12.34", "two decimals"},
        {2, u"2", {{u"PGDDEC", u"0"}}, {{'T', u"12."}}, u"12", "no decimals"},
        {3, u"2", {}, {{'P', u"-5"}}, u"5", "a pasted minus without allow negative"},
        {4, u"2", {{u"PGDANE", u"1"}}, {{'T', u"5-"}, {'C', u"", 0}, {'T', u"-"}, {'C', u"", 0}, {'T', u"-"}},
         u"-5", "minus only first and once"},
        {5, u"2", {}, {{'T', u"1a 2.3.4"}}, u"12.34", "letters, blanks and a second point are dropped"},
        {6, u"2", {}, {{'T', u"1"}, {'P', u"x9"}}, u"1x9", "pasted letters stay"},
        {7, u"2", {}, {{'T', u"0 Or 1=1"}}, u"011", "an SQL condition typed into a number"},
        {8, u"1", {{u"PGDMXL", u"5"}}, {{'T', u"abcde"}, {'C', u"", 3}, {'T', u"x"}}, u"abcde", "maximum length"},
        {9, u"1", {}, {{'T', u"abc"}, {'C', u"", 1}, {'T', u"\x1d"}, {'T', u"z"}}, u"abc\x1dz",
         "the group separator lands at the end"},
        {10, u"3", {{u"PGDMSK", u"DD/MM/YYYY"}, {u"PGDMKV", u"YYYYMMDD"}}, {{'T', u"31/1a2/2024"}}, u"31/12/2024",
         "a date keeps digits and the pattern's characters"},
        {11, u"3", {}, {{'T', u"2024-01-05"}}, u"2024-01-05", "a date without display pattern keeps its text"},
        {12, u"4", {{u"PGDMSK", u"HH:MM AM/PM"}}, {{'T', u"09:30 PMX1"}}, u"09:30 PM",
         "AM/PM counts as two characters"},
        {13, u"7", {}, {{'T', u"secret"}}, u"secret", "a password"},
    };
    for (const Case& c : cases)
        AddInput(c.id, c.inputKind, c.columns);
    RunPage([&](CMyFormDlg& page) {
        for (const Case& c : cases) {
            CMyEdit* edit = ControlOf<CMyEdit>(page, c.id);
            // A failed ASSERT returns from this callback only: the remaining cases are skipped,
            // but the test body goes on after RunPage.
            ASSERT_NE(edit, nullptr) << c.what;
            ui::SetFocus(edit->GetSafeHwnd());
            for (const Step& step : c.steps) {
                if (step.kind == 'C') {
                    // Equal start and end select nothing, so the next step inserts at the caret
                    // and replaces no text.
                    edit->SetSel(step.position, step.position);
                } else if (step.kind == 'P') {
                    // The whole text arrives as one change without WM_CHAR, which is how it gets
                    // past the filter on single keys.
                    edit->ReplaceSel(step.text);
                } else {
                    // One message per UTF-16 unit, each handled before the next is sent, so every
                    // character meets the text as already corrected.
                    for (char16_t unit : step.text.Str())
                        edit->SendMessage(ui::WM_CHAR, unit, 0);
                }
                ui::PumpMessages();
            }
            EXPECT_EQ(edit->GetWindowText(), c.shown) << c.what;
            // Tied to the id in the table, like the checks on 10 and 13 below; renumbering the
            // cases means changing these too.
            if (c.id == 8) {
                int start = 0;
                int end = 0;
                edit->GetSel(start, end);
                EXPECT_EQ(start, 3) << "the caret stays after the c";
            }
        }
        EXPECT_EQ(ControlOf<CMyEdit>(page, 10)->GetValue(), CString(u"20241231")) << "the value pattern's form";
        EXPECT_EQ(ControlOf<CMyEdit>(page, 13)->GetPasswordChar(), u'*');
        EXPECT_TRUE(ui::SaveScreenshot(TestOutputPath("inputs.png")));
    });
}

TEST_F(InputTest, LeavingAnInputChecksItsLimitsAndPatterns)
{
    struct Case {
        int id;
        const char16_t* inputKind;
        FieldValues columns;
        CString typed;
        CString shown;
        CString value;
        const char* what;
    };
    // A number outside the limits is emptied, not moved to the nearest limit: 11 against a maximum
    // of 10 leaves an empty Input.
    const FieldValues range{{u"PGDMNV", u"1"}, {u"PGDMXV", u"10"}};
    const FieldValues date{{u"PGDMSK", u"DD/MM/YYYY"}, {u"PGDMKV", u"YYYYMMDD"}};
    // Shown text and value are separate results. For 9:30 the display pattern gives 09:30, while
    // the value pattern gives 093000, with 00 for the seconds nobody typed.
    const std::vector<Case> cases = {
        {1, u"2", range, u"0.5", u"", u"", "below the minimum"},
        {2, u"2", range, u"11", u"", u"", "above the maximum"},
        {3, u"2", range, u"7", u"7", u"7", "inside"},
        {4, u"3", date, u"31/02/2024", u"", u"", "no such day"},
        {5, u"3", date, u"29/02/2024", u"29/02/2024", u"20240229", "a leap day"},
        {6, u"4", {{u"PGDMSK", u"HH:MM"}, {u"PGDMKV", u"HHMMSS"}}, u"9:30", u"09:30", u"093000",
         "a one-digit hour gains its zero"},
        {7, u"4", {{u"PGDMSK", u"HH:MM"}}, u"25:00", u"", u"", "no such time"},
    };
    for (const Case& c : cases)
        AddInput(c.id, c.inputKind, c.columns);
    RunPage([&](CMyFormDlg& page) {
        for (const Case& c : cases) {
            CMyEdit* edit = ControlOf<CMyEdit>(page, c.id);
            ASSERT_NE(edit, nullptr) << c.what;
            TypeInto(*edit, c.typed);
            // The limit and pattern checks run when the focus goes, so text and value are read
            // only after this.
            Leave(page);
            EXPECT_EQ(edit->GetWindowText(), c.shown) << c.what;
            EXPECT_EQ(edit->GetValue(), c.value) << c.what;
        }
    });
}

TEST_F(InputTest, ValuesGeneratedValuesAndBoundVariables)
{
    // Set before the page runs, because the kind 6 Input shows this code and copies it to its
    // variable.
    state.terminalCode = u"T042";
    AddInput(1, u"3", {{u"PGDMSK", u"DD/MM/YYYY"}, {u"PGDMKV", u"YYYYMMDD"}, {u"PGDSVR", u"1"}});
    AddInput(2, u"2", {{u"PGDDFV", u"42"}, {u"PGDSVR", u"2"}, {u"PGDSLV", u"3"}});
    AddInput(3, u"1", {{u"PGDDFV", u"abc"}, {u"PGDSVR", u"3"}});
    AddInput(4, u"5", {{u"PGDFCE", u"S-"}, {u"PGDSVR", u"4"}});
    AddInput(5, u"6", {{u"PGDSVR", u"5"}});
    AddInput(6, u"1", {{u"PGDSVR", u"6"}, {u"PGDSLV", u"150"}, {u"PGDHTX", u"name"}, {u"PGDEDT", u"2"}});
    AddInput(7, u"2", {{u"PGDSVR", u"7"}});
    RunPage([&](CMyFormDlg& page) {
        VariableTable& globals = state.globals.MainTable();

        // A date's value pattern and display pattern.
        CMyEdit* date = ControlOf<CMyEdit>(page, 1);
        date->SetValue(u"20240105");
        EXPECT_EQ(date->GetWindowText(), CString(u"05/01/2024"));
        EXPECT_EQ(date->GetValue(), CString(u"20240105"));
        EXPECT_EQ(globals.GetValue(1), CString(u"20240105"));
        EXPECT_EQ(globals.GetFlag(1), kVariableText);

        // Default values reach the bound variables at load, numbers flagged as numbers.
        EXPECT_EQ(globals.GetValue(2), CString(u"42"));
        EXPECT_EQ(globals.GetFlag(2), kVariableNumber);
        // Global and local variables are separate tables: index 3 holds 42 here, from Input 2, and
        // abc in the globals, from Input 3.
        EXPECT_EQ(page.localVariables.GetValue(3), CString(u"42"));
        EXPECT_EQ(page.localVariables.GetFlag(3), kVariableNumber);
        EXPECT_EQ(globals.GetValue(3), CString(u"abc"));
        EXPECT_EQ(globals.GetFlag(3), kVariableText);

        // Every reading of a time stamp is a new one, also within one millisecond of a
        // clock that reports none.
        CMyEdit* stamp = ControlOf<CMyEdit>(page, 4);
        CString first;
        CString second;
        {
            // Declared before the scope object that uses it, so it is also destroyed after it.
            platform::VirtualClock clock;
            platform::ScopedClock scoped(clock);
            first = stamp->GetValue();
            second = stamp->GetValue();
        }
        EXPECT_EQ(first.Left(2), CString(u"S-"));
        EXPECT_EQ(first.GetLength(), 2 + 17);
        EXPECT_NE(first, second);
        // Reading has side effects: GetValue also rewrites the window text and variable 4. Another
        // reading before these checks would make both differ from the second one.
        EXPECT_EQ(stamp->GetWindowText(), second);
        EXPECT_EQ(globals.GetValue(4), second);

        EXPECT_EQ(ControlOf<CMyEdit>(page, 5)->GetWindowText(), CString(u"T042"));
        EXPECT_EQ(globals.GetValue(5), CString(u"T042"));

        // Read-only and hint; an LVAR index outside 0 to 99 writes nothing.
        CMyEdit* readOnly = ControlOf<CMyEdit>(page, 6);
        EXPECT_TRUE(readOnly->IsReadOnly());
        EXPECT_EQ(readOnly->GetStyle() & ui::WS_TABSTOP, 0u);
        EXPECT_EQ(readOnly->GetHintText(), CString(u"name"));
        // Read-only does not stop SetValue, and the unusable local index 150 does not keep the
        // global variable from being written.
        readOnly->SetValue(u"kept");
        EXPECT_EQ(globals.GetValue(6), CString(u"kept"));
        readOnly->SetReadOnly(false);
        EXPECT_NE(readOnly->GetStyle() & ui::WS_TABSTOP, 0u);

        // Typing writes the variables as it goes.
        CMyEdit* number = ControlOf<CMyEdit>(page, 7);
        TypeInto(*number, u"12");
        // Checked without leaving the Input first, so the write cannot come from the focus loss.
        EXPECT_EQ(globals.GetValue(7), CString(u"12"));
        EXPECT_EQ(globals.GetFlag(7), kVariableNumber);

        // The value outlives the window; a time stamp is drawn anew.
        number->DestroyControl();
        EXPECT_EQ(number->GetWindow(), nullptr);
        // With the window gone the control object still answers, from the value it keeps.
        EXPECT_EQ(number->GetValue(), CString(u"12"));
        ASSERT_EQ(number->CreateControl(page.GetSafeHwnd(), 1200), 1);
        EXPECT_EQ(number->GetWindowText(), CString(u"12"));
        stamp->DestroyControl();
        // Read while there is no window; the remade window must show this very stamp, not generate
        // another.
        const CString kept = stamp->GetValue();
        ASSERT_EQ(stamp->CreateControl(page.GetSafeHwnd(), 1201), 1);
        EXPECT_EQ(stamp->GetWindowText(), kept);
    });
}

}  // namespace
}  // namespace controls_test
