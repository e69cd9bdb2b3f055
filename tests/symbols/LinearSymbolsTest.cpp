// The linear symbols module by module: the symbols each symbology's examples give, the
// width Prepare works out against what Encode draws, the texts Prepare changes, and the
// data that a symbology cannot encode.
#include "SymbolTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace symbol_tests;

// Turns symbol values into bar patterns with the symbol's own table. A drawing compared with these
// proves the order of the values, not the table itself, which PatternsFollowTheStandardsWidths
// samples.
std::vector<CString> Code128Patterns(const std::vector<int32_t>& values)
{
    std::vector<CString> patterns;
    for (const int32_t value : values)
        patterns.push_back(Code128Symbol::GetPattern(value));
    return patterns;
}

std::vector<CString> Code93Patterns(const std::vector<int32_t>& values)
{
    std::vector<CString> patterns;
    for (const int32_t value : values)
        patterns.push_back(Code93Symbol::GetPattern(value));
    return patterns;
}

// The caller writes the start and stop character * into the text, since nothing is added here.
std::vector<CString> Code39Patterns(const char* characters)
{
    std::vector<CString> patterns;
    for (const char* c = characters; *c != '\0'; ++c)
        patterns.push_back(Code39Symbol::GetPattern(*c));
    return patterns;
}

// Compares the top pixel row with the patterns of the listed values, so code set changes, check
// value and stop are all pinned down.
TEST(Code128Symbol, DrawsTheSymbolCharactersOfTheExamples)
{
    struct Case {
        const char16_t* data;
        bool gs1;
        // The value before the stop is the check: the start value plus each later value times its
        // position, modulo 103.
        std::vector<int32_t> values;  // start to stop
        SymbolStatus status = SymbolStatus::Ready;
    };
    // For AB12 the start is 104, 99 changes to set C, and 12 is one pair. The check is 104 + 33 +
    // 2 x 34 + 3 x 99 + 4 x 12 = 550, and 550 modulo 103 is 35. In 12345 the odd last digit needs
    // 101, a change to set A. The 99 in the first accented case is the check value and not a
    // change of set. Refused characters take no position, so they do not enter the sum.
    const Case cases[] = {
        {u"AB12", false, {104, 33, 34, 99, 12, 35, 106}},
        {u"12345", false, {105, 12, 34, 101, 21, 57, 106}},
        {u"", false, {103, 0, 106}},
        {u"ab", false, {104, 65, 66, 95, 106}},
        {u"\tA", false, {103, 73, 33, 36, 106}},
        {u"12\x1D" u"34A", true, {105, 102, 12, 102, 34, 101, 33, 37, 106}},
        // DEL and characters above U+00CE are left out: a, DEL, b is the symbol of ab.
        // Such data is reported, as every character neither set carries: the accented
        // letters in both cases alike.
        {u"a\x7F" u"b", false, {104, 65, 66, 95, 106}, SymbolStatus::DataRefused},
        {u"a\x0150" u"b", false, {104, 65, 66, 95, 106}, SymbolStatus::DataRefused},
        {u"caf\x00E9", false, {104, 67, 65, 70, 99, 106}, SymbolStatus::DataRefused},
        {u"CAF\x00C9", false, {104, 35, 33, 38, 10, 106}, SymbolStatus::DataRefused},
        // A single digit between letters stays in set B; a pair in the middle goes to C.
        {u"A1B", false, {104, 33, 17, 34, 67, 106}},
        {u"X12Y", false, {104, 56, 99, 12, 101, 57, 53, 106}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.data).ToUtf8());
        const DrawnSymbol drawn = Draw(c.gs1 ? Symbology::Gs1_128 : Symbology::Code128, c.data);
        // An image is required in the refused cases too: the status reports the data, while the
        // characters that can be encoded are still drawn.
        ASSERT_NE(drawn.image, nullptr);
        EXPECT_EQ(drawn.status, c.status);
        const std::string expected = ModulePixels(Code128Patterns(c.values));
        EXPECT_EQ(PixelRow(*drawn.image, 0), expected);
        EXPECT_EQ(drawn.width, static_cast<int32_t>(expected.size()));
    }
}

