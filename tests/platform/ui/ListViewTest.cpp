// The list view in report mode and its header, driven by taps and keys: the order of the
// notifications and the states after each step, hit tests of items and sub-items, the
// column order, scrolling into view, custom draw and owner draw, owner data, label
// editing, and pictures of a dialog with a list at both screen sizes.
#include "UiTestSupport.h"

#include "platform/Clock.h"
#include "platform/ui/Display.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Input.h"
#include "platform/ui/ListView.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"
#include "support/BuildPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

namespace {

using namespace ui_test;

constexpr int kListId = 17;
constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr COLORREF kYellow = RGB(255, 255, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);

// What a notification said, copied while its record was alive.
struct Notice {
    UINT code = 0;
    int item = -1;
    int subItem = 0;
    UINT newState = 0;
    UINT oldState = 0;
    HWND from;
    DWORD stage = 0;
    CString text;
    bool hasText = false;
    // Compares all the fields. Events() rebuilds its notices with Note(), so from and stage stay
    // at their defaults there and do not take part in comparisons with an expected list.
    friend bool operator==(const Notice&, const Notice&) = default;
};

// Builds an expected value. The defaults match what Read() leaves for a code whose record it
// doesn't decode, so Note(NM_SETFOCUS) means item -1 and sub-item 0.
Notice Note(UINT code, int item = -1, int subItem = 0, UINT newState = 0, UINT oldState = 0)
{
    Notice notice;
    notice.code = code;
    notice.item = item;
    notice.subItem = subItem;
    notice.newState = newState;
    notice.oldState = oldState;
    return notice;
}

// Googletest prints a failed comparison through this operator. The code is cast to int because the
// standard notification codes lie just below zero and are stored unsigned: NM_CLICK prints as -2
// instead of 4294967294.
std::ostream& operator<<(std::ostream& out, const Notice& n)
{
    return out << "{code " << static_cast<int>(n.code) << ", item " << n.item << ", sub " << n.subItem << ", new "
               << n.newState << ", old " << n.oldState << "}";
}

// The list's parent: keeps every notification and lets a test answer them.
class Owner : public Window {
public:
    // Grows until a test clears it, so Count() and Events() cover everything since the last clear,
    // not since the last input.
    std::vector<Notice> notices;
    // Its return value goes back to the sender as the result of WM_NOTIFY. Unset means 0, which
    // lets a change, drag or edit go ahead.
    std::function<LRESULT(NMHDR*)> answer;
    // Sees each message before anything else here does. Returning true ends the handling with the
    // LRESULT it stored; a WM_NOTIFY taken that way is not recorded and never reaches answer.
    std::function<bool(UINT, WPARAM, LPARAM, LRESULT*)> handler;

    // The order matters: the test's handler first, then recording and answering notifications,
    // then the plain background, and the base class for the rest.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        LRESULT result = 0;
        if (handler && handler(message, wParam, lParam, &result))
            return result;
        if (message == WM_NOTIFY) {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            // Recorded before the answer runs. An answer may write into the record or even destroy
            // the list, so the header is read while it is surely still whole.
            notices.push_back(Read(header));
            return answer ? answer(header) : 0;
        }
        if (message == WM_PAINT) {
            // The BeginPaint and EndPaint pair validates the update region; without it WM_PAINT
            // would be asked for again and again. The fill gives the area around the list a known
            // colour.
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(m_hWnd, &ps);
            const RECT client = GetClientRect();
            FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
            EndPaint(m_hWnd, &ps);
            return 0;
        }
        return Window::WindowProc(message, wParam, lParam);
    }

    // The notifications a person would care about: no painting, no text requests.
    std::vector<Notice> Events() const
    {
        // Each notice is rebuilt through Note() with only code, item, sub-item and states, so a
        // test can write the expected sequence without naming the sending window or a draw stage.
        std::vector<Notice> out;
        for (const Notice& n : notices)
            if (n.code != NM_CUSTOMDRAW && n.code != LVN_GETDISPINFO)
                out.push_back(Note(n.code, n.item, n.subItem, n.newState, n.oldState));
        return out;
    }
    // Counts over the raw notices, painting included, and doesn't look at the sender: a code that
    // both the list and its header send is counted for both.
    int Count(UINT code) const
    {
        int count = 0;
        for (const Notice& n : notices)
            count += n.code == code ? 1 : 0;
        return count;
    }

private:
    // The code decides which larger record the NMHDR begins, so the cast may only happen inside
    // the matching case. A code that isn't listed, such as NM_SETFOCUS or the HDN_ ones, keeps
    // just code and sender, since nothing more is known about its record.
    static Notice Read(NMHDR* header)
    {
        Notice n;
        n.code = header->code;
        n.from = header->hwndFrom;
        switch (header->code) {
        case LVN_ITEMCHANGING:
        case LVN_ITEMCHANGED:
        case LVN_COLUMNCLICK:
        case LVN_DELETEITEM:
        case LVN_INSERTITEM: {
            auto* r = reinterpret_cast<NMLISTVIEW*>(header);
            n.item = r->iItem;
            n.subItem = r->iSubItem;
            n.newState = r->uNewState;
            n.oldState = r->uOldState;
            break;
        }
        case NM_CLICK:
        case NM_DBLCLK:
        case NM_RCLICK: {
            auto* r = reinterpret_cast<NMITEMACTIVATE*>(header);
            n.item = r->iItem;
            n.subItem = r->iSubItem;
            break;
        }
        case LVN_KEYDOWN:
            // The virtual key travels in the item field, so that a key press can be expected as
            // Note(LVN_KEYDOWN, key).
            n.item = reinterpret_cast<NMLVKEYDOWN*>(header)->wVKey;
            break;
        case LVN_BEGINLABELEDIT:
        case LVN_ENDLABELEDIT:
        case LVN_GETDISPINFO: {
            auto* r = reinterpret_cast<NMLVDISPINFO*>(header);
            n.item = r->item.iItem;
            n.subItem = r->item.iSubItem;
            n.hasText = r->item.pszText != nullptr;
            break;
        }
        case NM_CUSTOMDRAW: {
            auto* r = reinterpret_cast<NMCUSTOMDRAW*>(header);
            n.stage = r->dwDrawStage;
            n.item = static_cast<int>(r->dwItemSpec);
            break;
        }
        default:
            break;
        }
        return n;
    }
};

// Each test calls Make() to build an owner window with a list inside, then drives the list with
// injected input or direct messages. Input is only queued, so PumpMessages() has to run before
// states, notices or pixels are read. What the list reports lands in owner.notices, and the test
// steers the list through owner.answer and owner.handler. Time comes from the virtual clock, which
// tests advance between taps to keep them from pairing into a double tap.
class ListViewTest : public ::testing::Test {
protected:
    // A test's handler may hold the test's locals: it is dropped before the windows are
    // destroyed, whose last messages would reach it after they are gone.
    void TearDown() override { owner.handler = nullptr; }

