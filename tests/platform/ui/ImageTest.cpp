// Image files in the window layer: the format chosen from type codes and extensions,
// loading through LoadImageFile and LoadImageByType in every format, images in a
// module's resources, EXIF orientation on load, bitmaps of images (colour modes,
// transparency, alpha) and images of bitmaps, and the exact BMP layout of saved DC
// areas. The codecs and conversions themselves are tested with the imaging kit.
#include "platform/ui/Image.h"

#include "platform/DevicePath.h"
#include "platform/Resources.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace ui;
using platform::imaging::kFormatBmp;
using platform::imaging::kFormatGif;
using platform::imaging::kFormatJpeg;
using platform::imaging::kFormatPcx;
using platform::imaging::kFormatPng;
using platform::imaging::kFormatUnknown;

uint32_t Le32(const std::string& bytes, size_t at)
{
    return static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8) |
           (static_cast<uint8_t>(bytes[at + 2]) << 16) | (uint32_t(static_cast<uint8_t>(bytes[at + 3])) << 24);
}

// The colour of a pixel counted from the top, as the picture is seen (the kit counts
// rows from the bottom).
COLORREF SeenPixel(const Image& image, int x, int y)
{
    return platform::imaging::ColorRefFromColor(image.GetPixelColor(x, static_cast<long>(image.GetHeight()) - 1 - y));
}

COLORREF BitmapPixel(HBITMAP bitmap, int x, int y)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, static_cast<HGDIOBJ>(bitmap));
    const COLORREF colour = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteDC(dc);
    return colour;
}

// A 16 x 8 picture made as a bitmap: left half red, right half blue, one green pixel at
// (3, 2) from the top.
Image MakePicture()
{
    std::vector<uint32_t> pixels(16 * 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            pixels[static_cast<size_t>(y * 16 + x)] = x < 8 ? 0xFF0000 : 0x0000FF;
    pixels[2 * 16 + 3] = 0x00FF00;
    HBITMAP bitmap = CreateBitmapFromPixels(16, 8, pixels);
    Image image;
    EXPECT_TRUE(ImageFromBitmap(bitmap, image));
    DeleteObject(bitmap);
    return image;
}

std::vector<uint8_t> Encoded(const Image& image, uint32_t format)
{
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(image.Encode(bytes, format)) << image.GetLastError();
    return bytes;
}

// A file name as a module's image resource keeps it: UTF-16 ending with a zero unit.
std::vector<uint8_t> NameResource(const char16_t* name)
{
    std::vector<uint8_t> bytes;
    for (const char16_t* unit = name;; ++unit) {
        bytes.push_back(static_cast<uint8_t>(*unit & 0xFF));
        bytes.push_back(static_cast<uint8_t>(*unit >> 8));
        if (*unit == 0)
            break;
    }
    return bytes;
}

// A temporary folder as the device root, so that tests name files by device paths.
class ImageFiles : public testing::Test {
protected:
    testing_support::TempDir m_dir;
    platform::ScopedDeviceRoot m_root{m_dir.Path()};
};

TEST(Image, FormatFromTypeCodeOrExtension)
{
    struct Case {
        int type;
        const char16_t* name;
        uint32_t file;      // for a file
        uint32_t resource;  // for a resource of that file name
    };
    const Case cases[] = {
        {0, u"photo.jpeg", kFormatJpeg, kFormatJpeg}, {0, u"LOGO.Png", kFormatPng, kFormatUnknown},
        {0, u"image.dat", kFormatUnknown, kFormatUnknown}, {3, u"image.dat", kFormatGif, kFormatGif},
        {1, u"x.png", kFormatBmp, kFormatBmp},        {2, u"x", kFormatJpeg, kFormatJpeg},
        {4, u"x", kFormatPcx, kFormatPcx},            {5, u"x.bmp", kFormatPng, kFormatBmp},
        {9, u"a.JPG", kFormatJpeg, kFormatJpeg},      {0, u"a.pcx", kFormatPcx, kFormatPcx},
        {0, u"a.Gif", kFormatGif, kFormatGif},        {0, u"a.bmp", kFormatBmp, kFormatBmp},
        {-1, u"", kFormatUnknown, kFormatUnknown},    {0, u"jpg", kFormatJpeg, kFormatJpeg},
        {5, u"x.png", kFormatPng, kFormatUnknown},    {7, u"x.png", kFormatPng, kFormatUnknown},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ImageFormatOfType(c.type, c.name), c.file) << CString(c.name).ToUtf8();
        EXPECT_EQ(ImageFormatOfType(c.type, c.name, true), c.resource) << CString(c.name).ToUtf8();
    }
}

