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
#include <optional>
#include <string_view>
#include <utility>

namespace {

bool HoldsNonIntegerMark(const CString& text)
{
    for (const char16_t unit : text.View()) {
        if (unit == u'.' || unit == u'e' || unit == u'E')
            return true;
    }
    return false;
}

// The longest whole number read below: up to 15 digits a double holds every such number
// exactly, and every sum, difference and product below 10^15 of two of them too.
constexpr int kMaxExactDigits = 15;
constexpr int64_t kExactLimit = 1'000'000'000'000'000;

// A text that is exactly a whole number of ASCII digits, "-" before them at most, and no
// more than kMaxExactDigits of them: the value it is read as in double precision.
bool ReadExactWhole(std::u16string_view text, int64_t& value)
{
    const bool negative = !text.empty() && text.front() == u'-';
    if (negative)
        text.remove_prefix(1);
    if (text.empty() || text.size() > kMaxExactDigits)
        return false;
    int64_t whole = 0;
    for (const char16_t unit : text) {
        if (unit < u'0' || unit > u'9')
            return false;
        whole = whole * 10 + (unit - u'0');
    }
    value = negative ? -whole : whole;
    return true;
}

// The double arithmetic of "+", "-" and "*" done on whole numbers when both texts are
// exact ones and the result stays below 10^15: the double result would be that same
// whole number, written as one. False leaves the step to double precision.
bool ExactWholeArithmetic(ChainOperator operation, const CString& left, const CString& right, int64_t& result)
{
    int64_t a = 0;
    int64_t b = 0;
    if (!ReadExactWhole(left.View(), a) || !ReadExactWhole(right.View(), b))
        return false;
    // Both are below 10^15 in size: a sum or difference cannot overflow, a product can.
    int64_t value = 0;
    if (operation == ChainOperator::Add)
        value = a + b;
    else if (operation == ChainOperator::Subtract)
        value = a - b;
    else if (__builtin_mul_overflow(a, b, &value))
        return false;
    if (value <= -kExactLimit || value >= kExactLimit)
        return false;
    result = value;
    return true;
}

// Remainder of the truncating division, its sign that of the left value. INT_MIN % -1
// overflows in the processor; its remainder is 0.
int Remainder(int left, int right)
{
    if (right == -1)
        return 0;
    return left % right;
}

// `whole` tells whether the result was written as a whole number (digits, "-" before
// them at most): such a text is a number text as it stands.
CString Arithmetic(ChainOperator operation, const CString& left, const CString& right, bool& whole)
{
    whole = true;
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
    int64_t exact = 0;
    if (ExactWholeArithmetic(operation, left, right, exact))
        return Int64ToString(exact);
    whole = false;
    const double a = StringToDouble(left);
    const double b = StringToDouble(right);
    if (operation == ChainOperator::Add)
        return FormatNumericResult(a + b);
    if (operation == ChainOperator::Subtract)
        return FormatNumericResult(a - b);
    return FormatNumericResult(a * b);
}

// An operand's value: a constant's own text, else the operand evaluated into `evaluated`.
const CString& OperandValue(ExpressionEnvironment& page, const CompiledOperand& operand, ExecutionContext* context,
                            int depth, int type, const ExpressionOptions& options, CString& evaluated)
{
    if (operand.kind == CompiledOperand::Kind::Constant)
        return operand.text;
    evaluated = EvaluateCompiledOperand(page, operand, context, depth, type, options);
    return evaluated;
}

// Whether the options equal their TablesOnly() form. The defaults are made once: a set of
// options made per evaluation is cleared in full each time.
bool HoldsOnlyTables(const ExpressionOptions& options)
{
    static const ExpressionOptions defaults;
    return options.sqlText == defaults.sqlText && options.quoteNames == defaults.quoteNames &&
           options.noLockHint == defaults.noLockHint && options.tablePrefix.IsEmpty();
}

}  // namespace

bool UsesIntegerArithmetic(const CString& left, const CString& right)
{
    return left.GetLength() <= 4 && right.GetLength() <= 4 && !HoldsNonIntegerMark(left) &&
           !HoldsNonIntegerMark(right);
}

CString FormatNumericResult(double value)
{
    // A whole number below 10^15 has all its digits among the 15 significant ones and no
    // decimals: it is written as the integer it is (negative zero as "0").
    if (value > -1e15 && value < 1e15 && value == std::trunc(value))
        return Int64ToString(static_cast<int64_t>(value));
    return FormatNumber(value, 30, 10, false);
}

CString NormalizeNumericResult(CString value)
{
    if (value.IsEmpty())
        return CString(u"0");
    const int length = value.GetLength();
    if (IsNumberText(value) && value[0] != u'.' && value[length - 1] != u'.')
        return value;
    return FormatNumericResult(StringToDouble(value));
}

