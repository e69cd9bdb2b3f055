// A ZPL label job of 10,000 loop rows (a query into a data slot, two fields per row)
// written to an output file, beside an anchor in the same program that steps the same
// query with sqlite3_step and writes the same fields with snprintf.
#include "platform/DevicePath.h"
#include "print/engine/PrintContext.h"
#include "print/engine/PrintReport.h"
#include "runtime/AppState.h"
#include "runtime/Database.h"
#include "runtime/Query.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Times two ways of turning one SQLite table into a file of label text. A host object, built on
// first use and shared by both benchmarks, creates a temporary folder, uses it as the device root,
// fills the table and writes the template. The first benchmark hands that state to PrintReport,
// while the second runs the same select on the same connection and formats the rows itself. Both
// fetch the host before their timed loop, so its setup is not measured.
constexpr int kRows = 10000;
constexpr const char* kSelect = "select NAME, ID from ITEMS";

class LabelHost {
public:
    LabelHost()
        : m_folder(std::filesystem::temp_directory_path() / ("qclient-labels-" + std::to_string(getpid()))),
          m_created(std::filesystem::create_directories(m_folder)), m_root(m_folder)
    {
        m_data.Open(u"\\labels.qdb", u"", kDatabaseBusyTimeoutMs, false);
        Query query(&m_data);
        query.Execute(u"Create Table ITEMS(ID Integer, NAME Text)");
        // The recursive query counts from 1 to kRows, so the table runs from ID 1 with 'Item 1' to
        // ID 10000 with 'Item 10000'.
        query.Execute(u"With Recursive n(i) As (Select 1 Union All Select i + 1 From n Where i < " +
                      CString(std::to_string(kRows)) + u") Insert Into ITEMS Select i, 'Item ' || i From n");
        // The stream is a temporary, so the template is flushed and closed at the end of this
        // statement, before a job can read it.
        std::ofstream(m_folder / "label.txt", std::ios::binary)
            << "<PP 60 0 0 0 0 0><SQ 1>\"" << kSelect << "\"</SQ>"
            << "<LP 1 5><CA 1 0 T L 0 5 30 -1><CA 1 1 T R 30 -1 20 -1></LP><EF>";
        m_state.messages.SetDefaultPrintMessages();
        m_state.dataDatabase = &m_data;
        m_state.currentPrinter.printerType = -4;
    }
    ~LabelHost()
    {
        // The state borrows the database, so its pointer is cleared before the close; the folder
        // holding the database file goes last.
        m_state.dataDatabase = nullptr;
        m_data.Close();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    AppState& State() { return m_state; }
    sqlite3* Connection() const { return m_data.Handle(); }
    std::string HostPath(const char* name) const { return (m_folder / name).string(); }

private:
    // Members are constructed in this order: storing the result of create_directories in m_created
    // makes the folder exist before m_root is built on it.
    std::filesystem::path m_folder;
    bool m_created;
    platform::ScopedDeviceRoot m_root;
    Database m_data;
    AppState m_state;
};

LabelHost& Host()
{
    static LabelHost host;
    return host;
}

void BM_ZplLabelJobToFile(benchmark::State& state)
{
    LabelHost& host = Host();
    for (auto _ : state) {
        PrintContext context;
        context.appState = &host.State();
        CString remote;
        const int result = PrintReport(context, u"\\label.txt", CString(), CString(), CString(), CString(), nullptr,
                                       &remote, u"\\label.zpl", ui::HWND());
        if (result != 1 || !context.errorText.IsEmpty())
            state.SkipWithError(context.errorText.ToUtf8().c_str());
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ZplLabelJobToFile)->Unit(benchmark::kMillisecond);

// The anchor: the same query stepped and the same fields written with snprintf.
void BM_ZplAnchorStepAndPrintf(benchmark::State& state)
{
    LabelHost& host = Host();
    const std::string path = host.HostPath("anchor.zpl");
    for (auto _ : state) {
        std::string output = "^XA^MNN^MUD^PON^LL0^LH0,0^CFD,,10";
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(host.Connection(), kSelect, -1, &statement, nullptr);
        char field[512];
        int row = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            // The template's start of 5 and step of 5, times 8: row 0 gives 40, row 1 gives 80 and
            // row 9999 gives 400000.
            const int y = (5 + 5 * row++) * 8;
            // snprintf returns the untruncated length, which the append relies on, so a row must
            // fit in 512 bytes; the longest here takes fewer than 100.
            const int length = std::snprintf(
                field, sizeof field, "^FO0,%d^FB240,1,0,L^FD%s^FS^FO240,%d^FB160,1,0,R^FD%s^FS", y,
                reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), y,
                reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
            output.append(field, static_cast<size_t>(length));
        }
        sqlite3_finalize(statement);
        output += "^XZ";
        FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(output.data(), 1, output.size(), file);
        std::fclose(file);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ZplAnchorStepAndPrintf)->Unit(benchmark::kMillisecond);

}  // namespace
