// Hexadecimal and binary texts: low-byte digits, byte buffers, padding, lower-case
// sums and the grouped conversions above 8 hexadecimal or 32 binary digits.
#include "foundation/HexText.h"

#include <gtest/gtest.h>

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

}  // namespace
