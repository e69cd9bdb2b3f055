// Pictures and barcodes on ESC/POS receipts: IM (an image file made 1-bit and scaled,
// saved as a temporary BMP) and IB (the printer's own GS k command, or a barcode rendered
// to a temporary BMP), both placed on the paper and written as ESC * bit-image bands
// between 24-dot line spacing and the default one.
#include "print/languages/EscPosReceipt.h"

#include "foundation/Conversions.h"
#include "foundation/Files.h"
#include "foundation/SystemHelpers.h"
#include "platform/FileSystem.h"
#include "platform/imaging/Image.h"
#include "print/engine/CommonTags.h"
#include "print/engine/FieldFormat.h"
#include "print/engine/PageImages.h"
#include "print/engine/PrintMessages.h"
#include "print/languages/RasterImages.h"

namespace {

using platform::imaging::Image;

constexpr int kBarcodeImageCode = 963;
constexpr int kMessageBarcodeImage = 23;

bool IsSet(const CString& flag)
{
    return flag == u"1" || flag == u"Y";
}

// The vertical placement of a picture or barcode: y >= 0 feeds to y on the page (a loop
// row does not shift it), -1 stays on the line, any other negative y starts a new line.
// The item itself does not move the cursor.
void PlaceVertically(PrintContext& context, double y, float height)
{
    if (y >= 0.0)
        FeedEscPosTo(context, y);
    else if (y != -1.0)
        context.WriteText(u"\n");
    context.lastElementHeight = height;
}

// ESC 3 24, the bands at x (dots), ESC 2; the writer's result.
int WriteBands(PrintContext& context, const CString& path, double x)
{
    context.WriteText(u"\x1B" u"3\x18");
    const int result = WriteBitmapEscRaster(context, path, static_cast<float>(x));
    context.WriteText(u"\x1B" u"2");
    return result;
}

}  // namespace

int ExecuteEscPosImageTag(PrintContext& context, const TagArguments& arguments, const CString& body)
{
    CString path;
    Image image;
    int width = 0;
    int height = 0;
    if (!LoadOneBitPicture(context, arguments, body, path, image, width, height))
        return 1;
    const double x = StringToDouble(arguments[0]);
    const double y = StringToDouble(arguments[1]);
    const float dots = context.dotsPerMm;
    PlaceVertically(context, y, static_cast<float>(height));
    if (width != 0 && height != 0 && image.IsValid()) {
        // The converted picture is what is printed: a temporary file that could not be
        // written fails at its opening, never by reading the source as a BMP.
        path = NextTempPictureFile(context);
        image.DecreaseBpp(1, true);
        image.Save(path, platform::imaging::kFormatBmp);
    }
    image.Destroy();
    return WriteBands(context, path, (static_cast<double>(context.pageArg3) + x) * dots);
}

int ExecuteEscPosBarcodeTag(PrintContext& context, const TagArguments& arguments)
{
    const CString value = BarcodeTagData(context, arguments);
    if (value.IsEmpty())
        return 1;
    const int type = StringToInt(arguments[2]);
    const int x = StringToInt(arguments[3]);
    const double y = StringToDouble(arguments[4]);
    const float width = static_cast<float>(StringToDouble(arguments[5]));
    const float height = static_cast<float>(StringToDouble(arguments[6]));
    const bool fit = IsSet(arguments[7]);
    const int moduleWidth = StringToInt(arguments[8]);
    const double ratio = StringToDouble(arguments[9]);
    const int level = StringToInt(arguments[12]);
    if (!EnsureEscPosPageRoom(context, static_cast<float>(y), height))
        return 0;
    PlaceVertically(context, y, height);
    if (IsSet(arguments[13])) {
        // GS k counts its data, so no value can run on into the commands after it.
        const CString command =
            BuildEscPosBarcode(context, value, type, static_cast<double>(x) + context.pageArg3,
                               TruncateToInt(height), moduleWidth);
        if (!command.IsEmpty()) {
            context.WriteText(command);
            return 1;
        }
    }
    const CString path = NextTempPictureFile(context);
    const float dots = context.dotsPerMm;
    const CString error = RenderBarcodeImage(context, path, value, type, TruncateToInt(width * dots),
                                             TruncateToInt(height * dots), fit, moduleWidth, ratio,
                                             BarcodeTagRotation(arguments), level, kPageImageBmp);
    if (!error.IsEmpty()) {
        context.AddError(kBarcodeImageCode, PrintMessage(context, kMessageBarcodeImage) + u"\r\n" + error);
        return 0;
    }
    return WriteBands(context, path, (static_cast<double>(x) + context.pageArg3) * dots);
}
