// Modal loops and the dialog manager: nested loops returning in order, EndDialog from a
// worker thread, sends served inside a nested loop, the owner disabled meanwhile, the
// filter chain's order, Tab order, Enter and Escape, a second UI thread, focus messages.
#include "UiTestSupport.h"

#include "platform/ui/Input.h"

#include <gtest/gtest.h>

#include <future>

namespace {

using namespace ui_test;

class Edit : public ProbeWindow {
public:
    Edit()
    {
        handler = [](UINT m, WPARAM, LPARAM, LRESULT* r) {
            if (m != WM_GETDLGCODE)
                return false;
            *r = DLGC_WANTCHARS;
            return true;
        };
    }
};

TEST(Dialog, NestedModalLoopsReturnTheirCodesInOrder)
{
    std::vector<intptr_t> results;
    ProbeDialog outer;
    outer.SetTemplate(Rect(0, 0, 200, 200), WS_POPUP | WS_CAPTION, u"outer");
    outer.onInit = [&](ProbeDialog& self) {
        ProbeDialog inner(self.GetSafeHwnd());
        inner.SetTemplate(Rect(10, 10, 100, 100), WS_POPUP, u"inner");
        inner.onInit = [&](ProbeDialog& innerSelf) {
            ProbeDialog innermost(innerSelf.GetSafeHwnd());
            innermost.SetTemplate(Rect(20, 20, 50, 50), WS_POPUP, u"innermost");
            innermost.onInit = [](ProbeDialog& d) { d.PostMessage(WM_USER + 1); };
            innermost.handler = [&](UINT m, WPARAM, LPARAM, LRESULT*) {
                if (m == WM_USER + 1) {
                    // While the innermost loop runs, both owners take no input.
                    EXPECT_FALSE(IsWindowEnabled(innerSelf));
                    EXPECT_FALSE(IsWindowEnabled(self));
                    EXPECT_EQ(GetForegroundWindow(), innermost.GetSafeHwnd());
                    innermost.EndDialog(3);
                    return true;
                }
                return false;
            };
            results.push_back(innermost.DoModal());
            EXPECT_TRUE(IsWindowEnabled(innerSelf));
            innerSelf.EndDialog(2);
        };
        results.push_back(inner.DoModal());
        self.EndDialog(1);
    };
    results.push_back(outer.DoModal());
    EXPECT_EQ(results, (std::vector<intptr_t>{3, 2, 1}));
}

TEST(Dialog, EndDialogFromAWorkerThreadWakesTheLoop)
{
    ProbeDialog dialog;
    dialog.SetTemplate(Rect(0, 0, 100, 100), WS_POPUP, u"");
    std::thread worker;
    dialog.onInit = [&](ProbeDialog& self) {
        const HWND hwnd = self.GetSafeHwnd();
        worker = std::thread([hwnd] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EndDialog(hwnd, 42);
        });
    };
    EXPECT_EQ(dialog.DoModal(), 42);
    worker.join();
}

TEST(Dialog, OwnerServesASendInsideANestedModalLoop)
{
    // The root page's window receives a send from a worker while a nested page's loop
    // runs on the same thread.
    ProbeDialog root;
    root.SetTemplate(Rect(0, 0, 200, 200), WS_POPUP, u"root");
    std::thread worker;
    std::promise<LRESULT> sent;
    root.handler = [&](UINT m, WPARAM w, LPARAM, LRESULT* r) {
        if (m != WM_USER + 101)
            return false;
        *r = static_cast<LRESULT>(w) * 2;
        return true;
    };
    root.onInit = [&](ProbeDialog& self) {
        ProbeDialog nested(self.GetSafeHwnd());
        nested.SetTemplate(Rect(0, 0, 100, 100), WS_POPUP, u"nested");
        nested.onInit = [&](ProbeDialog& nestedSelf) {
            const HWND rootHandle = self.GetSafeHwnd();
            const HWND nestedHandle = nestedSelf.GetSafeHwnd();
            worker = std::thread([&, rootHandle, nestedHandle] {
                sent.set_value(SendMessage(rootHandle, WM_USER + 101, 21, 0));
                EndDialog(nestedHandle, 7);
            });
        };
        EXPECT_EQ(nested.DoModal(), 7);
        self.EndDialog(0);
    };
    EXPECT_EQ(root.DoModal(), 0);
    worker.join();
    EXPECT_EQ(sent.get_future().get(), 42);
}

