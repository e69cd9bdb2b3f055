// Image files: the format chosen from type codes and extensions, round trips through
// every format (read back by an independent decoder where we wrote the file), EXIF
// orientation, dithering, transparency, and the exact BMP layout of saved DC areas.
#include "platform/ui/Image.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace ui;

uint32_t Le32(const std::string& bytes, size_t at)
{
    return static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8) |
           (static_cast<uint8_t>(bytes[at + 2]) << 16) | (uint32_t(static_cast<uint8_t>(bytes[at + 3])) << 24);
}

// A 16 x 8 picture: left half red, right half blue, one green pixel at (3, 2).
HBITMAP MakePicture()
{
    std::vector<uint32_t> pixels(16 * 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            pixels[static_cast<size_t>(y * 16 + x)] = x < 8 ? 0xFF0000 : 0x0000FF;
    pixels[2 * 16 + 3] = 0x00FF00;
    return CreateBitmapFromPixels(16, 8, pixels);
}

TEST(Image, FormatFromTypeCodeOrExtension)
{
    struct Case {
        int type;
        const char16_t* path;
        int format;
    };
    const Case cases[] = {
        {0, u"photo.jpeg", kImageJpeg}, {0, u"LOGO.Png", kImagePng},  {0, u"image.dat", kImageUnknown},
        {3, u"image.dat", kImageGif},   {1, u"x.png", kImageBmp},     {2, u"x", kImageJpeg},
        {4, u"x", kImagePcx},           {5, u"x.bmp", kImagePng},     {9, u"a.JPG", kImageJpeg},
        {0, u"a.pcx", kImagePcx},       {0, u"a.Gif", kImageGif},     {0, u"a.bmp", kImageBmp},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImageFormatOfType(c.type, c.path), c.format) << CString(c.path).ToUtf8();
}

TEST(Image, RoundTripsThroughEveryFormat)
{
    testing_support::TempDir dir;
    HBITMAP bitmap = MakePicture();
    Image picture;
    picture.FromBitmap(bitmap);
    DeleteObject(bitmap);
    struct Case {
        int format;
        const char* name;
        bool exact;
    };
    const Case cases[] = {
        {kImageBmp, "a.bmp", true}, {kImagePng, "a.png", true}, {kImageGif, "a.gif", true},
        {kImagePcx, "a.pcx", true}, {kImageJpeg, "a.jpg", false},
    };
    for (const Case& c : cases) {
        const CString path = CString::FromUtf8((dir.Path() / c.name).string());
        ASSERT_TRUE(picture.Save(path, c.format, 95)) << c.name;
        Image loaded;
        ASSERT_EQ(LoadImageFile(path, 0, loaded, false), 1) << c.name;
        EXPECT_EQ(loaded.Width(), 16);
        EXPECT_EQ(loaded.Height(), 8);
        // Recognised from the data as well, whatever the name says.
        Image byContent;
        EXPECT_EQ(LoadImageByType(byContent, path, kImageUnknown), 1) << c.name;
        if (c.exact) {
            EXPECT_EQ(loaded.GetPixel(0, 0), RGB(255, 0, 0)) << c.name;
            EXPECT_EQ(loaded.GetPixel(15, 7), RGB(0, 0, 255)) << c.name;
            EXPECT_EQ(loaded.GetPixel(3, 2), RGB(0, 255, 0)) << c.name;
        } else {
            EXPECT_GT(GetRValue(loaded.GetPixel(1, 6)), 200) << c.name;
            EXPECT_GT(GetBValue(loaded.GetPixel(14, 6)), 200) << c.name;
        }
    }
    // A file in another format than its type code says is refused, not misread.
    Image wrong;
    EXPECT_EQ(LoadImageByType(wrong, CString::FromUtf8((dir.Path() / "a.png").string()), kImageGif), 0);
    EXPECT_EQ(LoadImageFile(u"RESOURCEID<7>", 0, wrong, false), 0);
    EXPECT_EQ(LoadImageFile(CString::FromUtf8((dir.Path() / "missing.png").string()), 0, wrong, false), 0);
}

TEST(Image, MalformedPcxIsRefused)
{
    testing_support::TempDir dir;
    std::string header(128, '\0');
    header[0] = 0x0A;
    header[2] = 1;
    header[3] = 8;
    header[8] = static_cast<char>(0xFF);  // a width of 256 ...
    header[65] = 1;
    header[66] = 2;  // ... with two bytes per line
    Image image;
    EXPECT_FALSE(image.LoadFromBytes(header + std::string(10, '\x01'), kImagePcx));
    header[66] = 0;
    header[67] = 1;  // 256 bytes per line, but the data ends early
    EXPECT_FALSE(image.LoadFromBytes(header + std::string(10, '\x01'), kImagePcx));
}

TEST(Image, ExifOrientationTurnsTheImage)
{
    testing_support::TempDir dir;
    HBITMAP bitmap = MakePicture();
    Image picture;
    picture.FromBitmap(bitmap);
    DeleteObject(bitmap);
    const CString plain = CString::FromUtf8((dir.Path() / "plain.jpg").string());
    ASSERT_TRUE(picture.Save(plain, kImageJpeg, 95));
    // Put an EXIF block with orientation 6 (turn right) behind the start marker.
    std::string jpeg = dir.ReadFile("plain.jpg");
    const char tiff[] = "MM\x00\x2A\x00\x00\x00\x08\x00\x01\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00"
                        "\x00\x00\x00\x00";
    std::string exif = std::string("Exif\0\0", 6) + std::string(tiff, sizeof(tiff) - 1);
    const size_t length = exif.size() + 2;
    std::string segment = "\xFF\xE1";
    segment += static_cast<char>(length >> 8);
    segment += static_cast<char>(length & 0xFF);
    segment += exif;
    jpeg.insert(2, segment);
    dir.WriteFile("turned.jpg", jpeg);
    const CString turned = CString::FromUtf8((dir.Path() / "turned.jpg").string());

    Image asStored;
    ASSERT_EQ(LoadImageFile(turned, 0, asStored, false), 1);
    EXPECT_EQ(asStored.ExifOrientation(), 6);
    EXPECT_EQ(asStored.Width(), 16);
    Image upright;
    ASSERT_EQ(LoadImageFile(turned, 0, upright, true), 1);
    EXPECT_EQ(upright.Width(), 8);
    EXPECT_EQ(upright.Height(), 16);
    EXPECT_GT(GetRValue(upright.GetPixel(1, 1)), 200);   // the red half is on top now
    EXPECT_GT(GetBValue(upright.GetPixel(1, 14)), 200);
}

TEST(Image, GreyDitherResizeAndRotate)
{
    std::vector<uint32_t> ramp(64 * 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 64; ++x) {
            const uint32_t v = static_cast<uint32_t>(x * 4);
            ramp[static_cast<size_t>(y * 64 + x)] = (v << 16) | (v << 8) | v;
        }
    HBITMAP bitmap = CreateBitmapFromPixels(64, 4, ramp);
    Image image;
    image.FromBitmap(bitmap);
    DeleteObject(bitmap);
    image.DitherToBlackAndWhite();
    EXPECT_EQ(image.BitsPerPixel(), 1);
    int black = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 64; ++x) {
            const COLORREF c = image.GetPixel(x, y);
            ASSERT_TRUE(c == RGB(0, 0, 0) || c == RGB(255, 255, 255));
            black += c == RGB(0, 0, 0);
        }
    EXPECT_NEAR(black, 128, 12);  // a ramp comes out about half black
    EXPECT_EQ(image.GetPixel(0, 0), RGB(0, 0, 0));
    EXPECT_EQ(image.GetPixel(63, 3), RGB(255, 255, 255));
    EXPECT_TRUE(image.Resize(32, 8));
    EXPECT_EQ(image.Width(), 32);
    EXPECT_TRUE(image.Rotate(90));
    EXPECT_EQ(image.Width(), 8);
    EXPECT_EQ(image.Height(), 32);
    EXPECT_FALSE(image.Rotate(45));

    Image colour;
    HBITMAP picture = MakePicture();
    colour.FromBitmap(picture);
    DeleteObject(picture);
    colour.ToGrey();
    const COLORREF grey = colour.GetPixel(0, 0);
    EXPECT_EQ(GetRValue(grey), GetGValue(grey));
    EXPECT_EQ(GetGValue(grey), GetBValue(grey));
}