// Each value takes 11 modules and the stop takes 13. AB12 has six values before its stop, so 6 x
// 11 + 13 = 79; empty data has start and check only, so 2 x 11 + 13 = 35.
TEST(Code128Symbol, CountsTheWidthOfTheExamples)
{
    EXPECT_EQ(Draw(Symbology::Code128, u"AB12").width, 79);
    EXPECT_EQ(Draw(Symbology::Code128, u"").width, 35);
    EXPECT_EQ(Draw(Symbology::Gs1_128, u"12\x1D" u"34A").width, 101);
}

TEST(Code128Symbol, PatternsFollowTheStandardsWidths)
{
    EXPECT_EQ(Code128Symbol::GetPattern(0), CString(u"bbsbbssbbss"));
    EXPECT_EQ(Code128Symbol::GetPattern(106), CString(u"bbsssbbbsbsbb"));
    EXPECT_TRUE(Code128Symbol::GetPattern(107).IsEmpty());
    EXPECT_TRUE(Code128Symbol::GetPattern(-1).IsEmpty());
    // The loop ends before 106 because the stop pattern has 13 modules and would fail the length
    // check.
    for (int32_t value = 0; value < 106; ++value) {
        const CString pattern = Code128Symbol::GetPattern(value);
        ASSERT_EQ(pattern.GetLength(), 11) << value;
        // Remove changes the string it is called on and returns how many characters it took out,
        // so it works on a copy and its result is the number of black modules.
        EXPECT_EQ(CString(pattern).Remove(u'b') % 2, 0) << "a symbol character has an even number of black modules";
    }
}

