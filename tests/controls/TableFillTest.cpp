// The Table filled from SQL on headless pages of fixture projects: the columns from
// MFPTD, the statement from the binding, the paging of local statements, background
// fills with their stop, restart and generations, the totals rows, and a Table that is
// destroyed while its worker still reads.
#include "ControlTestSupport.h"

#include "controls/CMyListCtrl.h"
#include "controls/Controls.h"
#include "pages/ControlContainer.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "runtime/Query.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

using namespace pages_test;
using testing_support::DataColumn;
using testing_support::kTableControl;

constexpr int kTableId = 10;

class TableFillTest : public controls_test::DataControlPageTest {
protected:
    void TearDown() override
    {
        CMyListCtrl::SetBackgroundYield(true);
        DataControlPageTest::TearDown();
    }

    // A page with one Table over ART (COD text, QTY number summed when `totals`).
    void MakeProject(int rows, const testing_support::FieldValues& table = {}, bool totals = false,
                     const testing_support::FieldValues& codeColumn = {},
                     const testing_support::FieldValues& quantityColumn = {})
    {
        project.AddPage(1, u"Stock", true, {{u"PAGEVN", u"X13"}});
        project.AddDataTable(1, u"ART", {DataColumn{u"COD", 1, u"20", u"0", true}, DataColumn{u"QTY", 2}});
        for (int i = 0; i < rows; ++i)
            project.InsertDataRow(u"ART", {{u"COD", CString::Formatted(u"A%04d", i)},
                                           {u"QTY", CString::Formatted(u"%d", i % 7)}});
        testing_support::FieldValues control = table;
        for (const auto& [name, value] : testing_support::FieldValues{{u"PGDTOS", u"2"}, {u"PGDFVR", u"2.4"},
                                                                      {u"PGDORB", u"COD"}, {u"PGDSHD", u"1"},
                                                                      {u"PGDWDT", u"200"}, {u"PGDHGT", u"200"}}) {
            if (std::none_of(table.begin(), table.end(), [&](const auto& field) { return field.first == name; }))
                control.emplace_back(name, value);
        }
        project.AddControl(1, kTableId, kTableControl, u"Items", control);
        AddColumn(1, u"COD", u"Code", u"1", u"0", codeColumn);
        AddColumn(2, u"QTY", u"Qty", u"2", totals ? u"2" : u"0", quantityColumn);
        project.AddAction(1, -2, u"X13", 1, kProbeCode, u"table");
        project.AddAction(1, -2, u"X13", 2, 23, u"");
        OpenProject();
        OpenDataDatabase();
    }

    void AddColumn(int order, const CString& column, const CString& title, const CString& columnType,
                   const CString& calculation, const testing_support::FieldValues& extra)
    {
        testing_support::FieldValues values = {{u"PTDIDC", CString::Formatted(u"%d", kTableId)},
                                  {u"PTDPAR", u"0"}, {u"PTDORD", CString::Formatted(u"%d", order)},
                                  {u"PTDIDP", u"ART"}, {u"PTDSCI", column}, {u"PTDTXT", title},
                                  {u"PTDWDT", u"80"}, {u"PTDVSB", u"1"}, {u"PTDIPT", columnType},
                                  {u"PTDCAL", calculation}};
        values.insert(values.end(), extra.begin(), extra.end());
        project.Insert(u"MFPTD", values);
    }

    // Runs the page; `check` gets its Table while the page is up.
    void WithTable(const std::function<void(CMyFormDlg&, CMyListCtrl&)>& check)
    {
        bool ran = false;
        Probe(u"table", [&](CMyFormDlg& page) {
            ControlBase* control = page.Controls()->FindControlByIdAndType(kTableId, kTableControl);
            auto* table = dynamic_cast<CMyListCtrl*>(control);
            ASSERT_NE(table, nullptr);
            ran = true;
            check(page, *table);
        });
        EXPECT_EQ(RunRoot(), 0);
        EXPECT_TRUE(ran);
    }

