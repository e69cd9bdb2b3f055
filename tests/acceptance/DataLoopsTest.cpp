// Acceptance: data loops on the main road. A Table of 450 rows is filled in the
// background (pages of 200 rows): the sum of a column waits for every page, and a loop
// over its rows (70 kind 1) sees every row once, in order, through the variables bound
// to its columns, with or without a totals row. A loop over an SQL text (70 kind 4)
// takes each row's columns into its targets.
#include "AcceptanceHarness.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace acceptance {
namespace {

using testing_support::DataColumn;
using testing_support::FieldValues;
using testing_support::kTableControl;

constexpr int kTableId = 10;
constexpr int kArticles = 450;
constexpr int kRefreshControlCode = 24;

class DataLoopsAcceptance : public AcceptanceTest {
protected:
    void SetUp() override
    {
        AcceptanceTest::SetUp();
        // A001 ... A450 with the quantities 1 ... 450.
        project.AddDataTable(1, u"ART", {DataColumn{u"COD", 1, u"20", u"0", true}, DataColumn{u"QTY", 2, u"8"}});
        project.QueryData(CString(u"Insert Into ART (COD, QTY, M_SYN) With Recursive n(i) As (Select 1 Union All "
                                  u"Select i + 1 From n Where i < ") +
                          CString::Formatted(u"%d", kArticles) + u") Select printf('A%03d', i), i, 'Y' From n");
    }

    // The Table of ART ordered by code: COD bound to VAR(5), QTY to LVAR(3); `quantity`
    // adds MFPTD fields to the QTY column.
    void AddTable(const FieldValues& quantity = {})
    {
        project.AddControl(1, kTableId, kTableControl, u"Articles",
                           {{u"PGDTOS", u"2"}, {u"PGDFVR", u"2.4"}, {u"PGDORB", u"COD"}, {u"PGDSHD", u"1"},
                            {u"PGDWDT", u"220"}, {u"PGDHGT", u"150"}});
        FieldValues columns[2] = {
            {{u"PTDORD", u"1"}, {u"PTDSCI", u"COD"}, {u"PTDTXT", u"Code"}, {u"PTDIPT", u"1"}, {u"PTDVAR", u"5"}},
            {{u"PTDORD", u"2"}, {u"PTDSCI", u"QTY"}, {u"PTDTXT", u"Qty"}, {u"PTDIPT", u"2"}, {u"PTDLVR", u"3"}},
        };
        columns[1].insert(columns[1].end(), quantity.begin(), quantity.end());
        for (FieldValues& column : columns) {
            column.insert(column.end(), {{u"PTDIDC", CString::Formatted(u"%d", kTableId)}, {u"PTDPAR", u"0"},
                                         {u"PTDIDP", u"ART"}, {u"PTDWDT", u"100"}, {u"PTDVSB", u"1"}});
            project.Insert(u"MFPTD", column);
        }
    }
};

TEST_F(DataLoopsAcceptance, ATableFilledInTheBackgroundHoldsEveryPageOfRows)
{
    AddTable();
    OpenForm()
        // Kind 1 (content), no value reset, fill option 1: the rows are read on a worker
        // thread, 200 a statement; the sum waits for the fill to end.
        .Add(kRefreshControlCode, Fields({u"CTRL(10)", u"1", u"0", u"1", u"0", u"0"}))
        .Note(u"refresh", u"ERRORCODE")
        .Note(u"sum of the quantities", Function(u"SUM", {u"CTRL(10)", u"COL_IND(2)"}))
        .CloseAllPages();
    RunToEnd();

    EXPECT_EQ(ReadFindings(), (Findings{{"refresh", "0"}, {"sum of the quantities", "101475"}}))
        << "1 + 2 + ... + 450 over the three statements of 200 rows";
}

TEST_F(DataLoopsAcceptance, ALoopOverTableRowsSeesEveryRowOnceInOrder)
{
    struct Case {
        const char* name;
        FieldValues quantity;
    };
    const Case cases[] = {
        {"plain rows", {}},
        {"a sum under the quantities: blank and totals rows follow the data", {{u"PTDCAL", u"2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        project.QueryProject(u"Delete From MFACT");
        project.QueryProject(u"Delete From MFPGD");
        project.QueryProject(u"Delete From MFPTD");
        project.QueryData(u"Delete From FOUND");
        AddTable(c.quantity);
        OpenForm()
            // Kind 1 (content), no value reset, fill option 1: the rows are read on a
            // worker thread, 200 a statement.
            .Add(kRefreshControlCode, Fields({u"CTRL(10)", u"1", u"0", u"1", u"0", u"0"}))
            .Assign(u"VAR(20)", true, Text(CString()))
            .Loop(Fields({CString(), u"1", u"CTRL(10)", u"TVAR(1)"}))
            .Assign(u"VAR(20)", true,
                    Calc({u"VAR(20)", u"+", u"TVAR(1)", u"+", Text(u":"), u"+", u"VAR(5)", u"+", Text(u":"), u"+",
                          u"LVAR(3)", u"+", Text(u";")}))
            .EndLoop()
            .Note(u"turns", u"VAR(20)")
            .CloseAllPages();
        RunToEnd();

        // Each turn noted its row number, then the row's code and quantity as the bound
        // variables held them.
        const Findings findings = ReadFindings();
        ASSERT_EQ(findings.size(), 1u);
        std::vector<std::string> turns;
        std::stringstream trace(findings[0].second);
        for (std::string turn; std::getline(trace, turn, ';');)
            turns.push_back(turn);
        EXPECT_EQ(turns.size(), static_cast<size_t>(kArticles));
        for (size_t index = 0; index < turns.size() && index < static_cast<size_t>(kArticles); ++index) {
            const int row = static_cast<int>(index) + 1;
            char expected[32];
            std::snprintf(expected, sizeof expected, "%d:A%03d:%d", row, row, row);
            if (turns[index] != expected) {
                ADD_FAILURE() << "turn " << row << " saw " << turns[index] << ", not " << expected;
                break;
            }
        }
    }
}

TEST_F(DataLoopsAcceptance, ALoopOverAnSqlTextTakesEachRowIntoItsTargets)
{
    OpenForm()
        .Loop(Fields({CString(), u"4", CString(), Text(u"Select COD, QTY From ART Where QTY > 446 Order By QTY Desc"),
                      Items({u"TVAR(3)", u"TVAR(4)"}), CString(), CString()}))
        .Note(u"row", Calc({u"TVAR(3)", u"+", Text(u" "), u"+", u"TVAR(4)", u"+", Text(u" of "), u"+",
                            u"RECORDCOUNT"}))
        .EndLoop()
        .Note(u"after the loop", u"ERRORCODE")
        .CloseAllPages();
    RunToEnd();

    EXPECT_EQ(ReadFindings(), (Findings{{"row", "A450 450 of 4"},
                                        {"row", "A449 449 of 4"},
                                        {"row", "A448 448 of 4"},
                                        {"row", "A447 447 of 4"},
                                        {"after the loop", "0"}}));
}

}  // namespace
}  // namespace acceptance
