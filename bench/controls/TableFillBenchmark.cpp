// Cost of filling a Table from 100,000 rows of a project table (two columns, read by
// pages of 200 rows into the row cache, in the caller's thread and on the worker
// thread) side by side with a plain sqlite3_step loop over the same statement on the
// same connection making the same CStrings. The counters peak_rss_mb and
// peak_above_start_mb show the process's peak resident memory and how far it rose while
// the runs went on: a fill reads its statement a page at a time, so it holds a page of
// the result beside the row cache it keeps, where the plain loop holds every row.
#include "actions/ExecutionContext.h"
#include "controls/CMyListCtrl.h"
#include "pages/CMyFormDlg.h"
#include "platform/Settings.h"
#include "platform/ui/Display.h"
#include "runtime/AppState.h"
#include "runtime/Database.h"
#include "runtime/Query.h"
#include "support/PeakMemory.h"
#include "support/ProjectFixture.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <string>

namespace {

constexpr int kRows = 100000;
constexpr int kTableId = 10;

// A fixture project whose page 1 holds a Table over ART (COD, QTY) with 100,000 rows.
class BenchmarkProject {
public:
    BenchmarkProject()
    {
        ui::DisplayOptions options;
        options.backEnd = ui::DisplayBackEnd::Headless;
        ui::StartDisplay(options);
        m_project.AddPage(1, u"Stock", true);
        m_project.AddDataTable(1, u"ART", {testing_support::DataColumn{u"COD", 1, u"20", u"0", true},
                                           testing_support::DataColumn{u"QTY", 2}});
        m_project.AddControl(1, kTableId, testing_support::kTableControl, u"Items", {{u"PGDTOS", u"2"}});
        int order = 1;
        for (const char16_t* column : {u"COD", u"QTY"})
            m_project.Insert(u"MFPTD", {{u"PTDIDC", u"10"}, {u"PTDPAR", u"0"},
                                        {u"PTDORD", CString::Formatted(u"%d", order++)}, {u"PTDIDP", u"ART"},
                                        {u"PTDSCI", column}, {u"PTDVSB", u"1"}, {u"PTDIPT", u"1"}});
        m_project.Close();
        m_projectDatabase.Open(m_project.ProjectDevicePath(),
                               platform::GetSecretSetting(platform::SecretSetting::ProjectKey), 1000, false);
        m_dataDatabase.Open(m_project.DataDevicePath(), m_project.DataKey(), 1000, false);
        Query fill(&m_dataDatabase);
        fill.Execute(u"Begin Transaction");
        fill.Execute(u"With Recursive n(i) As (Select 1 Union All Select i + 1 From n Where i < " +
                     CString::Formatted(u"%d", kRows) +
                     u") Insert Into ART(COD, QTY, M_SYN) Select 'A' || i, i % 97, 'Y' From n");
        fill.Execute(u"Commit Transaction");
        m_state.projectDatabase = &m_projectDatabase;
        m_state.dataDatabase = &m_dataDatabase;
        m_state.mainProjectName = m_project.Name();
        m_page.appState = &m_state;
        m_page.pageId = u"1";
    }

    std::unique_ptr<CMyListCtrl> MakeTable()
    {
        auto table = std::make_unique<CMyListCtrl>();
        table->page = &m_page;
        table->appState = &m_state;
        table->id = kTableId;
        table->m_nSourceType = 2;
        table->LoadColumns();
        return table;
    }

    Database& Data() { return m_dataDatabase; }

private:
    testing_support::ProjectFixture m_project{u"Bench"};
    Database m_projectDatabase;
    Database m_dataDatabase;
    AppState m_state;
    CMyFormDlg m_page;
};

BenchmarkProject& Shared()
{
    static BenchmarkProject project;
    return project;
}

// PeakMemory measures how far the process's resident memory rises above where it stood
// while the benchmark's loop runs, after one untimed run that made whatever the runs keep
// (the Table's row cache): the memory one run holds on top.
using bench_support::PeakMemory;

void TableFillInline(benchmark::State& state)
{
    auto table = Shared().MakeTable();
    table->FillRows(kFillInlineQuiet);
    PeakMemory memory;
    for (auto _ : state) {
        table->FillRows(kFillInlineQuiet);
        if (table->StoredRowCount() != kRows)
            state.SkipWithError("wrong row count");
    }
    memory.Report(state);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(TableFillInline)->Unit(benchmark::kMillisecond);

void TableFillBackground(benchmark::State& state)
{
    CMyListCtrl::SetBackgroundYield(false);
    auto table = Shared().MakeTable();
    table->FillRows(kFillInBackground);
    table->GetRowCount();
    PeakMemory memory;
    for (auto _ : state) {
        table->FillRows(kFillInBackground);
        if (table->GetRowCount() != kRows)
            state.SkipWithError("wrong row count");
    }
    memory.Report(state);
    CMyListCtrl::SetBackgroundYield(true);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(TableFillBackground)->Unit(benchmark::kMillisecond);

void PlainStepLoop(benchmark::State& state)
{
    sqlite3* connection = Shared().Data().Handle();
    PeakMemory memory;
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(connection, "Select \"ART\".\"COD\", \"ART\".\"QTY\" From \"ART\"", -1, &statement,
                           nullptr);
        std::vector<std::vector<CString>> cells(2);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int c = 0; c < 2; ++c)
                cells[static_cast<size_t>(c)].push_back(
                    CString::FromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, c))));
        }
        sqlite3_finalize(statement);
        if (cells[0].size() != static_cast<size_t>(kRows))
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(cells);
    }
    memory.Report(state);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(PlainStepLoop)->Unit(benchmark::kMillisecond);

}  // namespace
