// The anchor of the device event benchmarks: as many sends from another thread to a
// window of this thread as the event path makes, served as the page serves a driver's
// sends, so the event path can be held against the window layer alone.
#pragma once

#include "platform/ui/MessageQueue.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

#include <thread>

// Counts the sends it receives.
class CrossThreadSink : public ui::Window {
public:
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override
    {
        if (message == ui::WM_USER)
            return static_cast<ui::LRESULT>(++count);
        return Window::WindowProc(message, wParam, lParam);
    }
    int count = 0;
};

// Each iteration: `sends` sends from a new thread, served until all have come.
inline void RunCrossThreadSends(benchmark::State& bench, int sends)
{
    CrossThreadSink sink;
    sink.Create(u"Sink", u"", ui::WS_POPUP, ui::RECT{0, 0, 1, 1}, ui::HWND(), 0);
    const ui::HWND target = sink.GetSafeHwnd();
    for (auto _ : bench) {
        sink.count = 0;
        std::thread sender([target, sends] {
            for (int i = 0; i < sends; ++i)
                ui::SendMessage(target, ui::WM_USER, 1, 0);
        });
        ui::WaitServingSent([&] { return sink.count == sends; }, 600'000);
        sender.join();
    }
    bench.SetItemsProcessed(bench.iterations() * sends);
}