TEST(Code128Symbol, CharacterTableOfSetsAAndB)
{
    // A value of -1 means that the set does not carry the character.
    struct Case {
        uint32_t character;
        int32_t setA;
        int32_t setB;
    };
    // Control characters belong to set A alone and lower-case letters to set B alone. Characters
    // 195 and 206 give 95 and 106 in both sets, while their neighbours 194 and 207 give nothing. A
    // value found here does not make the character valid data: 206 is U+00CE, which
    // RefuseDataTheSymbologyCannotEncode expects to be refused.
    const Case cases[] = {{0, 64, -1}, {31, 95, -1}, {32, 0, 0}, {95, 63, 63}, {96, -1, 64},
                          {126, -1, 94}, {127, -1, -1}, {194, -1, -1}, {195, 95, 95}, {206, 106, 106},
                          {207, -1, -1}, {0x4E00, -1, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(Code128CharacterValue(Code128Symbol::kSetA, c.character), c.setA) << c.character;
        EXPECT_EQ(Code128CharacterValue(Code128Symbol::kSetB, c.character), c.setB) << c.character;
    }
}

// Lower-case letters and the plus sign have to be drawn as two characters: a is +A, + is /K and b
// is +B. With start and stop that makes 8 characters, each of three wide elements of 3 pixels and
// seven narrow ones of 1, so 8 x 16 = 128 pixels.
TEST(Code39Symbol, DrawsFullAsciiAsShiftPairs)
{
    const Geometry geometry{1.0, 3.0};
    const DrawnSymbol drawn = Draw(Symbology::Code39, u"a+b", geometry);
    ASSERT_NE(drawn.image, nullptr);
    EXPECT_EQ(PixelRow(*drawn.image, 0), ElementPixels(Code39Patterns("*+A/K+B*"), 1, 3));
    EXPECT_EQ(drawn.width, 8 * (3 * 3 + 7));

    const DrawnSymbol empty = Draw(Symbology::Code39, u"", geometry);
    EXPECT_EQ(PixelRow(*empty.image, 0), ElementPixels(Code39Patterns("**"), 1, 3));
}

// The ten elements are nine bars and spaces and the narrow gap after the character. A lower-case
// letter has no pattern of its own and must go through the full ASCII map first.
TEST(Code39Symbol, PatternsHaveThreeWideElements)
{
    EXPECT_EQ(Code39Symbol::GetPattern('*'), CString(u"nwnnwnwnnn"));
    EXPECT_EQ(Code39Symbol::GetPattern('0'), CString(u"nnnwwnwnnn"));
    EXPECT_TRUE(Code39Symbol::GetPattern('a').IsEmpty());
    for (const char c : std::string("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*")) {
        CString pattern = Code39Symbol::GetPattern(c);
        ASSERT_EQ(pattern.GetLength(), 10) << c;
        EXPECT_EQ(pattern.Remove(u'w'), 3) << c;
    }
}

TEST(Code39Symbol, FullAsciiMapOfEveryCharacter)
{
    struct Case {
        uint32_t character;
        int32_t first;
        int32_t second;
    };
    // A second of -1 marks a character that is drawn by itself, such as the hyphen, digits and
    // capitals. The other rows sit mostly at the edges of the ranges, where the shift character
    // changes: 26 is $Z but 27 is %A.
    const Case cases[] = {{0, '%', 'U'},  {1, '$', 'A'},  {26, '$', 'Z'}, {27, '%', 'A'}, {31, '%', 'E'},
                          {' ', ' ', -1}, {'!', '/', 'A'}, {'$', '/', 'D'}, {'+', '/', 'K'}, {',', '/', 'L'},
                          {'-', '-', -1}, {'/', '/', 'O'}, {'5', '5', -1}, {':', '/', 'Z'}, {';', '%', 'F'},
                          {'?', '%', 'J'}, {'@', '%', 'V'}, {'Q', 'Q', -1}, {'[', '%', 'K'}, {'_', '%', 'O'},
                          {'`', '%', 'W'}, {'a', '+', 'A'}, {'z', '+', 'Z'}, {'{', '%', 'P'}, {127, '%', 'T'}};
    for (const Case& c : cases) {
        // Both outputs are reset for each case, so a value left from the case before cannot pass
        // for a result.
        int32_t first = -1;
        int32_t second = -1;
        EXPECT_EQ(MapCode39FullAscii(c.character, first, second), c.character);
        EXPECT_EQ(first, c.first) << c.character;
        EXPECT_EQ(second, c.second) << c.character;
    }
    // Above 127 the outputs keep the caller's values.
    int32_t first = 7;
    int32_t second = 8;
    // The starting values 7 and 8 differ from each other and from -1, so a write to either output
    // or an exchange of the two would show.
    MapCode39FullAscii(0xE9, first, second);
    EXPECT_EQ(first, 7);
    EXPECT_EQ(second, 8);
}

TEST(Code93Symbol, DrawsDataAndBothCheckCharacters)
{
    struct Case {
        const char16_t* data;
        // The two values before the stop are the check characters C and K, in that order.
        std::vector<int32_t> values;  // start to stop
        int modules;
    };
    // For TEST93, C weights the data 1, 2, 3 and so on from the right: 3 + 18 + 87 + 112 + 70 +
    // 174 = 464, and 464 modulo 47 is 41. K does the same with C included, which gives 617 and so
    // 6. Each value takes 9 modules and the stop 10, so ten values take 9 x 9 + 10 = 91. Empty
    // data still has both checks, each 0.
    const Case cases[] = {
        {u"TEST93", {47, 29, 14, 28, 29, 9, 3, 41, 6, 48}, 91},
        {u"a", {47, 46, 10, 8, 25, 48}, 55},
        {u"", {47, 0, 0, 48}, 37},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.data).ToUtf8());
        const DrawnSymbol drawn = Draw(Symbology::Code93, c.data);
        ASSERT_NE(drawn.image, nullptr);
        const std::string expected = ModulePixels(Code93Patterns(c.values));
        EXPECT_EQ(PixelRow(*drawn.image, 0), expected);
        EXPECT_EQ(static_cast<int>(expected.size()), c.modules);
        EXPECT_EQ(drawn.width, c.modules);
    }
}

