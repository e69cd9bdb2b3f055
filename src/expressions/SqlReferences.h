// References inside the SQL texts a project keeps (statements, answer-list and table
// queries): VAR(n), LVAR(n), TVAR(n), CTRL(n) and FIELD(table,column) standing among
// the SQL words are replaced by their values before the text is executed. Texts go
// between apostrophes with their apostrophes doubled, numbers stand bare, so a value
// can never end its literal and add SQL of its own. Also the one evaluation of the
// expressions whose value is SQL text (filters, orders and whole queries of the data
// and list controls).
#pragma once

#include "expressions/ExpressionEnvironment.h"

#include <vector>

// U+0005 in a stored SQL text stands for an apostrophe.
constexpr char16_t kStoredApostrophe = u'\x05';

// A plain SQL number: optional sign, digits with an optional point, an optional
// exponent.
bool IsSqlNumber(const CString& text);
// The text between apostrophes, its apostrophes doubled.
// differs: sql-apostrophes-doubled
CString QuoteSqlText(CString text);
// A value as it stands in SQL: numeric values bare when they are plain numbers (an
// empty one as emptyNumber), everything else quoted.
CString SqlValue(const CString& value, bool numeric, const CString& emptyNumber);

// Where the end of an SQL text stands: inside a quoted text ('...'), inside a quoted
// name ("..."), or outside both.
enum class SqlPlace { Outside, InText, InName };
SqlPlace PlaceAtEnd(const CString& sql);

// A piece that may stand in SQL as it is: its quotes closed, and no comment and no ";"
// before its end outside them, so that it can neither add a statement nor hide what
// follows. (A whole statement kept in a variable may end in ";".)
bool IsSqlFragment(const CString& piece);

// A value the program built, placed at the end of `sql`: inside a literal its
// apostrophes doubled, inside a quoted name its double quotes, so it stays there;
// outside both it stands as SQL when it is a fragment (an IN list, a column, a clause),
// otherwise as a quoted text.
CString PlaceBuiltSqlValue(const CString& sql, CString value);

// The pieces of an SQL text between white space. A quoted text ('...' or "...", a
// doubled quote standing for itself) never ends a piece, wherever it begins in it, and
// FIELD( runs to its ")" over blanks. Pieces keep their inner white space.
// differs: sql-reference-tokens
std::vector<CString> SplitSqlTokens(const CString& sql);

// The SQL text with every reference replaced. A text that is nothing but VAR(n),
// LVAR(n) or TVAR(n) is that variable's value as it stands (a whole statement kept in a
// variable). Otherwise every piece comes back with a blank on each side, a reference as
// its value followed by whatever stood after its ")" ("VAR(1)," keeps its comma).
// differs: sql-reference-tokens
// `fromSql` (may be null) is the statement whose FROM clause FIELD( extends.
CString ExpandSqlReferences(ExpressionEnvironment& page, const CString& sql, CString* fromSql, bool quoteNames,
                            bool noLockHint, const CString& tablePrefix, ExecutionContext* context);

// One piece of an SQL text. A reference is recognised only as the name, "(", an integer
// (FIELD(: table "," column) and ")" at the start of the piece, after any opening
// parentheses: Variance or VARCHAR(10) stay as they are. An index outside its table
// gives the empty text.
// differs: sql-reference-tokens
CString ResolveSqlReference(ExpressionEnvironment& page, const CString& token, CString* fromSql, bool quoteNames,
                            bool noLockHint, const CString& tablePrefix, ExecutionContext* context);

// What an SQL expression builds: a statement or a condition, or the list of an
// Order By (where a control's value may name the columns to sort by).
enum class SqlExpressionPart { Statement, OrderList };

// Evaluates an expression of the project language whose value is SQL text: the filter,
// order or whole query of a Table, Looper, Chart, Combo, List or Radio group. The
// operands are joined as EvaluateExpression joins them, but each goes into the SQL by
// what it is and where it lands:
// - the designer's quoted texts, numbers and FIELD( names are SQL as they stand;
// - any other value that lands inside a literal the SQL has opened ('...') has its
//   apostrophes doubled, inside a quoted name ("...") its double quotes: it stays there;
// - outside both, a control's value is a value: bare when it is a plain number (a
//   numeric control's empty value 0), in an order list bare when it is a list of names,
//   otherwise a quoted text;
// - outside both, what the project built (variables, functions, system variables: a
//   whole statement, a clause, an IN list, a column list) stands as it is, unless it
//   could add a statement or hide what follows (a quote left open, a comment, or ";"
//   before its end, outside quotes): then it is a quoted text;
// - a parenthesised sub-expression follows the same rules.
CString EvaluateSqlExpression(ExpressionEnvironment& page, const CString& expression, ExecutionContext* context,
                              const ExpressionOptions& options, SqlExpressionPart part = SqlExpressionPart::Statement);
