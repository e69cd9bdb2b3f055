// The expression language as other folders use it: the evaluators of stored expressions
// (text, numeric, comparison, condition, operand), the environment through which they
// read the page, its variables and controls and show their messages, the system
// variables, the built-in functions and the expansion of references in SQL texts.
#pragma once

#include "expressions/Conditions.h"
#include "expressions/EvaluateExpression.h"
#include "expressions/ExpressionEnvironment.h"
#include "expressions/FunctionDispatch.h"
#include "expressions/NumericEvaluation.h"
#include "expressions/Operand.h"
#include "expressions/SqlReferences.h"
#include "expressions/StoredExpression.h"
#include "expressions/SystemVariables.h"
