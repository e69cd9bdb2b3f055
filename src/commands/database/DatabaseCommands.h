// The database commands as the command table binds them: each takes the page window
// and the action and runs the command's work on the page as an `ActionPage`. Also the
// start-up hook that gives the executor the data loops and gives the pages reference
// assignment. The work itself is in the family headers beside this one.
#pragma once

#include "foundation/CommandArgs.h"

#include <cstdint>

class CMyFormDlg;

// Table records: insert or update, insert, update, delete.
int32_t CmdTableInsertOrUpdate(CMyFormDlg* page, CommandArgs args);       // 6
int32_t CmdTableInsert(CMyFormDlg* page, CommandArgs args);               // 7
int32_t CmdTableUpdate(CMyFormDlg* page, CommandArgs args);               // 8
int32_t CmdTableDelete(CMyFormDlg* page, CommandArgs args);               // 9
int32_t CmdTableNext(CMyFormDlg* page, CommandArgs args);                 // 10
int32_t CmdTablePrevious(CMyFormDlg* page, CommandArgs args);             // 11
int32_t CmdTableFirst(CMyFormDlg* page, CommandArgs args);                // 12
int32_t CmdTableLast(CMyFormDlg* page, CommandArgs args);                 // 13
int32_t CmdTableDeleteSynchronized(CMyFormDlg* page, CommandArgs args);   // 20
int32_t CmdTableRequery(CMyFormDlg* page, CommandArgs args);              // 44
int32_t CmdTableMarkSynchronised(CMyFormDlg* page, CommandArgs args);     // 136
int32_t CmdTableSetFilter(CMyFormDlg* page, CommandArgs args);            // 231
int32_t CmdTableLookup(CMyFormDlg* page, CommandArgs args);               // 431
// SQL statements and procedures.
int32_t CmdSqlStatement(CMyFormDlg* page, CommandArgs args);              // 22
int32_t CmdCallProcedure(CMyFormDlg* page, CommandArgs args);             // 41
int32_t CmdExecuteSql(CMyFormDlg* page, CommandArgs args);                // 59
// Profiles and project parameters.
int32_t CmdUpdateSyncProfile(CMyFormDlg* page, CommandArgs args);         // 118
int32_t CmdUpdatePrinterProfile(CMyFormDlg* page, CommandArgs args);      // 159
int32_t CmdReadSyncProfile(CMyFormDlg* page, CommandArgs args);           // 330
int32_t CmdReadDbProfile(CMyFormDlg* page, CommandArgs args);             // 331
int32_t CmdReadPrinterProfile(CMyFormDlg* page, CommandArgs args);        // 332
int32_t CmdGetProjectParameter(CMyFormDlg* page, CommandArgs args);       // 479
int32_t CmdSetProjectParameter(CMyFormDlg* page, CommandArgs args);       // 480
// Attached databases, backup and restore.
int32_t CmdDatabaseBackup(CMyFormDlg* page, CommandArgs args);            // 82
int32_t CmdAttachDatabase(CMyFormDlg* page, CommandArgs args);            // 300
int32_t CmdDetachDatabase(CMyFormDlg* page, CommandArgs args);            // 301
int32_t CmdDatabaseRestore(CMyFormDlg* page, CommandArgs args);           // 490

// Installs, once at start-up, the executor's loop functions (action 70 to 71) and the
// pages' reference assigner (AssignToReference).
void InstallDatabaseCommandHooks();
