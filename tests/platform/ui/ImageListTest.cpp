// Image lists: images cut from bitmaps, masks from a key colour or a mask bitmap, icons,
// and drawing onto a DC (masked, blended, mask only, overlays, background colour),
// checked pixel by pixel on a memory DC.
#include "platform/ui/Gdi.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace ui;

constexpr COLORREF kKey = RGB(255, 0, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kGrey = RGB(100, 100, 100);

// A memory DC on a bitmap filled with one colour.
class Canvas {
public:
    Canvas(int width, int height, COLORREF fill)
    {
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateCompatibleBitmap(dc, width, height);
        previous = SelectObject(dc, static_cast<HGDIOBJ>(bitmap));
        HBRUSH brush = CreateSolidBrush(fill);
        RECT all{0, 0, width, height};
        FillRect(dc, &all, brush);
        DeleteObject(brush);
    }
    ~Canvas()
    {
        SelectObject(dc, previous);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ previous;
};

// A strip of `count` 4 x 4 images: image i is colour[i] with its top-left pixel the key.
HBITMAP Strip(const std::vector<COLORREF>& colours)
{
    const int width = 4 * static_cast<int>(colours.size());
    std::vector<uint32_t> pixels(static_cast<size_t>(width * 4));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < width; ++x) {
            COLORREF c = (x % 4 == 0 && y == 0) ? kKey : colours[static_cast<size_t>(x / 4)];
            pixels[static_cast<size_t>(y * width + x)] =
                (static_cast<uint32_t>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
        }
    return CreateBitmapFromPixels(width, 4, pixels);
}

TEST(ImageList, KeyColourImagesDrawThroughTheirMask)
{
    HIMAGELIST list = ImageList_Create(4, 4, ILC_MASK | ILC_COLOR24, 4, 4);
    HBITMAP strip = Strip({kRed, kBlue, kWhite});
    EXPECT_EQ(ImageList_AddMasked(list, strip, kKey), 0);
    EXPECT_EQ(ImageList_GetImageCount(list), 3);
    int cx = 0;
    int cy = 0;
    ASSERT_TRUE(ImageList_GetIconSize(list, &cx, &cy));
    EXPECT_EQ(cx, 4);
    EXPECT_EQ(cy, 4);

    Canvas canvas(10, 10, kGrey);
    ASSERT_TRUE(ImageList_Draw(list, 1, canvas.dc, 2, 3, ILD_TRANSPARENT));
    EXPECT_EQ(GetPixel(canvas.dc, 2, 3), kGrey);  // the key pixel leaves the canvas alone
    EXPECT_EQ(GetPixel(canvas.dc, 3, 3), kBlue);
    EXPECT_EQ(GetPixel(canvas.dc, 5, 6), kBlue);
    EXPECT_EQ(GetPixel(canvas.dc, 6, 6), kGrey);  // outside the image
    EXPECT_FALSE(ImageList_Draw(list, 3, canvas.dc, 0, 0, ILD_NORMAL));
    EXPECT_FALSE(ImageList_Draw(list, -1, canvas.dc, 0, 0, ILD_NORMAL));

    // The mask alone: black where the image shows, white where it is transparent.
    ImageList_Draw(list, 0, canvas.dc, 0, 0, ILD_MASK);
    EXPECT_EQ(GetPixel(canvas.dc, 0, 0), kWhite);
    EXPECT_EQ(GetPixel(canvas.dc, 1, 1), RGB(0, 0, 0));

    // Selected: half the highlight colour over the image's pixels only.
    Canvas blended(4, 4, kGrey);
    ImageList_Draw(list, 2, blended.dc, 0, 0, ILD_TRANSPARENT | ILD_BLEND50);
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    const COLORREF mixed = GetPixel(blended.dc, 1, 1);
    EXPECT_NEAR(GetRValue(mixed), (255 + GetRValue(highlight)) / 2, 1);
    EXPECT_NEAR(GetBValue(mixed), (255 + GetBValue(highlight)) / 2, 1);
    EXPECT_EQ(GetPixel(blended.dc, 0, 0), kGrey);

    // A background colour fills the masked pixels under ILD_NORMAL, not under ILD_TRANSPARENT.
    EXPECT_EQ(ImageList_SetBkColor(list, kRed), CLR_NONE);
    ImageList_Draw(list, 1, blended.dc, 0, 0, ILD_NORMAL);
    EXPECT_EQ(GetPixel(blended.dc, 0, 0), kRed);

    // Image 2 as overlay 1 drawn over image 1: white where the overlay has pixels.
    ASSERT_TRUE(ImageList_SetOverlayImage(list, 2, 1));
    Canvas overlaid(4, 4, kGrey);
    ImageList_Draw(list, 1, overlaid.dc, 0, 0, ILD_TRANSPARENT | INDEXTOOVERLAYMASK(1));
    EXPECT_EQ(GetPixel(overlaid.dc, 1, 1), kWhite);
    EXPECT_EQ(GetPixel(overlaid.dc, 0, 0), kGrey);

    ASSERT_TRUE(ImageList_Remove(list, 0));
    EXPECT_EQ(ImageList_GetImageCount(list), 2);
    ASSERT_TRUE(ImageList_RemoveAll(list));
    EXPECT_EQ(ImageList_GetImageCount(list), 0);
    DeleteObject(strip);
    ImageList_Destroy(list);
}

TEST(ImageList, MaskBitmapsIconsAndLists)
{
    // Without ILC_MASK every pixel shows, the key colour too.
    HIMAGELIST opaque = ImageList_Create(4, 4, ILC_COLOR24, 1, 1);
    HBITMAP strip = Strip({kRed});
    ImageList_AddMasked(opaque, strip, kKey);
    Canvas canvas(4, 4, kGrey);
    ImageList_Draw(opaque, 0, canvas.dc, 0, 0, ILD_TRANSPARENT);
    EXPECT_EQ(GetPixel(canvas.dc, 0, 0), kKey);
    ImageList_Destroy(opaque);

    // A monochrome mask: white bits are transparent.
    const uint8_t rows[4][2] = {{0xF0, 0}, {0x00, 0}, {0x00, 0}, {0x00, 0}};  // top row white
    HBITMAP mask = CreateBitmap(4, 4, 1, 1, rows);
    HIMAGELIST masked = ImageList_Create(4, 4, ILC_MASK, 1, 1);
    EXPECT_EQ(ImageList_Add(masked, strip, mask), 0);
    Canvas second(4, 4, kGrey);
    ImageList_Draw(masked, 0, second.dc, 0, 0, ILD_TRANSPARENT);
    EXPECT_EQ(GetPixel(second.dc, 2, 0), kGrey);
    EXPECT_EQ(GetPixel(second.dc, 2, 1), kRed);

    // An 8 x 8 icon scaled into the list's 4 x 4, appended and replacing.
    HBITMAP colour = CreateCompatibleBitmap(nullptr, 8, 8);
    {
        Canvas paint(1, 1, kGrey);
        HGDIOBJ old = SelectObject(paint.dc, static_cast<HGDIOBJ>(colour));
        HBRUSH blue = CreateSolidBrush(kBlue);
        RECT all{0, 0, 8, 8};
        FillRect(paint.dc, &all, blue);
        DeleteObject(blue);
        SelectObject(paint.dc, old);
    }
    ICONINFO info;
    info.hbmColor = colour;
    HICON icon = CreateIconIndirect(&info);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(ImageList_AddIcon(masked, icon), 1);
    EXPECT_EQ(ImageList_ReplaceIcon(masked, 0, icon), 0);
    EXPECT_EQ(ImageList_ReplaceIcon(masked, 5, icon), -1);
    Canvas third(4, 4, kGrey);
    ImageList_Draw(masked, 0, third.dc, 0, 0, ILD_TRANSPARENT);
    EXPECT_EQ(GetPixel(third.dc, 3, 3), kBlue);
    Canvas fourth(8, 8, kGrey);
    ASSERT_TRUE(DrawIcon(fourth.dc, 0, 0, icon));
    EXPECT_EQ(GetPixel(fourth.dc, 7, 7), kBlue);
    DestroyIcon(icon);
    DeleteObject(colour);
    DeleteObject(mask);
    DeleteObject(strip);
    ImageList_Destroy(masked);
    EXPECT_EQ(ImageList_Create(0, 4, ILC_MASK, 1, 1), nullptr);
}

}  // namespace