    // The owner is 240 x 320 and the list covers its upper 200 pixels, so points with y from 200
    // to 319 hit the owner itself. The columns take 100 + 60 + 60 = 220 pixels and leave 20 free
    // on the right; many expected positions in the tests rest on these numbers. A handler that
    // must answer messages sent while the list is being created has to be set before this call.
    void Make(DWORD style, int items, DWORD extended = LVS_EX_FULLROWSELECT)
    {
        ASSERT_TRUE(owner.Create(u"Owner", u"", WS_POPUP | WS_VISIBLE, Rect(0, 0, 240, 320), HWND(), 0));
        font = CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, u"Tahoma");
        ASSERT_TRUE(list.Create(style | WS_VISIBLE | WS_TABSTOP, Rect(0, 0, 240, 200), owner, kListId));
        list.SetFont(font, FALSE);
        // A mask of 0 in wParam means that the given bits replace the whole set of extended
        // styles; a nonzero mask, as used in the hit test below, limits the change to the bits it
        // names.
        list.SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(extended));
        const char16_t* titles[] = {u"Name", u"Qty", u"Price"};
        const int widths[] = {100, 60, 60};
        for (int c = 0; c < 3; ++c) {
            LVCOLUMN column;
            column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
            column.pszText = const_cast<char16_t*>(titles[c]);
            column.cx = widths[c];
            column.fmt = c == 0 ? LVCFMT_LEFT : LVCFMT_RIGHT;
            // The message returns the index the column got. The check also stops the set-up early,
            // though a failed ASSERT leaves only this helper and not the test that called it.
            ASSERT_EQ(list.SendMessage(LVM_INSERTCOLUMN, c, reinterpret_cast<LPARAM>(&column)), c);
        }
        // With owner data the list stores no texts, just a count, and asks the owner for each text
        // it needs. Adding items one by one is for the other lists.
        if (style & LVS_OWNERDATA)
            list.SendMessage(LVM_SETITEMCOUNT, items, 0);
        else
            for (int i = 0; i < items; ++i)
                AddItem(i);
        PumpMessages();
        // Creating and filling the list sends notifications of its own. They are delivered and
        // then dropped, so each test starts from an empty record.
        owner.notices.clear();
    }
    // Expects i to be the current number of items, because the index returned must equal i. The
    // sub-item texts are i * 10 + sub, so item 1 shows "Item 1", "11" and "12"; tests that read a
    // text back count on this.
    void AddItem(int i)
    {
        CString name = CString::Formatted(u"Item %d", i);
        LVITEM item;
        item.mask = LVIF_TEXT;
        item.iItem = i;
        item.pszText = const_cast<char16_t*>(name.GetString());
        ASSERT_EQ(list.SendMessage(LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item)), i);
        for (int sub = 1; sub < 3; ++sub) {
            CString text = CString::Formatted(u"%d", i * 10 + sub);
            // The same record is used again with another sub-item and text. Each CString is a
            // named local because the record holds only a pointer, which must stay valid during
            // the message.
            item.iSubItem = sub;
            item.pszText = const_cast<char16_t*>(text.GetString());
            list.SendMessage(LVM_SETITEMTEXT, i, reinterpret_cast<LPARAM>(&item));
        }
    }
    ~ListViewTest() override
    {
        // The windows go before the font the list draws with. Some tests have already destroyed
        // the owner themselves, so this call may find no window left.
        owner.DestroyWindow();
        if (font)
            DeleteObject(font);
    }
    RECT ItemRect(int item, int part = LVIR_BOUNDS)
    {
        // The message takes the wanted part in the left field and overwrites the whole rectangle
        // with the answer, in client coordinates of the list.
        RECT rect{part, 0, 0, 0};
        list.SendMessage(LVM_GETITEMRECT, item, reinterpret_cast<LPARAM>(&rect));
        return rect;
    }
    RECT SubItemRect(int item, int subItem)
    {
        // On the way in, left holds the wanted part and top the sub-item number; on the way out
        // the rectangle holds the cell.
        RECT rect{LVIR_BOUNDS, subItem, 0, 0};
        list.SendMessage(LVM_GETSUBITEMRECT, item, reinterpret_cast<LPARAM>(&rect));
        return rect;
    }
    // A point of the list's client area on the screen.
    POINT Screen(int x, int y)
    {
        POINT p{x, y};
        ClientToScreen(list, &p);
        return p;
    }
    void TapCell(int item, int subItem)
    {
        const RECT cell = SubItemRect(item, subItem);
        const RECT row = ItemRect(item);
        // Column 0 is tapped 20 pixels from the row's left edge, the others at the middle of their
        // cell: sub-item 1 in the default layout spans 100 to 160 and is tapped at x = 130. The
        // height comes from the row in both cases.
        TapAt(Screen(subItem == 0 ? row.left + 20 : (cell.left + cell.right) / 2, (row.top + row.bottom) / 2));
        PumpMessages();
    }
    // The colour of a pixel of the list's client area on the composed screen.
    COLORREF Pixel(int x, int y)
    {
        // Reads the screen as last painted. After a change the test has to pump messages first, or
        // it sees the old picture.
        const POINT p = Screen(x, y);
        return GetScreenPixel(p.x, p.y);
    }
    // Asks for the two bits only, so the result can be compared with kBoth or 0 exactly, whatever
    // other state the item has.
    UINT State(int item) { return static_cast<UINT>(list.SendMessage(LVM_GETITEMSTATE, item, LVIS_SELECTED | LVIS_FOCUSED)); }
    int Top() { return static_cast<int>(list.SendMessage(LVM_GETTOPINDEX)); }
    // The tests treat this as the count of whole rows: a row that is cut off at the bottom edge
    // comes on top of it, as the limits in the owner data test show.
    int PerPage() { return static_cast<int>(list.SendMessage(LVM_GETCOUNTPERPAGE)); }

    // Must be declared before scopedClock, which is built from it, and before the windows: members
    // are destroyed in reverse order, so the clock outlasts all that may still ask for the time.
    platform::VirtualClock clock;
    platform::ScopedClock scopedClock{clock};
    Owner owner;
    ListViewControl list;
    HFONT font = nullptr;
};

constexpr UINT kBoth = LVIS_SELECTED | LVIS_FOCUSED;

TEST_F(ListViewTest, TapsSelectAndNotifyInOrder)
{
    Make(LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 20);

    TapCell(2, 1);
    // The focus comes first, then the question and the report of the state change, and the click
    // last. Selection and focus arrive as one change with both bits, and only the click names the
    // sub-item.
    EXPECT_EQ(owner.Events(), (std::vector<Notice>{Note(NM_SETFOCUS), Note(LVN_ITEMCHANGING, 2, 0, kBoth, 0),
                                                   Note(LVN_ITEMCHANGED, 2, 0, kBoth, 0), Note(NM_CLICK, 2, 1)}));
    EXPECT_EQ(State(2), kBoth);
    EXPECT_EQ(list.SendMessage(LVM_GETSELECTIONMARK), 2);
    EXPECT_EQ(GetFocus(), list.GetSafeHwnd());

    // Another row, later: the old row lets go of both states in one change.
    clock.Advance(1000);
    owner.notices.clear();
    TapCell(5, 2);
    EXPECT_EQ(owner.Events(), (std::vector<Notice>{Note(LVN_ITEMCHANGING, 2, 0, 0, kBoth),
                                                   Note(LVN_ITEMCHANGED, 2, 0, 0, kBoth),
                                                   Note(LVN_ITEMCHANGING, 5, 0, kBoth, 0),
                                                   Note(LVN_ITEMCHANGED, 5, 0, kBoth, 0), Note(NM_CLICK, 5, 2)}));
    EXPECT_EQ(State(2), 0u);
    // A start of -1 begins the search at the first item, so this finds the selected item wherever
    // it is.
    EXPECT_EQ(list.SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 5);
    EXPECT_EQ(list.SendMessage(LVM_GETSELECTEDCOUNT), 1);

    // A second tap at once on the same row is a double tap: NM_DBLCLK and no NM_CLICK.
    owner.notices.clear();
    TapCell(5, 2);
    EXPECT_EQ(owner.Events(), (std::vector<Notice>{Note(NM_DBLCLK, 5, 2)}));

    // The right button selects and reports NM_RCLICK.
    clock.Advance(1000);
    owner.notices.clear();
    const RECT row = ItemRect(7);
    // An offset of 150 lies in column 1, which spans 100 to 160; this is why the click below is
    // expected with sub-item 1.
    InjectMouse(WM_RBUTTONDOWN, Screen(row.left + 150, row.top + 2));
    InjectMouse(WM_RBUTTONUP, Screen(row.left + 150, row.top + 2));
    PumpMessages();
    // Guards the back() below, which must not be called on an empty vector.
    ASSERT_FALSE(owner.Events().empty());
    EXPECT_EQ(owner.Events().back(), Note(NM_RCLICK, 7, 1));
    EXPECT_EQ(State(7), kBoth);

    // A tap under the last row clears the selection and reports item -1.
    clock.Advance(1000);
    // Deleting from the end keeps the lower indices valid. Items 19 down to 4 go, 16 of the 20,
    // and rows 0 to 3 remain, so that a tap at y = 190 falls under the last row but still inside
    // the list.
    list.SendMessage(LVM_DELETEITEM, 19);
    for (int i = 18; i >= 4; --i)
        list.SendMessage(LVM_DELETEITEM, i);
    PumpMessages();
    owner.notices.clear();
    TapAt(Screen(50, 190));
    PumpMessages();
    EXPECT_EQ(list.SendMessage(LVM_GETSELECTEDCOUNT), 0);
    EXPECT_EQ(owner.Events().back(), Note(NM_CLICK, -1, 0));
}

// A press held on a row is its right click (NM_RCLICK) and no tap; the right button
// asks the owner for no context menu besides, while one from a child (the header)
// travels up to it.
TEST_F(ListViewTest, AHeldPressIsARightClickAndNoTap)
{
    Make(LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 10);
    int contextMenus = 0;
    int releases = 0;
    HWND askedFor;
    // Only counts and returns false, so each message goes on to the normal handling and the
    // notifications are still recorded.
    owner.handler = [&](UINT message, WPARAM wParam, LPARAM, LRESULT*) {
        if (message == WM_CONTEXTMENU) {
            ++contextMenus;
            // WM_CONTEXTMENU carries in wParam the window that was clicked, which tells a request
            // from the header apart from one by the list.
            askedFor = HWND::FromParam(static_cast<uintptr_t>(wParam));
        }
        releases += message == WM_LBUTTONUP ? 1 : 0;
        return false;
    };
    // A window that does not take tap-and-hold keeps its held press.
    const POINT below{20, 250};
    InjectMouse(WM_LBUTTONDOWN, below, MK_LBUTTON);
    // The point lies below the list, on the owner. The hold isn't taken there, so the press stays
    // an ordinary one and its release still arrives, as the count of 1 below shows.
    EXPECT_FALSE(InjectTapAndHold(below));
    InjectMouse(WM_LBUTTONUP, below, 0);
    PumpMessages();
    EXPECT_EQ(releases, 1);
    clock.Advance(1000);

    const RECT row = ItemRect(4);
    const POINT point = Screen(row.left + 20, (row.top + row.bottom) / 2);
    InjectMouse(WM_LBUTTONDOWN, point, MK_LBUTTON);
    // The list has to handle the press and take the capture before the hold is injected; otherwise
    // there would be no held press for it to turn into a right click.
    PumpMessages();
    ASSERT_EQ(GetCapture(), list.GetSafeHwnd()) << "the press holds the pointer";
    EXPECT_TRUE(InjectTapAndHold(point));
    EXPECT_FALSE(InjectTapAndHold(point)) << "one hold per press";
    // The finger still comes up after the hold. This release must not be read as the end of a tap,
    // which the NM_CLICK count of 0 checks.
    InjectMouse(WM_LBUTTONUP, point, 0);
    PumpMessages();
    EXPECT_EQ(owner.Count(NM_RCLICK), 1);
    EXPECT_EQ(owner.Count(NM_CLICK), 0) << "the held press is no tap";
    EXPECT_EQ(owner.Events().back(), Note(NM_RCLICK, 4, 0));
    EXPECT_EQ(State(4), kBoth);
    EXPECT_EQ(GetCapture(), HWND()) << "the hold let the pointer go";
    // The high bit of the result means that the key is down and makes the value negative, so zero
    // or more means the left button counts as released.
    EXPECT_GE(GetAsyncKeyState(static_cast<int>(VK_LBUTTON)), 0);

    // Later presses are as before: a tap, and a hold the host never reports.
    clock.Advance(1000);
    owner.notices.clear();
    TapCell(6, 0);
    EXPECT_EQ(owner.Count(NM_CLICK), 1);
    EXPECT_FALSE(InjectTapAndHold(point)) << "no press is down";

    // The right button: NM_RCLICK alone.
    clock.Advance(1000);
    owner.notices.clear();
    InjectMouse(WM_RBUTTONDOWN, point, MK_RBUTTON);
    InjectMouse(WM_RBUTTONUP, point, 0);
    PumpMessages();
    EXPECT_EQ(owner.Count(NM_RCLICK), 1);
    EXPECT_EQ(contextMenus, 0);
    const HWND header = HWND::FromParam(static_cast<uintptr_t>(list.SendMessage(LVM_GETHEADER)));
    RECT headerRect;
    GetWindowRect(header, &headerRect);
    // The same right click on the header does ask for a menu: the count goes from 0 to 1 and the
    // request names the header, not the list.
    InjectMouse(WM_RBUTTONDOWN, POINT{headerRect.left + 10, headerRect.top + 2}, MK_RBUTTON);
    InjectMouse(WM_RBUTTONUP, POINT{headerRect.left + 10, headerRect.top + 2}, 0);
    PumpMessages();
    EXPECT_EQ(contextMenus, 1);
    EXPECT_EQ(askedFor, header);
}

