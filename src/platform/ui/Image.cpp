// Image files for windows and printers over the imaging kit: the format from type codes
// and extensions, images in module resources, bitmaps of images and images of bitmaps,
// and the BMP files of a DC's area, which the device writes in its own exact layout.
#include "platform/ui/Image.h"

#include "platform/DevicePath.h"
#include "platform/FileSystem.h"
#include "platform/LastError.h"
#include "platform/Resources.h"
#include "platform/Threads.h"
#include "platform/WholeFile.h"
#include "platform/imaging/ImageQt.h"
#include "platform/ui/GdiInternal.h"

#include <cerrno>
#include <filesystem>
#include <list>
#include <mutex>
#include <optional>
#include <string_view>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace ui {

namespace {

namespace imaging = platform::imaging;

// What marks a path as naming an image of a module's resources, and its length.
constexpr char16_t kResourceMark[] = u"RESOURCEID<";
constexpr int kResourceMarkLength = 11;

bool EndsWithNoCase(const CString& text, const char16_t* suffix)
{
    const CString tail(suffix);
    return text.GetLength() >= tail.GetLength() && text.Right(tail.GetLength()).CompareNoCase(tail) == 0;
}

// The image id written after "RESOURCEID<" (at `start`) up to the next ">": its leading
// digits, with a sign, as the device's C library reads a number (0 without digits).
// Ids too large for any resource come out as -1, which no resource has.
int ResourceImageId(const CString& path, int start)
{
    int at = start;
    const int end = path.GetLength();
    bool negative = false;
    if (at < end && (path[at] == u'-' || path[at] == u'+'))
        negative = path[at++] == u'-';
    long long value = 0;
    for (; at < end && path[at] >= u'0' && path[at] <= u'9'; ++at) {
        value = value * 10 + (path[at] - u'0');
        if (value > 0x7FFFFFFF)
            return -1;
    }
    return static_cast<int>(negative ? -value : value);
}

// The image as the kit would have it after a load: valid, and turned upright when asked.
int FinishLoad(bool loaded, Image& image, bool exif)
{
    if (!loaded || !image.IsValid())
        return 0;
    if (exif)
        image.RotateExif();
    return 1;
}

bool IsBlackAndWhite(const Image& image)
{
    return image.GetBpp() == 1 && image.GetPaletteColor(0) == imaging::Color{} &&
           image.GetPaletteColor(1) == imaging::RgbColor(255, 255, 255);
}

int Stride(int width, bool oneBit)
{
    return oneBit ? ((width + 31) / 32) * 4 : ((24 * width + 31) / 32) * 4;
}

// Pixel rows as the device's BMP files hold them, bottom-up (with `reverse` the row in
// memory order); in black and white each colour becomes black or white by brightness.
std::string BmpRows(const QImage& image, bool oneBit, bool reverse)
{
    const int width = image.width();
    const int height = image.height();
    const int stride = Stride(width, oneBit);
    std::string rows(static_cast<size_t>(stride) * static_cast<size_t>(height), '\0');
    for (int row = 0; row < height; ++row) {
        const int y = reverse ? row : height - 1 - row;
        const auto* source = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        char* line = rows.data() + static_cast<size_t>(row) * static_cast<size_t>(stride);
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = source[x];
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
// thread's last error and its code.
CString LastErrorText()
{
    const uint32_t code = platform::GetLastError();
    CString text = platform::GetSystemMessage(code);
    text.AppendFormat(u"(%u)", code);
    return text;
}

// Writes bytes to an open file; a failed write leaves its code as the last error.
bool WriteBytes(FILE* file, const void* bytes, size_t size)
{
    errno = 0;
    if (std::fwrite(bytes, 1, size, file) == size && std::fflush(file) == 0)
        return true;
    errno = errno ? errno : EIO;
    platform::SetLastErrorFromErrno();
    return false;
}

// Pictures decoded from files, kept so that a picture shown again (every item of a
// Looper, every repaint of a page background) is decoded once. A picture is known by its
// file (host path, size and modification time) and by how it was loaded (format, turned
// upright); a changed file is another picture. The pixels kept stay below
// kMaxDecodedBytes: the pictures used least recently go first, and a larger one is not
// kept.
constexpr size_t kMaxDecodedBytes = size_t{256} * 1024 * 1024;
// The files that failed to decode, remembered with the reason; a decoding that ran out of
// memory (the kit's reason below) is not remembered.
constexpr size_t kMaxFailedFiles = 256;
constexpr std::string_view kOutOfMemoryReason = "Out of memory";

struct DecodedKey {
    std::string hostPath;
    uintmax_t size = 0;
    int64_t modified = 0;
    size_t contentHash = 0;  // modification times are coarse: a file rewritten at once
    uint32_t format = 0;
    bool exif = false;
    bool operator==(const DecodedKey&) const = default;
};

// The file's key, with its bytes read into `bytes`; none when it cannot be read whole
// (or holds more than the kit reads).
std::optional<DecodedKey> KeyOfFile(const CString& path, uint32_t format, bool exif, std::vector<uint8_t>& bytes)
{
    constexpr uintmax_t kMostBytes = uintmax_t{256} * 1024 * 1024;
    std::error_code error;
    const std::filesystem::path host = platform::ResolvePath(path);
    const auto modified = std::filesystem::last_write_time(host, error);
    if (error)
        return std::nullopt;
    FILE* file = platform::OpenFile(path, u"rb");
    if (file == nullptr)
        return std::nullopt;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(file) : -1;
    ok = ok && size > 0 && static_cast<uintmax_t>(size) <= kMostBytes && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        bytes.resize(static_cast<size_t>(size));
        ok = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    }
    std::fclose(file);
    if (!ok)
        return std::nullopt;
    const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return DecodedKey{host.string(), bytes.size(), static_cast<int64_t>(modified.time_since_epoch().count()),
                      std::hash<std::string_view>()(content), format, exif};
}

size_t PixelBytes(const Image& image)
{
    return image.Pixels().size() + static_cast<size_t>(image.AlphaIsValid() ? image.GetWidth() * image.GetHeight() : 0);
}

class DecodedPictureCache {
public:
    std::shared_ptr<const Image> Find(const DecodedKey& key)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->key == key) {
                m_entries.splice(m_entries.begin(), m_entries, it);  // used most recently
                return m_entries.front().picture;
            }
        }
        return nullptr;
    }
    // The reason a file of this key failed to decode before, if it did.
    std::optional<std::string> Failure(const DecodedKey& key)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        for (auto it = m_failed.begin(); it != m_failed.end(); ++it) {
            if (it->first == key) {
                m_failed.splice(m_failed.begin(), m_failed, it);
                return m_failed.front().second;
            }
        }
        return std::nullopt;
    }
    void KeepFailure(const DecodedKey& key, std::string reason)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_failed.emplace_front(key, std::move(reason));
        if (m_failed.size() > kMaxFailedFiles)
            m_failed.pop_back();
    }
    void Keep(const DecodedKey& key, std::shared_ptr<const Image> picture)
    {
        const size_t bytes = PixelBytes(*picture);
        if (bytes > kMaxDecodedBytes)
            return;
        std::lock_guard<std::mutex> guard(m_mutex);
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->key == key) {
                m_bytes -= it->bytes;
                m_entries.erase(it);
                break;
            }
        }
        while (!m_entries.empty() && m_bytes + bytes > kMaxDecodedBytes) {
            m_bytes -= m_entries.back().bytes;
            m_entries.pop_back();
        }
        m_entries.push_front(Entry{key, std::move(picture), bytes});
        m_bytes += bytes;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_entries.clear();
        m_failed.clear();
        m_bytes = 0;
    }
    size_t Bytes()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_bytes;
    }

