// The comparison and condition evaluators and the numeric-or-text decision.
#include "expressions/Conditions.h"
#include "expressions/EvaluationGuard.h"

#include "expressions/EvaluateExpression.h"
#include "expressions/NumericEvaluation.h"
#include "expressions/Operand.h"
#include "expressions/ParsedTextCache.h"
#include "expressions/StoredExpression.h"
#include "foundation/Conversions.h"
#include "foundation/TextSearch.h"
#include "foundation/Tokenizer.h"

#include <memory>
#include <string_view>
#include <vector>

namespace {

// System variables that compare as numbers / as texts (the whole head).
constexpr std::u16string_view kNumericSystemVariables[] = {
    u"TRUE",      u"FALSE",       u"YES",         u"NO",          u"ERRORCODE",     u"ERRORACTIONID",
    u"PI",        u"RECCONFIDENCE", u"RECACCURACY", u"RECORDCOUNT", u"CURRENTPLANE", u"LASTPLANE",
    u"KEYPRESSED", u"CLICKEDCOLUMN", u"POPUP",     u"CCY_DPLACES"};
// A system variable missing from both lists falls through to the numeric default of
// IsNumericOperand, so one that gives text has to be listed here to be compared as text.
constexpr std::u16string_view kTextSystemVariables[] = {
    u"ERRORMSG",  u"IERRORCODE", u"ENTER",      u"CR",         u"LF",         u"TAB",        u"DQUOTE",
    u"QFOLDER",   u"PFOLDER",    u"SDFOLDER",   u"PSDFOLDER",  u"DFOLDER",    u"TFOLDER",    u"PRJ_VERSION",
    u"PRJ_NAME",  u"DB_VERSION", u"Q_VERSION",  u"TSEPARATOR", u"DSEPARATOR", u"CCY_SYMBOL", u"COMMANDLINE"};

// Functions that give numbers / texts (prefix of the head, "(" included). No head can
// begin with two of these names. Names listed nowhere count as numeric.
constexpr std::u16string_view kNumericFunctions[] = {
    u"STRINGCOUNT(", u"WDAY(",    u"WNUMBER(", u"DATEDIFF(", u"TICKCOUNT()", u"ROUND(",  u"FLOOR(",
    u"CEILING(",     u"DECPART(", u"INTPART(", u"POWER(",    u"NROOT(",      u"EXP(",    u"LOG(",
    u"LOG10(",       u"COS(",     u"SIN(",     u"TAN(",      u"ACOS(",       u"ASIN(",   u"ATAN(",
    u"ABS(",         u"DEGREETORADIAN(",       u"RADIANTODEGREE(",       u"RANDOM(", u"SUM(",
    u"LENGTH(",      u"FIND(",    u"ASCII(",   u"HEXTODECIMAL(",         u"BINTODECIMAL(",
    u"BITAND(",      u"BITOR(",   u"BITXOR(",  u"VAL(",      u"LOOKUP(",     u"YESNO("};
// This list is what turns a function away from the numeric default, so a new function that gives
// text must be added here. YEAR(, MONTH( and DAY( are among them: a comparison that begins with
// one of these runs by text order.
constexpr std::u16string_view kTextFunctions[] = {
    u"FIELD(",         u"COL_EXPORT(",     u"LEFT(",           u"MID(",            u"RIGHT(",
    u"REPLACE(",       u"UPPERCASE(",      u"LOWERCASE(",      u"EXTRACTSTRING(",  u"SETSTRING(",
    u"COMPLETE(",      u"TRIM(",           u"YEAR(",           u"MONTH(",          u"DAY(",
    u"ADDDAYS(",       u"SUBDAYS(",        u"DATESYS()",       u"DATETIMEDIFF(",   u"DATETIMEADD(",
    u"DATETIMESUB(",   u"TIMEDIFF(",       u"HOUR(",           u"MINUTE(",         u"SECOND(",
    u"TIMESYS()",      u"UTCTOLOCALTIME(", u"LOCALTOUTCTIME(", u"GETGUID()",       u"CHARACT(",
    u"HEXTOSTRING(",   u"STRINGTOHEX(",    u"DECIMALTOHEX(",   u"DECIMALTOBIN(",   u"BINTOHEX(",
    u"HEXTOBIN(",      u"UTF8TOSTRING(",   u"STRINGTOUTF8(",   u"UTF7TOSTRING(",   u"STRINGTOUTF7(",
    u"ANSITOSTRING(",  u"STRINGTOANSI(",   u"ENCODE(",         u"FULLENCODE(",     u"DECODE(",
    u"BASE64ENCODE(",  u"BASE64DECODE(",   u"NUMTOSTRING(",    u"MASKNUMBER(",     u"DATETOSTRING(",
    u"TIMETOSTRING(",  u"MLTEXT(",         u"FILEEXTRACTPART(", u"URLENCODE(",     u"URLDECODE(",
    u"XMLENCODE(",     u"XMLDECODE(",      u"JSONENCODE(",     u"JSONDECODE("};

template <size_t Count>
bool Lists(const std::u16string_view (&names)[Count], std::u16string_view head)
{
    // The whole head must match, unlike in ListsPrefixOf: PI is found, PIX is not.
    for (std::u16string_view name : names)
        if (name == head)
            return true;
    return false;
}

template <size_t Count>
bool ListsPrefixOf(const std::u16string_view (&names)[Count], std::u16string_view head)
{
    // The "(" inside the listed names ends the name, so LOG( does not match a head that begins
    // with LOG10(.
    for (std::u16string_view name : names)
        if (head.starts_with(name))
            return true;
    return false;
}

// The index of a plain reference in a comparison side: between the name's "(" and the
// first ")" after it (none: 0).
int SideReferenceIndex(const CString& operand, const char16_t* name)
{
    return StringToInt(ExtractBetween(CString(name), operand, CString(u")"), false));
}

// The name of a dynamic reference that stands as the left operand of an arithmetic
// chain, evaluated one level deeper.
CString SideDynamicName(ExpressionEnvironment& page, const CString& operand, const char16_t* name,
                        ExecutionContext* context, int depth)
{
    // The operand may be a whole arithmetic chain. Cutting it at the separator of this depth first
    // keeps the search for the closing ")" inside the left operand, away from brackets in later
    // ones.
    const CString left = TextBefore(operand, BuildSeparator(page.GetMarker(), kChainArithmetic, depth));
    const CString inner = ExtractBetween(CString(name), left, CString(u")"), true);
    return EvaluateExpression(page, inner, context, depth + 1, kEvaluateText);
}

// Numeric when the variable exists and is flagged numeric; text otherwise (also for an
// index outside the table).
bool IsNumericVariable(const VariableTable* table, int index)
{
    // The order matters: the table pointer and then the index are checked before GetFlag uses
    // them.
    return table != nullptr && table->IsValidIndex(index) && table->GetFlag(index) == kVariableNumber;
}

// Turns a three-way text order (negative, zero, positive) into the answer of the operator. Any
// operator not named here is treated as "<>", so the caller must check with IsComparisonOperator
// before it uses the result.
bool Compare(const CString& operatorText, int order)
{
    if (operatorText == u">")
        return order > 0;
    if (operatorText == u"<")
        return order < 0;
    if (operatorText == u">=")
        return order >= 0;
    if (operatorText == u"<=")
        return order <= 0;
    if (operatorText == u"=")
        return order == 0;
    return order != 0;
}

// Works on the two doubles directly, with no tolerance: "=" needs exactly equal values. As in
// Compare, an operator not named here counts as "<>".
bool CompareNumbers(const CString& operatorText, double left, double right)
{
    if (operatorText == u">")
        return left > right;
    if (operatorText == u"<")
        return left < right;
    if (operatorText == u">=")
        return left >= right;
    if (operatorText == u"<=")
        return left <= right;
    if (operatorText == u"=")
        return left == right;
    return left != right;
}

// The parts of a comparison or logical chain, cut once per text, class, marker and depth
// and kept per thread (one store per class: a condition without AND or OR is cut as
// both from the same text).
struct CutChain {
    // Marker and depth are kept with the parts because they shaped the separator; the same text
    // cut under another pair is a different chain.
    char16_t marker = 0;
    int depth = 0;
    std::vector<CString> parts;
};

// The match tests marker and depth only, not chainClass or removeLineBreaks. A store must
// therefore be used with one fixed pair of these two, as both callers do with their own
// thread_local store; sharing a store would hand one caller the parts cut for the other.
ParsedTextCache<CutChain>::Held FindCutChain(ParsedTextCache<CutChain>& chains, const CString& expression,
                                             int chainClass, char16_t marker, int depth, bool removeLineBreaks)
{
    return chains.Find(
        expression,
        [&](const CString& text) {
            CutChain chain;
            chain.marker = marker;
            chain.depth = depth;
            // Line-break markers go before the cut, so they do not end up inside the operands or
            // operator texts.
            chain.parts = SplitChain(removeLineBreaks ? RemoveLineBreakMarkers(text) : text,
                                     BuildSeparator(marker, chainClass, depth));
            return chain;
        },
        [&](const CutChain& chain) { return chain.marker == marker && chain.depth == depth; });
}

// Accepts the five operators that Compare and CompareNumbers name, plus "<>", which is their last
// return. An operator added to one of the three functions has to be added to the others, or it is
// reported as invalid or answered as "<>".
bool IsComparisonOperator(const CString& operatorText)
{
    return operatorText == u">" || operatorText == u"<" || operatorText == u">=" || operatorText == u"<=" ||
           operatorText == u"=" || operatorText == u"<>";
}

}  // namespace

