// The Table's rows once filled, on headless pages of fixture projects with the real
// SQLite: dates kept in their stored pattern, the search of a column, the selection by
// command, row insertion and deletion with their colours and totals rows, writes that
// wait for a background fill, the cell-selection keys, the key-bound actions and
// KeyPressed, and the in-place editor opened by Enter, by a tap and by a double tap.
#include "TableTestSupport.h"

#include "foundation/Conversions.h"
#include "runtime/AppState.h"

namespace {

using namespace table_test;

int ListItemCount(CMyListCtrl& table)
{
    return static_cast<int>(table.SendMessage(ui::LVM_GETITEMCOUNT));
}

int Count(const std::vector<CString>& probes, const CString& name)
{
    return static_cast<int>(std::count(probes.begin(), probes.end(), name));
}

const FieldValues kAdvancedCells = {{u"PGDADS", u"1"}, {u"PGDSLT", u"2"}, {u"PGDORC", u"220255220"},
                                    {u"PGDERC", u"255255255"}};

FieldValues With(FieldValues base, const FieldValues& more)
{
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

// A date column with a value mask: the cell holds the stored YYYYMMDD value, and what a
// project reads of it (the cell value, the bound variables) is laid out by the mask; the
// search reads its text with the mask. Before, the mask was left out: the cell value and
// the variable gave 20240307 and a search for 07/03/2024 found nothing.
TEST_F(TableTest, DatesAreReadAndSearchedByTheirValueMask)
{
    MakeProject({}, {}, {{u"alpha", u"5", u"20240307"}, {u"bravo", u"12.5", u"20231115"}});
    WithTable([&](CMyFormDlg&, CMyListCtrl& table) {
        EXPECT_EQ(table.GetCellText(0, 2), CString(u"20240307"));
        EXPECT_EQ(table.GetCellValue(0, 2), CString(u"07/03/2024"));
        EXPECT_EQ(table.GetCellValue(1, 2), CString(u"15/11/2023"));
        EXPECT_EQ(table.GetCellValue(0, 0), CString(u"alpha")) << "a text column is read as it is";
        table.SelectRow(1);
        Pump();
        EXPECT_EQ(Global(6), CString(u"15/11/2023"));
        EXPECT_EQ(GlobalFlag(6), kVariableText);
        EXPECT_EQ(Global(5), CString(u"bravo"));
        struct Case {
            const char16_t* text;
            int row;
        };
        const Case cases[] = {
            {u"07/03/2024", 0}, {u"15/11/2023", 1},
            {u"20240307", -1},    // the stored form is not what the project reads
            {u"2024-03-07", -1},  // nor is the display's
            {u"08/03/2024", -1},
        };
        for (const Case& c : cases)
            EXPECT_EQ(table.FindText(0, 2, true, c.text), c.row) << CString(c.text).ToUtf8();
        EXPECT_EQ(table.FindText(0, 2, true, table.GetCellValue(1, 2)), 1) << "a read value is found again";
    });
}

// A time column with a value mask lays its HHMMSS cells out by it.
TEST_F(TableTest, TimesAreReadAndSearchedByTheirValueMask)
{
    MakeProject({}, {{}, {}, {{u"PTDIPT", u"4"}, {u"PTDMKV", u"HH:MM"}, {u"PTDMSK", u""}}},
                {{u"alpha", u"5", u"134500"}, {u"bravo", u"12.5", u"070500"}});
    WithTable([&](CMyFormDlg&, CMyListCtrl& table) {
        EXPECT_EQ(table.GetCellValue(0, 2), CString(u"13:45"));
        EXPECT_EQ(table.FindText(0, 2, true, u"07:05"), 1);
        EXPECT_EQ(table.FindText(0, 2, true, u"134500"), -1);
        table.SelectRow(0);
        Pump();
        EXPECT_EQ(Global(6), CString(u"13:45"));
    });
}

// Without a value mask a date column gives and finds its cells unchanged.
TEST_F(TableTest, DatesWithoutAValueMaskAreReadAsTheyAre)
{
    MakeProject({}, {{}, {}, {{u"PTDMKV", u""}}}, {{u"alpha", u"5", u"20240307"}, {u"bravo", u"12.5", u"20231115"}});
    WithTable([&](CMyFormDlg&, CMyListCtrl& table) {
        EXPECT_EQ(table.GetCellValue(1, 2), CString(u"20231115"));
        EXPECT_EQ(table.FindText(0, 2, true, u"20231115"), 1);
        table.SelectRow(0);
        Pump();
        EXPECT_EQ(Global(6), CString(u"20240307"));
    });
}

TEST_F(TableTest, SearchesAColumnByTextAndByNumber)
{
    MakeProject();
    WithTable([&](CMyFormDlg&, CMyListCtrl& table) {
        struct Case {
            int start;
            int column;
            bool exact;
            const char16_t* text;
            int row;
        };
        const Case texts[] = {
            {0, 0, false, u"ALPHA", 0}, {0, 0, true, u"ALPHA", -1}, {0, 0, true, u"alpha", 0},
            {0, 0, false, u"alph", -1},  // a cell that only begins with the text does not match
            {1, 0, false, u"alpha", -1}, {0, 5, false, u"alpha", -1}, {-3, 0, false, u"delta", 3},
        };
        for (const Case& c : texts)
            EXPECT_EQ(table.FindText(c.start, c.column, c.exact, c.text), c.row) << CString(c.text).ToUtf8();
        ASSERT_EQ(table.SetCellValue(3, 1, u"5.0", false, false), 1);
        struct Number {
            int start;
            int column;
            double value;
            int row;
        };
        const Number numbers[] = {{0, 1, 5, 0}, {1, 1, 5, 3}, {0, 1, -3, 2}, {0, 1, 12.5, 1}, {0, 1, 99, -1},
                                  {0, 7, 5, -1}};
        for (const Number& n : numbers)
            EXPECT_EQ(table.FindRowByNumber(n.start, n.column, n.value), n.row) << n.value;
    });
}

TEST_F(TableTest, SelectRowSelectsEmptiesOrKeepsTheSelection)
{
    MakeProject({{u"PGDEVN", u"X6"}});
    project.AddAction(1, kTableId, u"X6", 1, kProbeCode, u"x6");
    WithTable([&](CMyFormDlg&, CMyListCtrl& table) {
        EXPECT_EQ(table.SelectRow(1), 1);
        Pump();
        EXPECT_EQ(table.GetSelectedRow(), 1);
        EXPECT_EQ(Global(5), CString(u"bravo"));
        EXPECT_EQ(Count(ProbesRun(), u"x6"), 1);

        // A row that is not loaded: the selection stays and the bound variables empty.
        table.SelectRow(9);
        Pump();
        EXPECT_EQ(table.GetSelectedRow(), 1);
        EXPECT_EQ(Global(5), CString());
        EXPECT_EQ(Count(ProbesRun(), u"x6"), 1);

        // None: every selection goes, the column too, and X6 reports the empty selection.
        table.m_nSelectedColumn = 2;
        table.SelectRow(-1);
        Pump();
        EXPECT_EQ(table.GetSelectedRow(), -1);
        EXPECT_EQ(table.m_nSelectedColumn, -1);
        EXPECT_EQ(Count(ProbesRun(), u"x6"), 2);
    });
}

TEST_F(TableTest, InsertedAndDeletedRowsMoveTheirCellsAndColours)
{
    MakeProject(kAdvancedCells);
    WithTable([&](CMyFormDlg&, CMyListCtrl& table) {
        const ui::COLORREF red = ui::RGB(255, 0, 0);
        ASSERT_EQ(table.SetCellColors(1, 0, true, red, false, 0, false), 1);
        // Inserting at 0 moves every row down with its colours; the new row has none.
        EXPECT_EQ(table.InsertRow(0, false), 0);
        EXPECT_EQ(table.StoredRowCount(), 5);
        EXPECT_EQ(ListItemCount(table), 5);
        EXPECT_EQ(table.GetCellText(0, 0), CString());
        EXPECT_EQ(table.GetCellText(1, 0), CString(u"alpha"));
        EXPECT_EQ(table.GetCellText(4, 0), CString(u"delta"));
        ui::COLORREF back = 0;
        ASSERT_EQ(table.GetCellColors(2, 0, &back, nullptr), 1);
        EXPECT_EQ(back, red);
        ASSERT_EQ(table.GetCellColors(0, 0, &back, nullptr), 1);
        EXPECT_EQ(back, ui::RGB(220, 255, 220)) << "the even rows' colour";
        ASSERT_EQ(table.GetCellColors(1, 0, &back, nullptr), 1);
        EXPECT_EQ(back, ui::RGB(255, 255, 255)) << "the odd rows' colour";
        // Past the end: appended.
        EXPECT_EQ(table.InsertRow(42, false), 5);

        // Deleting a row moves the later rows up with their colours.
        table.DeleteRow(0);
        EXPECT_EQ(table.GetCellText(0, 0), CString(u"alpha"));
        ASSERT_EQ(table.GetCellColors(1, 0, &back, nullptr), 1);
        EXPECT_EQ(back, red);
        EXPECT_EQ(ListItemCount(table), 5);

        // Every row: the next appended row is empty, not the old first row's texts.
        table.DeleteRow(-1);
        EXPECT_EQ(table.StoredRowCount(), 0);
        EXPECT_EQ(ListItemCount(table), 0);
        EXPECT_EQ(table.InsertRow(-1, false), 0);
        EXPECT_EQ(table.GetCellText(0, 0), CString());
        EXPECT_EQ(table.GetCellText(0, 2), CString());
        // The only row goes: no row is left in the list view.
        table.DeleteRow(0);
        EXPECT_EQ(ListItemCount(table), 0);
        EXPECT_EQ(table.StoredRowCount(), 0);
    });
}

TEST_F(TableTest, TotalsRowsMoveWithRowEdits)
{
    MakeProject({}, {{}, {{u"PTDCAL", u"2"}}, {}});
    WithTable([&](CMyFormDlg&, CMyListCtrl& table) {
        ASSERT_EQ(table.BlankRow(), 4);
        ASSERT_EQ(table.TotalsRow(), 5);
        const CString total = table.GetCellText(5, 1);
        EXPECT_EQ(StringToDouble(total), 21.5);
        // A row inserted before them moves them down; the totals cell stays a total.
        EXPECT_EQ(table.InsertRow(1, false), 1);
        EXPECT_EQ(table.BlankRow(), 5);
        EXPECT_EQ(table.TotalsRow(), 6);
        EXPECT_EQ(table.GetCellText(6, 1), total);
        EXPECT_EQ(table.FormatCellText(5, 1, u"3"), CString(u"3")) << "the blank row shows its text as it is";
        // An appended row comes after them and is formatted like any row.
        EXPECT_EQ(table.InsertRow(-1, false), 7);
        table.DeleteRow(6);
        EXPECT_EQ(table.TotalsRow(), -1) << "a deleted totals row is no longer one";
        EXPECT_EQ(table.BlankRow(), 5);
    });
}

TEST_F(TableTest, WritesDuringABackgroundFillWaitForTheirRow)
{
    std::vector<ArticleRow> rows;
    std::vector<CString> codes;
    for (int i = 0; i < 450; ++i)
        codes.push_back(CString::Formatted(u"A%04d", i));
    for (const CString& code : codes)
        rows.push_back(ArticleRow{code.GetString(), u"1", u"01/01/2024"});
    MakeProject({}, {}, rows);
    WithTable([&](CMyFormDlg&, CMyListCtrl& table) {
        CMyListCtrl::SetBackgroundYield(true);
        ASSERT_EQ(table.FillRows(kFillInBackground), CString());
        // Row 300 is written once the fill has stored it; the fill does not overwrite it.
        EXPECT_EQ(table.SetCellValue(300, 0, u"changed", false, false), 1);
        EXPECT_EQ(table.GetCellValue(300, 0), CString(u"changed"));
        EXPECT_EQ(table.GetRowCount(), 450);
        EXPECT_EQ(table.GetCellText(300, 0), CString(u"changed"));
        EXPECT_EQ(table.GetCellText(301, 0), CString(u"A0301"));
        // A row that never comes is refused after the fill.
        EXPECT_EQ(table.SetCellValue(500, 0, u"x", false, false), 0);
        EXPECT_EQ(table.SetCellValue(3, 9, u"x", false, false), 0);
    });
}

TEST_F(TableTest, CellSelectionKeysMoveTheColumnAndSwallowTheEdges)
{
    MakeProject(With(kAdvancedCells, {{u"PGDEVN", u"X6"}}));
    project.AddAction(1, kTableId, u"X6", 1, kProbeCode, u"x6");
    WithTable([&](CMyFormDlg&, CMyListCtrl& table) {
        struct Case {
            int row;
            int column;
            ui::UINT key;
            int wantRow;
            int wantColumn;
            int events;
        };
        const Case cases[] = {
            {0, 0, ui::VK_LEFT, 0, 0, 0},  {0, 2, ui::VK_RIGHT, 0, 2, 0}, {0, 1, ui::VK_RIGHT, 0, 2, 1},
            {0, 1, ui::VK_LEFT, 0, 0, 1},  {0, 1, ui::VK_UP, 0, 1, 0},    {3, 1, ui::VK_DOWN, 3, 1, 0},
            {1, 1, ui::VK_DOWN, 2, 1, 1},
        };
        for (const Case& c : cases) {
            table.SelectRow(c.row);
            table.SetSelectedColumn(c.column);
            ui::SetFocus(table.GetSafeHwnd());
            Pump();
            const int before = Count(ProbesRun(), u"x6");
            ui::PressKey(c.key);
            Pump();
            EXPECT_EQ(table.GetSelectedRow(), c.wantRow) << c.row << "," << c.column << " key " << c.key;
            EXPECT_EQ(table.m_nSelectedColumn, c.wantColumn) << c.row << "," << c.column << " key " << c.key;
            EXPECT_EQ(Count(ProbesRun(), u"x6") - before, c.events) << c.row << "," << c.column << " key " << c.key;
        }
        // A tap that hits no cell: the selected column becomes 0 and X6 follows.
        table.SetSelectedColumn(2);
        Pump();
        const int before = Count(ProbesRun(), u"x6");
        const ui::RECT window = table.GetWindowRect();
        ui::TapAt(ui::POINT{window.left + 10, window.bottom - 4});
        Pump();
        EXPECT_EQ(table.m_nSelectedColumn, 0);
        EXPECT_EQ(Count(ProbesRun(), u"x6") - before, 1);
    });
}

TEST_F(TableTest, KeysRunKeyPressedThenTheKeyActionsThenThePage)
{
    MakeProject({{u"PGDEVN", u"x15"}});  // matched without regard to case
    project.AddAction(1, kTableId, u"X15", 1, kProbeCode, u"x15");
    project.AddAction(1, kTableId, u"40", 1, kProbeCode, u"key40");
    WithTable([&](CMyFormDlg&, CMyListCtrl& table) {
        state.flags.eventKeyMode = 2;
        state.lastKeyCode = 0;
        table.SelectRow(0);
        ui::SetFocus(table.GetSafeHwnd());
        Pump();
        const size_t start = ProbesRun().size();
        ui::PressKey(ui::VK_DOWN);
        Pump();
        std::vector<CString> seen(ProbesRun().begin() + static_cast<std::ptrdiff_t>(start), ProbesRun().end());
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0], CString(u"x15"));
        EXPECT_EQ(seen[1], CString(u"key40"));
        EXPECT_EQ(state.lastKeyCode, 0) << "handled: the page's KeyPressed is not raised";
        EXPECT_EQ(table.KeyActionCount(), 1);

        ui::PressKey(ui::VK_LEFT);
        Pump();
        EXPECT_EQ(Count(ProbesRun(), u"x15"), 2);
        EXPECT_EQ(Count(ProbesRun(), u"key40"), 1);
        EXPECT_EQ(state.lastKeyCode, 0);

        // Without X15 a key without actions goes to the page.
        table.m_bHasKeyPressed = false;
        ui::PressKey(ui::VK_LEFT);
        Pump();
        EXPECT_EQ(state.lastKeyCode, 37);

        // Mode 3: every key but Enter passes the Table on press and on release.
        table.m_bHasKeyPressed = true;
        state.flags.eventKeyMode = 3;
        ui::PressKey(ui::VK_LEFT);
        Pump();
        EXPECT_EQ(Count(ProbesRun(), u"x15"), 4);
        state.flags.eventKeyMode = 2;
    });
}

