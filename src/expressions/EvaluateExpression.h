// The expression front end: a text-valued field of an action parameter (or any stored
// expression read as text) to its value. It cuts the arithmetic chain of its depth, whose
// only operator here is "+", and joins the values of the operands as they are.
#pragma once

#include "expressions/ExpressionEnvironment.h"

// The empty text for an empty expression; a text without the marker is one operand.
// Any operator other than "+" shows its message and skips its operand. Commands call
// it at depth 1 with type 1.
CString EvaluateExpression(ExpressionEnvironment& page, const CString& expression, ExecutionContext* context, int depth,
                           int type, const ExpressionOptions& options = {});