// Decides whether a comparison runs on numbers or on texts, from the start of the side alone: a
// chain takes the sort of its first operand. Quoted texts and numbers are settled first, then
// references by their flag or input type, then system variables and functions by name. Whatever
// remains counts as numeric.
bool IsNumericOperand(ExpressionEnvironment& page, const CString& whole, ExecutionContext* context, int depth)
{
    // Each leading "(" opens one level: the answer is that of the rest, one level deeper.
    int opened = 0;
    // For ((TVAR(3) at depth 2 this counts 2 brackets, so the test goes on with TVAR(3) at depth
    // 4. The depth matters below, where dynamic names are cut at the separator of their level.
    while (opened < whole.GetLength() && whole[opened] == u'(')
        ++opened;
    depth += opened;
    // Too deep counts as text, before any dynamic name is evaluated.
    if (depth > kMaxExpressionDepth)
        return false;
    const CString operand = opened > 0 ? whole.Mid(opened) : whole;
    const CString head = OperandHead(operand);
    const std::u16string_view view = head.View();
    // Tested before the number test, so a quoted number is compared as text.
    if (view.starts_with(u"\""))
        return false;
    if (IsNumberText(operand))
        return true;
    if (view.starts_with(u"TVAR("))
        return IsNumericVariable(page.GetRunVariables(context), SideReferenceIndex(operand, u"TVAR("));
    if (view.starts_with(u"CTRL("))
        return page.GetControlInputType(SideReferenceIndex(operand, u"CTRL(")) == 2;
    if (view.starts_with(u"DYN_CTRL(")) {
        // The name is itself an expression and is evaluated just to learn the sort of the control.
        // A negative identifier means no such control, which counts as text.
        const int control = page.FindControlIdByName(SideDynamicName(page, operand, u"DYN_CTRL(", context, depth));
        return control >= 0 && page.GetControlInputType(control) == 2;
    }
    if (view.starts_with(u"VAR("))
        return IsNumericVariable(page.GetGlobalVariables(context), SideReferenceIndex(operand, u"VAR("));
    if (view.starts_with(u"DYN_VAR(")) {
        // The index found is not checked here; IsNumericVariable answers false for one that the
        // table does not accept.
        const CString name = SideDynamicName(page, operand, u"DYN_VAR(", context, depth);
        return IsNumericVariable(page.GetGlobalVariables(context), page.FindVariableIndexByName(name, false, context));
    }
    if (view.starts_with(u"LVAR("))
        return IsNumericVariable(page.GetLocalVariables(), SideReferenceIndex(operand, u"LVAR("));
    if (view.starts_with(u"DYN_LVAR(")) {
        const CString name = SideDynamicName(page, operand, u"DYN_LVAR(", context, depth);
        return IsNumericVariable(page.GetLocalVariables(), page.FindVariableIndexByName(name, true, context));
    }
    // These references carry no numeric flag in this test and are compared as text throughout.
    if (view.starts_with(u"RVAR("))
        return false;
    // Only a head without "(" can be a system variable, and the name must match in full. Function
    // names all contain "(", so a head that is in neither list passes both function tests below
    // and ends as numeric.
    if (head.Find(u'(') < 0) {
        if (Lists(kNumericSystemVariables, view))
            return true;
        if (Lists(kTextSystemVariables, view))
            return false;
    }
    // Gives the same answer as the final return, so this list only records the known numeric
    // functions; the text list below is the one that changes the outcome.
    if (ListsPrefixOf(kNumericFunctions, view))
        return true;
    if (ListsPrefixOf(kTextFunctions, view))
        return false;
    return true;
}

