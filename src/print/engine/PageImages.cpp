// Barcode images through the symbol classes, the PDF417 encoder, the Data Matrix helper and
// the QR Code writer, and the data and rotation of an IB tag; page images through the window layer's area writer and the imaging
// kit; the aspect-keeping fit and the font of the context.
#include "print/engine/PageImages.h"

#include "foundation/Conversions.h"
#include "foundation/Files.h"
#include "foundation/NumberFormat.h"
#include "foundation/SystemHelpers.h"
#include "platform/FileSystem.h"
#include "platform/imaging/Image.h"
#include "platform/ui/Image.h"
#include "print/engine/CommonTags.h"
#include "print/engine/FieldFormat.h"
#include "print/engine/PrintContext.h"
#include "print/engine/TagSubstitution.h"
#include "symbols/BarcodeImageCanvas.h"
#include "symbols/CodabarSymbol.h"
#include "symbols/Code128Symbol.h"
#include "symbols/Code39Symbol.h"
#include "symbols/Code93Symbol.h"
#include "symbols/DataMatrixSymbol.h"
#include "symbols/EanUpcSymbol.h"
#include "symbols/Interleaved2of5Symbol.h"
#include "symbols/Pdf417Encoder.h"
#include "symbols/QrCodeWriter.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <string>

