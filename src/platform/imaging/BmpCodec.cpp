// BMP files: reads uncompressed 1, 4, 8, 16, 24 and 32-bit files (bit fields included),
// RLE8 and RLE4, with the core, info and later headers, bottom-up or top-down; writes
// uncompressed bottom-up files of 1, 4, 8 or 24 bits with a 40-byte info header, no
// resolution and no colour counts.
#include "platform/imaging/Codecs.h"

#include <algorithm>
#include <bit>

namespace platform::imaging::detail {

namespace {

constexpr uint32_t kCompressionNone = 0;
constexpr uint32_t kCompressionRle8 = 1;
constexpr uint32_t kCompressionRle4 = 2;
constexpr uint32_t kCompressionBitFields = 3;
// The most pixels a byte of run-length data is taken to give: a run gives 255 pixels for
// two bytes and a delta skips up to 255 rows for four; pictures made of rows skipped
// whole are not what BMP files hold, and a header that claims more is refused before
// anything is allocated.
constexpr uint64_t kMostRlePixelsPerByte = 4096;

// One channel of a bit-field pixel scaled to 0..255.
uint8_t ExtractChannel(uint32_t value, uint32_t mask) {
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const uint32_t top = mask >> shift;
    return static_cast<uint8_t>((static_cast<uint64_t>((value & mask) >> shift) * 255 + top / 2) / top);
}

// Decodes an RLE8 or RLE4 stream into one index byte per pixel (rows bottom-up in file
// order). Runs and deltas that leave the image are cut off; a stream that ends early
// leaves the rest at index 0.
void DecodeRle(const uint8_t* data, size_t size, bool four, uint32_t width, uint32_t height,
               std::vector<uint8_t>& indices) {
    size_t pos = 0;
    uint64_t x = 0, y = 0;
    auto put = [&](uint8_t value) {
        if (x < width && y < height) indices[y * width + x] = value;
        ++x;
    };
    while (pos + 1 < size && y < height) {
        const uint8_t count = data[pos], value = data[pos + 1];
        pos += 2;
        if (count > 0) {
            for (unsigned i = 0; i < count; ++i)
                put(four ? static_cast<uint8_t>(i % 2 == 0 ? value >> 4 : value & 0x0F) : value);
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++y;
        } else if (value == 1) {  // end of bitmap
            break;
        } else if (value == 2) {  // delta
            if (pos + 1 >= size) break;
            x += data[pos];
            y += data[pos + 1];
            pos += 2;
        } else {  // absolute run of `value` pixels, padded to a 16-bit boundary
            const size_t bytes = four ? (value + 1u) / 2 : value;
            if (pos + bytes > size) break;
            for (unsigned i = 0; i < value; ++i) {
                const uint8_t byte = data[pos + (four ? i / 2 : i)];
                put(four ? static_cast<uint8_t>(i % 2 == 0 ? byte >> 4 : byte & 0x0F) : byte);
            }
            pos += bytes + (bytes & 1);
        }
    }
}

}  // namespace

bool DecodeBmp(const uint8_t* data, size_t size, Image& image, std::string& error) {
    if (size < 26 || data[0] != 'B' || data[1] != 'M') {
        error = "Not a BMP file";
        return false;
    }
    const uint32_t pixelOffset = ReadU32(data + 10);
    const uint32_t infoSize = ReadU32(data + 14);
    const bool core = infoSize == 12;
    if (!core && (infoSize < 40 || infoSize > size - 14)) {
        error = "Unsupported BMP header";
        return false;
    }
    int64_t width, height;
    uint32_t bits, compression = kCompressionNone, coloursUsed = 0;
    if (core) {
        width = ReadU16(data + 18);
        height = ReadU16(data + 20);
        bits = ReadU16(data + 24);
    } else {
        width = static_cast<int32_t>(ReadU32(data + 18));
        height = static_cast<int32_t>(ReadU32(data + 22));
        bits = ReadU16(data + 28);
        compression = ReadU32(data + 30);
        coloursUsed = ReadU32(data + 46);
    }
    const bool topDown = height < 0;
    if (topDown) height = -height;
    if (!AcceptableSize(static_cast<uint64_t>(std::max<int64_t>(width, 0)), static_cast<uint64_t>(height))) {
        error = "Invalid BMP size";
        return false;
    }
    const bool rle = compression == kCompressionRle8 || compression == kCompressionRle4;
    if ((compression == kCompressionRle8 && bits != 8) || (compression == kCompressionRle4 && bits != 4) ||
        (compression == kCompressionBitFields && bits != 16 && bits != 32) || compression > 3 ||
        (topDown && rle)) {
        error = "Unsupported BMP compression";
        return false;
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        error = "Unsupported BMP bit count";
        return false;
    }

    // Bit-field masks: inside a longer header, or after a 40-byte one.
    uint32_t redMask = 0x7C00, greenMask = 0x03E0, blueMask = 0x001F, alphaMask = 0;
    if (bits == 32) redMask = 0xFF0000, greenMask = 0xFF00, blueMask = 0xFF;
    size_t paletteStart = 14 + infoSize;
    if (compression == kCompressionBitFields) {
        // A header too short to hold the masks is followed by them.
        const size_t masksAt = infoSize >= 52 ? 54 : 14 + infoSize;
        if (masksAt + 12 > size) {
            error = "Truncated BMP file";
            return false;
        }
        if (infoSize < 52) paletteStart += 12;
        redMask = ReadU32(data + masksAt);
        greenMask = ReadU32(data + masksAt + 4);
        blueMask = ReadU32(data + masksAt + 8);
        if (infoSize >= 56) alphaMask = ReadU32(data + 66);
    }

    // What the header claims is checked against the file before anything is allocated:
    // the rows of an uncompressed picture whole, the runs of a compressed one.
    if (pixelOffset >= size) {
        error = "Truncated BMP file";
        return false;
    }
    const uint64_t stride = ((static_cast<uint64_t>(bits) * static_cast<uint64_t>(width) + 31) / 32) * 4;
    const uint64_t claimed = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (rle ? claimed > (size - pixelOffset) * kMostRlePixelsPerByte
            : stride * static_cast<uint64_t>(height) > size - pixelOffset) {
        error = "Truncated BMP file";
        return false;
    }

    const uint32_t imageBits = bits <= 8 ? bits : 24;
    if (!image.Create(static_cast<uint32_t>(width), static_cast<uint32_t>(height), imageBits, kFormatBmp)) {
        error = "Invalid BMP size";
        return false;
    }
    if (bits <= 8) {
        const size_t entrySize = core ? 3 : 4;
        size_t count = coloursUsed != 0 && coloursUsed < (1u << bits) ? coloursUsed : (size_t{1} << bits);
        if (paletteStart > size) count = 0;
        count = std::min(count, (size - paletteStart) / entrySize);
        if (count == 0) {
            error = "Truncated BMP palette";
            return false;
        }
        std::vector<Color> palette(count);
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* p = data + paletteStart + i * entrySize;
            palette[i] = RgbColor(p[2], p[1], p[0]);
        }
        image.SetPalette(palette);
    }

