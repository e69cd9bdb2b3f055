// Loading and saving every format of the imaging kit: pixel round trips, format
// recognition, device paths, the exact BMP headers, and netpbm's tools as independent
// readers of our files and writers of files for our readers.
#include "ImageTestSupport.h"

#include "platform/DevicePath.h"
#include "platform/imaging/Image.h"
#include "platform/imaging/ImageQt.h"
#include "support/DeviceFolder.h"
#include "support/TempDir.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace platform::imaging;
using namespace imaging_test;

namespace {

// Each row of the table saves one Sample picture and reads it back. The two depths differ just for
// the 4-bit PCX, which comes back with 8 bits per pixel.
struct RoundTripCase {
    uint32_t format;
    uint32_t bits;          // depth of the picture saved
    uint32_t loadedBits;    // depth it has when read back
    int tolerance;          // largest channel difference allowed (JPEG loses a little)
};

// With a width of 37, rows do not end on a 4-byte boundary: at 1 bit a row fills 5 bytes with 3
// bits to spare, and at 24 bits its 111 bytes are padded to 112 in a BMP. Mistakes in row padding
// therefore show up as wrong pixels.
Image Sample(uint32_t bits) { return bits == 24 ? ColourGradient(37, 23) : PalettePattern(37, 23, bits); }

}  // namespace

// Each picture is encoded to memory once and decoded twice, and both copies are checked for type,
// size, depth and pixels. No file is written, so device paths play no part in a failure here.
TEST(ImageCodecTest, EachFormatRoundTripsItsPixels) {
    const RoundTripCase cases[] = {
        {kFormatBmp, 1, 1, 0},  {kFormatBmp, 4, 4, 0},  {kFormatBmp, 8, 8, 0},  {kFormatBmp, 24, 24, 0},
        {kFormatPcx, 1, 1, 0},  {kFormatPcx, 4, 8, 0},  {kFormatPcx, 8, 8, 0},  {kFormatPcx, 24, 24, 0},
        {kFormatGif, 1, 1, 0},  {kFormatGif, 4, 4, 0},  {kFormatGif, 8, 8, 0},
        {kFormatPng, 1, 1, 0},  {kFormatPng, 8, 8, 0},  {kFormatPng, 24, 24, 0},
        {kFormatJpeg, 24, 24, 24},
    };
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << ", " << c.bits << " bits");
        const Image original = Sample(c.bits);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(original.Encode(bytes, c.format)) << original.GetLastError();
        // The first pass names the format; the second leaves it to be recognised from the bytes.
        // Both must give the same picture.
        for (uint32_t asked : {c.format, kFormatUnknown}) {
            // A new image for each pass, so that nothing left by the first decoding can make the
            // second one succeed.
            Image loaded;
            ASSERT_TRUE(loaded.Decode(bytes.data(), bytes.size(), asked)) << loaded.GetLastError();
            // GetType must report the format that was found, also when kFormatUnknown was asked
            // for.
            EXPECT_EQ(loaded.GetType(), c.format);
            EXPECT_EQ(loaded.GetWidth(), 37u);
            EXPECT_EQ(loaded.GetHeight(), 23u);
            EXPECT_EQ(loaded.GetBpp(), c.loadedBits);
            // The comparison has to go by colour and not by palette index, because the 4-bit PCX
            // original is held against an 8-bit copy.
            EXPECT_LE(MaxDifference(original, loaded), c.tolerance);
        }
    }
}

// The first half takes a grey picture through JPEG and back; the second saves one colour picture
// at two qualities and compares just the sizes of the results.
TEST(ImageCodecTest, GreyPicturesStayGreyAndJpegQualityCounts) {
    Image grey = ColourGradient(64, 64);
    ASSERT_TRUE(grey.GrayScale());
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(grey.Encode(bytes, kFormatJpeg));
    Image loaded;
    ASSERT_TRUE(loaded.Decode(bytes.data(), bytes.size()));
    // The grey picture must come back with 8 bits and not be widened to 24 on the way.
    EXPECT_EQ(loaded.GetBpp(), 8u);
    EXPECT_TRUE(loaded.IsGrayScale());
    EXPECT_LE(MaxDifference(grey, loaded), 12);

    Image colour = ColourGradient(64, 64);
    std::vector<uint8_t> low, high;
    // The quality is kept by the image and used by a later Encode, so it has to be set before the
    // call it is meant for.
    colour.SetJpegQuality(10);
    ASSERT_TRUE(colour.Encode(low, kFormatJpeg));
    colour.SetJpegQuality(100);
    ASSERT_TRUE(colour.Encode(high, kFormatJpeg));
    EXPECT_LT(low.size(), high.size());
}

