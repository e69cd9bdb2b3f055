// The transfer-file import of an installation: the transfer file that came with a
// package read record by record into the data database inside one savepoint, every row
// marked 'Y'. Only tables of the project's MFTAB are touched and values are bound; bad
// records are logged, flagged and skipped, a damaged file rolls back, and the operator may
// cancel, which keeps the rows stored so far but reports the import as failed.
#include "actions/CommandReferences.h"
#include "foundation/Conversions.h"
#include "foundation/TextFileReader.h"
#include "platform/Device.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Window.h"
#include "runtime/AppState.h"
#include "runtime/Query.h"
#include "runtime/SqlText.h"
#include "runtime/StoredText.h"
#include "runtime/TextLimits.h"
#include "sync/transfer/DataTransfer.h"
#include "sync/transfer/TransferFile.h"
#include "sync/transfer/TransferSavepoints.h"

namespace {

constexpr const char16_t* kSavepoint = u"_ZQ_LeFichSinc2_QZ_";
// The dialog's OK button, which cancels while the import runs.
constexpr int kCancelButton = 1104;
constexpr const char16_t* kBadSeparator =
    u"Error reading file. Unable to read separator between the operation and the table name.";

// A received value as it is bound; false for a value of a numeric column that is no
// number.
bool InstallValue(const CString& value, int type, const CString& mask, CString& bound)
{
    switch (type) {
    case 1:
        bound = value;
        return true;
    case 4:
    case 5:
    case 6:
        return transfer_file::ReadDateValue(value, type, mask, bound);
    default:
        // A value that is no number is kept as read, for the log line of its row.
        if (!command_references::NumberLiteral(value, bound)) {
            bound = value;
            return false;
        }
        return true;
    }
}

// A value as the log line of a failed row shows it: numbers as they are, texts quoted.
CString ShownValue(const CString& bound, int type)
{
    if (type != 1 && type != 4 && type != 5 && type != 6)
        return bound;
    CString quoted = bound;
    quoted.Replace(u"'", u"''");
    return u"'" + quoted + u"'";
}

}  // namespace

bool DataTransfer::IsCancelClicked()
{
    if (cancelCheck)
        return cancelCheck();
    if (m_dialog == nullptr)
        return false;
    const ui::HWND dialog = m_dialog->GetSafeHwnd();
    ui::MSG message;
    const ui::HWND button = ui::GetDlgItem(dialog, kCancelButton);
    if (button && ui::PeekMessage(&message, button, ui::WM_LBUTTONUP, ui::WM_LBUTTONUP, ui::PM_REMOVE)) {
        ui::PeekMessage(&message, button, ui::WM_LBUTTONDOWN, ui::WM_LBUTTONDOWN, ui::PM_REMOVE);
        return true;
    }
    if (ui::PeekMessage(&message, dialog, ui::WM_COMMAND, ui::WM_COMMAND, ui::PM_NOREMOVE) &&
        (message.wParam & 0xFFFF) == static_cast<ui::WPARAM>(kCancelButton)) {
        ui::PeekMessage(&message, dialog, ui::WM_COMMAND, ui::WM_COMMAND, ui::PM_REMOVE);
        return true;
    }
    return false;
}

bool DataTransfer::InsertOrReplaceRecord(const CString&, const CString& sql, const std::vector<CString>& values,
                                         Query& query)
{
    return query.ExecuteWithValues(sql, values);
}

bool DataTransfer::DeleteAllRecords(const CString& table, Query& query)
{
    return query.Execute(u"Delete From " + QuoteIdentifier(table));
}

