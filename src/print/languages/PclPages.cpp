// The PCL page printer (printer type -23): every page image, a 1-bit PCX file at 150
// dots per inch whose set bits are white, becomes one PCL raster graphic. The PCX runs
// are turned straight into PCL run pairs (compression method 1) one row at a time, never
// decoded into pixels; rows that print nothing move the raster down a row instead.
#include "print/languages/PagePrinters.h"
#include "print/languages/PrinterLanguages.h"

#include "foundation/Conversions.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr size_t kHeaderSize = 128;
constexpr int kReadBlock = 8192;

uint32_t Word(std::span<const uint8_t> bytes, size_t at)
{
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8;
}

void WriteEscape(PrintContext& context, const CString& text)
{
    static const unsigned char kEscape = 0x1B;
    context.WriteBytes(&kEscape, 1);
    context.WriteText(text);
}

// The rows of one page's image data as PCL rows. A PCX run that goes on past the end of
// a row (some writers do that) goes on in the next row.
// differs: pcl-raster-inside-its-header
class RowEncoder {
public:
    RowEncoder(std::span<const uint8_t> data, int width, int rowBytes)
        : m_data(data), m_rowBytes(rowBytes), m_fullBytes(width / 8), m_partialBits(width % 8),
          m_pairs(static_cast<size_t>(rowBytes) * 2)
    {
    }

    bool AtEnd() const { return m_position >= m_data.size() && m_carry == 0; }
    // True when the last row took no byte of the file: the page has ended.
    bool Empty() const { return m_decoded == 0; }

    // Encodes the next row into Pairs(); false when the row holds no dot.
    bool NextRow()
    {
        m_length = 0;
        bool dots = false;
        int& decoded = m_decoded;
        decoded = 0;
        while (decoded < m_rowBytes) {
            int count = 0;
            uint8_t data = 0;
            if (m_carry > 0) {
                count = m_carry;
                data = m_carryData;
                m_carry = 0;
            } else {
                if (m_position >= m_data.size())
                    break;
                const uint8_t code = m_data[m_position++];
                if (code >= 0xC0) {
                    // A run whose data byte the file no longer holds ends the page.
                    if (m_position >= m_data.size())
                        break;
                    count = code & 0x3F;
                    data = m_data[m_position++];
                } else {
                    count = 1;
                    data = code;
                }
            }
            const int take = std::min(count, m_rowBytes - decoded);
            m_carry = count - take;
            m_carryData = data;
            const int first = decoded;
            decoded += take;
            // Set bits of the page image are white: PCL prints the set bits.
            const uint8_t ink = static_cast<uint8_t>(~data);
            const int full = std::clamp(m_fullBytes - first, 0, take);
            if (full > 0)
                dots |= Append(static_cast<uint8_t>(full - 1), ink);
            if (m_partialBits != 0 && full < take && first + full == m_fullBytes)
                dots |= Append(0, static_cast<uint8_t>(ink & (0xFF << (8 - m_partialBits))));
        }
        return dots;
    }

    const uint8_t* Pairs() const { return m_pairs.data(); }
    int Length() const { return static_cast<int>(m_length); }

private:
    // Each code of a row gives at most two bytes per image byte it covers, so the row's
    // pairs fit twice its bytes; the check keeps it so whatever the file holds.
    bool Append(uint8_t repeat, uint8_t ink)
    {
        if (m_length + 2 > m_pairs.size())
            return false;
        m_pairs[m_length++] = repeat;
        m_pairs[m_length++] = ink;
        return ink != 0;
    }

    std::span<const uint8_t> m_data;
    size_t m_position = kHeaderSize;
    int m_rowBytes;
    int m_fullBytes;
    int m_partialBits;
    int m_carry = 0;
    uint8_t m_carryData = 0;
    std::vector<uint8_t> m_pairs;
    size_t m_length = 0;
    int m_decoded = 0;
};

}  // namespace

int WritePclPageBytes(PrintContext& context, std::span<const uint8_t> file)
{
    if (file.size() < kHeaderSize) {
        context.AddError(814, u"Error reading image file header for printing!");
        return 0;
    }
    const int width = static_cast<int>(Word(file, 8)) + 1;
    const int height = static_cast<int>(Word(file, 10)) + 1;
    const int rowBytes = static_cast<int>(Word(file, 66));
    // A header without a row length, or with rows too short for its width, is no page.
    // differs: pcl-raster-inside-its-header
    if (rowBytes == 0 || static_cast<int64_t>(rowBytes) * 8 < width) {
        context.AddError(814, u"Error reading image file header for printing!");
        return 0;
    }
    if (file.size() == kHeaderSize) {
        context.AddError(815, u"Error reading image file for printing!");
        return 0;
    }
    for (const char16_t* setting : {u"E", u"&l0O", u"&l0U", u"&l0Z", u"&a0L", u"&a0M", u"&l0E", u"&a0H", u"&a0V",
                                    u"*r0F", u"*t150R"})
        WriteEscape(context, setting);
    WriteEscape(context, u"*r" + IntToString(height) + u"T");
    WriteEscape(context, u"*r" + IntToString(width) + u"S");
    WriteEscape(context, u"*r1A");
    WriteEscape(context, u"*r1U");
    RowEncoder rows(file, width, rowBytes);
    // The end of the file ends the page, and so does its last announced row.
    for (int row = 0; row < height && !rows.AtEnd(); ++row) {
        const bool dots = rows.NextRow();
        if (rows.Empty())
            break;
        if (!dots) {
            WriteEscape(context, u"*b1Y");
            continue;
        }
        WriteEscape(context, u"*b1m" + IntToString(rows.Length()) + u"W");
        context.WriteBytes(rows.Pairs(), rows.Length());
    }
    WriteEscape(context, u"*rC");
    WriteEscape(context, u"E");
    return 1;
}

int WritePclPage(PrintContext& context, const CString& pageFile)
{
    FILE* file = platform::OpenFile(pageFile, u"rb");
    if (file == nullptr) {
        context.AddError(813, u"Error opening image file for printing!");
        return 0;
    }
    std::vector<uint8_t> bytes;
    for (;;) {
        const size_t used = bytes.size();
        bytes.resize(used + kReadBlock);
        const size_t read = std::fread(bytes.data() + used, 1, kReadBlock, file);
        bytes.resize(used + read);
        if (read == 0)
            break;
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        context.AddError(bytes.size() < kHeaderSize ? 814 : 815,
                         bytes.size() < kHeaderSize ? u"Error reading image file header for printing!"
                                                    : u"Error reading image file for printing!");
        return 0;
    }
    return WritePclPageBytes(context, bytes);
}

int SendPclPage(PrintContext& context, const CString& pageFile)
{
    context.outputLength = 0;
    if (WritePclPage(context, pageFile) == 0)
        return 0;
    return SendPageBuffer(context);
}

int PrintPclPages(PrintContext& context, CString templatePath)
{
    return PrintPages(context, templatePath, {u"VUvuriri_PCL", u"PCX", kPclDotsPerMm, SendPclPage});
}
