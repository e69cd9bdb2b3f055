// Expanding references in SQL texts, and evaluating the expressions whose value is SQL.
#include "expressions/SqlReferences.h"

#include "expressions/EvaluationGuard.h"
#include "expressions/Operand.h"
#include "expressions/StoredExpression.h"
#include "foundation/Conversions.h"
#include "runtime/SqlText.h"

namespace {

// Just these six ASCII characters separate pieces, so a no-break space stays inside its piece.
bool IsWhiteSpace(char16_t unit)
{
    return unit == u' ' || unit == u'\t' || unit == u'\r' || unit == u'\n' || unit == u'\v' || unit == u'\f';
}

// The prefix must be given in upper case, because only a to z of the text is folded: "var(1)"
// matches u"VAR(", while a lower-case prefix would match no letter.
bool StartsWithNoCase(const CString& text, std::u16string_view prefix)
{
    if (text.GetLength() < static_cast<int>(prefix.size()))
        return false;
    for (size_t at = 0; at < prefix.size(); ++at) {
        char16_t unit = text[static_cast<int>(at)];
        if (unit >= u'a' && unit <= u'z')
            unit = static_cast<char16_t>(unit - u'a' + u'A');
        if (unit != prefix[at])
            return false;
    }
    return true;
}

enum class Reference { None, Global, Local, Run, Control };

// NAME(integer) at the start of the text: the kind, the index and where the rest begins.
Reference ParseReference(const CString& text, int& index, int& rest)
{
    // Names are compared from the first character and include the "(", so LVAR(2) does not match
    // VAR( and the order of the rows is free. VARCHAR(10) matches none of them.
    static constexpr struct {
        std::u16string_view name;
        Reference kind;
    } kNames[] = {{u"VAR(", Reference::Global},
                  {u"LVAR(", Reference::Local},
                  {u"TVAR(", Reference::Run},
                  {u"CTRL(", Reference::Control}};
    for (const auto& [name, kind] : kNames) {
        if (!StartsWithNoCase(text, name))
            continue;
        int at = static_cast<int>(name.size());
        const int start = at;
        if (at < text.GetLength() && (text[at] == u'-' || text[at] == u'+'))
            ++at;
        const int digitsStart = at;
        while (at < text.GetLength() && text[at] >= u'0' && text[at] <= u'9')
            ++at;
        // At least one digit and a ")" right behind the digits are required: VAR(), VAR( 1) and
        // VAR(1 are all None, and index and rest then keep the caller's values.
        if (at == digitsStart || at >= text.GetLength() || text[at] != u')')
            return Reference::None;
        // Beyond the 32-bit range is beyond every table.
        index = at - digitsStart > 9 ? -1 : StringToInt(text.Mid(start, at - start));
        // For "VAR(12)," the ")" is at 6, so rest is 7 and the comma is kept for the caller to
        // append.
        rest = at + 1;
        return kind;
    }
    return Reference::None;
}

// A variable as it stands in SQL; the empty text outside its table.
CString VariableForSql(const VariableTable* table, int index, bool raw)
{
    CString value;
    uint8_t flag = kVariableText;
    // A missing table and an index the table refuses end the same way, so callers can pass on the
    // result of TableOf without checking it.
    if (table == nullptr || !table->Get(index, value, flag))
        return CString();
    // The stored flag decides, not the look of the value: 12 flagged as a number gives 12, flagged
    // as text it gives '12'. A number flagged value such as 1,5 is not a plain SQL number and is
    // quoted, and an empty one stays empty rather than becoming 0.
    return raw ? value : SqlValue(value, flag == kVariableNumber, CString());
}

// Control and None have no table and give null, which VariableForSql turns into the empty text.
const VariableTable* TableOf(ExpressionEnvironment& page, Reference kind, ExecutionContext* context)
{
    switch (kind) {
    case Reference::Global:
        return page.GetGlobalVariables(context);
    case Reference::Local:
        return page.GetLocalVariables();
    case Reference::Run:
        return page.GetRunVariables(context);
    default:
        return nullptr;
    }
}

// Names, digits, blanks, commas and points: what an Order By list of columns holds.
bool IsNameList(const CString& value)
{
    if (value.IsEmpty())
        return false;
    // Quotes, parentheses, ";" and "-" are not in the set, so an accepted list can open no literal
    // and begin no comment. "Price desc, Name" passes; a name with a letter beyond ASCII does not
    // and ends up quoted.
    for (char16_t unit : value.Str()) {
        const bool allowed = (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
                             (unit >= u'0' && unit <= u'9') || unit == u'_' || unit == u' ' || unit == u',' ||
                             unit == u'.';
        if (!allowed)
            return false;
    }
    return true;
}

// What an operand of an SQL expression is to the SQL it builds.
enum class SqlOperand {
    Sql,            // the designer's text, a number, FIELD( names
    Built,          // a value the project made: variables, functions, system variables
    ControlValue,   // CTRL(, DYN_CTRL(: what the user typed or picked
    SubExpression,  // ( ... )
};

// The order of the tests matters: a leading double quote is looked at first, so a quoted text that
// contains "(" or CTRL( is still the designer's SQL. An empty operand counts as a number and so as
// Sql. The head is in upper case, which makes the names case-insensitive.
SqlOperand KindOfOperand(const CString& operand)
{
    const CString head = OperandHead(operand);
    const std::u16string_view view = head.View();
    if (view.starts_with(u"\"") || IsNumberText(operand) || view.starts_with(u"FIELD("))
        return SqlOperand::Sql;
    if (view.starts_with(u"CTRL(") || view.starts_with(u"DYN_CTRL("))
        return SqlOperand::ControlValue;
    if (view.starts_with(u"(") && operand.Right(1) == u")")
        return SqlOperand::SubExpression;
    return SqlOperand::Built;
}

// A value that is not SQL, written where it lands at the end of `sql`.
// differs: sql-expression-values-placed
CString PlaceValue(ExpressionEnvironment& page, const CString& sql, const CString& operand, SqlOperand kind,
                   const CString& value, SqlExpressionPart part)
{
    // Inside an open literal or quoted name a control's value is treated like a built one: only
    // the quote character that could end that place is doubled. The rules below therefore concern
    // control values outside both.
    if (kind == SqlOperand::Built || PlaceAtEnd(sql) != SqlPlace::Outside)
        return PlaceBuiltSqlValue(sql, value);
    if (part == SqlExpressionPart::OrderList && IsNameList(value))
        return value;
    const bool numericControl = OperandHead(operand).View().starts_with(u"CTRL(") &&
                                page.GetControlInputType(ReferenceIndex(operand, u"CTRL(")) == 2;
    // Numeric is passed as true for text controls too, so 42 stands bare whatever control it came
    // from and abc becomes 'abc'. The input type only chooses what an empty value becomes, and a
    // DYN_CTRL( operand gets '' for it.
    return SqlValue(value, true, numericControl ? CString(u"0") : CString(u"''"));
}

// Appends the chain of `expression` at `depth` to `sql`.
void AppendSqlChain(ExpressionEnvironment& page, const CString& expression, ExecutionContext* context, int depth,
                    const ExpressionOptions& options, SqlExpressionPart part, CString& sql)
{
    if (expression.IsEmpty())
        return;
    if (depth > kMaxExpressionDepth)
        RefuseValue(kExpressionTooDeep);
    // Operands are at the even positions of parts and the operators between them at the odd ones.
    // The separator is built from the depth, so a chain is cut only at its own level and a nested
    // one stays whole until the recursion reaches it.
    const std::vector<CString> parts =
        SplitChain(RemoveLineBreakMarkers(expression), BuildSeparator(page.GetMarker(), kChainArithmetic, depth));
    for (size_t index = 0; index < parts.size(); index += 2) {
        // Texts can only be joined: an operand behind another operator is reported and left out,
        // and the chain goes on with the next one.
        if (index > 0 && parts[index - 1] != u"+") {
            page.ShowMessage(InvalidOperationMessage(kInvalidStringOperation, parts[index - 1]));
            continue;
        }
        const CString& operand = parts[index];
        const SqlOperand kind = KindOfOperand(operand);
        if (kind == SqlOperand::SubExpression) {
            // The outer parentheses group operands and are not written to the SQL. The same sql is
            // handed down, so the first value inside is placed by the quotes opened before the
            // sub-expression.
            AppendSqlChain(page, operand.Mid(1, operand.GetLength() - 2), context, depth + 1, options, part, sql);
            continue;
        }
        const CString value = EvaluateOperand(page, operand, context, depth, kEvaluateText, options);
        // Placement depends on all the text so far, so operands must be appended in order. With
        // "Name = '" + CTRL(3) + "'" and the value O'Neil, the control lands in an open literal
        // and the result is Name = 'O''Neil'.
        const CString placed = kind == SqlOperand::Sql ? value : PlaceValue(page, sql, operand, kind, value, part);
        // The sum is made in 64 bits so that two large int lengths cannot overflow before the cap
        // is tested.
        if (!FitsTextCap(int64_t{sql.GetLength()} + placed.GetLength()))
            RefuseTextTooLong();
        sql += placed;
    }
}

}  // namespace

// Each quote character is ignored inside the other kind of quotes. A doubled quote needs no case
// of its own: it closes and opens again, so 'it''s ends InText.
SqlPlace PlaceAtEnd(const CString& sql)
{
    SqlPlace place = SqlPlace::Outside;
    for (char16_t unit : sql.Str()) {
        if (unit == u'\'' && place != SqlPlace::InName)
            place = place == SqlPlace::InText ? SqlPlace::Outside : SqlPlace::InText;
        else if (unit == u'"' && place != SqlPlace::InText)
            place = place == SqlPlace::InName ? SqlPlace::Outside : SqlPlace::InName;
    }
    return place;
}

bool IsSqlFragment(const CString& piece)
{
    CString text = piece;
    text.TrimRight();
    // One final ";" is forgiven, so "SELECT 1; " passes, while "a;;" still has a ";" left and
    // fails.
    if (text.Right(1) == u";")
        text = text.Left(text.GetLength() - 1);
    const int length = text.GetLength();
    char16_t quote = 0;
    for (int at = 0; at < length; ++at) {
        const char16_t unit = text[at];
        if (quote != 0) {
            if (unit == quote)
                quote = 0;  // a doubled quote closes and opens again
            continue;
        }
        const char16_t next = at + 1 < length ? text[at + 1] : u'\0';
        if (unit == u'\'' || unit == u'"')
            quote = unit;
        else if (unit == u';' || (unit == u'-' && next == u'-') || (unit == u'/' && next == u'*'))
            return false;
    }
    return quote == 0;
}

CString PlaceBuiltSqlValue(const CString& sql, CString value)
{
    switch (PlaceAtEnd(sql)) {
    case SqlPlace::InText:
        value.Replace(CString(u"'"), CString(u"''"));
        return value;
    case SqlPlace::InName:
        value.Replace(CString(u"\""), CString(u"\"\""));
        return value;
    case SqlPlace::Outside:
        break;
    }
    // Outside quotes the value goes in whole or becomes one literal: 1,2,3 stays as it is, and a
    // -- b turns into 'a -- b'.
    return IsSqlFragment(value) ? value : QuoteSqlText(value);
}

bool IsSqlNumber(const CString& text)
{
    const std::u16string_view view = text.View();
    size_t at = 0;
    auto digits = [&] {
        const size_t start = at;
        while (at < view.size() && view[at] >= u'0' && view[at] <= u'9')
            ++at;
        return at - start;
    };
    if (at < view.size() && (view[at] == u'+' || view[at] == u'-'))
        ++at;
    size_t count = digits();
    if (at < view.size() && view[at] == u'.') {
        ++at;
        count += digits();
    }
    // Digits on both sides of the point are counted together, so 5. and .5 are numbers while "+."
    // and the empty text are not.
    if (count == 0)
        return false;
    if (at < view.size() && (view[at] == u'e' || view[at] == u'E')) {
        ++at;
        if (at < view.size() && (view[at] == u'+' || view[at] == u'-'))
            ++at;
        if (digits() == 0)
            return false;
    }
    // Everything must have been consumed: 12abc, or a number with a blank around it, is not a
    // plain number.
    return at == view.size();
}

CString QuoteSqlText(CString text)
{
    // Doubling comes before the outer apostrophes are added, otherwise those would be doubled too.
    text.Replace(CString(u"'"), CString(u"''"));
    return u'\'' + text + u'\'';
}

CString SqlValue(const CString& value, bool numeric, const CString& emptyNumber)
{
    if (!numeric)
        return QuoteSqlText(value);
    if (value.IsEmpty())
        return emptyNumber;
    return IsSqlNumber(value) ? value : QuoteSqlText(value);
}

std::vector<CString> SplitSqlTokens(const CString& sql)
{
    std::vector<CString> tokens;
    const int length = sql.GetLength();
    int at = 0;
    while (at < length) {
        while (at < length && IsWhiteSpace(sql[at]))
            ++at;
        if (at >= length)
            break;
        const int start = at;
        // FIELD( runs to its ")" whatever stands between.
        if (StartsWithNoCase(sql.Mid(start, 6), u"FIELD(")) {
            const int close = sql.Find(u')', start);
            // Scanning goes on behind the ")", so text attached to it, as in FIELD(a, b)>5, stays
            // in the same piece. Without a ")" the piece takes the rest of the text.
            at = close < 0 ? length : close + 1;
        }
        char16_t quote = 0;
        // White space ends a piece only outside quotes, so a quote that is never closed carries
        // the piece to the end of the text.
        while (at < length && (quote != 0 || !IsWhiteSpace(sql[at]))) {
            const char16_t unit = sql[at];
            if (quote == 0 && (unit == u'\'' || unit == u'"')) {
                quote = unit;
            } else if (quote != 0 && unit == quote) {
                if (at + 1 < length && sql[at + 1] == quote)
                    ++at;  // a doubled quote stands for itself
                else
                    quote = 0;
            }
            ++at;
        }
        tokens.push_back(sql.Mid(start, at - start));
    }
    return tokens;
}

CString ResolveSqlReference(ExpressionEnvironment& page, const CString& token, CString* fromSql, bool quoteNames,
                            bool noLockHint, const CString& tablePrefix, ExecutionContext* context)
{
    if (token.IsEmpty())
        return CString();
    const CString plain = u' ' + token + u' ';
    // Opening parentheses in front of a reference stay in front of its value.
    int opened = 0;
    while (opened < token.GetLength() && token[opened] == u'(')
        ++opened;
    if (opened > 0) {
        const CString inner = ResolveSqlReference(page, token.Mid(opened), fromSql, quoteNames, noLockHint,
                                                  tablePrefix, context);
        // The inner result begins with a blank, which Mid(1) drops so that the parentheses touch
        // the value: ((VAR(1), with the number 7 gives "((7," between blanks.
        return u' ' + token.Left(opened) + inner.Mid(1);
    }
    if (StartsWithNoCase(token, u"FIELD(")) {
        const int comma = token.Find(u',', 6);
        const int close = comma < 0 ? -1 : token.Find(u')', comma);
        // Without a comma and a ")" after it this is no field reference, and the piece goes back
        // unchanged.
        if (close < 0)
            return plain;
        CString table = token.Mid(6, comma - 6);
        CString column = token.Mid(comma + 1, close - comma - 1);
        table.Trim();
        column.Trim();
        // The same trimmed table name serves the FROM clause and the column name below.
        // FIELD(Orders, Total)>5 gives Orders.Total>5 when names are not quoted and the prefix is
        // empty.
        page.AddTableToFromClause(fromSql, table, quoteNames, noLockHint, tablePrefix);
        const CString name = quoteNames ? tablePrefix + QuoteIdentifier(table) + u"." + QuoteIdentifier(column)
                                        : tablePrefix + table + u"." + column;
        return u' ' + name + token.Mid(close + 1) + u' ';
    }
    int index = 0;
    int rest = 0;
    // Only the start of the piece is looked at, so ID=VAR(1) written without blanks, or a quoted
    // 'VAR(1)', comes back as it was.
    const Reference kind = ParseReference(token, index, rest);
    CString value;
    switch (kind) {
    case Reference::None:
        return plain;
    case Reference::Control: {
        CString controlValue;
        // When no value is obtained the reference becomes nothing at all; a control that is there
        // but empty gives 0 when numeric and '' otherwise.
        if (page.GetControlValue(index, controlValue))
            value = SqlValue(controlValue, page.GetControlInputType(index) == 2, CString(u"0"));
        break;
    }
    default:
        value = VariableForSql(TableOf(page, kind, context), index, false);
        break;
    }
    return u' ' + value + token.Mid(rest) + u' ';
}

namespace {

CString ExpandSqlText(ExpressionEnvironment& page, const CString& sql, CString* fromSql, bool quoteNames,
                      bool noLockHint, const CString& tablePrefix, ExecutionContext* context)
{
    CString text = sql;
    text.Trim();
    if (text.IsEmpty())
        return CString();
    // This has to happen before the text is cut: the restored apostrophes are the quotes that keep
    // a literal with blanks in one piece.
    text.Replace(kStoredApostrophe, u'\'');

    // A whole statement kept in one variable.
    bool holdsWhiteSpace = false;
    for (char16_t unit : text.Str())
        holdsWhiteSpace = holdsWhiteSpace || IsWhiteSpace(unit);
    if (!holdsWhiteSpace) {
        int index = 0;
        int rest = 0;
        const Reference kind = ParseReference(text, index, rest);
        // The reference must fill the whole text, so "VAR(1);" takes the normal way and its value
        // is formatted as an SQL value. CTRL( is excluded, so what a control holds is not taken as
        // a whole statement.
        if (kind != Reference::None && kind != Reference::Control && rest == text.GetLength())
            return VariableForSql(TableOf(page, kind, context), index, true);
    }

    CString expanded;
    for (const CString& token : SplitSqlTokens(text)) {
        const CString piece = ResolveSqlReference(page, token, fromSql, quoteNames, noLockHint, tablePrefix, context);
        // Tested for each piece before it is appended, with the blanks around it counted, so the
        // text never grows past the cap.
        if (!FitsTextCap(int64_t{expanded.GetLength()} + piece.GetLength()))
            RefuseTextTooLong();
        expanded += piece;
    }
    return expanded;
}

}  // namespace

CString ExpandSqlReferences(ExpressionEnvironment& page, const CString& sql, CString* fromSql, bool quoteNames,
                            bool noLockHint, const CString& tablePrefix, ExecutionContext* context)
{
    return GuardedStatement(
        [&] { return ExpandSqlText(page, sql, fromSql, quoteNames, noLockHint, tablePrefix, context); }, CString());
}

CString EvaluateSqlExpression(ExpressionEnvironment& page, const CString& expression, ExecutionContext* context,
                              const ExpressionOptions& options, SqlExpressionPart part)
{
    return GuardedStatement(
        [&] {
            CString sql;
            // The outermost chain has depth 1 and each parenthesis adds one. The text is built in
            // a local of the lambda, so a half-built statement is not left anywhere the caller can
            // see.
            AppendSqlChain(page, expression, context, 1, options, part, sql);
            return sql;
        },
        CString());
}
