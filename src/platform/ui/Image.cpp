// Image files over Qt's decoders (BMP, GIF, JPEG, PNG) with our own PCX codec, our own
// BMP writer (the exact layout the device writes) and giflib for GIF output.
#include "platform/ui/Image.h"

#include "platform/LastError.h"
#include "platform/ui/GdiInternal.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QTransform>

#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace ui {

struct Image::Data {
    QImage image;
    int exifOrientation = 1;
    bool hasTransparent = false;
    COLORREF transparent = 0;
    bool monochrome = false;
};

// In PcxCodec.cpp.
QImage DecodePcx(const QByteArray& bytes);
QByteArray EncodePcx(const QImage& image);

namespace {

QString ToQString(const CString& text)
{
    return QString::fromUtf16(text.GetString(), text.GetLength());
}

bool EndsWithNoCase(const CString& text, const char16_t* suffix)
{
    const CString tail(suffix);
    return text.GetLength() >= tail.GetLength() && text.Right(tail.GetLength()).CompareNoCase(tail) == 0;
}

const char* QtFormatName(int format)
{
    switch (format) {
    case kImageBmp: return "BMP";
    case kImageGif: return "GIF";
    case kImageJpeg: return "JPEG";
    case kImagePng: return "PNG";
    default: return nullptr;
    }
}

bool LooksLikeGif(const QByteArray& bytes)
{
    return bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a");
}

struct GifSource {
    const QByteArray* bytes;
    int at = 0;
};

int ReadGifBytes(GifFileType* gif, GifByteType* out, int count)
{
    auto* source = static_cast<GifSource*>(gif->UserData);
    const int left = static_cast<int>(source->bytes->size()) - source->at;
    const int n = std::max(0, std::min(count, left));
    std::memcpy(out, source->bytes->constData() + source->at, static_cast<size_t>(n));
    source->at += n;
    return n;
}

// The first frame of a GIF with its transparent colour (giflib keeps the colour of the
// transparent index, which Qt's reader drops).
bool DecodeGif(const QByteArray& bytes, QImage* image, bool* hasTransparent, COLORREF* transparent)
{
    GifSource source{&bytes};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, ReadGifBytes, &error);
    if (!gif)
        return false;
    bool ok = DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0 && gif->SWidth > 0 && gif->SHeight > 0;
    if (ok) {
        const SavedImage& frame = gif->SavedImages[0];
        const ColorMapObject* map = frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
        GraphicsControlBlock control{};
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, 0, &control);
        const int width = frame.ImageDesc.Width;
        const int height = frame.ImageDesc.Height;
        ok = map && width > 0 && height > 0 && frame.RasterBits;
        if (ok) {
            QImage result(width, height, QImage::Format_RGB32);
            for (int y = 0; y < height; ++y) {
                auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
                for (int x = 0; x < width; ++x) {
                    const int index = frame.RasterBits[static_cast<size_t>(y) * width + x];
                    const GifColorType c = index < map->ColorCount ? map->Colors[index] : GifColorType{0, 0, 0};
                    line[x] = qRgb(c.Red, c.Green, c.Blue);
                }
            }
            *image = result;
            if (control.TransparentColor >= 0 && control.TransparentColor < map->ColorCount) {
                const GifColorType c = map->Colors[control.TransparentColor];
                *hasTransparent = true;
                *transparent = RGB(c.Red, c.Green, c.Blue);
            }
        }
    }
    DGifCloseFile(gif, &error);
    return ok;
}

bool LooksLikePcx(const QByteArray& bytes)
{
    return bytes.size() > 128 && static_cast<uint8_t>(bytes[0]) == 0x0A && static_cast<uint8_t>(bytes[2]) == 1;
}

void Put16(std::string& out, uint16_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

void Put32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The headers of the BMP files the device writes: file header (14 bytes), info header
// (40 bytes), and for 1 bit per pixel a black and white palette (8 bytes).
std::string BmpHeaders(int width, int height, bool oneBit, uint32_t fileSize)
{
    std::string out;
    out += "BM";
    Put32(out, fileSize);
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, oneBit ? 62 : 54);
    Put32(out, 40);
    Put32(out, static_cast<uint32_t>(width));
    Put32(out, static_cast<uint32_t>(height));
    Put16(out, 1);
    Put16(out, oneBit ? 1 : 24);
    for (int i = 0; i < 6; ++i)
        Put32(out, 0);  // compression, image size, resolutions, colours, important
    if (oneBit) {
        Put32(out, 0x00000000);
        Put32(out, 0x00FFFFFF);
    }
    return out;
}