TEST_F(ListViewTest, ARefusedChangeLeavesTheSelection)
{
    Make(LVS_REPORT | LVS_SINGLESEL, 5);
    TapCell(1, 0);
    clock.Advance(1000);
    // A nonzero answer to LVN_ITEMCHANGING forbids the change. The item is read only after the
    // code matched, since other notifications have other records behind the header.
    owner.answer = [](NMHDR* h) {
        auto* r = reinterpret_cast<NMLISTVIEW*>(h);
        return h->code == LVN_ITEMCHANGING && r->iItem == 3 ? 1 : 0;
    };
    TapCell(3, 0);
    // The old row is let go before the new one is asked for, so refusing item 3 leaves it
    // unselected while item 1 has already lost its states.
    EXPECT_EQ(State(3), 0u);
    EXPECT_EQ(owner.Count(LVN_ITEMCHANGED), 2);  // item 1 selected, then item 1 let go
}

TEST_F(ListViewTest, KeysMoveTheFocusAndScroll)
{
    Make(LVS_REPORT | LVS_SINGLESEL, 100);
    // Injected keys go to the window with the focus, so the list needs it before the first step.
    list.SetFocus();
    const int page = PerPage();
    // The table needs room between the second row and the bottom of the page; with a very small
    // page some of its steps would coincide.
    ASSERT_GT(page, 3);
    struct Step {
        UINT key;
        int focus;
        int top;
    };
    // The steps build on each other. With a page of 10 rows the first VK_NEXT goes from row 1 to
    // row 9 without scrolling, the second to row 18 with row 9 on top, and VK_PRIOR back to row 9.
    // VK_END then shows rows 90 to 99, and VK_UP at row 0 stays there.
    const Step steps[] = {
        {VK_DOWN, 0, 0},                       // nothing focused: the first item
        {VK_DOWN, 1, 0},
        {VK_NEXT, page - 1, 0},                // to the bottom of the page first
        {VK_NEXT, 2 * page - 2, page - 1},     // then a page on
        {VK_PRIOR, page - 1, page - 1},        // to the top of the page first
        {VK_END, 99, 100 - page},
        {VK_UP, 98, 100 - page},
        {VK_HOME, 0, 0},
        {VK_UP, 0, 0},
    };
    for (const Step& step : steps) {
        owner.notices.clear();
        PressKey(step.key);
        PumpMessages();
        EXPECT_EQ(list.SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), step.focus) << step.key;
        EXPECT_EQ(State(step.focus), kBoth) << step.key;
        EXPECT_EQ(Top(), step.top) << step.key;
        // The scroll bar counts in rows, so its position equals the index of the top row.
        EXPECT_EQ(GetScrollPos(list, SB_VERT), step.top) << step.key;
        ASSERT_FALSE(owner.Events().empty());
        // The owner hears of the key before any change that the key causes.
        EXPECT_EQ(owner.Events().front(), Note(LVN_KEYDOWN, static_cast<int>(step.key))) << step.key;
    }
}

TEST_F(ListViewTest, TypedCharactersAndFindItemSearchTheFirstColumn)
{
    Make(LVS_REPORT | LVS_SINGLESEL, 20);
    list.SetFocus();
    // The characters add up to one search text, since no time passes between them: "item 1" alone
    // would fit item 1, and the final 2 moves the selection to item 12. Case doesn't matter here
    // either.
    TypeText(u"item 12");
    PumpMessages();
    EXPECT_EQ(list.SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 12);
    // After a pause a new search begins after the focused item.
    clock.Advance(2000);
    // The pause ends the old search text. The new "i" fits every item, so landing on 13 shows that
    // the search began after item 12 and not at the top.
    TypeText(u"i");
    PumpMessages();
    EXPECT_EQ(list.SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 13);
    struct Case {
        int start;
        UINT flags;
        const char16_t* text;
        int found;
    };
    // Without LVFI_PARTIAL the text must match in full. Starting at 1, the prefix "Item 1" is next
    // found at item 10, because the start item itself is skipped. From 15, "Item 3" lies behind
    // the start and is found only with LVFI_WRAP.
    const Case cases[] = {
        {-1, LVFI_STRING, u"Item 7", 7},
        {-1, LVFI_STRING, u"item 7", 7},          // case does not matter
        {-1, LVFI_STRING, u"Item", -1},           // a whole text must match
        {-1, LVFI_PARTIAL | LVFI_STRING, u"Item 1", 1},
        {1, LVFI_PARTIAL | LVFI_STRING, u"Item 1", 10},  // the start item is left out
        {15, LVFI_STRING, u"Item 3", -1},
        {15, LVFI_STRING | LVFI_WRAP, u"Item 3", 3},
    };
    for (const Case& c : cases) {
        LVFINDINFO info;
        info.flags = c.flags;
        info.psz = c.text;
        EXPECT_EQ(list.SendMessage(LVM_FINDITEM, static_cast<WPARAM>(c.start), reinterpret_cast<LPARAM>(&info)), c.found)
            << CString(c.text).ToUtf8() << " from " << c.start;
    }
}

TEST_F(ListViewTest, AnOwnerThatDestroysTheListInANotificationIsSurvived)
{
    Make(LVS_REPORT | LVS_SINGLESEL, 5);
    // One round for each notification that a first tap causes. In each round the list's window
    // disappears while the list is still inside its own send, so the control must not go on
    // working with the window once the call returns.
    for (UINT code : {LVN_ITEMCHANGING, LVN_ITEMCHANGED, NM_CLICK, NM_SETFOCUS}) {
        owner.answer = [&, code](NMHDR* h) -> LRESULT {
            if (h->code == code)
                list.DestroyWindow();
            return 0;
        };
        TapCell(1, 0);
        EXPECT_FALSE(IsWindow(list.GetSafeHwnd())) << static_cast<int>(code);
        // Dropped before the list is made again; otherwise the same code sent by the new list
        // would destroy it during the set-up.
        owner.answer = nullptr;
        // Keeps the next round's tap from joining this one as a double tap, which would give
        // NM_DBLCLK where the NM_CLICK round waits for NM_CLICK.
        clock.Advance(1000);
        // A new window is needed for each round, and it starts without the focus, so the next tap
        // gives it the focus again and NM_SETFOCUS is sent.
        ASSERT_TRUE(list.Create(LVS_REPORT | LVS_SINGLESEL | WS_VISIBLE, Rect(0, 0, 240, 200), owner, kListId));
        LVCOLUMN column;
        column.mask = LVCF_WIDTH;
        column.cx = 200;
        list.SendMessage(LVM_INSERTCOLUMN, 0, reinterpret_cast<LPARAM>(&column));
        for (int i = 0; i < 5; ++i)
            AddItem(i);
        PumpMessages();
    }
}

