// The symbol base: the image it creates (size, margins, minimums, white background),
// truncation of the geometry, drawing into a device context, and the clipboard copy.
#include "SymbolTestSupport.h"

#include "platform/ui/Clipboard.h"

#include <gtest/gtest.h>

namespace {

using namespace symbol_tests;

TEST(BarcodeSymbol, ImageHasMarginsOnBothSides)
{
    Geometry geometry;
    geometry.x = 10;
    geometry.y = 5;
    geometry.barHeight = 20;
    const DrawnSymbol drawn = Draw(Symbology::Code128, u"AB", geometry);
    ASSERT_NE(drawn.image, nullptr);
    EXPECT_EQ(drawn.image->GetWidth(), static_cast<uint32_t>(drawn.width + 20));
    EXPECT_EQ(drawn.image->GetHeight(), 30u);
    EXPECT_EQ(drawn.image->GetBpp(), 24u);
    EXPECT_EQ(drawn.image->GetType(), platform::imaging::kFormatPng);
    const std::string bars = PixelRow(*drawn.image, 5);
    EXPECT_EQ(bars.substr(0, 11), "ssssssssssb");
    EXPECT_EQ(bars.substr(static_cast<size_t>(10 + drawn.width)), std::string(10, 's'));
    EXPECT_EQ(bars.find_last_of('b'), static_cast<size_t>(10 + drawn.width - 1));
    // Exactly the bar height is drawn: rows 5 to 24 from the top.
    for (int row : {0, 4, 25, 29})
        EXPECT_EQ(PixelRow(*drawn.image, row), std::string(drawn.image->GetWidth(), 's')) << row;
    EXPECT_EQ(PixelRow(*drawn.image, 24), bars);
}

TEST(BarcodeSymbol, ImageIsNeverSmallerThanTheMinimums)
{
    Geometry geometry;
    geometry.barHeight = 10;
    geometry.minWidth = 200;
    geometry.minHeight = 40;
    const DrawnSymbol drawn = Draw(Symbology::Code39, u"AB", geometry);
    ASSERT_NE(drawn.image, nullptr);
    EXPECT_EQ(drawn.image->GetWidth(), 200u);
    EXPECT_EQ(drawn.image->GetHeight(), 40u);
    // The extra width stays white on the right, the extra height at the bottom.
    EXPECT_EQ(PixelRow(*drawn.image, 0)[0], 'b');
    EXPECT_EQ(PixelRow(*drawn.image, 0).substr(static_cast<size_t>(drawn.width)),
              std::string(200 - static_cast<size_t>(drawn.width), 's'));
    EXPECT_EQ(PixelRow(*drawn.image, 10), std::string(200, 's'));
}

TEST(BarcodeSymbol, GeometryIsTruncatedToWholePixels)
{
    Code39Symbol symbol;
    std::unique_ptr<platform::imaging::Image> image;
    symbol.Prepare(u"A", 2.9, 7.8, nullptr, &image, 0, 0, 0, 0, 0, -1, 2.5);
    EXPECT_EQ(symbol.GetNarrowWidth(), 2);
    EXPECT_EQ(symbol.GetWideWidth(), 5);
    EXPECT_EQ(symbol.GetBarHeight(), 7);
    EXPECT_EQ(symbol.GetSymbolWidth(), 3 * (3 * 5 + 7 * 2));

    // A ratio that makes wide equal to narrow still draws every element.
    Geometry same;
    same.ratio = 1.0;
    const DrawnSymbol drawn = Draw(Symbology::Interleaved2of5, u"00", same);
    EXPECT_EQ(PixelRow(*drawn.image, 0), ElementPixels({u"nnnn", u"nnnnwwwwnn", u"wnn"}, 1, 1));

    // A ratio of 2.0 with a narrow width of 3 gives wide elements of 6 pixels.
    CodabarSymbol codabar;
    codabar.Prepare(u"A1B", 3.0, 1, nullptr, nullptr, 0, 0, 0, 0, 0, -1, 2.0);
    EXPECT_EQ(codabar.GetWideWidth(), 6);
}

TEST(BarcodeSymbol, ImageBeyondTheKitsLimitsIsNotCreated)
{
    Geometry geometry;
    geometry.narrow = 1e6;
    const DrawnSymbol huge = Draw(Symbology::Code128, u"AB", geometry);
    EXPECT_EQ(huge.status, SymbolStatus::NoImage);
    EXPECT_EQ(huge.image, nullptr);

    Geometry tall;
    tall.barHeight = 1e12;
    EXPECT_EQ(Draw(Symbology::Ean13, u"123456789012", tall).status, SymbolStatus::NoImage);

    Geometry nothing;
    nothing.barHeight = 0;
    const DrawnSymbol flat = Draw(Symbology::Code93, u"A", nothing);
    EXPECT_EQ(flat.status, SymbolStatus::NoImage);
    EXPECT_EQ(flat.image, nullptr);
}

// A memory device context with a white bitmap of the given size.
class MemoryDc {
public:
    MemoryDc(int width, int height)
    {
        m_dc = ui::CreateCompatibleDC(nullptr);
        m_bitmap = ui::CreateCompatibleBitmap(m_dc, width, height);
        m_previous = ui::SelectObject(m_dc, m_bitmap);
        ui::BitBlt(m_dc, 0, 0, width, height, nullptr, 0, 0, ui::WHITENESS);
    }
    ~MemoryDc()
    {
        ui::SelectObject(m_dc, m_previous);
        ui::DeleteObject(m_bitmap);
        ui::DeleteDC(m_dc);
    }
    ui::HDC Dc() const { return m_dc; }
    bool Black(int x, int y) const { return ui::GetPixel(m_dc, x, y) == ui::RGB(0, 0, 0); }

private:
    ui::HDC m_dc = nullptr;
    ui::HBITMAP m_bitmap = nullptr;
    ui::HBITMAP m_previous = nullptr;
};

TEST(BarcodeSymbol, DrawsIntoADeviceContextAtItsPosition)
{
    MemoryDc target(200, 60);
    // White elements are drawn too: the symbol covers what was below it.
    ui::BitBlt(target.Dc(), 0, 0, 200, 60, nullptr, 0, 0, ui::BLACKNESS);
    Code128Symbol symbol;
    std::unique_ptr<platform::imaging::Image> image;
    EXPECT_EQ(symbol.Prepare(u"AB", 1, 20, target.Dc(), &image, 0, 7, 3, 0, 0, false, 0), SymbolStatus::Ready);
    EXPECT_EQ(image, nullptr);
    symbol.Encode();
    EXPECT_EQ(symbol.GetX(), 7 + symbol.GetSymbolWidth());
    const CString start = Code128Symbol::GetPattern(104);
    for (int i = 0; i < start.GetLength(); ++i) {
        EXPECT_EQ(target.Black(7 + i, 3), start[i] == u'b') << i;
        EXPECT_EQ(target.Black(7 + i, 22), start[i] == u'b') << i;
    }
    // Outside the symbol the background stays as it was.
    EXPECT_TRUE(target.Black(8, 23));
    EXPECT_TRUE(target.Black(8, 2));
}

TEST(EanUpcSymbol, GuardBarsReachBelowTheDataBars)
{
    MemoryDc target(120, 40);
    EanUpcSymbol symbol;
    symbol.Prepare(u"123456789012", 1, 20, 5, target.Dc(), nullptr, 0, 0, 0, 0, 0, -1, 3.0);
    symbol.EncodeEan13();
    // Column 0 is the first bar of the left guard; the first digit (2, odd: ssbssbb)
    // has its first bar at column 5.
    EXPECT_TRUE(target.Black(0, 24));
    EXPECT_FALSE(target.Black(0, 25));
    EXPECT_TRUE(target.Black(5, 19));
    EXPECT_FALSE(target.Black(5, 20));
    // The centre guard (columns 45 to 49: sbsbs) and the right guard reach down too.
    EXPECT_TRUE(target.Black(46, 24));
    EXPECT_TRUE(target.Black(94, 24));
    EXPECT_FALSE(target.Black(94, 25));
}

TEST(BarcodeSymbol, CopyToClipboardPutsTheSymbolAsABitmap)
{
    Code39Symbol symbol;
    symbol.Prepare(u"AB", 1, 12, nullptr, nullptr, 0, 0, 0, 0, 0, -1, 3.0);
    ASSERT_TRUE(symbol.CopyToClipboard());
    ASSERT_TRUE(ui::OpenClipboard(nullptr));
    const ui::ClipboardBlock block = ui::GetClipboardData(ui::CF_BITMAP);
    ui::CloseClipboard();
    ASSERT_NE(block, nullptr);
    platform::imaging::Image picture;
    ASSERT_TRUE(picture.Decode(block->data(), block->size(), platform::imaging::kFormatBmp));
    EXPECT_EQ(picture.GetWidth(), static_cast<uint32_t>(symbol.GetSymbolWidth()));
    EXPECT_EQ(picture.GetHeight(), 12u);
    EXPECT_EQ(PixelRow(picture, 0), ElementPixels({Code39Symbol::GetPattern('*'), Code39Symbol::GetPattern('A'),
                                                   Code39Symbol::GetPattern('B'), Code39Symbol::GetPattern('*')},
                                                  1, 3));
    // EAN-13 has no clipboard form of its own.
    EanUpcSymbol ean;
    ean.Prepare(u"123456789012", 1, 12, 0, nullptr, nullptr, 0, 0, 0, 0, 0, -1, 3.0);
    EXPECT_FALSE(ean.CopyToClipboard());
}

}  // namespace
