// The hold of a modal loop on the program's other windows: a dialog made without a
// parent is owned by the active window; while its loop runs, the page under it, an owner
// on another thread and the hidden launcher are disabled, taps on them are dropped (not
// kept for later), a page that brings itself forward leaves the dialog in front with the
// activation, and the keys reach the dialog; a box nested in it holds the dialog too.
// Afterwards exactly the held windows are enabled again. Holds nest and
// interleave, and a window that was disabled before, or that its program enables or
// disables meanwhile, keeps its program's word. Windows of other threads are held as well,
// whoever owns them.
#include "UiTestSupport.h"

#include "platform/ui/Dialog.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>

namespace {

using namespace ui_test;

// Fail-safe only: the waits end as soon as what they wait for is there.
bool ServeUntil(const std::function<bool()>& done)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A window of a thread of its own that serves its messages until it is told to end (a
// page of an asynchronous set), with a button at (10, 10) of its client.
class OtherThreadPage {
public:
    explicit OtherThreadPage(RECT rect)
    {
        std::promise<void> made;
        m_thread = std::thread([this, rect, &made] {
            page = std::make_unique<ProbeWindow>();
            button = std::make_unique<ProbeWindow>();
            page->Create(u"Probe", u"set page", WS_POPUP | WS_VISIBLE, rect, HWND(), 0);
            button->Create(u"Probe", u"", WS_CHILD | WS_VISIBLE, Rect(10, 10, 40, 20), *page, 1);
            made.set_value();
            while (!m_end)
                ServeUntil([this] { return m_end.load(); });
            button.reset();
            page.reset();
            m_ended = true;
        });
        // Served meanwhile: its window's activation reaches the windows of this thread.
        std::future<void> ready = made.get_future();
        ServeUntil([&] { return ready.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    }
    ~OtherThreadPage()
    {
        m_end = true;
        ServeUntil([&] { return m_ended.load(); });
        m_thread.join();
    }
    HWND Handle() const { return page->GetSafeHwnd(); }

    std::unique_ptr<ProbeWindow> page;
    std::unique_ptr<ProbeWindow> button;

private:
    std::atomic<bool> m_end{false};
    std::atomic<bool> m_ended{false};
    std::thread m_thread;
};

constexpr UINT kCheck = WM_USER + 1;

TEST(ModalHold, ADialogHoldsEveryOtherWindowOfTheProgramWhileItsLoopRuns)
{
    ProbeWindow launcher;  // hidden, as the launcher is while a project runs
    ASSERT_TRUE(launcher.Create(u"Probe", u"launcher", WS_POPUP, Rect(0, 0, 240, 320), HWND(), 0));
    ProbeWindow disabledBefore;
    ASSERT_TRUE(disabledBefore.Create(u"Probe", u"", WS_POPUP | WS_VISIBLE, Rect(200, 300, 40, 20), HWND(), 0));
    disabledBefore.EnableWindow(FALSE);
    ProbeWindow otherProgram;
    ASSERT_TRUE(otherProgram.Create(u"Probe", u"", WS_POPUP | WS_VISIBLE, Rect(0, 300, 40, 20), HWND(), 0));
    SetWindowProcessId(otherProgram, 4242);
    ProbeWindow page;
    ASSERT_TRUE(page.Create(u"Probe", u"page", WS_POPUP | WS_VISIBLE, Rect(0, 0, 240, 160), HWND(), 0));
    ProbeWindow pageButton;
    ASSERT_TRUE(pageButton.Create(u"Probe", u"", WS_CHILD | WS_VISIBLE, Rect(10, 10, 40, 20), page, 1));
    ASSERT_EQ(GetActiveWindow(), page.GetSafeHwnd());
    const POINT onPageButton{15, 17};

    ProbeDialog dialog;  // made without a parent, as the input dialogs are
    dialog.SetTemplate(Rect(130, 100, 100, 100), WS_POPUP | WS_CAPTION, u"dialog");
    ProbeWindow input;
    dialog.onInit = [&](ProbeDialog& self) {
        input.Create(u"Probe", u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, Rect(5, 5, 80, 20), self, 10);
        self.PostMessage(kCheck);
    };
    int boxResult = -1;
    dialog.handler = [&](UINT message, WPARAM, LPARAM, LRESULT*) {
        if (message != kCheck)
            return false;
        EXPECT_EQ(GetWindow(dialog, GW_OWNER), page.GetSafeHwnd()) << "the active window owns it";
        EXPECT_FALSE(page.IsWindowEnabled());
        EXPECT_FALSE(launcher.IsWindowEnabled());
        EXPECT_FALSE(disabledBefore.IsWindowEnabled());
        EXPECT_TRUE(otherProgram.IsWindowEnabled()) << "another program's window";
        EXPECT_TRUE(dialog.IsWindowEnabled());
        EXPECT_EQ(GetActiveWindow(), dialog.GetSafeHwnd());
        EXPECT_EQ(GetFocus(), input.GetSafeHwnd());

        // Taps on the pages behind go nowhere.
        TapAt(onPageButton);
        // A page that brings itself forward: the dialog keeps the front and the activation.
        SetForegroundWindow(page.GetSafeHwnd());
        BringWindowToTop(page.GetSafeHwnd());
        BringWindowToTop(launcher.GetSafeHwnd());
        EXPECT_EQ(GetActiveWindow(), dialog.GetSafeHwnd());
        EXPECT_EQ(GetTopWindow(HWND()), dialog.GetSafeHwnd());
        EXPECT_EQ(GetFocus(), input.GetSafeHwnd());

        // A box the dialog opens (the keypad's "Invalid value!") holds the dialog as well,
        // and the page stays held under both.
        ProbeDialog box(dialog.GetSafeHwnd());
        box.SetTemplate(Rect(20, 60, 200, 60), WS_POPUP | WS_CAPTION, u"box");
        box.onInit = [&](ProbeDialog& self) { self.PostMessage(kCheck); };
        box.handler = [&](UINT boxMessage, WPARAM, LPARAM, LRESULT*) {
            if (boxMessage != kCheck)
                return false;
            EXPECT_FALSE(dialog.IsWindowEnabled());
            EXPECT_FALSE(page.IsWindowEnabled());
            TapAt(onPageButton);
            TapAt(POINT{150, 150});  // the dialog, under the box
            EXPECT_EQ(GetActiveWindow(), box.GetSafeHwnd());
            box.EndDialog(IDOK);
            return true;
        };
        boxResult = static_cast<int>(box.DoModal());
        EXPECT_TRUE(dialog.IsWindowEnabled()) << "the box gave the dialog back";
        EXPECT_FALSE(page.IsWindowEnabled()) << "the box gave back what the dialog holds";
        EXPECT_EQ(GetActiveWindow(), dialog.GetSafeHwnd());

        TypeText(u"x");  // the keys still reach the dialog
        return true;
    };
    input.handler = [&](UINT message, WPARAM, LPARAM, LRESULT*) {
        if (message == WM_CHAR)
            dialog.EndDialog(5);
        return false;
    };
    EXPECT_EQ(dialog.DoModal(), 5);
    EXPECT_EQ(boxResult, IDOK);
    ASSERT_EQ(input.Messages(WM_CHAR).size(), 1u);
    EXPECT_EQ(input.Messages(WM_CHAR)[0].wParam, WPARAM('x'));
    EXPECT_TRUE(input.Messages(WM_LBUTTONDOWN).empty());

    // Exactly the held windows are enabled again, and the page is active.
    EXPECT_TRUE(page.IsWindowEnabled());
    EXPECT_TRUE(launcher.IsWindowEnabled());
    EXPECT_FALSE(disabledBefore.IsWindowEnabled());
    EXPECT_TRUE(otherProgram.IsWindowEnabled());
    EXPECT_EQ(GetActiveWindow(), page.GetSafeHwnd());
    // Nothing was kept for later: a tap now is the first the button gets (the input is
    // read in order, so a kept tap would come first).
    TapAt(onPageButton);
    EXPECT_TRUE(ServeUntil([&] { return !pageButton.Messages(WM_LBUTTONDOWN).empty(); }));
    PumpMessages();
    EXPECT_EQ(pageButton.Messages(WM_LBUTTONDOWN).size(), 1u);
}

// A dialog whose owner is a window of another thread (a box a set's page opens over the
// page that started the set) holds that owner, and the owner's thread hears of it
// without making the dialog wait.
TEST(ModalHold, AnOwnerOnAnotherThreadIsHeld)
{
    OtherThreadPage owner(Rect(0, 0, 240, 160));
    ProbeDialog dialog(owner.Handle());
    dialog.SetTemplate(Rect(20, 40, 200, 60), WS_POPUP | WS_CAPTION, u"box");
    dialog.onInit = [&](ProbeDialog& self) { self.PostMessage(kCheck); };
    dialog.handler = [&](UINT message, WPARAM, LPARAM, LRESULT*) {
        if (message != kCheck)
            return false;
        EXPECT_FALSE(IsWindowEnabled(owner.Handle()));
        TapAt(POINT{15, 17});  // its button
        dialog.EndDialog(1);
        return true;
    };
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_TRUE(IsWindowEnabled(owner.Handle()));
    EXPECT_TRUE(ServeUntil([&] { return owner.page->Messages(WM_ENABLE).size() == 2; }));
    EXPECT_TRUE(owner.button->Messages(WM_LBUTTONDOWN).empty());
}

// Windows of other threads are held whoever owns them: a box of the page's thread holds
// a set's page that stands in front on the set's thread, and a box of the set's thread
// holds the page's box, which does not own it. When that box ends, the activation goes
// back to the page's box, the newest window left that may have it, not to the box just
// ending.
TEST(ModalHold, WindowsOfOtherThreadsAreHeldWhoeverOwnsThem)
{
    ProbeWindow page;
    ASSERT_TRUE(page.Create(u"Probe", u"page", WS_POPUP | WS_VISIBLE, Rect(0, 0, 240, 320), HWND(), 0));
    OtherThreadPage setPage(Rect(120, 0, 120, 140));
    ProbeDialog dialog(page.GetSafeHwnd());
    dialog.SetTemplate(Rect(20, 180, 200, 60), WS_POPUP | WS_CAPTION, u"box");
    dialog.onInit = [&](ProbeDialog& self) { self.PostMessage(kCheck); };
    std::atomic<bool> setBoxEnded{false};
    dialog.handler = [&](UINT message, WPARAM, LPARAM, LRESULT*) {
        if (message != kCheck)
            return false;
        EXPECT_FALSE(IsWindowEnabled(setPage.Handle()));
        TapAt(POINT{135, 17});  // the set's page's button
        EXPECT_EQ(GetActiveWindow(), dialog.GetSafeHwnd());

        // A box of the set's thread, owned by the page: it holds the page's box.
        std::thread set([&] {
            ProbeDialog box(page.GetSafeHwnd());
            box.SetTemplate(Rect(20, 40, 200, 60), WS_POPUP | WS_CAPTION, u"set's box");
            box.onInit = [&](ProbeDialog& self) { self.PostMessage(kCheck); };
            box.handler = [&](UINT boxMessage, WPARAM, LPARAM, LRESULT*) {
                if (boxMessage != kCheck)
                    return false;
                EXPECT_FALSE(dialog.IsWindowEnabled());
                EXPECT_TRUE(box.IsWindowEnabled());
                box.EndDialog(IDOK);
                return true;
            };
            EXPECT_EQ(box.DoModal(), IDOK);
            setBoxEnded = true;
        });
        EXPECT_TRUE(ServeUntil([&] { return setBoxEnded.load(); }));
        set.join();
        EXPECT_TRUE(dialog.IsWindowEnabled());
        EXPECT_FALSE(IsWindowEnabled(setPage.Handle())) << "the page's box still holds it";
        EXPECT_EQ(GetActiveWindow(), dialog.GetSafeHwnd());
        dialog.EndDialog(IDOK);
        return true;
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(IsWindowEnabled(setPage.Handle()));
    EXPECT_TRUE(page.IsWindowEnabled());
    EXPECT_TRUE(setPage.button->Messages(WM_LBUTTONDOWN).empty()) << "a tap on the held page was kept";
}

// Two loops that come up at once on two threads: the second dialog was made before the
// first loop's hold began, so that hold takes it; its own loop then takes it back, and
// holds the first. Neither box is left unanswerable, and each ends clean.
TEST(ModalHold, TwoLoopsComingUpAtOnceNeverHoldEachOther)
{
    ProbeWindow page;
    ProbeWindow first;
    ProbeWindow second;
    for (ProbeWindow* window : {&page, &first, &second})
        ASSERT_TRUE(window->Create(u"Probe", u"", WS_POPUP | WS_VISIBLE, Rect(0, 0, 50, 50), HWND(), 0));
    std::optional<ModalHold> firstHold(std::in_place, first.GetSafeHwnd());
    EXPECT_FALSE(second.IsWindowEnabled());
    std::optional<ModalHold> secondHold(std::in_place, second.GetSafeHwnd());
    EXPECT_TRUE(second.IsWindowEnabled());
    EXPECT_FALSE(first.IsWindowEnabled());
    EXPECT_FALSE(page.IsWindowEnabled());

    secondHold.reset();
    EXPECT_TRUE(first.IsWindowEnabled());
    EXPECT_FALSE(page.IsWindowEnabled());
    firstHold.reset();
    for (ProbeWindow* window : {&page, &first, &second})
        EXPECT_TRUE(window->IsWindowEnabled());
}

// Holds taken directly: nested, ended out of order (as loops of two threads end),
// with windows the program disables or enables itself meanwhile.
TEST(ModalHold, HoldsNestAndInterleaveAndLeaveTheProgramsOwnWordStanding)
{
    ProbeWindow a;
    ProbeWindow b;
    ProbeWindow c;
    ProbeWindow first;
    for (ProbeWindow* window : {&a, &b, &c, &first})
        ASSERT_TRUE(window->Create(u"Probe", u"", WS_POPUP | WS_VISIBLE, Rect(0, 0, 50, 50), HWND(), 0));
    auto enabled = [](HWND hwnd) { return IsWindowEnabled(hwnd) != FALSE; };

    std::optional<ModalHold> outer(std::in_place, first.GetSafeHwnd());
    for (HWND held : {a.GetSafeHwnd(), b.GetSafeHwnd(), c.GetSafeHwnd()})
        EXPECT_FALSE(enabled(held));
    EXPECT_TRUE(first.IsWindowEnabled());

    // The program's own word meanwhile: c disabled, b enabled.
    c.EnableWindow(FALSE);
    b.EnableWindow(TRUE);

    // A second loop, made after the first began, and a window it owns.
    ProbeWindow second;
    ASSERT_TRUE(second.Create(u"Probe", u"", WS_POPUP | WS_VISIBLE, Rect(0, 0, 50, 50), HWND(), 0));
    ProbeWindow ownedBySecond;
    ASSERT_TRUE(ownedBySecond.Create(u"Probe", u"", WS_POPUP | WS_VISIBLE, Rect(0, 0, 20, 20), second, 0));
    std::optional<ModalHold> inner(std::in_place, second.GetSafeHwnd());
    EXPECT_FALSE(first.IsWindowEnabled());
    EXPECT_FALSE(b.IsWindowEnabled());
    EXPECT_TRUE(ownedBySecond.IsWindowEnabled());
    EXPECT_TRUE(second.IsWindowEnabled());

    // The first ends before the second (loops of two threads): what the second holds stays held.
    outer.reset();
    for (HWND held : {a.GetSafeHwnd(), b.GetSafeHwnd(), c.GetSafeHwnd(), first.GetSafeHwnd()})
        EXPECT_FALSE(enabled(held));

    inner.reset();
    for (HWND held : {a.GetSafeHwnd(), b.GetSafeHwnd(), first.GetSafeHwnd()})
        EXPECT_TRUE(enabled(held));
    EXPECT_FALSE(c.IsWindowEnabled()) << "disabled by its program during the hold";
    EXPECT_TRUE(second.IsWindowEnabled());
}

// A notice that asks nothing (the popup message) holds nothing and takes no owner.
TEST(ModalHold, ANoticeHoldsNothing)
{
    class Notice : public ProbeDialog {
    public:
        Notice() { HoldNoOtherWindow(); }
    };
    ProbeWindow page;
    ASSERT_TRUE(page.Create(u"Probe", u"", WS_POPUP | WS_VISIBLE, Rect(0, 0, 240, 320), HWND(), 0));
    Notice notice;
    notice.SetTemplate(Rect(10, 10, 100, 30), WS_POPUP, u"");
    notice.onInit = [&](ProbeDialog& self) { self.PostMessage(kCheck); };
    notice.handler = [&](UINT message, WPARAM, LPARAM, LRESULT*) {
        if (message != kCheck)
            return false;
        EXPECT_TRUE(page.IsWindowEnabled());
        EXPECT_FALSE(GetWindow(notice, GW_OWNER));
        notice.EndDialog(0);
        return true;
    };
    EXPECT_EQ(notice.DoModal(), 0);
}

}  // namespace
