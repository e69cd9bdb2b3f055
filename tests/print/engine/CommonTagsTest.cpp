// The common tags without a database: argument counts, formats and separators, line
// ends, the character map and its limit, memory slots, pauses and the project prefix.
#include "TagOperationsSupport.h"

#include "platform/Clock.h"
#include "print/engine/CommonTags.h"
#include "runtime/AppState.h"

#include <gtest/gtest.h>

using print_engine_testing::Arguments;
using print_engine_testing::FillSlot;

namespace {

TEST(CommonTags, WrongCountsNameTheTagInUpperCase)
{
    // DS, TS and NL share the number 37, so only the tag name at the end of the text tells them
    // apart. The lower-case entries expect the upper-case name in the error.
    const struct {
        const char16_t* name;
        int count;
        const char16_t* error;
    } cases[] = {
        {u"SQ", 3, u"43:Wrong Number of arguments for the function:SQ"},
        {u"sq", 0, u"43:Wrong Number of arguments for the function:SQ"},
        {u"DM", 2, u"35:Wrong Number of arguments for the function:DM"},
        {u"HM", 0, u"36:Wrong Number of arguments for the function:HM"},
        {u"DS", 2, u"37:Wrong Number of arguments for the function:DS"},
        {u"TS", 0, u"37:Wrong Number of arguments for the function:TS"},
        {u"NL", 1, u"37:Wrong Number of arguments for the function:NL"},
        {u"mm", 4, u"42:Wrong Number of arguments for the function:MM"},
        {u"SP", 2, u"61:Wrong Number of arguments for the function:SP"},
        {u"CR", 3, u"34:Wrong Number of arguments for the function:CR"},
        {u"PI", 0, u"936:Wrong Number of arguments for the function:PI"},
    };
    for (const auto& c : cases) {
        PrintContext context;
        // The list holds five texts in each case and only c.count varies, so the refusal follows
        // from the count passed and not from the size of the list.
        EXPECT_EQ(ExecuteCommonTag(context, c.name, Arguments({u"1", u"2", u"3", u"4", u"5"}), c.count, u"select 1"), 0);
        EXPECT_EQ(context.errorText, CString(c.error));
        // A refused NL or CR must leave the context as it was: the line end stays CR LF and the
        // character map stays empty.
        EXPECT_EQ(context.lineEnd, CString(u"\r\n"));
        EXPECT_EQ(context.charMapCount, 0);
    }
    PrintContext context;
    // CT goes through even with a count of 9 and no argument texts, and MM with three, so neither
    // call may leave an error text behind.
    EXPECT_EQ(ExecuteCommonTag(context, u"CT", TagArguments{}, 9, CString()), 1);
    EXPECT_EQ(ExecuteCommonTag(context, u"MM", Arguments({u"100", u"0", u"1"}), 3, CString()), 1);
    EXPECT_TRUE(context.errorText.IsEmpty());
}

TEST(CommonTags, FormatsSeparatorsAndLineEnds)
{
    PrintContext context;
    ASSERT_EQ(ExecuteCommonTag(context, u"DM", Arguments({u"DD/MM/YYYY"}), 1, CString()), 1);
    ASSERT_EQ(ExecuteCommonTag(context, u"hm", Arguments({u"HH:MM"}), 1, CString()), 1);
    ASSERT_EQ(ExecuteCommonTag(context, u"DS", Arguments({u","}), 1, CString()), 1);
    ASSERT_EQ(ExecuteCommonTag(context, u"TS", Arguments({u"."}), 1, CString()), 1);
    // The four values are checked only after all four tags have run on one context, so a tag that
    // overwrote another's field would show here.
    EXPECT_EQ(context.dateFormat, CString(u"DD/MM/YYYY"));
    EXPECT_EQ(context.timeFormat, CString(u"HH:MM"));
    EXPECT_EQ(context.decimalSeparator, CString(u","));
    EXPECT_EQ(context.thousandsSeparator, CString(u"."));

    // Each argument is a character code cut to 8 bits, and a zero adds nothing. 266 is 256 + 10,
    // which leaves 10, the line feed. 200 is taken as a signed byte, -56, which widens to the
    // 16-bit unit FFC8; 65 then adds the "A".
    const struct {
        const char16_t* a;
        const char16_t* b;
        std::u16string expected;
    } lineEnds[] = {
        {u"13", u"10", u"\r\n"},
        {u"10", u"0", u"\n"},
        {u"0", u"13", u"\r"},
        {u"0", u"0", u""},
        {u"256", u"266", u"\n"},  // low 8 bits: 0 and 10
        {u"200", u"65", u"\uFFC8A"},
    };
    for (const auto& l : lineEnds) {
        // The context is reused, so each NL has to replace the line end of the case before it,
        // also with an empty one.
        ASSERT_EQ(ExecuteCommonTag(context, u"NL", Arguments({l.a, l.b}), 2, CString()), 1);
        EXPECT_EQ(context.lineEnd, CString(l.expected)) << CString(l.a).ToUtf8() << " " << CString(l.b).ToUtf8();
    }
    // CR LF counts as one break, but LF CR as two, hence the two CRs at the end.
    EXPECT_EQ(NormalizeLineBreaks(u"a\r\nb\nc\rd\n\r"), CString(u"a\rb\rc\rd\r\r"));
}

TEST(CommonTags, CharacterMapAppliesPairsInTurnAndHoldsTwoHundredSixty)
{
    PrintContext context;
    ASSERT_EQ(ExecuteCommonTag(context, u"CR", Arguments({u"65", u"66"}), 2, CString()), 1);
    ASSERT_EQ(ExecuteCommonTag(context, u"cr", Arguments({u"66", u"67"}), 2, CString()), 1);
    ASSERT_EQ(ExecuteCommonTag(context, u"CR", Arguments({u"65536", u"8364"}), 2, CString()), 1);  // low 16 bits: 0
    // Pairs run in the order they were added, each on the result of the one before: "A" becomes
    // "B" by the first and "C" by the second. Lower-case letters stay, and the NUL becomes the
    // euro sign (8364).
    EXPECT_EQ(ApplyCharacterMap(context, CString(u"ABCab") + CString(u'\0') + u"x"), CString(u"CCCab\u20ACx"));

    // The map holds 260 pairs; the 261st is refused with an error instead of being
    // written past the end.
    PrintContext full;
    // The same pair is added each time: duplicates are not merged, and each takes a place of its
    // own.
    for (int i = 0; i < kCharacterMapCapacity; ++i)
        ASSERT_EQ(ExecuteCommonTag(full, u"CR", Arguments({u"1", u"2"}), 2, CString()), 1) << i;
    EXPECT_EQ(ExecuteCommonTag(full, u"CR", Arguments({u"3", u"4"}), 2, CString()), 0);
    EXPECT_EQ(full.charMapCount, kCharacterMapCapacity);
    EXPECT_EQ(full.errorText, CString(u"1964:Too many character replacements (260 at most) for the function:CR"));
}

TEST(CommonTags, MemorySlots)
{
    PrintContext context;
    FillSlot(context, 0, {{u"a", u"b", u"x;y;z"}});
    context.memorySlots[7] = u"seven";
    context.memorySlots[4] = u"old";
    // The arguments are the target memory slot, the data slot counted from 1 (0 reads a memory
    // slot instead), the column or source slot, then optionally a part counted from 0 and the
    // separator's character code. With 59, ";", part 1 of "x;y;z" is "y" and part 5 is empty; with
    // 44, a comma that does not occur, part 0 is the whole text. Copying slot 4 onto itself yields
    // an empty text.
    const struct {
        std::initializer_list<const char16_t*> arguments;
        int count;
        int slot;
        const char16_t* expected;
    } cases[] = {
        {{u"3", u"1", u"2"}, 3, 3, u"x;y;z"},
        {{u"3", u"1", u"2", u"1", u"59"}, 5, 3, u"y"},
        {{u"3", u"1", u"2", u"5", u"59"}, 5, 3, u""},
        {{u"3", u"1", u"2", u"0", u"44"}, 5, 3, u"x;y;z"},
        {{u"4", u"0", u"7"}, 3, 4, u"seven"},
        {{u"4", u"0", u"4"}, 3, 4, u""},
        {{u"5", u"0", u"100"}, 3, 5, u""},
        {{u"6", u"1", u"9"}, 3, 6, u""},
        {{u"8", u"0", u"7", u"1", u"101"}, 5, 8, u"v"},  // "seven" cut at "e"
    };
    for (const auto& c : cases) {
        const TagArguments arguments = Arguments(c.arguments);
        // The marker shows that an empty result was really written and not just left over.
        context.memorySlots[static_cast<size_t>(c.slot)] = u"before";
        ASSERT_EQ(ExecuteCommonTag(context, u"MM", arguments, c.count, CString()), 1);
        EXPECT_EQ(context.memorySlots[static_cast<size_t>(c.slot)], CString(c.expected)) << arguments[0].ToUtf8();
    }
    // A target of -1 still reports success.
    ASSERT_EQ(ExecuteCommonTag(context, u"MM", Arguments({u"-1", u"0", u"7"}), 3, CString()), 1);
    ASSERT_EQ(ExecuteCommonTag(context, u"MM", Arguments({u"9", u"0", u"7", u"0", u"200"}), 5, CString()), 1);
    EXPECT_EQ(context.memorySlots[9], CString(u"seven"));
}

TEST(CommonTags, PausesWaitOnTheClockAndNeverBackwards)
{
    // The clock is declared before the object that installs it, so it is destroyed after it.
    platform::VirtualClock clock;
    platform::ScopedClock installed(clock);
    PrintContext context;
    const int64_t start = clock.MonotonicMs();
    ASSERT_EQ(ExecuteCommonTag(context, u"SP", Arguments({u"250"}), 1, CString()), 1);
    EXPECT_EQ(clock.MonotonicMs() - start, 250);
    // A negative pause does not wait (read as unsigned it would be weeks).
    ASSERT_EQ(ExecuteCommonTag(context, u"SP", Arguments({u"-5"}), 1, CString()), 1);
    // The time is still measured from the first start, so 250 means that the second pause added
    // nothing. As an unsigned 32-bit number, -5 would be 4294967291 ms, about 49 days.
    EXPECT_EQ(clock.MonotonicMs() - start, 250);
}

TEST(CommonTags, ProjectPrefix)
{
    AppState state;
    state.mainProjectName = u"Shop";
    PrintContext context;
    context.appState = &state;
    // The main project's own name gives no prefix, and other names get a dot added. The comparison
    // is case-sensitive, so "shop" is not "Shop"; an empty name gives an empty prefix, not a lone
    // dot.
    const struct {
        const char16_t* name;
        const char16_t* prefix;
    } cases[] = {{u"Stock", u"Stock."}, {u"Shop", u""}, {u"shop", u"shop."}, {u"", u""}};
    for (const auto& c : cases) {
        // One context serves all cases, so "Shop" must clear the "Stock." left by the case before
        // it.
        ASSERT_EQ(ExecuteCommonTag(context, u"pi", Arguments({c.name}), 1, CString()), 1);
        EXPECT_EQ(context.projectPrefix, CString(c.prefix)) << CString(c.name).ToUtf8();
    }
}

}  // namespace
