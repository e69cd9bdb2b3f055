// The run's end inside the window layer's loops and sleeps: in work that may be unwound
// (a command of a list), a dialog's loop, a dialog over a dialog, a message box, a popup
// menu and the sleeps that serve sent messages end by unwinding (platform::RunEnding),
// whether the end came before the loop or while it waited, and everything the loop took
// is given back on the way out: the hold of the other windows, the capture, the loop's
// window, the activation and the focus. A quit message that came with the end stays for
// the loops outside. Outside such work the loops end as before, with their "ended"
// result.
#include "UiTestSupport.h"

#include "platform/Threads.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/PopupMenu.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace {

using namespace ui_test;

// Waits (on the real clock, for a generous while) until `found` gives a window.
HWND WaitFor(const std::function<HWND()>& found)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < giveUp) {
        if (const HWND hwnd = found())
            return hwnd;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return HWND();
}

HWND ShownWindow(const CString& title)
{
    const HWND hwnd = FindWindow(nullptr, &title);
    return hwnd && IsWindowVisible(hwnd) ? hwnd : HWND();
}

HWND ShownMenu()
{
    const HWND hwnd = FindWindow(u"#32768");
    return hwnd && IsWindowVisible(hwnd) && GetCapture() == hwnd ? hwnd : HWND();
}

class RunEndLoops : public testing::Test {
protected:
    void SetUp() override
    {
        ClearMessageBoxScript();
        ClearMenuScript();
        ASSERT_TRUE(page.Create(u"Probe", u"page", WS_POPUP | WS_VISIBLE, Rect(0, 0, 240, 320), HWND(), 0));
        ASSERT_TRUE(input.Create(u"Probe", u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, Rect(5, 5, 80, 20), page, 1));
        SetFocus(input);
        ASSERT_TRUE(GetFocus());
    }
    void TearDown() override
    {
        platform::ClearRunEndRequest();
        MSG quit;
        PeekMessage(&quit, HWND(), WM_QUIT, WM_QUIT, PM_REMOVE);
    }

    ProbeWindow page;
    ProbeWindow input;
};

