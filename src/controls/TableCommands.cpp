// The Table commands. See TableCommands.h. Parameter fields are separated by U+0002;
// the Table is named by CTRL(n) exactly, a column by COL_IND(expression) (1-based; 216
// reads a plain number), a line by a numeric expression (1-based; 0 the selected line).
#include "controls/TableCommands.h"

#include "actions/CommandSupport.h"
#include "actions/ExecutionContext.h"
#include "actions/ReferenceAssignment.h"
#include "controls/CMyListCtrl.h"
#include "foundation/Conversions.h"
#include "foundation/NumberFormat.h"
#include "foundation/TextSearch.h"
#include "foundation/Tokenizer.h"
#include "pages/CMyFormDlg.h"
#include "pages/ControlContainer.h"
#include "pages/PageScaling.h"
#include "runtime/ErrorRecord.h"

#include <algorithm>
#include <vector>

namespace {

// Carries out the commands that a page's program gives to a Table. Each command splits its
// parameters into fields, finds the Table by the control id in field 0, evaluates the other fields
// and turns the program's numbers from 1 into the Table's indexes from 0. The functions return 0
// in every case, so the outcome shows elsewhere: the commands that go through NamedTable record it
// with Fail or Succeed, while the others do nothing on bad input or write a default into the
// result variable.
constexpr int32_t kTableControlType = 9;

// The parameter fields; a missing field reads as the empty text.
class Fields {
public:
    explicit Fields(const CString& parameters)
        : m_fields(command_support::SplitPlain(parameters, command_support::kFieldSeparator))
    {
    }
    CString operator[](size_t index) const { return command_support::FieldAt(m_fields, index); }

private:
    std::vector<CString> m_fields;
};

using command_support::Fail;
using command_support::Succeed;

// "CTRL(12)" gives 12; the id is a plain number and is not evaluated as an expression.
int32_t ControlIdOf(const CString& field)
{
    return StringToInt(ExtractBetween(u"CTRL(", field, u")", true));
}

int32_t NumberOf(CMyFormDlg& page, const CString& field, const CommandArgs& args)
{
    // The expression's result comes back as text and is then read as an integer.
    return StringToInt(EvaluateNumericField(page, field, args.context));
}

// The column number inside COL_IND(...), evaluated.
int32_t ColumnNumberOf(CMyFormDlg& page, const CString& field, const CommandArgs& args)
{
    return NumberOf(page, ExtractBetween(u"COL_IND(", field, u")", true), args);
}

CString ValueOf(CMyFormDlg& page, const CString& field, const CommandArgs& args)
{
    return EvaluateTextField(page, field, args.context);
}

// Whether the row exists: below the loaded rows, or below the count once the fill ended.
bool RowExists(CMyListCtrl& table, int32_t row)
{
    // Either count is enough, because they can differ while the Table is still filling. The test
    // for negative rows matters, as callers pass line - 1 without checking it.
    return row >= 0 && (row < table.StoredRowCount() || row < table.GetRowCount());
}

// The line of field 1 (from 1); 0 names the selected line. False with -1701 at `location`
// when 0 is given and no line is selected.
bool LineOf(CMyListCtrl& table, CMyFormDlg& page, const Fields& fields, const CommandArgs& args,
            const char16_t* noSelection, const char16_t* location, int32_t& line)
{
    line = NumberOf(page, fields[1], args);
    if (line != 0)
        return true;
    const int32_t selected = table.GetSelectedRow();
    if (selected < 0) {
        Fail(args, -1701, noSelection, location);
        return false;
    }
    line = selected + 1;
    return true;
}

// The column of field 2 (from 1); 0 names the selected column. False with -1701 at
// `location` when 0 is given and no column is selected.
bool ColumnOf(CMyListCtrl& table, CMyFormDlg& page, const Fields& fields, const CommandArgs& args,
              const char16_t* noSelection, const char16_t* location, int32_t& number)
{
    number = ColumnNumberOf(page, fields[2], args);
    if (number != 0)
        return true;
    // The selected column counts from 0 and is negative when there is none; like the line, it is
    // handed on counted from 1.
    if (table.m_nSelectedColumn < 0) {
        Fail(args, -1701, noSelection, location);
        return false;
    }
    number = table.m_nSelectedColumn + 1;
    return true;
}

// The checks that commands 218 and 219 share; the row and column on success.
struct CellTexts {
    const char16_t* noSelection;
    const char16_t* noSelectionLocation;
    const char16_t* linePrefix;
    const char16_t* lineLocation;
    const char16_t* columnPrefix;
    const char16_t* columnLocation;
};

bool CheckCell(CMyListCtrl& table, CMyFormDlg& page, const Fields& fields, const CommandArgs& args,
               const CellTexts& texts, int32_t& row, int32_t& column)
{
    int32_t line = 0;
    if (!LineOf(table, page, fields, args, texts.noSelection, texts.noSelectionLocation, line))
        return false;
    row = line - 1;
    if (!RowExists(table, row)) {
        Fail(args, -1702, texts.linePrefix + IntToString(line) + u", but this line does not exist!", texts.lineLocation);
        return false;
    }
    // Unlike the line, a column of 0 does not stand for the selected one here: it becomes -1 and
    // fails with -1703.
    const int32_t number = ColumnNumberOf(page, fields[2], args);
    column = number - 1;
    if (column < 0 || column >= table.ColumnCount()) {
        Fail(args, -1703, texts.columnPrefix + IntToString(number) + u", but this column does not exist!",
             texts.columnLocation);
        return false;
    }
    return true;
}

// The checks that commands 370 and 373 share. row and column come out -1 for "every".
struct ColorTexts {
    const char16_t* notAdvanced;
    const char16_t* notAdvancedLocation;
    const char16_t* noLine;
    const char16_t* noLineLocation;
    const char16_t* linePrefix;
    const char16_t* lineLocation;
    const char16_t* noColumn;
    const char16_t* noColumnLocation;
    const char16_t* columnPrefix;
    const char16_t* columnLocation;
};

// Checks the style, then the line, then the column, and reports only the first failure. Line -1
// with COL_IND(2) gives row -1 and column 1, that is, the second column in every line.
bool CheckColorCell(CMyListCtrl& table, CMyFormDlg& page, const Fields& fields, const CommandArgs& args,
                    const ColorTexts& texts, int32_t& row, int32_t& column)
{
    if (!table.m_bAdvancedStyle) {
        Fail(args, -1706, texts.notAdvanced, texts.notAdvancedLocation);
        return false;
    }
    int32_t line = 0;
    if (!LineOf(table, page, fields, args, texts.noLine, texts.noLineLocation, line))
        return false;
    row = line < 0 ? -1 : line - 1;
    if (line > 0 && !RowExists(table, row)) {
        Fail(args, -1702, texts.linePrefix + IntToString(line) + u", but this line does not exist!", texts.lineLocation);
        return false;
    }
    int32_t number = 0;
    if (!ColumnOf(table, page, fields, args, texts.noColumn, texts.noColumnLocation, number))
        return false;
    // Only the upper end is tested: a negative number passes this line on purpose and becomes -1,
    // for every column, below.
    if (number - 1 >= table.ColumnCount()) {
        Fail(args, -1703, texts.columnPrefix + IntToString(number) + u", but this column does not exist!",
             texts.columnLocation);
        return false;
    }
    column = number < 0 ? -1 : number - 1;
    return true;
}

}  // namespace

