// The statement texts of the data controls: references by naming, binding lists with
// join chains, filter and order by format marker, paging.
#include "controls/StatementComposer.h"

#include "expressions/ExpressionEnvironment.h"

#include <gtest/gtest.h>

namespace {

TEST(StatementComposer, ReferencesFollowTheNaming)
{
    struct Case {
        SqlNaming naming;
        const char* column;
        const char* table;
        const char* tableBlank;
    };
    const Case cases[] = {
        {{true, false, u""}, "\"ART\".\"COD\"", "\"ART\"", "\"ART\""},
        {{true, true, u"dbo."}, "dbo.\"ART\".\"COD\"", "dbo.\"ART\"(nolock)", "dbo.\"ART\" (nolock)"},
        {{false, true, u"dbo."}, "dbo.ART.COD", "dbo.ART(nolock)", "dbo.ART (nolock)"},
        {{false, false, u""}, "ART.COD", "ART", "ART"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComposeColumnReference(c.naming, u"ART", u"COD"), CString(c.column));
        EXPECT_EQ(ComposeTableReference(c.naming, u"ART"), CString(c.table));
        EXPECT_EQ(ComposeTableReference(c.naming, u"ART", true), CString(c.tableBlank));
    }
    // A double quote inside a name cannot end the identifier.
    EXPECT_EQ(ComposeTableReference({true, false, u""}, u"A\"B"), CString(u"\"A\"\"B\""));
}

TEST(StatementComposer, BindingChainsJoinRowsOfOneGroup)
{
    TableBinding binding({true, false, u""});
    binding.AddSelectColumn(u"A", u"X");
    binding.AddSelectColumn(u"B", u"");
    binding.AddFromTable(u"A");
    binding.AddFromTable(u"B");
    // Group 1 holds A and B, group 2 one row alone: one condition.
    binding.AddJoinRow(u"A", u"ID", 1);
    binding.AddJoinRow(u"B", u"AID", 1);
    binding.AddJoinRow(u"C", u"ID", 2);
    EXPECT_EQ(binding.SelectStatement(), CString(u"Select \"A\".\"X\", '' From \"A\", \"B\""));
    EXPECT_EQ(binding.JoinCondition(), CString(u"\"B\".\"AID\" = \"A\".\"ID\""));

    TableBinding chain({false, false, u""});
    chain.AddJoinRow(u"A", u"K", 1);
    chain.AddJoinRow(u"B", u"K", 1);
    chain.AddJoinRow(u"C", u"K", 1);
    EXPECT_EQ(chain.JoinCondition(), CString(u"B.K = A.K And C.K = B.K"));
}

TEST(StatementComposer, FilterAndOrderAppendByJoinAndMarker)
{
    struct Case {
        const char* join;
        const char* filter;
        const char* order;
        bool sqlMarker;
        const char* expected;
    };
    const Case cases[] = {
        {"", "order by X", "", true, "S order by X"},
        {"", "order by X", "", false, "S Where order by X"},
        {"J", "GROUP  BY X", "", true, "S Where J GROUP  BY X"},
        {"J", "A=1", "B", true, "S Where J And A=1 Order By B"},
        {"J", "A=1", "", false, "S Where J And A=1"},
        {"", "A=1", "B", false, "S Where A=1 Order By B"},
        {"", "", "", true, "S"},
        {"J", "", "", false, "S Where J"},
    };
    for (const Case& c : cases) {
        CString statement = u"S";
        AppendJoinFilterOrder(statement, c.join, {c.filter, c.order}, c.sqlMarker);
        EXPECT_EQ(statement, CString(c.expected)) << c.filter;
    }
}

TEST(StatementComposer, FilterTextsResolvedByMarker)
{
    ExpressionEnvironment page;
    CString statement = u"Select 1 From \"A\"";
    // SQL texts: references expanded, U+0005 becomes an apostrophe, blanks at the left go.
    FilterAndOrder sql = ResolveFilterAndOrder(page, nullptr, u"2.4", u"  COD = \x05X\x05", u" COD", {}, statement);
    EXPECT_EQ(sql.filter.Left(10), CString(u"COD  =  'X"));
    EXPECT_EQ(sql.order.Left(3), CString(u"COD"));
    // Expressions: empty texts stay empty, and the statement is left as it was.
    FilterAndOrder expr = ResolveFilterAndOrder(page, nullptr, u"3.0", u"", u"", {true, false, u""}, statement);
    EXPECT_TRUE(expr.filter.IsEmpty());
    EXPECT_TRUE(expr.order.IsEmpty());
    EXPECT_EQ(statement, CString(u"Select 1 From \"A\""));
}

TEST(StatementComposer, PagingPutsTheLimitOnItsOwnLine)
{
    EXPECT_EQ(ComposePagedStatement(u"Select 1 -- note", 200, 400), CString(u"Select 1 -- note\nLIMIT 200 OFFSET 400"));
    EXPECT_EQ(ComposePagedStatement(u"PRAGMA table_info(A)", 200, 0), CString(u"PRAGMA table_info(A)"));
    EXPECT_EQ(ComposePagedStatement(u"pragma x", 200, 0), CString(u"pragma x"));

    EXPECT_TRUE(HasNextPage(true, u"Select 1", 200, 200));
    EXPECT_FALSE(HasNextPage(true, u"Select 1", 199, 200));
    // More rows than asked: the statement does not follow the paging; stop.
    EXPECT_FALSE(HasNextPage(true, u"Select 1", 201, 200));
    EXPECT_FALSE(HasNextPage(false, u"Select 1", 200, 200));
    EXPECT_FALSE(HasNextPage(true, u"Pragma x", 200, 200));
}

}  // namespace
