// The QR Code writer over libqrencode, bound at the first code; without it no code is
// made.
#include "symbols/QrCodeWriter.h"

#include "foundation/Conversions.h"
#include "platform/SystemLibrary.h"
#include "symbols/BarcodeImageCanvas.h"

#include <qrencode.h>

#include <algorithm>
#include <new>

namespace {

// Turns a text into a square grid of modules through the library bound here and paints that grid
// to one of two targets. Render narrows the text, encodes it, reports the side length, then fills
// boxes in the device context or, without one, in a new image. Both paths read the same grid
// through one darkness test. The error text doubles as the return value, so each exit sets it.
#define QCLIENT_QRENCODE_FUNCTIONS(F) F(QRcode_encodeString) F(QRcode_free)
QCLIENT_SYSTEM_LIBRARY(QrencodeLibrary, Qrencode, "libqrencode.so.4", QCLIENT_QRENCODE_FUNCTIONS)

struct QrFree {
    // Qrencode() can be dereferenced unchecked because unique_ptr skips its deleter for a null
    // pointer, and a non-null code exists only if the library was bound.
    void operator()(QRcode* code) const { Qrencode()->QRcode_free(code); }
};

}  // namespace

CString QrCodeWriter::Render(CString& errorText, const CString& data, int32_t moduleSize, int32_t level,
                             ui::HDC hdc, std::unique_ptr<platform::imaging::Image>* imageOut, uint32_t imageType,
                             int32_t marginX, int32_t marginY, int32_t minWidth, int32_t minHeight,
                             int32_t* sizeOut)
{
    const std::unique_ptr<char[]> narrow = StringToMultiByte(data, 0);
    // The cast relies on the library's enum running L, M, Q, H from 0; a level of -1 or 7 becomes
    // M.
    const QRecLevel qrLevel = level >= 0 && level <= 3 ? static_cast<QRecLevel>(level) : QR_ECLEVEL_M;
    const QrencodeLibrary* qrencode = Qrencode();
    const std::unique_ptr<QRcode, QrFree> code(
        qrencode != nullptr ? qrencode->QRcode_encodeString(narrow.get(), 0, qrLevel, QR_MODE_8, 1) : nullptr);
    if (!code) {
        errorText = u"Error generating code!";
        return errorText;
    }
    if (code->width <= 0) {
        errorText = u"Error generating code!\r\nEmpty image generated\r\n!";
        return errorText;
    }
    const int32_t width = code->width;
    // A 21-module symbol at 4 pixels per module gives 84; the 64-bit product cannot overflow
    // before it is used for the image size.
    const int64_t side = int64_t{width} * moduleSize;
    if (sizeOut != nullptr)
        *sizeOut = static_cast<int32_t>(side);
    // Only the lowest bit of a module byte is its colour; the library keeps other flags in the
    // higher bits.
    auto dark = [&](int32_t x, int32_t y) { return (code->data[y * width + x] & 1) != 0; };

    if (hdc != nullptr) {
        for (int32_t y = 0; y < width; ++y)
            for (int32_t x = 0; x < width; ++x)
                FillDcBox(hdc, marginX + x * moduleSize, marginY + y * moduleSize, moduleSize, moduleSize, dark(x, y));
    } else if (imageOut != nullptr) {
        // With side 84 and margin 10 the width is 104, or 200 when minWidth is 200; the symbol
        // stays at the margin, so the extra white falls to the right and below.
        const int64_t imageWidth = std::max<int64_t>(int64_t{marginX} * 2 + side, minWidth);
        const int64_t imageHeight = std::max<int64_t>(int64_t{marginY} * 2 + side, minHeight);
        *imageOut = NewWhiteImage(imageWidth, imageHeight, imageType);
        if (!*imageOut) {
            errorText = u"Error generating code!\r\nInsuficient memory or invalid input data!";
            return errorText;
        }
        for (int32_t y = 0; y < width; ++y)
            for (int32_t x = 0; x < width; ++x)
                if (dark(x, y))
                    FillImageBox(**imageOut, marginX + int64_t{x} * moduleSize, marginY + int64_t{y} * moduleSize,
                                 moduleSize, moduleSize, true);
    }
    // Clears whatever the caller's string held. With neither target given, control also arrives
    // here, having only encoded the text and reported its size.
    errorText.Empty();
    return errorText;
}
