// Number formatting: significant digits, decimals and padding, the exponent form,
// rounding of halves, zero and blank padding, roots, random bounds and colours.
#include "foundation/NumberFormat.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace {

// Each row gives a value, a cap on significant digits, a count of decimals and whether to pad with
// zeros. When the integer part has more digits than the cap, the kept digits are followed by the
// number of places dropped: 123456.7 with 3 digits becomes 123E+3, and 1.5e20, which has 21
// integer digits, keeps 12 and ends in E+9. An integer part that just fits, such as 10 with 2
// digits, stays plain.
TEST(NumberFormat, FormatNumberCases)
{
    // Halves go by the decimal value as written: 2.675 is stored as a double slightly below it,
    // yet 2.68 is wanted.
    struct Case {
        double value;
        int precision;
        int decimals;
        bool pad;
        CString want;
    } cases[] = {
        {123.456, 12, 2, false, u"123.46"},
        {2.5, 12, 2, false, u"2.5"},
        {2.5, 12, 2, true, u"2.50"},
        {100, 12, 2, false, u"100"},
        {100, 12, 2, true, u"100.00"},
        {0.05, 12, 2, false, u"0.05"},
        {0.001, 12, 2, false, u"0"},
        {-1.005, 12, 2, false, u"-1.01"},
        {-0.004, 12, 2, false, u"0"},                 // rounds to zero: no sign
        {1.5e20, 12, 2, false, u"150000000000E+9"},
        {1e15, 12, 2, true, u"100000000000E+4"},      // exponent form is never padded
        {-1.5e20, 12, 0, false, u"-150000000000E+9"},
        {123.456, 12, 0, false, u"123"},
        {123.456, 12, 0, true, u"123"},
        {2.675, 12, 2, false, u"2.68"},
        {0.5, 12, 0, false, u"1"},
        {-0.5, 12, 0, false, u"-1"},
        {1.0 / 3.0, 30, 10, false, u"0.3333333333"},
        {2.0 / 3.0, 30, 20, false, u"0.666666666666667"},  // 15 digits at most
        {0.000123, 12, 5, false, u"0.00012"},
        {0.000123, 12, 6, false, u"0.000123"},
        {0, 12, 2, true, u"0.00"},
        {0, 12, 2, false, u"0"},
        {123456.7, 3, 2, false, u"123E+3"},
        {1234.5, 4, 2, false, u"1235"},
        {10, 2, 2, false, u"10"},
        {-7.25, 12, 1, true, u"-7.3"},
        {std::numeric_limits<double>::infinity(), 12, 2, false, u"INF"},
        {std::nan(""), 12, 2, false, u"NAN"},
    };
    // The rows have no names, so the message prints the inputs to tell which one failed. INF and
    // NAN can sit in the table because the results are compared as text; a NaN compared as a
    // number would equal nothing.
    for (const Case& c : cases)
        EXPECT_EQ(FormatNumber(c.value, c.precision, c.decimals, c.pad), c.want)
            << c.value << " p" << c.precision << " d" << c.decimals << (c.pad ? " pad" : "");
}

TEST(NumberFormat, RoundingAndNormalising)
{
    EXPECT_DOUBLE_EQ(RoundToDecimals(2.675, 2), 2.68);
    EXPECT_DOUBLE_EQ(RoundToDecimals(-2.5, 0), -3.0);
    // A negative count of decimals leaves the value as it is instead of rounding to tens.
    EXPECT_DOUBLE_EQ(RoundToDecimals(1.23456, -1), 1.23456);
    EXPECT_DOUBLE_EQ(RoundToDecimals(1.4999, 0), 1.0);
    // Regression: a count of decimals from a project (up to INT_MAX) multiplied the factor
    // that many times and gave NaN; a value too large to scale gave infinity.
    EXPECT_DOUBLE_EQ(RoundToDecimals(2.5, INT_MAX), 2.5);
    // 10^400 is beyond the range of a double, while in the next line the factor 10^20 fits but
    // 1e300 times it does not. Zero with 320 decimals is a case of its own, since zero times an
    // infinite factor is NaN.
    EXPECT_DOUBLE_EQ(RoundToDecimals(2.5, 400), 2.5);
    EXPECT_DOUBLE_EQ(RoundToDecimals(1e300, 20), 1e300);
    EXPECT_DOUBLE_EQ(RoundToDecimals(0.0, 320), 0.0);
    // The text is read as a number and written anew, so trailing and leading zeros go, an exponent
    // is spelled out and a text without a number gives 0.
    EXPECT_EQ(NormalizeNumberText(u"1.50"), CString(u"1.5"));
    EXPECT_EQ(NormalizeNumberText(u"abc"), CString(u"0"));
    EXPECT_EQ(NormalizeNumberText(u"-0012.000000001"), CString(u"-12.000000001"));
    EXPECT_EQ(NormalizeNumberText(u"1e3"), CString(u"1000"));
}

