// Text escapes and character conversions: the control-code notation both ways, JSON
// escapes checked against jq, JSON member lookup and value texts, mailto encoding, field
// replacement, characters and byte texts, UTF-7, multi-strings and hexadecimal numbers.
#include "foundation/TextEscapes.h"

#include "support/TempDir.h"
#include "support/TextCases.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using testing_support::ExpectTextCases;
using testing_support::TempDir;

// Built from a single character, since a text made from a plain literal would end at its zero and
// come out empty.
const CString kZero(u'\0');

// A code is decoded when its number is in shortest form and lies between 0 and 255. Leading zeros,
// signs, blanks, larger numbers and unclosed brackets leave the text as it stands, which is why
// <065> and <256> come back unchanged while <0> and <255> are decoded.
TEST(TextEscapes, DecodeControlCodes)
{
    ExpectTextCases(DecodeControlCodes, {
        {u"A<13><10>B", u"A\r\nB"},
        {u"<65><66>", u"AB"},
        {u"<065>|<256>|<-1>|< 65>", u"<065>|<256>|<-1>|< 65>"},
        {u"<0>", kZero},
        {u"a<0>b<0>", CString(u"a\0b\0", 4)},
        {u"<65", u"<65"},
        {u"65>", u"65>"},
        {u"<1<50>0>", u"<120>"},  // one pass: a decoded character is never read again
        {u"<<49>>", u"<1>"},
        {u"<60>65>", u"<65>"},    // ENCODE("<65>") comes back as it was
        {u"<0012>|<2550>", u"<0012>|<2550>"},
        {u"<27>[0m<255>", u"\x1b[0m\u00ff"},
        {u"", u""},
    });
}

