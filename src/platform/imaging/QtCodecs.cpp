// JPEG and PNG files through Qt's image handlers, turned into and out of the kit's
// layout: grey and palette images keep their palette (a palette PNG keeps its bit depth
// and its transparent entry), colour images have 24 bits per pixel and an alpha channel
// when the file has one. Also reads the EXIF orientation of a JPEG file.
#include "platform/imaging/Codecs.h"
#include "platform/imaging/ImageQt.h"
#include "platform/imaging/PictureDevice.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cstdio>  // jpeglib.h needs it first
#include <limits>
#include <mutex>

#include <dlfcn.h>
#include <jpeglib.h>
#include <link.h>

#include <string>
#include <vector>

namespace platform::imaging::detail {

// The kit's layout of a decoded Qt image. bitsPerPixel is the depth the file gives for
// palette images (Qt widens 2 and 4-bit palettes to 8).
bool FromQt(QImage source, uint32_t format, uint32_t bitsPerPixel, Image& image, std::string& error) {
    if (source.isNull()) {
        error = "Invalid image data";
        return false;
    }
    const uint32_t w = static_cast<uint32_t>(source.width()), h = static_cast<uint32_t>(source.height());
    if (!AcceptableSize(w, h)) {
        error = "Invalid image size";
        return false;
    }
    if (source.format() == QImage::Format_Grayscale16) source = source.convertToFormat(QImage::Format_Grayscale8);
    if (source.format() == QImage::Format_Mono || source.format() == QImage::Format_MonoLSB)
        source = source.convertToFormat(QImage::Format_Indexed8);

    if (source.format() == QImage::Format_Grayscale8) {
        image.Create(w, h, 8, format);
        for (uint32_t y = 0; y < h; ++y) {
            ThrowIfRunEnding();
            const uchar* line = source.constScanLine(static_cast<int>(h - 1 - y));
            std::copy(line, line + w, image.Pixels().begin() + static_cast<long>(y * w));
        }
        return true;
    }

    if (source.format() == QImage::Format_Indexed8) {
        const QList<QRgb> table = source.colorTable();
        const uint32_t bits = bitsPerPixel == 1 && table.size() <= 2 ? 1 : (bitsPerPixel == 4 && table.size() <= 16 ? 4 : 8);
        image.Create(w, h, bits, format);
        std::vector<Color> palette;
        int transparent = -1, translucent = 0;
        for (int i = 0; i < table.size() && i < 256; ++i) {
            const QRgb rgb = table[i];
            palette.push_back(RgbColor(static_cast<uint8_t>(qRed(rgb)), static_cast<uint8_t>(qGreen(rgb)),
                                       static_cast<uint8_t>(qBlue(rgb))));
            if (qAlpha(rgb) == 0 && transparent < 0) transparent = i;
            else if (qAlpha(rgb) < 255) ++translucent;
        }
        if (palette.empty()) palette.push_back(Color{});
        image.SetPalette(palette);
        const size_t size = image.GetPalette().size();
        for (uint32_t y = 0; y < h; ++y) {
            ThrowIfRunEnding();
            const uchar* line = source.constScanLine(static_cast<int>(h - 1 - y));
            for (uint32_t x = 0; x < w; ++x) image.Pixels()[y * w + x] = line[x] < size ? line[x] : 0;
        }
        // One fully transparent entry is the transparent index; partial transparency of
        // several entries becomes an alpha channel.
        if (translucent > 0 || (transparent >= 0 && std::count_if(table.begin(), table.end(), [](QRgb c) {
                                                         return qAlpha(c) == 0;
                                                     }) > 1)) {
            image.AlphaCreate();
            for (size_t i = 0; i < image.Pixels().size(); ++i) {
                if (i % kPixelsBetweenLooks == 0) ThrowIfRunEnding();
                const uint8_t index = image.Pixels()[i];
                image.Alpha()[i] = index < table.size() ? static_cast<uint8_t>(qAlpha(table[index])) : 255;
            }
        } else if (transparent >= 0) {
            image.SetTransIndex(transparent);
        }
        return true;
    }

    // Read as 32-bit pixels, the layout Qt's readers give colour pictures in, so a picture
    // at the bound is converted here row by row (hearing the run's end) and not by Qt whole.
    const bool alpha = source.hasAlphaChannel();
    const QImage::Format wanted = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    if (source.format() != wanted) source = source.convertToFormat(wanted);
    image.Create(w, h, 24, format);
    if (alpha) image.AlphaCreate();
    for (uint32_t y = 0; y < h; ++y) {
        ThrowIfRunEnding();
        const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(static_cast<int>(h - 1 - y)));
        uint8_t* target = image.Pixels().data() + static_cast<size_t>(y) * w * 3;
        for (uint32_t x = 0; x < w; ++x) {
            target[x * 3] = static_cast<uint8_t>(qRed(line[x]));
            target[x * 3 + 1] = static_cast<uint8_t>(qGreen(line[x]));
            target[x * 3 + 2] = static_cast<uint8_t>(qBlue(line[x]));
            if (alpha) image.Alpha()[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(qAlpha(line[x]));
        }
    }
    return true;
}

// Qt refuses to decode a picture whose pixels take more than its allocation limit (128 MiB
// by default, less than the kit's own bound of kMaxPixels in 32-bit colour). The limit is
// the kit's bound at the widest layout Qt decodes into (16-bit RGBA, 8 bytes a pixel), so
// every picture within the bound decodes.
constexpr uint64_t kWidestDecodedBytesPerPixel = 8;
constexpr int kDecodeLimitMiB = static_cast<int>(kMaxPixels * kWidestDecodedBytesPerPixel / (1024 * 1024));

void AllowQtDecodingWithinBound() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (QImageReader::allocationLimit() < kDecodeLimitMiB) QImageReader::setAllocationLimit(kDecodeLimitMiB);
    });
}

