// Cost of filling a Looper with 1,000 item pages (one Label each, bound to a column of
// a project table): the pages built from the item layout read once, the row values
// handed to their controls, in the caller's thread and on the fill thread. And the time
// per row of fills of 100,000, 300,000 and 1,000,000 rows in the caller's thread with
// layout passes as they go: it stays flat (pages of rows read from one statement, each
// pass touching the items in view only). And a Looper whose items all stand in view
// (cells of 1 x 1 pixels), made, filled, painted and taken down: every item gets
// windows, a layout pass after each fill step places only the items the step added, a
// window paints clipped by the siblings near it only, and a window taken down
// invalidates the windows near it only, so the time per row stays flat from 2,000 to
// 200,000 rows.
#include "controls/CMyLooper.h"
#include "controls/Controls.h"
#include "pages/CMyFormDlg.h"
#include "platform/Settings.h"
#include "platform/ui/Display.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Window.h"
#include "runtime/AppState.h"
#include "runtime/Database.h"
#include "runtime/Query.h"
#include "support/ProjectFixture.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kItems = 1000;
constexpr int kLooperId = 20;
constexpr int kBigLooperId = 30;
constexpr int kBigRows = 1000000;

// A fixture project whose page 1 holds a Looper over ART (1,000 rows) with one Label
// per item.
class LooperProject {
public:
    LooperProject()
    {
        ui::DisplayOptions options;
        options.backEnd = ui::DisplayBackEnd::Headless;
        ui::StartDisplay(options);
        RegisterControlClasses();
        m_project.AddPage(1, u"Items", true);
        m_project.AddDataTable(1, u"ART", {testing_support::DataColumn{u"COD", 1, u"20", u"0", true}});
        m_project.AddControl(1, kLooperId, 13, u"Loop", {{u"PGDTOS", u"2"}, {u"PGDFVR", u"2.4"}});
        m_project.AddControl(1, 21, testing_support::kLabelControl, u"Code", {{u"PGDPID", u"20"}});
        m_project.Insert(u"MFPTD", {{u"PTDIDC", u"20"}, {u"PTDPAR", u"0"}, {u"PTDORD", u"1"}, {u"PTDIDP", u"ART"},
                                    {u"PTDSCI", u"COD"}, {u"PTDTCT", u"CTRL(21)"}});
        // A Looper over BIG (1,000,000 rows), filtered to the first n.
        m_project.AddDataTable(1, u"BIG", {testing_support::DataColumn{u"COD", 1, u"20", u"0", true}});
        m_project.AddControl(1, kBigLooperId, 13, u"Big", {{u"PGDTOS", u"2"}, {u"PGDFVR", u"2.4"}});
        m_project.AddControl(1, 31, testing_support::kLabelControl, u"BigCode", {{u"PGDPID", u"30"}});
        m_project.Insert(u"MFPTD", {{u"PTDIDC", u"30"}, {u"PTDPAR", u"0"}, {u"PTDORD", u"1"}, {u"PTDIDP", u"BIG"},
                                    {u"PTDSCI", u"COD"}, {u"PTDTCT", u"CTRL(31)"}});
        m_project.Close();
        m_projectDatabase.Open(m_project.ProjectDevicePath(),
                               platform::GetSecretSetting(platform::SecretSetting::ProjectKey), 1000, false);
        m_dataDatabase.Open(m_project.DataDevicePath(), m_project.DataKey(), 1000, false);
        Query fill(&m_dataDatabase);
        fill.Execute(u"With Recursive n(i) As (Select 1 Union All Select i + 1 From n Where i < " +
                     CString::Formatted(u"%d", kItems) + u") Insert Into ART(COD, M_SYN) Select 'A' || i, 'Y' From n");
        fill.Execute(u"With Recursive n(i) As (Select 1 Union All Select i + 1 From n Where i < " +
                     CString::Formatted(u"%d", kBigRows) + u") Insert Into BIG(COD, M_SYN) Select 'B' || i, 'Y' From n");
        m_state.projectDatabase = &m_projectDatabase;
        m_state.dataDatabase = &m_dataDatabase;
        m_state.mainProjectName = m_project.Name();
        m_page.appState = &m_state;
        m_page.pageId = u"1";
    }

