// PCX files (ZSoft, run-length encoded): reads 1 bit (1 to 4 planes), 2, 4 and 8 bits
// on one plane (with the 256-colour palette at the end) and 24 or 32-bit files of three
// or four 8-bit planes; writes version 5 files of 1 bit, 8 bits with a palette, or
// 24 bits in three planes, each plane's part of a row encoded on its own.
#include "platform/imaging/Codecs.h"

#include <algorithm>

namespace platform::imaging::detail {

namespace {

constexpr size_t kHeaderSize = 128;
constexpr uint8_t kPaletteMarker = 0x0C;

// Reads the run-length stream one scan line at a time; a run may go on into the next
// line, as some writers let it.
class RleReader {
public:
    RleReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool ReadLine(uint8_t* line, size_t count) {
        size_t filled = 0;
        while (filled < count) {
            if (m_runLeft > 0) {
                const size_t take = std::min<size_t>(m_runLeft, count - filled);
                std::fill(line + filled, line + filled + take, m_runValue);
                filled += take;
                m_runLeft -= take;
                continue;
            }
            if (m_pos >= m_size) return false;
            const uint8_t byte = m_data[m_pos++];
            if ((byte & 0xC0) == 0xC0) {
                if (m_pos >= m_size) return false;
                m_runLeft = byte & 0x3F;
                m_runValue = m_data[m_pos++];
            } else {
                line[filled++] = byte;
            }
        }
        return true;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
    size_t m_runLeft = 0;
    uint8_t m_runValue = 0;
};

void EncodeRun(std::vector<uint8_t>& out, const uint8_t* line, size_t count) {
    size_t i = 0;
    while (i < count) {
        const uint8_t value = line[i];
        size_t run = 1;
        while (i + run < count && run < 63 && line[i + run] == value) ++run;
        if (run > 1 || (value & 0xC0) == 0xC0) out.push_back(static_cast<uint8_t>(0xC0 | run));
        out.push_back(value);
        i += run;
    }
}

}  // namespace

bool DecodePcx(const uint8_t* data, size_t size, Image& image, std::string& error) {
    if (size < kHeaderSize || data[0] != 0x0A || data[2] != 1) {
        error = "Not a PCX file";
        return false;
    }
    const uint32_t bits = data[3];
    const uint32_t planes = data[65];
    const uint16_t xMin = ReadU16(data + 4), yMin = ReadU16(data + 6);
    const uint16_t xMax = ReadU16(data + 8), yMax = ReadU16(data + 10);
    const uint32_t bytesPerLine = ReadU16(data + 66);
    if (xMax < xMin || yMax < yMin) {
        error = "Invalid PCX size";
        return false;
    }
    const uint32_t w = xMax - xMin + 1u, h = yMax - yMin + 1u;
    uint32_t imageBits;
    if (bits == 1 && planes == 1) imageBits = 1;
    else if ((bits == 1 && planes >= 2 && planes <= 4) || ((bits == 2 || bits == 4) && planes == 1)) imageBits = 4;
    else if (bits == 8 && planes == 1) imageBits = 8;
    else if (bits == 8 && (planes == 3 || planes == 4)) imageBits = 24;
    else {
        error = "Unsupported PCX layout";
        return false;
    }
    const uint64_t needed = (static_cast<uint64_t>(w) * bits + 7) / 8;
    if (!AcceptableSize(w, h) || bytesPerLine < needed || bytesPerLine > needed + 64) {
        error = "Invalid PCX size";
        return false;
    }
    // Every two bytes of the stream give at most 63 bytes of pixels: a stream too short
    // for the image is refused before anything is allocated.
    const uint64_t lineBytes = static_cast<uint64_t>(bytesPerLine) * planes;
    if (lineBytes * h > (static_cast<uint64_t>(size - kHeaderSize) * 63) / 2 + 63) {
        error = "Truncated PCX file";
        return false;
    }
    if (!image.Create(w, h, imageBits, kFormatPcx)) {
        error = "Invalid PCX size";
        return false;
    }

    // The palette: the 16 entries of the header, or the 256 at the end of the file.
    std::vector<Color> palette;
    if (imageBits == 8) {
        if (size >= kHeaderSize + 769 && data[size - 769] == kPaletteMarker) {
            for (int i = 0; i < 256; ++i) {
                const uint8_t* p = data + size - 768 + i * 3;
                palette.push_back(RgbColor(p[0], p[1], p[2]));
            }
        }
    } else if (imageBits <= 4) {
        const int count = imageBits == 1 ? 2 : 16;
        for (int i = 0; i < count; ++i) palette.push_back(RgbColor(data[16 + i * 3], data[17 + i * 3], data[18 + i * 3]));
        // Mono files often leave the header palette empty: they mean black and white.
        if (imageBits == 1 && palette[0] == palette[1]) palette = {RgbColor(0, 0, 0), RgbColor(255, 255, 255)};
    }
    if (!palette.empty()) image.SetPalette(palette);
    if (planes == 4 && imageBits == 24) image.AlphaCreate();

    RleReader reader(data + kHeaderSize, size - kHeaderSize);
    std::vector<uint8_t> line(static_cast<size_t>(lineBytes));
    std::vector<uint8_t>& pixels = image.Pixels();
    for (uint32_t row = 0; row < h; ++row) {
        ThrowIfRunEnding();
        if (!reader.ReadLine(line.data(), line.size())) {
            error = "Truncated PCX file";
            return false;
        }
        const uint32_t y = h - 1 - row;
        const size_t base = static_cast<size_t>(y) * w;
        for (uint32_t x = 0; x < w; ++x) {
            if (imageBits == 24) {
                for (uint32_t c = 0; c < 3; ++c) pixels[(base + x) * 3 + c] = line[c * bytesPerLine + x];
                if (planes == 4) image.Alpha()[base + x] = line[3 * bytesPerLine + x];
            } else if (bits == 8) {
                pixels[base + x] = line[x];
            } else {
                // Bit planes (1 bit per plane) or packed pixels of 1, 2 or 4 bits.
                uint32_t index = 0;
                for (uint32_t p = 0; p < planes; ++p) {
                    const uint8_t byte = line[p * bytesPerLine + x * bits / 8];
                    const uint32_t shift = 8 - bits - (x * bits) % 8;
                    index |= ((byte >> shift) & ((1u << bits) - 1)) << (p * bits);
                }
                pixels[base + x] = static_cast<uint8_t>(index < image.GetPalette().size() ? index : 0);
            }
        }
    }
    return true;
}

bool EncodePcx(const Image& image, std::vector<uint8_t>& out, std::string& error) {
    const uint32_t w = image.GetWidth(), h = image.GetHeight();
    if (w > 0xFFFF || h > 0xFFFF) {
        error = "Image too large for PCX";
        return false;
    }
    const uint32_t imageBits = image.GetBpp();
    const uint32_t bits = imageBits == 1 ? 1 : 8;
    const uint32_t planes = imageBits == 24 ? 3 : 1;
    uint32_t bytesPerLine = (w * bits + 7) / 8;
    bytesPerLine += bytesPerLine & 1;  // lines are a whole number of 16-bit words

    out.assign(kHeaderSize, 0);
    out[0] = 0x0A;
    out[1] = 5;
    out[2] = 1;
    out[3] = static_cast<uint8_t>(bits);
    auto put16 = [&out](size_t at, uint32_t value) {
        out[at] = static_cast<uint8_t>(value);
        out[at + 1] = static_cast<uint8_t>(value >> 8);
    };
    put16(8, w - 1);
    put16(10, h - 1);
    put16(12, 72);
    put16(14, 72);
    if (imageBits == 1) {
        for (int i = 0; i < 2; ++i) {
            const Color c = image.GetPaletteColor(i);
            out[16 + i * 3] = c.red;
            out[17 + i * 3] = c.green;
            out[18 + i * 3] = c.blue;
        }
    }
    out[65] = static_cast<uint8_t>(planes);
    put16(66, bytesPerLine);
    put16(68, 1);

    const std::vector<uint8_t>& pixels = image.Pixels();
    std::vector<uint8_t> line(bytesPerLine);
    for (uint32_t row = 0; row < h; ++row) {
        ThrowIfRunEnding();
        const size_t base = static_cast<size_t>(h - 1 - row) * w;
        for (uint32_t plane = 0; plane < planes; ++plane) {
            std::fill(line.begin(), line.end(), 0);
            for (uint32_t x = 0; x < w; ++x) {
                if (imageBits == 24) line[x] = pixels[(base + x) * 3 + plane];
                else if (imageBits == 1) line[x / 8] |= static_cast<uint8_t>((pixels[base + x] & 1) << (7 - x % 8));
                else line[x] = pixels[base + x];
            }
            EncodeRun(out, line.data(), line.size());
        }
    }
    if (bits == 8 && planes == 1) {
        out.push_back(kPaletteMarker);
        for (int i = 0; i < 256; ++i) {
            const Color c = image.GetPaletteColor(i);
            out.push_back(c.red);
            out.push_back(c.green);
            out.push_back(c.blue);
        }
    }
    return true;
}

}  // namespace platform::imaging::detail
