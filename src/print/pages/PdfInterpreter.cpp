// The PDF interpreter: one template tag per call, read, routed through the conditions
// and common tags, and drawn on the current page of the PDF document: fonts and colour,
// text lines aligned by padding and cut at their field, wrapped fields, lines, boxes,
// circles, pictures (other formats converted to JPEG first) and barcodes, page ends, and
// the page sections and loops. After an automatic page break inside a loop without a page
// header, the next placed element pulls the band up to the top of the new page.
#include "print/pages/PdfPrinting.h"

#include "foundation/Conversions.h"
#include "foundation/DatePatterns.h"
#include "foundation/Files.h"
#include "foundation/NumberFormat.h"
#include "foundation/SystemHelpers.h"
#include "foundation/TimeStamps.h"
#include "foundation/Tokenizer.h"
#include "platform/FileSystem.h"
#include "platform/imaging/Image.h"
#include "print/engine/CommonTags.h"
#include "print/engine/FieldFormat.h"
#include "print/engine/PageBreaks.h"
#include "print/engine/PageImages.h"
#include "print/engine/PrintMessages.h"
#include "print/engine/ReportConditions.h"
#include "print/engine/SectionTags.h"
#include "print/engine/TagNames.h"
#include "print/pages/PagePositions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int kMessageBarcodeImage = 23;
constexpr int kErrorBarcode = 694;

bool Is(const CString& name, std::u16string_view tag)
{
    return IsTagNamed(name, tag);
}

// Exactly "1" or "Y": a lower-case "y" is no.
bool IsYes(const CString& text)
{
    return text == u"1" || text == u"Y";
}

struct Tag : ReportTag {
    PdfOutput& pdf;
    double K() const { return context.unitScale; }
    // PDF x of a template x; PDF y of a distance below the top margin.
    double PdfX(double x) const { return (static_cast<double>(context.pageArg3) + x) * K(); }
    double PdfY(double t) const
    {
        return (static_cast<double>(context.pageHeight) - (static_cast<double>(context.pageArg4) + t)) * K();
    }
    HPDF_Page Page() const { return pdf.currentPage; }
};

// The band pulled up after a loop's page break without a header: the first element placed
// on the new page takes its own top in the band (`amount`: its y, a line's or box's upper
// y, a circle's centre less its radius) off the band, so that it lands at the page's top.
// A negative amount (an element placed beside or below the last one, or above the top
// margin) moves the band down by as much, and the row's later elements with it.
void PullUp(PrintContext& context, double amount)
{
    if (!context.loopBreakWithoutHeader)
        return;
    context.loopOffsetY -= static_cast<float>(amount);
    context.loopBreakWithoutHeader = false;
}

// ---- Text -------------------------------------------------------------------------------

float LineHeight(const PrintContext& context)
{
    if (context.unitScale <= 0.0)
        return 0.0f;
    return static_cast<float>(RoundToDecimals(static_cast<double>(context.fontSize) / context.unitScale * 1.15, 3));
}

CString AlignText(const Tag& tag, const CString& text, const CString& alignment, double width)
{
    if (alignment.CompareNoCase(u"R") == 0)
        return FitPdfTextRight(tag.context, tag.pdf, text, width);
    if (alignment.CompareNoCase(u"C") == 0)
        return FitPdfTextCenter(tag.context, tag.pdf, text, width);
    return CutPdfText(tag.context, tag.pdf, text, width);
}

// One line of text aligned in its field at (x, y).
int PlaceLine(const Tag& tag, const CString& text, const CString& alignment, const CString& xText,
              const CString& yText, const CString& widthText)
{
    PrintContext& context = tag.context;
    const CString aligned = AlignText(tag, text, alignment, StringToDouble(widthText));
    const float y = ToFloat(yText);
    PullUp(context, y);
    const float height = LineHeight(context);
    CheckPdfPageBreak(context, tag.pdf, y, height, false);
    ResolveTextY(context, y);
    const double x = StringToDouble(xText);
    const double baseline = (static_cast<double>(context.pageHeight) -
                             (static_cast<double>(context.cursorY) + static_cast<double>(context.pageArg4)) -
                             static_cast<double>(height)) *
                            tag.K();
    PdfTextOut(context, tag.pdf, tag.PdfX(x), baseline, aligned);
    context.lastElementHeight = height;
    return 1;
}

