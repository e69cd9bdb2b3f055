// The table export: a data table's unsent rows ('N') appended behind its table record to
// the outgoing transfer file and marked sent, in batches of 100 rows. An outer savepoint
// spans the call and an inner one each batch, so that a row is marked only once its
// record reached the file, and a file whose length does not grow by exactly the bytes
// written undoes every mark of the table. Names reach SQL quoted, values bound.
#include "foundation/Conversions.h"
#include "foundation/DatePatterns.h"
#include "platform/FileSystem.h"
#include "runtime/AppState.h"
#include "runtime/DataSource.h"
#include "runtime/Query.h"
#include "runtime/SqlText.h"
#include "sync/transfer/SynchronizationDialog.h"
#include "sync/transfer/TransferFile.h"
#include "sync/transfer/TransferSavepoints.h"

#include <string>
#include <vector>

namespace {

// The two savepoints nest: the outer one opens before the file is touched and the inner one is
// opened again for each batch. Each is released or rolled back by name, so the names must differ
// from each other.
constexpr const char16_t* kOuterSavepoint = u"_ZQ_CriaFichEnv_FILE_SIZE_QZ_";
constexpr const char16_t* kInnerSavepoint = u"_ZQ_CriaFichEnv_QZ_";
// Each full batch costs one write, one commit of the file to storage and one savepoint change.
// With 250 rows the loop writes at rows 100 and 200, and the code behind the loop writes the last
// 50.
constexpr int kBatchRows = 100;

// Columns of the design query.
enum DesignColumn {
    // The values are zero-based positions in the Select list of ExportTable, so a column added or
    // moved there must be renumbered here. Positions 8, 9, 10, 14 and 16 are selected but not
    // read.
    kOdbTyp = 0,
    kOdbOdb = 1,
    kOdbDbn = 2,
    kOdbOus = 3,
    kOdbOpw = 4,
    kOdbOlp = 5,
    kOdbPrt = 6,
    kOdbCst = 7,
    kOdbUaq = 11,
    kOdbNlo = 12,
    kOdbPrf = 13,
    kTbcTyp = 15,
    kTbcCol = 17,
    kTbcKey = 18,
    kTbcImk = 19,
    kTbcTpc = 20,
};

// One entry per design row, in the order of the row query. Entry i belongs to result field i + 1,
// because field 0 holds _ROWID_.
struct ExportColumn {
    int type = 1;
    CString mask;
    CString name;
};

// A missing file counts as length 0, so the size check at the end of the export also holds for a
// file that the export creates.
int64_t FileLength(const CString& path)
{
    platform::FileInfo info;
    return platform::GetFileInfo(path, info) ? static_cast<int64_t>(info.size) : 0;
}

// The text comes from the query whose statement just failed, so it is read before another
// statement runs on that query.
CString BeginMessage(const Query& query)
{
    return u"Error creating export file! Error in begin transaction!\r\n" + query.errorText;
}

CString CommitMessage(const Query& query)
{
    return u"Error creating export file! Error in commit transaction!\r\n" + query.errorText;
}

// A value as the row record carries it.
CString ExportValue(const CString& value, const ExportColumn& column)
{
    // An empty value of type 2 or 3 travels as 0, while an empty value of type 1 stays an empty
    // field.
    if (value.IsEmpty() && (column.type == 2 || column.type == 3))
        return u"0";
    // Types 4, 5 and 6 are written in the column's own mask. ReadDateValue parses the same three
    // types with a mask, so both sides have to agree on it.
    switch (column.type) {
    case 4:
        return FormatDate(value, column.mask);
    case 5:
        return FormatTime(value, column.mask);
    case 6:
        return FormatDateTime(value, column.mask);
    default:
        return value;
    }
}

}  // namespace

