// The mathematical functions.
#include "expressions/MathFunctions.h"

#include "foundation/Conversions.h"
#include "foundation/NumberFormat.h"

#include <cmath>

namespace {

// Rounding beyond this many decimals changes nothing a double can hold; the limit keeps
// 10 to the power of the count finite.
constexpr int kMaxDecimals = 300;

// Takes a plain function pointer, so only lambdas without captures can be passed. It consumes one
// argument and writes the result with the default 10 decimals; a NaN or infinity from the
// operation goes to the formatter unchecked.
CString OfDouble(FunctionArguments& arguments, double (*operation)(double))
{
    return FormatMathResult(operation(arguments.Double()));
}

// The text of a numeric argument, cut at its first ".".
void SplitAtPoint(const CString& text, CString& integer, CString& decimals)
{
    // Find gives a negative position when there is no point: "12" yields "12" and an empty decimal
    // text, while "12.5" yields "12" and "5".
    const int point = text.Find(u'.');
    integer = point < 0 ? text : text.Left(point);
    decimals = point < 0 ? CString() : text.Mid(point + 1);
}

}  // namespace

// ---- Plain operations --------------------------------------------------------------

CString FormatMathResult(double value, int decimals)
{
    // Only the upper bound is cut here; a negative count reaches FormatNumber as it is.
    if (decimals > kMaxDecimals)
        decimals = kMaxDecimals;
    return FormatNumber(value, 25, decimals, false);
}

double Pi()
{
    return std::atan2(0.0, -1.0);
}

CString NthRootText(double x, int n)
{
    // Cube root of -8 passes this test, square root of -4 does not. NaN compares false with 0, so
    // the finite test has to catch it.
    if (n < 1 || !std::isfinite(x) || (x < 0 && n % 2 == 0))
        return CString();
    return FormatMathResult(NthRoot(x, n));
}

// ---- Functions ---------------------------------------------------------------------

CString FunctionRound(FunctionArguments& arguments)
{
    // Arguments are read in sequence, and C++ leaves the order within one call's argument list
    // unspecified. The local fixes value first, decimals second.
    const double value = arguments.Double();
    return FormatMathResult(value, arguments.Int());
}

CString FunctionFloor(FunctionArguments& arguments)
{
    return FormatMathResult(std::floor(arguments.Double()), 0);
}

CString FunctionCeiling(FunctionArguments& arguments)
{
    return FormatMathResult(std::ceil(arguments.Double()), 0);
}

// Works on the text, not on a double: zeros after the point stay and the sign is lost, so "-3.05"
// gives "05".
CString FunctionDecPart(FunctionArguments& arguments)
{
    CString integer;
    CString decimals;
    SplitAtPoint(arguments.Numeric(), integer, decimals);
    return decimals.IsEmpty() ? CString(u"0") : decimals;
}

// Cuts the text without rounding, so "-2.75" gives "-2" where FunctionFloor gives -3. A text that
// begins with its point gives "0".
CString FunctionIntPart(FunctionArguments& arguments)
{
    CString integer;
    CString decimals;
    SplitAtPoint(arguments.Numeric(), integer, decimals);
    return integer.IsEmpty() ? CString(u"0") : integer;
}

CString FunctionPower(FunctionArguments& arguments)
{
    // The base must be read before the exponent, hence the local.
    const double base = arguments.Double();
    return FormatMathResult(std::pow(base, arguments.Double()));
}

CString FunctionNRoot(FunctionArguments& arguments)
{
    const double x = arguments.Double();
    return NthRootText(x, arguments.Int());
}

CString FunctionExp(FunctionArguments& arguments)
{
    return OfDouble(arguments, [](double x) { return std::exp(x); });
}

CString FunctionLog(FunctionArguments& arguments)
{
    return OfDouble(arguments, [](double x) { return std::log(x); });
}

CString FunctionLog10(FunctionArguments& arguments)
{
    return OfDouble(arguments, [](double x) { return std::log10(x); });
}

// The angle is in radians; 60 degrees passed through FunctionDegreeToRadian first gives 0.5.
CString FunctionCos(FunctionArguments& arguments)
{
    return OfDouble(arguments, [](double x) { return std::cos(x); });
}

CString FunctionSin(FunctionArguments& arguments)
{
    return OfDouble(arguments, [](double x) { return std::sin(x); });
}

CString FunctionTan(FunctionArguments& arguments)
{
    return OfDouble(arguments, [](double x) { return std::tan(x); });
}

// The result is in radians from 0 to pi: -1 gives 3.1415926536.
CString FunctionAcos(FunctionArguments& arguments)
{
    return OfDouble(arguments, [](double x) { return std::acos(x); });
}

CString FunctionAsin(FunctionArguments& arguments)
{
    return OfDouble(arguments, [](double x) { return std::asin(x); });
}

CString FunctionAtan(FunctionArguments& arguments)
{
    return OfDouble(arguments, [](double x) { return std::atan(x); });
}

CString FunctionAbs(FunctionArguments& arguments)
{
    return OfDouble(arguments, [](double x) { return x < 0 ? x * -1 : x; });
}

CString FunctionDegreeToRadian(FunctionArguments& arguments)
{
    // 180 gives pi, written as 3.1415926536 after rounding to 10 decimals.
    return OfDouble(arguments, [](double x) { return x * Pi() * (1.0 / 180); });
}

CString FunctionRadianToDegree(FunctionArguments& arguments)
{
    return OfDouble(arguments, [](double x) { return x / Pi() * 180; });
}

CString FunctionRandom(FunctionArguments& arguments)
{
    const int low = arguments.Int();
    return IntToString(RandomInRange(low, arguments.Int()));
}

CString FunctionBitAnd(FunctionArguments& arguments)
{
    // With 6 and 3 the three bit functions give 2 for and, 7 for or, 5 for exclusive or.
    const int a = arguments.Int();
    return IntToString(a & arguments.Int());
}

CString FunctionBitOr(FunctionArguments& arguments)
{
    const int a = arguments.Int();
    return IntToString(a | arguments.Int());
}

CString FunctionBitXor(FunctionArguments& arguments)
{
    const int a = arguments.Int();
    return IntToString(a ^ arguments.Int());
}
