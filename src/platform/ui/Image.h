// The window layer's side of image files: loading an image of the imaging kit from a
// file or from a module's resources (the format from a type code or the name's
// extension), turning it into a bitmap that DCs draw and back, and writing a DC's area
// as a BMP file in the device's exact layout. Decoding, encoding and the conversions are
// the imaging kit's (platform/imaging); nothing here reads or writes a format itself.
#pragma once

#include "platform/CString.h"
#include "platform/Library.h"
#include "platform/imaging/Image.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Types.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ui {

using platform::imaging::Image;

// The kit's format for a caller's type code (1 BMP, 2 JPEG, 3 GIF, 4 PCX, 5 PNG); any
// other code chooses by the name's extension (JPG or JPEG, GIF, PCX, BMP, PNG; case
// ignored). platform::imaging::kFormatUnknown leaves the format to the data. For a
// resource (`resource` set) type 5 chooses by the name too and the extension PNG
// chooses nothing: the kit recognises a PNG resource from its data.
uint32_t ImageFormatOfType(int typeCode, const CString& name, bool resource = false);

// Loads an image file into `image`; with `exif` it is turned as its EXIF orientation
// says. A path containing "RESOURCEID<n>" names image n of the module's resources
// (see LoadImageResource). 1 for a valid image, else 0.
int LoadImageFile(const CString& path, platform::ModuleHandle module, int typeCode, Image& image, bool exif);
// Loads an image file as LoadImageFile does and gives the decoded picture itself, which
// every load of the same unchanged file shares: the caller must not change it (it
// copies it to convert it). Null when it cannot be loaded, with the kit's reason in
// `error` when given.
std::shared_ptr<const Image> LoadSharedImageFile(const CString& path, platform::ModuleHandle module, int typeCode,
                                                 bool exif, std::string* error = nullptr);
// Pictures loaded from files are kept decoded (up to 256 MiB of pixels, the least
// recently used dropped first), so a file shown again is decoded once; a file that
// changed (size, modification time or content) is decoded again. A file that could not
// be decoded is remembered as such (with the reason) and not decoded again until it
// changes. Tests and memory pressure: the pictures kept can be dropped, and their size
// read.
void ForgetDecodedPictures();
size_t DecodedPictureBytes();
// Loads image n of a module: RCDATA n * 10 + 1 holds its bytes, RCDATA n * 10 + 2 (when
// present and not empty) its file name, whose extension chooses the format for type
// codes other than 1 to 4. A null module gives 0.
int LoadImageResource(platform::ModuleHandle module, int imageId, int typeCode, Image& image, bool exif);
// Loads a file in a kit format with every fault of the decoder caught: 1 for a valid image.
int LoadImageByType(Image& image, const CString& path, uint32_t format);

// A bitmap the caller owns (DeleteObject) with the image's pixels: the colour depth is
// the DC's; an alpha channel is dropped; a black-and-white image gives a monochrome
// bitmap. Null for an invalid image.
HBITMAP CreateBitmapFromImage(const Image& image);
// The pixels of a bitmap as a 24-bit image; false (and an invalid image) for a null or
// empty bitmap.
bool ImageFromBitmap(HBITMAP bitmap, Image& image);

// A bitmap of the image. `colour`, when given: mode 2 gives the top-left pixel's
// colour, mode 3 the transparent colour when the image has one; otherwise it is left
// unchanged. `width` and `height` (may be null) receive the size. With `blend` an
// alpha channel is put onto `blendColor` first (which changes the image).
HBITMAP ImageToBitmap(Image& image, std::optional<COLORREF>* colour, int mode, int* width, int* height, bool blend,
                      COLORREF blendColor);
// LoadImageFile and ImageToBitmap in one; null when the image cannot be loaded.
HBITMAP LoadImageToBitmap(const CString& path, platform::ModuleHandle module, int typeCode,
                          std::optional<COLORREF>* colour, int mode, int* width, int* height, bool blend,
                          COLORREF blendColor, bool exif);

// Writes a w x h area of a DC as a BMP file, framed by margins of `marginColor` and,
// when `targetWidth` is not w + left + right (0 means exactly that), stretched to it:
// 24 bits per pixel, or 1 bit with a black and white palette. Rows bottom-up (with
// `reverseRows` the black-and-white rows are written from the last row in memory).
// Returns the empty text, or the error's text.
CString SaveAreaToBitmapFile(HDC dc, int width, int height, const CString& path, bool blackAndWhite, int left,
                             int top, int right, int bottom, COLORREF marginColor, int targetWidth, bool reverseRows);

}  // namespace ui