TEST(Dialog, WaitHelperServesSendsWhileTheUiThreadWaits)
{
    ProbeWindow page;
    ASSERT_TRUE(page.Create(u"Probe", u"", WS_POPUP, Rect(0, 0, 10, 10), HWND(), 0));
    page.handler = [](UINT m, WPARAM, LPARAM, LRESULT* r) {
        if (m != WM_USER + 102)
            return false;
        *r = 5;
        return true;
    };
    const HWND target = page.GetSafeHwnd();
    std::atomic<bool> finished{false};
    LRESULT answer = 0;
    std::thread worker([&] {
        answer = SendMessage(target, WM_USER + 102, 0, 0);
        finished = true;
    });
    // A fixed sleep of a page, taken through the helper: the worker's send is served.
    EXPECT_TRUE(WaitServingSent([&] { return finished.load(); }, 5000));
    worker.join();
    EXPECT_EQ(answer, 5);
}

TEST(Dialog, FilterChainRunsFromTheTargetUpToTheDialog)
{
    std::vector<std::string> order;
    ProbeDialog dialog;
    dialog.SetTemplate(Rect(0, 0, 200, 200), WS_POPUP, u"");
    ProbeWindow panel;
    ProbeWindow control;
    dialog.filter = [&](MSG* msg) {
        if (msg->message == WM_KEYDOWN && msg->wParam == 'Q') {
            order.push_back("dialog");
            dialog.EndDialog(IDOK);
            return true;
        }
        return false;
    };
    panel.filter = [&](MSG* msg) {
        if (msg->message == WM_KEYDOWN)
            order.push_back("panel");
        return false;
    };
    control.filter = [&](MSG* msg) {
        if (msg->message == WM_KEYDOWN)
            order.push_back("control");
        return false;
    };
    dialog.onInit = [&](ProbeDialog& self) {
        panel.Create(u"Probe", u"", WS_CHILD | WS_VISIBLE, Rect(0, 0, 100, 100), self, 10);
        control.Create(u"Probe", u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, Rect(0, 0, 50, 20), panel, 11);
        control.SetFocus();
        PressKey('Q');
    };
    dialog.initResult = FALSE;
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(order, (std::vector<std::string>{"control", "panel", "dialog"}));
    // The consumed key never reached the control's procedure.
    EXPECT_TRUE(control.Messages(WM_KEYDOWN).empty());
}

TEST(Dialog, TabOrderEnterAndEscape)
{
    struct Case {
        std::vector<UINT> keys;
        bool shift;
        intptr_t result;
        int focusedId;  // the control with the focus when the dialog ended
    };
    const Case cases[] = {
        {{VK_RETURN}, false, 5, 101},                    // default button set with DM_SETDEFID
        {{VK_ESCAPE}, false, IDCANCEL, 101},
        {{VK_TAB, VK_RETURN}, false, 5, 103},          // the disabled and hidden ones are skipped
        {{VK_TAB, VK_TAB, VK_RETURN}, false, 5, 101},  // wraps around
        {{VK_TAB, VK_RETURN}, true, 5, 103},                  // Shift+Tab goes backwards
    };
    for (const Case& c : cases) {
        ProbeDialog dialog;
        dialog.SetTemplate(Rect(0, 0, 200, 200), WS_POPUP, u"");
        Edit first;
        Edit disabled;
        Edit hidden;
        Edit second;
        int focusedId = 0;
        dialog.handler = [&](UINT m, WPARAM w, LPARAM, LRESULT*) {
            if (m == WM_COMMAND && LOWORD(w) == 5) {
                focusedId = GetDlgCtrlID(GetFocus());
                dialog.EndDialog(5);
                return true;
            }
            if (m == WM_COMMAND && LOWORD(w) == IDCANCEL)
                focusedId = GetDlgCtrlID(GetFocus());
            return false;
        };
        dialog.onInit = [&](ProbeDialog& self) {
            first.Create(u"Probe", u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, Rect(0, 0, 50, 20), self, 101);
            disabled.Create(u"Probe", u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_DISABLED, Rect(0, 20, 50, 20),
                            self, 102);
            hidden.Create(u"Probe", u"", WS_CHILD | WS_TABSTOP, Rect(0, 40, 50, 20), self, 104);
            second.Create(u"Probe", u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, Rect(0, 60, 50, 20), self, 103);
            self.SetDefID(5);
            first.SetFocus();  // keys go to the focus of the moment they are pressed
            if (c.shift)
                keybd_event(static_cast<BYTE>(VK_SHIFT), 0, 0, 0);
            for (UINT key : c.keys) {
                if (key == VK_RETURN && c.shift)
                    keybd_event(static_cast<BYTE>(VK_SHIFT), 0, KEYEVENTF_KEYUP, 0);
                PressKey(key);
            }
        };
        EXPECT_EQ(dialog.DoModal(), c.result);
        EXPECT_EQ(focusedId, c.focusedId);
        // Enter and Escape never reach the controls as characters.
        EXPECT_TRUE(first.Messages(WM_CHAR).empty());
    }
}

