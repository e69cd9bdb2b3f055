// Charts of several series over many points, through a real page: a Chart of each kind
// 4 to 7 reads n rows of an SQL text (kinds 4 and 5: four series keys and n / 4
// categories; kinds 6 and 7: n categories and two value columns), builds its engine and
// draws into a memory DC, for n of 1,000 to 100,000. The time per point stays flat: the
// categories and the series keys are found through hash maps, and each series is walked
// once per drawing.
#include "../support/BenchProjectPage.h"

#include "controls/CMyChart.h"
#include "controls/Controls.h"
#include "foundation/Conversions.h"
#include "pages/ControlContainer.h"
#include "platform/ui/Gdi.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kChartType = 12;

CString Rows(int64_t n)
{
    return u"With Recursive n(i) As (Select 0 Union All Select i + 1 From n Where i + 1 < " +
           IntToString(static_cast<int32_t>(n)) + u") ";
}

void ChartOfManyPoints(benchmark::State& state)
{
    const int kind = static_cast<int>(state.range(0));
    const int64_t points = state.range(1);
    BenchProjectPage::SetUpTestSuite();
    BenchProjectPage page;
    page.SetUp();
    RegisterControlClasses();
    Database data;
    page.project.AddPage(1, u"Chart", true, {{u"PAGEVN", u"X13"}});
    page.project.AddAction(1, -2, u"X13", 1, pages_test::kProbeCode, u"draw");
    page.project.AddAction(1, -2, u"X13", 2, 23, u"");
    const bool keyed = kind == 4 || kind == 5;
    // Kinds 6 and 7 read two value columns for every row: as many points from half the rows.
    const CString query = keyed ? u"Select * From (" + Rows(points) +
                                      u"Select 'S' || (i % 4), 'C' || (i / 4), i % 97, '' From n)"
                                : u"Select * From (" + Rows(points / 2) + u"Select 'C' || i, i % 97, i % 53 From n)";
    testing_support::FieldValues settings = {
        {u"PGDFNT", u"Tahoma"}, {u"PGDFNS", u"9"},   {u"PGDSFS", u"8"},  {u"PGDBCR", u"255255255"},
        {u"PGDFNC", u"000000000"}, {u"PGDFVR", u"3.0"}, {u"PGDXPS", u"0"}, {u"PGDYPS", u"0"},
        {u"PGDWDT", u"240"},    {u"PGDHGT", u"160"}, {u"PGDSTP", IntToString(kind)}, {u"PGDTOS", u"3"},
        {u"PGDSQA", query}};
    if (!keyed) {
        settings.push_back({u"PGDIM2", CString(u"One") + pages_test::kSeparator + u"Two"});
        settings.push_back({u"PGDTPC", CString(u"255000000") + pages_test::kSeparator + u"000000255"});
    }
    page.project.AddControl(1, 30, kChartType, u"Chart", settings);
    page.OpenProject();
    if (!data.Open(page.project.DataDevicePath(), page.project.DataKey(), kDatabaseBusyTimeoutMs, false))
        state.SkipWithError("no data database");
    page.state.dataDatabase = &data;
    page.Probe(u"draw", [&](CMyFormDlg& form) {
        auto* chart = dynamic_cast<CMyChart*>(form.Controls()->FindControlById(30));
        if (chart == nullptr) {
            state.SkipWithError("no chart");
            return;
        }
        const ui::HDC dc = ui::CreateCompatibleDC(nullptr);
        const ui::HBITMAP bitmap = ui::CreateCompatibleBitmap(dc, 240, 160);
        const ui::HGDIOBJ previous = ui::SelectObject(dc, bitmap);
        for (auto _ : state) {
            if (!chart->FillFromQuery().IsEmpty())
                state.SkipWithError("the fill failed");
            chart->DrawChart(dc);
        }
        if (chart->m_nPointCount != points)
            state.SkipWithError("wrong point count");
        ui::SelectObject(dc, previous);
        ui::DeleteObject(bitmap);
        ui::DeleteDC(dc);
    });
    page.RunRoot(1);
    state.SetItemsProcessed(state.iterations() * points);
    state.SetLabel("kind " + std::to_string(kind) + ", " + std::to_string(points) + " points");
    page.state.dataDatabase = nullptr;
    data.Close();
    page.TearDown();
}
BENCHMARK(ChartOfManyPoints)
    ->ArgsProduct({{4, 5, 6, 7}, {1000, 10000, 100000}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