TEST_F(ImageFiles, LoadsEveryFormatByNameOrContent)
{
    Image picture = MakePicture();
    ASSERT_TRUE(picture.IsValid());
    picture.SetJpegQuality(95);
    struct Case {
        uint32_t format;
        const char16_t* name;
        bool exact;
    };
    const Case cases[] = {
        {kFormatBmp, u"\\a.bmp", true}, {kFormatPng, u"\\a.png", true}, {kFormatGif, u"\\a.gif", true},
        {kFormatPcx, u"\\a.pcx", true}, {kFormatJpeg, u"\\a.jpg", false},
    };
    for (const Case& c : cases) {
        const std::string label = CString(c.name).ToUtf8();
        ASSERT_TRUE(picture.Save(c.name, c.format)) << label;
        Image loaded;
        ASSERT_EQ(LoadImageFile(c.name, nullptr, 0, loaded, false), 1) << label;
        EXPECT_EQ(loaded.GetWidth(), 16u);
        EXPECT_EQ(loaded.GetHeight(), 8u);
        // Recognised from the data as well, whatever the name says.
        Image byContent;
        EXPECT_EQ(LoadImageByType(byContent, c.name, kFormatUnknown), 1) << label;
        if (c.exact) {
            EXPECT_EQ(SeenPixel(loaded, 0, 0), RGB(255, 0, 0)) << label;
            EXPECT_EQ(SeenPixel(loaded, 15, 7), RGB(0, 0, 255)) << label;
            EXPECT_EQ(SeenPixel(loaded, 3, 2), RGB(0, 255, 0)) << label;
        } else {
            EXPECT_GT(GetRValue(SeenPixel(loaded, 1, 6)), 200) << label;
            EXPECT_GT(GetBValue(SeenPixel(loaded, 14, 6)), 200) << label;
        }
    }
    // A file in another format than its type code says is refused, not misread; so are
    // missing files, and resource paths without a module.
    Image wrong;
    EXPECT_EQ(LoadImageByType(wrong, u"\\a.png", kFormatGif), 0);
    EXPECT_FALSE(wrong.IsValid());
    EXPECT_EQ(LoadImageFile(u"\\a.png", nullptr, 3, wrong, false), 0);
    EXPECT_EQ(LoadImageFile(u"\\missing.png", nullptr, 0, wrong, false), 0);
    EXPECT_EQ(LoadImageFile(u"RESOURCEID<7>", nullptr, 0, wrong, false), 0);
    // Garbage named as an image: 0, never a fault.
    m_dir.WriteFile("junk.jpg", std::string(300, '\x5A'));
    EXPECT_EQ(LoadImageByType(wrong, u"\\junk.jpg", kFormatJpeg), 0);
    EXPECT_EQ(LoadImageByType(wrong, u"\\junk.jpg", kFormatUnknown), 0);
    EXPECT_EQ(LoadImageToBitmap(u"\\junk.jpg", nullptr, 0, nullptr, 2, nullptr, nullptr, false, 0, false), nullptr);
}

TEST_F(ImageFiles, ExifOrientationTurnsTheImageOnRequest)
{
    Image picture = MakePicture();
    picture.SetJpegQuality(95);
    ASSERT_TRUE(picture.Save(u"\\plain.jpg", kFormatJpeg));
    // Put an EXIF block with orientation 6 (turn right) behind the start marker.
    std::string jpeg = m_dir.ReadFile("plain.jpg");
    const char tiff[] = "MM\x00\x2A\x00\x00\x00\x08\x00\x01\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00"
                        "\x00\x00\x00\x00";
    std::string exif = std::string("Exif\0\0", 6) + std::string(tiff, sizeof(tiff) - 1);
    const size_t length = exif.size() + 2;
    std::string segment = "\xFF\xE1";
    segment += static_cast<char>(length >> 8);
    segment += static_cast<char>(length & 0xFF);
    segment += exif;
    jpeg.insert(2, segment);
    m_dir.WriteFile("turned.jpg", jpeg);

    Image asStored;
    ASSERT_EQ(LoadImageFile(u"\\turned.jpg", nullptr, 0, asStored, false), 1);
    EXPECT_EQ(asStored.GetExifOrientation(), 6);
    EXPECT_EQ(asStored.GetWidth(), 16u);
    Image upright;
    ASSERT_EQ(LoadImageFile(u"\\turned.jpg", nullptr, 0, upright, true), 1);
    EXPECT_EQ(upright.GetWidth(), 8u);
    EXPECT_EQ(upright.GetHeight(), 16u);
    EXPECT_GT(GetRValue(SeenPixel(upright, 1, 1)), 200);  // the red half is on top now
    EXPECT_GT(GetBValue(SeenPixel(upright, 1, 14)), 200);
    // Through the bitmap the size is the turned one too.
    int width = 0;
    int height = 0;
    HBITMAP bitmap = LoadImageToBitmap(u"\\turned.jpg", nullptr, 0, nullptr, 2, &width, &height, false, 0, true);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(width, 8);
    EXPECT_EQ(height, 16);
    DeleteObject(bitmap);
}

