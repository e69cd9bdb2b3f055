// Cost of turning a 576 x 20,000-dot page image into ESC * bands and into GS v 0 blocks,
// and, as the anchor, of netpbm's pbmtoepson turning the same picture into its bands.
#include "platform/DevicePath.h"
#include "print/engine/PrintContext.h"
#include "print/languages/RasterImages.h"
#include "runtime/AppState.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// One noisy 576 x 20,000 picture below the device's "\Temp", as PBM and as 1-bit BMP.
struct PagePicture {
    std::filesystem::path folder;
    std::filesystem::path pbm;
    CString device;
    bool ready = false;

    PagePicture()
    {
        const std::string name = "qclient-raster-bench-" + std::to_string(::getpid());
        folder = platform::GetDeviceRoot() / "Temp" / name;
        std::filesystem::create_directories(folder);
        pbm = folder / "page.pbm";
        const std::string bmp = (folder / "page.bmp").string();
        device = CString("\\Temp\\" + name + "\\page.bmp");
        const std::string make = "pbmnoise -ratio 1/8 -randomseed 3 576 20000 > '" + pbm.string() +
                                 "' && ppmtobmp '" + pbm.string() + "' > '" + bmp + "' 2>/dev/null";
        ready = std::system(make.c_str()) == 0;
    }
    ~PagePicture()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

PagePicture& Picture()
{
    static PagePicture picture;
    return picture;
}

template <int Writer>
void BM_RasterWriter(benchmark::State& state)
{
    PagePicture& picture = Picture();
    if (!picture.ready) {
        state.SkipWithError("netpbm not installed");
        return;
    }
    AppState app;
    app.currentPrinter.printerType = Writer == 0 ? -24 : -25;
    for (auto _ : state) {
        PrintContext context;
        context.appState = &app;
        const int result = Writer == 0 ? WriteBitmapEscRaster(context, picture.device, 0.0f)
                                       : WriteBitmapGsRaster(context, picture.device);
        if (result != 1)
            state.SkipWithError("the writer failed");
        benchmark::DoNotOptimize(context.outputBuffer.data());
    }
}
BENCHMARK_TEMPLATE(BM_RasterWriter, 0)->Name("BM_BandWriter576x20000")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_RasterWriter, 1)->Name("BM_GsRasterWriter576x20000")->Unit(benchmark::kMillisecond);

// netpbm's own ESC/P band writer over the same picture.
void BM_PbmtoepsonAnchor576x20000(benchmark::State& state)
{
    PagePicture& picture = Picture();
    if (!picture.ready || std::system("command -v pbmtoepson >/dev/null 2>&1") != 0) {
        state.SkipWithError("netpbm not installed");
        return;
    }
    const std::string command = "pbmtoepson '" + picture.pbm.string() + "' > '" + (picture.folder / "out").string() + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("pbmtoepson failed");
}
BENCHMARK(BM_PbmtoepsonAnchor576x20000)->Unit(benchmark::kMillisecond)->UseRealTime();  // a child process

}  // namespace
