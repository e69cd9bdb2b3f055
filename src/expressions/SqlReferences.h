// References inside the SQL texts a project keeps (statements, answer-list and table
// queries): VAR(n), LVAR(n), TVAR(n), CTRL(n) and FIELD(table,column) standing among
// the SQL words are replaced by their values before the text is executed. Texts go
// between apostrophes with their apostrophes doubled, numbers stand bare, so a value
// can never end its literal and add SQL of its own.
#pragma once

#include "expressions/ExpressionEnvironment.h"

#include <vector>

// U+0005 in a stored SQL text stands for an apostrophe.
constexpr char16_t kStoredApostrophe = u'\x05';

// A plain SQL number: optional sign, digits with an optional point, an optional
// exponent.
bool IsSqlNumber(const CString& text);
// The text between apostrophes, its apostrophes doubled.
CString QuoteSqlText(CString text);
// A value as it stands in SQL: numeric values bare when they are plain numbers (an
// empty one as emptyNumber), everything else quoted.
CString SqlValue(const CString& value, bool numeric, const CString& emptyNumber);

// The pieces of an SQL text between white space. A quoted text ('...' or "...", a
// doubled quote standing for itself) never ends a piece, wherever it begins in it, and
// FIELD( runs to its ")" over blanks. Pieces keep their inner white space.
std::vector<CString> SplitSqlTokens(const CString& sql);

// The SQL text with every reference replaced. A text that is nothing but VAR(n),
// LVAR(n) or TVAR(n) is that variable's value as it stands (a whole statement kept in a
// variable). Otherwise every piece comes back with a blank on each side, a reference as
// its value followed by whatever stood after its ")" ("VAR(1)," keeps its comma).
// `fromSql` (may be null) is the statement whose FROM clause FIELD( extends.
CString ExpandSqlReferences(ExpressionEnvironment& page, const CString& sql, CString* fromSql, bool quoteNames,
                            bool noLockHint, const CString& tablePrefix, ExecutionContext* context);

// One piece of an SQL text. A reference is recognised only as the name, "(", an integer
// (FIELD(: table "," column) and ")" at the start of the piece, after any opening
// parentheses: Variance or VARCHAR(10) stay as they are. An index outside its table
// gives the empty text.
CString ResolveSqlReference(ExpressionEnvironment& page, const CString& token, CString* fromSql, bool quoteNames,
                            bool noLockHint, const CString& tablePrefix, ExecutionContext* context);
