// The anchor of the import benchmarks: the sqlite3 shell as a child process (its start-up
// included) importing a file into a fresh database each run, its output checked.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

// Runs the shell command once per turn after removing the database it creates; the
// command's last statement prints the imported row count, which must be rows.
inline void RunShellImport(benchmark::State& state, const std::filesystem::path& database, const std::string& command,
                           int rows)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(database);
        state.ResumeTiming();
        std::string output;
        if (FILE* shell = popen(command.c_str(), "r")) {
            char buffer[64];
            while (std::fgets(buffer, sizeof buffer, shell))
                output += buffer;
            pclose(shell);
        }
        if (output != std::to_string(rows) + "\n")
            state.SkipWithError("the sqlite3 shell did not bring every row");
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
