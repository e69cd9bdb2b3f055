// The decoders of the test-only command readers; each follows its command's definition
// byte by byte and reports the first byte that does not fit it.
#include "RasterDecoders.h"

#include <cstdio>
#include <sstream>

namespace raster_testing {

namespace {

// A cursor over one stream, shared by a decoder's header checks and data loops. A read at the end
// returns false and leaves the cursor in place, so reads can be chained with || and the first
// failure is the one reported. The string is held by reference and must outlive the reader.
class Reader {
public:
    explicit Reader(const std::string& s) : m_s(s) {}
    bool More() const { return m_at < m_s.size(); }
    size_t At() const { return m_at; }
    bool Take(int& out)
    {
        if (m_at >= m_s.size())
            return false;
        out = static_cast<unsigned char>(m_s[m_at++]);
        return true;
    }
    // Returns -1 at the end, a value no byte has. The GS v 0 and ESC X loops use it to tell
    // another block from the closing CR.
    int Peek() const { return m_at < m_s.size() ? static_cast<unsigned char>(m_s[m_at]) : -1; }
    // Takes the first byte that differs as well, so after a mismatch the cursor, and with it the
    // position in the error text, is one past the wrong byte.
    bool Expect(std::initializer_list<int> bytes)
    {
        for (int b : bytes) {
            int got = 0;
            if (!Take(got) || got != b)
                return false;
        }
        return true;
    }
    bool Word(int& out)
    {
        int low = 0, high = 0;
        if (!Take(low) || !Take(high))
            return false;
        out = low + 256 * high;
        return true;
    }
    // A decimal number followed by the separator.
    bool Number(int& out, char separator)
    {
        out = 0;
        int digits = 0;
        while (More() && m_s[m_at] >= '0' && m_s[m_at] <= '9') {
            out = out * 10 + (m_s[m_at++] - '0');
            ++digits;
        }
        int sep = 0;
        // A field without digits is refused. The separator is taken too, so the cursor then stands
        // on the next field or the first data byte.
        return digits > 0 && Take(sep) && sep == separator;
    }
    // Makes no check against the end: beyond it More() is false and Take() fails, so the next read
    // reports the short stream.
    void Skip(size_t n) { m_at += n; }

private:
    const std::string& m_s;
    size_t m_at = 0;
};

std::string Where(const Reader& r, const char* what)
{
    return std::string(what) + " at byte " + std::to_string(r.At());
}

// Rows of rowBytes bytes, most significant bit leftmost, stacked under `image`.
void AppendRows(DotImage& image, const std::vector<uint8_t>& bytes, int rowBytes)
{
    const int rows = static_cast<int>(bytes.size()) / rowBytes;
    // The first block fixes the width. A wider block after it loses its extra columns, a narrower
    // one leaves blank dots on the right.
    if (image.width == 0)
        image.width = rowBytes * 8;
    const int top = image.height;
    image.height += rows;
    // Dots are stored row after row, so with the width unchanged the earlier rows keep their place
    // and blank ones are added below.
    image.dots.resize(static_cast<size_t>(image.width) * image.height);
    for (int r = 0; r < rows; ++r)
        for (int x = 0; x < rowBytes * 8 && x < image.width; ++x)
            image.Set(x, top + r, (bytes[static_cast<size_t>(r * rowBytes + x / 8)] >> (7 - x % 8)) & 1);
}

// Appends `count` unpacked bytes to `out`. Headers 0 to 127 announce header + 1 literal bytes, 129
// to 255 announce 257 - header copies of the next byte: F4 5A is 13 times 5A. Header 128 means 129
// copies with run129 and nothing without it. On failure the bytes unpacked so far stay in `out`.
bool UnpackBits(Reader& r, size_t count, std::vector<uint8_t>& out, bool run129)
{
    const size_t end = out.size() + count;
    while (out.size() < end) {
        int header = 0;
        if (!r.Take(header))
            return false;
        if (header < 128) {
            for (int i = 0; i <= header; ++i) {
                int b = 0;
                if (!r.Take(b))
                    return false;
                out.push_back(static_cast<uint8_t>(b));
            }
        } else {
            if (header == 128 && !run129)
                continue;  // TIFF PackBits: no operation
            int b = 0;
            if (!r.Take(b))
                return false;
            out.insert(out.end(), static_cast<size_t>(257 - header), static_cast<uint8_t>(b));
        }
    }
    // A record that runs past `count` leaves too many bytes and fails here, so no record may reach
    // into the next line or block.
    return out.size() == end;
}

}  // namespace

DotImage DotImage::Flipped() const
{
    DotImage out(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.Set(x, height - 1 - y, At(x, y));
    return out;
}

// A `w` beyond the width adds blank columns. The tests use the crop to remove the padding that
// fills a row's last byte.
DotImage DotImage::Cropped(int w) const
{
    DotImage out(w, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < w && x < width; ++x)
            out.Set(x, y, At(x, y));
    return out;
}

int DotImage::DotsFrom(int x0) const
{
    int n = 0;
    for (int y = 0; y < height; ++y)
        for (int x = x0; x < width; ++x)
            n += At(x, y);
    return n;
}

DotImage ReadPbm(const std::string& bytes)
{
    std::istringstream in(bytes);
    std::string magic;
    int w = 0, h = 0;
    in >> magic >> w >> h;
    // Takes the one whitespace byte that ends the header. Skipping whitespace in general would
    // also eat pixel bytes that have such a value.
    in.get();
    DotImage image(w, h);
    const int rowBytes = (w + 7) / 8;
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A wrong magic or too few pixel bytes gives the empty 0 x 0 picture.
    if (magic != "P4" || data.size() < static_cast<size_t>(rowBytes) * h)
        return DotImage();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.Set(x, y, (static_cast<unsigned char>(data[static_cast<size_t>(y * rowBytes + x / 8)]) >> (7 - x % 8)) & 1);
    return image;
}

DotImage ReadPpm(const std::string& bytes)
{
    std::istringstream in(bytes);
    std::string magic;
    int w = 0;
    int h = 0;
    int maximum = 0;
    in >> magic >> w >> h >> maximum;
    in.get();
    DotImage image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            char rgb[3];
            in.read(rgb, 3);
            // A dot needs all three samples at 0; dark grey stays blank.
            image.Set(x, y, rgb[0] == 0 && rgb[1] == 0 && rgb[2] == 0);
        }
    return image;
}

std::string WritePbm(const DotImage& image)
{
    std::string out = "P4\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n";
    const int rowBytes = (image.width + 7) / 8;
    for (int y = 0; y < image.height; ++y) {
        std::string row(static_cast<size_t>(rowBytes), '\0');
        for (int x = 0; x < image.width; ++x)
            if (image.At(x, y))
                row[static_cast<size_t>(x / 8)] = static_cast<char>(row[static_cast<size_t>(x / 8)] | (0x80 >> (x % 8)));
        out += row;
    }
    return out;
}

// One pass reads a whole band. Position and feed are read for their place in the stream, and their
// values are neither judged nor returned. The height grows by 24 a band, so a source of 30 rows
// comes back with 48.
Decoded DecodeEscBands(const std::string& stream)
{
    Decoded d;
    Reader r(stream);
    while (r.More()) {
        int position = 0, columns = 0, feed = 0;
        if (!r.Expect({0x1B, '$'}) || !r.Word(position)) {
            d.error = Where(r, "ESC $ expected");
            break;
        }
        if (!r.Expect({0x1B, '*', 33}) || !r.Word(columns)) {
            d.error = Where(r, "ESC * 33 expected");
            break;
        }
        if (d.image.width == 0)
            d.image.width = columns;
        if (columns != d.image.width) {
            d.error = Where(r, "band width changed");
            break;
        }
        const int top = d.image.height;
        d.image.height += 24;
        d.image.dots.resize(static_cast<size_t>(d.image.width) * d.image.height);
        for (int c = 0; c < columns; ++c)
            for (int k = 0; k < 3; ++k) {
                int b = 0;
                if (!r.Take(b)) {
                    // This return passes by the assignment at the end, so `consumed` stays 0 when
                    // the data runs out.
                    d.error = Where(r, "band data short");
                    return d;
                }
                // Byte k covers rows 8k to 8k + 7 of the band, highest bit on top: with k = 1, bit
                // = 2 is row 10.
                for (int bit = 0; bit < 8; ++bit)
                    d.image.Set(c, top + 8 * k + bit, (b >> (7 - bit)) & 1);
            }
        if (!r.Expect({0x1B, 'J'}) || !r.Take(feed)) {
            d.error = Where(r, "ESC J expected");
            break;
        }
        d.blockRows.push_back(24);
    }
    d.consumed = r.At();
    return d;
}

// Any first byte but 1D ends the loop and must then be the CR, so an empty stream is an error. x
// counts bytes, not dots. Bytes after the CR stay unread; a caller finds them by comparing
// `consumed` with the stream's length.
Decoded DecodeGsRaster(const std::string& stream)
{
    Decoded d;
    Reader r(stream);
    while (r.More() && r.Peek() == 0x1D) {
        int mode = 0, x = 0, y = 0;
        if (!r.Expect({0x1D, 'v', '0'}) || !r.Take(mode) || !r.Word(x) || !r.Word(y)) {
            d.error = Where(r, "GS v 0 expected");
            break;
        }
        std::vector<uint8_t> bytes(static_cast<size_t>(x) * y);
        for (auto& b : bytes) {
            int v = 0;
            if (!r.Take(v)) {
                d.error = Where(r, "block data short");
                return d;
            }
            b = static_cast<uint8_t>(v);
        }
        AppendRows(d.image, bytes, x);
        d.blockRows.push_back(y);
    }
    if (d.error.empty() && !r.Expect({0x0D}))
        d.error = Where(r, "CR expected");
    d.consumed = r.At();
    return d;
}

// A block must close with the row count it opened with, and a record may not cross from one row
// into the next.
Decoded DecodeEscX(const std::string& stream)
{
    Decoded d;
    Reader r(stream);
    while (r.More() && r.Peek() == 0x1B) {
        int rowBytes = 0, rows = 0, closing = 0;
        if (!r.Expect({0x1B, 'X', '3'}) || !r.Take(rowBytes) || !r.Take(rows)) {
            d.error = Where(r, "ESC X 3 expected");
            break;
        }
        std::vector<uint8_t> bytes;
        for (int row = 0; row < rows; ++row) {
            const size_t end = bytes.size() + static_cast<size_t>(rowBytes);
            while (bytes.size() < end) {
                int header = 0, b = 0;
                if (!r.Take(header)) {
                    d.error = Where(r, "row data short");
                    return d;
                }
                // 81 to BF bring 1 to 63 literal bytes, C1 to FF 1 to 63 copies: C5 00 is five
                // zero bytes. 80, C0 and headers below 80 are refused, as is a run whose byte is
                // missing.
                if (header >= 0x81 && header <= 0xBF) {
                    for (int i = 0; i < header - 0x80; ++i) {
                        if (!r.Take(b)) {
                            d.error = Where(r, "literal short");
                            return d;
                        }
                        bytes.push_back(static_cast<uint8_t>(b));
                    }
                } else if (header >= 0xC1 && r.Take(b)) {
                    bytes.insert(bytes.end(), static_cast<size_t>(header - 0xC0), static_cast<uint8_t>(b));
                } else {
                    d.error = Where(r, "bad record header");
                    return d;
                }
            }
            if (bytes.size() != end) {
                d.error = Where(r, "row overran its length");
                return d;
            }
        }
        if (!r.Expect({0x1B, 'X', '2'}) || !r.Take(closing) || closing != rows) {
            d.error = Where(r, "ESC X 2 n expected");
            break;
        }
        AppendRows(d.image, bytes, rowBytes);
        d.blockRows.push_back(rows);
    }
    if (d.error.empty() && !r.Expect({0x0D}))
        d.error = Where(r, "CR expected");
    d.consumed = r.At();
    return d;
}

// The stream does not state its row length, so the caller gives it. `announced` is set once its
// four bytes are read and is not compared with the lines found; that is left to the caller.
// blockRows stays empty.
Decoded DecodeEscILines(const std::string& stream, int rowBytes, uint32_t& announced)
{
    Decoded d;
    Reader r(stream);
    int b0 = 0, b1 = 0, b2 = 0, b3 = 0;
    if (!r.Expect({0x1B, 'i', 'z'})) {
        d.error = Where(r, "ESC i z expected");
        return d;
    }
    r.Skip(4);
    if (!r.Take(b0) || !r.Take(b1) || !r.Take(b2) || !r.Take(b3)) {
        d.error = Where(r, "ESC i z short");
        return d;
    }
    // The count comes low byte first. The top byte is converted before its shift, since 80 or more
    // shifted by 24 would overflow a signed int.
    announced = static_cast<uint32_t>(b0 | b1 << 8 | b2 << 16) | static_cast<uint32_t>(b3) << 24;
    r.Skip(2);
    if (!r.Expect({0x1B, 'i', 'd', 0, 0, 'M', 2})) {
        d.error = Where(r, "ESC i d and M expected");
        return d;
    }
    std::vector<uint8_t> bytes;
    while (r.More()) {
        int length = 0;
        if (!r.Expect({'g', 0}) || !r.Take(length)) {
            d.error = Where(r, "g 00 n expected");
            break;
        }
        const size_t start = r.At();
        // The records must both unpack to one full row and take up the number of bytes that n
        // named.
        if (!UnpackBits(r, static_cast<size_t>(rowBytes), bytes, false) || r.At() - start != static_cast<size_t>(length)) {
            d.error = Where(r, "line length does not match its data");
            break;
        }
    }
    // Runs after an error too, so the whole lines read before it stay in the picture.
    AppendRows(d.image, bytes, rowBytes);
    d.consumed = r.At();
    return d;
}

Decoded DecodeEscV(const std::string& stream)
{
    Decoded d;
    Reader r(stream);
    while (r.More()) {
        int rows = 0, rowBytes = 0;
        if (!r.Expect({0x1B, 'v'}) || !r.Take(rows) || !r.Take(rowBytes)) {
            d.error = Where(r, "ESC v expected");
            break;
        }
        std::vector<uint8_t> bytes;
        // The block is unpacked as one stretch, so a single run may go over the end of a row.
        if (!UnpackBits(r, static_cast<size_t>(rows) * rowBytes, bytes, true)) {
            d.error = Where(r, "block stream does not end with its rows");
            break;
        }
        AppendRows(d.image, bytes, rowBytes);
        d.blockRows.push_back(rows);
    }
    d.consumed = r.At();
    return d;
}

Decoded DecodeZplGraphic(const std::string& stream)
{
    Decoded d;
    const size_t at = stream.find("^GFB,");
    if (at == std::string::npos) {
        d.error = "no ^GFB";
        return d;
    }
    Reader r(stream);
    r.Skip(at + 5);
    int total = 0, field = 0, rowBytes = 0;
    // The rowBytes test stands before the remainder so that 0 never divides. The second parameter
    // is read but not judged.
    if (!r.Number(total, ',') || !r.Number(field, ',') || !r.Number(rowBytes, ',') || rowBytes < 1 ||
        total % rowBytes != 0 || r.At() + static_cast<size_t>(total) > stream.size()) {
        d.error = Where(r, "bad ^GFB parameters");
        return d;
    }
    std::vector<uint8_t> bytes(stream.begin() + static_cast<long>(r.At()),
                               stream.begin() + static_cast<long>(r.At()) + total);
    AppendRows(d.image, bytes, rowBytes);
    // Counts from the start of the stream, text before ^GFB included; what follows the data is not
    // examined.
    d.consumed = r.At() + static_cast<size_t>(total);
    return d;
}

Decoded DecodeCpclGraphic(const std::string& stream)
{
    Decoded d;
    const size_t at = stream.find("CG ");
    if (at == std::string::npos) {
        d.error = "no CG";
        return d;
    }
    Reader r(stream);
    r.Skip(at + 3);
    int rowBytes = 0, rows = 0, x = 0, y = 0;
    // The space after y is the last byte before the binary data. x and y are read to get past them
    // and are not returned.
    if (!r.Number(rowBytes, ' ') || !r.Number(rows, ' ') || !r.Number(x, ' ') || !r.Number(y, ' ') ||
        r.At() + static_cast<size_t>(rowBytes) * rows > stream.size()) {
        d.error = Where(r, "bad CG parameters");
        return d;
    }
    const size_t total = static_cast<size_t>(rowBytes) * rows;
    std::vector<uint8_t> bytes(stream.begin() + static_cast<long>(r.At()),
                               stream.begin() + static_cast<long>(r.At() + total));
    AppendRows(d.image, bytes, rowBytes);
    d.consumed = r.At() + total;
    return d;
}

}  // namespace raster_testing