    void CheckPaging(int rows, size_t statements)
    {
        MakeProject(rows);
        WithTable([&](CMyFormDlg&, CMyListCtrl& table) {
            EXPECT_EQ(table.FillRows(kFillInlineQuiet), CString());
            EXPECT_EQ(table.GetRowCount(), rows);
            const std::vector<CString> executed = table.ExecutedStatements();
            ASSERT_EQ(executed.size(), statements);
            for (size_t i = 0; i < executed.size(); ++i)
                EXPECT_EQ(executed[i], table.QueryText() + CString::Formatted(u"\nLIMIT 200 OFFSET %d",
                                                                                static_cast<int>(i) * 200));
            EXPECT_EQ(table.GetCellText(rows - 1, 0), CString::Formatted(u"A%04d", rows - 1));
        });
    }

    static int ListItemCount(CMyListCtrl& table)
    {
        return static_cast<int>(table.SendMessage(ui::LVM_GETITEMCOUNT));
    }

};

TEST_F(TableFillTest, FillsInTheCallersThreadFromTheBinding)
{
    MakeProject(3, {}, true);
    WithTable([&](CMyFormDlg&, CMyListCtrl& table) {
        ASSERT_EQ(table.ColumnCount(), 2);
        EXPECT_EQ(table.Column(0).title, CString(u"Code"));
        EXPECT_EQ(table.FillRows(kFillInline), CString());
        EXPECT_EQ(table.QueryText(), CString(u"Select \"ART\".\"COD\", \"ART\".\"QTY\" From \"ART\" Order By COD "));
        // Three rows, the blank row and the totals row (0 + 1 + 2).
        EXPECT_EQ(table.GetRowCount(), 5);
        EXPECT_EQ(table.GetCellText(0, 0), CString(u"A0000"));
        EXPECT_EQ(table.GetCellText(2, 1), CString(u"2"));
        EXPECT_EQ(table.BlankRow(), 3);
        EXPECT_EQ(table.TotalsRow(), 4);
        EXPECT_EQ(table.GetCellText(4, 1), CString(u"3"));
        EXPECT_EQ(table.GetCellText(4, 0), CString()) << "no calculation: empty";
        EXPECT_EQ(ListItemCount(table), 5);
        // Refresh: the rows are read again from row 0, not appended.
        EXPECT_EQ(table.FillRows(kFillInline), CString());
        EXPECT_EQ(table.GetRowCount(), 5);
    });
}

// A local table of `rows` rows is read with `statements` statements, each the query
// with its LIMIT on a line of its own.

TEST_F(TableFillTest, PagesLocalStatementsByTwoHundredOnNewLines450)
{
    CheckPaging(450, 3u);
}

TEST_F(TableFillTest, PagesLocalStatementsByTwoHundredOnNewLines400)
{
    CheckPaging(400, 3u);  // the third page gives no row
}

TEST_F(TableFillTest, PagesLocalStatementsByTwoHundredOnNewLines5)
{
    CheckPaging(5, 1u);
}

// The rows the fill's statement has stepped (through stepping(), which answers 1), the
// most it was ahead of the rows the Table had stored, and the Table being filled.
std::atomic<int> g_stepped{0};
std::atomic<int> g_mostAhead{0};
std::atomic<CMyListCtrl*> g_filledTable{nullptr};

void SteppingFunction(sqlite3_context* context, int, sqlite3_value**)
{
    const int stepped = g_stepped.fetch_add(1) + 1;
    if (CMyListCtrl* table = g_filledTable.load()) {
        const int ahead = stepped - table->StoredRowCount();
        int most = g_mostAhead.load();
        while (ahead > most && !g_mostAhead.compare_exchange_weak(most, ahead)) {
        }
    }
    sqlite3_result_int(context, 1);
}

void SteppedFunction(sqlite3_context* context, int, sqlite3_value**) { sqlite3_result_int(context, g_stepped.load()); }

