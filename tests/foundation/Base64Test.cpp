// Base64: the RFC 4648 vectors both ways, exact decoded lengths (also with a zero last
// byte), lenient decoding of unpadded and noisy text, buffer growth, and agreement
// with the system's base64 tool.
#include "foundation/Base64.h"

#include "support/Tools.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

std::string Decoded(const Base64& coder)
{
    return std::string(reinterpret_cast<const char*>(coder.GetDecodedData()),
                       static_cast<size_t>(coder.GetDecodedLength()));
}

std::string DecodeText(const std::string& text, bool skip = false)
{
    Base64 coder;
    coder.Decode(text.data(), static_cast<int>(text.size()), skip);
    return Decoded(coder);
}

std::string EncodeBytes(const std::string& bytes)
{
    Base64 coder;
    coder.Encode(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    return coder.GetEncodedText();
}

TEST(Base64, Rfc4648VectorsBothWays)
{
    const struct {
        const char* plain;
        const char* encoded;
    } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    Base64 coder;  // one object for all: every operation replaces the last results
    for (const auto& c : cases) {
        coder.EncodeString(c.plain);
        EXPECT_STREQ(coder.GetEncodedText(), c.encoded) << c.plain;
        coder.DecodeString(c.encoded, false);
        EXPECT_EQ(Decoded(coder), c.plain) << c.encoded;
        EXPECT_STREQ(reinterpret_cast<const char*>(coder.GetDecodedData()), c.plain);
    }
}

TEST(Base64, RoundTripCountsBytesExactlyAlsoWithZeroLastBytes)
{
    std::mt19937 random(7);
    for (int length = 0; length <= 40; ++length) {
        for (int zeros = 0; zeros <= std::min(length, 3); ++zeros) {
            std::string bytes(static_cast<size_t>(length), '\0');
            for (int i = 0; i < length - zeros; ++i)
                bytes[static_cast<size_t>(i)] = static_cast<char>(random() % 255 + 1);
            const std::string text = EncodeBytes(bytes);
            EXPECT_EQ(text.size(), static_cast<size_t>(4 * ((length + 2) / 3)));
            EXPECT_EQ(DecodeText(text), bytes) << "length " << length << " zeros " << zeros;
        }
    }
}

TEST(Base64, LastGroupWithoutPaddingGivesTheBytesItCarries)
{
    const struct {
        const char* text;
        std::string bytes;
    } cases[] = {
        {"Zm8", "fo"}, {"Zg", "f"}, {"Zm9vY", "foo"}, {"Z", ""}, {"Zm9vYmE", "fooba"}, {"AA", std::string(1, '\0')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeText(c.text), c.bytes) << c.text;
}

TEST(Base64, SkipFlagIgnoresLineBreaksAndBlanks)
{
    EXPECT_EQ(DecodeText("Zm9v\r\nYmFy", true), "foobar");
    EXPECT_EQ(DecodeText(" Zm9v YmE=\n", true), "fooba");
    EXPECT_EQ(DecodeText("Zm\x80" "8=", true), "fo");  // a top-bit character is skipped too
}

TEST(Base64, WithoutSkipFlagOutsideCharactersCombineByTheirTableValue)
{
    // 254 combines like 62 ("+"), a leading "=" like 63 ("/"), and a character with the
    // top bit set like the same character without it.
    EXPECT_EQ(DecodeText("Zm9!"), DecodeText("Zm9+"));
    EXPECT_EQ(DecodeText("=AAA"), DecodeText("/AAA"));
    EXPECT_EQ(DecodeText("Zm9\xF6"), "foo");  // 'v' + 128
}

TEST(Base64, BuffersGrowInStepsAndStayZeroTerminated)
{
    Base64 coder;
    EXPECT_STREQ(coder.GetEncodedText(), "");
    coder.Encode(nullptr, 0);
    EXPECT_STREQ(coder.GetEncodedText(), "");
    coder.Decode("", 0, false);
    EXPECT_EQ(coder.GetDecodedLength(), 0);

    const std::string bytes(3000, 'x');
    coder.Encode(reinterpret_cast<const unsigned char*>(bytes.data()), 3000);
    const std::string text = coder.GetEncodedText();
    EXPECT_EQ(text.size(), 4000u);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(coder.GetEncodedCapacity(), 8192);
    EXPECT_EQ(coder.GetDecodedCapacity(), 4096);

    // Regression: a buffer whose capacity equalled the reserved count was kept, and
    // the copy of a 4096-character input then had no zero byte after it.
    Base64 other;
    other.EncodeString("x");
    EXPECT_EQ(other.GetEncodedCapacity(), 4096);
    const std::string big(4096, 'A');
    other.Decode(big.data(), 4096, false);
    EXPECT_EQ(std::strlen(other.GetEncodedText()), 4096u);
    EXPECT_EQ(other.GetDecodedLength(), 3072);
    EXPECT_EQ(other.GetDecodedData()[other.GetDecodedLength()], 0);
}

TEST(Base64, AgreesWithTheBase64Tool)
{
    if (!testing_support::HasTool("base64"))
        GTEST_SKIP() << "base64 not installed";
    testing_support::TempDir folder;
    std::mt19937 random(11);
    for (int length : {1, 2, 3, 1000, 5001}) {
        std::string bytes(static_cast<size_t>(length), '\0');
        for (char& b : bytes)
            b = static_cast<char>(random());
        const auto path = folder.WriteFile("data.bin", bytes);
        const auto encoded = testing_support::RunTool({"base64", "-w0", path.string()});
        ASSERT_EQ(encoded.exitCode, 0);
        EXPECT_EQ(EncodeBytes(bytes), encoded.output);

        // The tool with line breaks every 76 characters, read with the skip flag.
        const auto wrapped = testing_support::RunTool({"base64", path.string()});
        EXPECT_EQ(DecodeText(wrapped.output, true), bytes);
    }
}

}  // namespace