TEST(Image, BitmapColourModesAndTransparentGif)
{
    testing_support::TempDir dir;
    HBITMAP source = MakePicture();
    Image picture;
    picture.FromBitmap(source);
    DeleteObject(source);
    std::optional<COLORREF> colour;
    int width = 0;
    int height = 0;
    // Mode 3 without a transparent colour leaves the colour alone and still gives a bitmap.
    HBITMAP bitmap = ImageToBitmap(picture, &colour, 3, &width, &height, false, 0);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_FALSE(colour.has_value());
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 8);
    DeleteObject(bitmap);
    bitmap = ImageToBitmap(picture, &colour, 2, nullptr, nullptr, false, 0);
    EXPECT_EQ(colour, RGB(255, 0, 0));  // the top-left pixel
    DeleteObject(bitmap);

    // A GIF keeps its transparent colour.
    picture.SetTransparentColor(RGB(0, 0, 255));
    const CString path = CString::FromUtf8((dir.Path() / "t.gif").string());
    ASSERT_TRUE(picture.Save(path, kImageGif));
    colour.reset();
    bitmap = LoadImageToBitmap(path, 0, &colour, 3, &width, &height, false, 0, false);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(colour, RGB(0, 0, 255));
    DeleteObject(bitmap);
}

TEST(Image, SavedAreaHasTheDevicesBmpLayout)
{
    testing_support::TempDir dir;
    HDC source = CreateCompatibleDC(nullptr);
    HBITMAP area = CreateCompatibleBitmap(source, 100, 50);
    HBITMAP old = SelectObject(source, area);
    RECT all{0, 0, 100, 50};
    FillRect(source, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    RECT corner{0, 0, 10, 10};
    FillRect(source, &corner, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));

    // Black and white, no margins: 62 + 16 x 50 bytes.
    const CString bw = CString::FromUtf8((dir.Path() / "bw.bmp").string());
    EXPECT_EQ(SaveAreaToBitmapFile(source, 100, 50, bw, true, 0, 0, 0, 0, 0, 0, false), CString());
    const std::string bytes = dir.ReadFile("bw.bmp");
    ASSERT_EQ(bytes.size(), 62u + 16u * 50u);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    EXPECT_EQ(Le32(bytes, 2), 62u + 16u * 50u);
    EXPECT_EQ(Le32(bytes, 10), 62u);
    EXPECT_EQ(Le32(bytes, 18), 100u);
    EXPECT_EQ(Le32(bytes, 22), 50u);
    EXPECT_EQ(Le32(bytes, 58), 0x00FFFFFFu);  // second palette entry: white
    // Rows are bottom-up: the black corner is in the last rows of the file.
    EXPECT_EQ(static_cast<uint8_t>(bytes[62]), 0xFF);
    EXPECT_EQ(static_cast<uint8_t>(bytes[62 + 16 * 49]), 0x00);
    Image reread;
    ASSERT_TRUE(reread.Load(bw, kImageBmp));
    EXPECT_EQ(reread.GetPixel(0, 0), RGB(0, 0, 0));
    EXPECT_EQ(reread.GetPixel(50, 25), RGB(255, 255, 255));

    // Colour with margins of 10: 120 x 70, margins in their colour, file size field 0.
    const CString framed = CString::FromUtf8((dir.Path() / "framed.bmp").string());
    EXPECT_EQ(SaveAreaToBitmapFile(source, 100, 50, framed, false, 10, 10, 10, 10, RGB(0, 128, 0), 0, false),
              CString());
    const std::string colour = dir.ReadFile("framed.bmp");
    EXPECT_EQ(Le32(colour, 2), 0u);
    EXPECT_EQ(Le32(colour, 10), 54u);
    EXPECT_EQ(colour.size(), 54u + 360u * 70u);  // stride ((24 x 120 + 31) / 32) x 4
    ASSERT_TRUE(reread.Load(framed, kImageUnknown));
    EXPECT_EQ(reread.Width(), 120);
    EXPECT_EQ(reread.Height(), 70);
    EXPECT_EQ(reread.GetPixel(5, 5), RGB(0, 128, 0));
    EXPECT_EQ(reread.GetPixel(12, 12), RGB(0, 0, 0));
    EXPECT_EQ(reread.GetPixel(60, 40), RGB(255, 255, 255));

    // Stretched to a target width.
    const CString wide = CString::FromUtf8((dir.Path() / "wide.bmp").string());
    EXPECT_EQ(SaveAreaToBitmapFile(source, 100, 50, wide, false, 0, 0, 0, 0, 0, 200, false), CString());
    ASSERT_TRUE(reread.Load(wide, kImageBmp));
    EXPECT_EQ(reread.Width(), 200);
    EXPECT_EQ(reread.GetPixel(19, 5), RGB(0, 0, 0));
    EXPECT_EQ(reread.GetPixel(21, 5), RGB(255, 255, 255));

    // A folder that does not exist: the colour form's message and the system's text.
    const CString bad = CString::FromUtf8((dir.Path() / "no" / "such.bmp").string());
    const CString error = SaveAreaToBitmapFile(source, 100, 50, bad, false, 0, 0, 0, 0, 0, 0, false);
    EXPECT_EQ(error.Left(38), CString(u"Error creating temporary image file!\r\n"));
    EXPECT_EQ(error.Right(3), CString(u"(2)"));  // not found, as the system numbers it
    EXPECT_EQ(SaveAreaToBitmapFile(source, 100, 50, bad, true, 0, 0, 0, 0, 0, 0, false).Left(21),
              CString(u"Error opening file!\r\n"));
    SelectObject(source, old);
    DeleteDC(source);
    DeleteObject(area);
}

}  // namespace
