// A data-bound page on headless pages of fixture projects with the real SQLite: the
// entry selection of list-like controls by id (the page's own, then the Loopers'
// current items), the record statements built from the page's bound Inputs with values
// such as O'Neil, and the lookups and FIELD( names of the page's expressions. Lists,
// Combos, Checks and Radios are stood in for by a recording control class registered
// for their type codes.
#include "../pages/PageTestSupport.h"

#include "actions/ExecutionContext.h"
#include "actions/ReferenceAssignment.h"
#include "commands/database/TableCommands.h"
#include "controls/CMyListCtrl.h"
#include "controls/CMyLooper.h"
#include "controls/Controls.h"
#include "foundation/Conversions.h"
#include "pages/ControlContainer.h"
#include "pages/ControlFactory.h"
#include "pages/PageEntrySelection.h"
#include "pages/PageRefresh.h"
#include "platform/ui/MessageQueue.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace pages_test;
using testing_support::DataColumn;
using testing_support::FieldValues;
using testing_support::kInputControl;
using testing_support::kLabelControl;
using testing_support::kTableControl;

constexpr int kCheckType = 3;
constexpr int kRadioType = 4;
constexpr int kComboType = 6;
constexpr int kListType = 8;
constexpr int kLooperType = 13;
constexpr int kCloseFormCode = 23;

// What a stand-in was asked: its container, its id, and "select n" or "value v".
struct EntryRecord {
    // Compared by address and not owned. It tells the page's List 14 from the List 14 inside a
    // Looper item, which the id alone cannot do.
    const ControlContainer* container;
    int32_t id;
    CString what;
    bool operator==(const EntryRecord&) const = default;
};
std::vector<EntryRecord> g_entries;

// Records each request, so a test can see which control was reached and whether it was asked by
// position or by value.
class StandInEntryControl : public ControlBase {
public:
    void SelectEntry(int32_t position) override
    {
        // The position is logged as received, without any range check, so the test sees exactly
        // what the caller passed on.
        g_entries.push_back({container, id, u"select " + IntToString(position)});
    }
    void SetValue(const CString& newValue) override
    {
        // The base call keeps the control's own value handling working; the log entry is an
        // addition to it.
        ControlBase::SetValue(newValue);
        g_entries.push_back({container, id, u"value " + newValue});
    }
};

class DataBoundPageTest : public PageProjectTest {
protected:
    static void SetUpTestSuite()
    {
        PageProjectTest::SetUpTestSuite();
        RegisterControlClasses();
    }

    void SetUp() override
    {
        PageProjectTest::SetUp();
        for (int type : {kCheckType, kRadioType, kComboType, kListType})
            RegisterControlClass(type, [] { return std::make_unique<StandInEntryControl>(); });
        // Commands given this context report their errors in m_record, which the tests read after
        // each command.
        m_context.AttachRecords(&m_record, nullptr, nullptr);
    }

    void TearDown() override
    {
        for (int type : {kCheckType, kRadioType, kComboType, kListType})
            RegisterControlClass(type, {});
        RegisterControlClasses();
        g_entries.clear();
        state.dataDatabase = nullptr;
        m_data.Close();
        PageProjectTest::TearDown();
    }

    // Adds page 1 and its two after-open actions: the first runs `check`, the second closes the
    // page so that RunRoot can return. Tables and controls must be added to the project before
    // this call, since it opens the project and runs it.
    void RunPage(const std::function<void(CMyFormDlg&)>& check)
    {
        project.AddPage(1, u"Entry", true, {{u"PAGEVN", u"X13"}});
        project.AddAction(1, -2, u"X13", 1, kProbeCode, u"up");
        project.AddAction(1, -2, u"X13", 2, kCloseFormCode, u"");
        // Without this flag a page that never opened would pass, as none of the checks inside the
        // probe would have run.
        bool ran = false;
        Probe(u"up", [&](CMyFormDlg& page) {
            ran = true;
            check(page);
        });
        OpenProject();
        // The path and key come from the project. If opening fails, the assertion leaves RunPage
        // before the page is run.
        ASSERT_TRUE(m_data.Open(project.DataDevicePath(), project.DataKey(), kDatabaseBusyTimeoutMs, false));
        state.dataDatabase = &m_data;
        EXPECT_EQ(RunRoot(), 0);
        EXPECT_TRUE(ran);
    }

    // The arguments point at the fixture's context, so every command of a test shares one error
    // record.
    CommandArgs Args(const CString& parameters)
    {
        CommandArgs args;
        args.actionId = 5;
        args.parameters = parameters;
        args.context = &m_context;
        return args;
    }