TEST_F(RunEndLoops, EveryLoopAndSleepUnwindsAWaitingCommandAndGivesBackWhatItTook)
{
    struct Loop {
        const char* name;
        std::function<void()> run;      // the loop, as a command runs it
        std::function<HWND()> showing;  // its window once it waits (null: none)
    };
    const CString dialogTitle = u"the dialog";
    const CString innerTitle = u"the inner dialog";
    const CString boxTitle = u"the box";
    const std::vector<Loop> loops = {
        {"dialog",
         [&] {
             ProbeDialog dialog(page.GetSafeHwnd());
             dialog.SetTemplate(Rect(20, 40, 200, 100), WS_POPUP | WS_CAPTION, dialogTitle);
             dialog.DoModal();
         },
         [&] { return ShownWindow(dialogTitle); }},
        {"dialog over a dialog",
         [&] {
             ProbeDialog dialog(page.GetSafeHwnd());
             dialog.SetTemplate(Rect(20, 40, 200, 100), WS_POPUP | WS_CAPTION, dialogTitle);
             dialog.onInit = [&](ProbeDialog& self) { self.PostMessage(WM_USER + 1); };
             dialog.handler = [&](UINT message, WPARAM, LPARAM, LRESULT*) {
                 if (message != WM_USER + 1)
                     return false;
                 // A command that the dialog's procedure runs has its own scope.
                 const platform::RunEndUnwindScope command;
                 ProbeDialog inner(dialog.GetSafeHwnd());
                 inner.SetTemplate(Rect(40, 60, 150, 60), WS_POPUP | WS_CAPTION, innerTitle);
                 try {
                     inner.DoModal();
                 } catch (const platform::RunEnding&) {
                     EXPECT_FALSE(ShownWindow(innerTitle));
                     EXPECT_TRUE(dialog.IsWindowEnabled()) << "the inner loop gave the dialog back";
                 }
                 return true;
             };
             dialog.DoModal();
         },
         [&] { return ShownWindow(innerTitle); }},
        {"message box", [&] { MessageBox(page, u"Go on?", boxTitle, MB_OKCANCEL); },
         [&] { return ShownWindow(boxTitle); }},
        {"popup menu",
         [&] {
             const OwnedMenu menu = CreatePopupMenu();
             AppendMenu(menu.get(), MF_STRING, 11, u"Edit");
             AppendMenu(menu.get(), MF_STRING, 12, u"Delete");
             TrackPopupMenu(menu.get(), TPM_RETURNCMD, 50, 60, 0, page, nullptr);
         },
         [] { return ShownMenu(); }},
        {"sleep serving sends", [] { SleepServingSent(60000); }, nullptr},
        {"wait serving sends", [] { WaitServingSent([] { return false; }, 60000); }, nullptr},
    };
    for (const bool endFirst : {true, false}) {
        for (const bool withQuit : {false, true}) {
            for (const Loop& loop : loops) {
                SCOPED_TRACE(std::string(loop.name) + (endFirst ? ", end first" : ", end while it waits") +
                             (withQuit ? ", with the quit message" : ""));
                // The end as the window's close brings it: asked for, with a quit message
                // for the outermost loop (posted to this thread, whose loop it is).
                const auto askForTheEnd = [withQuit, thread = GetCurrentThreadId()] {
                    platform::RequestRunEnd();
                    if (withQuit)
                        PostThreadMessage(thread, WM_QUIT, 0, 0);
                };
                if (endFirst)
                    askForTheEnd();
                std::thread user;
                if (!endFirst) {
                    user = std::thread([&] {
                        if (loop.showing) {
                            EXPECT_TRUE(WaitFor(loop.showing)) << "the loop's window never showed";
                        }
                        askForTheEnd();
                    });
                }
                bool unwound = false;
                try {
                    const platform::RunEndUnwindScope command;
                    loop.run();
                } catch (const platform::RunEnding&) {
                    unwound = true;
                }
                if (user.joinable())
                    user.join();
                EXPECT_TRUE(unwound);
                EXPECT_TRUE(page.IsWindowEnabled()) << "the page is held no more";
                EXPECT_FALSE(ShownWindow(dialogTitle));
                EXPECT_FALSE(ShownWindow(innerTitle));
                EXPECT_FALSE(ShownWindow(boxTitle));
                EXPECT_FALSE(FindWindow(u"#32768")) << "the menu's window is gone";
                EXPECT_FALSE(GetCapture());
                EXPECT_EQ(GetActiveWindow(), page.GetSafeHwnd());
                EXPECT_TRUE(GetFocus() == page.GetSafeHwnd() || GetFocus() == input.GetSafeHwnd())
                    << "the focus is back on the page";
                MSG quit{};
                EXPECT_EQ(PeekMessage(&quit, HWND(), WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE, withQuit)
                    << "the quit message is left for the loops outside";
                platform::ClearRunEndRequest();
            }
        }
    }
}

// Outside work that may be unwound (the end's own lists, the launcher's loop) a dialog's
// loop ends as before: the quit message ends it with -1 and stays for the loop outside,
// and it gives back what it took.
TEST_F(RunEndLoops, OutsideACommandADialogEndsWithItsEndedResult)
{
    ProbeDialog dialog(page.GetSafeHwnd());
    dialog.SetTemplate(Rect(20, 40, 200, 100), WS_POPUP | WS_CAPTION, u"the dialog");
    dialog.onInit = [](ProbeDialog& self) { self.PostMessage(WM_USER + 1); };
    dialog.handler = [](UINT message, WPARAM, LPARAM, LRESULT*) {
        if (message != WM_USER + 1)
            return false;
        platform::RequestRunEnd();
        PostQuitMessage(0);
        return true;
    };
    intptr_t result = 0;
    EXPECT_NO_THROW(result = dialog.DoModal());
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(page.IsWindowEnabled());
    EXPECT_FALSE(ShownWindow(u"the dialog"));
    EXPECT_TRUE(GetFocus() == page.GetSafeHwnd() || GetFocus() == input.GetSafeHwnd());
    MSG quit{};
    EXPECT_TRUE(PeekMessage(&quit, HWND(), WM_QUIT, WM_QUIT, PM_REMOVE));
    // The sleeps end early with false.
    EXPECT_FALSE(SleepServingSent(60000));
}

}  // namespace
