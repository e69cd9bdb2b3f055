// Cost of a 200-page PDF report of 10,000 text lines and 200 barcodes through the PDF
// driver and interpreter, and, as the anchor, of a plain libHaru loop that draws the same
// lines and the same barcode pictures (rendered once beforehand) on 200 A4 pages.
#include "platform/DevicePath.h"
#include "print/engine/PageImages.h"
#include "print/engine/PdfOutput.h"
#include "print/engine/PrintContext.h"
#include "runtime/AppState.h"

#include <benchmark/benchmark.h>

#include <hpdf.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Generates report templates and times turning them into PDF, then times direct libHaru calls that
// place equivalent content at matching positions. One shared report object, made on first use,
// owns the folder where templates, pictures and output files go. The report benchmark scans a
// template and prints it with a fresh context in each iteration. The libHaru benchmark takes its
// line text from the same function as the templates and repeats their millimetre layout converted
// to points. Compile-time parameters select the variants, so lines, barcodes and picture rendering
// can be compared separately.
constexpr int kPages = 200;
constexpr int kLinesPerPage = 50;
// Points per millimetre, about 2.835: a 210 x 297 mm page becomes about 595.3 x 841.9 points.
constexpr double kK = 72.0 / 25.4;

std::string LineText(int page, int line)
{
    char text[64];
    std::snprintf(text, sizeof text, "Line %d of page %d, amount 1234.56", line, page);
    return text;
}

// The template and a folder of its own below the device's "\Temp".
struct PdfReport {
    // The one name serves two paths to the same folder: folder for the host's file calls and
    // device for the print engine.
    std::string name;
    std::filesystem::path folder;
    CString device;

    PdfReport()
    {
        name = "qclient-pdf-bench-" + std::to_string(::getpid());
        folder = platform::GetDeviceRoot() / "Temp" / name;
        std::filesystem::create_directories(folder);
        device = CString("\\Temp\\" + name);
        Write("report.txt", true);
        Write("lines.txt", false);
    }
    void Write(const char* file, bool barcodes) const
    {
        std::string text = "<PP 210 297 10 10 0 10>";
        for (int page = 0; page < kPages; ++page) {
            // The page break goes between pages only, so 200 pages get 199 of them and no empty
            // page is asked for at the end.
            if (page > 0)
                text += "<EP>";
            for (int line = 0; line < kLinesPerPage; ++line) {
                char tag[96];
                std::snprintf(tag, sizeof tag, "<CT L 0 %.1f 150>", line * 4.5);
                text += tag;
                text += LineText(page, line);
                text += "</CT>";
            }
            if (barcodes)
                text += "<IB 0 1 1 0 230 60 20 N 3 3 0 N 0 0>";
        }
        text += "<EF>";
        std::ofstream(folder / file, std::ios::binary) << text;
    }
    ~PdfReport()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

PdfReport& Report()
{
    static PdfReport report;
    return report;
}

// With Barcodes the report of 10,000 lines and 200 barcodes, else its lines alone.
template <bool Barcodes>
void BM_PdfReport(benchmark::State& state)
{
    PdfReport& report = Report();
    const CString templatePath = report.device + (Barcodes ? u"\\report.txt" : u"\\lines.txt");
    AppState app;
    app.currentPrinter.printerType = -7;
    for (auto _ : state) {
        PrintContext context;
        context.appState = &app;
        context.appFolder = report.device;
        // The value matches the text the libHaru benchmark gives to RenderBarcodeImage, so both
        // draw the same barcode.
        context.memorySlotsInitial[1] = u"CODE-128-BENCH";
        CString output = report.device + u"\\report.pdf";
        // The scan must succeed first: when it returns 0 the print is not tried. Either failure
        // ends the benchmark with the context's error text.
        if (context.ScanTemplate(templatePath) == 0 || PrintToPdf(context, templatePath, &output) != 1) {
            state.SkipWithError(context.errorText.ToUtf8().c_str());
            return;
        }
        // Removing the temporary folder is kept off the clock, and each iteration then starts
        // without the files of the one before.
        state.PauseTiming();
        std::error_code ignored;
        std::filesystem::remove_all(report.folder / "VUvuriri_Temp", ignored);
        state.ResumeTiming();
    }
    // A plain counter, not a rate, so it shows 200 pages per report however many iterations ran.
    state.counters["pages"] = kPages;
}
BENCHMARK(BM_PdfReport<true>)->Name("BM_PdfReport/barcodes")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdfReport<false>)->Name("BM_PdfReport/lines")->Unit(benchmark::kMillisecond);