// Folds the chain from left to right: the result of each comparison, 1 or 0, becomes the left side
// of the next. With the parts 5, >, 3, =, 1 the first turn makes running 1, the second compares 1
// = 1, and the final evaluation gets 1.
static CString EvaluateComparisonChain(ExpressionEnvironment& page, const CString& expression,
                                       ExecutionContext* context, int depth, const ExpressionOptions& options)
{
    if (expression.IsEmpty())
        return CString();
    const ExpressionOptions sideOptions = options.TablesOnly();
    thread_local ParsedTextCache<CutChain> comparisons;
    // Holding the chain keeps its parts alive while the sides are evaluated, since a nested
    // expression may come back to this same store.
    const ParsedTextCache<CutChain>::Held chain =
        FindCutChain(comparisons, expression, kChainComparison, page.GetMarker(), depth, false);
    const std::vector<CString>& parts = chain->parts;
    CString running = parts[0];
    for (size_t index = 1; index < parts.size(); index += 2) {
        // The left side alone decides for both. With a numeric left side, 10 > 9 holds; compared
        // as texts, 10 would sort before 9. A text on the right of a numeric side is converted to
        // a number as well.
        const bool numeric = IsNumericOperand(page, running, context, depth);
        const CString& operatorText = parts[index];
        // A chain that ends in an operator has no part at index + 1, hence ChainPart and not a
        // subscript.
        const CString rightPart = ChainPart(parts, index + 1);
        bool holds = false;
        if (numeric) {
            const double left =
                StringToDouble(EvaluateNumeric(page, running, context, depth, kEvaluateNumeric, sideOptions));
            const double right =
                StringToDouble(EvaluateNumeric(page, rightPart, context, depth, kEvaluateNumeric, sideOptions));
            holds = CompareNumbers(operatorText, left, right);
        } else {
            // A variable's text is compared where it is stored: a comparison costs what it reads.
            const TextValue left = EvaluateExpressionShared(page, running, context, depth, kEvaluateText, sideOptions);
            const TextValue right =
                EvaluateExpressionShared(page, rightPart, context, depth, kEvaluateText, sideOptions);
            holds = Compare(operatorText, left->Compare(*right));
        }
        // Both sides have been evaluated by now, and for an invalid operator the answer in holds
        // is dropped: a message is shown and running keeps its old left side, which then meets the
        // next operator.
        if (IsComparisonOperator(operatorText))
            running = holds ? CString(u"1") : CString(u"0");
        else
            page.ShowMessage(InvalidOperationMessage(kInvalidBooleanOperation, operatorText));
    }
    // Reached with the whole text when there was no operator, and with the last 1 or 0 otherwise.
    // The sort is asked again because running may have changed since the last turn.
    if (IsNumericOperand(page, running, context, depth))
        return EvaluateNumeric(page, running, context, depth, kEvaluateCondition, sideOptions);
    return EvaluateExpression(page, running, context, depth, kEvaluateCondition, sideOptions);
}

