// Lookups into the project's design tables and into an SQL text under construction, for
// the reference and expression machinery: the slot of a variable declared by name
// (MFVAR, MFLVR), the declared type of a table column (MFTBC) and the joining of a
// table to the FROM clause of a statement being built.
#pragma once

#include "platform/CString.h"
#include "runtime/Variables.h"

class Database;

// Messages of GetColumnType.
inline constexpr const char16_t* kColumnTypeReadError = u"Error reading the tables from the Data Base!";
inline constexpr const char16_t* kColumnTypeMissingTable = u"The table doesn\u2019t exist in the Data Base!";

// The slot of the global (pageLocal false) or page-local variable declared under the
// name, read from <prefix>MFVAR or <prefix>MFLVR (for the page of pageIdText); -1 when
// the name is not declared or the read fails. The name is a statement parameter, so any
// text (quotes included) is looked up as it stands.
int FindVariableIndexByName(Database* projectDatabase, const CString& pageIdText, const CString& name, bool pageLocal,
                            const CString& prefix);

// TBCTYP of the table's column (1 text, 2 integer, 3 decimal, 4 to 6 dates and times); -1
// after showing kColumnTypeReadError (the read failed) or kColumnTypeMissingTable (no
// such table or column).
int GetColumnType(Database* projectDatabase, const CString& table, const CString& column, const CString& prefix,
                  const ShowMessageFunction& showMessage);

// Appends ", " + prefix + table (between double quotes with quoteNames, followed by
// "(nolock)" with the hint) to the statement unless the statement's last FROM clause
// already names the table (compared without regard to case). A null statement is left.
void AddTableToFromClause(CString* sqlText, const CString& table, bool quoteNames, bool noLockHint,
                          const CString& prefix);
