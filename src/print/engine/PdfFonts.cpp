// Fonts and text placement of the PDF output: the standard faces by the words of the
// font name, TrueType files of the device embedded once per document, widths measured
// on the very bytes the page receives, fitting and line taking by those widths, and the
// text drawn at a point or into a rectangle.
#include "print/engine/PdfOutput.h"

#include "foundation/SystemHelpers.h"
#include "platform/CodePage.h"
#include "platform/DevicePath.h"
#include "print/engine/TextFitting.h"

#include <array>
#include <string_view>

namespace {

constexpr std::string_view kDefaultFace = "Times-Roman";

struct StandardFamily {
    const char16_t* word;
    std::array<const char16_t*, 4> faces;  // regular, bold, italic, bold and italic
};

const std::array<StandardFamily, 6> kStandardFamilies = {{
    {u"COURIER", {u"Courier", u"Courier-Bold", u"Courier-Oblique", u"Courier-BoldOblique"}},
    {u"HELVETICA", {u"Helvetica", u"Helvetica-Bold", u"Helvetica-Oblique", u"Helvetica-BoldOblique"}},
    {u"TIMES", {u"Times-Roman", u"Times-Bold", u"Times-Italic", u"Times-BoldItalic"}},
    {u"SYMBOL", {u"Symbol", u"Symbol", u"Symbol", u"Symbol"}},
    {u"ZAP", {u"ZapfDingbats", u"ZapfDingbats", u"ZapfDingbats", u"ZapfDingbats"}},
    {u"DINGBATS", {u"ZapfDingbats", u"ZapfDingbats", u"ZapfDingbats", u"ZapfDingbats"}},
}};

bool IsStandardFace(const CString& name)
{
    for (const StandardFamily& family : kStandardFamilies)
        for (const char16_t* face : family.faces)
            if (name == face)
                return true;
    return false;
}

std::string Narrow(const CString& text)
{
    std::string bytes;
    bytes.reserve(static_cast<size_t>(text.GetLength()));
    for (int i = 0; i < text.GetLength(); ++i)
        bytes.push_back(static_cast<char>(text[i] & 0xFF));
    return bytes;
}

HPDF_Font GetFontOrDefault(PdfOutput& pdf, const std::string& name, const CString& encoding)
{
    const std::string encodingBytes = Narrow(encoding);
    HPDF_Font font = HPDF_GetFont(pdf.document, name.c_str(), encodingBytes.c_str());
    if (font == nullptr) {
        HPDF_ResetError(pdf.document);
        pdf.encoding = u"WinAnsiEncoding";
        font = HPDF_GetFont(pdf.document, kDefaultFace.data(), "WinAnsiEncoding");
    }
    return font;
}

// The file name inside the folder, or the empty text when the name would leave it
// ("..", a drive or a separator of its own).
CString FileInFolder(const CString& folder, const CString& name)
{
    if (name.IsEmpty() || name.Find(u'/') >= 0 || name.Find(u'\\') >= 0 || name.Find(u':') >= 0 || name == u"." ||
        name == u"..")
        return CString();
    return folder + u"\\" + name;
}

// The TrueType path of a font name: the device's font folder, the Windows folder, then
// the template's folder, each taken when the one before does not exist.
CString TrueTypePath(const PrintContext& context, const CString& name)
{
    const CString file = name.Find(u'.') >= 0 ? name : name + u".ttf";
    const CString inFonts = FileInFolder(CString(u"\\windows\\fonts"), file);
    if (!inFonts.IsEmpty() && FileExists(inFonts))
        return inFonts;
    const CString inWindows = FileInFolder(CString(u"\\windows"), file);
    if (!inWindows.IsEmpty() && FileExists(inWindows))
        return inWindows;
    // Empty for a name that would leave the folders: it names no file.
    return FileInFolder(context.templateFolder, name);
}

// Cut, then padded in front (or on both sides) to the width less the last blank (or pair).
CString FitPdfTextPadded(const PrintContext& context, const PdfOutput& pdf, const CString& text, double width,
                         bool centre)
{
    if (width < 0.0)
        width = 0.0;
    CString fitted = CutPdfText(context, pdf, text, width);
    if (fitted.IsEmpty() || MeasurePdfTextWidth(context, pdf, fitted) >= width)
        return fitted;
    while (MeasurePdfTextWidth(context, pdf, fitted) < width)
        fitted = centre ? CString(u" ") + fitted + u" " : CString(u" ") + fitted;
    return centre ? fitted.Mid(1, fitted.GetLength() - 2) : fitted.Mid(1);
}

}  // namespace

void MapPdfStandardFont(PrintContext& context)
{
    CString upper = context.fontName;
    upper.MakeUpper();
    for (const StandardFamily& family : kStandardFamilies) {
        if (upper.Find(family.word) < 0)
            continue;
        const size_t face = (context.fontBold ? 1u : 0u) + (context.fontItalic ? 2u : 0u);
        context.fontName = family.faces[face];
        return;
    }
}

std::string LoadPdfTrueTypeFont(PdfOutput& pdf, const CString& path)
{
    for (const auto& [loadedPath, name] : pdf.trueTypeFonts)
        if (loadedPath == path)
            return name;
    const std::string host = PdfHostPath(path);
    const char* name = HPDF_LoadTTFontFromFile(pdf.document, host.c_str(), HPDF_TRUE);
    if (name == nullptr) {
        HPDF_ResetError(pdf.document);
        return std::string();
    }
    pdf.trueTypeFonts.emplace_back(path, std::string(name));
    return name;
}

