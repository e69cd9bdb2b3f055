// The picture and barcode tags of the ZPL/CPCL interpreter: IM (a picture stored in the
// printer, or an image file made 1-bit and scaled), IB (a barcode the printer draws, or one
// rendered to a temporary BMP) and BC (a CPCL barcode line), with the bitmap graphic that
// sends a 1-bit BMP as a ZPL ^GFB field or a CPCL CG command.
#include "print/languages/LabelImages.h"

#include "foundation/Conversions.h"
#include "foundation/Files.h"
#include "foundation/NumberFormat.h"
#include "foundation/SystemHelpers.h"
#include "platform/FileSystem.h"
#include "platform/imaging/Image.h"
#include "print/engine/CommonTags.h"
#include "print/engine/FieldFormat.h"
#include "print/engine/PageImages.h"
#include "print/engine/PrintMessages.h"
#include "print/languages/BitmapFile.h"
#include "print/languages/LabelFields.h"

#include <vector>

namespace {

using platform::imaging::Image;

constexpr int kImageOpenCode = 605;
constexpr int kBarcodeCode = 687;

// Only the code for a file that cannot be opened depends on the tag (605 for IM, 687 for IB); the
// codes of the later failures are shared.
BitmapFileCodes GraphicCodes(int openCode)
{
    return {openCode, 135, 136, 137, 138, 139, 140, 141, 142, 143, 144, 143, 144};
}

// Every printer type other than -4 takes the CPCL branch, -5 included.
bool IsZpl(const PrintContext& context)
{
    return LabelPrinterType(context) == kTypeZpl;
}

CString LineEnd(const PrintContext& context)
{
    return context.commandEndCr + context.commandEndLf;
}

// Only these two texts switch a flag on; an empty argument or any other text leaves it off.
bool IsSet(const CString& flag)
{
    return flag == u"1" || flag == u"Y";
}

// The vertical placement rule: y >= 0 from the top of the label (inside a loop row),
// -1 on the current line, any other negative value on the next line.
float PlaceVertically(PrintContext& context, double y, float height)
{
    // With cursorY 10, lastElementHeight 4 and loopOffsetY 20, y = 5 gives 25 and y = -1 gives 10,
    // both leaving the cursor alone, while y = -2 moves the cursor to 14 and returns 14.
    float top = 0.0f;
    if (y >= 0.0)
        top = static_cast<float>(context.loopOffsetY + y);
    else if (y == -1.0)
        top = context.cursorY;
    else {
        context.cursorY += context.lastElementHeight;
        top = context.cursorY;
    }
    // Kept for the next element: its height is added to the cursor only when a later y asks for
    // the next line.
    context.lastElementHeight = height;
    return top;
}

// Sends a 1-bit BMP as a bitmap graphic at x, y (millimetre texts); the height of the
// picture in pixels comes back. 0 after an error (openCode when the file cannot be read).
int WriteBitmapGraphic(PrintContext& context, const CString& path, const CString& x, const CString& y, int openCode,
                       int& pixelHeight)
{
    BitmapFile file;
    if (file.Open(context, path, GraphicCodes(openCode)) == 0)
        return 0;
    const int rowBytes = file.rowBytes;
    const int height = file.height;
    // The byte count of the whole picture: 100 rows of 13 bytes give 1300, sent as
    // "^GFB,1300,1300,13,". The printer reads that many raw bytes as picture data, so count and
    // rows must agree.
    const CString total = Number(static_cast<double>(height) * rowBytes, 0);
    if (IsZpl(context))
        context.WriteText(u"^FO" + ScaleNumberText(context, x) + u"," + ScaleNumberText(context, y) + u"^GFB," + total +
                          u"," + total + u"," + Number(rowBytes, 0) + u",");
    else
        context.WriteText(u"CG " + Number(rowBytes, 0) + u" " + IntToString(height) + u" " +
                          ScaleNumberText(context, x) + u" " + ScaleNumberText(context, y) + u" ");
    // The raw rows follow the header's last comma or blank directly; the line end that CPCL needs
    // after them is left to the callers.
    file.AppendRowsTopFirst(context);
    file.Close();
    pixelHeight = height;
    return 1;
}

// The picture itself is in the printer, so its height for the room check and the placement can
// only come from the fourth argument.
int StoredGraphic(PrintContext& context, const TagArguments& arguments, const CString& body)
{
    const double y = StringToDouble(arguments[1]);
    const int h = StringToInt(arguments[3]);
    // The break has to come before the placement, since it can open a new label and the position
    // must be worked out on the label that receives the picture.
    if (!BreakZebraLabelIfNeeded(context, static_cast<float>(y), static_cast<float>(h)))
        return 0;
    const float top = PlaceVertically(context, y, static_cast<float>(h));
    // Skips the eight characters of "[LOADED]": "[LOADED]LOGO.PCX" leaves "LOGO.PCX".
    const CString name = body.Mid(8);
    const CString x = ScaleNumberText(context, arguments[0]);
    const CString topText = ScaleNumberText(context, Number(top, 3));
    if (IsZpl(context)) {
        context.WriteText(u"^FO" + x + u"," + topText + u"^XG" + name + u",1,1");
        return 1;
    }
    context.WriteText(u"PCX " + x + u" " + topText + u" !<" + name + LineEnd(context));
    return 1;
}

}  // namespace

