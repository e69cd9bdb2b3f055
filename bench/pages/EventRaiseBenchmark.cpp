// Events raised on a page of a project whose MFACT holds many rows: Tab pressed through
// the page's own key handling moves the focus between two Inputs, and each Input's
// GetFocus event runs its action. MFACT holds 5,500 or 55,000 rows (of other pages), and
// the time per press stays flat: a page's actions are read once and each event looks
// its rows up, where every event scanned MFACT before (14 ms per event at 55,000 rows).
#include "../support/BenchProjectPage.h"

#include "controls/Controls.h"
#include "foundation/Conversions.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

void TabPressRaisingEvents(benchmark::State& state)
{
    const int64_t rows = state.range(0);
    BenchProjectPage::SetUpTestSuite();
    BenchProjectPage page;
    page.SetUp();
    RegisterControlClasses();
    page.project.AddPage(1, u"Events", true, {{u"PAGEVN", u"X13"}});
    page.project.AddAction(1, -2, u"X13", 1, pages_test::kProbeCode, u"opened");
    page.project.AddAction(1, -2, u"X13", 2, 23, u"");
    for (int input = 0; input < 2; ++input) {
        const int id = 10 + input;
        page.project.AddControl(1, id, testing_support::kInputControl, u"In" + IntToString(id),
                                {{u"PGDXPS", IntToString(10 + input * 60)}, {u"PGDYPS", u"10"},
                                 {u"PGDWDT", u"50"}, {u"PGDHGT", u"14"}, {u"PGDEVN", u"X2"}});
        page.project.AddAction(1, id, u"X2", 1, pages_test::kProbeCode, u"focus");
    }
    // The other pages' actions, made by SQLite in one statement.
    page.project.QueryProject(u"With Recursive n(i) As (Select 0 Union All Select i + 1 From n Where i + 1 < " +
                              IntToString(static_cast<int>(rows)) +
                              u") Insert Into MFACT (ACTIDJ, ACTIDC, ACTEVN, ACTORD, ACTACT, ACTPAR, ACTIDA) "
                              u"Select 100 + i / 50, i % 50, 'X2', 1, 5, 'other', 1000 + i From n");
    page.OpenProject();
    HoldExclusively(page.database);
    int64_t focused = 0;
    page.Probe(u"focus", [&](CMyFormDlg&) { ++focused; });
    page.Probe(u"opened", [&](CMyFormDlg&) {
        ui::PumpMessages();
        for (auto _ : state) {
            ui::keybd_event(static_cast<ui::BYTE>(ui::VK_TAB), 0, 0, 0);
            ui::PumpMessages();
            ui::keybd_event(static_cast<ui::BYTE>(ui::VK_TAB), 0, ui::KEYEVENTF_KEYUP, 0);
            ui::PumpMessages();
        }
    });
    if (page.RunRoot(1) != 0 || focused < static_cast<int64_t>(state.iterations()))
        state.SkipWithError("the page did not open, or its Inputs' events did not run");
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(std::to_string(rows) + " action rows");
    page.TearDown();
}
BENCHMARK(TabPressRaisingEvents)->Arg(5500)->Arg(55000)->Unit(benchmark::kMicrosecond);

}  // namespace
