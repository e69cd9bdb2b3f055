// The working object of one installation run of the synchronisation profile dialog: its
// log lines, the synchronisation log file, the dial-up activation around the file
// exchange, and the local schema synchronisation that brings the data tables of an
// installed project in line with its table definitions. The import of the installation's
// transfer file and the package handling are the installation's.
#pragma once

#include "platform/CString.h"
#include "platform/DialUp.h"
#include "platform/ui/Types.h"
#include "sync/control/CommunicationProfile.h"
#include "sync/link/SyncLog.h"

#include <cstdint>
#include <functional>
#include <vector>

class AppState;
class Database;
class Query;

namespace ui {
class ListViewControl;
class Window;
}  // namespace ui

class DataTransfer {
public:
    // The list receives the log lines (may be null); the dialog window is repainted after
    // each line and owns the message boxes (may be null).
    DataTransfer(ui::ListViewControl* logList, ui::Window* dialog);
    virtual ~DataTransfer();
    DataTransfer(const DataTransfer&) = delete;
    DataTransfer& operator=(const DataTransfer&) = delete;

    // Inserts the text at the line index, scrolls to it, repaints the dialog and advances.
    void LogLine(const CString& text);
    // Appends the low byte of each character to the synchronisation log file \LogSinc.txt
    // in the working folder; nothing is reported.
    void AppendSyncLog(const CString& text);
    // Writes a whole file: 16-bit little-endian units when the Unicode flag is set, low
    // bytes otherwise, no byte-order mark. False when it cannot be written.
    bool WriteTextFile(const CString& path, const CString& text);

    // Brings up the connection of a profile: nothing for an empty name or a connection
    // manager destination, a RAS dial otherwise. A dial that fails is hung up; fields
    // longer than the dial record holds are refused, never cut.
    static bool ActivateConnection(ui::ListViewControl* logList, int32_t& lineIndex, ui::Window* dialog,
                                   platform::dialup::ConnectionHandle& connection, const CString& name,
                                   const CString& phone, const CString& user, const CString& password);
    // Hangs up what ActivateConnection dialled; false only when the hang-up failed.
    static bool DeactivateConnection(platform::dialup::ConnectionHandle& connection, const CString& name);

    // Exchanges the files of the exchange folders with the server ("Sincronize" in the
    // communication-client dialog, shown), dialling the profile's connection first for a
    // TCP/IP profile and hanging it up after. The parameter text goes with the device's
    // identification. True when the exchange succeeded.
    bool TransferFiles(const CString& parameters);
    // Deletes the installation's transfer file and package (failures ignored); true.
    bool DeleteSynchronizedFiles();

    // The local schema synchronisation: creates missing tables, rebuilds changed ones
    // with their rows, replaces changed indexes and drops removed ones, all inside one
    // savepoint of the data database, then marks MFTAB and MFTBC synchronised. Failures
    // are shown in a message box; false then, and the data database is as it was.
    bool SyncLocalSchema(Database* projectDatabase, Database* dataDatabase);

    // Whether the table is missing (true) or its stored statement differs from the create
    // statement (compared without regard to case). A failing lookup fills error.
    bool TableDiffers(Database* dataDatabase, const CString& table, const CString& createSql, CString& error);
    // Moves an existing table aside as the temporary table and drops the indexes that
    // went along; true when the table existed.
    bool RenameOldTable(Database* dataDatabase, Database* projectDatabase, const CString& table, CString& error);
    // Copies the rows of the temporary table into the new layout with one statement.
    bool CopyOldTableData(Database* dataDatabase, const CString& table, CString& error);
    // The old column of the same name in quotes, else 0 for a numeric type or ''.
    static CString OldColumnExpression(const std::vector<CString>& oldColumns, const CString& newColumn,
                                       const CString& newType);
    bool IndexDiffers(Database* dataDatabase, const CString& table, const CString& index, const CString& createSql,
                      CString& error);
    bool DropIndex(Database* dataDatabase, const CString& index, CString& error);
    // Drops the table's indexes: all of them (but SQLite's own) with dropAll, else the
    // "INDEX_<table>_<id>" indexes whose id MFIND no longer lists for the table.
    bool DropStaleIndexes(Database* dataDatabase, Database* projectDatabase, const CString& table,
                          const CString& tableId, bool dropAll, CString& error);

    // Imports the installation's transfer file into the data database inside one
    // savepoint, every row marked 'Y'. Tables must be tables of the project (MFTAB) and
    // values are bound. Bad records are logged to the list and \LogSinc.txt, skipped and
    // flagged; a damaged file rolls everything back (false). A cancel keeps the rows
    // stored so far but counts as a failure: false, error flag set, files left in place.
    // True also when there is no file.
    bool ImportTransferFile(Database* projectDatabase, Database* dataDatabase);
    // "Insert Or Replace Into" the quoted table, the column list and the bound values.
    bool InsertOrReplaceRecord(const CString& table, const CString& sql, const std::vector<CString>& values,
                               Query& query);
    // "Delete From" the quoted table.
    bool DeleteAllRecords(const CString& table, Query& query);
    // Whether a click on the dialog's cancel button (the OK button during the import) is
    // waiting in the queue; the click is taken out. The profile dialog answers through
    // cancelCheck; without it the dialog window's button 1104 is looked at.
    bool IsCancelClicked();
    std::function<bool()> cancelCheck;
    // True after ImportTransferFile was cancelled.
    bool importCancelled = false;

    // The create statements the schema synchronisation compares, from the rows of MFTBC
    // (TBCCOL, TBCTYP, TBCSIZ, TBCDEC, TBCKEY in column order) and MFIND (INDTBL, INDCOL,
    // INDWAY in index order). False for a column type outside 1 to 6.
    struct ColumnDefinition {
        CString name;
        CString type;
        CString size;
        CString decimals;
        CString key;
    };
    struct IndexColumn {
        CString table;
        CString column;
        CString way;
    };
    static bool TableCreateStatement(const CString& table, const std::vector<ColumnDefinition>& columns,
                                     CString& sql);
    static CString IndexCreateStatement(const CString& index, const std::vector<IndexColumn>& columns);

    // Set when a record of the installation's transfer file could not be read or stored.
    bool errorFlag = false;
    // Where the next log line goes.
    int32_t lineIndex = 0;
    // Assigned by the creator before any other call.
    AppState* appState = nullptr;
    // The dial-up handle of TransferFiles' activation.
    platform::dialup::ConnectionHandle rasConnection = 0;
    // The profile selected in the dialog; its passwords are secrets kept in memory only.
    CommunicationProfile profile;
    // Passes of the import since it last reset the idle timer.
    int32_t importPumpCounter = 0;

protected:
    ui::HWND OwnerWindow() const;
    void Show(const CString& text) const;

    ui::ListViewControl* m_logList;
    ui::Window* m_dialog;
};
