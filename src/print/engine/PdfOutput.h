// The PDF output of a report: the document built with libHaru, its pages, the page-break
// test with the header, footer, slot-block and loop passes that the PDF interpreter
// replays, and the fonts and text placement of the document (standard faces or TrueType
// files of the device, measured and drawn on the bytes the page receives).
#pragma once

#include "platform/Threads.h"
#include "print/engine/PrintContext.h"
#include "print/engine/TextFitting.h"

#include "print/engine/PdfLibrary.h"

#include <string>
#include <utility>
#include <vector>

// The document of one PDF run and the state that lives as long as it.
struct PdfOutput {
    HPDF_Doc document = nullptr;
    // Pages are only ever appended; the current page is the last one.
    std::vector<HPDF_Page> pages;
    HPDF_Page currentPage = nullptr;
    HPDF_Font font = nullptr;
    CString encoding = u"WinAnsiEncoding";
    // The font cache of the document: the name or TrueType path whose font is in `font`,
    // and every TrueType file loaded with the name the library gave it.
    CString loadedFont;
    std::vector<std::pair<CString, std::string>> trueTypeFonts;
    // A number of this run, part of its converted pictures' names, so that two runs in the
    // same folder never draw each other's picture.
    int runNumber = 0;

    PdfOutput() = default;
    ~PdfOutput() { const platform::RunEndNoUnwinding noUnwinding; Free(); }
    PdfOutput(const PdfOutput&) = delete;
    PdfOutput& operator=(const PdfOutput&) = delete;
    void Free();
};

// ---- The driver ---------------------------------------------------------------------------
// Prints the template to a PDF file named by *outputName ("UNDEFINED" without one; its
// markers replaced and the final name written back). Copies repeat the run, each saved
// under the same name. 1 produced (or counted); 0 after an error was recorded.
int PrintToPdf(PrintContext& context, const CString& templatePath, CString* outputName);
// Appends a page of the page size with the current font and colour; 0 when refused.
int AddPdfPage(PrintContext& context, PdfOutput& pdf);
// Whether an item at y (-1: beside the last element, -2: below it) of the height fits
// the page; when not, the footer, a new page, the header and the blocks of the running
// loops, the font and colour carried over, and the loop flag kept in
// loopBreakWithoutHeader. 1 fits or broken; 0 after an error was recorded.
int CheckPdfPageBreak(PrintContext& context, PdfOutput& pdf, float y, float height, bool loopFlag);
int RunPdfPageHeader(PrintContext& context, PdfOutput& pdf);
int RunPdfPageFooter(PrintContext& context, PdfOutput& pdf);
int RunPdfSlotBlock(PrintContext& context, PdfOutput& pdf, int slot);
// Replays the LP body of a data slot once per row of its result.
int ReplayPdfLoop(PrintContext& context, PdfOutput& pdf, int slot);
// The fill and stroke colour of the current page from a colour red + green*256 + blue*65536.
void SetPdfColour(PdfOutput& pdf, uint32_t colour);
// Values as the library accepts them: a font size above 0 and at most its largest, a
// line width from 0 to its widest. A value outside would put the document into the
// library's error state.
HPDF_REAL PdfFontSize(float size);
HPDF_REAL PdfLineWidth(double width);
// After a call the library refused: its error state is cleared, so that the calls that
// follow (and the saving of the file) still work. The refused call drew nothing.
void ClearRefusedPdfCall(const PdfOutput& pdf);
// The host path of a device path, as the library opens files.
std::string PdfHostPath(const CString& devicePath);

// ---- Fonts and text -------------------------------------------------------------------------
// Replaces fontName by the standard face its words name (Courier, Helvetica, Times,
// Symbol, ZapfDingbats with the bold and italic faces); other names stay as they are.
void MapPdfStandardFont(PrintContext& context);
// Chooses the document font of the context's font (a standard face, or a TrueType file
// of the device's font folders or the template's folder, loaded once per document) and
// puts it with fontSize on the current page.
void ApplyPdfFont(PrintContext& context, PdfOutput& pdf);
// The library's name of the TrueType font at the device path (embedded, loaded once per
// document); empty when the file cannot be loaded.
std::string LoadPdfTrueTypeFont(PdfOutput& pdf, const CString& path);
// The bytes the page receives for the text: UTF-8 with a TrueType font, else the
// system code page.
std::string PdfTextBytes(const PdfOutput& pdf, const CString& text);
// The width of the text in template units, measured on the bytes drawn.
double MeasurePdfTextWidth(const PrintContext& context, const PdfOutput& pdf, const CString& text);
// The text without as many trailing characters as needed to fit the width.
CString CutPdfText(const PrintContext& context, const PdfOutput& pdf, CString text, double width);
// The text cut to fit, then padded with leading spaces (right) or spaces on both sides
// (centre) while it stays below the width.
CString FitPdfTextRight(const PrintContext& context, const PdfOutput& pdf, const CString& text, double width);
CString FitPdfTextCenter(const PrintContext& context, const PdfOutput& pdf, const CString& text, double width);
// The next line of the text that fits the width; the text keeps the rest. A word wider
// than the width is cut to it.
CString TakePdfLine(const PrintContext& context, const PdfOutput& pdf, TextRest& text, double width);
// Draws the text with its baseline at y + 0.15 x fontSize (points).
void PdfTextOut(const PrintContext& context, PdfOutput& pdf, double x, double y, const CString& text);
// Draws the text wrapped into the rectangle (points; top and bottom raised as a line's
// baseline), aligned "R", "C" or left.
void PdfTextRect(const PrintContext& context, PdfOutput& pdf, double left, double top, double right, double bottom,
                 const CString& alignment, const CString& text);
