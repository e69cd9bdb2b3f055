// Cost of drawing barcodes into in-memory images: 10,000 data lines per symbology through
// the symbol classes, the PDF417 encoder, QR Code and Data Matrix, each into a new white
// image as the barcode image command and the print engine draw them; beside it zint
// encoding the same lines (`zint --batch --dump`, one run per symbology) as reference.
#include "symbols/BarcodeImageCanvas.h"
#include "symbols/CodabarSymbol.h"
#include "symbols/Code128Symbol.h"
#include "symbols/Code39Symbol.h"
#include "symbols/Code93Symbol.h"
#include "symbols/DataMatrixSymbol.h"
#include "symbols/EanUpcSymbol.h"
#include "symbols/Interleaved2of5Symbol.h"
#include "symbols/Pdf417Encoder.h"
#include "symbols/QrCodeWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using platform::imaging::Image;

constexpr int kLines = 10000;

// Data lines a symbology can carry: digits for EAN-13, interleaved 2 of 5 and Codabar,
// text for the others.
std::vector<std::string> Lines(bool digitsOnly)
{
    std::vector<std::string> lines;
    for (int k = 0; k < kLines; ++k) {
        const std::string number = std::to_string(100000000000 + k * 7919LL);
        lines.push_back(digitsOnly ? number.substr(0, 12) : "ITEM-" + number.substr(4) + " LOT" + std::to_string(k % 97));
    }
    return lines;
}

// Runs draw on every data line once per iteration; the lines drawn are the items.
template <typename Draw>
void EachLine(benchmark::State& state, bool digitsOnly, Draw draw)
{
    const auto lines = Lines(digitsOnly);
    for (auto _ : state)
        for (const std::string& line : lines)
            draw(line);
    state.SetItemsProcessed(state.iterations() * kLines);
}

template <typename Symbol>
void DrawLinear(benchmark::State& state, bool digitsOnly, double ratio)
{
    EachLine(state, digitsOnly, [ratio](const std::string& line) {
        Symbol symbol;
        std::unique_ptr<Image> image;
        symbol.Prepare(CString::FromUtf8(line), 2, 60, nullptr, &image, platform::imaging::kFormatBmp, 10, 10, 0, 0,
                       -1, ratio);
        symbol.Encode();
        benchmark::DoNotOptimize(image);
    });
}

void BM_Code128(benchmark::State& state)
{
    EachLine(state, false, [](const std::string& line) {
        Code128Symbol symbol;
        std::unique_ptr<Image> image;
        symbol.Prepare(CString::FromUtf8(line), 2, 60, nullptr, &image, platform::imaging::kFormatBmp, 10, 10, 0, 0,
                       false, 29);
        symbol.Encode();
        benchmark::DoNotOptimize(image);
    });
}

void BM_Code39(benchmark::State& state)
{
    DrawLinear<Code39Symbol>(state, false, 3.0);
}

void BM_Code93(benchmark::State& state)
{
    DrawLinear<Code93Symbol>(state, false, 3.0);
}

void BM_Interleaved2of5(benchmark::State& state)
{
    DrawLinear<Interleaved2of5Symbol>(state, true, 3.0);
}

void BM_Codabar(benchmark::State& state)
{
    DrawLinear<CodabarSymbol>(state, true, 3.0);
}

void BM_Ean13(benchmark::State& state)
{
    EachLine(state, true, [](const std::string& line) {
        EanUpcSymbol symbol;
        std::unique_ptr<Image> image;
        symbol.Prepare(CString::FromUtf8(line), 2, 60, 0, nullptr, &image, platform::imaging::kFormatBmp, 10, 10, 0, 0,
                       -1, 3.0);
        symbol.EncodeEan13();
        benchmark::DoNotOptimize(image);
    });
}

