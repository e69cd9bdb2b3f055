// The imaging kit: images in memory that load from and save to BMP, GIF, JPEG, PNG and
// PCX files, with the conversions the runtime asks for (grey levels, colour depth with or
// without error diffusion, resampling, rotation, mirroring, transparency and alpha).
// Rows are counted from the bottom, as the kit always has: y 0 is the lowest row.
// Drawing images into windows and device contexts is left to the window layer.
#pragma once

#include "platform/CString.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::imaging {

// The kit's format numbers, used by every caller that loads or saves a file.
constexpr uint32_t kFormatUnknown = 0;  // on load: recognise the format from the data
constexpr uint32_t kFormatBmp = 1;
constexpr uint32_t kFormatGif = 2;
constexpr uint32_t kFormatJpeg = 3;
constexpr uint32_t kFormatPng = 4;
constexpr uint32_t kFormatPcx = 8;

// Largest image the kit makes or decodes; larger ones are refused as invalid.
constexpr uint32_t kMaxSide = 32767;
constexpr uint64_t kMaxPixels = 64ull * 1024 * 1024;
// The reason of a picture refused for the work its decoding would take (GetLastError).
inline constexpr const char* kTooManyScansError = "Too many scans in the JPEG file";

// One colour as the kit passes it: red, green, blue and a fourth byte that carries the
// alpha value of a pixel when the image has an alpha channel and is 0 otherwise.
struct Color {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 0;
    friend bool operator==(const Color&, const Color&) = default;
};

constexpr Color RgbColor(uint8_t red, uint8_t green, uint8_t blue) { return {red, green, blue, 0}; }
// The colour of a COLORREF value (0x00BBGGRR), as the window layer and the runtime pass
// colours, and back.
constexpr Color ColorFromColorRef(uint32_t colorRef) {
    return {static_cast<uint8_t>(colorRef), static_cast<uint8_t>(colorRef >> 8), static_cast<uint8_t>(colorRef >> 16), 0};
}
constexpr uint32_t ColorRefFromColor(Color color) {
    return uint32_t{color.red} | uint32_t{color.green} << 8 | uint32_t{color.blue} << 16;
}

// Resampling modes of Resample.
constexpr int kResampleBilinear = 0;
constexpr int kResampleNearest = 1;  // the fast one; keeps the colour depth
constexpr int kResampleBicubic = 2;

// Interpolation methods of Resample2 and Rotate2.
constexpr int kInterpolationNearest = 1;
constexpr int kInterpolationBilinear = 2;
constexpr int kInterpolationBicubic = 4;
constexpr int kInterpolationBicubic2 = 5;

// What Resample2 and Rotate2 take for points outside the source image.
constexpr int kOverflowBackground = 2;  // the transparent (background) colour
constexpr int kOverflowRepeat = 5;      // the nearest edge pixel

class Image {
public:
    // An empty image of no format; not valid until created or loaded.
    Image() = default;
    // A new image of width x height with 1, 4, 8 or 24 bits per pixel, black (palette
    // images get a grey ramp, 1 bit black and white), tagged with a format number.
    Image(uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t type = kFormatUnknown);
    // An image loaded from a device file (see Load); invalid when it cannot be loaded.
    Image(const CString& path, uint32_t format) { Load(path, format); }

    bool Create(uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t type = kFormatUnknown);
    // Frees the pixels; the image is no longer valid.
    void Destroy();
    // The kit keeps only the first frame of a file, so this frees nothing more.
    void DestroyFrames() {}

    // Loads a device file in a format, or recognises the format from the data with
    // kFormatUnknown. False (and an invalid image) when the file cannot be read or
    // decoded; a malformed file never faults.
    bool Load(const CString& path, uint32_t format = kFormatUnknown);
    bool Decode(const uint8_t* data, size_t size, uint32_t format = kFormatUnknown);
    // Writes the image in a format to a device file or to memory.
    bool Save(const CString& path, uint32_t format) const;
    bool Encode(std::vector<uint8_t>& out, uint32_t format) const;
    // Why the last load or save failed, in the kit's own words (empty after success).
    const char* GetLastError() const { return m_lastError.c_str(); }

    bool IsValid() const { return m_width > 0 && m_height > 0; }
    uint32_t GetWidth() const { return m_width; }
    uint32_t GetHeight() const { return m_height; }
    uint32_t GetBpp() const { return m_bpp; }
    // The format the image was created with or loaded from.
    uint32_t GetType() const { return m_type; }
    uint32_t GetNumColors() const { return m_bpp <= 8 ? static_cast<uint32_t>(m_palette.size()) : 0; }

    // Pixels; coordinates outside the image read black (the transparent colour when the
    // image has one) and write nothing.
    Color GetPixelColor(long x, long y) const;
    void SetPixelColor(long x, long y, Color color);
    uint8_t GetPixelIndex(long x, long y) const;  // palette images only
    void SetPixelIndex(long x, long y, uint8_t index);
    // A straight line from (x1, y1) to (x2, y2), both ends included, clipped to the image.
    void DrawLine(long x1, long x2, long y1, long y2, Color color);

    // Palette of images with up to 8 bits per pixel.
    Color GetPaletteColor(int index) const;
    void SetPaletteColor(int index, Color color);
    const std::vector<Color>& GetPalette() const { return m_palette; }
    void SetPalette(const std::vector<Color>& palette);

