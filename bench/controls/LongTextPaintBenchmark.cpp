// Cost of painting long texts that must be fitted to their box: a Combo field whose
// selected item has 100,000 characters (cut with an ellipsis) and a Chart whose title
// has 20,000 (measured for the layout). Both were minutes when the fitting measured the
// text once per character; they are milliseconds. And a static control and a button
// holding 1,000,000 characters, with and without word wrap: only the lines in the box
// are laid out and only their part in view drawn, so they paint in milliseconds too.
#include "controls/ChartEngine.h"
#include "platform/ui/Button.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Display.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Static.h"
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

// Words of four letters and a space, as many characters as asked.
CString Words(int64_t characters)
{
    std::u16string text;
    text.reserve(static_cast<size_t>(characters));
    while (static_cast<int64_t>(text.size()) < characters)
        text += u"word ";
    text.resize(static_cast<size_t>(characters));
    return CString(text);
}

// Argument 0: the character count; argument 1: 0 one line without wrap, 1 word wrap.
void StaticPaintWithLongText(benchmark::State& state)
{
    StartHeadless();
    ui::Window host;
    host.Create(u"Host", u"", ui::WS_POPUP | ui::WS_VISIBLE, ui::RECT{0, 0, 240, 200}, ui::HWND(), 0);
    ui::StaticControl label;
    const ui::DWORD kind = state.range(1) == 1 ? ui::SS_LEFT : ui::SS_LEFTNOWORDWRAP;
    label.Create(Words(state.range(0)), ui::WS_CHILD | ui::WS_VISIBLE | kind, ui::RECT{10, 10, 230, 190},
                 host.GetSafeHwnd(), 32);
    for (auto _ : state) {
        label.Invalidate(ui::TRUE);
        label.UpdateWindow();
    }
    state.SetLabel(std::to_string(state.range(0)) + " characters" + (state.range(1) == 1 ? ", word wrap" : ""));
}
BENCHMARK(StaticPaintWithLongText)
    ->Args({1000, 0})
    ->Args({1000000, 0})
    ->Args({1000, 1})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond);

// Argument 1: 0 a one-line caption (centred), 1 BS_MULTILINE.
void ButtonPaintWithLongText(benchmark::State& state)
{
    StartHeadless();
    ui::Window host;
    host.Create(u"Host", u"", ui::WS_POPUP | ui::WS_VISIBLE, ui::RECT{0, 0, 240, 200}, ui::HWND(), 0);
    ui::ButtonControl button;
    const ui::DWORD kind = ui::BS_PUSHBUTTON | (state.range(1) == 1 ? ui::BS_MULTILINE : 0);
    button.Create(Words(state.range(0)), ui::WS_CHILD | ui::WS_VISIBLE | kind, ui::RECT{10, 10, 230, 190},
                  host.GetSafeHwnd(), 33);
    for (auto _ : state) {
        button.Invalidate(ui::TRUE);
        button.UpdateWindow();
    }
    state.SetLabel(std::to_string(state.range(0)) + " characters" + (state.range(1) == 1 ? ", multiline" : ""));
}
BENCHMARK(ButtonPaintWithLongText)
    ->Args({1000, 0})
    ->Args({1000000, 0})
    ->Args({1000, 1})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
