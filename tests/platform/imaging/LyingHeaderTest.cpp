// Files whose header claims a picture far larger than their data could fill: every codec
// refuses them before it allocates the picture (a 54-byte BMP claiming 8000 x 8000 made
// the kit allocate 192 MB first). Allocations of 8 MB and more fail while a file is
// decoded, so a codec that allocated before checking reports "Out of memory" instead of
// its own reason. Files an encoder writes, flat ones too, still decode.
#include "ImageTestSupport.h"

#include "platform/imaging/Image.h"
#include "support/FailingAllocations.h"

#include <QLoggingCategory>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using namespace platform::imaging;

namespace {

constexpr size_t kArmedBytes = size_t{8} * 1024 * 1024;
constexpr uint16_t kSide = 8000;

const bool kQuietImageIo = [] {
    QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio*=false"));
    return true;
}();

void Put16(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    Put16(bytes, at, value & 0xFFFF);
    Put16(bytes, at + 2, value >> 16);
}

void PutBig16(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    bytes[at] = static_cast<uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<uint8_t>(value);
}

// A BMP header of 54 bytes claiming kSide x kSide, followed by `data` bytes.
std::vector<uint8_t> LyingBmp(uint16_t bits, uint32_t compression, size_t data) {
    std::vector<uint8_t> bytes(54 + (bits <= 8 ? (4u << bits) : 0) + data, 0);
    const size_t pixels = bytes.size() - data;
    bytes[0] = 'B';
    bytes[1] = 'M';
    Put32(bytes, 2, static_cast<uint32_t>(bytes.size()));
    Put32(bytes, 10, static_cast<uint32_t>(pixels));
    Put32(bytes, 14, 40);
    Put32(bytes, 18, kSide);
    Put32(bytes, 22, kSide);
    Put16(bytes, 26, 1);
    Put16(bytes, 28, bits);
    Put32(bytes, 30, compression);
    return bytes;
}

// A GIF whose screen and frame claim kSide x kSide, with a few bytes of LZW data.
std::vector<uint8_t> LyingGif() {
    std::vector<uint8_t> bytes = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
    Put16(bytes, 6, kSide);
    Put16(bytes, 8, kSide);
    const std::vector<uint8_t> frame = {0x2C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B};
    const size_t at = bytes.size();
    bytes.insert(bytes.end(), frame.begin(), frame.end());
    Put16(bytes, at + 5, kSide);
    Put16(bytes, at + 7, kSide);
    return bytes;
}

uint32_t Crc32(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A small file the kit writes with its size patched to kSide x kSide (the PNG's header
// checksum made again).
std::vector<uint8_t> PatchedPng() {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(imaging_test::ColourGradient(16, 16).Encode(bytes, kFormatPng));
    // Signature (8), then the IHDR chunk: length, type, width, height, ...
    const size_t data = 16;
    for (const size_t at : {data, data + 4}) {
        bytes[at] = bytes[at + 1] = 0;
        PutBig16(bytes, at + 2, kSide);
    }
    const uint32_t crc = Crc32(bytes.data() + 12, 17);
    for (int i = 0; i < 4; ++i) bytes[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    return bytes;
}

std::vector<uint8_t> PatchedJpeg() {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(imaging_test::ColourGradient(16, 16).Encode(bytes, kFormatJpeg));
    for (size_t at = 2; at + 9 < bytes.size(); ++at) {
        if (bytes[at] == 0xFF && (bytes[at + 1] == 0xC0 || bytes[at + 1] == 0xC2)) {
            PutBig16(bytes, at + 5, kSide);
            PutBig16(bytes, at + 7, kSide);
            break;
        }
    }
    return bytes;
}

TEST(ImageLyingHeaderTest, ClaimsBeyondTheDataAreRefusedBeforeAllocating) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t format;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"24-bit BMP of 54 bytes", LyingBmp(24, 0, 0), kFormatBmp, "Truncated BMP file"},
        {"24-bit BMP with a few rows", LyingBmp(24, 0, 3 * 24000), kFormatBmp, "Truncated BMP file"},
        {"8-bit RLE BMP", LyingBmp(8, 1, 200), kFormatBmp, "Truncated BMP file"},
        {"GIF", LyingGif(), kFormatGif, "Truncated GIF file"},
        {"PNG", PatchedPng(), kFormatPng, "Image size beyond the file's data"},
        {"JPEG", PatchedJpeg(), kFormatJpeg, "Image size beyond the file's data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        testing_support::FailAllocationsFrom(kArmedBytes);
        const bool decoded = image.Decode(c.bytes.data(), c.bytes.size(), c.format);
        testing_support::FailAllocationsFrom(0);
        EXPECT_FALSE(decoded);
        EXPECT_FALSE(image.IsValid());
        EXPECT_EQ(std::string(image.GetLastError()), c.reason);
    }
}

// Flat pictures are the ones that compress best: the bounds leave them alone.
TEST(ImageLyingHeaderTest, FlatPicturesAnEncoderWritesStillDecode) {
    Image flat(3000, 2000, 24);
    for (uint32_t y = 0; y < 2000; ++y)
        for (uint32_t x = 0; x < 3000; ++x) flat.SetPixelColor(x, y, RgbColor(30, 60, 90));
    Image flatPalette(3000, 2000, 1);
    flatPalette.SetPalette({RgbColor(0, 0, 0), RgbColor(255, 255, 255)});
    for (const uint32_t format : {kFormatBmp, kFormatGif, kFormatPng, kFormatJpeg, kFormatPcx}) {
        for (const Image* source : {&flat, &flatPalette}) {
            SCOPED_TRACE(testing::Message() << "format " << format << ", " << source->GetBpp() << " bits");
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(source->Encode(bytes, format)) << source->GetLastError();
            Image image;
            EXPECT_TRUE(image.Decode(bytes.data(), bytes.size(), format)) << image.GetLastError();
            EXPECT_EQ(image.GetWidth(), 3000u);
            EXPECT_EQ(image.GetHeight(), 2000u);
        }
    }
}

}  // namespace
