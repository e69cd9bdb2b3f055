// The online import of one table: the rows of its remote table (optionally restricted by
// the table's stored filter) read through a pool connection and written into the local
// table with "Insert Or Replace", marked 'Y', all in one savepoint that a failure rolls
// back. Remote values reach the local database only as bound values; a value of a
// numeric column that is not a number fails the import. Also the remote statement call
// that the online export shares.
#include "actions/CommandReferences.h"
#include "actions/ExecutionContext.h"
#include "expressions/SqlReferences.h"
#include "foundation/Conversions.h"
#include "foundation/DatePatterns.h"
#include "pages/CMyFormDlg.h"
#include "platform/Device.h"
#include "runtime/AppState.h"
#include "runtime/DataSource.h"
#include "runtime/Query.h"
#include "runtime/SqlText.h"
#include "sync/transfer/OnlineTransferSupport.h"
#include "sync/transfer/SynchronizationDialog.h"

#include <memory>
#include <vector>

using namespace online_transfer;

namespace {

constexpr int32_t kStatusBatch = 23;  // rows between two progress texts and idle-timer resets
constexpr const char16_t* kSavepoint = u"_ZQ_ImportTableOnline_QZ_";
constexpr const char16_t* kSqlFilterVersion = u"2.4";

// One received column (TBCTPD = 1), in TBCORD order.
struct ImportColumn {
    int type = 1;   // 1 text, 2 integer, 3 decimal, 4 date, 5 time, 6 date and time
    CString name;
    CString mask;   // TBCMSK: how the remote database delivers dates and times
};

// The remote value in its stored form; false for a value of a numeric column that is no
// number.
bool ConvertValue(const ImportColumn& column, const CString& value, CString& converted)
{
    switch (column.type) {
    case 2:
    case 3:
        return command_references::NumberLiteral(value, converted);
    case 4:
        converted = ParseDateByPattern(value, column.mask);
        return true;
    case 5:
        converted = ParseTimeByPattern(value, column.mask);
        return true;
    case 6:
        // Read by a pattern, the date and time come with milliseconds; the table keeps
        // them to the second.
        converted = ParseDateTimeByPattern(value, column.mask);
        if (!value.IsEmpty() && !column.mask.IsEmpty())
            converted = converted.Left(14);
        return true;
    default:
        converted = value;
        return true;
    }
}

}  // namespace

CString SynchronizationDialog::ExecuteRemoteSql(int32_t slot, const CString& statement)
{
    RemoteConnectionPool* pool = appState != nullptr ? appState->ServerPool() : nullptr;
    if (pool == nullptr)
        return u"Error executing an SQL query in a remote database!\r\n";
    if (pool->Execute(slot, statement) == 0)
        return CString();
    return u"Error executing an SQL query in a remote database!\r\n" + pool->GetLastError(slot);
}