namespace {

constexpr uint64_t kMostJpegPixelsPerByte = 1024;
constexpr uint64_t kMostPngPixelsPerByte = 8 * 1032;

bool Read(const uint8_t* data, size_t size, const char* qtFormat, uint32_t format, uint32_t bitsPerPixel,
          Image& image, std::string& error) {
    if (size > static_cast<size_t>(std::numeric_limits<int>::max())) {
        error = "File too large";
        return false;
    }
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    PictureDevice device(buffer);
    AllowQtDecodingWithinBound();
    QImageReader reader(&device, qtFormat);
    reader.setAutoTransform(false);  // EXIF orientation is applied on request only
    const QSize pixels = reader.size();
    if (pixels.isValid() && !AcceptableSize(static_cast<uint64_t>(std::max(pixels.width(), 0)),
                                            static_cast<uint64_t>(std::max(pixels.height(), 0)))) {
        error = "Invalid image size";
        return false;
    }
    // A header that claims more pixels than the file's data could give is refused before
    // the picture is allocated: a JPEG block of 64 pixels costs at least a bit per
    // component, deflated PNG rows give at most 1032 bytes per byte of 8 one-bit pixels.
    const uint64_t mostPerByte = format == kFormatJpeg ? kMostJpegPixelsPerByte : kMostPngPixelsPerByte;
    if (pixels.isValid() &&
        static_cast<uint64_t>(pixels.width()) * static_cast<uint64_t>(pixels.height()) > size * mostPerByte) {
        error = "Image size beyond the file's data";
        return false;
    }
    QImage decoded;
    const bool read = reader.read(&decoded);
    // What the codec made of a file whose reads failed as the run ended is not the picture.
    ThrowIfRunEnding();
    if (!read) {
        error = reader.errorString().toStdString();
        return false;
    }
    return FromQt(decoded, format, bitsPerPixel, image, error);
}

QImage ToQt(const Image& image, bool forJpeg) {
    const int w = static_cast<int>(image.GetWidth()), h = static_cast<int>(image.GetHeight());
    const std::vector<uint8_t>& pixels = image.Pixels();
    if (image.GetBpp() <= 8) {
        if (forJpeg && image.IsGrayScale()) {
            QImage grey(w, h, QImage::Format_Grayscale8);
            for (int y = 0; y < h; ++y) {
                ThrowIfRunEnding();
                uchar* line = grey.scanLine(h - 1 - y);
                for (int x = 0; x < w; ++x) line[x] = image.GetPaletteColor(pixels[static_cast<size_t>(y) * w + x]).red;
            }
            return grey;
        }
        if (!forJpeg && !image.AlphaIsValid()) {
            QImage indexed(w, h, image.GetBpp() == 1 ? QImage::Format_Mono : QImage::Format_Indexed8);
            QList<QRgb> table;
            for (const Color& c : image.GetPalette()) table.push_back(qRgb(c.red, c.green, c.blue));
            if (image.GetTransIndex() >= 0 && image.GetTransIndex() < table.size())
                table[image.GetTransIndex()] &= 0x00FFFFFF;
            indexed.setColorTable(table);
            for (int y = 0; y < h; ++y) {
                ThrowIfRunEnding();
                for (int x = 0; x < w; ++x) indexed.setPixel(x, h - 1 - y, pixels[static_cast<size_t>(y) * w + x]);
            }
            return indexed;
        }
    }
    const bool alpha = !forJpeg && image.AlphaIsValid();
    QImage rgb(w, h, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        ThrowIfRunEnding();
        uchar* line = rgb.scanLine(h - 1 - y);
        for (int x = 0; x < w; ++x) {
            const Color c = image.GetPixelColor(x, y);
            uchar* p = line + x * (alpha ? 4 : 3);
            p[0] = c.red;
            p[1] = c.green;
            p[2] = c.blue;
            if (alpha) p[3] = c.alpha;
        }
    }
    return rgb;
}

bool Write(const QImage& picture, const char* qtFormat, int quality, std::vector<uint8_t>& out, std::string& error) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    PictureDevice device(buffer);
    QImageWriter writer(&device, qtFormat);
    if (quality > 0) writer.setQuality(quality);
    const bool written = writer.write(picture);
    ThrowIfRunEnding();
    if (!written) {
        error = writer.errorString().toStdString();
        return false;
    }
    out.assign(bytes.begin(), bytes.end());
    return true;
}

