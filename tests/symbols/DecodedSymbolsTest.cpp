// Independent decoders read what the symbol classes draw: each symbol is drawn into an
// image with a quiet zone, saved as a PNG file and read back with zbarimg.
#include "SymbolTestSupport.h"

#include "support/TempDir.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

namespace {

using namespace symbol_tests;
using testing_support::HasTool;
using testing_support::RunTool;

// Writes the image as a PNG file of the host and returns its path.
std::string WritePng(const testing_support::TempDir& folder, const Image& image, const std::string& name)
{
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(image.Encode(bytes, platform::imaging::kFormatPng));
    return folder.WriteFile(name, std::string(bytes.begin(), bytes.end())).string();
}

struct Case {
    Symbology symbology;
    const char16_t* data;
    const char* decoded;  // zbarimg's text
};

TEST(DecodedSymbols, ZbarReadsWhatTheClassesDraw)
{
    if (!HasTool("zbarimg"))
        GTEST_SKIP() << "zbarimg is not installed";
    const Case cases[] = {
        {Symbology::Code128, u"AB12", "AB12"},
        {Symbology::Code128, u"12345", "12345"},
        {Symbology::Code128, u"Hello, World! 2026", "Hello, World! 2026"},
        {Symbology::Code128, u"\tA", "\tA"},
        {Symbology::Code128, u"a\x7F" u"b", "ab"},
        {Symbology::Code128, u"X12Y9876z", "X12Y9876z"},
        // zbar reads Code 39 without the full ASCII expansion: "$" is the pair "/D".
        {Symbology::Code39, u"CODE-39 $/+%", "CODE-39 /D/O/K/E"},
        {Symbology::Code39, u"A", "A"},
        {Symbology::Code93, u"TEST93", "TEST93"},
        {Symbology::Code93, u"Full ascii: a+b", "Full ascii: a+b"},
        {Symbology::Ean13, u"123456789012", "1234567890128"},
        {Symbology::Ean13, u"400638133393", "4006381333931"},
        {Symbology::Interleaved2of5, u"12345670", "12345670"},
        {Symbology::Interleaved2of5, u"1234567", "01234567"},
        {Symbology::Codabar, u"A40156B", "A40156B"},
        {Symbology::Codabar, u"123456", "A123456B"},
        {Symbology::Codabar, u"C-$:/.+D", "C-$:/.+D"},
    };
    testing_support::TempDir folder;
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.data).ToUtf8());
        Geometry geometry;
        geometry.narrow = 2.0;
        geometry.ratio = 3.0;
        geometry.x = 24;
        geometry.y = 10;
        geometry.barHeight = 60;
        const DrawnSymbol drawn = Draw(c.symbology, c.data, geometry);
        ASSERT_NE(drawn.image, nullptr);
        const std::string path = WritePng(folder, *drawn.image, "symbol" + std::to_string(index++) + ".png");
        const auto result = RunTool({"zbarimg", "--raw", "-q", path});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.output, std::string(c.decoded) + "\n");
    }
}

// GS1-128: FNC1 after the start character and a group separator for FNC1 in the data.
TEST(DecodedSymbols, ZbarReadsGs1_128WithItsSeparators)
{
    if (!HasTool("zbarimg"))
        GTEST_SKIP() << "zbarimg is not installed";
    testing_support::TempDir folder;
    Geometry geometry;
    geometry.narrow = 2.0;
    geometry.x = 24;
    geometry.y = 10;
    geometry.barHeight = 60;
    const DrawnSymbol drawn = Draw(Symbology::Gs1_128, u"0109501101530008" u"10ABC\x1D" u"21XYZ", geometry);
    ASSERT_NE(drawn.image, nullptr);
    const std::string path = WritePng(folder, *drawn.image, "gs1.png");
    const auto result = RunTool({"zbarimg", "--raw", "-q", path});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, "0109501101530008" "10ABC\x1D" "21XYZ\n");
}

// What ZXingReader reports of the one symbol in a file: a field of its output ("Format",
// "Identifier") or, for "Bytes", the content's bytes as a text.
std::string ZxingField(const std::string& output, const std::string& field)
{
    const std::string lines = "\n" + output;
    const size_t at = lines.find("\n" + field + ":");
    if (at == std::string::npos)
        return {};
    const size_t valueStart = lines.find_first_not_of(' ', at + field.size() + 2);
    const std::string value = lines.substr(valueStart, lines.find('\n', valueStart) - valueStart);
    if (field != "Bytes")
        return value;
    std::string bytes;
    for (size_t i = 0; i + 1 < value.size(); i += 3)
        bytes += static_cast<char>(std::stoi(value.substr(i, 2), nullptr, 16));
    return bytes;
}

