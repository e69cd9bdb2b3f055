// Speed of the list view: painting one screen of a 10,000-item list (texts stored in the
// list, or given by the owner cell by cell) and scrolling it by rows and by pages, each
// step painted at once as the message loop would.
#include "platform/ui/Display.h"
#include "platform/ui/ListView.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

using namespace ui;

// Sets the list's length and also the bounds in Scroll and EnsureVisibleFarAway, so they follow
// when it changes.
constexpr int kItems = 10000;

// The owner of an owner-data list: answers every cell from its number.
class Owner : public Window {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The NMHDR stands at the front of NMLVDISPINFO, so its code is checked before the pointer
        // is taken as the larger structure; other messages go on to Window.
        if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == LVN_GETDISPINFO) {
            auto* info = reinterpret_cast<NMLVDISPINFO*>(lParam);
            const CString text = CString::Formatted(u"Row %d cell %d", info->item.iItem, info->item.iSubItem);
            // cchTextMax includes the closing zero, so one place is kept for it: "Row 12 cell 1"
            // has 13 characters, and a buffer of 10 takes the first 9 and a zero at index 9.
            const int count = std::min(text.GetLength(), info->item.cchTextMax - 1);
            std::copy(text.GetString(), text.GetString() + count, info->item.pszText);
            info->item.pszText[count] = 0;
            return 0;
        }
        return Window::WindowProc(message, wParam, lParam);
    }
};

// A full-screen window with a list of 10,000 items in three columns.
class Fixture {
public:
    explicit Fixture(bool ownerData)
    {
        // A function-local static starts the display once per process, however many fixtures are
        // made.
        static const bool started = [] {
            DisplayOptions options;
            options.backEnd = DisplayBackEnd::Headless;
            return StartDisplay(options);
        }();
        (void)started;
        owner.Create(u"Owner", u"", WS_POPUP | WS_VISIBLE, RECT{0, 0, 240, 320}, HWND(), 0);
        font = CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, u"Tahoma");
        list.Create(LVS_REPORT | LVS_SINGLESEL | WS_VISIBLE | (ownerData ? LVS_OWNERDATA : 0), RECT{0, 0, 240, 320},
                    owner, 1);
        list.SetFont(font, FALSE);
        list.SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
        const char16_t* titles[] = {u"Name", u"Qty", u"Price"};
        for (int c = 0; c < 3; ++c) {
            LVCOLUMN column;
            column.mask = LVCF_TEXT | LVCF_WIDTH;
            column.pszText = const_cast<char16_t*>(titles[c]);
            // The widths add up to 230, within the list's 240.
            column.cx = c == 0 ? 110 : 60;
            list.SendMessage(LVM_INSERTCOLUMN, c, reinterpret_cast<LPARAM>(&column));
        }
        if (ownerData) {
            // Only the count is set; the texts come from Owner::WindowProc when the list asks for
            // them.
            list.SendMessage(LVM_SETITEMCOUNT, kItems, 0);
        } else {
            for (int i = 0; i < kItems; ++i) {
                // The string must outlive the send that carries its pointer, so it is a named
                // local, as is quantity below.
                CString name = CString::Formatted(u"Item %d", i);
                LVITEM item;
                item.mask = LVIF_TEXT;
                item.iItem = i;
                item.pszText = const_cast<char16_t*>(name.GetString());
                list.SendMessage(LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
                CString quantity = CString::Formatted(u"%d", i % 97);
                item.iSubItem = 1;
                item.pszText = const_cast<char16_t*>(quantity.GetString());
                list.SendMessage(LVM_SETITEMTEXT, i, reinterpret_cast<LPARAM>(&item));
            }
        }
        // Handles what the set-up left queued before the timed loop starts.
        PumpMessages();
    }
    ~Fixture()
    {
        // The list uses the font as long as its window exists, so the windows go first.
        owner.DestroyWindow();
        DeleteObject(font);
    }
    Owner owner;
    ListViewControl list;
    HFONT font = nullptr;
};

void PaintOneScreen(benchmark::State& state)
{
    Fixture fixture(state.range(0) != 0);
    for (auto _ : state) {
        // Without this, UpdateWindow would find nothing to paint after the first turn.
        InvalidateRect(fixture.list, nullptr, TRUE);
        UpdateWindow(fixture.list);
    }
}
BENCHMARK(PaintOneScreen)->Arg(0)->Arg(1)->ArgName("ownerData");

void Scroll(benchmark::State& state)
{
    Fixture fixture(true);
    const int request = static_cast<int>(state.range(0));
    for (auto _ : state) {
        fixture.list.SendMessage(WM_VSCROLL, static_cast<WPARAM>(request));
        UpdateWindow(fixture.list);
        // Goes back to the top once the last row is in view, or later turns would scroll nothing.
        // With 20 rows a page that happens at top index 9980; the jump is painted with the next
        // turn's scroll.
        if (fixture.list.SendMessage(LVM_GETTOPINDEX) + fixture.list.SendMessage(LVM_GETCOUNTPERPAGE) >= kItems)
            fixture.list.SendMessage(WM_VSCROLL, SB_TOP);
    }
}
BENCHMARK(Scroll)->Arg(SB_LINEDOWN)->Arg(SB_PAGEDOWN)->ArgName("request");

void EnsureVisibleFarAway(benchmark::State& state)
{
    Fixture fixture(true);
    int target = 0;
    for (auto _ : state) {
        // Steps nearly half the list each turn: 4999, 9998, 4997, 9996. As 4999 and 10000 share no
        // factor, every item is a target once before one repeats.
        target = (target + 4999) % kItems;
        fixture.list.SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(target), FALSE);
        UpdateWindow(fixture.list);
    }
}
BENCHMARK(EnsureVisibleFarAway);

}  // namespace
