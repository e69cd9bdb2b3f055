// The operand evaluator.
#include "expressions/Operand.h"

#include "expressions/Conditions.h"
#include "expressions/EvaluateExpression.h"
#include "expressions/NumericEvaluation.h"
#include "expressions/StoredExpression.h"
#include "foundation/Conversions.h"
#include "foundation/SystemHelpers.h"
#include "foundation/TextSearch.h"
#include "runtime/TextLimits.h"

#include <string_view>

namespace {

// The head is already upper case, so the name must be given in upper case and be no longer than
// kOperandHeadLength, or it can never match.
bool HeadStarts(const CString& head, std::u16string_view name)
{
    return head.View().starts_with(name);
}

// The inner text of a dynamic reference, evaluated as a text expression one level deeper.
CString EvaluateDynamicName(ExpressionEnvironment& page, const CString& operand, const char16_t* name,
                            ExecutionContext* context, int depth, const ExpressionOptions& options)
{
    // The name passed in includes its opening parenthesis, because the extraction starts behind
    // it.
    const CString inner = ExtractBetween(CString(name), operand, CString(u")"), true);
    return EvaluateExpression(page, inner, context, depth + 1, kEvaluateText, options);
}

// Returns the text of a column reference, not a value, and registers the table for the FROM clause
// on the way. The prefix stands before the opening quote: prefix dbo. with table Orders and column
// Id gives dbo."Orders"."Id" quoted and dbo.Orders.Id unquoted.
CString FieldReference(ExpressionEnvironment& page, const CString& operand, const CString& separator,
                       const ExpressionOptions& options)
{
    const CString inner = ExtractBetween(CString(u"FIELD("), operand, CString(u")"), true);
    const std::vector<CString> arguments = SplitChain(inner, separator);
    const CString table = ChainPart(arguments, 0);
    const CString column = ChainPart(arguments, 1);
    page.AddTableToFromClause(options.sqlText, table, options.quoteNames, options.noLockHint, options.tablePrefix);
    if (options.quoteNames)
        return options.tablePrefix + u"\"" + table + u"\".\"" + column + u"\"";
    return options.tablePrefix + table + u"." + column;
}

// Table and column numbers count from 1 in the expression and from 0 in the arrays: table 2,
// column 3 reads resultTables[1] at column 2. Without result tables the answer is the empty text.
CString ExportColumn(const CString& operand, const CString& separator, const ExpressionOptions& options)
{
    if (options.resultTables == nullptr)
        return CString();
    const CString inner = ExtractBetween(CString(u"COL_EXPORT("), operand, CString(u")"), true);
    const std::vector<CString> arguments = SplitChain(inner, separator);
    const int table = StringToInt(ChainPart(arguments, 0));
    const int column = StringToInt(ChainPart(arguments, 1));
    // Keeps table - 1 inside the array; with a count of 2 only tables 1 and 2 pass.
    if (table < 1 || table > options.resultTableCount)
        return CString();
    return ResultGetCell(&options.resultTables[table - 1], column - 1, -1);
}

}  // namespace

// ---- Helpers ----------------------------------------------------------------------

CString OperandHead(const CString& operand)
{
    // Only this copy is put in upper case. Keywords therefore match in any case while the operand
    // keeps its own spelling for names and literals.
    CString head = operand.Left(kOperandHeadLength);
    head.MakeUpper();
    return head;
}

// The numeric chain uses this same test to take a running value without calling EvaluateOperand,
// so a change here affects both paths.
bool IsNumberText(const CString& text)
{
    return IsAllNumberChars(text, text.GetLength()) != 0;
}

// "VAR(12)" with the name "VAR(" gives 12. The index is converted directly and not evaluated as an
// expression; the DYN_ forms exist for computed names.
int ReferenceIndex(const CString& operand, const char16_t* name)
{
    return StringToInt(ExtractBetween(CString(name), operand, CString(u")"), true));
}

CString ReadVariable(const VariableTable* table, int index)
{
    // A missing table reads as the empty text; checking the index is left to GetValue.
    return table != nullptr ? table->GetValue(index) : CString();
}

// ---- The operand evaluator --------------------------------------------------------

