// Start-up of the program to the first page's picture, beside a bare Qt program. Each
// iteration runs `qclient` on a copy of the bundled example device headless with
// --screenshot, as scripts/run.sh does without a display: it opens the launcher and the
// example project, draws its first page, saves the picture and ends. The anchor
// (bench_startup_anchor) starts Qt offscreen, draws a page of text and saves a PNG.
// The time reported is the child's wall time; the counter processor_ms is its processor
// time (user and system, from wait4), split into user_ms and system_ms. The first page's
// after-open timer (200 ms on the root page) is part of the program's wall time: the
// picture is taken when it has fired.
// StartUpBesideBareQt runs the two in turns and gives the ratio of their medians.
// LoadBesideBareQt does the same with `qclient --version`: the libraries the program is
// linked with (the anchor's but for the display's plugins, see `LD_DEBUG=libs`) loaded
// and bound, its static initialisers run and its exit, nothing else. With TwoKeyDerivations it is the part of the start-up that no work
// of the program's own can shorten.
// TwoKeyDerivations is the part of the start-up that the file format fixes: the page
// cipher's keys of the project file and of the data file, derived one after the other
// (the data file's key is read from the project file) with the cipher's iteration count,
// by the program's own PBKDF2 and, as TwoKeyDerivationsLibcrypto, by libcrypto's
// PKCS5_PBKDF2_HMAC: the difference is what the own code saves at each start-up.
#include "platform/Sha256.h"
#include "support/BuildPaths.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <sqlite3.h>
#include <time.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace {

namespace paths = testing_support::build_paths;

struct RunCost {
    bool succeeded = false;
    double wallSeconds = 0;
    double userSeconds = 0;
    double systemSeconds = 0;
};

double Seconds(const timeval& time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// Runs a program to its end with its output thrown away; its wall and processor time.
RunCost RunProgram(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    RunCost cost;
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return cost;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child)
        return cost;
    cost.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.userSeconds = Seconds(usage.ru_utime);
    cost.systemSeconds = Seconds(usage.ru_stime);
    cost.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return cost;
}

std::filesystem::path OutputFolder()
{
    const std::filesystem::path folder = std::filesystem::path(paths::qclient_test_output_dir) / "startup";
    std::filesystem::create_directories(folder);
    return folder;
}

// A fresh copy of the example device with its project made, as scripts/run.sh makes it.
std::filesystem::path MakeExampleDevice()
{
    const std::filesystem::path project = paths::qclient_example_project_dir;
    const std::filesystem::path device = OutputFolder() / "example-device";
    std::filesystem::remove_all(device);
    std::filesystem::copy(project.parent_path() / "device", device, std::filesystem::copy_options::recursive);
    const RunCost made = RunProgram({paths::qclient_mkproject_path, "--device-root", device.string(), "--name",
                                     "Example", (project / "Example.sql").string(),
                                     (project / "Example-data.sql").string()});
    return made.succeeded ? device : std::filesystem::path();
}

void Measure(benchmark::State& bench, const std::vector<std::string>& arguments)
{
    // One run first: the file system cache and the device's own files of a first start.
    if (!RunProgram(arguments).succeeded) {
        bench.SkipWithError("the program did not end normally");
        return;
    }
    double userSeconds = 0;
    double systemSeconds = 0;
    for (auto _ : bench) {
        const RunCost cost = RunProgram(arguments);
        if (!cost.succeeded) {
            bench.SkipWithError("the program did not end normally");
            return;
        }
        bench.SetIterationTime(cost.wallSeconds);
        userSeconds += cost.userSeconds;
        systemSeconds += cost.systemSeconds;
    }
    const double runs = static_cast<double>(bench.iterations());
    bench.counters["processor_ms"] = benchmark::Counter((userSeconds + systemSeconds) * 1000.0 / runs);
    bench.counters["user_ms"] = benchmark::Counter(userSeconds * 1000.0 / runs);
    bench.counters["system_ms"] = benchmark::Counter(systemSeconds * 1000.0 / runs);
}

void QClientStartUpToFirstPagePicture(benchmark::State& bench)
{
    const std::filesystem::path device = MakeExampleDevice();
    if (device.empty()) {
        bench.SkipWithError("the example project could not be made");
        return;
    }
    Measure(bench, {paths::qclient_executable_path, "--device-root", device.string(), "--display", "headless",
                    "--screenshot", (OutputFolder() / "qclient-start.png").string()});
}

