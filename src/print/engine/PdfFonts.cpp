// Fonts and text placement of the PDF output: the standard faces by the words of the
// font name, TrueType files of the device embedded once per document, widths measured
// on the very bytes the page receives, fitting and line taking by those widths, and the
// text drawn at a point or into a rectangle. The library takes at most 65,535 bytes of
// text in one call: longer texts are measured and drawn in pieces.
#include "print/engine/PdfOutput.h"

#include "foundation/SystemHelpers.h"
#include "platform/CodePage.h"
#include "platform/DevicePath.h"
#include "platform/HostFiles.h"
#include "print/engine/TextFitting.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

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
    HPDF_Font font = Pdf()->HPDF_GetFont(pdf.document, name.c_str(), encodingBytes.c_str());
    if (font == nullptr) {
        Pdf()->HPDF_ResetError(pdf.document);
        pdf.encoding = u"WinAnsiEncoding";
        font = Pdf()->HPDF_GetFont(pdf.document, kDefaultFace.data(), "WinAnsiEncoding");
    }
    return font;
}

// The longest text the library measures or draws in one call.
constexpr size_t kMaxTextBytes = HPDF_LIMIT_MAX_STRING_LEN;

bool IsUtf8(const PdfOutput& pdf)
{
    return pdf.encoding == u"UTF-8";
}

// The bytes as the library reads them: up to the first NUL.
std::string DrawnBytes(const PdfOutput& pdf, const CString& text)
{
    std::string bytes = PdfTextBytes(pdf, text);
    bytes.resize(std::min(bytes.size(), bytes.find('\0')));
    return bytes;
}

