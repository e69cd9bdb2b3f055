// The barcode image command: fields, target, one drawing road per kind of symbol, the
// width stored, the file saved.
#include "symbols/BarcodeImageCommand.h"

#include "actions/CommandSupport.h"
#include "actions/ReferenceAssignment.h"
#include "controls/CMySignature.h"
#include "foundation/Conversions.h"
#include "foundation/TextSearch.h"
#include "pages/CMyFormDlg.h"
#include "platform/ui/Paint.h"
#include "runtime/ErrorRecord.h"
#include "symbols/BarcodeImageCanvas.h"
#include "symbols/CodabarSymbol.h"
#include "symbols/Code128Symbol.h"
#include "symbols/Code39Symbol.h"
#include "symbols/Code93Symbol.h"
#include "symbols/DataMatrixSymbol.h"
#include "symbols/EanUpcSymbol.h"
#include "symbols/ImageFileSave.h"
#include "symbols/Interleaved2of5Symbol.h"
#include "symbols/Pdf417Encoder.h"
#include "symbols/QrCodeWriter.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using platform::imaging::Image;

constexpr char16_t kGroupSeparator = 29;

struct Failure {
    int32_t code = 0;
    CString message;
    CString location;
};

// The thirteen fields, read in order.
struct BarcodeFields {
    CString data;
    int32_t symbology = 0;
    double module = 0;
    double ratio = 0;
    int32_t x = 0;
    int32_t y = 0;
    double barHeight = 0;
    CString drawControl;
    CString fileName;
    int32_t format = 0;
    int32_t minWidth = 0;
    int32_t minHeight = 0;
    CString result;
};

BarcodeFields ReadFields(CMyFormDlg& page, const CommandArgs& args)
{
    std::vector<CString> raw = command_support::SplitPlain(args.parameters, command_support::kFieldSeparator);
    raw.resize(13);
    auto text = [&](size_t i) { return EvaluateTextField(page, raw[i], args.context); };
    auto number = [&](size_t i) { return EvaluateNumericField(page, raw[i], args.context); };
    BarcodeFields f;
    f.data = text(0);
    f.symbology = StringToInt(number(1));
    f.module = StringToDouble(number(2));
    f.ratio = StringToDouble(number(3));
    f.x = StringToInt(number(4));
    f.y = StringToInt(number(5));
    f.barHeight = StringToDouble(number(6));
    f.drawControl = raw[7];
    f.fileName = text(8);
    f.format = StringToInt(number(9));
    f.minWidth = StringToInt(number(10));
    f.minHeight = StringToInt(number(11));
    f.result = raw[12];
    if (f.module == 0)
        f.module = 1.0;
    if (f.ratio == 0)
        f.ratio = 3.0;
    return f;
}

// Where the symbol goes and how it is measured.
struct Target {
    ui::HDC hdc = nullptr;
    bool toFile = false;     // a file name was given
    uint32_t kitFormat = 0;  // 0 with a Draw control
    int32_t imageType = 0;
};

const Failure kGenerateFailure{-1, u"Error generating barcode!", u""};

// A picture past the program's bound on pictures is refused before anything is drawn.
// differs: barcode-picture-bounded
Failure ImageFailure() { return {-1, u"Error generating barcode image!", u"1.1190"}; }

// Linear symbols: the class prepares and measures; it draws when there is somewhere to.
Failure DrawLinear(const BarcodeFields& f, const Target& target, std::unique_ptr<Image>& image, int32_t& width)
{
    std::unique_ptr<Image>* imageOut = target.hdc == nullptr ? &image : nullptr;
    std::unique_ptr<BarcodeSymbol> symbol;
    SymbolStatus status = SymbolStatus::Ready;
    const uint32_t type = target.kitFormat;
    switch (f.symbology) {
    case kBarcodeCode39:
    case kBarcodeCode93:
    case kBarcodeInterleaved2of5:
    case kBarcodeCodabar: {
        if (f.symbology == kBarcodeCode39)
            symbol = std::make_unique<Code39Symbol>();
        else if (f.symbology == kBarcodeCode93)
            symbol = std::make_unique<Code93Symbol>();
        else if (f.symbology == kBarcodeInterleaved2of5)
            symbol = std::make_unique<Interleaved2of5Symbol>();
        else
            symbol = std::make_unique<CodabarSymbol>();
        const double ratio = f.symbology == kBarcodeCode93 ? 3.0 : f.ratio;
        status = symbol->Prepare(f.data, f.module, f.barHeight, target.hdc, imageOut, type, f.x, f.y, f.minWidth,
                                 f.minHeight, -1, ratio);
        break;
    }
    case kBarcodeEan13: {
        // The first 12 characters, filled with zeros on the left.
        const CString digits = (CString(u"000000000000") + f.data.Left(12)).Right(12);
        auto ean = std::make_unique<EanUpcSymbol>();
        status = ean->Prepare(digits, f.module, f.barHeight, 0, target.hdc, imageOut, type, f.x, f.y, f.minWidth,
                              f.minHeight, -1, f.ratio);
        symbol = std::move(ean);
        break;
    }
    default: {
        auto code128 = std::make_unique<Code128Symbol>();
        status = code128->Prepare(f.data, f.module, f.barHeight, target.hdc, imageOut, type, f.x, f.y, f.minWidth,
                                  f.minHeight, f.symbology == kBarcodeGs1_128, kGroupSeparator);
        symbol = std::move(code128);
        break;
    }
    }
    if (status == SymbolStatus::DataRefused)
        // differs: barcode-picture-refuses-data
        return {-1, u"Error generating barcode!", u"1.1189"};
    if (status == SymbolStatus::NoImage)
        return ImageFailure();
    width = symbol->GetSymbolWidth();
    if (target.hdc != nullptr || target.toFile) {
        if (f.symbology == kBarcodeEan13)
            static_cast<EanUpcSymbol&>(*symbol).EncodeEan13();
        else
            symbol->Encode();
    }
    return {};
}

