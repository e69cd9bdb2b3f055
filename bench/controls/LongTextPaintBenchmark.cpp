// Cost of painting long texts that must be fitted to their box: a Combo field whose
// selected item has 100,000 characters (cut with an ellipsis) and a Chart whose title
// has 20,000 (measured for the layout). Both were minutes when the fitting measured the
// text once per character; they are milliseconds.
#include "controls/ChartEngine.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Display.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void StartHeadless()
{
    ui::DisplayOptions options;
    options.backEnd = ui::DisplayBackEnd::Headless;
    ui::StartDisplay(options);
}

void ComboPaintWithLongItem(benchmark::State& state)
{
    StartHeadless();
    ui::Window host;
    host.Create(u"Host", u"", ui::WS_POPUP | ui::WS_VISIBLE, ui::RECT{0, 0, 240, 200}, ui::HWND(), 0);
    ui::ComboBoxControl combo;
    combo.Create(ui::WS_CHILD | ui::WS_VISIBLE | ui::CBS_DROPDOWNLIST, ui::RECT{10, 10, 160, 130}, host.GetSafeHwnd(), 31);
    combo.AddString(CString(std::u16string(static_cast<size_t>(state.range(0)), u'w')));
    combo.SetCurSel(0);
    for (auto _ : state) {
        combo.Invalidate(ui::TRUE);
        combo.UpdateWindow();
    }
    state.SetLabel(std::to_string(state.range(0)) + " characters");
}
BENCHMARK(ComboPaintWithLongItem)->Arg(100)->Arg(100000)->Unit(benchmark::kMillisecond);

void ChartPaintWithLongTitle(benchmark::State& state)
{
    StartHeadless();
    const ui::HDC dc = ui::CreateCompatibleDC(nullptr);
    const ui::HBITMAP bitmap = ui::CreateCompatibleBitmap(dc, 240, 200);
    const ui::HGDIOBJ previous = ui::SelectObject(dc, bitmap);
    const ui::HFONT titleFont = ui::CreateFont(-14, 0, 0, 0, ui::FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, u"Tahoma");
    const ui::HFONT labelFont = ui::CreateFont(-11, 0, 0, 0, ui::FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, u"Tahoma");
    ChartEngine engine;
    engine.SetTitle(CString(std::u16string(static_cast<size_t>(state.range(0)), u'T')));
    engine.SetPointCount(3);
    engine.AddPoint(u"one", 1, ui::RGB(255, 0, 0));
    engine.AddPoint(u"two", 1, ui::RGB(0, 255, 0));
    engine.AddPoint(u"four", 2, ui::RGB(0, 0, 255));
    for (auto _ : state)
        engine.DrawPie(dc, 5, 5, 230, 190, ui::RGB(0, 0, 0), titleFont, labelFont);
    state.SetLabel(std::to_string(state.range(0)) + " characters");
    ui::SelectObject(dc, previous);
    ui::DeleteObject(bitmap);
    ui::DeleteObject(titleFont);
    ui::DeleteObject(labelFont);
    ui::DeleteDC(dc);
}
BENCHMARK(ChartPaintWithLongTitle)->Arg(100)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
