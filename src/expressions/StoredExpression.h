// The stored form of expressions: operands and operators separated by the page's marker,
// a class digit and the nesting depth. Every evaluator cuts its own chain with the same
// procedure and reduces it strictly from left to right; the evaluators themselves live in
// Operand, NumericEvaluation, EvaluateExpression and Conditions.
#pragma once

#include "platform/CString.h"

#include <vector>

// Separator classes.
constexpr int kChainArithmetic = 1;  // concatenation in text context, arithmetic in numeric
constexpr int kChainArguments = 2;   // arguments of a function operand
constexpr int kChainComparison = 3;  // ">", "<", ">=", "<=", "=", "<>"
constexpr int kChainLogical = 4;     // "AND", "OR"

// Evaluation types: how a parenthesised operand is evaluated.
constexpr int kEvaluateText = 1;
constexpr int kEvaluateNumeric = 2;
constexpr int kEvaluateCondition = 3;

// Nesting deeper than this is not evaluated: an operand there is the empty text and a
// comparison side there compares as text. Designers nest a few levels; the limit only
// keeps a malformed text from exhausting the stack.
constexpr int kMaxExpressionDepth = 200;

// The marker character of stored expressions.
constexpr char16_t kExpressionMarker = u'\x11';

// Marker, CR, LF, marker: a line break the designer left between parts; deleted before
// a chain is cut.
constexpr char16_t kLineBreakMarker[] = u"\x11\r\n\x11";

// Messages of the evaluators (operator inserted between prefix and suffix).
constexpr char16_t kInvalidStringOperation[] = u"Invalid string operation detected (";
constexpr char16_t kInvalidNumericOperation[] = u"Invalid numeric operation detected (";
constexpr char16_t kInvalidBooleanOperation[] = u"Invalid boolean operation detected (";
constexpr char16_t kInvalidOperationSuffix[] = u")!\r\nPlease contact your software vendor to solve this problem.";
constexpr char16_t kDivisionByZeroMessage[] =
    u"Division By Zero Detected!\r\nPlease contact your software vendor to solve this problem.";

// The value of a numeric chain that divided by zero.
constexpr char16_t kDivisionByZeroResult[] = u"#Q_DIVISON_BY_ZERO_Q#";

// The separator of a class at a depth: marker, class digit, the depth with a leading "0"
// below 10 ("\x11" "101", "\x11" "110").
CString BuildSeparator(char16_t marker, int chainClass, int depth);

// True when the text holds the marker character U+0011 anywhere.
bool HoldsMarker(const CString& text);

// The text without any marker-CR-LF-marker sequence.
CString RemoveLineBreakMarkers(CString text);

// Cuts a chain at the separator: operand, operator, operand ... A text without the
// separator is one part; a text ending right after an operator has no last operand
// (read it with ChainOperand, which gives the empty text).
std::vector<CString> SplitChain(const CString& text, const CString& separator);

// Part i of a chain, the empty text past its end.
inline CString ChainPart(const std::vector<CString>& parts, size_t index)
{
    return index < parts.size() ? parts[index] : CString();
}

// An operator message as the evaluators show it.
CString InvalidOperationMessage(const char16_t* prefix, const CString& operatorText);

// Truth of a value: its integer reading is not 0 ("1", "-1" true; "0.9", "abc" false).
bool IsTrueValue(const CString& value);
