// Comparisons and conditions: numbers or texts by the left operand (type flags, input
// types, the name tables), comparison chains, the AND/OR chain reduced from left to
// right with both sides always evaluated, unknown operators and the empty condition.
#include "expressions/Conditions.h"

#include "FakePage.h"

#include <gtest/gtest.h>

namespace {

// Feeds stored expression texts to IsNumericOperand, EvaluateComparison and EvaluateCondition and
// checks both the result and the messages left on the page. Each test starts with a newly filled
// FakePage, and messages pile up on it until the test ends. In the texts, "¤" becomes the marker,
// followed by a kind digit (1 arithmetic, 3 comparison, 4 AND/OR) and a depth of two digits, so
// "¤3015" is a comparison marker of depth 1 followed by the operand 5. A condition is split by its
// AND/OR markers first, then by comparisons, then by arithmetic.
class ConditionsTest : public ::testing::Test {
protected:
    ConditionsTest()
    {
        // Variables 1 and 2 hold the same text and differ in the flag alone, so a different result
        // can come from nothing but the flag: 10 > 5 holds for numbers, "10" > "5" fails for
        // texts.
        page.SetGlobal(1, u"10", kVariableNumber);
        page.SetGlobal(2, u"10", kVariableText);
        page.SetRun(0, u"Y", kVariableText);
        page.SetRun(1, u"9", kVariableNumber);
        page.SetLocal(1, u"3", kVariableNumber);
        page.SetLocal(2, u"3", kVariableText);
        // Both controls hold "12"; input type 2 makes the first numeric, input type 1 makes the
        // second text.
        page.controls[7] = {u"12", 2};
        page.controls[8] = {u"12", 1};
        // The names lead to the entries above, so DYN_CTRL, DYN_VAR and DYN_LVAR must agree with
        // the numbered forms. A name left out of these maps is looked up as -1.
        page.controlNames[u"Qty"] = 7;
        page.controlNames[u"Name"] = 8;
        page.globalNames[u"COUNT"] = 1;
        page.globalNames[u"LABEL"] = 2;
        page.localNames[u"N"] = 1;
    }

    CString Compare(const char16_t* expression)
    {
        // Depth 1 means that markers ending in 01 are cut here; those ending in 02 stay inside
        // their operand.
        return EvaluateComparison(page, Stored(expression), page.Context(), 1);
    }
    bool Condition(const char16_t* expression)
    {
        return EvaluateCondition(page, Stored(expression), page.Context(), 1);
    }