TEST_F(TableTest, EnterOpensTheEditorWhichWritesTheCellBack)
{
    MakeProject(With(kAdvancedCells, {{u"PGDDET", u"6"}, {u"PGDEVN", CString(u"X15") + kSeparator + u"X17"}}));
    project.AddAction(1, kTableId, u"X15", 1, kProbeCode, u"x15");
    project.AddAction(1, kTableId, u"X17", 1, kProbeCode, u"x17");
    WithTable([&](CMyFormDlg&, CMyListCtrl& table) {
        state.flags.eventKeyMode = 2;
        table.SelectRow(1);
        table.SetSelectedColumn(0);
        ui::SetFocus(table.GetSafeHwnd());
        Pump();
        ui::PressKey(ui::VK_RETURN);
        Pump();
        EXPECT_EQ(Count(ProbesRun(), u"x15"), 1) << "Enter raises KeyPressed on key down in every mode";
        CInPlaceEdit* editor = table.CurrentEditor();
        ASSERT_NE(editor, nullptr) << "the release of Enter opens the editor";
        EXPECT_EQ(editor->GetWindowText(), CString(u"bravo"));
        EXPECT_EQ(ui::GetFocus(), editor->GetSafeHwnd());
        EXPECT_EQ(editor->GetDlgCtrlID(), 1002);

        ui::TypeText(u"zulu");
        ui::PressKey(ui::VK_RETURN);
        Pump();
        EXPECT_EQ(table.GetCellText(1, 0), CString(u"zulu"));
        EXPECT_EQ(Count(ProbesRun(), u"x17"), 1);
        EXPECT_EQ(table.CurrentEditor(), nullptr) << "the Enter that closed the editor does not reopen it";
        EXPECT_FALSE(table.m_bEditing);
        EXPECT_EQ(Global(5), CString(u"zulu")) << "the selected row is stored again";
        EXPECT_EQ(ui::GetFocus(), table.GetSafeHwnd());

        // Escape cancels: no X17, the cell as it was, the editor's window gone.
        editor = table.EditCell(2, 0);
        ASSERT_NE(editor, nullptr);
        const ui::HWND window = editor->GetSafeHwnd();
        ui::TypeText(u"nope");
        ui::PressKey(ui::VK_ESCAPE);
        Pump();
        EXPECT_EQ(table.GetCellText(2, 0), CString(u"charlie"));
        EXPECT_EQ(Count(ProbesRun(), u"x17"), 1);
        EXPECT_FALSE(ui::IsWindow(window));

        // A date goes back into its stored pattern; an edit that changed nothing keeps
        // the cell as stored (the editor shows the formatted text).
        ASSERT_NE(table.EditCell(0, 2), nullptr);
        EXPECT_EQ(table.CurrentEditor()->GetWindowText(), CString(u"2024-03-07"));
        ui::TypeText(u"2024-12-24");
        ui::PressKey(ui::VK_RETURN);
        Pump();
        EXPECT_EQ(table.GetCellText(0, 2), CString(u"24/12/2024"));
        table.SetCellValue(3, 1, u"7.50", false, false);
        ASSERT_NE(table.EditCell(3, 1), nullptr);
        ui::PressKey(ui::VK_RETURN);
        Pump();
        EXPECT_EQ(table.GetCellText(3, 1), CString(u"7.50"));
        // A column narrower than 5 pixels opens nothing.
        table.SetColumnVisible(1, false);
        EXPECT_EQ(table.EditCell(0, 1), nullptr);
    });
}

