// The result tables and report variables that a caller hands to an evaluation reach
// every operand below it: function arguments read as text and as numbers, nested
// calls, parenthesised operands of each type, arithmetic chains, comparison sides and
// the names of dynamic control references. The one place that reads a name without
// them is the numeric test of a comparison's left DYN_CTRL( operand.
#include "expressions/Conditions.h"
#include "expressions/NumericEvaluation.h"

#include "FakePage.h"

#include "foundation/SystemHelpers.h"

#include <gtest/gtest.h>

namespace {

enum class Evaluator { Text, Numeric, Condition };

struct PassThroughCase {
    Evaluator evaluator;
    const char16_t* expression;
    const char16_t* expected;  // "1" and "0" for a condition
};

class PassThroughTest : public ::testing::Test {
protected:
    PassThroughTest()
    {
        // Level 1 stands on its second row: a first-row value showing up means the
        // current row was not read.
        tables[0].rowCount = 2;
        tables[0].columnCount = 3;
        tables[0].currentRow = 1;
        tables[0].rowTexts = level1Rows;
        tables[0].textRows = true;
        tables[1].rowCount = 1;
        tables[1].columnCount = 2;
        tables[1].currentRow = 0;
        tables[1].rowTexts = level2Rows;
        tables[1].textRows = true;
        options.resultTables = tables;
        options.resultTableCount = 2;
        options.reportVariables = reportVariables;
        options.reportVariableCount = 2;
        // A numeric control named by a value of level 1.
        page.controls[4] = {u"9", 2};
        page.controlNames[u"ab"] = 4;
    }

    CString Evaluate(const PassThroughCase& c, const ExpressionOptions& with)
    {
        const CString expression = Stored(c.expression);
        switch (c.evaluator) {
        case Evaluator::Text: return EvaluateExpression(page, expression, nullptr, 1, kEvaluateText, with);
        case Evaluator::Numeric: return EvaluateNumeric(page, expression, nullptr, 1, kEvaluateNumeric, with);
        case Evaluator::Condition:
            return EvaluateCondition(page, expression, nullptr, 1, with) ? CString(u"1") : CString(u"0");
        }
        return CString();
    }