// A transparent index marks one palette colour, while an alpha channel gives each pixel a value of
// its own. GIF and PNG are checked for the index, PNG alone for the channel.
TEST(ImageCodecTest, TransparencyAndAlphaSurviveTheFormatsThatKeepThem) {
    Image palette = PalettePattern(20, 10, 8);
    palette.SetTransIndex(5);
    for (uint32_t format : {kFormatGif, kFormatPng}) {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(palette.Encode(bytes, format));
        Image loaded;
        ASSERT_TRUE(loaded.Decode(bytes.data(), bytes.size()));
        EXPECT_TRUE(loaded.IsTransparent()) << format;
        EXPECT_EQ(loaded.GetTransIndex(), 5) << format;
        EXPECT_EQ(loaded.GetTransColor(), palette.GetPaletteColor(5)) << format;
        // The transparent index must come back as an index and not be turned into an alpha
        // channel.
        EXPECT_FALSE(loaded.AlphaIsValid()) << format;
    }

    Image withAlpha = ColourGradient(20, 10);
    withAlpha.AlphaCreate();
    // Just row 3 is changed. The values run from 0 to 19 x 12 = 228, so they fit a byte, and
    // column 7 gets 84.
    for (long x = 0; x < 20; ++x) withAlpha.AlphaSet(x, 3, static_cast<uint8_t>(x * 12));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(withAlpha.Encode(bytes, kFormatPng));
    Image loaded;
    ASSERT_TRUE(loaded.Decode(bytes.data(), bytes.size(), kFormatPng));
    ASSERT_TRUE(loaded.AlphaIsValid());
    EXPECT_EQ(loaded.AlphaGet(7, 3), 84);
    // Row 4 was not set, so it still has the value AlphaCreate starts with, 255 for opaque.
    EXPECT_EQ(loaded.AlphaGet(7, 4), 255);
}

TEST(ImageCodecTest, LoadsAndSavesDevicePaths) {
    DeviceFolder temp;
    // Save does not make missing folders, as the last check of this test shows, so Pics has to
    // exist first.
    std::filesystem::create_directories(temp.Path() / "Pics");
    const Image original = PalettePattern(9, 7, 8);
    ASSERT_TRUE(original.Save(u"\\Pics\\Logo.pcx", kFormatPcx)) << original.GetLastError();
    EXPECT_TRUE(std::filesystem::exists(temp.Path() / "Pics" / "Logo.pcx"));

    Image loaded;
    // The case differs from the name saved, so on a host with case-sensitive file names the lookup
    // itself must ignore case.
    ASSERT_TRUE(loaded.Load(u"\\PICS\\logo.PCX", kFormatPcx));
    EXPECT_EQ(MaxDifference(original, loaded), 0);
    // A constructor has no result to return, so IsValid tells whether the loading worked.
    const Image constructed(u"\\Pics\\Logo.pcx", kFormatUnknown);
    EXPECT_TRUE(constructed.IsValid());
    EXPECT_EQ(constructed.GetType(), kFormatPcx);

    Image missing;
    // A failed load returns false, leaves the empty image invalid and puts a message in
    // GetLastError.
    EXPECT_FALSE(missing.Load(u"\\Pics\\none.bmp", kFormatBmp));
    EXPECT_FALSE(missing.IsValid());
    EXPECT_STRNE(missing.GetLastError(), "");
    // A PCX file asked for as BMP does not load; the format is not guessed then.
    EXPECT_FALSE(missing.Load(u"\\Pics\\Logo.pcx", kFormatBmp));
    EXPECT_FALSE(original.Save(u"\\NoSuchFolder\\x.bmp", kFormatBmp));
}

TEST(ImageCodecTest, RecognisesFormatsFromTheirFirstBytes) {
    for (uint32_t format : {kFormatBmp, kFormatGif, kFormatJpeg, kFormatPng, kFormatPcx}) {
        std::vector<uint8_t> bytes;
        // The 24-bit gradient goes to GIF as well, which stores palette pixels, so Encode must
        // accept it and reduce the colours itself.
        ASSERT_TRUE(ColourGradient(8, 8).Encode(bytes, format));
        EXPECT_EQ(RecogniseFormat(bytes.data(), bytes.size()), format);
    }
    // The array is 12 bytes long with its closing zero. When no format is named, Decode depends on
    // recognition and must fail if nothing matches.
    const uint8_t text[] = "hello world";
    EXPECT_EQ(RecogniseFormat(text, sizeof text), kFormatUnknown);
    Image image;
    EXPECT_FALSE(image.Decode(text, sizeof text));
}

