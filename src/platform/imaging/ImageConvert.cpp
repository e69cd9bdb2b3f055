// The conversions of the imaging kit: grey levels, colour depth up and down (with
// Floyd-Steinberg error diffusion on request), resampling (nearest pixel, bilinear,
// bicubic, area averaging), right-angle turns, mirroring, EXIF orientation and rotation
// by any angle. Geometry works on the picture as seen (rows from the top) and maps to
// the bottom-up rows of the image.
#include "platform/imaging/Image.h"

#include "platform/imaging/Codecs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace platform::imaging {

namespace {

// Luminance as the kit computes it.
inline int GreyOf(int red, int green, int blue) { return (red * 299 + green * 587 + blue * 114) / 1000; }
// The fourth byte plays no part. The weights add up to 1000, so white stays exactly 255, and the
// integer division rounds down: pure red gives 255 * 299 / 1000 = 76.
inline int GreyOf(Color c) { return GreyOf(c.red, c.green, c.blue); }

// The position of a colour here is the index DecreaseBpp stores in the pixels, so reordering the
// table changes the indices of every image reduced to 4 bits with this palette.
std::vector<Color> StandardPalette16() {
    static const uint8_t kColours[16][3] = {
        {0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0},   {0, 0, 128},   {128, 0, 128},
        {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0},   {255, 255, 0},
        {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    std::vector<Color> palette;
    for (const auto& c : kColours) palette.push_back(RgbColor(c[0], c[1], c[2]));
    return palette;
}

// A 6 x 6 x 6 colour cube followed by 40 grey levels.
std::vector<Color> StandardPalette256() {
    std::vector<Color> palette;
    // Blue runs fastest, so a cube colour sits at r * 36 + g * 6 + b. The 216 cube entries and the
    // 40 greys below make exactly 256, the most an index byte can address.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                palette.push_back(RgbColor(static_cast<uint8_t>(r * 51), static_cast<uint8_t>(g * 51), static_cast<uint8_t>(b * 51)));
    for (int i = 0; i < 40; ++i) {
        // Spreads 40 levels over the full range: i = 0 gives 0, i = 1 gives 6 and i = 39 gives
        // 255. Black and white therefore occur twice, at 0 and 216 and at 215 and 255.
        const auto level = static_cast<uint8_t>(i * 255 / 39);
        palette.push_back(RgbColor(level, level, level));
    }
    return palette;
}

// Nearest palette entry of a colour, remembered per 5-bit cell of the colour cube.
class NearestColour {
public:
    // Only a reference to the palette is kept, and answers are cached, so the palette must outlive
    // this object and stay unchanged while it is in use. A cache value of -1 marks a cell not yet
    // looked up.
    explicit NearestColour(const std::vector<Color>& palette) : m_palette(palette) { m_cache.fill(-1); }

    int operator()(int red, int green, int blue) {
        // Joins the top five bits of each channel into a 15-bit cell number. Channels must lie in
        // 0 to 255, or the number leaves the cache: (200, 100, 50) gives 25 * 1024 + 12 * 32 + 6 =
        // 25990.
        const size_t cell = static_cast<size_t>((red >> 3) << 10 | (green >> 3) << 5 | (blue >> 3));
        if (m_cache[cell] >= 0) return m_cache[cell];
        // Distances are measured from the middle of the cell, not from the colour asked for, so
        // the cached answer does not depend on which colour of the cell came first. A red of 200
        // to 207 is treated as 204.
        const int r = (red & ~7) | 4, g = (green & ~7) | 4, b = (blue & ~7) | 4;
        int best = 0;
        long bestDistance = -1;
        for (size_t i = 0; i < m_palette.size(); ++i) {
            const long dr = m_palette[i].red - r, dg = m_palette[i].green - g, db = m_palette[i].blue - b;
            const long distance = dr * dr * 3 + dg * dg * 4 + db * db * 2;
            // The strict comparison keeps the lowest index among equally near entries; the
            // negative start value lets the first entry in. With an empty palette the answer stays
            // 0.
            if (bestDistance < 0 || distance < bestDistance) {
                bestDistance = distance;
                best = static_cast<int>(i);
            }
        }
        m_cache[cell] = static_cast<int16_t>(best);
        return best;
    }

private:
    const std::vector<Color>& m_palette;
    std::array<int16_t, 32768> m_cache;
};

// Rounds before clamping: 254.6 becomes 255 and -3.2 becomes 0. The clamp is needed because
// bicubic sums and carried dithering errors can leave the byte range.
inline uint8_t ClampByte(double value) {
    return static_cast<uint8_t>(std::clamp(static_cast<int>(std::lround(value)), 0, 255));
}

// Catmull-Rom weight of a distance.
double CubicWeight(double t) {
    t = std::fabs(t);
    // The weight is 1 at distance 0 and falls to 0 at 1 and 2, so a sample exactly on a pixel
    // returns that pixel. Halfway between two pixels the four weights are -0.0625, 0.5625, 0.5625
    // and -0.0625, which add up to 1.
    if (t < 1) return 1.5 * t * t * t - 2.5 * t * t + 1;
    if (t < 2) return -0.5 * t * t * t + 2.5 * t * t - 4 * t + 2;
    return 0;
}

// Reads a 24-bit image (with optional alpha) at fractional positions of the picture as
// seen: x from the left, y from the top, pixel centres at whole numbers.
class Sampler {
public:
    // Every overflow method other than kOverflowBackground repeats the edge. The image is held by
    // reference and must have 24 bits per pixel, which is why Resample2 and Rotate2 deepen it
    // before they build a sampler.
    Sampler(const Image& image, int overflow, Color background)
        : m_image(image), m_w(static_cast<long>(image.GetWidth())), m_h(static_cast<long>(image.GetHeight())),
          m_repeat(overflow != kOverflowBackground), m_background(background) {}

    // Red, green, blue and alpha of one pixel; outside: the edge or the background.
    std::array<double, 4> Pixel(long x, long y) const {
        if (x < 0 || y < 0 || x >= m_w || y >= m_h) {
            // Background points carry alpha 0, so in an image with an alpha channel the area
            // outside the picture comes out fully transparent, and interpolation fades towards it
            // at the border.
            if (!m_repeat) return {double(m_background.red), double(m_background.green), double(m_background.blue), 0.0};
            x = std::clamp(x, 0L, m_w - 1);
            y = std::clamp(y, 0L, m_h - 1);
        }
        // Turns the row counted from the top into the bottom-up row of storage. The same pixel
        // number serves both buffers: three bytes per pixel for the colours, one for alpha.
        const size_t at = static_cast<size_t>(m_h - 1 - y) * static_cast<size_t>(m_w) + static_cast<size_t>(x);
        const uint8_t* p = m_image.Pixels().data() + at * 3;
        const double alpha = m_image.AlphaIsValid() ? m_image.Alpha()[at] : 255.0;
        return {double(p[0]), double(p[1]), double(p[2]), alpha};
    }

    std::array<double, 4> Sample(double x, double y, int interpolation) const {
        if (interpolation == kInterpolationNearest) return Pixel(std::lround(x), std::lround(y));
        // Rounding down with floor matters for positions left of or above the first pixel: -0.25
        // gives x0 = -1 and fx = 0.75, while a plain cast would give 0 and a negative fraction.
        const long x0 = static_cast<long>(std::floor(x)), y0 = static_cast<long>(std::floor(y));
        const double fx = x - x0, fy = y - y0;
        std::array<double, 4> sum{};
        // Blends the 2 x 2 pixels around the point by nearness. At x = 2.25 column 2 counts 0.75
        // and column 3 counts 0.25; the row weights multiply these.
        if (interpolation == kInterpolationBilinear) {
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i) {
                    const double weight = (i ? fx : 1 - fx) * (j ? fy : 1 - fy);
                    const auto p = Pixel(x0 + i, y0 + j);
                    for (int c = 0; c < 4; ++c) sum[c] += p[c] * weight;
                }
            return sum;
        }
        // Every other method ends here, so kInterpolationBicubic and kInterpolationBicubic2 give
        // the same result. The 4 x 4 neighbourhood has some negative weights, so sums can fall
        // below 0 or exceed 255, and callers must clamp them.
        for (int j = -1; j <= 2; ++j) {
            const double wy = CubicWeight(j - fy);
            for (int i = -1; i <= 2; ++i) {
                const double weight = wy * CubicWeight(i - fx);
                const auto p = Pixel(x0 + i, y0 + j);
                for (int c = 0; c < 4; ++c) sum[c] += p[c] * weight;
            }
        }
        return sum;
    }

private:
    const Image& m_image;
    long m_w, m_h;
    bool m_repeat;
    Color m_background;
};

}  // namespace

bool Image::IsGrayScale() const {
    if (!IsValid() || m_bpp > 8) return false;
    // Every palette entry counts, whether or not a pixel uses it, so one unused coloured entry is
    // enough for false.
    return std::all_of(m_palette.begin(), m_palette.end(),
                       [](const Color& c) { return c.red == c.green && c.green == c.blue; });
}

bool Image::GrayScale() {
    if (!IsValid()) return false;
    // Only the palette changes here. The pixels hold indices, so they and the transparent index
    // stay valid as they are.
    if (m_bpp <= 8) {
        for (Color& c : m_palette) {
            const auto level = static_cast<uint8_t>(GreyOf(c));
            c = RgbColor(level, level, level);
        }
        return true;
    }
    std::vector<uint8_t> grey(static_cast<size_t>(m_width) * m_height);
    for (size_t i = 0; i < grey.size(); ++i) {
        // The grey buffer is built apart from the image, so if this check throws, the pixels,
        // depth and palette are still the old ones.
        if (i % kPixelsBetweenLooks == 0) ThrowIfRunEnding();
        grey[i] = static_cast<uint8_t>(GreyOf(m_pixels[i * 3], m_pixels[i * 3 + 1], m_pixels[i * 3 + 2]));
    }
    m_pixels = std::move(grey);
    m_bpp = 8;
    m_palette.clear();
    // Entry i is grey level i, which lets the levels computed above serve directly as palette
    // indices.
    for (int i = 0; i < 256; ++i) m_palette.push_back(RgbColor(uint8_t(i), uint8_t(i), uint8_t(i)));
    // In the ramp the index equals the level, so the transparent colour's grey is also its index:
    // (255, 0, 0) becomes index 76.
    if (m_transIndex >= 0) m_transIndex = GreyOf(m_transColor);
    return true;
}

bool Image::IncreaseBpp(uint32_t bitsPerPixel) {
    if (!IsValid() || (bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 24)) return false;
    if (bitsPerPixel <= m_bpp) return true;
    if (bitsPerPixel <= 8) {
        // Palette pixels take one byte each at every depth, so going from 1 to 4 or 8 bits needs
        // only the new number. The palette keeps its present entries.
        m_bpp = bitsPerPixel;
        return true;
    }
    std::vector<uint8_t> rgb(m_pixels.size() * 3);
    for (size_t i = 0; i < m_pixels.size(); ++i) {
        if (i % kPixelsBetweenLooks == 0) ThrowIfRunEnding();
        const Color c = GetPaletteColor(m_pixels[i]);
        rgb[i * 3] = c.red;
        rgb[i * 3 + 1] = c.green;
        rgb[i * 3 + 2] = c.blue;
    }
    // Must run before the palette is cleared, because the colour is looked up there. The index
    // itself stays, since at 24 bits any value of 0 or more marks the image as transparent.
    if (m_transIndex >= 0) m_transColor = GetPaletteColor(m_transIndex);
    m_pixels = std::move(rgb);
    m_palette.clear();
    m_bpp = 24;
    return true;
}

bool Image::DecreaseBpp(uint32_t bitsPerPixel, bool errorDiffusion, const Color* palette, uint32_t colours) {
    if (!IsValid() || (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8)) return false;
    if (bitsPerPixel > m_bpp) return false;
    // At equal depth there is work only when the caller brings a palette; the pixels are then
    // matched to it anew.
    if (bitsPerPixel == m_bpp && palette == nullptr) return true;

    std::vector<Color> target;
    if (palette != nullptr && colours > 0) {
        // Entries beyond what the depth can index are dropped, for example all after the 16th at 4
        // bits. The two-element grey table below also relies on this limit at 1 bit.
        target.assign(palette, palette + std::min<uint32_t>(colours, 1u << bitsPerPixel));
        for (Color& c : target) c.alpha = 0;
    } else if (bitsPerPixel == 1) {
        target = {RgbColor(0, 0, 0), RgbColor(255, 255, 255)};
    } else {
        target = bitsPerPixel == 4 ? StandardPalette16() : StandardPalette256();
    }

    const long w = static_cast<long>(m_width), h = static_cast<long>(m_height);
    std::vector<uint8_t> indices(static_cast<size_t>(w) * static_cast<size_t>(h));
    // The error carried to the next row and along the current one, per channel; rows
    // run from the top of the picture.
    std::vector<double> below((static_cast<size_t>(w) + 2) * 3, 0.0), current((static_cast<size_t>(w) + 2) * 3, 0.0);
    NearestColour nearest(target);
    // At 1 bit the choice is made on luminance alone and the nearest-colour search is not used for
    // the pixels.
    const bool byGrey = bitsPerPixel == 1;
    std::array<int, 2> greyOfTarget{};
    if (byGrey) for (size_t i = 0; i < target.size(); ++i) greyOfTarget[i] = GreyOf(target[i]);

    // Storage is bottom-up, so starting at h - 1 visits the picture from its top row, and the
    // errors move down the picture as seen.
    for (long y = h - 1; y >= 0; --y) {
        ThrowIfRunEnding();
        // What the row above left in below becomes the input of this row, and the used buffer is
        // cleared to collect for the next. Clearing before the swap would throw the carried errors
        // away.
        std::swap(current, below);
        std::fill(below.begin(), below.end(), 0.0);
        for (long x = 0; x < w; ++x) {
            const Color source = GetPixelColor(x, y);
            double wanted[3] = {double(source.red), double(source.green), double(source.blue)};
            // Column x lives in slot x + 1. The spare slot at each end takes the errors sent past
            // the left and right borders, so the writes below need no border test.
            double* carried = &current[static_cast<size_t>(x + 1) * 3];
            int index;
            double error[3];
            if (byGrey) {
                // In grey mode all three channels carry the same error, so the first stands for
                // all.
                const double grey = GreyOf(source) + carried[0];
                // A palette of one entry leaves no choice. Otherwise the threshold lies midway
                // between the two greys: for black and white it is (0 + 255 + 1) / 2 = 128, so 127
                // turns black and 128 white. The two branches below cover either order of the
                // entries.
                if (target.size() < 2) index = 0;
                else if (greyOfTarget[0] <= greyOfTarget[1]) index = grey >= (greyOfTarget[0] + greyOfTarget[1] + 1) / 2.0 ? 1 : 0;
                else index = grey >= (greyOfTarget[0] + greyOfTarget[1] + 1) / 2.0 ? 0 : 1;
                error[0] = error[1] = error[2] = grey - greyOfTarget[static_cast<size_t>(index)];
            } else {
                for (int c = 0; c < 3; ++c) wanted[c] += carried[c];
                // The search needs values in byte range, but the error is taken from the unclamped
                // sum, so nothing is lost: a wanted 270 matched to 255 passes on 15.
                index = nearest(ClampByte(wanted[0]), ClampByte(wanted[1]), ClampByte(wanted[2]));
                const Color chosen = target[static_cast<size_t>(index)];
                error[0] = wanted[0] - chosen.red;
                error[1] = wanted[1] - chosen.green;
                error[2] = wanted[2] - chosen.blue;
            }
            indices[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = static_cast<uint8_t>(index);
            // Without diffusion both buffers stay zero, so each pixel is matched on its own colour
            // alone.
            if (!errorDiffusion) continue;
            // The error is limited to one full channel range because a palette that cannot reach
            // the picture's colours would otherwise let it grow from pixel to pixel.
            for (int c = 0; c < 3; ++c) {
                // Floyd-Steinberg: 7/16 right, 3/16 below left, 5/16 below, 1/16 below right.
                const double e = std::clamp(error[c], -255.0, 255.0);
                // Slots are shifted by one, so x + 2 is the right-hand neighbour and x in the next
                // row is below left. An error of -128 is split into -56, -24, -40 and -8, which
                // again add up to -128.
                current[static_cast<size_t>(x + 2) * 3 + c] += e * 7 / 16;
                below[static_cast<size_t>(x) * 3 + c] += e * 3 / 16;
                below[static_cast<size_t>(x + 1) * 3 + c] += e * 5 / 16;
                below[static_cast<size_t>(x + 2) * 3 + c] += e * 1 / 16;
            }
        }
    }

    // Has to be read while the old depth and palette are in place, since below 24 bits the
    // transparent colour comes from the palette.
    const Color transColor = GetTransColor();
    const bool transparent = IsTransparent();
    m_pixels = std::move(indices);
    m_palette = target;
    m_bpp = bitsPerPixel;
    if (transparent) {
        // The old index means nothing in the new palette, so the transparent colour is matched to
        // its nearest new entry.
        NearestColour lookup(m_palette);
        m_transIndex = lookup(transColor.red, transColor.green, transColor.blue);
    }
    return true;
}

namespace {

// Rebuilds the pixels (and alpha) of an image of the same depth from a mapping of each
// new pixel, as seen, to a source pixel, as seen.
void RemapPixels(Image& image, uint32_t newWidth, uint32_t newHeight,
                 const std::function<std::pair<long, long>(long, long)>& sourceOf) {
    // Palette images are moved as bare index bytes, which is how depth and palette survive every
    // remapping. The image's width and height are not touched here: a caller that changes the
    // shape must set them afterwards, and not before, since the old size locates the source
    // pixels.
    const size_t bytes = image.GetBpp() == 24 ? 3 : 1;
    const long w = static_cast<long>(image.GetWidth()), h = static_cast<long>(image.GetHeight());
    std::vector<uint8_t> pixels(static_cast<size_t>(newWidth) * newHeight * bytes);
    std::vector<uint8_t> alpha(image.AlphaIsValid() ? static_cast<size_t>(newWidth) * newHeight : 0);
    for (long row = 0; row < static_cast<long>(newHeight); ++row) {
        ThrowIfRunEnding();
        for (long col = 0; col < static_cast<long>(newWidth); ++col) {
            // The mapping must return a position inside the source; it is not checked before the
            // copy.
            const auto [sc, sr] = sourceOf(col, row);
            const size_t from = static_cast<size_t>(h - 1 - sr) * static_cast<size_t>(w) + static_cast<size_t>(sc);
            const size_t to = static_cast<size_t>(static_cast<long>(newHeight) - 1 - row) * newWidth + static_cast<size_t>(col);
            std::copy_n(image.Pixels().begin() + static_cast<long>(from * bytes), bytes, pixels.begin() + static_cast<long>(to * bytes));
            if (!alpha.empty()) alpha[to] = image.Alpha()[from];
        }
    }
    // Replaced only after the loop, because each step still reads the old pixels, and often ones
    // whose own place has already been filled in the new buffer.
    image.Pixels() = std::move(pixels);
    image.Alpha() = std::move(alpha);
}

}  // namespace

bool Image::RotateRight() {
    if (!IsValid()) return false;
    const long h = static_cast<long>(m_height);
    // The left column, read upwards, becomes the top row. In a picture 3 wide and 2 high, the new
    // top left pixel (0, 0) comes from (0, 1), the old bottom left.
    RemapPixels(*this, m_height, m_width, [h](long col, long row) { return std::pair{row, h - 1 - col}; });
    std::swap(m_width, m_height);
    return true;
}

bool Image::RotateLeft() {
    if (!IsValid()) return false;
    const long w = static_cast<long>(m_width);
    // The right column, read downwards, becomes the top row: with a width of 3, the new (0, 0)
    // comes from (2, 0), the old top right.
    RemapPixels(*this, m_height, m_width, [w](long col, long row) { return std::pair{w - 1 - row, col}; });
    std::swap(m_width, m_height);
    return true;
}

bool Image::Rotate180() {
    if (!IsValid()) return false;
    const long w = static_cast<long>(m_width), h = static_cast<long>(m_height);
    RemapPixels(*this, m_width, m_height, [w, h](long col, long row) { return std::pair{w - 1 - col, h - 1 - row}; });
    return true;
}

bool Image::Mirror() {
    if (!IsValid()) return false;
    const long w = static_cast<long>(m_width);
    RemapPixels(*this, m_width, m_height, [w](long col, long row) { return std::pair{w - 1 - col, row}; });
    return true;
}

bool Image::Flip() {
    if (!IsValid()) return false;
    const long h = static_cast<long>(m_height);
    RemapPixels(*this, m_width, m_height, [h](long col, long row) { return std::pair{col, h - 1 - row}; });
    return true;
}

bool Image::RotateExif(int orientation) {
    if (!IsValid()) return false;
    if (orientation == 0) orientation = m_exifOrientation;
    const long w = static_cast<long>(m_width), h = static_cast<long>(m_height);
    switch (orientation) {
        case 2: Mirror(); break;
        case 3: Rotate180(); break;
        case 4: Flip(); break;
        case 5:  // transposed
            // Exchanges columns and rows, so the top left pixel stays where it is and width and
            // height change places.
            RemapPixels(*this, m_height, m_width, [](long col, long row) { return std::pair{row, col}; });
            std::swap(m_width, m_height);
            break;
        case 6: RotateRight(); break;
        case 7:  // transposed the other way
            // Mirrors about the other diagonal: the new top left pixel comes from the old bottom
            // right.
            RemapPixels(*this, m_height, m_width, [w, h](long col, long row) { return std::pair{w - 1 - row, h - 1 - col}; });
            std::swap(m_width, m_height);
            break;
        case 8: RotateLeft(); break;
        default: break;
    }
    // Marks the picture as upright, so a second call without an argument turns nothing. An image
    // that had no orientation keeps 0, even when the caller passed one.
    if (m_exifOrientation != 0) m_exifOrientation = 1;
    return true;
}

bool Image::Resample(long newWidth, long newHeight, int mode) {
    // The tests for values below 1 come first because a negative size would turn into a huge
    // number in the unsigned conversion.
    if (!IsValid() || newWidth < 1 || newHeight < 1 || !detail::AcceptableSize(uint64_t(newWidth), uint64_t(newHeight)))
        return false;
    if (mode == kResampleNearest) {
        const long w = static_cast<long>(m_width), h = static_cast<long>(m_height);
        RemapPixels(*this, static_cast<uint32_t>(newWidth), static_cast<uint32_t>(newHeight),
                    [=](long col, long row) {
                        // Takes the source pixel under the centre of the new one. From 4 columns
                        // to 2, columns 0 and 1 read 1 and 3; from 2 to 4, the columns read 0, 0,
                        // 1, 1. The result is always below w, as RemapPixels requires, and the
                        // 64-bit product cannot overflow at these sizes.
                        return std::pair{static_cast<long>((2 * static_cast<int64_t>(col) + 1) * w / (2 * newWidth)),
                                         static_cast<long>((2 * static_cast<int64_t>(row) + 1) * h / (2 * newHeight))};
                    });
        m_width = static_cast<uint32_t>(newWidth);
        m_height = static_cast<uint32_t>(newHeight);
        return true;
    }
    // Averaging is switched off, so these modes interpolate around single points even when
    // shrinking. Any mode other than nearest and bicubic is treated as bilinear.
    return Resample2(newWidth, newHeight, mode == kResampleBicubic ? kInterpolationBicubic : kInterpolationBilinear,
                     kOverflowRepeat, true);
}

bool Image::Resample2(long newWidth, long newHeight, int interpolation, int overflow, bool disableAveraging) {
    if (!IsValid() || newWidth < 1 || newHeight < 1 || !detail::AcceptableSize(uint64_t(newWidth), uint64_t(newHeight)))
        return false;
    // Fetched before IncreaseBpp drops the palette this colour may come from.
    const Color background = GetTransColor();
    if (m_bpp < 24) IncreaseBpp(24);
    const long w = static_cast<long>(m_width), h = static_cast<long>(m_height);
    const bool hasAlpha = AlphaIsValid();
    Image result(static_cast<uint32_t>(newWidth), static_cast<uint32_t>(newHeight), 24, m_type);
    if (hasAlpha) result.AlphaCreate();
    const Sampler sampler(*this, overflow, background);
    const double scaleX = double(w) / double(newWidth), scaleY = double(h) / double(newHeight);
    // Averaging needs both directions to shrink; a picture made narrower but taller is
    // interpolated instead.
    const bool average = !disableAveraging && scaleX > 1 && scaleY > 1;
    for (long row = 0; row < newHeight; ++row) {
        ThrowIfRunEnding();
        for (long col = 0; col < newWidth; ++col) {
            std::array<double, 4> value{};
            if (average) {
                // Each target pixel is the mean of the source area it covers.
                const double x0 = col * scaleX, x1 = x0 + scaleX, y0 = row * scaleY, y1 = y0 + scaleY;
                double total = 0;
                // Source rows covered only in part count by the covered share. Shrinking 5 to 2
                // gives a scale of 2.5: the first target takes 0 and 1 whole and half of 2, the
                // second the other half of 2 and all of 3 and 4. The limit h guards against
                // rounding that pushes the edge past the last row.
                for (long sy = static_cast<long>(y0); sy < std::min<double>(std::ceil(y1), h); ++sy) {
                    const double wy = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
                    for (long sx = static_cast<long>(x0); sx < std::min<double>(std::ceil(x1), w); ++sx) {
                        const double weight = wy * (std::min<double>(sx + 1, x1) - std::max<double>(sx, x0));
                        const auto p = sampler.Pixel(sx, sy);
                        for (int c = 0; c < 4; ++c) value[c] += p[c] * weight;
                        total += weight;
                    }
                }
                if (total > 0) for (double& v : value) v /= total;
            } else {
                // Maps pixel centre to pixel centre. Doubling 2 columns to 4 puts the first at 0.5
                // * 0.5 - 0.5 = -0.25, just outside the source, where the overflow method decides.
                value = sampler.Sample((col + 0.5) * scaleX - 0.5, (row + 0.5) * scaleY - 0.5, interpolation);
            }
            const long y = newHeight - 1 - row;
            result.SetPixelColor(col, y, RgbColor(ClampByte(value[0]), ClampByte(value[1]), ClampByte(value[2])));
            if (hasAlpha) result.AlphaSet(col, y, ClampByte(value[3]));
        }
    }
    // Only pixels, alpha and size are taken over, so the transparency, EXIF orientation and JPEG
    // quality of this image remain.
    m_pixels = std::move(result.m_pixels);
    m_alpha = std::move(result.m_alpha);
    m_width = result.m_width;
    m_height = result.m_height;
    return true;
}

bool Image::Rotate(float angle) {
    if (!IsValid()) return false;
    const double turns = angle / 90.0;
    // Infinite or undefined angles fail this comparison and reach Rotate2, which refuses them.
    if (std::fabs(turns - std::round(turns)) < 1e-9) {
        // The remainder of a negative number is negative in C++, hence the added 4: -90 degrees
        // gives -1, then 3, a left turn; 450 gives 5, then 1, a right turn.
        switch (((static_cast<long>(std::lround(turns)) % 4) + 4) % 4) {
            case 1: return RotateRight();
            case 2: return Rotate180();
            case 3: return RotateLeft();
            default: return true;
        }
    }
    return Rotate2(angle, kInterpolationBilinear, kOverflowBackground, false);
}

bool Image::Rotate2(float angle, int interpolation, int overflow, bool keepSize) {
    if (!IsValid() || !std::isfinite(angle)) return false;
    const double radians = static_cast<double>(angle) * M_PI / 180.0;
    const double cosine = std::cos(radians), sine = std::sin(radians);
    const double w = m_width, h = m_height;
    long newWidth = static_cast<long>(m_width), newHeight = static_cast<long>(m_height);
    if (!keepSize) {
        // Size of the upright box around the turned picture: 100 x 50 at 30 degrees needs 86.6 +
        // 25 = 112 columns and 50 + 43.3 = 93 rows.
        newWidth = static_cast<long>(std::lround(std::fabs(w * cosine) + std::fabs(h * sine)));
        newHeight = static_cast<long>(std::lround(std::fabs(w * sine) + std::fabs(h * cosine)));
        newWidth = std::max(newWidth, 1L);
        newHeight = std::max(newHeight, 1L);
    }
    // Checked on the grown canvas, which can exceed the limits when the source does not, and
    // before the depth changes, so a refused image is left as it was.
    if (!detail::AcceptableSize(uint64_t(newWidth), uint64_t(newHeight))) return false;
    const Color background = GetTransColor();
    if (m_bpp < 24) IncreaseBpp(24);
    const bool hasAlpha = AlphaIsValid();
    Image result(static_cast<uint32_t>(newWidth), static_cast<uint32_t>(newHeight), 24, m_type);
    if (hasAlpha) result.AlphaCreate();
    const Sampler sampler(*this, overflow, background);
    // Each new pixel, seen from the new centre, is turned back (counter-clockwise on
    // the screen) onto the old picture.
    for (long row = 0; row < newHeight; ++row) {
        ThrowIfRunEnding();
        for (long col = 0; col < newWidth; ++col) {
            const double u = col + 0.5 - newWidth / 2.0, v = row + 0.5 - newHeight / 2.0;
            // With 90 degrees and a 3 x 2 picture, the new pixel (0, 0) has u = -0.5 and v = -1,
            // which gives x = 0 and y = 1, the same source pixel RotateRight picks.
            const double x = u * cosine + v * sine + w / 2.0 - 0.5;
            const double y = -u * sine + v * cosine + h / 2.0 - 0.5;
            const auto value = sampler.Sample(x, y, interpolation);
            const long at = newHeight - 1 - row;
            result.SetPixelColor(col, at, RgbColor(ClampByte(value[0]), ClampByte(value[1]), ClampByte(value[2])));
            if (hasAlpha) result.AlphaSet(col, at, ClampByte(value[3]));
        }
    }
    m_pixels = std::move(result.m_pixels);
    m_alpha = std::move(result.m_alpha);
    m_width = result.m_width;
    m_height = result.m_height;
    return true;
}

}  // namespace platform::imaging
