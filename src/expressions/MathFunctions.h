// Mathematical functions of the expression language: rounding, integer and decimal
// parts, powers and roots, exponentials, logarithms, trigonometry, angle conversion,
// random numbers and bit operations. Computation is in double precision (bit operations
// on 32-bit integers); results use the number format of FormatMathResult.
#pragma once

#include "expressions/FunctionDispatch.h"

// The number format of the functions: rounded half away from zero to `decimals`
// decimals, at most 15 significant digits, no trailing zeros or point, "." as decimal
// point ("E+" and an exponent beyond 15 integer digits).
CString FormatMathResult(double value, int decimals = 10);
// pi as the arc tangent of 0 over -1.
double Pi();
// NROOT(: the n-th root, or the empty text where there is none (n below 1, an even root
// of a negative number, a value that is not a finite number).
CString NthRootText(double x, int n);

CString FunctionRound(FunctionArguments& arguments);
CString FunctionFloor(FunctionArguments& arguments);
CString FunctionCeiling(FunctionArguments& arguments);
CString FunctionDecPart(FunctionArguments& arguments);
CString FunctionIntPart(FunctionArguments& arguments);
CString FunctionPower(FunctionArguments& arguments);
CString FunctionNRoot(FunctionArguments& arguments);
CString FunctionExp(FunctionArguments& arguments);
CString FunctionLog(FunctionArguments& arguments);
CString FunctionLog10(FunctionArguments& arguments);
CString FunctionCos(FunctionArguments& arguments);
CString FunctionSin(FunctionArguments& arguments);
CString FunctionTan(FunctionArguments& arguments);
CString FunctionAcos(FunctionArguments& arguments);
CString FunctionAsin(FunctionArguments& arguments);
CString FunctionAtan(FunctionArguments& arguments);
CString FunctionAbs(FunctionArguments& arguments);
CString FunctionDegreeToRadian(FunctionArguments& arguments);
CString FunctionRadianToDegree(FunctionArguments& arguments);
CString FunctionRandom(FunctionArguments& arguments);
CString FunctionBitAnd(FunctionArguments& arguments);
CString FunctionBitOr(FunctionArguments& arguments);
CString FunctionBitXor(FunctionArguments& arguments);