// Accepts a null page, so a command may call it before it has checked the page. A null result
// covers both a missing control and one that is not a Table.
CMyListCtrl* FindPageTable(CMyFormDlg* page, int32_t controlId)
{
    if (page == nullptr || page->Controls() == nullptr)
        return nullptr;
    for (const auto& control : page->Controls()->ControlsOfType(kTableControlType)) {
        if (control->id == controlId)
            return dynamic_cast<CMyListCtrl*>(control.get());
    }
    // Second try through the container's general search, for a Table that the list by type does
    // not give; the type is checked again because this search finds controls of other kinds too.
    ControlBase* found = page->Controls()->FindControlById(controlId);
    if (found == nullptr || found->type != kTableControlType)
        return nullptr;
    return dynamic_cast<CMyListCtrl*>(found);
}

namespace {

// The Table that field 0 names; without one the run's error record is cleared and the
// command does nothing.
CMyListCtrl* NamedTable(CMyFormDlg* page, const Fields& fields, const CommandArgs& args)
{
    // A Table is only found on a page that exists, so callers may use *page without a check of
    // their own once this gives a result.
    CMyListCtrl* table = FindPageTable(page, ControlIdOf(fields[0]));
    if (table == nullptr)
        Succeed(args);
    return table;
}

// A column order made sound for showing: the written entries in their order, each column
// once (a repeat or an entry that names no column is left out), then the columns the
// entries did not name, in their own order.
std::vector<int32_t> CompleteColumnOrder(const std::vector<int32_t>& written, int32_t count)
{
    // Example with 4 columns: the entries 2, 2, -1, 0 give 2, 0, 1, 3. The result has exactly
    // `count` entries whatever was written, which the call that sets the order relies on.
    std::vector<int32_t> shown;
    std::vector<bool> placed(static_cast<size_t>(count), false);
    for (int32_t column : written) {
        if (column < 0 || column >= count || placed[static_cast<size_t>(column)])
            continue;
        placed[static_cast<size_t>(column)] = true;
        shown.push_back(column);
    }
    for (int32_t column = 0; column < count; ++column)
        if (!placed[static_cast<size_t>(column)])
            shown.push_back(column);
    return shown;
}

}  // namespace

