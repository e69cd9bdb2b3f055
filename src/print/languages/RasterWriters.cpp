// The four raster writers: each reads a 1-bit page image once, row by row, and appends
// one family of printer bit-image commands. The band writer and GS v 0 place bands and
// blocks by position in a reserved area (the file is bottom-up, the printer wants the
// top first); the compressed writers stream in file order.
#include "print/languages/BitmapFile.h"
#include "print/languages/RasterImages.h"

#include "print/engine/PageImages.h"
#include "runtime/PrinterProfile.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The codes of one writer run from its open code on, one per header step.
BitmapFileCodes CodesFrom(int first)
{
    return {first,     first + 1, first + 2, first + 3,  first + 4,  first + 5, first + 6,
            first + 7, first + 8, first + 9, first + 10, first + 11, first + 12};
}

constexpr int kBandCodes = 823;
constexpr int kGsCodes = 849;
constexpr int kLineCodes = 885;
constexpr int kEscVCodes = 991;

constexpr int kBandDots = 24;
constexpr int kEscXBlockRows = 248;
constexpr int kEscVBlockRows = 255;
// GS v 0 block size when PRTQRV - 100 is below 1.
constexpr int kDefaultGsBlockBytes = 1028;

void Put(std::vector<unsigned char>& out, std::initializer_list<int> bytes)
{
    for (int b : bytes)
        out.push_back(static_cast<unsigned char>(b));
}

void Append(PrintContext& context, const std::vector<unsigned char>& bytes)
{
    context.WriteBytes(bytes.data(), static_cast<int>(bytes.size()));
}

// ESC X3 row compression: literal records 80 + k (k = 1..62) and repeat records C0 + k
// (k = 3..62) over a pending buffer with the length of its final run.
class EscXRowEncoder {
public:
    explicit EscXRowEncoder(std::vector<unsigned char>& out) : m_out(out) {}

    void Add(unsigned char byte)
    {
        if (!m_pending.empty() && byte == m_pending.back()) {
            m_pending.push_back(byte);
            ++m_run;
            if (m_run == kMaxRecord)
                Flush();
            else if (m_run < 3 && m_pending.size() == kMaxRecord)
                FlushLiteral();
            return;
        }
        if (m_run >= 3)
            Flush();
        m_pending.push_back(byte);
        m_run = 1;
        if (m_pending.size() == kMaxRecord)
            FlushLiteral();
    }

    void End()
    {
        if (m_pending.empty())
            return;
        if (m_run < 3)
            FlushLiteral();
        else
            Flush();
    }

private:
    static constexpr size_t kMaxRecord = 62;

    void Literal(size_t count)
    {
        if (count == 0)
            return;
        m_out.push_back(static_cast<unsigned char>(0x80 + count));
        m_out.insert(m_out.end(), m_pending.begin(), m_pending.begin() + static_cast<long>(count));
    }
    // The literal part, then the final run as a repeat record.
    void Flush()
    {
        Literal(m_pending.size() - m_run);
        m_out.push_back(static_cast<unsigned char>(0xC0 + m_run));
        m_out.push_back(m_pending.back());
        m_pending.clear();
        m_run = 0;
    }
    void FlushLiteral()
    {
        Literal(m_pending.size());
        m_pending.clear();
        m_run = 0;
    }

    std::vector<unsigned char>& m_out;
    std::vector<unsigned char> m_pending;
    size_t m_run = 0;
};

// PackBits of one row: runs of 2 to 128 equal bytes as 257 - k and the byte, literal
// runs of up to 128 bytes as k - 1 and the bytes.
void PackBits(const uint8_t* row, int count, std::vector<unsigned char>& out)
{
    int i = 0;
    while (i < count) {
        int run = 1;
        while (i + run < count && run < 128 && row[i + run] == row[i])
            ++run;
        if (run >= 2) {
            out.push_back(static_cast<unsigned char>(257 - run));
            out.push_back(row[i]);
            i += run;
            continue;
        }
        int literal = 1;
        while (i + literal < count && literal < 128 &&
               !(i + literal + 1 < count && row[i + literal] == row[i + literal + 1]))
            ++literal;
        out.push_back(static_cast<unsigned char>(literal - 1));
        out.insert(out.end(), row + i, row + i + literal);
        i += literal;
    }
}

// The ESC v stream of one block: runs continue from row to row and close at the block end.
class EscVStreamEncoder {
public:
    explicit EscVStreamEncoder(std::vector<unsigned char>& out) : m_out(out) {}

