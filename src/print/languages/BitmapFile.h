// Inside the printer languages: reading the 1-bit BMP files (page images, pictures and
// barcode images) that the raster writers and the label bitmap graphic turn into printer
// commands. The header is outside input: every field is checked, sizes the command cannot
// carry are refused before anything is reserved, and rows missing from the file read white.
#pragma once

#include "foundation/TextFileReader.h"
#include "print/engine/PrintContext.h"

#include <cstdint>

// The error codes of one caller, one per step of the header (the messages are shared).
struct BitmapFileCodes {
    int open;
    int shortSignature;
    int signature;
    int sizes;  // file size and reserved
    int pixelOffset;
    int headerSize;
    int width;
    int height;
    int planes;
    int bitsPerPixel;
    int restOfHeader;
    int palette;
    int gap;
};

// What the caller's printer command can carry; a header beyond it is refused with the
// width or height code.
struct BitmapFileLimits {
    int64_t maxWidth = 32767;
    int64_t maxRowBytes = 65535;
    int64_t maxHeight = 32767;
};

inline constexpr const char16_t* kOpenImageMessage = u"Error opening temporary image file for printing!";
inline constexpr const char16_t* kInvalidBmpMessage = u"Invalid BMP file format!";

// An open 1-bit BMP file positioned at its first stored row.
class BitmapFile {
public:
    BitmapFile() : m_reader(1000) {}

    // Opens the file and reads its header; 0 after recording the step's code (the file is
    // closed then).
    int Open(PrintContext& context, const CString& path, const BitmapFileCodes& codes,
             const BitmapFileLimits& limits = {});
    void Close() { m_reader.Close(); }

    // The next stored row as prepared bytes: rowBytes bytes, 1 bits print a dot (inverted
    // when index 0 is dark), bits beyond the width cleared; the padding is read and
    // dropped. Bytes the file no longer holds are 0 (white). Returns how many image bytes
    // of the row the file held.
    int ReadRow(uint8_t* row);
    // Appends exactly the rows the header announces to the output buffer, top row first:
    // the stored rows (bottom row first) go to their places from the end; pixel data past
    // them is never read, and rows the file lacks stay white.
    void AppendRowsTopFirst(PrintContext& context);

    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;  // ceil(width / 8)
    int32_t stride = 0;    // rowBytes padded to four bytes
    bool indexZeroDark = false;

private:
    bool Skip(int64_t count);

    TextFileReader m_reader;
    uint8_t m_lastMask = 0xFF;
    bool m_ended = false;
};

// The header's little-endian integers: the sum of the low byte of character i shifted
// left by 8 x i for i below n; characters past the end of the text count as 0.
int DecodeIntLE(const CString& text, int n);
