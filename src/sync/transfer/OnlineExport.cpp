// The online export of one table: its unsent rows (M_SYN = 'N') written one by one into
// the table's remote database through a pool connection (inserted, or updated where the
// key already exists), each marked 'Y' once the remote database took it. Values reach
// the remote SQL only in their checked form: numbers as plain numbers, texts, dates and
// times with their apostrophes doubled.
#include "actions/CommandReferences.h"
#include "foundation/Conversions.h"
#include "foundation/DatePatterns.h"
#include "platform/Device.h"
#include "runtime/AppState.h"
#include "runtime/DataSource.h"
#include "runtime/Query.h"
#include "runtime/SqlText.h"
#include "sync/transfer/OnlineTransferSupport.h"
#include "sync/transfer/SynchronizationDialog.h"

#include <vector>

using namespace online_transfer;

namespace {

constexpr int32_t kIdleResetRows = 10;  // the idle timer is reset every tenth row
constexpr int32_t kInvalidValue = -411;
// differs: import-values-checked
constexpr const char16_t* kInvalidValueLocation = u"3.96";

// One exported column (TBCTPC = 1 or TBCKEY = 1), in TBCORD order.
struct ExportColumn {
    int type = 1;      // 1 text, 2 integer, 3 decimal, 4 date, 5 time, 6 date and time
    CString name;
    bool key = false;  // TBCKEY = "1"
    CString mask;      // TBCIMK: how dates and times are written for the remote database
    bool sent = false; // TBCTPC = 1
};

bool IsDateOrTime(int type)
{
    return type == 4 || type == 5 || type == 6;
}

// A mask with "(" and ")" is an expression of the remote database that quotes itself.
bool IsQuoted(const ExportColumn& column)
{
    if (column.type == 1)
        return true;
    return IsDateOrTime(column.type) && !(column.mask.Find(u'(') >= 0 && column.mask.Find(u')') >= 0);
}

CString DoubledApostrophes(CString text)
{
    text.Replace(CString(u"'"), CString(u"''"));
    return text;
}

CString FormatDateOrTime(int type, const CString& value, const CString& mask)
{
    return type == 4 ? FormatDate(value, mask) : type == 5 ? FormatTime(value, mask) : FormatDateTime(value, mask);
}

// The value as the remote statement takes it; false when it cannot be written safely
// (a number that is none), with the reason. A date or time that is not in its stored
// digits is still sent as its mask writes it, its apostrophes doubled so that it stays
// inside the text it stands in: between the marker's quotes, or, for a mask that is an
// expression of the remote database, inside the expression's own quotes.
bool ConvertValue(const ExportColumn& column, const CString& value, CString& converted, CString& reason)
{
    switch (column.type) {
    case 2:
    case 3:
        if (!command_references::NumberLiteral(value, converted)) {
            reason = u" is not a number";
            return false;
        }
        return true;
    case 4:
    case 5:
    case 6:
        if (IsStoredDateOrTime(value))
            converted = FormatDateOrTime(column.type, value, column.mask);
        // differs: sql-apostrophes-doubled
        else if (IsQuoted(column))
            converted = DoubledApostrophes(FormatDateOrTime(column.type, value, column.mask));
        else
            converted = FormatDateOrTime(column.type, DoubledApostrophes(value), column.mask);
        return true;
    default:
        converted = DoubledApostrophes(value);
        return true;
    }
}

}  // namespace