// Needs more than 20 values, because shorter data never reaches the point where the weights of C
// start again at 1.
TEST(Code93Symbol, CheckWeightsWrapAfterTwentyAndFifteen)
{
    // 25 values of 1: C sums the weights 1..20, 1..5; K 1 x C plus 2..15, 1..15 minus one.
    const std::vector<int32_t> values(25, 1);
    int32_t c = -1;
    int32_t k = -1;
    Code93Symbol::ComputeCheckValues(values, c, k);
    // The weights 1 to 20 add up to 210 and 1 to 5 to 15, so C is 225 modulo 47 = 37.
    EXPECT_EQ(c, (210 + 15) % 47);
    // C itself is the rightmost value for K and has weight 1, so the data starts at weight 2.
    // Fourteen values use 2 to 15 and the other eleven use 1 to 11: 37 + 119 + 66 = 222, and 222
    // modulo 47 is 34.
    int expectedK = c;
    int weight = 2;
    for (int i = 0; i < 25; ++i) {
        expectedK += weight;
        weight = weight == 15 ? 1 : weight + 1;
    }
    EXPECT_EQ(k, expectedK % 47);
}

// Checks two maps against each other on the same characters: one gives symbol values, the other
// gives characters. Code that changes one of them must keep the other in step.
TEST(Code93Symbol, FullAsciiMapsAsValuesAndAsCharacters)
{
    struct Case {
        uint32_t character;
        int32_t value;
        int32_t letterValue;
        int32_t first;  // MapCode93FullAscii
        int32_t second;
    };
    // The shift values 43, 44, 45 and 46 appear in the character form as &, ', ( and ). The letter
    // after a shift counts from A = 10, so character 0 is 44 with 30, or ' with U. Unlike in Code
    // 39, the characters $, %, + and / stand for themselves here.
    const Case cases[] = {
        {0, 44, 30, '\'', 'U'},  {1, 43, 10, '&', 'A'},  {' ', 38, -1, ' ', -1}, {'!', 45, 10, '(', 'A'},
        {'$', 39, -1, '$', -1},  {'%', 42, -1, '%', -1}, {'+', 41, -1, '+', -1}, {',', 45, 21, '(', 'L'},
        {'/', 40, -1, '/', -1},  {':', 45, 35, '(', 'Z'}, {'@', 44, 31, '\'', 'V'}, {'a', 46, 10, ')', 'A'},
        {127, 44, 29, '\'', 'T'}, {'Z', 35, -1, 'Z', -1},
    };
    for (const Case& c : cases) {
        int32_t value = -1;
        int32_t letter = -1;
        MapCode93FullAsciiValues(c.character, value, letter);
        EXPECT_EQ(value, c.value) << c.character;
        EXPECT_EQ(letter, c.letterValue) << c.character;
        int32_t first = -1;
        int32_t second = -1;
        MapCode93FullAscii(c.character, first, second);
        EXPECT_EQ(first, c.first) << c.character;
        EXPECT_EQ(second, c.second) << c.character;
    }
    EXPECT_EQ(Code93Symbol::GetPattern(0), CString(u"bsssbsbss"));
    EXPECT_EQ(Code93Symbol::GetPattern(47), CString(u"bsbsbbbbs"));
    // The stop is the start pattern with one more black module at its end, hence 10 modules
    // instead of 9.
    EXPECT_EQ(Code93Symbol::GetPattern(48), CString(u"bsbsbbbbsb"));
    EXPECT_TRUE(Code93Symbol::GetPattern(49).IsEmpty());
}

