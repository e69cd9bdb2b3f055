// Windows: stale handles, the tree and z-order, styles on live windows, geometry and
// coordinate mapping, search, subclassing and destruction order.
#include "UiTestSupport.h"

#include "platform/ui/DeviceShell.h"
#include "platform/ui/Input.h"
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace ui_test;

TEST(Window, HandleOfDestroyedWindowStaysStaleWhenItsSlotIsReused)
{
    ProbeWindow first;
    ASSERT_TRUE(first.Create(u"Probe", u"one", WS_POPUP, Rect(0, 0, 10, 10), HWND(), 0));
    const HWND old = first.GetSafeHwnd();
    ASSERT_TRUE(first.DestroyWindow());
    EXPECT_FALSE(IsWindow(old));
    EXPECT_FALSE(first.GetSafeHwnd());

    ProbeWindow second;
    ASSERT_TRUE(second.Create(u"Probe", u"two", WS_POPUP, Rect(0, 0, 10, 10), HWND(), 0));
    EXPECT_NE(second.GetSafeHwnd(), old);
    EXPECT_FALSE(IsWindow(old));
    EXPECT_EQ(Window::FromHandle(old), nullptr);
    // Calls with the stale handle fail instead of reaching the new window.
    EXPECT_FALSE(SetWindowText(old, u"x"));
    EXPECT_FALSE(PostMessage(old, WM_USER, 0, 0));
    EXPECT_EQ(SendMessage(old, WM_GETTEXTLENGTH, 0, 0), 0);
    EXPECT_EQ(GetWindowText(second), CString(u"two"));
}

TEST(Window, TreeZOrderAndIds)
{
    ProbeWindow top;
    ASSERT_TRUE(top.Create(u"Probe", u"top", WS_POPUP | WS_VISIBLE, Rect(10, 20, 200, 200), HWND(), 0));
    ProbeWindow a;
    ProbeWindow b;
    ProbeWindow c;
    ASSERT_TRUE(a.Create(u"Probe", u"a", WS_CHILD | WS_VISIBLE, Rect(0, 0, 50, 50), top, 101));
    ASSERT_TRUE(b.Create(u"Probe", u"b", WS_CHILD | WS_VISIBLE, Rect(10, 10, 50, 50), top, 102));
    ASSERT_TRUE(c.Create(u"Probe", u"c", WS_CHILD | WS_VISIBLE, Rect(5, 5, 20, 20), a, 103));

    // Children are kept in creation order, the first one on top.
    EXPECT_EQ(GetWindow(top, GW_CHILD), a.GetSafeHwnd());
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b.GetSafeHwnd());
    EXPECT_EQ(GetWindow(b, GW_HWNDPREV), a.GetSafeHwnd());
    EXPECT_EQ(GetDlgItem(top, 102), b.GetSafeHwnd());
    EXPECT_EQ(GetDlgCtrlID(c), 103);
    EXPECT_EQ(GetParent(c), a.GetSafeHwnd());
    EXPECT_TRUE(IsChild(top, c));
    EXPECT_FALSE(IsChild(b, c));
    EXPECT_EQ(GetAncestorTopLevel(c), top.GetSafeHwnd());

    SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(top, GW_CHILD), b.GetSafeHwnd());
    SetWindowPos(b, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(top, GW_CHILD), a.GetSafeHwnd());

    // Destroying a parent destroys its children; their objects survive without a window.
    const HWND childHandle = c.GetSafeHwnd();
    a.DestroyWindow();
    EXPECT_FALSE(IsWindow(childHandle));
    EXPECT_FALSE(c.GetSafeHwnd());
    EXPECT_EQ(GetWindow(top, GW_CHILD), b.GetSafeHwnd());
}