void BM_Pdf417(benchmark::State& state)
{
    EachLine(state, false, [](const std::string& line) {
        Pdf417Encoder encoder;
        encoder.text = line.c_str();
        encoder.Encode();
        const int32_t bitsPerRow = encoder.moduleBitsLength * 8 / encoder.rows;
        std::unique_ptr<Image> image = NewWhiteImage(bitsPerRow * 2 + 20, encoder.rows * 2 + 20, 1);
        for (int32_t r = 0; r < encoder.rows; ++r)
            for (int32_t b = 0; b < bitsPerRow; ++b)
                if ((encoder.moduleBits[static_cast<size_t>((r * bitsPerRow + b) / 8)] >> (7 - b % 8)) & 1)
                    FillImageBox(*image, 10 + b * 2, 10 + r * 2, 2, 2, true);
        benchmark::DoNotOptimize(image);
    });
}

void BM_QrCode(benchmark::State& state)
{
    EachLine(state, false, [](const std::string& line) {
        QrCodeWriter writer;
        CString error;
        std::unique_ptr<Image> image;
        writer.Render(error, CString::FromUtf8(line), 2, 1, nullptr, &image, 1, 10, 10, 0, 0, nullptr);
        benchmark::DoNotOptimize(image);
    });
}

void BM_DataMatrix(benchmark::State& state)
{
    EachLine(state, false, [](const std::string& line) {
        const DataMatrixGrid grid = EncodeDataMatrix(line, kDataMatrixAnyShape);
        std::unique_ptr<Image> image = NewWhiteImage(grid.width * 2 + 20, grid.height * 2 + 20, 1);
        for (int32_t row = 0; row < grid.height; ++row)
            for (int32_t column = 0; column < grid.width; ++column)
                if (grid.Dark(row, column))
                    FillImageBox(*image, 10 + column * 2, 10 + (grid.height - 1 - row) * 2, 2, 2, true);
        benchmark::DoNotOptimize(image);
    });
}

// The module matrices alone, as zint's dump gives them.
void BM_Pdf417Matrix(benchmark::State& state)
{
    EachLine(state, false, [](const std::string& line) {
        Pdf417Encoder encoder;
        encoder.text = line.c_str();
        encoder.Encode();
        benchmark::DoNotOptimize(encoder.moduleBits);
    });
}

void BM_DataMatrixGrid(benchmark::State& state)
{
    EachLine(state, false,
             [](const std::string& line) { benchmark::DoNotOptimize(EncodeDataMatrix(line, kDataMatrixSquare)); });
}

// zint encoding the same lines in one run: its symbology number and whether the lines
// are the digit ones. Skipped without zint.
void BM_ZintReference(benchmark::State& state)
{
    const int symbology = static_cast<int>(state.range(0));
    const bool digits = state.range(1) != 0;
    const bool codabarGuards = state.range(1) == 2;  // zint wants Codabar's start and stop letters
    if (std::system("command -v zint >/dev/null 2>&1") != 0) {
        state.SkipWithError("zint is not installed");
        return;
    }
    char name[] = "/tmp/qclient-zint-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    ::close(fd);
    {
        std::ofstream out(name);
        for (const std::string& line : Lines(digits))
            out << (codabarGuards ? "A" + line + "B" : line) << '\n';
    }
    const std::string command = "zint --batch --dump -b " + std::to_string(symbology) + " -i " + name + " >/dev/null";
    for (auto _ : state)
        benchmark::DoNotOptimize(std::system(command.c_str()));
    std::remove(name);
    state.SetItemsProcessed(state.iterations() * kLines);
}

}  // namespace

BENCHMARK(BM_Code128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Code39)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Code93)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Interleaved2of5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Codabar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ean13)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pdf417)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QrCode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataMatrix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pdf417Matrix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataMatrixGrid)->Unit(benchmark::kMillisecond);
// zint: Code 128 (20), Code 39 (8), Code 93 (25), interleaved 2 of 5 (3), Codabar (18),
// EAN-13 (13), PDF417 (55), QR Code (58), Data Matrix (71).
BENCHMARK(BM_ZintReference)
    ->Args({20, 0})->Args({8, 0})->Args({25, 0})->Args({3, 1})->Args({18, 2})->Args({13, 1})->Args({55, 0})
    ->Args({58, 0})->Args({71, 0})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
