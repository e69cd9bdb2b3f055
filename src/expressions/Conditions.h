// Comparisons and conditions: a condition is an AND/OR chain of comparison chains, each
// side of a comparison an arithmetic chain. Whether a comparison is made on numbers or on
// texts is decided by its left operand alone (type flags of variables, input types of
// controls, and a fixed table of system variables and functions).
#pragma once

#include "expressions/ExpressionEnvironment.h"

// The truth of a condition; the empty condition is false. Both sides of every AND and
// OR are evaluated, left first; an unknown logical operator is ignored silently.
bool EvaluateCondition(ExpressionEnvironment& page, const CString& expression, ExecutionContext* context, int depth,
                       const ExpressionOptions& options = {});

// "1" or "0" after a comparison, the value of a lone operand otherwise, the empty text
// for an empty expression. Chains are reduced from left to right: 3 > 2 > 1 compares
// "1" with 1.
CString EvaluateComparison(ExpressionEnvironment& page, const CString& expression, ExecutionContext* context, int depth,
                           const ExpressionOptions& options = {});

// True when a comparison whose left operand is this text compares numbers.
bool IsNumericOperand(ExpressionEnvironment& page, const CString& operand, ExecutionContext* context, int depth);