// The resources of a project module: RESOURCEID<n> reads RCDATA n * 10 + 1 for the
// bytes and RCDATA n * 10 + 2 for the file name that chooses the format.
class ImageResources : public testing::Test {
protected:
    void SetUp() override
    {
        const Image picture = MakePicture();
        const std::vector<uint8_t> gif = Encoded(picture, kFormatGif);
        const std::vector<uint8_t> png = Encoded(picture, kFormatPng);
        platform::ResourceWriter writer;
        writer.AddRcData(uint16_t{71}, gif);
        writer.AddRcData(uint16_t{72}, NameResource(u"Logo.GIF"));
        writer.AddRcData(uint16_t{31}, png);
        writer.AddRcData(uint16_t{32}, NameResource(u"photo.png"));
        writer.AddRcData(uint16_t{41}, png);
        writer.AddRcData(uint16_t{42}, NameResource(u"photo.bmp"));  // a name that does not fit the data
        writer.AddRcData(uint16_t{51}, gif);                         // no name
        writer.AddRcData(uint16_t{61}, gif);
        writer.AddRcData(uint16_t{62}, NameResource(u""));  // an empty name
        writer.AddRcData(uint16_t{81}, std::vector<uint8_t>(40, 0x0A));  // not an image
        writer.AddRcData(uint16_t{82}, NameResource(u"x.pcx"));
        m_module = platform::LoadLibraryFromMemory(writer.Build());
        ASSERT_NE(m_module, nullptr);
    }
    void TearDown() override { platform::FreeLibrary(m_module); }

    platform::ModuleHandle m_module = nullptr;
};

TEST_F(ImageResources, ResourceId7ReadsRcData71InTheFormatOfRcData72)
{
    Image image;
    ASSERT_EQ(LoadImageFile(u"RESOURCEID<7>", m_module, 0, image, false), 1);
    EXPECT_EQ(image.GetType(), kFormatGif);
    EXPECT_EQ(image.GetWidth(), 16u);
    EXPECT_EQ(SeenPixel(image, 3, 2), RGB(0, 255, 0));
    // The mark may stand anywhere in the path.
    Image inside;
    EXPECT_EQ(LoadImageFile(u"\\Images\\RESOURCEID<7>.gif", m_module, 0, inside, false), 1);
    // A type code of 1 to 4 overrides the name: GIF bytes read as BMP are refused.
    EXPECT_EQ(LoadImageFile(u"RESOURCEID<7>", m_module, 1, image, false), 0);
    EXPECT_EQ(LoadImageFile(u"RESOURCEID<7>", m_module, 3, image, false), 1);
}

TEST_F(ImageResources, FormatRulesAndRefusals)
{
    struct Case {
        const char16_t* path;
        int type;
        int result;
        const char* why;
    };
    const Case cases[] = {
        {u"RESOURCEID<3>", 0, 1, "a PNG name leaves the format to the data"},
        {u"RESOURCEID<3>", 5, 1, "type 5 is no PNG code for resources: the name decides"},
        {u"RESOURCEID<4>", 0, 0, "the name's extension chooses BMP for PNG bytes"},
        {u"RESOURCEID<4>", 5, 0, "type 5 leaves the choice to the name"},
        {u"RESOURCEID<5>", 0, 1, "without a name the data decides"},
        {u"RESOURCEID<6>", 0, 1, "an empty name: the data decides"},
        {u"RESOURCEID<8>", 0, 0, "bytes that are no image"},
        {u"RESOURCEID<9>", 0, 0, "no data resource"},
        {u"RESOURCEID<>", 0, 0, "no number: image 0, not there"},
        {u"RESOURCEID<70000>", 0, 0, "an id beyond the resource numbers"},
        {u"RESOURCEID<99999999999999>", 0, 0, "an id beyond any number"},
        {u"RESOURCEID<-7>", 0, 0, "a negative id"},
        {u"RESOURCEID<7", 0, 1, "no closing mark: the digits still count"},
    };
    for (const Case& c : cases) {
        Image image;
        EXPECT_EQ(LoadImageFile(c.path, m_module, c.type, image, false), c.result) << c.why;
        EXPECT_EQ(image.IsValid(), c.result == 1) << c.why;
    }
    Image image;
    EXPECT_EQ(LoadImageResource(m_module, 7, 0, image, false), 1);
    EXPECT_EQ(LoadImageResource(nullptr, 7, 0, image, false), 0);

    std::optional<COLORREF> colour;
    int width = 0;
    HBITMAP bitmap = LoadImageToBitmap(u"RESOURCEID<7>", m_module, 0, &colour, 2, &width, nullptr, false, 0, false);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(width, 16);
    EXPECT_EQ(colour, RGB(255, 0, 0));
    DeleteObject(bitmap);
}

