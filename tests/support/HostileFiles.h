// Files that cost their reader much work for their size, made at test time (no large
// file is kept in the sources): a progressive JPEG with many extra refinement scans.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>

#include <cstdint>
#include <vector>

namespace testing_support {

// A progressive 64 x 48 JPEG as Qt writes it, with `extraScans` DC refinement scans of
// one entropy byte each before its end marker (11 bytes a scan). The decoder reads them
// as scans that pass over the whole picture again.
inline std::vector<uint8_t> ProgressiveJpegWithExtraScans(int extraScans, int width = 64, int height = 48)
{
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixelColor(x, y, QColor((x * 4) % 256, (y * 5) % 256, ((x + y) * 2) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    if (!writer.write(picture))
        return {};
    std::vector<uint8_t> file(bytes.begin(), bytes.end());
    if (file.size() < 4 || file[file.size() - 2] != 0xFF || file.back() != 0xD9)
        return file;
    file.erase(file.end() - 2, file.end());
    // SOS of one component (1), tables 0/0, spectral 0..0, approximation high 1, low 0.
    static const uint8_t kRefinement[] = {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x00, 0x10, 0x00};
    file.reserve(file.size() + static_cast<size_t>(extraScans) * sizeof(kRefinement) + 2);
    for (int i = 0; i < extraScans; ++i)
        file.insert(file.end(), std::begin(kRefinement), std::end(kRefinement));
    file.push_back(0xFF);
    file.push_back(0xD9);
    return file;
}

}  // namespace testing_support
