// The QR Code writer and the Data Matrix grids on their own: sizes, margins, the text
// handed over byte for byte, the level rule, the shapes the two Data Matrix codes ask for.
#include "symbols/DataMatrixSymbol.h"
#include "symbols/QrCodeWriter.h"

#include <gtest/gtest.h>

#include <qrencode.h>

#include <memory>
#include <string>

namespace {

using platform::imaging::Image;

// The top-based pixel of a kit image (the kit counts rows from the bottom).
bool DarkAt(const Image& image, long x, long top) { return image.GetPixelColor(x, static_cast<long>(image.GetHeight()) - 1 - top).red == 0; }

TEST(QrCodeWriter, SizesMarginsAndMinimums)
{
    struct Case {
        const char* name;
        int module;
        int margin;
        int minWidth;
        int minHeight;
        uint32_t width;
        uint32_t height;
    };
    const Case cases[] = {
        {"module 4 margins 10", 4, 10, 0, 0, 104, 104},
        {"minimums widen right and bottom", 4, 10, 150, 130, 150, 130},
        {"minimums below the symbol change nothing", 2, 0, 10, 10, 42, 42},
    };
    for (const Case& c : cases) {
        QrCodeWriter writer;
        CString error;
        std::unique_ptr<Image> image;
        int32_t size = 0;
        writer.Render(error, u"1", c.module, 1, nullptr, &image, platform::imaging::kFormatBmp, c.margin, c.margin,
                      c.minWidth, c.minHeight, &size);
        ASSERT_TRUE(error.IsEmpty()) << c.name;
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(size, 21 * c.module) << c.name;
        EXPECT_EQ(image->GetWidth(), c.width) << c.name;
        EXPECT_EQ(image->GetHeight(), c.height) << c.name;
        // The finder pattern's corner at the margins; white before it.
        EXPECT_TRUE(DarkAt(*image, c.margin, c.margin)) << c.name;
        if (c.margin > 0) {
            EXPECT_FALSE(DarkAt(*image, c.margin - 1, c.margin)) << c.name;
            EXPECT_FALSE(DarkAt(*image, static_cast<long>(c.width) - 1, static_cast<long>(c.height) - 1)) << c.name;
        }
    }
}

TEST(QrCodeWriter, TextGoesOverAsLowBytesAndLevelsOutsideZeroToThreeAreM)
{
    // U+0141 is handed over as the byte 0x41: the same symbol as "A".
    auto modules = [](const CString& text, int level) {
        QrCodeWriter writer;
        CString error;
        std::unique_ptr<Image> image;
        writer.Render(error, text, 1, level, nullptr, &image, platform::imaging::kFormatBmp, 0, 0, 0, 0, nullptr);
        EXPECT_TRUE(error.IsEmpty());
        return image ? image->Pixels() : std::vector<uint8_t>{};
    };
    EXPECT_EQ(modules(u"\u0141", 1), modules(u"A", 1));
    EXPECT_EQ(modules(u"level", 7), modules(u"level", 1));
    EXPECT_NE(modules(u"level", 0), modules(u"level", 1));

    QrCodeWriter writer;
    CString error;
    std::unique_ptr<Image> image;
    const CString tooLong(std::u16string(8000, u'x').c_str());
    writer.Render(error, tooLong, 1, 1, nullptr, &image, platform::imaging::kFormatBmp, 0, 0, 0, 0, nullptr);
    EXPECT_EQ(error, u"Error generating code!");
    EXPECT_FALSE(image);

    // Measuring only: no image, the size still given.
    int32_t size = 0;
    writer.Render(error, u"1", 3, 1, nullptr, nullptr, platform::imaging::kFormatBmp, 0, 0, 0, 0, &size);
    EXPECT_TRUE(error.IsEmpty());
    EXPECT_EQ(size, 63);
}

TEST(DataMatrix, SquareAndAnyShape)
{
    struct Case {
        std::string data;
        int32_t shape;
        bool square;
    };
    const Case cases[] = {
        {"DM10", kDataMatrixSquare, true},
        {"DM10", kDataMatrixAnyShape, true},  // 10 x 10 is smaller than any rectangle
        {"ABCDEFGHIJKLMNO", kDataMatrixSquare, true},
        {"ABCDEFGHIJKLMNO", kDataMatrixAnyShape, false},  // 12 x 26 has fewer modules than 18 x 18
        {std::string(40, '7'), kDataMatrixSquare, true},
        {std::string(300, 'x'), kDataMatrixAnyShape, true},  // more than any rectangle holds
    };
    for (const Case& c : cases) {
        const DataMatrixGrid grid = EncodeDataMatrix(c.data, c.shape);
        ASSERT_FALSE(grid.IsEmpty()) << c.data;
        EXPECT_EQ(grid.width == grid.height, c.square) << c.data << " " << grid.width << "x" << grid.height;
        EXPECT_EQ(grid.cells.size(), static_cast<size_t>(grid.width) * static_cast<size_t>(grid.height));
        // The solid "L" finder: the whole left column and the lowest row are dark.
        for (int32_t row = 0; row < grid.height; ++row)
            EXPECT_TRUE(grid.Dark(row, 0)) << row;
        for (int32_t column = 0; column < grid.width; ++column)
            EXPECT_TRUE(grid.Dark(0, column)) << column;
        EXPECT_FALSE(grid.Dark(grid.height, 0)) << "outside the grid reads light";
        EXPECT_FALSE(grid.Dark(0, -1));
    }
    EXPECT_TRUE(EncodeDataMatrix(std::string(4000, 'x'), kDataMatrixSquare).IsEmpty());
}

}  // namespace