private:
    struct Entry {
        DecodedKey key;
        std::shared_ptr<const Image> picture;
        size_t bytes = 0;
    };
    std::mutex m_mutex;
    std::list<Entry> m_entries;  // most recently used first
    std::list<std::pair<DecodedKey, std::string>> m_failed;  // most recently used first
    size_t m_bytes = 0;
};

DecodedPictureCache& DecodedPictures()
{
    static DecodedPictureCache cache;
    return cache;
}

}  // namespace

uint32_t ImageFormatOfType(int typeCode, const CString& name, bool resource)
{
    switch (typeCode) {
    case 1: return imaging::kFormatBmp;
    case 2: return imaging::kFormatJpeg;
    case 3: return imaging::kFormatGif;
    case 4: return imaging::kFormatPcx;
    case 5:
        if (!resource)
            return imaging::kFormatPng;
        break;  // resources: chosen by the name like any other code
    default: break;
    }
    if (EndsWithNoCase(name, u"JPG") || EndsWithNoCase(name, u"JPEG"))
        return imaging::kFormatJpeg;
    if (EndsWithNoCase(name, u"GIF"))
        return imaging::kFormatGif;
    if (EndsWithNoCase(name, u"PCX"))
        return imaging::kFormatPcx;
    if (EndsWithNoCase(name, u"BMP"))
        return imaging::kFormatBmp;
    if (!resource && EndsWithNoCase(name, u"PNG"))
        return imaging::kFormatPng;
    return imaging::kFormatUnknown;
}

