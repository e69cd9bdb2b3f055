// The operand evaluator: quoted texts, numbers, variable and control references with
// their index rules, dynamic names and their messages, report variables, parenthesised
// operands by type, system variables, FIELD(, COL_EXPORT(, function calls and plain text.
#include "expressions/Operand.h"

#include "FakePage.h"

#include "expressions/Conditions.h"
#include "foundation/SystemHelpers.h"

#include <memory>

#include <gtest/gtest.h>

namespace {

// Both texts are written with "¤" for the marker. ExpectAll runs the two of them through Stored,
// so an expected text may hold markers as well.
struct OperandCase {
    const char16_t* operand;
    const char16_t* expected;
};

// The test framework builds a new fixture for each test, so a changed page or a reported message
// does not carry over into the next one.
class OperandTest : public ::testing::Test {
protected:
    OperandTest()
    {
        // Slot 0 is where an unreadable index lands and slot 99 is the last one TVAR( accepts.
        // Each value spells its own index, so a read of the wrong slot shows in the failure text.
        page.SetRun(0, u"run0", 1);
        page.SetRun(3, u"run3", 1);
        page.SetRun(99, u"run99", 1);
        page.SetGlobal(0, u"global0", 1);
        page.SetGlobal(5, u"global5", 0);
        page.SetGlobal(999, u"global999", 1);
        page.SetLocal(0, u"local0", 1);
        page.SetLocal(2, u"local2", 1);
        // Control 0 exists so that CTRL(x), whose index reads as 0, gives "zero" and can be told
        // from the empty text of a missing control such as 8.
        page.controls[7] = {u"seven", 1};
        page.controls[0] = {u"zero", 1};
        // The names lead to slots that are also read by index: "Qty" to control 7, "COUNT" to
        // global 5, "TOTAL" to local 2. A dynamic reference must therefore give the same text as
        // the plain one.
        page.controlNames[u"Qty"] = 7;
        page.globalNames[u"COUNT"] = 5;
        page.localNames[u"TOTAL"] = 2;
        page.systemVariables[u"ERRORCODE"] = u"-5";
    }

    CString Evaluate(const char16_t* operand) { return Evaluate(operand, page.Context()); }
    // The depth is fixed at 1. A function's arguments are therefore cut at "¤201", while operators
    // within parentheses or arguments carry depth 2, as in "¤102".
    CString Evaluate(const char16_t* operand, ExecutionContext* context, int type = kEvaluateText,
                     const ExpressionOptions& options = {})
    {
        return EvaluateOperand(page, Stored(operand), context, 1, type, options);
    }

    void ExpectAll(std::initializer_list<OperandCase> cases)
    {
        for (const OperandCase& c : cases)
            EXPECT_EQ(Evaluate(c.operand), Stored(c.expected)) << Stored(c.operand);
        // Checked once for the whole list, so an operand that is expected to report a message
        // cannot be listed here.
        EXPECT_TRUE(page.messages.empty());
    }

