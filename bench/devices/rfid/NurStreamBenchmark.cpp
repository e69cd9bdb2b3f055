// Tags through the whole NUR stream path: the simulated NURAPI library's own thread
// notifies the driver, the driver sends each tag's four values to the current page, the
// page stores them and raises OnRFIDTagFound (an empty action list) before the next tag.
// The anchor is the same number of cross-thread sends of the window layer alone; the
// stream should stay within about 1.5 times of it. The project database is held as the
// program holds it (one exclusive transaction). The argument is the number of tags
// each notification of the library reports.
#include "../../support/BenchProjectPage.h"
#include "../../support/CrossThreadSends.h"

#include "devices/rfid/nur/NurReader.h"
#include "platform/DevicePath.h"
#include "platform/Library.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Window.h"
#include "support/BuildPaths.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

constexpr int kTagsPerBatch = 10000;

using TagPage = BenchProjectPage;

void NurStreamTagsToOnRfidTagFound(benchmark::State& bench)
{
    const std::vector<std::filesystem::path> previousPath = platform::GetLibraryPath();
    platform::SetLibraryPath({std::filesystem::path(testing_support::build_paths::qclient_scanner_sim_dir)});
    TagPage::SetUpTestSuite();
    {
        TagPage page;
        page.SetUp();
        platform::ModuleHandle sim = platform::LoadLibrary(u"NURAPI.dll");
        const auto control = [sim](const char* name) { return platform::GetProcAddress(sim, name); };
        reinterpret_cast<void (*)()>(control("Sim_Reset"))();
        reinterpret_cast<void (*)(int32_t)>(control("Sim_SetLogging"))(0);
        reinterpret_cast<void (*)(const char*, int32_t, int32_t, uint32_t)>(control("Sim_AddTag"))(
            "E20000000000000000000001", -50, 70, 866900);
        auto stream = reinterpret_cast<void (*)(int32_t, int32_t, int32_t)>(control("Sim_StreamTags"));
        auto pending = reinterpret_cast<int32_t (*)()>(control("Sim_Pending"));

        // Second argument 1: the page has OnRFIDTagFound (an empty action list, which the page
        // still looks up in the project database); 0: the values are stored and no event raised.
        page.project.AddPage(1, u"Tags", true,
                             {{u"PAGEVN", bench.range(1) == 1 ? CString(u"X13\x02S_(12)") : CString(u"X13")}});
        page.project.AddAction(1, -2, u"X13", 1, pages_test::kProbeCode, u"run");
        page.project.AddAction(1, -2, u"X13", 2, 23, u"");
        page.OpenProject();
        HoldExclusively(page.database);

        const int32_t perNotification = static_cast<int32_t>(bench.range(0));
        page.Probe(u"run", [&](CMyFormDlg&) {
            rfid::NurReader& reader = rfid::GetNurReader(page.state);
            if (reader.Initialize(&page.state) != 0 || reader.Connect(0, u"", 0) != 0) {
                bench.SkipWithError("the simulated library did not connect");
                return;
            }
            for (auto _ : bench) {
                reader.StartInventoryStream(u"LVAR(1)", 0, 0, 0, 0, 0, u"", 0, 0, -1, 0, 0, u"LVAR(2)", u"LVAR(3)",
                                            u"LVAR(4)");
                for (int sent = 0; sent < kTagsPerBatch; sent += perNotification)
                    stream(perNotification, 0, 11);
                ui::WaitServingSent([&] { return pending() == 0 && reader.NextTagIndex() == kTagsPerBatch; },
                                    600'000);
            }
            bench.SetItemsProcessed(bench.iterations() * kTagsPerBatch);
            reader.Close();
        });
        page.RunRoot(1);
        page.state.nurReader.reset();
        platform::FreeLibrary(sim);
        page.TearDown();
    }
    platform::SetLibraryPath(previousPath);
}
// The minimum of the repetitions: the machine's other load only ever adds time.
double Minimum(const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

BENCHMARK(NurStreamTagsToOnRfidTagFound)
    ->Args({1, 1})
    ->Args({100, 1})
    ->Args({1, 0})
    ->ComputeStatistics("min", Minimum)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The anchor: as many sends from another thread to a window of this thread.
void CrossThreadSendRoundTrips(benchmark::State& bench)
{
    RunCrossThreadSends(bench, kTagsPerBatch);
}
BENCHMARK(CrossThreadSendRoundTrips)->ComputeStatistics("min", Minimum)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
