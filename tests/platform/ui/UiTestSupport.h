// Helpers of the window layer's tests: a window whose procedure a test writes as a
// lambda and that records what it received, and a thread with its own message loop.
#pragma once

#include "platform/ui/Dialog.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Window.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ui_test {

using namespace ui;

struct Received {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// A window that records each message and lets a test handle some of them.
class ProbeWindow : public Window {
public:
    using Handler = std::function<bool(UINT, WPARAM, LPARAM, LRESULT*)>;
    Handler handler;
    std::function<bool(MSG*)> filter;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_received.push_back(Received{message, wParam, lParam});
        }
        LRESULT result = 0;
        if (handler && handler(message, wParam, lParam, &result))
            return result;
        return Window::WindowProc(message, wParam, lParam);
    }
    bool PreTranslateMessage(MSG* msg) override { return filter ? filter(msg) : false; }

    std::vector<Received> Messages(UINT message) const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        std::vector<Received> result;
        for (const Received& r : m_received)
            if (r.message == message)
                result.push_back(r);
        return result;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_received.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Received> m_received;
};

// A dialog whose start and commands a test writes as lambdas.
class ProbeDialog : public Dialog {
public:
    using Dialog::Dialog;
    std::function<void(ProbeDialog&)> onInit;
    std::function<bool(UINT, WPARAM, LPARAM, LRESULT*)> handler;
    std::function<bool(MSG*)> filter;
    BOOL initResult = TRUE;  // FALSE when onInit sets the focus itself

    BOOL OnInitDialog() override
    {
        if (onInit)
            onInit(*this);
        return initResult;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        LRESULT result = 0;
        if (handler && handler(message, wParam, lParam, &result))
            return result;
        return Dialog::WindowProc(message, wParam, lParam);
    }
    bool PreTranslateMessage(MSG* msg) override
    {
        if (filter && filter(msg))
            return true;
        return Dialog::PreTranslateMessage(msg);
    }
};

inline RECT Rect(int x, int y, int w, int h)
{
    return RECT{x, y, x + w, y + h};
}

}  // namespace ui_test