// A synchronous fill of 100,000 rows reads its one statement a page of 200 rows ahead of
// the rows it stores, never the whole result at once, and the data connection is free
// between pages: another thread's statement, run while the fill stores row 300 (the
// count it sends its list view then), gets through before the fill goes on.
TEST_F(TableFillTest, ASynchronousFillReadsOnePageAheadAndLetsOtherStatementsIn)
{
    constexpr int kRows = 100000;
    MakeProject(0, {{u"PGDFLT", u"stepping()"}, {u"PGDORB", u""}});
    ASSERT_EQ(sqlite3_create_function(dataDatabase.Handle(), "stepping", 0, SQLITE_UTF8, nullptr, SteppingFunction,
                                      nullptr, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_create_function(dataDatabase.Handle(), "stepped", 0, SQLITE_UTF8, nullptr, SteppedFunction,
                                      nullptr, nullptr),
              SQLITE_OK);
    Query rows(&dataDatabase);
    ASSERT_TRUE(rows.Execute(u"With Recursive n(i) As (Select 0 Union All Select i + 1 From n Where i < " +
                             CString::Formatted(u"%d", kRows - 1) +
                             u") Insert Into ART(COD, QTY, M_SYN) Select printf('A%06d', i), i % 7, 'Y' From n"))
        << rows.errorText;
    WithTable([&](CMyFormDlg&, CMyListCtrl& table) {
        CString seenByOtherThread;
        const int subclass = ui::AddSubclass(
            table.GetSafeHwnd(), [&](ui::HWND, ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam,
                                     const ui::NextProcedure& next) {
                if (message == ui::LVM_SETITEMCOUNT && wParam == 300 && seenByOtherThread.IsEmpty())
                    std::thread([&] {
                        Query other(&dataDatabase);
                        seenByOtherThread = other.Execute(u"Select stepped()") && other.MoveFirst()
                                                ? other.GetField(0)
                                                : u"failed: " + other.errorText;
                    }).join();
                return next(message, wParam, lParam);
            });
        ASSERT_NE(subclass, 0);
        g_stepped = 0;
        g_mostAhead = 0;
        g_filledTable = &table;
        EXPECT_EQ(table.FillRows(kFillInline), CString());
        g_filledTable = nullptr;
        ui::RemoveSubclass(table.GetSafeHwnd(), subclass);
        EXPECT_EQ(table.GetRowCount(), kRows);
        EXPECT_EQ(table.GetCellText(kRows - 1, 0), CString(u"A099999"));
        EXPECT_EQ(g_stepped.load(), kRows);
        EXPECT_LE(g_mostAhead.load(), 200);
        EXPECT_EQ(seenByOtherThread, CString(u"400"));
    });
}

TEST_F(TableFillTest, BackgroundFillReachesTheListViewAndTheWaits)
{
    MakeProject(450, {}, true);
    WithTable([&](CMyFormDlg&, CMyListCtrl& table) {
        EXPECT_EQ(table.FillRows(kFillInBackground), CString());
        table.WaitForRow(20);
        EXPECT_GE(table.StoredRowCount(), 31);
        EXPECT_EQ(table.GetRowCount(), 452);
        EXPECT_FALSE(table.IsFilling());
        EXPECT_EQ(table.GetCellText(449, 0), CString(u"A0449"));
        // The posted counts reach the list view once the page's loop runs them.
        ui::WaitServingSent([&] {
            ui::PumpMessages();
            return ListItemCount(table) == 452;
        }, 5000);
        EXPECT_EQ(ListItemCount(table), 452);
    });
}

TEST_F(TableFillTest, RestartStopsTheRunningFillAndIgnoresItsCounts)
{
    MakeProject(450, {}, true);
    WithTable([&](CMyFormDlg&, CMyListCtrl& table) {
        EXPECT_EQ(table.FillRows(kFillInBackground), CString());
        const uint32_t first = table.FillGeneration();
        // The second fill stops the first, waits for it and starts again from row 0;
        // the first fill's posted counts carry the old generation and are dropped.
        EXPECT_EQ(table.FillRows(kFillInBackground), CString());
        EXPECT_EQ(table.FillGeneration(), first + 1);
        table.StopFillingAndWait();
        const int32_t stopped = table.StoredRowCount();
        EXPECT_LT(stopped, 452);
        EXPECT_EQ(table.TotalsRow(), -1) << "a stopped fill appends no totals";
        ui::PumpMessages();
        EXPECT_LE(ListItemCount(table), stopped);
        // A third fill runs to its end (reading as fast as it can).
        CMyListCtrl::SetBackgroundYield(false);
        EXPECT_EQ(table.FillRows(kFillInBackground), CString());
        EXPECT_EQ(table.GetRowCount(), 452);
        EXPECT_EQ(table.TotalsRow(), 451);
        ui::WaitServingSent([&] {
            ui::PumpMessages();
            return ListItemCount(table) == 452;
        }, 5000);
        // A count that arrives late from an earlier fill is dropped; the current one is set.
        table.SendMessage(kTableFillCountMessage, 7, static_cast<ui::LPARAM>(first));
        EXPECT_EQ(ListItemCount(table), 452);
        table.SendMessage(kTableFillEndMessage, 7, static_cast<ui::LPARAM>(table.FillGeneration()));
        EXPECT_EQ(ListItemCount(table), 7);
    });
}

TEST_F(TableFillTest, DestroyingTheTableDuringAFillJoinsTheWorker)
{
    MakeProject(450);
    auto table = std::make_unique<CMyListCtrl>();
    WithTable([&](CMyFormDlg& page, CMyListCtrl& shown) {
        // A second Table over the same definition, owned by the test.
        table->page = &page;
        table->appState = &state;
        table->id = kTableId;
        table->m_nSourceType = 2;
        table->m_strFormatMarker = u"2.4";
        table->LoadColumns();
        table->CreateControl(page.GetSafeHwnd(), 4242);
        EXPECT_EQ(table->FillRows(kFillInBackground), CString());
        EXPECT_TRUE(table->IsFilling());
        table.reset();  // stops the worker and joins it before anything is released
        EXPECT_EQ(shown.FillRows(kFillInline), CString());
        EXPECT_EQ(shown.GetRowCount(), 450);
    });
}

TEST_F(TableFillTest, CellsShowTheirColumnFormats)
{
    MakeProject(3, {}, true, {{u"PTDMXL", u"3"}},
                {{u"PTDRND", u"2"}, {u"PTDTSP", u","}, {u"PTDSGN", u"2"}, {u"PTDSFX", u"kg"}});
    WithTable([&](CMyFormDlg&, CMyListCtrl& table) {
        EXPECT_EQ(table.FillRows(kFillInline), CString());
        struct Case {
            int row;
            int column;
            const char16_t* stored;
            const char16_t* shown;
        };
        const Case cases[] = {
            {0, 0, u"ABCDE", u"ABC"},
            {0, 1, u"1234567.891", u"+1,234,567.89kg"},
            {1, 1, u"-1234.5", u"-1,234.5kg"},
            {2, 1, u"12", u"+12kg"},
            {3, 1, u"", u""},          // the blank row as it is
            {4, 1, u"3", u"+3kg"},     // a summed total is formatted
            {4, 0, u"", u""},          // no calculation: as it is
        };
        for (const Case& c : cases)
            EXPECT_EQ(table.FormatCellText(c.row, c.column, c.stored), CString(c.shown)) << CString(c.stored).ToUtf8();
        // The list view asks for the formatted texts.
        ui::LVITEM item;
        char16_t buffer[64] = {};
        item.iSubItem = 1;
        item.pszText = buffer;
        item.cchTextMax = 64;
        table.SendMessage(ui::LVM_GETITEMTEXT, 2, reinterpret_cast<ui::LPARAM>(&item));
        EXPECT_EQ(CString(buffer), CString(u"+2kg"));
        // Type-ahead over column 0 finds rows without regard to case.
        ui::LVFINDINFO find;
        find.flags = ui::LVFI_STRING | ui::LVFI_PARTIAL | ui::LVFI_WRAP;
        find.psz = u"a0002";
        EXPECT_EQ(table.SendMessage(ui::LVM_FINDITEM, static_cast<ui::WPARAM>(-1), reinterpret_cast<ui::LPARAM>(&find)), 2);
    });
}

// The decimals of a number column are a numeric expression: a parenthesised part is a
// number too ("(1 + 1)" is 2 decimals, not the text "11").
TEST_F(TableFillTest, TheDecimalsOfANumberColumnAreANumericExpression)
{
    MakeProject(3, {}, true, {}, {{u"PTDRND", u"(1" u"\x11" u"102+" u"\x11" u"1021)"}});
    WithTable([&](CMyFormDlg&, CMyListCtrl& table) {
        EXPECT_EQ(table.FillRows(kFillInline), CString());
        EXPECT_EQ(table.FormatCellText(0, 1, u"3.14159"), CString(u"3.14"));
    });
}

// The second page fails (row 201 raises an integer overflow): the rows read so far
// stay, the fill gets no totals and the message box comes up on the UI thread, so a
// UI thread that waits for the fill is never held by a box on the worker.
TEST_F(TableFillTest, AFailingLaterPageKeepsTheRowsAndReportsOnTheUiThread)
{
    MakeProject(450,
                {{u"PGDORB", u""},
                 {u"PGDFLT", u"(Case When \"ART\".rowid > 200 Then abs(-9223372036854775808) Else 1 End) = 1"}},
                true);
    WithTable([&](CMyFormDlg&, CMyListCtrl& table) {
        ui::TakeMessageBoxLog();
        ui::QueueMessageBoxAnswer(0);
        ui::QueueMessageBoxAnswer(0);
        EXPECT_EQ(table.FillRows(kFillInBackground), CString());
        EXPECT_EQ(table.GetRowCount(), 200);
        EXPECT_EQ(table.TotalsRow(), -1);
        EXPECT_TRUE(ui::TakeMessageBoxLog().empty()) << "the worker shows no box itself";
        std::vector<ui::MessageBoxRecord> boxes;
        ui::WaitServingSent([&] {
            ui::PumpMessages();
            for (auto& box : ui::TakeMessageBoxLog())
                boxes.push_back(box);
            return !boxes.empty();
        }, 5000);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, CString(kTablePageError));

        // In the caller's thread the box comes at once and the fill reports its failure.
        EXPECT_EQ(table.FillRows(kFillInline), CString(kTableAddError));
        EXPECT_EQ(table.GetRowCount(), 200);
        ASSERT_EQ(ui::TakeMessageBoxLog().size(), 1u);
    });
}

