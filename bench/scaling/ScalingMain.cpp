// The scaling benchmark's own main: it runs each count that a project, a file or a peer
// drives at n and at 10n (the benchmarks of those counts, compiled in from their
// folders) and, after the usual report, prints one line per count with the two times
// and their ratio t(10n)/t(n): a cost that grows linearly gives about 10, and anything
// well above it is the next cost that grows faster than its count. A given
// --benchmark_filter replaces the list of counts; with --benchmark_repetitions the table
// takes each size's fastest run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// The counts and the benchmarks that drive them (the first argument of each is the count).
constexpr const char* kCounts =
    "^(ControlReferencesOnPageOfManyControls"        // controls on a page (CTRL(n) write and read)
    "|ListAndComboFilled"                           // entries of a List (and a combo box), filled
    "|SortedListFilled"                             // entries of a sorted List, filled in order
    "|ListSelectsItsLast/items:(10000|100000)$"     // entries of a List, the last selected
    // Looper items, all in view with windows; from 20,000 on (20 lines of 1,000 cells)
    // each item's Label overlaps as many others as it ever will, so the two sizes do the
    // same work per item (at 2,000 the Labels overlap a tenth as many).
    "|LooperFillAllInView/(20000|200000)/0"
    "|BM_DataLoopXml"                               // elements of the XML loop (kind 6)
    "|PostedCharactersTakenThroughWait"             // characters typed into an Input, one line and several
    "|MidOverEveryCharacterOfLongVariable"          // characters of a variable read one by one (MID)
    "|SearchForHalfTheText"                         // characters searched for a part half their length
    "|BM_QueryExecuteAndReadFields"                 // rows of a result
    "|BM_SaveAttachments"                           // attachments of a mail
    "|ExtractTinyEntriesThroughCommand"             // archive entries extracted
    "|ExtractTinyEntriesWithUnzip"                  // the same by the unzip tool, the anchor of the row above
    "|ListArchiveEntriesThroughCommand"             // archive entries listed
    "|BM_DeviceLinkBurstThenClose"                  // messages on a device link
    "|WalkFolderTreeThroughCommand"                 // folders walked
    "|ListFtpTreeToItsBound"                        // folders walked on an FTP server
    "|BM_SettingsLookupOfAFileStampedAhead"         // sections of a settings file stamped ahead of the clock
    ")(/|$)";

// One count at one size: the benchmark's name without its first argument, and that argument.
struct Measure {
    std::string count;
    long long n = 0;
};

Measure MeasureOf(const benchmark::BenchmarkReporter::Run& run)
{
    Measure measure;
    const std::string& args = run.run_name.args;
    const size_t slash = args.find('/');
    const std::string first = args.substr(0, slash);
    // A named argument reads "name:value".
    const size_t colon = first.find(':');
    measure.n = std::atoll(first.c_str() + (colon == std::string::npos ? 0 : colon + 1));
    measure.count = run.run_name.function_name;
    if (slash != std::string::npos)
        measure.count += "/*/" + args.substr(slash + 1);
    return measure;
}

// The console report, with the seconds per iteration of every run kept for the table.
class ScalingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration || run.iterations <= 0)
                continue;
            // The time the benchmark reports: the wall clock where it asks for it (work on
            // other threads and peers), else this thread's processor time.
            const double seconds =
                run.run_name.time_type.empty() ? run.cpu_accumulated_time : run.real_accumulated_time;
            // Of several repetitions (--benchmark_repetitions) the fastest: the least
            // disturbed by the rest of a busy machine.
            const Measure measure = MeasureOf(run);
            const double each = seconds / static_cast<double>(run.iterations);
            auto& sizes = m_seconds[measure.count];
            const auto known = sizes.find(measure.n);
            sizes[measure.n] = known == sizes.end() ? each : std::min(known->second, each);
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-62s %10s %10s %12s %12s %7s\n", "count", "N", "10N", "t(N) ms", "t(10N) ms", "ratio");
        for (const auto& [count, sizes] : m_seconds) {
            for (const auto& [n, seconds] : sizes) {
                const auto tenfold = sizes.find(n * 10);
                if (tenfold == sizes.end())
                    continue;
                const double ratio = seconds > 0 ? tenfold->second / seconds : 0;
                std::printf("%-62s %10lld %10lld %12.2f %12.2f %7.2f%s\n", count.c_str(), n, n * 10, seconds * 1e3,
                            tenfold->second * 1e3, ratio, ratio > kMostRatio ? "  above 15" : "");
            }
        }
        std::fflush(stdout);
    }

private:
    static constexpr double kMostRatio = 15.0;
    std::map<std::string, std::map<long long, double>> m_seconds;
};

}  // namespace

int main(int argc, char** argv)
{
    bool filtered = false;
    for (int i = 1; i < argc; ++i)
        filtered = filtered || std::strncmp(argv[i], "--benchmark_filter", 18) == 0;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ScalingReporter reporter;
    if (filtered)
        benchmark::RunSpecifiedBenchmarks(&reporter);
    else
        benchmark::RunSpecifiedBenchmarks(&reporter, kCounts);
    benchmark::Shutdown();
    return 0;
}
