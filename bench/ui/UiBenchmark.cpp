// Speed of the window layer: a post and its retrieval, a send to a window of another
// thread and back, and the most common drawing calls on a memory DC.
#include "platform/ui/Gdi.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <future>
#include <thread>

namespace {

using namespace ui;

class Sink : public Window {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Answering here keeps the base class out of the measured path; both message benchmarks
        // pass 1 and so get 2 back.
        if (message == WM_USER)
            return static_cast<LRESULT>(wParam) + 1;
        return Window::WindowProc(message, wParam, lParam);
    }
};

void PostAndPeek(benchmark::State& state)
{
    Sink sink;
    sink.Create(u"Sink", u"", WS_POPUP, RECT{0, 0, 1, 1}, HWND(), 0);
    MSG msg;
    for (auto _ : state) {
        // Each pass removes the one message it posted, so the queue stays the same length however
        // many iterations run.
        PostMessage(sink, WM_USER, 1, 0);
        PeekMessage(&msg, HWND(), 0, 0, PM_REMOVE);
        benchmark::DoNotOptimize(DispatchMessage(&msg));
    }
}
BENCHMARK(PostAndPeek);

void SendAcrossThreads(benchmark::State& state)
{
    std::promise<HWND> made;
    std::atomic<bool> stop{false};
    // A window belongs to the thread that creates it, so creating the sink here makes every send
    // below cross threads.
    std::thread owner([&] {
        Sink sink;
        sink.Create(u"Sink", u"", WS_POPUP, RECT{0, 0, 1, 1}, HWND(), 0);
        made.set_value(sink.GetSafeHwnd());
        WaitServingSent([&] { return stop.load(); }, 1'000'000);
    });
    const HWND target = made.get_future().get();
    for (auto _ : state)
        benchmark::DoNotOptimize(SendMessage(target, WM_USER, 1, 0));
    // The flag is set before the wake-up; the other way round, the owner could wake, still read
    // false and go back to waiting.
    stop = true;
    WakeThread(GetWindowThreadId(target));
    owner.join();
}
BENCHMARK(SendAcrossThreads);

void FillAndOutline(benchmark::State& state)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 240, 320);
    HBITMAP previous = SelectObject(dc, bitmap);
    HBRUSH brush = CreateSolidBrush(RGB(10, 20, 30));
    RECT area{10, 10, 200, 300};
    for (auto _ : state) {
        FillRect(dc, &area, brush);
        Rectangle(dc, 20, 20, 180, 280);
        // LineTo moves the current position, so without this reset the second pass would draw from
        // (239, 319) to itself.
        MoveToEx(dc, 0, 0, nullptr);
        LineTo(dc, 239, 319);
    }
    // Putting the old bitmap back releases ours from the DC, since a bitmap still selected cannot
    // be deleted.
    SelectObject(dc, previous);
    DeleteObject(brush);
    DeleteDC(dc);
    DeleteObject(bitmap);
}
BENCHMARK(FillAndOutline);

}  // namespace
