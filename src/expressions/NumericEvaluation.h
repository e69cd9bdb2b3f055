// Numeric context of an arithmetic chain: "+", "-", "*", "/" and "%" on numbers held as
// texts, reduced from left to right without precedence. "+", "-" and "*" compute on
// 32-bit integers when both texts are short integers, otherwise in double precision;
// "/" always in double precision, "%" always on integers.
#pragma once

#include "expressions/ExpressionEnvironment.h"

struct CompiledChain;

// The value of a numeric chain. At depth 1 the result is a number text ("0" for an
// empty expression); deeper levels hand back what their last operand gave. A division
// by zero shows its message once and ends the chain with kDivisionByZeroResult.
// Only the tables and report variables of the options reach the operands.
CString EvaluateNumeric(ExpressionEnvironment& page, const CString& expression, ExecutionContext* context, int depth,
                        int type, const ExpressionOptions& options = {});
// The same with the expression's chain as the caller keeps it: cut by CompileChain from
// this expression with the page's marker at this depth.
CString EvaluateNumeric(ExpressionEnvironment& page, const CString& expression, const CompiledChain& chain,
                        ExecutionContext* context, int depth, int type, const ExpressionOptions& options = {});

// True when "+", "-" and "*" compute on integers for these two operand texts: neither
// holds ".", "e" or "E" and each is at most four characters long.
bool UsesIntegerArithmetic(const CString& left, const CString& right);

// A double written as the evaluators write results: at most 15 significant digits,
// at most 10 decimals, no trailing zeros.
CString FormatNumericResult(double value);

// The top-level form of a numeric result: empty gives "0"; a number text that neither
// begins nor ends with "." stays; anything else is read as a double and rewritten.
CString NormalizeNumericResult(CString value);
