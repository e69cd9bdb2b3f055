// The numeric evaluator.
#include "expressions/NumericEvaluation.h"

#include "expressions/Operand.h"
#include "expressions/StoredExpression.h"
#include "foundation/Conversions.h"
#include "foundation/NumberFormat.h"

#include <climits>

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

CString Arithmetic(const CString& operatorText, const CString& left, const CString& right)
{
    if (UsesIntegerArithmetic(left, right)) {
        // Four characters at most: the results stay far inside 32 bits.
        const int a = StringToInt(left);
        const int b = StringToInt(right);
        if (operatorText == u"+")
            return IntToString(a + b);
        if (operatorText == u"-")
            return IntToString(a - b);
        return IntToString(a * b);
    }
    const double a = StringToDouble(left);
    const double b = StringToDouble(right);
    if (operatorText == u"+")
        return FormatNumericResult(a + b);
    if (operatorText == u"-")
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

CString EvaluateNumeric(ExpressionEnvironment& page, const CString& expression, ExecutionContext* context, int depth,
                        int type, const ExpressionOptions& options)
{
    if (expression.IsEmpty())
        return CString(u"0");
    if (expression == u"0" || expression == u"1" || expression == u"2")
        return expression;

    const ExpressionOptions operandOptions = options.TablesOnly();
    auto finish = [&](const CString& value) {
        const CString result = EvaluateOperand(page, value, context, depth, type, operandOptions);
        return depth == 1 ? NormalizeNumericResult(result) : result;
    };
    if (!HoldsMarker(expression))
        return finish(expression);

    const std::vector<CString> parts =
        SplitChain(RemoveLineBreakMarkers(expression), BuildSeparator(page.GetMarker(), kChainArithmetic, depth));
    CString running = parts[0];
    for (size_t index = 1; index < parts.size(); index += 2) {
        const CString& operatorText = parts[index];
        const CString rightPart = ChainPart(parts, index + 1);
        if (operatorText == u"+" || operatorText == u"-" || operatorText == u"*") {
            const CString left = EvaluateOperand(page, running, context, depth, type, operandOptions);
            const CString right = EvaluateOperand(page, rightPart, context, depth, type, operandOptions);
            running = Arithmetic(operatorText, left, right);
        } else if (operatorText == u"/" || operatorText == u"%") {
            const bool division = operatorText == u"/";
            const CString right = EvaluateOperand(page, rightPart, context, depth, type, operandOptions);
            if (division ? StringToDouble(right) == 0.0 : StringToInt(right) == 0) {
                page.ShowMessage(CString(kDivisionByZeroMessage));
                return CString(kDivisionByZeroResult);
            }
            const CString left = EvaluateOperand(page, running, context, depth, type, operandOptions);
            running = division ? FormatNumericResult(StringToDouble(left) / StringToDouble(right))
                               : IntToString(Remainder(StringToInt(left), StringToInt(right)));
        } else {
            page.ShowMessage(InvalidOperationMessage(kInvalidNumericOperation, operatorText));
        }
    }
    return finish(running);
}
