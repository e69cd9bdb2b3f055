// The 1-bit BMP reader of the raster writers and the label bitmap graphic: header steps
// with their own error codes, size checks, and rows prepared as printer bytes, one by one
// or all into the output buffer top row first.
#include "print/languages/BitmapFile.h"

#include "platform/imaging/Image.h"

#include <cstring>
#include <vector>

namespace {

// The bits of the last byte of a row that lie inside the width, by the spare bit count.
constexpr uint8_t kLastByteMask[9] = {0xFF, 0xFE, 0xFC, 0xF8, 0xF0, 0xE0, 0xC0, 0x80, 0x00};

}  // namespace

int DecodeIntLE(const CString& text, int n)
{
    uint32_t value = 0;
    for (int i = 0; i < n && i < 4; ++i) {
        const uint32_t byte = i < text.GetLength() ? (text[i] & 0xFFu) : 0u;
        value |= byte << (8 * i);
    }
    return static_cast<int32_t>(value);
}

bool BitmapFile::Skip(int64_t count)
{
    unsigned char byte = 0;
    for (int64_t i = 0; i < count; ++i)
        if (m_reader.ReadByte(byte) == 0)
            return false;
    return true;
}

int BitmapFile::Open(PrintContext& context, const CString& path, const BitmapFileCodes& codes,
                     const BitmapFileLimits& limits)
{
    if (m_reader.OpenBinary(path) == 0) {
        context.AddError(codes.open, kOpenImageMessage);
        return 0;
    }
    auto fail = [&](int code) {
        m_reader.Close();
        context.AddError(code, kInvalidBmpMessage);
        return 0;
    };
    CString field;
    if (m_reader.ReadChars(2, field) != 2)
        return fail(codes.shortSignature);
    if (field != u"BM")
        return fail(codes.signature);
    if (m_reader.ReadChars(8, field) != 8)
        return fail(codes.sizes);
    if (m_reader.ReadChars(4, field) != 4)
        return fail(codes.pixelOffset);
    const int64_t pixelOffset = DecodeIntLE(field, 4);
    if (m_reader.ReadChars(4, field) != 4)
        return fail(codes.headerSize);
    const int64_t headerSize = DecodeIntLE(field, 4);
    if (m_reader.ReadChars(4, field) != 4)
        return fail(codes.width);
    width = DecodeIntLE(field, 4);
    // A width or height below 1 (a top-down file has a negative height), or one the
    // command cannot carry, is refused before the caller reserves anything.
    // differs: bmp-graphic-bounds
    rowBytes = static_cast<int32_t>((static_cast<int64_t>(width) + 7) / 8);
    if (width < 1 || width > limits.maxWidth || rowBytes > limits.maxRowBytes)
        return fail(codes.width);
    if (m_reader.ReadChars(4, field) != 4)
        return fail(codes.height);
    height = DecodeIntLE(field, 4);
    if (height < 1 || height > limits.maxHeight ||
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > platform::imaging::kMaxPixels)
        return fail(codes.height);
    if (m_reader.ReadChars(2, field) != 2)
        return fail(codes.planes);
    if (m_reader.ReadChars(2, field) != 2 || DecodeIntLE(field, 2) != 1)
        return fail(codes.bitsPerPixel);
    if (headerSize < 16 || !Skip(headerSize - 16))
        return fail(codes.restOfHeader);
    unsigned char blue = 0;
    if (m_reader.ReadByte(blue) == 0)
        return fail(codes.palette);
    const int64_t gap = pixelOffset - headerSize - 15;
    if (gap < 0 || !Skip(gap))
        return fail(codes.gap);
    indexZeroDark = blue == 0;
    stride = (rowBytes + 3) / 4 * 4;
    m_lastMask = kLastByteMask[8 * rowBytes - width];
    m_ended = false;
    return 1;
}

int BitmapFile::ReadRow(uint8_t* row)
{
    int held = 0;
    const uint8_t invert = indexZeroDark ? 0xFF : 0x00;
    unsigned char byte = 0;
    for (int32_t c = 0; c < rowBytes; ++c) {
        if (!m_ended && m_reader.ReadByte(byte) != 0) {
            row[c] = static_cast<uint8_t>(byte ^ invert);
            ++held;
        } else {
            m_ended = true;
            row[c] = 0;
        }
    }
    row[rowBytes - 1] &= m_lastMask;
    if (!m_ended && !Skip(stride - rowBytes))
        m_ended = true;
    return held;
}

// Exactly the rows the header announces: missing pixel data is white, data past them
// stays out of the stream.
// differs: bmp-graphic-bounds
void BitmapFile::AppendRowsTopFirst(PrintContext& context)
{
    const int area = height * rowBytes;
    context.ReserveOutput(area);
    const int start = context.outputLength;
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    for (int slot = height - 1; slot >= 0; --slot) {
        ReadRow(row.data());
        std::memcpy(context.outputBuffer.data() + start + static_cast<size_t>(slot) * rowBytes, row.data(),
                    row.size());
    }
    context.outputLength = start + area;
}
