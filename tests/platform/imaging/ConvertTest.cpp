// The conversions of the imaging kit: colour depth with and without error diffusion,
// grey levels, resampling, right-angle and free rotation, EXIF orientation, alpha
// blending, line drawing and creation limits.
#include "ImageTestSupport.h"

#include "platform/imaging/Image.h"

#include <gtest/gtest.h>

using namespace platform::imaging;
using namespace imaging_test;

namespace {

// The pixel at a column and a row counted from the top, as the picture is seen.
Color Seen(const Image& image, long col, long row) {
    // Image counts y from the bottom, so the row is turned over: in a picture 20 high, row 0 reads
    // y = 19. The cast comes before the subtraction to keep the arithmetic signed.
    return image.GetPixelColor(col, static_cast<long>(image.GetHeight()) - 1 - row);
}

// Besides being a starting picture, this serves as the expected result when a whole image should
// have one colour.
Image Uniform(uint32_t width, uint32_t height, Color color) {
    Image image(width, height, 24);
    for (long y = 0; y < static_cast<long>(height); ++y)
        for (long x = 0; x < static_cast<long>(width); ++x) image.SetPixelColor(x, y, color);
    return image;
}

// Looking at red alone is enough for pictures of greys or of black and white; in others a pure
// green would count as black. The division is done in double, since whole numbers would cut the
// share down to 0 or 1.
double BlackShare(const Image& image) {
    long black = 0;
    for (long y = 0; y < static_cast<long>(image.GetHeight()); ++y)
        for (long x = 0; x < static_cast<long>(image.GetWidth()); ++x) black += image.GetPixelColor(x, y).red == 0;
    return double(black) / (double(image.GetWidth()) * image.GetHeight());
}

// Four quadrants as seen: red top left, green top right, blue bottom left, white
// bottom right.
Image Quadrants(uint32_t width, uint32_t height) {
    Image image(width, height, 24);
    for (long row = 0; row < static_cast<long>(height); ++row)
        for (long col = 0; col < static_cast<long>(width); ++col) {
            // The halves come from whole-number division, so with an odd size the middle column
            // goes to the right half and the middle row to the bottom half.
            const bool left = col < static_cast<long>(width) / 2, top = row < static_cast<long>(height) / 2;
            const Color c = top ? (left ? RgbColor(255, 0, 0) : RgbColor(0, 255, 0))
                                : (left ? RgbColor(0, 0, 255) : RgbColor(255, 255, 255));
            image.SetPixelColor(col, static_cast<long>(height) - 1 - row, c);
        }
    return image;
}

// Each channel must be within the tolerance by itself, so a large error in one is not evened out
// by the others. Alpha is not compared.
bool Near(Color a, Color b, int tolerance) {
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance;
}

}  // namespace

// Diffusion passes the rounding error of a pixel on to its neighbours, so the share of black and
// white follows the average brightness although each pixel can be only one or the other.
TEST(ImageConvertTest, ErrorDiffusionGivesTheGreyLevelsShareOfBlack) {
    for (int level : {32, 64, 128, 192, 230}) {
        SCOPED_TRACE(level);
        Image image = Uniform(64, 64, RgbColor(uint8_t(level), uint8_t(level), uint8_t(level)));
        ASSERT_TRUE(image.DecreaseBpp(1, true));
        EXPECT_EQ(image.GetBpp(), 1u);
        // Level 64 should leave 1 - 64 / 255, about 0.75, of the pixels black. The tolerance of
        // 0.02 is about 82 of the 4096 pixels.
        EXPECT_NEAR(BlackShare(image), 1.0 - level / 255.0, 0.02);
    }
    // A ramp from black to white is half black, and its dark end darker than its light end.
    Image ramp(256, 32, 24);
    for (long y = 0; y < 32; ++y)
        for (long x = 0; x < 256; ++x) ramp.SetPixelColor(x, y, RgbColor(uint8_t(x), uint8_t(x), uint8_t(x)));
    Image dithered = ramp;
    ASSERT_TRUE(dithered.DecreaseBpp(1, true));
    // The grey levels 0 to 255 average 127.5, which is half of full brightness.
    EXPECT_NEAR(BlackShare(dithered), 0.5, 0.02);
    // Without diffusion each pixel is only rounded: the dark half black, the light half white.
    Image rounded = ramp;
    ASSERT_TRUE(rounded.DecreaseBpp(1, false));
    // Columns 127 and 128 lie on either side of the rounding limit. Using the index also fixes the
    // order of the palette, black at 0 and white at 1.
    for (long x : {0L, 100L, 127L, 128L, 200L, 255L}) EXPECT_EQ(rounded.GetPixelIndex(x, 5), x < 128 ? 0 : 1) << x;
}

