// The expression language as other folders use it: the evaluators of stored expressions
// (text, numeric, comparison, condition, operand) and the environment through which
// they read the page, its variables and controls, and show their messages.
#pragma once

#include "expressions/Conditions.h"
#include "expressions/EvaluateExpression.h"
#include "expressions/ExpressionEnvironment.h"
#include "expressions/NumericEvaluation.h"
#include "expressions/Operand.h"
#include "expressions/StoredExpression.h"