// A text tag's text, gathered while AP is open, else placed at the four arguments from
// `first` on.
int PlaceText(const Tag& tag, const CString& text, int first)
{
    if (CollectAppendText(tag.context, text))
        return 1;
    return PlaceLine(tag, text, tag.Arg(first), tag.Arg(first + 1), tag.Arg(first + 2), tag.Arg(first + 3));
}

int MultiLineField(const Tag& tag)
{
    PrintContext& context = tag.context;
    const CString value = MappedFieldValue(tag);
    if (CollectAppendText(context, value))
        return 1;
    const double height = StringToDouble(tag.Arg(8));
    const double width = StringToDouble(tag.Arg(6));
    const double x = StringToDouble(tag.Arg(4));
    if (height >= 0.0) {
        // A box that the library wraps the text into.
        const float y = ToFloat(tag.Arg(5));
        PullUp(context, y);
        CheckPdfPageBreak(context, tag.pdf, y, static_cast<float>(height), false);
        ResolveTextY(context, y);
        const double top = static_cast<double>(context.pageHeight) -
                           (static_cast<double>(context.cursorY) + static_cast<double>(context.pageArg4));
        PdfTextRect(context, tag.pdf, tag.PdfX(x), top * tag.K(), tag.PdfX(x + width), (top - height) * tag.K(),
                    tag.Arg(3), value);
        context.lastElementHeight = static_cast<float>(height);
        return 1;
    }
    // Flowing lines, each as much as fits the width, one line height apart.
    TextRest rest(NormalizeLineBreaks(value));
    CString line = TakePdfLine(context, tag.pdf, rest, width);
    CString& y = tag.arguments[5];
    for (bool first = true; !line.IsEmpty() || !rest.IsEmpty(); first = false) {
        if (!first) {
            if (y == u"-1")
                y = u"-2";
            else if (ToFloat(y) >= 0.0f)
                context.loopOffsetY += context.lastElementHeight;
        }
        PlaceLine(tag, line, tag.Arg(3), tag.Arg(4), y, tag.Arg(6));
        line = TakePdfLine(context, tag.pdf, rest, width);
    }
    return 1;
}

// ---- Fonts and colour -------------------------------------------------------------------

int FontTag(const Tag& tag)
{
    PrintContext& context = tag.context;
    if (Is(tag.name, u"BD") || Is(tag.name, u"IT")) {
        const bool bold = Is(tag.name, u"BD");
        if (!tag.Expect(1, bold ? 324 : 325))
            return 0;
        (bold ? context.fontBold : context.fontItalic) = StringToInt(tag.Arg(0)) != 0;
    } else if (Is(tag.name, u"FN")) {
        if (!tag.Expect(1, 328))
            return 0;
        context.fontName = tag.Arg(0);
    } else if (Is(tag.name, u"FS")) {
        if (!tag.Expect(1, 329))
            return 0;
        context.fontSize = ToFloat(tag.Arg(0));
    } else {
        return -1;
    }
    ApplyPdfFont(context, tag.pdf);
    return 1;
}

int ColourTag(const Tag& tag)
{
    PrintContext& context = tag.context;
    if (!tag.Expect(1, 330))
        return 0;
    const CString& text = tag.Arg(0);
    const int red = StringToInt(text.Mid(0, 3));
    const int green = StringToInt(text.Mid(3, 3));
    const int blue = StringToInt(text.Mid(6, 3));
    // Each component cut to its low 8 bits, as the page bitmaps cut it: the library takes
    // nothing outside 0..1.
    // differs: pdf-colour-components-cut
    context.textColor = static_cast<uint32_t>(red & 0xFF) | static_cast<uint32_t>(green & 0xFF) << 8 |
                        static_cast<uint32_t>(blue & 0xFF) << 16;
    SetPdfColour(tag.pdf, context.textColor);
    return 1;
}

// ---- Lines, boxes, circles ----------------------------------------------------------------