TEST(ImageConvertTest, ReducesToPalettesOfFourAndEightBits) {
    const Image original = ColourGradient(64, 48);
    for (uint32_t bits : {4u, 8u}) {
        for (bool diffusion : {false, true}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, diffusion " << diffusion);
            Image reduced = original;
            ASSERT_TRUE(reduced.DecreaseBpp(bits, diffusion));
            EXPECT_EQ(reduced.GetBpp(), bits);
            // The palette may be smaller than the depth allows, but not larger than 16 or 256
            // colours.
            EXPECT_LE(reduced.GetNumColors(), 1u << bits);
            // The mean colour of the whole picture stays close.
            double meanOriginal[3] = {}, meanReduced[3] = {};
            for (long y = 0; y < 48; ++y)
                for (long x = 0; x < 64; ++x) {
                    const Color a = original.GetPixelColor(x, y), b = reduced.GetPixelColor(x, y);
                    // These are sums until the final check divides them by 3072, the 64 x 48
                    // pixels of the picture.
                    meanOriginal[0] += a.red, meanOriginal[1] += a.green, meanOriginal[2] += a.blue;
                    meanReduced[0] += b.red, meanReduced[1] += b.green, meanReduced[2] += b.blue;
                }
            // With diffusion the errors of neighbouring pixels cancel out, so the mean must stay
            // close. Without it whole areas can shift the same way, the more so with just 16
            // colours, and the limits are wider.
            const double tolerance = diffusion ? (bits == 8 ? 3.0 : 6.0) : (bits == 8 ? 12.0 : 40.0);
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(meanOriginal[c] / 3072, meanReduced[c] / 3072, tolerance);
        }
    }
    // A given palette is used as it is.
    const Color twoColours[] = {RgbColor(255, 0, 0), RgbColor(0, 0, 255)};
    Image image = Uniform(4, 4, RgbColor(250, 10, 10));
    // The nearer of the two colours given is red, and the pixel must take it exactly, not stay at
    // 250, 10, 10.
    ASSERT_TRUE(image.DecreaseBpp(1, false, twoColours, 2));
    EXPECT_EQ(image.GetPixelColor(2, 2), RgbColor(255, 0, 0));
    // Nothing to decrease: an 8-bit picture asked for 8 bits is left alone.
    Image already = PalettePattern(5, 5, 8);
    // Having nothing to do counts as success, so callers need not check the depth beforehand.
    EXPECT_TRUE(already.DecreaseBpp(8, true));
    EXPECT_EQ(MaxDifference(already, PalettePattern(5, 5, 8)), 0);
}

TEST(ImageConvertTest, GreyLevelsAndDepthIncrease) {
    Image image = Uniform(3, 3, RgbColor(255, 0, 0));
    image.SetPixelColor(1, 1, RgbColor(0, 0, 255));
    EXPECT_FALSE(image.IsGrayScale());
    ASSERT_TRUE(image.GrayScale());
    EXPECT_EQ(image.GetBpp(), 8u);
    EXPECT_TRUE(image.IsGrayScale());
    // The grey level weighs the channels by how bright they look: 0.299 x 255 gives 76 for red,
    // and 0.114 x 255 gives 29 for blue. A plain average would give 85 for both.
    EXPECT_EQ(image.GetPixelColor(0, 0), RgbColor(76, 76, 76));
    EXPECT_EQ(image.GetPixelColor(1, 1), RgbColor(29, 29, 29));

    Image palette = PalettePattern(6, 4, 4);
    palette.SetTransIndex(3);
    // A copy is kept because the colours of the palette are needed for the checks after the
    // picture has gone to 24 bits.
    const Image before = palette;
    ASSERT_TRUE(palette.IncreaseBpp(24));
    EXPECT_EQ(palette.GetBpp(), 24u);
    EXPECT_EQ(MaxDifference(before, palette), 0);
    EXPECT_TRUE(palette.IsTransparent());
    // A 24-bit picture has no palette for index 3 to point into, so the transparency must live on
    // as the colour that entry had.
    EXPECT_EQ(palette.GetTransColor(), before.GetPaletteColor(3));
}

