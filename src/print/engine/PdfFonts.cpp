// Fonts and text placement of the PDF output: the standard faces by the words of the
// font name, TrueType files of the device embedded once per document, widths measured
// on the very bytes the page receives, fitting and line taking by those widths, and the
// text drawn at a point or into a rectangle.
#include "print/engine/PdfOutput.h"

#include "foundation/SystemHelpers.h"
#include "platform/CodePage.h"
#include "platform/DevicePath.h"
#include "print/engine/TextFitting.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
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

// Padding stops at this width in template units, as in the page bitmaps, and after this
// many blanks: a mistyped field width (or a scale that makes every blank almost nothing
// wide) would otherwise fill the memory with blanks.
constexpr double kMaxPaddedWidth = 10000.0;
constexpr int kMaxPaddingBlanks = 200000;

CString Blanks(int count)
{
    CString blanks;
    for (int i = 0; i < count; ++i)
        blanks += u' ';
    return blanks;
}

// Cut, then padded in front (or on both sides) until the width is reached, less the last
// blank (or pair). A blank that adds no width ends the padding.
CString FitPdfTextPadded(const PrintContext& context, const PdfOutput& pdf, const CString& text, double width,
                         bool centre)
{
    if (!(width > 0.0))
        width = 0.0;
    CString fitted = CutPdfText(context, pdf, text, width);
    double measured = MeasurePdfTextWidth(context, pdf, fitted);
    if (fitted.IsEmpty() || !(measured < width))
        return fitted;
    const double limit = std::min(width, kMaxPaddedWidth);
    const int perStep = centre ? 2 : 1;
    const auto pad = [&](int steps) {
        const CString blanks = Blanks(steps);
        fitted = centre ? blanks + fitted + blanks : blanks + fitted;
    };
    int added = 0;
    // Widths add up blank by blank: the steps that certainly stay below the limit go in at
    // once, and only the last few are measured one by one.
    const double step = MeasurePdfTextWidth(context, pdf, Blanks(perStep));
    if (step > 0.0 && measured < limit) {
        const double room =
            std::min((limit - measured) / step - 2.0, static_cast<double>(kMaxPaddingBlanks / perStep));
        if (room >= 1.0) {
            added = static_cast<int>(room);
            pad(added);
            measured = MeasurePdfTextWidth(context, pdf, fitted);
        }
    }
    while (measured < limit && added * perStep < kMaxPaddingBlanks) {
        const double before = measured;
        pad(1);
        ++added;
        measured = MeasurePdfTextWidth(context, pdf, fitted);
        if (!(measured > before))
            break;
    }
    // The step that reached the width is taken off again (and any before it that still
    // reach it).
    do {
        if (added == 0)
            break;
        fitted = centre ? fitted.Mid(1, fitted.GetLength() - 2) : fitted.Mid(1);
        --added;
    } while (!(MeasurePdfTextWidth(context, pdf, fitted) < limit));
    return fitted;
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
    if (text.IsEmpty() || pdf.currentPage == nullptr)
        return 0.0;
    const std::string bytes = PdfTextBytes(pdf, text);
    const double points = HPDF_Page_TextWidth(pdf.currentPage, bytes.c_str());
    if (points == 0.0)
        return 0.0;
    // A scale of 0 (PR without a value, or PR 0) makes every text that has a width wider
    // than any field.
    if (!(std::abs(context.unitScale) > 0.0))
        return std::numeric_limits<double>::infinity();
    return static_cast<float>(points / context.unitScale);
}

CString CutPdfText(const PrintContext& context, const PdfOutput& pdf, CString text, double width)
{
    if (!(width > 0.0))
        width = 0.0;
    if (text.IsEmpty() || !(MeasurePdfTextWidth(context, pdf, text) > width))
        return text;
    // The longest start that fits: widths only grow character by character, so the search
    // finds what taking off one character at a time would, without measuring a long text
    // once per character.
    int fits = 0;
    int tooWide = text.GetLength();
    while (tooWide - fits > 1) {
        const int middle = fits + (tooWide - fits) / 2;
        if (MeasurePdfTextWidth(context, pdf, text.Left(middle)) > width)
            tooWide = middle;
        else
            fits = middle;
    }
    return text.Left(fits);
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