    FakePage page;
};

TEST_F(ConditionsTest, TheLeftOperandChoosesNumbersOrTexts)
{
    // Case and exact spelling matter differently here: "popup" and "tvar(1)" are recognised in
    // lower case, yet "ERRORMSG(" no longer matches the text variable ERRORMSG and counts as a
    // number, as does any bare word such as HELLO. An entry that cannot be found, such as CTRL(9),
    // counts as text.
    const struct {
        const char16_t* operand;
        bool numeric;
    } cases[] = {
        {u"\"5\"", false},         {u"5", true},                {u"", true},
        {u"-1.5", true},           {u"TVAR(0)", false},         {u"TVAR(1)", true},
        {u"tvar(1)¤101+¤1011", true}, {u"TVAR(100)", false},    {u"TVAR(1", false},  // no ")": index 0, flagged text
        {u"CTRL(7)", true},        {u"CTRL(8)", false},         {u"CTRL(9)", false},
        {u"DYN_CTRL(\"Qty\")", true}, {u"DYN_CTRL(\"Qty\")¤101+¤1011", true},
        {u"DYN_CTRL(\"Name\")", false}, {u"DYN_CTRL(\"None\")", false},
        {u"VAR(1)", true},         {u"VAR(2)", false},          {u"VAR(1000)", false},
        {u"DYN_VAR(\"COUNT\")", true}, {u"DYN_VAR(\"LABEL\")", false}, {u"DYN_VAR(\"NONE\")", false},
        {u"LVAR(1)", true},        {u"LVAR(2)", false},         {u"DYN_LVAR(\"N\")", true},
        {u"DYN_LVAR(\"NONE\")", false}, {u"RVAR(0)", false},
        {u"(VAR(1))", true},       {u"(VAR(2))", false},        {u"(\"x\")", false},
        {u"ERRORCODE", true},      {u"popup", true},            {u"ERRORMSG", false},
        {u"CommandLine", false},   {u"ERRORMSG(", true},        {u"LEFT(\"abc\"¤2011)", false},
        {u"datesys()", false},     {u"DATESYS", true},          {u"ROUND(1.5)", true},
        {u"JULIAN(1)", true},      {u"HELLO", true},            {u"Q_SIMULATOR", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsNumericOperand(page, Stored(c.operand), page.Context(), 1), c.numeric) << Stored(c.operand);
    EXPECT_FALSE(IsNumericOperand(page, CString(u"TVAR(1)"), nullptr, 1));  // no context: text
    // Asking for the type reports nothing, even for a missing name such as "NONE"; evaluating a
    // missing name does leave a message.
    EXPECT_TRUE(page.messages.empty());
}

TEST_F(ConditionsTest, ComparisonsOfNumbersAndTexts)
{
    // Chains run from left to right on the result so far: 1 < 2 gives "1", and "1" = 1 gives "1"
    // again. In VAR(1) + 5 = 15 the left side is worked out first, 10 + 5, before the comparison
    // is made.
    const struct {
        const char16_t* expression;
        const char16_t* expected;
    } cases[] = {
        {u"VAR(1)¤301>¤3015", u"1"},             // flagged numeric: 10 > 5
        {u"VAR(2)¤301>¤3015", u"0"},             // flagged text: "10" < "5"
        {u"\"10\"¤301>¤3015", u"0"},             // a quoted left operand compares texts
        {u"10¤301>¤301\"5\"", u"1"},             // a number on the left compares numbers
        {u"HELLO¤301=¤301WORLD", u"1"},          // both read 0
        {u"\"abc\"¤301<¤301\"abd\"", u"1"},
        {u"\"ABC\"¤301=¤301\"abc\"", u"0"},
        {u"\"ab\"¤301<¤301\"abc\"", u"1"},
        {u"\"b\"¤301>=¤301\"abc\"", u"1"},
        {u"\"a\"¤301<>¤301\"a\"", u"0"},
        {u"1¤301=¤3011.0", u"1"},
        {u"2¤301<=¤3012", u"1"},
        {u"2¤301<>¤3013", u"1"},
        {u"CTRL(7)¤301>¤3019", u"1"},            // numeric control: 12 > 9
        {u"CTRL(8)¤301>¤3019", u"0"},            // text control: "12" < "9"
        {u"TVAR(0)¤301=¤301\"Y\"", u"1"},
        {u"VAR(1)¤101+¤1015¤301=¤30115", u"1"},  // sides are arithmetic chains
        {u"\"a\"¤101+¤101\"b\"¤301=¤301\"ab\"", u"1"},
        {u"3¤301>¤3012¤301>¤3011", u"0"},        // "1" > 1 is false
        {u"1¤301<¤3012¤301=¤3011", u"1"},
        {u"", u""},
        {u"\"abc\"", u"abc"},                    // a lone operand gives its value
        {u"7", u"7"},
        {u"1¤101+¤1012", u"3"},
        {u"1¤301=¤301", u"0"},                   // missing right side: empty, reads 0
    };
    for (const auto& c : cases)
        EXPECT_EQ(Compare(c.expression), Stored(c.expected)) << Stored(c.expression);
    EXPECT_TRUE(page.messages.empty());
}

TEST_F(ConditionsTest, UnknownComparisonOperatorsAreReportedAndIgnored)
{
    // The unknown operator and its right side drop out, so the left value 1 is the result.
    EXPECT_EQ(Compare(u"1¤301=>¤3012"), CString(u"1"));
    // The chain goes on after the unknown operator: 5 stays as the running value, and 5 < 9 gives
    // "1".
    EXPECT_EQ(Compare(u"5¤301==¤3015¤301<¤3019"), CString(u"1"));
    // Stops the test when the count is wrong, since the checks below index both messages.
    ASSERT_EQ(page.messages.size(), 2u);
    EXPECT_EQ(page.messages[0],
              CString(u"Invalid boolean operation detected (=>)!\r\nPlease contact your software vendor to solve this "
                      u"problem."));
    EXPECT_EQ(page.messages[1],
              CString(u"Invalid boolean operation detected (==)!\r\nPlease contact your software vendor to solve this "
                      u"problem."));
}

TEST_F(ConditionsTest, LogicalChainsReduceFromLeftToRight)
{
    // 0.9 is false although it is not zero, and -1 is true. Read from left to right, 1 OR 1 AND 0
    // is 1 AND 0, false; with AND first it would be 1 OR 0, true. A real exclusive or would make 1
    // XOR 1 false, so that row shows the operator being ignored.
    const struct {
        const char16_t* expression;
        bool truth;
    } cases[] = {
        {u"", false},
        {u"0.9", false},
        {u"-1", true},
        {u"abc", false},
        {u"1¤401AND¤4010", false},
        {u"0¤401OR¤4012", true},
        {u"1¤401and¤4011", true},
        {u"0¤401Or¤4011", true},
        {u"1¤401XOR¤4011", true},               // unknown: the running value stays
        {u"0¤401XOR¤4011", false},
        {u"1¤401OR¤4011¤401AND¤4010", false},   // (1 OR 1) AND 0, no precedence
        {u"0¤401AND¤4010¤401OR¤4011", true},
        {u"VAR(1)¤301>¤3015¤401AND¤401TVAR(0)¤301=¤301\"Y\"", true},
        {u"VAR(2)¤301>¤3015¤401OR¤401TVAR(0)¤301=¤301\"N\"", false},
        {u"(VAR(1)¤302>¤3025)", true},          // a whole condition in parentheses
        {u"(VAR(2)¤302>¤3025)", false},
        {u"(1¤402OR¤4020)¤401AND¤401(0¤402OR¤4021)", true},
        {u"1¤401AND¤401¤\r\n¤0", false},         // the line-break marker is deleted first
        {u"1¤401AND¤401", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Condition(c.expression), c.truth) << Stored(c.expression);
    // The XOR rows leave no message either, unlike an unknown comparison operator.
    EXPECT_TRUE(page.messages.empty());
}

TEST_F(ConditionsTest, BothSidesAreAlwaysEvaluated)
{
    // The left 0 already settles the AND, so the message about the missing name can only come from
    // evaluating the right side.
    EXPECT_FALSE(Condition(u"0¤401AND¤401DYN_VAR(\"MISSING\")"));
    // The "/" carries a comparison marker, so it is an unknown comparison operator and not a
    // division; its message shows that the right side of a settled OR was read.
    EXPECT_TRUE(Condition(u"1¤401OR¤4011¤301/¤3010"));
    ASSERT_EQ(page.messages.size(), 2u);
    EXPECT_NE(page.messages[0].Find(u"\"MISSING\""), -1);
    EXPECT_EQ(page.messages[1], CString(u"Invalid boolean operation detected (/)!\r\nPlease contact your software "
                                        u"vendor to solve this problem."));
}

TEST_F(ConditionsTest, DivisionByZeroInAComparisonReadsAsZero)
{
    // Here "/" has an arithmetic marker. The failed division gives 0, and 0 = 0 makes the
    // comparison "1".
    EXPECT_EQ(Compare(u"1¤101/¤1010¤301=¤3010"), CString(u"1"));
    EXPECT_EQ(page.messages.size(), 1u);
}

// Conditions are cut once and kept by their text: a kept condition must read the
// variables of each evaluation, and the same text at another depth must be cut there.
TEST_F(ConditionsTest, AKeptConditionReadsItsVariablesAnew)
{
    // The same text object serves all three evaluations, so only the page changes between them. At
    // first 10 < 12 and 3 = 3 both hold.
    const CString loop = Stored(u"VAR(1)¤301<¤30112¤401AND¤401LVAR(1)¤301=¤3013");
    EXPECT_TRUE(EvaluateCondition(page, loop, page.Context(), 1));
    page.SetGlobal(1, u"12", kVariableNumber);
    EXPECT_FALSE(EvaluateCondition(page, loop, page.Context(), 1));
    // As numbers 9 < 12 would be true, so the false result shows that the flag is read anew as
    // well as the value.
    page.SetGlobal(1, u"9", kVariableText);  // compared as texts now: "9" > "12"
    EXPECT_FALSE(EvaluateCondition(page, loop, page.Context(), 1));

    const CString deeper = Stored(u"1¤402AND¤4020");
    EXPECT_FALSE(EvaluateCondition(page, deeper, page.Context(), 2));
    EXPECT_TRUE(EvaluateCondition(page, deeper, page.Context(), 1));  // one operand there, read as 1
    // Back at depth 2 after the uncut reading at depth 1, which must not have replaced the pieces
    // cut for this depth.
    EXPECT_FALSE(EvaluateCondition(page, deeper, page.Context(), 2));
    EXPECT_TRUE(page.messages.empty());
}

}  // namespace
