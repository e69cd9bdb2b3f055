// PCX pictures: reading the run-length coded 1-bit, 4-plane EGA, 8-bit palette and
// 24-bit (three planes) kinds, and writing the 24-bit kind. Malformed files give a null
// picture, never a read past the data.
#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <vector>

namespace ui {

namespace {

// Pixel data starts right after these 128 bytes. DecodePcx refuses anything not longer than this
// before it reads header fields, so the fixed offsets below 128 need no checks of their own.
constexpr int kHeaderSize = 128;
constexpr int kLargestSide = 16384;

// Low byte first. The casts matter because char may be signed: the bytes 80 02 (hex) must give
// 640, not a negative number. The caller makes sure that at + 1 lies inside the data.
int Le16(const QByteArray& bytes, int at)
{
    return static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8);
}

}  // namespace

QImage DecodePcx(const QByteArray& bytes)
{
    if (bytes.size() <= kHeaderSize || static_cast<uint8_t>(bytes[0]) != 0x0A || bytes[2] != 1)
        return QImage();
    const int bits = static_cast<uint8_t>(bytes[3]);
    // The header holds the first and last column, both inclusive, hence the + 1: columns 0 to 639
    // are 640 pixels. Corners in the wrong order give zero or less and are refused below.
    const int width = Le16(bytes, 8) - Le16(bytes, 4) + 1;
    const int height = Le16(bytes, 10) - Le16(bytes, 6) + 1;
    const int planes = static_cast<uint8_t>(bytes[65]);
    const int bytesPerLine = Le16(bytes, 66);
    if (width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide || planes < 1 || planes > 4)
        return QImage();
    // A plane's line must hold a whole row, since the pixel loop indexes it by x without checking.
    // At 1 bit, 10 pixels need 2 bytes: 16 >= 10 passes, while 1 byte would fail.
    if (bytesPerLine * 8 < width * bits)
        return QImage();
    const bool palette8 = bits == 8 && planes == 1;
    const bool rgb = bits == 8 && planes == 3;
    const bool planar = bits == 1 && (planes == 1 || planes == 4);
    if (!palette8 && !rgb && !planar)
        return QImage();

    // Run-length decoding of all scan lines.
    const size_t total = static_cast<size_t>(planes) * bytesPerLine * height;
    std::vector<uint8_t> data;
    data.reserve(total);
    // The 8-bit kind ends in a marker byte and 256 colours of 3 bytes, 769 in all. Decoding stops
    // before them so that palette bytes are not taken for pixels.
    const int end = palette8 && bytes.size() >= kHeaderSize + 769 ? static_cast<int>(bytes.size()) - 769
                                                                  : static_cast<int>(bytes.size());
    int at = kHeaderSize;
    while (data.size() < total && at < end) {
        uint8_t value = static_cast<uint8_t>(bytes[at++]);
        int count = 1;
        // Two set top bits mark a run whose length is in the low six: C5 20 gives five bytes of
        // 20. A length of 0 uses up its value byte and writes nothing.
        if ((value & 0xC0) == 0xC0) {
            count = value & 0x3F;
            if (at >= end)
                break;
            value = static_cast<uint8_t>(bytes[at++]);
        }
        // A run may go on into the next plane or row, as the data is filled as one stream. What
        // exceeds the total is dropped.
        for (int i = 0; i < count && data.size() < total; ++i)
            data.push_back(value);
    }
    if (data.size() < total)
        return QImage();

    QImage image(width, height, QImage::Format_RGB32);
    QRgb colors[256];
    for (int i = 0; i < 256; ++i)
        colors[i] = qRgb(i, i, i);
    if (palette8) {
        if (bytes.size() < kHeaderSize + 769 || static_cast<uint8_t>(bytes[bytes.size() - 769]) != 0x0C)
            return QImage();
        const int base = static_cast<int>(bytes.size()) - 768;
        for (int i = 0; i < 256; ++i)
            colors[i] = qRgb(static_cast<uint8_t>(bytes[base + 3 * i]), static_cast<uint8_t>(bytes[base + 3 * i + 1]),
                             static_cast<uint8_t>(bytes[base + 3 * i + 2]));
    } else if (planar && planes == 4) {
        for (int i = 0; i < 16; ++i)
            colors[i] = qRgb(static_cast<uint8_t>(bytes[16 + 3 * i]), static_cast<uint8_t>(bytes[16 + 3 * i + 1]),
                             static_cast<uint8_t>(bytes[16 + 3 * i + 2]));
    } else if (planar) {
        colors[0] = qRgb(0, 0, 0);
        colors[1] = qRgb(255, 255, 255);
    }
    for (int y = 0; y < height; ++y) {
        // Each row holds its planes one after another, every one bytesPerLine long, padding
        // included.
        const uint8_t* line = data.data() + static_cast<size_t>(y) * planes * bytesPerLine;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            if (palette8) {
                out[x] = colors[line[x]];
            } else if (rgb) {
                out[x] = qRgb(line[x], line[bytesPerLine + x], line[2 * bytesPerLine + x]);
            } else {
                // Each plane gives one bit of the colour index, leftmost pixel in the top bit. For
                // x = 10 that is byte 1 shifted by 5; set bits in planes 0 and 2 make index 5.
                int index = 0;
                for (int p = 0; p < planes; ++p)
                    index |= ((line[p * bytesPerLine + x / 8] >> (7 - x % 8)) & 1) << p;
                out[x] = colors[index];
            }
        }
    }
    return image;
}

QByteArray EncodePcx(const QImage& source)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    const int width = image.width();
    const int height = image.height();
    // Rounded up to an even count, so 5 pixels take 6 bytes; the extra one is written as 0.
    const int bytesPerLine = (width + 1) & ~1;
    QByteArray out(kHeaderSize, '\0');
    out[0] = 0x0A;
    out[1] = 5;
    out[2] = 1;
    out[3] = 8;
    auto put16 = [&](int at, int value) {
        out[at] = static_cast<char>(value & 0xFF);
        out[at + 1] = static_cast<char>((value >> 8) & 0xFF);
    };
    put16(8, width - 1);
    put16(10, height - 1);
    put16(12, 96);
    put16(14, 96);
    out[65] = 3;
    put16(66, bytesPerLine);
    put16(68, 1);
    std::vector<uint8_t> plane(static_cast<size_t>(bytesPerLine));
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int p = 0; p < 3; ++p) {
            for (int x = 0; x < bytesPerLine; ++x) {
                const QRgb pixel = x < width ? line[x] : 0;
                plane[static_cast<size_t>(x)] =
                    static_cast<uint8_t>(p == 0 ? qRed(pixel) : p == 1 ? qGreen(pixel) : qBlue(pixel));
            }
            for (int x = 0; x < bytesPerLine;) {
                const uint8_t value = plane[static_cast<size_t>(x)];
                int run = 1;
                // Six bits hold the length, so runs stop at 63: 70 equal bytes become a run of 63
                // and one of 7. Runs also end with the plane's line.
                while (x + run < bytesPerLine && run < 63 && plane[static_cast<size_t>(x + run)] == value)
                    ++run;
                // A lone value with both top bits set would read back as a run length, so it is
                // written as a run of one: C8 becomes C1 C8.
                if (run > 1 || (value & 0xC0) == 0xC0)
                    out.append(static_cast<char>(0xC0 | run));
                out.append(static_cast<char>(value));
                x += run;
            }
        }
    }
    return out;
}

}  // namespace ui
