// The chain of low-level keyboard hooks: installing and removing them, running each on
// its own thread for a key event, and the built-in system library "coredll.dll" through
// which drivers find the hook functions by name, as on the device.
#include "platform/ui/Hooks.h"

#include "platform/LastError.h"
#include "platform/Library.h"
#include "platform/Threads.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowInternal.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

namespace ui {
namespace {

struct HookRecord {
    HHOOK handle = 0;
    HOOKPROC proc = nullptr;
    ThreadId thread = 0;
};

std::mutex g_hookLock;
std::vector<HookRecord> g_hooks;  // newest first
HHOOK g_nextHandle = 0;

// The hook after `hook` in the chain (the first one for 0).
std::optional<HookRecord> HookAfter(HHOOK hook)
{
    std::lock_guard<std::mutex> guard(g_hookLock);
    auto at = g_hooks.begin();
    if (hook != 0) {
        at = std::find_if(g_hooks.begin(), g_hooks.end(), [&](const HookRecord& r) { return r.handle == hook; });
        if (at == g_hooks.end())
            return std::nullopt;
        ++at;
    }
    if (at == g_hooks.end())
        return std::nullopt;
    return *at;
}

LRESULT CallHook(const HookRecord& hook, int code, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    const HOOKPROC proc = hook.proc;
    if (!detail::CallOnThread(hook.thread, [=] { return proc(code, wParam, lParam); }, kLowLevelHookTimeoutMs, &result))
        return CallNextHookEx(hook.handle, code, wParam, lParam);  // passed over
    return result;
}

// The system library's exports, found by name as the device's "coredll.dll" gives them.
const bool g_coreLibraryRegistered = [] {
    platform::RegisterBuiltinLibrary(u"coredll.dll",
                                     {
                                         {"SetWindowsHookExW", reinterpret_cast<void*>(&SetWindowsHookExW)},
                                         {"CallNextHookEx", reinterpret_cast<void*>(&CallNextHookEx)},
                                         {"UnhookWindowsHookEx", reinterpret_cast<void*>(&UnhookWindowsHookEx)},
                                     });
    return true;
}();

}  // namespace

HHOOK SetWindowsHookExW(int idHook, HOOKPROC proc, void*, DWORD threadId)
{
    if (idHook != WH_KEYBOARD_LL || proc == nullptr || threadId != 0) {
        platform::SetLastError(platform::kErrorInvalidParameter);
        return 0;
    }
    ThreadId thread = GetCurrentThreadId();
    detail::CurrentQueue();  // the hook is served from this thread's queue
    std::lock_guard<std::mutex> guard(g_hookLock);
    const HHOOK handle = ++g_nextHandle;
    g_hooks.insert(g_hooks.begin(), HookRecord{handle, proc, thread});
    return handle;
}

BOOL UnhookWindowsHookEx(HHOOK hook)
{
    std::lock_guard<std::mutex> guard(g_hookLock);
    const auto removed = std::erase_if(g_hooks, [&](const HookRecord& r) { return r.handle == hook; });
    if (removed == 0) {
        platform::SetLastError(platform::kErrorInvalidHandle);
        return FALSE;
    }
    return TRUE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam)
{
    const std::optional<HookRecord> next = HookAfter(hook);
    return next ? CallHook(*next, code, wParam, lParam) : 0;
}

namespace detail {

bool RunKeyboardHooks(UINT message, UINT virtualKey, UINT scanCode, bool up)
{
    (void)g_coreLibraryRegistered;
    const std::optional<HookRecord> first = HookAfter(0);
    if (!first)
        return false;
    KBDLLHOOKSTRUCT key;
    key.vkCode = virtualKey;
    key.scanCode = scanCode;
    key.flags = up ? LLKHF_UP : 0;
    key.time = static_cast<DWORD>(NowMs());
    return CallHook(*first, HC_ACTION, message, reinterpret_cast<LPARAM>(&key)) != 0;
}

}  // namespace detail
}  // namespace ui
