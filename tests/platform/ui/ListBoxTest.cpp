// The list box control driven by taps and keys: notifications only for the user's own
// actions and in order, the item messages, scrolling of a long list, owner-draw measure
// and draw requests with their item states, and the colours asked before painting.
#include "ControlTestSupport.h"

#include "platform/ui/Display.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace ui_test;

constexpr int kListId = 21;

class ListBoxTest : public ::testing::Test {
protected:
    void Open(DWORD style, int itemCount, int height = 120)
    {
        host.onInit = [=, this](ProbeDialog& dialog) {
            ASSERT_TRUE(list.Create(style | WS_VISIBLE | WS_TABSTOP, Rect(10, 10, 150, height), dialog, kListId));
            for (int i = 0; i < itemCount; ++i)
                list.AddString(CString::Formatted(u"Item %d", i));
        };
        host.initResult = FALSE;
        ASSERT_TRUE(host.CreateModeless());
        SetFocus(host);  // no control has the focus to begin with
        PumpMessages();
        host.ClearLogs();
    }
    RECT ItemRect(int index)
    {
        RECT rect{};
        EXPECT_NE(list.GetItemRect(index, &rect), LB_ERR);
        return rect;
    }
    void TapItem(int index, bool sameMoment = false) { stylus.TapCentre(list, ItemRect(index), sameMoment); }

    Stylus stylus;
    HostDialog host;
    ListBoxControl list;
};

TEST_F(ListBoxTest, TapsNotifyTheUserSelectionButSetCurSelStaysSilent)
{
    Open(LBS_NOTIFY | WS_BORDER | LBS_NOINTEGRALHEIGHT, 5);
    EXPECT_EQ(list.SetCurSel(2), 2);
    EXPECT_EQ(list.GetCurSel(), 2);
    EXPECT_TRUE(host.notes.empty());

    TapItem(0);
    EXPECT_EQ(Codes(host.notes), (std::vector<UINT>{LBN_SETFOCUS, LBN_SELCHANGE}));
    EXPECT_EQ(host.notes[1].id, kListId);
    EXPECT_EQ(list.GetCurSel(), 0);

    // A second tap on the same item at once is a double tap: no selection change.
    host.ClearLogs();
    TapItem(0, true);
    EXPECT_EQ(Codes(host.notes), (std::vector<UINT>{LBN_DBLCLK}));
    // A later tap on the selected item changes nothing and says nothing.
    host.ClearLogs();
    TapItem(0);
    EXPECT_TRUE(host.notes.empty());
    // Quick taps on two different items are two selections, not a double tap.
    TapItem(3);
    TapItem(4, true);
    EXPECT_EQ(Codes(host.notes), (std::vector<UINT>{LBN_SELCHANGE, LBN_SELCHANGE}));

    host.ClearLogs();
    EXPECT_EQ(list.SetCurSel(-1), LB_ERR);
    EXPECT_EQ(list.GetCurSel(), -1);
    EXPECT_EQ(list.SetCurSel(1), 1);
    EXPECT_EQ(list.SetCurSel(99), LB_ERR);  // past the items: cleared, as -1
    EXPECT_EQ(list.GetCurSel(), -1);
    EXPECT_TRUE(host.notes.empty());

    // Focus leaving tells the parent too.
    SetFocus(host);
    EXPECT_EQ(Codes(host.notes), (std::vector<UINT>{LBN_KILLFOCUS}));
}

TEST_F(ListBoxTest, WithoutNotifyStyleOnlyFocusChangesAreReported)
{
    Open(WS_BORDER | LBS_NOINTEGRALHEIGHT, 3);
    TapItem(1);
    TapItem(1, true);
    EXPECT_EQ(Codes(host.notes), (std::vector<UINT>{LBN_SETFOCUS}));
    EXPECT_EQ(list.GetCurSel(), 1);
}

