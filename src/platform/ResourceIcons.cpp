// Icon groups and bitmaps of modules: choosing the image of a group for a size,
// reading icon files, making 32-bit icon images and decoding uncompressed DIBs (the
// forms that icon and bitmap resources hold) to pixels. PNG icon images are handed on
// as they are; decoding them is the imaging layer's.
#include "platform/Resources.h"

#include "platform/LastError.h"

#include <bit>
#include <cstdlib>
#include <tuple>

namespace platform {
namespace {

// Every DIB passes through ReadDib, which checks the header and works out where palette, pixels
// and mask lie, so that DecodeDib and BitmapResourceToFile can index the bytes without further
// checks. ReadIconImage measures one icon image, DIB or PNG, for both LoadIconImage, which keeps
// the best match of a group, and ParseIconFile, which keeps all of a file's images. MakeIconImage
// goes the other way and writes a DIB that ReadDib accepts. Decoded pixels are 0xAARRGGBB with the
// top row first. No state is kept between calls; only LoadIconImage sets the last error here.
constexpr uint32_t kCompressionRgb = 0;
constexpr uint32_t kCompressionBitfields = 3;
constexpr size_t kInfoHeaderSize = 40;
constexpr size_t kFileHeaderSize = 14;
constexpr int kMaxDimension = 32768;
constexpr size_t kMaxPixels = size_t{1} << 25;  // larger pictures are refused rather than decoded
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Little-endian, with no bounds check: the caller must have made sure that offset + 1 lies inside
// the span. The bytes 34 12 give 0x1234.
uint16_t Read16(std::span<const uint8_t> bytes, size_t offset)
{
    return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

uint32_t Read32(std::span<const uint8_t> bytes, size_t offset)
{
    return static_cast<uint32_t>(Read16(bytes, offset)) | static_cast<uint32_t>(Read16(bytes, offset + 2)) << 16;
}

// PNG stores its numbers with the high byte first, unlike the DIB and icon structures: 00 00 01 00
// is 256.
uint32_t ReadBigEndian32(std::span<const uint8_t> bytes, size_t offset)
{
    return static_cast<uint32_t>(bytes[offset]) << 24 | static_cast<uint32_t>(bytes[offset + 1]) << 16 |
           static_cast<uint32_t>(bytes[offset + 2]) << 8 | bytes[offset + 3];
}

void Put16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

bool IsPng(std::span<const uint8_t> data)
{
    return data.size() >= sizeof kPngSignature && std::equal(std::begin(kPngSignature), std::end(kPngSignature), data.begin());
}

// Where the parts of a DIB lie, every part checked to be inside the bytes.
struct DibLayout {
    int width = 0;
    int height = 0;  // of the picture (half the header's height for icons)
    bool topDown = false;
    int bitCount = 0;
    uint32_t masks[3] = {0, 0, 0};  // red, green, blue at 16 and 32 bits
    // Says that the depth (16 or 32) works with colour masks, not that the DIB stored its own; the
    // defaults set it too.
    bool hasMasks = false;
    size_t paletteOffset = 0;
    size_t paletteCount = 0;
    size_t pixelOffset = 0;
    size_t stride = 0;
    size_t maskOffset = 0;  // the AND mask of an icon
    size_t maskStride = 0;
    bool hasAndMask = false;
};

// Returns the layout only when palette and pixel rows fit inside the bytes. With icon set, the
// height counts picture and AND mask together, and the rows must be bottom-up.
std::optional<DibLayout> ReadDib(std::span<const uint8_t> dib, bool icon)
{
    if (dib.size() < kInfoHeaderSize)
        return std::nullopt;
    const uint32_t headerSize = Read32(dib, 0);
    if (headerSize < kInfoHeaderSize || headerSize > dib.size())
        return std::nullopt;
    DibLayout layout;
    const int32_t width = static_cast<int32_t>(Read32(dib, 4));
    int32_t height = static_cast<int32_t>(Read32(dib, 8));
    layout.bitCount = Read16(dib, 14);
    const uint32_t compression = Read32(dib, 16);
    const uint32_t colorsUsed = Read32(dib, 32);
    if (icon) {
        if (height <= 0 || height % 2 != 0)
            return std::nullopt;
        // A 32x32 icon states a height of 64: 32 colour rows and 32 mask rows.
        height /= 2;
    } else if (height < 0 && height != INT32_MIN) {
        layout.topDown = true;
        height = -height;
    }
    // The limits also bound the sums below and the buffer that DecodeDib allocates: 32768 x 1024
    // is exactly kMaxPixels and passes, while 32768 x 32768 does not.
    if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension ||
        static_cast<size_t>(width) * static_cast<size_t>(height) > kMaxPixels)
        return std::nullopt;
    layout.width = width;
    layout.height = height;

    switch (layout.bitCount) {
    case 1: case 4: case 8: case 24: break;
    // Defaults for uncompressed pixels: five bits per channel at 16 bits, eight at 32. Stored
    // masks replace them below.
    case 16: layout.masks[0] = 0x7C00; layout.masks[1] = 0x03E0; layout.masks[2] = 0x001F; layout.hasMasks = true; break;
    case 32: layout.masks[0] = 0xFF0000; layout.masks[1] = 0xFF00; layout.masks[2] = 0xFF; layout.hasMasks = true; break;
    default: return std::nullopt;
    }
    size_t offset = headerSize;
    if (compression == kCompressionBitfields && layout.hasMasks) {
        // A 40-byte header is followed by three 4-byte masks, which push the palette back to
        // offset 52. A longer header holds them within itself, at the same offset 40, so nothing
        // is added.
        if (headerSize == kInfoHeaderSize)
            offset += 12;  // the masks follow the header
        if (dib.size() < kInfoHeaderSize + 12)
            return std::nullopt;
        for (int i = 0; i < 3; ++i)
            layout.masks[i] = Read32(dib, kInfoHeaderSize + 4 * i);
    } else if (compression != kCompressionRgb) {
        return std::nullopt;
    }

    layout.paletteOffset = offset;
    if (layout.bitCount <= 8) {
        // Zero means the full palette for the depth, such as 16 entries at 4 bits. A shorter
        // palette is allowed, so a pixel may name an entry that does not exist; DecodeDib handles
        // that.
        layout.paletteCount = colorsUsed != 0 ? colorsUsed : size_t{1} << layout.bitCount;
        if (layout.paletteCount > 256)
            return std::nullopt;
    } else {
        // A palette of a deeper DIB only suggests colours to a palette display.
        if (colorsUsed > 256)
            return std::nullopt;
        layout.paletteCount = colorsUsed;
    }
    offset += layout.paletteCount * 4;
    layout.pixelOffset = offset;
    // Rows are padded to whole 32-bit units: 10 pixels at 24 bits are 240 bits, which round up to
    // 8 units or 32 bytes.
    layout.stride = (static_cast<size_t>(width) * layout.bitCount + 31) / 32 * 4;
    offset += layout.stride * static_cast<size_t>(height);
    // The offset only grows, so this one test covers the masks, the palette and the pixel rows
    // together.
    if (offset > dib.size())
        return std::nullopt;
    if (icon) {
        layout.maskOffset = offset;
        // The mask has one bit per pixel and the same padding, so a row 33 pixels wide takes 8
        // bytes.
        layout.maskStride = (static_cast<size_t>(width) + 31) / 32 * 4;
        offset += layout.maskStride * static_cast<size_t>(height);
        layout.hasAndMask = offset <= dib.size();
        // Only a 32-bit image can do without its mask: its alpha says what shows.
        if (!layout.hasAndMask && layout.bitCount != 32)
            return std::nullopt;
    }
    return layout;
}

// Extracts one channel and scales it to 0..255. With mask 0x7C00 the shift is 10 and the width 5
// bits, so a stored 31 becomes 31 * 255 / 31 = 255 and 16 becomes 131. Wider channels lose their
// low bits instead.
uint32_t Channel(uint32_t pixel, uint32_t mask)
{
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask >> shift);
    const uint32_t value = (pixel & mask) >> shift;
    if (bits >= 8)
        return value >> (bits - 8);
    return value * 255 / ((1u << bits) - 1);
}

// Works in two passes: the first converts the colours, the second settles an icon's transparency.
// The second has to wait because whether any pixel has alpha is known only after the whole picture
// is read.
std::optional<DecodedImage> DecodeDib(std::span<const uint8_t> dib, bool icon)
{
    const std::optional<DibLayout> found = ReadDib(dib, icon);
    if (!found)
        return std::nullopt;
    const DibLayout& layout = *found;
    DecodedImage image;
    image.width = layout.width;
    image.height = layout.height;
    image.pixels.resize(static_cast<size_t>(layout.width) * layout.height);
    auto paletteColor = [&](size_t index) -> uint32_t {
        // An index past a shortened palette gives opaque black instead of reading pixel bytes as a
        // colour.
        if (index >= layout.paletteCount)
            return 0xFF000000;
        const size_t at = layout.paletteOffset + index * 4;
        // Entries are stored blue, green, red and an ignored fourth byte, so FF 00 00 00 becomes
        // 0xFF0000FF, opaque blue.
        return 0xFF000000 | static_cast<uint32_t>(dib[at + 2]) << 16 | static_cast<uint32_t>(dib[at + 1]) << 8 | dib[at];
    };
    bool anyAlpha = false;
    for (int y = 0; y < layout.height; ++y) {
        // Bottom-up rows are turned over: with a height of 3, output row 0 comes from stored row
        // 2.
        const size_t sourceRow = static_cast<size_t>(layout.topDown ? y : layout.height - 1 - y);
        const std::span<const uint8_t> row = dib.subspan(layout.pixelOffset + sourceRow * layout.stride, layout.stride);
        uint32_t* out = &image.pixels[static_cast<size_t>(y) * layout.width];
        for (int x = 0; x < layout.width; ++x) {
            const size_t ux = static_cast<size_t>(x);
            switch (layout.bitCount) {
            // The leftmost pixel is the highest bit: x = 9 reads bit 6 of byte 1. At 4 bits,
            // likewise, an even x takes the upper half of the byte.
            case 1: out[x] = paletteColor((row[ux / 8] >> (7 - ux % 8)) & 1); break;
            case 4: out[x] = paletteColor((row[ux / 2] >> (ux % 2 ? 0 : 4)) & 15); break;
            case 8: out[x] = paletteColor(row[ux]); break;
            case 24: out[x] = 0xFF000000 | static_cast<uint32_t>(row[ux * 3 + 2]) << 16 | static_cast<uint32_t>(row[ux * 3 + 1]) << 8 | row[ux * 3]; break;
            default: {
                const uint32_t pixel = layout.bitCount == 16 ? Read16(row, ux * 2) : Read32(row, ux * 4);
                uint32_t alpha = 0xFF;
                // Only icons take alpha from the top byte. A 32-bit bitmap ignores that byte and
                // comes out opaque.
                if (icon && layout.bitCount == 32) {
                    alpha = pixel >> 24;
                    anyAlpha = anyAlpha || alpha != 0;
                }
                out[x] = alpha << 24 | Channel(pixel, layout.masks[0]) << 16 | Channel(pixel, layout.masks[1]) << 8 |
                         Channel(pixel, layout.masks[2]);
            }
            }
        }
    }
    if (icon) {
        for (int y = 0; y < layout.height; ++y) {
            // No topDown case is needed, since ReadDib refuses icons with a negative height.
            const size_t sourceRow = static_cast<size_t>(layout.height - 1 - y);
            uint32_t* out = &image.pixels[static_cast<size_t>(y) * layout.width];
            for (int x = 0; x < layout.width; ++x) {
                const size_t ux = static_cast<size_t>(x);
                const bool masked = layout.hasAndMask &&
                                    (dib[layout.maskOffset + sourceRow * layout.maskStride + ux / 8] >> (7 - ux % 8) & 1);
                if (layout.bitCount == 32 && anyAlpha)
                    continue;  // the alpha channel says what shows; the mask serves old displays
                // Here every alpha was zero, which is taken as an unused channel: pixels become
                // opaque, and the mask, if present, then clears those it covers.
                if (layout.bitCount == 32)
                    out[x] |= 0xFF000000;
                if (masked)
                    out[x] = 0;
            }
        }
    }
    return image;
}

// The size and depth of one icon image; nullopt when it is neither a valid DIB nor
// a PNG file.
std::optional<IconImage> ReadIconImage(std::span<const uint8_t> data)
{
    IconImage image;
    if (IsPng(data)) {
        // 29 bytes hold the signature (8), the chunk's length and type (8) and the 13 bytes of
        // IHDR data, so the reads up to offset 25 stay inside.
        if (data.size() < 8 + 8 + 13 || ReadBigEndian32(data, 8) < 13 || data[12] != 'I' || data[13] != 'H' ||
            data[14] != 'D' || data[15] != 'R')
            return std::nullopt;
        const uint32_t width = ReadBigEndian32(data, 16);
        const uint32_t height = ReadBigEndian32(data, 20);
        if (width == 0 || height == 0 || width > kMaxDimension || height > kMaxDimension)
            return std::nullopt;
        // Channels per pixel, indexed by PNG colour type; 0 marks the undefined types 1 and 5.
        // Type 6 at depth 8 gives 4 * 8 = 32 bits, and a palette image (type 3) at depth 8 gives
        // 8.
        static constexpr int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
        const uint8_t depth = data[24];
        const uint8_t colorType = data[25];
        if (colorType > 6 || kChannels[colorType] == 0)
            return std::nullopt;
        image.width = static_cast<int>(width);
        image.height = static_cast<int>(height);
        image.bitCount = kChannels[colorType] * depth;
        image.isPng = true;
    } else {
        const std::optional<DibLayout> layout = ReadDib(data, true);
        if (!layout)
            return std::nullopt;
        image.width = layout->width;
        image.height = layout->height;
        image.bitCount = layout->bitCount;
    }
    // The bytes are copied, so the image does not depend on the module or file buffer it was read
    // from.
    image.data.assign(data.begin(), data.end());
    return image;
}

}  // namespace