TEST(ImageConvertTest, ResamplesToTheAskedSize) {
    Image oneBit = PalettePattern(241, 99, 1);
    // Neither side is an exact half of the old one, so the scale is not a whole number. The width
    // of 241 also leaves the last byte of a 1-bit row partly used.
    ASSERT_TRUE(oneBit.Resample(120, 49, kResampleNearest));
    EXPECT_EQ(oneBit.GetWidth(), 120u);
    EXPECT_EQ(oneBit.GetHeight(), 49u);
    EXPECT_EQ(oneBit.GetBpp(), 1u);  // the fast method keeps the depth

    // Doubling with nearest pixels repeats each pixel.
    Image small = PalettePattern(4, 3, 8);
    Image doubled = small;
    ASSERT_TRUE(doubled.Resample(8, 6, kResampleNearest));
    // Whole-number division maps columns 0 and 1 to 0, and 2 and 3 to 1, and rows likewise.
    for (long y = 0; y < 6; ++y)
        for (long x = 0; x < 8; ++x) EXPECT_EQ(doubled.GetPixelColor(x, y), small.GetPixelColor(x / 2, y / 2));

    // Bicubic with repeated edges keeps a uniform picture uniform, up and down.
    for (auto [w, h] : {std::pair{37L, 11L}, std::pair{5L, 3L}}) {
        Image uniform = Uniform(16, 8, RgbColor(10, 200, 90));
        // Bicubic weights reach past the border. With repeated edges the samples there have the
        // same colour, so a difference would mean that the weights do not add up to one.
        ASSERT_TRUE(uniform.Resample2(w, h, kInterpolationBicubic2, kOverflowRepeat));
        EXPECT_EQ(MaxDifference(uniform, Uniform(static_cast<uint32_t>(w), static_cast<uint32_t>(h), RgbColor(10, 200, 90))), 0);
    }
    // Shrinking averages: a checkerboard becomes mid grey.
    Image checker(8, 8, 24);
    for (long y = 0; y < 8; ++y)
        for (long x = 0; x < 8; ++x) checker.SetPixelColor(x, y, (x + y) % 2 ? RgbColor(255, 255, 255) : RgbColor(0, 0, 0));
    ASSERT_TRUE(checker.Resample2(2, 2));
    // Each new pixel covers 4 x 4 old ones, 8 white and 8 black. Their average is 127.5, so the
    // tolerance of 1 lets it round either way.
    EXPECT_TRUE(Near(checker.GetPixelColor(1, 1), RgbColor(128, 128, 128), 1));

    Image refused = ColourGradient(10, 10);
    EXPECT_FALSE(refused.Resample2(0, 5));
    EXPECT_FALSE(refused.Resample(5, -1));
    EXPECT_FALSE(refused.Resample(100000, 5));
    // A refused call must leave the picture as it was, so the width is still 10 after three bad
    // sizes: zero, negative and too large.
    EXPECT_EQ(refused.GetWidth(), 10u);
}

// Each corner of the picture has its own colour, so a turn in the wrong direction or a mirror
// image cannot pass for the right result.
TEST(ImageConvertTest, RightAngleTurnsAndMirrors) {
    const Image original = Quadrants(4, 2);
    const Color red = RgbColor(255, 0, 0), green = RgbColor(0, 255, 0), blue = RgbColor(0, 0, 255),
                white = RgbColor(255, 255, 255);
    struct TurnCase {
        const char* name;
        // A plain function pointer is enough, since the lambdas in the table capture nothing.
        bool (*turn)(Image&);
        uint32_t width;
        Color topLeft, topRight, bottomLeft;
    };
    // Positive angles turn clockwise, so Rotate(90) expects the same as RotateRight: the old
    // bottom left, blue, comes to the top left. Rotate(270) and Rotate(-90) must both agree with
    // RotateLeft.
    const TurnCase cases[] = {
        {"clockwise", [](Image& i) { return i.RotateRight(); }, 2, blue, red, white},
        {"Rotate(90)", [](Image& i) { return i.Rotate(90); }, 2, blue, red, white},
        {"counter-clockwise", [](Image& i) { return i.RotateLeft(); }, 2, green, white, red},
        {"Rotate(-90)", [](Image& i) { return i.Rotate(-90); }, 2, green, white, red},
        {"Rotate(270)", [](Image& i) { return i.Rotate(270); }, 2, green, white, red},
        {"half turn", [](Image& i) { return i.Rotate(180); }, 4, white, blue, green},
        {"mirror", [](Image& i) { return i.Mirror(); }, 4, green, red, white},
        {"flip", [](Image& i) { return i.Flip(); }, 4, blue, white, red},
    };
    for (const TurnCase& c : cases) {
        SCOPED_TRACE(c.name);
        Image image = original;
        ASSERT_TRUE(c.turn(image));
        // A width of 2 shows that the sides of the 4 x 2 picture have been swapped. Half turns and
        // mirrors keep it at 4.
        ASSERT_EQ(image.GetWidth(), c.width);
        const long w = static_cast<long>(image.GetWidth()), h = static_cast<long>(image.GetHeight());
        EXPECT_EQ(Seen(image, 0, 0), c.topLeft);
        EXPECT_EQ(Seen(image, w - 1, 0), c.topRight);
        EXPECT_EQ(Seen(image, 0, h - 1), c.bottomLeft);
    }
    // Turning a 1-bit picture by a right angle keeps its depth.
    Image oneBit = PalettePattern(7, 3, 1);
    ASSERT_TRUE(oneBit.Rotate(90));
    EXPECT_EQ(oneBit.GetBpp(), 1u);
    EXPECT_EQ(oneBit.GetWidth(), 3u);
}