    void Add(unsigned char byte)
    {
        if (m_fresh) {
            m_literal.assign(1, byte);
            m_repeats = 0;
            m_fresh = false;
        } else if (byte == m_previous) {
            if (m_repeats == 0) {
                // The literal buffer closes without its last byte, which starts the run.
                WriteLiteral(m_literal.size() - 1);
                m_literal.clear();
            }
            if (++m_repeats == 128) {
                m_out.push_back(0x80);
                m_out.push_back(byte);
                m_repeats = 0;
                m_fresh = true;
            }
        } else {
            if (m_repeats > 0) {
                WriteRepeat();
                m_literal.clear();
            }
            m_literal.push_back(byte);
            if (m_literal.size() == 128) {
                WriteLiteral(128);
                m_literal.clear();
                m_fresh = true;
            }
        }
        m_previous = byte;
    }

    void End()
    {
        if (!m_fresh) {
            if (m_repeats > 0)
                WriteRepeat();
            else
                WriteLiteral(m_literal.size());
        }
        m_literal.clear();
        m_repeats = 0;
        m_fresh = true;
    }

private:
    void WriteLiteral(size_t count)
    {
        if (count == 0)
            return;
        m_out.push_back(static_cast<unsigned char>(count - 1));
        m_out.insert(m_out.end(), m_literal.begin(), m_literal.begin() + static_cast<long>(count));
    }
    void WriteRepeat()
    {
        m_out.push_back(static_cast<unsigned char>(256 - m_repeats));
        m_out.push_back(m_previous);
        m_repeats = 0;
    }

    std::vector<unsigned char>& m_out;
    std::vector<unsigned char> m_literal;
    int m_repeats = 0;
    unsigned char m_previous = 0;
    bool m_fresh = true;
};

}  // namespace

CString EncodeWordLE(int value)
{
    value = std::clamp(value, 0, 65535);
    CString text;
    text += static_cast<char16_t>(value & 0xFF);
    text += static_cast<char16_t>(value / 256);
    return text;
}

int WriteBitmapEscRaster(PrintContext& context, CString path, float x)
{
    BitmapFile file;
    BitmapFileLimits limits;
    limits.maxWidth = 32767;  // nL nH, and the reserved bands stay in bounds
    if (file.Open(context, path, CodesFrom(kBandCodes), limits) == 0)
        return 0;
    const int width = file.width;
    const int bands = (file.height + kBandDots - 1) / kBandDots;
    const int bandLength = 3 * width + 12;
    const int position = TruncateToInt(x);

    context.ReserveOutput(bands * bandLength);
    const int start = context.outputLength;
    std::vector<uint8_t> row(static_cast<size_t>(file.rowBytes));
    std::vector<uint8_t> columns(static_cast<size_t>(3 * width));
    const CString head = u"\x1B$" + EncodeWordLE(position) + u"\x1B*!" + EncodeWordLE(width);

    // The file's first band is the page's bottom band. When the height is not a multiple
    // of 24 it holds the remaining rows at its top (the picture keeps its top edge) and
    // blank dot rows below them.
    int rowsLeft = file.height;
    for (int band = bands - 1; band >= 0; --band) {
        const int rowsInBand = band == bands - 1 ? file.height - kBandDots * (bands - 1) : kBandDots;
        std::fill(columns.begin(), columns.end(), 0);
        for (int k = 0; k < rowsInBand && rowsLeft > 0; ++k, --rowsLeft) {
            file.ReadRow(row.data());
            const int dotRow = rowsInBand - 1 - k;
            const uint8_t bit = static_cast<uint8_t>(0x80 >> (dotRow % 8));
            uint8_t* column = columns.data() + dotRow / 8;
            for (int c = 0; c < width; ++c)
                if (row[static_cast<size_t>(c / 8)] & (0x80 >> (c % 8)))
                    column[3 * c] |= bit;
        }
        unsigned char* slot = context.outputBuffer.data() + start + static_cast<size_t>(band) * bandLength;
        for (int i = 0; i < head.GetLength(); ++i)
            slot[i] = static_cast<unsigned char>(head[i] & 0xFF);
        std::memcpy(slot + 9, columns.data(), columns.size());
        slot[9 + 3 * width] = 0x1B;
        slot[10 + 3 * width] = 'J';
        slot[11 + 3 * width] = 0x00;
    }
    file.Close();
    context.outputLength = start + bands * bandLength;
    return 1;
}

