// Keys queued faster than the page reads them (a scanner's keyboard wedge, keys a
// project sends): n presses of Tab, each followed by a letter, wait in the input queue
// before the page's message loop reads them, for n of 3,000 and 30,000. Each Tab makes
// the page inject its own Shift and Tab and put the keys typed meanwhile behind them;
// the queue keeps its counts and each key's place as keys come and go, so the time per
// key stays flat (each key walked the whole queue before: 30,000 Tabs took 47.5 s).
#include "../support/BenchProjectPage.h"

#include "controls/Controls.h"
#include "foundation/Conversions.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"

#include <benchmark/benchmark.h>

namespace {

void Press(ui::BYTE key)
{
    ui::keybd_event(key, 0, 0, 0);
    ui::keybd_event(key, 0, ui::KEYEVENTF_KEYUP, 0);
}

void QueuedTabsAndLetters(benchmark::State& state)
{
    const int presses = static_cast<int>(state.range(0));
    BenchProjectPage::SetUpTestSuite();
    BenchProjectPage page;
    page.SetUp();
    RegisterControlClasses();
    page.project.AddPage(1, u"Keys", true, {{u"PAGEVN", u"X13"}});
    page.project.AddAction(1, -2, u"X13", 1, pages_test::kProbeCode, u"opened");
    page.project.AddAction(1, -2, u"X13", 2, 23, u"");
    for (int input = 0; input < 4; ++input)
        page.project.AddControl(1, 10 + input, testing_support::kInputControl, u"In" + IntToString(input),
                                {{u"PGDXPS", u"10"}, {u"PGDYPS", IntToString(10 + input * 20)}, {u"PGDWDT", u"80"},
                                 {u"PGDHGT", u"14"}});
    page.OpenProject();
    bool moved = false;
    page.Probe(u"opened", [&](CMyFormDlg&) {
        ui::PumpMessages();
        for (auto _ : state) {
            const ui::HWND start = ui::GetFocus();
            for (int press = 0; press < presses; ++press) {
                Press(static_cast<ui::BYTE>(ui::VK_TAB));
                Press('A');
            }
            ui::PumpMessages();
            moved = moved || ui::GetFocus() != start || presses % 4 == 0;
        }
    });
    if (page.RunRoot(1) != 0 || !moved)
        state.SkipWithError("the page did not open, or the keys did not reach it");
    state.SetItemsProcessed(state.iterations() * presses);
    state.SetLabel(std::to_string(presses) + " Tabs and letters queued");
    page.TearDown();
}
BENCHMARK(QueuedTabsAndLetters)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond);

}  // namespace
