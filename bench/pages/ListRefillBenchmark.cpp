// A search Input whose change event (X6) refreshes a Table (four columns), a List or a
// Combo that shows 150 rows picked out of a table of 20,000 rows or of just those 150,
// and a Table that shows all 20,000 rows of its table: the time per refill, a key typed
// into the Input through the page's message loop until the page has painted again (on
// the fill thread: until the fill has ended and its last rows are shown), beside the same
// control's first fill into no rows (its rows taken away first, outside the clock), in
// the page's thread (fill option 0) and, for the Table, on its fill thread (1). Each case
// is labelled with the rows the control shows and the rows its table holds. The counter
// "paints" is the control's paints per refill (its BeginPaint calls).
#include "SearchPage.h"

#include "controls/CMyCombo.h"
#include "controls/CMyListBox.h"
#include "controls/CMyListCtrl.h"
#include "controls/Controls.h"
#include "foundation/Conversions.h"
#include "pages/ControlContainer.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/PaintCount.h"

#include <benchmark/benchmark.h>

namespace {

using search_page::kInputId;
using search_page::kItems;
using search_page::kListId;
using search_page::TypeAndServe;

constexpr int kTable = 9;
constexpr int kList = 8;
constexpr int kCombo = 6;

const char* KindName(int kind)
{
    return kind == kTable ? "Table" : kind == kList ? "List" : "Combo";
}

// Page 1: the search Input at the top, the control of `kind` under it (SearchPage.h).
void AddSearchPage(BenchProjectPage& page, Database& data, int kind, int rows, int fillOption, int shown)
{
    search_page::AddPageAndInput(page);
    testing_support::FieldValues fields{{u"PGDTOS", u"2"},   {u"PGDFVR", u"2.4"},  {u"PGDFLT", u"NAME Like CTRL(2) || '%'"},
                                        {u"PGDORB", u"COD"}, {u"PGDXPS", u"0"},    {u"PGDYPS", u"24"},
                                        {u"PGDWDT", u"240"}, {u"PGDHGT", u"250"}};
    if (kind != kTable) {
        fields.emplace_back(u"PGDCTB", u"VIS");
        fields.emplace_back(u"PGDCCL", u"NAME");
        fields.emplace_back(u"PGDSFD", u"COD");
    }
    page.project.AddControl(1, kListId, kind, u"Visits", fields);
    if (kind == kTable) {
        int order = 0;
        for (const char16_t* column : {u"COD", u"NAME", u"CITY", u"HOUR"})
            page.project.Insert(u"MFPTD", {{u"PTDIDC", IntToString(kListId)}, {u"PTDPAR", u"0"},
                                           {u"PTDORD", IntToString(++order)}, {u"PTDIDP", u"VIS"},
                                           {u"PTDSCI", column}, {u"PTDTXT", column}, {u"PTDWDT", u"60"},
                                           {u"PTDVSB", u"1"}, {u"PTDIPT", u"1"}});
    }
    search_page::OpenAndFill(page, data, fillOption, rows, {}, {}, shown);
}

int32_t RowsOf(ControlBase& control)
{
    if (auto* table = dynamic_cast<CMyListCtrl*>(&control))
        return table->GetRowCount();
    if (auto* list = dynamic_cast<ItemListControl*>(&control))
        return list->Items().Count();
    return -1;
}

void EmptyRows(ControlBase& control)
{
    if (auto* table = dynamic_cast<CMyListCtrl*>(&control))
        table->DeleteRow(-1);
    else if (auto* list = dynamic_cast<ItemListControl*>(&control))
        list->Items().ClearItems();
}

void RunRefills(benchmark::State& state, bool firstFill)
{
    const int kind = static_cast<int>(state.range(0));
    const int rows = static_cast<int>(state.range(1));
    const int fillOption = static_cast<int>(state.range(2));
    const int shownRows = static_cast<int>(state.range(3));
    BenchProjectPage::SetUpTestSuite();
    BenchProjectPage page;
    page.SetUp();
    RegisterControlClasses();
    Database data;
    AddSearchPage(page, data, kind, rows, fillOption, shownRows);
    int32_t shown = -1;
    uint64_t paints = 0;
    page.Probe(u"shown", [&](CMyFormDlg& form) {
        ControlBase* control = form.Controls()->FindControlById(kListId);
        ui::Window* input = form.Controls()->FindControlById(kInputId)->GetWindow();
        if (control == nullptr || input == nullptr || control->GetWindow() == nullptr)
            return;
        const ui::HWND window = control->GetWindow()->GetSafeHwnd();
        ui::SetFocus(input->GetSafeHwnd());
        TypeAndServe(u"A");  // the first fill, outside the clock
        bool longer = false;
        for (auto _ : state) {
            if (firstFill) {
                state.PauseTiming();
                EmptyRows(*control);
                ui::PumpMessages();
                state.ResumeTiming();
            }
            const uint64_t before = ui::PaintsOf(window);
            // "A" and "AB" in turn: each a refill of the same rows.
            TypeAndServe(longer ? u"\b" : u"B");
            if (auto* table = dynamic_cast<CMyListCtrl*>(control); table != nullptr && fillOption == 1) {
                table->WaitFillingEnd();  // and its last counts shown
                ui::PumpMessages();
            }
            paints += ui::PaintsOf(window) - before;
            longer = !longer;
        }
        if (auto* table = dynamic_cast<CMyListCtrl*>(control))
            table->WaitFillingEnd();
        shown = RowsOf(*control);
    });
    if (page.RunRoot(1) != 0 || shown != shownRows)
        state.SkipWithError("the page did not open, or the control did not show the rows it should");
    state.SetItemsProcessed(state.iterations() * shownRows);
    state.counters["paints"] =
        benchmark::Counter(static_cast<double>(paints), benchmark::Counter::kAvgIterations);
    state.SetLabel(std::string(KindName(kind)) + " showing " + std::to_string(shownRows) + " rows of a table of " +
                   std::to_string(rows) + (fillOption == 1 ? ", on the fill thread" : "") +
                   (firstFill ? ", into no rows" : ", over the rows there"));
    page.state.dataDatabase = nullptr;
    data.Close();
    page.TearDown();
}

// The rows of the large table; a Table that shows them all is timed beside the controls
// that show 150 of them.
constexpr int kLargeTable = 20000;

// Each kind showing 150 rows in the page's thread, and the Table on its fill thread too;
// then the Table showing every row of the large table, in either thread. The arguments:
// kind, rows of the table, fill option, rows shown.
void Kinds(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"kind", "table_rows", "fill_thread", "shown_rows"});
    for (const int rows : {kItems, kLargeTable}) {
        for (const int kind : {kTable, kList, kCombo})
            benchmark->Args({kind, rows, 0, kItems});
        benchmark->Args({kTable, rows, 1, kItems});
    }
    for (const int fillOption : {0, 1})
        benchmark->Args({kTable, kLargeTable, fillOption, kLargeTable});
}

void ListRefillByInput(benchmark::State& state)
{
    RunRefills(state, false);
}
BENCHMARK(ListRefillByInput)->Apply(Kinds)->Unit(benchmark::kMillisecond);

void ListFirstFillByInput(benchmark::State& state)
{
    RunRefills(state, true);
}
BENCHMARK(ListFirstFillByInput)->Apply(Kinds)->Unit(benchmark::kMillisecond);

}  // namespace
