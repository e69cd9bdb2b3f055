// The Table commands on headless pages of fixture projects with the real SQLite: the
// checks and their error records (a table of cases per Table style), then what each
// command does to the rows, cells, colours and columns, and one run through the
// executor's command table.
#include "TableTestSupport.h"

#include "foundation/Conversions.h"
#include "foundation/NumberFormat.h"
#include "runtime/AppState.h"

namespace {

using namespace table_test;

using Command = int32_t (*)(CMyFormDlg*, CommandArgs);

// One call and the error record it must leave. A row with code 0 and an empty location expects a
// cleared record, so placed after failing rows it also shows that the earlier error does not
// linger.
struct ErrorCase {
    Command command;
    CString parameters;
    int32_t code;
    const char16_t* location;
    const char16_t* message;  // null: not checked
};

class TableCommandsTest : public TableTest {
protected:
    // Runs the rows in order on one open page, so selection and variables carry over from row to
    // row. The parameter text goes with each failed expectation, because the loop would otherwise
    // not tell which row it was.
    void CheckErrors(CMyFormDlg& page, const std::vector<ErrorCase>& cases)
    {
        for (const ErrorCase& c : cases) {
            const CommandResult result = Run(c.command, page, c.parameters);
            const std::string shown = c.parameters.ToUtf8();
            EXPECT_EQ(result.code, c.code) << shown;
            EXPECT_EQ(result.location, CString(c.location)) << shown;
            if (c.message != nullptr) {
                EXPECT_EQ(result.message, CString(c.message)) << shown;
            }
        }
    }
};

// Takes the base by value, so a shared constant such as kAdvanced stays unchanged. The extra pairs
// are appended and nothing is replaced: a name present in both lists would appear twice.
FieldValues With(FieldValues base, const FieldValues& more)
{
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

// Field values that take a Table past the -1704 and -1706 checks of a plain one. Colours are nine
// digits, three for each of red, green and blue: 220255220 is RGB(220, 255, 220). The tests below
// find that colour on stored rows 0 and 2, 255255255 on rows 1 and 3, and 000000128 as the text
// colour.
const FieldValues kAdvanced = {{u"PGDADS", u"1"}, {u"PGDSLT", u"2"}, {u"PGDORC", u"220255220"},
                               {u"PGDERC", u"255255255"}, {u"PGDFNC", u"000000128"}};

// A Table without the advanced fields. The code gives the kind of failure (-1701 nothing selected,
// -1702 no such line, -1703 no such column, -1704 no cell selection, -1706 no advanced style), and
// the location tells which check of which command raised it.
TEST_F(TableCommandsTest, ChecksOfAPlainTable)
{
    MakeProject();
    WithTable([&](CMyFormDlg& page, CMyListCtrl&) {
        const std::vector<ErrorCase> cases = {
            {CmdTableCtrlDeleteLine, Params({u"CTRL(10)", u"0"}), -1701, u"1.778",
             u"Trying to delete selected line, but there is no selected line!"},
            {CmdTableCtrlDeleteLine, Params({u"CTRL(10)", u"5"}), -1702, u"1.779",
             u"Trying to delete line 5, but this line does not exist!"},
            {CmdTableCtrlEditCell, Params({u"CTRL(10)", u"1", u"COL_IND(1)"}), -1704, u"1.780",
             u"This table control does not have cell selection mode activated!"},
            {CmdTableCtrlSelectCell, Params({u"CTRL(10)", u"1", u"COL_IND(1)"}), -1704, u"1.785", nullptr},
            {CmdTableCtrlGetCell, Params({u"CTRL(10)", u"0", u"COL_IND(1)", u"VAR(1)"}), -1701, u"1.786",
             u"Trying to get value from selected line, but there is no selected line!"},
            {CmdTableCtrlGetCell, Params({u"CTRL(10)", u"9", u"COL_IND(1)", u"VAR(1)"}), -1702, u"1.787",
             u"Trying to get value from line 9, but this line does not exist!"},
            // Column 0 is not the selected column for 218 and 219.
            {CmdTableCtrlGetCell, Params({u"CTRL(10)", u"1", u"COL_IND(0)", u"VAR(1)"}), -1703, u"1.788",
             u"Trying to get value from column 0, but this column does not exist!"},
            {CmdTableCtrlSetCell, Params({u"CTRL(10)", u"0", u"COL_IND(1)", u"1"}), -1701, u"1.789", nullptr},
            {CmdTableCtrlSetCell, Params({u"CTRL(10)", u"-2", u"COL_IND(1)", u"1"}), -1702, u"1.790",
             u"Trying to set value in line -2, but this line does not exist!"},
            {CmdTableCtrlSetCell, Params({u"CTRL(10)", u"1", u"COL_IND(4)", u"1"}), -1703, u"1.791",
             u"Trying to set value in column 4, but this column does not exist!"},
            {CmdTableCtrlSetColor, Params({u"CTRL(10)", u"1", u"COL_IND(1)", u"255000000", u""}), -1706, u"1.1365",
             u"Trying to set color in table control, but the advanced style is not active!"},
            {CmdTableCtrlGetColor, Params({u"CTRL(10)", u"1", u"COL_IND(1)", u"VAR(1)", u""}), -1706, u"1.1370",
             nullptr},
            // A field that is not exactly the control reference finds no Table: the
            // commands that report errors clear the record.
            {CmdTableCtrlGetCell, Params({u" CTRL(10)", u"1", u"COL_IND(1)", u"VAR(1)"}), 0, u"", nullptr},
            {CmdTableCtrlDeleteLine, Params({u"CTRL(11)", u"1"}), 0, u"", nullptr},
        };
        // Several rows name VAR(1) as their target. A value put there first shows that neither a
        // failed check nor a control reference that finds no Table writes to it.
        state.globals.MainTable().Set(1, u"untouched", true, kVariableText);
        CheckErrors(page, cases);
        EXPECT_EQ(Global(1), CString(u"untouched")) << "no Table: the target stays";
    });
}

// The same kind of checks once the advanced style is on, in two passes: first with no selected
// line, then with a selected line but no selected column.
TEST_F(TableCommandsTest, ChecksOfAnAdvancedTable)
{
    MakeProject(kAdvanced);
    WithTable([&](CMyFormDlg& page, CMyListCtrl& table) {
        std::vector<ErrorCase> cases = {
            {CmdTableCtrlEditCell, Params({u"CTRL(10)", u"1", u"COL_IND(1)"}), -1705, u"1.781",
             u"This table control does not have direct edit mode activated!"},
            {CmdTableCtrlSetColor, Params({u"CTRL(10)", u"0", u"COL_IND(1)", u"255000000", u""}), -1701, u"1.1366",
             nullptr},
            {CmdTableCtrlSetColor, Params({u"CTRL(10)", u"9", u"COL_IND(1)", u"255000000", u""}), -1702, u"1.1367",
             u"Trying to set color in line 9, but this line does not exist!"},
            {CmdTableCtrlSetColor, Params({u"CTRL(10)", u"2", u"COL_IND(7)", u"255000000", u""}), -1703, u"1.1369",
             u"Trying to set color in column 7, but this column does not exist!"},
            {CmdTableCtrlGetColor, Params({u"CTRL(10)", u"-1", u"COL_IND(1)", u"VAR(1)", u""}), -1, u"1.1377",
             u"Error retrieving color!"},
            {CmdTableCtrlGetColor, Params({u"CTRL(10)", u"2", u"COL_IND(5)", u"VAR(1)", u""}), -1703, u"1.1376",
             nullptr},
        };
        CheckErrors(page, cases);
        // With a selected line but no selected column.
        table.SelectRow(1);
        Pump();
        cases = {
            {CmdTableCtrlSetColor, Params({u"CTRL(10)", u"0", u"COL_IND(0)", u"255000000", u""}), -1701, u"1.1368",
             u"Trying to set color in selected column, but there is no selected column!"},
            {CmdTableCtrlGetColor, Params({u"CTRL(10)", u"0", u"COL_IND(0)", u"VAR(1)", u""}), -1701, u"1.1374",
             nullptr},
            {CmdTableCtrlGetColor, Params({u"CTRL(10)", u"0", u"COL_IND(1)", u"VAR(1)", u"VAR(2)"}), 0, u"", nullptr},
        };
        CheckErrors(page, cases);
        EXPECT_EQ(Global(1), CString(u"255255255")) << "an odd row's colour";
        EXPECT_EQ(Global(2), CString(u"000000128")) << "the control's text colour";
    });
}

// Cells read into variables carry the type of their column, and cells written take the text they
// are given. The steps build on each other: VAR(3), read early, is the value written back at the
// end.
TEST_F(TableCommandsTest, CellsAreReadAndWrittenWithTheirTypes)
{
    std::vector<ArticleRow> rows = DefaultArticles();
    rows[0].date = u"20240307";  // stored as YYYYMMDD; the column's value mask is DD/MM/YYYY
    MakeProject({}, {}, rows);
    WithTable([&](CMyFormDlg& page, CMyListCtrl& table) {
        EXPECT_EQ(Run(CmdTableCtrlGetCell, page, Params({u"CTRL(10)", u"2", u"COL_IND(1)", u"VAR(1)"})).code, 0);
        EXPECT_EQ(Global(1), CString(u"bravo"));
        EXPECT_EQ(GlobalFlag(1), kVariableText);
        EXPECT_EQ(Run(CmdTableCtrlGetCell, page, Params({u"CTRL(10)", u"2", u"COL_IND(2)", u"VAR(2)"})).code, 0);
        // Compared as a number, so the check does not depend on how the decimals are written in
        // the variable.
        EXPECT_EQ(StringToDouble(Global(2)), 12.5);
        EXPECT_EQ(GlobalFlag(2), kVariableNumber);
        EXPECT_EQ(Run(CmdTableCtrlGetCell, page, Params({u"CTRL(10)", u"1", u"COL_IND(3)", u"VAR(3)"})).code, 0);
        EXPECT_EQ(Global(3), CString(u"07/03/2024")) << "a date laid out by the column's value mask";
        // The column number is an expression everywhere but in 216.
        state.globals.MainTable().Set(7, u"1", true, kVariableNumber);
        EXPECT_EQ(Run(CmdTableCtrlGetCell, page, Params({u"CTRL(10)", u"3", u"COL_IND(VAR(7))", u"VAR(4)"})).code, 0);
        EXPECT_EQ(Global(4), CString(u"charlie"));

        // 219 writes the value as given and stores the selected row again.
        table.SelectRow(1);
        Pump();
        state.globals.MainTable().Set(9, u"yankee", true, kVariableText);
        EXPECT_EQ(Run(CmdTableCtrlSetCell, page, Params({u"CTRL(10)", u"0", u"COL_IND(1)", u"VAR(9)"})).code, 0);
        EXPECT_EQ(table.GetCellText(1, 0), CString(u"yankee"));
        // VAR(5) is not among the command's parameters. It changes because the selected row is
        // stored again, so writing a cell of the selected line can also change the variable tied
        // to its column.
        EXPECT_EQ(Global(5), CString(u"yankee"));
        // 219 writes the value as given, not read back through the mask.
        EXPECT_EQ(Run(CmdTableCtrlSetCell, page, Params({u"CTRL(10)", u"1", u"COL_IND(3)", u"VAR(3)"})).code, 0);
        // The cell held 20240307 and VAR(3) still holds the 07/03/2024 read above. After the write
        // the cell has the laid-out text and no longer the YYYYMMDD form of the other stored
        // dates.
        EXPECT_EQ(table.GetCellText(0, 2), CString(u"07/03/2024"));
    });
}

// Each step starts from the rows the previous one left, so adding or moving a step shifts the
// indexes expected after it.
TEST_F(TableCommandsTest, LinesAreInsertedAndDeleted)
{
    MakeProject();
    WithTable([&](CMyFormDlg& page, CMyListCtrl& table) {
        state.globals.MainTable().Set(9, u"x", true, kVariableText);
        state.globals.MainTable().Set(7, u"1", true, kVariableNumber);
        // Two column and value pairs: kPart splits a pair and kItem separates the pairs. The
        // second names its column through VAR(7), which holds 1, to show that insertion does not
        // evaluate it.
        const CString cells = CString(u"COL_IND(2)") + kPart + u"VAR(9)" + kItem + u"COL_IND(VAR(7))" + kPart + u"VAR(9)";
        // Line 0 appends; a column given by an expression is skipped in 216.
        Run(CmdTableCtrlInsertLine, page, Params({u"CTRL(10)", u"0", cells.GetString()}));
        // Four rows plus one make five, so the new row has index 4. This is an assertion because
        // the next checks read that row.
        ASSERT_EQ(table.StoredRowCount(), 5);
        // Column 1 stays empty although VAR(7) is 1 and VAR(9) holds x: the second pair was passed
        // over, not applied.
        EXPECT_EQ(table.GetCellText(4, 0), CString());
        EXPECT_EQ(table.GetCellText(4, 1), CString(u"x"));
        EXPECT_EQ(table.GetCellText(4, 2), CString());
        // Line 1 inserts before the first row; a line past the end appends.
        Run(CmdTableCtrlInsertLine, page, Params({u"CTRL(10)", u"1", cells.GetString()}));
        EXPECT_EQ(table.GetCellText(0, 1), CString(u"x"));
        EXPECT_EQ(table.GetCellText(1, 0), CString(u"alpha"));
        Run(CmdTableCtrlInsertLine, page, Params({u"CTRL(10)", u"40", u""}));
        EXPECT_EQ(table.StoredRowCount(), 7);
        EXPECT_EQ(table.SendMessage(ui::LVM_GETITEMCOUNT), 7);

        EXPECT_EQ(Run(CmdTableCtrlDeleteLine, page, Params({u"CTRL(10)", u"2"})).code, 0);
        EXPECT_EQ(table.GetCellText(1, 0), CString(u"bravo"));
        table.SelectRow(1);
        Pump();
        EXPECT_EQ(Run(CmdTableCtrlDeleteLine, page, Params({u"CTRL(10)", u"0"})).code, 0);
        EXPECT_EQ(table.GetCellText(1, 0), CString(u"charlie"));
        // Line -1 deletes every line, so it needs no selection and raises no -1702.
        EXPECT_EQ(Run(CmdTableCtrlDeleteLine, page, Params({u"CTRL(10)", u"-1"})).code, 0);
        EXPECT_EQ(table.GetRowCount(), 0);
        EXPECT_EQ(table.SendMessage(ui::LVM_GETITEMCOUNT), 0);
    });
}

// Finds by mode: 1 compares texts without regard to case, 2 compares texts exactly and 3 compares
// numbers. The answer is a line counted from 1, or -1 when nothing matches.
TEST_F(TableCommandsTest, FindGivesTheLineNumber)
{
    MakeProject();
    WithTable([&](CMyFormDlg& page, CMyListCtrl& table) {
        table.SetCellValue(3, 1, u"5.0", false, false);
        struct Case {
            const char16_t* column;
            const char16_t* mode;
            const char16_t* value;
            const char16_t* start;
            const char16_t* line;
        };
        state.globals.MainTable().Set(9, u"ALPHA", true, kVariableText);
        state.globals.MainTable().Set(8, u"alpha", true, kVariableText);
        state.globals.MainTable().Set(6, u"5.00", true, kVariableText);
        const Case cases[] = {
            {u"COL_IND(2)", u"3", u"5", u"1", u"1"},     {u"COL_IND(2)", u"3", u"5", u"2", u"4"},
            {u"COL_IND(2)", u"1", u"VAR(6)", u"1", u"-1"},  // as text, 5.00 is neither 5 nor 5.0
            {u"COL_IND(2)", u"3", u"VAR(6)", u"2", u"4"},
            {u"COL_IND(1)", u"1", u"VAR(9)", u"0", u"1"}, {u"COL_IND(1)", u"2", u"VAR(9)", u"1", u"-1"},
            {u"COL_IND(1)", u"2", u"VAR(8)", u"1", u"1"}, {u"COL_IND(4)", u"1", u"VAR(8)", u"1", u"-1"},
        };
        for (const Case& c : cases) {
            Run(CmdTableCtrlFind, page, Params({u"CTRL(10)", c.column, c.mode, c.value, c.start, u"VAR(1)"}));
            EXPECT_EQ(Global(1), CString(c.line)) << CString(c.column).ToUtf8() << " mode " << CString(c.mode).ToUtf8()
                                                  << " " << CString(c.value).ToUtf8();
            // The result is stored as a number even when it is -1.
            EXPECT_EQ(GlobalFlag(1), kVariableNumber);
        }
        Run(CmdTableCtrlFind, page, Params({u"CTRL(12)", u"COL_IND(1)", u"1", u"VAR(8)", u"1", u"VAR(1)"}));
        EXPECT_EQ(Global(1), CString(u"-1")) << "no Table: still stored";
    });
}

// 237 on a date column reads its text with the column's value mask (DD/MM/YYYY) before
// it compares it with the stored YYYYMMDD cells; 218 gives the cells laid out the same
// way, so a value read is found again.
TEST_F(TableCommandsTest, FindOnADateColumnReadsTheTextByTheValueMask)
{
    MakeProject({}, {}, {{u"alpha", u"5", u"20231115"}, {u"bravo", u"7", u"20240115"}});
    WithTable([&](CMyFormDlg& page, CMyListCtrl&) {
        struct Case {
            const char16_t* value;
            const char16_t* mode;
            const char16_t* line;
        };
        const Case cases[] = {{u"\"15/01/2024\"", u"2", u"2"}, {u"\"15/01/2024\"", u"1", u"2"},
                              {u"\"20240115\"", u"2", u"-1"}, {u"\"15/11/2023\"", u"2", u"1"}};
        for (const Case& c : cases) {
            Run(CmdTableCtrlFind, page, Params({u"CTRL(10)", u"COL_IND(3)", c.mode, c.value, u"1", u"VAR(1)"}));
            EXPECT_EQ(Global(1), CString(c.line)) << CString(c.value).ToUtf8() << " mode " << CString(c.mode).ToUtf8();
        }
        EXPECT_EQ(Run(CmdTableCtrlGetCell, page, Params({u"CTRL(10)", u"2", u"COL_IND(3)", u"VAR(2)"})).code, 0);
        EXPECT_EQ(Global(2), CString(u"15/01/2024"));
        Run(CmdTableCtrlFind, page, Params({u"CTRL(10)", u"COL_IND(3)", u"2", u"VAR(2)", u"1", u"VAR(1)"}));
        EXPECT_EQ(Global(1), CString(u"2")) << "a value read by 218 is found by 237";
    });
}

TEST_F(TableCommandsTest, ColoursSelectionAndEditing)
{
    // The added PGDDET value lets the editor open. With kAdvanced alone, CmdTableCtrlEditCell
    // stops at -1705.
    MakeProject(With(kAdvanced, {{u"PGDDET", u"2"}}));
    WithTable([&](CMyFormDlg& page, CMyListCtrl& table) {
        // Every line of column 2, background only.
        EXPECT_EQ(Run(CmdTableCtrlSetColor, page, Params({u"CTRL(10)", u"-1", u"COL_IND(2)", u"255000000", u""})).code, 0);
        // Column 2 for the command is index 1 here. Index 0 is checked too, to show that the
        // alternating row colours outside the painted column are kept.
        for (int row = 0; row < 4; ++row) {
            ui::COLORREF back = 0;
            ui::COLORREF text = 0;
            ASSERT_EQ(table.GetCellColors(row, 1, &back, &text), 1);
            EXPECT_EQ(back, ui::RGB(255, 0, 0)) << row;
            EXPECT_EQ(text, ui::RGB(0, 0, 128)) << "the text colour is untouched";
            ASSERT_EQ(table.GetCellColors(row, 0, &back, nullptr), 1);
            EXPECT_EQ(back, row % 2 == 0 ? ui::RGB(220, 255, 220) : ui::RGB(255, 255, 255));
        }
        EXPECT_EQ(Run(CmdTableCtrlSetColor, page, Params({u"CTRL(10)", u"3", u"COL_IND(-1)", u"", u"000255000"})).code, 0);
        EXPECT_EQ(Run(CmdTableCtrlGetColor, page, Params({u"CTRL(10)", u"3", u"COL_IND(3)", u"VAR(1)", u"VAR(2)"})).code, 0);
        EXPECT_EQ(Global(1), CString(u"220255220"));
        EXPECT_EQ(Global(2), CString(u"000255000"));
        EXPECT_EQ(GlobalFlag(2), kVariableText);

        // 257 selects a line and a column; 232 opens the editor there.
        EXPECT_EQ(Run(CmdTableCtrlSelectCell, page, Params({u"CTRL(10)", u"2", u"COL_IND(3)"})).code, 0);
        EXPECT_EQ(table.GetSelectedRow(), 1);
        EXPECT_EQ(table.m_nSelectedColumn, 2);
        EXPECT_EQ(Run(CmdTableCtrlEditCell, page, Params({u"CTRL(10)", u"0", u"COL_IND(0)"})).code, 0);
        ASSERT_NE(table.CurrentEditor(), nullptr);
        EXPECT_EQ(table.CurrentEditor()->Item(), 1);
        // The editor shows the date year first with dashes, unlike the DD/MM/YYYY text that
        // CmdTableCtrlGetCell gives for this column.
        EXPECT_EQ(table.CurrentEditor()->GetWindowText(), CString(u"2023-11-15"));
        // Escape ends this edit. If it stayed open, finding a current editor afterwards would not
        // show that the next command had opened one.
        ui::PressKey(ui::VK_ESCAPE);
        Pump();
        EXPECT_EQ(Run(CmdTableCtrlEditCell, page, Params({u"CTRL(10)", u"3", u"COL_IND(1)"})).code, 0);
        ASSERT_NE(table.CurrentEditor(), nullptr);
        EXPECT_EQ(table.CurrentEditor()->GetWindowText(), CString(u"charlie"));
        ui::PressKey(ui::VK_ESCAPE);
        Pump();
        // Line 0 with no selected line.
        table.SelectRow(-1);
        Pump();
        // Both failures below return -1701, so the location tells them apart: 1.782 for no
        // selected line, 1.783 for no selected column.
        const CommandResult none = Run(CmdTableCtrlEditCell, page, Params({u"CTRL(10)", u"0", u"COL_IND(1)"}));
        EXPECT_EQ(none.code, -1701);
        EXPECT_EQ(none.location, CString(u"1.782"));
        table.SelectRow(0);
        Pump();
        const CommandResult noColumn = Run(CmdTableCtrlEditCell, page, Params({u"CTRL(10)", u"1", u"COL_IND(0)"}));
        EXPECT_EQ(noColumn.code, -1701);
        EXPECT_EQ(noColumn.location, CString(u"1.783"));
    });
}

// The column commands address a column by its number, counted from 1, wherever it is shown. The
// order vectors hold zero-based column indexes listed by shown position.
TEST_F(TableCommandsTest, ColumnsAreMovedHiddenSizedAndTitled)
{
    MakeProject();
    WithTable([&](CMyFormDlg& page, CMyListCtrl& table) {
        // Returns a fresh copy at each call, so each check sees the order as the last command left
        // it.
        auto order = [&] { return table.m_pColumnOrder; };
        // 537 operation 2: column 1 to position 3 shifts the others one place left.
        Run(CmdTableCtrlColumnLayout, page, Params({u"CTRL(10)", u"COL_IND(1)", u"2", u"3"}));
        EXPECT_EQ(order(), (std::vector<int32_t>{1, 2, 0}));
        // The list window keeps an order of its own, which must follow the Table's: the last
        // position holds column index 0.
        int listOrder[3] = {};
        table.SendMessage(ui::LVM_GETCOLUMNORDERARRAY, 3, reinterpret_cast<ui::LPARAM>(listOrder));
        EXPECT_EQ(listOrder[2], 0);
        Run(CmdTableCtrlColumnLayout, page, Params({u"CTRL(10)", u"COL_IND(1)", u"2", u"5"}));
        EXPECT_EQ(order(), (std::vector<int32_t>{1, 2, 0})) << "past the last position: nothing";
        Run(CmdTableCtrlColumnLayout, page, Params({u"CTRL(10)", u"COL_IND(1)", u"2", u"1"}));
        EXPECT_EQ(order(), (std::vector<int32_t>{0, 1, 2}));
        // 215: the whole order at once; an order that repeats or misses columns is kept as
        // written and shown completed: each column once, the missing ones in their order.
        const CString list = CString(u"COL_IND(3)") + kItem + u"COL_IND(1)" + kItem + u"COL_IND(2)";
        Run(CmdSetTableColumnOrder, page, Params({u"CTRL(10)", list.GetString()}));
        EXPECT_EQ(order(), (std::vector<int32_t>{2, 0, 1}));
        const CString repeated = CString(u"COL_IND(2)") + kItem + u"COL_IND(2)" + kItem + u"COL_IND(x)";
        Run(CmdSetTableColumnOrder, page, Params({u"CTRL(10)", repeated.GetString()}));
        // The written list keeps the repeat, and the unusable COL_IND(x) becomes -1. The shown
        // order takes index 1 once, drops the second 1 and the -1, then adds the missing 0 and 2,
        // giving 1, 0, 2.
        EXPECT_EQ(table.m_writtenColumnOrder, (std::vector<int32_t>{1, 1, -1}));
        EXPECT_EQ(order(), (std::vector<int32_t>{1, 0, 2}));
        table.SendMessage(ui::LVM_GETCOLUMNORDERARRAY, 3, reinterpret_cast<ui::LPARAM>(listOrder));
        EXPECT_EQ((std::vector<int32_t>{listOrder[0], listOrder[1], listOrder[2]}), (std::vector<int32_t>{1, 0, 2}));
        // Back to the valid order 2, 0, 1, which puts column 2 in the last position. The steps
        // below still reach it as COL_IND(2) and index 1, so they also show that moving a column
        // does not renumber it.
        Run(CmdSetTableColumnOrder, page, Params({u"CTRL(10)", list.GetString()}));

        // 214 and 469: widths in design units (the page is not scaled here).
        Run(CmdTableCtrlSetColumnWidth, page, Params({u"CTRL(10)", u"COL_IND(2)", u"0", u"50", u"0"}));
        Run(CmdTableCtrlGetColumnWidth, page, Params({u"CTRL(10)", u"COL_IND(2)", u"VAR(1)"}));
        EXPECT_EQ(Global(1), CString(u"50"));
        EXPECT_EQ(GlobalFlag(1), kVariableNumber);
        EXPECT_EQ(table.Column(1).designWidth, -1) << "rescaling leaves a set width alone";
        // Hidden: width 0, the stored width kept for showing it again.
        Run(CmdTableCtrlColumnLayout, page, Params({u"CTRL(10)", u"COL_IND(2)", u"1", u"0"}));
        Run(CmdTableCtrlGetColumnWidth, page, Params({u"CTRL(10)", u"COL_IND(2)", u"VAR(1)"}));
        EXPECT_EQ(Global(1), CString(u"0"));
        // Showing the column again passes no width, so the 50 read next can only come from the
        // width kept while it was hidden.
        Run(CmdTableCtrlColumnLayout, page, Params({u"CTRL(10)", u"COL_IND(2)", u"1", u"1"}));
        Run(CmdTableCtrlGetColumnWidth, page, Params({u"CTRL(10)", u"COL_IND(2)", u"VAR(1)"}));
        EXPECT_EQ(Global(1), CString(u"50"));
        // Automatic: the widest cell or title, in every column (0).
        Run(CmdTableCtrlSetColumnWidth, page, Params({u"CTRL(10)", u"COL_IND(0)", u"2", u"", u"-1"}));
        EXPECT_GT(table.GetColumnWidth(0), 10);
        // The Table's own record of the width must agree with the list window after automatic
        // sizing.
        EXPECT_EQ(table.Column(0).width, table.GetColumnWidth(0));
        // The Table has three columns, so column 9 does not exist. The command stores 0 instead of
        // leaving the 50 in VAR(1).
        Run(CmdTableCtrlGetColumnWidth, page, Params({u"CTRL(10)", u"COL_IND(9)", u"VAR(1)"}));
        EXPECT_EQ(Global(1), CString(u"0"));

        // 103: the header text only.
        state.globals.MainTable().Set(9, u"Amount", true, kVariableText);
        Run(CmdTableCtrlSetColumnTitle, page, Params({u"CTRL(10)", u"COL_IND(2)", u"VAR(9)"}));
        // LVM_GETCOLUMN copies the title into a buffer the caller provides. The mask asks for the
        // text only, and cchTextMax must match the buffer's size so that the copy stays inside it.
        char16_t title[32] = {};
        ui::LVCOLUMN column;
        column.mask = ui::LVCF_TEXT;
        column.pszText = title;
        column.cchTextMax = 32;
        table.SendMessage(ui::LVM_GETCOLUMN, 1, reinterpret_cast<ui::LPARAM>(&column));
        EXPECT_EQ(CString(title), CString(u"Amount"));
    });
}

// The rows of the command table call the Table commands.
TEST_F(TableCommandsTest, TheExecutorRunsTheTableCommands)
{
    MakeProject();
    project.AddAction(1, -2, u"X13", 2, 218, Params({u"CTRL(10)", u"4", u"COL_IND(1)", u"VAR(1)"}));
    project.AddAction(1, -2, u"X13", 3, 217, Params({u"CTRL(10)", u"1"}));
    project.AddAction(1, -2, u"X13", 4, kProbeCode, u"after");
    CString read;
    int32_t rows = 0;
    // The probe has to be set before the page runs. It copies what it sees into locals while the
    // Table still exists, and the checks follow after the run.
    Probe(u"after", [&](CMyFormDlg& page) {
        read = Global(1);
        auto* table = FindPageTable(&page, kTableId);
        // A count of -1 marks a Table that was not found, so it cannot be mistaken for an empty
        // one.
        rows = table != nullptr ? table->GetRowCount() : -1;
    });
    // The body is empty because the page's own actions do the work; this call is what opens and
    // runs the page.
    WithTable([&](CMyFormDlg&, CMyListCtrl&) {});
    EXPECT_EQ(read, CString(u"delta"));
    EXPECT_EQ(rows, 3);
}

}  // namespace