// ---- Columns ------------------------------------------------------------------------------

int32_t CmdTableCtrlColumnLayout(CMyFormDlg* page, CommandArgs args)
{
    // Operation 1 shows the column when the value is 1 and hides it for other values; operation 2
    // moves it to the display position given by the value, counted from 1. Other operations change
    // nothing.
    const Fields fields(args.parameters);
    if (page == nullptr)
        return 0;
    // The fields are evaluated before the Table is looked for: their side effects happen
    // whether or not it is there.
    const int32_t number = ColumnNumberOf(*page, fields[1], args);
    const int32_t operation = NumberOf(*page, fields[2], args);
    const int32_t value = NumberOf(*page, fields[3], args);
    CMyListCtrl* table = FindPageTable(page, ControlIdOf(fields[0]));
    if (table == nullptr)
        return 0;
    const int32_t count = table->ColumnCount();
    if (number < 1 || number > count)
        return 0;
    const int32_t column = number - 1;
    if (operation == 1) {
        table->SetColumnVisible(column, value == 1);
    } else if (operation == 2) {
        const int32_t target = value - 1;
        // This is the Table's own order, changed in place, so the return paths below must come
        // before the rotation.
        std::vector<int32_t>& order = table->m_pColumnOrder;
        const auto found = std::find(order.begin(), order.end(), column);
        if (target < 0 || target >= count || found == order.end())
            return 0;
        const auto from = static_cast<int32_t>(found - order.begin());
        if (from == target)
            return 0;
        // Moves one entry and shifts those between by one place. From 0, 1, 2, 3, moving column 0
        // to the third place (from 0, target 2) gives 1, 2, 0, 3; moving column 3 to the second
        // place (from 3, target 1) gives 0, 3, 1, 2. The two directions need different middle
        // points.
        if (from < target)
            std::rotate(order.begin() + from, order.begin() + from + 1, order.begin() + target + 1);
        else
            std::rotate(order.begin() + target, order.begin() + from, order.begin() + from + 1);
        table->SetColumnOrderArray(static_cast<int32_t>(order.size()), order.data());
        table->RedrawRows(false);
    }
    return 0;
}

