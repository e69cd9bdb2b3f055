// References in SQL texts: the token rules (whole references only, literals kept whole,
// FIELD( over blanks), the whole-text form, the values' SQL forms, and the expanded
// statements run by the real SQLite library against a fixture database, with values
// that hold apostrophes. SQL expressions: where each operand's value lands in the SQL.
#include "FakePage.h"

#include "expressions/SqlReferences.h"
#include "runtime/Database.h"
#include "runtime/Query.h"
#include "support/DeviceFolder.h"

#include <gtest/gtest.h>

namespace {

// Expand with one argument uses the page's context. The longer form takes the context explicitly,
// so that a test can pass null.
class SqlReferencesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // For variables the last argument is 1 for text and 0 for numeric; for controls the second
        // value is 1 for text and 2 for numeric. The flag alone does not make a value a bare
        // number in the SQL, the content must be one too.
        page.SetGlobal(1, u"abc", 1);
        page.SetGlobal(2, u"12", 0);
        page.SetGlobal(3, u"DELETE FROM T", 1);
        page.SetGlobal(4, u"O'Brien", 1);
        page.SetGlobal(5, u"1 Or 1=1", 0);        // flagged numeric, but no number
        // Holds its own apostrophes, so that a value pasted in without doubling them would end its
        // literal early and change the condition.
        page.SetGlobal(6, u"x' Or '1'='1", 1);
        page.SetLocal(1, u"Porto", 1);
        page.SetRun(2, u"Cork", 1);
        page.controls[4] = {u"O'Brien", 1};
        // An empty numeric control becomes 0, which keeps a comparison such as X = CTRL(5)
        // complete.
        page.controls[5] = {u"", 2};
        page.controls[6] = {u"31", 2};
        page.controls[7] = {u"0 Or 1=1", 2};
    }

    CString Expand(const CString& sql, ExecutionContext* context, CString* from = nullptr, bool quote = true)
    {
        return ExpandSqlReferences(page, sql, from, quote, false, CString(), context);
    }
    CString Expand(const CString& sql) { return Expand(sql, page.Context()); }

    FakePage page;
};