// The anchor: a bare Qt program that draws a page of text offscreen and saves it.
void BareQtPageToPicture(benchmark::State& bench)
{
    Measure(bench, {paths::qclient_startup_anchor_path, (OutputFolder() / "anchor-start.png").string()});
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The program and the anchor run in turns, one pair per iteration (which of the two runs
// first alternates), so that whatever else the machine does in the meantime weighs on both
// alike. Counters: the medians of both processor times and their ratio.
void InTurnsWithAnchor(benchmark::State& bench, const std::vector<std::string>& program)
{
    const std::vector<std::string> anchor = {paths::qclient_startup_anchor_path,
                                             (OutputFolder() / "anchor-start.png").string()};
    if (!RunProgram(program).succeeded || !RunProgram(anchor).succeeded) {
        bench.SkipWithError("a program did not end normally");
        return;
    }
    std::vector<double> ours;
    std::vector<double> bare;
    bool anchorFirst = false;
    for (auto _ : bench) {
        RunCost first = RunProgram(anchorFirst ? anchor : program);
        RunCost second = RunProgram(anchorFirst ? program : anchor);
        if (anchorFirst)
            std::swap(first, second);
        anchorFirst = !anchorFirst;
        if (!first.succeeded || !second.succeeded) {
            bench.SkipWithError("a program did not end normally");
            return;
        }
        bench.SetIterationTime(first.wallSeconds);
        ours.push_back((first.userSeconds + first.systemSeconds) * 1000.0);
        bare.push_back((second.userSeconds + second.systemSeconds) * 1000.0);
    }
    const double ourMedian = Median(ours);
    const double bareMedian = Median(bare);
    bench.counters["processor_ms"] = benchmark::Counter(ourMedian);
    bench.counters["anchor_ms"] = benchmark::Counter(bareMedian);
    bench.counters["ratio"] = benchmark::Counter(bareMedian > 0 ? ourMedian / bareMedian : 0.0);
}

void StartUpBesideBareQt(benchmark::State& bench)
{
    const std::filesystem::path device = MakeExampleDevice();
    if (device.empty()) {
        bench.SkipWithError("the example project could not be made");
        return;
    }
    InTurnsWithAnchor(bench, {paths::qclient_executable_path, "--device-root", device.string(), "--display",
                              "headless", "--screenshot", (OutputFolder() / "qclient-start.png").string()});
}

// The program loaded and ended without starting anything: `qclient --version`.
void LoadBesideBareQt(benchmark::State& bench)
{
    InTurnsWithAnchor(bench, {paths::qclient_executable_path, "--version"});
}

double ProcessorSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

using Derivation = void (*)(const std::string& password, const uint8_t* salt, int iterations, uint8_t* key);

void DeriveWithOwnCode(const std::string& password, const uint8_t* salt, int iterations, uint8_t* key)
{
    FastPbkdf2HmacSha256(reinterpret_cast<const uint8_t*>(password.data()), password.size(), salt, 16,
                         static_cast<uint32_t>(iterations), key, 32);
}

void DeriveWithLibcrypto(const std::string& password, const uint8_t* salt, int iterations, uint8_t* key)
{
    PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, 16, iterations, EVP_sha256(), 32,
                      key);
}

// The two key derivations of a start-up, in this process: time and processor time.
void TwoKeyDerivationsWith(benchmark::State& bench, Derivation derive)
{
    sqlite3* connection = nullptr;
    sqlite3_open(":memory:", &connection);
    const int iterations = sqlite3mc_config_cipher(connection, "chacha20", "kdf_iter", -1);
    sqlite3_close(connection);
    if (iterations <= 0) {
        bench.SkipWithError("the cipher's iteration count could not be read");
        return;
    }
    const std::string password = "a key of the length of the project key...";
    const uint8_t salts[2][16] = {{1, 2, 3}, {4, 5, 6}};
    uint8_t key[32];
    double processorSeconds = 0;
    for (auto _ : bench) {
        const double start = ProcessorSeconds();
        for (const auto& salt : salts) {
            derive(password, salt, iterations, key);
            benchmark::DoNotOptimize(key);
        }
        processorSeconds += ProcessorSeconds() - start;
    }
    bench.counters["processor_ms"] =
        benchmark::Counter(processorSeconds * 1000.0 / static_cast<double>(bench.iterations()));
    bench.counters["iterations_each"] = benchmark::Counter(iterations);
}

// The program's own derivation (SHA instructions where the processor has them)...
void TwoKeyDerivations(benchmark::State& bench) { TwoKeyDerivationsWith(bench, DeriveWithOwnCode); }

// ... beside libcrypto's PBKDF2, which the program links anyway, on the same inputs.
void TwoKeyDerivationsLibcrypto(benchmark::State& bench) { TwoKeyDerivationsWith(bench, DeriveWithLibcrypto); }

double Minimum(const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

BENCHMARK(QClientStartUpToFirstPagePicture)
    ->Iterations(1)
    ->UseManualTime()
    ->ComputeStatistics("min", Minimum)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(StartUpBesideBareQt)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(LoadBesideBareQt)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(TwoKeyDerivations)->Iterations(1)->ComputeStatistics("min", Minimum)->Unit(benchmark::kMillisecond);
BENCHMARK(TwoKeyDerivationsLibcrypto)->Iterations(1)->ComputeStatistics("min", Minimum)->Unit(benchmark::kMillisecond);
BENCHMARK(BareQtPageToPicture)
    ->Iterations(1)
    ->UseManualTime()
    ->ComputeStatistics("min", Minimum)
    ->Unit(benchmark::kMillisecond);

}  // namespace