// Picks the group's image nearest to the wanted size. Images that are missing or unreadable are
// passed over, and the call fails only when none is left.
std::optional<IconImage> LoadIconImage(ModuleHandle module, const ResourceId& name, int width, int height)
{
    const Resource group = FindResource(module, name, kResourceGroupIcon);
    if (!group)
        return std::nullopt;
    const std::span<const uint8_t> directory = group.bytes;
    constexpr size_t kEntrySize = 14;
    // The group starts with a zero word, the type 1 and the entry count, followed by 14-byte
    // entries. The length test comes first, so the reads and the subtraction after it cannot run
    // past the data or wrap.
    if (directory.size() < 6 || Read16(directory, 0) != 0 || Read16(directory, 2) != 1 ||
        directory.size() - 6 < size_t{Read16(directory, 4)} * kEntrySize) {
        SetLastError(kErrorBadExeFormat);
        return std::nullopt;
    }
    const size_t count = Read16(directory, 4);
    std::optional<IconImage> best;
    std::tuple<int, int, int> bestScore;
    for (size_t i = 0; i < count; ++i) {
        // Only the icon's id, the last two bytes of the entry, is used. Size and depth are taken
        // from the image itself, not from what the directory says.
        const uint16_t id = Read16(directory, 6 + i * kEntrySize + 12);
        const Resource icon = FindResource(module, id, kResourceIcon);
        if (!icon)
            continue;
        std::optional<IconImage> image = ReadIconImage(icon.bytes);
        if (!image)
            continue;
        const int distance = std::abs(image->width - width) + std::abs(image->height - height);
        const int smaller = image->width < width || image->height < height ? 1 : 0;
        // Compared in order: nearest size, then not smaller than asked, then deepest colour. For
        // 32x32, images of 24x24 and 40x40 both have distance 16, and the larger wins. The depth
        // is negated because the lowest score is best.
        const std::tuple<int, int, int> score(distance, smaller, -image->bitCount);
        // The strict comparison keeps the earlier entry when scores are equal.
        if (!best || score < bestScore) {
            best = std::move(image);
            bestScore = score;
        }
    }
    if (!best)
        SetLastError(kErrorBadExeFormat);
    return best;
}

