// The transfer-file import: the incoming transfer file that the server sent into ToPDA
// applied to the data database inside one savepoint ("A" rows inserted or replacing, marked
// 'Y'; "K" tables emptied), so that a damaged file or a failing statement leaves the data
// as it was. Only tables that the project's MFTAB lists are touched; names reach SQL
// quoted and values bound, one prepared insert per run of rows of a table.
#include "actions/CommandReferences.h"
#include "foundation/Conversions.h"
#include "foundation/TextFileReader.h"
#include "platform/Device.h"
#include "runtime/AppState.h"
#include "runtime/DataSource.h"
#include "runtime/Query.h"
#include "runtime/SqlText.h"
#include "runtime/StoredText.h"
#include "runtime/TextLimits.h"
#include "sync/transfer/SynchronizationDialog.h"
#include "sync/transfer/TransferFile.h"
#include "sync/transfer/TransferSavepoints.h"

#include <vector>

namespace {

constexpr const char16_t* kSavepoint = u"_ZQ_LeFichSinc_QZ_";
constexpr int kRefreshRecords = 23;
constexpr const char16_t* kFailure = u"Error reading synchronization file! ";

// A received value as it is bound: dates laid out by the column's mask read back into
// digits; integers and decimals checked as plain numbers (false for anything else).
bool ImportValue(const CString& value, int type, const CString& mask, CString& bound)
{
    switch (type) {
    case 1:
        bound = value;
        return true;
    case 4:
    case 5:
    case 6:
        return transfer_file::ReadDateValue(value, type, mask, bound);
    case 2:
    case 3:
        return command_references::NumberLiteral(value, bound);
    default:
        // A type the project does not define: the number rules, bound as it stands.
        bound = value.IsEmpty() ? CString(u"0") : value[0] == u'.' ? u"0" + value : value;
        return true;
    }
}

// Whether the project (under the table's prefix) lists the table; false when the
// statement fails too (with failed set).
bool IsProjectTable(Query& design, const CString& prefix, const CString& table, bool& failed)
{
    // differs: transfer-table-names-bound
    failed = !design.ExecuteWithValues(u"Select TABTAB From " + prefix + u"MFTAB Where TABTAB = ?", {table}, true);
    return !failed && design.GetRowCount() > 0;
}

}  // namespace

