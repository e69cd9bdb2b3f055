// The barcode image command (action 309): draws a linear barcode, PDF417, QR Code or
// Data Matrix into a page's Draw control or into a new image file (BMP, JPEG, GIF, PCX),
// and stores the symbol's width in pixels into the reference of field 13.
#pragma once

#include "foundation/CommandArgs.h"

#include <cstdint>

class CMyFormDlg;

// Symbology codes of field 2 (any other code draws Code 128).
constexpr int32_t kBarcodeCode39 = 2;
constexpr int32_t kBarcodeCode93 = 3;
constexpr int32_t kBarcodeInterleaved2of5 = 4;
constexpr int32_t kBarcodeCodabar = 5;
constexpr int32_t kBarcodePdf417 = 6;
constexpr int32_t kBarcodeDataMatrixSquare = 7;
constexpr int32_t kBarcodeQrCode = 8;
constexpr int32_t kBarcodeEan13 = 9;
constexpr int32_t kBarcodeDataMatrix = 10;
constexpr int32_t kBarcodeGs1_128 = 11;

int32_t CmdBarcodeImage(CMyFormDlg* page, CommandArgs args);