int Stride(int width, bool oneBit)
{
    return oneBit ? ((width + 31) / 32) * 4 : ((24 * width + 31) / 32) * 4;
}

// Pixel rows bottom-up; black and white by the colour's brightness.
std::string BmpRows(const QImage& image, bool oneBit, bool reverse)
{
    const int width = image.width();
    const int height = image.height();
    const int stride = Stride(width, oneBit);
    std::string rows(static_cast<size_t>(stride) * static_cast<size_t>(height), '\0');
    for (int row = 0; row < height; ++row) {
        const int y = reverse ? row : height - 1 - row;
        char* line = rows.data() + static_cast<size_t>(row) * static_cast<size_t>(stride);
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (oneBit) {
                if (qGray(pixel) >= 128)
                    line[x / 8] = static_cast<char>(line[x / 8] | (0x80 >> (x % 8)));
            } else {
                line[3 * x] = static_cast<char>(qBlue(pixel));
                line[3 * x + 1] = static_cast<char>(qGreen(pixel));
                line[3 * x + 2] = static_cast<char>(qRed(pixel));
            }
        }
    }
    return rows;
}

// The detail the runtime appends to its error messages: the system's text for the
// error and its code, with the thread's last error set from errno as the file call left it.
CString SystemErrorText(int error)
{
    errno = error;
    const uint32_t code = platform::SetLastErrorFromErrno();
    CString text = platform::GetSystemMessage(code);
    text.AppendFormat(u"(%u)", code);
    return text;
}

bool WriteGif(const QImage& source, const std::string& path, bool hasTransparent, COLORREF transparent)
{
    QImage image = source.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
    QVector<QRgb> table = image.colorTable();
    if (table.isEmpty())
        return false;
    int size = 2;
    int bits = 1;
    while (size < table.size()) {
        size *= 2;
        ++bits;
    }
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    if (!gif)
        return false;
    std::vector<GifColorType> colors(static_cast<size_t>(size));
    for (int i = 0; i < table.size(); ++i)
        colors[static_cast<size_t>(i)] = GifColorType{static_cast<GifByteType>(qRed(table[i])),
                                                      static_cast<GifByteType>(qGreen(table[i])),
                                                      static_cast<GifByteType>(qBlue(table[i]))};
    ColorMapObject* map = GifMakeMapObject(size, colors.data());
    bool ok = map && EGifPutScreenDesc(gif, image.width(), image.height(), bits, 0, map) == GIF_OK;
    if (ok && hasTransparent) {
        const QRgb key = qRgb(GetRValue(transparent), GetGValue(transparent), GetBValue(transparent));
        const int index = static_cast<int>(table.indexOf(key));
        if (index >= 0) {
            const GifByteType extension[4] = {0x01, 0, 0, static_cast<GifByteType>(index)};
            ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK;
        }
    }
    ok = ok && EGifPutImageDesc(gif, 0, 0, image.width(), image.height(), false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < image.height(); ++y)
        ok = EGifPutLine(gif, image.scanLine(y), image.width()) == GIF_OK;
    if (map)
        GifFreeMapObject(map);
    if (EGifCloseFile(gif, &error) != GIF_OK)
        ok = false;
    return ok;
}

}  // namespace

int ImageFormatOfType(int typeCode, const CString& path)
{
    switch (typeCode) {
    case 1: return kImageBmp;
    case 2: return kImageJpeg;
    case 3: return kImageGif;
    case 4: return kImagePcx;
    case 5: return kImagePng;
    default: break;
    }
    if (EndsWithNoCase(path, u"JPG") || EndsWithNoCase(path, u"JPEG"))
        return kImageJpeg;
    if (EndsWithNoCase(path, u"GIF"))
        return kImageGif;
    if (EndsWithNoCase(path, u"PCX"))
        return kImagePcx;
    if (EndsWithNoCase(path, u"BMP"))
        return kImageBmp;
    if (EndsWithNoCase(path, u"PNG"))
        return kImagePng;
    return kImageUnknown;
}