int LineTag(const Tag& tag)
{
    PrintContext& context = tag.context;
    const double x1 = StringToDouble(tag.Arg(0));
    const float y1 = ToFloat(tag.Arg(1));
    const double x2 = StringToDouble(tag.Arg(2));
    const float y2 = ToFloat(tag.Arg(3));
    PullUp(context, std::min(y1, y2));
    if (y1 > 0.0f)
        CheckPdfPageBreak(context, tag.pdf, std::min(y1, y2), std::fabs(y2 - y1), false);
    else
        CheckPdfPageBreak(context, tag.pdf, y1, y2, false);
    double t1 = y1;
    double t2 = y2;
    if (y1 >= 0.0f) {
        t1 = ResolveShapeY<double>(context, y1);
        t2 = static_cast<double>(context.loopOffsetY) + y2;
    } else if (y1 <= -1.0f) {
        t1 = ResolveShapeY<double>(context, y1);
        t2 = t1 + y2;
    }
    const CString& widthText = tag.Arg(4);
    const double value = std::fabs(StringToDouble(widthText));
    double lw = value * tag.K();
    HPDF_REAL lineWidth = static_cast<HPDF_REAL>(lw);
    if (value == 0.0) {
        lineWidth = 0.0f;
        lw = 0.002;
    }
    double px1 = tag.PdfX(x1);
    double px2 = tag.PdfX(x2);
    double py1 = tag.PdfY(t1);
    double py2 = tag.PdfY(t2);
    const bool vertical = px1 == px2;
    const bool horizontal = !vertical && py1 == py2;
    if (widthText.Left(1) == u"-") {
        const double c = std::ceil(lw / tag.K());
        if (vertical)
            px1 = px2 = tag.PdfX(c + x1) - lw;
        else if (horizontal)
            py1 = py2 = tag.PdfY(t1 + c) + lw;
    }
    if (vertical) {
        px1 += lw / 2;
        px2 += lw / 2;
    } else if (horizontal) {
        py1 -= lw / 2;
        py2 -= lw / 2;
    }
    if (tag.Page() != nullptr) {
        Pdf()->HPDF_Page_SetLineWidth(tag.Page(), PdfLineWidth(lineWidth));
        Pdf()->HPDF_Page_MoveTo(tag.Page(), static_cast<HPDF_REAL>(px1), static_cast<HPDF_REAL>(py1));
        Pdf()->HPDF_Page_LineTo(tag.Page(), static_cast<HPDF_REAL>(px2), static_cast<HPDF_REAL>(py2));
        Pdf()->HPDF_Page_Stroke(tag.Page());
    }
    context.lastElementHeight = static_cast<float>(t2 - t1);
    return 1;
}

int BoxTag(const Tag& tag)
{
    PrintContext& context = tag.context;
    const double x1 = StringToDouble(tag.Arg(0));
    const double y1 = StringToDouble(tag.Arg(1));
    const double x2 = StringToDouble(tag.Arg(2));
    const double y2 = StringToDouble(tag.Arg(3));
    PullUp(context, std::min(y1, y2));
    CheckPdfPageBreak(context, tag.pdf, static_cast<float>(y1), static_cast<float>(y1 >= 0.0 ? y2 - y1 : y2), false);
    double t1 = y1;
    double t2 = y2;
    if (y1 >= 0.0) {
        t1 = ResolveShapeY(context, y1);
        t2 = static_cast<double>(context.loopOffsetY) + y2;
    } else if (y1 <= -1.0) {
        t1 = ResolveShapeY(context, y1);
        t2 = t1 + y2;
    }
    const double value = StringToDouble(tag.Arg(4));
    if (tag.Page() != nullptr) {
        Pdf()->HPDF_Page_SetLineWidth(tag.Page(), PdfLineWidth(value * tag.K()));
        Pdf()->HPDF_Page_Rectangle(tag.Page(), static_cast<HPDF_REAL>(tag.PdfX(x1)),
                                   static_cast<HPDF_REAL>(tag.PdfY(t2)), static_cast<HPDF_REAL>((x2 - x1) * tag.K()),
                                   static_cast<HPDF_REAL>((t2 - t1) * tag.K()));
        Pdf()->HPDF_Page_Stroke(tag.Page());
    }
    context.lastElementHeight = static_cast<float>(t2 - t1);
    return 1;
}

int CircleTag(const Tag& tag)
{
    PrintContext& context = tag.context;
    const double x = StringToDouble(tag.Arg(0));
    const double y = StringToDouble(tag.Arg(1));
    const double radius = StringToDouble(tag.Arg(2));
    PullUp(context, y - radius);
    CheckPdfPageBreak(context, tag.pdf, static_cast<float>(y), static_cast<float>(radius), false);
    const double t = ResolveShapeY(context, y);
    const double value = StringToDouble(tag.Arg(3));
    if (tag.Page() != nullptr) {
        Pdf()->HPDF_Page_SetLineWidth(tag.Page(), PdfLineWidth(value * tag.K()));
        Pdf()->HPDF_Page_Circle(tag.Page(), static_cast<HPDF_REAL>(tag.PdfX(x)), static_cast<HPDF_REAL>(tag.PdfY(t)),
                                static_cast<HPDF_REAL>(radius * tag.K()));
        Pdf()->HPDF_Page_Stroke(tag.Page());
    }
    context.lastElementHeight = static_cast<float>(TruncateToInt(radius));
    return 1;
}