TEST_F(ListBoxTest, KeysMoveTheSelectionOneNotificationPerChange)
{
    Open(LBS_NOTIFY | WS_BORDER | WS_VSCROLL | LBS_NOINTEGRALHEIGHT, 30);
    list.SetFocus();
    PumpMessages();
    host.ClearLogs();
    const int page = list.GetItemHeight(0) > 0 ? (list.GetClientRect().Height() / list.GetItemHeight(0)) : 1;
    ASSERT_GT(page, 2);
    struct Step {
        UINT key;
        int expected;
    };
    const Step steps[] = {
        {VK_DOWN, 0},  // from no selection: the first item
        {VK_DOWN, 1},
        {VK_UP, 0},
        {VK_UP, 0},  // already at the top: nothing
        {VK_END, 29},
        {VK_DOWN, 29},
        {VK_HOME, 0},
        {VK_NEXT, page - 1},
        {VK_PRIOR, 0},
    };
    int changes = 0;
    for (const Step& step : steps) {
        const int before = list.GetCurSel();
        stylus.Key(step.key);
        EXPECT_EQ(list.GetCurSel(), step.expected) << "key " << step.key;
        if (step.expected != before)
            ++changes;
        EXPECT_EQ(static_cast<int>(host.notes.size()), changes) << "key " << step.key;
        // The selection is always in view.
        const RECT item = ItemRect(list.GetCurSel());
        EXPECT_GE(item.top, 0);
        EXPECT_LE(item.bottom, list.GetClientRect().bottom);
    }
    // A typed letter jumps to the next item starting with it.
    list.InsertString(5, u"zebra");
    host.ClearLogs();
    stylus.Key('Z');
    EXPECT_EQ(list.GetCurSel(), 5);
    EXPECT_EQ(Codes(host.notes), (std::vector<UINT>{LBN_SELCHANGE}));
}

TEST_F(ListBoxTest, ItemMessagesKeepTextsDataAndSelectionInStep)
{
    Open(LBS_NOTIFY | WS_BORDER | LBS_NOINTEGRALHEIGHT, 0);
    EXPECT_EQ(list.AddString(u"Banana"), 0);
    EXPECT_EQ(list.AddString(u"cherry"), 1);
    EXPECT_EQ(list.InsertString(0, u"Apple"), 0);
    EXPECT_EQ(list.InsertString(-1, u"Date"), 3);
    EXPECT_EQ(list.InsertString(9, u"Fig"), LB_ERR);
    EXPECT_EQ(list.GetCount(), 4);
    EXPECT_EQ(list.GetText(1), CString(u"Banana"));
    EXPECT_EQ(list.GetTextLen(2), 6);
    EXPECT_EQ(list.GetTextLen(7), LB_ERR);

    struct Search {
        int startAfter;
        const char16_t* text;
        bool exact;
        int expected;
    };
    const Search searches[] = {
        {-1, u"ban", false, 1},    {-1, u"ban", true, LB_ERR}, {-1, u"CHERRY", true, 2},
        {1, u"a", false, 0},       // wraps past the end
        {-1, u"Bananas", false, LB_ERR}, {-1, u"", false, 0},
    };
    for (const Search& s : searches) {
        const int found = s.exact ? list.FindStringExact(s.startAfter, s.text) : list.FindString(s.startAfter, s.text);
        EXPECT_EQ(found, s.expected) << CString(s.text).ToUtf8();
    }

    EXPECT_EQ(list.SetItemData(2, 0xC0FFEE), 1);
    EXPECT_EQ(list.GetItemData(2), 0xC0FFEEu);
    EXPECT_EQ(list.SetItemData(9, 1), LB_ERR);

    // The selection follows its item through inserts and deletes above it.
    list.SetCurSel(2);
    list.InsertString(0, u"Aardvark");
    EXPECT_EQ(list.GetCurSel(), 3);
    EXPECT_EQ(list.GetItemData(3), 0xC0FFEEu);
    EXPECT_EQ(list.DeleteString(0), 4);
    EXPECT_EQ(list.GetCurSel(), 2);
    EXPECT_EQ(list.DeleteString(2), 3);  // the selected item itself
    EXPECT_EQ(list.GetCurSel(), -1);
    EXPECT_EQ(list.DeleteString(5), LB_ERR);

    const RECT first = ItemRect(0);
    const RECT second = ItemRect(1);
    EXPECT_EQ(first.top, 0);
    EXPECT_EQ(second.top, first.bottom);
    EXPECT_EQ(list.SetItemHeight(0, 25), LB_OKAY);
    EXPECT_EQ(list.GetItemHeight(0), 25);
    EXPECT_EQ(ItemRect(2).top, 50);

    list.ResetContent();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetCurSel(), -1);
    EXPECT_TRUE(host.notes.empty());  // nothing of this was the user's doing
}

