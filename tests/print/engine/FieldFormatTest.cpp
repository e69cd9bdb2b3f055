// Field values: memory slots and data-slot columns, sub-fields, number formatting with the
// job's separators, and the format letters.
#include "TagOperationsSupport.h"

#include "print/engine/FieldFormat.h"

#include <gtest/gtest.h>

using print_engine_testing::FillSlot;

namespace {

TEST(FieldFormat, ValuesAndFormats)
{
    PrintContext context;
    FillSlot(context, 0,
             {{u"1234.5", u"-123456", u"abc", u"a\x07" u"b\x07" u"c", u"20261224", u"183005",
               u"0123456789abcdefghijKLMNOPQRSTu", u"98.8"}});
    context.memorySlots[7] = u"seven";
    const struct {
        const char16_t* slot;
        const char16_t* column;
        const char16_t* kind;
        const char16_t* decimals;
        const char16_t* thousands;
        const char16_t* expected;
    } cases[] = {
        {u"0", u"7", u"N", u"-1", u"", u"seven"},
        {u"0", u"100", u"N", u"-1", u"", u""},
        {u"0", u"-1", u"N", u"-1", u"", u""},
        {u"1", u"0", u"N", u"2", u",", u"1,234.50"},
        {u"1", u"1", u"N", u"0", u",", u"-123,456"},
        {u"1", u"1", u"N", u"-1", u",", u"-123456"},
        {u"1", u"2", u"N", u"2", u"", u"0.00"},
        {u"1", u"2", u"N", u"", u"", u"0"},
        {u"1", u"7", u"N", u"0", u"", u"99"},
        {u"1", u"7", u"N", u"3", u"", u"98.800"},
        {u"1", u"D4", u"N", u"-1", u"", u"2026-12-24"},
        {u"1", u"d4", u"N", u"-1", u"", u"2026-12-24"},
        {u"1", u"M4", u"N", u"-1", u"", u"2026-12"},
        {u"1", u"Y4", u"N", u"-1", u"", u"2026"},
        {u"1", u"H5", u"N", u"-1", u"", u"18:30:05"},
        {u"1", u"A6", u"N", u"-1", u"", u"0aKu"},
        {u"1", u"3.2", u"N", u"-1", u"", u"c"},
        {u"1", u"3.0", u"N", u"-1", u"", u"a"},
        {u"1", u".2", u"N", u"-1", u"", u"1234.5"},
        {u"1", u"2+2", u"C", u"-1", u"", u"0"},
        {u"1", u"0+7", u"C", u"1", u"", u"1333.3"},
        {u"1", u"9", u"N", u"-1", u"", u""},
        {u"2", u"0", u"N", u"-1", u"", u""},
        {u"0", u"M7", u"N", u"-1", u"", u"seve-n"},
        {u"0", u"M100", u"N", u"-1", u"", u"-"},
    };
    for (const auto& c : cases) {
        context.thousandsSeparator = c.thousands;
        EXPECT_EQ(FormatFieldValue(context, c.slot, c.column, c.kind, c.decimals), CString(c.expected))
            << CString(c.slot).ToUtf8() << " " << CString(c.column).ToUtf8() << " " << CString(c.decimals).ToUtf8();
    }
    // Past 100 decimals only zeros would follow: the count stops there.
    context.thousandsSeparator.Empty();
    EXPECT_EQ(FormatFieldValue(context, u"1", u"7", u"N", u"2000000000"),
              CString(u"98.8") + CString(std::u16string(99, u'0')));
}

// A slot number of 0 or below addresses the first data slot, which exists even when the
// context was left with no slots (the index used to point past them; found by fuzzing).
TEST(FieldFormat, NegativeSlotWithoutAnySlots)
{
    PrintContext context;
    context.SetDataSlotCount(0);
    EXPECT_EQ(FormatFieldValue(context, u"-3", u"1", u"N", u"-1"), CString());
    EXPECT_EQ(context.dataSlotCount, 1);
    EXPECT_EQ(context.GetDataSlot(-4), 0);
}

TEST(FieldFormat, SeparatorsAndPadding)
{
    PrintContext context;
    context.decimalSeparator = u",";
    context.thousandsSeparator = u".";
    FillSlot(context, 0, {{u"1234567.891"}});
    EXPECT_EQ(FormatFieldValue(context, u"1", u"0", u"N", u"2"), CString(u"1.234.567,89"));
    context.memorySlots[1] = u"-999";
    EXPECT_EQ(FormatFieldValue(context, u"0", u"1", u"N", u"0"), CString(u"-999"));
    context.memorySlots[1] = u"-1000";
    EXPECT_EQ(FormatFieldValue(context, u"0", u"1", u"N", u"0"), CString(u"-1.000"));

    // An empty decimal separator stands at the start: nothing is grouped.
    context.decimalSeparator.Empty();
    EXPECT_EQ(InsertThousandsSeparators(context, u"1234567"), CString(u"1234567"));

    // A huge decimals argument gives a hundred zeros at most instead of filling the
    // memory (found by fuzzing: the print hung).
    context.decimalSeparator = u".";
    context.thousandsSeparator.Empty();
    EXPECT_EQ(FormatFieldValue(context, u"1", u"0", u"N", u"2000000000"),
              CString(u"1234567.891") + CString(std::u16string(97, u'0')));
    EXPECT_EQ(PadDecimals(u"1", 2000000000).GetLength(), 102);

    const struct {
        const char16_t* text;
        int n;
        const char16_t* expected;
    } pads[] = {{u"12", 0, u"12"}, {u"12", 2, u"12.00"}, {u"12.5", 3, u"12.500"}, {u"12.555", 2, u"12.555"}};
    for (const auto& p : pads)
        EXPECT_EQ(PadDecimals(p.text, p.n), CString(p.expected));
}

}  // namespace