TEST_F(SqlReferencesTest, TokensKeepLiteralsAndFieldsWhole)
{
    // Blanks, tabs and line ends separate tokens only outside quotes and outside FIELD(. A doubled
    // apostrophe does not end a literal, and an unclosed one runs to the end of the text.
    const struct {
        const char16_t* sql;
        std::vector<CString> tokens;
    } cases[] = {
        {u"SELECT * FROM T", {u"SELECT", u"*", u"FROM", u"T"}},
        {u"A='a  b' AND", {u"A='a  b'", u"AND"}},
        {u"'it''s a' x", {u"'it''s a'", u"x"}},
        {u"\"My Col\"=1", {u"\"My Col\"=1"}},
        {u"FIELD(ITEMS, CODE) = 1", {u"FIELD(ITEMS, CODE)", u"=", u"1"}},
        {u"a\tb\r\nc", {u"a", u"b", u"c"}},
        {u"'open", {u"'open"}},
        {u"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitSqlTokens(c.sql), c.tokens) << CString(c.sql);
}

TEST_F(SqlReferencesTest, ReferencesAndTheirValues)
{
    // Each token comes out with a blank on both sides, so neighbours stand two blanks apart, and a
    // reference without a value leaves just its two blanks: four refused indexes give eight. A
    // text that is one single reference skips all this and returns the bare value, without quotes
    // or doubling. An index that is no number, as in VAR(x), is left as written, whereas the
    // operand evaluator reads it as index 0.
    const struct {
        const char16_t* sql;
        const char16_t* expanded;
    } cases[] = {
        {u"SELECT * FROM T WHERE A = VAR(1)", u" SELECT  *  FROM  T  WHERE  A  =  'abc' "},
        {u"SELECT * FROM T WHERE A = VAR(2)", u" SELECT  *  FROM  T  WHERE  A  =  12 "},
        {u"VAR(3)", u"DELETE FROM T"},                  // whole text: as it stands
        {u"  var(3)  ", u"DELETE FROM T"},
        {u"LVAR(1)", u"Porto"},
        {u"TVAR(2)", u"Cork"},
        {u"\x05x\x05", u" 'x' "},
        {u"'a b'", u" 'a b' "},
        {u"A=VAR(4)", u" A=VAR(4) "},                   // not at the start of the token
        {u"VAR(4)", u"O'Brien"},
        {u"X = VAR(4)", u" X  =  'O''Brien' "},        // apostrophes doubled
        {u"X = VAR(5)", u" X  =  '1 Or 1=1' "},        // a numeric flag holding no number
        {u"X = CTRL(4)", u" X  =  'O''Brien' "},
        {u"X = CTRL(5)", u" X  =  0 "},
        {u"X = CTRL(6)", u" X  =  31 "},
        {u"X = CTRL(7)", u" X  =  '0 Or 1=1' "},
        {u"X = CTRL(99)", u" X  =   "},                 // no such control
        {u"IN (VAR(1), VAR(2))", u" IN  ('abc',  12) "},
        {u"((VAR(2)))", u" ((12)) "},
        {u"VAR(1), VAR(2)", u" 'abc',  12 "},           // the comma stays
        {u"Variance VARCHAR(10) VAR(x) VAR()", u" Variance  VARCHAR(10)  VAR(x)  VAR() "},
        {u"VAR(1000) LVAR(100) TVAR(-1) VAR(99999999999)", u"        "},  // refused indexes
        {u"VAR(1) VAR(1)", u" 'abc'  'abc' "},          // never one literal
    };
    for (const auto& c : cases)
        EXPECT_EQ(Expand(c.sql), CString(c.expanded)) << CString(c.sql);
    // Without a context TVAR gives nothing.
    EXPECT_EQ(Expand(u"TVAR(2)", nullptr), u"");
    // The empty value still takes its token's two blanks, after the one that follows the equals
    // sign. As a whole text, above, it gives nothing at all.
    EXPECT_EQ(Expand(u"A = TVAR(2)", nullptr), u" A  =   ");
    // Blanks alone hold no token, so the result is empty and not a row of blanks.
    EXPECT_EQ(Expand(u"   ", nullptr), u"");
}

TEST_F(SqlReferencesTest, FieldNamesAColumnAndExtendsTheFromClause)
{
    CString from = u"Select * From ORDERS";
    // The table name goes to the page without prefix or quotes, while the column text carries
    // both.
    EXPECT_EQ(ExpandSqlReferences(page, u"FIELD(ITEMS, CODE) = 1", &from, true, false, u"Main.", nullptr),
              u" Main.\"ITEMS\".\"CODE\"  =  1 ");
    EXPECT_EQ(page.tablesAdded, std::vector<CString>{u"ITEMS"});
    // Without a From text only the column name is built. The comma after the parenthesis is kept,
    // as it is after a variable reference.
    EXPECT_EQ(ExpandSqlReferences(page, u"field(ITEMS,CODE),", nullptr, false, false, CString(), nullptr),
              u" ITEMS.CODE, ");
    // A double quote within a name is doubled, so that it cannot end the quoted name: A"B becomes
    // "A""B".
    EXPECT_EQ(ExpandSqlReferences(page, u"FIELD(A\"B,C)", nullptr, true, false, CString(), nullptr),
              u" \"A\"\"B\".\"C\" ");
}

TEST_F(SqlReferencesTest, ExpandedStatementsRunInSqlite)
{
    // The order of these three matters: they are destroyed in reverse, so the query goes before
    // the database it points to, and the database before the folder.
    DeviceFolder folder;
    Database database;
    ASSERT_TRUE(database.Open(u"\\D.QDB", u"", kDatabaseBusyTimeoutMs, false));
    Query query(&database);
    ASSERT_TRUE(query.Execute(u"Create Table CLI(NAME Text, CITY Text, AGE Integer)"));
    // Each row serves some of the cases below: a name with an apostrophe, a city for LVAR(1), and
    // a city with two blanks that would no longer match if blanks in literals were collapsed.
    ASSERT_TRUE(query.Execute(u"Insert Into CLI Values('O''Brien', 'Cork', 40), ('Ana', 'Porto', 31), "
                              u"('Rui', 'a  b', 12)"));
    // The row counts show how SQLite understood the text. AGE >= 12 And CITY <> 'Porto' leaves
    // O'Brien and Rui, so 2. AGE = '1 Or 1=1' compares with one text that equals no age, so 0,
    // where a condition of its own would have matched all three.
    const struct {
        const char16_t* sql;
        int rows;
    } cases[] = {
        {u"Select * From CLI Where NAME = VAR(4)", 1},
        {u"Select * From CLI Where NAME = CTRL(4)", 1},
        {u"Select * From CLI Where NAME = VAR(6)", 0},     // the apostrophes stay inside the value
        {u"Select * From CLI Where AGE = VAR(5)", 0},      // no "Or 1=1" of its own
        {u"Select * From CLI Where AGE = CTRL(7)", 0},
        {u"Select * From CLI Where AGE = CTRL(6)", 1},
        {u"Select * From CLI Where AGE >= VAR(2) And CITY <> LVAR(1)", 2},
        {u"Select * From CLI Where CITY = 'a  b'", 1},      // a literal keeps its blanks
        {u"Select * From CLI Where CITY In (LVAR(1), TVAR(2))", 2},
        {u"Select * From CLI Where NAME = \x05" u"O\x05\x05" u"Brien\x05", 1},
    };
    for (const auto& c : cases) {
        const CString sql = Expand(c.sql);
        // Fatal, because a row count after a failed statement would say nothing about the
        // expansion.
        ASSERT_TRUE(query.Execute(sql)) << sql << ": " << query.errorText;
        EXPECT_EQ(query.GetRowCount(), c.rows) << sql;
    }
    // The whole-text form runs the statement a variable holds.
    page.SetGlobal(7, u"Update CLI Set AGE = AGE + 1 Where NAME = 'Ana'", 1);
    // The reference is the whole text, so the statement arrives with its apostrophes single. Next
    // to any other token it would have become a quoted literal.
    ASSERT_TRUE(query.Execute(Expand(u"VAR(7)")));
    ASSERT_TRUE(query.Execute(u"Select AGE From CLI Where NAME = 'Ana'"));
    ASSERT_TRUE(query.MoveFirst());
    // Ana starts at 31, so 32 shows that the update ran, and ran once.
    EXPECT_EQ(query.GetField(0), u"32");
}

// Stored texts with "¤" for the marker: "¤101" joins operands at depth 1, "¤102" at
// depth 2, "¤201" separates the arguments of a function at depth 1.
TEST_F(SqlReferencesTest, SqlExpressionsKeepValuesInsideTheirLiteralsAndBuiltPiecesAsSql)
{
    // Already a finished list of literals: after IN ( it has to land unchanged, since quoting it
    // again would turn two values into one.
    page.SetGlobal(8, u"'HW','TOOL'", 1);
    page.SetGlobal(9, u"CAT <> 'MISC'", 1);
    page.SetGlobal(10, u"NAME DESC", 1);
    // Holds "--", which starts a comment in SQL. Unlike the condition in variable 9, it comes out
    // as a literal, in a statement and in an order list alike.
    page.SetGlobal(11, u"1 = 1 --", 1);
    page.SetGlobal(12, u"Select * From T;", 1);
    // Meant for a quoted name that the piece before it opens. That piece, stripped of its outer
    // quotes, is a single double quote, so the value lands inside it, is doubled, and gives "A""B"
    // = 1.
    page.SetGlobal(13, u"A\"B", 1);
    // The part decides here: in an order list this control's text stands as column names, in a
    // statement it is quoted as one value.
    page.controls[8] = {u"NAME, CODE", 1};
    // The pieces before a value settle its form. Inside an open literal its apostrophes are
    // doubled and no quotes are added. Outside one, the condition in variable 9 stands as SQL,
    // while a control in a statement becomes a number or a literal of its own. A missing control
    // gives '' here, where ExpandSqlReferences leaves nothing.
    const struct {
        const char16_t* expression;
        SqlExpressionPart part;
        const char16_t* sql;
    } cases[] = {
        {u"\"A = 'x'\"", SqlExpressionPart::Statement, u"A = 'x'"},
        {u"\"NAME = '\"¤101+¤101VAR(4)¤101+¤101\"'\"", SqlExpressionPart::Statement, u"NAME = 'O''Brien'"},
        {u"\"NAME = '\"¤101+¤101CTRL(4)¤101+¤101\"'\"", SqlExpressionPart::Statement, u"NAME = 'O''Brien'"},
        {u"\"NAME = '\"¤101+¤101VAR(6)¤101+¤101\"'\"", SqlExpressionPart::Statement,
         u"NAME = 'x'' Or ''1''=''1'"},
        {u"\"\"\"¤101+¤101VAR(13)¤101+¤101\"\" = 1\"", SqlExpressionPart::Statement, u"\"A\"\"B\" = 1"},
        {u"FIELD(ITEMS¤201CAT)¤101+¤101\" IN (\"¤101+¤101VAR(8)¤101+¤101\")\"", SqlExpressionPart::Statement,
         u"\"ITEMS\".\"CAT\" IN ('HW','TOOL')"},
        {u"\"CODE > 1 And \"¤101+¤101VAR(9)", SqlExpressionPart::Statement, u"CODE > 1 And CAT <> 'MISC'"},
        {u"VAR(9)", SqlExpressionPart::Statement, u"CAT <> 'MISC'"},
        {u"VAR(12)", SqlExpressionPart::Statement, u"Select * From T;"},
        {u"\"A = \"¤101+¤101VAR(5)", SqlExpressionPart::Statement, u"A = 1 Or 1=1"},
        {u"\"A = 1 Or \"¤101+¤101VAR(11)¤101+¤101\"\nAnd OWNER = 'me'\"", SqlExpressionPart::Statement,
         u"A = 1 Or '1 = 1 --'\nAnd OWNER = 'me'"},
        {u"\"A = \"¤101+¤101VAR(3)", SqlExpressionPart::Statement, u"A = DELETE FROM T"},
        {u"\"A = 1\"¤101+¤101VAR(12)¤101+¤101\" Drop\"", SqlExpressionPart::Statement,
         u"A = 1Select * From T; Drop"},
        {u"\"A = \"¤101+¤101CTRL(7)", SqlExpressionPart::Statement, u"A = '0 Or 1=1'"},
        {u"\"A = \"¤101+¤101CTRL(6)", SqlExpressionPart::Statement, u"A = 31"},
        {u"\"A = \"¤101+¤101CTRL(5)", SqlExpressionPart::Statement, u"A = 0"},
        {u"\"A = \"¤101+¤101CTRL(4)", SqlExpressionPart::Statement, u"A = 'O''Brien'"},
        {u"\"A = \"¤101+¤101CTRL(99)", SqlExpressionPart::Statement, u"A = ''"},
        {u"(\"A = '\"¤102+¤102VAR(4)¤102+¤102\"'\")¤101+¤101\" And \"¤101+¤101(VAR(9))",
         SqlExpressionPart::Statement, u"A = 'O''Brien' And CAT <> 'MISC'"},
        {u"VAR(10)", SqlExpressionPart::OrderList, u"NAME DESC"},
        {u"CTRL(8)", SqlExpressionPart::OrderList, u"NAME, CODE"},
        {u"CTRL(8)", SqlExpressionPart::Statement, u"'NAME, CODE'"},
        {u"CTRL(4)", SqlExpressionPart::OrderList, u"'O''Brien'"},
        {u"\"NAME, \"¤101+¤101VAR(11)", SqlExpressionPart::OrderList, u"NAME, '1 = 1 --'"},
        {u"", SqlExpressionPart::Statement, u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EvaluateSqlExpression(page, Stored(c.expression), page.Context(), ExpressionOptions{}, c.part),
                  CString(c.sql))
            << CString(c.expression);
    }
    // Also the starting point for the count at the end, which expects exactly one message from the
    // refused operator.
    EXPECT_TRUE(page.messages.empty());

    // FIELD( extends the From clause of the statement being built.
    CString statement = u"Select NAME From ORDERS";
    ExpressionOptions options;
    options.sqlText = &statement;
    options.quoteNames = false;
    EXPECT_EQ(EvaluateSqlExpression(page, Stored(u"FIELD(ITEMS¤201CAT)¤101+¤101\" = 'HW'\""), page.Context(), options),
              CString(u"ITEMS.CAT = 'HW'"));
    // The loop above evaluated FIELD( too, but without a statement to extend, so it added no table
    // and ITEMS appears once.
    EXPECT_EQ(page.tablesAdded, std::vector<CString>{u"ITEMS"});
    // Another operator than "+" is reported and its operand left out.
    EXPECT_EQ(EvaluateSqlExpression(page, Stored(u"\"A\"¤101-¤101VAR(1)"), page.Context(), ExpressionOptions{}),
              CString(u"A"));
    EXPECT_EQ(page.messages.size(), 1u);
}

}  // namespace