namespace {

using platform::imaging::Image;

// Handed to the Code 128 symbol for types 1 and 11 alike; the two types differ only in the flag
// passed just before it.
constexpr char16_t kGroupSeparator = 29;

// The drawing helpers report through their returned text: empty means the image is drawn, while
// one of these messages makes RenderBarcodeImage stop before it resizes or saves.
const char16_t* const kGenerateError = u"Error generating barcode!";
const char16_t* const kNoImageError = u"Image was not generated!";

// Keeps the low byte of each UTF-16 unit, so the result has one byte per unit and units up to 255
// keep their value; U+0141, for example, becomes 0x41. The PDF417 and Data Matrix paths use it
// because their encoders take bytes.
std::string Narrow(const CString& text)
{
    std::string bytes;
    bytes.reserve(static_cast<size_t>(text.GetLength()));
    for (char16_t unit : text.View())
        bytes.push_back(static_cast<char>(unit & 0xFF));
    return bytes;
}

// A linear symbol prepared into a new image of its natural width and drawn. An empty text
// with the image made; otherwise the message.
CString DrawLinear(const CString& data, int type, int height, int moduleWidth, double ratio, uint32_t format,
                   std::unique_ptr<Image>& image)
{
    // Two steps for each symbology: Prepare checks the data and makes the image, then Encode draws
    // the bars into it. The null argument stands where a device context would go, since the output
    // is an image.
    std::unique_ptr<BarcodeSymbol> symbol;
    SymbolStatus status = SymbolStatus::Ready;
    if (type == 1 || type == 11) {
        auto code128 = std::make_unique<Code128Symbol>();
        status = code128->Prepare(data, moduleWidth, height, nullptr, &image, format, 0, 0, 0, 0, type == 11,
                                  kGroupSeparator);
        symbol = std::move(code128);
    } else if (type == 9) {
        // EAN-13 from the first 12 characters; the symbol adds the check digit and refuses
        // anything but 12 digits.
        auto ean = std::make_unique<EanUpcSymbol>();
        status = ean->Prepare(data.Left(12), moduleWidth, height, 0, nullptr, &image, format, 0, 0, 0, 0, -1, ratio);
        symbol = std::move(ean);
    } else {
        // RenderBarcodeImage has already turned away unknown types, so the last branch is reached
        // with type 5 only.
        if (type == 2)
            symbol = std::make_unique<Code39Symbol>();
        else if (type == 3)
            symbol = std::make_unique<Code93Symbol>();
        else if (type == 4)
            symbol = std::make_unique<Interleaved2of5Symbol>();
        else
            symbol = std::make_unique<CodabarSymbol>();
        // Code 93 gets a fixed 3.0 here; the other symbols of this branch get the caller's ratio.
        status = symbol->Prepare(data, moduleWidth, height, nullptr, &image, format, 0, 0, 0, 0, -1,
                                 type == 3 ? 3.0 : ratio);
    }
    // differs: barcode-picture-refuses-data
    if (status == SymbolStatus::DataRefused) {
        // Refused data leaves no image behind, so the caller cannot take a half-prepared picture
        // for a finished one.
        image.reset();
        return kGenerateError;
    }
    if (!image)
        return kNoImageError;
    // The cast holds because type 9 is the one type whose branch above creates an EanUpcSymbol.
    if (type == 9)
        static_cast<EanUpcSymbol&>(*symbol).EncodeEan13();
    else
        symbol->Encode();
    return CString();
}

CString DrawPdf417(const CString& data, int moduleWidth, int level, uint32_t format, std::unique_ptr<Image>& image,
                   int& naturalWidth)
{
    // The encoder is given a pointer into this string, so the string has to stay alive and
    // unchanged until Encode has returned.
    const std::string bytes = Narrow(data);
    Pdf417Encoder encoder;
    encoder.text = bytes.c_str();
    encoder.textLength = static_cast<int32_t>(bytes.size());
    // PDF417 defines error correction levels 0 to 8. For a level outside that range the option
    // stays unset and the encoder is not given one.
    if (level >= 0 && level <= 8) {
        encoder.options |= kPdf417UseErrorLevel;
        encoder.errorLevel = level;
    }
    encoder.Encode();
    // The test for at least one row also guards the division by the row count that follows.
    if (encoder.error != kPdf417Done || encoder.rows < 1)
        return kGenerateError;
    // The encoder packs eight modules to a byte and starts each row on a new byte. With 150 bytes
    // in 10 rows, a row has 15 bytes or 120 modules, which at a module width of 2 makes the image
    // 240 pixels wide and 20 high.
    const int64_t bytesPerRow = encoder.moduleBitsLength / encoder.rows;
    const int64_t module = moduleWidth;
    naturalWidth = static_cast<int>(8 * bytesPerRow * module);
    image = NewWhiteImage(8 * bytesPerRow * module, encoder.rows * module, format);
    if (!image)
        return kNoImageError;
    for (int64_t row = 0; row < encoder.rows; ++row)
        for (int64_t bit = 0; bit < 8 * bytesPerRow; ++bit) {
            // The leftmost module is the highest bit of its byte: bit 10 of a row is found in the
            // row's byte 1 under the mask 0x80 >> 2, which is 0x20.
            const uint8_t byte = encoder.moduleBits[static_cast<size_t>(row * bytesPerRow + bit / 8)];
            if (byte & (0x80 >> (bit % 8)))
                FillImageBox(*image, bit * module, row * module, module, module, true);
        }
    return CString();
}

CString DrawDataMatrix(const CString& data, int type, int moduleWidth, uint32_t format,
                       std::unique_ptr<Image>& image)
{
    // Type 7 insists on a square symbol; type 10, the other type sent here, lets the encoder
    // choose the shape.
    const DataMatrixGrid grid =
        EncodeDataMatrix(Narrow(data), type == 7 ? kDataMatrixSquare : kDataMatrixAnyShape);
    if (grid.IsEmpty())
        return kGenerateError;
    const int64_t module = moduleWidth;
    image = NewWhiteImage(grid.width * module, grid.height * module, format);
    if (!image)
        return kNoImageError;
    // The grid's row 0 is its bottom row, as the kit counts image rows.
    const platform::imaging::Color black = platform::imaging::RgbColor(0, 0, 0);
    // Walks over pixels, not modules, and divides back to find the grid cell: with a module width
    // of 3, pixels 0 to 2 belong to cell 0 and pixels 3 to 5 to cell 1. At a module width of 0 the
    // loops do not run, so nothing is divided by zero.
    for (int64_t y = 0; y < grid.height * module; ++y)
        for (int64_t x = 0; x < grid.width * module; ++x)
            if (grid.Dark(y / module, x / module))
                image->SetPixelColor(static_cast<long>(x), static_cast<long>(y), black);
    return CString();
}

}  // namespace

