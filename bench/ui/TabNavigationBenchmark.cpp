// Moving through a window of many children: Tab presses through the dialog manager, the
// next-sibling walk and the lookup of a child by its identifier, over 1,100 to 11,000
// children laid out as a big page is (ten Labels, then an Input that takes Tab). A press
// of Tab walks the sibling chain from the focus to the next stop, GetWindow finds a
// sibling through the chain and GetDlgItem through the parent's identifier index, so the
// time per press, per step and per lookup stays flat as the children grow.
#include "platform/ui/Dialog.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace ui;

constexpr int kLabelsPerInput = 10;
constexpr int kFirstId = 1000;

// A top-level window of `count` children in rows of six: every eleventh one takes Tab.
class ManyChildren {
public:
    explicit ManyChildren(int count)
    {
        m_top.CreateEx(0, u"Page", u"", WS_POPUP | WS_VISIBLE, RECT{0, 0, 240, 320}, HWND(), 0);
        m_children.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const bool input = i % (kLabelsPerInput + 1) == 0;
            const int x = (i % 6) * 40;
            const int y = 10 + (i / 6) * 12;
            auto child = std::make_unique<Window>();
            child->CreateEx(0, input ? u"Input" : u"Label", u"", WS_CHILD | WS_VISIBLE | (input ? WS_TABSTOP : 0),
                            RECT{x, y, x + 38, y + 10}, m_top.GetSafeHwnd(), static_cast<UINT>(kFirstId + i));
            m_children.push_back(std::move(child));
        }
        PumpMessages();
    }
    ~ManyChildren()
    {
        m_top.DestroyWindow();
        PumpMessages();
    }
    HWND Top() const { return m_top.GetSafeHwnd(); }
    HWND First() const { return m_children.front()->GetSafeHwnd(); }

private:
    Window m_top;
    std::vector<std::unique_ptr<Window>> m_children;
};

void SetCounts(benchmark::State& state, int children)
{
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(std::to_string(children) + " children");
}

// One Tab key-down handled by the dialog manager: the focus moves to the next Input.
void TabPressAcrossManyChildren(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    ManyChildren page(count);
    SetFocus(page.First());
    MSG msg{};
    msg.message = WM_KEYDOWN;
    msg.wParam = VK_TAB;
    for (auto _ : state) {
        msg.hwnd = GetFocus();
        benchmark::DoNotOptimize(IsDialogMessage(page.Top(), &msg));
    }
    if (!GetFocus())
        state.SkipWithError("Tab did not move the focus");
    SetCounts(state, count);
}
BENCHMARK(TabPressAcrossManyChildren)->Arg(1100)->Arg(2200)->Arg(4400)->Arg(11000);

// The same going back (Shift+Tab's walk).
void BackTabAcrossManyChildren(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    ManyChildren page(count);
    HWND focus = page.First();
    for (auto _ : state) {
        focus = GetNextDlgTabItem(page.Top(), focus, TRUE);
        benchmark::DoNotOptimize(focus);
    }
    SetCounts(state, count);
}
BENCHMARK(BackTabAcrossManyChildren)->Arg(1100)->Arg(2200)->Arg(4400)->Arg(11000);

// One step of a walk over the siblings with GetWindow(GW_HWNDNEXT), from the top again
// at the end.
void NextSiblingStep(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    ManyChildren page(count);
    HWND current = page.First();
    for (auto _ : state) {
        current = GetWindow(current, GW_HWNDNEXT);
        if (!current)
            current = page.First();
        benchmark::DoNotOptimize(current);
    }
    SetCounts(state, count);
}
BENCHMARK(NextSiblingStep)->Arg(1100)->Arg(2200)->Arg(4400)->Arg(11000);

// GetDlgItem for identifiers spread over all the children.
void DlgItemLookup(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    ManyChildren page(count);
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(GetDlgItem(page.Top(), kFirstId + i));
        i = (i + 7919) % count;
    }
    SetCounts(state, count);
}
BENCHMARK(DlgItemLookup)->Arg(1100)->Arg(2200)->Arg(4400)->Arg(11000);

}  // namespace