TEST_F(ListBoxTest, SortedListKeepsAddedTextsInOrder)
{
    Open(LBS_SORT | LBS_NOINTEGRALHEIGHT, 0);
    for (const char16_t* text : {u"pear", u"Apple", u"mango", u"banana"})
        list.AddString(text);
    EXPECT_EQ(list.GetText(0), CString(u"Apple"));
    EXPECT_EQ(list.GetText(1), CString(u"banana"));
    EXPECT_EQ(list.GetText(3), CString(u"pear"));
    // A text equal but for letter case goes after those already there; a text added in
    // any order lands where a stable sort of all the texts puts it.
    EXPECT_EQ(list.AddString(u"APPLE"), 1);
    EXPECT_EQ(list.AddString(u"apple"), 2);
    std::vector<CString> added = {u"pear", u"Apple", u"mango", u"banana", u"APPLE", u"apple"};
    for (int i = 0; i < 200; ++i) {
        const CString text = CString::Formatted(u"%c%d", i % 2 ? u'k' : u'K', (i * 37) % 50);
        added.push_back(text);
        list.AddString(text);
    }
    std::stable_sort(added.begin(), added.end(),
                     [](const CString& a, const CString& b) { return a.CompareNoCase(b) < 0; });
    ASSERT_EQ(list.GetCount(), static_cast<int>(added.size()));
    for (size_t i = 0; i < added.size(); ++i)
        EXPECT_EQ(list.GetText(static_cast<int>(i)), added[i]) << i;
}

TEST_F(ListBoxTest, LongListScrollsByBarWheelAndTopIndex)
{
    Open(LBS_NOTIFY | WS_BORDER | WS_VSCROLL | LBS_NOINTEGRALHEIGHT, 50, 100);
    EXPECT_TRUE(list.GetStyle() & WS_VSCROLL);
    const int itemHeight = list.GetItemHeight(0);
    const int visible = list.GetClientRect().Height() / itemHeight;
    EXPECT_EQ(list.GetTopIndex(), 0);

    // The scroll bar's lower arrow, then its track below the thumb.
    const RECT window = list.GetWindowRect();
    const int barX = window.right - 1 - GetSystemMetrics(SM_CXVSCROLL) / 2;
    TapAt(POINT{barX, window.bottom - 3});
    PumpMessages();
    EXPECT_EQ(list.GetTopIndex(), 1);
    TapAt(POINT{barX, window.bottom - GetSystemMetrics(SM_CXVSCROLL) - 4});
    PumpMessages();
    EXPECT_EQ(list.GetTopIndex(), 1 + std::max(1, visible - 1));
    SCROLLINFO info;
    info.fMask = SIF_ALL;
    GetScrollInfo(list, SB_VERT, &info);
    EXPECT_EQ(info.nPos, list.GetTopIndex());
    EXPECT_EQ(info.nMax, 49);

    // The wheel turns three rows per notch; the top index stops at the last page.
    list.SetFocus();
    const int before = list.GetTopIndex();
    InjectWheel(POINT{window.left + 5, window.top + 5}, -WHEEL_DELTA);
    PumpMessages();
    EXPECT_EQ(list.GetTopIndex(), before + 3);
    InjectWheel(POINT{window.left + 5, window.top + 5}, 2 * WHEEL_DELTA);
    PumpMessages();
    EXPECT_EQ(list.GetTopIndex(), before - 3);
    EXPECT_EQ(list.SetTopIndex(49), LB_OKAY);
    EXPECT_EQ(list.GetTopIndex(), 50 - visible);
    EXPECT_EQ(list.SetTopIndex(50), LB_ERR);
    // The item at the top is the one a tap at the top picks.
    stylus.Tap(list, POINT{20, 2});
    EXPECT_EQ(list.GetCurSel(), 50 - visible);
    // Selecting an item out of view brings it into view.
    list.SetCurSel(3);
    EXPECT_EQ(list.GetTopIndex(), 3);

    // Once the items fit, the bar goes away (and its room becomes client area).
    const int clientWidth = list.GetClientRect().Width();
    list.ResetContent();
    list.AddString(u"only");
    EXPECT_FALSE(list.GetStyle() & WS_VSCROLL);
    EXPECT_EQ(list.GetClientRect().Width(), clientWidth + GetSystemMetrics(SM_CXVSCROLL));
}

