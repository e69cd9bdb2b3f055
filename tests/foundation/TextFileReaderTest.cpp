// The text file reader on real files: encoding detection from byte-order marks, UTF-8
// characters cut by block ends, keyed reading shared by ReadByte and ReadChar, the end of
// data, reopening, and the free UTF-8 block reader.
#include "foundation/TextFileReader.h"

#include "platform/DevicePath.h"
#include "support/DeviceFolder.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Files are opened by device path; each test's folder is the device root.
class TextFileReaderFiles : public testing::Test {
protected:
    DeviceFolder folder;
};

CString PathOf(const std::filesystem::path& path)
{
    return platform::ToDevicePath(path);
}

std::u16string ReadAllChars(TextFileReader& reader)
{
    std::u16string text;
    char16_t unit = 0;
    while (reader.ReadChar(unit))
        text += unit;
    return text;
}

// "a", e-acute (2 bytes), euro (3 bytes), a smiling face (4 bytes, two units), "z".
const std::string kMixedUtf8 = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
const std::u16string kMixedUnits = u"a\u00e9\u20ac\U0001F600z";

TEST_F(TextFileReaderFiles, DetectsEncodingFromByteOrderMark)
{
    struct Case {
        const char* name;
        std::string bytes;
        int encoding;
        std::u16string text;
    };
    const Case cases[] = {
        {"UTF-16 mark alone", "\xFF\xFE", TextFileReader::kEncodingUtf16, u""},
        {"UTF-16, odd last byte dropped", std::string("\xFF\xFE" "A\0B\0\xAC\x20" "C", 9),
         TextFileReader::kEncodingUtf16, u"AB\u20ac"},
        {"UTF-8 mark", "\xEF\xBB\xBF" + kMixedUtf8, TextFileReader::kEncodingUtf8, kMixedUnits},
        {"UTF-8 mark alone", "\xEF\xBB\xBF", TextFileReader::kEncodingUtf8, u""},
        {"incomplete UTF-8 mark", "\xEF\xBBx", TextFileReader::kEncoding8Bit, u"\u00ef\u00bbx"},
        {"big-endian mark is not recognised", std::string("\xFE\xFF\0A", 4), TextFileReader::kEncoding8Bit,
         std::u16string(u"\u00fe\u00ff\0A", 4)},
        {"8-bit bytes keep their codes", "a\xE9\x80", TextFileReader::kEncoding8Bit, u"a\u00e9\u0080"},
        {"empty file", "", TextFileReader::kEncoding8Bit, u""},
    };
    for (const Case& c : cases) {
        for (int blockSize : {1, 2, 3, 64}) {
            TextFileReader reader(blockSize);
            ASSERT_EQ(reader.Open(PathOf(folder.WriteFile("f.txt", c.bytes))), 1) << c.name;
            EXPECT_EQ(reader.GetEncoding(), c.encoding) << c.name;
            EXPECT_EQ(reader.IsWide(), c.encoding != TextFileReader::kEncoding8Bit) << c.name;
            EXPECT_EQ(ReadAllChars(reader), c.text) << c.name << ", block " << blockSize;
            EXPECT_EQ(reader.IsEndOfFile(), 1) << c.name;
            char16_t unit = 0;
            EXPECT_EQ(reader.ReadChar(unit), 0) << c.name;
        }
    }
}

TEST_F(TextFileReaderFiles, Utf8CharactersCutByBlockEndsArriveWhole)
{
    std::string body;
    std::u16string expected;
    for (int i = 0; i < 7; ++i) {
        body += kMixedUtf8;
        expected += kMixedUnits;
    }
    const CString path = PathOf(folder.WriteFile("u8.txt", "\xEF\xBB\xBF" + body));
    // Every block size from 1 to past the whole file puts the block end inside each kind
    // of sequence somewhere.
    for (int blockSize = 1; blockSize <= static_cast<int>(body.size()) + 1; ++blockSize) {
        TextFileReader reader(blockSize);
        ASSERT_EQ(reader.Open(path), 1);
        EXPECT_EQ(ReadAllChars(reader), expected) << "block " << blockSize;
    }
}