    std::unique_ptr<CMyLooper> MakeLooper(int id = kLooperId)
    {
        auto looper = std::make_unique<CMyLooper>();
        looper->page = &m_page;
        looper->appState = &m_state;
        looper->id = id;
        looper->sourceType = 2;
        looper->formatMarker = u"2.4";
        looper->hasItemAdded = false;
        looper->LoadItemLayout();
        return looper;
    }

private:
    testing_support::ProjectFixture m_project{u"LoopBench"};
    Database m_projectDatabase;
    Database m_dataDatabase;
    AppState m_state;
    CMyFormDlg m_page;
};

LooperProject& Shared()
{
    static LooperProject project;
    return project;
}

void LooperFillInline(benchmark::State& state)
{
    auto looper = Shared().MakeLooper();
    for (auto _ : state) {
        // Into no items: a refill would take over the items of the fill before.
        state.PauseTiming();
        looper->DeleteItem(-1);
        state.ResumeTiming();
        looper->FillItems(kLooperFillInlineQuiet);
        if (looper->StoredItemCount() != kItems)
            state.SkipWithError("wrong item count");
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(LooperFillInline)->Unit(benchmark::kMillisecond);

void LooperFillBackground(benchmark::State& state)
{
    CMyLooper::SetBackgroundYield(false);
    auto looper = Shared().MakeLooper();
    for (auto _ : state) {
        looper->FillItems(kLooperFillInBackground);
        if (looper->GetItemCount() != kItems)
            state.SkipWithError("wrong item count");
    }
    CMyLooper::SetBackgroundYield(true);
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(LooperFillBackground)->Unit(benchmark::kMillisecond);

// The first n rows of BIG, filled in the caller's thread with layout passes after each
// of the first 9 items and every 10th (the Looper shown, 20 cells of 10 pixels in view).
void LooperFillRows(benchmark::State& state)
{
    const auto rows = static_cast<int32_t>(state.range(0));
    auto looper = Shared().MakeLooper(kBigLooperId);
    looper->filterText = u"ROWID <= " + CString::Formatted(u"%d", rows);
    looper->cellWidth = {100, 100};
    looper->cellHeight = {10, 10};
    looper->designRect[0] = DesignRect{0, 0, 100, 200};
    looper->Show(true);
    for (auto _ : state) {
        looper->FillItems(kLooperFillInline);
        if (looper->StoredItemCount() != rows)
            state.SkipWithError("wrong item count");
        state.PauseTiming();
        looper->DeleteItem(-1);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(LooperFillRows)->Arg(100000)->Arg(300000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The first n rows of BIG in a Looper with a window whose cells of 1 x 1 pixels, 1,000
// to a line, put all of them in view: each item's Label (100 x 20, so every one overlaps
// some 2,000 others) gets its window. One run makes the Looper, fills it, paints it and
// takes it down again: the items one by one while the Looper stays (take-down 0), or
// the host window with the Looper and all its items at once (take-down 1).
void LooperFillAllInView(benchmark::State& state)
{
    const auto rows = static_cast<int32_t>(state.range(0));
    const bool wholeHost = state.range(1) != 0;
    Shared();  // the project made before the clock runs, not in the first size's time
    for (auto _ : state) {
        ui::Window host;
        host.Create(u"Host", u"", ui::WS_POPUP | ui::WS_VISIBLE, ui::RECT{0, 0, 240, 320}, ui::HWND(), 0);
        auto looper = Shared().MakeLooper(kBigLooperId);
        looper->filterText = u"ROWID <= " + CString::Formatted(u"%d", rows);
        looper->cellWidth = {1, 1};
        looper->cellHeight = {1, 1};
        looper->cellsPerLine = {1000, 1000};
        looper->designRect[0] = DesignRect{0, 0, 1000, 200};
        looper->designRect[1] = looper->designRect[0];
        if (looper->CreateControl(host.GetSafeHwnd(), 5000) == 0)
            state.SkipWithError("no Looper window");
        looper->Show(true);
        looper->FillItems(kLooperFillInline);
        if (looper->StoredItemCount() != rows)
            state.SkipWithError("wrong item count");
        ui::PumpMessages();
        if (wholeHost) {
            host.DestroyWindow();
        } else {
            looper->DeleteItem(-1);
            ui::PumpMessages();
            looper->DestroyControl();
        }
        looper.reset();
        ui::PumpMessages();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(LooperFillAllInView)
    ->ArgsProduct({{2000, 20000, 60000, 200000}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
