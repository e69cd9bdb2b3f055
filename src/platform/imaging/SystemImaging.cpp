// The host's image codecs through Qt's image reader and writer, bounded in work as the
// kit is (a JPEG of too many scans is refused before decoding).
#include "platform/imaging/SystemImaging.h"

#include "platform/DevicePath.h"
#include "platform/HostFiles.h"
#include "platform/TextRules.h"
#include "platform/WholeFile.h"
#include "platform/imaging/Codecs.h"
#include "platform/imaging/Image.h"
#include "platform/imaging/PictureDevice.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QString>

#include <unistd.h>

namespace platform::imaging {
namespace {

// The picture file opened for reading as every reader of a named file opens it (a pipe,
// a socket or a device is refused at once): false when it cannot be.
bool OpenPicture(const CString& devicePath, QFile& file)
{
    const int descriptor = OpenFileForReading(ResolvePath(devicePath));
    if (descriptor < 0)
        return false;
    if (file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return true;
    ::close(descriptor);
    return false;
}

// The writer format of a MIME type ("image/jpeg" -> "jpeg"), empty when the host has no
// encoder for it.
QByteArray FormatOfMimeType(const CString& mimeType)
{
    const std::string wanted = LowerAscii(mimeType.ToUtf8());
    for (const QByteArray& mime : QImageWriter::supportedMimeTypes())
        if (LowerAscii(mime.toStdString()) == wanted && wanted.starts_with("image/"))
            return QByteArray::fromStdString(wanted.substr(6));
    return {};
}

// The most of a file that is searched for its JPEG scans (the kit reads no larger file).
constexpr qint64 kMaxScannedBytes = 256LL * 1024 * 1024;

// Whether decoding the picture would take more work than the kit allows: a JPEG whose
// scans cover more blocks than the kit decodes is refused here too (each scan passes
// over its components again, and a small file of many scans took minutes).
bool TooMuchWork(const QImageReader& reader, const CString& path)
{
    if (reader.format() != "jpeg")
        return false;
    QFile file;
    if (!OpenPicture(path, file))
        return false;
    const QByteArray bytes = file.read(kMaxScannedBytes);
    return detail::JpegTooMuchWork(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
}

}  // namespace

bool ReadSizeThroughSystem(const CString& path, uint32_t& width, uint32_t& height)
{
    detail::AllowQtDecodingWithinBound();
    QFile file;
    if (!OpenPicture(path, file))
        return false;
    detail::PictureDevice device(file);
    QImageReader reader(&device);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead())
        return false;
    QSize size = reader.size();
    if (!size.isValid()) {
        // A codec that cannot tell the size from the header: decode the picture.
        if (TooMuchWork(reader, path))
            return false;
        const QImage picture = reader.read();
        ThrowIfRunEnding();
        if (picture.isNull())
            return false;
        size = picture.size();
    }
    if (size.width() < 1 || size.height() < 1)
        return false;
    width = static_cast<uint32_t>(size.width());
    height = static_cast<uint32_t>(size.height());
    return true;
}

bool SystemHasEncoder(const CString& mimeType) { return !FormatOfMimeType(mimeType).isEmpty(); }

bool ResizeThroughSystem(const CString& source, const CString& destination, const CString& mimeType,
                         double percentage, int64_t width, int64_t height, int quality)
{
    const QByteArray format = FormatOfMimeType(mimeType);
    if (format.isEmpty())
        return false;
    detail::AllowQtDecodingWithinBound();
    QFile sourceFile;
    if (!OpenPicture(source, sourceFile))
        return false;
    detail::PictureDevice sourceDevice(sourceFile);
    QImageReader reader(&sourceDevice);
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    if (!reader.canRead() || (size.isValid() && (static_cast<uint64_t>(size.width()) * size.height() > kMaxPixels)) ||
        TooMuchWork(reader, source))
        return false;
    const QImage picture = reader.read();
    ThrowIfRunEnding();
    if (picture.isNull())
        return false;
    if (percentage >= 0) {
        width = static_cast<int64_t>(picture.width() * percentage * 0.01);
        height = static_cast<int64_t>(picture.height() * percentage * 0.01);
    }
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide ||
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kMaxPixels)
        return false;
    const QImage scaled = picture.scaled(static_cast<int>(width), static_cast<int>(height), Qt::IgnoreAspectRatio,
                                         Qt::SmoothTransformation);
    ThrowIfRunEnding();
    // The writer writes to the file beside the destination, which takes its place only
    // when whole (and which a file the program keeps refuses).
    WholeFile file;
    if (!file.Reserve(destination))
        return false;
    QFile staged(QString::fromStdString(file.StagedHostPath().string()));
    if (!staged.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    detail::PictureDevice stagedDevice(staged);
    QImageWriter writer(&stagedDevice, format);
    if (format == "jpeg")
        writer.setQuality(quality);
    const bool written = writer.write(scaled);
    ThrowIfRunEnding();
    staged.close();
    return written && staged.error() == QFileDevice::NoError && file.Commit();
}

}  // namespace platform::imaging