// PadNumber keeps the last digits when the number is too long (12345 in 3 gives 345), while
// FitToWidth keeps the first characters. A minus sign takes one place of the width, so -5 in 3 is
// -05. ColorToString writes three digits per channel, starting with the lowest byte: 0x000080
// gives 128000000.
TEST(NumberFormat, PaddingToWidths)
{
    struct Case {
        CString got;
        CString want;
    } cases[] = {
        {PadNumber(7, 3), u"007"},
        {PadNumber(-5, 3), u"-05"},
        {PadNumber(12345, 3), u"345"},
        {PadNumber(-5, 10), u"-000000005"},
        {PadNumber(-5, 2), u"-5"},
        {PadNumber(5, 0), u""},
        {PadNumber(5, -1), u""},
        {PadNumber(2024, 2), u"24"},
        {PadNumberText(u"9", 4), u"0009"},
        {PadNumberText(u"-9", 4), u"-009"},
        {FitToWidth(u"abc", 5), u"abc  "},
        {FitToWidth(u"abc", 2), u"ab"},
        {FitToWidth(u"abc", 0), u""},
        {ColorToString(0xFFFFFF), u"255255255"},
        {ColorToString(0x000080), u"128000000"},
        {ColorToString(0), u"000000000"},
        {ColorToString(0x01FF0000), u"000000255"},   // the top byte is ignored
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST(NumberFormat, RootsAndRandomBounds)
{
    EXPECT_DOUBLE_EQ(NthRoot(27, 3), 3.0);
    EXPECT_DOUBLE_EQ(NthRoot(2, 2), std::sqrt(2.0));
    EXPECT_DOUBLE_EQ(NthRoot(0.25, 2), 0.5);
    EXPECT_DOUBLE_EQ(NthRoot(-8, 3), -2.0);
    EXPECT_DOUBLE_EQ(NthRoot(5, 1), 5.0);
    // The tolerance is a relative 1e-14, wider than the four units in the last place that
    // EXPECT_DOUBLE_EQ allows.
    EXPECT_NEAR(NthRoot(1e300, 10), 1e30, 1e16);
    // No real root: the operation still returns.
    EXPECT_EQ(NthRoot(-4, 2), 0.0);
    EXPECT_EQ(NthRoot(8, 0), 0.0);
    EXPECT_EQ(NthRoot(8, -3), 0.0);

    EXPECT_EQ(RandomInRange(5, 5), 5);
    // With the upper bound below the lower one, the lower bound is returned.
    EXPECT_EQ(RandomInRange(9, 2), 9);
    for (int i = 0; i < 200; ++i) {
        const int small = RandomInRange(1, 6);
        EXPECT_TRUE(small >= 1 && small <= 6) << small;
        const int large = RandomInRange(100000, 200000);
        EXPECT_TRUE(large >= 100000 && large <= 200000) << large;
        // The range holds 2^32 values, a count that 32 bits cannot store. Every int is a valid
        // result here, so the call only has to return.
        const int wide = RandomInRange(INT32_MIN, INT32_MAX);   // span beyond 32 bits
        (void)wide;
    }
}

// The second argument is a colour to leave out of the palette. 0x0000FF stands first among 24
// entries, so leaving it out moves the others down by one and index 23 wraps to the start. A
// colour that is not in the palette removes nothing, and the wrap comes at 24.
TEST(NumberFormat, SeriesColours)
{
    EXPECT_EQ(GetSeriesColor(0, 0x0000FF), 0x00FF00u);
    EXPECT_EQ(GetSeriesColor(23, 0x0000FF), 0x00FF00u);   // 23 colours left: wraps
    EXPECT_EQ(GetSeriesColor(24, 0x123456), 0x0000FFu);   // not in the palette
    EXPECT_EQ(GetSeriesColor(2, 0x123456), 0xFF0000u);
    EXPECT_EQ(GetSeriesColor(22, 0x0000FF), 0xFFC000u);
}

}  // namespace
