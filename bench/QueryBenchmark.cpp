// Cost of reading a query result of 100,000 rows of three columns through `Query`
// (whole result held, fields read as CString; also the first 10,000 rows, for the time
// per row at both sizes) side by side with a plain sqlite3_step
// loop over the same statement on the same connection, once reading the raw UTF-8
// cells and once making the same CStrings.
#include "platform/DevicePath.h"
#include "runtime/Database.h"
#include "runtime/Query.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Times four ways of getting the same three columns out of one SQLite table. Shared() builds the
// table once, and the benchmarks call it ahead of their timed loops, so the filling stays out of
// the figures. Two go through Query, one walking the fields and one only executing; the other two
// prepare, step and finalize the statement by hand on the same connection. Where fields are read,
// their lengths are summed and the sum goes to DoNotOptimize, so the reads have a used result.
constexpr const char* kSelect = "Select ID, NAME, PRICE From ITEMS";
constexpr int kRows = 100000;

// One plain database with the rows, in a device root of its own, made on first use.
class BenchmarkDatabase {
public:
    // Members are initialized in the order they are declared: the folder's path, the folder
    // itself, then the device root set to it. Open comes after all three because it takes the file
    // as a device path.
    BenchmarkDatabase()
        : m_folder(std::filesystem::temp_directory_path() / ("qclient-bench-" + std::to_string(getpid()))),
          m_created(std::filesystem::create_directories(m_folder)), m_root(m_folder)
    {
        m_database.Open(u"\\bench.qdb", u"", kDatabaseBusyTimeoutMs, false);
        m_database.SetInjectionGuard(false);
        Query query(&m_database);
        query.Execute(u"Create Table ITEMS(ID Integer, NAME Text, PRICE Real)");
        query.Execute(u"Begin Transaction");
        // The recursion starts at 1 and adds its last row from i = 99999, so ID runs from 1 to
        // 100000. Row 4 is 4, 'Item number 4', 1.0.
        query.Execute(u"With Recursive n(i) As (Select 1 Union All Select i + 1 From n Where i < " +
                      CString(std::to_string(kRows)) +
                      u") Insert Into ITEMS Select i, 'Item number ' || i, i * 0.25 From n");
        query.Execute(u"Commit Transaction");
    }
    ~BenchmarkDatabase()
    {
        // Closed before the folder is deleted, so the database file is no longer open by then. The
        // error_code overload reports a failed removal without throwing out of the destructor.
        m_database.Close();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    Database& Get() { return m_database; }

private:
    std::filesystem::path m_folder;
    bool m_created;
    platform::ScopedDeviceRoot m_root;
    Database m_database;
};

BenchmarkDatabase& Shared()
{
    static BenchmarkDatabase database;
    return database;
}

void BM_QueryExecuteAndReadFields(benchmark::State& state)
{
    Database& database = Shared().Get();
    const auto rows = static_cast<int>(state.range(0));
    // The argument 10000 gives "... Limit 10000"; with 100000 the limit covers the whole table,
    // the same rows BM_QueryExecuteOnly gets.
    const CString select = CString(kSelect) + u" Limit " + CString(std::to_string(rows));
    for (auto _ : state) {
        Query query(&database);
        query.Execute(select);
        size_t units = 0;
        while (query.MoveNext())
            for (int c = 0; c < 3; ++c)
                units += static_cast<size_t>(query.GetField(c).GetLength());
        benchmark::DoNotOptimize(units);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_QueryExecuteAndReadFields)->Arg(kRows / 10)->Arg(kRows)->Unit(benchmark::kMillisecond);

void BM_QueryExecuteOnly(benchmark::State& state)
{
    Database& database = Shared().Get();
    // Leaves out MoveNext and GetField, so the gap to BM_QueryExecuteAndReadFields at 100,000 rows
    // is the cost of walking the result.
    for (auto _ : state) {
        Query query(&database);
        benchmark::DoNotOptimize(query.Execute(CString(kSelect)));
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_QueryExecuteOnly)->Unit(benchmark::kMillisecond);

void BM_SqliteStepLoopRawCells(benchmark::State& state)
{
    sqlite3* connection = Shared().Get().Handle();
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(connection, kSelect, -1, &statement, nullptr);
        size_t bytes = 0;
        while (sqlite3_step(statement) == SQLITE_ROW)
            for (int c = 0; c < 3; ++c) {
                // Must come before sqlite3_column_bytes: it converts ID and PRICE to text, and the
                // byte count is then that of the text, 6 for ID 100000.
                sqlite3_column_text(statement, c);
                bytes += static_cast<size_t>(sqlite3_column_bytes(statement, c));
            }
        sqlite3_finalize(statement);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_SqliteStepLoopRawCells)->Unit(benchmark::kMillisecond);

void BM_SqliteStepLoopToCString(benchmark::State& state)
{
    sqlite3* connection = Shared().Get().Handle();
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(connection, kSelect, -1, &statement, nullptr);
        size_t units = 0;
        while (sqlite3_step(statement) == SQLITE_ROW)
            for (int c = 0; c < 3; ++c) {
                // A NULL cell gives a null pointer and becomes an empty CString. The pointer holds
                // only until the next step, so the CString is made while the row is current.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
                const CString field = text ? CString::FromUtf8(std::string_view(
                                                 text, static_cast<size_t>(sqlite3_column_bytes(statement, c))))
                                           : CString();
                units += static_cast<size_t>(field.GetLength());
            }
        sqlite3_finalize(statement);
        benchmark::DoNotOptimize(units);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_SqliteStepLoopToCString)->Unit(benchmark::kMillisecond);

}  // namespace
