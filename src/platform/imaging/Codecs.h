// The file formats of the imaging kit, one decoder and one encoder each, working on
// Image objects in memory. Decoders check every size and offset against the data and
// return false with a reason for anything malformed or truncated; the caller then
// drops the partly filled image. Internal to the imaging folder.
#pragma once

#include "platform/imaging/Image.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class QImage;

namespace platform::imaging::detail {

bool DecodeBmp(const uint8_t* data, size_t size, Image& image, std::string& error);
bool EncodeBmp(const Image& image, std::vector<uint8_t>& out, std::string& error);

bool DecodePcx(const uint8_t* data, size_t size, Image& image, std::string& error);
bool EncodePcx(const Image& image, std::vector<uint8_t>& out, std::string& error);

bool DecodeGif(const uint8_t* data, size_t size, Image& image, std::string& error);
bool EncodeGif(const Image& image, std::vector<uint8_t>& out, std::string& error);

// JPEG and PNG go through the Qt image handlers. A JPEG file of more scans than
// kMaxJpegScans is refused before decoding: each progressive scan passes over the whole
// picture again, so a small file of many scans would cost minutes.
constexpr size_t kMaxJpegScans = 500;
// The number of scans (SOS markers) of a JPEG file, read from its marker segments and
// counted up to `stopAfter` at most; a malformed or truncated file counts what it shows.
size_t CountJpegScans(const uint8_t* data, size_t size, size_t stopAfter);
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
