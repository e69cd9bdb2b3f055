// The PDF driver of printer type -7: the template's set-up tags (NI, PR, PP), the body
// handed tag by tag to the PDF interpreter up to EF, the document saved under the name
// with its markers replaced, one complete run per copy; and the page operations the
// interpreter calls: a new page, the page-break test and the header, footer, slot-block
// and loop passes, which replay recorded template text through the interpreter.
#include "print/engine/PdfOutput.h"

#include "foundation/Conversions.h"
#include "platform/CodePage.h"
#include "platform/DevicePath.h"
#include "platform/FileSystem.h"
#include "platform/WholeFile.h"
#include "print/engine/LeadingTags.h"
#include "print/engine/PageBreaks.h"
#include "print/engine/PrintMessages.h"
#include "print/engine/TagReplays.h"
#include "print/engine/TagSubstitution.h"
#include "print/engine/TagNames.h"
#include "print/pages/PagePrinting.h"
#include "print/pages/PdfPrinting.h"
#include "runtime/AppState.h"
#include "runtime/PrinterProfile.h"

#include <algorithm>
#include <atomic>

namespace {

constexpr int kMessageLayoutError = 4;
constexpr const char16_t* kCannotCreatePage = u"ERROR: cannot create pdf page!";
constexpr double kPointsPerMm = 72.0 / 25.4;
// libHaru's compression of text, images and metadata together.
constexpr HPDF_UINT kCompressAll = 15;

std::atomic<int> g_runNumbers{0};

// The one function of libHaru's that writes a file, bound beside its one caller.
#define QCLIENT_HARU_FILE_FUNCTIONS(F) F(HPDF_SaveToFile)
QCLIENT_SYSTEM_LIBRARY(PdfFileLibrary, PdfFiles, "libhpdf-2.3.0.so", QCLIENT_HARU_FILE_FUNCTIONS)


bool Is(const CString& name, std::u16string_view tag)
{
    return IsTagNamed(name, tag);
}

int Fail(PrintContext& context, int code, const CString& message)
{
    context.AddError(code, message);
    return 0;
}

// The first thing a run does: everything a run starts from.
void ResetPdfRun(PrintContext& context, PdfOutput& pdf, bool keepScale)
{
    ResetReportRun(context);
    ResetValueFormats(context, u"HH:MM:SS");
    context.footerPlaced = false;
    context.pageHeaderReplaying = false;
    context.charMapCount = 0;
    context.tempFileNumber = 0;
    context.loopBreakWithoutHeader = false;
    context.lastElementHeight = 0.0f;
    context.fontName = u"Times-Roman";
    context.fontItalic = false;
    context.fontBold = false;
    context.fontUnderline = false;
    context.fontInverse = false;
    pdf.encoding = u"WinAnsiEncoding";
    pdf.loadedFont.Empty();
    pdf.font = nullptr;
    // The files the document already embeds stay known when the run starts again after
    // measuring its page.
    if (!keepScale) {
        pdf.trueTypeFonts.clear();
        context.unitScale = kPointsPerMm;
    }
    context.fontSize = 10.0f;
    context.textColor = 0;
}

// A size the library refuses (below 3 or above 14400 points, as with PR 0) leaves the page
// as the library made it, and the document usable.
void SizePage(const PrintContext& context, const PdfOutput& pdf, HPDF_Page page)
{
    Pdf()->HPDF_Page_SetWidth(page, static_cast<HPDF_REAL>(static_cast<double>(context.pageWidth) * context.unitScale));
    Pdf()->HPDF_Page_SetHeight(page,
                               static_cast<HPDF_REAL>(static_cast<double>(context.pageHeight) * context.unitScale));
    ClearRefusedPdfCall(pdf);
}

// Runs the interpreter over the recording being replayed until it ends.
void ReplayRecording(PrintContext& context, PdfOutput& pdf)
{
    TagArguments arguments;
    CString name;
    int count = 0;
    while (InterpretPdfTag(context, pdf, name, arguments, count) == 1) {
    }
}

// The saved name: the caller's or "UNDEFINED", with the markers replaced.
CString PdfFileName(const PrintContext& context, const CString* outputName)
{
    const CString name = outputName != nullptr && !outputName->IsEmpty() ? *outputName : CString(u"UNDEFINED");
    return ReplaceFileNameMarkers(context, name, context.Profile().printerType);
}

// One run of the template into one document; 1 done, 0 after a recorded error.
int RunPdfOnce(PrintContext& context, const CString& templatePath, CString* outputName)
{
    PdfOutput pdf;
    pdf.runNumber = ++g_runNumbers;
    ResetPdfRun(context, pdf, false);

    if (!OpenReportTemplate(context, templatePath, 681))
        return 0;
    const TemplateCloser closeTemplate(context);

    pdf.document = Pdf() != nullptr ? Pdf()->HPDF_New(nullptr, nullptr) : nullptr;
    if (pdf.document == nullptr)
        return Fail(context, 304, u"ERROR: cannot create pdf object!");
    Pdf()->HPDF_UseUTFEncodings(pdf.document);
    Pdf()->HPDF_SetCompressionMode(pdf.document, kCompressAll);
    // Until PP says otherwise the page is A4 without margins.
    context.pageWidth = 210.0f;
    context.pageHeight = 297.0f;
    context.pageHeightGiven = 297.0f;
    context.pageArg3 = context.pageArg4 = context.pageArg5 = context.pageArg6 = 0.0f;
    if (AddPdfPage(context, pdf) == 0)
        return Fail(context, 305, kCannotCreatePage);
    ApplyPdfFont(context, pdf);

    TagArguments arguments;
    CString name;
    int count = 0;
    if (InterpretPdfTag(context, pdf, name, arguments, count) != 1)
        return Fail(context, 306, PrintMessage(context, kMessageLayoutError));
    if (Is(name, u"NI")) {
        if (!ApplyCopiesTag(context, arguments, count, 307))
            return 0;
        if (InterpretPdfTag(context, pdf, name, arguments, count) != 1)
            return Fail(context, 308, PrintMessage(context, kMessageLayoutError));
    }
    if (Is(name, u"PR")) {
        context.unitScale = StringToDouble(arguments[0]);
        if (InterpretPdfTag(context, pdf, name, arguments, count) != 1)
            return Fail(context, 309, PrintMessage(context, kMessageLayoutError));
    }
    context.ResetMemorySlots();
    if (Is(name, u"PP")) {
        if (count != 6) {
            AddLeadingTagCountError(context, 310, u"PP");
            return 0;
        }
        const float width = static_cast<float>(StringToDouble(arguments[0]));
        const float height = static_cast<float>(StringToDouble(arguments[1]));
        context.pageHeightGiven = height;
        context.pageWidth = width;
        context.pageArg3 = static_cast<float>(StringToDouble(arguments[2]));
        context.pageArg4 = static_cast<float>(StringToDouble(arguments[3]));
        context.pageArg6 = static_cast<float>(StringToDouble(arguments[5]));
        if (height == 0.0f) {
            // The page is as long as its content: a measuring pass of the page interpreter
            // with this scale leaves that length in pageHeight; the body then runs again
            // with the answers of the measuring pass.
            const double scale = context.unitScale;
            std::unique_ptr<TextFileReader> reader = std::move(context.templateReader);
            context.pageHeight = 0.0f;
            RenderToBitmap(context, templatePath, true, true, false, scale, false, CString());
            context.templateReader = std::move(reader);
            const float measured = context.pageHeight;
            context.replayAnswers = true;
            context.promptAnswerCount = 0;
            ResetPdfRun(context, pdf, true);
            context.unitScale = scale;
            context.pageWidth = width;
            context.pageHeight = measured;
            context.pageArg3 = static_cast<float>(StringToDouble(arguments[2]));
            context.pageArg4 = static_cast<float>(StringToDouble(arguments[3]));
            context.pageArg6 = static_cast<float>(StringToDouble(arguments[5]));
            ApplyPdfFont(context, pdf);
        } else {
            context.pageHeight = height;
        }
        SizePage(context, pdf, pdf.currentPage);
        if (InterpretPdfTag(context, pdf, name, arguments, count) != 1)
            return Fail(context, 311, PrintMessage(context, kMessageLayoutError));
    } else {
        SizePage(context, pdf, pdf.currentPage);
    }

    while (!Is(name, u"EF")) {
        if (InterpretPdfTag(context, pdf, name, arguments, count) != 1)
            return AddLayoutEndError(context, 318, 316);
    }
    if (context.countingPass)
        return 1;

    const CString fileName = PdfFileName(context, outputName);
    if (outputName != nullptr && !outputName->IsEmpty())
        *outputName = fileName;
    // Written beside the target and moved into place: a failed save leaves no part of a
    // document under the name, and an earlier copy stays whole until the new one is.
    // differs: whole-files
    platform::WholeFile file;
    const PdfFileLibrary* files = PdfFiles();
    if (files == nullptr || !file.Reserve(fileName) ||
        files->HPDF_SaveToFile(pdf.document, file.StagedHostPath().c_str()) != HPDF_OK || !file.Commit())
        return Fail(context, 319, u"Error creating PDF file!");
    return 1;
}

}  // namespace

