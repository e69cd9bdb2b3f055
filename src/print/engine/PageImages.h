// Page images and barcode images: a barcode of a template (its IB tag's data and rotation)
// rendered to an image file, the GDI interpreter's finished page saved in the printer
// type's format under a numbered name, the aspect-keeping size of a picture in a box, the
// path of a template's picture and the context's font selected into a page's device
// context. Drawing the page itself is the interpreters' work.
#pragma once

#include "platform/CString.h"
#include "platform/ui/Gdi.h"

#include "print/engine/PrintContext.h"

#include <cstdint>

namespace platform::imaging {
class Image;
}

// The image formats of the callers (the imaging kit's numbers).
constexpr int kPageImageBmp = 1;
constexpr int kPageImageGif = 2;
constexpr int kPageImageJpeg = 3;
constexpr int kPageImagePng = 4;
constexpr int kPageImagePcx = 8;

// Renders one barcode (type 1, 11, 2, 3, 4, 5, 9 linear; 6 PDF417; 7 and 10 Data Matrix;
// 8 QR Code) of width x height pixels to an image file in the format. Returns the empty
// text when the file was written, else the message; writes nothing then.
CString RenderBarcodeImage(PrintContext& context, const CString& path, const CString& data, int type, int width,
                           int height, bool fit, int moduleWidth, double ratio, int rotation, int level, int format);

// An IB tag's data (the field of arguments 0 and 1 formatted, then through the character
// map) and rotation (argument 10: 90, 180 or 270; any other value is 0).
CString BarcodeTagData(PrintContext& context, const TagArguments& arguments);
int BarcodeTagRotation(const TagArguments& arguments);

// Saves the page held by the device context (skipped while measuring or counting). 1 when
// saved or nothing was due; 0 after recording the error.
int SavePageImage(PrintContext& context, ui::HDC dc, bool measureOnly, bool monochrome, bool clearAfter);

// The size that keeps the aspect ratio of width x height inside the maxima (0: no limit on
// that side); pictures are enlarged as well as reduced.
void ScaleToFit(double width, double height, double maxWidth, double maxHeight, double& outWidth,
                double& outHeight);

// Creates the context's font and selects it into the device context; 0 when the font
// cannot be created (nothing changes then).
int SelectFont(PrintContext& context, ui::HDC dc);

// A length in dots or pixels truncated toward zero, held to the int range (NaN gives 0):
// template lengths times a resolution may be anything.
int TruncateToInt(double value);

// The numbered name of a page image: "_" and the three-digit number before the
// extension of imageFileName, or appended when its file name has none.
CString NumberedImageName(const CString& imageFileName, int number);

// The next numbered temporary BMP of the job ("VUvuriri_TempFile_N.bmp" in the print
// temporary folder, which is made when missing); the job's file number moves on.
CString NextTempPictureFile(PrintContext& context);
// The imaging kit's format of a picture file by its extension (BMP, PCX, GIF, JPG or
// JPEG, PNG); the unknown format for any other name.
uint32_t PictureFormatOfName(const CString& path);

// A file as a template names it: a path that neither starts with "\" nor holds a drive
// (":") is taken from the template's folder.
CString TemplateFilePath(const PrintContext& context, const CString& path);

// The picture of an IM tag on a 1-bit printer. `path` becomes the body's file (a relative
// path taken from the template's folder); false when mode (argument 4) 2 or 3 names a
// missing file, which prints nothing. Otherwise the file is loaded into `image` (a PNG's
// transparency made white), made 1 bit deep, and resampled to `width` x `height`
// millimetres: arguments 2 and 3, kept in the picture's aspect with mode 1 or 3, the
// picture's own size where 0. A file that does not load leaves the image invalid.
bool LoadOneBitPicture(PrintContext& context, const TagArguments& arguments, const CString& body, CString& path,
                       platform::imaging::Image& image, int& width, int& height);
