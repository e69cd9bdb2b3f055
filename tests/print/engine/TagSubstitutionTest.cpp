// Report markers in bodies (later slots filling the values of earlier ones), the query's
// markers (values placed by where they land), calculated fields and the prompt answers,
// without dialogs: prompts here are replayed.
#include "TagOperationsSupport.h"

#include "foundation/TimeStamps.h"
#include "print/engine/TagSubstitution.h"

#include <gtest/gtest.h>

#include <string>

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

// Body markers are replaced one kind after the other: a value holding a marker of a later
// slot (or a report text holding a slot's marker) gets that slot's value; a marker whose
// turn has passed ([<SER>] inside [<NUM>], an earlier slot, the slot's own) stays.
TEST(TagSubstitution, BodyMarkers)
{
    PrintContext context;
    PrinterOfType printer(context, -3);
    FillMarkers(context);
    context.memorySlots[1] = u"[<MM2>]/[<RVAR(4)>]";
    context.memorySlots[2] = u"two";
    context.memorySlots[3] = u"[<MM1>][<MM3>]";
    context.memorySlots[4] = u"four[<PRINTER_TYPE>]";
    context.reportText4 = u"[<MM2>][<SER>]";
    const struct {
        const char16_t* text;
        const char16_t* expected;
    } cases[] = {
        {u"[<EXR>]/[<TIP>]/[<TPD>]/[<SER>]/[<NUM>]", u"exr/tip/tip/ser/two[<SER>]"},
        {u"type [<PRINTER_TYPE>]", u"type -3"},
        {u"[<MM5>] [<RVAR5>] [<RVAR(5)>]", u"five five five"},
        {u"[<MM0>][<MM99>]", u"zerolast"},
        // Not markers of bodies: blanks, leading zeros, numbers past 99, lower case.
        {u"[<MM 5>] [<MM05>] [<MM100>] [<mm5>]", u"[<MM 5>] [<MM05>] [<MM100>] [<mm5>]"},
        {u"[<RVAR(7)>][<RVAR7>]", u"sevenseven"},
        {u"open [<MM5", u"open [<MM5"},
        {u"[[<MM5>]]", u"[five]"},
        {u"", u""},
        // Nested markers.
        {u"[<MM1>]", u"two/four[<PRINTER_TYPE>]"},
        {u"[<RVAR1>]|[<RVAR(3)>]", u"two/four[<PRINTER_TYPE>]|[<MM1>][<MM3>]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SubstituteMarkers(context, c.text), CString(c.expected)) << CString(c.text).ToUtf8();
}

// Slots whose values name the next slot twice would double the text with every slot:
// the replacement stops at a bound, at once, with the rest of the markers as written.
TEST(TagSubstitution, NestedMarkersCannotGrowWithoutBound)
{
    PrintContext context;
    for (int n = 0; n < 99; ++n) {
        const CString next = u"[<MM" + CString(std::to_string(n + 1)) + u">]";
        context.memorySlots[static_cast<size_t>(n)] = next + u"-" + next;
    }
    context.memorySlots[99] = u"end";
    const CString result = SubstituteMarkers(context, u"[<MM0>]");
    EXPECT_LE(result.GetLength(), 1 << 23);
    EXPECT_GT(result.GetLength(), 1 << 21);
    EXPECT_GE(result.Find(u"[<MM"), 0) << "the markers past the bound stay as written";
    EXPECT_LT(result.Find(u"end"), 0);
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
    context.memorySlots[8] = u"1,2,3";
    context.memorySlots[9] = u"1; delete from T";
    context.memorySlots[10] = u"PRICE desc /* all";
    context.memorySlots[11] = u"NAME = 'it''s' or NAME = 'a;b'";
    context.memorySlots[13] = u"[<MM5>]";
    CString today;
    CString now;
    GetCurrentDateTime(&today, &now);
    const struct {
        const char16_t* query;
        const char16_t* expected;  // null: refused
    } cases[] = {
        // Inside a quoted literal (or name) the value stays there, its quotes doubled.
        {u"select * from T where A = '[<MM5>]'", u"select * from T where A = 'five'"},
        {u"select * from T where A = '[<MM1>]'", u"select * from T where A = ''' OR 1=1 --'"},
        {u"select * from T where A = '[<MM2>]'", u"select * from T where A = '[x]'"},
        {u"select '[<MM13>]'", u"select '[<MM5>]'"},  // one pass: never read again
        {u"select * from T where A = 'x''[<MM1>]'", u"select * from T where A = 'x'''' OR 1=1 --'"},
        {u"select \"[<MM6>]\" from T", u"select \"say \"\"hi\"\"\" from T"},
        // Outside quotes a value is SQL (a number, a name, a list, a clause) ...
        {u"select * from T where A = [<MM3>]", u"select * from T where A = 12.5"},
        {u"select [<MM4>] from T", u"select ITEMS.NAME_2 from T"},
        {u"select * from T where A = [<MM 5>]", u"select * from T where A = five"},
        {u"select * from T where A in ([<MM8>])", u"select * from T where A in (1,2,3)"},
        {u"select * from T where A = [<MM2>]", u"select * from T where A = [x]"},
        {u"select * from T where A = [<MM6>]", u"select * from T where A = say \"hi\""},
        {u"select * from T where [<MM11>]", u"select * from T where NAME = 'it''s' or NAME = 'a;b'"},
        {u"select [<RVAR(3)>], [<RVAR3>], [<MM100>]x from T", u"select 12.5, 12.5, x from T"},
        {u"select '[<EXR>][<TPD>][<NUM>]', [<PRINTER_TYPE>]", u"select 'exrtipnum', -3"},
        {u"{call P('[<SER>]')}", u"{call P('ser')}"},
        // ... unless it could add a statement or hide what follows: then a quoted text.
        {u"select * from T where A = [<MM1>]", u"select * from T where A = ''' OR 1=1 --'"},
        {u"select * from T where A = [<MM9>] order by A", u"select * from T where A = '1; delete from T' order by A"},
        {u"select * from T order by [<MM10>] limit 1", u"select * from T order by 'PRICE desc /* all' limit 1"},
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
            EXPECT_TRUE(reason.IsEmpty()) << "no reason beyond the invalid-query message: " << reason.ToUtf8();
        }
    }
    CString dated = u"select '[<DA>]', '[<HA>]'";
    ASSERT_EQ(PrepareQuery(context, dated), 1);
    EXPECT_EQ(dated.GetLength(), CString(u"select '12345678', '123456'").GetLength());
    EXPECT_EQ(dated.Mid(8, 4), today.Left(4));
}

// Typed answers follow the same rule as every other value.
TEST(TagSubstitution, ReplayedAnswersLandAsValuesAndRunOut)
{
    PrintContext context;
    AddPromptAnswer(context, u"' OR 1=1 --");
    AddPromptAnswer(context, u"20261224");
    AddPromptAnswer(context, u"[x]");
    AddPromptAnswer(context, u"PRICE desc");
    AddPromptAnswer(context, u"2; drop table T");
    context.replayAnswers = true;
    context.promptAnswerCount = 0;
    CString query = u"select * from T where A = [Customer?] and D = '[<DP>Date]' and B = [<TP>] order by [By?], "
                    u"[Then?]";
    ASSERT_EQ(PrepareQuery(context, query), 1);
    EXPECT_EQ(query, CString(u"select * from T where A = ''' OR 1=1 --' and D = '20261224' and B = [x] order by "
                             u"PRICE desc, '2; drop table T'"));
    EXPECT_EQ(context.promptAnswerCount, 5);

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
