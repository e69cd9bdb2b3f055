// The numeric evaluator.
#include "expressions/NumericEvaluation.h"

#include "expressions/CompiledChain.h"
#include "expressions/EvaluationGuard.h"
#include "expressions/Operand.h"
#include "expressions/StoredExpression.h"
#include "foundation/Conversions.h"
#include "foundation/NumberFormat.h"

#include <climits>
#include <cmath>
#include <cstdint>

namespace {

bool HoldsNonIntegerMark(const CString& text)
{
    return text.FindOneOf(CString(u".eE")) >= 0;
}

// Remainder of the truncating division, its sign that of the left value. INT_MIN % -1
// overflows in the processor; its remainder is 0.
int Remainder(int left, int right)
{
    if (right == -1)
        return 0;
    return left % right;
}

CString Arithmetic(ChainOperator operation, const CString& left, const CString& right)
{
    if (UsesIntegerArithmetic(left, right)) {
        // Four characters at most: the results stay far inside 32 bits.
        const int a = StringToInt(left);
        const int b = StringToInt(right);
        if (operation == ChainOperator::Add)
            return IntToString(a + b);
        if (operation == ChainOperator::Subtract)
            return IntToString(a - b);
        return IntToString(a * b);
    }
    const double a = StringToDouble(left);
    const double b = StringToDouble(right);
    if (operation == ChainOperator::Add)
        return FormatNumericResult(a + b);
    if (operation == ChainOperator::Subtract)
        return FormatNumericResult(a - b);
    return FormatNumericResult(a * b);
}

}  // namespace

bool UsesIntegerArithmetic(const CString& left, const CString& right)
{
    return !HoldsNonIntegerMark(left) && !HoldsNonIntegerMark(right) && left.GetLength() <= 4 &&
           right.GetLength() <= 4;
}

CString FormatNumericResult(double value)
{
    // A whole number below 10^15 has all its digits among the 15 significant ones and no
    // decimals: it is written as the integer it is (negative zero as "0").
    if (value > -1e15 && value < 1e15 && value == std::trunc(value))
        return Int64ToString(static_cast<int64_t>(value));
    return FormatNumber(value, 30, 10, false);
}

CString NormalizeNumericResult(const CString& value)
{
    if (value.IsEmpty())
        return CString(u"0");
    const int length = value.GetLength();
    if (IsNumberText(value) && value[0] != u'.' && value[length - 1] != u'.')
        return value;
    return FormatNumericResult(StringToDouble(value));
}

static CString EvaluateNumericChain(ExpressionEnvironment& page, const CString& expression, ExecutionContext* context,
                                    int depth, int type, const ExpressionOptions& options)
{
    if (expression.IsEmpty())
        return CString(u"0");
    if (expression == u"0" || expression == u"1" || expression == u"2")
        return expression;

    const ExpressionOptions operandOptions = options.TablesOnly();
    // A lone operand (no marker) is kept as a chain of one operand. The running value
    // starts as the chain's first operand, evaluated where a step needs it; after a step
    // it is a result text, read as an operand again.
    const std::shared_ptr<const CompiledChain> chain = FindCompiledChain(expression, page.GetMarker(), depth);
    bool runningIsFirst = true;
    CString running;
    auto runningValue = [&]() {
        if (runningIsFirst)
            return EvaluateCompiledOperand(page, chain->operands[0], context, depth, type, operandOptions);
        // A number text is its own value (the operand evaluator's first test after quotes).
        if (depth <= kMaxExpressionDepth && IsNumberText(running))
            return running;
        return EvaluateOperand(page, running, context, depth, type, operandOptions);
    };
    for (size_t step = 0; step < chain->operators.size(); ++step) {
        const ChainOperator operation = chain->operators[step];
        const CompiledOperand& rightPart = chain->operands[step + 1];
        if (operation == ChainOperator::Add || operation == ChainOperator::Subtract ||
            operation == ChainOperator::Multiply) {
            const CString left = runningValue();
            const CString right = EvaluateCompiledOperand(page, rightPart, context, depth, type, operandOptions);
            running = Arithmetic(operation, left, right);
            runningIsFirst = false;
        } else if (operation == ChainOperator::Divide || operation == ChainOperator::Remainder) {
            const bool division = operation == ChainOperator::Divide;
            const CString right = EvaluateCompiledOperand(page, rightPart, context, depth, type, operandOptions);
            if (division ? StringToDouble(right) == 0.0 : StringToInt(right) == 0) {
                page.ShowMessage(CString(kDivisionByZeroMessage));
                return CString(kDivisionByZeroResult);
            }
            const CString left = runningValue();
            running = division ? FormatNumericResult(StringToDouble(left) / StringToDouble(right))
                               : IntToString(Remainder(StringToInt(left), StringToInt(right)));
            runningIsFirst = false;
        } else {
            page.ShowMessage(InvalidOperationMessage(kInvalidNumericOperation, chain->operatorTexts[step]));
        }
    }
    const CString result = runningValue();
    return depth == 1 ? NormalizeNumericResult(result) : result;
}

CString EvaluateNumeric(ExpressionEnvironment& page, const CString& expression, ExecutionContext* context, int depth,
                        int type, const ExpressionOptions& options)
{
    return GuardedEvaluation([&] { return EvaluateNumericChain(page, expression, context, depth, type, options); },
                             CString(u"0"));
}
