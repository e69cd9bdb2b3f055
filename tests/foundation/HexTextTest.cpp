// Hexadecimal and binary texts: low-byte digits, byte buffers, padding, lower-case
// sums and the grouped conversions above 8 hexadecimal or 32 binary digits.
#include "foundation/HexText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(HexText, TextAndBytesToHex)
{
    EXPECT_EQ(StringToHex(u"AB"), CString(u"4142"));
    EXPECT_EQ(StringToHex(u"\u00e9"), CString(u"E9"));
    EXPECT_EQ(StringToHex(u"\u0141"), CString(u"41"));
    EXPECT_EQ(StringToHex(CString(u"\0\n", 2)), CString(u"000A"));
    EXPECT_EQ(StringToHex(u""), CString(u""));
    const unsigned char bytes[] = {0x00, 0x0F, 0xFF};
    EXPECT_EQ(BytesToHex(bytes, 3), CString(u"000FFF"));
    EXPECT_EQ(BytesToHex(bytes, 0), CString());
}

TEST(HexText, HexTextToBytes)
{
    struct Case {
        CString hex;
        std::vector<unsigned char> want;
    } cases[] = {
        {u"0AFF", {0x0A, 0xFF}},
        {u"ABC", {0xAB, 0x0C}},
        {u"G1", {0x00}},
        {u"1G", {0x01}},
        {u"ab", {0xAB}},
        {u"", {}},
    };
    for (const Case& c : cases) {
        int count = -1;
        auto bytes = HexTextToBytes(c.hex, &count);
        ASSERT_EQ(count, static_cast<int>(c.want.size())) << c.hex;
        EXPECT_EQ(std::vector<unsigned char>(bytes.get(), bytes.get() + count), c.want) << c.hex;
    }
}

TEST(HexText, NumbersInHexAndBinary)
{
    struct Case {
        CString got;
        CString want;
    } cases[] = {
        {IntToHex(10), u"0A"},
        {IntToHex(255), u"FF"},
        {IntToHex(256), u"100"},
        {IntToHex(-1), u"FFFFFFFF"},
        {IntToHex(0), u"00"},
        {UIntToHex(0xDEADBEEF), u"DEADBEEF"},
        {AddToHexNumber(u"09", 1), u"0a"},
        {AddToHexNumber(u"ff", 1), u"100"},
        {AddToHexNumber(u"0", 0), u"00"},
        {AddToHexNumber(u" 0x1F", 1), u"20"},
        {AddToHexNumber(u"10zz", -1), u"0f"},
        {AddToHexNumber(u"FFFFFFFF", 0), u"7fffffff"},   // read with the signed limit
        {IntToBin(5), u"101"},
        {IntToBin(0), u"0"},
        {IntToBin(0xFFFFFFFF), CString(u'1', 32)},
        {HexToBin(u"0F"), u"1111"},
        {HexToBin(u"0000000F"), CString(u'0', 24) + u"00001111"},
        {HexToBin(u"123456789"), u"00000001" u"00100011" u"01000101" u"01100111" u"10001001"},
        {HexToBin(u""), u"0"},
        {BinToHex(u"1111"), u"0F"},
        {BinToHex(CString(u'0', 24) + u"00001111"), u"0000000F"},
        {BinToHex(CString(u'1', 33)), u"01FFFFFFFF"},
        {BinToHex(u"102"), u"02"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want);
}

// The grouped conversions give what they gave when each step copied the whole result and
// the rest of the input (minutes for 200,000 digits): pairs and groups from the right, an
// odd leftmost digit or short leftmost group on its own, each read as the C library reads
// it (blanks, a sign, "0x", digits that are none), a negative group in all its digits.
TEST(HexText, GroupedConversionsKeepTheirResults)
{
    const CString ones8(u'1', 8);
    struct Case {
        CString got;
        CString want;
    } cases[] = {
        {HexToBin(u""), u"0"},
        {HexToBin(u"ABCDEFG"), u"101010111100110111101111"},  // seven units: one number
        {HexToBin(u"ffffffff0"), u"00001111" + ones8 + ones8 + ones8 + u"11110000"},
        {HexToBin(u"0G1G2G3G"), u"00000000" u"00000001" u"00000010" u"00000011"},
        {HexToBin(u"-1 1+F0x"), u"11111111" u"00000001" u"00001111" u"00000000"},
        {HexToBin(u"ZZZZZZZZZ"), CString(u'0', 40)},
        {BinToHex(u""), u"00"},
        {BinToHex(CString(u'1', 31)), u"7FFFFFFF"},  // 31 units: one number
        {BinToHex(u"1" u"10000000" u"10000000" u"10000000" u"10000000"), u"0180808080"},
        {BinToHex(CString(u'2', 32)), u"00000000"},
        {BinToHex(u"-1111111" + CString(u'0', 24)), u"FFFFFF81" u"000000"},
        {BinToHex(u" 1111111" + ones8 + ones8 + ones8), u"7FFFFFFF"},
        {BinToHex(u"0" + CString(u'1', 32)), u"00FFFFFFFF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want);

    // Long texts: every pair and group in its place.
    std::u16string hex;
    std::u16string bits;
    for (int pair = 0; pair < 100000; ++pair) {
        hex += pair % 2 == 0 ? u"A5" : u"0f";
        bits += pair % 2 == 0 ? u"10100101" : u"00001111";
    }
    EXPECT_EQ(HexToBin(CString(hex)), CString(bits));
    std::u16string back;
    for (int pair = 0; pair < 100000; ++pair)
        back += pair % 2 == 0 ? u"A5" : u"0F";
    EXPECT_EQ(BinToHex(CString(u"1" + bits)), CString(u"01" + back));
}

}  // namespace
