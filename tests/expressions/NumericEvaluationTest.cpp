// Numeric context: the integer-or-double rule, left-to-right reduction, number texts of
// results, the top-level normalisation, division by zero and unknown operators.
#include "expressions/NumericEvaluation.h"

#include "FakePage.h"
#include "expressions/EvaluateExpression.h"
#include "foundation/Conversions.h"
#include "foundation/NumberFormat.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct NumericCase {
    const char16_t* expression;
    const char16_t* expected;
};

void ExpectNumeric(const NumericCase* begin, const NumericCase* end)
{
    for (const NumericCase* c = begin; c != end; ++c) {
        FakePage page;
        EXPECT_EQ(EvaluateNumeric(page, Stored(c->expression), nullptr, 1, kEvaluateNumeric), CString(c->expected))
            << Stored(c->expression);
        EXPECT_TRUE(page.messages.empty()) << Stored(c->expression);
    }
}

TEST(NumericEvaluation, IntegerPathOnlyForShortIntegerTexts)
{
    const struct {
        const char16_t* left;
        const char16_t* right;
        bool integer;
    } cases[] = {
        {u"9999", u"9999", true},  {u"-999", u"1", true},   {u"", u"1", true},      {u"abcd", u"1", true},
        {u"12345", u"1", false},   {u"1", u"-1000", false}, {u"1.5", u"1", false},  {u"1", u"1e3", false},
        {u"1E3", u"1", false},     {u"1", u".", false},     {u"e", u"1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UsesIntegerArithmetic(c.left, c.right), c.integer) << CString(c.left) << " " << CString(c.right);
}

TEST(NumericEvaluation, ArithmeticResults)
{
    const NumericCase cases[] = {
        {u"9999¤101+¤1011", u"10000"},           // integers
        {u"9999¤101*¤1019999", u"99980001"},     // integers
        {u"12345¤101+¤1011", u"12346"},          // double, written as a plain integer
        {u"99999¤101*¤10199999", u"9999800001"}, // double: beyond 32 bits
        {u"-999¤101-¤1011", u"-1000"},
        {u"-1000¤101-¤1011", u"-1001"},
        {u"1.5¤101+¤1011", u"2.5"},
        {u"1.5¤101*¤1012", u"3"},
        {u"10¤101/¤1014", u"2.5"},
        {u"4¤101/¤1012", u"2"},
        {u"1¤101/¤1013", u"0.3333333333"},
        {u"2¤101/¤1013", u"0.6666666667"},
        {u"0.1¤101+¤1010.2", u"0.3"},
        {u"7¤101%¤1013", u"1"},
        {u"-7¤101%¤1013", u"-1"},
        {u"7¤101%¤101-3", u"1"},
        {u"7.9¤101%¤1012", u"1"},
        {u"\"abc\"¤101+¤1011", u"1"},
        {u"1e3¤101+¤1011", u"1001"},
        {u"0¤101-¤1010.5", u"-0.5"},
        {u"-1.5¤101*¤1012", u"-3"},
        {u"1¤101-¤1011.0", u"0"},
        {u"1¤101/¤101-8", u"-0.125"},
        {u"2¤101/¤101-3", u"-0.6666666667"},
    };
    ExpectNumeric(std::begin(cases), std::end(cases));
}

TEST(NumericEvaluation, ChainsReduceFromLeftToRight)
{
    const NumericCase cases[] = {
        {u"2¤101+¤1013¤101*¤1014", u"20"},        // not 14
        {u"10¤101-¤1014¤101-¤1013", u"3"},
        {u"1¤101+¤1012¤101/¤1012", u"1.5"},
        {u"(1¤102+¤1022)¤101*¤1013", u"9"},       // parentheses one level deeper
        {u"2¤101*¤101(3¤102+¤1024)", u"14"},
        {u"((1¤103+¤1031)¤102*¤1023)¤101-¤1011", u"5"},
        {u"5¤101+", u"5"},                        // missing right operand: empty, reads 0
        {u"5¤101+¤101", u"5"},
        {u"VAR(1)¤101+¤1012", u"2"},              // VAR(1) empty
    };
    ExpectNumeric(std::begin(cases), std::end(cases));
}

TEST(NumericEvaluation, LoneOperandsAreNormalisedAtTheTopOnly)
{
    const NumericCase cases[] = {
        {u"", u"0"},       {u"0", u"0"},          {u"2", u"2"},     {u"007", u"007"},   {u".5", u"0.5"},
        {u"5.", u"5"},     {u"1e3", u"1000"},     {u"HELLO", u"0"}, {u"12.50", u"12.50"}, {u"-", u"-"},
        {u"100000000000000000000", u"100000000000000000000"},
        {u"1e20", u"100000000000000E+6"},
        {u"\"3.25\"", u"3.25"},
        {u"\" 7\"", u"7"},
    };
    ExpectNumeric(std::begin(cases), std::end(cases));

    FakePage page;
    EXPECT_EQ(EvaluateNumeric(page, CString(u"HELLO"), nullptr, 2, kEvaluateNumeric), CString(u"HELLO"));
    EXPECT_EQ(EvaluateNumeric(page, CString(u".5"), nullptr, 2, kEvaluateNumeric), CString(u".5"));
    EXPECT_EQ(EvaluateNumeric(page, Stored(u"1¤102+¤1022"), nullptr, 2, kEvaluateNumeric), CString(u"3"));
}

TEST(NumericEvaluation, LineBreakMarkersAreDeletedBeforeSplitting)
{
    FakePage page;
    EXPECT_EQ(EvaluateNumeric(page, Stored(u"1¤101+¤\r\n¤¤1012"), nullptr, 1, kEvaluateNumeric), CString(u"3"));
    EXPECT_EQ(EvaluateNumeric(page, Stored(u"1¤\r\n¤2"), nullptr, 1, kEvaluateNumeric), CString(u"12"));
}

TEST(NumericEvaluation, DivisionByZeroEndsTheChainWithItsMarker)
{
    const char16_t* expressions[] = {
        u"1¤101/¤1010",
        u"1¤101/¤101\"abc\"",
        u"1¤101/¤1010.0",
        u"5¤101%¤1010.5",        // the remainder reads its operands as integers
        u"5¤101%¤1010",
        // The rest of the chain is not evaluated: no message for the missing name.
        u"1¤101/¤1010¤101+¤101DYN_VAR(\"MISSING\")",
    };
    for (const char16_t* expression : expressions) {
        FakePage page;
        EXPECT_EQ(EvaluateNumeric(page, Stored(expression), nullptr, 1, kEvaluateNumeric),
                  CString(kDivisionByZeroResult))
            << Stored(expression);
        ASSERT_EQ(page.messages.size(), 1u) << Stored(expression);
        EXPECT_EQ(page.messages[0],
                  CString(u"Division By Zero Detected!\r\nPlease contact your software vendor to solve this problem."));
    }
}

TEST(NumericEvaluation, DivisionByZeroInsideParenthesesReadsAsZeroOutside)
{
    FakePage page;
    EXPECT_EQ(EvaluateNumeric(page, Stored(u"(1¤102/¤1020)¤101+¤1011"), nullptr, 1, kEvaluateNumeric),
              CString(u"1"));
    EXPECT_EQ(page.messages.size(), 1u);
}

TEST(NumericEvaluation, UnknownOperatorsAreReportedAndSkipped)
{
    const struct {
        const char16_t* expression;
        const char16_t* expected;
        const char16_t* message;
    } cases[] = {
        {u"5¤101^¤1012", u"5", u"Invalid numeric operation detected (^)!\r\nPlease contact your software vendor to "
                                u"solve this problem."},
        {u"5¤101 + ¤1012¤101+¤1011", u"6", u"Invalid numeric operation detected ( + )!\r\nPlease contact your "
                                           u"software vendor to solve this problem."},
        {u"5¤101¤1012", u"5", u"Invalid numeric operation detected ()!\r\nPlease contact your software vendor to "
                               u"solve this problem."},
    };
    for (const auto& c : cases) {
        FakePage page;
        EXPECT_EQ(EvaluateNumeric(page, Stored(c.expression), nullptr, 1, kEvaluateNumeric), CString(c.expected));
        ASSERT_EQ(page.messages.size(), 1u) << Stored(c.expression);
        EXPECT_EQ(page.messages[0], CString(c.message));
    }
}

// Regression: the smallest integer divided by -1 overflows in the processor and ended
// the program; its remainder is 0.
TEST(NumericEvaluation, RemainderOfTheSmallestIntegerByMinusOneIsZero)
{
    FakePage page;
    EXPECT_EQ(EvaluateNumeric(page, Stored(u"-99999999999¤101%¤101-1"), nullptr, 1, kEvaluateNumeric),
              CString(u"0"));
    EXPECT_EQ(EvaluateNumeric(page, Stored(u"-2147483648¤101%¤101-1"), nullptr, 1, kEvaluateNumeric),
              CString(u"0"));
}

// Whole numbers below 10^15 are written without the digit conversion; every value must
// still read exactly as the conversion writes it, at the edges of that range too.
TEST(NumericEvaluation, WholeNumbersAreWrittenAsTheDigitConversionWritesThem)
{
    const double values[] = {0.0, -0.0, 1.0, -1.0, 9999.0, 10000.0, 1000000.0, -1000001.0, 2147483648.0,
                             -2147483649.0, 123456789012345.0, 999999999999999.0, -999999999999999.0, 1e15,
                             -1e15, 1e15 + 2, 4503599627370496.0, 1e20, 0.5, -0.5, 2.5, 1e14 + 0.5,
                             999999999999999.5, std::nan(""), HUGE_VAL, -HUGE_VAL};
    for (const double value : values)
        EXPECT_EQ(FormatNumericResult(value), FormatNumber(value, 30, 10, false)) << value;
}

// "+", "-" and "*" on whole numbers of up to 15 digits are done on integers when the
// result stays below 10^15; every step must still give what double precision gives, at
// the edges of that range and for texts that only look like whole numbers (a plus sign,
// blanks, a unit whose low byte is a digit, a sixteenth digit, an overflowing product).
TEST(NumericEvaluation, WholeNumberStepsGiveWhatDoublePrecisionGives)
{
    const char16_t* values[] = {u"12345",           u"-12345",           u"-0",    u"0",     u"+12345",
                                u"00012345",        u"999999999999999",  u"-999999999999999",
                                u"1000000000000000", u"-1000000000000000", u"31622776", u"31622777",
                                u"-31622777",       u"1234\u0131",       u" 12345", u"12345 ", u"-",
                                u"12-34",           u"999999999",        u"1"};
    const struct {
        const char16_t* text;
        double (*apply)(double, double);
    } operations[] = {{u"+", [](double a, double b) { return a + b; }},
                      {u"-", [](double a, double b) { return a - b; }},
                      {u"*", [](double a, double b) { return a * b; }}};
    FakePage page;
    for (const auto& operation : operations) {
        const CString chain = Stored((u"VAR(1)¤101" + CString(operation.text) + u"¤101VAR(2)").GetString());
        for (const char16_t* left : values) {
            for (const char16_t* right : values) {
                if (UsesIntegerArithmetic(left, right))
                    continue;
                page.SetGlobal(1, left, 0);
                page.SetGlobal(2, right, 0);
                const CString expected = NormalizeNumericResult(
                    FormatNumericResult(operation.apply(StringToDouble(left), StringToDouble(right))));
                EXPECT_EQ(EvaluateNumeric(page, chain, nullptr, 1, kEvaluateNumeric), expected)
                    << CString(left) << " " << CString(operation.text) << " " << CString(right);
            }
        }
    }
    EXPECT_TRUE(page.messages.empty());
}

// Chains are cut once and kept by their text: a kept chain must read its variables anew
// on every evaluation, and the same text at another depth (another separator) or in
// text context must not take the cut of the first.
TEST(NumericEvaluation, AKeptChainReadsItsOperandsAnewAtEveryDepth)
{
    FakePage page;
    const CString counter = Stored(u"VAR(1)¤101+¤1011");
    for (int i = 0; i < 3; ++i)
        page.SetGlobal(1, EvaluateNumeric(page, counter, nullptr, 1, kEvaluateNumeric).GetString(), 0);
    EXPECT_EQ(page.globalVariables.GetValue(1), CString(u"3"));
    page.SetGlobal(1, u"99999", 0);
    EXPECT_EQ(EvaluateNumeric(page, counter, nullptr, 1, kEvaluateNumeric), CString(u"100000"));
    EXPECT_EQ(EvaluateExpression(page, counter, nullptr, 1, kEvaluateText, ExpressionOptions()), CString(u"999991"));

    const CString deeper = Stored(u"2¤102*¤1023");
    EXPECT_EQ(EvaluateNumeric(page, deeper, nullptr, 2, kEvaluateNumeric), CString(u"6"));
    // At depth 1 the text is one operand, which reads as the number it begins with.
    EXPECT_EQ(EvaluateNumeric(page, deeper, nullptr, 1, kEvaluateNumeric), CString(u"2"));
    EXPECT_EQ(EvaluateNumeric(page, deeper, nullptr, 2, kEvaluateNumeric), CString(u"6"));
    EXPECT_TRUE(page.messages.empty());
}

}  // namespace