TEST(ImageConvertTest, FreeRotationGrowsTheCanvasAndFillsTheCorners) {
    Image image = Uniform(100, 50, RgbColor(0, 0, 200));
    // With kOverflowBackground the transparent colour fills the area that the turned picture does
    // not cover, so it has to be set before the rotation.
    image.SetTransColor(RgbColor(255, 255, 0));
    ASSERT_TRUE(image.Rotate2(45.0f, kInterpolationBilinear, kOverflowBackground));
    // At 45 degrees both sides of the new canvas are (100 + 50) x 0.7071 = 106.07, rounded to 106.
    EXPECT_EQ(image.GetWidth(), 106u);
    EXPECT_EQ(image.GetHeight(), 106u);
    EXPECT_EQ(image.GetBpp(), 24u);
    EXPECT_EQ(image.GetPixelColor(0, 0), RgbColor(255, 255, 0));
    EXPECT_EQ(image.GetPixelColor(53, 53), RgbColor(0, 0, 200));

    // A quarter turn by the free method agrees with the exact one.
    Image exact = Quadrants(6, 4), free = Quadrants(6, 4);
    ASSERT_TRUE(exact.RotateRight());
    ASSERT_TRUE(free.Rotate2(90.0f));
    // The free method calculates its pixels, so a difference of 1 from rounding is allowed.
    EXPECT_LE(MaxDifference(exact, free), 1);
    Image refused = Quadrants(4, 4);
    // No canvas size can be worked out from an angle that is not a number, so the call must fail.
    EXPECT_FALSE(refused.Rotate2(std::numeric_limits<float>::quiet_NaN()));
}