Image::Image() : m_data(std::make_unique<Data>()) {}
Image::~Image() = default;
Image::Image(const Image& other) : m_data(std::make_unique<Data>(*other.m_data)) {}

Image& Image::operator=(const Image& other)
{
    *m_data = *other.m_data;
    return *this;
}

bool Image::Load(const CString& path, int format)
{
    QFile file(ToQString(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return LoadFromBytes(file.readAll().toStdString(), format);
}

bool Image::LoadFromBytes(const std::string& text, int format)
{
    *m_data = Data{};
    const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    if (format == kImagePcx || (format == kImageUnknown && LooksLikePcx(bytes))) {
        m_data->image = DecodePcx(bytes);
        return IsValid();
    }
    if (format == kImageGif || (format == kImageUnknown && LooksLikeGif(bytes))) {
        if (!LooksLikeGif(bytes))
            return false;
        DecodeGif(bytes, &m_data->image, &m_data->hasTransparent, &m_data->transparent);
        return IsValid();
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format == kImageUnknown ? QByteArray() : QByteArray(QtFormatName(format)));
    reader.setAutoTransform(false);
    reader.setDecideFormatFromContent(format == kImageUnknown);
    QImage image = reader.read();
    if (image.isNull())
        return false;
    static const int orientations[] = {1, 2, 4, 3, 6, 7, 5, 8};  // Qt's transformation flags to EXIF
    const int transformation = static_cast<int>(reader.transformation());
    m_data->exifOrientation = transformation >= 0 && transformation < 8 ? orientations[transformation] : 1;
    if (image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono ||
        image.format() == QImage::Format_MonoLSB) {
        // A palette entry without opacity is the image's transparent colour.
        for (QRgb entry : image.colorTable()) {
            if (qAlpha(entry) == 0) {
                m_data->hasTransparent = true;
                m_data->transparent = RGB(qRed(entry), qGreen(entry), qBlue(entry));
                break;
            }
        }
        m_data->monochrome = image.colorCount() == 2 && image.depth() == 1;
        image = image.convertToFormat(QImage::Format_ARGB32);
        if (m_data->hasTransparent) {
            // The transparent pixels keep their colour; the key marks them.
            const QRgb key = qRgb(GetRValue(m_data->transparent), GetGValue(m_data->transparent),
                                  GetBValue(m_data->transparent));
            for (int y = 0; y < image.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x)
                    if (qAlpha(line[x]) == 0)
                        line[x] = key;
            }
            image = image.convertToFormat(QImage::Format_RGB32);
        }
    }
    if (!image.hasAlphaChannel())
        image = image.convertToFormat(QImage::Format_RGB32);
    else
        image = image.convertToFormat(QImage::Format_ARGB32);
    m_data->image = image;
    return IsValid();
}

bool Image::Save(const CString& path, int format, int jpegQuality) const
{
    if (!IsValid())
        return false;
    const std::string target = path.ToUtf8();
    switch (format) {
    case kImageBmp: {
        const bool oneBit = m_data->monochrome;
        const int width = m_data->image.width();
        const int height = m_data->image.height();
        const uint32_t size = static_cast<uint32_t>(Stride(width, oneBit) * height + (oneBit ? 62 : 54));
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out << BmpHeaders(width, height, oneBit, size) << BmpRows(m_data->image, oneBit, false);
        return static_cast<bool>(out.flush());
    }
    case kImagePcx: {
        const QByteArray bytes = EncodePcx(m_data->image);
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out.write(bytes.constData(), bytes.size());
        return static_cast<bool>(out.flush());
    }
    case kImageGif: return WriteGif(m_data->image, target, m_data->hasTransparent, m_data->transparent);
    case kImageJpeg:
    case kImagePng: {
        QImageWriter writer(QString::fromStdString(target), QtFormatName(format));
        if (format == kImageJpeg)
            writer.setQuality(std::clamp(jpegQuality, 1, 100));
        QImage image = m_data->image;
        if (format == kImageJpeg)
            image = image.convertToFormat(QImage::Format_RGB32);
        return writer.write(image);
    }
    default: return false;
    }
}

bool Image::IsValid() const
{
    return !m_data->image.isNull() && m_data->image.width() > 0 && m_data->image.height() > 0;
}

int Image::Width() const
{
    return m_data->image.width();
}

int Image::Height() const
{
    return m_data->image.height();
}

int Image::BitsPerPixel() const
{
    if (!IsValid())
        return 0;
    if (m_data->monochrome)
        return 1;
    return m_data->image.hasAlphaChannel() ? 32 : 24;
}

COLORREF Image::GetPixel(int x, int y) const
{
    if (!IsValid() || !m_data->image.rect().contains(x, y))
        return CLR_INVALID;
    return detail::FromColor(m_data->image.pixel(x, y));
}

int Image::ExifOrientation() const
{
    return m_data->exifOrientation;
}

void Image::RotateByExif()
{
    QImage& image = m_data->image;
    switch (m_data->exifOrientation) {
    case 2: image = image.mirrored(true, false); break;
    case 3: image = image.transformed(QTransform().rotate(180)); break;
    case 4: image = image.mirrored(false, true); break;
    case 5: image = image.transformed(QTransform().rotate(90)).mirrored(true, false); break;
    case 6: image = image.transformed(QTransform().rotate(90)); break;
    case 7: image = image.transformed(QTransform().rotate(270)).mirrored(true, false); break;
    case 8: image = image.transformed(QTransform().rotate(270)); break;
    default: break;
    }
    m_data->exifOrientation = 1;
}

bool Image::HasTransparentColor() const
{
    return m_data->hasTransparent;
}

COLORREF Image::TransparentColor() const
{
    return m_data->transparent;
}

void Image::SetTransparentColor(COLORREF color)
{
    m_data->hasTransparent = true;
    m_data->transparent = color;
}

bool Image::HasAlpha() const
{
    return IsValid() && m_data->image.hasAlphaChannel();
}

void Image::BlendAlpha()
{
    if (!HasAlpha())
        return;
    QImage flat(m_data->image.size(), QImage::Format_RGB32);
    flat.fill(detail::ToColor(m_data->transparent));
    QPainter painter(&flat);
    painter.drawImage(0, 0, m_data->image);
    painter.end();
    m_data->image = flat;
}

void Image::ToGrey()
{
    if (!IsValid())
        return;
    m_data->image = m_data->image.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_RGB32);
}