// Past a scan's entropy-coded data, which runs to the next marker: a 0xFF not followed by
// a stuffed 0x00, a restart marker or another 0xFF.
size_t SkipEntropyCodedData(const uint8_t* data, size_t size, size_t pos) {
    while (pos + 1 < size) {
        if (data[pos] == 0xFF) {
            const uint8_t next = data[pos + 1];
            if (next != 0x00 && !(next >= 0xD0 && next <= 0xD7) && next != 0xFF) break;
            pos += next == 0xFF ? 1 : 2;
        } else {
            ++pos;
        }
    }
    return pos;
}

}  // namespace

size_t CountJpegScans(const uint8_t* data, size_t size, size_t stopAfter) {
    size_t scans = 0;
    if (data == nullptr || size < 2 || data[0] != 0xFF || data[1] != 0xD8) return 0;
    size_t pos = 2;
    while (pos + 1 < size && scans < stopAfter) {
        if (data[pos] != 0xFF) return scans;
        const uint8_t marker = data[pos + 1];
        if (marker == 0xFF) {  // fill byte before a marker
            ++pos;
            continue;
        }
        if (marker == 0xD9) return scans;  // end of image
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {  // no segment
            pos += 2;
            continue;
        }
        if (pos + 4 > size) return scans;
        const size_t length = static_cast<size_t>(data[pos + 2] << 8 | data[pos + 3]);
        if (length < 2) return scans;
        pos += 2 + length;
        if (marker != 0xDA) continue;
        ++scans;
        pos = SkipEntropyCodedData(data, size, pos);
    }
    return scans;
}