std::shared_ptr<const Image> LoadSharedImageFile(const CString& path, platform::ModuleHandle module, int typeCode,
                                                 bool exif, std::string* error)
{
    auto image = std::make_shared<Image>();
    const auto failed = [&](std::string reason) -> std::shared_ptr<const Image> {
        if (error != nullptr)
            *error = std::move(reason);
        return nullptr;
    };
    const int mark = path.Find(CString(kResourceMark));
    if (mark >= 0) {
        if (!LoadImageResource(module, ResourceImageId(path, mark + kResourceMarkLength), typeCode, *image, exif))
            return failed(image->GetLastError());
        return image;
    }
    const uint32_t format = ImageFormatOfType(typeCode, path);
    std::vector<uint8_t> bytes;
    std::optional<DecodedKey> key = KeyOfFile(path, format, exif, bytes);
    if (!key) {  // the kit reads the file itself and says why it cannot
        if (!FinishLoad(image->Load(path, format), *image, exif))
            return failed(image->GetLastError());
        return image;
    }
    if (std::shared_ptr<const Image> known = DecodedPictures().Find(*key))
        return known;
    if (std::optional<std::string> reason = DecodedPictures().Failure(*key))
        return failed(std::move(*reason));
    if (!FinishLoad(image->Decode(bytes.data(), bytes.size(), format), *image, exif)) {
        // What the file holds fails the same way every time; memory may be there later.
        const std::string reason = image->GetLastError();
        if (reason != kOutOfMemoryReason)
            DecodedPictures().KeepFailure(*key, reason);
        return failed(reason);
    }
    DecodedPictures().Keep(*key, image);
    return image;
}

int LoadImageFile(const CString& path, platform::ModuleHandle module, int typeCode, Image& image, bool exif)
{
    const std::shared_ptr<const Image> loaded = LoadSharedImageFile(path, module, typeCode, exif);
    if (loaded == nullptr) {
        image.Destroy();
        return 0;
    }
    image = *loaded;
    return 1;
}

void ForgetDecodedPictures()
{
    DecodedPictures().Clear();
}

size_t DecodedPictureBytes()
{
    return DecodedPictures().Bytes();
}

int LoadImageResource(platform::ModuleHandle module, int imageId, int typeCode, Image& image, bool exif)
{
    if (!module)
        return 0;
    const platform::ImageResource resource = platform::FindImageResource(module, imageId);
    if (!resource)
        return 0;
    const uint32_t format = ImageFormatOfType(typeCode, resource.fileName, true);
    return FinishLoad(image.Decode(resource.bytes.data(), resource.bytes.size(), format), image, exif);
}

int LoadImageByType(Image& image, const CString& path, uint32_t format)
{
    try {
        return image.Load(path, format) && image.IsValid() ? 1 : 0;
    } catch (const platform::RunEnding&) {
        throw;
    } catch (...) {
        image.Destroy();
        return 0;
    }
}

HBITMAP CreateBitmapFromImage(const Image& image)
{
    if (!image.IsValid())
        return nullptr;
    QImage picture = imaging::ToQImage(image).convertToFormat(QImage::Format_RGB32);
    if (picture.isNull())
        return nullptr;
    auto* bitmap = new Bitmap;
    bitmap->pixels->image = std::move(picture);
    bitmap->monochrome = IsBlackAndWhite(image);
    return bitmap;
}

bool ImageFromBitmap(HBITMAP bitmap, Image& image)
{
    image.Destroy();
    if (!bitmap || bitmap->pixels->image.isNull())
        return false;
    return imaging::FromQImage(bitmap->pixels->image.convertToFormat(QImage::Format_RGB32), image);
}

