// The expression front end (text context of the arithmetic chain).
#include "expressions/EvaluateExpression.h"

#include "expressions/Operand.h"
#include "expressions/StoredExpression.h"

CString EvaluateExpression(ExpressionEnvironment& page, const CString& expression, ExecutionContext* context, int depth,
                           int type, const ExpressionOptions& options)
{
    if (expression.IsEmpty())
        return CString();
    if (!HoldsMarker(expression))
        return EvaluateOperand(page, expression, context, depth, type, options);

    const std::vector<CString> parts =
        SplitChain(RemoveLineBreakMarkers(expression), BuildSeparator(page.GetMarker(), kChainArithmetic, depth));
    CString value = EvaluateOperand(page, parts[0], context, depth, type, options);
    for (size_t index = 1; index < parts.size(); index += 2) {
        const CString& operatorText = parts[index];
        if (operatorText == u"+")
            value += EvaluateOperand(page, ChainPart(parts, index + 1), context, depth, type, options);
        else
            page.ShowMessage(InvalidOperationMessage(kInvalidStringOperation, operatorText));
    }
    return value;
}