    size_t CountProbes(const CString& name) const
    {
        // std::count gives a signed number; the cast lets it be compared with unsigned literals.
        return static_cast<size_t>(std::count(ProbesRun().begin(), ProbesRun().end(), name));
    }

    Database m_data;
    ErrorRecord m_record;
    ExecutionContext m_context;
};

TEST_F(DataBoundPageTest, EntriesAreSelectedByIdOnThePageAndInTheCurrentItem)
{
    // Three rows, so the Looper gets three items. Ordered by COD, position 2 is the row A2 in both
    // the Table and the Looper.
    project.AddDataTable(1, u"ART", {DataColumn{u"COD", 1, u"20", u"0", true}});
    for (const char16_t* code : {u"A1", u"A2", u"A3"})
        project.InsertDataRow(u"ART", {{u"COD", code}});
    project.AddControl(1, 13, kComboType, u"Town");
    project.AddControl(1, 14, kListType, u"Kind");
    project.AddControl(1, 15, kCheckType, u"Done");
    project.AddControl(1, 16, kRadioType, u"Answer");
    project.AddControl(1, 30, kLabelControl, u"Caption");
    project.AddControl(1, 10, kTableControl, u"Items",
                       {{u"PGDTOS", u"2"}, {u"PGDFVR", u"2.4"}, {u"PGDORB", u"COD"}, {u"PGDWDT", u"200"},
                        {u"PGDHGT", u"80"}, {u"PGDYPS", u"40"}});
    project.Insert(u"MFPTD", {{u"PTDIDC", u"10"}, {u"PTDPAR", u"0"}, {u"PTDORD", u"1"}, {u"PTDIDP", u"ART"},
                              {u"PTDSCI", u"COD"}, {u"PTDTXT", u"Code"}, {u"PTDWDT", u"80"}, {u"PTDVSB", u"1"},
                              {u"PTDIPT", u"1"}});
    // A Looper whose items hold a List 22 and a List with the page List's id 14.
    project.AddControl(1, 20, kLooperType, u"Loop",
                       {{u"PGDTOS", u"2"}, {u"PGDFVR", u"2.4"}, {u"PGDORB", u"COD"}, {u"PGDYPS", u"130"},
                        {u"PGDWDT", u"200"}, {u"PGDHGT", u"100"}, {u"PGDCWP", u"100"}, {u"PGDCHP", u"20"},
                        {u"PGDNCP", u"1"}, {u"PGDLOP", u"1"}, {u"PGDEVN", u"X6"}});
    project.AddControl(1, 21, kLabelControl, u"Code", {{u"PGDPID", u"20"}, {u"PGDWDT", u"40"}, {u"PGDHGT", u"18"}});
    project.AddControl(1, 22, kListType, u"ItemKind", {{u"PGDPID", u"20"}, {u"PGDXPS", u"50"}});
    // Same id as the page's List 14, but with the Looper as its parent, to show which of the two
    // is served.
    project.AddControl(1, 14, kListType, u"ItemTwin", {{u"PGDPID", u"20"}, {u"PGDXPS", u"80"}});
    project.Insert(u"MFPTD", {{u"PTDIDC", u"20"}, {u"PTDPAR", u"0"}, {u"PTDORD", u"1"}, {u"PTDIDP", u"ART"},
                              {u"PTDSCI", u"COD"}, {u"PTDTCT", u"CTRL(21)"}, {u"PTDTPR", u"0"}});
    // The probe bears the event's name, so counting it tells how often the Looper raised X6.
    project.AddAction(1, 20, u"X6", 1, kProbeCode, u"X6");
    RunPage([&](CMyFormDlg& page) {
        CmdRefreshPageControls(&page, Args(u"1"));
        auto* table = dynamic_cast<CMyListCtrl*>(page.Controls()->FindControlById(10));
        auto* looper = dynamic_cast<CMyLooper*>(page.Controls()->FindControlById(20));
        ASSERT_TRUE(table != nullptr && looper != nullptr);
        ASSERT_EQ(looper->GetItemCount(), 3);
        const ControlContainer* own = page.Controls();

        struct Case {
            const char16_t* id;
            const char16_t* operation;
            const char16_t* argument;
            bool result;
            std::vector<EntryRecord> entries;
        };
        // Operation 1 evaluates the argument and selects by value: "Madrid" in quotes arrives as
        // value Madrid, while an empty text becomes select 0. Operation 2 selects by position, and
        // -1 reaches no control. An unknown operation, a Label and a missing id do nothing yet
        // return true; only a Table or Looper asked by value returns false.
        const Case cases[] = {
            {u"14", u"1", u"\"Madrid\"", true, {{own, 14, u"value Madrid"}}},
            {u"13", u"1", u"\"\"", true, {{own, 13, u"select 0"}}},
            {u"13", u"2", u"2", true, {{own, 13, u"select 2"}}},
            {u"14", u"2", u"-1", true, {}},
            {u"15", u"2", u"1", true, {{own, 15, u"select 1"}}},
            {u"16", u"1", u"\"Yes\"", true, {{own, 16, u"value Yes"}}},
            {u"14", u"9", u"\"never evaluated\"", true, {}},
            {u"30", u"2", u"1", true, {}},
            {u"99", u"2", u"1", true, {}},
            {u"10", u"1", u"\"A2\"", false, {}},
            {u"20", u"1", u"\"A2\"", false, {}},
        };
        for (const Case& c : cases) {
            g_entries.clear();
            EXPECT_EQ(SelectControlEntryById(page, c.id, c.operation, c.argument, nullptr, &m_context), c.result)
                << CString(c.id).ToUtf8() << " " << CString(c.operation).ToUtf8();
            EXPECT_EQ(g_entries, c.entries) << CString(c.id).ToUtf8() << " " << CString(c.operation).ToUtf8();
        }
        // The refused selections by value moved nothing; -1 means no selection.
        EXPECT_EQ(table->GetSelectedRow(), -1);
        EXPECT_EQ(looper->GetCurrentIndex(), -1);

        // Positions of a Table and a Looper count from 1; 0 selects nothing.
        EXPECT_TRUE(SelectControlEntryById(page, u"10", u"2", u"2", nullptr, &m_context));
        // Position 2 is row index 1, since the control's own index counts from 0.
        EXPECT_EQ(table->GetSelectedRow(), 1);
        EXPECT_TRUE(SelectControlEntryById(page, u"10", u"2", u"0", nullptr, &m_context));
        EXPECT_EQ(table->GetSelectedRow(), -1);
        EXPECT_TRUE(SelectControlEntryById(page, u"20", u"2", u"2", nullptr, &m_context));
        EXPECT_EQ(looper->GetCurrentIndex(), 1);
        // Only the selection of position 2 raised X6; the refused one by value did not.
        EXPECT_EQ(CountProbes(u"X6"), 1u);

        // The current item is searched after the page; the page's List 14 is served first.
        g_entries.clear();
        // List 22 exists only inside the items, so it is found through the current item, index 1,
        // selected above.
        EXPECT_TRUE(SelectControlEntryById(page, u"22", u"2", u"3", nullptr, &m_context));
        EXPECT_TRUE(SelectControlEntryById(page, u"14", u"2", u"1", nullptr, &m_context));
        EXPECT_EQ(g_entries, (std::vector<EntryRecord>{{looper->GetItem(1), 22, u"select 3"}, {own, 14, u"select 1"}}));
        EXPECT_TRUE(SelectControlEntryById(page, u"20", u"2", u"0", nullptr, &m_context));
        EXPECT_EQ(looper->GetCurrentIndex(), -1);
        // Handles messages still queued by the selections while the page and its controls exist.
        ui::PumpMessages();
    });
}

