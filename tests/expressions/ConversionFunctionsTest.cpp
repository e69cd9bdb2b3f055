// The conversion functions: the edge lists, ENCODE/DECODE round trips of every text,
// and the byte encodings against iconv (UTF-7, Windows-1252) and base64.
#include "FunctionCalls.h"

#include "expressions/ConversionFunctions.h"
#include "foundation/Conversions.h"
#include "support/Tools.h"

#include <string>

namespace {

using testing_support::HasTool;
using testing_support::RunTool;

// Checks number, hex, binary, character-set and base64 conversions by evaluating whole function
// calls on a FakePage. Fixed rows cover the edges, round trips cover ENCODE and DECODE, and
// outside tools judge the byte encodings. Texts that stand for bytes hold one byte per character,
// so Bytes and LowBytes carry them between the evaluator and the tools. The constant is built from
// a character because a C string starting with zero would read as empty.
const CString kZero(u'\0');

// The byte text of a byte string (one character per byte).
CString Bytes(const std::string& bytes)
{
    // The size is passed along, so the length does not depend on a terminating zero.
    return MultiByteToString(bytes.data(), static_cast<int>(bytes.size()), 0);
}

// Turns a byte text back into bytes for a tool's input. The high half of each unit is dropped, so
// it suits only texts whose characters stay within U+00FF; U+0141 would come out as 0x41.
std::string LowBytes(const CString& text)
{
    std::string bytes;
    for (char16_t unit : text.Str())
        bytes += static_cast<char>(unit & 0xFF);
    return bytes;
}

TEST(ConversionFunctions, Cases)
{
    FakePage page;
    // Numbers are signed 32-bit values, so FFFFFFFF is -1. Reading stops at the first character
    // that does not fit: " 0x10g" gives 16. An odd hex text has its first digit taken alone, so
    // "141" becomes the bytes 01 and 41. DECODE leaves codes above 255, codes with a leading zero
    // and unclosed codes as they are. In MASKNUMBER, 1234567.891 with groups and two decimals
    // gives "+1,234,567.89", "never" drops the minus of -1234.5, and an empty decimal separator
    // runs 2.50 together as "250".
    ExpectCalls(page, {
        {u"HEXTODECIMAL(", {u"ff"}, u"255"},
        {u"HEXTODECIMAL(", {u"zz"}, u"0"},
        {u"HEXTODECIMAL(", {u"FFFFFFFF"}, u"-1"},
        {u"HEXTODECIMAL(", {u" 0x10g"}, u"16"},
        {u"HEXTODECIMAL(", {u"1FFFFFFFF"}, u"-1"},
        {u"HEXTODECIMAL(", {u"-1"}, u"-1"},
        {u"BINTODECIMAL(", {u"101"}, u"5"},
        {u"BINTODECIMAL(", {u"11111111111111111111111111111111"}, u"-1"},
        {u"DECIMALTOHEX(", {u"10"}, u"0A"},
        {u"DECIMALTOHEX(", {u"255"}, u"FF"},
        {u"DECIMALTOHEX(", {u"-1"}, u"FFFFFFFF"},
        {u"DECIMALTOBIN(", {u"5"}, u"101"},
        {u"DECIMALTOBIN(", {u"0"}, u"0"},
        {u"DECIMALTOBIN(", {u"-1"}, u"11111111111111111111111111111111"},
        {u"BINTOHEX(", {u"1010"}, u"0A"},
        {u"HEXTOBIN(", {u"A"}, u"1010"},
        {u"HEXTOBIN(", {u"0A0B0C0D"}, u"00001010000010110000110000001101"},
        {u"STRINGTOHEX(", {u"AB"}, u"4142"},
        {u"STRINGTOHEX(", {u"\u0141"}, u"41"},
        {u"STRINGTOHEX(", {u""}, u""},
        {u"HEXTOSTRING(", {u"414243"}, u"ABC"},
        {u"HEXTOSTRING(", {u"141"}, u"\u0001A"},
        {u"STRINGTOUTF8(", {u"\u00e9"}, u"\u00c3\u00a9"},
        {u"UTF8TOSTRING(", {u"\u00c3\u00a9"}, u"\u00e9"},
        {u"STRINGTOANSI(", {u"\u20ac\u00e9"}, u"\u0080\u00e9"},
        {u"ANSITOSTRING(", {u"\u0080\u00e9"}, u"\u20ac\u00e9"},
        {u"STRINGTOANSI(", {u"\u0141"}, u"?"},
        {u"FULLENCODE(", {u"AB"}, u"<65><66>"},
        {u"ENCODE(", {u"a\r<"}, u"a<13><60>"},
        {u"DECODE(", {u"a<13><60>"}, u"a\r<"},
        {u"DECODE(", {u"<0>"}, kZero},
        {u"DECODE(", {u"<256>|<065>|<65"}, u"<256>|<065>|<65"},
        {u"BASE64ENCODE(", {u"abc"}, u"YWJj"},
        {u"BASE64ENCODE(", {u""}, u""},
        {u"BASE64DECODE(", {u"YW\r\nJj"}, u"abc"},
        {u"VAL(", {u"12.34567890123"}, u"12.345678901"},
        {u"VAL(", {u"abc"}, u"0"},
        {u"VAL(", {u"  -3e2x"}, u"-300"},
        {u"MASKNUMBER(", {u"1234567.891", u"Allways", u"1", u",", u"1", u"2", u".", u"1"}, u"+1,234,567.89"},
        {u"MASKNUMBER(", {u"-1234.5", u"never", u"1", u".", u"0", u"2", u",", u"1"}, u"1.234,50"},
        {u"MASKNUMBER(", {u"0.5", u"", u"0", u"", u"0", u"0", u",", u"0"}, u"0,5"},
        {u"MASKNUMBER(", {u"3", u"", u"0", u"", u"0", u"2", u",", u"1"}, u"3,00"},
        {u"MASKNUMBER(", {u"-1234567", u" x ", u"1", u" ", u"0", u"0", u",", u"0"}, u"-1 234 567"},
        {u"MASKNUMBER(", {u"2.5", u"", u"0", u"", u"0", u"2", u"", u"1"}, u"250"},
        // Regression (found by fuzzing): a width no text can hold asked for a string of
        // 4 GiB, and rounding to it multiplied a factor two billion times. Such widths
        // pad nothing and round nothing away.
        {u"MASKNUMBER(", {u"2.5", u"", u"0", u"", u"0", u"2555555555", u"", u"1"}, u"25"},
        {u"MASKNUMBER(", {u"2.5", u"", u"0", u"", u"1", u"2555555555", u",", u"1"}, u"2,5"},
        {u"MASKNUMBER(", {u"-1234.5", u"never", u"1", u".", u"1", u"16777217", u",", u"1"}, u"1.234,5"},
        {u"MASKNUMBER(", {u"1.5", u"", u"0", u"", u"0", u"12", u",", u"1"}, u"1,500000000000"},
    });
    // The argument is itself an expression one level deeper, hence the markers ending in 02: 2 * 3
    // is worked out before it becomes text.
    EXPECT_EQ(Evaluate(page, Stored(u"NUMTOSTRING(2¤102*¤1023)")), u"6");
    // The endless fraction is cut to ten decimals.
    EXPECT_EQ(Evaluate(page, Stored(u"NUMTOSTRING(1¤102/¤1023)")), u"0.3333333333");
    EXPECT_EQ(Evaluate(page, u"NUMTOSTRING(abc)"), u"abc");
    // An empty text becomes "0", while the bare word above stays as it is.
    EXPECT_EQ(Evaluate(page, u"NUMTOSTRING(\"\")"), u"0");
}

TEST(ConversionFunctions, EncodeAndDecodeRoundTripEveryText)
{
    // Regression: decoding read the characters it had made ("<60>65>" became "A"), and
    // units above U+00FF were encoded by their low byte and came back as other ones.
    FakePage page;
    // Several texts already look like codes. "<65>" must have its "<" encoded as "<60>", or
    // decoding would turn it into "A". The text with the leading zero needs its length of 7 given,
    // because it would otherwise end at once.
    const CString texts[] = {
        u"<65>", u"<0>", u"<<13>>", u"a\"b\"<c>", u"<1<50>0>", u"\u013c\u0100\u0141", u"<60>",
        u"price > 5 < 7", CString(u"\0\x01\x1f<\"\x7f\xff", 7), u"<255><256>",
    };
    for (const CString& text : texts) {
        const CString encoded = Evaluate(page, Call(u"ENCODE(", {text}));
        EXPECT_EQ(Evaluate(page, Call(u"DECODE(", {encoded})), text) << encoded;
    }
    CString every;
    // Runs through U+03FF, so control characters, quotes, "<" and units on both sides of U+00FF
    // are all in one text.
    for (int code = 0; code < 0x400; ++code)
        every += static_cast<char16_t>(code);
    EXPECT_EQ(Evaluate(page, Call(u"DECODE(", {Evaluate(page, Call(u"ENCODE(", {every}))})), every);
    // The text starts at code 0, so its first 256 characters are exactly the codes 0 to 255, the
    // range that DECODE accepts between "<" and ">".
    const CString bytes = every.Left(256);
    EXPECT_EQ(Evaluate(page, Call(u"DECODE(", {Evaluate(page, Call(u"FULLENCODE(", {bytes}))})), bytes);
}

// Chosen for UTF-7 above all: "+" opens an encoded run and must itself be escaped, "~" and "\" are
// not among its direct characters, and the emoji takes two UTF-16 units.
const CString kTexts[] = {
    u"plain", u"a+b-c", u"Gr\u00fc\u00dfe, \u20ac 5", u"\u65e5\u672c\u8a9e", u"x~y\\z", u"tab\there",
    u"\U0001F600 smile", u"1 + 1 = 2!",
};

// The two encoded forms are not compared with each other, because UTF-7 allows more than one
// spelling of the same text. Each side decodes the other's output instead.
TEST(ConversionFunctions, Utf7AgreesWithIconv)
{
    if (!HasTool("iconv"))
        GTEST_SKIP() << "iconv is not installed";
    FakePage page;
    for (const CString& text : kTexts) {
        const std::string utf8 = text.ToUtf8();
        // Ours decodes what iconv writes, and iconv decodes what we write.
        const auto theirs = RunTool({"iconv", "-f", "UTF-8", "-t", "UTF-7"}, utf8);
        // Without a good reference the comparisons below would mean nothing, so the test ends here
        // if iconv fails.
        ASSERT_EQ(theirs.exitCode, 0);
        EXPECT_EQ(Evaluate(page, Call(u"UTF7TOSTRING(", {Bytes(theirs.output)})), text) << theirs.output;
        const CString ours = Evaluate(page, Call(u"STRINGTOUTF7(", {text}));
        const auto back = RunTool({"iconv", "-f", "UTF-7", "-t", "UTF-8"}, LowBytes(ours));
        EXPECT_EQ(back.exitCode, 0) << ours;
        EXPECT_EQ(back.output, utf8) << ours;
        // UTF-8 both ways through iconv's reference.
        const auto latin = RunTool({"iconv", "-f", "UTF-8", "-t", "UTF-8"}, utf8);
        // UTF-8 to UTF-8 leaves valid input unchanged, so this compares our bytes with the UTF-8
        // of the text itself.
        EXPECT_EQ(LowBytes(Evaluate(page, Call(u"STRINGTOUTF8(", {text}))), latin.output);
    }
}

TEST(ConversionFunctions, SystemCodePageIsWindows1252AsIconvHasIt)
{
    if (!HasTool("iconv"))
        GTEST_SKIP() << "iconv is not installed";
    // Every byte from 0x20 but the five that Windows-1252 leaves unassigned.
    std::string bytes;
    // The counter is an int because an unsigned char could never go past 0xFF and the loop would
    // not end. 224 values less the five unassigned ones leave 219 bytes.
    for (int byte = 0x20; byte <= 0xFF; ++byte)
        if (byte != 0x81 && byte != 0x8D && byte != 0x8F && byte != 0x90 && byte != 0x9D)
            bytes += static_cast<char>(byte);
    const auto theirs = RunTool({"iconv", "-f", "WINDOWS-1252", "-t", "UTF-8"}, bytes);
    ASSERT_EQ(theirs.exitCode, 0);
    const CString characters = CString::FromUtf8(theirs.output);
    // Each of these bytes stands for one UTF-16 unit, so the lengths must match before the
    // contents are compared.
    ASSERT_EQ(characters.GetLength(), static_cast<int>(bytes.size()));
    FakePage page;
    EXPECT_EQ(Evaluate(page, Call(u"ANSITOSTRING(", {Bytes(bytes)})), characters);
    EXPECT_EQ(Evaluate(page, Call(u"STRINGTOANSI(", {characters})), Bytes(bytes));
}

TEST(ConversionFunctions, Base64AgreesWithCoreutils)
{
    if (!HasTool("base64"))
        GTEST_SKIP() << "base64 is not installed";
    FakePage page;
    for (const CString& text : kTexts) {
        const CString utf8 = Evaluate(page, Call(u"STRINGTOUTF8(", {text}));
        // The inner call is handed over as an expression, so the UTF-8 bytes go straight from one
        // function to the other.
        const CString encoded = Evaluate(page, RawCall(u"BASE64ENCODE(", {Call(u"STRINGTOUTF8(", {text})}));
        // "-w 0" turns off line wrapping, which would otherwise put line breaks into the expected
        // text.
        auto theirs = RunTool({"base64", "-w", "0"}, LowBytes(utf8)).output;
        EXPECT_EQ(encoded, CString(theirs)) << text;
        // Undoes both steps in reverse order, base64 first and UTF-8 second, and must arrive at
        // the original text.
        EXPECT_EQ(Evaluate(page, RawCall(u"UTF8TOSTRING(", {Call(u"BASE64DECODE(", {encoded})})), text);
    }
}

}  // namespace