// ZXing, a second independent reader, over the same symbols; GS1-128 is reported with
// its symbology identifier.
TEST(DecodedSymbols, ZxingReadsWhatTheClassesDraw)
{
    if (!HasTool("ZXingReader"))
        GTEST_SKIP() << "ZXingReader is not installed";
    struct ZxingCase {
        Symbology symbology;
        const char16_t* data;
        const char* format;
        const char* identifier;
        const char* bytes;
    };
    const ZxingCase cases[] = {
        {Symbology::Code128, u"Hello, World! 2026", "Code128", "]C0", "Hello, World! 2026"},
        {Symbology::Code128, u"\tA12345", "Code128", "]C0", "\tA12345"},
        {Symbology::Gs1_128, u"0109501101530008" u"10ABC\x1D" u"21XYZ", "Code128", "]C1",
         "0109501101530008" "10ABC\x1D" "21XYZ"},
        {Symbology::Code39, u"CODE39", "Code39", "]A0", "CODE39"},
        {Symbology::Code93, u"TEST93 a+b", "Code93", "]G0", "TEST93 a+b"},
        {Symbology::Ean13, u"400638133393", "EAN-13", "]E0", "4006381333931"},
        {Symbology::Interleaved2of5, u"12345670", "ITF", "]I0", "12345670"},
        // ZXing leaves out the start and stop letters.
        {Symbology::Codabar, u"A40156B", "Codabar", "]F0", "40156"},
    };
    testing_support::TempDir folder;
    for (const ZxingCase& c : cases) {
        SCOPED_TRACE(CString(c.data).ToUtf8());
        Geometry geometry;
        geometry.narrow = 2.0;
        geometry.x = 24;
        geometry.y = 10;
        geometry.barHeight = 60;
        const DrawnSymbol drawn = Draw(c.symbology, c.data, geometry);
        ASSERT_NE(drawn.image, nullptr);
        const std::string path = WritePng(folder, *drawn.image, "zxing.png");
        const auto result = RunTool({"ZXingReader", path});
        EXPECT_EQ(ZxingField(result.output, "Format"), c.format) << result.output;
        EXPECT_EQ(ZxingField(result.output, "Identifier"), c.identifier);
        EXPECT_EQ(ZxingField(result.output, "Bytes"), c.bytes);
    }
}

// The full ASCII pairs of Code 39 read back into characters, as a reader in extended
// mode does (written from the standard's table, independently of the symbol classes).
std::string ExpandCode39FullAscii(const std::string& pairs)
{
    std::string text;
    for (size_t i = 0; i < pairs.size(); ++i) {
        const char shift = pairs[i];
        if ((shift != '$' && shift != '%' && shift != '/' && shift != '+') || i + 1 >= pairs.size()) {
            text += shift;
            continue;
        }
        const char letter = pairs[++i];
        if (shift == '$')
            text += static_cast<char>(letter - 'A' + 1);
        else if (shift == '+')
            text += static_cast<char>(letter - 'A' + 'a');
        else if (shift == '/')
            text += letter == 'O' ? '/' : letter == 'Z' ? ':' : static_cast<char>(letter - 'A' + '!');
        else if (letter <= 'E')
            text += static_cast<char>(letter - 'A' + 27);
        else if (letter <= 'J')
            text += static_cast<char>(letter - 'F' + ';');
        else if (letter <= 'O')
            text += static_cast<char>(letter - 'K' + '[');
        else if (letter <= 'T')
            text += static_cast<char>(letter - 'P' + '{');
        else
            text += letter == 'U' ? '\0' : letter == 'V' ? '@' : '`';
    }
    return text;
}

// Every character from 0 to 127 goes through Code 39's full ASCII pairs and comes back.
TEST(DecodedSymbols, Code39FullAsciiRoundTrips)
{
    if (!HasTool("zbarimg"))
        GTEST_SKIP() << "zbarimg is not installed";
    testing_support::TempDir folder;
    Geometry geometry;
    geometry.narrow = 2.0;
    geometry.x = 24;
    geometry.y = 10;
    geometry.barHeight = 60;
    for (int first = 1; first < 128; first += 32) {
        std::u16string data;
        std::string expected;
        for (int c = first; c < first + 32 && c < 128; ++c) {
            // zbar ends its text at a line feed; those two are covered by the map's table.
            if (c == '\n' || c == '\r')
                continue;
            data += static_cast<char16_t>(c);
            expected += static_cast<char>(c);
        }
        SCOPED_TRACE(first);
        const DrawnSymbol drawn = Draw(Symbology::Code39, CString(data), geometry);
        ASSERT_NE(drawn.image, nullptr);
        const std::string path = WritePng(folder, *drawn.image, "code39.png");
        const auto result = RunTool({"zbarimg", "--raw", "-q", path});
        ASSERT_EQ(result.exitCode, 0);
        EXPECT_EQ(ExpandCode39FullAscii(result.output.substr(0, result.output.size() - 1)), expected);
    }
}

}  // namespace