int SynchronizationDialog::ImportTransferFile()
{
    using namespace transfer_file;
    AppState& state = *appState;
    recordCounter = 0;
    state.folders.transferFile = IncomingTransferPath(state);
    state.folders.transferPackageFile.Empty();

    TextFileReader reader(kReadBlockSize);
    if (!reader.OpenBinary(state.folders.transferFile))
        return 1;
    Query savepoint(state.dataDatabase);
    if (!savepoint.BeginTransaction(kSavepoint)) {
        reader.Close();
        SetFailure(-105, CString(kFailure) + u"Error in begin transaction!\r\n" + savepoint.errorText, u"3.25");
        return 0;
    }

    auto showCount = [&] { ShowStatus(2, u"Nº of records: " + IntToString(recordCounter)); };
    // Every failure inside the file: nothing of it stays applied.
    auto fail = [&](int32_t code, const CString& message, const CString& location) {
        showCount();
        reader.Close();
        AbandonSavepoint(savepoint, kSavepoint);
        SetFailure(code, CString(kFailure) + message, location);
        return 0;
    };

    TransferRecordReader records(reader);
    Query design(state.projectDatabase);
    Query inserts(state.dataDatabase);
    Query deletes(state.dataDatabase);
    ReceivedTable current;
    std::vector<CString> values;
    CString releaseLocation;
    refreshCounter = 0;
    for (;;) {
        if (++refreshCounter >= kRefreshRecords) {
            platform::KeepDeviceActive();
            showCount();
            refreshCounter = 0;
        }
        char16_t letter = 0;
        CString table;
        bool skipped = false;
        const TransferRecordReader::Head head = records.ReadHead(letter, table, &skipped);
        if (head == TransferRecordReader::Head::EndOfFile) {
            releaseLocation = skipped ? u"3.26" : u"3.34";
            break;
        }
        if (head == TransferRecordReader::Head::CutAfterStart)
            return fail(-507, u"Unable to read record operation!", u"3.27");
        if (head == TransferRecordReader::Head::CutAfterLetter)
            return fail(-507, u"Unable to read separator between the operation and the table name.", u"3.28");
        if (head == TransferRecordReader::Head::CutInName || head == TransferRecordReader::Head::CutInsideName)
            return fail(-507, u"Unable to read name of the table.", u"3.29");
        if (head == TransferRecordReader::Head::NotARecord)
            continue;

        if (letter == u'K' || letter == u'k') {
            bool failed = false;
            const CString prefix = QuoteSchemaPrefix(GetTableSchemaPrefix(&state, table));
            const bool listed = IsProjectTable(design, prefix, table, failed);
            if (!listed || !deletes.Execute(u"Delete From " + QuoteIdentifier(table))) {
                const CString reason = failed    ? design.errorText
                                       : !listed ? u"The table " + QuotedValue(table) + u" is not a table of the project"
                                                 : deletes.errorText;
                // differs: transfer-clear-record-listed-tables
                return fail(-103, u"Error delleting all records from table " + QuotedValue(table) + u"\r\n" + reason,
                            u"3.33");
            }
            ++recordCounter;
            continue;
        }
        if (letter != u'A' && letter != u'a')
            continue;

        if (!current.loaded || table != current.name) {
            ShowStatus(1, u"Importing " + QuotedValue(table));
            current = ReceivedTable();
            const CString prefix = QuoteSchemaPrefix(GetTableSchemaPrefix(&state, table));
            bool failed = false;
            current.listed = IsProjectTable(design, prefix, table, failed);
            if (failed || !design.ExecuteWithValues(u"Select TBCTYP, TBCCOL, TBCKEY, TBCORD, TBCMSK From " + prefix +
                                                        u"MFTBC, " + prefix +
                                                        u"MFTAB Where TABTAB = ? And TBCIDO = TABIDO And TBCTPD=1 "
                                                        u"Order By TBCORD Asc",
                                                    {table}, true))
                return fail(-408, u"Error reading the fields from the table " + QuotedValue(table), u"3.30");
            current.LoadColumns(design, table);
            current.loaded = true;
        }

        values.clear();
        bool recordEnded = records.RecordEnded();
        for (size_t i = 0; i < current.types.size(); ++i) {
            CString field;
            // A record that ends before its last value would take the next record's
            // bytes as values: it counts as a damaged file.
            // differs: transfer-short-record-damaged
            if (recordEnded || !records.ReadField(field, recordEnded)) {
                // A value past the cap on texts is refused at the byte that passes it.
                if (records.FieldTooLong())
                    return fail(kTextTooLongError, kTextTooLongMessage, u"3.31");
                return fail(-507, u"Unable to read the values of the fields.", u"3.31");
            }
            CString bound;
            // differs: import-values-checked
            if (!ImportValue(field, current.types[i], current.masks[i], bound))
                return fail(-103,
                            u"Error inserting new record in database\r\nThe value \"" + QuotedValue(field) +
                                u"\" of the column " + QuotedValue(current.names[i]) + u" of the table " +
                                QuotedValue(table) + u" is not a number",
                            u"3.32");
            values.push_back(bound);
        }
        // differs: import-values-checked
        if (!current.listed)
            return fail(-103,
                        u"Error inserting new record in database\r\nThe table " + QuotedValue(table) +
                            u" is not a table of the project",
                        u"3.32");
        if (!inserts.ExecuteWithValues(current.insertSql, values))
            return fail(-103, u"Error inserting new record in database\r\n" + inserts.errorText, u"3.32");
        ++recordCounter;
    }

    showCount();
    reader.Close();
    if (!ReleaseSavepoint(savepoint, kSavepoint)) {
        SetFailure(-106, CString(kFailure) + u"Error in commit transaction!\r\n" + savepoint.errorText,
                   releaseLocation);
        return 0;
    }
    return 1;
}
