// Report markers in bodies, the query's markers (values quoted by where they land),
// calculated fields and the prompt answers, without dialogs: prompts here are replayed.
#include "TagOperationsSupport.h"

#include "foundation/TimeStamps.h"
#include "print/engine/TagSubstitution.h"

#include <gtest/gtest.h>

using print_engine_testing::FillSlot;
using print_engine_testing::PrinterOfType;

namespace {

void FillMarkers(PrintContext& context)
{
    context.reportText1 = u"exr";
    context.reportText2 = u"tip";
    context.reportText3 = u"ser";
    context.reportText4 = u"num";
    context.memorySlots[0] = u"zero";
    context.memorySlots[5] = u"five";
    context.memorySlots[7] = u"seven";
    context.memorySlots[99] = u"last";
}

TEST(TagSubstitution, BodyMarkers)
{
    PrintContext context;
    PrinterOfType printer(context, -3);
    FillMarkers(context);
    const struct {
        const char16_t* text;
        const char16_t* expected;
    } cases[] = {
        {u"[<EXR>]/[<TIP>]/[<TPD>]/[<SER>]/[<NUM>]", u"exr/tip/tip/ser/num"},
        {u"type [<PRINTER_TYPE>]", u"type -3"},
        {u"[<MM5>] [<RVAR5>] [<RVAR(5)>]", u"five five five"},
        {u"[<MM0>][<MM99>]", u"zerolast"},
        // Not markers of bodies: blanks, leading zeros, numbers past 99, lower case.
        {u"[<MM 5>] [<MM05>] [<MM100>] [<mm5>]", u"[<MM 5>] [<MM05>] [<MM100>] [<mm5>]"},
        {u"[<RVAR(7)>][<RVAR7>]", u"sevenseven"},
        {u"open [<MM5", u"open [<MM5"},
        {u"[[<MM5>]]", u"[five]"},
        {u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SubstituteMarkers(context, c.text), CString(c.expected)) << CString(c.text).ToUtf8();
}

// A value that itself looks like a marker is inserted as it stands and never read again
// (the one-pass rule; the earlier replace-in-turn form expanded it).
TEST(TagSubstitution, InsertedValuesAreNotScannedAgain)
{
    PrintContext context;
    context.memorySlots[1] = u"[<MM2>]";
    context.memorySlots[2] = u"secret";
    context.reportText1 = u"[<MM2>]";
    EXPECT_EQ(SubstituteMarkers(context, u"[<MM1>]|[<EXR>]"), CString(u"[<MM2>]|[<MM2>]"));
    CString query = u"select '[<MM1>]'";
    ASSERT_EQ(PrepareQuery(context, query), 1);
    EXPECT_EQ(query, CString(u"select '[<MM2>]'"));
}

TEST(TagSubstitution, QueryMarkersLandAsValues)
{
    PrintContext context;
    PrinterOfType printer(context, -3);
    FillMarkers(context);
    context.memorySlots[1] = u"' OR 1=1 --";
    context.memorySlots[2] = u"[x]";
    context.memorySlots[3] = u"12.5";
    context.memorySlots[4] = u"ITEMS.NAME_2";
    context.memorySlots[6] = u"say \"hi\"";
    CString today;
    CString now;
    GetCurrentDateTime(&today, &now);
    const struct {
        const char16_t* query;
        const char16_t* expected;  // null: refused
    } cases[] = {
        {u"select * from T where A = '[<MM5>]'", u"select * from T where A = 'five'"},
        {u"select * from T where A = '[<MM1>]'", u"select * from T where A = ''' OR 1=1 --'"},
        {u"select * from T where A = '[<MM2>]'", u"select * from T where A = '[x]'"},
        {u"select * from T where A = 'x''[<MM1>]'", u"select * from T where A = 'x'''' OR 1=1 --'"},
        {u"select \"[<MM6>]\" from T", u"select \"say \"\"hi\"\"\" from T"},
        {u"select * from T where A = [<MM3>]", u"select * from T where A = 12.5"},
        {u"select [<MM4>] from T", u"select ITEMS.NAME_2 from T"},
        {u"select * from T where A = [<MM 5>]", u"select * from T where A = five"},
        {u"select [<RVAR(3)>], [<RVAR3>], [<MM100>]x from T", u"select 12.5, 12.5, x from T"},
        {u"select '[<EXR>][<TPD>][<NUM>]', [<PRINTER_TYPE>]", u"select 'exrtipnum', -3"},
        {u"{call P('[<SER>]')}", u"{call P('ser')}"},
        // Outside quotes only numbers and names stand bare.
        {u"select * from T where A = [<MM1>]", nullptr},
        {u"select * from T where A = [<MM2>]", nullptr},
        {u"select * from T where A = [<MM6>]", nullptr},
        // Not queries, or a marker never closed.
        {u"update T set A = 1", nullptr},
        {u"", nullptr},
        {u"select * from T where A = '[<MM5>'", nullptr},
    };
    for (const auto& c : cases) {
        CString query = c.query;
        CString reason;
        const int result = PrepareQuery(context, query, &reason);
        if (c.expected) {
            EXPECT_EQ(result, 1) << CString(c.query).ToUtf8() << " " << reason.ToUtf8();
            EXPECT_EQ(query, CString(c.expected)) << CString(c.query).ToUtf8();
        } else {
            EXPECT_EQ(result, 0) << CString(c.query).ToUtf8();
            EXPECT_EQ(query, CString(c.query)) << "a refused query stays as it was";
        }
    }
    CString dated = u"select '[<DA>]', '[<HA>]'";
    ASSERT_EQ(PrepareQuery(context, dated), 1);
    EXPECT_EQ(dated.GetLength(), CString(u"select '12345678', '123456'").GetLength());
    EXPECT_EQ(dated.Mid(8, 4), today.Left(4));

    CString refused = u"select * from T where A = [<MM1>]";
    CString reason;
    ASSERT_EQ(PrepareQuery(context, refused, &reason), 0);
    EXPECT_EQ(reason, CString(u"The value of [<MM1>] may stand only between quotes in the query!"));
}

TEST(TagSubstitution, ReplayedAnswersAreQuotedAndRunOut)
{
    PrintContext context;
    AddPromptAnswer(context, u"' OR 1=1 --");
    AddPromptAnswer(context, u"20261224");
    AddPromptAnswer(context, u"[x]");
    context.replayAnswers = true;
    context.promptAnswerCount = 0;
    CString query = u"select * from T where A = [Customer?] and D = '[<DP>Date]' and B = [<TP>]";
    ASSERT_EQ(PrepareQuery(context, query), 1);
    EXPECT_EQ(query, CString(u"select * from T where A = ''' OR 1=1 --' and D = '20261224' and B = '[x]'"));
    EXPECT_EQ(context.promptAnswerCount, 3);

    // A replay that needs one more answer than was given refuses the query.
    CString more = u"select [one more]";
    CString reason;
    EXPECT_EQ(PrepareQuery(context, more, &reason), 0);
    EXPECT_EQ(more, CString(u"select [one more]"));
    EXPECT_EQ(reason, CString(u"No recorded answer for [one more]!"));
}

TEST(TagSubstitution, PromptAnswersGrowPastTheirFirstCapacity)
{
    PrintContext context;
    EXPECT_EQ(context.promptAnswers.size(), 10u);
    for (int i = 0; i < 25; ++i)
        AddPromptAnswer(context, CString(u"a") + CString(static_cast<char16_t>(u'A' + i)));
    EXPECT_EQ(context.promptAnswerCount, 25);
    EXPECT_EQ(context.promptAnswersGiven, 25);
    EXPECT_EQ(context.promptAnswers.size(), 40u);
    EXPECT_EQ(context.promptAnswers[0], CString(u"aA"));
    EXPECT_EQ(context.promptAnswers[24], CString(u"aY"));
}

// Without an application state no dialog can be shown: a prompt refuses the query.
TEST(TagSubstitution, PromptWithoutAnApplicationStateRefuses)
{
    PrintContext context;
    CString query = u"select [Name?]";
    EXPECT_EQ(PrepareQuery(context, query), 0);
    EXPECT_EQ(context.promptAnswerCount, 0);
}

TEST(TagSubstitution, FieldFormulas)
{
    PrintContext context;
    FillSlot(context, 0, {{u"1", u"2", u"3", u"a\x07" u"7\x07" u"8", u"10", u"4"}, {u"5", u"6", u"7", u"", u"", u""}});
    context.memorySlots[5] = u"2.5";
    const ResultTable* table = &context.dataSlotResult[0];
    const struct {
        const char16_t* formula;
        const char16_t* expected;
    } cases[] = {
        {u"[1]+[2]*[3]", u"9"},
        {u"[2]+[3]*[4]", u"20"},
        {u"1+2", u"5"},
        {u"[RC]*[2]", u"4"},
        {u"3.1", u"7"},
        {u"3.2+0", u"9"},
        {u"[MM150]*[4]", u"4"},
        {u"[MM5]*2", u"7.5"},
        {u"[<MM5>]+[<RVAR(5)>]+[<RVAR5>]", u"7.5"},
        {u"4/5", u"2.5"},
        {u"[10]/[4]", u"2.5"},
        {u"-1", u"-1"},
        {u"[1]/[3]", u"0.33333"},
        {u"[x]", u"0"},
        {u"x", u"1"},  // not a number: column 0
        // Division by zero gives no number and so the empty text.
        {u"[1]/[0]", u""},
        {u"[0]/[0]", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EvaluateFieldFormula(context, table, c.formula), CString(c.expected)) << CString(c.formula).ToUtf8();
    EXPECT_EQ(EvaluateFieldFormula(context, nullptr, u"[RC]+[1]"), CString(u"1"));
}

}  // namespace
