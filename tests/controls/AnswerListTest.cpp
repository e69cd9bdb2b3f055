// Answer lists with the real SQLite: the items of a Combo (and a List) from the fixed
// answers of MFPGR, from a table of the data database or from an SQL text, in the order
// the fixed-answers mode asks; the SQL that table mode writes; values from outside the
// designer's text that cannot change what the SQL does; and the failures, which leave
// the control without items and say why.
#include "ListControlsSupport.h"

#include "actions/ExecutionContext.h"
#include "runtime/AppState.h"

namespace controls_test {
namespace {

using Items = std::vector<CString>;

// Fills answer controls on a running page and compares the items, the values and the error text
// they end up with. SetUp prepares page 1 and the COLORS table; each test that needs controls adds
// them before RunPage, since the page is built from the project, and then works on the live
// controls in the callback. FillItems returns an empty text on success and a message on failure.
// Filter, order and SQL expressions read VAR(1) at the moment of the fill, so tests set that
// variable first.
class AnswerListTest : public ListControlsTest {
protected:
    void SetUp() override
    {
        // The base class sets up the project that the next two calls write to. The tests rely on
        // COLORS holding Red, Green and Blue with the codes 1, 2 and 3.
        ListControlsTest::SetUp();
        project.AddPage(1, u"Answers", true, {{u"PAGEVN", u"X13"}});
        AddColours();
    }
};

TEST_F(AnswerListTest, FixedAnswersAndQueryRowsComeInTheOrderTheModeAsks)
{
    struct Case {
        int id;
        FieldValues columns;
        Items texts;
        Items values;
        const char* what;
    };
    const FieldValues table{{u"PGDTOS", u"2"}, {u"PGDCTB", u"COLORS"}, {u"PGDCCL", u"NAME"}, {u"PGDSFD", u"CODE"},
                            {u"PGDFVR", u"2.4"}, {u"PGDORB", u"CODE"}};
    // Takes the base by value, so the shared table fields stay unchanged from case to case.
    auto with = [](FieldValues base, const FieldValues& more) {
        base.insert(base.end(), more.begin(), more.end());
        return base;
    };
    // PGDOPT picks the place of the fixed answers: 2 puts them first, 3 last, 0 leaves them out.
    // Cases 5 and 6 differ when there is no value column: table mode repeats the text as the
    // value, an SQL text leaves the value empty. Case 9 has no PGDFVR, so its filter is an
    // expression; with VAR(1) = Green it becomes NAME <> 'Green' and keeps Red and Blue.
    const std::vector<Case> cases = {
        {1, with(table, {{u"PGDOPT", u"2"}}), {u"A", u"B", u"Red", u"Green", u"Blue"},
         {u"a", u"b", u"1", u"2", u"3"}, "fixed answers first"},
        {2, with(table, {{u"PGDOPT", u"3"}}), {u"Red", u"Green", u"Blue", u"A", u"B"},
         {u"1", u"2", u"3", u"a", u"b"}, "fixed answers last"},
        {3, with(table, {{u"PGDOPT", u"0"}}), {u"Red", u"Green", u"Blue"}, {u"1", u"2", u"3"}, "no fixed answers"},
        {4, {{u"PGDOPT", u"2"}, {u"PGDTOS", u"1"}}, {u"A", u"B"}, {u"a", u"b"}, "fixed answers only"},
        {5, {{u"PGDTOS", u"2"}, {u"PGDCTB", u"COLORS"}, {u"PGDCCL", u"NAME"}, {u"PGDFVR", u"2.4"},
             {u"PGDORB", u"CODE"}},
         {u"Red", u"Green", u"Blue"}, {u"Red", u"Green", u"Blue"}, "no value field: the text is the value"},
        {6, {{u"PGDTOS", u"3"}, {u"PGDSQA", Text(u"Select NAME From COLORS Order By CODE")}},
         {u"Red", u"Green", u"Blue"}, {u"", u"", u""}, "one column: empty values"},
        {7, {{u"PGDTOS", u"3"}, {u"PGDSQA", Text(u"Select NAME, CODE From COLORS Where CODE > '1' Order By NAME")}},
         {u"Blue", u"Green"}, {u"3", u"2"}, "an SQL text"},
        {8, {{u"PGDTOS", u"2"}, {u"PGDCTB", u"COLORS"}, {u"PGDCCL", u"NAME"}, {u"PGDSFD", u"CODE"},
             {u"PGDFVR", u"2.4"}, {u"PGDFLT", u"  order by NAME"}},
         {u"Blue", u"Green", u"Red"}, {u"3", u"2", u"1"}, "an order by in the filter"},
        {9, {{u"PGDTOS", u"2"}, {u"PGDCTB", u"COLORS"}, {u"PGDCCL", u"NAME"}, {u"PGDSFD", u"CODE"},
             {u"PGDFLT", Concatenation({Text(u"NAME <> '"), u"VAR(1)", Text(u"'")})}, {u"PGDORB", Text(u"CODE")}},
         {u"Red", u"Blue"}, {u"1", u"3"}, "a filter expression"},
    };
    for (const Case& c : cases) {
        FieldValues columns = c.columns;
        // Spreads the controls down the page: case 1 lies at 30, case 9 at 230.
        columns.emplace_back(u"PGDYPS", IntToString(5 + 25 * c.id));
        project.AddControl(1, c.id, kComboControl, u"C" + IntToString(c.id), columns);
        // Each control gets the fixed answers, even where the mode must not show them. Cases 3 and
        // 5 to 9 thus prove that they are left out, not just that none exist.
        AddAnswers(c.id, {{u"a", u"A"}, {u"b", u"B"}});
    }
    RunPage([&](CMyFormDlg& page) {
        // Set before the loop because case 9 reads the variable while it is being filled.
        state.globals.MainTable().Set(1, u"Green", true, kVariableText);
        for (const Case& c : cases) {
            CMyCombo* combo = ControlOf<CMyCombo>(page, c.id);
            ASSERT_NE(combo, nullptr) << c.what;
            EXPECT_EQ(combo->FillItems(), CString()) << c.what;
            EXPECT_EQ(ShownTexts(combo->Items()), c.texts) << c.what;
            EXPECT_EQ(combo->Items().Values(), c.values) << c.what;
            EXPECT_EQ(combo->GetCurSel(), -1) << "no selection after a fill: " << c.what;
        }
    });
}

// Compares the composed SQL character by character, spaces included. The flags true, false give
// names in double quotes; false, true give bare names and add (nolock), and the last argument is
// put in front of the table name.
TEST_F(AnswerListTest, TableModeWritesNamesAsTheDataSourceAsks)
{
    RunPage([&](CMyFormDlg& page) {
        AnswerSource source;
        source.table = u"COLORS";
        source.displayColumn = u"NAME";
        source.valueField = u"CODE";
        source.filterFormat = u"2.4";
        // With format 2.4 the filter is tested for a leading ORDER BY, even after blanks and in
        // lower case. It then follows the table name with no Where in front. The filter is written
        // again piece by piece, hence the doubled spaces in the result.
        source.filter = u"  order by NAME";
        EXPECT_EQ(ComposeAnswerTableSql(page, source, nullptr, true, false, CString()),
                  CString(u"Select \"NAME\", \"CODE\" From \"COLORS\" order  by  NAME "));
        // An ordinary condition gets its Where, and the separate order follows as Order By.
        source.filter = u"CODE = '2'";
        source.order = u"NAME";
        EXPECT_EQ(ComposeAnswerTableSql(page, source, nullptr, false, true, u"dbo."),
                  CString(u"Select NAME, CODE From dbo.COLORS (nolock) Where CODE  =  '2'  Order By NAME "));
        // Another format: the filter is an expression and never tested for ORDER BY.
        source.filterFormat.Empty();
        source.filter = Text(u"order by NAME");
        source.order.Empty();
        // Without a value field the Select has just one column. The display column '' stays as it
        // is, although names are quoted in this call.
        source.valueField.Empty();
        source.displayColumn = u"''";
        EXPECT_EQ(ComposeAnswerTableSql(page, source, nullptr, true, false, CString()),
                  CString(u"Select '' From \"COLORS\" Where order by NAME"));
    });
}

TEST_F(AnswerListTest, ValuesFromOutsideTheDesignersTextCannotChangeTheSql)
{
    struct Case {
        int id;
        FieldValues columns;
        CString variable;
        Items texts;
        const char* what;
    };
    // The variable's value lands between quotation marks that belong to the designer's text.
    // Pasted in unchanged, x' Or '1'='1 would make the condition true for all three rows; the case
    // expects none.
    const CString quotedText = Concatenation(
        {Text(u"Select NAME, CODE From COLORS Where NAME = '"), u"VAR(1)", Text(u"' Order By CODE")});
    // Here no quotation marks surround the value. The number 2 goes in bare and finds Green, while
    // "2; Delete From COLORS" becomes one quoted text that equals no code.
    const CString bareValue =
        Concatenation({Text(u"Select NAME, CODE From COLORS Where CODE = "), u"VAR(1)", Text(u" Order By CODE")});
    const CString order = Concatenation({Text(u""), u"VAR(1)"});
    // An empty list of texts still goes with a fill that reports no error. In case 6 the order is
    // dropped and not reported, so the rows come as Red, Green, Blue.
    const std::vector<Case> cases = {
        {1, {{u"PGDTOS", u"3"}, {u"PGDSQA", quotedText}}, u"Green", {u"Green"}, "inside a quoted text"},
        {2, {{u"PGDTOS", u"3"}, {u"PGDSQA", quotedText}}, u"x' Or '1'='1", {}, "a quote cannot end the text"},
        {3, {{u"PGDTOS", u"3"}, {u"PGDSQA", bareValue}}, u"2", {u"Green"}, "a number stands bare"},
        {4, {{u"PGDTOS", u"3"}, {u"PGDSQA", bareValue}}, u"2; Delete From COLORS", {},
         "a piece that could add a statement is a quoted text"},
        {5, {{u"PGDTOS", u"2"}, {u"PGDCTB", u"COLORS"}, {u"PGDCCL", u"NAME"}, {u"PGDORB", order}}, u"NAME",
         {u"Blue", u"Green", u"Red"}, "an order by a name"},
        {6, {{u"PGDTOS", u"2"}, {u"PGDCTB", u"COLORS"}, {u"PGDCCL", u"NAME"}, {u"PGDORB", order}},
         u"(Select 1); Drop Table COLORS", {u"Red", u"Green", u"Blue"}, "an order that is no list of names"},
    };
    for (const Case& c : cases)
        project.AddControl(1, c.id, kComboControl, u"C" + IntToString(c.id), c.columns);
    RunPage([&](CMyFormDlg& page) {
        for (const Case& c : cases) {
            // The cases share VAR(1), so it is set again right before each fill.
            state.globals.MainTable().Set(1, c.variable, true, kVariableText);
            CMyCombo* combo = ControlOf<CMyCombo>(page, c.id);
            EXPECT_EQ(combo->FillItems(), CString()) << c.what;
            EXPECT_EQ(ShownTexts(combo->Items()), c.texts) << c.what;
        }
    });
    // Asked after the page has run: three rows left show that neither the Delete nor the Drop
    // Table took effect.
    EXPECT_EQ(project.QueryData(u"Select Count(*) From COLORS"), testing_support::Rows{{u"3"}});
}

TEST_F(AnswerListTest, FailuresLeaveTheControlEmptyAndSayWhy)
{
    // PGDOPT 2 asks for the fixed answers ahead of the table's rows. A count of 0 after the failed
    // query therefore shows that the answer A is not left behind on its own.
    project.AddControl(1, 1, kComboControl, u"BadTable",
                       {{u"PGDTOS", u"2"}, {u"PGDCTB", u"NOPE"}, {u"PGDCCL", u"NAME"}, {u"PGDOPT", u"2"}});
    AddAnswers(1, {{u"a", u"A"}});
    project.AddControl(1, 2, kListControl, u"BadSql",
                       {{u"PGDTOS", u"3"}, {u"PGDSQA", Text(u"Select Nothing From Nowhere")}, {u"PGDYPS", u"60"}});
    // Where 0 is valid SQL that matches no row, which sets an empty result apart from a failure:
    // no message, no items.
    project.AddControl(1, 3, kComboControl, u"Empty",
                       {{u"PGDTOS", u"3"}, {u"PGDSQA", Text(u"Select NAME, CODE From COLORS Where 0")},
                        {u"PGDIPT", u"2"}, {u"PGDYPS", u"120"}});
    RunPage([&](CMyFormDlg& page) {
        CMyCombo* combo = ControlOf<CMyCombo>(page, 1);
        const CString error = combo->FillItems();
        EXPECT_FALSE(error.IsEmpty());
        EXPECT_EQ(combo->GetItemCount(), 0) << "not even the fixed answers";
        EXPECT_EQ(combo->GetCount(), 0);

        CMyListBox* list = ControlOf<CMyListBox>(page, 2);
        // Only the first 28 characters are compared, the fixed line with its line break; the text
        // after it is left open. A List uses the same words as a Combo.
        EXPECT_EQ(list->FillItems().Left(28), CString(u"Error filling a combo box!\r\n"));
        EXPECT_EQ(list->GetItemCount(), 0);

        CMyCombo* empty = ControlOf<CMyCombo>(page, 3);
        EXPECT_EQ(empty->FillItems(), CString());
        EXPECT_EQ(empty->GetItemCount(), 0);
        EXPECT_EQ(empty->GetValue(), CString(u"0")) << "a numeric control without items reads 0";
    });
}

TEST_F(AnswerListTest, AFailedReadOfTheFixedAnswersIsReported)
{
    project.AddControl(1, 1, kComboControl, u"C", {{u"PGDOPT", u"3"}, {u"PGDTOS", u"1"}});
    // Dropped after the control is added and before the page runs, so the read of the fixed
    // answers is what fails. PGDTOS 1 means there is no other source of items.
    project.QueryProject(u"Drop Table MFPGR");
    RunPage([&](CMyFormDlg& page) {
        CMyCombo* combo = ControlOf<CMyCombo>(page, 1);
        const CString error = combo->FillItems();
        EXPECT_EQ(error.Left(50), CString(u"Error reading possible answers from the Data Base!")) << error;
        EXPECT_EQ(combo->GetItemCount(), 0);
    });
}

// Follows one stored value through a refill and through a change of window.
TEST_F(AnswerListTest, ARefillKeepsTheStoredValueForTheNextWindow)
{
    project.AddControl(1, 1, kComboControl, u"C",
                       {{u"PGDTOS", u"2"}, {u"PGDCTB", u"COLORS"}, {u"PGDCCL", u"NAME"}, {u"PGDSFD", u"CODE"},
                        {u"PGDFVR", u"2.4"}, {u"PGDORB", u"CODE"}});
    RunPage([&](CMyFormDlg& page) {
        CMyCombo* combo = ControlOf<CMyCombo>(page, 1);
        EXPECT_EQ(combo->GetItemCount(), 0) << "an SQL source waits for a refresh";
        ASSERT_EQ(combo->FillItems(), CString());
        combo->SetValue(u"3");
        EXPECT_EQ(combo->GetText(), CString(u"Blue"));
        // The refill clears the selection but not the value member. Nothing is selected again
        // until SetValue is called with the stored 3.
        ASSERT_EQ(combo->FillItems(), CString());
        EXPECT_EQ(combo->GetCurSel(), -1);
        EXPECT_EQ(combo->value, CString(u"3")) << "the stored value stays";
        combo->SetValue(combo->value);
        EXPECT_EQ(combo->GetText(), CString(u"Blue"));
        // Parent and id are read while the window still exists, because the new window below needs
        // both.
        const ui::HWND parent = ui::GetParent(combo->GetSafeHwnd());
        const int32_t id = combo->GetWindowId();
        combo->DestroyControl();
        // Filled without a window: the texts are kept for the next one.
        ASSERT_EQ(combo->FillItems(), CString());
        EXPECT_EQ(combo->GetItemCount(), 3);
        // The new window takes over the three items filled without one and selects by the stored
        // value, so Blue shows with no further SetValue.
        ASSERT_TRUE(combo->CreateControl(parent, id));
        EXPECT_EQ(combo->GetText(), CString(u"Blue"));
    });
}

}  // namespace
}  // namespace controls_test