    // Transparency: an image is transparent when it has a transparent index (for 24 bits
    // per pixel any index of 0 or more marks that its transparent colour applies). The
    // transparent colour is also the background that alpha blending and rotation use.
    bool IsTransparent() const { return m_transIndex >= 0; }
    int GetTransIndex() const { return m_transIndex; }
    void SetTransIndex(int index) { m_transIndex = index; }
    // The palette colour of the transparent index below 24 bits per pixel, else the
    // transparent colour.
    Color GetTransColor() const;
    void SetTransColor(Color color);

    bool AlphaIsValid() const { return !m_alpha.empty(); }
    uint8_t AlphaGet(long x, long y) const;
    void AlphaSet(long x, long y, uint8_t alpha);
    void AlphaCreate();  // every pixel opaque
    void AlphaDelete() { m_alpha.clear(); }
    // Blends every pixel onto the transparent colour by its alpha value and drops the
    // alpha channel; a palette image becomes 24 bits per pixel first.
    void AlphaStrip();

    // The EXIF orientation (1 to 8) of a loaded JPEG, 0 when it has none.
    int GetExifOrientation() const { return m_exifOrientation; }
    // Turns the image upright as the orientation says (the image's own when 0); the
    // orientation is 1 afterwards.
    bool RotateExif(int orientation = 0);

    // 8 bits per pixel with a grey ramp palette (palette images keep their depth and
    // have their palette turned grey).
    bool GrayScale();
    // Up to 8 bits per pixel with only grey palette entries.
    bool IsGrayScale() const;
    // To 4, 8 or 24 bits per pixel; an image already as deep is left alone.
    bool IncreaseBpp(uint32_t bitsPerPixel);
    // To 1, 4 or 8 bits per pixel with the given palette (colours entries) or the kit's
    // own (black and white, 16 standard colours, a 256-colour cube with greys);
    // errorDiffusion spreads the rounding error (Floyd-Steinberg).
    bool DecreaseBpp(uint32_t bitsPerPixel, bool errorDiffusion, const Color* palette = nullptr,
                     uint32_t colours = 0);

    // Scales to newWidth x newHeight; false when either is below 1 or too large. The
    // nearest-pixel mode keeps the colour depth, the others give 24 bits per pixel.
    bool Resample(long newWidth, long newHeight, int mode = kResampleNearest);
    // As Resample with an interpolation method and an overflow method for the edges;
    // when shrinking and averaging is allowed, each target pixel averages its area.
    bool Resample2(long newWidth, long newHeight, int interpolation = kInterpolationBicubic2,
                   int overflow = kOverflowRepeat, bool disableAveraging = false);

    bool RotateLeft();   // 90 degrees counter-clockwise
    bool RotateRight();  // 90 degrees clockwise
    bool Rotate180();
    bool Mirror();  // left and right exchanged
    bool Flip();    // top and bottom exchanged
    // Turns the image clockwise by an angle in degrees; the canvas grows to hold all of
    // it. Right angles are turned exactly; other angles interpolate (24 bits per pixel
    // result) and fill the corners by the overflow method.
    bool Rotate(float angle);
    bool Rotate2(float angle, int interpolation = kInterpolationBilinear,
                 int overflow = kOverflowBackground, bool keepSize = false);

    void SetJpegQuality(uint8_t quality) { m_jpegQuality = quality < 1 ? 1 : (quality > 100 ? 100 : quality); }
    uint8_t GetJpegQuality() const { return m_jpegQuality; }

    // Raw access for the codecs and the window layer: palette images hold one index
    // byte per pixel, 24-bit images red, green, blue per pixel; rows bottom-up.
    const std::vector<uint8_t>& Pixels() const { return m_pixels; }
    std::vector<uint8_t>& Pixels() { return m_pixels; }
    const std::vector<uint8_t>& Alpha() const { return m_alpha; }
    std::vector<uint8_t>& Alpha() { return m_alpha; }
    void SetExifOrientation(int orientation) { m_exifOrientation = orientation; }
    void SetType(uint32_t type) { m_type = type; }

private:
    size_t Offset(long x, long y) const { return static_cast<size_t>(y) * m_width + static_cast<size_t>(x); }
    bool Inside(long x, long y) const {
        return x >= 0 && y >= 0 && x < static_cast<long>(m_width) && y < static_cast<long>(m_height);
    }
    void Fail(const char* reason) const { m_lastError = reason; }

    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_bpp = 0;
    uint32_t m_type = kFormatUnknown;
    std::vector<uint8_t> m_pixels;
    std::vector<uint8_t> m_alpha;
    std::vector<Color> m_palette;
    int m_transIndex = -1;
    Color m_transColor;
    int m_exifOrientation = 0;
    uint8_t m_jpegQuality = 90;
    mutable std::string m_lastError;
};

// Recognises the format of a file's first bytes; kFormatUnknown when none fits.
uint32_t RecogniseFormat(const uint8_t* data, size_t size);

// The bytes of a JPEG file that is whole: its marker segments run from the start of the
// image through a frame and every scan to the end-of-image marker, and the picture decodes
// within the kit's limits (a size its data cannot hold is refused before anything is
// allocated). For those who pass a JPEG file on as it stands, as a PDF document embeds
// it: the decoder itself fills a truncated picture in with grey. False, the bytes empty,
// when the file cannot be read or is not whole.
bool ReadWholeJpegFile(const CString& path, std::vector<uint8_t>& bytes);

// The 54-byte (colour, 24 bits per pixel) or 62-byte (black and white, with its black
// and white palette) header of an uncompressed bottom-up BMP file, as the runtime writes
// when it saves an area of the screen: the black-and-white header gives the file size,
// the colour header leaves it 0.
std::vector<uint8_t> BitmapFileHeader(uint32_t width, uint32_t height, bool blackAndWhite);

}  // namespace platform::imaging