int WriteBitmapGsRaster(PrintContext& context, CString path)
{
    const bool escX = context.Profile().printerType == -29;
    BitmapFile file;
    BitmapFileLimits limits;
    if (escX)
        limits.maxRowBytes = 255;  // ESC X3 carries the row length in one byte
    if (file.Open(context, path, CodesFrom(kGsCodes), limits) == 0)
        return 0;
    const int rowBytes = file.rowBytes;
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));

    if (escX) {
        std::vector<unsigned char> out;
        for (int rowsLeft = file.height; rowsLeft > 0;) {
            const int n = std::min(rowsLeft, kEscXBlockRows);
            out.clear();
            Put(out, {0x1B, 'X', '3', rowBytes, n});
            // As many rows as the block announces, missing ones white.
            // differs: bmp-graphic-bounds
            EscXRowEncoder encoder(out);
            for (int r = 0; r < n; ++r) {
                file.ReadRow(row.data());
                for (uint8_t byte : row)
                    encoder.Add(byte);
                encoder.End();
            }
            Put(out, {0x1B, 'X', '2', n});
            Append(context, out);
            rowsLeft -= n;
        }
    } else {
        int blockRows = file.height;
        const int qrv = context.Profile().qrvValue;
        if (qrv >= 1) {
            int blockBytes = qrv - 100;
            if (blockBytes < 1)
                blockBytes = kDefaultGsBlockBytes;
            // A block size below one stored row still sends one row per block.
            blockRows = std::min(file.height, std::max(1, blockBytes / file.stride));
        }
        // yL yH carries at most 65535 rows.
        blockRows = std::min(blockRows, 65535);
        const int blocks = (file.height + blockRows - 1) / blockRows;
        const int area = blocks * 8 + file.height * rowBytes;
        context.ReserveOutput(area);
        const int end = context.outputLength + area;
        // Blocks from the bottom of the picture upward; each block's rows from its last slot.
        int blockStart = end;
        int rowsLeft = file.height;
        for (int block = 0; block < blocks; ++block) {
            const int n = std::min(rowsLeft, blockRows);
            blockStart -= n * rowBytes + 8;
            unsigned char* at = context.outputBuffer.data() + blockStart;
            const CString head = u"\x1Dv0" + CString(u'\0') + EncodeWordLE(rowBytes) + EncodeWordLE(n);
            for (int i = 0; i < 8; ++i)
                at[i] = static_cast<unsigned char>(head[i] & 0xFF);
            for (int slot = n - 1; slot >= 0; --slot, --rowsLeft) {
                file.ReadRow(row.data());
                std::memcpy(at + 8 + static_cast<size_t>(slot) * rowBytes, row.data(), row.size());
            }
        }
        context.outputLength = end;
    }
    file.Close();
    const unsigned char carriageReturn = 0x0D;
    context.WriteBytes(&carriageReturn, 1);
    return 1;
}

int WriteBitmapLineRaster(PrintContext& context, CString path)
{
    BitmapFile file;
    BitmapFileLimits limits;
    limits.maxRowBytes = 253;  // a compressed row's length travels in one byte
    if (file.Open(context, path, CodesFrom(kLineCodes), limits) == 0)
        return 0;
    std::vector<unsigned char> out;
    const uint32_t height = static_cast<uint32_t>(file.height);
    Put(out, {0x1B, 'i', 'z', 0x86, 0x0A, 0x66, 0x00, static_cast<int>(height & 0xFF),
              static_cast<int>((height >> 8) & 0xFF), static_cast<int>((height >> 16) & 0xFF),
              static_cast<int>(height >> 24), 0x00, 0x00});
    Put(out, {0x1B, 'i', 'd', 0x00, 0x00, 'M', 0x02});
    Append(context, out);
    std::vector<uint8_t> row(static_cast<size_t>(file.rowBytes));
    std::vector<unsigned char> packed;
    packed.reserve(static_cast<size_t>(2 * file.rowBytes + 3));
    // Exactly the announced number of lines: rows the file no longer holds are white.
    // differs: bmp-graphic-bounds
    for (int r = 0; r < file.height; ++r) {
        file.ReadRow(row.data());
        packed.clear();
        Put(packed, {'g', 0x00, 0});
        PackBits(row.data(), file.rowBytes, packed);
        packed[2] = static_cast<unsigned char>(packed.size() - 3);
        Append(context, packed);
    }
    file.Close();
    return 1;
}

int WriteBitmapEscVRaster(PrintContext& context, CString path)
{
    BitmapFile file;
    BitmapFileLimits limits;
    limits.maxRowBytes = 255;  // ESC v carries the row length in one byte
    if (file.Open(context, path, CodesFrom(kEscVCodes), limits) == 0)
        return 0;
    std::vector<uint8_t> row(static_cast<size_t>(file.rowBytes));
    std::vector<unsigned char> out;
    for (int rowsLeft = file.height; rowsLeft > 0; rowsLeft -= kEscVBlockRows) {
        const int n = std::min(rowsLeft, kEscVBlockRows);
        out.clear();
        Put(out, {0x1B, 'v', n, file.rowBytes});
        // Every block carries the n rows its header announces (missing rows white).
        // differs: bmp-graphic-bounds
        EscVStreamEncoder encoder(out);
        for (int r = 0; r < n; ++r) {
            file.ReadRow(row.data());
            for (uint8_t byte : row)
                encoder.Add(byte);
        }
        encoder.End();
        Append(context, out);
    }
    file.Close();
    return 1;
}
