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

CString EvaluateTextChain(ExpressionEnvironment& page, const CString& expression, ExecutionContext* context, int depth,
                          int type, const ExpressionOptions& options)
{
    // A lone operand (no marker) is kept as a chain of one operand.
    const std::shared_ptr<const CompiledChain> chain = FindCompiledChain(expression, page.GetMarker(), depth);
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

}  // namespace

CString EvaluateExpression(ExpressionEnvironment& page, const CString& expression, ExecutionContext* context, int depth,
                           int type, const ExpressionOptions& options)
{
    if (expression.IsEmpty())
        return CString();
    return GuardedEvaluation([&] { return EvaluateTextChain(page, expression, context, depth, type, options); },
                             CString());
}