TEST_F(TextFileReaderFiles, KeyIsSubtractedCyclicallyByBothReads)
{
    const std::u16string key = u"abcd";
    const std::string plain = "HELLO, WORLD";
    std::string coded;
    for (size_t i = 0; i < plain.size(); ++i)
        coded += static_cast<char>(plain[i] + key[i % key.size()]);  // wraps modulo 256
    TextFileReader reader(5);
    reader.SetKey(CString(key));
    reader.SetKeyed(true);
    ASSERT_EQ(reader.OpenBinary(PathOf(folder.WriteFile("k.bin", coded))), 1);
    std::string decoded;
    for (size_t i = 0; i < plain.size(); ++i) {
        if (i % 2 == 0) {
            unsigned char byte = 0;
            ASSERT_EQ(reader.ReadByte(byte), 1);
            decoded += static_cast<char>(byte);
        } else {
            char16_t unit = 0;
            ASSERT_EQ(reader.ReadChar(unit), 1);
            decoded += static_cast<char>(unit);
        }
    }
    EXPECT_EQ(decoded, plain);

    // UTF-16 characters have the whole key unit subtracted, modulo 65536.
    std::string wide = "\xFF\xFE";
    const std::u16string text = u"\u0001XY\u20ac\u0000";
    const std::u16string wideKey = u"\u0002\u0100";
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = static_cast<char16_t>(text[i] + wideKey[i % 2]);
        wide += static_cast<char>(unit & 0xFF);
        wide += static_cast<char>(unit >> 8);
    }
    TextFileReader wideReader(3);
    wideReader.SetKey(CString(wideKey));
    wideReader.SetKeyed(true);
    ASSERT_EQ(wideReader.Open(PathOf(folder.WriteFile("k16.txt", wide))), 1);
    EXPECT_EQ(ReadAllChars(wideReader), text);
}

TEST_F(TextFileReaderFiles, ReadCharsEndOfDataAndReopening)
{
    TextFileReader reader(4);
    CString text;
    EXPECT_EQ(reader.ReadChars(3, text), 0);  // not open
    EXPECT_EQ(reader.Open(PathOf(folder.Path() / "missing.txt")), 0);
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(reader.IsEndOfFile(), 0);

    ASSERT_EQ(reader.OpenBinary(PathOf(folder.WriteFile("a.bin", std::string("\xFF\xFExyz\x01", 6)))), 1);
    EXPECT_EQ(reader.GetEncoding(), TextFileReader::kEncoding8Bit);
    EXPECT_EQ(reader.ReadChars(2, text), 2);
    EXPECT_EQ(text, CString(u"\u00ff\u00fe"));
    EXPECT_EQ(reader.ReadChars(100, text), 4);
    EXPECT_EQ(text, CString(u"xyz\u0001"));
    EXPECT_EQ(reader.ReadChars(1, text), 0);
    EXPECT_EQ(text, CString());
    EXPECT_EQ(reader.IsEndOfFile(), 1);

    // Opening another file with the same reader starts it from its own first byte.
    ASSERT_EQ(reader.Open(PathOf(folder.WriteFile("b.txt", "\xEF\xBB\xBF" "new"))), 1);
    EXPECT_EQ(ReadAllChars(reader), u"new");
    EXPECT_EQ(reader.Close(), 1);
    EXPECT_FALSE(reader.IsOpen());

    // Device paths name files below the device root, without regard to case.
    folder.WriteFile("ToPDA/Data.txt", "abc");
    ASSERT_EQ(reader.Open(u"\\TOPDA\\data.TXT"), 1);
    EXPECT_EQ(ReadAllChars(reader), u"abc");
    EXPECT_EQ(reader.ReadChars(1, text), 0);
}

struct StreamCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using Stream = std::unique_ptr<std::FILE, StreamCloser>;

// Calls ReadUtf8Block until it brings nothing more.
std::u16string ReadAllBlocks(std::FILE* file, int n, std::vector<int>* counts = nullptr)
{
    std::u16string text;
    std::vector<char16_t> buffer(static_cast<size_t>(n) + 8, u'#');
    for (int call = 0; call < 1000; ++call) {
        int count = -1;
        EXPECT_EQ(ReadUtf8Block(file, buffer.data(), n, count), 1);
        EXPECT_LE(count, n);
        EXPECT_EQ(buffer[static_cast<size_t>(n)], u'#') << "wrote past the buffer";
        if (counts)
            counts->push_back(count);
        if (count <= 0)
            break;
        text.append(buffer.data(), static_cast<size_t>(count));
    }
    return text;
}

