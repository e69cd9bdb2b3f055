// Costs that follow what a file holds, at two sizes ten times apart: a lookup in a device
// settings file with one line of 10 MB and of 100 MB (the file is parsed once and kept,
// so a lookup costs the same whatever the file's size), and the JSON import of 1.67 MB
// and 16.7 MB of empty objects with the peak memory of a run. The larger holds more
// values than an import may ([Limits] MaxImportValues): it is refused with the memory
// error before it is parsed, so its peak stays a few times the file instead of the
// parsed tree's 78 times.
#include "actions/ExecutionContext.h"
#include "commands/dataexchange/JsonImport.h"
#include "platform/DevicePath.h"
#include "platform/DeviceSettings.h"
#include "runtime/ErrorRecord.h"
#include "runtime/Query.h"
#include "runtime/TextLimits.h"
#include "support/BenchPage.h"
#include "support/PeakMemory.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using bench_support::PeakMemory;


void BM_SettingsLookupBesideALongLine(benchmark::State& state)
{
    const auto lineBytes = static_cast<size_t>(state.range(0));
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qclient-settings-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "Windows");
    {
        platform::ScopedDeviceRoot root(folder);
        const std::filesystem::path file = folder / "Windows" / "qclient.ini";
        {
            std::ofstream out(file, std::ios::binary);
            out << "[Device]\nLong=" << std::string(lineBytes, 'x') << "\nOemInfo=bench\n";
        }
        // A file left alone for a while: its parsed table is kept.
        std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
        if (platform::GetDeviceSetting(u"Device", u"OemInfo") != CString(u"bench"))
            state.SkipWithError("the setting was not read");
        for (auto _ : state)
            benchmark::DoNotOptimize(platform::GetDeviceSetting(u"Device", u"OemInfo"));
    }
    std::filesystem::remove_all(folder);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SettingsLookupBesideALongLine)->Arg(10'000'000)->Arg(100'000'000)->Unit(benchmark::kMicrosecond);

// The project tables an import's data source reads.
class JsonHost : public BenchDataHost {
public:
    explicit JsonHost(size_t bytes) : BenchDataHost("json")
    {
        Query project(&Project());
        project.Execute(u"Create Table MFTAB(TABTAB Text, TABIDP Integer)");
        project.Execute(u"Create Table MFODB(ODBIDP Integer, ODBTYP Integer, ODBODB Text, ODBDBN Text, ODBOUS Text, "
                        u"ODBOPW Text, ODBOLP Integer, ODBPRT Integer, ODBCST Text, ODBNUM Integer, ODBLTM Text, "
                        u"ODBRTM Text, ODBUAQ Text, ODBNLO Text, ODBPRF Text, ODBPTH Text)");
        std::string text = "[{}";
        while (text.size() + 4 < bytes)
            text += ",{}";
        text += "]";
        std::ofstream(Folder() / "in.json", std::ios::binary) << text;
    }
};

void BM_JsonImportOfEmptyObjects(benchmark::State& state)
{
    const auto bytes = static_cast<size_t>(state.range(0));
    JsonHost host(bytes);
    BenchPage page(&host);
    // From the file, no table: the items are walked and nothing is written.
    const CString parameters = u"1\x02\"\\in.json\"\x02\x02\x02\x02\x02" u"0\x02" u"0\x02" u"0\x02\x02";
    const bool refused = static_cast<int64_t>(bytes / 3) * 2 > platform::kDefaultMaxImportValues;
    PeakMemory memory;
    for (auto _ : state) {
        ExecutionContext context;
        ErrorRecord error;
        int32_t recordCount = 0;
        context.AttachRecords(&error, &recordCount, nullptr);
        CommandArgs args;
        args.parameters = parameters;
        args.context = &context;
        CmdImportJsonToTable(page, args);
        if (error.code != (refused ? kOutOfMemoryError : 0)) {
            state.SkipWithError("the import did not end as expected");
            break;
        }
    }
    memory.Report(state);
    state.counters["file_mb"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_JsonImportOfEmptyObjects)->Arg(1'670'000)->Arg(16'700'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