CString RenderBarcodeImage(PrintContext& /*context*/, const CString& path, const CString& data, int type,
                           int width, int height, bool fit, int moduleWidth, double ratio, int rotation, int level,
                           int format)
{
    const bool linear = type == 1 || type == 11 || type == 2 || type == 3 || type == 4 || type == 5 || type == 9;
    const bool dataMatrix = type == 7 || type == 10;
    if (!linear && !dataMatrix && type != 6 && type != 8)
        return u"Invalid barcode type or barcode type not supported in current printer engine!";
    // A symbol turned by a right angle is drawn with its bars along the other side.
    int w = width;
    // From here on w and h describe the box before the turn. A box of 200 x 80 at 90 degrees is
    // filled as 80 x 200, and the rotation near the end brings it back to 200 x 80.
    int h = height;
    if (rotation == 90 || rotation == 270)
        std::swap(w, h);
    const uint32_t kitFormat = static_cast<uint32_t>(format);

    std::unique_ptr<Image> image;
    CString error;
    int naturalWidth = 0;
    int naturalHeight = 0;
    if (linear) {
        error = DrawLinear(data, type, h, moduleWidth, ratio, kitFormat, image);
    } else if (type == 6) {
        error = DrawPdf417(data, moduleWidth, level, kitFormat, image, naturalWidth);
    } else if (dataMatrix) {
        error = DrawDataMatrix(data, type, moduleWidth, kitFormat, image);
    } else {
        QrCodeWriter writer;
        CString qrError;
        int32_t side = 0;
        writer.Render(qrError, data, moduleWidth, 1, nullptr, &image, kitFormat, 0, 0, 0, 0, &side);
        if (!qrError.IsEmpty())
            return qrError;
    }
    if (!error.IsEmpty())
        return error;
    if (!image || !image->IsValid())
        return kNoImageError;
    // Only the PDF417 path reports its width itself; 0 means that the width is read from the
    // image.
    if (naturalWidth == 0)
        naturalWidth = static_cast<int>(image->GetWidth());
    naturalHeight = static_cast<int>(image->GetHeight());

    // Reduced to one bit before the resizing. Nearest-neighbour resampling only repeats or drops
    // pixels, so it adds no grey edges to the bars.
    image->DecreaseBpp(1, false);
    bool resized = true;
    // A linear symbol was already drawn with the height h, so without the fit flag, or with no
    // width, it stays as drawn.
    if (linear) {
        if (fit && w > 0)
            resized = image->Resample(w, h, platform::imaging::kResampleNearest);
    } else if (type == 6) {
        // A side the box leaves at 0 (or the width without the size flag) keeps the
        // symbol's own size.
        resized = image->Resample(fit && w > 0 ? w : naturalWidth, h > 0 ? h : naturalHeight,
                                  platform::imaging::kResampleNearest);
    } else if (w > 0 && h > 0) {
        // One factor for both sides keeps the modules square. A 40 x 40 symbol in a box of 100 x
        // 60 gets min(2.5, 1.5) = 1.5 and becomes 60 x 60. If either side of the box is 0, the
        // symbol keeps its natural size.
        const double f = std::min(static_cast<double>(w) / naturalWidth, static_cast<double>(h) / naturalHeight);
        resized = image->Resample(TruncateToInt(naturalWidth * f), TruncateToInt(naturalHeight * f),
                                  platform::imaging::kResampleNearest);
    }
    if (!resized)
        return kNoImageError;
    // The turn has to come after the resizing, because w and h were swapped for the unturned
    // symbol.
    if (rotation == 90)
        image->RotateRight();
    else if (rotation == 180)
        image->Rotate180();
    else if (rotation == 270)
        image->RotateLeft();
    // JPEG cannot store one-bit pixels, so the picture goes to greyscale first. GIF holds at most
    // 256 colours, hence the limit of 8 bits.
    if (format == kPageImageJpeg) {
        image->GrayScale();
        image->SetJpegQuality(100);
    } else if (format == kPageImageGif && image->GetBpp() > 8) {
        image->DecreaseBpp(8, false);
    }
    if (!image->Save(path, kitFormat))
        return u"Error saving image to temporary file!";
    return CString();
}

