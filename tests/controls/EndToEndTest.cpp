// A data-entry page end to end on a fixture project: the user types into Inputs and
// taps Buttons, the Buttons' actions run the statement builder against the data
// database, and the error record (read back as ERRORCODE and ERRORMSG by the actions
// that follow) tells how each statement went. Values typed by the user reach SQL only
// as numbers or quoted texts: a condition typed or pasted into a key Input changes no row.
#include "ControlTestSupport.h"

#include "actions/CommandTable.h"
#include "actions/Executor.h"
#include "commands/database/DatabaseCommands.h"
#include "controls/CMyButton.h"
#include "controls/CMyEdit.h"
#include "controls/CMyListCtrl.h"
#include "expressions/EvaluateExpression.h"
#include "platform/ui/Display.h"

namespace controls_test {
namespace {

using testing_support::DataColumn;
using testing_support::kButtonControl;
using testing_support::kInputControl;
using testing_support::kTableControl;

constexpr const char16_t* kField = u"\x02";

// The statement builder's parameter: insert (kind 1), update (2, with a filter) or
// delete (4) on a table with column items (column, value type, expression).
struct ColumnItem {
    const char16_t* column;
    const char16_t* type;
    const char16_t* expression;
};

CString Items(const std::vector<ColumnItem>& items)
{
    CString text;
    for (const ColumnItem& item : items) {
        if (!text.IsEmpty())
            text += kItem;
        text += CString(u"COL(") + item.column + u")" + kPart + item.type + kPart + kPart + item.expression;
    }
    return text;
}

CString Insert(const CString& table, const std::vector<ColumnItem>& items)
{
    return CString(u"") + kField + u"1" + kField + u"TBL(" + table + u")" + kField + Items(items) + kField + u"0";
}

// A delete whose filter is an SQL text with references.
CString Delete(const CString& table, const CString& filter)
{
    return CString(u"2.4") + kField + u"4" + kField + u"TBL(" + table + u")" + kField + filter;
}

// What each "report" action saw of the error record.
struct ErrorSeen {
    CString code;
    CString message;
};
std::vector<ErrorSeen> g_errors;
// The checks that the page's after-open action runs.
std::function<void(CMyFormDlg&)> g_run;

// The command table's binding, with the probe code standing for two test actions: "run"
// runs the test's checks, "report" reads the run's error record through the expression
// evaluator as a project would.
int32_t EndToEndCaller(const CommandEntry& entry, CMyFormDlg* page, CommandArgs args, const CommandCall& call)
{
    if (entry.code != kProbeCode)
        return CallCommand(entry, page, std::move(args), call);
    if (page != nullptr && args.parameters == u"report")
        g_errors.push_back({EvaluateExpression(*page, u"ERRORCODE", args.context, 1, 1),
                            EvaluateExpression(*page, u"ERRORMSG", args.context, 1, 1)});
    if (page != nullptr && args.parameters == u"run" && g_run)
        g_run(*page);
    return 0;
}

class EndToEndTest : public ControlPageTest {
protected:
    static void SetUpTestSuite()
    {
        ControlPageTest::SetUpTestSuite();
        InstallDatabaseCommandHooks();
    }
    void SetUp() override
    {
        ControlPageTest::SetUp();
        g_errors.clear();
    }
    void TearDown() override
    {
        g_run = nullptr;
        state.dataDatabase = nullptr;
        data.Close();
        ControlPageTest::TearDown();
    }
    Database data;
};

TEST_F(EndToEndTest, TypedValuesBecomeANewRowAndFailuresLeaveTheErrorRecord)
{
    project.AddDataTable(1, u"Items", {{u"Code", 1, u"10", u"0", true}, {u"Qty", 2, u"8"}});
    project.InsertDataRow(u"Items", {{u"Code", u"OLD"}, {u"Qty", u"1"}});
    project.AddPage(1, u"Entry", true, {{u"PAGEVN", u"X13"}});
    project.AddControl(1, 1, kInputControl, u"Code", {{u"PGDIPT", u"1"}, {u"PGDYPS", u"10"}});
    project.AddControl(1, 2, kInputControl, u"Qty", {{u"PGDIPT", u"2"}, {u"PGDYPS", u"40"}});
    project.AddControl(1, 3, kButtonControl, u"Save", {{u"PGDTXT", u"Save"}, {u"PGDEVN", u"X1"}, {u"PGDYPS", u"70"}});
    project.AddControl(1, 4, kButtonControl, u"Broken", {{u"PGDTXT", u"Broken"}, {u"PGDEVN", u"X1"}, {u"PGDYPS", u"100"}});
    project.AddControl(1, 5, kInputControl, u"Key", {{u"PGDIPT", u"2"}, {u"PGDYPS", u"130"}});
    project.AddControl(1, 6, kButtonControl, u"Remove", {{u"PGDTXT", u"Remove"}, {u"PGDEVN", u"X1"}, {u"PGDYPS", u"160"}});
    // The Table lists Items by code: columns from MFPTD, rows from the data database.
    project.AddControl(1, 7, kTableControl, u"List",
                       {{u"PGDTOS", u"2"}, {u"PGDFVR", u"2.4"}, {u"PGDORB", u"Code"}, {u"PGDSHD", u"1"},
                        {u"PGDXPS", u"120"}, {u"PGDWDT", u"115"}, {u"PGDHGT", u"150"}});
    int order = 0;
    for (const char16_t* column : {u"Code", u"Qty"})
        project.Insert(u"MFPTD", {{u"PTDIDC", u"7"}, {u"PTDPAR", u"0"}, {u"PTDORD", IntToString(++order)},
                                  {u"PTDIDP", u"Items"}, {u"PTDSCI", column}, {u"PTDTXT", column},
                                  {u"PTDWDT", u"50"}, {u"PTDVSB", u"1"}, {u"PTDIPT", order == 1 ? u"1" : u"2"}});
    project.AddAction(1, 3, u"X1", 1, 22, Insert(u"Items", {{u"Code", u"1", u"CTRL(1)"}, {u"Qty", u"2", u"CTRL(2)"}}));
    project.AddAction(1, 3, u"X1", 2, kProbeCode, u"report");
    project.AddAction(1, 4, u"X1", 1, 22, Insert(u"Items", {{u"NoSuchColumn", u"1", u"CTRL(1)"}}));
    project.AddAction(1, 4, u"X1", 2, kProbeCode, u"report");
    project.AddAction(1, 6, u"X1", 1, 22, Delete(u"Items", u"Qty = CTRL(5)"));
    project.AddAction(1, 6, u"X1", 2, kProbeCode, u"report");
    project.AddAction(1, -2, u"X13", 1, kProbeCode, u"run");
    project.AddAction(1, -2, u"X13", 2, 23, u"");
    OpenProject();
    ASSERT_TRUE(data.Open(project.DataDevicePath(), project.DataKey(), kDatabaseBusyTimeoutMs, false));
    state.dataDatabase = &data;
    SetCommandCaller(EndToEndCaller);

    const auto rows = [&] { return project.QueryData(u"Select Code, Qty, M_SYN From Items Order By Code"); };
    const testing_support::Rows before{{u"OLD", u"1", u"Y"}};
    const testing_support::Rows after{{u"A-7", u"12", u"N"}, {u"OLD", u"1", u"Y"}};
    bool ran = false;
    g_run = [&](CMyFormDlg& page) {
        ran = true;
        // The page's action environment does not carry the data side of the application
        // state yet (data database, data-source host, project flags): handed in here.
        ActionEnvironment& environment = page.Environment();
        environment.dataDatabase = state.dataDatabase;
        environment.dataSources = &state;
        environment.projectFlags = &state.flags;
        CMyEdit* code = ControlOf<CMyEdit>(page, 1);
        CMyEdit* quantity = ControlOf<CMyEdit>(page, 2);
        CMyEdit* key = ControlOf<CMyEdit>(page, 5);
        ASSERT_TRUE(code != nullptr && quantity != nullptr && key != nullptr);
        TypeInto(*code, u"A-7");
        TypeInto(*quantity, u"1x2");  // the letter is dropped as typed
        EXPECT_EQ(quantity->GetWindowText(), CString(u"12"));
        CMyListCtrl* list = ControlOf<CMyListCtrl>(page, 7);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->FillRows(kFillInlineQuiet), CString());
        EXPECT_EQ(list->GetRowCount(), 1);
        TapWindow(*ControlOf<CMyButton>(page, 3));
        EXPECT_EQ(rows(), after);
        // The Table shows the new row once refreshed.
        EXPECT_EQ(list->FillRows(kFillInlineQuiet), CString());
        ASSERT_EQ(list->GetRowCount(), 2);
        EXPECT_EQ(list->GetCellText(0, 0), CString(u"A-7"));
        EXPECT_EQ(list->GetCellText(0, 1), CString(u"12"));
        page.UpdateWindow();
        EXPECT_TRUE(ui::SaveScreenshot(TestOutputPath("entry-page.png")));

        // A statement that cannot run: the record tells, the table stays as it was.
        TapWindow(*ControlOf<CMyButton>(page, 4));
        EXPECT_EQ(rows(), after);

        // A condition in a numeric key Input: typed, it loses its letters and blanks;
        // pasted, it stays text and goes into the SQL between quotes, matching nothing.
        TypeInto(*key, u"0 Or 1=1");
        EXPECT_EQ(key->GetWindowText(), CString(u"011"));
        key->SetSel(0, -1);
        key->ReplaceSel(u"0 Or 1=1");
        ui::PumpMessages();
        EXPECT_EQ(key->GetWindowText(), CString(u"0 Or 1=1"));
        TapWindow(*ControlOf<CMyButton>(page, 6));
        EXPECT_EQ(rows(), after) << "no row removed";
    };
    EXPECT_EQ(RunRoot(), 0);
    EXPECT_TRUE(ran);
    ASSERT_EQ(g_errors.size(), 3u);
    EXPECT_EQ(g_errors[0].code, CString(u"0"));
    EXPECT_EQ(g_errors[0].message, CString());
    EXPECT_EQ(g_errors[1].code, CString(u"-103"));
    EXPECT_EQ(g_errors[1].message.Left(31), CString(u"Error executing an SQL query!\r\n"));
    EXPECT_NE(g_errors[1].message.Find(u"NoSuchColumn"), -1) << g_errors[1].message;
    EXPECT_EQ(g_errors[2].code, CString(u"0")) << "the delete ran and matched nothing";
    (void)before;
}

}  // namespace
}  // namespace controls_test