// ---- Pictures and barcodes --------------------------------------------------------------

// A numbered name of this run in the job's temporary folder (created when missing).
// differs: pdf-pictures-per-run
CString TempPictureName(const Tag& tag, const char16_t* stem)
{
    const CString folder = EnsureTrailingBackslash(tag.context.appFolder) + kPrintTempFolder;
    platform::CreateDirectory(folder);
    const CString name = folder + u"\\" + stem + IntToString(tag.pdf.runNumber) + u"_" +
                         IntToString(tag.context.tempFileNumber) + u".jpg";
    ++tag.context.tempFileNumber;
    return name;
}

// BMP, GIF, PCX and PNG pictures become a JPEG file of this run; other names are JPEG
// already. The path to load.
CString ConvertPicture(const Tag& tag, const CString& path)
{
    namespace imaging = platform::imaging;
    const CString end = path.Right(3);
    uint32_t format = 0;
    if (end.CompareNoCase(u"BMP") == 0)
        format = imaging::kFormatBmp;
    else if (end.CompareNoCase(u"GIF") == 0)
        format = imaging::kFormatGif;
    else if (end.CompareNoCase(u"PCX") == 0)
        format = imaging::kFormatPcx;
    else if (end.CompareNoCase(u"PNG") == 0)
        format = imaging::kFormatPng;
    else
        return path;
    imaging::Image image;
    if (!image.Load(path, format) || !image.IsValid())
        return path;
    if (!image.IsGrayScale())
        image.IncreaseBpp(24);
    if (format == imaging::kFormatPng && image.AlphaIsValid()) {
        image.SetTransColor(imaging::Color{255, 255, 255});
        image.AlphaStrip();
    }
    image.SetJpegQuality(95);
    const CString converted = TempPictureName(tag, u"VUvuriri_TempImage_");
    if (!image.Save(converted, imaging::kFormatJpeg))
        return path;
    return converted;
}

// The document embeds a JPEG file's bytes as they stand, so a picture is taken only when
// it is whole and decodes: a damaged or truncated file (a header claiming a size its data
// cannot hold, a scan cut short) is left out as a file that cannot be loaded, nothing drawn.
// The bytes checked are the bytes embedded.
// differs: pdf-pictures-whole
HPDF_Image LoadJpeg(const Tag& tag, const CString& path)
{
    std::vector<uint8_t> bytes;
    if (!platform::imaging::ReadWholeJpegFile(path, bytes) || bytes.size() > UINT32_MAX)
        return nullptr;
    HPDF_Image image =
        Pdf()->HPDF_LoadJpegImageFromMem(tag.pdf.document, bytes.data(), static_cast<HPDF_UINT>(bytes.size()));
    if (image == nullptr)
        Pdf()->HPDF_ResetError(tag.pdf.document);
    return image;
}

int ImageTag(const Tag& tag)
{
    PrintContext& context = tag.context;
    const double y = StringToDouble(tag.Arg(1));
    PullUp(context, y);
    CString path = TemplateFilePath(context, tag.body);
    CString mode = tag.Arg(4);
    if ((mode == u"2" || mode == u"3") && FileExists(path) == 0)
        return 1;
    path = ConvertPicture(tag, path);
    HPDF_Image image = LoadJpeg(tag, path);
    if (image == nullptr)
        return 1;
    const double ownWidth = Pdf()->HPDF_Image_GetWidth(image);
    const double ownHeight = Pdf()->HPDF_Image_GetHeight(image);
    const double width = StringToDouble(tag.Arg(2));
    const double height = StringToDouble(tag.Arg(3));
    if ((mode == u"1" || mode == u"3") && width == 0.0 && height == 0.0)
        mode = u"0";
    double w = width * tag.K();
    double h = height * tag.K();
    if (mode == u"1" || mode == u"3")
        ScaleToFit(ownWidth, ownHeight, w, h, w, h);
    if (w == 0.0)
        w = ownWidth;
    if (h == 0.0)
        h = ownHeight;
    if (CheckPdfPageBreak(context, tag.pdf, static_cast<float>(y), static_cast<float>(h / tag.K()), false) == 0)
        return 0;
    const double t = ResolvePictureY(context, y);
    const double x = StringToDouble(tag.Arg(0));
    if (tag.Page() != nullptr)
        Pdf()->HPDF_Page_DrawImage(tag.Page(), image, static_cast<HPDF_REAL>(tag.PdfX(x)),
                                   static_cast<HPDF_REAL>(tag.PdfY(t) - h), static_cast<HPDF_REAL>(w),
                                   static_cast<HPDF_REAL>(h));
    context.lastElementHeight = static_cast<float>(h / tag.K());
    return 1;
}