int TruncateToInt(double value)
{
    // Written as a negated comparison so that NaN, for which every ordered comparison is false,
    // also enters the branch: -3e9 gives INT_MIN and NaN gives 0. The limits are tested first
    // because casting a double outside the int range is undefined in C++.
    if (!(value > -2147483648.0))
        return value < 0 ? INT_MIN : 0;
    if (value >= 2147483647.0)
        return INT_MAX;
    return static_cast<int>(value);
}

// With number 3, "C:\out\page.bmp" becomes "C:\out\page_003.bmp". In "C:\job.1\page" the last dot
// lies before the last backslash, so the result is "C:\job.1\page_003".
CString NumberedImageName(const CString& imageFileName, int number)
{
    const CString suffix = u"_" + PadNumber(number, 3);
    const int dot = imageFileName.ReverseFind(u'.');
    const int folder = imageFileName.ReverseFind(u'\\');
    // Only a dot of the file name itself starts an extension.
    // differs: image-numbers-in-the-file-name
    if (dot < 0 || dot < folder)
        return imageFileName + suffix;
    return imageFileName.Left(dot) + suffix + imageFileName.Mid(dot);
}

CString BarcodeTagData(PrintContext& context, const TagArguments& arguments)
{
    return ApplyCharacterMap(context,
                             FormatFieldValue(context, arguments[0], arguments[1], CString(u"N"), CString(u"-1")));
}

int BarcodeTagRotation(const TagArguments& arguments)
{
    // Angles are compared as they stand and not reduced to one turn, so 450 and -90 both give 0.
    const int rotation = StringToInt(arguments[10]);
    return rotation == 90 || rotation == 180 || rotation == 270 ? rotation : 0;
}

// The window layer writes BMP only, so a page in another format goes through a temporary BMP that
// the imaging kit loads, adjusts and saves again. Page image number and drawing surface change
// only after a successful save; an error return leaves both as they were.
int SavePageImage(PrintContext& context, ui::HDC dc, bool measureOnly, bool monochrome, bool clearAfter)
{
    if (measureOnly || context.countingPass)
        return 1;
    const int type = CurrentPrinterType(context);
    int format = kPageImageBmp;
    switch (type) {
    case -12:
        format = kPageImageJpeg;
        break;
    case -13:
        format = kPageImageGif;
        break;
    case -7:
        format = kPageImagePng;
        break;
    case -14:
    case -3:
    case -5:
    case -15:
    // differs: epl-pages-as-pcx
    // The EPL printer stores the page as a graphic, which it reads only as PCX.
    case -17:
    case -20:
    case -23:
        format = kPageImagePcx;
        break;
    default:
        break;
    }
    // A page on which no colour was noted is saved black and white even when the caller did not
    // ask for monochrome.
    const bool blackAndWhite = monochrome || !context.pageHasColor;
    // The cap is written back to the context, so it also holds for whatever reads the page width
    // later, not just for this image.
    if (type == -6 && context.pageWidth > 72.0f)
        context.pageWidth = 72.0f;

    const double scale = context.unitScale;
    // A page height of 0 means continuous paper, whose length comes from the context instead.
    const float length = context.pageHeight > 0 ? context.pageHeight : context.continuousPageLength;
    // Page sizes and margins are millimetres, and the scale turns them into dots. A width of 100
    // with side margins of 5 at 8 dots per millimetre gives a content width of 720 and margins of
    // 40 each. The margins are passed separately when the area is saved.
    const int contentWidth = TruncateToInt((context.pageWidth - context.pageArg3 - context.pageArg5) * scale);
    const int contentHeight = TruncateToInt((length - context.pageArg4 - context.pageArg6) * scale);
    const int left = TruncateToInt(context.pageArg3 * scale);
    const int top = TruncateToInt(context.pageArg4 * scale);
    const int right = TruncateToInt(context.pageArg5 * scale);
    const int bottom = TruncateToInt(context.pageArg6 * scale);

    const CString numbered = NumberedImageName(context.imageFileName, context.pageImageNumber);
    CString target = numbered;
    if (format != kPageImageBmp) {
        // The temporary file has a fixed name in the application folder. A trailing backslash is
        // removed first because the name appended below brings its own.
        target = context.appFolder;
        if (!target.IsEmpty() && target.Right(1) == u"\\")
            target = target.Left(target.GetLength() - 1);
        target += u"\\tempBMP.BMP";
    }
    const CString saved =
        ui::SaveAreaToBitmapFile(dc, contentWidth, contentHeight, target, blackAndWhite, left, top, right, bottom,
                                 ui::RGB(255, 255, 255), type == -22 ? 384 : 0, type == -29 || type == -31);
    if (!saved.IsEmpty()) {
        context.AddError(696, u"Error creating image from memory!\r\n" + saved);
        return 0;
    }
    if (format != kPageImageBmp) {
        Image image;
        image.Load(target, platform::imaging::kFormatBmp);
        // Deleted straight after loading and before the validity test, so the temporary file is
        // removed on the error path too.
        platform::DeleteFile(target);
        if (!image.IsValid()) {
            context.AddError(553, u"Error creating image from memory!");
            return 0;
        }
        // Only a page wider than it is high is turned, and one without a fixed height never is.
        // RotateRight runs as the last condition, so the block is entered only when the turn was
        // due and failed.
        if (type == -23 && context.pageWidth > 0 && context.pageHeight > 0 && context.pageWidth > context.pageHeight &&
            !image.RotateRight()) {
            context.AddError(862, u"Error rotating image to landscape!");
            return 0;
        }
        if (format == kPageImageJpeg) {
            if (blackAndWhite)
                image.GrayScale();
            else
                image.IncreaseBpp(24);
            image.SetJpegQuality(100);
        } else if (blackAndWhite) {
            image.DecreaseBpp(1, true);
        }
        if (!image.Save(numbered, static_cast<uint32_t>(format))) {
            context.AddError(554, u"Error saving image to file!\r\n" + CString(image.GetLastError()));
            return 0;
        }
    }
    // The next page is drawn on the same surface, so the old content is painted white. The area
    // starts at 0,0 and has the content size, as the margins are not part of the surface.
    if (clearAfter) {
        const ui::RECT area{0, 0, contentWidth, contentHeight};
        ui::FillRect(dc, &area, static_cast<ui::HBRUSH>(ui::GetStockObject(ui::WHITE_BRUSH)));
    }
    ++context.pageImageNumber;
    return 1;
}

