// Low-level keyboard hooks, as the device's system keeps them: a hook procedure sees
// every key event before hot keys and windows do, on the thread that installed it while
// that thread reads its messages; a non-zero answer swallows the key. The functions are
// also the exports of the built-in system library "coredll.dll" (Library.h).
#pragma once

#include "platform/ui/Types.h"

namespace ui {

using HHOOK = uintptr_t;  // 0: none
using HOOKPROC = LRESULT (*)(int code, WPARAM wParam, LPARAM lParam);

constexpr int WH_KEYBOARD_LL = 20;
constexpr int HC_ACTION = 0;
// Flags of a key record.
constexpr DWORD LLKHF_UP = 0x80;

// What a low-level keyboard hook gets as lParam (wParam is WM_KEYDOWN or WM_KEYUP).
struct KBDLLHOOKSTRUCT {
    DWORD vkCode = 0;
    DWORD scanCode = 0;
    DWORD flags = 0;
    DWORD time = 0;
    uintptr_t dwExtraInfo = 0;
};

// Installs a hook of type WH_KEYBOARD_LL for the calling thread (thread must be 0: the
// hook sees the keys of every thread); the newest hook is called first. 0 with last
// error 87 for another type, a missing procedure or a thread id.
HHOOK SetWindowsHookExW(int idHook, HOOKPROC proc, void* module, DWORD threadId);
BOOL UnhookWindowsHookEx(HHOOK hook);
// Calls the hook after `hook` in the chain (on its own thread) and gives its answer; 0
// at the end of the chain.
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);

// The longest time a key event waits for a hook's thread to serve it; a hook that is not
// served in time is passed over, and the key travels on.
constexpr int64_t kLowLevelHookTimeoutMs = 5000;

namespace detail {
// Runs the hook chain for one key event (the keyboard's road, Input.cpp); true when a
// hook swallowed the key.
bool RunKeyboardHooks(UINT message, UINT virtualKey, UINT scanCode, bool up);
}  // namespace detail

}  // namespace ui