// All or nothing: one bad entry or image rejects the whole file, unlike LoadIconImage. A file with
// no entries is refused as well.
std::optional<std::vector<IconImage>> ParseIconFile(std::span<const uint8_t> file)
{
    constexpr size_t kEntrySize = 16;
    if (file.size() < 6 || Read16(file, 0) != 0 || Read16(file, 2) != 1 || Read16(file, 4) == 0)
        return std::nullopt;
    const size_t count = Read16(file, 4);
    if (file.size() - 6 < count * kEntrySize)
        return std::nullopt;
    std::vector<IconImage> images;
    for (size_t i = 0; i < count; ++i) {
        const size_t entry = 6 + i * kEntrySize;
        const uint32_t size = Read32(file, entry + 8);
        const uint32_t offset = Read32(file, entry + 12);
        // Comparing with the room left avoids offset + size, which could wrap in 32 bits. In a
        // 100-byte file, offset 90 with size 20 fails because only 10 bytes remain.
        if (offset > file.size() || size > file.size() - offset)
            return std::nullopt;
        std::optional<IconImage> image = ReadIconImage(file.subspan(offset, size));
        if (!image)
            return std::nullopt;
        images.push_back(std::move(*image));
    }
    return images;
}

// Takes 0xAARRGGBB pixels, top row first, and writes header, colour rows and AND mask in the order
// ReadDib expects.
IconImage MakeIconImage(int width, int height, const std::vector<uint32_t>& pixels)
{
    IconImage image;
    image.width = width;
    image.height = height;
    image.bitCount = 32;
    const size_t w = static_cast<size_t>(width);
    const size_t h = static_cast<size_t>(height);
    const size_t maskStride = (w + 31) / 32 * 4;
    std::vector<uint8_t>& out = image.data;
    Put32(out, kInfoHeaderSize);
    Put32(out, static_cast<uint32_t>(width));
    // Doubled to count the mask rows too; ReadDib halves it again.
    Put32(out, static_cast<uint32_t>(height * 2));
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, kCompressionRgb);
    // Bytes of colour and mask rows together: a 16x16 icon has (64 + 4) * 16 = 1088.
    Put32(out, static_cast<uint32_t>((w * 4 + maskStride) * h));
    for (int i = 0; i < 4; ++i)
        Put32(out, 0);
    // Pixels beyond the end of a short vector count as fully transparent.
    auto pixel = [&](size_t x, size_t y) { return y * w + x < pixels.size() ? pixels[y * w + x] : 0u; };
    // Rows go out bottom first. Testing before the decrement lets the unsigned counter reach row 0
    // and stop, and a height of 0 writes nothing.
    for (size_t row = h; row-- > 0;) {
        for (size_t x = 0; x < w; ++x)
            Put32(out, pixel(x, row));
    }
    for (size_t row = h; row-- > 0;) {
        std::vector<uint8_t> mask(maskStride, 0);
        for (size_t x = 0; x < w; ++x) {
            // Only alpha 0 sets a mask bit. This matters for a wholly transparent picture:
            // DecodeDib finds no alpha there and would show it opaque without the mask.
            if ((pixel(x, row) >> 24) == 0)
                mask[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
        out.insert(out.end(), mask.begin(), mask.end());
    }
    return image;
}

std::optional<DecodedImage> DecodeIconImage(const IconImage& image)
{
    // The bytes are tested as well as the flag, so PNG data is turned away even when isPng was not
    // set.
    if (image.isPng || IsPng(image.data))
        return std::nullopt;
    return DecodeDib(image.data, true);
}

std::optional<DecodedImage> DecodeBitmapResource(std::span<const uint8_t> dib)
{
    return DecodeDib(dib, false);
}

// Puts the 14-byte file header before the unchanged DIB; the result is empty when ReadDib rejects
// it.
std::vector<uint8_t> BitmapResourceToFile(std::span<const uint8_t> dib)
{
    const std::optional<DibLayout> layout = ReadDib(dib, false);
    if (!layout)
        return {};
    std::vector<uint8_t> file;
    file.reserve(kFileHeaderSize + dib.size());
    file.push_back('B');
    file.push_back('M');
    Put32(file, static_cast<uint32_t>(kFileHeaderSize + dib.size()));
    Put32(file, 0);
    // Counted from the start of the file: an 8-bit DIB with a 40-byte header and 256 colours has
    // its pixels at 14 + 40 + 1024 = 1078.
    Put32(file, static_cast<uint32_t>(kFileHeaderSize + layout->pixelOffset));
    file.insert(file.end(), dib.begin(), dib.end());
    return file;
}

}  // namespace platform
