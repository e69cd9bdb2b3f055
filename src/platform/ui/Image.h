// Image files: loading BMP, GIF, JPEG, PNG and PCX (format from a type code or the
// file's extension, or recognised from the data), EXIF orientation, transparency and
// alpha, grey, dithering, resizing, rotation, saving in every format, the bitmaps that
// DCs draw, and the BMP pictures of a DC's area that pages and printers save.
#pragma once

#include "platform/CString.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Types.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {

// The imaging kit's format identifiers.
constexpr int kImageUnknown = 0;  // recognised from the data
constexpr int kImageBmp = 1;
constexpr int kImageGif = 2;
constexpr int kImageJpeg = 3;
constexpr int kImagePng = 4;
constexpr int kImagePcx = 8;

// The format for a caller's type code (1 BMP, 2 JPEG, 3 GIF, 4 PCX, 5 PNG), any other
// code choosing by the file name's extension (JPG or JPEG, GIF, PCX, BMP, PNG; case
// ignored); kImageUnknown leaves it to the data.
int ImageFormatOfType(int typeCode, const CString& path);

class Image {
public:
    Image();
    ~Image();
    Image(const Image& other);
    Image& operator=(const Image& other);

    // Loads a file (kImageUnknown: any of the formats, recognised from the data).
    bool Load(const CString& path, int format);
    bool LoadFromBytes(const std::string& bytes, int format);
    // Saves in a format: BMP 24 bits (1 bit for a black-and-white image), JPEG with the
    // quality (1 to 100), PNG, GIF (256 colours; the transparent colour kept), PCX.
    bool Save(const CString& path, int format, int jpegQuality = 75) const;

    bool IsValid() const;
    int Width() const;
    int Height() const;
    int BitsPerPixel() const;          // 1, 8, 24 or 32 (with alpha)
    COLORREF GetPixel(int x, int y) const;  // top-down coordinates; CLR_INVALID outside

    // The EXIF orientation of the file last loaded (1 = as stored) and the turn it asks.
    int ExifOrientation() const;
    void RotateByExif();

    bool HasTransparentColor() const;
    COLORREF TransparentColor() const;
    void SetTransparentColor(COLORREF color);
    bool HasAlpha() const;
    // Puts the alpha channel onto the transparent colour and drops it.
    void BlendAlpha();

    void ToGrey();
    // Floyd-Steinberg to black and white (1 bit per pixel).
    void DitherToBlackAndWhite();
    bool Resize(int width, int height);
    // Turns clockwise by 90, 180 or 270 degrees.
    bool Rotate(int degrees);

    // A bitmap copy the caller owns (DeleteObject).
    HBITMAP ToBitmap() const;
    void FromBitmap(HBITMAP bitmap);

    struct Data;

private:
    std::unique_ptr<Data> m_data;
};

// Loads a file into the image; with `exif` turned as its EXIF orientation says. Paths
// naming a module's resource ("RESOURCEID<n>") have no module on this platform: 0.
int LoadImageFile(const CString& path, int typeCode, Image& image, bool exif);
// Loads a file in a format with every decoder fault caught: 1 for a valid image.
int LoadImageByType(Image& image, const CString& path, int format);
// A bitmap of the image. `colour`, when given: mode 2 gives the top-left pixel's
// colour, mode 3 the transparent colour when the image has one (else left unchanged).
// With `blend` an alpha channel is put onto `blendColor` first.
HBITMAP ImageToBitmap(Image& image, std::optional<COLORREF>* colour, int mode, int* width, int* height, bool blend,
                      COLORREF blendColor);
HBITMAP LoadImageToBitmap(const CString& path, int typeCode, std::optional<COLORREF>* colour, int mode, int* width,
                          int* height, bool blend, COLORREF blendColor, bool exif);

// Writes a w x h area of a DC as a BMP file, framed by margins of `marginColor` and,
// when `targetWidth` is not w + left + right (0 means exactly that), stretched to it:
// 24 bits per pixel, or 1 bit with a black and white palette. Rows bottom-up (with
// `reverseRows` the black-and-white rows are written from the last row in memory).
// Returns the empty text, or the error's text.
CString SaveAreaToBitmapFile(HDC dc, int width, int height, const CString& path, bool blackAndWhite, int left,
                             int top, int right, int bottom, COLORREF marginColor, int targetWidth, bool reverseRows);

}  // namespace ui