// Writes the table record first, then the rows, and judges the result by the file's length. Each
// exit closes the file if it was opened and settles the savepoints that are open at that point.
// appState must be set, as it is used unchecked; RunFileSynchronization tests it before calling.
int SynchronizationDialog::ExportTable(const CString& table, const CString& updateFlag)
{
    using namespace transfer_file;
    AppState& state = *appState;
    Query savepoints(state.dataDatabase);
    if (!savepoints.BeginTransaction(kOuterSavepoint)) {
        SetFailure(-105, BeginMessage(savepoints), u"3.93");
        return 0;
    }
    const CString path = OutgoingTransferPath(state);
    state.folders.exportFile = path;
    // Measured before the file is opened for appending. The tables of one run share this file, so
    // from the second table on the length is normally not zero.
    const int64_t initialLength = FileLength(path);
    bytesWritten = 0;

    TransferFileWriter file;
    if (!file.OpenForAppend(path)) {
        ReleaseSavepoint(savepoints, kOuterSavepoint);
        SetFailure(-503, u"Error creating export file! Error opening file!", u"3.10");
        return 0;
    }

    // The prefix becomes part of the SQL text and is therefore quoted, while the table name is
    // bound to the question mark.
    const CString prefix = QuoteSchemaPrefix(GetTableSchemaPrefix(&state, table));
    // Takes the columns with TBCTPC = 1 and the key columns, sorted by TBCORD. That order fixes
    // the order of the descriptors, of the selected columns and of the values in each row record.
    Query design(state.projectDatabase);
    // differs: transfer-table-names-bound
    if (!design.ExecuteWithValues(
            u"Select ODBTYP, ODBODB, ODBDBN, ODBOUS, ODBOPW, ODBOLP, ODBPRT, ODBCST, ODBNUM, ODBLTM, ODBRTM, ODBUAQ, "
            u"ODBNLO, ODBPRF, ODBPTH, TBCTYP, TBCORD, TBCCOL, TBCKEY, TBCIMK, TBCTPC From " +
                prefix + u"MFTBC, " + prefix + u"MFTAB, " + prefix +
                u"MFODB Where TABTAB = ? And TBCIDO = TABIDO And (TBCTPC=1 Or TBCKEY=1) And TABIDP=ODBIDP "
                u"Order By TBCORD Asc",
            {table}, true)) {
        ReleaseSavepoint(savepoints, kOuterSavepoint);
        file.Close();
        SetFailure(-409, u"Error creating export file! Error reading the columns from the table " + table, u"3.11");
        return 0;
    }
    // A table without such columns is a success and leaves no record in the file, provided that
    // the file closes properly.
    if (!design.MoveFirst() || design.IsEOF()) {
        const bool closed = file.Close();
        ReleaseSavepoint(savepoints, kOuterSavepoint);
        if (!closed) {
            SetFailure(-504, u"Error creating export file! Error closing file!", u"3.12");
            return 0;
        }
        return 1;
    }

    // The table record and the row query.
    const CString fs(kFieldSeparatorChar);
    const CString ss(kSubFieldSeparatorChar);
    const int type = StringToInt(design.GetField(kOdbTyp));
    std::vector<CString> head = {table, updateFlag, IntToString(type)};
    // The head has 14 fields for type 2 and 11 otherwise. The type is the third field in both
    // cases, so a reader must look at it before it can place the fields behind it.
    if (type == 2) {
        head.insert(head.end(), {IntToString(StringToInt(design.GetField(kOdbOlp))), design.GetField(kOdbOdb),
                                 IntToString(StringToInt(design.GetField(kOdbPrt))), design.GetField(kOdbDbn),
                                 design.GetField(kOdbOus), design.GetField(kOdbOpw), design.GetField(kOdbCst)});
    } else {
        head.insert(head.end(), {design.GetField(kOdbOdb), design.GetField(kOdbDbn), design.GetField(kOdbOus),
                                 design.GetField(kOdbOpw)});
    }
    // The last head field is the number of design rows, which is the number of column descriptors
    // that follow.
    head.insert(head.end(), {design.GetField(kOdbUaq), design.GetField(kOdbPrf), design.GetField(kOdbNlo),
                             IntToString(design.GetRowCount())});
    CString record = recordStart + u"T";
    // Gathers the check over the head and the descriptors. The record is still built to its end
    // after a misfit, but is not written.
    bool descriptorsFit = true;
    for (const CString& field : head) {
        descriptorsFit = descriptorsFit && IsFieldText(field);
        record += fs + field;
    }
    std::vector<ExportColumn> columns;
    CString rowSql = u"Select _ROWID_";
    // The cursor still stands on the first row, since the head was read without moving it. One
    // pass fills the descriptors, the select list and the columns, which keeps the three in step.
    for (; !design.IsEOF(); design.MoveNext()) {
        ExportColumn column;
        column.type = StringToInt(design.GetField(kTbcTyp));
        column.mask = design.GetField(kTbcImk);
        column.name = design.GetField(kTbcCol);
        const CString descriptor = column.name + ss + design.GetField(kTbcTyp) + ss + design.GetField(kTbcKey) + ss +
                                   design.GetField(kTbcTpc);
        // The name is also checked for the subfield separator, which would shift the parts behind
        // it. The whole descriptor is checked without that rule, because it contains the separator
        // by design.
        descriptorsFit = descriptorsFit && IsFieldText(column.name, true) && IsFieldText(descriptor);
        record += fs + descriptor;
        rowSql += u", " + QuoteIdentifier(column.name);
        columns.push_back(column);
    }
    record += recordEnd + lineEnd;
    // M_SYN comes last in the select list, behind the fields that the row loop reads, so it does
    // not disturb their positions.
    rowSql += u", M_SYN From " + QuoteIdentifier(table) + u" Where M_SYN = 'N'";

    // A name or connection text that holds a control byte would break the record apart.
    if (!descriptorsFit || !file.WriteText(record, bytesWritten)) {
        file.Close();
        ReleaseSavepoint(savepoints, kOuterSavepoint);
        // differs: transfer-export-control-bytes
        SetFailure(-508,
                   descriptorsFit ? u"Error creating export file! Error writing data to file :" + path
                                  : u"Error creating export file! The table record of the table " + table +
                                        u" holds a control character that a transfer file cannot carry",
                   u"3.13");
        return 0;
    }

    // The table record is already in the file here, so a table without unsent rows still leaves
    // its table record there.
    Query rows(state.dataDatabase);
    if (!rows.Execute(rowSql, true)) {
        ReleaseSavepoint(savepoints, kOuterSavepoint);
        file.Close();
        SetFailure(-103, u"Error creating export file! Error reading the records from the table " + table, u"3.14");
        return 0;
    }
    // Counts within this table, so that the status line can show, for example, 37 / 250.
    recordCounter = 0;
    const CString rowCount = IntToString(rows.GetRowCount());
    // Opened even when there are no rows, so that the release behind the loop has an open
    // savepoint in each case.
    if (!savepoints.BeginTransaction(kInnerSavepoint)) {
        file.Close();
        // The failure is set before the outer release, because its message is taken from the query
        // that runs the release.
        SetFailure(-105, BeginMessage(savepoints), u"3.15");
        ReleaseSavepoint(savepoints, kOuterSavepoint);
        return 0;
    }

    // Fails the table with the inner savepoint rolled back and the outer one released:
    // the rows of earlier batches stay marked, their records being in the file.
    auto failBatch = [&](int32_t code, const CString& message, const CString& location) {
        file.Close();
        AbandonSavepoint(savepoints, kInnerSavepoint);
        ReleaseSavepoint(savepoints, kOuterSavepoint);
        SetFailure(code, message, location);
        return 0;
    };

    Query marks(state.dataDatabase);
    const CString markSql = u"Update " + QuoteIdentifier(table) + u" Set M_SYN = 'Y' Where _ROWID_ = ?";
    CString pending;
    int inBatch = 0;
    for (rows.MoveFirst(); !rows.IsEOF(); rows.MoveNext()) {
        const CString rowId = rows.GetField(0);
        pending += recordStart + u"A" + fs + table;
        for (size_t i = 0; i < columns.size(); ++i) {
            // One unfit value fails the whole batch. If it is in row 150, rows 1 to 100 stay
            // marked and in the file, while the marks of the 49 rows before it are rolled back and
            // their pending text is never written.
            const CString value = ExportValue(rows.GetField(static_cast<int32_t>(i) + 1), columns[i]);
            // differs: transfer-export-control-bytes
            if (!IsFieldText(value))
                return failBatch(-508,
                                 u"Error creating export file! The value of the column " + columns[i].name +
                                     u" of the table " + table + u" at _ROWID_ " + rowId +
                                     u" holds a control character that a transfer file cannot carry",
                                 u"3.17");
            pending += fs + value;
        }
        // The row is marked while its record is still only in memory. This holds because the inner
        // savepoint is released only after the pending text was written.
        pending += recordEnd + lineEnd;
        if (!marks.ExecuteWithValues(markSql, {rowId}))
            return failBatch(-103, u"Error creating export file! Error updating a record from the table " + table,
                             u"3.16");
        ++recordCounter;
        ShowStatus(2, u"Nº of records: " + IntToString(recordCounter) + u" / " + rowCount);
        if (++inBatch < kBatchRows)
            continue;
        inBatch = 0;
        // Must come before the release below: WriteText returns true only once the bytes are
        // committed to storage, so no released mark runs ahead of its record.
        if (!file.WriteText(pending, bytesWritten))
            return failBatch(-508, u"Error creating export file! Error writing data to file :" + path, u"3.17");
        pending.Empty();
        if (!ReleaseSavepoint(savepoints, kInnerSavepoint)) {
            file.Close();
            SetFailure(-106, CommitMessage(savepoints), u"3.18");
            ReleaseSavepoint(savepoints, kOuterSavepoint);
            return 0;
        }
        // The next batch needs its own savepoint, even if no row follows; the release behind the
        // loop then closes an empty one.
        if (!savepoints.BeginTransaction(kInnerSavepoint)) {
            file.Close();
            SetFailure(-105, BeginMessage(savepoints), u"3.19");
            ReleaseSavepoint(savepoints, kOuterSavepoint);
            return 0;
        }
    }
    // Writes the last, partly filled batch. After exactly 200 rows nothing is pending and the
    // write is skipped.
    if (!pending.IsEmpty() && !file.WriteText(pending, bytesWritten))
        return failBatch(-508, u"Error creating export file! Error writing data to file :" + path, u"3.20");
    if (!ReleaseSavepoint(savepoints, kInnerSavepoint)) {
        file.Close();
        SetFailure(-106, CommitMessage(savepoints), u"3.21");
        ReleaseSavepoint(savepoints, kOuterSavepoint);
        return 0;
    }
    // Closed before measuring, so that the length is that of the finished file. From here on a
    // failure rolls back the outer savepoint and with it the marks of all batches.
    if (!file.Close()) {
        SetFailure(-504, u"Error creating export file! Error closing file!", u"3.22");
        AbandonSavepoint(savepoints, kOuterSavepoint);
        return 0;
    }
    const int64_t finalLength = FileLength(path);
    // With 500 bytes before and 120 written, the file must now have 620. Another length means that
    // the file does not hold just what was appended, so the rows go back to unsent.
    if (finalLength != initialLength + bytesWritten) {
        SetFailure(-508,
                   u"Error creating export file! Error validating size after write operation on file: " + path +
                       u"\r\nInitial size: " + CString::FromUtf8(std::to_string(initialLength)) +
                       u"\r\nNumber of bytes written: " + IntToString(bytesWritten) + u"\r\nFinal Size: " +
                       CString::FromUtf8(std::to_string(finalLength)),
                   u"3.94");
        AbandonSavepoint(savepoints, kOuterSavepoint);
        return 0;
    }
    // The marks of the whole table are kept only with this commit; if it fails they are rolled
    // back, although the records are in the file.
    if (!savepoints.CommitTransaction(kOuterSavepoint)) {
        SetFailure(-106, CommitMessage(savepoints), u"3.95");
        AbandonSavepoint(savepoints, kOuterSavepoint);
        return 0;
    }
    return 1;
}