// The header is checked both as Encode writes it and as BitmapFileHeader builds it, so the two
// must stay in step. Numbers are stored low byte first: the file size 862 is 0x035E and appears as
// 0x5E, 0x03.
TEST(ImageCodecTest, OneBitBmpHeaderIsExactlyTheRuntimeLayout) {
    // 100 x 50 black and white: stride 16, file 62 + 16 x 50 bytes.
    Image image(100, 50, 1);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(image.Encode(bytes, kFormatBmp));
    // A row of 100 one-bit pixels needs 13 bytes and is padded to 16, the next multiple of 4. The
    // 62 bytes before the pixels are 14 of file header, 40 of picture header and two palette
    // entries of 4 each.
    ASSERT_EQ(bytes.size(), 62u + 16u * 50u);
    const std::vector<uint8_t> expected = {
        'B', 'M', 0x5E, 0x03, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0,        // file header: size 862, offset 62
        40, 0, 0, 0, 100, 0, 0, 0, 50, 0, 0, 0, 1, 0, 1, 0,          // size, width, height, planes, bits
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // compression to colours used
        0, 0, 0, 0,                                                  // important colours
        0, 0, 0, 0, 255, 255, 255, 0};                               // black, white
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 62), expected);
    EXPECT_EQ(BitmapFileHeader(100, 50, true), expected);

    // The 24-bit form: 54 bytes; the runtime's own header leaves the file size 0.
    const std::vector<uint8_t> colour = BitmapFileHeader(3, 2, false);
    ASSERT_EQ(colour.size(), 54u);
    EXPECT_EQ(std::vector<uint8_t>(colour.begin() + 2, colour.begin() + 6), std::vector<uint8_t>(4, 0));
    // There is no palette at 24 bits, so the pixels start at 14 + 40 = 54. Byte 28 is the low byte
    // of the bits per pixel.
    EXPECT_EQ(colour[10], 54);
    EXPECT_EQ(colour[28], 24);
    Image rgb(3, 2, 24);
    ASSERT_TRUE(rgb.Encode(bytes, kFormatBmp));
    // The vector still held the first file before this Encode, so the size also shows that its
    // contents are replaced and not added to. A row of 3 pixels takes 9 bytes, padded to 12.
    ASSERT_EQ(bytes.size(), 54u + 12u * 2u);
    // The comparison starts at byte 6 to leave out the file size in bytes 2 to 5, which
    // BitmapFileHeader leaves at zero.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 6, bytes.begin() + 54), std::vector<uint8_t>(colour.begin() + 6, colour.end()));
}

// A round trip can hide an error that our writer and our reader make alike; a separate program
// reading the file brings it to light.
TEST(ImageCodecTest, NetpbmReadsWhatWeWrite) {
    struct ToolCase {
        uint32_t format;
        const char* tool;
        uint32_t bits;
        int tolerance;
    };
    const ToolCase cases[] = {
        {kFormatBmp, "bmptopnm", 1, 0}, {kFormatBmp, "bmptopnm", 4, 0},   {kFormatBmp, "bmptopnm", 8, 0},
        {kFormatBmp, "bmptopnm", 24, 0}, {kFormatGif, "giftopnm", 1, 0},  {kFormatGif, "giftopnm", 8, 0},
        {kFormatPcx, "pcxtoppm", 1, 0}, {kFormatPcx, "pcxtoppm", 8, 0},   {kFormatPcx, "pcxtoppm", 24, 0},
        {kFormatPng, "pngtopnm", 1, 0}, {kFormatPng, "pngtopnm", 8, 0},   {kFormatPng, "pngtopnm", 24, 0},
        {kFormatJpeg, "jpegtopnm", 24, 24},
    };
    testing_support::TempDir temp;
    for (const ToolCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tool << ", " << c.bits << " bits");
        // GTEST_SKIP returns from the test, so the first missing tool also ends the cases after
        // it. Those before it have been checked by then.
        if (!testing_support::HasTool(c.tool)) GTEST_SKIP() << c.tool << " not installed (package netpbm)";
        const Image original = Sample(c.bits);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(original.Encode(bytes, c.format));
        // The string is built from two iterators, so zero bytes in the picture do not cut it
        // short.
        const auto path = temp.WriteFile("out.img", std::string(bytes.begin(), bytes.end()));
        const Image seen = ReadWithTool(c.tool, path.string());
        ASSERT_TRUE(seen.IsValid());
        EXPECT_LE(MaxDifference(original, seen), c.tolerance);
    }
}

