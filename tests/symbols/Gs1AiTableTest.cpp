// The GS1 application identifier table: its entries and length rules, the lookup, and
// the element strings it builds (fill, cut, implied decimals, the separator flag).
#include "symbols/Gs1AiTable.h"

#include <gtest/gtest.h>

namespace {

// The indices checked sit where the AI length changes or a run starts or ends, so an entry added
// or dropped shifts the next anchor. 310 to 369 fill 25 to 84, and 90 to 99 fill 152 to 161. The
// order is that of text, not number: 8200 comes before 90.
TEST(Gs1AiTable, HoldsItsEntriesInOrder)
{
    const Gs1AiTable table;
    ASSERT_EQ(table.GetCount(), 162);
    struct Case {
        int32_t index;
        const char16_t* ai;
    };
    const Case cases[] = {{0, u"00"},   {1, u"01"},    {24, u"30"},   {25, u"310"},  {84, u"369"},
                          {85, u"37"},  {86, u"390"},  {123, u"703"}, {151, u"8200"}, {152, u"90"},
                          {161, u"99"}};
    for (const Case& c : cases)
        EXPECT_EQ(table.GetAiText(c.index), CString(c.ai)) << c.index;
    // If two entries had the same text, the lookup would return one index for both and the other
    // would fail here.
    for (int32_t index = 0; index < table.GetCount(); ++index)
        EXPECT_EQ(table.FindAi(table.GetAiText(index)), index) << "AI texts are unique";
}

// Lengths count the value alone, without the AI's own digits. A fixed entry has equal minimum and
// maximum.
TEST(Gs1AiTable, LengthRules)
{
    const Gs1AiTable table;
    struct Case {
        const char16_t* ai;
        bool fixed;
        int32_t minimum;
        int32_t maximum;
    };
    const Case cases[] = {
        {u"00", true, 18, 18},  {u"01", true, 14, 14},  {u"10", false, 1, 20},   {u"20", true, 2, 2},
        {u"22", false, 1, 29},  {u"235", false, 1, 28}, {u"252", true, 27, 27},  {u"253", false, 13, 30},
        {u"255", false, 13, 25}, {u"30", false, 1, 8},  {u"310", true, 6, 6},    {u"345", true, 6, 6},
        {u"369", true, 6, 6},   {u"390", false, 1, 15}, {u"391", false, 4, 18},  {u"402", true, 17, 17},
        {u"416", true, 13, 13}, {u"421", false, 4, 12}, {u"427", false, 1, 3},   {u"703", false, 4, 30},
        {u"7003", true, 10, 10}, {u"7007", false, 6, 12}, {u"7010", false, 1, 2}, {u"714", false, 1, 20},
        {u"8003", false, 15, 30}, {u"8008", false, 9, 12}, {u"8102", true, 2, 2}, {u"8111", true, 4, 4},
        {u"8200", false, 1, 70}, {u"99", false, 1, 30},
    };
    for (const Case& c : cases) {
        // The outputs start at values that no case expects, so an AI that is not found, which
        // leaves them untouched, fails all three checks.
        bool fixed = !c.fixed;
        int32_t minimum = -1;
        int32_t maximum = -1;
        table.GetEntry(table.FindAi(c.ai), fixed, minimum, maximum);
        EXPECT_EQ(fixed, c.fixed) << CString(c.ai).ToUtf8();
        EXPECT_EQ(minimum, c.minimum) << CString(c.ai).ToUtf8();
        EXPECT_EQ(maximum, c.maximum) << CString(c.ai).ToUtf8();
    }
    // Outside the table the outputs stay as they were.
    bool fixed = true;
    int32_t minimum = 7;
    int32_t maximum = 8;
    // -1 is what FindAi returns for an unknown AI, so its result can go straight into GetEntry.
    // 162 is the count, one past the last index.
    table.GetEntry(-1, fixed, minimum, maximum);
    table.GetEntry(162, fixed, minimum, maximum);
    EXPECT_TRUE(fixed);
    EXPECT_EQ(minimum, 7);
    EXPECT_EQ(maximum, 8);
}

// "31" is a prefix of entries and "3102" extends one, and neither may match. An AI with its
// decimals digit filled in is therefore not found.
TEST(Gs1AiTable, FindsExactAiTextsOnly)
{
    const Gs1AiTable table;
    EXPECT_GE(table.FindAi(u"310"), 0);
    EXPECT_EQ(table.FindAi(u"3102"), -1);
    EXPECT_EQ(table.FindAi(u"31"), -1);
    EXPECT_EQ(table.FindAi(u"05"), -1);
    EXPECT_EQ(table.FindAi(u""), -1);
    EXPECT_GE(table.FindAi(u"8200"), 0);
}

TEST(Gs1AiTable, BuildsElementStrings)
{
    const Gs1AiTable table;
    struct Case {
        const char16_t* ai;
        const char16_t* value;
        // Used only where the AI ends in "Y" or "y": it becomes the AI's last digit and scales the
        // value.
        int32_t decimals;
        const char16_t* element;
        // Expected for a variable-length value shorter than its maximum. At the full 20 characters
        // AI 10 needs none.
        bool needsSeparator;
    };
    // With 3 decimals, 1.5 becomes 1500 and is filled to six digits, giving 3103 001500. 12345
    // becomes 12345000, of which the last six digits, 345000, stay.
    const Case cases[] = {
        {u"01", u"12345", 0, u"0100000000012345", false},
        {u"10", u"ABC", 0, u"10ABC", true},
        {u"10", u"ABCDEFGHIJKLMNOPQRST", 0, u"10ABCDEFGHIJKLMNOPQRST", false},
        // A value longer than the maximum keeps its last characters.
        {u"10", u"1234567890ABCDEFGHIJKLMNO", 0, u"1067890ABCDEFGHIJKLMNO", false},
        {u"310y", u"1.5", 3, u"3103001500", false},
        {u"310Y", u"12345", 3, u"3103345000", false},
        {u"392Y", u"12.5", 2, u"39221250", true},
        {u"3102", u"1.5", 2, u"", false},
        {u"7003Y", u"1", 2, u"", false},
        {u"17", u"261231", 5, u"17261231", false},
        // A "-" moves to the front of the zeros.
        {u"37", u"-5", 0, u"37-5", true},
        {u"00", u"12-3", 0, u"00-00000000000000123", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.ai).ToUtf8() + " " + CString(c.value).ToUtf8());
        // Both flags start opposite to the expected result, so BuildElement has to write them. An
        // unknown AI gives an empty element but does not count as refused.
        bool needsSeparator = !c.needsSeparator;
        bool refused = true;
        EXPECT_EQ(table.BuildElement(c.ai, c.value, c.decimals, needsSeparator, &refused), CString(c.element));
        EXPECT_FALSE(refused);
        if (CString(c.element).IsEmpty())
            EXPECT_EQ(needsSeparator, !c.needsSeparator) << "an unknown AI leaves the flag alone";
        else
            EXPECT_EQ(needsSeparator, c.needsSeparator);
    }
}

// Regression: 10 decimals made "310Y" into the AI "31010", a different element.
TEST(Gs1AiTable, RefusesDecimalsThatWouldNameAnotherAi)
{
    const Gs1AiTable table;
    // These are the nearest values on either side of the single digits 0 to 9, and one of three
    // digits.
    for (const int32_t decimals : {-1, 10, 123}) {
        bool needsSeparator = false;
        bool refused = false;
        EXPECT_EQ(table.BuildElement(u"310Y", u"1.5", decimals, needsSeparator, &refused), CString());
        EXPECT_TRUE(refused) << decimals;
    }
    bool needsSeparator = false;
    bool refused = true;
    // 9 is the largest decimals value accepted. 1.5 scales to 1500000000, whose last six digits
    // are all zeros, and cutting is not a refusal.
    EXPECT_EQ(table.BuildElement(u"310Y", u"1.5", 9, needsSeparator, &refused), CString(u"3109000000"));
    EXPECT_FALSE(refused);
    // Decimals are ignored for an AI without "Y".
    EXPECT_EQ(table.BuildElement(u"10", u"A", 12, needsSeparator, &refused), CString(u"10A"));
    EXPECT_FALSE(refused);
}

}  // namespace