Failure DrawPdf417(const BarcodeFields& f, const Target& target, std::unique_ptr<Image>& image, int32_t& width)
{
    const std::unique_ptr<char[]> narrow = StringToMultiByte(f.data, 0);
    Pdf417Encoder encoder;
    encoder.text = narrow.get();
    encoder.Encode();
    if (encoder.error != kPdf417Done) {
        Failure failure = kGenerateFailure;
        failure.location = u"1.1181";
        return failure;
    }
    const int32_t bitsPerRow = encoder.moduleBitsLength * 8 / encoder.rows;
    width = static_cast<int32_t>(bitsPerRow * f.module);
    if (target.hdc == nullptr && !target.toFile)
        return {};

    if (target.hdc == nullptr) {
        const int64_t imageWidth =
            std::max<int64_t>(static_cast<int64_t>(2.0 * f.x + bitsPerRow * f.module), f.minWidth);
        const int64_t imageHeight =
            std::max<int64_t>(static_cast<int64_t>(encoder.rows * f.module + 2.0 * f.y), f.minHeight);
        image = NewWhiteImage(imageWidth, imageHeight, target.kitFormat);
        if (!image)
            return ImageFailure();
    }
    // Each module covers the pixel columns c from px while c < px + module and, in an
    // image, the rows py while r < py + module (a row of module 1.5 is two pixels high,
    // the next one starting a pixel lower); positions advance by whole pixels.
    double px = f.x;
    double py = f.y;
    int32_t bit = 0;
    for (int32_t k = 0; k < encoder.moduleBitsLength; ++k) {
        for (int32_t b = 7; b >= 0; --b) {
            const bool dark = (encoder.moduleBits[static_cast<size_t>(k)] >> b) & 1;
            const int64_t left = static_cast<int64_t>(px);
            const int64_t top = static_cast<int64_t>(py);
            if (target.hdc != nullptr) {
                const int right = static_cast<int>(px + f.module);
                const int bottom = static_cast<int>(py + f.module);
                FillDcBox(target.hdc, static_cast<int>(left), static_cast<int>(top), right - static_cast<int>(left),
                          bottom - static_cast<int>(top), dark);
            } else if (dark) {
                const int64_t columns = static_cast<int64_t>(std::ceil(px + f.module)) - left;
                const int64_t rowsHigh = static_cast<int64_t>(std::ceil(py + f.module)) - top;
                FillImageBox(*image, left, top, columns, rowsHigh, true);
            }
            px = std::trunc(px + f.module);
            if (++bit == bitsPerRow) {
                bit = 0;
                py = std::trunc(py + f.module);
                px = f.x;
            }
        }
    }
    return {};
}

