// The commands on the page's table handles (TBL(name) of a project table): the query of
// a handle, moving its cursor, its filter, writing one record from the page's bound
// controls (insert, update, delete, insert-or-update) and the synchronisation marks of
// rows (mark, delete by mark). Each command is a function of the page and the action
// and leaves its outcome in the run's error record.
#pragma once

#include "actions/ActionPage.h"
#include "foundation/CommandArgs.h"
#include "platform/CString.h"

#include <cstdint>

// Builds and runs the query of handle `index` of the page (its Select, filter and
// order); 1 with the rows held and the cursor before the first row, 0 after reporting.
// Stores the row count as RECORDCOUNT.
int32_t QueryTable(ActionPage& page, const CommandArgs& args, int index);
// After a write: queries the page's handle of the table again (when it has one) and puts
// the cursor back on the same row number, or on the first row. False when the query
// failed (its error stays).
bool RequeryTableHandle(ActionPage& page, const CommandArgs& args, const CString& tableName);
// The same in two steps, for a command that writes: the statement is composed (its
// filter and order evaluated) before the write, so that a value refused there stops the
// command before anything is written, and run after it.
struct TableRequery {
    int index = -1;  // the handle; -1 when the page has none for the table
    CString statement;
};
TableRequery PrepareTableRequery(ActionPage& page, const CommandArgs& args, const CString& tableName);
bool RunTableRequery(ActionPage& page, const CommandArgs& args, const TableRequery& requery);

// Navigation: 10 next, 11 previous, 12 first, 13 last, 44 query again, 231 filter.
int32_t CmdTableNext(ActionPage& page, CommandArgs args);
int32_t CmdTablePrevious(ActionPage& page, CommandArgs args);
int32_t CmdTableFirst(ActionPage& page, CommandArgs args);
int32_t CmdTableLast(ActionPage& page, CommandArgs args);
int32_t CmdTableRequery(ActionPage& page, CommandArgs args);
int32_t CmdTableSetFilter(ActionPage& page, CommandArgs args);

// The pieces of a record statement from the page's controls bound to the table (their
// target table and field): insert head and values (without the closing parentheses),
// update head with its assignments and the key condition; any piece may be null. Rows
// of the data database itself get M_SYN = 'N'. Text values are quoted with doubled
// apostrophes; a number column takes a plain number only. False after reporting.
bool BuildTableRecordSql(ActionPage& page, const CommandArgs& args, const CString& tablePrefix,
                         const CString& tableName, bool local, int32_t databaseType, bool quoteNames,
                         CString* insertHead, CString* values, CString* updateHead, CString* keyCondition,
                         int32_t& fieldCount, int32_t& keyFieldCount);

// Record editing: 6 insert or update, 7 insert, 8 update, 9 delete.
int32_t CmdTableInsertOrUpdate(ActionPage& page, CommandArgs args);
int32_t CmdTableInsert(ActionPage& page, CommandArgs args);
int32_t CmdTableUpdate(ActionPage& page, CommandArgs args);
int32_t CmdTableDelete(ActionPage& page, CommandArgs args);

// Synchronisation marks: 136 sets M_SYN of the matching rows, 20 deletes rows by
// condition and mark.
int32_t CmdTableMarkSynchronised(ActionPage& page, CommandArgs args);
int32_t CmdTableDeleteSynchronized(ActionPage& page, CommandArgs args);