TEST(Window, DestructionSendsDestroyParentFirstAndNcDestroyChildFirst)
{
    std::vector<std::pair<char, UINT>> order;
    ProbeWindow top;
    ProbeWindow child;
    top.handler = [&](UINT m, WPARAM, LPARAM, LRESULT*) {
        if (m == WM_DESTROY || m == WM_NCDESTROY)
            order.emplace_back('p', m);
        return false;
    };
    child.handler = [&](UINT m, WPARAM, LPARAM, LRESULT*) {
        if (m == WM_DESTROY || m == WM_NCDESTROY)
            order.emplace_back('c', m);
        return false;
    };
    ASSERT_TRUE(top.Create(u"Probe", u"", WS_POPUP, Rect(0, 0, 50, 50), HWND(), 0));
    ASSERT_TRUE(child.Create(u"Probe", u"", WS_CHILD, Rect(0, 0, 5, 5), top, 1));
    top.DestroyWindow();
    const std::vector<std::pair<char, UINT>> expected = {
        {'p', WM_DESTROY}, {'c', WM_DESTROY}, {'c', WM_NCDESTROY}, {'p', WM_NCDESTROY}};
    EXPECT_EQ(order, expected);
}

TEST(Window, StylesChangeOnLiveWindowAndMoveTheClientArea)
{
    ProbeWindow top;
    ASSERT_TRUE(top.Create(u"Probe", u"", WS_POPUP, Rect(0, 0, 100, 100), HWND(), 0));
    RECT client = top.GetClientRect();
    EXPECT_EQ(client, (RECT{0, 0, 100, 100}));

    EXPECT_TRUE(top.ModifyStyle(0, WS_CAPTION | WS_VSCROLL, SWP_FRAMECHANGED));
    const int caption = GetSystemMetrics(SM_CYCAPTION);
    const int border = GetSystemMetrics(SM_CXBORDER);
    const int bar = GetSystemMetrics(SM_CXVSCROLL);
    client = top.GetClientRect();
    EXPECT_EQ(client.right, 100 - 2 * border - bar);
    EXPECT_EQ(client.bottom, 100 - 2 * border - caption);
    EXPECT_EQ(top.Messages(WM_STYLECHANGED).size(), 1u);

    top.ModifyStyleEx(0, WS_EX_WINDOWEDGE);
    EXPECT_TRUE(top.GetExStyle() & WS_EX_WINDOWEDGE);
    top.ModifyStyleEx(WS_EX_WINDOWEDGE, 0);
    EXPECT_FALSE(top.GetExStyle() & WS_EX_WINDOWEDGE);
    // The visibility bit is not changed through the style field.
    SetWindowLong(top, GWL_STYLE, static_cast<intptr_t>(WS_POPUP | WS_VISIBLE));
    EXPECT_FALSE(IsWindowVisible(top));
}

TEST(Window, ScreenAndClientMapping)
{
    ProbeWindow top;
    ASSERT_TRUE(top.Create(u"Probe", u"", WS_POPUP | WS_BORDER, Rect(30, 40, 100, 100), HWND(), 0));
    ProbeWindow child;
    ASSERT_TRUE(child.Create(u"Probe", u"", WS_CHILD, Rect(10, 20, 30, 30), top, 1));
    const int border = GetSystemMetrics(SM_CXBORDER);

    RECT rect;
    GetWindowRect(child, &rect);
    EXPECT_EQ(rect, (RECT{30 + border + 10, 40 + border + 20, 30 + border + 40, 40 + border + 50}));
    POINT p{1, 2};
    ClientToScreen(child, &p);
    EXPECT_EQ(p, (POINT{30 + border + 11, 40 + border + 22}));
    ScreenToClient(child, &p);
    EXPECT_EQ(p, (POINT{1, 2}));
    POINT q{0, 0};
    MapWindowPoints(child, top, &q, 1);
    EXPECT_EQ(q, (POINT{10, 20}));

    child.MoveWindow(5, 6, 7, 8);
    GetClientRect(child, &rect);
    EXPECT_EQ(rect, (RECT{0, 0, 7, 8}));
    EXPECT_EQ(child.Messages(WM_SIZE).back().lParam, MAKELPARAM(7, 8));
}

