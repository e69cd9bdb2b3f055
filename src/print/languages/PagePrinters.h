// Inside the page printer back-ends (TSPL, PCL, ESC/P raster, Zebra bitmap): the run that
// renders the report to page files and sends them page by page for every copy, the names
// of the page files, and each back-end's page: the file wrapped in its printer commands in
// the output buffer and sent as one transmission.
#pragma once

#include "print/engine/PrintContext.h"
#include "print/pages/PagePrinting.h"

#include <cstdint>
#include <span>

// What one page printer does with each page.
struct PagePrinter {
    const char16_t* fileName;   // the page images' base name in the temporary folder, without extension
    const char16_t* extension;  // its extension ("PCX", "BMP")
    double dotsPerMm;
    // Fills the output buffer with the page and sends it; 0 after an error it recorded.
    int (*sendPage)(PrintContext& context, const CString& pageFile);
};

// The job and its copies: render, send pages 1 to pageImageNumber - 1, repeat.
int PrintPages(PrintContext& context, const CString& templatePath, const PagePrinter& printer);
// Sends pages 1 to pageImageNumber - 1 of the last rendering; stops at the first failure.
int SendPages(PrintContext& context, const PagePrinter& printer);

// Appends the bytes of a page file to the output buffer: 259 when it cannot be opened,
// 260 when it cannot be read to its end (or changed its length); expected is the length
// announced before, or -1.
int AppendPageFile(PrintContext& context, const CString& pageFile, int64_t expected);
// Sends the output buffer in 512-byte pieces with the profile's pause.
int SendPageBuffer(PrintContext& context);

// The back-ends' pages.
int SendTsplPage(PrintContext& context, const CString& pageFile);
int SendPclPage(PrintContext& context, const CString& pageFile);
int SendEscBitImagePage(PrintContext& context, const CString& pageFile);
int SendEscXRasterPage(PrintContext& context, const CString& pageFile);
int SendEscIRasterPage(PrintContext& context, const CString& pageFile);
int SendEscVRasterPage(PrintContext& context, const CString& pageFile);
int SendZebraBitmapPage(PrintContext& context, const CString& pageFile);

// The PCL page (reset, page set-up, raster graphic, reset) of a 1-bit PCX page file
// appended to the output buffer; 0 after an error it recorded (813, 814, 815).
int WritePclPage(PrintContext& context, const CString& pageFile);
// The same from the file's bytes in memory.
int WritePclPageBytes(PrintContext& context, std::span<const uint8_t> file);

inline constexpr double kTsplDotsPerMm = 8.0;
inline constexpr double kPclDotsPerMm = 150 * 0.03937007874;