    FakePage page;
};

TEST_F(OperandTest, QuotedTextsDropTheirFirstAndLastCharacter)
{
    // The two characters go by position, without a look at what they are: a text with no closing
    // quote loses its last letter, so "abc gives ab. Inner quotes stay single, and a reference
    // within quotes is not read.
    ExpectAll({
        {u"\"abc\"", u"abc"},
        {u"\"a\"b\"", u"a\"b"},
        {u"\"\"", u""},
        {u"\"", u""},
        {u"\"abc", u"ab"},
        {u"\"VAR(1)\"", u"VAR(1)"},
    });
}

TEST_F(OperandTest, NumbersStandAsTheyAre)
{
    // Nothing is computed or normalised: 007 keeps its zeros, and 1-2 is no subtraction because
    // its minus has no markers around it.
    ExpectAll({{u"12.50", u"12.50"}, {u"-", u"-"}, {u"007", u"007"}, {u"1-2", u"1-2"}, {u".", u"."}, {u"", u""}});
}

TEST_F(OperandTest, PlainReferencesReadTheirTables)
{
    // Two rules meet here. An index that is no number counts as 0 and reads the first slot, while
    // a number outside the table, negative ones included, gives an empty text. Neither reports a
    // message.
    ExpectAll({
        {u"TVAR(3)", u"run3"},
        {u"tvar(3)", u"run3"},          // names in any letter case
        {u"TVAR(3", u"run0"},           // no closing parenthesis: index 0
        {u"TVAR(99)", u"run99"},
        {u"TVAR(100)", u""},            // outside the table
        {u"TVAR(-1)", u""},
        {u"VAR(5)", u"global5"},
        {u"VAR(abc)", u"global0"},
        {u"VAR(999)", u"global999"},
        {u"VAR(1000)", u""},
        {u"LVAR(2)", u"local2"},
        {u"LVAR(100)", u""},
        {u"CTRL(7)", u"seven"},
        {u"CTRL(8)", u""},              // no such control
        {u"CTRL(x)", u"zero"},
    });
}

TEST_F(OperandTest, RunVariablesNeedAContext)
{
    // Run variables belong to the context, so a null context leaves TVAR( nothing to read. VAR(
    // then falls back to the page's own table.
    EXPECT_EQ(Evaluate(u"TVAR(3)", nullptr), CString());
    EXPECT_EQ(Evaluate(u"VAR(5)", nullptr), CString(u"global5"));
}

TEST_F(OperandTest, GlobalVariablesComeFromTheContextsProjectTable)
{
    auto linked = std::make_shared<VariableTable>(kGlobalVariableCount);
    linked->Set(5, u"linked5", true, kVariableNumber);
    ExecutionContext linkedRun(u"SALES.", linked);
    EXPECT_EQ(Evaluate(u"VAR(5)", &linkedRun), CString(u"linked5"));
    // The name is looked up on the page, where COUNT is 5, but the value at index 5 comes from the
    // context's table.
    EXPECT_EQ(Evaluate(u"DYN_VAR(\"COUNT\")", &linkedRun), CString(u"linked5"));
    EXPECT_EQ(Evaluate(u"VAR(5)"), CString(u"global5"));  // a context without a table
    EXPECT_TRUE(IsNumericOperand(page, CString(u"VAR(5)"), &linkedRun, 1));
    // The page's global 5 is still flagged numeric, so the change to false shows that the type is
    // read from the linked table too. The flag decides, not the content: "linked5" counted as
    // numeric before.
    linked->Set(5, u"linked5", true, kVariableText);
    EXPECT_FALSE(IsNumericOperand(page, CString(u"VAR(5)"), &linkedRun, 1));
}

TEST_F(OperandTest, DynamicNamesAreEvaluatedOneLevelDeeper)
{
    // The name is an expression of its own at depth 2: "CO" and "UNT" are joined to COUNT first,
    // and only then is the index looked up.
    ExpectAll({
        {u"DYN_CTRL(\"Qty\")", u"seven"},
        {u"DYN_VAR(\"COUNT\")", u"global5"},
        {u"DYN_VAR(\"CO\"¤102+¤102\"UNT\")", u"global5"},
        {u"dyn_lvar(\"TOTAL\")", u"local2"},
    });
}

TEST_F(OperandTest, MissingDynamicNamesAreReportedOnce)
{
    const struct {
        const char16_t* operand;
        const char16_t* message;
    } cases[] = {
        {u"DYN_CTRL(\"Price\")", u"Trying to dynamically access control with name \"Price\", but no control with "
                                 u"that name was found!\r\nPlease contact your software vendor to solve this problem."},
        {u"DYN_VAR(\"Price\")", u"Trying to dynamically access variable with name \"Price\", but no variable with "
                                u"that name was found!\r\nPlease contact your software vendor to solve this problem."},
        {u"DYN_LVAR(\"Price\")",
         u"Trying to dynamically access local variable with name \"Price\", but no local variable with that name was "
         u"found!\r\nPlease contact your software vendor to solve this problem."},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so that the count of one below belongs to this operand alone.
        page.messages.clear();
        EXPECT_EQ(Evaluate(c.operand), CString()) << CString(c.operand);
        // A fatal check, since the next line reads the first message and must not run on an empty
        // list.
        ASSERT_EQ(page.messages.size(), 1u) << CString(c.operand);
        EXPECT_EQ(page.messages[0], CString(c.message));
    }
}

TEST_F(OperandTest, ReportVariablesWithinTheirCount)
{
    const CString report[] = {u"r0", u"r1"};
    ExpressionOptions options;
    // The options refer to the caller's array, which has to outlive the evaluations that use them.
    options.reportVariables = report;
    options.reportVariableCount = 2;
    EXPECT_EQ(Evaluate(u"RVAR(1)", nullptr, kEvaluateText, options), CString(u"r1"));
    // Indexes start at 0, so with a count of 2 the index 2 is already one past the end and gives
    // an empty text.
    EXPECT_EQ(Evaluate(u"RVAR(2)", nullptr, kEvaluateText, options), CString());
    EXPECT_EQ(Evaluate(u"RVAR(-1)", nullptr, kEvaluateText, options), CString());
    EXPECT_EQ(Evaluate(u"RVAR(0)"), CString());
}

TEST_F(OperandTest, ParenthesesFollowTheEvaluationType)
{
    // The type picks the evaluator for the inner text: 1+2 is joined to 12 as text and summed to 3
    // as a number. A comparison read as text is not split at its markers, so they remain in the
    // result.
    const struct {
        const char16_t* operand;
        int type;
        const char16_t* expected;
    } cases[] = {
        {u"(\"a\"¤102+¤102\"b\")", kEvaluateText, u"ab"},
        {u"(1¤102+¤1022)", kEvaluateText, u"12"},
        {u"(1¤102+¤1022)", kEvaluateNumeric, u"3"},
        {u"(1.50)", kEvaluateNumeric, u"1.50"},          // deeper levels are not normalised
        {u"(1¤302<¤3022)", kEvaluateCondition, u"1"},
        {u"(2¤302<¤3021)", kEvaluateCondition, u"0"},
        {u"(1¤302<¤3022)", kEvaluateText, u"1¤302<¤3022"},
        {u"(1¤102+¤1022", kEvaluateNumeric, u"0"},       // no closing parenthesis: empty inner text
        {u"(", kEvaluateText, u""},
        {u"()", kEvaluateCondition, u"0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Evaluate(c.operand, page.Context(), c.type), Stored(c.expected))
            << Stored(c.operand) << " type " << c.type;
}

TEST_F(OperandTest, SystemVariablesMatchTheWholeHead)
{
    // The whole operand has to equal the name apart from letter case. Text that matches nothing is
    // returned unchanged and without a message, so a misspelt name shows up as itself.
    ExpectAll({
        {u"ERRORCODE", u"-5"},
        {u"errorcode", u"-5"},
        {u"ERRORCODE ", u"ERRORCODE "},   // a blank makes it another name
        {u"PI()", u"PI()"},               // holds "(": no system variable, no function
        {u"HELLO", u"HELLO"},
        {u"Hello World", u"Hello World"}, // unknown text stays as written
    });
}

TEST_F(OperandTest, FieldNamesTheColumnAndExtendsTheStatement)
{
    CString sql(u"SELECT * FROM A");
    ExpressionOptions options;
    // With a statement to extend, FIELD( also asks the page to add the table. The prefix goes in
    // front as it is, outside the quotes.
    options.sqlText = &sql;
    options.tablePrefix = u"Main.";
    EXPECT_EQ(Evaluate(u"FIELD(ITEMS¤201CODE)", nullptr, kEvaluateText, options), CString(u"Main.\"ITEMS\".\"CODE\""));
    options.quoteNames = false;
    EXPECT_EQ(Evaluate(u"field(ITEMS¤201CODE)", nullptr, kEvaluateText, options), CString(u"Main.ITEMS.CODE"));
    // ITEMS is there twice because each evaluation asks for its table again, even when the same
    // one was added before.
    EXPECT_EQ(page.tablesAdded, (std::vector<CString>{u"ITEMS", u"ITEMS"}));
    // Arguments are taken literally: no evaluation of "VAR(5)".
    options.sqlText = nullptr;
    EXPECT_EQ(Evaluate(u"FIELD(VAR(5)¤201X)", nullptr, kEvaluateText, options), CString(u"Main.VAR(5).X"));
}

TEST_F(OperandTest, ExportColumnsReadTheCurrentRow)
{
    // "\x05" separates the columns. The literals are broken after it because b, c, e and f are hex
    // digits: "\x05b" in one piece would be the single character 0x5B.
    CString rows[] = {u"a\x05" u"b\x05" u"c", u"d\x05" u"e\x05" u"f"};
    ResultTable table;
    table.rowCount = 2;
    table.columnCount = 3;
    // Rows count from 0 here, so this is the second row. Levels and columns in COL_EXPORT( count
    // from 1, hence COL_EXPORT(1, 2) reads "e", and level 0 or 2 and column 0 or 4 give an empty
    // text.
    table.currentRow = 1;
    table.rowTexts = rows;
    table.textRows = true;
    ExpressionOptions options;
    options.resultTables = &table;
    options.resultTableCount = 1;
    const OperandCase cases[] = {
        {u"COL_EXPORT(1¤2012)", u"e"}, {u"COL_EXPORT(1¤2011)", u"d"}, {u"COL_EXPORT(1¤2014)", u""},
        {u"COL_EXPORT(0¤2011)", u""},  {u"COL_EXPORT(2¤2011)", u""},  {u"COL_EXPORT(1¤2010)", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Evaluate(c.operand, nullptr, kEvaluateText, options), CString(c.expected)) << Stored(c.operand);
    EXPECT_EQ(Evaluate(u"COL_EXPORT(1¤2011)"), CString());  // without result tables
}

TEST_F(OperandTest, FunctionsCutTheirArgumentsAtTheirOwnDepth)
{
    // An argument is evaluated one depth below its call. The last case has no separator of depth
    // 1, so its text stays one quoted operand and loses just its outer quotes.
    ExpectAll({
        {u"UPPERCASE(\"a\"¤102+¤102TVAR(3))", u"ARUN3"},
        {u"ARGS(\"x\"¤201VAR(5)¤201\"y\"¤102+¤102\"z\")", u"x|global5|yz"},
        {u"ARGS(\"x\"¤202\"y\")", u"x\"¤202\"y"},  // another depth: one argument
    });
}

}  // namespace
