// A search Input whose change event (X6) refreshes a Looper of 150 items, each of four
// Labels and an Image (a picture of four), out of a table of 20,000 rows (the statement
// then costs more than the items) or of just those 150: the time per refill, a key typed
// into the Input through the page's message loop until the page has painted again,
// beside the same Looper's first fill into no items (its items taken away first, outside
// the clock), in the caller's thread (fill option 0) and on the fill thread (1). A refill
// in the caller's thread takes over the items of the fill before it with their windows.
// The counter "paints" is the Looper's own paints per refill (its BeginPaint calls).
#include "SearchPage.h"

#include "controls/CMyLooper.h"
#include "controls/Controls.h"
#include "foundation/Conversions.h"
#include "pages/ControlContainer.h"
#include "platform/imaging/Image.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/PaintCount.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

using search_page::kInputId;
using search_page::kItems;
using search_page::TypeAndServe;
constexpr int kLooperId = search_page::kListId;
constexpr int kPictures = 4;

// Four small pictures, \Pics\p0.jpg to p3.jpg.
bool WritePictures()
{
    for (int index = 0; index < kPictures; ++index) {
        platform::imaging::Image picture(48, 48, 24);
        for (uint32_t y = 0; y < 48; ++y)
            for (uint32_t x = 0; x < 48; ++x)
                picture.SetPixelColor(x, y,
                                      platform::imaging::RgbColor(static_cast<uint8_t>(x * 5),
                                                                  static_cast<uint8_t>(y * 5),
                                                                  static_cast<uint8_t>(index * 60)));
        if (!picture.Save(u"\\Pics\\p" + IntToString(index) + u".jpg", platform::imaging::kFormatJpeg))
            return false;
    }
    return true;
}

// Page 1: the search Input at the top, the Looper under it (cells of 240 x 50, five in
// view), of which each item shows its row's picture, PIC (SearchPage.h).
void AddSearchPage(BenchProjectPage& page, Database& data, int fillOption, int rows)
{
    search_page::AddPageAndInput(page, {testing_support::DataColumn{u"PIC", 1, u"50"}});
    page.project.AddControl(1, kLooperId, 13, u"Visits",
                            {{u"PGDTOS", u"2"}, {u"PGDFVR", u"2.4"}, {u"PGDFLT", u"NAME Like CTRL(2) || '%'"},
                             {u"PGDORB", u"COD"}, {u"PGDXPS", u"0"}, {u"PGDYPS", u"24"}, {u"PGDWDT", u"240"},
                             {u"PGDHGT", u"250"}, {u"PGDCWP", u"240"}, {u"PGDCHP", u"50"}, {u"PGDNCP", u"1"}});
    struct Item {
        int id;
        int type;
        const char16_t* column;
        int x;
        int y;
        int width;
        int height;
    };
    const Item items[] = {{21, 11, u"PIC", 0, 1, 48, 48},        {22, 1, u"COD", 52, 2, 60, 20},
                          {23, 1, u"NAME", 52, 26, 180, 20}, {24, 1, u"CITY", 116, 2, 70, 20},
                          {25, 1, u"HOUR", 190, 2, 48, 20}};
    int order = 1;
    for (const Item& item : items) {
        testing_support::FieldValues fields{{u"PGDPID", IntToString(kLooperId)}, {u"PGDXPS", IntToString(item.x)},
                                            {u"PGDYPS", IntToString(item.y)},   {u"PGDWDT", IntToString(item.width)},
                                            {u"PGDHGT", IntToString(item.height)}};
        if (item.type == 11)
            fields.emplace_back(u"PGDSTP", u"2");
        page.project.AddControl(1, item.id, item.type, CString(u"I") + IntToString(item.id), fields);
        page.project.Insert(u"MFPTD", {{u"PTDIDC", IntToString(kLooperId)}, {u"PTDPAR", u"0"},
                                       {u"PTDORD", IntToString(order++)}, {u"PTDIDP", u"VIS"},
                                       {u"PTDSCI", item.column}, {u"PTDTCT", u"CTRL(" + IntToString(item.id) + u")"},
                                       {u"PTDTPR", u"0"}});
    }
    search_page::OpenAndFill(page, data, fillOption, rows, u"PIC",
                             u"'\\Pics\\p' || (i % " + IntToString(kPictures) + u") || '.jpg'");
}

void RunRefills(benchmark::State& state, bool firstFill)
{
    const int fillOption = static_cast<int>(state.range(0));
    const int rows = static_cast<int>(state.range(1));
    BenchProjectPage::SetUpTestSuite();
    BenchProjectPage page;
    page.SetUp();
    RegisterControlClasses();
    std::filesystem::create_directories(page.project.DeviceRoot() / "Pics");
    if (!WritePictures())
        state.SkipWithError("the pictures were not written");
    Database data;
    AddSearchPage(page, data, fillOption, rows);
    CMyLooper::SetBackgroundYield(true);
    int32_t items = -1;
    uint64_t paints = 0;
    page.Probe(u"shown", [&](CMyFormDlg& form) {
        auto* looper = dynamic_cast<CMyLooper*>(form.Controls()->FindControlById(kLooperId));
        ui::Window* input = form.Controls()->FindControlById(kInputId)->GetWindow();
        if (looper == nullptr || input == nullptr)
            return;
        ui::SetFocus(input->GetSafeHwnd());
        TypeAndServe(u"A");  // the first fill, outside the clock
        looper->GetItemCount();
        bool longer = false;
        for (auto _ : state) {
            if (firstFill) {
                state.PauseTiming();
                looper->DeleteItem(-1);
                ui::PumpMessages();
                state.ResumeTiming();
            }
            const uint64_t before = ui::PaintsOf(looper->GetSafeHwnd());
            // "A" and "AB" in turn: each a refill of the same 150 items.
            TypeAndServe(longer ? u"\b" : u"B");
            looper->GetItemCount();
            ui::PumpMessages();
            paints += ui::PaintsOf(looper->GetSafeHwnd()) - before;
            longer = !longer;
        }
        items = looper->GetItemCount();
    });
    if (page.RunRoot(1) != 0 || items != kItems)
        state.SkipWithError("the page did not open, or the Looper did not show the 150 items");
    state.SetItemsProcessed(state.iterations() * kItems);
    state.counters["paints"] = benchmark::Counter(static_cast<double>(paints), benchmark::Counter::kAvgIterations);
    state.SetLabel(std::string(fillOption == 1 ? "on the fill thread" : "in the page's thread") +
                   (firstFill ? ", into no items" : ", over the items there") + ", of " + std::to_string(rows) +
                   " rows");
    page.state.dataDatabase = nullptr;
    data.Close();
    page.TearDown();
}

void LooperRefillByInput(benchmark::State& state)
{
    RunRefills(state, false);
}
BENCHMARK(LooperRefillByInput)->ArgsProduct({{0, 1}, {kItems, 20000}})->Unit(benchmark::kMillisecond);

void LooperFirstFillByInput(benchmark::State& state)
{
    RunRefills(state, true);
}
BENCHMARK(LooperFirstFillByInput)->ArgsProduct({{0, 1}, {kItems, 20000}})->Unit(benchmark::kMillisecond);

}  // namespace