TEST_F(TableTest, ATapEditsWithEditOnClickAndAHeaderTapEndsTheEdit)
{
    MakeProject(With(kAdvancedCells, {{u"PGDDET", u"2"}, {u"PGDEVN", CString(u"X1") + kSeparator + u"X17"}}));
    project.AddAction(1, kTableId, u"X1", 1, kProbeCode, u"x1");
    project.AddAction(1, kTableId, u"X17", 1, kProbeCode, u"x17");
    WithTable([&](CMyFormDlg&, CMyListCtrl& table) {
        ui::TapAt(CellPoint(table, 1, 1));
        Pump();
        ASSERT_NE(table.CurrentEditor(), nullptr);
        EXPECT_EQ(table.CurrentEditor()->SubItem(), 1);
        EXPECT_EQ(table.GetSelectedRow(), 1);
        EXPECT_EQ(table.m_nSelectedColumn, 1);
        EXPECT_EQ(Count(ProbesRun(), u"x1"), 0) << "a tap that opens the editor is no click";
        ui::TypeText(u"99");
        // A tap on the third title commits the edit and is remembered for CLICKEDCOLUMN.
        ui::RECT title{};
        ui::SendMessage(table.GetHeaderWindow(), ui::HDM_GETITEMRECT, 2, reinterpret_cast<ui::LPARAM>(&title));
        ui::POINT point{(title.left + title.right) / 2, (title.top + title.bottom) / 2};
        ui::ClientToScreen(table.GetHeaderWindow(), &point);
        ui::TapAt(point);
        Pump();
        EXPECT_EQ(table.GetCellText(1, 1), CString(u"99"));
        EXPECT_EQ(Count(ProbesRun(), u"x17"), 1);
        EXPECT_EQ(state.clickedColumn, 3);
        EXPECT_EQ(table.CurrentEditor(), nullptr);
    });
}