// differs: table-column-order
int32_t CmdSetTableColumnOrder(CMyFormDlg* page, CommandArgs args)
{
    const Fields fields(args.parameters);
    CMyListCtrl* table = FindPageTable(page, ControlIdOf(fields[0]));
    if (table == nullptr || table->ColumnCount() == 0)
        return 0;
    const int32_t count = table->ColumnCount();
    Tokenizer entries(fields[1], u'\x04');
    // Example with 4 columns: "COL_IND(3)" and "COL_IND(1)" give the written order 2, 0, 0, 0, of
    // which CompleteColumnOrder shows 2, 0, 1, 3. Entries beyond the column count are not read.
    std::vector<int32_t> order(static_cast<size_t>(count), 0);
    for (int32_t i = 0; i < count; ++i) {
        if (!entries.HasMoreTokens())
            break;
        const CString entry = entries.NextToken();
        const CString inside = ExtractBetween(u"COL_IND(", entry, u")", true);
        // An entry without COL_IND(...) becomes -1, which names no column and is left out of the
        // shown order. The number is read as it is written, not evaluated.
        order[static_cast<size_t>(i)] = inside.IsEmpty() ? -1 : StringToInt(inside) - 1;
    }
    // The order is kept as written (a short list leaves 0, a repeated column stays
    // repeated); what is shown is that order completed to every column once.
    table->m_writtenColumnOrder = order;
    table->m_pColumnOrder = CompleteColumnOrder(order, count);
    table->SetColumnOrderArray(count, table->m_pColumnOrder.data());
    table->RedrawRows(false);
    return 0;
}

// Sets one column's width, or that of all columns for number 0. An empty width field asks for an
// automatic width; the mode then chooses the kind and field 4 says how long to wait for rows.
int32_t CmdTableCtrlSetColumnWidth(CMyFormDlg* page, CommandArgs args)
{
    const Fields fields(args.parameters);
    const int32_t controlId = ControlIdOf(fields[0]);
    if (page == nullptr)
        return 0;
    const int32_t number = ColumnNumberOf(*page, fields[1], args);
    const int32_t mode = NumberOf(*page, fields[2], args);
    const CString widthText = fields[3];
    const bool automatic = widthText.IsEmpty();
    // Mode 1 fits the column to its cell texts; other modes also take the header text into
    // account. The mode has no effect when a width is given.
    const int32_t width = automatic ? (mode == 1 ? ui::LVSCW_AUTOSIZE : ui::LVSCW_AUTOSIZE_USEHEADER)
                                    : NumberOf(*page, widthText, args);
    const int32_t rowsToWait = NumberOf(*page, fields[4], args);
    CMyListCtrl* table = FindPageTable(page, controlId);
    if (table == nullptr)
        return 0;
    // An automatic width is measured on the rows present, so the rows have to be there first: -1
    // waits for the end of the filling, 50 waits for 50 rows and 0 measures at once. A given width
    // needs no rows and does not wait.
    if (automatic) {
        if (rowsToWait == -1)
            table->WaitFillingEnd();
        else if (rowsToWait > 0)
            table->WaitForRowCount(rowsToWait);
    }
    // The test for 0 must come before the range test, which would drop it. Numbers below 0 or
    // above the column count change nothing.
    if (number == 0) {
        for (int32_t c = 0; c < table->ColumnCount(); ++c)
            table->SetColumnWidth(c, width);
    } else if (number >= 1 && number <= table->ColumnCount()) {
        table->SetColumnWidth(number - 1, width);
    }
    return 0;
}

int32_t CmdTableCtrlGetColumnWidth(CMyFormDlg* page, CommandArgs args)
{
    const Fields fields(args.parameters);
    if (page == nullptr)
        return 0;
    // The variable is assigned in any case once there is a page, so a missing Table or column
    // reads as 0 and not as the variable's old content.
    CString value = u"0";
    CMyListCtrl* table = FindPageTable(page, ControlIdOf(fields[0]));
    const int32_t number = ColumnNumberOf(*page, fields[1], args);
    // The Table reports the width in screen pixels; it is converted back to the page's own scale
    // before the program sees it.
    if (table != nullptr && number >= 1 && number <= table->ColumnCount())
        value = IntToString(ScaleFromScreen(*page, table->GetColumnWidth(number - 1), 1, table->Orientation()));
    AssignToReference(*page, fields[2], value, true, false, args.context);
    return 0;
}

