// A query's result detached into a `ResultTable` record: the record that the query
// exports read level by level (and that the system commands read too). The data source
// is made, connected, run and closed within the call.
#pragma once

#include "actions/ActionPage.h"
#include "foundation/SystemHelpers.h"
#include "platform/CString.h"

// Frees what the record holds (cells or text rows) and leaves it without a table.
void FreeResultTableRecord(ResultTable& record);

// Frees the table left in the record, connects a data source of the page's application
// state with the project text and the profile number (no table, opened at once) and runs
// the SQL. On success the record holds the detached result (none without rows), its row
// and column counts, the text-rows flag of a remote result and current row -1, and the
// empty text is returned; on a failure of the connection or the statement, the data
// source's error text.
CString QueryToResultTable(ActionPage& page, ResultTable& record, const CString& profile, const CString& sql,
                           const CString& projectText);
