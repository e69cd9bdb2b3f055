// The file formats of the imaging kit, one decoder and one encoder each, working on
// Image objects in memory. Decoders check every size and offset against the data and
// return false with a reason for anything malformed or truncated; the caller then
// drops the partly filled image. Internal to the imaging folder.
#pragma once

#include "platform/Threads.h"
#include "platform/imaging/Image.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class QImage;
class QIODevice;

namespace platform::imaging {

// Long work over a picture hears the run's end (ThrowIfRunEnding unwinds a command that
// may be unwound): before each row, or every kPixelsBetweenLooks pixels where a loop walks
// all the pixels as one run. A picture at the bound takes seconds in these loops.
constexpr size_t kPixelsBetweenLooks = size_t{1} << 16;

}  // namespace platform::imaging

namespace platform::imaging::detail {

bool DecodeBmp(const uint8_t* data, size_t size, Image& image, std::string& error);
bool EncodeBmp(const Image& image, std::vector<uint8_t>& out, std::string& error);

bool DecodePcx(const uint8_t* data, size_t size, Image& image, std::string& error);
bool EncodePcx(const Image& image, std::vector<uint8_t>& out, std::string& error);

bool DecodeGif(const uint8_t* data, size_t size, Image& image, std::string& error);
bool EncodeGif(const Image& image, std::vector<uint8_t>& out, std::string& error);

// JPEG and PNG go through the Qt image handlers. Each scan of a progressive JPEG passes
// over the blocks of its components again, so a small file of many scans over a large
// picture costs seconds to minutes. Before decoding, the work of a JPEG file is read
// from its markers: the blocks each scan covers (from the frame's size and sampling
// factors) plus kJpegScanWork per scan. A file of more than kMaxJpegWork, or of more
// scans than kMaxJpegScans, is refused (kTooManyScansError). The largest picture the
// kit reads, 64 M pixels of three full components, is 3 M blocks; the progression
// encoders write passes over it about five times.
constexpr size_t kMaxJpegScans = 500;
constexpr uint64_t kJpegScanWork = 1024;
constexpr uint64_t kMaxJpegWork = 64ull * 1024 * 1024;
// The number of scans (SOS markers) of a JPEG file, read from its marker segments and
// counted up to `stopAfter` at most; a malformed or truncated file counts what it shows.
size_t CountJpegScans(const uint8_t* data, size_t size, size_t stopAfter);
// The decoding work of a JPEG file as above, summed until it passes `stopAfter`; a
// malformed or truncated file counts what it shows.
uint64_t JpegDecodeWork(const uint8_t* data, size_t size, uint64_t stopAfter);
// Whether a JPEG file's marker segments run whole from the start-of-image marker through
// a frame header and at least one scan (each scan's coded data skipped to the marker that
// ends it) to the end-of-image marker; false for anything cut short or malformed first.
bool JpegReachesItsEnd(const uint8_t* data, size_t size);
// Whether the kit refuses to decode a JPEG file for its work or its scans.
bool JpegTooMuchWork(const uint8_t* data, size_t size);

// Raises Qt's decode allocation limit (once for the process) so that every picture within
// the kit's pixel bound decodes through Qt's readers.
void AllowQtDecodingWithinBound();
bool DecodeJpeg(const uint8_t* data, size_t size, Image& image, std::string& error);
bool EncodeJpeg(const Image& image, std::vector<uint8_t>& out, std::string& error);
bool DecodePng(const uint8_t* data, size_t size, Image& image, std::string& error);
bool EncodePng(const Image& image, std::vector<uint8_t>& out, std::string& error);

// A Qt image in the kit's layout; bitsPerPixel is the depth of a palette file (Qt
// widens 2 and 4-bit palettes to 8).
bool FromQt(QImage source, uint32_t format, uint32_t bitsPerPixel, Image& image, std::string& error);

// The orientation tag (1 to 8) of a JPEG file's EXIF block, 0 when there is none.
int ReadExifOrientation(const uint8_t* data, size_t size);

// Whether a size is one the kit accepts (see kMaxSide and kMaxPixels).
inline bool AcceptableSize(uint64_t width, uint64_t height) {
    return width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide &&
           width * height <= kMaxPixels;
}

// Little-endian readers and writers over byte buffers.
inline uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void PutU16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}
inline void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}

}  // namespace platform::imaging::detail