TEST_F(ListViewTest, HitTestsFindItemsAndSubItems)
{
    // Extended styles of 0 leave full-row selection off, so that only the first column counts as
    // the item in LVM_HITTEST.
    Make(LVS_REPORT | LVS_SINGLESEL, 5, 0);
    const RECT row1 = ItemRect(1);
    const int y = row1.top + 3;
    struct Case {
        int x;
        int y;
        int item;          // LVM_HITTEST
        UINT flags;
        int subItem;       // LVM_SUBITEMHITTEST
        int subItemItem;
    };
    // The columns end at x = 100, 160 and 220, so 130 lies in column 1 and 230 beyond the last
    // one. The list is 200 high: y = 195 is still inside it under the last item, while 250 is
    // below it and gives LVHT_BELOW.
    const Case cases[] = {
        {20, y, 1, LVHT_ONITEMLABEL, 0, 1},
        {130, y, -1, LVHT_NOWHERE, 1, 1},        // a sub-item without full-row selection
        {230, y, -1, LVHT_NOWHERE, 0, -1},       // beyond the last column
        {20, 3, -1, LVHT_NOWHERE, 0, -1},        // the header's band
        {20, 195, -1, LVHT_NOWHERE, 0, -1},      // under the last item
        {20, 250, -1, LVHT_BELOW, 0, -1},
        {-5, y, -1, LVHT_TOLEFT, 0, -1},
    };
    for (const Case& c : cases) {
        LVHITTESTINFO info;
        info.pt = POINT{c.x, c.y};
        EXPECT_EQ(list.SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)), c.item) << c.x << "," << c.y;
        EXPECT_EQ(info.flags, c.flags) << c.x << "," << c.y;
        LVHITTESTINFO sub;
        sub.pt = POINT{c.x, c.y};
        EXPECT_EQ(list.SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&sub)), c.subItemItem);
        // Where no item is hit, the sub-item column of the table is only a filler and isn't
        // compared.
        if (c.subItemItem >= 0) {
            EXPECT_EQ(sub.iSubItem, c.subItem) << c.x;
        }
    }
    // With full-row selection the whole row answers.
    list.SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    LVHITTESTINFO info;
    info.pt = POINT{130, y};
    // The same point as in the second case above, which hit no item there; now the row answers
    // across all its columns.
    EXPECT_EQ(list.SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)), 1);
    EXPECT_EQ(info.flags, LVHT_ONITEMLABEL);
    // With an image list the image answers on its own.
    HIMAGELIST images = ImageList_Create(16, 16, ILC_MASK, 1, 1);
    HBITMAP picture = CreateCompatibleBitmap(nullptr, 16, 16);
    ImageList_Add(images, picture, nullptr);
    list.SendMessage(LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images));
    const RECT icon = ItemRect(1, LVIR_ICON);
    info.pt = POINT{icon.left + 3, ItemRect(1).top + 3};
    EXPECT_EQ(list.SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)), 1);
    EXPECT_EQ(info.flags, LVHT_ONITEMICON);
    // The label begins 2 pixels to the right of the image.
    EXPECT_EQ(ItemRect(1, LVIR_LABEL).left, icon.right + 2);
    // The list lets go of the images before they are destroyed, so it never holds a handle to a
    // deleted image list.
    list.SendMessage(LVM_SETIMAGELIST, LVSIL_SMALL, 0);
    ImageList_Destroy(images);
    DeleteObject(picture);
}

TEST_F(ListViewTest, ColumnOrderMovesCellsAndHitTests)
{
    Make(LVS_REPORT | LVS_SINGLESEL, 3);
    // Each place in the array names the column shown there: column 2 at 0 to 60, column 0 at 60 to
    // 160 and column 1 at 160 to 220. Sub-item numbers keep following the columns, not the places.
    const int order[] = {2, 0, 1};
    ASSERT_TRUE(list.SendMessage(LVM_SETCOLUMNORDERARRAY, 3, reinterpret_cast<LPARAM>(order)));
    int read[3] = {};
    ASSERT_TRUE(list.SendMessage(LVM_GETCOLUMNORDERARRAY, 3, reinterpret_cast<LPARAM>(read)));
    EXPECT_EQ(std::vector<int>(read, read + 3), std::vector<int>(order, order + 3));
    // Column 2 (60 wide) now comes first, then column 0 (100), then column 1.
    EXPECT_EQ(SubItemRect(1, 2).left, 0);
    EXPECT_EQ(SubItemRect(1, 1).left, 160);
    LVHITTESTINFO info;
    // x = 10 is in the first place on screen, which now belongs to column 2, so the hit test
    // answers 2.
    info.pt = POINT{10, ItemRect(1).top + 2};
    list.SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.iSubItem, 2);
    LVCOLUMN column;
    column.mask = LVCF_ORDER | LVCF_WIDTH;
    list.SendMessage(LVM_GETCOLUMN, 0, reinterpret_cast<LPARAM>(&column));
    // This is the reverse view of the array: column 0 stands in place 1.
    EXPECT_EQ(column.iOrder, 1);
    EXPECT_EQ(column.cx, 100);
    // An order that repeats a column is refused and changes nothing.
    const int bad[] = {0, 0, 1};
    EXPECT_FALSE(list.SendMessage(LVM_SETCOLUMNORDERARRAY, 3, reinterpret_cast<LPARAM>(bad)));
    list.SendMessage(LVM_GETCOLUMNORDERARRAY, 3, reinterpret_cast<LPARAM>(read));
    // The refused array began with 0, so a 2 here shows that nothing of it was taken over.
    EXPECT_EQ(read[0], 2);
    // Widths: set, read back, fit to the contents.
    list.SendMessage(LVM_SETCOLUMNWIDTH, 1, MAKELPARAM(75, 0));
    EXPECT_EQ(list.SendMessage(LVM_GETCOLUMNWIDTH, 1), 75);
    list.SendMessage(LVM_SETCOLUMNWIDTH, 0, MAKELPARAM(LVSCW_AUTOSIZE, 0));
    const int fitted = static_cast<int>(list.SendMessage(LVM_GETCOLUMNWIDTH, 0));
    // The bounds are loose on purpose of the check: the fitted width depends on the font, but must
    // hold a text such as "Item 0" and be less than the 100 pixels set before.
    EXPECT_GT(fitted, 20);
    EXPECT_LT(fitted, 100);
    // Deleting a column takes its sub-items along.
    ASSERT_TRUE(list.SendMessage(LVM_DELETECOLUMN, 1));
    char16_t buffer[32] = {};
    LVITEM item;
    item.iSubItem = 1;
    item.pszText = buffer;
    item.cchTextMax = 32;
    list.SendMessage(LVM_GETITEMTEXT, 1, reinterpret_cast<LPARAM>(&item));
    // Item 1 had "11" and "12" in sub-items 1 and 2. With column 1 gone, the text of the old
    // column 2 has moved up to sub-item 1.
    EXPECT_EQ(CString(buffer), CString(u"12"));
}

TEST_F(ListViewTest, EnsureVisibleScrollsTheRowIntoView)
{
    Make(LVS_REPORT | LVS_SINGLESEL, 1000);
    const int page = PerPage();
    ASSERT_TRUE(list.SendMessage(LVM_ENSUREVISIBLE, 500, FALSE));
    // The list scrolls only as far as it must, so row 500 becomes the last whole row: with a page
    // of 10 the top row is 491.
    EXPECT_EQ(Top(), 500 - page + 1);
    const RECT row = ItemRect(500);
    const RECT client = list.GetClientRect();
    EXPECT_LE(row.bottom, client.bottom);
    // Allows for a row cut off at the bottom below row 500, so the row may start up to two row
    // heights above the edge.
    EXPECT_GE(row.top, client.bottom - 2 * list.GetRowHeight());
    list.SendMessage(LVM_ENSUREVISIBLE, 10, FALSE);
    // Going up, the wanted row becomes the top one instead of the bottom one.
    EXPECT_EQ(Top(), 10);
    list.SendMessage(LVM_ENSUREVISIBLE, 12, FALSE);  // already in view: no move
    EXPECT_EQ(Top(), 10);
    // LVM_SCROLL moves whole rows, the scroll bar follows.
    list.SendMessage(LVM_SCROLL, 0, 3 * list.GetRowHeight());
    // The message takes pixels, and three row heights from row 10 give row 13.
    EXPECT_EQ(Top(), 13);
    EXPECT_EQ(GetScrollPos(list, SB_VERT), 13);
    // The scroll bar's arrows scroll by a row, the page request by a page.
    list.SendMessage(WM_VSCROLL, SB_LINEDOWN);
    EXPECT_EQ(Top(), 14);
    list.SendMessage(WM_VSCROLL, SB_PAGEDOWN);
    EXPECT_EQ(Top(), 14 + page);
    list.SendMessage(WM_VSCROLL, SB_BOTTOM);
    // The last page is full: the top row stops where the last item is the last whole row, at 990
    // for a page of 10.
    EXPECT_EQ(Top(), 1000 - page);
    // After the scroll the rows paint at their new places.
    PumpMessages();
    EXPECT_EQ(Top(), 1000 - page);
    EXPECT_TRUE(GetWindowLong(list, GWL_STYLE) & WS_VSCROLL);
    // Wider columns than the list give a horizontal bar; the header moves with it.
    list.SendMessage(LVM_SETCOLUMNWIDTH, 2, MAKELPARAM(200, 0));
    PumpMessages();
    // The columns now need 100 + 60 + 200 = 360 pixels in a list 240 wide.
    EXPECT_TRUE(GetWindowLong(list, GWL_STYLE) & WS_HSCROLL);
    list.SendMessage(WM_HSCROLL, SB_LINERIGHT);
    // One step to the right is 16 pixels, so column 1 moves from 100 to 84.
    EXPECT_EQ(SubItemRect(0, 1).left, 100 - 16);
    // The header's place is turned into client coordinates of the list. It has to start at -16 as
    // well, or the titles would no longer stand over their columns.
    RECT header = list.GetHeaderCtrl().GetWindowRect();
    MapWindowPoints(HWND(), list, &header);
    EXPECT_EQ(header.left, -16);
}