TEST(Window, ShowEnableAndHitTesting)
{
    ProbeWindow top;
    ASSERT_TRUE(top.Create(u"Probe", u"", WS_POPUP, Rect(0, 0, 100, 100), HWND(), 0));
    ProbeWindow child;
    ASSERT_TRUE(child.Create(u"Probe", u"", WS_CHILD | WS_VISIBLE, Rect(10, 10, 20, 20), top, 1));
    EXPECT_FALSE(IsWindowVisible(child));  // its parent is hidden
    EXPECT_FALSE(top.ShowWindow(SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(child));
    EXPECT_EQ(WindowFromPoint(POINT{15, 15}), child.GetSafeHwnd());
    EXPECT_EQ(WindowFromPoint(POINT{50, 50}), top.GetSafeHwnd());

    EXPECT_FALSE(child.EnableWindow(FALSE));
    EXPECT_FALSE(IsWindowEnabled(child));
    EXPECT_TRUE(child.EnableWindow(TRUE));
    EXPECT_EQ(child.Messages(WM_ENABLE).size(), 2u);
    child.ShowWindow(SW_HIDE);
    EXPECT_EQ(WindowFromPoint(POINT{15, 15}), top.GetSafeHwnd());
}

// The pointer moving or pressed over a window asks it for the cursor (WM_SETCURSOR: the
// window, HTCLIENT or the frame's hit code, the mouse message), before the mouse message;
// a child asks its parent first by default; nobody sets a cursor of their own, so the
// wait cursor stays; a window holding the capture is not asked. The fault: no window was
// ever asked, so no control could take the wait cursor away.
TEST(Window, ThePointerAsksTheWindowUnderItForTheCursor)
{
    ProbeWindow top;
    ASSERT_TRUE(top.Create(u"Probe", u"", WS_POPUP | WS_VISIBLE, Rect(0, 0, 100, 100), HWND(), 0));
    ProbeWindow child;
    ASSERT_TRUE(child.Create(u"Probe", u"", WS_CHILD | WS_VISIBLE | WS_BORDER, Rect(10, 10, 40, 40), top, 1));
    std::vector<UINT> order;
    child.handler = [&](UINT message, WPARAM, LPARAM, LRESULT*) {
        if (message == WM_SETCURSOR || message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN)
            order.push_back(message);
        return false;
    };
    const HCURSOR before = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    InjectMouse(WM_MOUSEMOVE, POINT{25, 25}, 0);
    InjectMouse(WM_LBUTTONDOWN, POINT{25, 25}, MK_LBUTTON);
    InjectMouse(WM_LBUTTONUP, POINT{25, 25}, 0);
    InjectMouse(WM_MOUSEMOVE, POINT{10, 10}, 0);  // on the child's border
    PumpMessages();
    EXPECT_EQ(order, (std::vector<UINT>{WM_SETCURSOR, WM_MOUSEMOVE, WM_SETCURSOR, WM_LBUTTONDOWN, WM_SETCURSOR,
                                        WM_SETCURSOR}));
    const std::vector<Received> asked = child.Messages(WM_SETCURSOR);
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[0].wParam, static_cast<WPARAM>(child.GetSafeHwnd().Value()));
    EXPECT_EQ(asked[0].lParam, MAKELPARAM(static_cast<int>(HTCLIENT), static_cast<int>(WM_MOUSEMOVE)));
    EXPECT_EQ(asked[1].lParam, MAKELPARAM(static_cast<int>(HTCLIENT), static_cast<int>(WM_LBUTTONDOWN)));
    EXPECT_NE(LOWORD(static_cast<uintptr_t>(asked[3].lParam)), HTCLIENT);
    // The parent was asked on the child's behalf, with the child's handle.
    const std::vector<Received> passedOn = top.Messages(WM_SETCURSOR);
    ASSERT_EQ(passedOn.size(), 4u);
    EXPECT_EQ(passedOn[0].wParam, static_cast<WPARAM>(child.GetSafeHwnd().Value()));
    EXPECT_EQ(CursorId(GetCursor()), IDC_WAIT);

    // Held by the capture: the pointer asks nobody.
    child.Clear();
    SetCapture(child);
    InjectMouse(WM_MOUSEMOVE, POINT{60, 60}, 0);
    PumpMessages();
    EXPECT_TRUE(child.Messages(WM_SETCURSOR).empty());
    EXPECT_EQ(child.Messages(WM_MOUSEMOVE).size(), 1u);
    ReleaseCapture();
    SetCursor(before);
}

