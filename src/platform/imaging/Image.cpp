// The image object of the imaging kit: creation, pixels, palette, transparency, alpha,
// line drawing, and loading and saving through the codecs of each format. The
// conversions (depth, grey, resampling, rotation) are in ImageConvert.cpp.
#include "platform/imaging/Image.h"

#include "platform/FileSystem.h"
#include "platform/WholeFile.h"
#include "platform/imaging/Codecs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace platform::imaging {

namespace {

// Files larger than this are not read into memory.
constexpr long kMaxFileSize = 256L * 1024 * 1024;

// An even grey ramp from black to white. For 4 bits there are 16 entries and the level is i * 255
// / 15, so entry 5 is 85; for 1 bit the entries are 0 and 255. The depth must be at least 1, as 0
// would divide by zero; Create calls this for 1, 4 and 8.
std::vector<Color> DefaultPalette(uint32_t bitsPerPixel) {
    const int count = 1 << bitsPerPixel;
    std::vector<Color> palette(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const auto level = static_cast<uint8_t>(i * 255 / (count - 1));
        palette[static_cast<size_t>(i)] = RgbColor(level, level, level);
    }
    return palette;
}

// The whole of a file of at most kMaxFileSize bytes; the reason when it cannot be read.
const char* ReadFileBytes(const CString& path, std::vector<uint8_t>& data) {
    data.clear();
    FILE* file = platform::OpenFile(path, u"rb");
    if (file == nullptr) return "Unable to open the file";
    bool readOk = std::fseek(file, 0, SEEK_END) == 0;
    const long size = readOk ? std::ftell(file) : -1;
    // An empty file, one over the limit and a failed ftell (-1) all end here, before any memory is
    // taken.
    readOk = readOk && size > 0 && size <= kMaxFileSize && std::fseek(file, 0, SEEK_SET) == 0;
    if (readOk) {
        data.resize(static_cast<size_t>(size));
        // A file that became shorter since its size was taken gives a short count and is refused
        // as a whole.
        readOk = std::fread(data.data(), 1, data.size(), file) == data.size();
    }
    std::fclose(file);
    if (!readOk) {
        data.clear();
        return "Unable to read the file";
    }
    return nullptr;
}

}  // namespace

// The result of Create is lost here: a refused size or depth leaves an empty image, which the
// caller has to check for.
Image::Image(uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t type) {
    Create(width, height, bitsPerPixel, type);
}

// Starts with Destroy, so after a failure the image is empty and does not hold its former picture.
// On success the pixels are all 0: index 0 for palette images, black for 24 bits.
bool Image::Create(uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t type) {
    Destroy();
    if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 24) {
        // differs: system-failure-texts
        Fail("Invalid bit count");
        return false;
    }
    if (!detail::AcceptableSize(width, height)) {
        Fail("Invalid image size");
        return false;
    }
    // Palette images take a whole byte per pixel at 1 and 4 bits too; packing is left to the
    // codecs. A 10 x 10 image takes 100 bytes at any palette depth and 300 at 24 bits.
    const size_t bytesPerPixel = bitsPerPixel == 24 ? 3 : 1;
    m_pixels.assign(static_cast<size_t>(width) * height * bytesPerPixel, 0);
    if (bitsPerPixel <= 8) m_palette = DefaultPalette(bitsPerPixel);
    // Set only after the allocations, so if one of them throws the size still reads 0, as Destroy
    // left it.
    m_width = width;
    m_height = height;
    m_bpp = bitsPerPixel;
    m_type = type;
    m_lastError.clear();
    return true;
}

// Gives back the memory of the pixels and the alpha channel by shrinking the vectors, as clear
// alone keeps their capacity. m_type and m_lastError are not touched; Create and Decode set them
// where they need to.
void Image::Destroy() {
    m_width = m_height = m_bpp = 0;
    m_pixels.clear();
    m_pixels.shrink_to_fit();
    m_alpha.clear();
    m_alpha.shrink_to_fit();
    m_palette.clear();
    m_transIndex = -1;
    m_transColor = Color{};
    m_exifOrientation = 0;
}