TEST_F(TableTest, AnEditOpenedByTheEndOfAnotherRunsOnItsOwn)
{
    // The X17 actions open the next cell: the ended editor stays alive until its handler
    // has returned, and the new one is the Table's editor afterwards.
    MakeProject(With(kAdvancedCells, {{u"PGDDET", u"2"}, {u"PGDEVN", u"X17"}}));
    project.AddAction(1, kTableId, u"X17", 1, kProbeCode, u"x17");
    CInPlaceEdit* reopened = nullptr;
    Probe(u"x17", [&](CMyFormDlg& page) {
        auto* table = dynamic_cast<CMyListCtrl*>(page.Controls()->FindControlById(kTableId));
        if (table != nullptr && reopened == nullptr)
            reopened = table->EditCell(2, 0);
    });
    WithTable([&](CMyFormDlg&, CMyListCtrl& table) {
        ASSERT_NE(table.EditCell(1, 0), nullptr);
        ui::TypeText(u"yankee");
        ui::PressKey(ui::VK_RETURN);
        Pump();
        EXPECT_EQ(table.GetCellText(1, 0), CString(u"yankee"));
        ASSERT_NE(reopened, nullptr);
        EXPECT_EQ(table.CurrentEditor(), reopened);
        EXPECT_TRUE(table.m_bEditing);
        EXPECT_EQ(reopened->GetWindowText(), CString(u"charlie"));
        EXPECT_EQ(ui::GetFocus(), reopened->GetSafeHwnd());
        ui::TypeText(u"xray");
        ui::PressKey(ui::VK_RETURN);
        Pump();
        EXPECT_EQ(table.GetCellText(2, 0), CString(u"xray"));
        EXPECT_EQ(table.CurrentEditor(), nullptr);
        EXPECT_FALSE(table.m_bEditing);

        // Opening a cell while another is edited ends that edit first (with its text).
        ASSERT_NE(table.EditCell(0, 0), nullptr);
        ui::TypeText(u"whiskey");
        Pump();
        CInPlaceEdit* next = table.EditCell(3, 0);
        ASSERT_NE(next, nullptr);
        Pump();
        EXPECT_EQ(table.GetCellText(0, 0), CString(u"whiskey"));
        EXPECT_EQ(table.CurrentEditor(), next);
        EXPECT_TRUE(table.m_bEditing);
        ui::PressKey(ui::VK_ESCAPE);
        Pump();
        EXPECT_EQ(table.CurrentEditor(), nullptr);
        EXPECT_FALSE(table.m_bEditing);
    });
}

