// Low-level keyboard hooks and the built-in system library that serves them: a hook runs
// on the thread that installed it while that thread reads its queue, sees every key
// before the focused window, may swallow it, and passes it down the chain; the hook
// functions are found by name in "coredll.dll" like a vendor library's exports.
#include "UiTestSupport.h"

#include "platform/LastError.h"
#include "platform/Library.h"
#include "platform/ui/Hooks.h"
#include "platform/ui/Input.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace ui_test;

// Both hook procedures append what they receive to one shared list, from which the first test
// reads call order, thread and key. Each procedure passes the key on through its own global
// handle, so a test stores what SetWindowsHookExW returns in g_first or g_second before any key
// arrives. The fixture resets this state around each test, and its probe window shows whether a
// key got past the hooks. The other tests cover refused installations and finding the functions by
// name.
struct Seen {
    ui::ThreadId thread;
    char hook;
    ui::WPARAM message;
    ui::DWORD key;
};
// Needs no lock: the hooks run on the installing thread, which is also the one that reads the
// list, even when another thread sends the key.
std::vector<Seen> g_seen;
ui::HHOOK g_first = 0;
ui::HHOOK g_second = 0;
// Zero lets SecondHook pass the key on; any other value is returned as it is, and the chain ends
// there.
ui::LRESULT g_secondAnswer = 0;

ui::LRESULT FirstHook(int code, ui::WPARAM message, ui::LPARAM record)
{
    const auto* key = reinterpret_cast<const ui::KBDLLHOOKSTRUCT*>(record);
    g_seen.push_back({ui::GetCurrentThreadId(), 'A', message, key->vkCode});
    return ui::CallNextHookEx(g_first, code, message, record);
}

ui::LRESULT SecondHook(int code, ui::WPARAM message, ui::LPARAM record)
{
    const auto* key = reinterpret_cast<const ui::KBDLLHOOKSTRUCT*>(record);
    g_seen.push_back({ui::GetCurrentThreadId(), 'B', message, key->vkCode});
    return g_secondAnswer != 0 ? g_secondAnswer : ui::CallNextHookEx(g_second, code, message, record);
}

class HooksTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_seen.clear();
        g_secondAnswer = 0;
        ASSERT_TRUE(window.Create(u"Probe", u"", WS_POPUP | WS_VISIBLE, Rect(0, 0, 50, 50), HWND(), 0));
        PumpMessages();
        ui::SetFocus(window.GetSafeHwnd());
        PumpMessages();
        // Drops what creation and focusing left behind, so that KeyDowns counts only the test's
        // own keys.
        window.Clear();
    }
    void TearDown() override
    {
        // Runs after a failed ASSERT too, so no hook outlives its test; a handle the test has
        // already zeroed is skipped.
        for (ui::HHOOK* hook : {&g_first, &g_second})
            if (*hook != 0)
                ui::UnhookWindowsHookEx(*hook);
        g_first = g_second = 0;
    }
    int KeyDowns()
    {
        PumpMessages();
        return static_cast<int>(window.Messages(ui::WM_KEYDOWN).size());
    }
    ProbeWindow window;
};