TEST_F(ListViewTest, CustomDrawStagesSkipDefaultAndColours)
{
    Make(LVS_REPORT | LVS_SINGLESEL, 4, LVS_EX_FULLROWSELECT);
    std::vector<std::pair<DWORD, int>> stages;
    owner.answer = [&](NMHDR* h) -> LRESULT {
        // The header sends NM_CUSTOMDRAW to the same owner; without the check of the sender its
        // stages would mix with those of the list.
        if (h->code != NM_CUSTOMDRAW || h->hwndFrom != list.GetSafeHwnd())
            return 0;
        auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(h);
        const int item = static_cast<int>(draw->nmcd.dwItemSpec);
        switch (draw->nmcd.dwDrawStage) {
        case CDDS_PREPAINT:
            stages.emplace_back(CDDS_PREPAINT, -1);
            // Each level must be asked for: this answer brings the item stages, and
            // CDRF_NOTIFYSUBITEMDRAW for item 0 below brings its cells. Without it only
            // CDDS_PREPAINT would be recorded.
            return CDRF_NOTIFYITEMDRAW;
        case CDDS_ITEMPREPAINT:
            stages.emplace_back(CDDS_ITEMPREPAINT, item);
            if (item == 2) {
                HBRUSH brush = CreateSolidBrush(kMagenta);
                FillRect(draw->nmcd.hdc, &draw->nmcd.rc, brush);
                DeleteObject(brush);
                // The owner has filled the row itself; the default drawing would otherwise paint
                // the texts and background over it.
                return CDRF_SKIPDEFAULT;
            }
            return item == 0 ? CDRF_NOTIFYSUBITEMDRAW : CDRF_DODEFAULT;
        case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
            stages.emplace_back(CDDS_ITEMPREPAINT | CDDS_SUBITEM, draw->iSubItem);
            if (draw->iSubItem == 1)
                draw->clrTextBk = kYellow;
            return CDRF_DODEFAULT;
        default:
            return 0;
        }
    };
    // The whole list is painted in one go, which the exact sequence below depends on: a second
    // paint would add its stages again.
    list.Invalidate(TRUE);
    PumpMessages();
    // Only item 0 asked for its cells, so it alone is followed by three sub-item stages, and item
    // 2 is listed because it was asked about before its drawing was skipped.
    const std::vector<std::pair<DWORD, int>> expected = {
        {CDDS_PREPAINT, -1},
        {CDDS_ITEMPREPAINT, 0},
        {CDDS_ITEMPREPAINT | CDDS_SUBITEM, 0},
        {CDDS_ITEMPREPAINT | CDDS_SUBITEM, 1},
        {CDDS_ITEMPREPAINT | CDDS_SUBITEM, 2},
        {CDDS_ITEMPREPAINT, 1},
        {CDDS_ITEMPREPAINT, 2},
        {CDDS_ITEMPREPAINT, 3},
    };
    EXPECT_EQ(stages, expected);
    const RECT skipped = ItemRect(2);
    EXPECT_EQ(Pixel(5, skipped.top + 2), kMagenta);
    EXPECT_EQ(Pixel(200, skipped.top + 2), kMagenta);  // nothing of the default drawing
    const RECT cell = SubItemRect(0, 1);
    EXPECT_EQ(Pixel(cell.left + 2, cell.top + 2), kYellow);
    // The yellow set for sub-item 1 doesn't carry over: the next cell has the window colour again.
    EXPECT_EQ(Pixel(SubItemRect(0, 2).left + 2, cell.top + 2), GetSysColor(COLOR_WINDOW));

    // A selected row under the owner's colours: the selection wins unless the owner
    // takes CDIS_SELECTED away.
    stages.clear();
    list.SetFocus();
    TapCell(1, 0);
    // x = 200 lies in the last column, so the highlight is shown to run along the whole row.
    EXPECT_EQ(Pixel(200, ItemRect(1).top + 2), GetSysColor(COLOR_HIGHLIGHT));
}

TEST_F(ListViewTest, OwnerDataAsksOnlyForTheRowsInView)
{
    Make(LVS_REPORT | LVS_SINGLESEL | LVS_OWNERDATA, 10000);
    int requests = 0;
    int highest = -1;
    owner.answer = [&](NMHDR* h) -> LRESULT {
        if (h->code == LVN_GETDISPINFO) {
            auto* info = reinterpret_cast<NMLVDISPINFO*>(h);
            ++requests;
            highest = std::max(highest, info->item.iItem);
            const CString text = CString::Formatted(u"R%d C%d", info->item.iItem, info->item.iSubItem);
            // The buffer belongs to the sender and holds cchTextMax characters with the
            // terminator, so at most one less is copied and the zero is put after them.
            const int count = std::min(text.GetLength(), info->item.cchTextMax - 1);
            std::copy(text.GetString(), text.GetString() + count, info->item.pszText);
            info->item.pszText[count] = 0;
        }
        if (h->code == LVN_ODFINDITEM) {
            auto* find = reinterpret_cast<NMLVFINDITEM*>(h);
            // The list holds no texts to search, so the owner names the item: 7000 for the text
            // "7", and -1 for not found otherwise.
            return CString(find->lvfi.psz) == CString(u"7") ? 7000 : -1;
        }
        return 0;
    };
    EXPECT_EQ(list.SendMessage(LVM_GETITEMCOUNT), 10000);
    list.Invalidate(TRUE);
    PumpMessages();
    const int page = PerPage();
    // The upper limit is the whole rows plus one cut off at the bottom, with three columns each.
    // For a page of 10 that is 33 requests out of 30000 cells.
    EXPECT_LE(requests, (page + 1) * 3);
    // With row 0 on top, the cut-off row below the page has the index page.
    EXPECT_LE(highest, page);
    char16_t buffer[32] = {};
    LVITEM item;
    item.iSubItem = 2;
    item.pszText = buffer;
    item.cchTextMax = 32;
    // The message returns the length of the text without the terminator, and "R9999 C2" has 8
    // characters.
    EXPECT_EQ(list.SendMessage(LVM_GETITEMTEXT, 9999, reinterpret_cast<LPARAM>(&item)), 8);
    EXPECT_EQ(CString(buffer), CString(u"R9999 C2"));

    // Clearing every item's state is one notification for item -1.
    TapCell(1, 0);
    owner.notices.clear();
    LVITEM clear;
    // The state is left at 0 and the mask names both bits, so both are cleared.
    clear.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    list.SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&clear));
    EXPECT_EQ(owner.Events(), (std::vector<Notice>{Note(LVN_ITEMCHANGED, -1, 0, 0, 0)}));
    EXPECT_EQ(list.SendMessage(LVM_GETSELECTEDCOUNT), 0);

    // Type-ahead asks the owner.
    list.SetFocus();
    TypeText(u"7");
    PumpMessages();
    EXPECT_EQ(list.SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 7000);
    EXPECT_LE(Top(), 7000);
    // Together with the line above this says that row 7000 is among the whole rows in view.
    EXPECT_GT(Top() + page, 7000);

    // A smaller count drops the states beyond it.
    list.SendMessage(LVM_SETITEMCOUNT, 100, LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
    // The focus was on row 7000, which no longer exists among 100 items. The top row is also
    // brought back into range below, although the flags ask for no scrolling.
    EXPECT_EQ(list.SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), -1);
    EXPECT_LE(Top(), 100 - page);
}

// A list of more rows than 16 bits count: the thumb dragged to the end of its track shows
// the last page. The fault: the thumb's place travelled in the message's 16 bits only, so
// the list stood somewhere near its top instead.
TEST_F(ListViewTest, TheThumbAtTheEndOfAHugeListShowsItsLastPage)
{
    constexpr int kRows = 70000;
    Make(LVS_REPORT | LVS_SINGLESEL | LVS_OWNERDATA, kRows);
    const RECT window = list.GetWindowRect();
    // The middle of the vertical scroll bar, which stands at the right edge inside the border.
    const int barX = window.right - 1 - GetSystemMetrics(SM_CXVSCROLL) / 2;
    // Queued together, so the bar's press loop reads the move and the release. The thumb
    // lies just under the bar's up arrow.
    InjectMouse(WM_LBUTTONDOWN, POINT{barX, window.top + GetSystemMetrics(SM_CYVSCROLL) + 2}, MK_LBUTTON);
    // The pointer goes 40 pixels past the bottom of the window, further than the thumb can follow,
    // so the thumb ends at the end of its track.
    InjectMouse(WM_MOUSEMOVE, POINT{barX, window.bottom + 40}, MK_LBUTTON);
    InjectMouse(WM_LBUTTONUP, POINT{barX, window.bottom + 40}, 0);
    PumpMessages();
    // With a page of 10 this is 69990, which doesn't fit into 16 bits: cut down it would be 69990
    // - 65536 = 4454. The full value must therefore come by another way than the message's
    // parameters.
    EXPECT_EQ(Top(), kRows - PerPage());
    // The thumb let go, a program's own request means the 16 bits it carries.
    const int near = (kRows - PerPage()) & 0xFFFF;
    list.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, near));
    EXPECT_EQ(Top(), near);
}