TEST(ImageConvertTest, ExifOrientationTurnsAJpegUpright) {
    // A JPEG of four quadrants with an EXIF block carrying the orientation, in Intel and
    // Motorola byte order.
    const Image original = Quadrants(40, 20);
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(original.Encode(jpeg, kFormatJpeg));
    // Builds a copy of the JPEG with one EXIF entry, tag 0x0112, put in front. The two variants
    // say the same thing and differ in byte order: 42 is 0, 42 for Motorola and 42, 0 for Intel.
    // It reads jpeg by reference, so the picture must be encoded before the first call.
    auto withOrientation = [&jpeg](int orientation, bool motorola) {
        std::vector<uint8_t> tiff = motorola ? std::vector<uint8_t>{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1,
                                                                    0, uint8_t(orientation), 0, 0, 0, 0, 0, 0}
                                             : std::vector<uint8_t>{'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0,
                                                                    uint8_t(orientation), 0, 0, 0, 0, 0, 0, 0};
        std::vector<uint8_t> block = {'E', 'x', 'i', 'f', 0, 0};
        block.insert(block.end(), tiff.begin(), tiff.end());
        // The segment length counts its own two bytes but not the marker: 6 bytes of Exif mark and
        // 26 of TIFF data make 32, so 34 is written, high byte first.
        std::vector<uint8_t> file = {0xFF, 0xD8, 0xFF, 0xE1, uint8_t((block.size() + 2) >> 8), uint8_t(block.size() + 2)};
        file.insert(file.end(), block.begin(), block.end());
        // The first two bytes of the encoded picture are the start marker, which the new file
        // already has.
        file.insert(file.end(), jpeg.begin() + 2, jpeg.end());
        return file;
    };
    const Color red = RgbColor(255, 0, 0), green = RgbColor(0, 255, 0), blue = RgbColor(0, 0, 255),
                white = RgbColor(255, 255, 255);
    struct ExifCase {
        int orientation;
        bool motorola;
        uint32_t width;
        Color topLeft, topRight;
    };
    // The expected corners are those after turning upright. Orientation 6 needs a clockwise turn,
    // which brings blue to the top left and red to the top right and makes the 40 x 20 picture 20
    // wide.
    const ExifCase cases[] = {{1, false, 40, red, green}, {6, false, 20, blue, red}, {6, true, 20, blue, red},
                              {8, true, 20, green, white}, {3, false, 40, white, blue}, {2, false, 40, green, red},
                              {5, false, 20, red, blue},   {7, false, 20, white, green}};
    for (const ExifCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "orientation " << c.orientation << (c.motorola ? " MM" : " II"));
        const std::vector<uint8_t> file = withOrientation(c.orientation, c.motorola);
        Image image;
        ASSERT_TRUE(image.Decode(file.data(), file.size()));
        EXPECT_EQ(image.GetExifOrientation(), c.orientation);
        EXPECT_EQ(image.GetWidth(), 40u);  // nothing turns until asked
        ASSERT_TRUE(image.RotateExif());
        ASSERT_EQ(image.GetWidth(), c.width);
        // The corners are read one pixel in from the edges, and loosely, since JPEG does not keep
        // the colours exact.
        EXPECT_TRUE(Near(Seen(image, 1, 1), c.topLeft, 40));
        EXPECT_TRUE(Near(Seen(image, static_cast<long>(image.GetWidth()) - 2, 1), c.topRight, 40));
        // Turning again changes nothing: the picture is upright now.
        ASSERT_TRUE(image.RotateExif());
        EXPECT_EQ(image.GetWidth(), c.width);
    }
    Image plain;
    ASSERT_TRUE(plain.Decode(jpeg.data(), jpeg.size()));
    // Without an EXIF block the orientation reads 0, which differs from 1, the value stored for an
    // upright picture.
    EXPECT_EQ(plain.GetExifOrientation(), 0);
}

TEST(ImageConvertTest, AlphaBlendsOntoTheTransparentColour) {
    // The three black pixels get alpha 0, 128 and, left as AlphaCreate made it, 255: fully clear,
    // half and opaque.
    Image image = Uniform(3, 1, RgbColor(0, 0, 0));
    image.AlphaCreate();
    image.AlphaSet(0, 0, 0);
    image.AlphaSet(1, 0, 128);
    ASSERT_TRUE(image.AlphaIsValid());
    EXPECT_EQ(image.GetPixelColor(1, 0).alpha, 128);
    // The colour to blend onto must be set before AlphaStrip, which uses it and then drops the
    // channel.
    image.SetTransColor(RgbColor(255, 255, 255));
    image.AlphaStrip();
    EXPECT_FALSE(image.AlphaIsValid());
    EXPECT_EQ(image.GetPixelColor(0, 0), RgbColor(255, 255, 255));
    // Black at alpha 128 over white gives (0 x 128 + 255 x 127) / 255 = 127.
    EXPECT_EQ(image.GetPixelColor(1, 0), RgbColor(127, 127, 127));
    EXPECT_EQ(image.GetPixelColor(2, 0), RgbColor(0, 0, 0));

    // A palette picture becomes 24 bits to hold the blended colours; the colour set for
    // blending wins over the palette entry of a transparent index (a fault once).
    Image palette = PalettePattern(4, 4, 8);
    palette.SetTransIndex(2);
    palette.AlphaCreate();
    palette.SetTransColor(RgbColor(255, 0, 0));
    // With alpha 0 nothing of the pixel itself remains, so it must come out as the pure blending
    // colour.
    palette.AlphaSet(1, 1, 0);
    palette.AlphaStrip();
    EXPECT_EQ(palette.GetBpp(), 24u);
    EXPECT_EQ(palette.GetPixelColor(1, 1), RgbColor(255, 0, 0));
}

