// Zebra printers fed pictures instead of label commands: every page image is wrapped in
// the language of the printer type - CPCL with the PCX file (-15), EPL with the file
// stored as a graphic (-17), ZPL with the picture as a ^GFB graphic field read from a
// 1-bit BMP (-16) - and sent as a transmission of its own; copies repeat the whole run.
#include "print/languages/PagePrinters.h"
#include "print/languages/PrinterLanguages.h"

#include "foundation/Files.h"
#include "print/languages/BitmapFile.h"
#include "print/languages/LabelFields.h"
#include "runtime/PrinterProfile.h"

namespace {

constexpr int kCpclType = -15;
constexpr int kZplType = -16;
constexpr double kDotsPerMm = 8.0;
// The name of the graphic an EPL page is stored under, quotes included.
constexpr const char16_t* kEplGraphic = u"\"QRV_TEMP\"";

CString Dots(const PrintContext& context, float millimetres)
{
    return Number(static_cast<double>(millimetres) * context.unitScale, 0);
}

}  // namespace

int WriteZplGraphic(PrintContext& context, CString path)
{
    BitmapFile file;
    if (file.Open(context, path, {819, 135, 136, 137, 138, 139, 140, 141, 142, 143, 144, 143, 144}) == 0)
        return 0;
    const int rowBytes = file.rowBytes;
    const int height = file.height;
    const CString total = Number(static_cast<double>(height) * rowBytes, 0);
    context.WriteText(u"^GFB," + total + u"," + total + u"," + Number(rowBytes, 0) + u",");
    file.AppendRowsTopFirst(context);
    file.Close();
    return 1;
}

int SendZebraBitmapPage(PrintContext& context, const CString& pageFile)
{
    context.outputLength = 0;
    const int type = context.Profile().printerType;
    if (type == kCpclType) {
        context.WriteText(u"! " + Dots(context, context.pageArg3) + u" 200 200 " + Dots(context, context.pageHeight) +
                          u" 1\r\n");
        context.WriteText(u"PCX 0 0\r\n");
        if (AppendPageFile(context, pageFile, -1) == 0)
            return 0;
        context.WriteText(u"PRINT\r\n");
    } else if (type == kZplType) {
        context.WriteText(u"^XA^MNN^MUD^PON^LL" + Dots(context, context.pageHeight));
        if (WriteZplGraphic(context, pageFile) == 0)
            return 0;
        context.WriteText(u"^XZ");
    } else {
        const CString graphic(kEplGraphic);
        const int64_t length = static_cast<int64_t>(GetFileLength64(pageFile));
        context.WriteText(u"\nN\n");
        context.WriteText(u"GK" + graphic + u"\n");
        context.WriteText(u"GK" + graphic + u"\n");
        context.WriteText(u"GM" + graphic + Number(static_cast<double>(length), 0) + u"\n");
        // The stored length must be the length sent.
        if (AppendPageFile(context, pageFile, length) == 0)
            return 0;
        context.WriteText(u"q" + Dots(context, context.pageWidth) + u"\n");
        context.WriteText(u"Q1,0\nR0,0\nGG0,0," + graphic + u"\nP1\n");
        context.WriteText(u"GK" + graphic + u"\n");
        context.WriteText(u"GK" + graphic + u"\n");
    }
    return SendPageBuffer(context);
}

int PrintZebraBitmap(PrintContext& context, CString templatePath)
{
    const bool zpl = context.Profile().printerType == kZplType;
    return PrintPages(context, templatePath,
                      {u"VUvuriri_ZEBRA", zpl ? u"BMP" : u"PCX", kDotsPerMm, SendZebraBitmapPage});
}
