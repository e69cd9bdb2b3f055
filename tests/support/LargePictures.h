// Pictures of many pixels that take little room on disk, made row by row so that no
// picture of their size is ever held in memory: an all-zero RGBA PNG (its rows deflated by
// zlib) and a mid-grey colour baseline JPEG whose blocks all carry zero coefficients (its
// one-code Huffman tables make each block two zero bits).
#pragma once

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace testing_support {

namespace large_pictures_detail {

inline void PutBig16(std::string& out, uint32_t value)
{
    out += static_cast<char>((value >> 8) & 0xFF);
    out += static_cast<char>(value & 0xFF);
}

inline void PutBig32(std::string& out, uint32_t value)
{
    PutBig16(out, value >> 16);
    PutBig16(out, value & 0xFFFF);
}

inline void PutPngChunk(std::string& out, const char* type, const std::string& data)
{
    PutBig32(out, static_cast<uint32_t>(data.size()));
    const std::string typed = std::string(type, 4) + data;
    out += typed;
    PutBig32(out, static_cast<uint32_t>(
                      ::crc32(0L, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

}  // namespace large_pictures_detail

// A PNG of width x height fully transparent black RGBA pixels (8 bits a sample).
inline std::string ZeroRgbaPng(uint32_t width, uint32_t height)
{
    using namespace large_pictures_detail;
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    PutBig32(header, width);
    PutBig32(header, height);
    header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter, no interlace
    PutPngChunk(png, "IHDR", header);
    z_stream stream{};
    if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("deflateInit");
    const std::vector<unsigned char> row(1 + static_cast<size_t>(width) * 4, 0);  // filter byte 0, then pixels
    std::string data;
    std::vector<unsigned char> out(1 << 16);
    for (uint32_t y = 0; y <= height; ++y) {
        const bool last = y == height;
        stream.next_in = last ? nullptr : const_cast<Bytef*>(row.data());
        stream.avail_in = last ? 0 : static_cast<uInt>(row.size());
        int result = Z_OK;
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            result = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            data.append(reinterpret_cast<const char*>(out.data()), out.size() - stream.avail_out);
        } while (stream.avail_out == 0 || (last && result != Z_STREAM_END));
    }
    deflateEnd(&stream);
    PutPngChunk(png, "IDAT", data);
    PutPngChunk(png, "IEND", {});
    return png;
}

// A baseline JPEG of width x height mid-grey pixels in three colour components (Y, Cb, Cr,
// none subsampled): every block holds zero coefficients only.
inline std::string GreyColourJpeg(uint32_t width, uint32_t height)
{
    using namespace large_pictures_detail;
    std::string jpeg("\xFF\xD8", 2);
    // One quantisation table of ones.
    jpeg += std::string("\xFF\xDB\x00\x43\x00", 5) + std::string(64, '\x01');
    // The frame: 8 bits, the size, three components each 1x1 with table 0.
    jpeg += std::string("\xFF\xC0\x00\x11\x08", 5);
    PutBig16(jpeg, height);
    PutBig16(jpeg, width);
    jpeg += std::string("\x03\x01\x11\x00\x02\x11\x00\x03\x11\x00", 10);
    // A DC table and an AC table of one code each, "0": DC difference 0, end of block.
    std::string counts(16, '\0');
    counts[0] = 1;
    jpeg += std::string("\xFF\xC4\x00\x26", 4) + '\x00' + counts + '\x00' + '\x10' + counts + '\x00';
    // The scan: all three components with tables 0, spectral 0-63.
    jpeg += std::string("\xFF\xDA\x00\x0C\x03\x01\x00\x02\x00\x03\x00\x00\x3F\x00", 14);
    const uint64_t blocks = ((uint64_t{width} + 7) / 8) * ((uint64_t{height} + 7) / 8) * 3;
    const uint64_t bits = blocks * 2;
    jpeg += std::string(static_cast<size_t>(bits / 8), '\0');
    if (bits % 8 != 0)
        jpeg += static_cast<char>(0xFF >> (bits % 8));  // the last byte filled up with ones
    jpeg += std::string("\xFF\xD9", 2);
    return jpeg;
}

}  // namespace testing_support
