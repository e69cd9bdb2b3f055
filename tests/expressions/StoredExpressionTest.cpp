// The stored form: separators by class and depth, the line-break marker, and the part
// scan that every evaluator uses (trailing operators, empty texts).
#include "expressions/StoredExpression.h"

#include "FakePage.h"
#include "expressions/Conditions.h"
#include "expressions/NumericEvaluation.h"
#include "expressions/Operand.h"

#include "runtime/TextLimits.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <regex>

namespace {

TEST(StoredExpression, SeparatorsCarryClassAndTwoDigitDepth)
{
    const struct {
        int chainClass;
        int depth;
        const char16_t* expected;
    } cases[] = {
        {1, 1, u"\x11" u"101"}, {3, 9, u"\x11" u"309"},  {4, 10, u"\x11" u"410"},
        {2, 12, u"\x11" u"212"}, {1, 100, u"\x11" u"1100"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildSeparator(kExpressionMarker, c.chainClass, c.depth), CString(c.expected))
            << c.chainClass << " " << c.depth;
}

TEST(StoredExpression, ChainsSplitIntoOperandsAndOperators)
{
    const CString separator = BuildSeparator(kExpressionMarker, 1, 1);
    const struct {
        const char16_t* text;
        std::vector<CString> parts;
    } cases[] = {
        {u"", {u""}},
        {u"A", {u"A"}},
        {u"A¤101+¤101B", {u"A", u"+", u"B"}},
        {u"A¤101+", {u"A", u"+"}},
        {u"A¤101+¤101", {u"A", u"+", u""}},
        {u"¤101+¤101", {u"", u"+", u""}},
        // Separators of other depths and classes stay inside the operands.
        {u"(1¤102+¤1022)¤101*¤1013", {Stored(u"(1¤102+¤1022)"), u"*", u"3"}},
        {u"A¤301>¤301B", {Stored(u"A¤301>¤301B")}},
    };
    for (const auto& c : cases) {
        const std::vector<CString> parts = SplitChain(Stored(c.text), separator);
        ASSERT_EQ(parts.size(), c.parts.size()) << Stored(c.text);
        for (size_t index = 0; index < parts.size(); ++index)
            EXPECT_EQ(parts[index], Stored(c.parts[index].GetString())) << Stored(c.text) << " part " << index;
    }
}

TEST(StoredExpression, LineBreakMarkersAreDeletedWhole)
{
    EXPECT_EQ(RemoveLineBreakMarkers(CString(u"A\x11\r\n\x11" u"B")), CString(u"AB"));
    EXPECT_EQ(RemoveLineBreakMarkers(CString(u"A\r\nB")), CString(u"A\r\nB"));
    EXPECT_EQ(RemoveLineBreakMarkers(CString(u"A\x11\r\nB")), CString(u"A\x11\r\nB"));
}

TEST(StoredExpression, TruthIsTheIntegerReading)
{
    const struct {
        const char16_t* value;
        bool truth;
    } cases[] = {{u"1", true}, {u"7", true},    {u"-1", true},  {u"0", false},
                 {u"", false}, {u"abc", false}, {u"0.9", false}, {u" 2", true}};
    for (const auto& c : cases)
        EXPECT_EQ(IsTrueValue(c.value), c.truth) << CString(c.value);
}

// Malformed texts never fail: whatever reaches an evaluator gives some text, a numeric
// evaluation at the command's depth still a number (or the division's marker), and the
// same text evaluates alike every time (nothing is left over from the evaluation before).
TEST(StoredExpression, MalformedTextsAreEvaluatedWithoutFailing)
{
    const std::regex number(R"(-?[0-9]+(\.[0-9]+)?([eE][-+]?[0-9]+)?)");
    const char16_t* texts[] = {
        u"¤",         u"¤¤¤¤",           u"¤101",         u"¤101+",     u"(",         u")",
        u"((((",      u"TVAR(",          u"DYN_VAR(",     u"DYN_CTRL(¤", u"FIELD(",    u"COL_EXPORT(",
        u"\"",        u"¤401AND¤401",    u"¤301>",        u"(¤102+¤102", u"RVAR(-5)",  u"VAR(-1)",
        u"LVAR(99999999999)", u"¤1",     u"¤10",          u"x¤101",      u"¤\r\n¤",    u"ARGS(",
    };
    FakePage page;
    for (const char16_t* text : texts) {
        const CString stored = Stored(text);
        for (int type = 1; type <= 3; ++type) {
            const CString value = EvaluateExpression(page, stored, page.Context(), 1, type);
            EXPECT_EQ(EvaluateExpression(page, stored, page.Context(), 1, type), value) << CString(text);
            const CString numeric = EvaluateNumeric(page, stored, page.Context(), 1, type);
            EXPECT_TRUE(numeric == CString(kDivisionByZeroResult) || std::regex_match(numeric.ToUtf8(), number))
                << CString(text) << " gave " << numeric;
        }
        const bool truth = EvaluateCondition(page, stored, nullptr, 1);
        EXPECT_EQ(EvaluateCondition(page, stored, nullptr, 1), truth) << CString(text);
        const CString comparison = EvaluateComparison(page, stored, nullptr, 1);
        EXPECT_EQ(EvaluateComparison(page, stored, nullptr, 1), comparison) << CString(text);
        const bool numericOperand = IsNumericOperand(page, stored, nullptr, 1);
        EXPECT_EQ(IsNumericOperand(page, stored, nullptr, 1), numericOperand) << CString(text);
        const CString operand = EvaluateOperand(page, stored, nullptr, 1, 1, {});
        EXPECT_EQ(EvaluateOperand(page, stored, nullptr, 1, 1, {}), operand) << CString(text);
    }
}

CString Nested(int levels, const CString& core)
{
    return CString(u'(', levels) + core + CString(u')', levels);
}

TEST(StoredExpression, DesignedNestingIsEvaluatedAtEveryLevel)
{
    FakePage page;
    EXPECT_EQ(EvaluateExpression(page, Nested(50, u"\"x\""), nullptr, 1, kEvaluateText), CString(u"x"));
    EXPECT_EQ(EvaluateNumeric(page, Nested(50, u"7"), nullptr, 1, kEvaluateNumeric), CString(u"7"));
    EXPECT_TRUE(EvaluateCondition(page, Nested(50, u"1"), nullptr, 1));
    EXPECT_TRUE(IsNumericOperand(page, Nested(50, u"7"), nullptr, 1));
}

// Regression: a text of twenty thousand nested parentheses recursed once per level and
// exhausted the stack; levels beyond the limit give the empty text.
TEST(StoredExpression, RunawayNestingStopsAtTheDepthLimit)
{
    FakePage page;
    const CString text = Nested(20000, u"1");
    EXPECT_EQ(EvaluateExpression(page, text, nullptr, 1, kEvaluateText), CString());
    EXPECT_EQ(EvaluateNumeric(page, text, nullptr, 1, kEvaluateNumeric), CString(u"0"));
    EXPECT_FALSE(EvaluateCondition(page, text, nullptr, 1));
    EXPECT_FALSE(IsNumericOperand(page, text, nullptr, 1));
    EXPECT_TRUE(page.messages.empty());
}

}  // namespace

namespace {

// `levels` parentheses around a quoted text, the separators inside unused: the text sits
// at depth levels + 1.
CString Nested(int levels)
{
    return CString(std::u16string(static_cast<size_t>(levels), u'(')) + u"\"x\"" +
           CString(std::u16string(static_cast<size_t>(levels), u')'));
}

TEST(StoredExpression, NestingPastTheBoundIsARefusalTheActionRecords)
{
    FakePage page;
    TakeValueRefusal();
    EXPECT_EQ(EvaluateExpression(page, Nested(kMaxExpressionDepth - 1), nullptr, 1, kEvaluateText), u"x");
    EXPECT_FALSE(TakeValueRefusal());

    // One level more: no value from any evaluator. Inside an action's command the refusal
    // unwinds from each of them, naming the nesting.
    const CString deep = Nested(kMaxExpressionDepth);
    const CString inText = u"\"a\"" + CString(u'\x11') + u"101+" + CString(u'\x11') + u"101" + deep;
    const CString inCondition = deep + CString(u'\x11') + u"301=" + CString(u'\x11') + u"301\"x\"";
    const std::function<void()> evaluations[] = {
        [&] { EvaluateExpression(page, inText, nullptr, 1, kEvaluateText); },
        [&] { EvaluateNumeric(page, deep, nullptr, 1, kEvaluateNumeric); },
        [&] { EvaluateCondition(page, inCondition, nullptr, 1); },
    };
    for (const std::function<void()>& evaluate : evaluations) {
        const CommandFrame command;
        try {
            evaluate();
            ADD_FAILURE() << "no refusal";
        } catch (const ValueRefused& refused) {
            EXPECT_EQ(refused.Refusal().code, kExpressionTooDeepError);
            EXPECT_EQ(CString(refused.Refusal().location), u"1.9993");
        }
        EXPECT_TRUE(TakeValueRefusal());
    }

    // Outside commands (a window drawing its caption): the empty value, and no note left
    // behind for an action that did not ask for it.
    EXPECT_EQ(EvaluateExpression(page, inText, nullptr, 1, kEvaluateText), u"");
    EXPECT_EQ(EvaluateNumeric(page, deep, nullptr, 1, kEvaluateNumeric), u"0");
    EXPECT_FALSE(EvaluateCondition(page, inCondition, nullptr, 1));
    EXPECT_FALSE(TakeValueRefusal());
}

}  // namespace