// The first digit is not drawn as bars. It selects which of the left digits use the even patterns,
// and the check digit is added as the last right digit.
TEST(EanUpcSymbol, DrawsGuardsParityAndCheckDigit)
{
    using S = EanUpcSymbol;
    struct Case {
        const char16_t* data;
        std::vector<CString> patterns;
    };
    // A leading 1 gives the parity OEOEE, which applies to the digits 3 to 7; the 2 before them is
    // odd in both cases. The final 8 is the check digit. The width is 3 + 6 x 7 + 5 + 6 x 7 + 3 =
    // 95 modules.
    const Case cases[] = {
        {u"123456789012",
         {u"bsb", S::GetOddPattern(2), S::GetOddPattern(3), S::GetEvenPattern(4), S::GetOddPattern(5),
          S::GetEvenPattern(6), S::GetEvenPattern(7), u"sbsbs", S::GetRightPattern(8), S::GetRightPattern(9),
          S::GetRightPattern(0), S::GetRightPattern(1), S::GetRightPattern(2), S::GetRightPattern(8), u"bsb"}},
        {u"000000000000",
         {u"bsb", S::GetOddPattern(0), S::GetOddPattern(0), S::GetOddPattern(0), S::GetOddPattern(0),
          S::GetOddPattern(0), S::GetOddPattern(0), u"sbsbs", S::GetRightPattern(0), S::GetRightPattern(0),
          S::GetRightPattern(0), S::GetRightPattern(0), S::GetRightPattern(0), S::GetRightPattern(0), u"bsb"}},
    };
    for (const Case& c : cases) {
        const DrawnSymbol drawn = Draw(Symbology::Ean13, c.data);
        ASSERT_NE(drawn.image, nullptr);
        EXPECT_EQ(drawn.status, SymbolStatus::Ready);
        EXPECT_EQ(PixelRow(*drawn.image, 0), ModulePixels(c.patterns));
        EXPECT_EQ(drawn.width, 95);
    }
    EXPECT_EQ(S::GetOddPattern(0), CString(u"sssbbsb"));
    EXPECT_EQ(S::GetEvenPattern(9), CString(u"ssbsbbb"));
    EXPECT_EQ(S::GetRightPattern(0), CString(u"bbbssbs"));
    EXPECT_EQ(S::GetRightPattern(9), CString(u"bbbsbss"));
    EXPECT_EQ(S::GetParityPattern(1), CString(u"OEOEE"));
    EXPECT_TRUE(S::GetParityPattern(10).IsEmpty());
}

TEST(EanUpcSymbol, CheckDigits)
{
    struct Case {
        const char16_t* data;
        int32_t check;
    };
    // For 123456789012 the digits in odd places add up to 26 and those in even places to 22. 26 +
    // 3 x 22 = 92, and 8 is missing to the next multiple of ten. All zeros must give 0 and not 10.
    const Case cases[] = {{u"123456789012", 8}, {u"000000000000", 0}, {u"400638133393", 1}, {u"978014300723", 4}};
    for (const Case& c : cases) {
        EanUpcSymbol symbol;
        // Prepare hands the data to the symbol, so it has to run before the check digit is
        // computed.
        symbol.Prepare(c.data, 1, 1, 0, nullptr, nullptr, 0, 0, 0, 0, 0, -1, 3.0);
        EXPECT_EQ(symbol.ComputeCheckDigit(), c.check) << CString(c.data).ToUtf8();
    }
}

// Regression: a text shorter than 12 characters was read past its end.
TEST(EanUpcSymbol, ShortOrEmptyTextNeverReadsPastItsEnd)
{
    // The lengths run from 0 to 11, one short of what is needed, with one text that also holds a
    // letter. An image is expected even for refused data.
    for (const char16_t* data : {u"", u"1", u"12345", u"12345678901", u"x2345678901"}) {
        const DrawnSymbol drawn = Draw(Symbology::Ean13, data);
        EXPECT_EQ(drawn.status, SymbolStatus::DataRefused) << CString(data).ToUtf8();
        ASSERT_NE(drawn.image, nullptr);
    }
}

TEST(Interleaved2of5Symbol, DrawsPairsBetweenStartAndStop)
{
    const Geometry geometry{1.0, 3.0};
    struct Case {
        const char16_t* data;
        const char16_t* text;  // after Prepare
        std::vector<CString> patterns;
    };
    using S = Interleaved2of5Symbol;
    // Digits are drawn in pairs, so an odd count gets a leading zero: 123 becomes 0123, drawn as
    // the pairs 1 and 23. Empty data leaves only start and stop.
    const Case cases[] = {
        {u"1234", u"1234", {u"nnnn", S::GetPattern(12), S::GetPattern(34), u"wnn"}},
        {u"5", u"05", {u"nnnn", S::GetPattern(5), u"wnn"}},
        {u"123", u"0123", {u"nnnn", S::GetPattern(1), S::GetPattern(23), u"wnn"}},
        {u"", u"", {u"nnnn", u"wnn"}},
    };
    for (const Case& c : cases) {
        const DrawnSymbol drawn = Draw(Symbology::Interleaved2of5, c.data, geometry);
        ASSERT_NE(drawn.image, nullptr);
        EXPECT_EQ(drawn.text, CString(c.text));
        const std::string expected = ElementPixels(c.patterns, 1, 3);
        EXPECT_EQ(PixelRow(*drawn.image, 0), expected);
        EXPECT_EQ(drawn.width, static_cast<int32_t>(expected.size()));
    }
    // Each pair has four wide and six narrow elements, 4 x 3 + 6 = 18 pixels. Two pairs make 36,
    // the start adds 4 and the stop 3 + 2, which gives 45.
    EXPECT_EQ(Draw(Symbology::Interleaved2of5, u"1234", geometry).width, 4 * (3 + 6) + 6 + 3);
    // The first digit of a pair sets the bars and the second the spaces. For 1, the pair 01, the
    // bars are nnwwn and the spaces wnnnw, which interleave to nwnnwnwnnw.
    EXPECT_EQ(S::GetPattern(0), CString(u"nnnnwwwwnn"));
    EXPECT_EQ(S::GetPattern(1), CString(u"nwnnwnwnnw"));
    EXPECT_TRUE(S::GetPattern(100).IsEmpty());
}

