// Styled fonts: the style-code table, the height of a size by the font-size mode, and
// the font made through the window layer.
#include "foundation/Fonts.h"

#include "foundation/SystemHelpers.h"

#include <climits>

namespace {

constexpr int kNormal = 400;
constexpr int kBold = 700;

// The style codes 0 to 7 in order.
constexpr FontStyle kStyles[] = {
    {kNormal, false, false}, {kBold, false, false}, {kNormal, false, true}, {kNormal, true, false},
    {kBold, true, false},    {kBold, false, true},  {kBold, true, true},    {kNormal, true, true},
};

// On entry the handle must be null or a font the caller owns, since an existing one is deleted
// before its successor is made. If creation then fails, the old font is already gone and the
// result is 0.
int MakeFont(int height, const CString& face, int style, ui::HFONT* font)
{
    if (!font)
        return 0;
    if (*font) {
        ui::DeleteObject(*font);
        *font = nullptr;
    }
    const FontStyle look = FontStyleOfCode(style);
    *font = ui::CreateFont(height, 0, 0, 0, look.weight, look.italic, look.underline, 0, 0, 0, 0, 0, 0, face);
    return *font ? 1 : 0;
}

}  // namespace

FontStyle FontStyleOfCode(int style)
{
    constexpr int count = static_cast<int>(sizeof(kStyles) / sizeof(kStyles[0]));
    static_assert(count == 8, "one row per style code 0 to 7");
    // The code is the row index, so the order of the table matters; a code outside 0 to 7 gets a
    // default-constructed style.
    return style >= 0 && style < count ? kStyles[style] : FontStyle{};
}

int FontHeightOfSize(const FontSizeSettings& settings, int size)
{
    switch (settings.fontSizeMode) {
    case -1: return PointSizeToFontHeight(size, settings.screenDpi);
    // Size 12 gives -12; INT_MIN has no positive counterpart in an int, so INT_MAX takes its
    // place.
    case -2: return size == INT_MIN ? INT_MAX : -size;
    default: return size;
    }
}

int CreateStyledFont(const FontHeightScaling& scaleFontHeight, const CString& face, int size, int style,
                     ui::HFONT* font)
{
    // Tested here as well as in MakeFont so that the scaling function is not called when there is
    // nowhere to put the font.
    if (!font)
        return 0;
    // Without a scaling function the size itself serves as the height.
    return MakeFont(scaleFontHeight ? scaleFontHeight(size) : size, face, style, font);
}

int CreateStyledFontPoints(const FontSizeSettings& settings, const CString& face, int size, int style,
                           ui::HFONT* font)
{
    return MakeFont(FontHeightOfSize(settings, size), face, style, font);
}
