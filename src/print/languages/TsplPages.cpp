// The TSPL label printer (printer type -20): every page image, a PCX file, is downloaded
// into the printer under one name and printed with the label size of the page; copies
// repeat the whole run.
#include "print/languages/PagePrinters.h"
#include "print/languages/PrinterLanguages.h"

#include "foundation/Files.h"
#include "print/languages/LabelFields.h"

#include <cmath>

namespace {

// Half away from zero, as a whole number of millimetres.
CString WholeMillimetres(float value)
{
    const double magnitude = std::floor(std::fabs(static_cast<double>(value)) + 0.5 + 1e-9);
    return Number(value < 0 ? -magnitude : magnitude, 0);
}

}  // namespace

int SendTsplPage(PrintContext& context, const CString& pageFile)
{
    context.outputLength = 0;
    const int64_t length = static_cast<int64_t>(GetFileLength64(pageFile));
    context.WriteText(u"DOWNLOAD F,\"QuorvelT.PCX\"," + Number(static_cast<double>(length), 0) + u",");
    if (AppendPageFile(context, pageFile, length) == 0)
        return 0;
    const CString& end = context.tsplLineEnd;
    context.WriteText(u"SIZE " + WholeMillimetres(context.pageWidth) + u" mm," + WholeMillimetres(context.pageHeight) +
                      u" mm" + end);
    // Continuous media without gaps when the page height follows the content.
    if (context.pageHeightGiven == 0.0f)
        context.WriteText(u"GAP 0,0" + end);
    context.WriteText(u"CLS" + end);
    context.WriteText(u"PUTPCX 0,0,\"QuorvelT.PCX\"" + end);
    context.WriteText(u"PRINT 1,1" + end);
    return SendPageBuffer(context);
}

int PrintTsplPages(PrintContext& context, CString templatePath)
{
    return PrintPages(context, templatePath, {u"VUvuriri_ZEBRA", u"PCX", kTsplDotsPerMm, SendTsplPage});
}