bool DataTransfer::ImportTransferFile(Database* projectDatabase, Database* dataDatabase)
{
    using namespace transfer_file;
    importCancelled = false;
    if (appState == nullptr || appState->folders.transferFile.IsEmpty())
        return true;
    TextFileReader reader(kReadBlockSize);
    if (!reader.OpenBinary(appState->folders.transferFile))
        return true;
    LogLine(u"Integrating second synchronization file ...");
    Query data(dataDatabase);
    if (!data.BeginTransaction(kSavepoint)) {
        reader.Close();
        Show(u"Error in begin transaction!\r\n" + data.errorText);
        return false;
    }
    auto abandon = [&](const CString& message) {
        Show(message);
        AppendSyncLog(message);
        reader.Close();
        LogLine(message);
        AbandonSavepoint(data, kSavepoint);
        return false;
    };

    TransferRecordReader records(reader);
    Query design(projectDatabase);
    Query deletes(dataDatabase);
    Query inserts(dataDatabase);
    ReceivedTable current;
    std::vector<CString> values;
    int32_t passes = 0;
    bool toggle = false;
    importPumpCounter = 0;
    CString ending = u"File successfully integrated ";
    for (;;) {
        ++passes;
        ++importPumpCounter;
        if (importPumpCounter % 5 == 0 && IsCancelClicked()) {
            Show(u"Data importation canceled!");
            importCancelled = true;
            break;
        }
        if (importPumpCounter >= 50) {
            platform::KeepDeviceActive();
            importPumpCounter = 0;
            if (toggle)
                LogLine(IntToString(passes) + u" ...");
            toggle = !toggle;
        }
        char16_t letter = 0;
        CString table;
        bool skipped = false;
        const TransferRecordReader::Head head = records.ReadHead(letter, table, &skipped);
        if (head == TransferRecordReader::Head::EndOfFile) {
            if (skipped)
                ending = u"File successfully read";
            break;
        }
        if (head == TransferRecordReader::Head::CutAfterStart)
            return abandon(u"Error reading file. Unable to read operation.");
        if (head == TransferRecordReader::Head::CutAfterLetter)
            return abandon(kBadSeparator);
        if (head == TransferRecordReader::Head::CutInName)
            return abandon(u"Error reading file. Unable to read name of the table.");
        if (head == TransferRecordReader::Head::CutInsideName)
            return abandon(u"Error reading file. Unable to finish reading name of the table.");
        if (head == TransferRecordReader::Head::NotARecord) {
            AppendSyncLog(kBadSeparator);
            LogLine(kBadSeparator);
            errorFlag = true;
            continue;
        }

        const bool listedChanged = !current.loaded || table.CompareNoCase(current.name) != 0;
        if (letter == u'K' || letter == u'k') {
            if (!records.RecordEnded()) {
                LogLine(u"Error ...");
                Show(u"Unable to find the character of the end of the line.");
                continue;
            }
            if (!design.ExecuteWithValues(u"Select TABTAB From MFTAB Where TABTAB = ?", {table}, true) ||
                design.GetRowCount() == 0) {
                // Not a table of the project: nothing of the data database is emptied.
                // differs: transfer-clear-record-listed-tables
                AppendSyncLog(u"Error deleting records of " + table + u"\r\n");
                LogLine(u"Error deleting records of " + table);
                errorFlag = true;
                continue;
            }
            DeleteAllRecords(table, deletes);
            continue;
        }
        if (letter != u'A' && letter != u'a')
            continue;

        if (listedChanged) {
            current = ReceivedTable();
            // differs: transfer-table-names-bound
            const bool listed =
                design.ExecuteWithValues(u"Select TABTAB From MFTAB Where TABTAB = ?", {table}, true) &&
                design.GetRowCount() > 0;
            if (!design.ExecuteWithValues(u"Select TBCTYP, TBCCOL, TBCKEY, TBCORD, TBCMSK From MFTBC, MFTAB Where "
                                          u"TABTAB = ? And TBCIDO = TABIDO And TBCTPD=1 Order By TBCORD Asc",
                                          {table}, true)) {
                const CString message = u"Error reading the fields from the table " + table;
                Show(message);
                AppendSyncLog(message + u"\r\n");
                reader.Close();
                LogLine(message);
                AbandonSavepoint(data, kSavepoint);
                return false;
            }
            current.LoadColumns(design, table);
            current.listed = listed;
            current.loaded = true;
        }

        values.clear();
        bool valid = true;
        bool recordEnded = records.RecordEnded();
        for (size_t i = 0; i < current.types.size(); ++i) {
            CString field;
            if (recordEnded || !records.ReadField(field, recordEnded))
                return abandon(records.FieldTooLong()
                                   ? CString(u"Error reading file. ") + kTextTooLongMessage
                                   : CString(u"Error reading file. Unable to read the values of the fields!"));
            CString bound;
            valid = InstallValue(field, current.types[i], current.masks[i], bound) && valid;
            values.push_back(std::move(bound));
        }
        // differs: import-values-checked
        if (!valid || !current.listed ||
            !InsertOrReplaceRecord(table, current.insertSql, values, inserts)) {
            CString shown = u"(";
            for (size_t i = 0; i < values.size(); ++i)
                shown += ShownValue(QuotedValue(values[i]), current.types[i]) + u", ";
            shown += u"'Y')";
            AppendSyncLog(u"Error inserting record in " + table + u":" + shown + u"\r\n");
            LogLine(u"Error inserting record in " + table);
            errorFlag = true;
        }
    }

    reader.Close();
    if (importCancelled) {
        // What was stored stays; the run counts as failed so that the installation keeps
        // the transfer file and the package for the next run to apply again.
        // differs: installation-cancel-keeps-file
        LogLine(u"Data importation canceled!");
        errorFlag = true;
    } else {
        LogLine(ending);
    }
    // differs: transfer-savepoints-never-left-open
    if (!ReleaseSavepoint(data, kSavepoint)) {
        Show(u"Error in commit transaction!\r\n" + data.errorText);
        return false;
    }
    return !importCancelled;
}
