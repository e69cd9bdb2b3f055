// The lookup Input's query and the record lookup over a handle's rows.
#include "commands/database/LookupCommands.h"

#include "actions/NameLookups.h"
#include "actions/ReferenceAssignment.h"
#include "commands/database/CommandSupport.h"
#include "commands/database/TableCommands.h"
#include "expressions/ExpressionEnvironment.h"
#include "foundation/Conversions.h"
#include "foundation/Tokenizer.h"
#include "runtime/DataSource.h"
#include "runtime/SqlText.h"
#include "runtime/TableHandle.h"

using namespace database_commands;

// Builds a select of one column over the table's own data source and returns the first row's
// value. There is no `CommandArgs` here, so failures go to a message box and not to a command's
// error record.
CString FillInputFromQuery(ActionPage& page, const CString& table, const CString& shownColumn,
                           const CString& keyColumn, const CString& keyExpression, int32_t, int32_t)
{
    ExpressionEnvironment& expressions = page.Expressions();
    DataSourceHost* host = Host(page);
    // Without a host there is nothing to connect to, and the input is left empty without a
    // message.
    if (host == nullptr)
        return CString();
    const CString schema = GetTableSchemaPrefix(host, table);
    DataSource source(host);
    if (!source.Connect(schema, CString(), table, true)) {
        expressions.ShowMessage(source.errorText);
        return CString();
    }
    // The one flag decides for all three names, so shown column, table and key column are either
    // all quoted or all bare. The table prefix goes in as the source gives it.
    const bool quote = source.uaqFlag;
    CString sql = u"Select " + (quote ? QuoteIdentifier(shownColumn) : shownColumn) + u" From " + source.tablePrefix +
                  (quote ? QuoteIdentifier(table) : table);
    // The hint belongs to the table, so it has to be added before the Where clause.
    if (source.noLock)
        sql += u"(nolock)";
    sql += u" Where " + (quote ? QuoteIdentifier(keyColumn) : keyColumn) + u" = ";
    const int type = GetColumnType(ProjectDatabase(page), table, keyColumn, schema,
                                   [&expressions](const CString& text) { expressions.ShowMessage(text); });
    CString literal;
    // The key column's type decides how the expression is evaluated, as a number or as a text.
    if (type == 2 || type == 3) {
        const CString value = EvaluateNumericField(page, keyExpression, nullptr);
        // An evaluated 12 gives `= 12`; a value such as 12a is refused as a number and gives `=
        // '12a'`.
        if (!NumberLiteral(value, literal))
            literal = QuoteText(value);
    } else {
        literal = QuoteText(EvaluateTextField(page, keyExpression, nullptr));
    }
    if (!source.Execute(sql + literal)) {
        expressions.ShowMessage(u"Error filling an input box!\r\n" + source.errorText);
        return CString();
    }
    // The value is copied out before the source is closed. Field 0 is the only column selected.
    const CString value = source.MoveFirst() && !source.IsEOF() ? source.GetField(0) : CString();
    source.Close();
    return value;
}

// Only matching controls are counted, because `CmdTableLookup` uses the result as a column index
// into the handle's rows. With controls for A, then one of another table, then B, column B is at
// 1, not 2.
int FindBoundColumnIndex(ActionPage& page, const CString& table, const CString& column)
{
    int position = 0;
    for (const BoundControl& control : page.BoundControls()) {
        if (control.sourceTable.CompareNoCase(table) != 0 || !control.listField.IsEmpty())
            continue;
        if (control.dataField.CompareNoCase(column) == 0)
            return position;
        ++position;
    }
    return -1;
}

int32_t CmdTableLookup(ActionPage& page, CommandArgs args)
{
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const CString table = ReferenceName(FieldAt(fields, 0), u"TBL");
    const CString conditionsField = FieldAt(fields, 1);
    const int index = FindHandle(page, table);
    // An unknown handle is not an error here: the command succeeds and moves no cursor.
    if (index < 0) {
        Succeed(args);
        return 1;
    }
    // Rows are read on first use.
    if (!(*page.TableHandles())[index].queried && !QueryTable(page, args, index))
        return 0;
    TableHandle& handle = (*page.TableHandles())[index];
    if (conditionsField.IsEmpty()) {
        if (!ResultMoveTo(&handle.rows, 0)) {
            Fail(args, -301, u"Record not found!", u"1.1494");
            return 0;
        }
        Succeed(args);
        return 1;
    }

    struct Condition {
        int column;
        bool numeric;
        CString value;
        double number;
    };
    // The expressions are evaluated once, before the scan, so all rows are compared with the same
    // values.
    std::vector<Condition> conditions;
    for (const CString& item : SplitPlain(conditionsField, kItemSeparator)) {
        const std::vector<CString> parts = SplitPlain(item, kPartSeparator);
        // A condition is made of column, kind and expression; any kind other than 1 is numeric.
        const bool numeric = FieldAt(parts, 1) != u"1";
        const CString value = numeric ? EvaluateNumericField(page, FieldAt(parts, 2), args.context)
                                      : EvaluateTextField(page, FieldAt(parts, 2), args.context);
        conditions.push_back(
            {FindBoundColumnIndex(page, handle.name, FieldAt(parts, 0)), numeric, value, StringToDouble(value)});
    }
    // Read through a view of the rows: a cursor left past an end must not hide them.
    ResultTable view = handle.rows;
    view.atEnd = false;
    const int rows = ResultGetRowCount(&view);
    for (int row = 0; row < rows; ++row) {
        bool matches = true;
        for (const Condition& condition : conditions) {
            const CString cell = condition.column >= 0 ? ResultGetCell(&view, condition.column, row) : CString();
            // Numbers are compared as doubles, so a cell 5.00 matches 5, while texts must be equal
            // as they stand.
            matches = condition.numeric ? StringToDouble(cell) == condition.number : cell == condition.value;
            if (!matches)
                break;
        }
        if (!matches)
            continue;
        // The scan ran on a copy; only now does the handle's own cursor move.
        if (!ResultMoveTo(&handle.rows, row)) {
            Fail(args, -301, u"Record not found!", u"1.1494");
            return 0;
        }
        Succeed(args);
        return 1;
    }
    // The scan has not touched the handle's cursor. The location differs from the one used for a
    // failed move.
    Fail(args, -301, u"Record not found!", u"1.1493");
    return 0;
}
