// The run every page printer shares: the page files prepared in the job's temporary
// folder, the report rendered to them, each page sent as a transmission of its own, and
// the whole run repeated for each further copy so that copies come out as complete sets.
// Also the page file read straight into the output buffer.
#include "print/languages/PagePrinters.h"

#include "platform/FileSystem.h"
#include "runtime/PrinterProfile.h"

#include <cstdint>
#include <cstdio>

namespace {

constexpr int kPieceSize = 512;
constexpr int kReadBlock = 8192;

// The page run as the page printers make it: one bit per pixel at the printer's
// resolution, the copies left to the caller.
int RenderPages(PrintContext& context, const CString& templatePath, double dotsPerMm)
{
    return RenderToBitmap(context, templatePath, false, true, true, dotsPerMm, false, CString()) ? 1 : 0;
}

}  // namespace

int SendPages(PrintContext& context, const PagePrinter& printer)
{
    for (int page = 1; page < context.pageImageNumber; ++page)
        if (printer.sendPage(context, PageFileName(context, page)) == 0)
            return 0;
    return 1;
}

int PrintPages(PrintContext& context, const CString& templatePath, const PagePrinter& printer)
{
    for (;;) {
        PreparePageFiles(context, printer.fileName, printer.extension);
        if (RenderPages(context, templatePath, printer.dotsPerMm) == 0)
            return 0;
        if (context.countingPass)
            return 1;
        if (SendPages(context, printer) == 0)
            return 0;
        --context.copiesLeft;
        if (context.copiesLeft <= 0)
            return 1;
        // A further copy replays the prompt answers of the first.
        context.replayAnswers = true;
        context.promptAnswerCount = 0;
    }
}

int AppendPageFile(PrintContext& context, const CString& pageFile, int64_t expected)
{
    FILE* file = platform::OpenFile(pageFile, u"rb");
    if (file == nullptr) {
        context.AddError(259, u"Error opening image file for printing!");
        return 0;
    }
    const int start = context.outputLength;
    bool failed = false;
    for (;;) {
        context.ReserveOutput(kReadBlock);
        const size_t read = std::fread(context.outputBuffer.data() + context.outputLength, 1, kReadBlock, file);
        context.outputLength += static_cast<int>(read);
        if (read == 0)
            break;
        if (context.outputLength - start > INT32_MAX / 2 - kReadBlock) {
            failed = true;
            break;
        }
    }
    failed = failed || std::ferror(file) != 0 || std::feof(file) == 0;
    std::fclose(file);
    // The length announced before the bytes must be the length sent.
    // differs: page-file-as-announced
    if (failed || (expected >= 0 && context.outputLength - start != expected)) {
        context.AddError(260, u"Error reading image file for printing!");
        return 0;
    }
    return 1;
}

int SendPageBuffer(PrintContext& context)
{
    return context.SendToPrinter(kPieceSize, context.Profile().waitTime);
}
