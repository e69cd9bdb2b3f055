// CString: clamping of substring operations, search and replace, trimming, case folding,
// formatting and UTF-8 conversion with invalid input and embedded zeros.
#include "platform/CString.h"
#include "platform/TextRules.h"
#include "support/HostLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Pins down the behaviour of CString and of the ASCII helpers for narrow text, mostly through
// tables of calls with their expected results. The tests are independent of each other; they share
// only this constant, whose explicit length of 3 carries the zero into the string, where a plain
// literal would end at "a". Out-of-range positions and counts, empty search texts and malformed
// UTF-8 have defined results here. Where the host locale could leak into a result, the test
// switches locales and expects the same text.
const CString kZeroInside(u"a\0b", 3);

TEST(CString, ConstructionKeepsEmbeddedZeros)
{
    EXPECT_EQ(kZeroInside.GetLength(), 3);
    EXPECT_EQ(kZeroInside[1], u'\0');
    EXPECT_EQ(CString(u"abc").GetLength(), 3);
    // The cast gives the null pointer a character type, as the class is also constructed from
    // narrow text. Null counts as the empty string.
    EXPECT_EQ(CString(static_cast<const char16_t*>(nullptr)).GetLength(), 0);
    EXPECT_EQ(CString(u'x', 3), CString(u"xxx"));
    EXPECT_EQ(CString(u'x', -1), CString());
    // Narrow text is read as UTF-8: the two bytes C3 A9 become one unit.
    EXPECT_EQ(CString("caf\xC3\xA9"), CString(u"caf\u00e9"));
    CString copy = kZeroInside;
    EXPECT_EQ(copy + kZeroInside, CString(u"a\0ba\0b", 6));
}

