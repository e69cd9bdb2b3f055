// The print entry and the printer-type table. A job is prepared, pre-scanned, counted
// when it prints the page count, and handed to the back-end of its printer type; Windows
// printing and the types that select nothing handle the copies here, in a loop. A back-end
// that this build does not have yet records one error naming the printer type.
#include "print/engine/PrintReport.h"

#include "foundation/Conversions.h"
#include "print/engine/ImagePrinters.h"
#include "print/engine/PdfOutput.h"
#include "print/engine/PrintContext.h"
#include "print/engine/PrintMessages.h"
#include "print/engine/TagSubstitution.h"
#include "print/languages/PrinterLanguages.h"
#include "print/pages/PagePrinting.h"
#include "print/pages/PrinterCePrinting.h"
#include "runtime/PrinterProfile.h"

#include <array>
#include <iterator>

namespace {

using enum PrinterBackend;

// The complete table of the printer types of a profile (PRTPRT).
constexpr std::array kPrinterTypes = {
    PrinterTypeRow{-1, u"plain text printer", AsciiText},
    PrinterTypeRow{-21, u"plain text printer", AsciiText},
    PrinterTypeRow{-2, u"plain text printer through AsciiCE", AsciiText},
    PrinterTypeRow{-3, u"Zebra label printer", ZebraLabel},
    PrinterTypeRow{-4, u"Zebra label printer", ZebraLabel},
    PrinterTypeRow{-5, u"Zebra label printer", ZebraLabel},
    PrinterTypeRow{-6, u"IT3000 image printer", It3000},
    PrinterTypeRow{-7, u"PDF file", Pdf},
    PrinterTypeRow{-8, u"print-engine DLL", PrintDll},
    PrinterTypeRow{-9, u"PIDION printer library", Pidion},
    PrinterTypeRow{-10, u"Windows printing", WindowsPrinting},
    PrinterTypeRow{-11, u"BMP image file", ImageFile},
    PrinterTypeRow{-12, u"JPG image file", ImageFile},
    PrinterTypeRow{-13, u"GIF image file", ImageFile},
    PrinterTypeRow{-14, u"PCX image file", ImageFile},
    PrinterTypeRow{-15, u"Zebra bitmap printing", ZebraBitmap},
    PrinterTypeRow{-16, u"Zebra bitmap printing", ZebraBitmap},
    PrinterTypeRow{-17, u"Zebra bitmap printing", ZebraBitmap},
    PrinterTypeRow{-18, u"bitmap printing", BitmapPrinting},
    PrinterTypeRow{-19, u"SKEYE image printer", Skeye},
    PrinterTypeRow{-20, u"TSPL label printer", Tspl},
    PrinterTypeRow{-22, u"A01X image printer", A01x},
    PrinterTypeRow{-23, u"PCL printer", Pcl},
    PrinterTypeRow{-24, u"ESC/P raster printer", EscRaster},
    PrinterTypeRow{-25, u"GS v 0 raster printer", GsRaster},
    PrinterTypeRow{-29, u"ESC X raster printer", GsRaster},
    PrinterTypeRow{-27, u"raster line printer", LineRaster},
    PrinterTypeRow{-28, u"PRN printer library", PrnLibrary},
    PrinterTypeRow{-30, u"ESC/POS printer", EscPos},
    PrinterTypeRow{-31, u"ESC v raster printer", EscVRaster},
};

// The default image name of each image-file type.
const char16_t* DefaultImageName(int type)
{
    switch (type) {
    case -11: return u"UNDEFINED.BMP";
    case -12: return u"UNDEFINED.JPG";
    case -13: return u"UNDEFINED.GIF";
    default: return u"UNDEFINED.PCX";
    }
}

// The arguments of one job, as every run of it and every copy receives them.
struct PrintJob {
    CString templatePath;
    CString* imageName;
    CString* remoteText;
    CString outputFile;
    ui::HWND window;
};

int BackendNotBuilt(PrintContext& context, int type, const CString& printer)
{
    // differs: printer-types-not-built
    context.AddError(kErrorPrinterTypeNotBuilt, CString(u"Printer type ") + IntToString(type) + u" (" + printer +
                                                    u") is not available in this build");
    return 0;
}

// The image name of an image-file job with its markers replaced; written back to the
// caller's name when there is one.
void BuildImageFileName(PrintContext& context, int type, CString* imageName)
{
    context.pageImageNumber = 1;
    const CString name = ReplaceFileNameMarkers(
        context, imageName != nullptr && !imageName->IsEmpty() ? *imageName : CString(DefaultImageName(type)), type);
    context.imageFileName = name;
    if (imageName != nullptr)
        *imageName = name;
}

// The back-end of the type; 1 done, 0 stopped with its errors recorded.
int RunBackend(PrintContext& context, const PrinterTypeRow& row, const PrintJob& job)
{
    const CString printer(row.printer);
    switch (row.backend) {
    case None:
        return 1;
    case ZebraLabel:
        return PrintZebraLabel(context, job.templatePath, job.outputFile);
    case It3000:
        return PrintIt3000(context, job.templatePath);
    case Pidion:
        return PrintPidion(context, job.templatePath);
    case Skeye:
        return PrintSkeye(context, job.templatePath);
    case A01x:
        return PrintA01x(context, job.templatePath);
    case AsciiText:
        return RunTextReport(context, row.type == -2, job.templatePath, job.outputFile);
    case Tspl:
        return PrintTsplPages(context, job.templatePath);
    case Pcl:
        return PrintPclPages(context, job.templatePath);
    case EscRaster:
        return PrintEscBitImageReport(context, job.templatePath);
    case GsRaster:
        return PrintEscXRasterReport(context, job.templatePath);
    case LineRaster:
        return PrintEscIRasterReport(context, job.templatePath);
    case EscVRaster:
        return PrintEscVRasterReport(context, job.templatePath);
    case ZebraBitmap:
        return PrintZebraBitmap(context, job.templatePath);
    case Pdf:
        return PrintToPdf(context, job.templatePath, job.imageName);
    case EscPos:
        return PrintEscPosReport(context, job.templatePath, job.outputFile);
    case WindowsPrinting:
        return PrintThroughPrinterCe(context, job.templatePath, job.outputFile);
    case PrintDll: {
        // A measuring pass on a page of 20000 dots first; the real pass prints one page as
        // high as the report turned out, and its copies.
        int height = 0;
        if (PrintThroughPrintEngineDll(context, job.templatePath, &height, 0) == 0)
            return 0;
        // differs: report-passes-replay-answers
        context.replayAnswers = true;
        context.promptAnswerCount = 0;
        return PrintThroughPrintEngineDll(context, job.templatePath, nullptr, height);
    }
    case PrnLibrary:
        return PrintThroughPrnLibrary(context, job.templatePath);
    case ImageFile:
        // Pages in the display's resolution unless PR sets one; the run makes its copies.
        BuildImageFileName(context, row.type, job.imageName);
        return RenderToBitmap(context, job.templatePath, false, false, false, 0.0, false, CString()) ? 1 : 0;
    case BitmapPrinting:
        // Windows printers are reached only through the server (a local job is refused).
        return RenderToBitmap(context, job.templatePath, false, false, false, 0.0, true, CString()) ? 1 : 0;
    default:
        return BackendNotBuilt(context, row.type, printer);
    }
}

// One run of the job from the entry steps to the back-end; `copies` is set when the type
// handles its copies here. A further copy replays the prompt answers of the first run
// instead of asking again.
int RunOnce(PrintContext& context, const PrintJob& job, bool& copies, bool furtherCopy)
{
    copies = false;
    context.errorText.Empty();
    // Asking or replaying, a pass takes the answers from the first one on.
    // differs: report-copies-replay-answers
    context.replayAnswers = furtherCopy;
    context.promptAnswerCount = 0;
    const int slash = job.templatePath.ReverseFind(u'\\');
    context.templateFolder = slash >= 0 ? job.templatePath.Left(slash) : CString();

    if (!context.countingPass) {
        context.pageHasColor = false;
        context.needsPageCount = false;
        context.totalPages = 1;
        if (context.ScanTemplate(job.templatePath) == 0)
            return 0;
        if (context.needsPageCount) {
            context.totalPages = 99;
            context.countingPass = true;
            bool innerCopies = false;
            const int counted = RunOnce(context, job, innerCopies, furtherCopy);
            context.countingPass = false;
            if (counted == 0)
                return 0;
            context.totalPages = context.pageNumber;
            // The run that follows replays the answers of the counting pass from the first.
            // A counting pass that did not read the template (a page as long as its
            // content is one page) took no answers: the run that follows asks them.
            // differs: report-passes-replay-answers
            context.replayAnswers = furtherCopy || context.promptAnswerCount > 0;
            context.promptAnswerCount = 0;
        }
    }
    if (context.remoteDrawing != nullptr) {
        // Every type prints on the server's printer, drawn page by page through the link
        // (the counting pass only counts); the run makes its copies.
        context.lastElementHeight = 0;
        const CString document = job.remoteText != nullptr ? *job.remoteText : CString();
        return RenderToBitmap(context, job.templatePath, false, false, false, 0.0, true, document) ? 1 : 0;
    }

    context.lastElementHeight = 0;
    const PrinterTypeRow row = FindPrinterType(context.Profile().printerType);
    copies = row.backend == None || row.backend == WindowsPrinting;
    return RunBackend(context, row, job);
}

}  // namespace