TEST_F(TableFillTest, SelectionAndTapsRaiseEventsWithTheRowInTheBoundVariables)
{
    MakeProject(3, {{u"PGDEVN", CString(u"X6") + kSeparator + u"X1"}}, false, {{u"PTDVAR", u"5"}},
                {{u"PTDLVR", u"3"}});
    project.AddAction(1, kTableId, u"X6", 1, kProbeCode, u"selection");
    project.AddAction(1, kTableId, u"X1", 1, kProbeCode, u"click");
    std::vector<CString> seen;
    Probe(u"selection", [&](CMyFormDlg& page) {
        seen.push_back(u"X6 " + state.globals.MainTable().GetValue(5) + u" " + page.localVariables.GetValue(3));
    });
    Probe(u"click", [&](CMyFormDlg& page) {
        seen.push_back(u"X1 " + state.globals.MainTable().GetValue(5) + u" " + page.localVariables.GetValue(3));
    });
    WithTable([&](CMyFormDlg&, CMyListCtrl& table) {
        EXPECT_EQ(table.FillRows(kFillInline), CString());
        ui::LVITEM item;
        item.state = ui::LVIS_SELECTED | ui::LVIS_FOCUSED;
        item.stateMask = item.state;
        table.SendMessage(ui::LVM_SETITEMSTATE, 2, reinterpret_cast<ui::LPARAM>(&item));
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0], CString(u"X6 A0002 2"));
        // A tap on row 1 selects it (X6) and clicks it (X1).
        ui::RECT row;
        row.left = ui::LVIR_BOUNDS;
        table.SendMessage(ui::LVM_GETITEMRECT, 1, reinterpret_cast<ui::LPARAM>(&row));
        ui::POINT point{row.left + 5, row.top + 2};
        ui::ClientToScreen(table.GetSafeHwnd(), &point);
        ui::TapAt(point);
        ui::WaitServingSent([&] {
            ui::PumpMessages();
            return seen.size() >= 3;
        }, 5000);
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_EQ(seen[1], CString(u"X6 A0001 1"));
        EXPECT_EQ(seen[2], CString(u"X1 A0001 1"));
    });
}

TEST_F(TableFillTest, FailingStatementsReturnTheirTexts)
{
    MakeProject(3, {{u"PGDTOS", u"3"}, {u"PGDSQA", u"Select COD From NOPE"}});
    WithTable([&](CMyFormDlg&, CMyListCtrl& table) {
        const CString error = table.FillRows(kFillInline);
        EXPECT_EQ(error.Left(24), CString(u"Error executing query!\r\n"));
        EXPECT_EQ(table.GetRowCount(), 0);
    });
}

}  // namespace
