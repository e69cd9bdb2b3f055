// The fonts of controls, data controls, the popup message window and the splash window,
// made from a face name, a size and a style code of the project's font settings. The
// size becomes a height either by a page's font-height scaling (CreateStyledFont) or by
// the application state's font-size mode alone (CreateStyledFontPoints). Drawing with
// the fonts is the window layer's.
#pragma once

#include "platform/CString.h"
#include "platform/ui/Gdi.h"

#include <functional>

// Weight, italic and underline of a style code: 0 normal, 1 bold, 2 underlined,
// 3 italic, 4 bold italic, 5 bold underlined, 6 bold italic underlined, 7 italic
// underlined; any other code is normal.
struct FontStyle {
    int weight = 400;
    bool italic = false;
    bool underline = false;
};
FontStyle FontStyleOfCode(int style);

// A page's font-height scaling: a size as the project gives it to the height a font on
// that page is created with. Pages pass their own (ScaleFontHeight of the page), for
// example `[&page](int size) { return ScaleFontHeight(page, size); }`; an empty
// scaling leaves the size as it is.
using FontHeightScaling = std::function<int(int size)>;

// The two members of the application state that turn a size into a height: the
// project's font-size mode (-1 points at screenDpi, -2 the size as a character height,
// anything else the size as it is) and the screen's vertical dots per inch (0: the
// screen's own). Callers copy them from the application state.
struct FontSizeSettings {
    int fontSizeMode = 0;
    int screenDpi = 0;
};

// The height of a size by the font-size mode: -1 gives -(size * dpi / 72) in integer
// arithmetic, -2 gives -size, any other mode the size itself.
int FontHeightOfSize(const FontSizeSettings& settings, int size);

// Creates the font into *font, deleting the font it held first: the height from the
// scaling, width 0, the style code's weight, italic and underline, character set 0 and
// the default precision, quality and pitch. 1 when the font was made; 0 for a null
// `font` (nothing happens then) or when no font could be made (*font is null then).
// A font still selected into a DC is not deleted by the window layer; it stays with the DC.
int CreateStyledFont(const FontHeightScaling& scaleFontHeight, const CString& face, int size, int style,
                     ui::HFONT* font);
// The same with the height from the font-size settings.
int CreateStyledFontPoints(const FontSizeSettings& settings, const CString& face, int size, int style,
                           ui::HFONT* font);