    FakePage page;
    CString level1Rows[2] = {u"9\x05" u"0\x05" u"zz", u"4\x05" u"12.345\x05" u"ab"};
    CString level2Rows[1] = {u"Lv2\x05" u"0.5"};
    ResultTable tables[2];  // levels 1 and 2
    CString reportVariables[2] = {u"r0", u"7.26"};
    ExpressionOptions options;
};

TEST_F(PassThroughTest, TablesAndReportVariablesReachEveryNestedOperand)
{
    using enum Evaluator;
    const PassThroughCase cases[] = {
        // Text arguments, whole and cut, at the depth below the call.
        {Text, u"UPPERCASE(COL_EXPORT(1¤2023))", u"AB"},
        {Text, u"LOWERCASE(COL_EXPORT(2¤2021))", u"lv2"},
        {Text, u"COMPLETE(COL_EXPORT(1¤2023)¤201\"x\"¤2015)", u"abxxx"},
        {Text, u"UPPERCASE(RVAR(0))", u"R0"},
        // Numeric arguments.
        {Text, u"COMPLETE(\"\"¤201\"x\"¤201COL_EXPORT(1¤2021))", u"xxxx"},
        {Text, u"LEFT(\"abcdef\"¤201COL_EXPORT(1¤2021))", u"abcd"},
        {Text, u"ROUND(COL_EXPORT(1¤2022)¤2011)", u"12.3"},
        {Text, u"ROUND(RVAR(1)¤2011)", u"7.3"},
        {Text, u"LENGTH(COL_EXPORT(1¤2023))", u"2"},
        // Calls inside calls: each level one depth further down.
        {Text, u"UPPERCASE(LEFT(COL_EXPORT(1¤2033)¤2021))", u"A"},
        {Text, u"LEFT(UPPERCASE(COL_EXPORT(1¤2033))¤201LENGTH(RVAR(0)))", u"AB"},
        // Parenthesised operands: text, inside a call, numeric.
        {Text, u"(COL_EXPORT(1¤2023)¤102+¤102RVAR(0))", u"abr0"},
        {Text, u"UPPERCASE((COL_EXPORT(1¤2033)¤103+¤103RVAR(0)))", u"ABR0"},
        {Numeric, u"(COL_EXPORT(1¤2021)¤102*¤1022)", u"8"},
        {Numeric, u"COL_EXPORT(1¤2011)¤101+¤101ROUND(COL_EXPORT(1¤2022)¤2011)", u"16.3"},
        {Numeric, u"RVAR(1)¤101*¤101(COL_EXPORT(2¤2022)¤102+¤102COL_EXPORT(2¤2022))", u"7.26"},
        {Numeric, u"ROUND((RVAR(1)¤103+¤103COL_EXPORT(1¤2031))¤2011)", u"11.3"},
        // Comparison sides and parenthesised conditions.
        {Condition, u"COL_EXPORT(1¤2011)¤301>¤3013", u"1"},
        {Condition, u"LENGTH(COL_EXPORT(1¤2023))¤301=¤3012", u"1"},
        {Condition, u"RVAR(0)¤301=¤301\"r0\"", u"1"},
        {Condition, u"(UPPERCASE(COL_EXPORT(1¤2033))¤302=¤302\"AB\")", u"1"},
        {Condition, u"(ROUND(RVAR(1)¤2021)¤302=¤3027.3)", u"1"},
        {Condition, u"COL_EXPORT(1¤2013)¤301=¤301\"\"", u"0"},
        // A dynamic control name is read with the tables.
        {Text, u"DYN_CTRL(COL_EXPORT(1¤2023))", u"9"},
        {Text, u"UPPERCASE(DYN_CTRL(COL_EXPORT(1¤2033)))", u"9"},
    };
    for (const PassThroughCase& c : cases) {
        EXPECT_EQ(Evaluate(c, options), CString(c.expected)) << Stored(c.expression);
        EXPECT_TRUE(page.messages.empty()) << Stored(c.expression);
        page.messages.clear();
    }
}

TEST_F(PassThroughTest, WithoutTablesTheSameExpressionsReadEmptyValues)
{
    using enum Evaluator;
    const PassThroughCase cases[] = {
        {Text, u"UPPERCASE(COL_EXPORT(1¤2023))", u""},
        {Text, u"COMPLETE(\"\"¤201\"x\"¤201COL_EXPORT(1¤2021))", u""},
        {Text, u"(COL_EXPORT(1¤2023)¤102+¤102RVAR(0))", u""},
        {Numeric, u"(COL_EXPORT(1¤2021)¤102*¤1022)", u"0"},
        {Condition, u"LENGTH(COL_EXPORT(1¤2023))¤301=¤3010", u"1"},
    };
    for (const PassThroughCase& c : cases)
        EXPECT_EQ(Evaluate(c, ExpressionOptions()), CString(c.expected)) << Stored(c.expression);
}

TEST_F(PassThroughTest, ANumericTestOfADynamicControlReadsItsNameWithoutTables)
{
    // The left operand names the numeric control "ab" only through level 1. The value
    // is read with the tables ("9"), but whether the comparison is numeric is decided
    // on the name read without them, which names no control: "9" and "10" compare as
    // texts.
    const PassThroughCase lessAsText{Evaluator::Condition, u"DYN_CTRL(COL_EXPORT(1¤2023))¤301<¤30110", u"0"};
    EXPECT_EQ(Evaluate(lessAsText, options), CString(u"0"));
    // Named without the tables, the same control compares as a number.
    const PassThroughCase lessAsNumber{Evaluator::Condition, u"DYN_CTRL(\"ab\")¤301<¤30110", u"1"};
    EXPECT_EQ(Evaluate(lessAsNumber, options), CString(u"1"));
}

}  // namespace
