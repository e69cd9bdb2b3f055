// Repaints on a running page of a project. A Looper whose items all stand in view (cells
// of 2 x 2 pixels, 100 to a line), each item a small Shape and a transparent Label: every
// Label asks the Looper for its colour at each paint and gets what the Looper paints
// under it, which draws only the items whose cells meet the Label (it drew every item in
// view for each Label before, items times Labels); timed as a whole repaint and as the
// Labels' colour requests alone. And an Image of 240 x 300 showing a
// picture scaled to fit: a repaint draws the picture as converted at the first paint
// (it was converted from the decoded picture, decoded again without preloading, and
// scaled at every paint, a cost that grew with the picture).
#include "../support/BenchProjectPage.h"

#include "controls/CMyImage.h"
#include "controls/CMyLooper.h"
#include "controls/Controls.h"
#include "foundation/Conversions.h"
#include "pages/ControlContainer.h"
#include "platform/FileSystem.h"
#include "platform/imaging/Image.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>
#include <vector>

namespace {

constexpr int kPerLine = 100;

template <typename T>
T* ControlOf(CMyFormDlg& page, int32_t id)
{
    return page.Controls() != nullptr ? dynamic_cast<T*>(page.Controls()->FindControlById(id)) : nullptr;
}

// A page whose Looper holds `items` items, all in view, each with a small Shape and a
// transparent Label; `run` gets the Looper and the Labels' windows.
void RunLooperPage(benchmark::State& state, int32_t items, bool transparent,
                   const std::function<void(CMyLooper&, const std::vector<ui::HWND>&)>& run)
{
    BenchProjectPage::SetUpTestSuite();
    BenchProjectPage page;
    page.SetUp();
    RegisterControlClasses();
    page.project.AddPage(1, u"Items", true, {{u"PAGEVN", u"X13"}});
    page.project.AddControl(1, 20, 13, u"Loop",
                            {{u"PGDTOS", u"1"}, {u"PGDXPS", u"0"}, {u"PGDYPS", u"0"}, {u"PGDWDT", u"240"},
                             {u"PGDHGT", u"300"}, {u"PGDCWP", u"2"}, {u"PGDCHP", u"2"},
                             {u"PGDNCP", IntToString(kPerLine)}, {u"PGDLOP", u"1"}, {u"PGDBDR", u"0"},
                             {u"PGDBCR", transparent ? CString(u"-1") : CString(u"120120200")}});
    page.project.AddControl(1, 21, 10, u"Dot",
                            {{u"PGDPID", u"20"}, {u"PGDXPS", u"0"}, {u"PGDYPS", u"0"}, {u"PGDWDT", u"1"},
                             {u"PGDHGT", u"1"}, {u"PGDSTP", u"2"}, {u"PGDLHG", u"0"}, {u"PGDFCR", u"255000000"},
                             {u"PGDBCR", u"255000000"}});
    page.project.AddControl(1, 22, testing_support::kLabelControl, u"Over",
                            {{u"PGDPID", u"20"}, {u"PGDXPS", u"0"}, {u"PGDYPS", u"0"}, {u"PGDWDT", u"2"},
                             {u"PGDHGT", u"2"}, {u"PGDBCR", u"-1"}, {u"PGDTXT", u""}, {u"PGDBDR", u"0"}});
    page.project.AddAction(1, -2, u"X13", 1, pages_test::kProbeCode, u"shown");
    page.project.AddAction(1, -2, u"X13", 2, 23, u"");
    page.OpenProject();
    bool ran = false;
    page.Probe(u"shown", [&](CMyFormDlg& form) {
        auto* looper = ControlOf<CMyLooper>(form, 20);
        if (looper == nullptr) {
            state.SkipWithError("no Looper");
            return;
        }
        for (int32_t i = 0; i < items; ++i)
            looper->AddItem(-1);
        looper->RefreshLayout();
        ui::PumpMessages();
        if (looper->LastLaidOut() + 1 < items) {
            state.SkipWithError("not every item is in view");
            return;
        }
        std::vector<ui::HWND> labels;
        for (int32_t i = 0; i < items; ++i)
            if (ui::Window* label = looper->GetItem(i)->FindControlById(22)->GetWindow())
                labels.push_back(label->GetSafeHwnd());
        ran = true;
        run(*looper, labels);
        looper->DeleteItem(-1);
        ui::PumpMessages();
    });
    page.RunRoot(1);
    if (!ran)
        state.SkipWithError("the page did not run");
    state.SetItemsProcessed(state.iterations() * items);
    state.SetLabel(transparent ? "transparent Looper" : "opaque Looper");
    page.TearDown();
}

// The Looper and its items painted through the window layer.
void RepaintLooperOfManyItems(benchmark::State& state)
{
    RunLooperPage(state, static_cast<int32_t>(state.range(0)), state.range(1) != 0,
                  [&](CMyLooper& looper, const std::vector<ui::HWND>&) {
                      for (auto _ : state) {
                          ui::RedrawWindow(looper.GetSafeHwnd(), nullptr,
                                           ui::RDW_INVALIDATE | ui::RDW_ERASE | ui::RDW_ALLCHILDREN);
                          ui::PumpMessages();
                      }
                  });
}
BENCHMARK(RepaintLooperOfManyItems)
    ->Args({300, 0})
    ->Args({1000, 0})
    ->Args({3000, 0})
    ->Args({10000, 0})
    ->Args({300, 1})
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Unit(benchmark::kMillisecond);

// The colour request of every Label, as each Label's paint sends it, without the window
// layer's painting: the Looper's own share of a repaint.
void ColourRequestsOfManyItems(benchmark::State& state)
{
    RunLooperPage(state, static_cast<int32_t>(state.range(0)), state.range(1) != 0,
                  [&](CMyLooper& looper, const std::vector<ui::HWND>& labels) {
                      ui::HDC dc = ui::CreateCompatibleDC(nullptr);
                      for (auto _ : state) {
                          for (ui::HWND label : labels)
                              benchmark::DoNotOptimize(looper.SendMessage(
                                  ui::WM_CTLCOLORSTATIC, reinterpret_cast<ui::WPARAM>(dc),
                                  static_cast<ui::LPARAM>(label.Value())));
                      }
                      ui::DeleteDC(dc);
                  });
}
BENCHMARK(ColourRequestsOfManyItems)
    ->Args({300, 0})
    ->Args({1000, 0})
    ->Args({3000, 0})
    ->Args({10000, 0})
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Unit(benchmark::kMillisecond);

bool WritePicture(const CString& path, int side)
{
    platform::imaging::Image picture;
    if (!picture.Create(static_cast<uint32_t>(side), static_cast<uint32_t>(side), 24))
        return false;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            picture.SetPixelColor(x, y,
                                  platform::imaging::RgbColor(static_cast<uint8_t>(x), static_cast<uint8_t>(y), 128));
    return picture.Save(path, platform::imaging::kFormatBmp);
}

// A picture of n x n pixels in an Image of 240 x 300 (display mode 3, fitted), with
// preloading on or off, repainted.
void RepaintLargeImage(benchmark::State& state)
{
    const auto side = static_cast<int>(state.range(0));
    const bool preload = state.range(1) != 0;
    BenchProjectPage::SetUpTestSuite();
    BenchProjectPage page;
    page.SetUp();
    RegisterControlClasses();
    std::filesystem::create_directories(page.project.DeviceRoot() / "Pics");
    if (!WritePicture(u"\\Pics\\large.bmp", side))
        state.SkipWithError("the picture was not written");
    page.project.AddPage(1, u"Picture", true, {{u"PAGEVN", u"X13"}});
    page.project.AddControl(1, 1, 11, u"Picture",
                            {{u"PGDXPS", u"0"}, {u"PGDYPS", u"0"}, {u"PGDWDT", u"240"}, {u"PGDHGT", u"300"},
                             {u"PGDSTP", u"3"}, {u"PGDBCR", u"255255255"}, {u"PGDLEP", u"\"\\Pics\\large.bmp\""}});
    page.project.AddAction(1, -2, u"X13", 1, pages_test::kProbeCode, u"shown");
    page.project.AddAction(1, -2, u"X13", 2, 23, u"");
    page.OpenProject();
    page.state.flags.imagePreloading = preload;
    bool ran = false;
    page.Probe(u"shown", [&](CMyFormDlg& form) {
        auto* image = ControlOf<CMyImage>(form, 1);
        if (image == nullptr || image->GetWindow() == nullptr) {
            state.SkipWithError("no Image");
            return;
        }
        ui::PumpMessages();
        ran = true;
        for (auto _ : state) {
            image->ui::Window::Invalidate(ui::TRUE);
            image->UpdateWindow();
        }
    });
    page.RunRoot(1);
    if (!ran)
        state.SkipWithError("the page did not run");
    state.SetLabel(std::to_string(side) + " x " + std::to_string(side) + (preload ? ", preloaded" : ", not preloaded"));
    page.TearDown();
}
BENCHMARK(RepaintLargeImage)
    ->Args({500, 0})
    ->Args({1000, 0})
    ->Args({2000, 0})
    ->Args({2000, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