void Image::DitherToBlackAndWhite()
{
    if (!IsValid())
        return;
    QImage& image = m_data->image;
    const int width = image.width();
    const int height = image.height();
    std::vector<int> grey(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            grey[static_cast<size_t>(y) * width + x] = qGray(image.pixel(x, y));
    auto spread = [&](int x, int y, int amount) {
        if (x >= 0 && x < width && y < height)
            grey[static_cast<size_t>(y) * width + x] += amount;
    };
    QImage result(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int old = grey[static_cast<size_t>(y) * width + x];
            const int value = old >= 128 ? 255 : 0;
            result.setPixel(x, y, qRgb(value, value, value));
            const int error = old - value;
            spread(x + 1, y, error * 7 / 16);
            spread(x - 1, y + 1, error * 3 / 16);
            spread(x, y + 1, error * 5 / 16);
            spread(x + 1, y + 1, error / 16);
        }
    }
    image = result;
    m_data->monochrome = true;
}

bool Image::Resize(int width, int height)
{
    if (!IsValid() || width <= 0 || height <= 0)
        return false;
    m_data->image = m_data->image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return true;
}

bool Image::Rotate(int degrees)
{
    if (!IsValid() || (degrees != 90 && degrees != 180 && degrees != 270))
        return false;
    m_data->image = m_data->image.transformed(QTransform().rotate(degrees));
    return true;
}

HBITMAP Image::ToBitmap() const
{
    if (!IsValid())
        return nullptr;
    auto* bitmap = new Bitmap;
    bitmap->pixels->image = m_data->image.convertToFormat(QImage::Format_RGB32);
    bitmap->monochrome = m_data->monochrome;
    return bitmap;
}