// Drags the list's scroll-bar thumb from the top of its track to beyond the list's bottom.
void DragThumbToTheEnd(ListBoxControl& list)
{
    const RECT window = list.GetWindowRect();
    const int barX = window.right - 1 - GetSystemMetrics(SM_CXVSCROLL) / 2;
    // The press, the move and the release are queued before the bar's press loop reads them.
    InjectMouse(WM_LBUTTONDOWN, POINT{barX, window.top + GetSystemMetrics(SM_CYVSCROLL) + 2}, MK_LBUTTON);
    InjectMouse(WM_MOUSEMOVE, POINT{barX, window.bottom + 40}, MK_LBUTTON);
    InjectMouse(WM_LBUTTONUP, POINT{barX, window.bottom + 40}, 0);
    PumpMessages();
}

// The thumb at the end of its track shows the last item whole at the list's bottom, and
// the bar's down arrow moves nothing further, whatever the number and heights of the
// items. The faults: beyond 32767 items the thumb's place wrapped round in the message's
// 16 bits (the list jumped back to its top); with items taller at the end the thumb
// stopped short of the last item, and the arrow then scrolled on.
struct ThumbCase {
    const char* name;
    int items;
    bool tallerAtTheEnd;
};
void PrintTo(const ThumbCase& c, std::ostream* out)
{
    *out << c.name;
}

class ListBoxThumbTest : public ListBoxTest, public testing::WithParamInterface<ThumbCase> {};

TEST_P(ListBoxThumbTest, TheThumbAtTheEndShowsTheLastItemWhole)
{
    const ThumbCase& c = GetParam();
    {
        host.measure = [&](const MEASUREITEMSTRUCT& m) { return m.itemID >= 20 ? 30u : 12u; };
        const DWORD heights = c.tallerAtTheEnd ? LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS : 0;
        Open(LBS_NOTIFY | WS_BORDER | WS_VSCROLL | LBS_NOINTEGRALHEIGHT | heights, c.items, 100);
        const int last = c.items - 1;
        list.SetCurSel(last);
        list.SetTopIndex(0);
        UpdateWindow(host);

        DragThumbToTheEnd(list);
        UpdateWindow(host);
        const RECT client = list.GetClientRect();
        const RECT row = ItemRect(last);
        EXPECT_GE(row.top, 0);
        EXPECT_LE(row.bottom, client.bottom) << "the last item is cut";
        EXPECT_GT(row.bottom + list.GetItemHeight(last - 1), client.bottom) << "room for one more row below it";
        // Read from the screen: the selected last item is drawn at the bottom of the list.
        POINT bottomRow{client.right - 3, row.bottom - 2};
        ClientToScreen(list, &bottomRow);
        EXPECT_EQ(GetScreenPixel(bottomRow.x, bottomRow.y), GetSysColor(COLOR_HIGHLIGHT));

        const int top = list.GetTopIndex();
        const RECT window = list.GetWindowRect();
        TapAt(POINT{window.right - 1 - GetSystemMetrics(SM_CXVSCROLL) / 2, window.bottom - 3});  // the down arrow
        PumpMessages();
        EXPECT_EQ(list.GetTopIndex(), top);
    }
}