HBITMAP ImageToBitmap(Image& image, std::optional<COLORREF>* colour, int mode, int* width, int* height, bool blend,
                      COLORREF blendColor)
{
    if (!image.IsValid())
        return nullptr;
    if (colour) {
        // The kit counts rows from the bottom: the top-left pixel is on row height - 1.
        if (mode == 2)
            *colour = imaging::ColorRefFromColor(image.GetPixelColor(0, static_cast<long>(image.GetHeight()) - 1));
        else if (mode == 3 && image.IsTransparent())
            *colour = imaging::ColorRefFromColor(image.GetTransColor());
    }
    if (width)
        *width = static_cast<int>(image.GetWidth());
    if (height)
        *height = static_cast<int>(image.GetHeight());
    if (blend && image.AlphaIsValid()) {
        image.SetTransColor(imaging::ColorFromColorRef(blendColor));
        image.AlphaStrip();
    }
    return CreateBitmapFromImage(image);
}

HBITMAP LoadImageToBitmap(const CString& path, platform::ModuleHandle module, int typeCode,
                          std::optional<COLORREF>* colour, int mode, int* width, int* height, bool blend,
                          COLORREF blendColor, bool exif)
{
    Image image;
    if (!LoadImageFile(path, module, typeCode, image, exif))
        return nullptr;
    return ImageToBitmap(image, colour, mode, width, height, blend, blendColor);
}

CString SaveAreaToBitmapFile(HDC dc, int width, int height, const CString& path, bool blackAndWhite, int left,
                             int top, int right, int bottom, COLORREF marginColor, int targetWidth, bool reverseRows)
{
    const long long fullWidth = targetWidth ? targetWidth : static_cast<long long>(width) + left + right;
    const long long fullHeight = static_cast<long long>(height) + top + bottom;
    // Sizes the kit would not make are refused before any file is touched, so that the
    // headers' sizes and the picture's memory stay within bounds.
    // differs: picture-files-whole
    if (!dc || width < 0 || height < 0 || left < 0 || top < 0 || right < 0 || bottom < 0 || fullWidth <= 0 ||
        fullHeight <= 0 || fullWidth > imaging::kMaxSide || fullHeight > imaging::kMaxSide ||
        static_cast<uint64_t>(fullWidth * fullHeight) > imaging::kMaxPixels) {
        platform::SetLastError(platform::kErrorInvalidParameter);
        return CString(u"Error writing to file!\r\n") + LastErrorText();
    }
    const int pictureWidth = static_cast<int>(fullWidth);
    const int pictureHeight = static_cast<int>(fullHeight);
    // The colour form creates its file first, the black-and-white form after drawing. The
    // file goes beside the one it replaces, which stays as it was until the picture is whole.
    // differs: picture-files-whole
    platform::WholeFile file;
    if (!blackAndWhite) {
        if (!file.Create(path))
            return CString(u"Error creating temporary image file!\r\n") + LastErrorText();
    }

    // The picture, margins first, then the area copied or stretched into them.
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, pictureWidth, pictureHeight);
    HGDIOBJ previous = SelectObject(memory, static_cast<HGDIOBJ>(bitmap));
    if (left > 0 || top > 0 || right > 0 || bottom > 0) {
        HBRUSH brush = CreateSolidBrush(marginColor);
        RECT all{0, 0, pictureWidth, pictureHeight};
        FillRect(memory, &all, brush);
        DeleteObject(brush);
    }
    if (fullWidth == static_cast<long long>(width) + left + right)
        BitBlt(memory, left, top, width, height, dc, 0, 0, SRCCOPY);
    else
        StretchBlt(memory, left, top, pictureWidth - left - right, height, dc, 0, 0, width, height, SRCCOPY);
    const QImage picture = bitmap->pixels->image.convertToFormat(QImage::Format_RGB32);
    SelectObject(memory, previous);
    DeleteDC(memory);
    DeleteObject(bitmap);
    if (picture.width() != pictureWidth || picture.height() != pictureHeight) {
        platform::SetLastError(platform::kErrorNotEnoughMemory);
        return CString(u"Error writing to file!\r\n") + LastErrorText();
    }

    if (blackAndWhite) {
        if (!file.Create(path))
            return CString(u"Error opening file!\r\n") + LastErrorText();
    }
    const std::vector<uint8_t> headers = imaging::BitmapFileHeader(
        static_cast<uint32_t>(pictureWidth), static_cast<uint32_t>(pictureHeight), blackAndWhite);
    const std::string rows = BmpRows(picture, blackAndWhite, blackAndWhite && reverseRows);
    if (!WriteBytes(file.Stream(), headers.data(), headers.size()) ||
        !WriteBytes(file.Stream(), rows.data(), rows.size()) || !file.Commit())
        return CString(u"Error writing to file!\r\n") + LastErrorText();
    return CString();
}

}  // namespace ui
