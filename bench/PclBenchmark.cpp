// Cost of the PCL page of a 150-dpi A4 page (1240 x 1754 dots, 60 lines of text) made
// straight from its PCX page file, and, as the anchor, netpbm's pbmtolj turning the same
// page (as PBM) into PCL raster graphics, plain and with its packbits compression.
#include "platform/DevicePath.h"
#include "platform/imaging/Image.h"
#include "print/engine/PrintContext.h"
#include "print/languages/PagePrinters.h"
#include "runtime/AppState.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// The page below the device's "\Temp" as PBM and as the 1-bit PCX the page run saves.
struct A4Page {
    std::filesystem::path folder;
    std::filesystem::path pbm;
    CString device;
    bool ready = false;

    A4Page()
    {
        const std::string name = "qclient-pcl-bench-" + std::to_string(::getpid());
        folder = platform::GetDeviceRoot() / "Temp" / name;
        std::filesystem::create_directories(folder);
        pbm = folder / "page.pbm";
        const std::string bmp = (folder / "page.bmp").string();
        const std::string make =
            "for i in $(seq 1 60); do echo \"Item $i  Quorvel report line with some text, quantities 12.50 and "
            "totals 1234.56\"; done | pbmtext | pnmpad -white -left 100 -top 150 | pnmpad -white -width 1240 "
            "-height 1754 -halign 0 -valign 0 > '" +
            pbm.string() + "' && ppmtobmp '" + pbm.string() + "' > '" + bmp + "' 2>/dev/null";
        if (std::system(make.c_str()) != 0)
            return;
        platform::imaging::Image image;
        device = CString("\\Temp\\" + name + "\\page.pcx");
        ready = image.Load(CString("\\Temp\\" + name + "\\page.bmp"), platform::imaging::kFormatBmp) &&
                image.Save(device, platform::imaging::kFormatPcx);
    }
    ~A4Page()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

A4Page& Page()
{
    static A4Page page;
    return page;
}

void BM_PclPageFromPcxA4At150Dpi(benchmark::State& state)
{
    A4Page& page = Page();
    if (!page.ready) {
        state.SkipWithError("netpbm not installed");
        return;
    }
    AppState app;
    app.currentPrinter.printerType = -23;
    PrintContext context;
    context.appState = &app;
    for (auto _ : state) {
        context.outputLength = 0;
        if (WritePclPage(context, page.device) != 1)
            state.SkipWithError("the page failed");
        benchmark::DoNotOptimize(context.outputBuffer.data());
    }
    state.counters["bytes"] = context.outputLength;
}
BENCHMARK(BM_PclPageFromPcxA4At150Dpi)->Unit(benchmark::kMillisecond);

// netpbm's PCL writer over the same page, in a child process of its own; the 50-page
// form (the page 50 times in one PBM stream) shows its cost per page without the
// process start.
void BM_PbmtoljAnchorA4At150Dpi(benchmark::State& state, const char* options, int pages)
{
    A4Page& page = Page();
    if (!page.ready || std::system("command -v pbmtolj >/dev/null 2>&1") != 0) {
        state.SkipWithError("netpbm not installed");
        return;
    }
    std::string input = page.pbm.string();
    if (pages > 1) {
        input = (page.folder / "pages.pbm").string();
        const std::string repeat = "for i in $(seq 1 " + std::to_string(pages) + "); do cat '" + page.pbm.string() +
                                   "'; done > '" + input + "'";
        if (std::system(repeat.c_str()) != 0)
            state.SkipWithError("no page stream");
    }
    const std::string command =
        std::string("pbmtolj ") + options + " '" + input + "' > '" + (page.folder / "out").string() + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("pbmtolj failed");
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(page.folder / "out")) / pages;
}
BENCHMARK_CAPTURE(BM_PbmtoljAnchorA4At150Dpi, plain, "-resolution 150", 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_PbmtoljAnchorA4At150Dpi, packbits, "-resolution 150 -packbits", 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_PbmtoljAnchorA4At150Dpi, plain_50_pages, "-resolution 150", 50)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