    const uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
    std::vector<uint8_t>& pixels = image.Pixels();
    const size_t paletteSize = image.GetPalette().size();
    if (rle) {
        DecodeRle(data + pixelOffset, size - pixelOffset, compression == kCompressionRle4, w, h, pixels);
        for (uint8_t& index : pixels)
            if (index >= paletteSize) index = 0;
        return true;
    }

    const bool hasAlpha = alphaMask != 0;
    if (hasAlpha) image.AlphaCreate();
    for (uint32_t row = 0; row < h; ++row) {
        ThrowIfRunEnding();
        const uint8_t* src = data + pixelOffset + stride * row;
        const uint32_t y = topDown ? h - 1 - row : row;
        for (uint32_t x = 0; x < w; ++x) {
            const size_t at = static_cast<size_t>(y) * w + x;
            if (bits <= 8) {
                const uint32_t perByte = 8 / bits;
                const uint8_t byte = src[x / perByte];
                const uint32_t shift = 8 - bits * (x % perByte + 1);
                uint8_t index = static_cast<uint8_t>((byte >> shift) & ((1u << bits) - 1));
                pixels[at] = index < paletteSize ? index : 0;
            } else if (bits == 24) {
                pixels[at * 3] = src[x * 3 + 2];
                pixels[at * 3 + 1] = src[x * 3 + 1];
                pixels[at * 3 + 2] = src[x * 3];
            } else {
                const uint32_t value = bits == 16 ? ReadU16(src + x * 2) : ReadU32(src + x * 4);
                pixels[at * 3] = ExtractChannel(value, redMask);
                pixels[at * 3 + 1] = ExtractChannel(value, greenMask);
                pixels[at * 3 + 2] = ExtractChannel(value, blueMask);
                if (hasAlpha) image.Alpha()[at] = ExtractChannel(value, alphaMask);
            }
        }
    }
    return true;
}

bool EncodeBmp(const Image& image, std::vector<uint8_t>& out, std::string& error) {
    const uint32_t bits = image.GetBpp();
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24) {
        error = "Unsupported bit count for BMP";
        return false;
    }
    const uint32_t w = image.GetWidth(), h = image.GetHeight();
    const uint32_t paletteCount = bits <= 8 ? (1u << bits) : 0;
    const uint32_t offset = 54 + paletteCount * 4;
    const uint64_t stride = ((static_cast<uint64_t>(bits) * w + 31) / 32) * 4;
    const uint64_t fileSize = offset + stride * h;
    if (fileSize > 0xFFFFFFFFull) {
        error = "Image too large for BMP";
        return false;
    }
    out.clear();
    out.reserve(static_cast<size_t>(fileSize));
    out.push_back('B');
    out.push_back('M');
    PutU32(out, static_cast<uint32_t>(fileSize));
    PutU32(out, 0);
    PutU32(out, offset);
    PutU32(out, 40);
    PutU32(out, w);
    PutU32(out, h);
    PutU16(out, 1);
    PutU16(out, bits);
    for (int i = 0; i < 6; ++i) PutU32(out, 0);
    for (uint32_t i = 0; i < paletteCount; ++i) {
        const Color c = image.GetPaletteColor(static_cast<int>(i));
        out.push_back(c.blue);
        out.push_back(c.green);
        out.push_back(c.red);
        out.push_back(0);
    }
    const std::vector<uint8_t>& pixels = image.Pixels();
    std::vector<uint8_t> row(static_cast<size_t>(stride));
    for (uint32_t y = 0; y < h; ++y) {
        ThrowIfRunEnding();
        std::fill(row.begin(), row.end(), 0);
        const size_t base = static_cast<size_t>(y) * w;
        for (uint32_t x = 0; x < w; ++x) {
            if (bits == 24) {
                row[x * 3] = pixels[(base + x) * 3 + 2];
                row[x * 3 + 1] = pixels[(base + x) * 3 + 1];
                row[x * 3 + 2] = pixels[(base + x) * 3];
            } else {
                const uint32_t perByte = 8 / bits;
                const uint32_t shift = 8 - bits * (x % perByte + 1);
                row[x / perByte] |= static_cast<uint8_t>((pixels[base + x] & ((1u << bits) - 1)) << shift);
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return true;
}

}  // namespace platform::imaging::detail
