// Test-only readers of the printers' bit-image commands, written from the commands'
// definitions: ESC * 24-dot bands, GS v 0 blocks, ESC X3/X2 blocks, ESC i raster lines,
// ESC v blocks, ZPL ^GFB fields and CPCL CG commands, each decoded to a dot picture, plus
// PBM reading and writing and PPM reading to compare with netpbm's pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace raster_testing {

// A picture of dots, row 0 at the top; true prints a dot (black in PBM).
struct DotImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> dots;

    DotImage() = default;
    DotImage(int w, int h) : width(w), height(h), dots(static_cast<size_t>(w) * h) {}
    bool At(int x, int y) const { return dots[static_cast<size_t>(y) * width + x] != 0; }
    void Set(int x, int y, bool dot) { dots[static_cast<size_t>(y) * width + x] = dot ? 1 : 0; }
    // Rows in reverse order.
    DotImage Flipped() const;
    // The first `w` columns.
    DotImage Cropped(int w) const;
    // Number of dots in the columns from `x` on.
    int DotsFrom(int x) const;
    bool operator==(const DotImage&) const = default;
};

// What a decoder found besides the picture; `error` is empty when the stream was whole.
struct Decoded {
    DotImage image;
    std::string error;
    size_t consumed = 0;         // bytes read from the stream
    std::vector<int> blockRows;  // rows per block, band or line group as the stream gave them
};

DotImage ReadPbm(const std::string& bytes);
// A P6 picture (such as pcxtoppm's output) as dots: black pixels print.
DotImage ReadPpm(const std::string& bytes);
std::string WritePbm(const DotImage& image);

// ESC $ nL nH, ESC * 33 nL nH d1..d3n, ESC J n, repeated: bands stacked top first.
Decoded DecodeEscBands(const std::string& stream);
// GS v 0 m xL xH yL yH d1..dk blocks stacked, then CR.
Decoded DecodeGsRaster(const std::string& stream);
// ESC X 3 r n, n compressed rows (80+k: k literal bytes; C0+k: one byte k times),
// ESC X 2 n, repeated, then CR.
Decoded DecodeEscX(const std::string& stream);
// ESC i z (13 bytes), ESC i d (5 bytes), M 02, then g 00 n and n PackBits bytes per line.
// `announced` receives the line count of ESC i z.
Decoded DecodeEscILines(const std::string& stream, int rowBytes, uint32_t& announced);
// ESC v n r and the PackBits stream (00..7F: k+1 literal bytes; 80..FF: 257-h copies)
// of n rows of r bytes, repeated.
Decoded DecodeEscV(const std::string& stream);
// ^GFB,a,b,c, then a binary bytes in rows of c bytes (after any text before ^GFB).
Decoded DecodeZplGraphic(const std::string& stream);
// CG w h x y then w x h bytes (after any text before CG).
Decoded DecodeCpclGraphic(const std::string& stream);

}  // namespace raster_testing