INSTANTIATE_TEST_SUITE_P(Lists, ListBoxThumbTest,
                         testing::Values(ThumbCase{"50 items", 50, false}, ThumbCase{"40000 items", 40000, false},
                                         ThumbCase{"taller items at the end", 30, true}));

TEST_F(ListBoxTest, DraggingBelowTheListScrollsAndNotifiesOnceOnLift)
{
    Open(LBS_NOTIFY | WS_BORDER | WS_VSCROLL | LBS_NOINTEGRALHEIGHT, 20, 100);
    const int visible = list.GetClientRect().Height() / list.GetItemHeight(0);
    POINT start{20, list.GetItemHeight(0) / 2};
    POINT below{20, list.GetClientRect().bottom + 10};
    ClientToScreen(list, &start);
    ClientToScreen(list, &below);
    InjectMouse(WM_LBUTTONDOWN, start, MK_LBUTTON);
    PumpMessages();  // the press takes the capture before the stylus moves on
    InjectMouse(WM_MOUSEMOVE, below, MK_LBUTTON);
    InjectMouse(WM_MOUSEMOVE, below, MK_LBUTTON);
    PumpMessages();
    EXPECT_EQ(Codes(host.notes), (std::vector<UINT>{LBN_SETFOCUS}));  // nothing until the lift
    InjectMouse(WM_LBUTTONUP, below, 0);
    PumpMessages();
    EXPECT_EQ(list.GetCurSel(), visible + 1);
    EXPECT_EQ(list.GetTopIndex(), 2);
    EXPECT_EQ(Codes(host.notes), (std::vector<UINT>{LBN_SETFOCUS, LBN_SELCHANGE}));
    EXPECT_EQ(GetCapture(), HWND());
}

TEST_F(ListBoxTest, IntegralHeightShowsWholeRowsOnly)
{
    Open(WS_BORDER, 3, 107);
    const int itemHeight = list.GetItemHeight(0);
    EXPECT_EQ(list.GetClientRect().Height() % itemHeight, 0);
    EXPECT_LE(list.GetWindowRect().Height(), 107);
    EXPECT_GT(list.GetWindowRect().Height(), 107 - itemHeight);
}

TEST_F(ListBoxTest, OwnerDrawFixedMeasuresOnceAndDrawsEachItemWithItsState)
{
    host.measure = [](const MEASUREITEMSTRUCT&) { return 20u; };
    Open(LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | WS_BORDER | LBS_NOINTEGRALHEIGHT, 0);
    // The measure came at creation, before the log was cleared: check the outcome.
    EXPECT_EQ(list.GetItemHeight(0), 20);
    for (int i = 0; i < 3; ++i)
        list.AddString(CString::Formatted(u"Row %d", i));
    EXPECT_TRUE(host.measures.empty());  // fixed heights: no measure per item
    list.SetItemData(1, 77);
    list.SetCurSel(1);
    host.ClearLogs();
    UpdateWindow(host);

    ASSERT_FALSE(host.colourRequests.empty());
    EXPECT_EQ(host.colourRequests.front(), std::make_pair(WM_CTLCOLORLISTBOX, list.GetSafeHwnd()));
    ASSERT_EQ(host.draws.size(), 3u);  // no focus: no focus drawing
    for (int i = 0; i < 3; ++i) {
        const DrawCall& d = host.draws[static_cast<size_t>(i)];
        EXPECT_EQ(d.ctlType, ODT_LISTBOX);
        EXPECT_EQ(d.ctlId, static_cast<UINT>(kListId));
        EXPECT_EQ(d.item, i);
        EXPECT_EQ(d.action, ODA_DRAWENTIRE);
        EXPECT_EQ(d.state, i == 1 ? ODS_SELECTED : 0u);
        EXPECT_EQ(d.window, list.GetSafeHwnd());
        EXPECT_EQ(d.rect, Rect(0, 20 * i, list.GetClientRect().Width(), 20));
    }
    EXPECT_EQ(host.draws[1].data, 77u);

    // With the focus, the caret item is drawn whole, then once more for the focus alone.
    list.SetFocus();
    host.ClearLogs();
    UpdateWindow(host);
    ASSERT_EQ(host.draws.size(), 4u);
    EXPECT_EQ(host.draws[1].state, ODS_SELECTED);
    EXPECT_EQ(host.draws[3].action, ODA_FOCUS);
    EXPECT_EQ(host.draws[3].item, 1);
    EXPECT_EQ(host.draws[3].state, ODS_SELECTED | ODS_FOCUS);
}