CString EvaluateOperand(ExpressionEnvironment& page, const CString& operand, ExecutionContext* context, int depth, int type,
                        const ExpressionOptions& options)
{
    // Nesting past the bound is an error of the action, not a value.
    if (depth > kMaxExpressionDepth)
        RefuseValue(kExpressionTooDeep);
    // The tests below run in order and the first match wins. Quotes come before numbers, so a
    // quoted 12 loses its quotes, and what nothing claims falls through to the last return.
    const CString head = OperandHead(operand);

    // Below two characters there is no inner text, and the count given to Mid would be negative.
    if (HeadStarts(head, u"\""))
        return operand.GetLength() < 2 ? CString() : operand.Mid(1, operand.GetLength() - 2);
    if (IsNumberText(operand))
        return operand;

    // Matching starts at the first character, so "VAR(" further down cannot catch TVAR(, LVAR( or
    // RVAR( operands.
    if (HeadStarts(head, u"TVAR("))
        return ReadVariable(page.GetRunVariables(context), ReferenceIndex(operand, u"TVAR("));
    if (HeadStarts(head, u"CTRL(")) {
        CString value;
        page.GetControlValue(ReferenceIndex(operand, u"CTRL("), value);
        return value;
    }
    if (HeadStarts(head, u"DYN_CTRL(")) {
        const CString name = EvaluateDynamicName(page, operand, u"DYN_CTRL(", context, depth, options);
        const int control = page.FindControlIdByName(name);
        CString value;
        // 0 is a valid control id; only a negative one means not found. The message is then shown
        // and the value stays empty.
        if (control >= 0)
            page.GetControlValue(control, value);
        else
            page.ShowMessage(CString(kMissingControlPrefix) + u"\"" + name + kMissingControlSuffix);
        return value;
    }
    if (HeadStarts(head, u"VAR("))
        return ReadVariable(page.GetGlobalVariables(context), ReferenceIndex(operand, u"VAR("));
    if (HeadStarts(head, u"DYN_VAR(")) {
        const CString name = EvaluateDynamicName(page, operand, u"DYN_VAR(", context, depth, options);
        // The flag picks the scope of the search, false for global and true for local variables,
        // and must agree with the table read afterwards.
        const int index = page.FindVariableIndexByName(name, false, context);
        if (index >= 0)
            return ReadVariable(page.GetGlobalVariables(context), index);
        page.ShowMessage(CString(kMissingVariablePrefix) + u"\"" + name + kMissingVariableSuffix);
        return CString();
    }
    if (HeadStarts(head, u"LVAR("))
        return ReadVariable(page.GetLocalVariables(), ReferenceIndex(operand, u"LVAR("));
    if (HeadStarts(head, u"DYN_LVAR(")) {
        const CString name = EvaluateDynamicName(page, operand, u"DYN_LVAR(", context, depth, options);
        const int index = page.FindVariableIndexByName(name, true, context);
        if (index >= 0)
            return ReadVariable(page.GetLocalVariables(), index);
        page.ShowMessage(CString(kMissingLocalVariablePrefix) + u"\"" + name + kMissingLocalVariableSuffix);
        return CString();
    }
    if (HeadStarts(head, u"RVAR(")) {
        const int index = ReferenceIndex(operand, u"RVAR(");
        // Report variables come from the options, not the page. Indexes count from 0, so a count
        // of 3 accepts 0 to 2; anything else gives the empty text.
        if (options.reportVariables != nullptr && index >= 0 && index < options.reportVariableCount)
            return options.reportVariables[index];
        return CString();
    }

    if (HeadStarts(head, u"(")) {
        // Without a closing parenthesis at the very end the group counts as empty, which the
        // numeric evaluator turns into "0".
        const CString inner = operand.Right(1) == u")" ? operand.Mid(1, operand.GetLength() - 2) : CString();
        // The caller's type decides how the group is read. Conditions and numbers receive only the
        // table options, while a text group keeps them all, so RVAR( and the rest still see what
        // the caller supplied.
        if (type == kEvaluateCondition)
            return EvaluateCondition(page, inner, context, depth + 1, options.TablesOnly()) ? CString(u"1")
                                                                                           : CString(u"0");
        if (type == kEvaluateNumeric)
            return EvaluateNumeric(page, inner, context, depth + 1, kEvaluateNumeric, options.TablesOnly());
        return EvaluateExpression(page, inner, context, depth + 1, kEvaluateText, options);
    }

    // Built only now, since the cases above need no argument separator. It depends on the depth,
    // so nested calls are split at their own level.
    const CString separator = BuildSeparator(page.GetMarker(), kChainArguments, depth);
    const OperandCall call{page, operand, head, context, depth, type, options, separator};
    CString value;
    // A parenthesis in the head rules out a system variable, and the page is then not asked. Only
    // the first kOperandHeadLength characters are searched.
    if (head.Find(u'(') < 0 && page.GetSystemVariable(call, value))
        return value;
    if (HeadStarts(head, u"FIELD("))
        return FieldReference(page, operand, separator, options);
    if (HeadStarts(head, u"COL_EXPORT("))
        return ExportColumn(operand, separator, options);
    if (page.EvaluateFunction(call, value))
        return value;
    // An operand that nothing recognises is its own value, returned with its case unchanged.
    return operand;
}