uint64_t JpegDecodeWork(const uint8_t* data, size_t size, uint64_t stopAfter) {
    if (data == nullptr || size < 2 || data[0] != 0xFF || data[1] != 0xD8) return 0;
    struct Component {
        uint8_t id = 0;
        uint32_t h = 1, v = 1;
        uint64_t blocks = 0;  // of the component alone (a scan of it alone)
    };
    std::vector<Component> components;
    uint64_t mcus = 0;         // of an interleaved scan
    uint64_t work = 0;
    size_t pos = 2;
    while (pos + 1 < size && work <= stopAfter) {
        if (data[pos] != 0xFF) return work;
        const uint8_t marker = data[pos + 1];
        if (marker == 0xFF) {
            ++pos;
            continue;
        }
        if (marker == 0xD9) return work;
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            pos += 2;
            continue;
        }
        if (pos + 4 > size) return work;
        const size_t length = static_cast<size_t>(data[pos + 2] << 8 | data[pos + 3]);
        if (length < 2) return work;
        const uint8_t* segment = data + pos + 4;
        const size_t segmentSize = std::min(length - 2, size - (pos + 4));
        pos += 2 + length;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && segmentSize >= 6) {
            const uint32_t height = static_cast<uint32_t>(segment[1] << 8 | segment[2]);
            const uint32_t width = static_cast<uint32_t>(segment[3] << 8 | segment[4]);
            const size_t count = segment[5];
            components.clear();
            uint32_t hMax = 1, vMax = 1;
            for (size_t i = 0; i < count && 6 + 3 * i + 2 < segmentSize; ++i) {
                Component c;
                c.id = segment[6 + 3 * i];
                c.h = std::clamp<uint32_t>(segment[7 + 3 * i] >> 4, 1, 4);
                c.v = std::clamp<uint32_t>(segment[7 + 3 * i] & 0x0F, 1, 4);
                hMax = std::max(hMax, c.h);
                vMax = std::max(vMax, c.v);
                components.push_back(c);
            }
            auto up = [](uint64_t a, uint64_t b) { return (a + b - 1) / b; };
            for (Component& c : components)
                c.blocks = up(up(uint64_t{width} * c.h, hMax), 8) * up(up(uint64_t{height} * c.v, vMax), 8);
            mcus = up(width, 8 * uint64_t{hMax}) * up(height, 8 * uint64_t{vMax});
        }
        if (marker != 0xDA) continue;
        // The scan: its components' blocks, one by one or as interleaved units.
        uint64_t blocks = 0;
        const size_t inScan = segmentSize >= 1 ? segment[0] : 0;
        if (inScan == 1 && segmentSize >= 2) {
            for (const Component& c : components)
                if (c.id == segment[1]) blocks = c.blocks;
        } else {
            uint64_t perUnit = 0;
            for (size_t i = 0; i < inScan && 1 + 2 * i < segmentSize; ++i)
                for (const Component& c : components)
                    if (c.id == segment[1 + 2 * i]) perUnit += uint64_t{c.h} * c.v;
            blocks = mcus * perUnit;
        }
        work += blocks + kJpegScanWork;
        pos = SkipEntropyCodedData(data, size, pos);
    }
    return work;
}

bool JpegReachesItsEnd(const uint8_t* data, size_t size) {
    if (data == nullptr || size < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
    bool frame = false;
    bool scan = false;
    size_t pos = 2;
    while (pos + 1 < size) {
        if (data[pos] != 0xFF) return false;
        const uint8_t marker = data[pos + 1];
        if (marker == 0xFF) {
            ++pos;
            continue;
        }
        if (marker == 0xD9) return scan;
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            pos += 2;
            continue;
        }
        if (marker == 0xD8 || pos + 4 > size) return false;
        const size_t length = static_cast<size_t>(data[pos + 2] << 8 | data[pos + 3]);
        if (length < 2 || length > size - pos - 2) return false;
        frame = frame || (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC);
        pos += 2 + length;
        if (marker != 0xDA) continue;
        if (!frame) return false;
        scan = true;
        pos = SkipEntropyCodedData(data, size, pos);
    }
    return false;
}