TEST_F(ListBoxTest, OwnerDrawVariableMeasuresEveryItemWithItsText)
{
    // As the popup menu does: an empty text is a three-pixel separator.
    // The item is in the list while it is measured; itemData points at its text.
    int textMismatches = 0;
    host.measure = [&](const MEASUREITEMSTRUCT& m) {
        const CString text = list.GetText(static_cast<int>(m.itemID));
        if (text != CString(reinterpret_cast<const char16_t*>(m.itemData)))
            ++textMismatches;
        return text.IsEmpty() ? 3u : 24u;
    };
    Open(LBS_NOTIFY | LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS | WS_VSCROLL | LBS_NOINTEGRALHEIGHT, 0, 90);
    for (const char16_t* text : {u"Open", u"", u"Save", u"Close", u"Quit"})
        list.AddString(text);
    ASSERT_EQ(host.measures.size(), 5u);
    for (UINT i = 0; i < 5; ++i)
        EXPECT_EQ(host.measures[i].itemID, i);
    EXPECT_EQ(textMismatches, 0);
    EXPECT_EQ(list.GetItemHeight(1), 3);
    EXPECT_EQ(ItemRect(2).top, 27);
    EXPECT_EQ(ItemRect(4).top, 75);
    // 99 pixels of items do not fit in 90: the bar shows.
    EXPECT_TRUE(list.GetStyle() & WS_VSCROLL);
    TapItem(2);
    EXPECT_EQ(list.GetCurSel(), 2);
    list.SetTopIndex(4);
    EXPECT_EQ(list.GetTopIndex(), 1);  // the last page starts where all the rest fits
}

TEST_F(ListBoxTest, ParentColoursPaintTheListAndItsEmptyArea)
{
    HBRUSH yellow = CreateSolidBrush(RGB(255, 255, 160));
    host.colours = [&](UINT message, HDC dc, HWND) -> HBRUSH {
        if (message != WM_CTLCOLORLISTBOX)
            return nullptr;
        SetTextColor(dc, RGB(0, 0, 200));
        return yellow;
    };
    Open(WS_BORDER | LBS_NOINTEGRALHEIGHT, 2);
    list.SetCurSel(0);
    UpdateWindow(host);
    const RECT window = list.GetWindowRect();
    EXPECT_EQ(GetScreenPixel(window.left + 20, window.bottom - 5), RGB(255, 255, 160));
    const RECT selected = ItemRect(0);
    POINT inside{selected.right - 4, selected.top + 2};
    ClientToScreen(list, &inside);
    EXPECT_EQ(GetScreenPixel(inside.x, inside.y), GetSysColor(COLOR_HIGHLIGHT));
    DestroyWindow(host);
    DeleteObject(yellow);
}

// A notification handler that destroys the list must not bring the list down with it.
TEST_F(ListBoxTest, SelectionHandlerMayDestroyTheList)
{
    Open(LBS_NOTIFY | WS_BORDER | LBS_NOINTEGRALHEIGHT, 3);
    host.onNote = [this](const Notification& note) {
        if (note.code == LBN_SELCHANGE)
            list.DestroyWindow();
    };
    TapItem(2);
    stylus.Key(VK_DOWN);
    EXPECT_FALSE(IsWindow(list.GetSafeHwnd()));
    EXPECT_EQ(Codes(host.notes).back(), LBN_SELCHANGE);
}

