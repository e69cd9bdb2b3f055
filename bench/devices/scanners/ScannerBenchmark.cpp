// Scans through the whole event path: the simulated ScanAPI library's own thread calls
// the driver back, the driver sends each scan to the top-window message redirector, the
// page stores it and raises OnScanned (an empty action list). The anchor is the same
// number of cross-thread sends of the window layer alone; the event path should stay
// within about 1.5 times of it. Raising OnScanned looks the page's event actions up in
// the project database for every scan, which the second argument leaves out; the project
// database is held as the program holds it (one exclusive transaction), and the read of
// the actions alone is measured on its own, also on a plain connection.
#include "../../support/BenchProjectPage.h"
#include "../../support/CrossThreadSends.h"

#include "actions/RaiseEvent.h"

#include "devices/scanners/Scanners.h"
#include "platform/DevicePath.h"
#include "platform/Library.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Window.h"
#include "foundation/Conversions.h"
#include "support/BuildPaths.h"

#include <benchmark/benchmark.h>

#include <future>
#include <thread>

namespace {

constexpr int kScansPerBatch = 10000;

using ScanPage = BenchProjectPage;

void ScanApiScansToOnScanned(benchmark::State& bench)
{
    const std::vector<std::filesystem::path> previousPath = platform::GetLibraryPath();
    platform::SetLibraryPath({std::filesystem::path(testing_support::build_paths::qclient_scanner_sim_dir)});
    ScanPage::SetUpTestSuite();
    {
        ScanPage page;
        page.SetUp();
        page.state.StartRedirector();
        platform::ModuleHandle sim = platform::LoadLibrary(u"ScanAPI.dll");
        auto inject = reinterpret_cast<void (*)(int32_t, int32_t, const void*, int32_t)>(
            platform::GetProcAddress(sim, "Sim_InjectEvent"));
        reinterpret_cast<void (*)()>(platform::GetProcAddress(sim, "Sim_Reset"))();

        // Argument 1: the page has OnScanned (an empty action list, which the page still
        // looks up in the project database); 0: the scan is stored and no event raised.
        page.project.AddPage(1, u"Scan", true,
                             {{u"PAGEVN", bench.range(0) == 1 ? CString(u"X13\x02S_(6)") : CString(u"X13")}});
        page.project.AddAction(1, -2, u"X13", 1, 560, u"");
        page.project.AddAction(1, -2, u"X13", 2, 562, u"LVAR(1)\x02LVAR(2)");
        page.project.AddAction(1, -2, u"X13", 3, pages_test::kProbeCode, u"run");
        page.project.AddAction(1, -2, u"X13", 4, 561, u"");
        page.project.AddAction(1, -2, u"X13", 5, 23, u"");
        page.OpenProject();
        HoldExclusively(page.database);

        // The texts of a batch: "0" ... "9999" as UTF-16 with their terminators.
        std::vector<std::vector<uint16_t>> texts(kScansPerBatch);
        for (int i = 0; i < kScansPerBatch; ++i) {
            for (char digit : std::to_string(i))
                texts[static_cast<size_t>(i)].push_back(static_cast<uint16_t>(digit));
            texts[static_cast<size_t>(i)].push_back(0);
        }
        const CString last = IntToString(kScansPerBatch - 1);
        page.Probe(u"run", [&](CMyFormDlg& form) {
            for (auto _ : bench) {
                form.localVariables.Set(1, CString(), false, 0);
                for (const auto& text : texts)
                    inject(1, 1, text.data(), static_cast<int32_t>(text.size() * 2));
                ui::WaitServingSent([&] { return form.localVariables.GetValue(1) == last; }, 600'000);
            }
            bench.SetItemsProcessed(bench.iterations() * kScansPerBatch);
        });
        page.RunRoot(1);
        page.state.scannerDevices.reset();
        platform::FreeLibrary(sim);
        page.TearDown();
    }
    platform::SetLibraryPath(previousPath);
}
BENCHMARK(ScanApiScansToOnScanned)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The part of the event path that reads the page's OnScanned actions from the project
// database, alone: argument 1 holds the project database in one exclusive transaction
// from open to close, as the program opens it; 0 is a plain connection, which starts a
// read transaction (locks, the file header checked) for every read.
void OnScannedActionsRead(benchmark::State& bench)
{
    ScanPage::SetUpTestSuite();
    ScanPage page;
    page.SetUp();
    page.project.AddPage(1, u"Scan", true, {{u"PAGEVN", CString(u"X13\x02S_(6)")}});
    page.project.AddAction(1, -2, u"S_(6)", 1, 23, u"");
    page.OpenProject();
    if (bench.range(0) == 1)
        HoldExclusively(page.database);
    const int32_t controlId = -2;
    ActionRows rows;
    for (auto _ : bench) {
        for (int i = 0; i < kScansPerBatch; ++i)
            ReadEventActions(&page.database, CString(), u"1", &controlId, u"S_(6)", rows);
    }
    if (rows.records.size() != 1)
        bench.SkipWithError("the action was not read");
    bench.SetItemsProcessed(bench.iterations() * kScansPerBatch);
    page.database.Close();
    page.TearDown();
}
BENCHMARK(OnScannedActionsRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The anchor: as many sends from another thread to a window of this thread.
void CrossThreadSends(benchmark::State& bench)
{
    RunCrossThreadSends(bench, kScansPerBatch);
}
BENCHMARK(CrossThreadSends)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
