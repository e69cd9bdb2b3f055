// Low-level keyboard hooks: every key event passes the hooks (newest first) before any
// window, a hook that answers non-zero swallows it, a hook installed on another thread
// runs there while that thread serves its queue, and the hook functions are exports of
// the system library.
#include "UiTestSupport.h"

#include "platform/Library.h"
#include "platform/ui/Input.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace ui_test;

// Two hook procedures append what they see to a shared log, and the tests compare that log with
// the keys pressed. The fixture gives each test a focused probe window and an empty log, so both
// the hooks' view and the window's view of a key can be checked. The log is a plain vector without
// a lock, so it is read only after the injected keys have been handled and any injecting thread
// has been joined.
std::vector<std::pair<char, DWORD>> g_seen;  // hook and key, in call order
std::atomic<ThreadId> g_hookThread{0};
bool g_swallow = false;

LRESULT FirstHook(int, WPARAM message, LPARAM record)
{
    const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(record);
    // Virtual-key codes fit in a byte, so the 0x1000 bit can mark a release without clashing: 'A'
    // is logged as 0x41 on the press and 0x1041 on the release.
    g_seen.emplace_back('1', key->vkCode | (message == WM_KEYUP ? 0x1000u : 0u));
    return 0;
}

// Logs before it answers, so a swallowed key still leaves its entry. Releases carry no mark here,
// so a press and release of 'A' give two equal entries.
LRESULT SecondHook(int, WPARAM, LPARAM record)
{
    g_seen.emplace_back('2', reinterpret_cast<const KBDLLHOOKSTRUCT*>(record)->vkCode);
    g_hookThread = GetCurrentThreadId();
    return g_swallow ? 1 : 0;
}

class KeyboardHookTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(window.Create(u"Probe", u"", WS_POPUP | WS_VISIBLE, Rect(0, 0, 50, 50), HWND(), 0));
        SetFocus(window.GetSafeHwnd());
        // Handles the messages of creation and focus first, so that the Clear below leaves only
        // what the test itself causes.
        PumpMessages();
        window.Clear();
        g_seen.clear();
        g_swallow = false;
    }
    ProbeWindow window;
};

TEST_F(KeyboardHookTest, HooksSeeKeysNewestFirstAndMaySwallowThem)
{
    HHOOK first = SetWindowsHookExW(WH_KEYBOARD_LL, FirstHook, nullptr, 0);
    HHOOK second = SetWindowsHookExW(WH_KEYBOARD_LL, SecondHook, nullptr, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    PressKey('A');
    PumpMessages();
    EXPECT_EQ(g_seen, (std::vector<std::pair<char, DWORD>>{{'2', 'A'}, {'1', 'A'}, {'2', 'A'}, {'1', 'A' | 0x1000u}}));
    EXPECT_EQ(window.Messages(WM_KEYDOWN).size(), 1u) << "the key goes on to the window";

    g_seen.clear();
    window.Clear();
    g_swallow = true;
    PressKey('B');
    PumpMessages();
    // Two entries are the press and the release of 'B'; with both answered by 1, FirstHook is not
    // reached and logs nothing.
    EXPECT_EQ(g_seen, (std::vector<std::pair<char, DWORD>>{{'2', 'B'}, {'2', 'B'}})) << "swallowed by the newest";
    EXPECT_TRUE(window.Messages(WM_KEYDOWN).empty());

    EXPECT_TRUE(UnhookWindowsHookEx(second));
    EXPECT_FALSE(UnhookWindowsHookEx(second));
    EXPECT_TRUE(UnhookWindowsHookEx(first));
    EXPECT_EQ(SetWindowsHookExW(2, FirstHook, nullptr, 0), nullptr) << "only low-level keyboard hooks";
}

TEST_F(KeyboardHookTest, AHookRunsOnTheThreadThatInstalledItWhileItServesItsQueue)
{
    HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, SecondHook, nullptr, 0);
    std::atomic<bool> injected{false};
    std::thread injector([&] {
        PressKey('C');
        injected = true;
    });
    // This thread has to serve its queue while the other one injects, because the hook runs here.
    // Joining first would stop that serving.
    EXPECT_TRUE(WaitServingSent([&] { return injected.load(); }, 10000));
    injector.join();
    EXPECT_EQ(g_hookThread.load(), GetCurrentThreadId());
    EXPECT_EQ(g_seen.size(), 2u);
    UnhookWindowsHookEx(hook);
}

TEST_F(KeyboardHookTest, TheSystemLibraryExportsTheHookFunctions)
{
    platform::ModuleHandle system = platform::LoadLibrary(u"coredll.dll");
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(platform::LoadLibrary(u"coredll"), system) << "one module, whatever the spelling";
    // Both spellings loaded the same module and each load counted, so two frees are needed below
    // to reach 0.
    EXPECT_EQ(platform::GetLibraryReferences(system), 2);
    EXPECT_EQ(platform::GetProcAddress(system, "SetWindowsHookExW"), reinterpret_cast<void*>(&SetWindowsHookExW));
    EXPECT_EQ(platform::GetProcAddress(system, "CallNextHookEx"), reinterpret_cast<void*>(&CallNextHookEx));
    EXPECT_EQ(platform::GetProcAddress(system, "UnhookWindowsHookEx"), reinterpret_cast<void*>(&UnhookWindowsHookEx));
    EXPECT_EQ(platform::GetProcAddress(system, "NoSuchExport"), nullptr);
    EXPECT_TRUE(platform::FreeLibrary(system));
    EXPECT_TRUE(platform::FreeLibrary(system));
    EXPECT_EQ(platform::GetLibraryReferences(system), 0) << "every load was matched by a free";
}

}  // namespace
