// Helpers of the symbol tests: reading a drawn symbol back from its image as a row of
// black and white pixels, writing the pattern texts that a symbol should consist of in
// the same form, and drawing a symbol into an image with a quiet zone for the decoders.
#pragma once

#include "symbols/BarcodeSymbol.h"
#include "symbols/CodabarSymbol.h"
#include "symbols/Code128Symbol.h"
#include "symbols/Code39Symbol.h"
#include "symbols/Code93Symbol.h"
#include "symbols/EanUpcSymbol.h"
#include "symbols/Interleaved2of5Symbol.h"

#include <memory>
#include <string>
#include <vector>

namespace symbol_tests {

using platform::imaging::Image;

// One letter per pixel column of a row counted from the top: "b" black, "s" white.
inline std::string PixelRow(const Image& image, int rowFromTop)
{
    std::string row;
    const long y = static_cast<long>(image.GetHeight()) - 1 - rowFromTop;
    for (uint32_t x = 0; x < image.GetWidth(); ++x)
        row += image.GetPixelColor(static_cast<long>(x), y).red == 0 ? 'b' : 's';
    return row;
}

// Module patterns ("b" black) at one pixel per module.
inline std::string ModulePixels(const std::vector<CString>& patterns)
{
    std::string pixels;
    for (const CString& pattern : patterns)
        for (int i = 0; i < pattern.GetLength(); ++i)
            pixels += pattern[i] == u'b' ? 'b' : 's';
    return pixels;
}

// Element patterns ("n" narrow) with narrow and wide widths in pixels, each pattern
// starting with a bar.
inline std::string ElementPixels(const std::vector<CString>& patterns, int narrow, int wide)
{
    std::string pixels;
    for (const CString& pattern : patterns)
        for (int i = 0; i < pattern.GetLength(); ++i)
            pixels += std::string(pattern[i] == u'n' ? narrow : wide, i % 2 == 0 ? 'b' : 's');
    return pixels;
}

enum class Symbology { Code128, Gs1_128, Code39, Code93, Ean13, Interleaved2of5, Codabar };

// A symbol drawn into a new image the way both callers do: construct, Prepare, Encode.
struct DrawnSymbol {
    SymbolStatus status = SymbolStatus::Ready;
    std::unique_ptr<Image> image;
    int32_t width = 0;
    CString text;  // the text after Prepare
};

struct Geometry {
    double narrow = 1.0;
    double ratio = 3.0;
    int32_t x = 0;
    int32_t y = 0;
    double barHeight = 4.0;
    int32_t minWidth = 0;
    int32_t minHeight = 0;
};

inline DrawnSymbol Draw(Symbology symbology, const CString& data, const Geometry& g = {})
{
    DrawnSymbol drawn;
    auto finish = [&](BarcodeSymbol& symbol) {
        drawn.width = symbol.GetSymbolWidth();
        drawn.text = symbol.GetText();
    };
    const uint32_t format = platform::imaging::kFormatPng;
    switch (symbology) {
    case Symbology::Code128:
    case Symbology::Gs1_128: {
        Code128Symbol symbol;
        drawn.status = symbol.Prepare(data, g.narrow, g.barHeight, nullptr, &drawn.image, format, g.x, g.y,
                                      g.minWidth, g.minHeight, symbology == Symbology::Gs1_128, u'\x1D');
        finish(symbol);
        symbol.Encode();
        break;
    }
    case Symbology::Ean13: {
        EanUpcSymbol symbol;
        drawn.status = symbol.Prepare(data, g.narrow, g.barHeight, 0, nullptr, &drawn.image, format, g.x, g.y,
                                      g.minWidth, g.minHeight, -1, g.ratio);
        finish(symbol);
        symbol.EncodeEan13();
        break;
    }
    default: {
        std::unique_ptr<BarcodeSymbol> symbol;
        if (symbology == Symbology::Code39)
            symbol = std::make_unique<Code39Symbol>();
        else if (symbology == Symbology::Code93)
            symbol = std::make_unique<Code93Symbol>();
        else if (symbology == Symbology::Interleaved2of5)
            symbol = std::make_unique<Interleaved2of5Symbol>();
        else
            symbol = std::make_unique<CodabarSymbol>();
        drawn.status = symbol->Prepare(data, g.narrow, g.barHeight, nullptr, &drawn.image, format, g.x, g.y,
                                       g.minWidth, g.minHeight, -1, symbology == Symbology::Code93 ? 3.0 : g.ratio);
        finish(*symbol);
        symbol->Encode();
        break;
    }
    }
    return drawn;
}

}  // namespace symbol_tests