PrinterTypeRow FindPrinterType(int type)
{
    for (const PrinterTypeRow& row : kPrinterTypes)
        if (row.type == type)
            return row;
    if (type >= 0)
        return {type, u"Windows printing", WindowsPrinting};
    return {type, u"none", None};
}

int PrintReport(PrintContext& context, CString templatePath, CString reportText1, CString reportText2,
                CString reportText3, CString reportText4, CString* imageName, CString* remoteText,
                CString outputFile, ui::HWND window)
{
    context.reportText1 = std::move(reportText1);
    context.reportText2 = std::move(reportText2);
    context.reportText3 = std::move(reportText3);
    context.reportText4 = std::move(reportText4);
    const PrintJob job{std::move(templatePath), imageName, remoteText, std::move(outputFile), window};
    // Copies loop here rather than call the entry again; the errors of every copy stay.
    CString errors;
    for (bool furtherCopy = false;; furtherCopy = true) {
        bool copies = false;
        const int result = RunOnce(context, job, copies, furtherCopy);
        if (!errors.IsEmpty())
            context.errorText = context.errorText.IsEmpty() ? errors : errors + u"\r\n" + context.errorText;
        if (result == 0 || !copies || context.countingPass)
            return result;
        --context.copiesLeft;
        if (context.copiesLeft <= 0)
            return 1;
        errors = context.errorText;
    }
}