int SynchronizationDialog::ExportTableOnline(const CString& table, bool update, const OnlineTableLink& link)
{
    OnlineSlot slot(appState);
    CString poolError;
    if (appState == nullptr || slot.Open(link, poolError) != 0) {
        SetFailure(-201, u"Error exporting table! Unable to connect to remote database\r\n" + poolError, u"3.40");
        return 0;
    }

    // The exported columns; the table name is looked up as a value, so only a table
    // that MFTAB lists has any.
    const CString schema = QuoteSchemaPrefix(GetTableSchemaPrefix(appState, table));
    Query design(appState->projectDatabase);
    // differs: transfer-table-names-bound
    if (!design.ExecuteWithValues(u"Select TBCTYP, TBCORD, TBCCOL, TBCKEY, TBCIMK, TBCTPC From " + schema + u"MFTBC, " +
                                      schema + u"MFTAB Where TABTAB = ? And TBCIDO = TABIDO And (TBCTPC=1 Or TBCKEY=1) "
                                               u"Order By TBCORD Asc",
                                  {table})) {
        SetFailure(-408, u"Error exporting table! Error reading the columns from the table " + table, u"3.41");
        return 0;
    }
    std::vector<ExportColumn> columns;
    std::vector<int> keys;
    for (bool row = design.MoveFirst(); row; row = design.MoveNext()) {
        ExportColumn column;
        column.type = StringToInt(design.GetField(0));
        column.name = design.GetField(2);
        column.key = design.GetField(3) == CString(u"1");
        column.mask = design.GetField(4);
        column.sent = StringToInt(design.GetField(5)) == 1;
        if (column.key)
            keys.push_back(static_cast<int>(columns.size()));
        columns.push_back(std::move(column));
    }
    if (columns.empty())
        return 1;

    // The statements, built once for the table.
    const CString remoteTable = RemoteTableName(link, table);
    CString localRead = u"Select _ROWID_";
    CString insertColumns;
    StatementTemplate insertValues;
    StatementTemplate assignments;
    bool firstSent = true;
    bool firstAssignment = true;
    for (size_t i = 0; i < columns.size(); ++i) {
        const ExportColumn& column = columns[i];
        const int position = static_cast<int>(i);
        localRead += u", " + QuoteIdentifier(column.name);
        if (!column.sent)
            continue;
        insertColumns += (firstSent ? u"" : u", ") + RemoteColumnName(link, column.name);
        if (!firstSent)
            insertValues.Text(u", ");
        insertValues.Value(position, IsQuoted(column));
        firstSent = false;
        if (column.key)
            continue;
        assignments.Text((firstAssignment ? CString() : CString(u", ")) + RemoteColumnName(link, column.name) + u"=");
        assignments.Value(position, IsQuoted(column));
        firstAssignment = false;
    }
    localRead += u", M_SYN From " + QuoteIdentifier(table) + u" Where M_SYN = 'N'";

    // Key conditions: "name=value" joined by " And ".
    StatementTemplate conditions;
    for (size_t k = 0; k < keys.size(); ++k) {
        const ExportColumn& column = columns[static_cast<size_t>(keys[k])];
        conditions.Text((k > 0 ? CString(u" And ") : CString()) + RemoteColumnName(link, column.name) + u"=");
        conditions.Value(keys[k], IsQuoted(column));
    }
    StatementTemplate insert;
    insert.Text(u"Insert Into " + remoteTable + u"(" + insertColumns + u") Values(");
    insert.Append(insertValues);
    insert.Text(u")");
    // The check and the update run only for tables with a key.
    const CString firstKey = keys.empty() ? CString() : columns[static_cast<size_t>(keys.front())].name;
    StatementTemplate check;
    check.Text(u"Select " + RemoteColumnName(link, firstKey) + u" From " + remoteTable +
               (link.noLock ? u"(nolock)" : u"") + u" Where ");
    check.Append(conditions);
    StatementTemplate updateStatement;
    updateStatement.Text(u"Update " + remoteTable + u" Set ");
    updateStatement.Append(assignments);
    updateStatement.Text(u" Where ");
    updateStatement.Append(conditions);

    Query rows(appState->dataDatabase);
    if (!rows.Execute(localRead)) {
        SetFailure(-103, u"Error exporting table! Error reading the records from the table " + table + u"\n" +
                             rows.errorText, u"3.42");
        return 0;
    }
    recordCounter = 0;
    const int32_t total = rows.GetRowCount();
    if (total <= 0)
        return 1;

    Query marking(appState->dataDatabase);
    const CString markSql = u"Update " + QuoteIdentifier(table) + u" Set M_SYN = 'Y' Where _ROWID_ = ?";
    std::vector<CString> values(columns.size());
    for (bool row = rows.MoveFirst(); row; row = rows.MoveNext()) {
        // Every value is checked before anything of the row is sent.
        for (size_t i = 0; i < columns.size(); ++i) {
            CString reason;
            if (!ConvertValue(columns[i], rows.GetField(static_cast<int32_t>(i) + 1), values[i], reason)) {
                // differs: import-values-checked
                SetFailure(kInvalidValue,
                           u"Error exporting table! The value of the column " + columns[i].name + u" of the table " +
                               table + reason,
                           kInvalidValueLocation);
                return 0;
            }
        }
        bool exists = false;
        if (update && !keys.empty()) {
            const CString answer = ExecuteRemoteSql(slot.Number(), check.Fill(values));
            if (!answer.IsEmpty()) {
                SetFailure(-202, u"Error exporting table! Error reading data from remote table " + table + u"\n" + answer,
                           u"3.43");
                return 0;
            }
            exists = slot.Pool() != nullptr && slot.Pool()->GetRowCount(slot.Number()) > 0;
        }
        if (exists) {
            if (keys.size() < columns.size()) {
                const CString answer = ExecuteRemoteSql(slot.Number(), updateStatement.Fill(values));
                if (!answer.IsEmpty()) {
                    SetFailure(-202, u"Error exporting table! Error updating a record on the remote table " + table +
                                         u"\n" + answer,
                               u"3.45");
                    return 0;
                }
            }
        } else {
            const CString answer = ExecuteRemoteSql(slot.Number(), insert.Fill(values));
            if (!answer.IsEmpty()) {
                SetFailure(-202, u"Error exporting table! Error inserting a record on the remote table " + table + u"\n" +
                                     answer,
                           u"3.44");
                return 0;
            }
        }
        if (!marking.ExecuteWithValues(markSql, {rows.GetField(0)})) {
            SetFailure(-103, u"Error exporting table! Error updating a record from the local table " + table + u"\n" +
                                 marking.errorText,
                       u"3.46");
            return 0;
        }
        ++recordCounter;
        const CString progress = RecordCountText(recordCounter, total);
        ShowStatus(2, progress);
        if (recordCounter % kIdleResetRows == 0)
            platform::KeepDeviceActive();
    }
    return 1;
}