// The same lines and pictures straight through libHaru: Pictures 2 renders the barcode
// pictures in the loop as the report does, 1 once beforehand, 0 draws the lines alone.
template <int Pictures>
void BM_PlainLibHaru(benchmark::State& state)
{
    PdfReport& report = Report();
    // The 200 barcode pictures, rendered once as the report renders them.
    std::vector<std::string> pictures;
    {
        PrintContext context;
        for (int page = 0; page < kPages; ++page) {
            const CString file = report.device + u"\\plain_" + CString(std::to_string(page)) + u".jpg";
            // Pictures are requested at four dots per point, 680 x 226 after truncation, and drawn
            // at a quarter of that size, which gives about 60 x 20 mm.
            const CString error = RenderBarcodeImage(context, file, u"CODE-128-BENCH", 1, static_cast<int>(60 * kK * 4),
                                                     static_cast<int>(20 * kK * 4), false, 3, 3.0, 0, 0,
                                                     kPageImageJpeg);
            if (!error.IsEmpty()) {
                state.SkipWithError(error.ToUtf8().c_str());
                return;
            }
            // libHaru opens files by host path, so the device path is converted; the index in this
            // list is the page number.
            pictures.push_back(PdfHostPath(file));
        }
    }
    const std::string output = (report.folder / "plain.pdf").string();
    PrintContext renderer;
    for (auto _ : state) {
        // Rendering again writes to the same file names, so the paths collected before the loop
        // stay valid.
        if (Pictures == 2) {
            for (int page = 0; page < kPages; ++page)
                RenderBarcodeImage(renderer, report.device + u"\\plain_" + CString(std::to_string(page)) + u".jpg",
                                   u"CODE-128-BENCH", 1, static_cast<int>(60 * kK * 4), static_cast<int>(20 * kK * 4),
                                   false, 3, 3.0, 0, 0, kPageImageJpeg);
        }
        // With no error handler, libHaru reports failures through return values, which is why the
        // loaded image is compared with nullptr below.
        HPDF_Doc document = HPDF_New(nullptr, nullptr);
        HPDF_SetCompressionMode(document, HPDF_COMP_ALL);
        // A font handle belongs to its document, so it is fetched anew in each iteration.
        HPDF_Font font = HPDF_GetFont(document, "Times-Roman", "WinAnsiEncoding");
        for (int page = 0; page < kPages; ++page) {
            HPDF_Page pdfPage = HPDF_AddPage(document);
            HPDF_Page_SetWidth(pdfPage, static_cast<HPDF_REAL>(210 * kK));
            HPDF_Page_SetHeight(pdfPage, static_cast<HPDF_REAL>(297 * kK));
            HPDF_Page_SetFontAndSize(pdfPage, font, 10);
            for (int line = 0; line < kLinesPerPage; ++line) {
                const std::string text = LineText(page, line);
                HPDF_Page_BeginText(pdfPage);
                HPDF_Page_TextOut(pdfPage, static_cast<HPDF_REAL>(10 * kK),
                                  static_cast<HPDF_REAL>((297 - 10 - line * 4.5 - 4.057) * kK + 1.5), text.c_str());
                HPDF_Page_EndText(pdfPage);
            }
            if (Pictures == 0)
                continue;
            HPDF_Image image = HPDF_LoadJpegImageFromFile(document, pictures[static_cast<size_t>(page)].c_str());
            // The picture is placed by its lower left corner: top margin 10, offset 230 and height
            // 20 leave 297 - 10 - 250 = 37 mm above the bottom edge.
            if (image != nullptr)
                HPDF_Page_DrawImage(pdfPage, image, static_cast<HPDF_REAL>(10 * kK),
                                    static_cast<HPDF_REAL>((297 - 10 - 250) * kK),
                                    static_cast<HPDF_REAL>(HPDF_Image_GetWidth(image) * 0.25),
                                    static_cast<HPDF_REAL>(HPDF_Image_GetHeight(image) * 0.25));
        }
        HPDF_SaveToFile(document, output.c_str());
        // Freeing the document also releases its pages, font and images, so none of these handles
        // may outlive the iteration.
        HPDF_Free(document);
    }
    state.counters["pages"] = kPages;
}
BENCHMARK(BM_PlainLibHaru<2>)->Name("BM_PlainLibHaru/rendering")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLibHaru<1>)->Name("BM_PlainLibHaru/prerendered")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLibHaru<0>)->Name("BM_PlainLibHaru/lines")->Unit(benchmark::kMillisecond);

}  // namespace