// "1B40" gives the bytes 1B 40. An odd digit at the end makes a byte of its own, so "1B4" gives 1B
// 04; a pair stops at its first invalid digit, so "1G" gives 01 and "G1" gives 00.
void WriteHexBytes(PrintContext& context, const CString& hexText)
{
    std::vector<unsigned char> bytes;
    bytes.reserve(static_cast<size_t>(hexText.GetLength() / 2));
    for (int i = 0; i + 1 < hexText.GetLength() + 1; i += 2) {
        const CString pair = hexText.Mid(i, 2);
        if (pair.IsEmpty())
            break;
        unsigned value = 0;
        for (int k = 0; k < pair.GetLength(); ++k) {
            const char16_t c = pair[k];
            int digit = -1;
            if (c >= u'0' && c <= u'9')
                digit = c - u'0';
            else if (c >= u'a' && c <= u'f')
                digit = c - u'a' + 10;
            else if (c >= u'A' && c <= u'F')
                digit = c - u'A' + 10;
            if (digit < 0)
                break;  // an invalid digit ends the number
            value = value * 16 + static_cast<unsigned>(digit);
        }
        bytes.push_back(static_cast<unsigned char>(value & 0xFF));
    }
    context.WriteBytes(bytes.data(), static_cast<int>(bytes.size()));
}

// Stored pictures branch off first because they need no file. The others are loaded as 1-bit,
// placed, saved to a temporary BMP and sent from there.
int ExecuteImageTag(PrintContext& context, const TagArguments& arguments, const CString& body)
{
    if (body.Left(8).CompareNoCase(CString(u"[LOADED]")) == 0)
        return StoredGraphic(context, arguments, body);
    CString path;
    Image image;
    int w = 0;
    int h = 0;
    // Without a picture to print the tag is passed over and the template goes on, as 1 is
    // returned.
    if (!LoadOneBitPicture(context, arguments, body, path, image, w, h))
        return 1;
    const double y = StringToDouble(arguments[1]);
    const float dpmm = context.dotsPerMm;
    if (!BreakZebraLabelIfNeeded(context, static_cast<float>(y), static_cast<float>(h)))
        return 0;
    const float top = PlaceVertically(context, y, static_cast<float>(h));
    // The picture goes out from its temporary file: one that could not be written is the
    // temporary file that cannot be opened, never the picture file read as a BMP.
    if (w != 0 && h != 0 && image.IsValid()) {
        path = NextTempPictureFile(context);
        image.Save(path, platform::imaging::kFormatBmp);
    }
    int pixelHeight = 0;
    if (WriteBitmapGraphic(context, path, arguments[0], Number(top, 3), kImageOpenCode, pixelHeight) == 0)
        return 0;
    // Moves the cursor below a picture placed relative to it, by its real height: 160 rows at 8
    // dots per mm add 20 mm. A picture at a fixed y leaves the cursor where it was.
    if (y < 0)
        context.cursorY += static_cast<float>(pixelHeight) / dpmm;
    if (!IsZpl(context))
        context.WriteText(LineEnd(context));
    return 1;
}

