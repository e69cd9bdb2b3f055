// The format rules shared by the image commands and the barcode image command (image
// type codes, file name extensions, the preparation before a save) and the save that
// never destroys what it replaces: the image goes to a temporary file beside the
// destination, which then takes the destination's name.
#pragma once

#include "platform/CString.h"
#include "platform/imaging/Image.h"

#include <cstdint>

// Image type codes of the commands' parameters.
constexpr int32_t kImageTypeBmp = 1;
constexpr int32_t kImageTypeJpeg = 2;
constexpr int32_t kImageTypeGif = 3;
constexpr int32_t kImageTypePcx = 4;

// The type code of a file name by its end ("JPG", "JPEG", "GIF", "PCX", "BMP", any case);
// 0 for any other name.
int32_t ImageTypeFromName(const CString& name);
// A type code 1 to 4 as given, else the name's; 0 when neither says.
int32_t ResolveImageType(int32_t typeCode, const CString& name);
// The kit's format number of a type code (BMP 1, GIF 2, JPEG 3, PCX 8; 0 for none).
uint32_t KitFormatOf(int32_t typeCode);
// The MIME type of a type code on the system imaging path ("image/bmp" for none).
CString MimeTypeOf(int32_t typeCode);

// The JPEG quality of a quality parameter: below 1 or above 100 means 100.
uint8_t JpegQuality(int32_t quality);

// The kit's preparation for a destination type: JPEG 24 bits unless grey and the
// quality, GIF at most 8 bits with error diffusion; BMP and PCX as they are.
void PrepareForType(platform::imaging::Image& image, int32_t typeCode, uint8_t jpegQuality);

// Saves in the kit format to a temporary file beside `path`, then renames it over the
// destination. False (the destination untouched, the temporary file gone) when the kit
// cannot write the file or the rename fails.
bool SaveImageReplacing(const platform::imaging::Image& image, const CString& path, uint32_t kitFormat);
