// The mathematical functions: the edge lists, the number format's rounding and limits,
// the inputs without a defined answer, and the results against bc -l.
#include "FunctionCalls.h"

#include "expressions/MathFunctions.h"
#include "foundation/Conversions.h"
#include "support/Tools.h"
#include "support/HostLocale.h"

#include <climits>
#include <cmath>
#include <string>

namespace {

using testing_support::HasTool;
using testing_support::RunTool;

// Each row goes through Call, so the functions receive quoted texts, and the result must match the
// expected text exactly, trailing zeros included: 2.30 rounded to 2 decimals reads 2.3. The double
// nearest to 1.005 lies slightly below it, so rounding the bare binary value would give 1 instead
// of the expected 1.01. A negative digit count cuts to the whole part: 1234.5678 with -1 gives
// 1234, not 1235 or 1230.
TEST(MathFunctions, Cases)
{
    FakePage page;
    // 100000000000000E+6 is 10^14 times 10^6, the form in which 10^20 is written. RANDOM( with its
    // bounds reversed, 9 and 1, answers the first bound.
    ExpectCalls(page, {
        {u"ROUND(", {u"2.5", u"0"}, u"3"},
        {u"ROUND(", {u"-2.5", u"0"}, u"-3"},
        {u"ROUND(", {u"1.005", u"2"}, u"1.01"},
        {u"ROUND(", {u"2.30", u"2"}, u"2.3"},
        {u"ROUND(", {u"-0.001", u"2"}, u"0"},
        {u"ROUND(", {u"1234.5678", u"-1"}, u"1234"},
        {u"ROUND(", {u"1.5", u"2147483647"}, u"1.5"},
        {u"FLOOR(", {u"-2.5"}, u"-3"},
        {u"FLOOR(", {u"2.9"}, u"2"},
        {u"CEILING(", {u"2.1"}, u"3"},
        {u"CEILING(", {u"-2.1"}, u"-2"},
        {u"POWER(", {u"2", u"10"}, u"1024"},
        {u"POWER(", {u"10", u"20"}, u"100000000000000E+6"},
        {u"POWER(", {u"2", u"-2"}, u"0.25"},
        {u"NROOT(", {u"27", u"3"}, u"3"},
        {u"NROOT(", {u"0.25", u"2"}, u"0.5"},
        {u"NROOT(", {u"-8", u"3"}, u"-2"},
        {u"NROOT(", {u"0", u"5"}, u"0"},
        {u"NROOT(", {u"16", u"0"}, u""},            // no root: n below 1
        {u"NROOT(", {u"16", u"-2147483648"}, u""},
        {u"NROOT(", {u"-16", u"2"}, u""},           // no real root
        {u"SIN(", {u"0"}, u"0"},
        {u"COS(", {u"0"}, u"1"},
        {u"ACOS(", {u"-1"}, u"3.1415926536"},
        {u"DEGREETORADIAN(", {u"180"}, u"3.1415926536"},
        {u"RADIANTODEGREE(", {u"1"}, u"57.2957795131"},
        {u"EXP(", {u"1"}, u"2.7182818285"},
        {u"LOG(", {u"1"}, u"0"},
        {u"LOG10(", {u"1000"}, u"3"},
        {u"ABS(", {u"-3.5"}, u"3.5"},
        {u"ABS(", {u"2"}, u"2"},
        {u"DECPART(", {u"3.25"}, u"25"},
        {u"DECPART(", {u"4"}, u"0"},
        {u"DECPART(", {u"4."}, u"0"},
        {u"INTPART(", {u"-3.75"}, u"-3"},
        {u"INTPART(", {u"0.5"}, u"0"},
        {u"INTPART(", {u".5"}, u"0"},
        {u"BITAND(", {u"12", u"10"}, u"8"},
        {u"BITOR(", {u"12", u"10"}, u"14"},
        {u"BITXOR(", {u"-1", u"0"}, u"-1"},
        {u"BITXOR(", {u"12", u"10"}, u"6"},
        {u"RANDOM(", {u"5", u"5"}, u"5"},
        {u"RANDOM(", {u"9", u"1"}, u"9"},
    });
    // Passed as doubles, so these two checks do not depend on how an argument text is converted.
    EXPECT_EQ(NthRootText(std::nan(""), 2), u"");
    EXPECT_EQ(NthRootText(INFINITY, 3), u"");
    // DECPART( and INTPART( work on the numeric text of their argument.
    EXPECT_EQ(Evaluate(page, Stored(u"DECPART(10¤102/¤1024)")), u"5");
    // 10/4 is evaluated first, at depth 2, and gives 2.5. INTPART( then takes the 2 before the
    // point, as DECPART( above takes the digits after it: 5, not 0.5.
    EXPECT_EQ(Evaluate(page, Stored(u"INTPART(10¤102/¤1024)")), u"2");
}

// Only a non-empty text is required, not its spelling. This differs from NROOT(, which answers an
// empty text where no real root exists.
TEST(MathFunctions, ResultsWithoutAFiniteValueStillAreTexts)
{
    FakePage page;
    for (const char16_t* call : {u"LOG(\"0\")", u"LOG(\"-1\")", u"ACOS(\"2\")", u"POWER(\"-8\"¤201\"0.5\")",
                                 u"EXP(\"1000\")", u"NROOT(\"1e308\"¤201\"3\")"})
        EXPECT_FALSE(Evaluate(page, Stored(call)).IsEmpty()) << Stored(call);
}

// Both bounds belong to the range. The draws are random, so a passing run makes an error in the
// range unlikely but does not exclude it.
TEST(MathFunctions, RandomStaysInItsRangeAcrossTheWholeIntegerRange)
{
    FakePage page;
    for (int i = 0; i < 200; ++i) {
        const int small = StringToInt(Evaluate(page, Call(u"RANDOM(", {u"1", u"6"})));
        EXPECT_TRUE(small >= 1 && small <= 6) << small;
        const int wide = StringToInt(Evaluate(page, Call(u"RANDOM(", {u"-100000", u"100000"})));
        EXPECT_TRUE(wide >= -100000 && wide <= 100000) << wide;
        // The whole 32-bit range: the span does not fit 32 bits and must not overflow.
        const CString full = Evaluate(page, Call(u"RANDOM(", {u"-2147483648", u"2147483647"}));
        // Every 32-bit integer lies within these bounds, so a range check could not fail; only the
        // presence of a result is tested.
        EXPECT_FALSE(full.IsEmpty());
    }
}

std::string Bc(const std::string& program)
{
    // The scale is set in the program because -l starts with 20 decimals.
    std::string output = RunTool({"bc", "-l"}, "scale=30\n" + program + "\n").output;
    // Only the end is trimmed. bc breaks long numbers with a backslash and a newline, but these
    // results, at 30 decimals, fit on one line.
    while (!output.empty() && (output.back() == '\n' || output.back() == '\\'))
        output.pop_back();
    return output;
}

TEST(MathFunctions, ResultsAgreeWithBc)
{
    if (!HasTool("bc"))
        GTEST_SKIP() << "bc is not installed";
    struct Case {
        const char16_t* name;
        std::vector<CString> values;
        std::string bc;
    };
    // bc has no tangent, arcsine, arccosine or base-10 logarithm, so these are built from s, c, a
    // and l, with 4*a(1) as pi. Its ^ needs a whole exponent, hence sqrt(2) and e(l(10)/3) for
    // fractional powers.
    const Case cases[] = {
        {u"SIN(", {u"1.2"}, "s(1.2)"},
        {u"COS(", {u"-0.7"}, "c(-0.7)"},
        {u"TAN(", {u"0.5"}, "s(0.5)/c(0.5)"},
        {u"ATAN(", {u"3"}, "a(3)"},
        {u"ASIN(", {u"0.3"}, "a(0.3/sqrt(1-0.3^2))"},
        {u"ACOS(", {u"0.3"}, "2*a(1)-a(0.3/sqrt(1-0.3^2))"},
        {u"EXP(", {u"2.5"}, "e(2.5)"},
        {u"LOG(", {u"10"}, "l(10)"},
        {u"LOG10(", {u"2"}, "l(2)/l(10)"},
        {u"POWER(", {u"2", u"0.5"}, "sqrt(2)"},
        {u"POWER(", {u"1.5", u"7"}, "1.5^7"},
        {u"NROOT(", {u"10", u"3"}, "e(l(10)/3)"},
        {u"NROOT(", {u"123456789", u"7"}, "e(l(123456789)/7)"},
        {u"DEGREETORADIAN(", {u"33"}, "33*4*a(1)/180"},
        {u"RADIANTODEGREE(", {u"2.5"}, "2.5*180/(4*a(1))"},
        {u"ROUND(", {u"2.675", u"2"}, "2.68"},
    };
    FakePage page;
    for (const Case& c : cases) {
        const CString ours = Evaluate(page, Call(c.name, c.values));
        // The relative part of the tolerance below covers double precision on larger results: for
        // 143.2394487827 degrees it adds about 1.4e-12.
        const double expected = testing_support::DoubleOf(Bc(c.bc));
        // Ten decimals at most: the difference lies within half of the last one.
        EXPECT_NEAR(StringToDouble(ours), expected, 0.5e-10 + std::fabs(expected) * 1e-14)
            << Call(c.name, c.values) << " = " << ours << ", bc: " << c.bc;
    }
}

}  // namespace