TEST_F(TableTest, ADoubleTapEditsAfterItsActions)
{
    MakeProject(With(kAdvancedCells, {{u"PGDDET", u"3"}, {u"PGDEVN", u"X7"}}));
    project.AddAction(1, kTableId, u"X7", 1, kProbeCode, u"x7");
    bool editorDuringX7 = true;
    Probe(u"x7", [&](CMyFormDlg& page) {
        auto* table = dynamic_cast<CMyListCtrl*>(page.Controls()->FindControlById(kTableId));
        editorDuringX7 = table != nullptr && table->CurrentEditor() != nullptr;
    });
    WithTable([&](CMyFormDlg&, CMyListCtrl& table) {
        const ui::POINT point = CellPoint(table, 2, 0);
        ui::TapAt(point);
        Pump();
        EXPECT_EQ(table.CurrentEditor(), nullptr) << "a single tap does not edit here";
        ui::TapAt(point);
        Pump();
        EXPECT_EQ(Count(ProbesRun(), u"x7"), 1);
        EXPECT_FALSE(editorDuringX7) << "the editor opens after the X7 actions";
        ASSERT_NE(table.CurrentEditor(), nullptr);
        EXPECT_EQ(table.CurrentEditor()->GetWindowText(), CString(u"charlie"));
    });
}

}  // namespace

