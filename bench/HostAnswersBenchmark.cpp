// What the program reads from the host and keeps, as the host's files and tools grow: a
// lookup in a device settings file of 800 and of 8,000 sections (its bound is 16384
// lines) stamped a day
// ahead of the clock (written while the clock stood later: the file counts as unchanged,
// so a lookup costs the same at both sizes; before, such a file was parsed again at each
// lookup, 20 x 129 lookups in 1,000,000 sections taking 7.8 s), and a dial-up tool that
// prints without end, read to bounds of 1 MiB and 16 MiB: the run ends at its bound and
// the memory it held follows the bound, not the tool (before, a tool printing 1.5 GB held
// 6.5 GB).
#include "platform/DevicePath.h"
#include "platform/DeviceSettings.h"
#include "platform/DialUpHost.h"
#include "support/PeakMemory.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A device root of its own for one benchmark, removed afterwards.
class BenchDevice {
public:
    explicit BenchDevice(const char* name)
        : m_folder(std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(getpid())))
    {
        std::filesystem::create_directories(m_folder / "Windows");
    }
    ~BenchDevice() { std::filesystem::remove_all(m_folder); }
    const std::filesystem::path& Folder() const { return m_folder; }
    std::filesystem::path Settings() const { return m_folder / "Windows" / "qclient.ini"; }

private:
    std::filesystem::path m_folder;
};

void BM_SettingsLookupOfAFileStampedAhead(benchmark::State& state)
{
    const auto sections = state.range(0);
    const BenchDevice device("qclient-ahead-bench");
    {
        std::ofstream out(device.Settings(), std::ios::binary);
        for (int64_t section = 0; section < sections; ++section)
            out << "[Section" << section << "]\r\nKey=value " << section << "\r\n";
        out << "[Device]\r\nOemInfo=bench\r\n";
    }
    std::filesystem::last_write_time(device.Settings(),
                                     std::filesystem::file_time_type::clock::now() + std::chrono::hours(24));
    platform::ScopedDeviceRoot root(device.Folder());
    if (platform::GetDeviceSetting(u"Device", u"OemInfo") != CString(u"bench"))
        state.SkipWithError("the setting was not read");
    const uint64_t parses = platform::DeviceSettingsParses();
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::GetDeviceSetting(u"Device", u"OemInfo"));
    state.counters["parses"] = static_cast<double>(platform::DeviceSettingsParses() - parses);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SettingsLookupOfAFileStampedAhead)->Arg(800)->Arg(8'000)->Unit(benchmark::kMicrosecond);

void BM_DialUpToolPrintingWithoutEnd(benchmark::State& state)
{
    const BenchDevice device("qclient-dialup-bench");
    const std::filesystem::path tool = device.Folder() / "endless-nmcli";
    std::ofstream(tool) << "#!/bin/sh\nexec yes 'a phone book entry that is never the one dialled'\n";
    ::chmod(tool.c_str(), 0700);
    std::ofstream(device.Settings(), std::ios::binary)
        << "[DialUp]\r\nTool=" << tool.string() << "\r\nMaxToolOutputBytes=" << state.range(0) << "\r\n";
    platform::ScopedDeviceRoot root(device.Folder());
    platform::dialup::UseHostService();
    bench_support::PeakMemory memory;
    for (auto _ : state) {
        platform::dialup::DialParameters parameters;
        parameters.entryName = u"Office";
        platform::dialup::ConnectionHandle handle = 0;
        if (platform::dialup::host::Dial(parameters, handle) == platform::dialup::kSuccess) {
            state.SkipWithError("an endless tool's book was read");
            break;
        }
    }
    memory.Report(state);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DialUpToolPrintingWithoutEnd)
    ->Arg(1 << 20)
    ->Arg(16 << 20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