// Tells the format by the first bytes alone, each test checking the size before it reads. The
// first byte differs between the five formats, so at most one test can match and their order does
// not matter.
uint32_t RecogniseFormat(const uint8_t* data, size_t size) {
    if (data == nullptr) return kFormatUnknown;
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') return kFormatBmp;
    if (size >= 4 && std::memcmp(data, "GIF8", 4) == 0) return kFormatGif;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return kFormatJpeg;
    if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0) return kFormatPng;
    if (size >= 3 && data[0] == 0x0A && data[1] <= 5 && data[2] == 1) return kFormatPcx;
    return kFormatUnknown;
}

bool Image::Decode(const uint8_t* data, size_t size, uint32_t format) {
    Destroy();
    m_lastError.clear();
    if (data == nullptr || size == 0) {
        // differs: system-failure-texts
        Fail("No image data");
        return false;
    }
    // A format the caller names is used without this look at the data.
    if (format == kFormatUnknown) format = RecogniseFormat(data, size);
    bool ok = false;
    // The codecs get m_lastError as their error string while they also call Create on this image,
    // which clears it. A codec's reason therefore has to be set after its call to Create, as the
    // BMP and GIF decoders do. Only bad_alloc is caught here; any other exception, such as one
    // unwinding the command, passes through.
    try {
        switch (format) {
            case kFormatBmp: ok = detail::DecodeBmp(data, size, *this, m_lastError); break;
            case kFormatGif: ok = detail::DecodeGif(data, size, *this, m_lastError); break;
            case kFormatJpeg: ok = detail::DecodeJpeg(data, size, *this, m_lastError); break;
            case kFormatPng: ok = detail::DecodePng(data, size, *this, m_lastError); break;
            case kFormatPcx: ok = detail::DecodePcx(data, size, *this, m_lastError); break;
            default: m_lastError = "Unknown image format"; break;
        }
    } catch (const std::bad_alloc&) {
        // A large picture that does not fit in memory is a file we cannot load.
        ok = false;
        m_lastError = "Out of memory";
    }
    // A codec can fail after Create, for example when a GIF ends in its third row. Destroying the
    // image here means a failed decode leaves no partial picture, only a reason, which is never
    // empty.
    if (!ok || !IsValid()) {
        const std::string reason = m_lastError.empty() ? "Invalid image data" : m_lastError;
        Destroy();
        m_lastError = reason;
        return false;
    }
    m_type = format;
    // Has to come after the codec, since Create goes through Destroy and sets the orientation back
    // to 0.
    if (format == kFormatJpeg) m_exifOrientation = detail::ReadExifOrientation(data, size);
    m_lastError.clear();
    return true;
}

// The old picture is dropped before the file is read, so the image is empty after a file that
// cannot be opened as well.
bool Image::Load(const CString& path, uint32_t format) {
    Destroy();
    std::vector<uint8_t> data;
    if (const char* failure = ReadFileBytes(path, data)) {
        Fail(failure);
        return false;
    }
    return Decode(data.data(), data.size(), format);
}

// Gives the file's bytes only when it can be read, its markers run to the end of the image and it
// decodes. The checks run from cheap to costly and stop at the first failure. The decoded image is
// thrown away, and bytes is empty whenever the result is false.
bool ReadWholeJpegFile(const CString& path, std::vector<uint8_t>& bytes) {
    Image image;
    const bool whole = ReadFileBytes(path, bytes) == nullptr && detail::JpegReachesItsEnd(bytes.data(), bytes.size()) &&
                       image.Decode(bytes.data(), bytes.size(), kFormatJpeg);
    if (!whole) bytes.clear();
    return whole;
}