TEST(TextEscapes, EncodeControlCodes)
{
    struct Case {
        CString text;
        // When set, each unit is written as a code. Otherwise this happens to the opening bracket,
        // the double quote and the control characters below the space, while a closing bracket
        // stays as it is.
        bool all;
        CString encoded;
    };
    // Encoding everything keeps only the low byte of a unit: U+0100 becomes <0>, and U+013C
    // becomes <60> because 0x3C is 60.
    const Case cases[] = {
        {u"a<b", false, u"a<60>b"},
        {u"say \"x\"", false, u"say <34>x<34>"},
        {u"AB", true, u"<65><66>"},
        {u"a\r\n>", false, u"a<13><10>>"},
        {CString(u"\0\x1f ", 3), false, u"<0><31> "},
        {u"\u0100\u013c\u0141\u00e9", false, u"\u0100\u013c\u0141\u00e9"},  // no control codes above U+00FF
        {u"\u0100\u013c", true, u"<0><60>"},
        {u"", true, u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EncodeControlCodes(c.text, c.all), c.encoded) << c.text;
    // Decoding gives back what encoding wrote for every 8-bit unit.
    CString every;
    // Stops at 255 because larger units lose their high byte when everything is encoded and could
    // not come back.
    for (int code = 0; code < 256; ++code)
        every += static_cast<char16_t>(code);
    EXPECT_EQ(DecodeControlCodes(EncodeControlCodes(every, true)), every);
}

const CString kJsonTexts[] = {
    u"plain",
    u"quote \" and backslash \\ and slash /",
    u"line\nfeed\r\ttab\b\f",
    CString(u"zero\0unit\x01\x1f\x7f", 12),
    u"caf\u00e9 \u20ac \U0001F600",
    u"",
};

TEST(TextEscapes, JsonEscapeTextRoundTripsAndJqAgrees)
{
    EXPECT_EQ(JsonEscapeText(u"a\"b\nc"), u"a\\\"b\\nc");
    for (const CString& text : kJsonTexts)
        EXPECT_EQ(JsonDecodeText(JsonEscapeText(text)), text.Find(kZero) >= 0 ? JsonEscapeText(text) : text)
            << text;

    // The skip comes after the checks that need no tool, so these run on hosts without jq too.
    if (!testing_support::HasTool("jq"))
        GTEST_SKIP() << "jq is not installed";
    TempDir folder;
    for (const CString& text : kJsonTexts) {
        // jq reads our escaping back to the same bytes ...
        const auto escaped = folder.WriteFile("escaped.json", "\"" + JsonEscapeText(text).ToUtf8() + "\"");
        // With -j jq prints the decoded string without quotes or a line end, so its output can be
        // compared byte for byte.
        EXPECT_EQ(testing_support::RunTool({"jq", "-j", ".", escaped.string()}).output, text.ToUtf8()) << text;
        // ... and we read jq's escaping back to the same text.
        const auto raw = folder.WriteFile("raw.txt", text.ToUtf8());
        // The options make jq read the whole file as one raw string, line breaks included, and
        // print it as a single JSON string on one line.
        std::string jq = testing_support::RunTool({"jq", "-Rsc", ".", raw.string()}).output;
        // Even the empty text gives three bytes, two quotes and the line end. Shorter output would
        // make the size - 3 below wrap around.
        ASSERT_GE(jq.size(), 3u);
        const CString inside = CString::FromUtf8(jq.substr(1, jq.size() - 3));  // quotes and line end
        if (text.Find(kZero) < 0) {  // "\u0000" is refused without the library's zero flag
            EXPECT_EQ(JsonDecodeText(inside), text) << text;
        }
    }
}

TEST(TextEscapes, JsonDecodeTextLeavesNonStringsAlone)
{
    // The text is decoded as the inside of one JSON string. If it is not valid there, because of a
    // bare quote, an unknown escape or a raw line break, the input comes back untouched.
    ExpectTextCases(JsonDecodeText, {
        {u"a\\u0041\\/b", u"aA/b"},
        {u"say \"hi\"", u"say \"hi\""},
        {u"bad \\q escape", u"bad \\q escape"},
        {u"raw\nline", u"raw\nline"},
        // Regression: quotes that split the text into several JSON strings used to give
        // the first of them.
        {u"a\",\"b", u"a\",\"b"},
        {u"\\u0000", u"\\u0000"},
    });
}

// Gives back one reference when the owner goes. It suits values that the caller owns, such as the
// result of a parse; json_object_get merely lends its result, so the tests below use that as a
// plain pointer.
struct JsonReleaser {
    void operator()(json_t* value) const { json_decref(value); }
};
using Json = std::unique_ptr<json_t, JsonReleaser>;

// The one door to the JSON parser counts values before it parses (objects and arrays
// opened, commas outside strings, the root): a text of exactly the bound parses, one of a
// value more is refused unparsed and told apart from a malformed text.
TEST(TextEscapes, LoadJsonRefusesTextsPastTheBound)
{
    struct Case {
        const char* name;
        std::string text;
        uint64_t values;
    };
    // The nested case adds up as 1 for the root, 4 for the brackets and braces opened and 2 for
    // the commas, which makes 7. In the case after it the signs inside the strings do not count,
    // not even behind an escaped quote: root, array and one comma are 3.
    const Case cases[] = {
        {"number", "7", 1},
        {"empty object", "{}", 2},
        {"array", "[1,2,3]", 4},
        {"nested", "{\"a\":[1,{\"b\":2}],\"c\":[]}", 7},
        {"signs inside strings", "[\"x,{[\",\"\\\",[\"]", 3},
        {"up to a zero byte", std::string("[1,2]\0[3,4,5,6]", 15), 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CountJsonValues(c.text), c.values) << c.name;
        json_error_t error;
        // Starts with a value that the call must overwrite for the check below to hold.
        JsonLoad result = JsonLoad::Malformed;
        Json atBound(LoadJson(c.text, JSON_DECODE_ANY, &error, &result, static_cast<int64_t>(c.values)));
        EXPECT_TRUE(atBound) << c.name << ": " << error.text;
        EXPECT_EQ(result, JsonLoad::Loaded) << c.name;
        // One less than the count must be refused. For the lone number that makes the bound 0, so
        // 0 is a real bound and does not mean unlimited.
        Json past(LoadJson(c.text, JSON_DECODE_ANY, &error, &result, static_cast<int64_t>(c.values) - 1));
        EXPECT_FALSE(past) << c.name;
        EXPECT_EQ(result, JsonLoad::PastValueBound) << c.name;
        EXPECT_STREQ(error.text, "Too many values") << c.name;
    }
    json_error_t error;
    JsonLoad result = JsonLoad::Loaded;
    // The bound of 100 is far from reached, so the failure has to be reported as malformed.
    // Nothing is returned, so there is nothing to release.
    EXPECT_EQ(LoadJson("[1,", 0, &error, &result, 100), nullptr);
    EXPECT_EQ(result, JsonLoad::Malformed);
    EXPECT_EQ(FormatJsonError(error).Left(7), u"Line 1,");
}

// Parses a fixture whose root is an object or an array, as json_loads demands without flags. The
// check is an EXPECT because an ASSERT cannot be used in a function that returns a value; after a
// failure the caller gets an empty owner.
Json Parse(const char* text)
{
    json_error_t error;
    Json value(json_loads(text, 0, &error));
    EXPECT_TRUE(value) << text << ": " << FormatJsonError(error);
    return value;
}

TEST(TextEscapes, FindJsonMember)
{
    const Json doc = Parse(R"({"a": {"b": {"id": 1}, "list": [{"id": 2}]}, "c": {"id": 3}, "top": 4})");
    // Turns a found value into text for comparing. A null pointer becomes empty text, so a missed
    // lookup shows up as a failed comparison and not as a crash.
    auto found = [](json_t* value) { return JsonValueToText(value, nullptr); };
    EXPECT_EQ(found(FindJsonMember(doc.get(), u"top", false)), u"4");
    // Without the recursive flag the search stays with the object's own members, and "id" is found
    // further down only.
    EXPECT_EQ(FindJsonMember(doc.get(), u"id", false), nullptr);
    EXPECT_EQ(found(FindJsonMember(doc.get(), u"id", true)), u"1");  // depth first, member order
    EXPECT_EQ(FindJsonMember(json_object_get(doc.get(), "a"), u"nothing", true), nullptr);
    // The search starts from an object; given an array it finds nothing, although an element has
    // the member. FindJsonMemberAt is the way into arrays.
    EXPECT_EQ(FindJsonMember(json_object_get(json_object_get(doc.get(), "a"), "list"), u"id", true), nullptr);
    EXPECT_EQ(FindJsonMember(nullptr, u"id", true), nullptr);

    const Json array = Parse(R"([{"x": "first"}, {"y": {"x": "nested"}}])");
    EXPECT_EQ(found(FindJsonMemberAt(array.get(), 0, u"x", false)), u"first");
    EXPECT_EQ(found(FindJsonMemberAt(array.get(), 1, u"x", true)), u"nested");
    EXPECT_EQ(FindJsonMemberAt(array.get(), 1, u"x", false), nullptr);
    EXPECT_EQ(FindJsonMemberAt(array.get(), 2, u"x", true), nullptr);
    EXPECT_EQ(FindJsonMemberAt(array.get(), -1, u"x", true), nullptr);
    // An object is treated like a list with itself as the sole element: index 0 searches it and
    // index 1 finds nothing.
    EXPECT_EQ(found(FindJsonMemberAt(doc.get(), 0, u"top", false)), u"4");
    EXPECT_EQ(FindJsonMemberAt(doc.get(), 1, u"top", false), nullptr);
}

TEST(TextEscapes, JsonValueToText)
{
    // The integer is -(2^53 + 1), which a double cannot hold, so its exact text proves that
    // integers are not converted through one.
    const Json doc = Parse(R"({"s": "t\u00e9xt", "i": -9007199254740993, "r": 2.50, "small": 0.000012345678912,
        "big": 1.5e20, "neg": -0.00000000004, "o": {"k": [1, true]}, "a": [], "t": true, "f": false, "n": null})");
    struct Case {
        const char* member;
        CString text;
        JsonValueKind kind;
    };
    // Reals are rounded to ten decimals and lose trailing zeros: 0.000012345678912 becomes
    // 0.0000123457, and -0.00000000004 becomes 0 without a sign. Large ones keep fifteen digits
    // before an exponent: 1.5e20 is 150000000000000 times 10^6.
    const Case cases[] = {
        {"s", u"t\u00e9xt", JsonValueKind::String},
        {"i", u"-9007199254740993", JsonValueKind::Number},
        {"r", u"2.5", JsonValueKind::Number},
        {"small", u"0.0000123457", JsonValueKind::Number},
        {"big", u"150000000000000E+6", JsonValueKind::Number},
        {"neg", u"0", JsonValueKind::Number},
        {"o", u"{\"k\": [1, true]}", JsonValueKind::Object},
        {"a", u"[]", JsonValueKind::Array},
        {"t", u"1", JsonValueKind::Boolean},
        {"f", u"0", JsonValueKind::Boolean},
        {"n", u"", JsonValueKind::Null},
    };
    for (const Case& c : cases) {
        JsonValueKind kind = JsonValueKind::None;
        EXPECT_EQ(JsonValueToText(json_object_get(doc.get(), c.member), &kind), c.text) << c.member;
        EXPECT_EQ(kind, c.kind) << c.member;
    }
    // Starts as Null to show that a missing value is told apart from a JSON null, although both
    // give empty text.
    JsonValueKind kind = JsonValueKind::Null;
    EXPECT_EQ(JsonValueToText(nullptr, &kind), u"");
    EXPECT_EQ(kind, JsonValueKind::None);

    json_error_t error{};
    error.line = 3;
    error.column = 14;
    std::snprintf(error.text, sizeof error.text, "%s", "unexpected token near '}'");
    EXPECT_EQ(FormatJsonError(error), u"Line 3, Col 14: unexpected token near '}'");
}