// The chain of a non-empty expression, its operands read with the given options. Every
// way out returns the running text, which is made in the caller's result itself.
static CString RunNumericChain(ExpressionEnvironment& page, const CompiledChain& chain, ExecutionContext* context,
                               int depth, int type, const ExpressionOptions& operandOptions)
{
    // A lone operand (no marker) is kept as a chain of one operand. The running value
    // starts as the chain's first operand, evaluated where a step needs it; after a step
    // it is a result text, read as an operand again. Each read is followed by a step that
    // writes a new running text or by the end, so a number text is taken, not copied.
    bool runningIsFirst = true;
    CString running;
    // The running text was written as a whole number by the last step: a number text
    // without a test.
    bool runningIsWhole = false;
    // A number text is its own value (the operand evaluator's first test after quotes).
    auto runningIsNumber = [&] { return depth <= kMaxExpressionDepth && (runningIsWhole || IsNumberText(running)); };
    auto runningValue = [&]() {
        if (runningIsFirst)
            return EvaluateCompiledOperand(page, chain.operands[0], context, depth, type, operandOptions);
        if (runningIsNumber())
            return std::move(running);
        return EvaluateOperand(page, running, context, depth, type, operandOptions);
    };
    for (size_t step = 0; step < chain.operators.size(); ++step) {
        const ChainOperator operation = chain.operators[step];
        const CompiledOperand& rightPart = chain.operands[step + 1];
        if (operation == ChainOperator::Add || operation == ChainOperator::Subtract ||
            operation == ChainOperator::Multiply) {
            const CString left = runningValue();
            CString evaluated;
            const CString& right = OperandValue(page, rightPart, context, depth, type, operandOptions, evaluated);
            running = Arithmetic(operation, left, right, runningIsWhole);
            runningIsFirst = false;
        } else if (operation == ChainOperator::Divide || operation == ChainOperator::Remainder) {
            const bool division = operation == ChainOperator::Divide;
            CString evaluated;
            const CString& right = OperandValue(page, rightPart, context, depth, type, operandOptions, evaluated);
            if (division ? StringToDouble(right) == 0.0 : StringToInt(right) == 0) {
                page.ShowMessage(CString(kDivisionByZeroMessage));
                running = CString(kDivisionByZeroResult);
                return running;
            }
            const CString left = runningValue();
            running = division ? FormatNumericResult(StringToDouble(left) / StringToDouble(right))
                               : IntToString(Remainder(StringToInt(left), StringToInt(right)));
            runningIsWhole = !division;
            runningIsFirst = false;
        } else {
            page.ShowMessage(InvalidOperationMessage(kInvalidNumericOperation, chain.operatorTexts[step]));
        }
    }
    // A whole number written by the last step is already in its normal form.
    const bool resultIsWhole = !runningIsFirst && runningIsWhole && depth <= kMaxExpressionDepth;
    if (runningIsFirst)
        running = EvaluateCompiledOperand(page, chain.operands[0], context, depth, type, operandOptions);
    else if (!runningIsNumber())
        running = EvaluateOperand(page, running, context, depth, type, operandOptions);
    if (depth == 1 && !resultIsWhole)
        running = NormalizeNumericResult(std::move(running));
    return running;
}

// `kept` is the expression's chain when the caller keeps it, else null: it is found then.
static CString EvaluateNumericChain(ExpressionEnvironment& page, const CString& expression, const CompiledChain* kept,
                                    ExecutionContext* context, int depth, int type, const ExpressionOptions& options)
{
    if (expression.IsEmpty())
        return CString(u"0");
    if (expression.GetLength() == 1 && expression[0] >= u'0' && expression[0] <= u'2')
        return expression;
    std::optional<HeldChain> found;
    const CompiledChain& chain =
        kept != nullptr ? *kept : *found.emplace(FindCompiledChain(expression, page.GetMarker(), depth));
    // The operands take the caller's tables with the defaults for everything else; the
    // caller's own options serve when they are just that.
    if (HoldsOnlyTables(options))
        return RunNumericChain(page, chain, context, depth, type, options);
    return RunNumericChain(page, chain, context, depth, type, options.TablesOnly());
}

CString EvaluateNumeric(ExpressionEnvironment& page, const CString& expression, ExecutionContext* context, int depth,
                        int type, const ExpressionOptions& options)
{
    // The empty value is made only when a refusal asks for it.
    return GuardedEvaluation(
        [&] { return EvaluateNumericChain(page, expression, nullptr, context, depth, type, options); }, u"0");
}

CString EvaluateNumeric(ExpressionEnvironment& page, const CString& expression, const CompiledChain& chain,
                        ExecutionContext* context, int depth, int type, const ExpressionOptions& options)
{
    return GuardedEvaluation(
        [&] { return EvaluateNumericChain(page, expression, &chain, context, depth, type, options); }, u"0");
}