// One picture is built twice side by side, as an Image and as a PPM file. Each tool converts the
// PPM, and what our reader makes of the result must match the Image.
TEST(ImageCodecTest, ReadsWhatNetpbmWrites) {
    struct ToolCase {
        const char* tool;  // reads a PPM file and writes its own format
        uint32_t bits;     // depth we read back; 0: not checked
        int tolerance;
    };
    const ToolCase cases[] = {
        {"ppmtobmp -bpp=24", 24, 0}, {"ppmtobmp -bpp=8", 8, 0},    {"ppmtobmp -bpp=4", 4, 0},
        {"pamtogif", 4, 0},          {"pamtogif -interlace", 4, 0}, {"ppmtopcx", 4, 0},
        {"ppmtopcx -packed", 4, 0},  {"ppmtopcx -8bit", 8, 0},      {"ppmtopcx -24bit", 24, 0},
        {"pnmtopng", 4, 0},          {"pnmtopng -interlace", 4, 0}, {"pnmtojpeg -quality=95", 24, 64},
        {"pnmtopng -alpha", 0, 0},
    };
    DeviceFolder temp;
    // A picture of eight colours, so that the palette writers keep it exactly and pick
    // their small layouts (bit planes, 4-bit palettes).
    Image original(30, 20, 24);
    std::string ppm = "P6 30 20 255\n";
    for (long row = 0; row < 20; ++row)
        for (long x = 0; x < 30; ++x) {
            // The whole-number division comes first: rows 0 to 4 give green 0, rows 5 to 9 give
            // 60, and rows 15 to 19 give 180. Four greens with two reds make the eight colours.
            const Color c = RgbColor(x < 15 ? 200 : 30, static_cast<uint8_t>(row / 5 * 60), 90);
            // PPM lists its rows from the top while Image counts y from the bottom, hence 19 -
            // row.
            original.SetPixelColor(x, 19 - row, c);
            ppm += static_cast<char>(c.red);
            ppm += static_cast<char>(c.green);
            ppm += static_cast<char>(c.blue);
        }
    const auto input = temp.WriteFile("in.ppm", ppm);
    // An alpha mask for the one case that wants it: the left half transparent.
    std::string mask = "P5 30 20 255\n";
    for (int row = 0; row < 20; ++row)
        for (int x = 0; x < 30; ++x) mask += static_cast<char>(x < 15 ? 0 : 255);
    const auto alpha = temp.WriteFile("alpha.pgm", mask);
    for (const ToolCase& c : cases) {
        SCOPED_TRACE(c.tool);
        std::vector<std::string> tool = testing_support::Words(c.tool);
        const bool withAlpha = std::string(c.tool) == "pnmtopng -alpha";
        // The path of the mask is known only at run time, so it replaces the last word of the
        // command, the bare -alpha.
        if (withAlpha) tool.back() = "-alpha=" + alpha.string();
        if (!testing_support::HasTool(tool.front())) GTEST_SKIP() << c.tool << " not installed (package netpbm)";
        tool.push_back(input.string());
        const auto made = testing_support::RunTool(tool);
        ASSERT_EQ(made.exitCode, 0);
        // Each case overwrites the same file. Its name has no extension, so the format can be told
        // just from the contents.
        temp.WriteFile("made", made.output);
        Image loaded;
        ASSERT_TRUE(loaded.Load(u"\\made", kFormatUnknown)) << loaded.GetLastError();
        if (c.bits != 0) {
            EXPECT_EQ(loaded.GetBpp(), c.bits);
        }
        // JPEG loses most at hard colour edges such as the one at column 15, which is why its
        // tolerance is 64 here.
        EXPECT_LE(MaxDifference(original, loaded), c.tolerance);
        if (withAlpha) {
            ASSERT_TRUE(loaded.AlphaIsValid());
            // Columns 3 and 20 lie on either side of the mask's edge at column 15.
            EXPECT_EQ(loaded.AlphaGet(3, 3), 0);
            EXPECT_EQ(loaded.AlphaGet(20, 3), 255);
        }
    }
}