TEST(CodabarSymbol, AddsStartAndStopAndDrawsEachCharacter)
{
    const Geometry geometry{1.0, 3.0};
    struct Case {
        const char16_t* data;
        const char16_t* text;
        SymbolStatus status;
    };
    // A missing start becomes A and a missing stop becomes B, while letters already given are
    // kept, so D12 only gains its B.
    const Case cases[] = {
        {u"A12B", u"A12B", SymbolStatus::Ready},
        {u"12", u"A12B", SymbolStatus::Ready},
        {u"123", u"A123B", SymbolStatus::Ready},
        {u"D12", u"D12B", SymbolStatus::Ready},
        {u"C12D", u"C12D", SymbolStatus::Ready},
        // The start letter also counts as the last letter.
        {u"", u"A", SymbolStatus::Ready},
        // A lower-case letter is no start character and draws nothing itself; as another
        // form of a start letter it is no data the symbol refuses.
        {u"a123", u"Aa123B", SymbolStatus::Ready},
        {u"t12*", u"At12*B", SymbolStatus::Ready},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.data).ToUtf8());
        const DrawnSymbol drawn = Draw(Symbology::Codabar, c.data, geometry);
        ASSERT_NE(drawn.image, nullptr);
        EXPECT_EQ(drawn.status, c.status);
        EXPECT_EQ(drawn.text, CString(c.text));
        std::vector<CString> patterns;
        // The expected patterns come from the text after Prepare, so the added letters are part of
        // the comparison.
        for (int i = 0; i < drawn.text.GetLength(); ++i)
            patterns.push_back(CodabarSymbol::GetPattern(drawn.text[i]));
        const std::string expected = ElementPixels(patterns, 1, 3);
        EXPECT_EQ(PixelRow(*drawn.image, 0), expected);
        EXPECT_EQ(drawn.width, static_cast<int32_t>(expected.size()));
    }
    // A and B have three wide elements and five narrow ones, 9 + 5 = 14 pixels; the digits 1 and 2
    // have two wide and six narrow, 12 pixels. Each count includes the narrow gap after the
    // character, and the total is 52.
    EXPECT_EQ(Draw(Symbology::Codabar, u"A12B", geometry).width, (5 + 9) + 2 * (6 + 6) + (5 + 9));
}