int BarcodeTag(const Tag& tag)
{
    PrintContext& context = tag.context;
    const CString data = BarcodeTagData(context, tag.arguments);
    if (data.IsEmpty())
        return 1;
    const CString file = TempPictureName(tag, u"VUvuriri_TempFile_");
    int moduleWidth = StringToInt(tag.Arg(8));
    if (moduleWidth < 2)
        moduleWidth = 2;
    const int rotation = BarcodeTagRotation(tag.arguments);
    const double y = StringToDouble(tag.Arg(4));
    const double width = StringToDouble(tag.Arg(5));
    const double height = StringToDouble(tag.Arg(6));
    PullUp(context, y);
    CheckPdfPageBreak(context, tag.pdf, static_cast<float>(y), static_cast<float>(height), false);
    const double t = ResolvePictureY(context, y);
    const CString error = RenderBarcodeImage(
        context, file, data, StringToInt(tag.Arg(2)), TruncateToInt(width * tag.K() * 4.0),
        TruncateToInt(height * tag.K() * 4.0), IsYes(tag.Arg(7)), moduleWidth, StringToDouble(tag.Arg(9)), rotation,
        StringToInt(tag.Arg(12)), kPageImageJpeg);
    if (!error.IsEmpty()) {
        context.AddError(kErrorBarcode, PrintMessage(context, kMessageBarcodeImage) + u"\r\n" + error);
        return 0;
    }
    // A picture the library cannot load is left out, as an image's is: the library's error
    // is reset, so the rest of the report is still written.
    HPDF_Image image = LoadJpeg(tag, file);
    if (image == nullptr)
        return 1;
    const double w = Pdf()->HPDF_Image_GetWidth(image);
    const double h = Pdf()->HPDF_Image_GetHeight(image);
    const double x = StringToDouble(tag.Arg(3));
    if (tag.Page() != nullptr)
        Pdf()->HPDF_Page_DrawImage(tag.Page(), image, static_cast<HPDF_REAL>(tag.PdfX(x)),
                                   static_cast<HPDF_REAL>(tag.PdfY(h / tag.K() * 0.25 + t)),
                                   static_cast<HPDF_REAL>(w * 0.25), static_cast<HPDF_REAL>(h * 0.25));
    context.lastElementHeight = static_cast<float>(h / tag.K() * 0.25);
    return 1;
}

// ---- Pages and sections -----------------------------------------------------------------

int NewPageTag(const Tag& tag)
{
    PrintContext& context = tag.context;
    if (!tag.Expect(0, 1004))
        return 0;
    // The header that opens a page never ends it: its page end would open the next
    // page with the same header, without end.
    // differs: page-header-never-breaks
    if (context.pageHeaderReplaying)
        return 1;
    const FontState saved = SaveFont(context);
    if (AddPdfPage(context, tag.pdf) == 0) {
        context.AddError(669, u"ERROR: cannot create pdf page!");
        return 0;
    }
    ++context.pageNumber;
    context.loopOffsetY = 0.0f;
    context.cursorY = 0.0f;
    if (RunPdfPageHeader(context, tag.pdf) == 0)
        return 0;
    bool reselect = false;
    if (context.fontBold != saved.bold || context.fontItalic != saved.italic) {
        context.fontBold = saved.bold;
        context.fontItalic = saved.italic;
        reselect = true;
    }
    context.fontUnderline = saved.underline;
    context.fontInverse = saved.inverse;
    if (context.fontName != saved.name || context.fontSize != saved.size) {
        context.fontName = saved.name;
        context.fontSize = saved.size;
        reselect = true;
    }
    if (reselect)
        ApplyPdfFont(context, tag.pdf);
    if (context.textColor != saved.colour) {
        context.textColor = saved.colour;
        SetPdfColour(tag.pdf, saved.colour);
    }
    return 1;
}

