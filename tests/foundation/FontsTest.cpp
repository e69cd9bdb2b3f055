// Styled fonts: the style-code table, heights from a page's scaling and from the
// font-size modes, the font object replaced, and a null font object.
#include "foundation/Fonts.h"

#include "HeadlessDisplay.h"
#include "platform/ScreenDpi.h"

#include <gtest/gtest.h>

namespace {

using Fonts = foundation_test::WindowLayerTest;

ui::LOGFONT FontInfo(ui::HFONT font)
{
    ui::LOGFONT info;
    EXPECT_TRUE(ui::GetFontInfo(font, &info));
    return info;
}

TEST_F(Fonts, StyleCodesGiveWeightItalicAndUnderline)
{
    struct Case {
        int style;
        int weight;
        bool italic;
        bool underline;
    };
    const Case cases[] = {
        {0, 400, false, false}, {1, 700, false, false}, {2, 400, false, true},  {3, 400, true, false},
        {4, 700, true, false},  {5, 700, false, true},  {6, 700, true, true},   {7, 400, true, true},
        {8, 400, false, false}, {9, 400, false, false}, {-1, 400, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        ui::HFONT font = nullptr;
        ASSERT_EQ(CreateStyledFontPoints(FontSizeSettings{}, u"Tahoma", 12, c.style, &font), 1);
        const ui::LOGFONT info = FontInfo(font);
        EXPECT_EQ(info.lfWeight, c.weight);
        EXPECT_EQ(info.lfItalic != 0, c.italic);
        EXPECT_EQ(info.lfUnderline != 0, c.underline);
        EXPECT_EQ(info.lfStrikeOut, 0);
        EXPECT_EQ(info.lfWidth, 0);
        EXPECT_EQ(info.lfCharSet, 0);
        EXPECT_EQ(info.lfFaceName, CString(u"Tahoma"));
        EXPECT_TRUE(ui::DeleteObject(font));
    }
}

TEST_F(Fonts, PageScalingGivesTheHeight)
{
    ui::HFONT font = nullptr;
    int asked = 0;
    const FontHeightScaling twice = [&asked](int size) {
        asked = size;
        return -2 * size;
    };
    ASSERT_EQ(CreateStyledFont(twice, u"Verdana", 9, 6, &font), 1);
    EXPECT_EQ(asked, 9);
    ui::LOGFONT info = FontInfo(font);
    EXPECT_EQ(info.lfHeight, -18);
    EXPECT_EQ(info.lfWeight, 700);
    EXPECT_TRUE(info.lfItalic && info.lfUnderline);

    // The font the object held is replaced by the new one.
    ui::HFONT first = font;
    ASSERT_EQ(CreateStyledFont(twice, u"Verdana", 10, 9, &font), 1);
    EXPECT_NE(font, nullptr);
    info = FontInfo(font);
    EXPECT_EQ(info.lfHeight, -20);
    EXPECT_EQ(info.lfWeight, 400);
    EXPECT_FALSE(info.lfItalic || info.lfUnderline);
    (void)first;  // deleted by the second call; the handle must not be used again
    EXPECT_TRUE(ui::DeleteObject(font));

    // Without a scaling the size is the height.
    font = nullptr;
    ASSERT_EQ(CreateStyledFont(FontHeightScaling(), u"Verdana", 11, 0, &font), 1);
    EXPECT_EQ(FontInfo(font).lfHeight, 11);
    EXPECT_TRUE(ui::DeleteObject(font));

    // A null font object: nothing is made and the scaling is not asked.
    asked = 0;
    EXPECT_EQ(CreateStyledFont(twice, u"Verdana", 9, 6, nullptr), 0);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(CreateStyledFontPoints(FontSizeSettings{-1, 96}, u"Verdana", 9, 6, nullptr), 0);
}

TEST_F(Fonts, FontSizeModesTurnTheSizeIntoAHeight)
{
    const int screenDpi = platform::GetScreenDpi();
    platform::SetScreenDpi(192);
    struct Case {
        int mode;
        int dpi;
        int size;
        int height;
    };
    const Case cases[] = {
        {-1, 96, 10, -13},  // 10 x 96 / 72 = 13.3, truncated
        {-1, 96, 8, -10},   {-1, 72, 12, -12},
        {-1, 0, 10, -26},   // the screen's 192 dpi
        {-2, 96, 10, -10},  {-2, 0, -7, 7},
        {0, 96, 10, 10},    {5, 96, -9, -9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " dpi " << c.dpi << " size " << c.size);
        const FontSizeSettings settings{c.mode, c.dpi};
        EXPECT_EQ(FontHeightOfSize(settings, c.size), c.height);
        ui::HFONT font = nullptr;
        ASSERT_EQ(CreateStyledFontPoints(settings, u"Tahoma", c.size, 1, &font), 1);
        EXPECT_EQ(FontInfo(font).lfHeight, c.height);
        EXPECT_TRUE(ui::DeleteObject(font));
    }
    platform::SetScreenDpi(screenDpi);
}

}  // namespace
