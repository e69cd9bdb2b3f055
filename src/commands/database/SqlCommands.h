// SQL statements and stored procedures: the free SQL text of command 59 on the data
// database or a database profile, the statement builder of command 22 (insert, update,
// select, delete from bindings) and the stored-procedure call of command 41 on a remote
// database. Each copies the first result row into its targets and leaves its outcome in
// the run's error record.
#pragma once

#include "actions/ActionPage.h"
#include "foundation/CommandArgs.h"
#include "platform/CString.h"

#include <cstdint>

int32_t CmdExecuteSql(ActionPage& page, CommandArgs args);
int32_t CmdSqlStatement(ActionPage& page, CommandArgs args);
int32_t CmdCallProcedure(ActionPage& page, CommandArgs args);

// Value types of column items, inputs and outputs.
inline constexpr const char16_t* kValueNumber = u"2";
inline constexpr const char16_t* kValueDate = u"3";
inline constexpr const char16_t* kValueTime = u"4";
inline constexpr const char16_t* kValueDateTime = u"8";
inline constexpr const char16_t* kValueKeepType = u"0";  // on reading: the target keeps its flag

// One value of a statement or a procedure call as SQL: a number bare, a date or time
// laid out by its pattern (bare when the pattern is an SQL expression), anything else a
// text between single quotes with every quote doubled. False (and `error` set) when a
// value that must stand bare is not what it claims to be.
bool RenderSqlValue(ActionPage& page, ExecutionContext* context, const CString& type, const CString& pattern,
                    const CString& expression, bool rawValues, CString& literal, CString& error);

// The select of table items (TBL(t) U+0005 columns U+0005 types U+0005 formats U+0005
// functions U+0005 targets, items separated by U+0004) shaped for the data source, with
// its filter; and the items' target, type and format lists joined with `listSeparator`
// (a "," inside a list becomes that separator too).
struct TableSelect {
    CString sql;
    CString targets, types, formats;
};
TableSelect BuildTableSelect(ActionPage& page, ExecutionContext* context, const CString& tablePrefix, bool quoteNames,
                             bool noLockHint, const CString& marker, const CString& items, const CString& filter,
                             char16_t listSeparator);

// A value read from a result into the form of its type (dates YYYYMMDD, times HHMMSS)
// unless raw; then stored into the target (flag kept for type "0", numeric for "2", and
// for "3" as well with datesAreNumbers, as the data loops read them).
void StoreResultValue(ActionPage& page, ExecutionContext* context, const CString& target, CString value,
                      const CString& type, const CString& pattern, bool rawValues, bool datesAreNumbers = false);
