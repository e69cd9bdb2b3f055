// The expression front end: concatenation of the operands of its own depth, the empty
// and marker-free texts, unknown operators, trailing operators and line-break markers.
#include "expressions/EvaluateExpression.h"

#include "FakePage.h"

#include <gtest/gtest.h>

namespace {

// Runs expressions through EvaluateExpression in text mode and checks the joined text and the
// reported messages. The text is cut at the markers of the depth passed in, "+" joins the operand
// values, and another operator is reported and its operand dropped. Parentheses open the next
// depth, whose own markers are cut when that operand is evaluated. Messages go to the page's
// ShowMessage, which FakePage records and the plain environment passes to the process-wide
// handler.
TEST(EvaluateExpression, ConcatenatesOperandsAsTheyAre)
{
    // "+" joins here even between digits, so 1 and 2 give "12" and not 3. The depth is written
    // with at least two digits after the kind digit: 1 gives "¤101", 10 gives "¤110" and 100 gives
    // "¤1100".
    const struct {
        const char16_t* expression;
        int depth;
        const char16_t* expected;
    } cases[] = {
        {u"", 1, u""},
        {u"\"A\"¤101+¤101\"B\"", 1, u"AB"},
        {u"1¤101+¤1012", 1, u"12"},
        {u"\" a \"¤101+¤101\" b \"", 1, u" a  b "},
        {u"007", 1, u"007"},                           // a lone operand is not normalised
        {u"VAR(1)¤101+¤101\"-\"¤101+¤101TVAR(0)", 1, u"ten-Y"},
        {u"A¤101+", 1, u"A"},                          // the missing operand is empty
        {u"A¤101+¤101", 1, u"A"},
        {u"A¤101+¤101B", 2, u"A¤101+¤101B"},           // not its depth: one operand, kept whole
        {u"A¤110+¤110B", 10, u"AB"},
        {u"A¤112+¤112B", 12, u"AB"},
        {u"A¤1100+¤1100B", 100, u"AB"},                // depth 100: marker and "1100"
        {u"A¤\r\n¤B", 1, u"AB"},                       // the line-break marker is deleted
        {u"A\r\nB", 1, u"A\r\nB"},                     // a plain line break stays
        {u"(\"x\"¤102+¤102\"y\")¤101+¤101\"z\"", 1, u"xyz"},
        {u"(1¤102+¤1022)¤101+¤1013", 1, u"123"},
    };
    for (const auto& c : cases) {
        // A new page for each row, so the check for messages speaks of this row alone.
        FakePage page;
        page.SetGlobal(1, u"ten", 1);
        page.SetRun(0, u"Y", 1);
        // The expected text goes through Stored too, because the row of another depth keeps its
        // markers in the result.
        EXPECT_EQ(EvaluateExpression(page, Stored(c.expression), page.Context(), c.depth, kEvaluateText),
                  Stored(c.expected))
            << Stored(c.expression) << " depth " << c.depth;
        EXPECT_TRUE(page.messages.empty()) << Stored(c.expression);
    }
}

TEST(EvaluateExpression, OtherOperatorsAreReportedAndTheirOperandSkipped)
{
    // In the second row the parentheses first give "12", then "*" is reported and the 3 is
    // dropped. " +" with a space is not the same operator as "+". The last row would leave a
    // second message if the missing variable were evaluated.
    const struct {
        const char16_t* expression;
        const char16_t* expected;
        // The operators expected in the messages, in the order in which they stand in the
        // expression.
        std::vector<CString> operators;
    } cases[] = {
        {u"A¤101-¤101B¤101+¤101C", u"AC", {u"-"}},
        {u"(1¤102+¤1022)¤101*¤1013", u"12", {u"*"}},
        {u"A¤101 +¤101B¤101&¤101C", u"A", {u" +", u"&"}},
        {u"A¤101-¤101DYN_VAR(\"MISSING\")", u"A", {u"-"}},  // the skipped operand is not evaluated
    };
    for (const auto& c : cases) {
        FakePage page;
        // A null context is enough, as none of these rows reads a run variable.
        EXPECT_EQ(EvaluateExpression(page, Stored(c.expression), nullptr, 1, kEvaluateText), CString(c.expected));
        // The loop below indexes the messages by this count, so a mismatch must end the test
        // first.
        ASSERT_EQ(page.messages.size(), c.operators.size()) << Stored(c.expression);
        for (size_t index = 0; index < c.operators.size(); ++index)
            EXPECT_EQ(page.messages[index], CString(u"Invalid string operation detected (") + c.operators[index] +
                                                u")!\r\nPlease contact your software vendor to solve this problem.");
    }
}

TEST(EvaluateExpression, MessagesGoToTheProcessHandlerByDefault)
{
    // Declared before the handler is set, because the handler keeps a reference to it and must be
    // removed while it still exists.
    std::vector<CString> shown;
    SetExpressionMessageHandler([&shown](const CString& text) { shown.push_back(text); });
    // The plain environment is used because FakePage would keep the message for itself.
    ExpressionEnvironment page;
    EXPECT_EQ(EvaluateExpression(page, Stored(u"A¤101-¤101B"), nullptr, 1, kEvaluateText), CString(u"A"));
    SetExpressionMessageHandler(nullptr);
    // With no handler the result is still "A", and the count below shows that this second message
    // was not recorded.
    EXPECT_EQ(EvaluateExpression(page, Stored(u"A¤101-¤101B"), nullptr, 1, kEvaluateText), CString(u"A"));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0],
              CString(u"Invalid string operation detected (-)!\r\nPlease contact your software vendor to solve this "
                      u"problem."));
}

}  // namespace