TEST(ImageConvertTest, LinesIncludeBothEndsAndClipAtTheEdges) {
    Image image(10, 10, 24);
    const Color black = RgbColor(0, 0, 0), white = RgbColor(255, 255, 255);
    // DrawLine takes both x values first and then both y values, so this is a vertical line in
    // column x. Ten of them cover the whole picture.
    for (long x = 0; x < 10; ++x) image.DrawLine(x, x, 0, 10, white);  // one past the top: clipped
    EXPECT_EQ(MaxDifference(image, Uniform(10, 10, white)), 0);
    image.DrawLine(3, 3, 2, 5, black);
    for (long y = 0; y < 10; ++y) EXPECT_EQ(image.GetPixelColor(3, y), y >= 2 && y <= 5 ? black : white) << y;
    image.DrawLine(-100000, 100000, -5, 20, black);  // far outside: drawn where it crosses
    // Reading outside the picture is allowed and gives a default Color, just as writing outside it
    // changes nothing.
    EXPECT_EQ(image.GetPixelColor(-1, 0), Color{});
    image.SetPixelColor(50, 50, black);  // outside: nothing happens
}

TEST(ImageConvertTest, CreationRefusesImpossibleImages) {
    Image image;
    EXPECT_FALSE(image.IsValid());
    EXPECT_FALSE(image.Create(0, 10, 24));
    // 16 bits per pixel can be read from a BMP but is not a depth an Image can have.
    EXPECT_FALSE(image.Create(10, 10, 16));
    // One side over the limit is enough for a refusal, however few pixels the picture would have.
    EXPECT_FALSE(image.Create(kMaxSide + 1, 1, 8));
    EXPECT_FALSE(image.Create(20000, 20000, 24));  // more pixels than the kit takes
    EXPECT_TRUE(image.Create(2, 3, 4, kFormatGif));
    EXPECT_EQ(image.GetType(), kFormatGif);
    // A 4-bit image gets its full palette of 16 entries as soon as it is created.
    EXPECT_EQ(image.GetNumColors(), 16u);
    std::vector<uint8_t> bytes;
    Image empty;
    EXPECT_FALSE(empty.Encode(bytes, kFormatBmp));
    // The image is valid here, so the refusal comes from the format number alone.
    EXPECT_FALSE(image.Encode(bytes, 5));

    // A colour reference has red in its lowest byte, so 0x00336699 gives red 0x99 and blue 0x33.
    // Both conversions must stay usable at compile time for these checks to build.
    static_assert(ColorFromColorRef(0x00336699) == RgbColor(0x99, 0x66, 0x33));
    static_assert(ColorRefFromColor(RgbColor(1, 2, 3)) == 0x00030201);
}

// The window layer's conversion cases, kept here since the kit does the work: a small
// 64 x 4 ramp dithered to black and white, then resampled and turned; a colour
// picture made grey.
TEST(ImageConvertTest, SmallRampDithersResamplesAndTurns) {
    Image image(64, 4, 24);
    for (long y = 0; y < 4; ++y)
        for (long x = 0; x < 64; ++x) image.SetPixelColor(x, y, RgbColor(uint8_t(x * 4), uint8_t(x * 4), uint8_t(x * 4)));
    ASSERT_TRUE(image.DecreaseBpp(1, true));
    EXPECT_EQ(image.GetBpp(), 1u);
    int black = 0;
    for (long y = 0; y < 4; ++y)
        for (long x = 0; x < 64; ++x) {
            const Color c = image.GetPixelColor(x, y);
            // Counting black pixels means something only if the others are white, so a third
            // colour ends the test at once.
            ASSERT_TRUE(c == RgbColor(0, 0, 0) || c == RgbColor(255, 255, 255));
            black += c == RgbColor(0, 0, 0);
        }
    // The picture has 256 pixels, so half of them is 128.
    EXPECT_NEAR(black, 128, 12);  // a ramp comes out about half black
    EXPECT_EQ(Seen(image, 0, 0), RgbColor(0, 0, 0));
    EXPECT_EQ(Seen(image, 63, 3), RgbColor(255, 255, 255));
    EXPECT_TRUE(image.Resample(32, 8));
    EXPECT_EQ(image.GetWidth(), 32u);
    EXPECT_TRUE(image.RotateRight());
    // The 32 x 8 picture has been turned by a right angle, so its sides are swapped.
    EXPECT_EQ(image.GetWidth(), 8u);
    EXPECT_EQ(image.GetHeight(), 32u);

    Image colour = Quadrants(16, 8);
    ASSERT_TRUE(colour.GrayScale());
    // The top left quadrant was pure red, so equal channels here show that the colour is really
    // gone.
    const Color grey = Seen(colour, 0, 0);
    EXPECT_EQ(grey.red, grey.green);
    EXPECT_EQ(grey.green, grey.blue);
}