void ScaleToFit(double width, double height, double maxWidth, double maxHeight, double& outWidth, double& outHeight)
{
    // rx and ry are the shares by which each side must shrink, negative when it may grow; the
    // larger one satisfies both limits. For 200 x 100 in 100 x 80 they are 0.5 and 0.2, giving 100
    // x 50. For 50 x 20 in 100 x 100 they are -1 and -4, giving 100 x 40. A source of 0 x 0 yields
    // NaN, which TruncateToInt later makes 0.
    const double rx = (width - maxWidth) / width;
    const double ry = (height - maxHeight) / height;
    double r = 0;
    if (maxWidth == 0)
        r = ry;
    else if (maxHeight == 0)
        r = rx;
    else
        r = rx > ry ? rx : ry;
    outWidth = width * (1 - r);
    outHeight = height * (1 - r);
}

int SelectFont(PrintContext& context, ui::HDC dc)
{
    const ui::HFONT font = ui::CreateFont(TruncateToInt(context.fontSize), 0, 0, 0,
                                          context.fontBold ? ui::FW_BOLD : ui::FW_NORMAL, context.fontItalic ? 1 : 0,
                                          context.fontUnderline ? 1 : 0, 0, 0, 0, 0, 0, 0, context.fontName);
    if (font == nullptr)
        return 0;
    const ui::HFONT replaced = ui::SelectObject(dc, font);
    // The first call keeps the font the device context came with, so that it can be put back.
    // Later calls delete the font made by the call before, which is allowed only now that
    // SelectObject has replaced it: a GDI font must not be deleted while selected.
    if (context.currentFont == nullptr)
        context.previousFont = replaced;
    else
        ui::DeleteObject(context.currentFont);
    context.currentFont = font;
    return 1;
}

CString NextTempPictureFile(PrintContext& context)
{
    // Only the folder and a name are made here; writing the file is left to the caller. The
    // counter lives in the context, so successive calls with one context return different names.
    const CString folder = EnsureTrailingBackslash(context.appFolder) + kPrintTempFolder;
    platform::CreateDirectory(folder);
    const CString path = folder + u"\\VUvuriri_TempFile_" + IntToString(context.tempFileNumber) + u".bmp";
    ++context.tempFileNumber;
    return path;
}

