// Start-up of the program to the first page's picture, beside a bare Qt program. Each
// iteration runs `qclient` on a copy of the bundled example device headless with
// --screenshot, as scripts/run.sh does without a display: it opens the launcher and the
// example project, draws its first page, saves the picture and ends. The anchor
// (bench_startup_anchor) starts Qt offscreen, draws a page of text and saves a PNG.
// The time reported is the child's wall time; the counter processor_ms is its processor
// time (user and system, from wait4). The first page's after-open timer (200 ms on the
// root page) is part of the program's wall time: the picture is taken when it has fired.
#include "support/BuildPaths.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace paths = testing_support::build_paths;

struct RunCost {
    bool succeeded = false;
    double wallSeconds = 0;
    double processorSeconds = 0;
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
    cost.processorSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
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
    double processorSeconds = 0;
    for (auto _ : bench) {
        const RunCost cost = RunProgram(arguments);
        if (!cost.succeeded) {
            bench.SkipWithError("the program did not end normally");
            return;
        }
        bench.SetIterationTime(cost.wallSeconds);
        processorSeconds += cost.processorSeconds;
    }
    bench.counters["processor_ms"] =
        benchmark::Counter(processorSeconds * 1000.0 / static_cast<double>(bench.iterations()));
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

double Minimum(const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

BENCHMARK(QClientStartUpToFirstPagePicture)
    ->Iterations(1)
    ->UseManualTime()
    ->ComputeStatistics("min", Minimum)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BareQtPageToPicture)
    ->Iterations(1)
    ->UseManualTime()
    ->ComputeStatistics("min", Minimum)
    ->Unit(benchmark::kMillisecond);

}  // namespace