TEST_F(DataBoundPageTest, RecordStatementsLookupsAndFieldNamesOfThePage)
{
    project.AddDataTable(1, u"CLI", {DataColumn{u"CODE", 1, u"10", u"0", true}, DataColumn{u"NAME"},
                                     DataColumn{u"QTY", 2}});
    project.AddControl(1, 50, kInputControl, u"Code", {{u"PGDTID", u"CLI"}, {u"PGDTFD", u"CODE"}, {u"PGDMND", u"1"}});
    // The table name is in lower case here; the statements below still count this Input as bound
    // to CLI.
    project.AddControl(1, 51, kInputControl, u"Name", {{u"PGDTID", u"cli"}, {u"PGDTFD", u"NAME"}, {u"PGDYPS", u"30"}});
    project.AddControl(1, 52, kInputControl, u"Qty",
                       {{u"PGDTID", u"CLI"}, {u"PGDTFD", u"QTY"}, {u"PGDIPT", u"2"}, {u"PGDYPS", u"60"}});
    // Names a table but no field, so its value must appear in no statement.
    project.AddControl(1, 53, kInputControl, u"Note", {{u"PGDTID", u"CLI"}, {u"PGDYPS", u"90"}});
    RunPage([&](CMyFormDlg& page) {
        ControlContainer& controls = *page.Controls();
        controls.SetControlValueById(50, u"C9");
        controls.SetControlValueById(51, u"O'Neil");
        controls.SetControlValueById(53, u"not bound");

        CString insert, values, update, key;
        // Starts at -1, which no correct count can be, so an output left unwritten shows.
        int32_t count = -1;
        int32_t keys = -1;
        ASSERT_TRUE(BuildTableRecordSql(page, Args(u""), u"", u"CLI", true, 1, true, &insert, &values, &update, &key,
                                        count, keys));
        // Both halves of the insert come without their closing parenthesis, which the caller has
        // to add. The apostrophe in O'Neil is doubled, and the empty Qty becomes an unquoted 0.
        EXPECT_EQ(insert, CString(u"Insert Into \"CLI\" (M_SYN, \"CODE\", \"NAME\", \"QTY\""));
        EXPECT_EQ(values, CString(u" Values('N', 'C9', 'O''Neil', 0"));
        EXPECT_EQ(update,
                  CString(u"Update \"CLI\" Set M_SYN = 'N', \"CODE\" = 'C9', \"NAME\" = 'O''Neil', \"QTY\" = 0"));
        EXPECT_EQ(key, CString(u" \"CODE\" = 'C9'"));
        // CODE, NAME and QTY are bound; CODE alone is a key and forms the condition.
        EXPECT_EQ(count, 3);
        EXPECT_EQ(keys, 1);

        CmdTableInsert(page, Args(u"TBL(CLI)"));
        EXPECT_EQ(m_record.code, 0) << m_record.message.ToUtf8();
        // The apostrophe would end the SQL text early if it were not doubled. Reading the row back
        // shows that the whole value was stored as data and that the table still exists.
        controls.SetControlValueById(51, u"x'); Drop Table CLI; --");
        controls.SetControlValueById(52, u"12");
        // The row is found by its key C9, which is unchanged since the insert.
        CmdTableUpdate(page, Args(u"TBL(CLI)"));
        EXPECT_EQ(m_record.code, 0) << m_record.message.ToUtf8();
        EXPECT_EQ(project.QueryData(u"Select CODE, NAME, QTY, M_SYN From CLI"),
                  (testing_support::Rows{{u"C9", u"x'); Drop Table CLI; --", u"12", u"N"}}));

        // The mandatory code is missing: nothing is written.
        controls.SetControlValueById(50, u"");
        CmdTableInsert(page, Args(u"TBL(CLI)"));
        EXPECT_EQ(m_record.code, -302);
        EXPECT_EQ(m_record.message,
                  CString(u"It is necessary to fill the control linked to the field CODE of the table CLI"));
        EXPECT_EQ(m_record.location, CString(u"1.15"));
        // The one row is that of the first insert.
        EXPECT_EQ(project.QueryData(u"Select Count(*) From CLI"), (testing_support::Rows{{u"1"}}));

        // LOOKUP( with a value holding apostrophes, and FIELD( joining its table.
        state.globals.MainTable().Set(1, u"x'); Drop Table CLI; --", true, 1);
        // The literal is split after each \x11 because a hex escape takes every hex digit that
        // follows; unsplit, the digits 201 would become part of the character.
        const CString lookup = u"LOOKUP(TBL(CLI)\x11" u"201COL(NAME)\x11" u"201=\x11" u"201VAR(1))";
        // The update left this text in NAME, so the lookup gives 1. O'Neil was overwritten by it
        // and gives 0 below.
        EXPECT_EQ(EvaluateTextField(page, lookup, &m_context), CString(u"1"));
        state.globals.MainTable().Set(1, u"O'Neil", true, 1);
        EXPECT_EQ(EvaluateTextField(page, lookup, &m_context), CString(u"0"));
        CString from = u"Select * From \"ART\"";
        const CString expanded = page.ExpandSqlReferences(u"FIELD(CLI,NAME) = VAR(1)", &from, true, false, u"",
                                                          &m_context);
        EXPECT_NE(expanded.Find(u"\"CLI\".\"NAME\""), -1) << expanded.ToUtf8();
        EXPECT_NE(expanded.Find(u"'O''Neil'"), -1) << expanded.ToUtf8();
        // The From text is changed in place: CLI was not in it, so FIELD( appended it after ART.
        EXPECT_EQ(from, CString(u"Select * From \"ART\", \"CLI\""));
    });
}

}  // namespace
