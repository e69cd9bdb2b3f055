// The thread checks of the window layer: a window's drawing surface, timers, child windows
// and window object reached from another thread than the window's are reported to the
// hook, the same reached from the window's own thread or by message are not, and nothing
// is reported without a hook.
#include "UiTestSupport.h"

#include "platform/ui/Paint.h"
#include "platform/ui/ThreadCheck.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ui_test;

// Runs `work` on a thread of its own while this one serves the messages it sends.
template <typename Work>
void OnAnotherThread(Work work)
{
    std::atomic<bool> done{false};
    std::thread other([&] {
        work();
        done = true;
    });
    while (!done)
        PumpMessages();
    other.join();
}

TEST(ThreadCheck, TouchesFromAnotherThreadReachTheHookAndMessagesDoNot)
{
    const HWND window = CreateWindowEx(0, u"CheckedClass", u"checked", WS_POPUP, 0, 0, 40, 40, HWND(), 0);
    ASSERT_TRUE(IsWindow(window));
    std::vector<std::string> heard;
    SetWrongThreadHook([&heard](const char* what) { heard.emplace_back(what); });
    const auto touch = [window] {
        ReleaseDC(window, GetDC(window));
        SetTimer(window, 7, 1000, nullptr);
        KillTimer(window, 7);
        Window::FromHandle(window);
        const HWND child = CreateWindowEx(0, u"CheckedClass", u"", WS_CHILD, 0, 0, 4, 4, window, 1);
        if (child)
            DestroyWindow(child);
    };

    touch();
    SendMessage(window, WM_SETTEXT, 0, 0);
    EXPECT_TRUE(heard.empty()) << "the window's own thread: " << (heard.empty() ? "" : heard.front());

    OnAnotherThread([&] {
        touch();
        SendMessage(window, WM_GETTEXTLENGTH, 0, 0);
    });
    const std::vector<std::string> expected = {"window drawing", "timer", "timer", "window", "window"};
    EXPECT_EQ(heard, expected);

    SetWrongThreadHook(nullptr);
    heard.clear();
    OnAnotherThread(touch);
    EXPECT_TRUE(heard.empty()) << "no hook, no checks";
    DestroyWindow(window);
}

}  // namespace