// Data that a symbology cannot carry is reported; what the symbol examples allow is not.
TEST(LinearSymbols, RefuseDataTheSymbologyCannotEncode)
{
    using namespace std::string_literals;
    struct Case {
        Symbology symbology;
        // A string with its own length, made with the s suffix, lets a case contain U+0000, which
        // would end a plain literal.
        std::u16string data;
        SymbolStatus status;
    };
    // Thirteen digits are refused for Ean13, since the symbol works out the check digit itself and
    // takes exactly twelve. For Codabar, x is refused but a, d and e are not, as they are
    // lower-case forms of start and stop letters.
    const Case cases[] = {
        {Symbology::Code128, u"a\x0080"s, SymbolStatus::DataRefused},
        {Symbology::Code128, u"a\x00C5" u"b"s, SymbolStatus::DataRefused},
        {Symbology::Code128, u"\x00CE"s, SymbolStatus::DataRefused},
        // One rule for every character neither code set carries, whatever its code.
        {Symbology::Code128, u"a\x007F" u"b"s, SymbolStatus::DataRefused},
        {Symbology::Code128, u"a\x00CF"s, SymbolStatus::DataRefused},
        {Symbology::Code128, u"M\x00FCller"s, SymbolStatus::DataRefused},
        {Symbology::Code128, u"caf\x00E9"s, SymbolStatus::DataRefused},
        {Symbology::Code128, u"CAF\x00C9"s, SymbolStatus::DataRefused},
        {Symbology::Code128, u"\x4E00"s, SymbolStatus::DataRefused},
        {Symbology::Code128, u"\x0000~ \x001F"s, SymbolStatus::Ready},
        {Symbology::Gs1_128, u"10AB\x001D" u"21X"s, SymbolStatus::Ready},
        {Symbology::Code39, u"caf\x00E9"s, SymbolStatus::DataRefused},
        {Symbology::Code39, u"\x0001~\x007F"s, SymbolStatus::Ready},
        {Symbology::Code93, u"\x0100"s, SymbolStatus::DataRefused},
        {Symbology::Code93, u"\x0000\x007F"s, SymbolStatus::Ready},
        {Symbology::Codabar, u"1x2"s, SymbolStatus::DataRefused},
        {Symbology::Codabar, u"A1\x0141"s, SymbolStatus::DataRefused},
        {Symbology::Codabar, u"a12d"s, SymbolStatus::Ready},
        {Symbology::Codabar, u"A1e"s, SymbolStatus::Ready},
        {Symbology::Interleaved2of5, u"12a4"s, SymbolStatus::DataRefused},
        {Symbology::Interleaved2of5, u"12 4"s, SymbolStatus::DataRefused},
        {Symbology::Ean13, u"1234567890123"s, SymbolStatus::DataRefused},
        {Symbology::Ean13, u"12345678901a"s, SymbolStatus::DataRefused},
        {Symbology::Ean13, u"123456789012"s, SymbolStatus::Ready},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.data).ToUtf8());
        EXPECT_EQ(Draw(c.symbology, CString(c.data)).status, c.status);
    }
}

// The width Prepare counts is the width Encode draws, also for refused characters.
TEST(LinearSymbols, WidthMatchesTheDrawingForRefusedCharacters)
{
    // Narrow elements are 2 pixels wide, and 3 white pixels are expected on either side of the
    // symbol. Sizes other than 1 reveal a width counted in elements instead of pixels.
    const Geometry geometry{2.0, 2.5, 3, 0};
    struct Case {
        Symbology symbology;
        const char16_t* data;
        int trailingSpace;  // the narrow space after the last character, in pixels
    };
    // Code 39 and Codabar end each character with a narrow gap, which here is 2 pixels and counts
    // in the width. The other three end in a black bar.
    const Case cases[] = {{Symbology::Code39, u"A\x00E9" u"B", 2},
                          {Symbology::Code93, u"A\x00E9" u"B", 0},
                          {Symbology::Codabar, u"1x2", 2},
                          {Symbology::Code128, u"a\x00C5\x00E9" u"1", 0},
                          {Symbology::Interleaved2of5, u"1a", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.data).ToUtf8());
        const DrawnSymbol drawn = Draw(c.symbology, c.data, geometry);
        ASSERT_NE(drawn.image, nullptr);
        const std::string row = PixelRow(*drawn.image, 0);
        EXPECT_EQ(row.substr(0, 4), "sssb");
        // The pixel at the end of the counted width must be black, and the rest of the row must be
        // white and just as long as the margin and gap. Together they catch both errors: a width
        // counted too large lands on white here, and one counted too small leaves black pixels in
        // the remainder.
        EXPECT_EQ(row[static_cast<size_t>(3 + drawn.width - c.trailingSpace - 1)], 'b');
        EXPECT_EQ(row.substr(static_cast<size_t>(3 + drawn.width - c.trailingSpace)),
                  std::string(static_cast<size_t>(3 + c.trailingSpace), 's'));
    }
}

}  // namespace
