// The expression front end (text context of the arithmetic chain), run on the chain's
// cut form.
#include "expressions/EvaluateExpression.h"

#include "expressions/CompiledChain.h"
#include "expressions/EvaluationGuard.h"
#include "expressions/Operand.h"
#include "expressions/StoredExpression.h"
#include "runtime/TextLimits.h"

#include <cstdint>

namespace {

// A lone operand (no marker) is kept as a chain of one operand.
CString EvaluateTextChain(ExpressionEnvironment& page, const HeldChain& chain,
                          ExecutionContext* context, int depth, int type, const ExpressionOptions& options)
{
    CString value = EvaluateCompiledOperand(page, chain->operands[0], context, depth, type, options);
    for (size_t step = 0; step < chain->operators.size(); ++step) {
        if (chain->operators[step] == ChainOperator::Add) {
            const CString part = EvaluateCompiledOperand(page, chain->operands[step + 1], context, depth, type, options);
            // A concatenation past the cap is refused: the whole value, never a cut one.
            if (!FitsTextCap(int64_t{value.GetLength()} + part.GetLength()))
                RefuseTextTooLong();
            value += part;
        } else
            page.ShowMessage(InvalidOperationMessage(kInvalidStringOperation, chain->operatorTexts[step]));
    }
    return value;
}

// The table a compiled variable reference reads; null for the other operands.
const VariableTable* VariableTableOf(ExpressionEnvironment& page, const CompiledOperand& operand,
                                     ExecutionContext* context)
{
    using Kind = CompiledOperand::Kind;
    switch (operand.kind) {
    case Kind::RunVariable: return page.GetRunVariables(context);
    case Kind::GlobalVariable: return page.GetGlobalVariables(context);
    case Kind::LocalVariable: return page.GetLocalVariables();
    default: return nullptr;
    }
}

}  // namespace

CString EvaluateExpression(ExpressionEnvironment& page, const CString& expression, ExecutionContext* context, int depth,
                           int type, const ExpressionOptions& options)
{
    if (expression.IsEmpty())
        return CString();
    return GuardedEvaluation(
        [&] {
            return EvaluateTextChain(page, FindCompiledChain(expression, page.GetMarker(), depth), context, depth, type,
                                     options);
        },
        CString());
}

TextValue EvaluateExpressionShared(ExpressionEnvironment& page, const CString& expression, ExecutionContext* context,
                                   int depth, int type, const ExpressionOptions& options)
{
    if (expression.IsEmpty())
        return TextValue();
    return GuardedEvaluation(
        [&] {
            const HeldChain chain = FindCompiledChain(expression, page.GetMarker(), depth);
            if (chain->operators.empty())
                if (const VariableTable* table = VariableTableOf(page, chain->operands[0], context))
                    return TextValue(table->GetShared(chain->operands[0].index));
            return TextValue(EvaluateTextChain(page, chain, context, depth, type, options));
        },
        TextValue());
}