TEST(Dialog, FocusMessagesNameTheOtherWindow)
{
    ProbeWindow top;
    ASSERT_TRUE(top.Create(u"Probe", u"", WS_POPUP | WS_VISIBLE, Rect(0, 0, 100, 100), HWND(), 0));
    ProbeWindow a;
    ProbeWindow b;
    a.Create(u"Probe", u"", WS_CHILD | WS_VISIBLE, Rect(0, 0, 10, 10), top, 1);
    b.Create(u"Probe", u"", WS_CHILD | WS_VISIBLE, Rect(10, 0, 10, 10), top, 2);
    a.SetFocus();
    a.Clear();
    EXPECT_EQ(b.SetFocus(), a.GetSafeHwnd());
    ASSERT_EQ(a.Messages(WM_KILLFOCUS).size(), 1u);
    EXPECT_EQ(HWND::FromParam(a.Messages(WM_KILLFOCUS)[0].wParam), b.GetSafeHwnd());
    ASSERT_EQ(b.Messages(WM_SETFOCUS).size(), 1u);
    EXPECT_EQ(HWND::FromParam(b.Messages(WM_SETFOCUS)[0].wParam), a.GetSafeHwnd());
    EXPECT_EQ(GetFocus(), b.GetSafeHwnd());
    // A disabled window is refused and the focus stays.
    a.EnableWindow(FALSE);
    EXPECT_FALSE(a.SetFocus());
    EXPECT_EQ(GetFocus(), b.GetSafeHwnd());
    // Disabling the focus window takes the focus away from it.
    b.EnableWindow(FALSE);
    EXPECT_FALSE(GetFocus());
}

TEST(Dialog, SecondUiThreadRunsItsOwnModalLoop)
{
    // The popup message window runs its own loop on a thread of its own while this
    // thread goes on working.
    std::promise<HWND> shown;
    std::promise<intptr_t> result;
    std::thread popupThread([&] {
        ProbeDialog popup;
        popup.SetTemplate(Rect(0, 0, 100, 40), WS_POPUP, u"");
        popup.onInit = [&](ProbeDialog& self) { shown.set_value(self.GetSafeHwnd()); };
        result.set_value(popup.DoModal());
    });
    const HWND popup = shown.get_future().get();
    EXPECT_NE(GetWindowThreadId(popup), GetCurrentThreadId());
    EXPECT_EQ(SendMessage(popup, WM_GETTEXTLENGTH, 0, 0), 0);  // served by the popup's loop
    EXPECT_TRUE(EndDialog(popup, 9));
    EXPECT_EQ(result.get_future().get(), 9);
    popupThread.join();
    EXPECT_FALSE(IsWindow(popup));
}

