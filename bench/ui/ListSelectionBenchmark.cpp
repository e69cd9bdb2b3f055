// Speed of selecting by index in long lists: the list box and the drop-down combo box
// select their last item and then their first, each step painted at once as the message
// loop would. The cost must not grow with the number of items: 10,000 and 100,000 items
// take the time of 100,000 and 1,000,000. And the two filled with n entries one by one,
// shown and taken down: the time per entry stays flat from 10,000 to 100,000, also for a
// sorted list box filled in order (each entry placed by halving, not by a walk).
#include "platform/ui/ComboBox.h"
#include "platform/ui/Display.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"

#include <benchmark/benchmark.h>

namespace {

using namespace ui;

// A window with one list box and one combo box of the same items.
class Lists {
public:
    explicit Lists(int items)
    {
        static const bool started = [] {
            DisplayOptions options;
            options.backEnd = DisplayBackEnd::Headless;
            return StartDisplay(options);
        }();
        (void)started;
        owner.Create(u"Owner", u"", WS_POPUP | WS_VISIBLE, RECT{0, 0, 240, 320}, HWND(), 0);
        list.Create(WS_VISIBLE | WS_VSCROLL | WS_BORDER | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, RECT{0, 0, 240, 150},
                    owner, 1);
        combo.Create(WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, RECT{0, 160, 240, 300}, owner, 2);
        for (int i = 0; i < items; ++i) {
            const CString text = CString::Formatted(u"Entry %d", i);
            list.AddString(text);
            combo.AddString(text);
        }
        PumpMessages();
    }
    ~Lists() { owner.DestroyWindow(); }
    Window owner;
    ListBoxControl list;
    ComboBoxControl combo;
};

template <typename Control>
void SelectLastThenFirst(benchmark::State& state, Control& control, int items)
{
    for (auto _ : state) {
        control.SetCurSel(items - 1);
        UpdateWindow(control.GetSafeHwnd());
        control.SetCurSel(0);
        UpdateWindow(control.GetSafeHwnd());
    }
    if (control.GetTopIndex() != 0)
        state.SkipWithError("the list did not scroll back to its first item");
}

void ListSelectsItsLast(benchmark::State& state)
{
    const int items = static_cast<int>(state.range(0));
    Lists lists(items);
    SelectLastThenFirst(state, lists.list, items);
}
BENCHMARK(ListSelectsItsLast)->Arg(10000)->Arg(100000)->Arg(1000000)->ArgName("items");

void ComboSelectsItsLast(benchmark::State& state)
{
    const int items = static_cast<int>(state.range(0));
    Lists lists(items);
    SelectLastThenFirst(state, lists.combo, items);
}
BENCHMARK(ComboSelectsItsLast)->Arg(10000)->Arg(100000)->Arg(1000000)->ArgName("items");

void ListAndComboFilled(benchmark::State& state)
{
    const int items = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Lists lists(items);
        if (lists.list.GetCount() != items)
            state.SkipWithError("the list did not take every entry");
    }
    state.SetItemsProcessed(state.iterations() * items);
}
BENCHMARK(ListAndComboFilled)->Arg(10000)->Arg(100000)->ArgName("items")->Unit(benchmark::kMillisecond);

void SortedListFilled(benchmark::State& state)
{
    const int items = static_cast<int>(state.range(0));
    static const bool started = [] {
        DisplayOptions options;
        options.backEnd = DisplayBackEnd::Headless;
        return StartDisplay(options);
    }();
    (void)started;
    for (auto _ : state) {
        Window owner;
        owner.Create(u"Owner", u"", WS_POPUP | WS_VISIBLE, RECT{0, 0, 240, 320}, HWND(), 0);
        ListBoxControl list;
        list.Create(WS_VISIBLE | WS_VSCROLL | WS_BORDER | LBS_SORT | LBS_NOINTEGRALHEIGHT, RECT{0, 0, 240, 150}, owner,
                    1);
        for (int i = 0; i < items; ++i)
            list.AddString(CString::Formatted(u"Entry %07d", i));
        PumpMessages();
        if (list.GetCount() != items || list.GetText(items - 1) != CString::Formatted(u"Entry %07d", items - 1))
            state.SkipWithError("the sorted list did not keep its entries in order");
        owner.DestroyWindow();
    }
    state.SetItemsProcessed(state.iterations() * items);
}
BENCHMARK(SortedListFilled)->Arg(10000)->Arg(100000)->ArgName("items")->Unit(benchmark::kMillisecond);

}  // namespace