bool JpegTooMuchWork(const uint8_t* data, size_t size) {
    return CountJpegScans(data, size, kMaxJpegScans + 1) > kMaxJpegScans ||
           JpegDecodeWork(data, size, kMaxJpegWork) > kMaxJpegWork;
}

bool DecodeJpeg(const uint8_t* data, size_t size, Image& image, std::string& error) {
    if (JpegTooMuchWork(data, size)) {
        error = kTooManyScansError;
        return false;
    }
    return Read(data, size, "jpeg", kFormatJpeg, 8, image, error);
}

bool EncodeJpeg(const Image& image, std::vector<uint8_t>& out, std::string& error) {
    return Write(ToQt(image, true), "jpeg", image.GetJpegQuality(), out, error);
}

bool DecodePng(const uint8_t* data, size_t size, Image& image, std::string& error) {
    // Bit depth and colour type stand at fixed places of the header chunk.
    uint32_t bits = 8;
    if (size >= 26 && data[25] == 3) bits = data[24] == 1 ? 1 : (data[24] <= 4 ? 4 : 8);
    return Read(data, size, "png", kFormatPng, bits, image, error);
}

bool EncodePng(const Image& image, std::vector<uint8_t>& out, std::string& error) {
    return Write(ToQt(image, false), "png", -1, out, error);
}

int ReadExifOrientation(const uint8_t* data, size_t size) {
    // Walk the markers up to the start of the scan, looking for the EXIF block.
    size_t pos = 2;
    while (pos + 4 <= size && data[pos] == 0xFF) {
        const uint8_t marker = data[pos + 1];
        if (marker == 0xDA || marker == 0xD9) break;
        if (marker == 0xFF) {
            ++pos;
            continue;
        }
        const size_t length = static_cast<size_t>(data[pos + 2] << 8 | data[pos + 3]);
        if (length < 2 || pos + 2 + length > size) break;
        const uint8_t* block = data + pos + 4;
        const size_t blockSize = length - 2;
        if (marker == 0xE1 && blockSize >= 14 && std::equal(block, block + 6, "Exif\0\0")) {
            const uint8_t* tiff = block + 6;
            const size_t tiffSize = blockSize - 6;
            const bool big = tiff[0] == 'M' && tiff[1] == 'M';
            if (!big && !(tiff[0] == 'I' && tiff[1] == 'I')) return 0;
            auto u16 = [&](size_t at) -> uint32_t {
                return big ? (tiff[at] << 8 | tiff[at + 1]) : (tiff[at] | tiff[at + 1] << 8);
            };
            auto u32 = [&](size_t at) -> uint32_t { return big ? (u16(at) << 16 | u16(at + 2)) : (u16(at) | u16(at + 2) << 16); };
            const uint32_t ifd = u32(4);
            if (ifd > tiffSize - 2) return 0;
            const uint32_t entries = u16(ifd);
            for (uint32_t i = 0; i < entries; ++i) {
                const size_t entry = ifd + 2 + static_cast<size_t>(i) * 12;
                if (entry + 12 > tiffSize) return 0;
                if (u16(entry) == 0x0112 && u16(entry + 2) == 3) {
                    const uint32_t value = u16(entry + 8);
                    return value >= 1 && value <= 8 ? static_cast<int>(value) : 0;
                }
            }
            return 0;
        }
        pos += 2 + length;
    }
    return 0;
}

}  // namespace platform::imaging::detail

