// QR Code symbols through libqrencode, drawn into a device context (a page's Draw
// control) or into a new image of the imaging kit that the caller saves or prints. The
// text goes to the library as 8-bit bytes (the low byte of each character), version 0,
// case-sensitive; the writer lays out the modules, margins and minimum sizes.
#pragma once

#include "platform/CString.h"
#include "platform/imaging/Image.h"
#include "platform/ui/Gdi.h"

#include <cstdint>
#include <memory>

class QrCodeWriter {
public:
    // Makes the symbol of `data` with moduleSize pixels per module and level 0 to 3
    // (L, M, Q, H; any other value is M). With a device context the modules are painted
    // there at (marginX, marginY), light ones white too; otherwise, when imageOut is given,
    // into a new white image of the symbol plus the margins on both sides, raised to the
    // minimum sizes, that the caller then owns. sizeOut receives the symbol's side in
    // pixels. Returns the error text (also in errorText): empty when the symbol was made.
    CString Render(CString& errorText, const CString& data, int32_t moduleSize, int32_t level, ui::HDC hdc,
                   std::unique_ptr<platform::imaging::Image>* imageOut, uint32_t imageType, int32_t marginX,
                   int32_t marginY, int32_t minWidth, int32_t minHeight, int32_t* sizeOut);
};
