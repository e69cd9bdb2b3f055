// Text conversions: narrowing by low byte, code page and UTF-8 with invalid input and
// embedded zeros, UTF-7 checked against iconv, number parsing and colour texts.
#include "foundation/Conversions.h"

#include "support/Tools.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

TEST(Conversions, NarrowingKeepsTheLowByteOfEachUnit)
{
    const CString text(u"A\u00e9\u0141\u20ac", 4);
    auto narrow = StringToNarrow(text);
    EXPECT_EQ(std::string(narrow.get(), 5), std::string("A\xE9\x41\xAC\0", 5));
    EXPECT_STREQ(StringToMultiByte(text, 0).get(), narrow.get());

    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    CopyToNarrowBuffer(text, buffer);
    EXPECT_EQ(std::string(buffer, 5), std::string("A\xE9\x41\xAC\0", 5));
}

TEST(Conversions, SystemCodePageUsesWindows1252AndTheDefaultCharacter)
{
    // U+20AC is 0x80 in the code page; U+0141 has no byte there and becomes "?".
    auto bytes = StringToMultiByte(CString(u"A\u00e9\u0141\u20ac"), 1);
    EXPECT_STREQ(bytes.get(), "A\xE9?\x80");
    EXPECT_EQ(MultiByteToString("A\xE9\x80", -1, 1), CString(u"A\u00e9\u20ac"));
    EXPECT_EQ(MultiByteToString("ab\0cd", 5, 1), CString(u"ab"));  // ends at the first zero
    EXPECT_EQ(MultiByteToString("abc", 2, 1), CString(u"ab"));
    EXPECT_EQ(MultiByteToString(nullptr, -1, 1), CString());
}

TEST(Conversions, ByteToUnitWithAndWithoutSign)
{
    EXPECT_EQ(NarrowZToString("A\xE9"), CString(u"A\uffe9"));
    EXPECT_EQ(NarrowZToString(nullptr), CString());
    EXPECT_EQ(MultiByteToString("A\xE9", 2, 0), CString(u"A\u00e9"));
    EXPECT_EQ(MultiByteToStringSigned("A\xE9", 2, 0), CString(u"A\uffe9"));
    // Flag 0 keeps zero bytes as units.
    EXPECT_EQ(MultiByteToString("a\0b", 3, 0), CString(u"a\0b", 3));
    EXPECT_THROW(MultiByteToString("a", -1, 0), std::invalid_argument);
    EXPECT_THROW(MultiByteToStringSigned("a", -1, 0), std::invalid_argument);
}

TEST(Conversions, WideBuffersKeepZeroUnits)
{
    const char16_t units[] = {u'a', u'\0', u'b'};
    EXPECT_EQ(WideBufferToString(units, 3).GetLength(), 3);
    EXPECT_EQ(WideBufferToString(units, 0), CString());
    EXPECT_EQ(WideBufferToString(units, -4), CString());
    EXPECT_EQ(NarrowToString(units, 1), CString(u"a"));

    const CString text(u"xy\0z", 4);
    auto wide = StringToWideBuffer(text);
    EXPECT_EQ(std::u16string(wide.get(), 5), std::u16string(u"xy\0z\0", 5));
    char16_t buffer[6];
    EXPECT_EQ(CopyToWideBuffer(text, buffer), 4);
    EXPECT_EQ(buffer[4], u'\0');
}

