// Cost of fitting long texts into report fields, per character, from 10,000 to 1,000,000
// characters: the character printers, a CPCL resident font, the host PrinterCE component
// (its fitting and its text width), the PDF driver's cut, and the word wrap of a long
// text into lines. Items per second stay flat when each costs the same per character.
#include "print/engine/PdfOutput.h"
#include "print/engine/PrintContext.h"
#include "print/engine/PrinterComponents.h"
#include "print/engine/TextFitting.h"
#include "runtime/AppState.h"

#include <benchmark/benchmark.h>

#include <hpdf.h>

#include <string>

namespace {

CString Letters(int64_t length)
{
    const std::u16string pattern = u"Fitting a long field value, 0123456789 WWW iii. ";
    std::u16string text;
    text.reserve(static_cast<size_t>(length));
    while (static_cast<int64_t>(text.size()) < length)
        text += pattern;
    text.resize(static_cast<size_t>(length));
    return CString(text);
}

struct Printer {
    explicit Printer(int type)
    {
        context.appState = &state;
        state.currentPrinter.printerType = type;
    }
    AppState state;
    PrintContext context;
};

void FitLeft(benchmark::State& run, Printer& printer, float width)
{
    const CString text = Letters(run.range(0));
    for (auto _ : run)
        benchmark::DoNotOptimize(FitTextLeft(printer.context, text, width));
    run.SetItemsProcessed(run.iterations() * run.range(0));
}

void BM_FitTextCharacterPrinter(benchmark::State& run)
{
    Printer printer(-1);
    FitLeft(run, printer, 10.0f);
}
BENCHMARK(BM_FitTextCharacterPrinter)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_FitTextCpclFont(benchmark::State& run)
{
    Printer printer(-3);
    printer.context.fontName = u"5";
    printer.context.fontSize = 1.0f;
    FitLeft(run, printer, 40.0f);
}
BENCHMARK(BM_FitTextCpclFont)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_FitTextPrinterCe(benchmark::State& run)
{
    Printer printer(3);
    printer.context.printerCe = CreateHostPrinterCe();
    printer.context.printerCe->PrinterCeSetFontSize(-10);
    FitLeft(run, printer, 60.0f);
}
BENCHMARK(BM_FitTextPrinterCe)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The component's text width, the 65,535 characters the library takes in one call and ten
// times that in pieces.
void BM_PrinterCeTextWidth(benchmark::State& run)
{
    std::unique_ptr<PrinterCeComponent> component = CreateHostPrinterCe();
    const CString text = Letters(run.range(0));
    for (auto _ : run) {
        float width = 0.0f;
        component->PrinterCeTextWidth(text, width);
        benchmark::DoNotOptimize(width);
    }
    run.SetItemsProcessed(run.iterations() * run.range(0));
}
BENCHMARK(BM_PrinterCeTextWidth)->Arg(6553)->Arg(65535)->Arg(655350)->Unit(benchmark::kMillisecond);

// The PDF driver's cut of a text to a field of 100 mm in 10-point Times.
void BM_CutPdfText(benchmark::State& run)
{
    Printer printer(-7);
    printer.context.unitScale = 72.0 / 25.4;
    PdfOutput pdf;
    pdf.document = HPDF_New(nullptr, nullptr);
    pdf.currentPage = HPDF_AddPage(pdf.document);
    pdf.font = HPDF_GetFont(pdf.document, "Times-Roman", "WinAnsiEncoding");
    HPDF_Page_SetFontAndSize(pdf.currentPage, pdf.font, 10.0f);
    const CString text = Letters(run.range(0));
    for (auto _ : run)
        benchmark::DoNotOptimize(CutPdfText(printer.context, pdf, text, 100.0));
    run.SetItemsProcessed(run.iterations() * run.range(0));
}
BENCHMARK(BM_CutPdfText)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// A long text wrapped into lines of 40 characters, every line taken off its front.
void BM_WordWrapLines(benchmark::State& run)
{
    const CString text = Letters(run.range(0));
    const auto widthOf = [](const CString& part) { return static_cast<float>(part.GetLength()); };
    const auto cut = [](const CString& part) { return part.Left(40); };
    for (auto _ : run) {
        TextRest rest(text);
        int lines = 0;
        while (!rest.IsEmpty()) {
            benchmark::DoNotOptimize(TakeWordLine(rest, 40.0f, widthOf, cut));
            ++lines;
        }
        benchmark::DoNotOptimize(lines);
    }
    run.SetItemsProcessed(run.iterations() * run.range(0));
}
BENCHMARK(BM_WordWrapLines)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
