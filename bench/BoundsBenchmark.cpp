// Costs that follow what a file holds, at two sizes ten times apart: a lookup in a device
// settings file with one line of 100 kB and of 1 MB (the file is parsed once and kept,
// so a lookup costs the same whatever the file's size), the parse of a settings file of
// 800 and 8,000 sections (its bound is 16384 lines) with its peak memory, a key after
// 10,000 and 100,000 sections read by the INI file class (its bound is 262144 lines), and
// the JSON and XML imports of
// 1.67 MB and 16.7 MB of empty objects and empty elements with the peak memory of a run.
// The larger holds more values than an import may ([Limits] MaxImportValues): the parser
// refuses it with the memory error before it builds its tree (JSON before it parses,
// XML while the walk for the root's end passes its tags), so its peak stays a few times
// the file instead of the parsed tree's 60 to 78 times.
#include "actions/ExecutionContext.h"
#include "commands/dataexchange/JsonImport.h"
#include "commands/dataexchange/XmlImport.h"
#include "foundation/IniFile.h"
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
BENCHMARK(BM_SettingsLookupBesideALongLine)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

// The first lookup after a device settings file of 800 and of 8,000 sections of one key
// each changed, which parses it again: the time and the memory per section stay flat as
// the file grows tenfold, and the parsed table holds about the file's own size.
void BM_SettingsParseOfManySections(benchmark::State& state)
{
    const auto sections = state.range(0);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qclient-sections-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "Windows");
    const std::filesystem::path file = folder / "Windows" / "qclient.ini";
    {
        std::ofstream out(file, std::ios::binary);
        for (int64_t section = 0; section < sections; ++section)
            out << "[Section" << section << "]\r\nKey=value " << section << "\r\n";
        out << "[Device]\r\nOemInfo=bench\r\n";
    }
    const auto fileBytes = static_cast<double>(std::filesystem::file_size(file));
    {
        platform::ScopedDeviceRoot root(folder);
        PeakMemory memory;
        // The first parse, untimed: it maps the table's memory, which each parse after
        // it fills again, at both sizes alike.
        if (platform::GetDeviceSetting(u"Device", u"OemInfo") != CString(u"bench"))
            state.SkipWithError("the setting was not read");
        int64_t round = 0;
        for (auto _ : state) {
            state.PauseTiming();
            // Another time stamp, long past: the next lookup parses the file again.
            std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() -
                                                       std::chrono::hours(1) - std::chrono::seconds(++round));
            state.ResumeTiming();
            if (platform::GetDeviceSetting(u"Device", u"OemInfo") != CString(u"bench")) {
                state.SkipWithError("the setting was not read");
                break;
            }
        }
        memory.Report(state);
    }
    std::filesystem::remove_all(folder);
    state.counters["file_mb"] = fileBytes / (1024.0 * 1024.0);
    state.SetItemsProcessed(state.iterations() * sections);
}
BENCHMARK(BM_SettingsParseOfManySections)->Arg(800)->Arg(8'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A key in the last of 10,000 and of 100,000 sections of an INI file, read by the INI
// file class (which keeps nothing between reads): the time per section stays flat, and a
// read holds one line at a time.
void BM_IniFileKeyAfterManySections(benchmark::State& state)
{
    const auto sections = state.range(0);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qclient-ini-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    {
        std::ofstream out(folder / "many.ini", std::ios::binary);
        for (int64_t section = 0; section < sections; ++section)
            out << "[Section" << section << "]\r\nKey=value " << section << "\r\n";
        out << "[Last]\r\nKey=found\r\n";
    }
    {
        platform::ScopedDeviceRoot root(folder);
        PeakMemory memory;
        IniFile file;
        file.SetFileName(u"\\many.ini");
        for (auto _ : state) {
            if (file.GetString(u"last", u"KEY", u"") != CString(u"found")) {
                state.SkipWithError("the key was not found");
                break;
            }
        }
        memory.Report(state);
    }
    std::filesystem::remove_all(folder);
    state.SetItemsProcessed(state.iterations() * sections);
}
BENCHMARK(BM_IniFileKeyAfterManySections)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The project tables an import's data source reads, and the file it imports: one unit
// repeated after a head to about the size given, then a tail.
class ImportHost : public BenchDataHost {
public:
    ImportHost(const char* name, size_t bytes, const std::string& head, const std::string& unit,
               const std::string& tail)
        : BenchDataHost(name)
    {
        Query project(&Project());
        project.Execute(u"Create Table MFTAB(TABTAB Text, TABIDP Integer)");
        project.Execute(u"Create Table MFODB(ODBIDP Integer, ODBTYP Integer, ODBODB Text, ODBDBN Text, ODBOUS Text, "
                        u"ODBOPW Text, ODBOLP Integer, ODBPRT Integer, ODBCST Text, ODBNUM Integer, ODBLTM Text, "
                        u"ODBRTM Text, ODBUAQ Text, ODBNLO Text, ODBPRF Text, ODBPTH Text)");
        std::string text = head;
        while (text.size() + unit.size() + tail.size() <= bytes)
            text += unit;
        text += tail;
        std::ofstream(Folder() / "in.txt", std::ios::binary) << text;
    }
};

// Runs an import command over the host's file until it ends with the expected code.
template <int32_t (*Import)(ActionPage&, CommandArgs)>
void RunImport(benchmark::State& state, ImportHost& host, const CString& parameters, size_t bytes, bool refused)
{
    BenchPage page(&host);
    PeakMemory memory;
    for (auto _ : state) {
        ExecutionContext context;
        ErrorRecord error;
        int32_t recordCount = 0;
        context.AttachRecords(&error, &recordCount, nullptr);
        CommandArgs args;
        args.parameters = parameters;
        args.context = &context;
        Import(page, args);
        if (error.code != (refused ? kOutOfMemoryError : 0)) {
            state.SkipWithError("the import did not end as expected");
            break;
        }
    }
    memory.Report(state);
    state.counters["file_mb"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

void BM_JsonImportOfEmptyObjects(benchmark::State& state)
{
    const auto bytes = static_cast<size_t>(state.range(0));
    ImportHost host("json", bytes, "[{}", ",{}", "]");
    // From the file, no table: the items are walked and nothing is written.
    const CString parameters = u"1\x02\"\\in.txt\"\x02\x02\x02\x02\x02" u"0\x02" u"0\x02" u"0\x02\x02";
    const bool refused = static_cast<int64_t>(bytes / 3) * 2 > platform::kDefaultMaxImportValues;
    RunImport<CmdImportJsonToTable>(state, host, parameters, bytes, refused);
}
BENCHMARK(BM_JsonImportOfEmptyObjects)->Arg(1'670'000)->Arg(16'700'000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_XmlImportOfEmptyElements(benchmark::State& state)
{
    const auto bytes = static_cast<size_t>(state.range(0));
    ImportHost host("xml", bytes, "", "<a/>", "");
    // From the file, no table: the elements "a" are walked and nothing is written.
    const CString parameters = u"1\x02\"\\in.txt\"\x02\x02" u"0\x02\x02\"a\"\x02\x02\x02" u"0\x02" u"0\x02" u"0\x02\x02";
    // The document, the two tags of the root the import wraps the text in and one tag an element.
    const bool refused = static_cast<int64_t>(bytes / 4) + 3 > platform::kDefaultMaxImportValues;
    RunImport<CmdImportXmlToTable>(state, host, parameters, bytes, refused);
}
BENCHMARK(BM_XmlImportOfEmptyElements)->Arg(1'670'000)->Arg(16'700'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