// The bytes in pieces the library takes, a UTF-8 character never split between two; with
// `atBlanks`, a piece that is not the last ends after its last blank or line break when
// it has one in its second half, so that the word it cuts goes whole to the next.
std::vector<std::string> TextPieces(const PdfOutput& pdf, const std::string& bytes, bool atBlanks = false)
{
    std::vector<std::string> pieces;
    size_t at = 0;
    while (at < bytes.size()) {
        size_t end = std::min(bytes.size(), at + kMaxTextBytes);
        if (IsUtf8(pdf))
            while (end > at + 1 && end < bytes.size() && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
                --end;
        if (atBlanks && end < bytes.size()) {
            const size_t blank = bytes.find_last_of(" \n", end - 1);
            if (blank != std::string::npos && blank >= at + (end - at) / 2)
                end = blank + 1;
        }
        pieces.push_back(bytes.substr(at, end - at));
        at = end;
    }
    return pieces;
}

// Page points as template units. A scale of 0 (PR without a value, or PR 0) makes every
// text that has a width wider than any field.
double PointsToUnits(const PrintContext& context, double points)
{
    if (points == 0.0)
        return 0.0;
    if (!(std::abs(context.unitScale) > 0.0))
        return std::numeric_limits<double>::infinity();
    return static_cast<float>(points / context.unitScale);
}

// The bytes of the character at a unit of the text for the page: a surrogate pair's at
// its first unit, none at its second.
std::string CharacterBytes(const PdfOutput& pdf, const CString& text, int at)
{
    const char16_t unit = text.GetAt(at);
    if (!IsUtf8(pdf))
        return platform::StringToAnsi(CString(unit));
    const auto high = [](char16_t u) { return u >= 0xD800 && u <= 0xDBFF; };
    const auto low = [](char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; };
    if (high(unit) && at + 1 < text.GetLength() && low(text.GetAt(at + 1)))
        return CString(text.View().substr(static_cast<size_t>(at), 2)).ToUtf8();
    if (low(unit) && at > 0 && high(text.GetAt(at - 1)))
        return std::string();
    return CString(unit).ToUtf8();
}

// Where the cut of a text too wide falls by the font's character widths, summed in one
// pass as the library sums them for a whole text: the longest start within the width
// (-1 without a font on the page). The caller still measures the start it names.
int EstimatedCut(const PrintContext& context, const PdfOutput& pdf, const CString& text, double width)
{
    HPDF_Font font = Pdf()->HPDF_Page_GetCurrentFont(pdf.currentPage);
    const HPDF_REAL size = Pdf()->HPDF_Page_GetCurrentFontSize(pdf.currentPage);
    if (font == nullptr) {
        ClearRefusedPdfCall(pdf);
        return -1;
    }
    std::vector<uint64_t> sums(static_cast<size_t>(text.GetLength()) + 1, 0);
    for (int at = 0; at < text.GetLength(); ++at) {
        const std::string bytes = CharacterBytes(pdf, text, at);
        HPDF_UINT units = 0;
        if (!bytes.empty() && bytes[0] != '\0')
            units = Pdf()->HPDF_Font_TextWidth(font, reinterpret_cast<const HPDF_BYTE*>(bytes.data()),
                                               static_cast<HPDF_UINT>(bytes.size()))
                        .width;
        sums[static_cast<size_t>(at) + 1] = sums[static_cast<size_t>(at)] + units;
    }
    ClearRefusedPdfCall(pdf);
    const auto widthOf = [&](int length) {
        const HPDF_REAL points = static_cast<HPDF_REAL>(sums[static_cast<size_t>(length)]) * size / 1000;
        return PointsToUnits(context, points);
    };
    int keep = text.GetLength();
    while (keep > 0 && widthOf(keep) > width)
        --keep;
    return keep;
}

// The file name inside the folder, or the empty text when the name would leave it
// ("..", a drive or a separator of its own).
// differs: pdf-font-names-in-folders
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
// differs: print-padding-bounded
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
    // The library reads the font by its name: only a file (a pipe would hold the print for
    // ever, a device never end).
    // differs: readers-open-files
    if (platform::IsSpecialFile(host))
        return std::string();
    const char* name = Pdf()->HPDF_LoadTTFontFromFile(pdf.document, host.c_str(), HPDF_TRUE);
    if (name == nullptr) {
        Pdf()->HPDF_ResetError(pdf.document);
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
        Pdf()->HPDF_ResetError(pdf.document);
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
        Pdf()->HPDF_Page_SetFontAndSize(pdf.currentPage, pdf.font, PdfFontSize(context.fontSize));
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
    double points = 0.0;
    if (bytes.size() <= kMaxTextBytes) {
        points = Pdf()->HPDF_Page_TextWidth(pdf.currentPage, bytes.c_str());
    } else {
        for (const std::string& piece : TextPieces(pdf, DrawnBytes(pdf, text)))
            points += Pdf()->HPDF_Page_TextWidth(pdf.currentPage, piece.c_str());
    }
    ClearRefusedPdfCall(pdf);
    return PointsToUnits(context, points);
}

CString CutPdfText(const PrintContext& context, const PdfOutput& pdf, CString text, double width)
{
    if (!(width > 0.0))
        width = 0.0;
    if (text.IsEmpty() || !(MeasurePdfTextWidth(context, pdf, text) > width))
        return text;
    // The longest start that fits: widths only grow character by character. The summed
    // character widths name it in one pass; when that start measures as fitting and one
    // character more does not, it is the cut. Otherwise a search finds what taking off one
    // character at a time would, without measuring a long text once per character.
    const int estimate = EstimatedCut(context, pdf, text, width);
    if (estimate >= 0 && estimate < text.GetLength() &&
        !(MeasurePdfTextWidth(context, pdf, text.Left(estimate)) > width) &&
        (estimate + 1 == text.GetLength() || MeasurePdfTextWidth(context, pdf, text.Left(estimate + 1)) > width))
        return text.Left(estimate);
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

CString TakePdfLine(const PrintContext& context, const PdfOutput& pdf, TextRest& text, double width)
{
    return TakeWordLine(
        text, width, [&](const CString& part) { return MeasurePdfTextWidth(context, pdf, part); },
        [&](const CString& part) { return CutPdfText(context, pdf, part, width); });
}

void PdfTextOut(const PrintContext& context, PdfOutput& pdf, double x, double y, const CString& text)
{
    if (pdf.currentPage == nullptr || text.IsEmpty())
        return;
    Pdf()->HPDF_Page_BeginText(pdf.currentPage);
    // A long text in pieces, each going on where the one before ended.
    bool first = true;
    for (const std::string& piece : TextPieces(pdf, DrawnBytes(pdf, text))) {
        const HPDF_STATUS status =
            first ? Pdf()->HPDF_Page_TextOut(pdf.currentPage, static_cast<HPDF_REAL>(x),
                                             static_cast<HPDF_REAL>(y + 0.15 * static_cast<double>(context.fontSize)),
                                             piece.c_str())
                  : Pdf()->HPDF_Page_ShowText(pdf.currentPage, piece.c_str());
        first = false;
        if (status != HPDF_OK || Pdf()->HPDF_GetError(pdf.document) != HPDF_OK)
            break;
    }
    ClearRefusedPdfCall(pdf);
    Pdf()->HPDF_Page_EndText(pdf.currentPage);
}

void PdfTextRect(const PrintContext& context, PdfOutput& pdf, double left, double top, double right, double bottom,
                 const CString& alignment, const CString& text)
{
    if (pdf.currentPage == nullptr || text.IsEmpty())
        return;
    HPDF_TextAlignment align = HPDF_TALIGN_LEFT;
    // Exactly "R" or "C": a lower-case letter is left, unlike the label printers' fields.
    if (alignment == u"R")
        align = HPDF_TALIGN_RIGHT;
    else if (alignment == u"C")
        align = HPDF_TALIGN_CENTER;
    const double raise = 0.15 * static_cast<double>(context.fontSize);
    // A long text in pieces, each cut after a blank where it can be: the first piece
    // starts at the top of the rectangle, each further one on the line below the last
    // line of the piece before, as long as the rectangle has room for it.
    const std::vector<std::string> pieces = TextPieces(pdf, DrawnBytes(pdf, text), true);
    if (pieces.empty())
        return;
    HPDF_Page page = pdf.currentPage;
    const auto rectBottom = static_cast<HPDF_REAL>(bottom + raise);
    auto pieceTop = static_cast<HPDF_REAL>(top + raise);
    Pdf()->HPDF_Page_BeginText(page);
    for (size_t index = 0; index < pieces.size(); ++index) {
        const HPDF_STATUS status =
            Pdf()->HPDF_Page_TextRect(page, static_cast<HPDF_REAL>(left), pieceTop, static_cast<HPDF_REAL>(right),
                                      rectBottom, pieces[index].c_str(), align, nullptr);
        // HPDF_PAGE_INSUFFICIENT_SPACE: the rectangle is full, the rest has no room.
        if (status != HPDF_OK || Pdf()->HPDF_GetError(pdf.document) != HPDF_OK)
            break;
        // The library writes a piece's first line at its top less the font's ascent,
        // and each further line one leading lower, while the line stays above the
        // bottom less the font's descent.
        const HPDF_Font font = Pdf()->HPDF_Page_GetCurrentFont(page);
        if (font == nullptr)
            break;
        const HPDF_Box box = Pdf()->HPDF_Font_GetBBox(font);
        const HPDF_REAL size = Pdf()->HPDF_Page_GetCurrentFontSize(page);
        const HPDF_REAL leading = Pdf()->HPDF_Page_GetTextLeading(page);
        const HPDF_REAL lastLine = Pdf()->HPDF_Page_GetCurrentTextPos(page).y;
        if (lastLine - leading < rectBottom - box.bottom / 1000 * size)
            break;
        pieceTop = lastLine - leading + box.top / 1000 * size;
    }
    ClearRefusedPdfCall(pdf);
    Pdf()->HPDF_Page_EndText(page);
}