TEST_F(TextFileReaderFiles, ReadUtf8BlockFillsTheCallersBufferWithWholeCharacters)
{
    std::string body;
    std::u16string expected;
    for (int i = 0; i < 5; ++i) {
        body += kMixedUtf8;
        expected += kMixedUnits;
    }
    const auto path = folder.WriteFile("u8.txt", body);
    for (int n = 2; n <= static_cast<int>(body.size()) + 2; ++n) {
        Stream file(std::fopen(path.string().c_str(), "rb"));
        ASSERT_TRUE(file);
        EXPECT_EQ(ReadAllBlocks(file.get(), n), expected) << "n " << n;
    }

    // A file whose size in bytes equals the count gives all of its units at once.
    const auto exact = folder.WriteFile("exact.txt", kMixedUtf8);
    Stream file(std::fopen(exact.string().c_str(), "rb"));
    std::vector<int> counts;
    EXPECT_EQ(ReadAllBlocks(file.get(), static_cast<int>(kMixedUtf8.size()), &counts), kMixedUnits);
    EXPECT_EQ(counts.front(), static_cast<int>(kMixedUnits.size()));

    int count = -1;
    char16_t unit = 0;
    EXPECT_EQ(ReadUtf8Block(file.get(), &unit, 0, count), 1);
    EXPECT_EQ(count, 0);

    // One unit at a time works for every character that is one unit long.
    const auto bmp = folder.WriteFile("bmp.txt", "a\xC3\xA9\xE2\x82\xAC");
    Stream small(std::fopen(bmp.string().c_str(), "rb"));
    EXPECT_EQ(ReadAllBlocks(small.get(), 1), u"a\u00e9\u20ac");
}

// Completing a cut sequence takes in bytes that may be no continuation bytes at all:
// each then reads as a character of its own, and what does not fit the caller's buffer
// waits for the next call instead of being written past it.
TEST_F(TextFileReaderFiles, ReadUtf8BlockMalformedCompletionStaysInTheBuffer)
{
    const std::string body = "a\xE4\xE4\xE4\xE4" "b\xF0\xE4\xE4\xE4" "cdefgh";
    const std::u16string expected = CString::FromUtf8(body).Str();
    const auto path = folder.WriteFile("malformed.txt", body);
    for (int n = 1; n <= 6; ++n) {
        Stream file(std::fopen(path.string().c_str(), "rb"));
        ASSERT_TRUE(file);
        EXPECT_EQ(ReadAllBlocks(file.get(), n), expected) << "n " << n;
    }
}

// A file cut inside its last character lost the whole last block (an import of 0
// records that said it succeeded): the text before the cut character stays, and the cut
// character reads as one unit of a malformed sequence.
TEST_F(TextFileReaderFiles, FileCutInsideItsLastCharacterKeepsTheTextBefore)
{
    const auto path = folder.WriteFile("cut.txt", "ab\xE2\x82");
    Stream file(std::fopen(path.string().c_str(), "rb"));
    char16_t buffer[4];
    int count = -1;
    ASSERT_EQ(ReadUtf8Block(file.get(), buffer, 3, count), 1);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(std::u16string(buffer, 2), u"ab");
    EXPECT_EQ(std::u16string(buffer + 2, 1), CString::FromUtf8("\xE2\x82").Str());

    // A character of two units cannot be read into a buffer of one.
    const auto wide = folder.WriteFile("wide.txt", "\xF0\x9F\x98\x80");
    Stream wideFile(std::fopen(wide.string().c_str(), "rb"));
    EXPECT_EQ(ReadUtf8Block(wideFile.get(), buffer, 1, count), 0);

    // The reader, with the cut at a block end and inside a later block.
    for (const int blockSize : {3, 4, 100}) {
        TextFileReader reader(blockSize);
        ASSERT_EQ(reader.Open(PathOf(folder.WriteFile("cut8.txt", "\xEF\xBB\xBF" "ab\xE2\x82"))), 1);
        EXPECT_EQ(ReadAllChars(reader), u"ab" + CString::FromUtf8("\xE2\x82").Str()) << "block " << blockSize;
    }
}

}  // namespace
