// Where barcode modules go: a new white image of the imaging kit (rows counted from the
// top here, the kit's own bottom-up order handled inside) or a device context of the
// window layer. Shared by the QR Code writer, the Data Matrix and PDF417 layout of the
// barcode image command.
#pragma once

#include "platform/imaging/Image.h"
#include "platform/ui/Gdi.h"

#include <cstdint>
#include <memory>

// Whether a picture of width x height pixels is one the kit makes: each side from 1 to
// its longest side, and no more pixels than it holds. Drawing into a device context
// pixel by pixel is held to the same bound.
bool FitsKitImage(int64_t width, int64_t height);

// A new 24-bit image of width x height, white, tagged with the kit format; null when the
// size does not fit the kit (FitsKitImage).
std::unique_ptr<platform::imaging::Image> NewWhiteImage(int64_t width, int64_t height, uint32_t imageType);

// Paints the box whose top-left pixel is (x, y), counted from the image's top; clipped.
void FillImageBox(platform::imaging::Image& image, int64_t x, int64_t y, int64_t width, int64_t height,
                  bool dark);

// Paints a box of a device context black or white (a solid rectangle).
void FillDcBox(ui::HDC dc, int x, int y, int width, int height, bool dark);