int32_t CmdTableCtrlSetColumnTitle(CMyFormDlg* page, CommandArgs args)
{
    const Fields fields(args.parameters);
    CMyListCtrl* table = FindPageTable(page, ControlIdOf(fields[0]));
    if (table == nullptr)
        return 0;
    const int32_t number = ColumnNumberOf(*page, fields[1], args);
    // Evaluated before the range check, so side effects of the title expression happen even when
    // the column does not exist, but not when the Table is missing.
    CString title = ValueOf(*page, fields[2], args);
    if (number < 1 || number > table->ColumnCount())
        return 0;
    ui::LVCOLUMN record;
    // The mask limits the change to the title; width, format and the rest of the column stay as
    // they are.
    record.mask = ui::LVCF_TEXT;
    // The record points into `title` and holds no copy, so the text has to live until SetColumn
    // returns.
    record.pszText = const_cast<char16_t*>(title.GetString());
    table->SetColumn(number - 1, record);
    return 0;
}

// ---- Lines ----------------------------------------------------------------------------------

int32_t CmdTableCtrlInsertLine(CMyFormDlg* page, CommandArgs args)
{
    const Fields fields(args.parameters);
    if (page == nullptr)
        return 0;
    // Negative lines are treated like 0, which appends.
    const int32_t line = std::max(0, NumberOf(*page, fields[1], args));
    CMyListCtrl* table = FindPageTable(page, ControlIdOf(fields[0]));
    if (table == nullptr || table->ColumnCount() == 0)
        return 0;
    const int32_t position = line == 0 ? table->GetRowCount() : line - 1;
    // The cells below are written to the row that InsertRow returns, which need not be the
    // position asked for.
    const int32_t row = table->InsertRow(position, false);
    Tokenizer items(fields[2], u'\x04');
    while (items.HasMoreTokens()) {
        const CString item = items.NextToken();
        // An item has the form COL_IND(2), U+0005, value expression; one without the separator is
        // skipped, and a column that gets no item keeps what InsertRow gave it.
        const int separator = item.Find(u'\x05');
        if (separator < 0)
            continue;
        // The column is a plain number here, not an expression.
        const CString inside = ExtractBetween(u"COL_IND(", item.Left(separator), u")", true);
        const int32_t column = StringToInt(inside) - 1;
        // Evaluated before the column is checked, so the expression's side effects happen even for
        // a column that does not exist.
        const CString value = ValueOf(*page, item.Mid(separator + 1), args);
        if (column >= 0 && column < table->ColumnCount())
            table->SetCellValue(row, column, value, false, false);
    }
    // One redraw after the loop covers all cells written above.
    table->RedrawRows(false);
    table->SelectRow(table->GetSelectedRow());
    return 0;
}

// Line -1 goes straight to DeleteRow, before the other checks; 0 stands for the selected line. Any
// other number has to name a row below the row count, so line -3 becomes row -4 and fails with
// -1702.
int32_t CmdTableCtrlDeleteLine(CMyFormDlg* page, CommandArgs args)
{
    const Fields fields(args.parameters);
    CMyListCtrl* table = NamedTable(page, fields, args);
    if (table == nullptr)
        return 0;
    const int32_t line = NumberOf(*page, fields[1], args);
    if (line == -1) {
        table->DeleteRow(-1);
        Succeed(args);
        return 0;
    }
    int32_t row = line - 1;
    if (line == 0) {
        row = table->GetSelectedRow();
        if (row < 0) {
            Fail(args, -1701, u"Trying to delete selected line, but there is no selected line!", u"1.778");
            return 0;
        }
    } else if (row < 0 || row >= table->GetRowCount()) {
        Fail(args, -1702, u"Trying to delete line " + IntToString(line) + u", but this line does not exist!", u"1.779");
        return 0;
    }
    table->DeleteRow(row);
    Succeed(args);
    return 0;
}

// ---- Cells ---------------------------------------------------------------------------------