// Sets m_lastError although it is const, so one image must not be encoded on two threads at once.
// After a failure out may hold the beginning of a file, and only the result tells whether it is
// usable.
bool Image::Encode(std::vector<uint8_t>& out, uint32_t format) const {
    out.clear();
    m_lastError.clear();
    if (!IsValid()) {
        // differs: system-failure-texts
        Fail("Invalid image");
        return false;
    }
    bool ok = false;
    try {
        switch (format) {
            case kFormatBmp: ok = detail::EncodeBmp(*this, out, m_lastError); break;
            case kFormatGif: ok = detail::EncodeGif(*this, out, m_lastError); break;
            case kFormatJpeg: ok = detail::EncodeJpeg(*this, out, m_lastError); break;
            case kFormatPng: ok = detail::EncodePng(*this, out, m_lastError); break;
            case kFormatPcx: ok = detail::EncodePcx(*this, out, m_lastError); break;
            default: m_lastError = "Unsupported output format"; break;
        }
    } catch (const std::bad_alloc&) {
        ok = false;
        m_lastError = "Out of memory";
    }
    if (!ok && m_lastError.empty()) m_lastError = "Encoding failed";
    return ok;
}

bool Image::Save(const CString& path, uint32_t format) const {
    std::vector<uint8_t> data;
    // The whole file is encoded in memory first, so a picture that cannot be encoded never touches
    // the disk.
    if (!Encode(data, format)) return false;
    // The file it replaces stays as it was until the new picture is whole.
    platform::WholeFile file;
    if (!file.Create(path)) {
        // differs: system-failure-texts
        Fail("Unable to create the file");
        return false;
    }
    const bool written = std::fwrite(data.data(), 1, data.size(), file.Stream()) == data.size();
    // Commit is reached only when every byte was accepted, so a short write does not replace the
    // old file.
    if (!written || !file.Commit()) {
        Fail("Unable to write the file");
        return false;
    }
    return true;
}

// Outside the image this gives the transparent colour, or a default Color when there is none. A
// palette image without an alpha channel gives alpha 0 here, while AlphaGet answers 255 for the
// same pixel.
Color Image::GetPixelColor(long x, long y) const {
    if (!Inside(x, y)) return IsTransparent() ? GetTransColor() : Color{};
    const size_t offset = Offset(x, y);
    Color color;
    if (m_bpp == 24) {
        color = RgbColor(m_pixels[offset * 3], m_pixels[offset * 3 + 1], m_pixels[offset * 3 + 2]);
    } else {
        color = GetPaletteColor(m_pixels[offset]);
        color.alpha = 0;
    }
    if (!m_alpha.empty()) color.alpha = m_alpha[offset];
    return color;
}

// The alpha of the colour is ignored; AlphaSet changes that. On a palette image each call searches
// the whole palette, which DrawLine pays for at every point.
void Image::SetPixelColor(long x, long y, Color color) {
    if (!Inside(x, y)) return;
    const size_t offset = Offset(x, y);
    if (m_bpp == 24) {
        m_pixels[offset * 3] = color.red;
        m_pixels[offset * 3 + 1] = color.green;
        m_pixels[offset * 3 + 2] = color.blue;
    } else {
        // The nearest palette entry stands for the colour.
        int best = 0;
        // -1 stands for no entry looked at yet. On the default 4-bit greys, level 100 is 675 away
        // from entry 5 (85) and 12 from entry 6 (102), so 6 is stored. Between equal distances the
        // lower index wins.
        long bestDistance = -1;
        for (size_t i = 0; i < m_palette.size(); ++i) {
            const long dr = long(m_palette[i].red) - color.red;
            const long dg = long(m_palette[i].green) - color.green;
            const long db = long(m_palette[i].blue) - color.blue;
            const long distance = dr * dr + dg * dg + db * db;
            if (bestDistance < 0 || distance < bestDistance) {
                bestDistance = distance;
                best = static_cast<int>(i);
            }
        }
        m_pixels[offset] = static_cast<uint8_t>(best);
    }
}