TEST_F(ListViewTest, OwnerDrawnRowsAreMeasuredAndDrawnByTheParent)
{
    std::vector<UINT> drawn;
    UINT selectedState = 0;
    // Set before Make(), because the row height is asked for while the list is being set up.
    owner.handler = [&](UINT message, WPARAM, LPARAM lParam, LRESULT* result) {
        if (message == WM_MEASUREITEM) {
            reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = 30;
            *result = TRUE;
            return true;
        }
        if (message == WM_DRAWITEM) {
            auto* draw = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
            drawn.push_back(draw->itemID);
            if (draw->itemID == 1)
                selectedState = draw->itemState;
            // Odd rows are yellow and even rows magenta, so the pixels below tell which item was
            // drawn in which place.
            HBRUSH brush = CreateSolidBrush(draw->itemID % 2 ? kYellow : kMagenta);
            FillRect(draw->hDC, &draw->rcItem, brush);
            DeleteObject(brush);
            *result = TRUE;
            return true;
        }
        return false;
    };
    Make(LVS_REPORT | LVS_SINGLESEL | LVS_OWNERDRAWFIXED, 50);
    EXPECT_EQ(ItemRect(0).Height(), 30);
    list.SetFocus();
    TapCell(1, 0);
    // Forgets the painting done by the set-up and the tap, so that the count below covers a single
    // full paint.
    drawn.clear();
    list.Invalidate(TRUE);
    PumpMessages();
    // Every row that meets the client area, the last one perhaps in part, and no other.
    const int shown = (list.GetClientRect().bottom - ItemRect(0).top + 29) / 30;
    // Adding 29 before dividing by 30 rounds up, so a started row counts as one: 180 pixels give 6
    // rows and 185 give 7.
    EXPECT_EQ(static_cast<int>(drawn.size()), shown);
    EXPECT_GE(shown, PerPage());
    EXPECT_EQ(selectedState & ODS_SELECTED, ODS_SELECTED);
    EXPECT_EQ(Pixel(100, ItemRect(0).top + 5), kMagenta);
    EXPECT_EQ(Pixel(100, ItemRect(1).top + 5), kYellow);
}

TEST_F(ListViewTest, HeaderTapsTrackingAndCustomDraw)
{
    Make(LVS_REPORT | LVS_SINGLESEL, 3);
    HeaderControl& header = list.GetHeaderCtrl();
    RECT title{};
    header.SendMessage(HDM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&title));
    POINT middle{(title.left + title.right) / 2, (title.top + title.bottom) / 2};
    ClientToScreen(header, &middle);
    TapAt(middle);
    PumpMessages();
    ASSERT_FALSE(owner.Events().empty());
    // A click on a title belongs to no item, so the record has item -1 and the column as its
    // sub-item.
    EXPECT_EQ(owner.Events().back(), Note(LVN_COLUMNCLICK, -1, 1));

    // The owner refuses the drag of column 0's divider, then allows column 1's.
    owner.answer = [](NMHDR* h) -> LRESULT {
        return h->code == HDN_BEGINTRACK && reinterpret_cast<NMHEADER*>(h)->iItem == 0 ? 1 : 0;
    };
    clock.Advance(1000);
    POINT divider{100, 5};
    ClientToScreen(header, &divider);
    InjectMouse(WM_LBUTTONDOWN, divider);
    // The divider between columns 0 and 1 stands at x = 100. If the drag were allowed, column 0
    // would become 130 wide; the owner's 1 for HDN_BEGINTRACK keeps it at 100.
    InjectMouse(WM_MOUSEMOVE, POINT{divider.x + 30, divider.y}, MK_LBUTTON);
    InjectMouse(WM_LBUTTONUP, POINT{divider.x + 30, divider.y});
    PumpMessages();
    EXPECT_EQ(list.SendMessage(LVM_GETCOLUMNWIDTH, 0), 100);
    clock.Advance(1000);
    owner.notices.clear();
    // Column 1 ends at 100 + 60 = 160. Dragging that divider by 20 makes the column 80 wide and
    // moves the start of column 2 to 180.
    POINT second{160, 5};
    ClientToScreen(header, &second);
    InjectMouse(WM_LBUTTONDOWN, second);
    InjectMouse(WM_MOUSEMOVE, POINT{second.x + 20, second.y}, MK_LBUTTON);
    InjectMouse(WM_LBUTTONUP, POINT{second.x + 20, second.y});
    PumpMessages();
    EXPECT_EQ(list.SendMessage(LVM_GETCOLUMNWIDTH, 1), 80);
    EXPECT_EQ(SubItemRect(0, 2).left, 180);
    // The refused drag is not in this count, because the notices were cleared after it.
    EXPECT_EQ(owner.Count(HDN_BEGINTRACK), 1);
    EXPECT_EQ(owner.Count(HDN_ENDTRACK), 1);
    EXPECT_GE(owner.Count(HDN_ITEMCHANGED), 1);

    // The owner paints the titles itself through the header's custom draw.
    owner.answer = [&](NMHDR* h) -> LRESULT {
        // The list's own custom draw comes through the same owner and gets 0 here, which leaves
        // its drawing as it is.
        if (h->code != NM_CUSTOMDRAW || h->hwndFrom != header.GetSafeHwnd())
            return 0;
        auto* draw = reinterpret_cast<NMCUSTOMDRAW*>(h);
        if (draw->dwDrawStage == CDDS_PREPAINT)
            return CDRF_NOTIFYITEMDRAW;
        if (draw->dwDrawStage == CDDS_ITEMPREPAINT && draw->dwItemSpec == 1) {
            HBRUSH brush = CreateSolidBrush(kRed);
            FillRect(draw->hdc, &draw->rc, brush);
            DeleteObject(brush);
            return CDRF_SKIPDEFAULT;
        }
        return CDRF_DODEFAULT;
    };
    header.Invalidate(TRUE);
    PumpMessages();
    // Asked for again because the drag above changed the layout since the rectangle was first
    // read.
    header.SendMessage(HDM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&title));
    POINT inside{title.left + 3, title.top + 3};
    ClientToScreen(header, &inside);
    EXPECT_EQ(GetScreenPixel(inside.x, inside.y), kRed);
    header.SendMessage(HDM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&title));
    inside = POINT{title.left + 10, title.top + 3};
    ClientToScreen(header, &inside);
    EXPECT_EQ(GetScreenPixel(inside.x, inside.y), GetSysColor(COLOR_BTNFACE));

    // Without the column header the rows start at the top.
    list.ModifyStyle(0, LVS_NOCOLUMNHEADER);
    PumpMessages();
    EXPECT_EQ(ItemRect(0).top, 0);
    EXPECT_FALSE(header.IsWindowVisible());
}

// An owner's header class that takes the list's header window over and paints the
// titles itself, as a table control does with its header colours.
class RedHeader : public HeaderControl {
public:
    int items = 0;
    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        // The pointer is cast first but read only once the message is known to be WM_NOTIFY: the
        // || in the next line stops before touching it for other messages.
        auto* draw = reinterpret_cast<NMCUSTOMDRAW*>(lParam);
        if (message != WM_NOTIFY || draw->hdr.code != NM_CUSTOMDRAW)
            return HeaderControl::OnChildNotify(message, wParam, lParam, result);
        if (draw->dwDrawStage == CDDS_PREPAINT) {
            *result = CDRF_NOTIFYITEMDRAW;
        } else if (draw->dwDrawStage == CDDS_ITEMPREPAINT) {
            // Counts painted titles, so one full paint of three columns gives 3.
            ++items;
            HBRUSH brush = CreateSolidBrush(kRed);
            FillRect(draw->hdc, &draw->rc, brush);
            DeleteObject(brush);
            *result = CDRF_SKIPDEFAULT;
        } else {
            *result = CDRF_DODEFAULT;
        }
        // All stages of the custom draw are handled here and carry their answer in *result; other
        // notifications went to the base class above.
        return true;
    }
};

TEST_F(ListViewTest, AnOwnersHeaderClassTakesTheWindowOverAndKeepsTheItems)
{
    Make(LVS_REPORT | LVS_SINGLESEL, 3);
    RedHeader header;
    // The list still holds its own header object for this window. The checks that follow show that
    // the titles and widths are kept while painting passes to the new object.
    ASSERT_TRUE(header.SubclassWindow(list.GetHeaderWindow()));
    EXPECT_EQ(SendMessage(list.GetHeaderWindow(), HDM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_EQ(header.GetItemWidth(1), 60);
    InvalidateRect(list.GetHeaderWindow(), nullptr, TRUE);
    PumpMessages();
    EXPECT_EQ(header.items, 3);
    // A point in the band of the header, above the rows, read through the list's client
    // coordinates.
    EXPECT_EQ(Pixel(50, 3), kRed);
    // Widths set through the list reach the header the new object serves.
    list.SendMessage(LVM_SETCOLUMNWIDTH, 0, MAKELPARAM(120, 0));
    RECT title{};
    SendMessage(list.GetHeaderWindow(), HDM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&title));
    EXPECT_EQ(title.left, 120);
    EXPECT_EQ(SubItemRect(0, 1).left, 120);
    // A larger font given to the header itself pushes the rows down.
    const int top = ItemRect(0).top;
    HFONT large = CreateFont(-20, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, u"Tahoma");
    SendMessage(list.GetHeaderWindow(), WM_SETFONT, reinterpret_cast<WPARAM>(large), TRUE);
    EXPECT_GT(ItemRect(0).top, top);
    RECT placed = header.GetWindowRect();
    // The rows begin exactly where the header ends, with neither a gap nor an overlap after the
    // font change.
    EXPECT_EQ(placed.Height(), ItemRect(0).top);
    // The windows go while the header object and the font are still there; only then may the font
    // be deleted.
    owner.DestroyWindow();
    DeleteObject(large);
}

// A template's list taken over by the dialog's member object (DDX_Control does this):
// the member sees the items, columns and states the list had, and serves it from then on.
TEST_F(ListViewTest, AMemberObjectTakesOverATemplatesList)
{
    Make(LVS_REPORT, 0);
    // Placed below the fixture's empty list, from y = 200 to 320, so that taps reach this one. It
    // is made by its class name alone and filled by plain messages before any member object is
    // attached.
    const HWND made = CreateWindowEx(0, WC_LISTVIEW, u"", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL, 0, 200,
                                     240, 120, owner, 31);
    ASSERT_TRUE(IsWindow(made));
    LVCOLUMN column;
    column.mask = LVCF_WIDTH;
    column.cx = 200;
    SendMessage(made, LVM_INSERTCOLUMN, 0, reinterpret_cast<LPARAM>(&column));
    for (int i = 0; i < 4; ++i) {
        CString name = CString::Formatted(u"Project %d", i);
        LVITEM item;
        item.mask = LVIF_TEXT;
        item.iItem = i;
        item.pszText = const_cast<char16_t*>(name.GetString());
        SendMessage(made, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
    }
    LVITEM selected;
    selected.state = selected.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessage(made, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&selected));

    ListViewControl member;
    // From here on the member serves the window. Selection 1, four items and the width of 200 were
    // all set before this call, so the checks below find them only if the contents are carried
    // over.
    ASSERT_TRUE(member.SubclassWindow(made));
    EXPECT_EQ(member.GetItemCount(), 4);
    EXPECT_EQ(member.SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 1);
    EXPECT_EQ(member.SendMessage(LVM_GETCOLUMNWIDTH, 0), 200);
    EXPECT_EQ(HWND::FromParam(static_cast<uintptr_t>(member.SendMessage(LVM_GETHEADER))), member.GetHeaderWindow());
    RECT row{LVIR_BOUNDS, 0, 0, 0};
    member.SendMessage(LVM_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&row));
    POINT tap{row.left + 20, (row.top + row.bottom) / 2};
    ClientToScreen(member, &tap);
    owner.notices.clear();
    TapAt(tap);
    PumpMessages();
    EXPECT_EQ(member.SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 3);
    ASSERT_FALSE(owner.Events().empty());
    EXPECT_EQ(owner.Events().back(), Note(NM_CLICK, 3, 0));
    // The window is destroyed while the member object, a local of this test, is still alive.
    owner.DestroyWindow();
}

