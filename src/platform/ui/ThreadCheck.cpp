// The hook of the thread checks and the checks themselves.
#include "platform/ui/ThreadCheck.h"

#include "platform/Threads.h"
#include "platform/ui/Window.h"

#include <atomic>
#include <memory>

namespace ui {
namespace {

// Swapped whole, so a check on another thread reads either the old hook or the new one.
std::atomic<std::shared_ptr<const WrongThreadHook>> g_hook;
std::atomic<bool> g_checksOn{false};

}  // namespace

void SetWrongThreadHook(WrongThreadHook hook)
{
    const bool on = static_cast<bool>(hook);
    g_hook.store(on ? std::make_shared<const WrongThreadHook>(std::move(hook)) : nullptr);
    g_checksOn.store(on);
}

bool WrongThreadChecksOn()
{
    return g_checksOn.load(std::memory_order_relaxed);
}

void ReportWrongThread(const char* what)
{
    if (!WrongThreadChecksOn())
        return;
    if (const std::shared_ptr<const WrongThreadHook> hook = g_hook.load())
        (*hook)(what);
}

void CheckWindowThread(HWND window, const char* what)
{
    if (!WrongThreadChecksOn() || !window)
        return;
    CheckOwnerThread(GetWindowThreadId(window), what);
}

void CheckOwnerThread(uint32_t owner, const char* what)
{
    if (!WrongThreadChecksOn() || owner == 0 || owner == platform::GetCurrentThreadId())
        return;
    ReportWrongThread(what);
}

}  // namespace ui