// Returns 0 for a 24-bit image or a point outside, which the caller cannot tell from a real index
// 0.
uint8_t Image::GetPixelIndex(long x, long y) const {
    if (m_bpp > 8 || !Inside(x, y)) return 0;
    return m_pixels[Offset(x, y)];
}

// An index without a palette entry is ignored, so the stored pixels stay within the palette. Code
// that writes through Pixels(), as the codecs do, has to keep that rule itself.
void Image::SetPixelIndex(long x, long y, uint8_t index) {
    if (m_bpp > 8 || !Inside(x, y) || index >= m_palette.size()) return;
    m_pixels[Offset(x, y)] = index;
}

// Takes both x values first and then both y values. Both ends are drawn, and equal ends give a
// single point.
void Image::DrawLine(long x1, long x2, long y1, long y2, Color color) {
    if (!IsValid()) return;
    // Bresenham over the whole line; points outside the image are skipped. The line is
    // at most as long as the larger distance, clamped so a far-off end costs nothing.
    const long limit = 4L * kMaxSide;
    x1 = std::clamp(x1, -limit, limit);
    x2 = std::clamp(x2, -limit, limit);
    y1 = std::clamp(y1, -limit, limit);
    y2 = std::clamp(y2, -limit, limit);
    const long dx = std::labs(x2 - x1), sx = x1 < x2 ? 1 : -1;
    // dy is kept negative, so error is the sum of both distances with opposite signs. From (0, 0)
    // to (3, 1), dx is 3, dy is -1 and error starts at 2; the points drawn are (0, 0), (1, 0), (2,
    // 1) and (3, 1).
    const long dy = -std::labs(y2 - y1), sy = y1 < y2 ? 1 : -1;
    long error = dx + dy;
    long x = x1, y = y1;
    for (;;) {
        SetPixelColor(x, y, color);
        if (x == x2 && y == y2) break;
        // Taken once for both tests, as the first one changes error. When both hold, the step is
        // diagonal.
        const long twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x += sx;
        }
        if (twice <= dx) {
            error += dx;
            y += sy;
        }
    }
}

Color Image::GetPaletteColor(int index) const {
    // The BMP and GIF encoders rely on this when they fill a table of 2, 16 or 256 entries from a
    // shorter palette.
    if (index < 0 || static_cast<size_t>(index) >= m_palette.size()) return Color{};
    return m_palette[static_cast<size_t>(index)];
}

void Image::SetPaletteColor(int index, Color color) {
    if (index < 0 || static_cast<size_t>(index) >= m_palette.size()) return;
    color.alpha = 0;
    m_palette[static_cast<size_t>(index)] = color;
}

// Does nothing on a 24-bit image. Colours beyond what the depth can address are cut off, and an
// empty list still gives one entry, so that entry 0 exists for the fallback below. A 4-bit image
// given 5 colours keeps indices 0 to 4 and turns 5 to 15 into 0.
void Image::SetPalette(const std::vector<Color>& palette) {
    if (m_bpp > 8) return;
    const size_t limit = size_t{1} << m_bpp;
    m_palette.assign(palette.begin(), palette.begin() + static_cast<long>(std::min(limit, palette.size())));
    for (Color& color : m_palette) color.alpha = 0;
    if (m_palette.empty()) m_palette.push_back(Color{});
    // Indices past the end of a shorter palette fall back to entry 0.
    for (uint8_t& index : m_pixels)
        if (index >= m_palette.size()) index = 0;
}

// A transparent index goes before the colour set with SetTransColor; on a palette image that has
// one, the set colour is stored but not returned here.
Color Image::GetTransColor() const {
    if (m_bpp <= 8 && m_transIndex >= 0) return GetPaletteColor(m_transIndex);
    return m_transColor;
}

