// The order of a window's children as GetWindow, GetDlgItem and the dialog manager's
// Tab walk see it: each keeps its own record of the order (a sibling chain, an index by
// identifier in stacking order) that has to follow every change of the child list.
// Checked against the child list itself after each step of a long mixed sequence, and
// the Tab walk against the stops listed afresh from the tree.
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace ui_test;

RECT Rect(int x, int y, int w, int h)
{
    return RECT{x, y, x + w, y + h};
}

// What GetWindow and GetDlgItem answer for every child of `parent` matches the child
// list: neighbours in it, and the first child (top first) of each identifier.
void ExpectOrderFollowsTheList(HWND parent, const std::vector<int>& idsAsked, const char* step)
{
    const std::vector<HWND> list = GetChildWindows(parent);
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(GetWindow(list[i], GW_HWNDNEXT), i + 1 < list.size() ? list[i + 1] : HWND()) << step << " at " << i;
        EXPECT_EQ(GetWindow(list[i], GW_HWNDPREV), i > 0 ? list[i - 1] : HWND()) << step << " at " << i;
    }
    for (int id : idsAsked) {
        HWND first;
        for (HWND h : list)
            if (GetDlgCtrlID(h) == id) {
                first = h;
                break;
            }
        EXPECT_EQ(GetDlgItem(parent, id), first) << step << ", id " << id;
    }
}

TEST(SiblingOrder, NextPreviousAndDlgItemFollowEveryChangeOfTheChildList)
{
    // Two parents, one with children enough for a grid; children move between them.
    ProbeWindow top;
    ASSERT_TRUE(top.Create(u"Probe", u"", WS_POPUP | WS_VISIBLE, Rect(0, 0, 240, 320), HWND(), 0));
    ProbeWindow other;
    ASSERT_TRUE(other.Create(u"Probe", u"", WS_CHILD | WS_VISIBLE, Rect(0, 0, 240, 320), top, 1));
    std::vector<std::unique_ptr<ProbeWindow>> windows;
    // Identifiers are few, so many children share one: the first in stacking order is
    // the one GetDlgItem gives.
    const std::vector<int> ids = {10, 11, 12, 13, 14, 15, 16, 99};
    std::mt19937 random(76);
    const auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    const auto make = [&](HWND parent) {
        auto w = std::make_unique<ProbeWindow>();
        const int i = static_cast<int>(windows.size());
        w->Create(u"Probe", u"", WS_CHILD | WS_VISIBLE, Rect((i % 6) * 40, (i / 6) * 12, 38, 10), parent,
                  static_cast<UINT>(ids[pick(ids.size() - 1)]));
        windows.push_back(std::move(w));
    };
    for (int i = 0; i < 80; ++i)
        make(top);
    for (int i = 0; i < 6; ++i)
        make(other);
    const auto live = [&] {
        std::vector<HWND> all;
        for (const auto& w : windows)
            if (w->GetSafeHwnd() && w->GetSafeHwnd() != other.GetSafeHwnd())
                all.push_back(w->GetSafeHwnd());
        return all;
    };
    // Each step changes the lists, and about half of them ask first, so the answers are
    // kept from one step to the next as well as made afresh.
    enum Step { Create, InsertAfter, Raise, Lower, Destroy, MoveAway, MoveBack, ChangeId, kSteps };
    const char* names[] = {"create", "insert after", "raise", "lower", "destroy", "move away", "move back", "change id"};
    for (int round = 0; round < 400; ++round) {
        const Step step = static_cast<Step>(pick(kSteps));
        const std::vector<HWND> all = live();
        ASSERT_FALSE(all.empty());
        const HWND h = all[pick(all.size())];
        const HWND parent = GetParent(h);
        const std::vector<HWND> siblings = GetChildWindows(parent);
        switch (step) {
        case Create: make(pick(4) == 0 ? other.GetSafeHwnd() : top.GetSafeHwnd()); break;
        case InsertAfter: {
            const HWND after = siblings[pick(siblings.size())];
            if (after != h)
                SetWindowPos(h, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            break;
        }
        case Raise: SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE); break;
        case Lower: SetWindowPos(h, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE); break;
        case Destroy:
            if (all.size() > 20)
                DestroyWindow(h);
            break;
        case MoveAway: SetParent(h, other); break;
        case MoveBack: SetParent(h, top); break;
        case ChangeId: SetWindowLong(h, GWL_ID, ids[pick(ids.size())]); break;
        default: break;
        }
        if (pick(2) == 0)
            continue;
        ExpectOrderFollowsTheList(top, ids, names[step]);
        ExpectOrderFollowsTheList(other, ids, names[step]);
        if (HasFailure())
            return;
    }
    ExpectOrderFollowsTheList(top, ids, "end");
    ExpectOrderFollowsTheList(other, ids, "end");
}