void Image::FromBitmap(HBITMAP bitmap)
{
    *m_data = Data{};
    if (bitmap)
        m_data->image = bitmap->pixels->image.convertToFormat(QImage::Format_RGB32);
}

int LoadImageFile(const CString& path, int typeCode, Image& image, bool exif)
{
    if (path.Find(u"RESOURCEID<") >= 0)
        return 0;  // images in a module's resources: no modules with resources here
    if (!image.Load(path, ImageFormatOfType(typeCode, path)) || !image.IsValid())
        return 0;
    if (exif)
        image.RotateByExif();
    return 1;
}

int LoadImageByType(Image& image, const CString& path, int format)
{
    try {
        return image.Load(path, format) && image.IsValid() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

HBITMAP ImageToBitmap(Image& image, std::optional<COLORREF>* colour, int mode, int* width, int* height, bool blend,
                      COLORREF blendColor)
{
    if (!image.IsValid())
        return nullptr;
    if (colour) {
        if (mode == 2)
            *colour = image.GetPixel(0, 0);
        else if (mode == 3 && image.HasTransparentColor())
            *colour = image.TransparentColor();
    }
    if (width)
        *width = image.Width();
    if (height)
        *height = image.Height();
    if (blend && image.HasAlpha()) {
        image.SetTransparentColor(blendColor);
        image.BlendAlpha();
    }
    return image.ToBitmap();
}

HBITMAP LoadImageToBitmap(const CString& path, int typeCode, std::optional<COLORREF>* colour, int mode, int* width,
                          int* height, bool blend, COLORREF blendColor, bool exif)
{
    Image image;
    if (!LoadImageFile(path, typeCode, image, exif))
        return nullptr;
    return ImageToBitmap(image, colour, mode, width, height, blend, blendColor);
}

CString SaveAreaToBitmapFile(HDC dc, int width, int height, const CString& path, bool blackAndWhite, int left,
                             int top, int right, int bottom, COLORREF marginColor, int targetWidth, bool reverseRows)
{
    const int fullWidth = targetWidth ? targetWidth : width + left + right;
    const int fullHeight = height + top + bottom;
    if (!dc || fullWidth <= 0 || fullHeight <= 0)
        return CString(u"Error writing to file!\r\n") + SystemErrorText(EINVAL);
    std::ofstream out;
    auto open = [&]() {
        out.open(path.ToUtf8(), std::ios::binary | std::ios::trunc);
        return out.is_open();
    };
    if (!blackAndWhite && !open())
        return CString(u"Error creating temporary image file!\r\n") + SystemErrorText(errno);

    // The picture, margins first, then the area copied or stretched into them.
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, fullWidth, fullHeight);
    HGDIOBJ previous = SelectObject(memory, static_cast<HGDIOBJ>(bitmap));
    if (left > 0 || top > 0 || right > 0 || bottom > 0) {
        HBRUSH brush = CreateSolidBrush(marginColor);
        RECT all{0, 0, fullWidth, fullHeight};
        FillRect(memory, &all, brush);
        DeleteObject(brush);
    }
    if (fullWidth == width + left + right)
        BitBlt(memory, left, top, width, height, dc, 0, 0, SRCCOPY);
    else
        StretchBlt(memory, left, top, fullWidth - left - right, height, dc, 0, 0, width, height, SRCCOPY);
    const QImage picture = bitmap->pixels->image;
    SelectObject(memory, previous);
    DeleteDC(memory);
    DeleteObject(bitmap);

    if (blackAndWhite && !open())
        return CString(u"Error opening file!\r\n") + SystemErrorText(errno);
    const uint32_t fileSize =
        blackAndWhite ? static_cast<uint32_t>(Stride(fullWidth, true) * fullHeight + 62) : 0;
    out << BmpHeaders(fullWidth, fullHeight, blackAndWhite, fileSize)
        << BmpRows(picture, blackAndWhite, blackAndWhite && reverseRows);
    out.flush();
    if (!out)
        return CString(u"Error writing to file!\r\n") + SystemErrorText(errno ? errno : EIO);
    return CString();
}

}  // namespace ui