TEST(Window, FindWindowByClassOrTitleAndForeground)
{
    ProbeWindow bar;
    ASSERT_TRUE(bar.Create(u"HHTaskBar", u"", WS_POPUP, Rect(0, 0, 240, 26), HWND(), 0));
    ProbeWindow page;
    ASSERT_TRUE(page.Create(u"Page", u"Orders", WS_POPUP | WS_VISIBLE, Rect(0, 26, 240, 200), HWND(), 0));
    EXPECT_EQ(FindWindow(u"hhtaskbar"), bar.GetSafeHwnd());
    const CString title = u"Orders";
    EXPECT_EQ(FindWindow(nullptr, &title), page.GetSafeHwnd());
    const CString missing = u"Nothing";
    EXPECT_FALSE(FindWindow(&missing, nullptr));
    EXPECT_EQ(GetForegroundWindow(), page.GetSafeHwnd());
    bar.ShowWindow(SW_SHOW);
    EXPECT_EQ(GetForegroundWindow(), bar.GetSafeHwnd());
    SetForegroundWindow(page);
    EXPECT_EQ(GetForegroundWindow(), page.GetSafeHwnd());
    EXPECT_EQ(GetTopWindow(HWND()), page.GetSafeHwnd());
}

TEST(Window, TopmostWindowsStayAboveOthers)
{
    ProbeWindow popup;
    ASSERT_TRUE(popup.CreateEx(WS_EX_TOPMOST, u"Probe", u"", WS_POPUP | WS_VISIBLE, Rect(0, 0, 50, 50), HWND(), 0));
    ProbeWindow later;
    ASSERT_TRUE(later.Create(u"Probe", u"", WS_POPUP | WS_VISIBLE, Rect(0, 0, 60, 60), HWND(), 0));
    EXPECT_EQ(GetTopWindow(HWND()), popup.GetSafeHwnd());
    EXPECT_EQ(WindowFromPoint(POINT{10, 10}), popup.GetSafeHwnd());
}

// Owned windows stay above their owner: an owner brought to the top takes the windows it
// owns (and theirs) along in their order, and other windows stay below.
TEST(Window, AnOwnerBroughtToTheTopKeepsItsOwnedWindowsAboveIt)
{
    ProbeWindow owner;
    ASSERT_TRUE(owner.Create(u"Probe", u"owner", WS_POPUP | WS_VISIBLE, Rect(0, 0, 240, 320), HWND(), 0));
    ProbeWindow owned;
    ASSERT_TRUE(owned.Create(u"Probe", u"owned", WS_POPUP | WS_VISIBLE, Rect(0, 0, 240, 320), owner, 0));
    ProbeWindow ownedByOwned;
    ASSERT_TRUE(ownedByOwned.Create(u"Probe", u"box", WS_POPUP | WS_VISIBLE, Rect(20, 100, 200, 80), owned, 0));
    ProbeWindow other;
    ASSERT_TRUE(other.Create(u"Probe", u"other", WS_POPUP | WS_VISIBLE, Rect(0, 0, 240, 320), HWND(), 0));
    ASSERT_EQ(GetTopWindow(HWND()), other.GetSafeHwnd());

    for (int round = 0; round < 2; ++round) {
        BringWindowToTop(owner);
        EXPECT_EQ(GetTopWindow(HWND()), ownedByOwned.GetSafeHwnd());
        EXPECT_EQ(GetWindow(ownedByOwned, GW_HWNDNEXT), owned.GetSafeHwnd());
        EXPECT_EQ(GetWindow(owned, GW_HWNDNEXT), owner.GetSafeHwnd());
        EXPECT_EQ(GetWindow(owner, GW_HWNDNEXT), other.GetSafeHwnd());
        EXPECT_EQ(WindowFromPoint(POINT{30, 120}), ownedByOwned.GetSafeHwnd());
        EXPECT_EQ(WindowFromPoint(POINT{30, 30}), owned.GetSafeHwnd());
    }
    // The window in the middle raised: what it owns stays above it, its owner below.
    BringWindowToTop(other);
    BringWindowToTop(owned);
    EXPECT_EQ(GetTopWindow(HWND()), ownedByOwned.GetSafeHwnd());
    EXPECT_EQ(GetWindow(ownedByOwned, GW_HWNDNEXT), owned.GetSafeHwnd());
    EXPECT_EQ(GetWindow(owned, GW_HWNDNEXT), other.GetSafeHwnd());
}