TEST_F(ListBoxTest, ListMadeByClassNameCanBeSubclassed)
{
    Open(WS_BORDER, 0);
    HWND made = CreateWindowEx(0, u"LISTBOX", u"", WS_CHILD | WS_VISIBLE | LBS_NOTIFY, 10, 150, 100, 60, host, 40);
    ASSERT_TRUE(made);
    std::vector<UINT> seen;
    AddSubclass(made, [&](HWND, UINT message, WPARAM wParam, LPARAM lParam, const NextProcedure& next) {
        if (message >= LB_ADDSTRING && message <= LB_ITEMFROMPOINT)
            seen.push_back(message);
        return next(message, wParam, lParam);
    });
    SendMessage(made, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"one"));
    EXPECT_EQ(SendMessage(made, LB_GETCOUNT), 1);
    EXPECT_EQ(seen, (std::vector<UINT>{LB_ADDSTRING, LB_GETCOUNT}));
}

}  // namespace

namespace {

// The project-styled popup menu's way: a bordered popup holding an owner-drawn list of
// variable heights, which grows the popup and the list to the widest text while it draws
// the entries, and closes on the entry the stylus is lifted over.
class MenuPopup : public ui_test::ProbeWindow {
public:
    ui::ListBoxControl list;
    int widest = 80;
    int chosen = -1;
};

TEST(ListBoxPopup, OwnerMayResizeThePopupWhileDrawingEntries)
{
    using namespace ui;
    MenuPopup popup;
    popup.handler = [&](UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
        if (message == WM_MEASUREITEM) {
            auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
            m->itemHeight = popup.list.GetText(static_cast<int>(m->itemID)).IsEmpty() ? 3 : 20;
            *result = TRUE;
            return true;
        }
        if (message == WM_DRAWITEM) {
            auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
            const CString text = popup.list.GetText(static_cast<int>(d->itemID));
            SIZE extent{};
            GetTextExtentPoint32(d->hDC, text, text.GetLength(), &extent);
            if (extent.cx + 32 > popup.widest) {
                popup.widest = extent.cx + 32;
                const RECT window = popup.GetWindowRect();
                SetWindowPos(popup, HWND(), 0, 0, popup.widest + 2, window.Height(), SWP_NOMOVE | SWP_NOZORDER);
                popup.list.MoveWindow(0, 0, popup.widest, window.Height() - 2, FALSE);
                popup.list.Invalidate(FALSE);
            }
            RECT box = d->rcItem;
            FillRect(d->hDC, &box, GetSysColorBrush((d->itemState & ODS_SELECTED) ? COLOR_HIGHLIGHT : COLOR_MENU));
            DrawText(d->hDC, text, -1, &box, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            *result = TRUE;
            return true;
        }
        if (message == WM_COMMAND && HIWORD(wParam) == LBN_SELCHANGE) {
            popup.chosen = popup.list.GetCurSel();
            *result = 0;
            return true;
        }
        return false;
    };
    ASSERT_TRUE(popup.CreateEx(WS_EX_TOPMOST, u"STATIC", u"", WS_POPUP | WS_BORDER | WS_VISIBLE, Rect(20, 40, 100, 100),
                               HWND(), 0));
    ASSERT_TRUE(popup.list.Create(WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY | LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS |
                                      LBS_NOINTEGRALHEIGHT,
                                  Rect(0, 0, 10, 10), popup, 1));
    for (const char16_t* text : {u"Copy", u"", u"Paste the text from the clipboard"})
        popup.list.AddString(text);
    SetWindowPos(popup, HWND(), 0, 0, 102, 45, SWP_NOMOVE | SWP_NOZORDER);
    popup.list.MoveWindow(0, 0, 100, 43, FALSE);
    popup.list.SetFocus();
    UpdateWindow(popup);
    PumpMessages();
    EXPECT_GT(popup.widest, 80);
    EXPECT_EQ(popup.GetWindowRect().Width(), popup.widest + 2);
    EXPECT_EQ(popup.list.GetWindowRect().Width(), popup.widest);

    Stylus stylus;
    RECT last{};
    popup.list.GetItemRect(2, &last);
    stylus.TapCentre(popup.list, last);
    EXPECT_EQ(popup.chosen, 2);
    EXPECT_EQ(popup.list.GetItemHeight(1), 3);
}

}  // namespace
