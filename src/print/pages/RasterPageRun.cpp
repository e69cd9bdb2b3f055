// The raster page run: the template's page set-up, the drawing target (a page bitmap in
// a memory device context, or the server's printer through the remote drawing requests),
// the body tag by tag through the page interpreter, the last page saved, and the copies.
// A page whose height follows its content is measured by a run of its own first.
#include "print/pages/PagePrinting.h"

#include "foundation/Conversions.h"
#include "foundation/Files.h"
#include "foundation/SystemHelpers.h"
#include "platform/FileSystem.h"
#include "platform/imaging/Image.h"
#include "print/engine/LeadingTags.h"
#include "print/engine/PageImages.h"
#include "print/engine/PrintMessages.h"
#include "print/engine/RemoteDrawing.h"
#include "print/engine/TagNames.h"
#include "print/engine/TagSubstitution.h"

#include <cmath>

namespace {

constexpr int kMessageLayoutError = 4;
constexpr int kMessageInitPrinter = 16;
constexpr double kInchesPerMillimetre = 0.03937007874;
// Contents height of a page bitmap while the page height follows the content.
constexpr float kContinuousPageStart = 250.0f;
// The most a remote printer may claim: resolutions above this many dots per inch and
// unprintable offsets beyond this many dots are no printer's.
constexpr int kMaxRemoteResolution = 10000;
constexpr int kMaxRemoteOffset = 100000;

// Printer types whose page bitmap is monochrome (one bit per pixel).
bool HasMonochromePage(int type)
{
    switch (type) {
    case -6: case -9: case -15: case -16: case -17: case -20: case -24: case -25: case -27: case -29: case -31:
        return true;
    default:
        return false;
    }
}

// What one run holds and gives back on every way out: the template, the device
// contexts, the page bitmap and the font.
struct RunResources {
    PrintContext& context;
    ui::HDC display = nullptr;
    ui::HDC memory = nullptr;
    ui::HBITMAP page = nullptr;
    ui::HBITMAP previousBitmap = nullptr;