uint32_t PictureFormatOfName(const CString& path)
{
    CString upper = path;
    upper.MakeUpper();
    // Compared in upper case and without the dot. JPEG needs its own four-character test, since
    // its last three letters are "PEG".
    const CString last3 = upper.Right(3);
    if (last3 == u"BMP")
        return platform::imaging::kFormatBmp;
    if (last3 == u"PCX")
        return platform::imaging::kFormatPcx;
    if (last3 == u"GIF")
        return platform::imaging::kFormatGif;
    if (last3 == u"JPG" || upper.Right(4) == u"JPEG")
        return platform::imaging::kFormatJpeg;
    if (last3 == u"PNG")
        return platform::imaging::kFormatPng;
    return platform::imaging::kFormatUnknown;
}

CString TemplateFilePath(const PrintContext& context, const CString& path)
{
    // With the template folder "C:\t", "logos\a.bmp" becomes "C:\t\logos\a.bmp", while "D:\a.bmp"
    // and "\\server\a.bmp" stay as they are.
    if (path.Left(1) != u"\\" && path.Find(u':') < 0)
        return context.templateFolder + u"\\" + path;
    return path;
}

bool LoadOneBitPicture(PrintContext& context, const TagArguments& arguments, const CString& body, CString& path,
                       Image& image, int& width, int& height)
{
    CString mode = arguments[4];
    path = TemplateFilePath(context, body);
    // Only modes 2 and 3 look for the file first. In the other modes a missing file goes on to the
    // load, and the function still returns true.
    if ((mode == u"2" || mode == u"3") && !FileExists(path))
        return false;

    const uint32_t format = PictureFormatOfName(path);
    image.Load(path, format);
    if (image.IsValid()) {
        // Transparency is replaced by white before the reduction to one bit, because afterwards a
        // see-through pixel could no longer be told from a printed one.
        if (format == platform::imaging::kFormatPng && image.AlphaIsValid()) {
            image.SetTransColor(platform::imaging::RgbColor(255, 255, 255));
            image.AlphaStrip();
        }
        image.DecreaseBpp(1, true);
    }
    width = StringToInt(arguments[2]);
    height = StringToInt(arguments[3]);
    const float dots = context.dotsPerMm;
    // With both sides 0 there is no box to fit into, so the picture falls back to its own size.
    if ((mode == u"1" || mode == u"3") && width == 0 && height == 0)
        mode = u"0";
    // Pixels divided by dots per millimetre: 400 x 200 pixels at 8 dots are 50 x 25 mm. A box of
    // 20 x 20 in mode 1 then gives 20 x 10 mm, resampled below to 160 x 80 dots.
    const float naturalWidth = static_cast<float>(image.GetWidth()) / dots;
    const float naturalHeight = static_cast<float>(image.GetHeight()) / dots;
    if (mode == u"1" || mode == u"3") {
        double fitWidth = 0;
        double fitHeight = 0;
        ScaleToFit(naturalWidth, naturalHeight, width, height, fitWidth, fitHeight);
        width = TruncateToInt(fitWidth);
        height = TruncateToInt(fitHeight);
    }
    // Each side is filled in by itself, so without mode 1 or 3 the aspect may change: arguments 20
    // and 0 for a picture of 50 x 25 mm give 20 x 25 mm.
    if (width == 0)
        width = TruncateToInt(naturalWidth);
    if (height == 0)
        height = TruncateToInt(naturalHeight);
    // Sizes are whole millimetres, so a picture whose own size has a fraction is resampled too:
    // 404 pixels at 8 dots are 50.5 mm, cut to 50 mm and so to 400 pixels.
    if (image.IsValid() && (static_cast<float>(width) != naturalWidth || static_cast<float>(height) != naturalHeight))
        image.Resample(TruncateToInt(static_cast<float>(width) * dots), TruncateToInt(static_cast<float>(height) * dots),
                       platform::imaging::kResampleNearest);
    return true;
}
