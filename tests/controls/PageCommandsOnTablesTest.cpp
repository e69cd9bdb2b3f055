// Page commands on a real Table filled from a data table: the sum of a column (the
// routine behind SUM(), the selected row and the row count (127, 128), the stop-filling
// request (432) and the resets (42, 2), which delete every row and empty the variables
// bound to the Table's columns.
#include "ControlTestSupport.h"

#include "actions/CommandTable.h"
#include "actions/ExecutionContext.h"
#include "controls/CMyListCtrl.h"
#include "pages/PageCommands.h"
#include "runtime/Database.h"

namespace controls_test {
namespace {

using testing_support::DataColumn;
using testing_support::kTableControl;

constexpr int kTableId = 10;

// Each test calls MakeProject first, registers its checks as probes, then lets RunRoot run the
// page. The checks therefore execute inside the page's own action sequence, while its controls
// exist.
class PageCommandsOnTablesTest : public ControlPageTest {
protected:
    void TearDown() override
    {
        // The context goes first because Run attached pointers into state to it. The database
        // pointer in state is cleared before the database closes, so state never points at a
        // closed one.
        context.reset();
        state.dataDatabase = nullptr;
        dataDatabase.Close();
        // The setting is static and would carry over into later tests, so it is put back here.
        CMyListCtrl::SetBackgroundYield(true);
        PageProjectTest::TearDown();
    }

    // A page with one Table over ART: COD (bound to VAR(1)) and QTY = row % 4 + 0.5.
    // After the page opened its actions are `afterOpen`, then the page closes.
    void MakeProject(int rows, const std::vector<std::pair<int, CString>>& afterOpen = {{kProbeCode, u"table"}})
    {
        project.AddPage(1, u"Stock", true, {{u"PAGEVN", u"X13"}});
        project.AddDataTable(1, u"ART", {DataColumn{u"COD", 1, u"20", u"0", true}, DataColumn{u"QTY", 3, u"10", u"2"}});
        // The zero-padded codes sort as text in row order, so ordering by COD gives the rows as
        // inserted: row 2 is A0002. QTY cycles through 0.5, 1.5, 2.5 and 3.5.
        for (int i = 0; i < rows; ++i)
            project.InsertDataRow(u"ART", {{u"COD", CString::Formatted(u"A%04d", i)},
                                           {u"QTY", CString::Formatted(u"%d.5", i % 4)}});
        project.AddControl(1, kTableId, kTableControl, u"Items",
                           {{u"PGDTOS", u"2"}, {u"PGDFVR", u"2.4"}, {u"PGDORB", u"COD"}, {u"PGDSHD", u"1"},
                            {u"PGDWDT", u"200"}, {u"PGDHGT", u"200"}});
        AddColumn(1, u"COD", u"1", {{u"PTDVAR", u"1"}});
        AddColumn(2, u"QTY", u"3", {});
        int order = 0;
        for (const auto& [code, parameter] : afterOpen)
            project.AddAction(1, -2, u"X13", ++order, code, parameter);
        // The closing action takes the next free order after those of `afterOpen`, so it runs last
        // and lets RunRoot return.
        project.AddAction(1, -2, u"X13", ++order, 23, u"");
        OpenProject();
        ASSERT_TRUE(dataDatabase.Open(project.DataDevicePath(), project.DataKey(), 1000, false));
        state.dataDatabase = &dataDatabase;
    }

    void AddColumn(int order, const CString& column, const CString& columnType, const testing_support::FieldValues& extra)
    {
        testing_support::FieldValues values = {{u"PTDIDC", CString::Formatted(u"%d", kTableId)},
                                               {u"PTDPAR", u"0"}, {u"PTDORD", CString::Formatted(u"%d", order)},
                                               {u"PTDIDP", u"ART"}, {u"PTDSCI", column}, {u"PTDTXT", column},
                                               {u"PTDWDT", u"80"}, {u"PTDVSB", u"1"}, {u"PTDIPT", columnType}};
        values.insert(values.end(), extra.begin(), extra.end());
        project.Insert(u"MFPTD", values);
    }

    // Runs one page command directly, outside the page's action list. The code must be one the
    // command table holds, since the entry is dereferenced at once.
    int32_t Run(CMyFormDlg& page, int code, const CString& parameters)
    {
        // Built on the first call and kept, so that successive commands of a test share one
        // context and its attached records.
        if (context == nullptr) {
            context = MakeExecutionContext(state.globals, CString());
            context->AttachRecords(&state.sharedError, &state.recordCount, &state.popupResult);
        }
        const CommandEntry* entry = FindCommandEntry(code);
        uint8_t ended = 0;
        return CallCommand(*entry, &page, CommandArgs{1, parameters, context.get()},
                           CommandCallFor(entry->rule, kPageControlId, &ended, nullptr));
    }

    // Needs MakeProject's default `afterOpen`, whose probe action carries the same name "table".
    // The check runs during RunRoot, so what it captures by reference is still alive.
    void WithTable(const std::function<void(CMyFormDlg&, CMyListCtrl&)>& check)
    {
        // An ASSERT inside the probe leaves only the lambda. This flag makes the test fail too
        // when the probe never fires.
        bool ran = false;
        Probe(u"table", [&](CMyFormDlg& page) {
            auto* table = dynamic_cast<CMyListCtrl*>(page.Controls()->FindControlByIdAndType(kTableId, kTableControl));
            ASSERT_NE(table, nullptr);
            ran = true;
            check(page, *table);
        });
        EXPECT_EQ(RunRoot(), 0);
        EXPECT_TRUE(ran);
    }

    CString Var(int index) { return state.globals.MainTable().GetValue(index); }

