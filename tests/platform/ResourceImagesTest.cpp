// Icon and bitmap resources decoded to pixels: every depth the resources use, row
// order, palettes, bit-field masks, the AND mask and the alpha channel of icons, and
// headers that must be refused.
#include "platform/Resources.h"

#include <gtest/gtest.h>

namespace {

// Appends the low 16 bits, low byte first. The casts drop everything above, which lets Put32 pass
// the shifted upper half as it is.
void Put16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

// Low half first, so the result is little-endian as a DIB header needs: 0x12345678 becomes 78 56
// 34 12.
void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// A DIB: the 40-byte header, then palette or masks, then the rows (already padded).
std::vector<uint8_t> Dib(int32_t width, int32_t height, uint16_t bitCount, uint32_t compression, uint32_t colorsUsed,
                         const std::vector<uint8_t>& rest)
{
    std::vector<uint8_t> dib;
    Put32(dib, 40);
    Put32(dib, static_cast<uint32_t>(width));
    // A negative height survives the cast as its two's complement bit pattern; it marks rows
    // stored top-down.
    Put32(dib, static_cast<uint32_t>(height));
    Put16(dib, 1);
    Put16(dib, bitCount);
    Put32(dib, compression);
    // Image size and the two resolutions stay zero, so a decoder has to work out the row bytes
    // from width, height and depth.
    for (int i = 0; i < 3; ++i)
        Put32(dib, 0);
    // Zero stands for the full palette of the depth, which is why the 4-bit case passes 0 and
    // still supplies 16 entries.
    Put32(dib, colorsUsed);
    Put32(dib, 0);
    dib.insert(dib.end(), rest.begin(), rest.end());
    return dib;
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Palette entries are blue, green, red and an unused byte: index 0 is black, index 1 white.
const std::vector<uint8_t> kBlackWhite = {0, 0, 0, 0, 255, 255, 255, 0};

TEST(ResourceImagesTest, DecodesEveryDepth)
{
    // Sixteen entries of four bytes. Entries not set below stay black, so a wrongly read nibble
    // shows up as a wrong colour: 0x12 0xF0 must give indexes 1, 2 and 15.
    std::vector<uint8_t> palette16(64, 0);
    palette16[1 * 4 + 2] = 0xFF;  // 1: red
    palette16[2 * 4 + 1] = 0xFF;  // 2: green
    palette16[15 * 4 + 0] = 0xFF;  // 15: blue
    // An icon's height counts colour rows plus mask rows, so 2 x 4 means a 2 x 2 picture. In the
    // 1-bit case 0x40 is the bottom row (black, white) and 0x80 the top row (white, black); the
    // top mask row 0x80 then turns the top-left white into 0. With alpha present the mask is
    // ignored: 0xC0 covers the whole top row, yet its opaque black pixel stays. With every alpha
    // byte zero the mask decides instead, and 0x40 clears the second pixel.
    const struct Case {
        const char* what;
        std::vector<uint8_t> dib;
        bool icon;
        std::vector<uint32_t> pixels;  // top row first
    } cases[] = {
        {"1-bit icon, the mask clears the top-left pixel",
         Dib(2, 4, 1, 0, 2, Join({kBlackWhite, {0x40, 0, 0, 0}, {0x80, 0, 0, 0}, {0, 0, 0, 0}, {0x80, 0, 0, 0}})), true,
         {0, 0xFF000000, 0xFF000000, 0xFFFFFFFF}},
        {"4-bit bitmap, high nibble first",
         Dib(3, 1, 4, 0, 0, Join({palette16, {0x12, 0xF0, 0, 0}})), false,
         {0xFFFF0000, 0xFF00FF00, 0xFF0000FF}},
        {"8-bit bitmap stored top-down with two colours",
         Dib(2, -2, 8, 0, 2, Join({kBlackWhite, {1, 0, 0, 0}, {0, 1, 0, 0}})), false,
         {0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFFFFFFFF}},
        {"8-bit index past the palette is black",
         Dib(1, 1, 8, 0, 2, Join({kBlackWhite, {7, 0, 0, 0}})), false, {0xFF000000}},
        {"16-bit bitmap, 5 bits per colour", Dib(2, 1, 16, 0, 0, {0x00, 0x7C, 0x1F, 0x00}), false,
         {0xFFFF0000, 0xFF0000FF}},
        {"16-bit bitmap with 5-6-5 masks",
         Dib(2, 1, 16, 3, 0, Join({{0, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0}, {0x00, 0xF8, 0xE0, 0x07}})), false,
         {0xFFFF0000, 0xFF00FF00}},
        {"24-bit bitmap, rows bottom-up",
         Dib(1, 2, 24, 0, 0, {1, 2, 3, 0, 4, 5, 6, 0}), false, {0xFF060504, 0xFF030201}},
        {"32-bit bitmap ignores the fourth byte", Dib(1, 1, 32, 0, 0, {1, 2, 3, 0}), false, {0xFF030201}},
        {"32-bit icon with alpha: the alpha rules",
         Dib(2, 4, 32, 0, 0, Join({{1, 2, 3, 0x80, 0, 0, 0, 0}, {0, 0, 0, 0xFF, 0, 0, 0, 0}, {0, 0, 0, 0}, {0xC0, 0, 0, 0}})),
         true, {0xFF000000, 0, 0x80030201, 0}},
        {"32-bit icon without alpha: the mask rules",
         Dib(2, 2, 32, 0, 0, Join({{1, 2, 3, 0, 4, 5, 6, 0}, {0x40, 0, 0, 0}})), true, {0xFF030201, 0}},
        {"32-bit icon without its mask", Dib(1, 2, 32, 0, 0, {1, 2, 3, 0x40}), true, {0x40030201}},
    };
    for (const Case& test : cases) {
        std::optional<platform::DecodedImage> image;
        if (test.icon) {
            platform::IconImage icon;
            // Only the bytes are filled in, so size and depth have to come from the DIB header and
            // not from the fields of the icon.
            icon.data = test.dib;
            image = platform::DecodeIconImage(icon);
        } else {
            image = platform::DecodeBitmapResource(test.dib);
        }
        // Stops the test here, because the next line dereferences the optional.
        ASSERT_TRUE(image) << test.what;
        EXPECT_EQ(image->pixels, test.pixels) << test.what;
    }
}

TEST(ResourceImagesTest, RefusesWhatIsNoDib)
{
    // Each entry is built to fail for its own reason. The run-length case has its full 1024-byte
    // palette and a row, and 300 colours have more than their 1200 bytes, so neither is merely too
    // short. Four rows of 12 bytes need 48, and 47 are given.
    const struct Case {
        const char* what;
        std::vector<uint8_t> dib;
        bool icon;
    } cases[] = {
        {"2 bits per pixel", Dib(1, 1, 2, 0, 0, {0, 0, 0, 0}), false},
        {"run-length compression", Dib(1, 1, 8, 1, 0, Join({std::vector<uint8_t>(1024, 0), {0, 0, 0, 0}})), false},
        {"no width", Dib(0, 1, 24, 0, 0, {}), false},
        {"a palette of 300 colours", Dib(1, 1, 8, 0, 300, std::vector<uint8_t>(1300, 0)), false},
        {"rows missing", Dib(4, 4, 24, 0, 0, std::vector<uint8_t>(47, 0)), false},
        {"an icon of odd height", Dib(1, 3, 24, 0, 0, std::vector<uint8_t>(64, 0)), true},
        {"a 24-bit icon without its mask", Dib(1, 2, 24, 0, 0, {1, 2, 3, 0}), true},
        {"a short header", {12, 0, 0, 0, 1, 0, 1, 0, 1, 0, 24, 0}, false},
        {"a header larger than the bytes", Join({{200, 0, 0, 0}, std::vector<uint8_t>(60, 0)}), false},
        {"a PNG icon is the imaging layer's", Join({{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, std::vector<uint8_t>(40, 0)}), true},
    };
    for (const Case& test : cases) {
        platform::IconImage icon;
        icon.data = test.dib;
        EXPECT_FALSE(test.icon ? platform::DecodeIconImage(icon) : platform::DecodeBitmapResource(test.dib)) << test.what;
        // The file conversion reports refusal by an empty vector and takes bitmap resources, so
        // icon cases skip it.
        if (!test.icon) {
            EXPECT_TRUE(platform::BitmapResourceToFile(test.dib).empty()) << test.what;
        }
    }
}

TEST(ResourceImagesTest, PngIconImagesKeepTheirSize)
{
    // An icon group may hold PNG images (large icons); they are chosen by the size in
    // their header and handed on undecoded.
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                0, 0, 1, 0, 0, 0, 1, 0, 8, 6, 0, 0, 0, 0, 0, 0, 0};
    platform::IconImage entry;
    entry.width = 256;
    entry.height = 256;
    entry.bitCount = 32;
    entry.isPng = true;
    entry.data = png;
    platform::ResourceWriter writer;
    // Group 1000 numbers its images from 1. The second image is far smaller, so the requested size
    // alone decides between them.
    writer.AddIconGroup(1000, 1, {entry, platform::MakeIconImage(16, 16, std::vector<uint32_t>(256, 0xFF000000))});
    const std::vector<uint8_t> image = writer.Build();
    platform::ModuleHandle module = platform::LoadLibraryFromMemory(image);
    ASSERT_NE(module, nullptr);
    // 200 is 56 away from 256 but 184 away from 16, so the PNG is chosen.
    const std::optional<platform::IconImage> large = platform::LoadIconImage(module, 1000, 200, 200);
    ASSERT_TRUE(large);
    EXPECT_TRUE(large->isPng);
    EXPECT_EQ(large->width, 256);
    EXPECT_EQ(large->bitCount, 32);
    EXPECT_EQ(large->data, png);
    // 32 is 16 away from the small image and 224 from the PNG.
    EXPECT_EQ(platform::LoadIconImage(module, 1000, 32, 32)->width, 16);
    EXPECT_TRUE(platform::FreeLibrary(module));
}

}  // namespace