void Image::SetTransColor(Color color) {
    color.alpha = 0;
    m_transColor = color;
}

// Without an alpha channel, and outside the image, a pixel counts as opaque.
uint8_t Image::AlphaGet(long x, long y) const {
    if (m_alpha.empty() || !Inside(x, y)) return 255;
    return m_alpha[Offset(x, y)];
}

void Image::AlphaSet(long x, long y, uint8_t alpha) {
    if (m_alpha.empty() || !Inside(x, y)) return;
    m_alpha[Offset(x, y)] = alpha;
}

// Starts the channel fully opaque, one byte per pixel in the order of the pixels. A channel that
// exists is kept as it is, so calling this again loses nothing.
void Image::AlphaCreate() {
    if (IsValid() && m_alpha.empty()) m_alpha.assign(static_cast<size_t>(m_width) * m_height, 255);
}

// Blends each pixel over the background by its alpha, then drops the channel. The result has 24
// bits whatever the depth was before.
void Image::AlphaStrip() {
    if (m_alpha.empty()) return;
    // The colour set with SetTransColor, not the palette entry of a transparent index
    // that the depth increase would put in its place.
    const Color background = m_transColor;
    if (m_bpp < 24) IncreaseBpp(24);
    const size_t count = static_cast<size_t>(m_width) * m_height;
    for (size_t i = 0; i < count; ++i) {
        if (i % kPixelsBetweenLooks == 0) ThrowIfRunEnding();
        const unsigned a = m_alpha[i];
        uint8_t* p = &m_pixels[i * 3];
        // Adding 127 rounds to the nearest value. For 200 over 0 at alpha 128 this is (25600 +
        // 127) / 255 = 100; alpha 255 keeps the pixel and alpha 0 gives the background.
        p[0] = static_cast<uint8_t>((p[0] * a + background.red * (255 - a) + 127) / 255);
        p[1] = static_cast<uint8_t>((p[1] * a + background.green * (255 - a) + 127) / 255);
        p[2] = static_cast<uint8_t>((p[2] * a + background.blue * (255 - a) + 127) / 255);
    }
    m_alpha.clear();
}

// Builds only what stands before the pixel rows; the caller adds those, bottom row first and each
// padded to a multiple of 4 bytes.
std::vector<uint8_t> BitmapFileHeader(uint32_t width, uint32_t height, bool blackAndWhite) {
    using detail::PutU16;
    using detail::PutU32;
    const uint32_t bits = blackAndWhite ? 1 : 24;
    // Rows are rounded up to 32 bits: a width of 10 gives 32 bytes at 24 bits and 4 bytes at 1
    // bit.
    const uint32_t stride = ((bits * width + 31) / 32) * 4;
    // The 14-byte file header and the 40-byte info header make 54; the two palette entries of 4
    // bytes each bring the black-and-white form to 62.
    const uint32_t offset = blackAndWhite ? 62 : 54;
    std::vector<uint8_t> out;
    out.reserve(offset);
    out.push_back('B');
    out.push_back('M');
    // The file size is filled in for black and white only, 82 for 10 x 5 pixels (4 * 5 + 62); the
    // 24-bit form carries 0 in this field.
    PutU32(out, blackAndWhite ? stride * height + 62 : 0);
    PutU16(out, 0);
    PutU16(out, 0);
    PutU32(out, offset);
    PutU32(out, 40);
    PutU32(out, width);
    PutU32(out, height);
    PutU16(out, 1);
    PutU16(out, bits);
    for (int i = 0; i < 6; ++i) PutU32(out, 0);  // compression, image size, resolutions, colours
    if (blackAndWhite) {
        // Entry 0 is black and entry 1 white, so a set bit in the rows is a white pixel.
        PutU32(out, 0x00000000);
        PutU32(out, 0x00FFFFFF);
    }
    return out;
}

}  // namespace platform::imaging