TEST(ImageCodecTest, ReadsRunLengthEncodedBmp) {
    // 4 x 2 pixels, 8 bits, RLE8: bottom row a run of three 1s and one 2 given
    // absolutely after a delta-free end of line; top row an absolute run of 2, 1, 0.
    std::vector<uint8_t> file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                 40, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 1, 0, 8, 0, 1, 0, 0, 0,
                                 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0,
                                 0, 0, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0};
    // This must come before the pixels are added: the size is then 14 + 40 + 3 x 4 = 66, which is
    // where the pixel data begins.
    file[10] = static_cast<uint8_t>(file.size());
    // In pairs: 3, 1 is three pixels of index 1; 1, 2 is one pixel of index 2; 0, 0 ends the row.
    // Then 0, 3 announces three plain bytes, 2, 1, 0, followed by a zero that pads them to an even
    // length, and 0, 1 ends the picture.
    const std::vector<uint8_t> pixels = {3, 1, 1, 2, 0, 0, 0, 3, 2, 1, 0, 0, 0, 1};
    file.insert(file.end(), pixels.begin(), pixels.end());
    Image image;
    ASSERT_TRUE(image.Decode(file.data(), file.size(), kFormatBmp)) << image.GetLastError();
    EXPECT_EQ(image.GetBpp(), 8u);
    // Row 0 is the bottom one. The data gives just three pixels for the top row, so its fourth
    // must read as index 0.
    const int expected[2][4] = {{1, 1, 1, 2}, {2, 1, 0, 0}};
    for (long y = 0; y < 2; ++y)
        for (long x = 0; x < 4; ++x) EXPECT_EQ(image.GetPixelIndex(x, y), expected[y][x]) << x << "," << y;
    // Palette entries are stored as blue, green, red and an unused byte, so entry 2, written 255,
    // 0, 0, 0, is blue.
    EXPECT_EQ(image.GetPixelColor(3, 0), RgbColor(0, 0, 255));
}

TEST(ImageCodecTest, ReadsBitFieldBmpAndRefusesMissingMasks) {
    // 2 x 1 pixels, 16 bits in 5-6-5 fields given after a 40-byte header: red, green.
    std::vector<uint8_t> file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 66, 0, 0, 0,
                                 40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 16, 0, 3, 0, 0, 0,
                                 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                 0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0,
                                 0x00, 0xF8, 0xE0, 0x07};
    Image image;
    ASSERT_TRUE(image.Decode(file.data(), file.size(), kFormatBmp)) << image.GetLastError();
    EXPECT_EQ(image.GetBpp(), 24u);
    // A full field must reach 255: red is 31 of 31 in five bits, green 63 of 63 in six. Shifting
    // alone would give 31 x 8 = 248 and 63 x 4 = 252.
    EXPECT_EQ(image.GetPixelColor(0, 0), RgbColor(255, 0, 0));
    EXPECT_EQ(image.GetPixelColor(1, 0), RgbColor(0, 255, 0));

    // A 44-byte header that ends the file where its masks should follow: once read past
    // the end of the data.
    std::vector<uint8_t> shortFile(file.begin(), file.begin() + 54);
    // Byte 14 is the low byte of the header size. The compression field still says 3, so the
    // reader goes on expecting masks.
    shortFile[14] = 44;
    // 14 + 44 = 58, so the data stops exactly where the header does and has no masks to offer.
    shortFile.resize(58, 0);
    EXPECT_FALSE(image.Decode(shortFile.data(), shortFile.size(), kFormatBmp));
}

TEST(ImageCodecTest, QtImagesConvertBothWays) {
    Image original = ColourGradient(12, 7);
    original.AlphaCreate();
    // The picture is 7 rows high, so y = 6 is its top row, and the same pixel is (2, 0) in the
    // QImage.
    original.AlphaSet(2, 6, 40);
    const QImage picture = ToQImage(original);
    ASSERT_EQ(picture.width(), 12);
    EXPECT_TRUE(picture.hasAlphaChannel());
    // Row 0 of the QImage is the top of the picture.
    const Color topLeft = original.GetPixelColor(0, 6);
    EXPECT_EQ(picture.pixel(0, 0), qRgba(topLeft.red, topLeft.green, topLeft.blue, 255));
    EXPECT_EQ(qAlpha(picture.pixel(2, 0)), 40);
    Image back;
    ASSERT_TRUE(FromQImage(picture, back));
    EXPECT_EQ(MaxDifference(original, back), 0);
    EXPECT_EQ(back.AlphaGet(2, 6), 40);
    // An empty image gives a null QImage, while a null QImage is refused with false.
    EXPECT_TRUE(ToQImage(Image()).isNull());
    EXPECT_FALSE(FromQImage(QImage(), back));
}
