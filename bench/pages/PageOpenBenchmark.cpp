// Opening pages of many controls: a page of n Labels and n/10 Inputs is built from the
// project, its windows made, painted through the message loop and closed again, for n
// of 1,000 to 10,000 (1,100 to 11,000 controls). The queue finds the windows to paint
// among those that changed, not among all windows, and a window's paint looks only at
// the siblings near it (its parent's grid), and a control marked changed is looked up
// in a set, so the time per control stays flat. On the same pages, Tab pressed through
// the page's own key handling (its Tab translation and the dialog manager) moves the
// focus from Input to Input: the walk goes from the focus to the next stop through the
// sibling chain, so the time per press stays flat as the page grows.
#include "../support/BenchProjectPage.h"

#include "controls/Controls.h"
#include "foundation/Conversions.h"
#include "platform/ui/MessageQueue.h"

#include "platform/ui/Input.h"

#include <benchmark/benchmark.h>

#include <functional>

namespace {

constexpr int kLabelsPerInput = 10;

// Page n holds n Labels and n / 10 Inputs in rows of six across the page and below it.
// `probe` is run when the page has opened (X13), before the page closes itself.
void AddManyControls(BenchProjectPage& page, int pageId, int labels, const char16_t* probe)
{
    page.project.AddPage(pageId, u"Many", pageId == 1, {{u"PAGEVN", u"X13"}});
    page.project.AddAction(pageId, -2, u"X13", 1, pages_test::kProbeCode, probe);
    page.project.AddAction(pageId, -2, u"X13", 2, 23, u"");
    const int total = labels + labels / kLabelsPerInput;
    // The rows are made by SQLite: one statement, not one insert per control.
    page.project.QueryProject(
        u"With Recursive n(i) As (Select 0 Union All Select i + 1 From n Where i + 1 < " + IntToString(total) +
        u") Insert Into MFPGD (PGDIDJ, PGDIDC, PGDTIP, PGDNOM, PGDXPS, PGDYPS, PGDWDT, PGDHGT, PGDHDD, PGDEDT, PGDFOR, "
        u"PGDFNT, PGDFNS, PGDFNC, PGDBCR, PGDTXT) Select " +
        IntToString(pageId) + u", 1000 + i, Case When i % " + IntToString(kLabelsPerInput + 1) +
        u" = 0 Then 2 Else 1 End, 'C' || i, (i % 6) * 40, 10 + (i / 6) * 12, 38, 10, 1, 1, 1000 + i, 'Tahoma', 7, "
        u"'000000000', '255255255', 'L' || i From n");
}

class ManyControls {
public:
    ManyControls()
    {
        BenchProjectPage::SetUpTestSuite();
        m_page.SetUp();
        RegisterControlClasses();
        for (size_t i = 0; i < std::size(kSizes); ++i) {
            AddManyControls(m_page, static_cast<int>(i) + 1, kSizes[i], u"paint");
            AddManyControls(m_page, static_cast<int>(i) + kTabPages, kSizes[i], u"tab");
        }
        m_page.OpenProject();
        m_page.Probe(u"paint", [](CMyFormDlg&) { ui::PumpMessages(); });
        m_page.Probe(u"tab", [this](CMyFormDlg& page) {
            ui::PumpMessages();
            if (m_onTabPage)
                m_onTabPage(page);
        });
    }
    ~ManyControls() { m_page.TearDown(); }
    int32_t Open(int labels)
    {
        for (size_t i = 0; i < std::size(kSizes); ++i)
            if (kSizes[i] == labels)
                return m_page.RunRoot(static_cast<int>(i) + 1);
        return -1;
    }
    // Opens the page of `labels` Labels and runs `drive` on it once it has opened.
    int32_t OpenToTab(int labels, std::function<void(CMyFormDlg&)> drive)
    {
        m_onTabPage = std::move(drive);
        int32_t result = -1;
        for (size_t i = 0; i < std::size(kSizes); ++i)
            if (kSizes[i] == labels)
                result = m_page.RunRoot(static_cast<int>(i) + kTabPages);
        m_onTabPage = nullptr;
        return result;
    }
    static constexpr int kSizes[] = {1000, 2000, 4000, 10000};

private:
    static constexpr int kTabPages = 100;  // the pages for Tab: 100 and on
    BenchProjectPage m_page;
    std::function<void(CMyFormDlg&)> m_onTabPage;
};

ManyControls& Shared()
{
    static ManyControls pages;
    return pages;
}

void OpenPageOfManyControls(benchmark::State& state)
{
    const int labels = static_cast<int>(state.range(0));
    ManyControls& pages = Shared();
    for (auto _ : state) {
        if (pages.Open(labels) != 0)
            state.SkipWithError("the page did not open and close");
    }
    const int64_t controls = labels + labels / kLabelsPerInput;
    state.SetItemsProcessed(state.iterations() * controls);
    state.SetLabel(std::to_string(controls) + " controls");
}
BENCHMARK(OpenPageOfManyControls)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(10000)->Unit(benchmark::kMillisecond);

// One press of Tab (key down and up, each handled through the page's message loop).
void TabPressOnPageOfManyControls(benchmark::State& state)
{
    const int labels = static_cast<int>(state.range(0));
    bool moved = false;
    const int32_t result = Shared().OpenToTab(labels, [&](CMyFormDlg&) {
        const ui::HWND start = ui::GetFocus();
        for (auto _ : state) {
            ui::keybd_event(static_cast<ui::BYTE>(ui::VK_TAB), 0, 0, 0);
            ui::PumpMessages();
            ui::keybd_event(static_cast<ui::BYTE>(ui::VK_TAB), 0, ui::KEYEVENTF_KEYUP, 0);
            ui::PumpMessages();
            moved = moved || ui::GetFocus() != start;
        }
    });
    if (result != 0 || !moved)
        state.SkipWithError("the page did not open, or Tab did not move the focus");
    const int64_t controls = labels + labels / kLabelsPerInput;
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(std::to_string(controls) + " controls");
}
BENCHMARK(TabPressOnPageOfManyControls)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