const PdfLibrary* Pdf()
{
    return platform::BoundSystemLibrary<PdfLibrary>("libhpdf-2.3.0.so", [](void* handle, PdfLibrary& table) {
        return true QCLIENT_HARU_FUNCTIONS(QCLIENT_SYSTEM_FUNCTION_BIND);
    });
}

void PdfOutput::Free()
{
    if (document != nullptr)
        Pdf()->HPDF_Free(document);
    document = nullptr;
    pages.clear();
    currentPage = nullptr;
    font = nullptr;
}

std::string PdfHostPath(const CString& devicePath)
{
    return platform::ResolvePath(devicePath).string();
}

int PrintToPdf(PrintContext& context, const CString& templatePath, CString* outputName)
{
    // Every copy rebuilds and saves the whole document under the same name, one after the
    // other.
    for (;;) {
        const int result = RunPdfOnce(context, templatePath, outputName);
        if (result == 0 || context.countingPass)
            return result;
        const int before = context.copiesLeft--;
        if (before < 2)
            return 1;
    }
}

void SetPdfColour(PdfOutput& pdf, uint32_t colour)
{
    if (pdf.currentPage == nullptr)
        return;
    constexpr double kComponent = 1.0 / 255.0;
    const auto red = static_cast<HPDF_REAL>((colour & 0xFF) * kComponent);
    const auto green = static_cast<HPDF_REAL>(((colour >> 8) & 0xFF) * kComponent);
    const auto blue = static_cast<HPDF_REAL>(((colour >> 16) & 0xFF) * kComponent);
    Pdf()->HPDF_Page_SetRGBFill(pdf.currentPage, red, green, blue);
    Pdf()->HPDF_Page_SetRGBStroke(pdf.currentPage, red, green, blue);
}

