// Cost of compressing and restoring a 10 MB transfer file the way the synchronisation
// link does before sending, and, for comparison, of the xz tool at the same level on
// the same file.
#include "foundation/CompressedFile.h"
#include "platform/DevicePath.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace {

// A folder below the device's "\Temp" with one 10 MB file of delimited rows, made once
// for all benchmarks; host paths for the sizes and the xz tool, device paths for ours.
struct TransferFile {
    std::filesystem::path folder;
    std::filesystem::path source;
    std::filesystem::path packed;
    CString deviceSource;
    CString devicePacked;
    CString deviceRestored;

    TransferFile()
    {
        const std::string name = "qclient-lzma-bench-" + std::to_string(::getpid());
        folder = platform::GetDeviceRoot() / "Temp" / name;
        std::filesystem::create_directories(folder);
        source = folder / "TRF_B_A.txt";
        packed = folder / "TRF_B_A.txt.LZM";
        const CString deviceFolder = CString("\\Temp\\" + name + "\\");
        deviceSource = deviceFolder + u"TRF_B_A.txt";
        devicePacked = deviceFolder + u"TRF_B_A.txt.LZM";
        deviceRestored = deviceFolder + u"restored.txt";
        std::mt19937 random(42);
        std::string rows;
        rows.reserve(10'500'000);
        while (rows.size() < 10'000'000) {
            rows += "INS\x08" "ORDERS\x08" + std::to_string(100000 + random() % 900000) + "\x08" "ART" +
                    std::to_string(random() % 2000) + "\x08" + std::to_string(random() % 1000) + "." +
                    std::to_string(random() % 100) + "\x08" "20261214" + std::to_string(80000 + random() % 100000) +
                    "\x08" "Customer " + std::to_string(random() % 300) + "\r\n";
        }
        rows.resize(10'000'000);
        std::ofstream(source, std::ios::binary).write(rows.data(), static_cast<std::streamsize>(rows.size()));
    }
    ~TransferFile()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

TransferFile& File()
{
    static TransferFile file;
    return file;
}

void BM_LzmaCompressFile(benchmark::State& state)
{
    TransferFile& file = File();
    for (auto _ : state) {
        const CString result = CompressFile(kCompressionLzma, file.deviceSource, file.devicePacked);
        if (!result.IsEmpty())
            state.SkipWithError(result.ToUtf8().c_str());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(file.source)));
    state.counters["ratio"] = static_cast<double>(std::filesystem::file_size(file.packed)) /
                              static_cast<double>(std::filesystem::file_size(file.source));
}
BENCHMARK(BM_LzmaCompressFile)->Unit(benchmark::kMillisecond);

void BM_LzmaUncompressFile(benchmark::State& state)
{
    TransferFile& file = File();
    CompressFile(kCompressionLzma, file.deviceSource, file.devicePacked);
    for (auto _ : state) {
        const CString result = UncompressFile(kCompressionLzma, file.devicePacked, file.deviceRestored);
        if (!result.IsEmpty())
            state.SkipWithError(result.ToUtf8().c_str());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(file.source)));
}
BENCHMARK(BM_LzmaUncompressFile)->Unit(benchmark::kMillisecond);

// The xz tool in the same layout at level 1 (its own dictionary and match finder).
void BM_XzToolCompressFile(benchmark::State& state)
{
    TransferFile& file = File();
    if (std::system("command -v xz >/dev/null 2>&1") != 0) {
        state.SkipWithError("xz not installed");
        return;
    }
    const std::string command = "xz --format=lzma -1 -c '" + file.source.string() + "' > '" +
                                (file.folder / "xz.lzma").string() + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("xz failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(file.source)));
    state.counters["ratio"] = static_cast<double>(std::filesystem::file_size(file.folder / "xz.lzma")) /
                              static_cast<double>(std::filesystem::file_size(file.source));
}
BENCHMARK(BM_XzToolCompressFile)->Unit(benchmark::kMillisecond)->UseRealTime();  // the work is in a child process

}  // namespace