// AND and OR have equal rank and are taken from left to right: 1 OR 1 AND 0 becomes 1 AND 0 and
// then false, where AND before OR would give true. Each side is a comparison chain, evaluated by
// EvaluateComparison at the same depth.
static bool EvaluateConditionChain(ExpressionEnvironment& page, const CString& expression, ExecutionContext* context,
                                   int depth, const ExpressionOptions& options)
{
    if (expression.IsEmpty())
        return false;
    // Separate from the store for comparisons, because a text without AND or OR comes back
    // unchanged from this cut and is then cut again at the comparison separators.
    thread_local ParsedTextCache<CutChain> conditions;
    const ParsedTextCache<CutChain>::Held chain =
        FindCutChain(conditions, expression, kChainLogical, page.GetMarker(), depth, true);
    const std::vector<CString>& parts = chain->parts;
    CString running = parts[0];
    for (size_t index = 1; index < parts.size(); index += 2) {
        const bool left = IsTrueValue(EvaluateComparison(page, running, context, depth, options));
        // The right side is evaluated even when the left one already decides the result, so its
        // messages and other effects occur in either case.
        const bool right = IsTrueValue(EvaluateComparison(page, ChainPart(parts, index + 1), context, depth, options));
        const CString& operatorText = parts[index];
        // Letter case does not matter here. An operator that is neither AND nor OR leaves running
        // unchanged and shows no message, and the right side has no influence.
        if (operatorText.CompareNoCase(CString(u"AND")) == 0)
            running = left && right ? CString(u"1") : CString(u"0");
        else if (operatorText.CompareNoCase(CString(u"OR")) == 0)
            running = left || right ? CString(u"1") : CString(u"0");
    }
    // For a condition without AND or OR this is the only evaluation. After a fold it merely reads
    // back the 1 or 0 as a comparison of one operand.
    return IsTrueValue(EvaluateComparison(page, running, context, depth, options));
}

CString EvaluateComparison(ExpressionEnvironment& page, const CString& expression, ExecutionContext* context, int depth,
                           const ExpressionOptions& options)
{
    // EvaluateConditionChain calls this function and not the chain directly, so each side of an
    // AND or OR passes through a guard of its own, inside the guard of the whole condition. Empty
    // text is the substitute result given to the guard.
    return GuardedEvaluation([&] { return EvaluateComparisonChain(page, expression, context, depth, options); },
                             CString());
}

bool EvaluateCondition(ExpressionEnvironment& page, const CString& expression, ExecutionContext* context, int depth,
                       const ExpressionOptions& options)
{
    // The substitute result given to this guard is false, the same answer an empty condition gets.
    return GuardedEvaluation([&] { return EvaluateConditionChain(page, expression, context, depth, options); }, false);
}