HPDF_REAL PdfFontSize(float size)
{
    // The smallest size drawn in place of a size of 0 or below.
    constexpr float kSmallestFontSize = 1.0f;
    if (!(size >= kSmallestFontSize))
        return kSmallestFontSize;
    return std::min(size, static_cast<float>(HPDF_MAX_FONTSIZE));
}

HPDF_REAL PdfLineWidth(double width)
{
    if (!(width > 0.0))
        return 0.0f;
    return static_cast<HPDF_REAL>(std::min(width, static_cast<double>(HPDF_MAX_LINEWIDTH)));
}

void ClearRefusedPdfCall(const PdfOutput& pdf)
{
    if (pdf.document != nullptr && Pdf()->HPDF_GetError(pdf.document) != HPDF_OK)
        Pdf()->HPDF_ResetError(pdf.document);
}

int AddPdfPage(PrintContext& context, PdfOutput& pdf)
{
    HPDF_Page page = Pdf()->HPDF_AddPage(pdf.document);
    if (page == nullptr) {
        Pdf()->HPDF_ResetError(pdf.document);
        return 0;
    }
    pdf.pages.push_back(page);
    pdf.currentPage = page;
    SizePage(context, pdf, page);
    if (pdf.font != nullptr)
        Pdf()->HPDF_Page_SetFontAndSize(page, pdf.font, PdfFontSize(context.fontSize));
    SetPdfColour(pdf, context.textColor);
    return 1;
}

int CheckPdfPageBreak(PrintContext& context, PdfOutput& pdf, float y, float height, bool loopFlag)
{
    if (ItemFitsPage(context, y, height))
        return 1;

    const FontState saved = SaveFont(context);
    if (!context.footerPlaced && context.footerReplayPos < 0)
        RunPdfPageFooter(context, pdf);
    if (AddPdfPage(context, pdf) == 0)
        return Fail(context, 700, kCannotCreatePage);
    ++context.pageNumber;
    context.loopOffsetY = 0.0f;
    context.cursorY = 0.0f;
    context.loopBreakWithoutHeader = loopFlag;
    if (RunPdfPageHeader(context, pdf) == 0)
        return 0;
    context.fontBold = saved.bold;
    context.fontItalic = saved.italic;
    context.fontUnderline = saved.underline;
    context.fontInverse = saved.inverse;
    if (context.fontName != saved.name || context.fontSize != saved.size) {
        context.fontName = saved.name;
        context.fontSize = saved.size;
        ApplyPdfFont(context, pdf);
    }
    if (context.textColor != saved.colour) {
        context.textColor = saved.colour;
        SetPdfColour(pdf, context.textColor);
    }
    return 1;
}

int RunPdfPageHeader(PrintContext& context, PdfOutput& pdf)
{
    return ReplayPageHeaderAndBlocks(context, [&] { ReplayRecording(context, pdf); });
}

int RunPdfSlotBlock(PrintContext& context, PdfOutput& pdf, int slot)
{
    if (slot < 0 || slot >= context.dataSlotCount)
        return 1;
    return ReplayBlockOnce(context, slot, [&] { ReplayRecording(context, pdf); });
}

int RunPdfPageFooter(PrintContext& context, PdfOutput& pdf)
{
    return ReplayFooterOnce(context, [&] { ReplayRecording(context, pdf); });
}

int ReplayPdfLoop(PrintContext& context, PdfOutput& pdf, int slot)
{
    if (slot < 0 || slot >= context.dataSlotCount)
        return 1;
    context.loopBreakWithoutHeader = false;
    ReplayLoopRows(context, slot, [&] {
        const float advance = context.loopRowAdvance[static_cast<size_t>(slot)];
        if (advance > 0.0f)
            CheckPdfPageBreak(context, pdf, -2.0f, advance, context.pageHeaderText.IsEmpty());
        ReplayRecording(context, pdf);
    });
    context.loopBreakWithoutHeader = false;
    return 1;
}
