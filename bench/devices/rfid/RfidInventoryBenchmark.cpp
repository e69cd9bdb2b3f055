// An asynchronous RFIDAPI32 inventory of 20,000 distinct tags through the whole event
// path: the simulated library's thread queues the reads and signals the driver, the
// inventory thread fetches each record and sends its values to the page, which stores
// them and raises OnRFIDTagFound (an empty action list). Argument 1 runs the inventory
// with unique-only, 0 without; unique-only compares whole identifiers in a set and
// should stay within 1.2 times of the inventory without it.
#include "../../support/BenchProjectPage.h"

#include "devices/rfid/Rfid.h"
#include "devices/rfid/rfidapi32/RfidApi32Reader.h"
#include "devices/scanners/sim/SimHost.h"
#include "platform/DevicePath.h"
#include "platform/Library.h"
#include "platform/ui/MessageQueue.h"
#include "support/BuildPaths.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int32_t kTagsPerInventory = 20000;
constexpr int32_t kIdBytes = 12;

using TagPage = BenchProjectPage;

int32_t HostSetEvent(void* event)
{
    static_cast<platform::Event*>(event)->Set();
    return 1;
}

void RfidApi32InventoryToOnRfidTagFound(benchmark::State& bench)
{
    const std::vector<std::filesystem::path> previousPath = platform::GetLibraryPath();
    platform::SetLibraryPath({std::filesystem::path(testing_support::build_paths::qclient_scanner_sim_dir)});
    TagPage::SetUpTestSuite();
    {
        TagPage page;
        page.SetUp();
        platform::ModuleHandle sim = platform::LoadLibrary(u"RFIDAPI32.Dll");
        static const SimHostCalls host{nullptr, nullptr, nullptr, HostSetEvent};
        reinterpret_cast<void (*)()>(platform::GetProcAddress(sim, "Sim_Reset"))();
        reinterpret_cast<void (*)(const SimHostCalls*)>(platform::GetProcAddress(sim, "Sim_SetHost"))(&host);
        auto serve = reinterpret_cast<void (*)(int32_t, int32_t, int32_t, int32_t)>(
            platform::GetProcAddress(sim, "Sim_ServeNumbered"));

        page.project.AddPage(1, u"Tags", true, {{u"PAGEVN", CString(u"X13\x02S_(12)")}});
        page.project.AddAction(1, -2, u"X13", 1, pages_test::kProbeCode, u"run");
        page.project.AddAction(1, -2, u"X13", 2, 23, u"");
        page.OpenProject();

        const bool uniqueOnly = bench.range(0) == 1;
        // The last tag's identifier: the number 19999 in 12 bytes.
        const CString last = u"000000000000000000004E1F";
        page.Probe(u"run", [&](CMyFormDlg& form) {
            rfid::RfidApi32Reader& reader = rfid::GetRfidApi32Reader(page.state);
            if (!reader.Connect(u"reader", 5084, &page.state).IsEmpty()) {
                bench.SkipWithError("the simulated reader does not connect");
                return;
            }
            for (auto _ : bench) {
                form.localVariables.Set(1, CString(), false, 0);
                reader.StartInventory(u"LVAR(1)", false, u"", 0, 0, uniqueOnly, u"", u"");
                serve(0, kTagsPerInventory, kIdBytes, 100);
                ui::WaitServingSent([&] { return form.localVariables.GetValue(1) == last; }, 600'000);
                reader.StopInventory();
            }
            bench.SetItemsProcessed(bench.iterations() * kTagsPerInventory);
            reader.Disconnect();
        });
        page.RunRoot(1);
        page.state.rfidApi32Reader.reset();
        reinterpret_cast<void (*)(const SimHostCalls*)>(platform::GetProcAddress(sim, "Sim_SetHost"))(nullptr);
        platform::FreeLibrary(sim);
        page.TearDown();
    }
    platform::SetLibraryPath(previousPath);
}
BENCHMARK(RfidApi32InventoryToOnRfidTagFound)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