TEST_F(HooksTest, HooksRunNewestFirstOnTheInstallingThreadAndMaySwallowTheKey)
{
    g_first = ui::SetWindowsHookExW(ui::WH_KEYBOARD_LL, FirstHook, nullptr, 0);
    g_second = ui::SetWindowsHookExW(ui::WH_KEYBOARD_LL, SecondHook, nullptr, 0);
    ASSERT_NE(g_first, 0u);
    ASSERT_NE(g_second, 0u);
    const ui::ThreadId me = ui::GetCurrentThreadId();

    // A key from another thread waits until this thread serves the hooks.
    std::atomic<bool> sent{false};
    std::thread keyboard([&] {
        ui::keybd_event(0x2A, 0, 0, 0);
        sent = true;
    });
    // Joining at once would deadlock: keybd_event waits for hooks that only this thread can run.
    ASSERT_TRUE(ui::WaitServingSent([&] { return sent.load(); }, 5000));
    keyboard.join();
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].hook, 'B');
    EXPECT_EQ(g_seen[1].hook, 'A');
    for (const Seen& seen : g_seen) {
        EXPECT_EQ(seen.thread, me);
        EXPECT_EQ(seen.message, ui::WM_KEYDOWN);
        EXPECT_EQ(seen.key, 0x2Au);
    }
    EXPECT_EQ(KeyDowns(), 1) << "the key went on to the focused window";

    // A non-zero answer swallows the key; the older hook never sees it.
    g_seen.clear();
    window.Clear();
    g_secondAnswer = 1;
    // Sent from the hooks' own thread, so they have run by the time the call returns and g_seen
    // can be checked without pumping.
    ui::keybd_event(0x41, 0, 0, 0);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(KeyDowns(), 0);

    // Removed hooks see nothing more.
    g_secondAnswer = 0;
    EXPECT_TRUE(ui::UnhookWindowsHookEx(g_second));
    EXPECT_FALSE(ui::UnhookWindowsHookEx(g_second));
    g_second = 0;
    g_seen.clear();
    ui::keybd_event(0x42, 0, ui::KEYEVENTF_KEYUP, 0);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].hook, 'A');
    EXPECT_EQ(g_seen[0].message, ui::WM_KEYUP);
}

TEST_F(HooksTest, OnlyLowLevelKeyboardHooksForEveryThreadAreTaken)
{
    EXPECT_EQ(ui::SetWindowsHookExW(2, FirstHook, nullptr, 0), 0u);
    EXPECT_EQ(platform::GetLastError(), 87u);
    EXPECT_EQ(ui::SetWindowsHookExW(ui::WH_KEYBOARD_LL, nullptr, nullptr, 0), 0u);
    // A non-zero last argument asks for a hook on one thread; the 0 used elsewhere means every
    // thread.
    EXPECT_EQ(ui::SetWindowsHookExW(ui::WH_KEYBOARD_LL, FirstHook, nullptr, 7), 0u);
}

TEST_F(HooksTest, TheSystemLibraryServesTheHookFunctionsByName)
{
    const platform::ModuleHandle core = platform::LoadLibrary(u"COREDLL.dll");
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(platform::GetLibraryReferences(core), 1);
    // Case and extension don't matter to the lookup. The second load returns the same handle and
    // raises the count from 1 to 2, hence the two FreeLibrary calls below.
    EXPECT_EQ(platform::LoadLibrary(u"coredll"), core);
    EXPECT_EQ(platform::GetLibraryReferences(core), 2);
    EXPECT_EQ(platform::GetProcAddress(core, "SetWindowsHookExW"), reinterpret_cast<void*>(&ui::SetWindowsHookExW));
    EXPECT_EQ(platform::GetProcAddress(core, "CallNextHookEx"), reinterpret_cast<void*>(&ui::CallNextHookEx));
    EXPECT_EQ(platform::GetProcAddress(core, "UnhookWindowsHookEx"), reinterpret_cast<void*>(&ui::UnhookWindowsHookEx));
    EXPECT_EQ(platform::GetProcAddress(core, "PlaySoundW"), nullptr);
    EXPECT_EQ(platform::GetLastError(), 127u);
    platform::SetHiddenExports({"CallNextHookEx"});
    EXPECT_EQ(platform::GetProcAddress(core, "CallNextHookEx"), nullptr);
    // Clears the hidden names again, as the setting isn't tied to this handle and would carry over
    // into later tests.
    platform::SetHiddenExports({});
    EXPECT_TRUE(platform::FreeLibrary(core));
    EXPECT_TRUE(platform::FreeLibrary(core));
    EXPECT_EQ(platform::GetLibraryReferences(core), 0);
}

}  // namespace
