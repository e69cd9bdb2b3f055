// Report conditions: the comparisons of IF, IA and IO, EL and /IF, wrong counts, and the
// order in which interpreters hand tags to the conditions and the common tags.
#include "TagOperationsSupport.h"

#include "print/engine/ReportConditions.h"

#include <gtest/gtest.h>

using print_engine_testing::Arguments;
using print_engine_testing::FillSlot;

namespace {

TEST(ReportConditions, Comparisons)
{
    PrintContext context;
    FillSlot(context, 0, {{u"10", u"abc", u"x"}});
    context.memorySlots[5] = u"9";
    context.memorySlots[7] = u"abc";
    const struct {
        std::initializer_list<const char16_t*> arguments;
        int expected;  // the flag after the tag, which starts at 2 (neither 0 nor 1)
    } cases[] = {
        {{u"1", u"0", u"A", u"9"}, 1},
        {{u"1", u"0", u"G", u"9"}, 0},
        {{u"1", u"1", u"H", u"ABC"}, 1},
        {{u"1", u"1", u"G", u"abc"}, 1},
        {{u"1", u"2", u"C", u"0"}, 1},
        {{u"1", u"0", u"B", u"9"}, 0},
        {{u"1", u"0", u"D", u"10"}, 1},
        {{u"1", u"0", u"E", u"9.5"}, 0},
        {{u"1", u"0", u"F", u"10"}, 0},
        {{u"0", u"5", u"C", u"9"}, 1},
        {{u"1", u"0", u"A", u"[MM5]"}, 1},
        {{u"1", u"0", u"C", u"[<MM 5>]"}, 0},
        {{u"1", u"1", u"G", u"[<RVAR7>]"}, 1},
        {{u"1", u"1", u"G", u"[<RVAR(7)>]"}, 1},
        {{u"1", u"1", u"G", u"'[MM7]'"}, 1},
        {{u"1", u"1", u"G", u"'abc'"}, 1},
        {{u"0", u"100", u"G", u"[MM100]"}, 1},
        {{u"0", u"100", u"G", u"[MM-1]"}, 1},
        // An operator code other than A to H (lower case included) changes nothing.
        {{u"1", u"0", u"a", u"9"}, 2},
        {{u"1", u"0", u"Z", u"9"}, 2},
    };
    for (const auto& c : cases) {
        context.conditionTrue = 2;
        const TagArguments arguments = Arguments(c.arguments);
        EXPECT_EQ(EvaluateCondition(context, u"if", arguments, 4), 1);
        EXPECT_EQ(context.conditionTrue, c.expected) << arguments[0].ToUtf8() << " " << arguments[1].ToUtf8() << " "
                                                     << arguments[2].ToUtf8() << " " << arguments[3].ToUtf8();
    }
    EXPECT_EQ(context.memorySlots[5], CString(u"9"));

    const struct {
        const char16_t* name;
        std::initializer_list<const char16_t*> arguments;
        int expected;
    } pairs[] = {
        {u"IA", {u"1", u"0", u"A", u"9", u"1", u"1", u"G", u"abc"}, 1},
        {u"IA", {u"1", u"0", u"A", u"9", u"1", u"1", u"G", u"ABC"}, 0},
        {u"IO", {u"1", u"0", u"B", u"9", u"1", u"1", u"G", u"abc"}, 1},
        {u"IO", {u"1", u"0", u"B", u"9", u"1", u"1", u"H", u"abc"}, 0},
        // An unknown code in either comparison counts as false.
        {u"IO", {u"1", u"0", u"Q", u"9", u"1", u"1", u"G", u"abc"}, 1},
        {u"IA", {u"1", u"0", u"A", u"9", u"1", u"1", u"Q", u"abc"}, 0},
    };
    for (const auto& p : pairs) {
        context.conditionTrue = 2;
        EXPECT_EQ(EvaluateCondition(context, p.name, Arguments(p.arguments), 8), 1);
        EXPECT_EQ(context.conditionTrue, p.expected) << CString(p.name).ToUtf8();
    }
}

TEST(ReportConditions, WrongCountsEndTheRunAndKeepTheFlag)
{
    const struct {
        const char16_t* name;
        int count;
        const char16_t* error;
    } cases[] = {
        {u"IF", 3, u"19:Wrong Number of arguments for the function:IF"},
        {u"if", 5, u"19:Wrong Number of arguments for the function:IF"},
        {u"IA", 4, u"20:Wrong Number of arguments for the function:IA"},
        {u"IO", 9, u"21:Wrong Number of arguments for the function:IO"},
        {u"/IF", 1, u"22:Wrong Number of arguments for the function:/IF"},
        {u"El", 1, u"1005:Wrong Number of arguments for the function:EL"},
    };
    for (const auto& c : cases) {
        PrintContext context;
        context.conditionTrue = 0;
        EXPECT_EQ(EvaluateCondition(context, c.name, Arguments({u"1", u"0", u"A", u"9", u"1", u"0", u"A", u"9", u"x"}),
                                    c.count),
                  0);
        EXPECT_EQ(context.errorText, CString(c.error));
        EXPECT_EQ(context.conditionTrue, 0);
    }
    PrintContext context;
    EXPECT_EQ(EvaluateCondition(context, u"CT", TagArguments{}, 7), 1);
    EXPECT_TRUE(context.errorText.IsEmpty());
}

// IF (false) ... IF ... /IF ... EL: the inner IF is skipped, the inner /IF sets the flag
// and the EL turns it off again; MM runs only while the flag holds.
TEST(ReportConditions, CallingOrderOfTheInterpreters)
{
    PrintContext context;
    FillSlot(context, 0, {{u"10"}});
    struct Step {
        const char16_t* name;
        std::initializer_list<const char16_t*> arguments;
        int count;
        TagRoute route;
        int flag;
    };
    const Step steps[] = {
        {u"IF", {u"1", u"0", u"A", u"50"}, 4, TagRoute::Done, 0},
        {u"MM", {u"1", u"1", u"0"}, 3, TagRoute::Done, 0},
        {u"IF", {u"1", u"0", u"A", u"5"}, 4, TagRoute::Done, 0},
        {u"CT", {u"L", u"0", u"0", u"10"}, 4, TagRoute::Done, 0},
        {u"/IF", {}, 0, TagRoute::Done, 1},
        {u"EL", {}, 0, TagRoute::Done, 0},
        {u"/IF", {}, 0, TagRoute::Done, 1},
        {u"MM", {u"2", u"1", u"0"}, 3, TagRoute::Done, 1},
        {u"CT", {u"L", u"0", u"0", u"10"}, 4, TagRoute::Execute, 1},
        {u"DS", {}, 0, TagRoute::Failed, 1},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(RouteTag(context, step.name, Arguments(step.arguments), step.count, CString(), false), step.route)
            << CString(step.name).ToUtf8();
        EXPECT_EQ(context.conditionTrue, step.flag) << CString(step.name).ToUtf8();
    }
    EXPECT_TRUE(context.memorySlots[1].IsEmpty()) << "skipped while the flag was 0";
    EXPECT_EQ(context.memorySlots[2], CString(u"10"));
    EXPECT_EQ(context.errorText, CString(u"37:Wrong Number of arguments for the function:DS"));

    // While a loop body is recorded, IF and common tags go back to the interpreter (the
    // replay executes them); EL and /IF still switch the flag.
    PrintContext recording;
    EXPECT_EQ(RouteTag(recording, u"IF", Arguments({u"0", u"1", u"G", u"x"}), 4, CString(), true), TagRoute::Execute);
    EXPECT_EQ(recording.conditionTrue, 1);
    EXPECT_EQ(RouteTag(recording, u"MM", Arguments({u"1", u"0", u"0"}), 3, CString(), true), TagRoute::Execute);
    EXPECT_EQ(RouteTag(recording, u"EL", TagArguments{}, 0, CString(), true), TagRoute::Done);
    EXPECT_EQ(recording.conditionTrue, 0);
}

}  // namespace