TEST(Dialog, HotKeysGoToTheirWindowInsteadOfTheFocus)
{
    ProbeWindow redirector;
    ASSERT_TRUE(redirector.Create(u"Probe", u"", WS_POPUP, Rect(0, 0, 1, 1), HWND(), 0));
    ProbeWindow page;
    ASSERT_TRUE(page.Create(u"Probe", u"", WS_POPUP | WS_VISIBLE, Rect(0, 0, 50, 50), HWND(), 0));
    page.SetFocus();
    ASSERT_TRUE(RegisterHotKey(redirector, 273, MOD_KEYUP, VK_F1 + 1));
    EXPECT_FALSE(RegisterHotKey(page, 1, MOD_KEYUP, VK_F1 + 1));  // already taken
    PressKey(VK_F1 + 1);
    PressKey('B');
    PumpMessages();
    const auto hotKeys = redirector.Messages(WM_HOTKEY);
    ASSERT_EQ(hotKeys.size(), 2u);
    EXPECT_EQ(hotKeys[0].wParam, 273u);
    EXPECT_EQ(LOWORD(static_cast<uintptr_t>(hotKeys[0].lParam)), 0);
    EXPECT_EQ(LOWORD(static_cast<uintptr_t>(hotKeys[1].lParam)), MOD_KEYUP);
    EXPECT_EQ(HIWORD(static_cast<uintptr_t>(hotKeys[1].lParam)), VK_F1 + 1);
    ASSERT_EQ(page.Messages(WM_KEYDOWN).size(), 1u);
    EXPECT_EQ(page.Messages(WM_KEYDOWN)[0].wParam, WPARAM('B'));
    ASSERT_EQ(page.Messages(WM_CHAR).size(), 1u);
    EXPECT_EQ(page.Messages(WM_CHAR)[0].wParam, WPARAM('b'));
    EXPECT_TRUE(UnregisterHotKey(redirector, 273));
}

TEST(Dialog, KeyStateFollowsTheMessagesReadAndTextArrivesAsCharacters)
{
    ProbeWindow page;
    ASSERT_TRUE(page.Create(u"Probe", u"", WS_POPUP | WS_VISIBLE, Rect(0, 0, 50, 50), HWND(), 0));
    page.SetFocus();
    bool shiftSeenDown = false;
    page.handler = [&](UINT m, WPARAM w, LPARAM, LRESULT*) {
        if (m == WM_KEYDOWN && w == 'X')
            shiftSeenDown = GetKeyState(static_cast<int>(VK_SHIFT)) < 0;
        return false;
    };
    TypeText(u"aX1é");
    EXPECT_GE(GetAsyncKeyState(static_cast<int>(VK_SHIFT)), 0);  // released again
    PumpMessages();
    EXPECT_TRUE(shiftSeenDown);
    std::u16string typed;
    for (const Received& r : page.Messages(WM_CHAR))
        typed += static_cast<char16_t>(r.wParam);
    EXPECT_EQ(typed, u"aX1é");
    EXPECT_GE(GetKeyState(static_cast<int>(VK_SHIFT)), 0);
}

TEST(Dialog, WheelGoesToTheFocusAndUnhandledTravelsUpToTheParent)
{
    ProbeWindow page;
    ASSERT_TRUE(page.Create(u"Probe", u"", WS_POPUP | WS_VISIBLE, Rect(0, 0, 100, 100), HWND(), 0));
    ProbeWindow input;
    input.Create(u"Probe", u"", WS_CHILD | WS_VISIBLE, Rect(0, 0, 50, 20), page, 1);
    ProbeWindow looper;
    looper.Create(u"Probe", u"", WS_CHILD | WS_VISIBLE, Rect(0, 50, 50, 50), page, 2);
    input.SetFocus();
    InjectWheel(POINT{10, 60}, -WHEEL_DELTA);
    PumpMessages();
    ASSERT_EQ(input.Messages(WM_MOUSEWHEEL).size(), 1u);
    EXPECT_EQ(static_cast<int16_t>(HIWORD(input.Messages(WM_MOUSEWHEEL)[0].wParam)), -WHEEL_DELTA);
    EXPECT_EQ(input.Messages(WM_MOUSEWHEEL)[0].lParam, MAKELPARAM(10, 60));  // screen point
    EXPECT_EQ(page.Messages(WM_MOUSEWHEEL).size(), 1u);  // passed up by default processing
    EXPECT_TRUE(looper.Messages(WM_MOUSEWHEEL).empty());
    // A page's filter may send it on to the window under the pointer.
    EXPECT_EQ(WindowFromPoint(POINT{10, 60}), looper.GetSafeHwnd());
}