TEST(TextEscapes, UrlEncodeForMailto)
{
    // Non-ASCII characters are encoded as their UTF-8 bytes, so one accented letter gives two
    // codes. The signs @ : ( ) ? pass through, and the marker in the last but one case becomes a
    // line feed alone, without a carriage return.
    ExpectTextCases(UrlEncodeForMailto, {
        {u"Hello world", u"Hello%20world"},
        {u"a+b=c&d#e%f", u"a%2Bb%3Dc%26d%23e%25f"},
        {u"line1\r\nline2", u"line1%0D%0Aline2"},
        {u"caf\u00e9", u"caf%C3%A9"},
        {u"who@example.com: (ok)?", u"who@example.com:%20(ok)?"},
        {u"_Q_LINE_FEED_Q_", u"%0A"},
        {u"", u""},
    });
}

TEST(TextEscapes, SetDelimitedField)
{
    struct Case {
        CString text;
        // Counts from 0. A negative number leaves the text alone; one past the last field appends
        // the separators that are missing, so field 3 of "a" gives "a;;;X".
        int n;
        CString separator;
        CString value;
        CString result;
    };
    // The separator is matched from the left: "a:::b" splits into "a" and ":b", so field 1 is
    // replaced with its colon. An empty separator never splits, so "ab" is field 0 and the value
    // for field 1 is appended directly.
    const Case cases[] = {
        {u"a;b;c", 1, u";", u"X", u"a;X;c"},
        {u"a;b;c", 0, u";", u"X", u"X;b;c"},
        {u"a;b;c", 2, u";", u"X", u"a;b;X"},
        {u"a", 3, u";", u"X", u"a;;;X"},
        {u"a;b;", 2, u";", u"X", u"a;b;X"},
        {u"a;b", -1, u";", u"X", u"a;b"},
        {u"", 0, u";", u"X", u"X"},
        {u"a::b::c", 1, u"::", u"X", u"a::X::c"},
        {u"a:::b", 1, u"::", u"X", u"a::X"},
        {u"ab", 1, u"", u"X", u"abX"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SetDelimitedField(c.text, c.n, c.separator, c.value), c.result) << c.text << " " << c.n;
}

TEST(TextEscapes, CharactersAndByteTexts)
{
    EXPECT_EQ(CharToString(0, false), kZero);
    // Just the low 16 bits count, so 0x120AC gives U+20AC. With the flag set it is the low byte,
    // read as Windows-1252: 0x1E9 is taken as 0xE9.
    EXPECT_EQ(CharToString(0x120AC, false), CString(u"\u20ac"));
    EXPECT_EQ(CharToString(0x80, true), CString(u"\u20ac"));  // Windows-1252
    EXPECT_EQ(CharToString(0x1E9, true), CString(u"\u00e9"));
    // Unlike CharToString above, a zero gives empty text here, not a text of one zero unit.
    EXPECT_EQ(WCharToString(0), CString());
    EXPECT_EQ(WCharToString(u'x'), CString(u"x"));

    struct Case {
        CString hex;
        bool codes;
        CString text;
    };
    // An odd number of digits is read as if a zero stood in front: "414" is 04 and 14, not 41 and
    // 4. Each pair stops at its first non-digit, so "1z" is 1 and "zz" is 0.
    const Case cases[] = {
        {u"4142", false, u"AB"},
        {u"414", false, u"\u0004\u0014"},
        {u"414", true, u"<4><20>"},
        {u"00413C22", true, u"<0>A<60><34>"},
        {u"0041", false, CString(u"\0A", 2)},
        {u"1zzz", false, CString(u"\u0001\0", 2)},
        {u"", false, u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HexToText(c.hex, c.codes), c.text) << c.hex;
}

TEST(TextEscapes, Utf7ToString)
{
    struct Case {
        std::string bytes;
        // The number of bytes to read, or -1 to read up to the terminator.
        int count;
        CString text;
    };
    // In the first case the minus that closes the encoded run is swallowed and the second one is
    // text. Another sign outside the alphabet, such as the full stop, also ends a run but is kept.
    // "+-" stands for a plain plus.
    const Case cases[] = {
        {"Hi Mom -+Jjo--!", -1, u"Hi Mom -\u263a-!"},
        {"A+ImIDkQ.", -1, u"A\u2262\u0391."},
        {"+ZeVnLIqe-", -1, u"\u65e5\u672c\u8a9e"},
        {"1 +- 1", -1, u"1 + 1"},
        {"+2D3eAA-x", -1, u"\U0001F600x"},
        {"abcdef", 3, u"abc"},
        {"a+AAA-b", -1, u"a"},  // a decoded zero unit ends the text
        {"", -1, u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf7ToString(c.bytes.c_str(), c.count), c.text) << c.bytes;
    EXPECT_EQ(Utf7ToString(nullptr, -1), CString());
}

TEST(TextEscapes, SplitToMultiString)
{
    struct Case {
        CString text;
        CString separator;
        // Kept as a std::u16string with an explicit length, since the zeros inside are part of the
        // result.
        std::u16string multi;
    };
    // Each piece is followed by a zero and one more zero ends the list. An empty piece is kept:
    // "a;" gives "a", its zero, the zero of the empty piece and the final one, four units in all.
    const Case cases[] = {
        {u"a;bc", u";", std::u16string(u"a\0bc\0\0", 6)},
        {u"a;", u";", std::u16string(u"a\0\0\0", 4)},
        {u"", u";", std::u16string(u"\0\0", 2)},
        {u"x||y", u"||", std::u16string(u"x\0y\0\0", 5)},
        {u"x", u"", std::u16string(u"x\0\0", 3)},
    };
    for (const Case& c : cases) {
        int length = -1;
        EXPECT_EQ(SplitToMultiString(c.text, c.separator, &length), c.multi) << c.text;
        EXPECT_EQ(length, static_cast<int>(c.multi.size())) << c.text;
    }
}

TEST(TextEscapes, HexadecimalAndBinaryNumbers)
{
    struct Case64 {
        CString text;
        int64_t value;
    };
    // Up to sixteen digits are read; seventeen give 0. Longer texts are read as two parts, the
    // last eight characters being the low half: "12zz00000010" is 0x12 from "12zz", which stops at
    // the z, and 0x10 below it.
    const Case64 cases64[] = {
        {u"1FFFFFFFF", (int64_t(1) << 33) - 1},
        {u"12345678901234567", 0},
        {u"ff", 255},
        {u"0x1A", 26},
        {u"  7", 7},
        {u"zz", 0},
        {u"FFFFFFFFFFFFFFFF", -1},
        {u"12zz00000010", (int64_t(0x12) << 32) | 0x10},
        {u"\u0131F", 0x1F},  // narrowed by low byte: U+0131 reads as "1"
    };
    for (const Case64& c : cases64)
        EXPECT_EQ(HexToInt64(c.text), c.value) << c.text;

    struct Case {
        CString text;
        int hex;
        int bin;
    };
    // These two clamp to the range of int where HexToInt64 wraps to a negative number: FFFFFFFF is
    // 2147483647 here. Reading stops at the first character that is not a digit of the base, so
    // "0x10" is 16 as hexadecimal but 0 as binary, where the x ends it.
    const Case cases[] = {
        {u"FFFFFFFF", 2147483647, 0},
        {u"-FFFFFFFFF", -2147483647 - 1, 0},
        {u"101", 0x101, 5},
        {u" +10z", 16, 2},
        {u"0x10", 16, 0},
        {u"", 0, 0},
        {u"-1", -1, -1},
        {u"11111111111111111111111111111111111", 2147483647, 2147483647},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HexToInt(c.text), c.hex) << c.text;
        EXPECT_EQ(BinToInt(c.text), c.bin) << c.text;
    }
}

}  // namespace