Failure DrawDataMatrix(const BarcodeFields& f, const Target& target, std::unique_ptr<Image>& image,
                       int32_t& width)
{
    const std::unique_ptr<char[]> narrow = StringToMultiByte(f.data, 0);
    const DataMatrixGrid grid = EncodeDataMatrix(
        narrow.get(), f.symbology == kBarcodeDataMatrixSquare ? kDataMatrixSquare : kDataMatrixAnyShape);
    if (grid.IsEmpty()) {
        Failure failure = kGenerateFailure;
        failure.location = u"1.1182";
        return failure;
    }
    width = static_cast<int32_t>(grid.width * f.module);
    if (target.hdc == nullptr && !target.toFile)
        return {};
    const double symbolWidth = grid.width * f.module;
    const double symbolHeight = grid.height * f.module;
    // Cells are found with the module truncated to whole pixels (at least one); pixels
    // past the grid, as a module with a fraction gives, read light.
    const int64_t m = std::max<int64_t>(1, static_cast<int64_t>(f.module));
    if (target.hdc != nullptr) {
        // Every pixel of the symbol is set one by one: a module size from a variable could
        // ask for billions of calls on the action's thread. The control's drawing is held
        // to the pictures the image path makes.
        // differs: barcode-picture-bounded
        const auto pixels = [](double size) { return static_cast<int64_t>(std::clamp(size, -1e12, 1e12)); };
        if (!FitsKitImage(pixels(symbolWidth) + std::abs(int64_t{f.x}), pixels(symbolHeight) + std::abs(int64_t{f.y})))
            return ImageFailure();
    } else {
        const int64_t imageWidth = std::max<int64_t>(static_cast<int64_t>(symbolWidth) + 2 * int64_t{f.x}, f.minWidth);
        const int64_t imageHeight =
            std::max<int64_t>(static_cast<int64_t>(symbolHeight) + 2 * int64_t{f.y}, f.minHeight);
        image = NewWhiteImage(imageWidth, imageHeight, target.kitFormat);
        if (!image)
            return ImageFailure();
    }
    const int64_t bottom = static_cast<int64_t>(symbolHeight) + f.y - 1;  // pixel row of grid row 0
    for (int64_t i = 0; i < symbolHeight; ++i)
        for (int64_t j = 0; j < symbolWidth; ++j) {
            const bool dark = grid.Dark(i / m, j / m);
            if (target.hdc != nullptr)
                ui::SetPixel(target.hdc, static_cast<int>(f.x + j), static_cast<int>(bottom - i),
                             dark ? ui::RGB(0, 0, 0) : ui::RGB(255, 255, 255));
            else if (dark)
                FillImageBox(*image, f.x + j, bottom - i, 1, 1, true);
        }
    return {};
}

Failure DrawQrCode(const BarcodeFields& f, const Target& target, std::unique_ptr<Image>& image, int32_t& width)
{
    QrCodeWriter writer;
    CString errorText;
    writer.Render(errorText, f.data, static_cast<int32_t>(f.module), 1, target.hdc,
                  target.hdc == nullptr && target.toFile ? &image : nullptr, target.kitFormat, f.x, f.y, f.minWidth,
                  f.minHeight, &width);
    if (!errorText.IsEmpty())
        return {-1, errorText, u"1.1401"};
    return {};
}

}  // namespace

int32_t CmdBarcodeImage(CMyFormDlg* page, CommandArgs args)
{
    ErrorRecord* errors = command_support::Errors(args);
    const BarcodeFields f = ReadFields(*page, args);

    Target target;
    CMySignature* draw = nullptr;
    if (!f.drawControl.IsEmpty()) {
        draw = FindDrawControl(*page, StringToInt(ExtractBetween(u"CTRL(", f.drawControl, u")", true)));
        if (draw == nullptr || draw->CanvasDc() == nullptr) {
            SetError(errors, -416, u"Draw not found!", u"1.1099", args.actionId);
            return 0;
        }
        target.hdc = draw->CanvasDc();
    } else {
        target.toFile = !f.fileName.IsEmpty();
        target.imageType = ResolveImageType(f.format, f.fileName);
        target.kitFormat = KitFormatOf(target.imageType);
    }

    std::unique_ptr<Image> image;
    int32_t width = 0;
    Failure failure;
    switch (f.symbology) {
    // differs: barcode-picture-into-draw
    case kBarcodePdf417:
        failure = DrawPdf417(f, target, image, width);
        break;
    case kBarcodeDataMatrixSquare:
    case kBarcodeDataMatrix:
        failure = DrawDataMatrix(f, target, image, width);
        break;
    case kBarcodeQrCode:
        failure = DrawQrCode(f, target, image, width);
        break;
    default:
        failure = DrawLinear(f, target, image, width);
        break;
    }
    if (failure.code != 0) {
        SetError(errors, failure.code, failure.message, failure.location, args.actionId);
        return 0;
    }

    AssignToReference(*page, f.result, IntToString(width), true, false, args.context);

    if (target.toFile && image) {
        if (target.imageType == kImageTypeJpeg)
            image->SetJpegQuality(100);
        image->GrayScale();
        if (target.imageType == kImageTypeGif && image->GetBpp() > 8)
            image->DecreaseBpp(8, false);
        if (!SaveImageReplacing(*image, f.fileName, target.kitFormat)) {
            SetError(errors, -15, u"Error saving image to file!", u"1.1100", args.actionId);
            return 0;
        }
    }
    if (draw != nullptr)
        ui::InvalidateRect(draw->GetSafeHwnd(), nullptr, ui::TRUE);
    ClearError(errors);
    return 0;
}
