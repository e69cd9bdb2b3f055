// The data loop over the rows of a Table on a real page: the page's OpenForm actions fill
// two Tables in the background (450 rows, read in pages of 200) and walk each with a loop
// at once. Every row is seen once and in the Table's order, with its cells in the
// variables bound to the columns; the blank and totals rows after the data rows are never
// visited; a CTRL( that names no Table runs no turn.
#include "DataPageSupport.h"

#include "controls/CMyListCtrl.h"

#include <map>
#include <vector>

namespace data_pages_test {
namespace {

constexpr int kPlainTable = 10;
constexpr int kTotalsTable = 11;
constexpr int kNoTable = 99;
constexpr int kRows = 450;

CString Code(int index)
{
    return CString::Formatted(u"C%04d", index);
}

// What a turn of a loop saw: the row number target and the bound code column.
struct Turn {
    CString row;
    CString code;
};

class TableRowLoopTest : public DataPageTest {
protected:
    void MakeProject()
    {
        project.AddPage(1, u"Stock", true, {{u"PAGEVN", u"X13"}});
        project.AddDataTable(1, u"ART", {DataColumn{u"COD", 1, u"20", u"0", true}, DataColumn{u"QTY", 2}});
        // Stored out of order: the order the loop sees is the Table's.
        for (int i = 0; i < kRows; ++i)
            project.InsertDataRow(u"ART", {{u"COD", Code((i * 7) % kRows)}, {u"QTY", u"2"}});
        for (const int table : {kPlainTable, kTotalsTable}) {
            AddTable(1, table, u"COD", {{u"PGDYPS", table == kPlainTable ? u"0" : u"130"}});
            // Each Table binds its code column to a variable of its own.
            AddColumn(table, 1, u"ART", u"COD",
                      {{u"PTDIPT", u"1"}, {u"PTDVAR", table == kPlainTable ? u"5" : u"6"}, {u"PTDCAL", u"0"}});
            AddColumn(table, 2, u"ART", u"QTY",
                      {{u"PTDIPT", u"2"}, {u"PTDCAL", table == kTotalsTable ? u"2" : u"0"}});
        }
        int order = 0;
        const auto action = [&](int code, const CString& parameters) {
            project.AddAction(1, -2, u"X13", ++order, code, parameters);
        };
        // Background fill of both Tables, then one loop over each and one over no Table.
        action(21, Params({u"1", u"0", u"1"}));
        for (const int table : {kPlainTable, kTotalsTable, kNoTable}) {
            action(70, Params({u"", u"1", CString::Formatted(u"CTRL(%d)", table), u"VAR(1)"}));
            action(kProbeCode, CString::Formatted(u"turn %d", table));
            action(71, u"");
        }
        action(kProbeCode, u"done");
        action(kCloseCurrentPageCode, u"");
        OpenDatabases();
    }
};

TEST_F(TableRowLoopTest, SeesEveryDataRowOnceInOrder)
{
    CMyListCtrl::SetBackgroundYield(true);
    MakeProject();
    std::map<int, std::vector<Turn>> turns;
    for (const int table : {kPlainTable, kTotalsTable, kNoTable}) {
        Probe(CString::Formatted(u"turn %d", table), [&, table](CMyFormDlg&) {
            turns[table].push_back({Global(1), Global(table == kTotalsTable ? 6 : 5)});
        });
    }
    bool done = false;
    Probe(u"done", [&](CMyFormDlg& page) {
        done = true;
        for (const int table : {kPlainTable, kTotalsTable}) {
            auto* control = ControlOf<CMyListCtrl>(page, table);
            ASSERT_NE(control, nullptr);
            EXPECT_FALSE(control->IsFilling());
            // Pages of 200 rows: offsets 0, 200 and 400, the last one short.
            EXPECT_EQ(control->ExecutedStatements().size(), 3u) << table;
            EXPECT_EQ(control->GetRowCount(), table == kTotalsTable ? kRows + 2 : kRows);
        }
    });
    RunRoot();
    ASSERT_TRUE(done);

    for (const int table : {kPlainTable, kTotalsTable}) {
        const std::vector<Turn>& seen = turns[table];
        ASSERT_EQ(seen.size(), static_cast<size_t>(kRows)) << "Table " << table;
        for (int row = 0; row < kRows; ++row) {
            EXPECT_EQ(seen[static_cast<size_t>(row)].row, CString::Formatted(u"%d", row + 1)) << table;
            EXPECT_EQ(seen[static_cast<size_t>(row)].code, Code(row)) << "Table " << table << " row " << row;
        }
    }
    EXPECT_TRUE(turns[kNoTable].empty()) << "a CTRL( that names no Table";
}

}  // namespace
}  // namespace data_pages_test