TEST(CString, SubstringsClampTheirArguments)
{
    // Negative counts act as 0 and large ones stop at the end. A negative start moves to 0 without
    // shortening the count: Mid(-2, 3) gives "abc", not "a". The Span functions work from the
    // front and treat their argument as a set, so SpanExcluding(u"dc") stops at the "c".
    const CString text(u"abcdef");
    struct Case {
        CString got;
        const char16_t* want;
    } cases[] = {
        {text.Left(2), u"ab"},     {text.Left(-1), u""},     {text.Left(99), u"abcdef"},
        {text.Mid(2), u"cdef"},    {text.Mid(-3), u"abcdef"}, {text.Mid(6), u""},
        {text.Mid(9), u""},        {text.Mid(1, 2), u"bc"},   {text.Mid(4, 99), u"ef"},
        {text.Mid(1, -2), u""},    {text.Mid(-2, 3), u"abc"}, {text.Right(2), u"ef"},
        {text.Right(-1), u""},     {text.Right(99), u"abcdef"},
        {text.SpanIncluding(u"ba"), u"ab"}, {text.SpanExcluding(u"dc"), u"ab"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, CString(c.want));
}

TEST(CString, FindFromPositions)
{
    const CString text(u"abcabc");
    EXPECT_EQ(text.Find(u'b'), 1);
    EXPECT_EQ(text.Find(u'b', 2), 4);
    // A start equal to the length is allowed but leaves nothing to match except the empty text,
    // which is found at 6 below and no longer at 7. Unlike in Mid, a negative start is not clamped
    // and finds nothing.
    EXPECT_EQ(text.Find(u'b', 6), -1);
    EXPECT_EQ(text.Find(u'b', -1), -1);
    EXPECT_EQ(text.Find(u"ca"), 2);
    EXPECT_EQ(text.Find(u"bc", 2), 4);
    EXPECT_EQ(text.Find(u"", 6), 6);
    EXPECT_EQ(text.Find(u"", 7), -1);
    EXPECT_EQ(text.Find(u"x"), -1);
    EXPECT_EQ(text.ReverseFind(u'a'), 3);
    EXPECT_EQ(text.ReverseFind(u'x'), -1);
    EXPECT_EQ(text.FindOneOf(u"xc"), 2);
    EXPECT_EQ(text.FindOneOf(u""), -1);
    EXPECT_EQ(kZeroInside.Find(u'b'), 2);
}

TEST(CString, ReplaceRemoveInsertDelete)
{
    CString text(u"aaaa");
    EXPECT_EQ(text.Replace(u"aa", u"b"), 2);  // no overlap
    EXPECT_EQ(text, CString(u"bb"));
    // An empty search text matches nothing, so the string stays as it is and the count is 0.
    EXPECT_EQ(text.Replace(u"", u"x"), 0);
    EXPECT_EQ(text.Replace(u'b', u'c'), 2);
    EXPECT_EQ(text, CString(u"cc"));

    CString grow(u"a.b.c");
    // The replacement contains the search text, so inserted dots must not be searched again. Two
    // dots become six, which is the count that Remove returns next.
    EXPECT_EQ(grow.Replace(u".", u"..."), 2);
    EXPECT_EQ(grow, CString(u"a...b...c"));
    EXPECT_EQ(grow.Remove(u'.'), 6);
    EXPECT_EQ(grow, CString(u"abc"));

    EXPECT_EQ(grow.Insert(1, u"XY"), 5);
    EXPECT_EQ(grow, CString(u"aXYbc"));
    // Insert returns the new length. A position past the end appends and a negative one inserts at
    // the front.
    EXPECT_EQ(grow.Insert(99, u'!'), 6);
    EXPECT_EQ(grow.Insert(-5, u'^'), 7);
    EXPECT_EQ(grow, CString(u"^aXYbc!"));
    // Delete also returns the length that remains: 7 units less the 3 of "aXY" leave 4. A count
    // beyond the end takes what is there, and a start beyond it changes nothing.
    EXPECT_EQ(grow.Delete(1, 3), 4);
    EXPECT_EQ(grow, CString(u"^bc!"));
    EXPECT_EQ(grow.Delete(3, 99), 3);
    EXPECT_EQ(grow.Delete(9), 3);
    EXPECT_EQ(grow.Delete(0, 0), 3);
}

TEST(CString, Trimming)
{
    EXPECT_EQ(CString(u" \t a b \r\n").Trim(), CString(u"a b"));
    EXPECT_EQ(CString(u"  x ").TrimLeft(), CString(u"x "));
    EXPECT_EQ(CString(u"  x ").TrimRight(), CString(u"  x"));
    EXPECT_EQ(CString(u"xxaxx").Trim(u'x'), CString(u"a"));
    // The argument is a set of characters, not a prefix or suffix, so their order does not matter.
    EXPECT_EQ(CString(u"-+a+-").Trim(u"+-"), CString(u"a"));
    EXPECT_EQ(CString(u"   ").Trim(), CString());
    // White space is more than ASCII: the no-break space and the ideographic space are trimmed as
    // well.
    EXPECT_EQ(CString(u"\u00a0a\u3000").Trim(), CString(u"a"));
}

TEST(CString, CaseFoldingCoversLatinGreekCyrillic)
{
    // The capital of U+00FF is U+0178, outside Latin-1, so adding a fixed offset would not do.
    EXPECT_EQ(CString(u"abc\u00e9\u00ff\u0105\u017e\u03b1\u0436").MakeUpper(),
              CString(u"ABC\u00c9\u0178\u0104\u017d\u0391\u0416"));
    EXPECT_EQ(CString(u"ABC\u00c9\u0178\u0104\u017d\u0391\u0416").MakeLower(),
              CString(u"abc\u00e9\u00ff\u0105\u017e\u03b1\u0436"));
    // The multiplication and division signs lie 0x20 apart, just as the Latin-1 letter pairs do,
    // and a range check that forgets them would turn one into the other.
    EXPECT_EQ(CString(u"\u00d7\u00f7").MakeUpper(), CString(u"\u00d7\u00f7"));  // signs stay
    // Case mapping is one unit to one unit, so the sharp s stays and does not grow into "SS".
    EXPECT_EQ(CString(u"\u00df").MakeUpper(), CString(u"\u00df"));
    EXPECT_EQ(CString(u"Caf\u00c9").CompareNoCase(u"cAF\u00e9"), 0);
    EXPECT_LT(CString(u"abc").CompareNoCase(u"ABD"), 0);
    EXPECT_GT(CString(u"abcd").CompareNoCase(u"ABC"), 0);
    EXPECT_LT(CString(u"B").Compare(u"a"), 0);  // ordinal: 'B' < 'a'
    EXPECT_EQ(CString(u"ab").Compare(u"ab"), 0);
    EXPECT_EQ(CString(u"abc").MakeReverse(), CString(u"cba"));
}

TEST(CString, RelationalOperatorsAreOrdinal)
{
    EXPECT_TRUE(CString(u"a") < CString(u"b"));
    EXPECT_TRUE(CString(u"ab") > CString(u"a"));
    EXPECT_TRUE(CString(u"x") == u"x");
    EXPECT_TRUE(u"x" == CString(u"x"));
    EXPECT_TRUE(CString(u"x") != "y");
    // Comparison runs over the full length and does not stop at the zero, so "a\0b" differs from
    // "a".
    EXPECT_FALSE(kZeroInside == CString(u"a"));
}

TEST(CString, GetBufferAndReleaseBuffer)
{
    CString text(u"ab");
    char16_t* buffer = text.GetBuffer(5);
    buffer[2] = u'c';
    // ReleaseBuffer without a length measures up to the first zero, so this terminator decides
    // that the result has 3 units.
    buffer[3] = u'\0';
    text.ReleaseBuffer();
    EXPECT_EQ(text, CString(u"abc"));

    // The buffer is fetched again because a pointer from before ReleaseBuffer should not be
    // reused. The length is given on release this time, so no terminator has to be written; the
    // first three units are still "abc".
    buffer = text.GetBufferSetLength(4);
    buffer[3] = u'd';
    text.ReleaseBuffer(4);
    EXPECT_EQ(text, CString(u"abcd"));
    text.GetBuffer();
    text.ReleaseBuffer(2);
    EXPECT_EQ(text, CString(u"ab"));
}

TEST(CString, Format)
{
    // "%s" takes a CString, wide text or narrow UTF-8 text alike, and "%c" takes a character or
    // its code. "%I64d" is the Microsoft spelling of "%lld". In "%*d" the width is an argument: 4
    // and 1 give "   1". 2.5 under "%.0f" is an exact tie and goes to the even 2.
    struct Case {
        CString got;
        const char16_t* want;
    } cases[] = {
        {CString::Formatted(u"%d|%i|%u", -5, 7, 3u), u"-5|7|3"},
        {CString::Formatted(u"%u", -1), u"4294967295"},
        {CString::Formatted(u"%x %X %04x", 255, 255, 10), u"ff FF 000a"},
        {CString::Formatted(u"%05d|%-4d|%4d", 42, 7, -3), u"00042|7   |  -3"},
        {CString::Formatted(u"%s and %s", CString(u"one"), u"two"), u"one and two"},
        {CString::Formatted(u"%s", "caf\xC3\xA9"), u"caf\u00e9"},
        {CString::Formatted(u"%c%c", u'A', 66), u"AB"},
        {CString::Formatted(u"%f|%.2f|%.0f", 1.5, 3.14159, 2.5), u"1.500000|3.14|2"},
        {CString::Formatted(u"%lld %I64d %ld", 9000000000LL, -9000000000LL, 12L),
         u"9000000000 -9000000000 12"},
        {CString::Formatted(u"100%%"), u"100%"},
        {CString::Formatted(u"%5s|%-5s|%.2s", u"ab", u"ab", u"abcd"), u"   ab|ab   |ab"},
        {CString::Formatted(u"%*d", 4, 1), u"   1"},
        {CString::Formatted(u"%d %d", 1), u"1 0"},  // a missing argument reads as zero
        {CString::Formatted(u"%03d:%02d", 7, 5), u"007:05"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, CString(c.want));

    CString appended(u"x=");
    appended.AppendFormat(u"%d", 3);
    EXPECT_EQ(appended, CString(u"x=3"));
}

// A double is written as the C library's printf writes it in the C locale, under every
// host locale (a regression: a German host wrote "0,25"), flags, widths and precisions
// included; the C library's printf in the C locale is the oracle.
TEST(CString, FloatingConversionsAreTheCLocalesUnderEveryLocale)
{
    // "#" keeps the decimal point even with no digits after it. The trailing "|" makes the padding
    // of left-aligned fields visible and checks that text after a directive survives.
    const char* const directives[] = {"%f",   "%.2f", "%.0f",  "%#.0f", "%e",    "%.3E",  "%.0e",    "%#.0e",
                                      "%g",   "%.15g", "%.17g", "%#g",  "%#.3g", "%G",    "%.0g",    "%+f",
                                      "% .1f", "%010.3f", "%-12.2e|", "%+08.2g", "%5.1f", "%012g", "%-+9.3f|"};
    // The values sit on edges: negative zero, the smallest and largest doubles, ties such as 0.5
    // and 2.5, infinities and NaN. 9.9999996e-5 rounds to 1e-4 under "%g", which moves it from
    // exponent to fixed notation: "0.0001".
    const double values[] = {0.0,     -0.0,  0.25,     1234567.5, -1e-5,   1e21,     123456789012345678.0,
                             5e-324,  1.7976931348623157e308, 0.5, 2.5, 9.9999996e-5, 100000.0, 1e-4,
                             HUGE_VAL, -HUGE_VAL, std::nan("")};
    std::vector<std::pair<std::string, std::string>> expected;
    {
        testing_support::ScopedLocale c("C");
        for (const char* directive : directives) {
            for (double value : values) {
                // The longest text comes from the largest double under "%+f": a sign, 309 digits,
                // the point and 6 decimals, 317 characters, so nothing is cut.
                std::vector<char> buffer(1024);
                std::snprintf(buffer.data(), buffer.size(), directive, value);
                expected.emplace_back(std::string(directive), buffer.data());
            }
        }
    }
    for (const char* locale : {"C", testing_support::kGermanLocale, testing_support::kTurkishLocale}) {
        testing_support::ScopedLocale scoped(locale);
        if (!scoped.Set())
            GTEST_SKIP() << testing_support::MissingLocale(locale);
        // Expected texts are taken by position, so these loops must nest and run exactly as those
        // that filled the list, and the index starts over for each locale.
        size_t next = 0;
        for (const char* directive : directives) {
            for (double value : values) {
                const auto& [format, text] = expected[next++];
                EXPECT_EQ(CString::Formatted(CString(directive), value).ToUtf8(), text)
                    << locale << ": " << format << " of " << text;
            }
        }
    }
}

// The ASCII rules of narrow texts: letters only, every other byte (those of UTF-8
// sequences among them) kept.
TEST(CString, AsciiRulesChangeLettersOnly)
{
    // In Turkish the lower case of "I" is a dotless i, so helpers that followed the locale would
    // fail on "AUTHORIZATION" and "I".
    testing_support::ScopedLocale turkish(testing_support::kTurkishLocale);
    // "[" and "{", like "@" and "`", differ only by 0x20, as the two cases of a letter do. They
    // catch a comparison that masks that bit without checking for letters.
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {{"AUTHORIZATION", "authorization", true}, {"CoOkIe", "cookie", true}, {"I", "i", true},
                 {"Content-Type:", "content-type:", true}, {"\xC4\xB0", "i", false}, {"\xC3\x80", "\xC3\xA0", false},
                 {"[", "{", false}, {"@", "`", false}, {"cookie", "cookies", false}};
    for (const auto& c : cases)
        EXPECT_EQ(EqualsIgnoringAsciiCase(c.a, c.b), c.same) << c.a << " " << c.b;
    EXPECT_EQ(LowerAscii("HTTPS://H\xC3\x80ST-I"), "https://h\xC3\x80st-i");
    EXPECT_TRUE(StartsIgnoringAsciiCase("HTTPS://x", "https://"));
    // Each classified byte adds its number and one tag per class: "0" gives "48dx " and "a" gives
    // "97lx ". A byte that only IsAsciiLetterOrDigit accepted would add a number without tags and
    // so still break the match.
    std::string classes;
    for (int byte = 0; byte < 256; ++byte) {
        // Where char is signed, bytes from 128 up become negative here; the helpers must put them
        // in no class.
        const char c = static_cast<char>(byte);
        if (IsAsciiDigit(c) || IsAsciiLetter(c) || IsAsciiSpace(c) || IsAsciiHexDigit(c) || IsAsciiLetterOrDigit(c))
            classes += std::to_string(byte) + (IsAsciiDigit(c) ? "d" : "") + (IsAsciiLetter(c) ? "l" : "") +
                       (IsAsciiSpace(c) ? "s" : "") + (IsAsciiHexDigit(c) ? "x" : "") + " ";
    }
    std::string wanted;
    for (int byte = 0; byte < 256; ++byte) {
        const bool digit = byte >= '0' && byte <= '9';
        const bool letter = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
        const bool space = byte == ' ' || (byte >= 9 && byte <= 13);
        const bool hex = digit || (byte >= 'a' && byte <= 'f') || (byte >= 'A' && byte <= 'F');
        if (digit || letter || space)
            wanted += std::to_string(byte) + (digit ? "d" : "") + (letter ? "l" : "") + (space ? "s" : "") +
                      (hex ? "x" : "") + " ";
    }
    EXPECT_EQ(classes, wanted);
}

TEST(CString, Utf8RoundTripAndInvalidInput)
{
    // Each maximal valid beginning of a sequence becomes one U+FFFD. E2 82 could still have been
    // completed, so it is replaced once; after E0 the byte 80 is not allowed, so E0 80 AF gives
    // three. Literals such as "\xC3" "A" are split because the hex escape would otherwise take in
    // the "A" as a digit.
    struct Case {
        std::string bytes;
        std::u16string units;
    } cases[] = {
        {"", u""},
        {"abc", u"abc"},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"\xC3\xA9", u"\u00e9"},
        {"\xE2\x82\xAC", u"\u20ac"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"\xFF", u"\ufffd"},                         // invalid lead byte
        {"\xC3", u"\ufffd"},                         // truncated sequence
        {"\xC3" "A", u"\ufffdA"},                    // missing continuation
        {"\xE2\x82" "A", u"\ufffdA"},                // maximal subpart replaced once
        {"\xC0\xAF", u"\ufffd\ufffd"},               // overlong
        {"\xE0\x80\xAF", u"\ufffd\ufffd\ufffd"},     // overlong three-byte form
        {"\xED\xA0\x80", u"\ufffd\ufffd\ufffd"},     // encoded surrogate
        {"\xF4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},  // above U+10FFFF
        {"\x80", u"\ufffd"},                         // stray continuation
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CString::FromUtf8(c.bytes).Str(), c.units) << testing::PrintToString(c.bytes);
    }
    // Only well-formed text survives the round trip; malformed input has already turned into
    // U+FFFD.
    for (const char16_t* valid : {u"", u"abc", u"\u00e9\u20ac", u"\U0001F600"})
        EXPECT_EQ(CString::FromUtf8(CString(valid).ToUtf8()), CString(valid));
    EXPECT_EQ(kZeroInside.ToUtf8(), std::string("a\0b", 3));
    EXPECT_EQ(CString(u"\xd800x", 2).ToUtf8(), "\xEF\xBF\xBDx");  // lone surrogate
}

TEST(CString, PrinterEscapesControlCharacters)
{
    std::ostringstream out;
    // Of the four units, the control character is shown as its four-digit code and the quote gets
    // a backslash, while the accented letter is written as UTF-8.
    PrintTo(CString(u"a\u0002\"\u00e9", 4), &out);
    EXPECT_EQ(out.str(), "u\"a\\u0002\\\"\xC3\xA9\"");
    // GoogleTest finds PrintTo by argument-dependent lookup, so failed expectations show strings
    // in this form.
    EXPECT_EQ(testing::PrintToString(CString(u"x")), "u\"x\"");
}

}  // namespace