TEST_F(ImageFiles, BitmapColourModesTransparencyAndAlpha)
{
    Image picture = MakePicture();
    std::optional<COLORREF> colour;
    int width = 0;
    int height = 0;
    // Mode 3 without a transparent colour leaves the colour alone and still gives a bitmap.
    HBITMAP bitmap = ImageToBitmap(picture, &colour, 3, &width, &height, false, 0);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_FALSE(colour.has_value());
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 8);
    EXPECT_EQ(GetBitmapSize(bitmap).cx, 16);
    EXPECT_EQ(BitmapPixel(bitmap, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(BitmapPixel(bitmap, 3, 2), RGB(0, 255, 0));
    EXPECT_EQ(BitmapPixel(bitmap, 15, 7), RGB(0, 0, 255));
    EXPECT_FALSE(bitmap->monochrome);
    DeleteObject(bitmap);
    bitmap = ImageToBitmap(picture, &colour, 2, nullptr, nullptr, false, 0);
    EXPECT_EQ(colour, RGB(255, 0, 0));  // the top-left pixel
    DeleteObject(bitmap);
    colour.reset();
    DeleteObject(ImageToBitmap(picture, &colour, 7, nullptr, nullptr, false, 0));
    EXPECT_FALSE(colour.has_value());  // other modes leave it alone

    // A GIF keeps its transparent colour.
    picture.SetTransColor(platform::imaging::RgbColor(0, 0, 255));
    picture.SetTransIndex(0);
    ASSERT_TRUE(picture.Save(u"\\t.gif", kFormatGif));
    bitmap = LoadImageToBitmap(u"\\t.gif", nullptr, 0, &colour, 3, &width, &height, false, 0, false);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(colour, RGB(0, 0, 255));
    DeleteObject(bitmap);

    // An alpha channel is blended onto the blend colour only when asked.
    Image translucent = MakePicture();
    translucent.AlphaCreate();
    translucent.AlphaSet(0, 7, 0);  // the top-left pixel is fully transparent
    bitmap = ImageToBitmap(translucent, nullptr, 2, nullptr, nullptr, false, RGB(0, 128, 0));
    EXPECT_EQ(BitmapPixel(bitmap, 0, 0), RGB(255, 0, 0));
    EXPECT_TRUE(translucent.AlphaIsValid());
    DeleteObject(bitmap);
    bitmap = ImageToBitmap(translucent, nullptr, 2, nullptr, nullptr, true, RGB(0, 128, 0));
    EXPECT_EQ(BitmapPixel(bitmap, 0, 0), RGB(0, 128, 0));
    EXPECT_EQ(BitmapPixel(bitmap, 1, 0), RGB(255, 0, 0));
    EXPECT_FALSE(translucent.AlphaIsValid());
    DeleteObject(bitmap);

    // A dithered image gives a monochrome bitmap; an invalid one gives none.
    Image dithered = MakePicture();
    ASSERT_TRUE(dithered.DecreaseBpp(1, true));
    bitmap = CreateBitmapFromImage(dithered);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_TRUE(bitmap->monochrome);
    DeleteObject(bitmap);
    Image empty;
    EXPECT_EQ(ImageToBitmap(empty, &colour, 2, &width, &height, true, 0), nullptr);
    EXPECT_FALSE(ImageFromBitmap(nullptr, empty));
}

TEST_F(ImageFiles, SavedAreaHasTheDevicesBmpLayout)
{
    HDC source = CreateCompatibleDC(nullptr);
    HBITMAP area = CreateCompatibleBitmap(source, 100, 50);
    HBITMAP old = SelectObject(source, area);
    RECT all{0, 0, 100, 50};
    FillRect(source, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    RECT corner{0, 0, 10, 10};
    FillRect(source, &corner, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));

    // Black and white, no margins: 62 + 16 x 50 bytes.
    EXPECT_EQ(SaveAreaToBitmapFile(source, 100, 50, u"\\bw.bmp", true, 0, 0, 0, 0, 0, 0, false), CString());
    const std::string bytes = m_dir.ReadFile("bw.bmp");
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
    ASSERT_TRUE(reread.Load(u"\\bw.bmp", kFormatBmp));
    EXPECT_EQ(SeenPixel(reread, 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(SeenPixel(reread, 50, 25), RGB(255, 255, 255));
    // With reversed rows the black corner comes first.
    EXPECT_EQ(SaveAreaToBitmapFile(source, 100, 50, u"\\reversed.bmp", true, 0, 0, 0, 0, 0, 0, true), CString());
    const std::string reversed = m_dir.ReadFile("reversed.bmp");
    ASSERT_EQ(reversed.size(), bytes.size());
    EXPECT_EQ(static_cast<uint8_t>(reversed[62]), 0x00);
    EXPECT_EQ(static_cast<uint8_t>(reversed[62 + 16 * 49]), 0xFF);

    // Colour with margins of 10: 120 x 70, margins in their colour, file size field 0.
    EXPECT_EQ(SaveAreaToBitmapFile(source, 100, 50, u"\\framed.bmp", false, 10, 10, 10, 10, RGB(0, 128, 0), 0, false),
              CString());
    const std::string colour = m_dir.ReadFile("framed.bmp");
    EXPECT_EQ(Le32(colour, 2), 0u);
    EXPECT_EQ(Le32(colour, 10), 54u);
    EXPECT_EQ(colour.size(), 54u + 360u * 70u);  // stride ((24 x 120 + 31) / 32) x 4
    ASSERT_TRUE(reread.Load(u"\\framed.bmp", kFormatUnknown));
    EXPECT_EQ(reread.GetWidth(), 120u);
    EXPECT_EQ(reread.GetHeight(), 70u);
    EXPECT_EQ(SeenPixel(reread, 5, 5), RGB(0, 128, 0));
    EXPECT_EQ(SeenPixel(reread, 12, 12), RGB(0, 0, 0));
    EXPECT_EQ(SeenPixel(reread, 60, 40), RGB(255, 255, 255));

    // Stretched to a target width.
    EXPECT_EQ(SaveAreaToBitmapFile(source, 100, 50, u"\\wide.bmp", false, 0, 0, 0, 0, 0, 200, false), CString());
    ASSERT_TRUE(reread.Load(u"\\wide.bmp", kFormatBmp));
    EXPECT_EQ(reread.GetWidth(), 200u);
    EXPECT_EQ(SeenPixel(reread, 19, 5), RGB(0, 0, 0));
    EXPECT_EQ(SeenPixel(reread, 21, 5), RGB(255, 255, 255));

    // A folder that does not exist: each form's message and the system's text.
    const CString error = SaveAreaToBitmapFile(source, 100, 50, u"\\no\\such.bmp", false, 0, 0, 0, 0, 0, 0, false);
    EXPECT_EQ(error.Left(38), CString(u"Error creating temporary image file!\r\n"));
    EXPECT_EQ(error.Right(3), CString(u"(3)"));  // path not found, as the system numbers it
    EXPECT_EQ(SaveAreaToBitmapFile(source, 100, 50, u"\\no\\such.bmp", true, 0, 0, 0, 0, 0, 0, false).Left(21),
              CString(u"Error opening file!\r\n"));
    // Sizes no bitmap can have are refused before any file is made.
    EXPECT_EQ(SaveAreaToBitmapFile(source, 100, 50, u"\\huge.bmp", false, 0, 0, 0, 0, 0, 2000000000, false).Left(24),
              CString(u"Error writing to file!\r\n"));
    EXPECT_EQ(SaveAreaToBitmapFile(source, 0x7FFFFFFF, 50, u"\\huge.bmp", false, 0, 0, 10, 0, 0, 0, false).Left(24),
              CString(u"Error writing to file!\r\n"));
    EXPECT_EQ(SaveAreaToBitmapFile(source, 100, 50, u"\\huge.bmp", false, -5, 0, 0, 0, 0, 0, false).Left(24),
              CString(u"Error writing to file!\r\n"));
    EXPECT_EQ(SaveAreaToBitmapFile(nullptr, 100, 50, u"\\huge.bmp", false, 0, 0, 0, 0, 0, 0, false).Left(24),
              CString(u"Error writing to file!\r\n"));
    EXPECT_FALSE(std::filesystem::exists(m_dir.Path() / "huge.bmp"));
    SelectObject(source, old);
    DeleteDC(source);
    DeleteObject(area);
}

}  // namespace