    Database dataDatabase;
    std::unique_ptr<ExecutionContext> context;
};

TEST_F(PageCommandsOnTablesTest, SumSelectionCountAndResets)
{
    MakeProject(10);
    WithTable([&](CMyFormDlg& page, CMyListCtrl& table) {
        // FillRows answers with an error text, so an empty string means success.
        ASSERT_EQ(table.FillRows(2), CString());
        ASSERT_EQ(table.GetRowCount(), 10);
        // 0.5 + 1.5 + 2.5 + 3.5 twice, then 0.5 + 1.5.
        EXPECT_DOUBLE_EQ(SumTableColumn(page, u"10", 2), 2 * 8.0 + 2.0);
        EXPECT_DOUBLE_EQ(SumTableColumn(page, u"11", 2), 0.0) << "no Table of that id";
        EXPECT_DOUBLE_EQ(SumTableColumn(page, u"10", 1), 0.0) << "codes are no numbers";

        // The parameters are two fields split by \x02: the control to ask and the variable that
        // takes the answer. The first literal is wrapped in CString so that + joins texts.
        Run(page, 128, CString(u"CTRL(10)") + u"\x02" + u"VAR(2)");
        EXPECT_EQ(Var(2), CString(u"10"));
        Run(page, 127, CString(u"CTRL(10)") + u"\x02" + u"VAR(3)");
        EXPECT_EQ(Var(3), CString(u"0")) << "no row selected";

        // The plane reset deletes the rows; the bound variable is emptied with them.
        state.globals.MainTable().Set(1, u"A0003", true, kVariableText);
        Run(page, 42, u"0");
        EXPECT_EQ(table.GetRowCount(), 0);
        EXPECT_EQ(Var(1), CString());
        // VAR(2) still holds 10 from the earlier count, so reading 0 shows that the command stored
        // a new value.
        Run(page, 128, CString(u"CTRL(10)") + u"\x02" + u"VAR(2)");
        EXPECT_EQ(Var(2), CString(u"0"));
        EXPECT_DOUBLE_EQ(SumTableColumn(page, u"10", 2), 0.0);

        // Filled again, then the page reset.
        ASSERT_EQ(table.FillRows(2), CString());
        // Ten rows again: the reset emptied the control, not the rows stored in ART.
        EXPECT_EQ(table.GetRowCount(), 10);
        Run(page, 2, u"");
        EXPECT_EQ(table.GetRowCount(), 0);
    });
}

// The page's selected-index command used to find no selection interface on the Table
// and stored 0 whatever row the user had picked.
TEST_F(PageCommandsOnTablesTest, SelectedIndexIsTheRowTheUserPicked)
{
    const CString selectedInto3 = CString(u"CTRL(10)") + u"\x02" + u"VAR(3)";
    const CString selectedInto4 = CString(u"CTRL(10)") + u"\x02" + u"VAR(4)";
    // The two 127 commands run here as actions of the page, each right after the probe that moves
    // the selection.
    MakeProject(10, {{kProbeCode, u"tap row 3"}, {127, selectedInto3}, {kProbeCode, u"two down"}, {127, selectedInto4}});
    auto table = [](CMyFormDlg& page) {
        return dynamic_cast<CMyListCtrl*>(page.Controls()->FindControlByIdAndType(kTableId, kTableControl));
    };
    Probe(u"tap row 3", [&](CMyFormDlg& page) {
        CMyListCtrl* rows = table(page);
        ASSERT_NE(rows, nullptr);
        ASSERT_EQ(rows->FillRows(2), CString());
        ui::RECT row;
        // LVM_GETITEMRECT reads from `left` which rectangle is wanted, then overwrites the
        // structure with the result. The item index 2 counts from zero, so this is the third row.
        row.left = ui::LVIR_BOUNDS;
        rows->SendMessage(ui::LVM_GETITEMRECT, 2, reinterpret_cast<ui::LPARAM>(&row));
        ui::POINT point{row.left + 5, (row.top + row.bottom) / 2};
        // The rectangle is in the Table's client coordinates, while the tap is given a screen
        // position.
        ui::ClientToScreen(rows->GetSafeHwnd(), &point);
        ui::TapAt(point);
        // Handles the queued input before the probe returns, so the 127 action that follows sees
        // the new selection.
        ui::PumpMessages();
    });
    Probe(u"two down", [&](CMyFormDlg&) {
        ui::PressKey(ui::VK_DOWN);
        ui::PressKey(ui::VK_DOWN);
        ui::PumpMessages();
    });
    EXPECT_EQ(RunRoot(), 0);
    // The stored index counts from one: item 2 gives 3, and two steps down give 5.
    EXPECT_EQ(Var(3), CString(u"3")) << "the tapped third row";
    EXPECT_EQ(state.globals.MainTable().GetFlag(3), kVariableNumber);
    EXPECT_EQ(Var(4), CString(u"5")) << "two rows further down by the keys";
}

TEST_F(PageCommandsOnTablesTest, StopFillingEndsABackgroundFillEarly)
{
    // At about a millisecond a row, 1500 rows keep the fill busy for some 1.5 seconds, long enough
    // for the stop request to arrive midway.
    MakeProject(1500);
    WithTable([&](CMyFormDlg& page, CMyListCtrl& table) {
        CMyListCtrl::SetBackgroundYield(true);  // a row a millisecond: the fill is still running
        ASSERT_EQ(table.FillRows(1), CString());
        Run(page, 432, u"CTRL(10)");
        const int32_t rows = table.GetRowCount();  // waits for the fill to end
        // Only an upper bound is checked, because how many rows got in before the stop depends on
        // timing.
        EXPECT_LT(rows, 1500);
        EXPECT_FALSE(table.IsFilling());
    });
}

}  // namespace
}  // namespace controls_test
