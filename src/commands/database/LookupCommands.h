// Lookups on project tables: the text a lookup Input shows (its table's shown column
// for the key its expression gives), run at every refresh of the page's data-bound
// controls, and command 431, which puts a table handle's cursor on the first row whose
// columns hold given values.
#pragma once

#include "actions/ActionPage.h"
#include "foundation/CommandArgs.h"
#include "platform/CString.h"

#include <cstdint>

// The first row's shown column for the key, or the empty text (nothing found, or a
// failure shown in a message box through the page's expression environment). The key
// value is a bare number for a numeric key column when it is a plain number, otherwise
// a text between single quotes with its quotes doubled. `first` and `second` are the two
// values the page's refresh hands every fill (-1 for a fill outside a refresh command);
// the lookup's statement does not depend on them.
CString FillInputFromQuery(ActionPage& page, const CString& table, const CString& shownColumn,
                           const CString& keyColumn, const CString& keyExpression, int32_t first = -1,
                           int32_t second = -1);

// The position of the column among the page's controls that read the table (source
// table equal without regard to case, list field empty), in page order; -1 when none.
int FindBoundColumnIndex(ActionPage& page, const CString& table, const CString& column);

int32_t CmdTableLookup(ActionPage& page, CommandArgs args);
