// Cost of filling a Looper with 1,000 item pages (one Label each, bound to a column of
// a project table): the pages built from the item layout read once, the row values
// handed to their controls, in the caller's thread and on the fill thread.
#include "controls/CMyLooper.h"
#include "pages/CMyFormDlg.h"
#include "platform/Settings.h"
#include "platform/ui/Display.h"
#include "platform/ui/MessageQueue.h"
#include "runtime/AppState.h"
#include "runtime/Database.h"
#include "runtime/Query.h"
#include "support/ProjectFixture.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kItems = 1000;
constexpr int kLooperId = 20;

// A fixture project whose page 1 holds a Looper over ART (1,000 rows) with one Label
// per item.
class LooperProject {
public:
    LooperProject()
    {
        ui::DisplayOptions options;
        options.backEnd = ui::DisplayBackEnd::Headless;
        ui::StartDisplay(options);
        m_project.AddPage(1, u"Items", true);
        m_project.AddDataTable(1, u"ART", {testing_support::DataColumn{u"COD", 1, u"20", u"0", true}});
        m_project.AddControl(1, kLooperId, 13, u"Loop", {{u"PGDTOS", u"2"}, {u"PGDFVR", u"2.4"}});
        m_project.AddControl(1, 21, testing_support::kLabelControl, u"Code", {{u"PGDPID", u"20"}});
        m_project.Insert(u"MFPTD", {{u"PTDIDC", u"20"}, {u"PTDPAR", u"0"}, {u"PTDORD", u"1"}, {u"PTDIDP", u"ART"},
                                    {u"PTDSCI", u"COD"}, {u"PTDTCT", u"CTRL(21)"}});
        m_project.Close();
        m_projectDatabase.Open(m_project.ProjectDevicePath(),
                               platform::GetSecretSetting(platform::SecretSetting::ProjectKey), 1000, false);
        m_dataDatabase.Open(m_project.DataDevicePath(), m_project.DataKey(), 1000, false);
        Query fill(&m_dataDatabase);
        fill.Execute(u"With Recursive n(i) As (Select 1 Union All Select i + 1 From n Where i < " +
                     CString::Formatted(u"%d", kItems) + u") Insert Into ART(COD, M_SYN) Select 'A' || i, 'Y' From n");
        m_state.projectDatabase = &m_projectDatabase;
        m_state.dataDatabase = &m_dataDatabase;
        m_state.mainProjectName = m_project.Name();
        m_page.appState = &m_state;
        m_page.pageId = u"1";
    }

    std::unique_ptr<CMyLooper> MakeLooper()
    {
        auto looper = std::make_unique<CMyLooper>();
        looper->page = &m_page;
        looper->appState = &m_state;
        looper->id = kLooperId;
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

}  // namespace