TEST_F(ListViewTest, LabelEditingReportsToTheOwner)
{
    Make(LVS_REPORT | LVS_SINGLESEL | LVS_EDITLABELS, 5);
    // A nonzero answer to LVN_BEGINLABELEDIT refuses the edit, so no editor window is returned.
    owner.answer = [](NMHDR* h) -> LRESULT { return h->code == LVN_BEGINLABELEDIT ? 1 : 0; };
    EXPECT_FALSE(list.SendMessage(LVM_EDITLABEL, 2));
    EXPECT_EQ(owner.Count(LVN_BEGINLABELEDIT), 1);

    CString ended;
    owner.answer = [&](NMHDR* h) -> LRESULT {
        if (h->code != LVN_ENDLABELEDIT)
            return 0;
        auto* info = reinterpret_cast<NMLVDISPINFO*>(h);
        // A null text means that the edit was cancelled, so it must be tested before a CString is
        // made of it.
        ended = info->item.pszText ? CString(info->item.pszText) : CString(u"<cancelled>");
        // TRUE accepts the new text. The item is read back below to see that it really took it.
        return TRUE;
    };
    HWND editor = HWND::FromParam(static_cast<uintptr_t>(list.SendMessage(LVM_EDITLABEL, 2)));
    ASSERT_TRUE(IsWindow(editor));
    EXPECT_EQ(GetWindowText(editor), CString(u"Item 2"));
    EXPECT_EQ(GetFocus(), editor);
    SetWindowText(editor, u"Renamed");
    // The key goes to the focused window, which the check above has shown to be the editor.
    PressKey(VK_RETURN);
    PumpMessages();
    EXPECT_EQ(ended, CString(u"Renamed"));
    EXPECT_FALSE(IsWindow(editor));
    char16_t buffer[32] = {};
    LVITEM item;
    item.pszText = buffer;
    item.cchTextMax = 32;
    list.SendMessage(LVM_GETITEMTEXT, 2, reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(CString(buffer), CString(u"Renamed"));

    // Escape cancels: the owner hears of it without a text and the item keeps its own.
    editor = HWND::FromParam(static_cast<uintptr_t>(list.SendMessage(LVM_EDITLABEL, 3)));
    ASSERT_TRUE(IsWindow(editor));
    SetWindowText(editor, u"Lost");
    PressKey(VK_ESCAPE);
    PumpMessages();
    EXPECT_EQ(ended, CString(u"<cancelled>"));
    list.SendMessage(LVM_GETITEMTEXT, 3, reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(CString(buffer), CString(u"Item 3"));
}

TEST_F(ListViewTest, DeletingItemsKeepsFocusAndMarksInStep)
{
    Make(LVS_REPORT | LVS_SINGLESEL, 6);
    TapCell(4, 0);
    owner.notices.clear();
    ASSERT_TRUE(list.SendMessage(LVM_DELETEITEM, 1));
    // Item 4 keeps its states and only moves to index 3, so the owner hears of the deletion but of
    // no state change.
    EXPECT_EQ(owner.Events(), (std::vector<Notice>{Note(LVN_DELETEITEM, 1)}));
    EXPECT_EQ(list.SendMessage(LVM_GETSELECTIONMARK), 3);
    EXPECT_EQ(list.SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 3);
    // Five items are left, so index 9 is out of range and the call fails.
    EXPECT_FALSE(list.SendMessage(LVM_DELETEITEM, 9));
    // The owner that answers LVN_DELETEALLITEMS hears of no single item.
    owner.answer = [](NMHDR* h) -> LRESULT { return h->code == LVN_DELETEALLITEMS ? 1 : 0; };
    owner.notices.clear();
    ASSERT_TRUE(list.SendMessage(LVM_DELETEALLITEMS));
    EXPECT_EQ(owner.Count(LVN_DELETEITEM), 0);
    EXPECT_EQ(list.SendMessage(LVM_GETITEMCOUNT), 0);
    EXPECT_EQ(list.SendMessage(LVM_GETSELECTIONMARK), -1);
}

TEST_F(ListViewTest, ColoursComeFromTheParentUnlessTheListHasItsOwn)
{
    HBRUSH cream = CreateSolidBrush(RGB(255, 250, 220));
    owner.handler = [&](UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
        if (message != WM_CTLCOLORLISTBOX)
            return false;
        // The parent's answer has two parts: the text and background colours set in the device
        // context, and the returned brush for the ground.
        SetTextColor(reinterpret_cast<HDC>(wParam), RGB(0, 0, 128));
        SetBkColor(reinterpret_cast<HDC>(wParam), RGB(255, 250, 220));
        *result = reinterpret_cast<LRESULT>(cream);
        return true;
    };
    Make(LVS_REPORT | LVS_SINGLESEL, 2);
    list.Invalidate(TRUE);
    PumpMessages();
    // The list has two rows, so y = 150 is the empty area below them; the next check looks at a
    // row itself.
    EXPECT_EQ(Pixel(200, 150), RGB(255, 250, 220));
    EXPECT_EQ(Pixel(200, ItemRect(0).top + 2), RGB(255, 250, 220));
    list.SendMessage(LVM_SETBKCOLOR, 0, static_cast<LPARAM>(RGB(0, 128, 0)));
    PumpMessages();
    // Once the list has a colour of its own, the parent's brush no longer decides the ground.
    EXPECT_EQ(Pixel(200, 150), RGB(0, 128, 0));
    EXPECT_EQ(list.SendMessage(LVM_GETBKCOLOR), static_cast<LRESULT>(RGB(0, 128, 0)));
    // The windows are gone before the brush is deleted, so no paint can ask the handler for a
    // deleted brush.
    owner.DestroyWindow();
    DeleteObject(cream);
}

TEST_F(ListViewTest, IconViewLaysOutAGridOfImagesAndLabels)
{
    Make(LVS_ICON | LVS_SINGLESEL | LVS_AUTOARRANGE, 10);
    // Two 32 x 32 images: a green and a blue square.
    HIMAGELIST images = ImageList_Create(32, 32, ILC_MASK | ILC_COLOR24, 2, 100);
    std::vector<uint32_t> pixels(64 * 32);
    // The pixels are laid out row by row, 64 to a row, as 0x00RRGGBB: the left half is the green
    // image 0 and the right half the blue image 1.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            pixels[static_cast<size_t>(y * 64 + x)] = x < 32 ? 0x00208020u : 0x002040C0u;
    HBITMAP strip = CreateBitmapFromPixels(64, 32, pixels);
    ASSERT_EQ(ImageList_Add(images, strip, nullptr), 0);
    list.SendMessage(LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(images));
    for (int i = 0; i < 10; ++i) {
        LVITEM item;
        item.mask = LVIF_IMAGE;
        item.iItem = i;
        item.iImage = i % 2;
        list.SendMessage(LVM_SETITEM, 0, reinterpret_cast<LPARAM>(&item));
    }
    PumpMessages();
    const RECT first = ItemRect(0);
    const int width = first.Width();
    const int perRow = 240 / width;
    // With at least two items in a line, item perRow + 1 is the second one on the second line: for
    // perRow = 3 it is item 4.
    ASSERT_GE(perRow, 2);
    EXPECT_EQ(first.top, 0);  // no header in the icon view
    const RECT fourth = ItemRect(perRow + 1);
    EXPECT_EQ(fourth.left, width);
    EXPECT_EQ(fourth.top, first.Height());
    const RECT icon = ItemRect(perRow + 1, LVIR_ICON);
    EXPECT_EQ(icon.Width(), 32);
    // Items alternate between the two images, so an odd index has to show blue and an even one
    // green.
    EXPECT_EQ(Pixel(icon.left + 16, icon.top + 16), (perRow + 1) % 2 ? RGB(0x20, 0x40, 0xC0) : RGB(0x20, 0x80, 0x20));
    LVHITTESTINFO info;
    info.pt = POINT{icon.left + 3, icon.top + 3};
    EXPECT_EQ(list.SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)), perRow + 1);
    EXPECT_EQ(info.flags, LVHT_ONITEMICON);

    // A tap selects, arrows walk the grid, a double tap reports the item.
    TapAt(Screen(icon.left + 5, icon.top + 5));
    PumpMessages();
    EXPECT_EQ(list.SendMessage(LVM_GETSELECTIONMARK), perRow + 1);
    PressKey(VK_RIGHT);
    PressKey(VK_DOWN);
    PumpMessages();
    // VK_RIGHT adds one and VK_DOWN a whole line, starting from perRow + 1: for perRow = 3 the way
    // is 4, 5, 8.
    EXPECT_EQ(list.SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 2 * perRow + 2);
    PressKey(VK_DOWN);
    PressKey(VK_DOWN);
    PressKey(VK_DOWN);
    PumpMessages();
    const int last = list.SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED);
    EXPECT_LT(last, 10);
    EXPECT_GT(last + perRow, 9);  // stopped on the last line of the grid
    PressKey(VK_HOME);
    PumpMessages();
    EXPECT_EQ(Top(), 0);
    clock.Advance(1000);
    owner.notices.clear();
    const RECT label = ItemRect(1, LVIR_LABEL);
    TapAt(Screen((label.left + label.right) / 2, label.top + 3));
    // No time passes between the two taps, so they make a double tap; the advance of the clock
    // before keeps them apart from the earlier tap.
    TapAt(Screen((label.left + label.right) / 2, label.top + 3));
    PumpMessages();
    ASSERT_FALSE(owner.Events().empty());
    EXPECT_EQ(owner.Events().back(), Note(NM_DBLCLK, 1, 0));
    const std::filesystem::path folder = QCLIENT_TEST_OUTPUT_DIR;
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(SaveWindowScreenshot(list, (folder / "listview-icons.png").string()));
    list.SendMessage(LVM_SETIMAGELIST, LVSIL_NORMAL, 0);
    ImageList_Destroy(images);
    DeleteObject(strip);
}