TEST(Window, SubclassRunsInFrontOfTheWindowsOwnProcedure)
{
    ProbeWindow window;
    ASSERT_TRUE(window.Create(u"Probe", u"", WS_POPUP, Rect(0, 0, 10, 10), HWND(), 0));
    window.handler = [](UINT m, WPARAM w, LPARAM, LRESULT* r) {
        if (m != WM_USER)
            return false;
        *r = static_cast<LRESULT>(w) * 10;
        return true;
    };
    const int outer = AddSubclass(window, [](HWND, UINT m, WPARAM w, LPARAM l, const NextProcedure& next) {
        if (m == WM_USER)
            return next(m, w + 1, l);  // changes the message on its way in
        return next(m, w, l);
    });
    const int swallow = AddSubclass(window, [](HWND, UINT m, WPARAM w, LPARAM l, const NextProcedure& next) {
        if (m == WM_USER + 1)
            return LRESULT(77);
        return next(m, w, l);
    });
    EXPECT_EQ(window.SendMessage(WM_USER, 4), 50);
    EXPECT_EQ(window.SendMessage(WM_USER + 1), 77);
    EXPECT_TRUE(window.Messages(WM_USER + 1).empty());
    EXPECT_TRUE(RemoveSubclass(window, outer));
    EXPECT_TRUE(RemoveSubclass(window, swallow));
    EXPECT_EQ(window.SendMessage(WM_USER, 4), 40);
}

// Regression: an object destroyed on another thread used to leave its window calling
// into freed memory; the window now falls back to default processing.
TEST(Window, ObjectDestroyedOnAnotherThreadNoLongerReceivesMessages)
{
    auto window = std::make_unique<ProbeWindow>();
    ASSERT_TRUE(window->Create(u"Probe", u"abc", WS_POPUP, Rect(0, 0, 10, 10), HWND(), 0));
    const HWND handle = window->GetSafeHwnd();
    std::thread([&] { window.reset(); }).join();
    EXPECT_TRUE(IsWindow(handle));  // only its own thread destroys the window
    EXPECT_EQ(SendMessage(handle, WM_GETTEXTLENGTH, 0, 0), 3);
    EXPECT_TRUE(DestroyWindow(handle));
}

TEST(Window, TextFontAndClassCreation)
{
    HWND made = CreateWindowEx(0, u"SomeClass", u"caption", WS_POPUP, 0, 0, 20, 20, HWND(), 0);
    ASSERT_TRUE(IsWindow(made));
    EXPECT_EQ(GetClassName(made), CString(u"SomeClass"));
    EXPECT_EQ(GetWindowText(made), CString(u"caption"));
    SetWindowText(made, u"new text");
    EXPECT_EQ(GetWindowTextLength(made), 8);
    char16_t buffer[4];
    EXPECT_EQ(SendMessage(made, WM_GETTEXT, 4, reinterpret_cast<LPARAM>(buffer)), 3);
    EXPECT_EQ(std::u16string(buffer), u"new");
    EXPECT_TRUE(DestroyWindow(made));  // the object the layer made is freed with it
    EXPECT_FALSE(IsWindow(made));
}

}  // namespace