int SynchronizationDialog::ImportTableOnline(const CString& table, bool clear, const CString& filterVersion,
                                             const CString& filter, const OnlineTableLink& link)
{
    OnlineSlot slot(appState);
    CString poolError;
    if (appState == nullptr || slot.Open(link, poolError) != 0) {
        SetFailure(-201, u"Error importing table! Unable to connect to remote database\r\n" + poolError, u"3.49");
        return 0;
    }

    // The received columns; the table name is looked up as a value, so only a table that
    // MFTAB lists has any.
    const CString schemaPrefix = GetTableSchemaPrefix(appState, table);
    const CString schema = QuoteSchemaPrefix(schemaPrefix);
    Query design(appState->projectDatabase);
    // differs: transfer-table-names-bound
    if (!design.ExecuteWithValues(u"Select TBCTYP, TBCORD, TBCCOL, TBCKEY, TBCMSK From " + schema + u"MFTBC, " + schema +
                                      u"MFTAB Where TABTAB = ? And TBCIDO = TABIDO And TBCTPD=1 Order By TBCORD Asc",
                                  {table})) {
        SetFailure(-408, u"Error importing table! Error reading the columns information from the table " + table,
                   u"3.50");
        return 0;
    }
    std::vector<ImportColumn> columns;
    for (bool row = design.MoveFirst(); row; row = design.MoveNext())
        columns.push_back({StringToInt(design.GetField(0)), design.GetField(2), design.GetField(4)});
    if (columns.empty())
        return 1;

    // The remote select and the local insert, built once for the table.
    CString select = u"Select ";
    CString insert = u"Insert Or Replace Into " + QuoteIdentifier(table) + u"(";
    CString parameters;
    for (size_t j = 0; j < columns.size(); ++j) {
        const CString separator = j > 0 ? CString(u", ") : CString();
        select += separator + RemoteColumnName(link, columns[j].name);
        insert += separator + QuoteIdentifier(columns[j].name);
        parameters += separator + u"?";
    }
    insert += u", M_SYN) Values(" + parameters + u", 'Y')";
    select += u" From " + RemoteTableName(link, table) + (link.noLock ? u"(nolock)" : u"");

    if (!filter.IsEmpty()) {
        // A linked project's filter reads that project's variables.
        std::unique_ptr<ExecutionContext> context;
        if (!schemaPrefix.IsEmpty()) {
            context = MakeExecutionContext(appState->globals, schemaPrefix);
            for (int i = 0; i < kTemporaryVariableCount; ++i)
                context->SetTemporary(i, context->GetTemporary(i), true, 1);
        }
        ExpressionEnvironment plain;
        ExpressionEnvironment& environment = page != nullptr ? static_cast<ExpressionEnvironment&>(*page) : plain;
        CString condition;
        if (filterVersion == CString(kSqlFilterVersion)) {
            condition = ExpandSqlReferences(environment, filter, &select, link.quoteNames, link.noLock,
                                            link.remotePrefix, context.get());
        } else {
            ExpressionOptions options;
            options.sqlText = &select;
            options.quoteNames = link.quoteNames;
            options.noLockHint = link.noLock;
            options.tablePrefix = link.remotePrefix;
            condition = EvaluateSqlExpression(environment, filter, context.get(), options);
        }
        if (!condition.IsEmpty())
            select += u" Where " + condition;
    }

    const CString answer = ExecuteRemoteSql(slot.Number(), select);
    if (!answer.IsEmpty()) {
        SetFailure(-408, u"Error importing table! Error reading data from remote table " + table + u"\n" + answer,
                   u"3.51");
        return 0;
    }
    RemoteConnectionPool* pool = slot.Pool();
    recordCounter = 0;
    const int32_t total = pool->GetRowCount(slot.Number());

    Query local(appState->dataDatabase);
    if (!local.BeginTransaction(kSavepoint)) {
        SetFailure(-105, u"Error importing table! Error in begin transaction!\r\n" + local.errorText, u"3.52");
        return 0;
    }
    // Rolls the table back to where it was before this import; the reason is taken first.
    auto fail = [&](int32_t code, const CString& message, const char16_t* location) {
        SetFailure(code, message, location);
        local.RollbackTransaction(kSavepoint);
        return 0;
    };
    if (clear && !local.Execute(u"Delete From " + QuoteIdentifier(table))) {
        return fail(-103, u"Error importing table! Error deleting records from table: " + table + u"!\r\n" +
                              local.errorText,
                    u"3.53");
    }

    const CString insertFailure = u"Error importing table! Error inserting a record on the local table " + table + u"\n";
    std::vector<CString> values(columns.size());
    int32_t batch = 0;
    bool any = false;
    for (int row = pool->MoveFirst(slot.Number()); row != 0; row = pool->MoveNext(slot.Number())) {
        any = true;
        for (size_t j = 0; j < columns.size(); ++j) {
            const CString value = pool->GetField(slot.Number(), static_cast<int32_t>(j));
            if (!ConvertValue(columns[j], value, values[j])) {
                // differs: import-values-checked
                return fail(-103, insertFailure + u"The value of the column " + columns[j].name + u" is not a number",
                            u"3.54");
            }
        }
        if (!local.ExecuteWithValues(insert, values))
            return fail(-103, insertFailure + local.errorText, u"3.54");
        ++recordCounter;
        if (++batch == kStatusBatch) {
            const CString progress = RecordCountText(recordCounter, total);
            ShowStatus(2, progress);
            platform::KeepDeviceActive();
            batch = 0;
        }
    }
    if (any) {
        const CString progress = RecordCountText(recordCounter, total);
        ShowStatus(2, progress);
    }

    slot.Release();
    CString releaseError;
    if (!ReleaseSavepoint(local, kSavepoint, releaseError)) {
        SetFailure(-106, u"Error importing table! Error in commit transaction!" + releaseError, u"3.55");
        return 0;
    }
    return 1;
}