// The dialog's stops listed afresh: visible, enabled children with WS_TABSTOP in order,
// descending into visible, enabled children with WS_EX_CONTROLPARENT.
void ListStops(HWND parent, std::vector<HWND>& out)
{
    for (HWND child : GetChildWindows(parent)) {
        const auto style = static_cast<DWORD>(GetWindowLong(child, GWL_STYLE));
        const auto exStyle = static_cast<DWORD>(GetWindowLong(child, GWL_EXSTYLE));
        if (!(style & WS_VISIBLE) || (style & WS_DISABLED))
            continue;
        if (exStyle & WS_EX_CONTROLPARENT)
            ListStops(child, out);
        else if (style & WS_TABSTOP)
            out.push_back(child);
    }
}

HWND ExpectedNext(HWND dialog, HWND control, bool previous)
{
    std::vector<HWND> stops;
    ListStops(dialog, stops);
    if (stops.empty())
        return HWND();
    const auto it = std::find(stops.begin(), stops.end(), control);
    if (it == stops.end())
        return previous ? stops.back() : stops.front();
    const size_t i = static_cast<size_t>(it - stops.begin());
    return stops[previous ? (i + stops.size() - 1) % stops.size() : (i + 1) % stops.size()];
}

TEST(SiblingOrder, TabWalksTheStopsInOrderThroughNestedControlParents)
{
    // Trees of every shape the walk meets: control parents nested, empty, hidden or
    // disabled, stops hidden or disabled, windows that take no Tab, one stop, none.
    std::mt19937 random(7);
    const auto pick = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
    for (int tree = 0; tree < 60; ++tree) {
        ProbeWindow dialog;
        ASSERT_TRUE(dialog.Create(u"Probe", u"", WS_POPUP | WS_VISIBLE, Rect(0, 0, 240, 320), HWND(), 0));
        std::vector<std::unique_ptr<ProbeWindow>> windows;
        std::vector<HWND> containers = {dialog.GetSafeHwnd()};
        const int count = 1 + static_cast<int>(pick(tree < 10 ? 4 : 40));
        for (int i = 0; i < count; ++i) {
            const HWND parent = containers[pick(static_cast<unsigned>(containers.size()))];
            DWORD style = WS_CHILD;
            if (pick(6) != 0)
                style |= WS_VISIBLE;
            if (pick(8) == 0)
                style |= WS_DISABLED;
            if (pick(3) != 0)
                style |= WS_TABSTOP;
            const bool container = pick(4) == 0;
            auto w = std::make_unique<ProbeWindow>();
            w->CreateEx(container ? WS_EX_CONTROLPARENT : 0, u"Probe", u"", style, Rect(0, i * 4, 20, 4), parent,
                        static_cast<UINT>(100 + i));
            if (container)
                containers.push_back(w->GetSafeHwnd());
            windows.push_back(std::move(w));
        }
        // Raised and lowered after they were made, so the order is not that of making.
        for (int i = 0; i < count / 3; ++i)
            SetWindowPos(windows[pick(static_cast<unsigned>(count))]->GetSafeHwnd(), pick(2) ? HWND_TOP : HWND_BOTTOM,
                         0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        std::vector<HWND> from = {HWND(), dialog.GetSafeHwnd()};
        for (const auto& w : windows)
            from.push_back(w->GetSafeHwnd());
        for (HWND control : from)
            for (bool previous : {false, true})
                EXPECT_EQ(GetNextDlgTabItem(dialog, control, previous), ExpectedNext(dialog, control, previous))
                    << "tree " << tree << ", from " << GetDlgCtrlID(control) << (previous ? " back" : "");
        if (HasFailure())
            return;
    }
}

}  // namespace