// Tries the printer's own barcode command when the last flag asks for it, and otherwise, or when
// the language has none for the type, draws the barcode into a BMP and sends it as a graphic.
// Empty data prints nothing and is no error.
int ExecuteBarcodeImageTag(PrintContext& context, const TagArguments& arguments)
{
    CString data = BarcodeTagData(context, arguments);
    if (data.IsEmpty())
        return 1;
    const int type = StringToInt(arguments[2]);
    const int x = StringToInt(arguments[3]);
    const double y = StringToDouble(arguments[4]);
    const float width = ToFloat(arguments[5]);
    const float height = ToFloat(arguments[6]);
    const bool fit = IsSet(arguments[7]);
    const int moduleWidth = StringToInt(arguments[8]);
    const float ratio = ToFloat(arguments[9]);
    const int rotation = StringToInt(arguments[10]);
    const bool checkDigit = IsSet(arguments[11]);
    const int level = StringToInt(arguments[12]);
    if (!BreakZebraLabelIfNeeded(context, static_cast<float>(y), height))
        return 0;
    const float top = PlaceVertically(context, y, height);
    if (IsSet(arguments[13])) {
        // The command takes whole millimetres: a top of 12.7 goes in as 12. The data is passed by
        // reference and may come back rewritten, so the rendering below works on whatever text
        // this call left.
        const CString command =
            BuildBarcodeCommand(context, data, type, x, TruncateToInt(top), TruncateToInt(width),
                                TruncateToInt(height), fit, moduleWidth, ratio, rotation, checkDigit, level);
        if (!command.IsEmpty()) {
            context.WriteText(command);
            return 1;
        }
    }
    const CString path = NextTempPictureFile(context);
    const float dpmm = context.dotsPerMm;
    // The image is sized in pixels, so here the millimetres are multiplied by the resolution
    // before the cut: 30.5 mm at 8 dots per mm is 244 pixels.
    const CString error = RenderBarcodeImage(context, path, data, type, TruncateToInt(dpmm * width),
                                             TruncateToInt(dpmm * height), fit, moduleWidth, ratio,
                                             BarcodeTagRotation(arguments), level, kPageImageBmp);
    if (!error.IsEmpty()) {
        context.AddError(kBarcodeCode, PrintMessage(context, 23) + u"\r\n" + error);
        return 0;
    }
    int pixelHeight = 0;
    if (WriteBitmapGraphic(context, path, IntToString(x), IntToString(TruncateToInt(top)), kBarcodeCode,
                           pixelHeight) == 0)
        return 0;
    // Reached only by the rendered picture; a barcode drawn by the printer has returned above, and
    // its height counts through lastElementHeight when a later element asks for the next line.
    if (StringToInt(arguments[4]) < 0)
        context.cursorY += static_cast<float>(pixelHeight) / dpmm;
    if (!IsZpl(context))
        context.WriteText(LineEnd(context));
    return 1;
}

// Works on cursorY directly instead of through PlaceVertically, so even a fixed y moves the
// cursor, and a later element at -1 lands on this row. For the next line it adds argument 7 plus
// 1: from 10 with a value of 8 it goes to 19.
int ExecuteCpclBarcodeTag(PrintContext& context, const TagArguments& arguments)
{
    const CString data = FormatFieldValue(context, arguments[0], arguments[1], u"N", u"-1");
    const float y = ToFloat(arguments[4]);
    if (y >= 0.0f)
        context.cursorY = context.loopOffsetY + y;
    else if (y != -1.0f)
        context.cursorY += ToFloat(arguments[7]) + 1.0f;
    const bool text = arguments[8] == u"Y";
    const CString end = u"\r\n";
    // BT stays in force for the barcodes that follow, so it is set just before this one and
    // switched off right after it.
    if (text)
        context.WriteText(u"BT " + context.fontName + u" " + Number(context.fontSize, 0) + u" 1" + end);
    // The command ends at its line end, so control characters in the data become blanks; a line
    // break in a value would otherwise cut the barcode short and have its remainder read as a
    // command.
    context.WriteText(u"B " + arguments[2] + u" " + arguments[5] + u" " + arguments[6] + u" " + arguments[7] + u" " +
                      ScaleNumberText(context, arguments[3]) + u" " +
                      ScaleNumberText(context, Number(context.cursorY, 2)) + u" " +
                      CpclLineText(LabelText::Data(data)) + end);
    if (text)
        context.WriteText(u"BT OFF" + end);
    return 1;
}