// A page that brings itself forward while a form it opened runs modal (a late timer of
// the page, as the first page's after-open timer is): the form stays above the page with
// the activation and its Input's keyboard focus, and a tap reaches the form. The fault:
// the disabled page went over its modal form, which then showed nowhere and took no tap
// or key, so the program stood still.
TEST(Dialog, AnOwnerBroughtForwardKeepsItsModalFormAboveItWithTheKeyboard)
{
    ProbeDialog page;
    page.SetTemplate(Rect(0, 0, 240, 320), WS_POPUP, u"page");
    intptr_t formResult = -1;
    page.onInit = [](ProbeDialog& self) { self.PostMessage(WM_USER + 1); };
    page.handler = [&](UINT m, WPARAM, LPARAM, LRESULT*) {
        if (m == WM_USER + 2) {
            SetForegroundWindow(page);
            BringWindowToTop(page.GetSafeHwnd());
            return true;
        }
        if (m != WM_USER + 1)
            return false;
        ProbeDialog form(page.GetSafeHwnd());
        form.SetTemplate(Rect(0, 0, 240, 320), WS_POPUP, u"form");
        Edit input;
        form.onInit = [&](ProbeDialog& self) {
            ASSERT_TRUE(input.Create(u"Probe", u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, Rect(10, 10, 100, 20), self, 1));
            page.PostMessage(WM_USER + 2);  // runs inside the form's loop
            self.PostMessage(WM_USER + 3);  // after it
        };
        form.handler = [&](UINT fm, WPARAM, LPARAM, LRESULT*) {
            if (fm != WM_USER + 3)
                return false;
            EXPECT_EQ(GetTopWindow(HWND()), form.GetSafeHwnd());
            EXPECT_EQ(GetWindow(form, GW_HWNDNEXT), page.GetSafeHwnd());
            EXPECT_EQ(GetForegroundWindow(), form.GetSafeHwnd());
            EXPECT_EQ(GetFocus(), input.GetSafeHwnd());
            EXPECT_EQ(WindowFromPoint(POINT{15, 15}), input.GetSafeHwnd());
            TapAt(POINT{15, 15});
            PumpMessages();
            EXPECT_EQ(input.Messages(WM_LBUTTONDOWN).size(), 1u);
            form.EndDialog(7);
            return true;
        };
        formResult = form.DoModal();
        page.EndDialog(1);
        return true;
    };
    EXPECT_EQ(page.DoModal(), 1);
    EXPECT_EQ(formResult, 7);
}

TEST(Dialog, TapGoesToTheWindowUnderTheStylusButNotToADisabledOwner)
{
    ProbeWindow owner;
    ASSERT_TRUE(owner.Create(u"Probe", u"", WS_POPUP | WS_VISIBLE, Rect(0, 0, 240, 320), HWND(), 0));
    ProbeWindow button;
    button.Create(u"Probe", u"", WS_CHILD | WS_VISIBLE, Rect(10, 10, 40, 20), owner, 1);
    TapAt(POINT{15, 17});
    PumpMessages();
    ASSERT_EQ(button.Messages(WM_LBUTTONDOWN).size(), 1u);
    EXPECT_EQ(button.Messages(WM_LBUTTONDOWN)[0].lParam, MAKELPARAM(5, 7));
    EXPECT_EQ(GetLastMessagePoint(), (POINT{15, 17}));
    owner.EnableWindow(FALSE);
    TapAt(POINT{15, 17});
    PumpMessages();
    EXPECT_EQ(button.Messages(WM_LBUTTONDOWN).size(), 1u);
    // The capture takes the stylus wherever it goes.
    owner.EnableWindow(TRUE);
    SetCapture(button);
    InjectMouse(WM_MOUSEMOVE, POINT{200, 300});
    PumpMessages();
    ASSERT_EQ(button.Messages(WM_MOUSEMOVE).size(), 1u);
    EXPECT_EQ(button.Messages(WM_MOUSEMOVE)[0].lParam, MAKELPARAM(190, 290));
    ReleaseCapture();
}

}  // namespace
