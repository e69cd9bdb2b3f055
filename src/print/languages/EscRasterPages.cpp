// The ESC/P raster printers: every page image (a 1-bit BMP) is one job of its own, the
// member's set-up bytes, the raster writer's commands for the page and the member's
// closing bytes - ESC * bands (-24), ESC X or GS v 0 raster (-25, -29), ESC i raster
// lines (-27) or ESC v blocks (-31). Copies repeat the whole run.
#include "print/languages/PagePrinters.h"
#include "print/languages/PrinterLanguages.h"
#include "print/languages/RasterImages.h"

#include <array>

namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr std::array<unsigned char, 2> kInitialize = {kEsc, '@'};
// Each back-end below renders its pages at this density, so a page 50 mm wide becomes 50 * 8 = 400
// dots.
constexpr double kDotsPerMm = 8.0;
constexpr const char16_t* kPageFileName = u"VUvuriri_ESC";

template <size_t N>
void Write(PrintContext& context, const std::array<unsigned char, N>& bytes)
{
    context.WriteBytes(bytes.data(), static_cast<int>(N));
}

// Writes into outputBuffer directly instead of through WriteBytes, so the room must be reserved
// first and outputLength moved on by hand; otherwise the next write would land on top of the
// zeros.
void WriteZeros(PrintContext& context, int count)
{
    context.ReserveOutput(count);
    std::fill_n(context.outputBuffer.data() + context.outputLength, count, 0);
    context.outputLength += count;
}

}  // namespace

// ESC 3 sets the line spacing to 0x18 = 24 units for this page, and the closing ESC @ puts the
// printer back to its defaults, so that spacing does not carry over to the next job.
int SendEscBitImagePage(PrintContext& context, const CString& pageFile)
{
    // Each page is a transmission of its own: without this reset the bytes of the page before
    // would go out again.
    context.outputLength = 0;
    Write(context, std::array<unsigned char, 5>{kEsc, '3', 0x18, 0x0D, 0x0D});
    if (WriteBitmapEscRaster(context, pageFile, 0.0f) == 0)
        return 0;
    Write(context, kInitialize);
    return SendPageBuffer(context);
}

int SendEscXRasterPage(PrintContext& context, const CString& pageFile)
{
    context.outputLength = 0;
    Write(context, kInitialize);
    // A writer that fails returns before SendPageBuffer, and the 0 also ends the page loop in
    // SendPages.
    if (WriteBitmapGsRaster(context, pageFile) == 0)
        return 0;
    Write(context, kInitialize);
    return SendPageBuffer(context);
}

// The set-up ahead of the raster takes 350 + 2 + 4 + 15 + 117 = 488 bytes.
int SendEscIRasterPage(PrintContext& context, const CString& pageFile)
{
    context.outputLength = 0;
    WriteZeros(context, 350);
    Write(context, kInitialize);
    Write(context, std::array<unsigned char, 4>{kEsc, 'i', 'a', 0x01});
    Write(context, std::array<unsigned char, 15>{kEsc, 'i', 'U', 'w', 0x01, '?', 0x03, 'h', 0x00, 0x00, 'f', 0x16,
                                                 0x00, '?', 0x03});
    WriteZeros(context, 117);
    if (WriteBitmapLineRaster(context, pageFile) == 0)
        return 0;
    Write(context, std::array<unsigned char, 3>{0x1A, kEsc, '@'});
    return SendPageBuffer(context);
}

// Adds no set-up or closing bytes around what the raster writer puts into the buffer.
int SendEscVRasterPage(PrintContext& context, const CString& pageFile)
{
    context.outputLength = 0;
    if (WriteBitmapEscVRaster(context, pageFile) == 0)
        return 0;
    return SendPageBuffer(context);
}

// Only the page sender differs between the four entries; PrintPages renders, sends and repeats for
// the copies, and in a counting pass it returns before any page is sent.
int PrintEscBitImageReport(PrintContext& context, CString templatePath)
{
    return PrintPages(context, templatePath, {kPageFileName, u"BMP", kDotsPerMm, SendEscBitImagePage});
}

int PrintEscXRasterReport(PrintContext& context, CString templatePath)
{
    return PrintPages(context, templatePath, {kPageFileName, u"BMP", kDotsPerMm, SendEscXRasterPage});
}

int PrintEscIRasterReport(PrintContext& context, CString templatePath)
{
    return PrintPages(context, templatePath, {kPageFileName, u"BMP", kDotsPerMm, SendEscIRasterPage});
}

int PrintEscVRasterReport(PrintContext& context, CString templatePath)
{
    return PrintPages(context, templatePath, {kPageFileName, u"BMP", kDotsPerMm, SendEscVRasterPage});
}