namespace {

using namespace table_test;

// Regression: a selection changed by the actions of a click reached the page instead
// of the Table (the layer reflects one notification of a control at a time), so the
// new row's X6 and bound variables were lost.
TEST_F(TableTest, ASelectionChangedByClickActionsRaisesItsEvent)
{
    MakeProject({{u"PGDADS", u"1"}, {u"PGDSLT", u"2"}, {u"PGDEVN", CString(u"X1") + kSeparator + u"X6"}});
    project.AddAction(1, kTableId, u"X1", 1, 257, Params({u"CTRL(10)", u"3", u"COL_IND(2)"}));
    project.AddAction(1, kTableId, u"X6", 1, kProbeCode, u"x6");
    std::vector<CString> selected;
    Probe(u"x6", [&](CMyFormDlg&) { selected.push_back(state.globals.MainTable().GetValue(5)); });
    WithTable([&](CMyFormDlg&, CMyListCtrl& table) {
        ui::TapAt(CellPoint(table, 0, 0));
        Pump();
        EXPECT_EQ(table.GetSelectedRow(), 2);
        EXPECT_EQ(table.m_nSelectedColumn, 1);
        ASSERT_FALSE(selected.empty());
        EXPECT_EQ(selected.back(), CString(u"charlie"));
        EXPECT_EQ(state.globals.MainTable().GetValue(5), CString(u"charlie"));
    });
}

}  // namespace
