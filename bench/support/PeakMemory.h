// The process's peak resident memory while a benchmark's loop runs, read from
// /proc/self/status, for the benchmarks that report what a run holds.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace bench_support {

// A figure of /proc/self/status in MiB (VmRSS, VmHWM), 0 when it cannot be read.
inline double StatusMebibytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::strtod(line.c_str() + prefix.size(), nullptr) / 1024.0;
    return 0;
}

// The peak while the loop runs (VmHWM, reset when this is made) and how far it rose
// above where the resident memory stood then.
class PeakMemory {
public:
    PeakMemory()
    {
        std::ofstream("/proc/self/clear_refs") << "5";
        m_before = StatusMebibytes("VmRSS");
    }
    void Report(benchmark::State& state) const
    {
        state.counters["peak_rss_mb"] = StatusMebibytes("VmHWM");
        state.counters["peak_above_start_mb"] = Rise();
    }
    // How far the peak rose above the start, in MiB.
    double Rise() const { return StatusMebibytes("VmHWM") - m_before; }

private:
    double m_before = 0;
};

}  // namespace bench_support