int32_t CmdTableCtrlEditCell(CMyFormDlg* page, CommandArgs args)
{
    const Fields fields(args.parameters);
    CMyListCtrl* table = NamedTable(page, fields, args);
    if (table == nullptr)
        return 0;
    // Both conditions must hold before a cell can be edited, cell selection and direct editing;
    // they have codes of their own so that the program can tell which one is missing.
    if (table->m_nSelectionMode != 3) {
        Fail(args, -1704, u"This table control does not have cell selection mode activated!", u"1.780");
        return 0;
    }
    if (!table->m_bDirectEdit) {
        Fail(args, -1705, u"This table control does not have direct edit mode activated!", u"1.781");
        return 0;
    }
    int32_t line = 0;
    if (!LineOf(*table, *page, fields, args, u"Trying to edit selected line, but there is no selected line!", u"1.782",
                line))
        return 0;
    int32_t number = 0;
    if (!ColumnOf(*table, *page, fields, args, u"Trying to edit selected column, but there is no selected column!",
                  u"1.783", number))
        return 0;
    const int32_t row = line - 1;
    const int32_t column = number - 1;
    // Negative numbers get through LineOf and ColumnOf; here they open no editor, yet the command
    // still counts as successful.
    if (column >= 0 && row >= 0) {
        // The selection moves first, so that the selected cell is already the edited one when the
        // editor opens over it.
        table->SelectRow(row);
        table->SetSelectedColumn(column);
        table->EditCell(row, column);
    }
    Succeed(args);
    return 0;
}

int32_t CmdTableCtrlSelectCell(CMyFormDlg* page, CommandArgs args)
{
    const Fields fields(args.parameters);
    CMyListCtrl* table = NamedTable(page, fields, args);
    if (table == nullptr)
        return 0;
    if (table->m_nSelectionMode != 3) {
        Fail(args, -1704, u"This table control does not have cell selection mode activated!", u"1.785");
        return 0;
    }
    const int32_t line = NumberOf(*page, fields[1], args);
    const int32_t row = line == 0 ? table->GetSelectedRow() : line - 1;
    const int32_t number = ColumnNumberOf(*page, fields[2], args);
    const int32_t column = number == 0 ? table->m_nSelectedColumn : number - 1;
    table->SelectRow(row);
    table->SetSelectedColumn(column);
    Succeed(args);
    return 0;
}

// When a check fails, the error is recorded and the target variable keeps its old content.
int32_t CmdTableCtrlGetCell(CMyFormDlg* page, CommandArgs args)
{
    const Fields fields(args.parameters);
    CMyListCtrl* table = NamedTable(page, fields, args);
    if (table == nullptr)
        return 0;
    static constexpr CellTexts kTexts{
        u"Trying to get value from selected line, but there is no selected line!", u"1.786",
        u"Trying to get value from line ", u"1.787", u"Trying to get value from column ", u"1.788"};
    int32_t row = 0;
    int32_t column = 0;
    if (!CheckCell(*table, *page, fields, args, kTexts, row, column))
        return 0;
    // Columns of type 2 hand their value over as not being text; all other types are assigned as
    // text.
    const bool isText = table->Column(column).type != 2;
    AssignToReference(*page, fields[3], table->GetCellValue(row, column), true, isText, args.context);
    Succeed(args);
    return 0;
}

int32_t CmdTableCtrlSetCell(CMyFormDlg* page, CommandArgs args)
{
    const Fields fields(args.parameters);
    CMyListCtrl* table = NamedTable(page, fields, args);
    if (table == nullptr)
        return 0;
    static constexpr CellTexts kTexts{
        u"Trying to set value in selected line, but there is no selected line!", u"1.789",
        u"Trying to set value in line ", u"1.790", u"Trying to set value in column ", u"1.791"};
    int32_t row = 0;
    int32_t column = 0;
    if (!CheckCell(*table, *page, fields, args, kTexts, row, column))
        return 0;
    // The new value is evaluated only now, after the checks, so its side effects happen only when
    // the cell exists.
    table->SetCellValue(row, column, ValueOf(*page, fields[3], args), true, true);
    Succeed(args);
    return 0;
}