    ~RunResources()
    {
        context.CloseTemplate();
        if (display != nullptr)
            ui::DeleteDC(display);
        if (memory != nullptr) {
            if (previousBitmap != nullptr)
                ui::SelectObject(memory, previousBitmap);
            if (context.previousFont != nullptr)
                ui::SelectObject(memory, context.previousFont);
            ui::DeleteDC(memory);
        }
        if (page != nullptr)
            ui::DeleteObject(page);
        if (context.currentFont != nullptr)
            ui::DeleteObject(context.currentFont);
        context.currentFont = nullptr;
        context.previousFont = nullptr;
    }
};

bool Fail(PrintContext& context, int code, const CString& message)
{
    context.AddError(code, message);
    return false;
}

// The page interpreter in header mode, which executes the set-up tags only.
int InterpretHeaderTag(PrintContext& context, CString& name, TagArguments& arguments, int& count)
{
    return InterpretGdiTag(context, name, arguments, count, PageDrawing{}, true);
}

// The display's resolution in dots per millimetre.
double DisplayDotsPerMm()
{
    const ui::HDC display = ui::CreateDC(u"DISPLAY");
    const int dpi = ui::GetDeviceCaps(display, ui::LOGPIXELSY);
    ui::DeleteDC(display);
    return MillimetresToInches(dpi);
}

void ResetRunState(PrintContext& context)
{
    ResetReportRun(context);
    ResetValueFormats(context, u"HH:MM:SS");
    context.continuousPageLength = kContinuousPageStart;
    context.lastElementHeight = 0.0f;
    context.footerPlaced = false;
    context.tempFileNumber = 0;
    context.pageHeaderReplaying = false;
    context.charMapCount = 0;
    context.fontInverse = false;
    context.fontUnderline = false;
    context.fontItalic = false;
    context.fontBold = false;
    context.fontName = u"Courier New";
    context.fontSize = 16.0f;
    context.lineHeight = 16.0f;
    context.textColor = 0;
    context.pageHasColor = false;
    context.ResetPageBrushAndPen(0);
}

// The printer's page width rules: PCL pages lose the millimetre of the margin its
// printers add; raster line printers take paper of 72 or 104 mm.
void AdjustPageForPrinter(PrintContext& context, bool measuring)
{
    const int type = CurrentPrinterType(context);
    if (type == -23 && !measuring) {
        if (context.pageHeight > 0.0f && context.pageArg4 > 0.0f) {
            context.pageHeight -= 1.0f;
            context.pageArg4 -= 1.0f;
        }
        if (context.pageWidth > 0.0f && context.pageArg3 > 0.0f) {
            context.pageWidth -= 1.0f;
            context.pageArg3 -= 1.0f;
        }
    } else if (type == -27) {
        if (context.pageWidth <= 72.0f) {
            if (context.pageWidth < 72.0f)
                context.pageArg3 += (72.0f - context.pageWidth) * 0.5f;
            context.pageWidth = 72.0f;
        } else {
            if (context.pageWidth < 104.0f)
                context.pageArg3 += (104.0f - context.pageWidth) * 0.5f;
            context.pageWidth = 104.0f;
        }
    }
}

// The server's printer as the drawing target; false with the error recorded.
bool ConnectRemote(PrintContext& context, bool measuring, double dotsPerMm, const CString& documentName)
{
    RemoteDrawing& remote = *context.remoteDrawing;
    CString error;
    if (remote.Connect(measuring ? CString(synclink::kMeasuringPassPrinter) : documentName, error) != 0)
        return Fail(context, 727, error);
    int first = 0;
    int resolution = 0;
    int offsetX = 0;
    int offsetY = 0;
    if (remote.GetDeviceCaps(first, resolution, offsetX, offsetY, error) != 0)
        return Fail(context, 725, error);
    // The server's answer decides the scale of every position: a resolution below one
    // dot per inch or beyond any printer's, or negative offsets, are refused.
    // differs: remote-print-capabilities-checked
    if (resolution < 1 || resolution > kMaxRemoteResolution || offsetX < 0 || offsetY < 0 ||
        offsetX > kMaxRemoteOffset || offsetY > kMaxRemoteOffset)
        return Fail(context, 725,
                    u"Invalid printer capabilities received from the server (resolution " + IntToString(resolution) +
                        u" dpi, offsets " + IntToString(offsetX) + u", " + IntToString(offsetY) + u")!");
    if (dotsPerMm == 0.0)
        context.unitScale = resolution * kInchesPerMillimetre;
    context.remoteOriginX = static_cast<float>(context.pageArg3 * context.unitScale - offsetX);
    context.remoteOriginY = static_cast<float>(context.pageArg4 * context.unitScale - offsetY);
    return true;
}

// The page bitmap in a memory device context; false with the error recorded.
bool CreatePageBitmap(PrintContext& context, RunResources& resources, bool measuring)
{
    resources.display = ui::CreateDC(u"DISPLAY");
    if (resources.display == nullptr)
        return Fail(context, 561, PrintMessage(context, kMessageInitPrinter));
    resources.memory = ui::CreateCompatibleDC(resources.display);
    if (resources.memory == nullptr)
        return Fail(context, 562, PrintMessage(context, kMessageInitPrinter));
    SelectFont(context, resources.memory);
    ui::SetBkColor(resources.memory, ui::RGB(255, 255, 255));
    ui::SetBkMode(resources.memory, ui::TRANSPARENT);

    const float length = context.pageHeight > 0.0f ? context.pageHeight : context.continuousPageLength;
    const double widthDots = (context.pageWidth - context.pageArg3 - context.pageArg5) * context.unitScale;
    const double heightDots = (length - context.pageArg4 - context.pageArg6) * context.unitScale;
    // Template values and measured content may ask for anything: a page beyond what
    // the imaging kit takes is refused before anything is allocated.
    const double maxSide = platform::imaging::kMaxSide;
    if (!(widthDots < maxSide + 1) || !(heightDots < maxSide + 1) ||
        std::max(widthDots, 1.0) * std::max(heightDots, 1.0) > static_cast<double>(platform::imaging::kMaxPixels))
        return Fail(context, 563, PrintMessage(context, kMessageInitPrinter));
    const int width = TruncateToInt(widthDots);
    const int height = TruncateToInt(heightDots);
    resources.page = HasMonochromePage(CurrentPrinterType(context)) && width > 0 && height > 0
                         ? ui::CreateBitmap(width, height, 1, 1, nullptr)
                         : ui::CreateCompatibleBitmap(resources.display, width, height);
    if (resources.page == nullptr)
        return Fail(context, 563, PrintMessage(context, kMessageInitPrinter));
    ui::DeleteDC(resources.display);
    resources.display = nullptr;
    resources.previousBitmap = ui::SelectObject(resources.memory, resources.page);
    if (!measuring && !context.countingPass) {
        const ui::SIZE size = ui::GetBitmapSize(resources.page);
        const ui::RECT all{0, 0, size.cx, size.cy};
        ui::FillRect(resources.memory, &all, static_cast<ui::HBRUSH>(ui::GetStockObject(ui::WHITE_BRUSH)));
    }
    return true;
}

// One run of the template from its first tag to EF.
bool RunPages(PrintContext& context, const CString& templatePath, bool measuring, bool monochrome, double dotsPerMm,
              bool windowsPrinting, const CString& documentName)
{
    const bool remote = context.DrawsRemotely();
    if (context.countingPass)
        windowsPrinting = false;
    context.lastElementHeight = 0.0f;

    if (!OpenReportTemplate(context, templatePath, 555))
        return false;
    RunResources resources{context};

    // The page set-up: NI, PR and PP, each optional, in this order.
    LeadingTagReader tags{context, InterpretHeaderTag, IsTagNamed};
    if (!tags.Next(556) || !tags.TakeCopies(557, 558))
        return false;
    context.unitScale = dotsPerMm != 0.0 ? dotsPerMm : DisplayDotsPerMm();
    if (tags.Is(u"PR")) {
        if (tags.count != 1)
            return AddLeadingTagCountError(context, 599, u"PR");
        context.unitScale = StringToDouble(tags.arguments[0]);
        if (!tags.Next(559))
            return false;
    }
    context.remoteOriginX = 0.0f;
    context.remoteOriginY = 0.0f;
    if (tags.Is(u"PP")) {
        if (!ApplyPageTag(context, tags.arguments, tags.count, 560))
            return false;
    } else {
        context.pageWidth = 210.0f;
        context.pageHeight = 297.0f;
        context.pageArg3 = context.pageArg4 = context.pageArg5 = context.pageArg6 = 1.0f;
    }
    AdjustPageForPrinter(context, measuring);

    if (context.pageHeight == 0.0f) {
        if (context.countingPass) {
            // A page as long as its content is one page.
            context.pageNumber = 1;
            return true;
        }
        if (!measuring) {
            // The measuring run reads the template with a reader of its own and leaves
            // the content's length in pageHeight; its failure leaves 250 mm.
            std::unique_ptr<TextFileReader> reader = std::move(context.templateReader);
            RunPages(context, templatePath, true, monochrome, dotsPerMm, false, documentName);
            context.templateReader = std::move(reader);
            // The drawing run prints what was measured: the query prompts take the
            // answers given in the measuring run, in the same order.
            context.replayAnswers = true;
            context.promptAnswerCount = 0;
        }
    }

    ResetRunState(context);
    if (remote) {
        if (!ConnectRemote(context, measuring, dotsPerMm, documentName))
            return false;
    } else if (windowsPrinting) {
        return Fail(context, 713, u"Windows Printing not supported in this Quorvel Client!");
    } else if (!CreatePageBitmap(context, resources, measuring)) {
        return false;
    }
    context.ResetMemorySlots();

    // The body; the set-up tag in hand is not executed again.
    const PageDrawing drawing{resources.memory, measuring, monochrome, windowsPrinting};
    if (!tags.Is(u"PP") && InterpretGdiTag(context, tags.name, tags.arguments, tags.count, drawing, false) != 1)
        return Fail(context, 564, PrintMessage(context, kMessageLayoutError));
    while (!tags.Is(u"EF")) {
        if (InterpretGdiTag(context, tags.name, tags.arguments, tags.count, drawing, false) != 1)
            return AddLayoutEndError(context, 571, 569);
    }

    if (context.pageHeight == 0.0f)
        context.continuousPageLength = context.lastElementHeight + context.cursorY;
    if (remote) {
        CString error;
        if (context.remoteDrawing->FinishDocument(error) != 0)
            return Fail(context, 726, error);
    } else if (!measuring && !context.countingPass) {
        if (SavePageImage(context, resources.memory, measuring, monochrome, false) == 0)
            return false;
    }
    if (measuring || context.countingPass)
        context.pageHeight = context.lastElementHeight + context.cursorY + context.pageArg4 + context.pageArg6;
    return true;
}

}  // namespace

bool RenderToBitmap(PrintContext& context, const CString& templatePath, bool measuring, bool copiesByCaller,
                    bool monochrome, double dotsPerMm, bool windowsPrinting, const CString& documentName)
{
    // Every copy is a complete run of its own, one after the other.
    for (;;) {
        if (!RunPages(context, templatePath, measuring, monochrome, dotsPerMm, windowsPrinting, documentName))
            return false;
        if (measuring || context.countingPass || copiesByCaller)
            return true;
        --context.copiesLeft;
        if (context.copiesLeft <= 0)
            return true;
        // A further copy is asked nothing: it replays the answers of the first.
        context.replayAnswers = true;
        context.promptAnswerCount = 0;
    }
}

void PreparePageFiles(PrintContext& context, const CString& prefix, const CString& extension)
{
    const CString folder = EnsureTrailingBackslash(context.appFolder) + kPrintTempFolder;
    platform::CreateDirectory(folder);
    context.imageFileName = folder + u"\\" + prefix + u"." + extension;
    context.pageImageNumber = 1;
}

CString PageFileName(const PrintContext& context, int page)
{
    return NumberedImageName(context.imageFileName, page);
}

int SavedPageCount(const PrintContext& context)
{
    return context.pageImageNumber - 1;
}
