// The JSON and XML imports of one file at n and 10n bytes, each run in a child process of
// its own, reporting the child's peak resident memory above where it stood before the
// import (`peak_mb`), the file's size (`file_mb`) and their ratio (`peak_per_file_byte`).
// `sqlite_mb` is the part SQLite's own peak (its page cache) takes of it, up to 2 MiB or
// so whatever the file: it weighs most in the small files, and
// `beside_sqlite_per_file_byte` leaves it out.
// Two shapes per format: rows of three values, and the densest text the value bound lets
// through (empty objects, empty elements), where a tree of values costs the most. The
// ratio should stay within 10 and about the same from n to 10n; time grows with n.
#include "actions/ExecutionContext.h"
#include "commands/dataexchange/JsonImport.h"
#include "commands/dataexchange/XmlImport.h"
#include "runtime/ErrorRecord.h"
#include "runtime/Query.h"
#include "support/BenchPage.h"
#include "support/PeakMemory.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

enum class Format { Json, Xml };
enum class Shape { Rows, Dense };

// The file of about `bytes` bytes.
std::string MakeFile(Format format, Shape shape, size_t bytes)
{
    std::string text = format == Format::Json ? "{\"items\":[" : "<r>";
    for (size_t i = 0; text.size() < bytes; ++i) {
        const std::string n = std::to_string(i);
        if (format == Format::Json && shape == Shape::Rows)
            text += (i > 0 ? ",{\"code\":\"J" : "{\"code\":\"J") + n + "\",\"name\":\"Item " + n + "\",\"qty\":" + n + ".25}";
        else if (format == Format::Json)
            text += i > 0 ? ",{}" : "{}";
        else if (shape == Shape::Rows)
            text += "<i c=\"X" + n + "\"><name>Item " + n + "</name><qty>" + n + ",25</qty></i>";
        else
            text += "<i/>";
    }
    return text + (format == Format::Json ? "]}" : "</r>");
}

CString Parameters(Format format)
{
    if (format == Format::Json)
        return u"1\x02\"\\in.json\"\x02TBL(ITEMS)\x02\x02\"items\"\x02\x02" u"0\x02" u"0\x02" u"0\x02"
               u"1\x05\"code\"\x05" u"0\x05" u"1\x05" u"1\x05" u"COL(CODE)\x05" u"0\x05\x04"
               u"1\x05\"name\"\x05" u"0\x05" u"1\x05" u"1\x05" u"COL(NAME)\x05" u"0\x05\x04"
               u"1\x05\"qty\"\x05" u"0\x05" u"2\x05" u"3\x05" u"COL(QTY)\x05" u"0\x05\x02";
    return u"1\x02\"\\in.xml\"\x02TBL(ITEMS)\x02" u"0\x02\"r\"\x02\"i\"\x02"
           u"\"c\"\x05" u"1\x05" u"1\x05" u"COL(CODE)\x05" u"0\x05\x02\",\"\x02" u"0\x02" u"0\x02" u"0\x02"
           u"1\x05\"name\"\x05" u"0\x05" u"1\x05" u"1\x05" u"COL(NAME)\x05" u"0\x05\x04"
           u"1\x05\"qty\"\x05" u"0\x05" u"2\x05" u"3\x05" u"COL(QTY)\x05" u"0\x05\x02";
}

// What a child reports: its rise in peak memory and SQLite's peak, in MiB; a negative
// rise when the import failed.
struct Peaks {
    double rise = -1;
    double sqlite = 0;
};

// Imports the file in a child process, which sends its peaks through a pipe.
Peaks ImportInChild(Format format, const std::filesystem::path& file)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return Peaks{};
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        Peaks peaks;
        {
            BenchDataHost host("import");
            host.AddImportCatalog();
            std::filesystem::copy_file(file, host.Folder() / (format == Format::Json ? "in.json" : "in.xml"));
            BenchPage page(&host);
            Query(&host.Data()).Execute(u"Create Table ITEMS(CODE Text, NAME Text, QTY Numeric, M_SYN Text)");
            ExecutionContext context;
            ErrorRecord error;
            int32_t recordCount = 0;
            context.AttachRecords(&error, &recordCount, nullptr);
            CommandArgs args;
            args.parameters = Parameters(format);
            args.context = &context;
            malloc_trim(0);
            sqlite3_memory_highwater(1);
            bench_support::PeakMemory peak;
            if (format == Format::Json)
                CmdImportJsonToTable(page, args);
            else
                CmdImportXmlToTable(page, args);
            if (error.code == 0)
                peaks = {peak.Rise(), static_cast<double>(sqlite3_memory_highwater(0)) / (1024.0 * 1024.0)};
        }
        const ssize_t written = write(pipeEnds[1], &peaks, sizeof peaks);
        _exit(written == sizeof peaks ? 0 : 1);
    }
    close(pipeEnds[1]);
    Peaks peaks;
    if (child < 0 || read(pipeEnds[0], &peaks, sizeof peaks) != sizeof peaks)
        peaks = Peaks{};
    close(pipeEnds[0]);
    if (child > 0)
        waitpid(child, nullptr, 0);
    return peaks;
}

void BM_StructuredImportPeak(benchmark::State& state, Format format, Shape shape)
{
    const size_t bytes = static_cast<size_t>(state.range(0)) * 1024;
    const std::string text = MakeFile(format, shape, bytes);
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("qclient-import-" + std::to_string(getpid()) +
                                        (format == Format::Json ? ".json" : ".xml"));
    std::ofstream(file, std::ios::binary) << text;
    Peaks peaks;
    for (auto _ : state) {
        peaks = ImportInChild(format, file);
        if (peaks.rise < 0)
            state.SkipWithError("the import failed");
    }
    std::filesystem::remove(file);
    const double fileMb = static_cast<double>(text.size()) / (1024.0 * 1024.0);
    state.counters["file_mb"] = fileMb;
    state.counters["peak_mb"] = peaks.rise;
    state.counters["sqlite_mb"] = peaks.sqlite;
    state.counters["peak_per_file_byte"] = peaks.rise / fileMb;
    state.counters["beside_sqlite_per_file_byte"] = (peaks.rise - peaks.sqlite) / fileMb;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

}  // namespace

// 290 KB and 2.9 MB: the dense shapes' 2.9 MB lie just under the default bound of 2,000,000 values.
BENCHMARK_CAPTURE(BM_StructuredImportPeak, JsonRows, Format::Json, Shape::Rows)
    ->Arg(290)->Arg(2900)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_StructuredImportPeak, JsonEmptyObjects, Format::Json, Shape::Dense)
    ->Arg(290)->Arg(2900)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_StructuredImportPeak, XmlRows, Format::Xml, Shape::Rows)
    ->Arg(290)->Arg(2900)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_StructuredImportPeak, XmlEmptyElements, Format::Xml, Shape::Dense)
    ->Arg(290)->Arg(2900)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