int BreakTag(const Tag& tag)
{
    PrintContext& context = tag.context;
    if (tag.count != 0 && !tag.Expect(1, 363))
        return 0;
    if (CollectAppendText(context, u"\r\n"))
        return 1;
    const float gap = tag.count == 1 ? ToFloat(tag.Arg(0)) : context.lastElementHeight;
    CheckPdfPageBreak(context, tag.pdf, context.cursorY, gap, false);
    context.cursorY += gap;
    context.lastElementHeight = LineHeight(context);
    return 1;
}

// The layout tags; -1 for a name that is none of them.
int LayoutTag(const Tag& tag)
{
    PrintContext& context = tag.context;
    const CString& name = tag.name;
    if (Is(name, u"EP"))
        return NewPageTag(tag);
    const int font = FontTag(tag);
    if (font >= 0)
        return font;
    if (Is(name, u"FC"))
        return ColourTag(tag);
    if (Is(name, u"IM"))
        return tag.Expect(5, 331) ? ImageTag(tag) : 0;
    if (Is(name, u"IB"))
        return tag.Expect(14, 693) ? BarcodeTag(tag) : 0;
    if (Is(name, u"CX"))
        return tag.Expect(5, 333) ? BoxTag(tag) : 0;
    if (Is(name, u"CF"))
        return tag.Expect(4, 335) ? CircleTag(tag) : 0;
    if (Is(name, u"LN"))
        return tag.Expect(5, 337) ? LineTag(tag) : 0;
    if (Is(name, u"CT"))
        return tag.Expect(4, 339) ? PlaceText(tag, ApplyCharacterMap(context, tag.body), 0) : 0;
    if (Is(name, u"CA"))
        return tag.Expect(8, 341) ? PlaceText(tag, MappedFieldValue(tag), 3) : 0;
    if (Is(name, u"CM"))
        return tag.Expect(9, 786) ? MultiLineField(tag) : 0;
    if (Is(name, u"DN")) {
        return ExecuteCopyTextTag(tag, 345, [&](const CString& text) {
            if (CollectAppendText(context, text))
                return 1;
            return PlaceLine(tag, text, tag.Arg(1), tag.Arg(2), tag.Arg(3), tag.Arg(4));
        });
    }
    if (Is(name, u"AP"))
        return OpenAppendTag(tag, 360);
    if (Is(name, u"/AP")) {
        if (!tag.Expect(4, 361))
            return 0;
        context.appendMode = false;
        return PlaceLine(tag, context.appendText, tag.Arg(0), tag.Arg(1), tag.Arg(2), tag.Arg(3));
    }
    if (Is(name, u"BR"))
        return BreakTag(tag);
    if (Is(name, u"DA") || Is(name, u"HA")) {
        const bool date = Is(name, u"DA");
        if (!tag.Expect(4, date ? 365 : 367))
            return 0;
        return PlaceText(tag, DateOrTimeText(context, date), 0);
    }
    if (Is(name, u"PN"))
        return tag.Expect(4, 369) ? PlaceText(tag, IntToString(context.pageNumber), 0) : 0;
    if (Is(name, u"PT"))
        return tag.Expect(4, 882) ? PlaceText(tag, IntToString(context.totalPages), 0) : 0;
    if (Is(name, u"TP"))
        return tag.Expect(0, 372) ? 1 : 0;
    return -1;
}


int SectionTag(const Tag& tag)
{
    return ExecuteSectionTag(tag.context, TagKey(tag.name), tag.name, tag.arguments, tag.count, {722, 373},
                             true, [&](int slot) { return ReplayPdfLoop(tag.context, tag.pdf, slot); });
}

}  // namespace

int InterpretPdfTag(PrintContext& context, PdfOutput& pdf, CString& name, TagArguments& arguments, int& count)
{
    return InterpretReportTag(context, name, arguments, count, [&](const CString& body, bool recording) {
        const Tag tag{{context, name, arguments, count, body}, pdf};
        const int result = ExecuteOwnOrSectionTag(tag, !recording, LayoutTag, SectionTag);
        // One refused drawing call costs that element only, never the document.
        ClearRefusedPdfCall(pdf);
        return result;
    });
}