// Looks from a start line on for a value in one column and assigns the line found, counted from 1,
// or -1. Mode 3 compares numbers and mode 2 sets the flag of the text search; other modes search
// texts without it.
int32_t CmdTableCtrlFind(CMyFormDlg* page, CommandArgs args)
{
    const Fields fields(args.parameters);
    if (page == nullptr)
        return 0;
    int32_t result = -1;
    CMyListCtrl* table = FindPageTable(page, ControlIdOf(fields[0]));
    const int32_t number = ColumnNumberOf(*page, fields[1], args);
    const int32_t mode = NumberOf(*page, fields[2], args);
    // The mode also decides how the field is evaluated, as a numeric expression for 3 and as text
    // otherwise, so it has to be read first.
    const CString value = mode == 3 ? EvaluateNumericField(*page, fields[3], args.context) : ValueOf(*page, fields[3], args);
    // A start of 0 or less means the first line. Start 1 searches from index 0, and a hit at index
    // 6 is reported as 7.
    const int32_t start = std::max(1, NumberOf(*page, fields[4], args));
    if (table != nullptr) {
        int32_t found = -1;
        if (mode == 3)
            found = table->FindRowByNumber(start - 1, number - 1, StringToDouble(value));
        else
            found = table->FindText(start - 1, number - 1, mode == 2, value);
        if (found >= 0)
            result = found + 1;
    }
    // Assigned even when there is no Table, so the program reads -1 and not an older result.
    AssignToReference(*page, fields[5], IntToString(result), true, false, args.context);
    return 0;
}

// ---- Cell colours -----------------------------------------------------------------------------

int32_t CmdTableCtrlSetColor(CMyFormDlg* page, CommandArgs args)
{
    const Fields fields(args.parameters);
    CMyListCtrl* table = NamedTable(page, fields, args);
    if (table == nullptr)
        return 0;
    static constexpr ColorTexts kTexts{
        u"Trying to set color in table control, but the advanced style is not active!", u"1.1365",
        u"Trying to set color in selected line, but there is no selected line!", u"1.1366",
        u"Trying to set color in line ", u"1.1367",
        u"Trying to set color in selected column, but there is no selected column!", u"1.1368",
        u"Trying to set color in column ", u"1.1369"};
    int32_t row = 0;
    int32_t column = 0;
    if (!CheckColorCell(*table, *page, fields, args, kTexts, row, column))
        return 0;
    // An empty field leaves that colour unchanged. The flags carry this, because the 0 used in its
    // place is itself a colour, black.
    const bool setBack = !fields[3].IsEmpty();
    const bool setText = !fields[4].IsEmpty();
    const ui::COLORREF back = setBack ? ColorFromString(ValueOf(*page, fields[3], args)) : 0;
    const ui::COLORREF text = setText ? ColorFromString(ValueOf(*page, fields[4], args)) : 0;
    // A row or column of -1 from CheckColorCell stands for every line or column.
    table->SetCellColors(row, column, setBack, back, setText, text, true);
    Succeed(args);
    return 0;
}

// Uses the same checks as setting a colour, so it also needs the advanced style and takes 0 for
// the selected line or column.
int32_t CmdTableCtrlGetColor(CMyFormDlg* page, CommandArgs args)
{
    const Fields fields(args.parameters);
    CMyListCtrl* table = NamedTable(page, fields, args);
    if (table == nullptr)
        return 0;
    static constexpr ColorTexts kTexts{
        u"Trying to get color in table control, but the advanced style is not active!", u"1.1370",
        u"Trying to get color in selected line, but there is no selected line!", u"1.1371",
        u"Trying to get color in line ", u"1.1373",
        u"Trying to get color in selected column, but there is no selected column!", u"1.1374",
        u"Trying to get color in column ", u"1.1376"};
    int32_t row = 0;
    int32_t column = 0;
    if (!CheckColorCell(*table, *page, fields, args, kTexts, row, column))
        return 0;
    ui::COLORREF back = 0;
    ui::COLORREF text = 0;
    // A result of 0 means that no colours were delivered; the variables are then left untouched.
    if (table->GetCellColors(row, column, &back, &text) == 0) {
        Fail(args, -1, u"Error retrieving color!", u"1.1377");
        return 0;
    }
    // Each colour is assigned only if a variable was named for it, so a program can ask for just
    // one of the two.
    if (!fields[3].IsEmpty())
        AssignToReference(*page, fields[3], ColorToString(back), true, true, args.context);
    if (!fields[4].IsEmpty())
        AssignToReference(*page, fields[4], ColorToString(text), true, true, args.context);
    Succeed(args);
    return 0;
}