namespace platform::imaging {

QImage ToQImage(const Image& image) {
    if (!image.IsValid()) return QImage();
    const int w = static_cast<int>(image.GetWidth()), h = static_cast<int>(image.GetHeight());
    const bool alpha = image.AlphaIsValid();
    QImage picture(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (picture.isNull()) return QImage();
    if (image.GetBpp() == 24 && !alpha) {
        // Rows of red, green and blue bytes, bottom row first: read straight from them
        // (a picture is converted at each paint that draws it).
        const uint8_t* pixels = image.Pixels().data();
        for (int y = 0; y < h; ++y) {
            ThrowIfRunEnding();
            const uint8_t* source = pixels + static_cast<size_t>(y) * static_cast<size_t>(w) * 3;
            auto* line = reinterpret_cast<QRgb*>(picture.scanLine(h - 1 - y));
            for (int x = 0; x < w; ++x) line[x] = qRgb(source[3 * x], source[3 * x + 1], source[3 * x + 2]);
        }
        return picture;
    }
    for (int y = 0; y < h; ++y) {
        ThrowIfRunEnding();
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(h - 1 - y));
        for (int x = 0; x < w; ++x) {
            const Color c = image.GetPixelColor(x, y);
            line[x] = qRgba(c.red, c.green, c.blue, alpha ? c.alpha : 255);
        }
    }
    return picture;
}

bool FromQImage(const QImage& picture, Image& image) {
    image.Destroy();
    std::string error;
    if (detail::FromQt(picture, kFormatUnknown, 8, image, error)) return true;
    image.Destroy();
    return false;
}

}  // namespace platform::imaging

// Qt's JPEG reader and writer pass the picture to libjpeg a row at a time with these two;
// the program's own definitions (exported from the executable, so Qt's plug-in binds to
// them) end the picture through libjpeg's own way out, its error handler (Qt's jumps back
// and fails the read or write), once the run is ending inside a command that may be
// unwound: the codec's caller then unwinds (QtCodecs.cpp, SystemImaging.cpp). A failed read
// of the file alone would not stop libjpeg, which goes on to the last row with a grey
// picture. Anything else calls the library unchanged.
namespace {

// The library's own definition of a function the program defines too (`own`): libjpeg is
// loaded with Qt's plug-in, out of the program's reach through RTLD_NEXT, so every loaded
// object is asked in load order. Null when none has it.
void* LibraryDefinition(const char* name, void* own)
{
    std::vector<std::string> objects;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found) {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')  // not the program itself
                static_cast<std::vector<std::string>*>(found)->emplace_back(info->dlpi_name);
            return 0;
        },
        &objects);
    for (const std::string& object : objects) {
        void* const handle = ::dlopen(object.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (handle == nullptr)
            continue;
        void* const symbol = ::dlsym(handle, name);
        ::dlclose(handle);
        if (symbol != nullptr && symbol != own)
            return symbol;
    }
    return nullptr;
}

template <typename Codec>
void EndPictureAsTheRunEnds(Codec codec)
{
    if (!platform::RunEndUnwindsHere())
        return;
    // Nothing is said of it: the run's end is no fault of the picture.
    codec->err->output_message = [](j_common_ptr) {};
    codec->err->error_exit(reinterpret_cast<j_common_ptr>(codec));
}

}  // namespace

extern "C" JDIMENSION jpeg_read_scanlines(j_decompress_ptr codec, JSAMPARRAY rows, JDIMENSION most)
{
    using Call = JDIMENSION (*)(j_decompress_ptr, JSAMPARRAY, JDIMENSION);
    static const auto call = reinterpret_cast<Call>(
        LibraryDefinition("jpeg_read_scanlines", reinterpret_cast<void*>(&jpeg_read_scanlines)));
    EndPictureAsTheRunEnds(codec);
    return call != nullptr ? call(codec, rows, most) : 0;
}

extern "C" JDIMENSION jpeg_write_scanlines(j_compress_ptr codec, JSAMPARRAY rows, JDIMENSION count)
{
    using Call = JDIMENSION (*)(j_compress_ptr, JSAMPARRAY, JDIMENSION);
    static const auto call = reinterpret_cast<Call>(
        LibraryDefinition("jpeg_write_scanlines", reinterpret_cast<void*>(&jpeg_write_scanlines)));
    EndPictureAsTheRunEnds(codec);
    return call != nullptr ? call(codec, rows, count) : 0;
}