TEST(Conversions, Utf8WithInvalidSequencesAndZeros)
{
    struct Case {
        std::string bytes;
        int count;
        CString want;
    } cases[] = {
        {"\xC3\xA9", 2, CString(u"\u00e9")},
        {"\xC3\xA9", 0, CString()},
        {"\xC3\xA9xyz", -1, CString(u"\u00e9xyz")},
        {std::string("a\0b", 3), 3, CString(u"a\0b", 3)},        // zeros stay
        {std::string("a\0b", 3), -1, CString(u"a")},             // -1 stops at the zero
        {"\xFF" "a", 2, CString(u"\ufffda")},                    // bad lead byte
        {"\xC3" "a", 2, CString(u"\ufffda")},                    // missing continuation
        {"\xC0\xAF", 2, CString(u"\ufffd\ufffd")},               // overlong form
        {"\xED\xA0\x80", 3, CString(u"\ufffd\ufffd\ufffd")},     // encoded surrogate
        {"\xF0\x9F\x98\x80", 4, CString(u"\U0001F600")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8ToString(c.bytes.data(), c.count), c.want) << c.bytes;

    EXPECT_EQ(Utf8Length(CString()), 0);
    EXPECT_EQ(Utf8Length(CString(u"\u00e9")), 2);
    EXPECT_EQ(Utf8Length(CString(u"a\0b", 3)), 3);
    EXPECT_EQ(StringToUtf8(CString(u"\u00e9\0", 2)), std::string("\xC3\xA9\0", 3));
    // An unpaired surrogate is written as U+FFFD.
    EXPECT_EQ(StringToUtf8(CString(u"\xD800", 1)), "\xEF\xBF\xBD");
}

TEST(Conversions, BytesIntoStringBufferStopsAtTheFirstZeroUnit)
{
    struct Case {
        std::string bytes;
        CString want;
    } cases[] = {
        {std::string("A\0B\0", 4), CString(u"AB")},
        {std::string("A\0B", 3), CString(u"AB")},
        {std::string("A\0\0\0B\0", 6), CString(u"A")},
        {std::string("\xAC\x20", 2), CString(u"\u20ac")},
        {std::string(), CString()},
    };
    for (const Case& c : cases) {
        CString target(u"old");
        BytesIntoStringBuffer(target, c.bytes.data(), static_cast<int>(c.bytes.size()));
        EXPECT_EQ(target, c.want);
    }
}

std::string Utf7ThroughIconv(const std::string& utf7)
{
    return testing_support::RunTool({"iconv", "-f", "UTF-7", "-t", "UTF-8"}, utf7).output;
}

TEST(Conversions, Utf7AsTheDeviceWritesIt)
{
    struct Case {
        CString text;
        const char* want;
    } cases[] = {
        {CString(u"Hi Mom -\u263a-!"), "Hi Mom -+Jjo--+ACE-"},
        {CString(u"A+B"), "A+-B"},
        {CString(u"\u00e9"), "+AOk-"},
        {CString(u"\u65e5\u672c\u8a9e"), "+ZeVnLIqe-"},
        {CString(u"a.b, c:d?"), "a.b, c:d?"},
        {CString(u"x@y"), "x+AEA-y"},   // "@" is not in the directly written set
        {CString(u"\U0001F600!"), "+2D3eAAAh-"},   // surrogate units are encoded as they are
        {CString(), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StringToUtf7(c.text), c.want) << c.text;
        // An independent decoder reads our form back to the same text.
        if (!c.text.IsEmpty()) {
            EXPECT_EQ(Utf7ThroughIconv(StringToUtf7(c.text)), c.text.ToUtf8()) << c.text;
        }
    }
}

TEST(Conversions, NumberParsingFollowsTheCLibraryOnTheNarrowedText)
{
    struct IntCase {
        CString text;
        int want;
    } ints[] = {
        {u"42", 42}, {u"-7", -7}, {u"  +5", 5}, {u"3.99", 3}, {u"abc", 0}, {u"", 0},
        {u" 12ab", 12}, {u"0x1F", 0}, {u"\t\n-3", -3}, {u"+-3", 0},
        {u"\u0131\u0132", 12},                  // low bytes 0x31 0x32 read as digits
        {u"2147483647", INT_MAX}, {u"-2147483648", INT_MIN},
        {u"2147483648", INT_MAX}, {u"99999999999999999999", INT_MAX},  // saturates
        {u"-99999999999999999999", INT_MIN},
    };
    for (const IntCase& c : ints)
        EXPECT_EQ(StringToInt(c.text), c.want) << c.text;

    struct DoubleCase {
        CString text;
        double want;
    } doubles[] = {
        {u"1.5", 1.5}, {u"1,5", 1.0}, {u"-2e-3", -0.002}, {u"x", 0.0}, {u"", 0.0},
        {u" +.5", 0.5}, {u"1e", 1.0}, {u"1e+", 1.0}, {u"2E2x", 200.0}, {u".", 0.0},
        {u"0x10", 0.0}, {u"inf", 0.0}, {u"1e-400", 0.0},
        // Whole numbers: up to 15 digits exact as read, longer ones rounded as the C library does.
        {u"  -0012", -12.0}, {u"\u0135", 5.0}, {u"240x", 240.0}, {u"999999999999999", 999999999999999.0},
        {u"9007199254740993", 9007199254740992.0}, {u"12345678901234567890", 12345678901234567890.0},
    };
    for (const DoubleCase& c : doubles)
        EXPECT_DOUBLE_EQ(StringToDouble(c.text), c.want) << c.text;
    EXPECT_EQ(StringToDouble(u"1e400"), HUGE_VAL);

    struct ViaDoubleCase {
        CString text;
        int want;
    } viaDouble[] = {
        {u"2.9", 2}, {u"-2.9", -2}, {u"1e3", 1000}, {u"12abc", 12},
        {u"1e10", INT_MAX}, {u"-1e10", INT_MIN},
    };
    for (const ViaDoubleCase& c : viaDouble)
        EXPECT_EQ(StringToIntViaDouble(c.text), c.want) << c.text;

    struct UIntCase {
        CString text;
        std::uint32_t want;
    } uints[] = {
        {u"4294967295", UINT32_MAX}, {u"-1", UINT32_MAX}, {u"12x", 12}, {u"-2", 4294967294u},
        {u"4294967296", UINT32_MAX}, {u"-4294967296", UINT32_MAX}, {u"\u00a0 7", 7},
        {u"\u0131", 0},   // the wide text is not narrowed
    };
    for (const UIntCase& c : uints) {
        EXPECT_EQ(StringToUInt(c.text), c.want) << c.text;
        EXPECT_EQ(StringToLong(c.text), c.want) << c.text;
    }
}

TEST(Conversions, NumberFormatting)
{
    EXPECT_EQ(IntToString(INT_MIN), CString(u"-2147483648"));
    EXPECT_EQ(IntToString(0), CString(u"0"));
    EXPECT_EQ(UIntToString(UINT32_MAX), CString(u"4294967295"));
    EXPECT_EQ(Int64ToString(INT64_MIN), CString(u"-9223372036854775808"));
    EXPECT_EQ(Int64ToString(1234567890123LL), CString(u"1234567890123"));
}

TEST(Conversions, DigitChecks)
{
    EXPECT_EQ(IsAllDigits(u"123", 3), 1);
    EXPECT_EQ(IsAllDigits(u"123", 4), 0);
    EXPECT_EQ(IsAllDigits(u"123", 0), 1);
    EXPECT_EQ(IsAllDigits(u"12a", 2), 1);
    EXPECT_EQ(IsAllDigits(u"12a", 3), 0);
    EXPECT_EQ(IsAllDigits(u"", -1), 1);
    EXPECT_EQ(IsAllNumberChars(u"-1.5", 4), 1);
    EXPECT_EQ(IsAllNumberChars(u"1,5", 3), 0);
    EXPECT_EQ(IsAllNumberChars(u"+-..", 4), 1);
    EXPECT_EQ(IsAllNumberChars(u"1", 2), 0);
    // Every unit on its own and behind a digit: only the digits, "+", "-" and "." pass
    // (units whose low byte is one of them do not).
    for (unsigned unit = 0; unit <= 0xFFFF; ++unit) {
        const char16_t one = static_cast<char16_t>(unit);
        const bool number = (one >= u'0' && one <= u'9') || one == u'+' || one == u'-' || one == u'.';
        EXPECT_EQ(IsAllNumberChars(CString(one), 1), number ? 1 : 0) << unit;
        EXPECT_EQ(IsAllNumberChars(CString(u"7") + one, 2), number ? 1 : 0) << unit;
    }
    // Every digit count of both signs.
    for (int64_t value = 1;; value *= 10) {
        EXPECT_EQ(Int64ToString(value - 1), CString(std::to_string(value - 1))) << value;
        EXPECT_EQ(Int64ToString(-value), CString(std::to_string(-value))) << value;
        if (value > INT64_MAX / 10)
            break;
    }
    EXPECT_EQ(Int64ToString(INT64_MAX), CString(u"9223372036854775807"));
    // Around the largest magnitude written in 32-bit steps alone, and numbers that take
    // both kinds of step.
    for (const int64_t value : {4294967295LL, 4294967296LL, 4294967299LL, 4294967396LL, 429496729600LL,
                                99999999999LL, 1000000000000LL, 123456789012345LL}) {
        EXPECT_EQ(Int64ToString(value), CString(std::to_string(value))) << value;
        EXPECT_EQ(Int64ToString(-value), CString(std::to_string(-value))) << value;
    }
}

TEST(Conversions, ColourTexts)
{
    struct Case {
        CString text;
        COLORREF black;
        COLORREF white;
    } cases[] = {
        {u"255000000", 0x0000FF, 0x0000FF},
        {u"000000255", 0xFF0000, 0xFF0000},
        {u"000255000", 0x00FF00, 0x00FF00},
        {u"255255255", 0xFFFFFF, 0xFFFFFF},
        {u"300000000", 44, 44},                 // only the low 8 bits of a part count
        {u"12345678", 0, 0xFFFFFF},             // eight digits: no colour
        {u"-12345678", 0, 0xFFFFFF},            // nine units but negative
        {u"abcdefghi", 0, 0},                   // every part reads as 0
        {u"", 0, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ColorFromString(c.text), c.black) << c.text;
        EXPECT_EQ(ColorFromStringOrWhite(c.text), c.white) << c.text;
    }
}

}  // namespace