// A dialog as a page would show it: a list with a header, grid lines, images and a
// selected row, photographed at both screen sizes.
class ProductsDialog : public Dialog {
public:
    // All sizes in the dialog are multiplied by the scale, while the window takes the size of the
    // current screen profile. The profile must therefore be set before the dialog is constructed.
    explicit ProductsDialog(int scale) : m_scale(scale)
    {
        const ScreenProfile profile = GetScreenProfile();
        SetTemplate(RECT{0, 0, profile.width, profile.height}, WS_POPUP | WS_CAPTION | WS_SYSMENU, u"Products");
    }
    ~ProductsDialog() override
    {
        // The list uses the images and the font, so its window is destroyed before either of them.
        DestroyWindow();
        ImageList_Destroy(m_images);
        if (m_font)
            DeleteObject(m_font);
    }
    BOOL OnInitDialog() override
    {
        const int s = m_scale;
        m_font = CreateFont(-11 * s, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, u"Tahoma");
        const RECT client = GetClientRect();
        list.Create(LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_VISIBLE | WS_TABSTOP | WS_BORDER,
                    RECT{4 * s, 4 * s, client.right - 4 * s, client.bottom - 4 * s}, m_hWnd, kListId);
        list.SetFont(m_font, FALSE);
        list.SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
        m_images = MakeImages(12 * s);
        list.SendMessage(LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(m_images));
        const char16_t* titles[] = {u"Product", u"Qty", u"Price"};
        const int widths[] = {110, 45, 60};
        const int formats[] = {LVCFMT_LEFT, LVCFMT_RIGHT, LVCFMT_RIGHT};
        for (int c = 0; c < 3; ++c) {
            LVCOLUMN column;
            column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
            column.pszText = const_cast<char16_t*>(titles[c]);
            column.cx = widths[c] * s;
            column.fmt = formats[c];
            list.SendMessage(LVM_INSERTCOLUMN, c, reinterpret_cast<LPARAM>(&column));
        }
        const char16_t* rows[][3] = {
            {u"Apples", u"12", u"3.40"},   {u"Bread", u"2", u"2.15"},    {u"Cheese", u"1", u"7.90"},
            {u"Dates", u"5", u"4.25"},     {u"Eggs", u"10", u"2.80"},    {u"Flour", u"3", u"1.95"},
            {u"Grapes", u"4", u"5.10"},    {u"Honey", u"1", u"6.50"},    {u"Ice cream", u"2", u"4.99"},
            {u"Jam", u"3", u"3.20"},       {u"Kiwis", u"8", u"2.40"},    {u"Lemons", u"6", u"1.80"},
        };
        int index = 0;
        for (const auto& row : rows) {
            LVITEM item;
            item.mask = LVIF_TEXT | LVIF_IMAGE;
            item.iItem = index;
            // The three marks repeat, which gives row 0 the green one that the photograph test
            // looks for.
            item.iImage = index % 3;
            item.pszText = const_cast<char16_t*>(row[0]);
            list.SendMessage(LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
            for (int sub = 1; sub < 3; ++sub) {
                item.iSubItem = sub;
                item.pszText = const_cast<char16_t*>(row[sub]);
                list.SendMessage(LVM_SETITEMTEXT, index, reinterpret_cast<LPARAM>(&item));
            }
            ++index;
        }
        return TRUE;
    }
    // The caller owns the returned list and has to destroy it. The images are drawn side by side
    // in one bitmap, which the image list then splits by its width.
    static HIMAGELIST MakeImages(int size)
    {
        // Three round marks (green, orange, blue) on a magenta key colour.
        HIMAGELIST images = ImageList_Create(size, size, ILC_MASK | ILC_COLOR24, 3, 1);
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP strip = CreateCompatibleBitmap(dc, 3 * size, size);
        HGDIOBJ previous = SelectObject(dc, static_cast<HGDIOBJ>(strip));
        HBRUSH key = CreateSolidBrush(kMagenta);
        RECT all{0, 0, 3 * size, size};
        FillRect(dc, &all, key);
        const COLORREF colours[] = {RGB(40, 160, 60), RGB(240, 140, 20), RGB(40, 90, 200)};
        for (int i = 0; i < 3; ++i) {
            HBRUSH brush = CreateSolidBrush(colours[i]);
            HGDIOBJ old = SelectObject(dc, static_cast<HGDIOBJ>(brush));
            // Without a pen the ellipse has no outline, so the strip holds just the mark's colour
            // and the key colour.
            SelectObject(dc, GetStockObject(NULL_PEN));
            // Each mark stays one pixel inside its own square: at size 12 the second one runs from
            // 13 to 23.
            Ellipse(dc, i * size + 1, 1, (i + 1) * size - 1, size - 1);
            // A brush has to be taken out of the device context before it can be deleted.
            SelectObject(dc, old);
            DeleteObject(brush);
        }
        // The bitmap, too, has to leave the device context before it is handed to the image list.
        SelectObject(dc, previous);
        DeleteDC(dc);
        // Pixels in the key colour become the transparent part of the mask, so the row's ground
        // shows around the marks.
        ImageList_AddMasked(images, strip, kMagenta);
        DeleteObject(strip);
        DeleteObject(key);
        return images;
    }

    ListViewControl list;

private:
    int m_scale;
    HFONT m_font = nullptr;
    HIMAGELIST m_images = nullptr;
};

// The old profile is kept and put back at the end. The inner block makes sure that the dialog and
// its windows are gone before the screen changes size again.
void PhotographProducts(const ScreenProfile& profile, int scale, const std::string& name)
{
    const ScreenProfile previous = GetScreenProfile();
    SetScreenProfile(profile);
    {
        ProductsDialog dialog(scale);
        ASSERT_TRUE(dialog.CreateModeless());
        PumpMessages();
        dialog.list.SetFocus();
        RECT row{LVIR_BOUNDS, 0, 0, 0};
        dialog.list.SendMessage(LVM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&row));
        // Taps at 40 pixels times the scale, inside the first column, which is 110 times the scale
        // wide.
        POINT tap{row.left + 40 * scale, (row.top + row.bottom) / 2};
        ClientToScreen(dialog.list, &tap);
        TapAt(tap);
        PumpMessages();
        EXPECT_EQ(dialog.list.SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 2);
        // Looks at 100 times the scale from the row's left edge, near the end of the first column,
        // where the selected row's ground is expected and not the text.
        EXPECT_EQ(GetScreenPixel(tap.x + 60 * scale, tap.y - 3), GetSysColor(COLOR_HIGHLIGHT));
        // The image of row 0 is drawn through its mask: a green centre, no magenta anywhere.
        RECT icon{LVIR_ICON, 0, 0, 0};
        dialog.list.SendMessage(LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&icon));
        POINT centre{(icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2};
        ClientToScreen(dialog.list, &centre);
        EXPECT_EQ(GetScreenPixel(centre.x, centre.y), RGB(40, 160, 60));
        const std::filesystem::path folder = QCLIENT_TEST_OUTPUT_DIR;
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(SaveScreenshot((folder / name).string()));
        PumpMessages();
    }
    SetScreenProfile(previous);
    PumpMessages();
}

TEST(ListViewDemo, ProductsDialogAtBothScreenSizes)
{
    // The second picture has twice the size in everything, so both show the same layout: the font
    // height goes from 11 to 22 and the columns from 215 to 430 pixels in all.
    PhotographProducts(ScreenProfile::Portrait240(), 1, "listview-240.png");
    PhotographProducts(ScreenProfile::Portrait480(), 2, "listview-480.png");
}

}  // namespace