void ApplyPdfFont(PrintContext& context, PdfOutput& pdf)
{
    // At most twice: an Arial that cannot be loaded starts again as Helvetica.
    for (int attempt = 0; attempt < 2; ++attempt) {
        MapPdfStandardFont(context);
        if (context.fontName.Find(u'\\') < 0 && IsStandardFace(context.fontName)) {
            if (context.fontName != pdf.loadedFont || pdf.font == nullptr) {
                pdf.loadedFont = context.fontName;
                pdf.encoding = u"WinAnsiEncoding";
                pdf.font = GetFontOrDefault(pdf, Narrow(context.fontName), pdf.encoding);
            }
            break;
        }
        const CString path =
            context.fontName.Find(u'\\') >= 0 ? context.fontName : TrueTypePath(context, context.fontName);
        if (!path.IsEmpty())
            context.fontName = path;
        if (context.fontName == pdf.loadedFont && pdf.font != nullptr)
            break;
        pdf.loadedFont = context.fontName;
        const std::string name = path.IsEmpty() ? std::string() : LoadPdfTrueTypeFont(pdf, path);
        if (!name.empty()) {
            pdf.encoding = u"UTF-8";
            pdf.font = GetFontOrDefault(pdf, name, pdf.encoding);
            break;
        }
        HPDF_ResetError(pdf.document);
        pdf.encoding = u"WinAnsiEncoding";
        CString upper = context.fontName;
        upper.MakeUpper();
        if (attempt == 0 && upper.Find(u"ARIAL") >= 0) {
            context.fontName = u"HELVETICA";
            continue;
        }
        pdf.font = GetFontOrDefault(pdf, std::string(kDefaultFace), pdf.encoding);
        break;
    }
    if (pdf.currentPage != nullptr && pdf.font != nullptr)
        HPDF_Page_SetFontAndSize(pdf.currentPage, pdf.font, PdfFontSize(context.fontSize));
}

std::string PdfTextBytes(const PdfOutput& pdf, const CString& text)
{
    return pdf.encoding == u"UTF-8" ? text.ToUtf8() : platform::StringToAnsi(text);
}

double MeasurePdfTextWidth(const PrintContext& context, const PdfOutput& pdf, const CString& text)
{
    if (text.IsEmpty() || pdf.currentPage == nullptr || context.unitScale <= 0.0)
        return 0.0;
    const std::string bytes = PdfTextBytes(pdf, text);
    return static_cast<float>(HPDF_Page_TextWidth(pdf.currentPage, bytes.c_str()) / context.unitScale);
}

CString CutPdfText(const PrintContext& context, const PdfOutput& pdf, CString text, double width)
{
    if (width < 0.0)
        width = 0.0;
    while (!text.IsEmpty() && MeasurePdfTextWidth(context, pdf, text) > width)
        text = text.Left(text.GetLength() - 1);
    return text;
}

CString FitPdfTextRight(const PrintContext& context, const PdfOutput& pdf, const CString& text, double width)
{
    return FitPdfTextPadded(context, pdf, text, width, false);
}

CString FitPdfTextCenter(const PrintContext& context, const PdfOutput& pdf, const CString& text, double width)
{
    return FitPdfTextPadded(context, pdf, text, width, true);
}

CString TakePdfLine(const PrintContext& context, const PdfOutput& pdf, CString& text, double width)
{
    return TakeWordLine(
        text, width, [&](const CString& part) { return MeasurePdfTextWidth(context, pdf, part); },
        [&](const CString& part) { return CutPdfText(context, pdf, part, width); });
}

void PdfTextOut(const PrintContext& context, PdfOutput& pdf, double x, double y, const CString& text)
{
    if (pdf.currentPage == nullptr || text.IsEmpty())
        return;
    const std::string bytes = PdfTextBytes(pdf, text);
    HPDF_Page_BeginText(pdf.currentPage);
    HPDF_Page_TextOut(pdf.currentPage, static_cast<HPDF_REAL>(x),
                      static_cast<HPDF_REAL>(y + 0.15 * static_cast<double>(context.fontSize)), bytes.c_str());
    HPDF_Page_EndText(pdf.currentPage);
}

void PdfTextRect(const PrintContext& context, PdfOutput& pdf, double left, double top, double right, double bottom,
                 const CString& alignment, const CString& text)
{
    if (pdf.currentPage == nullptr || text.IsEmpty())
        return;
    HPDF_TextAlignment align = HPDF_TALIGN_LEFT;
    if (alignment.CompareNoCase(u"R") == 0)
        align = HPDF_TALIGN_RIGHT;
    else if (alignment.CompareNoCase(u"C") == 0)
        align = HPDF_TALIGN_CENTER;
    const double raise = 0.15 * static_cast<double>(context.fontSize);
    const std::string bytes = PdfTextBytes(pdf, text);
    HPDF_Page_BeginText(pdf.currentPage);
    HPDF_Page_TextRect(pdf.currentPage, static_cast<HPDF_REAL>(left), static_cast<HPDF_REAL>(top + raise),
                       static_cast<HPDF_REAL>(right), static_cast<HPDF_REAL>(bottom + raise), bytes.c_str(), align,
                       nullptr);
    HPDF_Page_EndText(pdf.currentPage);
}
