// The Looper on headless pages of fixture projects: a background fill of 1,000 item
// pages with its paging, generations, stop and restart; the layout pass that gives
// windows only to the cells in view (and the current item) as the view scrolls; taps,
// drags and right clicks with their events; ItemAdded during a fill; the two line
// commands with their errors.
#include "ControlTestSupport.h"

#include "actions/ExecutionContext.h"
#include "controls/CMyLooper.h"
#include "controls/Controls.h"
#include "pages/ControlContainer.h"
#include "platform/ui/DeviceShell.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageQueue.h"

#include <gtest/gtest.h>

namespace {

using namespace pages_test;
using testing_support::DataColumn;
using testing_support::kLabelControl;

constexpr int kLooperId = 20;
constexpr int kItemLabelId = 21;
constexpr int kLooperType = 13;

class LooperTest : public controls_test::DataControlPageTest {
protected:
    void TearDown() override
    {
        CMyLooper::SetBackgroundYield(true);
        DataControlPageTest::TearDown();
    }

    // A page with a vertical Looper (cells 100 x 20 in a 200 x 100 view) over ART, one
    // Label per item bound to COD; `events` is the Looper's event list.
    void MakeProject(int rows, const CString& events = u"X1\x02X6\x02X18", const std::function<void()>& more = {})
    {
        project.AddPage(1, u"Items", true, {{u"PAGEVN", pageEvents}});
        project.AddDataTable(1, u"ART", {DataColumn{u"COD", 1, u"20", u"0", true}, DataColumn{u"QTY", 2}});
        for (int i = 0; i < rows; ++i)
            project.InsertDataRow(u"ART", {{u"COD", CString::Formatted(u"A%04d", i)},
                                           {u"QTY", CString::Formatted(u"%d", i % 7)}});
        project.AddControl(1, kLooperId, kLooperType, u"Loop",
                           {{u"PGDTOS", u"2"}, {u"PGDFVR", u"2.4"}, {u"PGDORB", u"COD"}, {u"PGDXPS", u"0"},
                            {u"PGDYPS", u"0"}, {u"PGDWDT", u"200"}, {u"PGDHGT", u"100"}, {u"PGDCWP", u"100"},
                            {u"PGDCHP", u"20"}, {u"PGDNCP", u"0"}, {u"PGDLOP", u"1"}, {u"PGDSLT", u"2"},
                            {u"PGDSRB", u"-2"}, {u"PGDEVN", events}});
        project.AddControl(1, kItemLabelId, kLabelControl, u"Code",
                           {{u"PGDPID", u"20"}, {u"PGDXPS", u"0"}, {u"PGDYPS", u"0"}, {u"PGDWDT", u"90"},
                            {u"PGDHGT", u"18"}});
        project.Insert(u"MFPTD", {{u"PTDIDC", u"20"}, {u"PTDPAR", u"0"}, {u"PTDORD", u"1"}, {u"PTDIDP", u"ART"},
                                  {u"PTDSCI", u"COD"}, {u"PTDTCT", u"CTRL(21)"}, {u"PTDTPR", u"0"}});
        project.AddAction(1, -2, u"X13", 1, kProbeCode, u"looper");
        project.AddAction(1, -2, u"X13", 2, kCloseCurrentPageCode, u"");
        for (const char16_t* event : {u"X1", u"X6", u"X18", u"X20"})
            project.AddAction(1, kLooperId, event, 1, kProbeCode, event);
        if (more)
            more();
        OpenProject();
        OpenDataDatabase();
    }

    void WithLooper(const std::function<void(CMyFormDlg&, CMyLooper&)>& check)
    {
        bool ran = false;
        Probe(u"looper", [&](CMyFormDlg& page) {
            auto* looper = dynamic_cast<CMyLooper*>(page.Controls()->FindControlByIdAndType(kLooperId, kLooperType));
            ASSERT_NE(looper, nullptr);
            ran = true;
            check(page, *looper);
        });
        RunRoot();
        EXPECT_TRUE(ran);
    }

    static CString ItemCode(CMyLooper& looper, int index)
    {
        ControlContainer* item = looper.GetItem(index);
        return item != nullptr ? item->GetControlValueById(kItemLabelId) : CString(u"<none>");
    }

    static bool HasWindow(CMyLooper& looper, int index)
    {
        ControlContainer* item = looper.GetItem(index);
        return item != nullptr && item->FindOwnControl(kItemLabelId)->GetWindow() != nullptr;
    }

    size_t CountProbes(const CString& name) const
    {
        return static_cast<size_t>(std::count(ProbesRun().begin(), ProbesRun().end(), name));
    }

    CString pageEvents = u"X13";
};

TEST_F(LooperTest, FillsAThousandItemsInTheBackgroundAndScrolls)
{
    MakeProject(1000);
    CMyLooper::SetBackgroundYield(false);  // the fill reads as fast as it can
    WithLooper([&](CMyFormDlg&, CMyLooper& looper) {
        EXPECT_EQ(looper.CellsPerLine(), 1) << "PGDNCP 0 means one cell a line";
        EXPECT_EQ(looper.FillItems(kLooperFillInBackground), CString());
        EXPECT_EQ(looper.GetItemCount(), 1000);
        EXPECT_FALSE(looper.IsFilling());
        EXPECT_EQ(looper.QueryText(), CString(u"Select \"ART\".\"COD\" From \"ART\" Order By COD "));
        // Five full pages and the empty sixth that ends the paging.
        EXPECT_EQ(looper.ExecutedStatements().size(), 6u);
        EXPECT_EQ(ItemCode(looper, 0), CString(u"A0000"));
        EXPECT_EQ(ItemCode(looper, 999), CString(u"A0999"));
        EXPECT_EQ(looper.GetItem(1000), nullptr);
        ui::PumpMessages();

        // 100 pixels of view, 20 a cell: items 0 to 5 have windows, the rest none.
        EXPECT_EQ(looper.Step(), 20);
        EXPECT_EQ(looper.TotalExtent(), 20000);
        EXPECT_EQ(looper.FirstLaidOut(), 0);
        EXPECT_EQ(looper.LastLaidOut(), 5);
        EXPECT_TRUE(HasWindow(looper, 5));
        EXPECT_FALSE(HasWindow(looper, 6));
        EXPECT_FALSE(HasWindow(looper, 500));

        // Item 0 becomes current and keeps its windows when scrolled out of view.
        looper.SelectionChanged(0, false);
        looper.OnScroll(ui::SB_THUMBTRACK, 10000);
        EXPECT_EQ(looper.ScrollPosition(), 10000);
        EXPECT_EQ(looper.FirstLaidOut(), 500);
        EXPECT_TRUE(HasWindow(looper, 500));
        EXPECT_FALSE(HasWindow(looper, 499));
        EXPECT_TRUE(HasWindow(looper, 0)) << "the current item keeps its windows";
        ControlBase* label = looper.GetItem(500)->FindOwnControl(kItemLabelId);
        EXPECT_EQ(label->itemOffsetY, 0) << "item 500's cell is at the top of the view";

        // Line steps stop at total - visible; page steps move one cell.
        looper.OnScroll(ui::SB_THUMBTRACK, 19900);
        looper.OnScroll(ui::SB_LINEDOWN, 0);
        EXPECT_EQ(looper.ScrollPosition(), 19900);
        looper.OnScroll(ui::SB_PAGEUP, 0);
        EXPECT_EQ(looper.ScrollPosition(), 19880);
        looper.OnScroll(ui::SB_LINEUP, 0);
        EXPECT_EQ(looper.ScrollPosition(), 19875);

        // EnsureVisible: an item above the view scrolls to its edge, one below to its
        // edge + step - view - 1, one in view does not scroll.
        looper.EnsureVisible(10);
        EXPECT_EQ(looper.ScrollPosition(), 200);
        looper.EnsureVisible(12);
        EXPECT_EQ(looper.ScrollPosition(), 200);
        looper.EnsureVisible(20);
        EXPECT_EQ(looper.ScrollPosition(), 400 + 20 - 100 - 1);
    });
}

TEST_F(LooperTest, ARefillStopsTheRunningFillAndReplacesEveryItem)
{
    MakeProject(1000);
    WithLooper([&](CMyFormDlg&, CMyLooper& looper) {
        EXPECT_EQ(looper.FillItems(kLooperFillInBackground), CString());
        const uint32_t first = looper.FillGeneration();
        // The first fill yields a millisecond a row, so it still runs; the refill reads as
        // fast as it can.
        CMyLooper::SetBackgroundYield(false);
        EXPECT_EQ(looper.FillItems(kLooperFillInBackground), CString());
        EXPECT_EQ(looper.FillGeneration(), first + 1);
        EXPECT_EQ(looper.GetItemCount(), 1000);
        EXPECT_EQ(ItemCode(looper, 0), CString(u"A0000"));
        // Posts of the first fill are dropped: the pump lays out only for the second.
        ui::PumpMessages();
        EXPECT_EQ(looper.LastLaidOut(), 5);
        // A late failure report of the replaced fill shows nothing; one of the current
        // fill shows its box.
        ui::TakeMessageBoxLog();
        looper.SendMessage(kLooperFillErrorMessage, 0, static_cast<ui::LPARAM>(first));
        EXPECT_TRUE(ui::TakeMessageBoxLog().empty());
        ui::QueueMessageBoxAnswer(0);
        looper.SendMessage(kLooperFillErrorMessage, 0, static_cast<ui::LPARAM>(looper.FillGeneration()));
        const auto boxes = ui::TakeMessageBoxLog();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, CString(kLooperPageError));
        // Deleting every line during a fill stops it; the Looper is then empty.
        CMyLooper::SetBackgroundYield(true);
        EXPECT_EQ(looper.FillItems(kLooperFillInBackground), CString());
        looper.DeleteItem(-1);
        EXPECT_FALSE(looper.IsFilling());
        EXPECT_EQ(looper.GetItemCount(), 0);
        EXPECT_EQ(looper.GetCurrentIndex(), -1);
        ui::PumpMessages();
    });
}

// A fill in the page's thread after another, with no command run between them but the
// one that asks for it, gives the new rows to the items there: the windows of the items
// in view stay (one layout pass at the end places them), the items beyond the new rows
// go with their windows. After a command that ran between (here one that colours an
// item's Label) every item is made anew from its layout. The fault this guards: each
// refill destroyed and made again every window in view, and reusing items that a command
// had changed would carry the change over to another row.
TEST_F(LooperTest, ARefillInThePagesThreadKeepsTheWindowsInViewUnlessACommandRanBetween)
{
    // The page's opening list: four steps, each a command of its own, then the close.
    MakeProject(30, u"X1", [&] {
        project.QueryProject(u"Delete From MFACT Where ACTIDC = -2 And ACTEVN = 'X13'");
        int order = 0;
        for (const char16_t* step : {u"fill", u"refill", u"colour", u"after command"})
            project.AddAction(1, -2, u"X13", ++order, kProbeCode, step);
        project.AddAction(1, -2, u"X13", ++order, kCloseCurrentPageCode, u"");
    });
    std::vector<CString> ran;
    CMyLooper* looper = nullptr;
    auto labelWindow = [&](int index) {
        ControlContainer* item = looper->GetItem(index);
        ui::Window* window = item != nullptr ? item->FindOwnControl(kItemLabelId)->GetWindow() : nullptr;
        return window != nullptr ? window->GetSafeHwnd() : ui::HWND();
    };
    ui::HWND firstWindow;
    Probe(u"fill", [&](CMyFormDlg& page) {
        looper = dynamic_cast<CMyLooper*>(page.Controls()->FindControlByIdAndType(kLooperId, kLooperType));
        ASSERT_NE(looper, nullptr);
        EXPECT_EQ(looper->FillItems(kLooperFillInline), CString());
        ASSERT_EQ(looper->GetItemCount(), 30);
        firstWindow = labelWindow(0);
        ASSERT_TRUE(firstWindow);
        ran.push_back(u"fill");
    });
    Probe(u"refill", [&](CMyFormDlg&) {
        ASSERT_NE(looper, nullptr);
        // The other way round, and fewer rows.
        looper->orderText = u"COD Desc";
        looper->filterText = u"COD >= 'A0010'";
        EXPECT_EQ(looper->FillItems(kLooperFillInline), CString());
        ASSERT_EQ(looper->GetItemCount(), 20);
        EXPECT_EQ(ItemCode(*looper, 0), CString(u"A0029"));
        EXPECT_EQ(ItemCode(*looper, 19), CString(u"A0010"));
        EXPECT_EQ(labelWindow(0), firstWindow) << "the first item's Label kept its window";
        EXPECT_EQ(ui::GetWindowText(firstWindow), CString(u"A0029"));
        for (int index = 0; index < 20; ++index)
            EXPECT_EQ(HasWindow(*looper, index), index <= looper->LastLaidOut()) << "item " << index;
        // The windows of the Looper are the items' in view, no more.
        EXPECT_EQ(static_cast<int>(ui::GetChildWindows(looper->GetSafeHwnd()).size()), looper->LastLaidOut() + 1);
        ran.push_back(u"refill");
    });
    Probe(u"colour", [&](CMyFormDlg&) {
        ASSERT_NE(looper, nullptr);
        looper->GetItem(0)->FindOwnControl(kItemLabelId)->SetBackColor(u"255000000");
        firstWindow = labelWindow(0);
        ran.push_back(u"colour");
    });
    Probe(u"after command", [&](CMyFormDlg&) {
        ASSERT_NE(looper, nullptr);
        EXPECT_EQ(looper->FillItems(kLooperFillInline), CString());
        ASSERT_EQ(looper->GetItemCount(), 20);
        EXPECT_NE(labelWindow(0), firstWindow) << "the items were made anew";
        EXPECT_EQ(looper->GetItem(0)->FindOwnControl(kItemLabelId)->backColor, CString(u"255255255"));
        EXPECT_EQ(ItemCode(*looper, 0), CString(u"A0029"));
        EXPECT_EQ(static_cast<int>(ui::GetChildWindows(looper->GetSafeHwnd()).size()), looper->LastLaidOut() + 1);
        ran.push_back(u"after command");
    });
    RunRoot();
    EXPECT_EQ(ran, (std::vector<CString>{u"fill", u"refill", u"colour", u"after command"}));
}

// A refill on the fill thread takes every item of the fill before it away at its start,
// their windows with them, before its thread makes the new ones; the fill's layout
// requests then give the new items theirs as they come.
TEST_F(LooperTest, ARefillOnTheFillThreadTakesTheOldItemsAwayAtItsStart)
{
    MakeProject(300);
    WithLooper([&](CMyFormDlg&, CMyLooper& looper) {
        CMyLooper::SetBackgroundYield(false);
        EXPECT_EQ(looper.FillItems(kLooperFillInBackground), CString());
        EXPECT_EQ(looper.GetItemCount(), 300);
        ui::PumpMessages();
        const ui::HWND oldWindow = looper.GetItem(0)->FindOwnControl(kItemLabelId)->GetWindow()->GetSafeHwnd();
        ASSERT_TRUE(ui::IsWindow(oldWindow));
        // The refill yields a millisecond a row: it runs on while the page looks.
        CMyLooper::SetBackgroundYield(true);
        looper.orderText = u"COD Desc";
        EXPECT_EQ(looper.FillItems(kLooperFillInBackground), CString());
        ASSERT_TRUE(looper.IsFilling());
        EXPECT_FALSE(ui::IsWindow(oldWindow)) << "the old items stayed past the refill's start";
        EXPECT_EQ(looper.GetItemCount(), 300);
        ui::PumpMessages();
        EXPECT_EQ(ItemCode(looper, 0), CString(u"A0299"));
        EXPECT_TRUE(HasWindow(looper, 0));
        EXPECT_EQ(static_cast<int>(ui::GetChildWindows(looper.GetSafeHwnd()).size()), looper.LastLaidOut() + 1);
    });
}

TEST_F(LooperTest, DestroyedWhileItsFillRuns)
{
    // Regression: the destructor must stop and join the fill before the item array,
    // the layout queries and the source go.
    MakeProject(1000);
    auto looper = std::make_unique<CMyLooper>();
    WithLooper([&](CMyFormDlg& page, CMyLooper& pageLooper) {
        looper->appState = &state;
        looper->page = &page;
        looper->id = kLooperId;
        looper->sourceType = 2;
        looper->formatMarker = u"2.4";
        ASSERT_TRUE(looper->LoadItemLayout());
        EXPECT_EQ(looper->FillItems(kLooperFillInBackground), CString());
        looper.reset();
        EXPECT_EQ(pageLooper.GetItemCount(), 0);
    });
}

TEST_F(LooperTest, TapsDragsAndRightClicksSelectAndRaiseEvents)
{
    MakeProject(4);
    WithLooper([&](CMyFormDlg&, CMyLooper& looper) {
        EXPECT_EQ(looper.FillItems(kLooperFillInline), CString());
        ASSERT_EQ(looper.GetItemCount(), 4);
        const ui::HWND window = looper.GetSafeHwnd();
        ASSERT_TRUE(window);
        auto send = [&](ui::UINT message, int x, int y) {
            ui::MSG msg;
            msg.hwnd = window;
            msg.message = message;
            msg.lParam = ui::MAKELPARAM(x, y);
            return looper.PreTranslateMessage(&msg);
        };
        // A tap on item 2 selects it and raises X6.
        send(ui::WM_LBUTTONDOWN, 10, 45);
        send(ui::WM_LBUTTONUP, 10, 45);
        EXPECT_EQ(looper.GetCurrentIndex(), 2);
        EXPECT_EQ(CountProbes(u"X6"), 1u);
        // A drag of 2 pixels selects nothing; a release 1 pixel away selects.
        send(ui::WM_LBUTTONDOWN, 10, 5);
        send(ui::WM_LBUTTONUP, 12, 5);
        EXPECT_EQ(looper.GetCurrentIndex(), 2);
        send(ui::WM_LBUTTONUP, 11, 5);
        EXPECT_EQ(looper.GetCurrentIndex(), 0);
        // Below the last item: nothing selected, X6 again.
        send(ui::WM_LBUTTONDOWN, 10, 99);
        send(ui::WM_LBUTTONUP, 10, 99);
        EXPECT_EQ(looper.GetCurrentIndex(), -1);
        EXPECT_EQ(CountProbes(u"X6"), 3u);
        // A right release on the background selects, raises X18 and is consumed.
        EXPECT_TRUE(send(ui::WM_RBUTTONUP, 10, 65));
        EXPECT_EQ(looper.GetCurrentIndex(), 3);
        EXPECT_EQ(CountProbes(u"X18"), 1u);
        // Click raises X1.
        looper.Click();
        EXPECT_EQ(CountProbes(u"X1"), 1u);
        EXPECT_EQ(CountProbes(u"X20"), 0u) << "no ItemAdded in the event list";
    });
}

// Code 187's wait cursor gives way to the arrow over the Looper and its items (the pointer
// asks them for the cursor) and when the Looper loses the focus; over the page beside it
// the wait cursor stays. The fault: the Looper never set the arrow and no window was
// asked for the cursor, so the wait cursor stayed over the Looper.
TEST_F(LooperTest, TheArrowTakesOverFromTheWaitCursorOverTheLooperAndAtItsFocusLoss)
{
    constexpr int kWaitCursorCode = 187;
    MakeProject(4, u"X1\x02X6\x02X18", [&] { project.AddAction(1, -2, u"X13", 0, kWaitCursorCode, u"1"); });
    WithLooper([&](CMyFormDlg& page, CMyLooper& looper) {
        EXPECT_EQ(looper.FillItems(kLooperFillInline), CString());
        ui::PumpMessages();
        ASSERT_EQ(ui::CursorId(ui::GetCursor()), ui::IDC_WAIT) << "code 187 showed the wait cursor";
        const ui::RECT area = looper.GetWindowRect();

        // Over the page beside the Looper: nobody changes the cursor.
        ui::InjectMouse(ui::WM_MOUSEMOVE, ui::POINT{area.right + 10, area.bottom + 40});
        ui::PumpMessages();
        EXPECT_EQ(ui::CursorId(ui::GetCursor()), ui::IDC_WAIT);
        // Over an item's Label (a child of the Looper), then over the Looper's background.
        ui::Window* label = looper.GetItem(0)->FindOwnControl(kItemLabelId)->GetWindow();
        ASSERT_NE(label, nullptr);
        const ui::RECT labelArea = label->GetWindowRect();
        ui::InjectMouse(ui::WM_MOUSEMOVE, ui::POINT{labelArea.left + 3, labelArea.top + 3});
        ui::PumpMessages();
        EXPECT_EQ(ui::CursorId(ui::GetCursor()), ui::IDC_ARROW) << "over an item";
        ui::SetCursor(ui::LoadCursor(nullptr, ui::IDC_WAIT));
        ui::InjectMouse(ui::WM_MOUSEMOVE, ui::POINT{area.right - 30, area.bottom - 3});
        ui::PumpMessages();
        EXPECT_EQ(ui::CursorId(ui::GetCursor()), ui::IDC_ARROW) << "over the Looper";

        // The Looper loses the focus while the wait cursor shows.
        ui::SetFocus(looper.GetSafeHwnd());
        ui::SetCursor(ui::LoadCursor(nullptr, ui::IDC_WAIT));
        ui::SetFocus(page.GetSafeHwnd());
        ui::PumpMessages();
        EXPECT_EQ(ui::CursorId(ui::GetCursor()), ui::IDC_ARROW) << "after the focus loss";
    });
}

// Enter in an Input of the current item: the Input's own key handling first (its X15);
// the page's KeyPressed and key-13 actions when the Input leaves the key unhandled, when
// the focus is on no Input of the current item, or when there is no current item.
TEST_F(LooperTest, EnterInAnItemInputRunsTheInputsThenThePagesKeyHandling)
{
    constexpr int kHandlingInput = 22;
    constexpr int kPlainInput = 23;
    pageEvents = u"X13\x02X15";
    MakeProject(3, u"X6", [&] {
        project.AddControl(1, kHandlingInput, testing_support::kInputControl, u"Handles",
                           {{u"PGDPID", u"20"}, {u"PGDXPS", u"0"}, {u"PGDYPS", u"0"}, {u"PGDWDT", u"45"},
                            {u"PGDHGT", u"18"}, {u"PGDEVN", u"X15"}});
        project.AddControl(1, kPlainInput, testing_support::kInputControl, u"Plain",
                           {{u"PGDPID", u"20"}, {u"PGDXPS", u"50"}, {u"PGDYPS", u"0"}, {u"PGDWDT", u"45"},
                            {u"PGDHGT", u"18"}});
        project.AddAction(1, kHandlingInput, u"X15", 1, kProbeCode, u"input X15");
        project.AddAction(1, -2, u"X15", 1, kProbeCode, u"page X15");
        project.AddAction(1, -2, u"13", 2, kProbeCode, u"page enter");
    });
    WithLooper([&](CMyFormDlg& page, CMyLooper& looper) {
        EXPECT_EQ(looper.FillItems(kLooperFillInline), CString());
        ASSERT_EQ(looper.GetItemCount(), 3);
        auto inputOf = [&](int index, int id) {
            ui::PumpMessages();
            ControlContainer* item = looper.GetItem(index);
            ui::Window* window = item != nullptr ? item->FindOwnControl(id)->GetWindow() : nullptr;
            return window != nullptr ? window->GetSafeHwnd() : ui::HWND();
        };
        struct Case {
            const char* name;
            int current;
            int focusItem;
            int focusId;
            size_t inputEvents;
            size_t pageEvents;
        } cases[] = {
            {"the current item's Input with X15 handles it", 1, 1, kHandlingInput, 1, 0},
            {"the current item's Input without actions leaves it to the page", 1, 1, kPlainInput, 0, 1},
            {"an Input of another item is not the current item's", 1, 0, kHandlingInput, 0, 1},
            {"no current item", -1, 0, kHandlingInput, 0, 1},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            looper.SelectionChanged(c.current, false);
            const ui::HWND input = inputOf(c.focusItem, c.focusId);
            ASSERT_TRUE(input);
            ui::SetFocus(input);
            const size_t inputBefore = CountProbes(u"input X15");
            const size_t pageBefore = CountProbes(u"page X15");
            const size_t enterBefore = CountProbes(u"page enter");
            ui::PressKey(ui::VK_RETURN);
            ui::PumpMessages();
            EXPECT_EQ(CountProbes(u"input X15") - inputBefore, c.inputEvents);
            EXPECT_EQ(CountProbes(u"page X15") - pageBefore, c.pageEvents);
            EXPECT_EQ(CountProbes(u"page enter") - enterBefore, c.pageEvents);
            EXPECT_TRUE(ui::IsWindow(page.GetSafeHwnd()));
        }
    });
}

TEST_F(LooperTest, ItemAddedRunsOnTheUiThreadWithTheNewItemCurrent)
{
    MakeProject(3, u"X20");
    std::vector<int> currentDuringEvent;
    Probe(u"X20", [&](CMyFormDlg& page) {
        auto* looper = dynamic_cast<CMyLooper*>(page.Controls()->FindControlByIdAndType(kLooperId, kLooperType));
        currentDuringEvent.push_back(looper->GetCurrentIndex());
    });
    WithLooper([&](CMyFormDlg&, CMyLooper& looper) {
        EXPECT_FALSE(looper.hasClick);
        // Items without Radio, Table, List or Combo need no nested refresh: the first
        // item turns it off.
        looper.copyPreviousItemContent = true;
        // Asked for a background fill, a Looper with ItemAdded fills in the caller's thread.
        EXPECT_EQ(looper.FillItems(kLooperFillInBackground), CString());
        EXPECT_FALSE(looper.IsFilling());
        EXPECT_EQ(looper.GetCurrentIndex(), -1) << "the current index is back after each event";
        EXPECT_FALSE(looper.copyPreviousItemContent);
    });
    EXPECT_EQ(currentDuringEvent, (std::vector<int>{0, 1, 2}));
}

TEST_F(LooperTest, LineCommandsInsertAndDeleteLines)
{
    MakeProject(5);
    WithLooper([&](CMyFormDlg& page, CMyLooper& looper) {
        EXPECT_EQ(looper.FillItems(kLooperFillInline), CString());
        std::unique_ptr<ExecutionContext> context = MakeExecutionContext(state.globals, page.projectPrefix);
        ErrorRecord record;
        int32_t recordCount = 0;
        int32_t popup = 0;
        context->AttachRecords(&record, &recordCount, &popup);
        auto run = [&](auto command, const CString& parameters) {
            command(&page, CommandArgs{7, parameters, context.get()});
        };
        auto add = [&](const CString& line, const CString& value) {
            run(CmdLooperAddLine, u"CTRL(20)\x02" + line + u"\x02" u"COL_IND(1)\x05" + value);
        };
        looper.SelectionChanged(0, false);
        add(u"1", u"11");   // before line 1: the current item moves to 1
        EXPECT_EQ(ItemCode(looper, 0), CString(u"11"));
        EXPECT_EQ(looper.GetCurrentIndex(), 1);
        add(u"0", u"22");   // appends
        add(u"99", u"33");  // beyond the count: appends
        EXPECT_EQ(looper.GetItemCount(), 8);
        EXPECT_EQ(ItemCode(looper, 6), CString(u"22"));
        EXPECT_EQ(ItemCode(looper, 7), CString(u"33"));
        EXPECT_EQ(looper.SetItemColumnValue(0, 1, u"x"), 0) << "no second bound column";

        struct Case {
            const char16_t* line;
            int32_t code;
            int32_t count;
            int32_t current;
        };
        const Case cases[] = {
            {u"0", 0, 7, -1},    // the selected line (index 1) goes; nothing is current
            {u"0", -1701, 7, -1},
            {u"9", -1702, 7, -1},
            {u"-3", 0, 7, -1},   // negative lines other than -1 delete nothing
            {u"-1", 0, 0, -1},
        };
        for (const Case& c : cases) {
            SetError(&record, 1, u"before", u"", 0);
            run(CmdLooperDeleteLine, u"CTRL(20)\x02" + CString(c.line));
            EXPECT_EQ(record.code, c.code) << CString(c.line).ToUtf8();
            EXPECT_EQ(looper.GetItemCount(), c.count) << CString(c.line).ToUtf8();
            EXPECT_EQ(looper.GetCurrentIndex(), c.current) << CString(c.line).ToUtf8();
        }
        run(CmdLooperDeleteLine, u"CTRL(20)\x02" u"9");
        EXPECT_EQ(record.message, CString(u"Trying to delete line 9, but this line does not exist!"));
        EXPECT_EQ(record.location, CString(u"1.779"));
        // An unknown Looper clears the error record and changes nothing.
        run(CmdLooperDeleteLine, u"CTRL(99)\x02" u"1");
        EXPECT_EQ(record.code, 0);
    });
}

// The line of a line command is a numeric expression: a parenthesised part is a number
// too ("(1 + 1)" is line 2, not the text "11").
TEST_F(LooperTest, LineNumbersAreNumericExpressions)
{
    MakeProject(3);
    WithLooper([&](CMyFormDlg& page, CMyLooper& looper) {
        EXPECT_EQ(looper.FillItems(kLooperFillInline), CString());
        std::unique_ptr<ExecutionContext> context = MakeExecutionContext(state.globals, page.projectPrefix);
        ErrorRecord record;
        int32_t recordCount = 0;
        int32_t popup = 0;
        context->AttachRecords(&record, &recordCount, &popup);
        const CString second = u"(1" u"\x11" u"102+" u"\x11" u"1021)";
        const CString before = ItemCode(looper, 1);
        CmdLooperAddLine(&page, CommandArgs{7, u"CTRL(20)\x02" + second + u"\x02" u"COL_IND(1)\x05" u"77", context.get()});
        ASSERT_EQ(looper.GetItemCount(), 4);
        EXPECT_EQ(ItemCode(looper, 1), CString(u"77"));
        CmdLooperDeleteLine(&page, CommandArgs{7, u"CTRL(20)\x02" + second, context.get()});
        EXPECT_EQ(record.code, 0);
        ASSERT_EQ(looper.GetItemCount(), 3);
        EXPECT_EQ(ItemCode(looper, 1), before);
    });
}

TEST_F(LooperTest, DeletingLinesMovesTheCurrentIndex)
{
    MakeProject(7);
    WithLooper([&](CMyFormDlg&, CMyLooper& looper) {
        EXPECT_EQ(looper.FillItems(kLooperFillInline), CString());
        looper.SelectionChanged(5, false);
        looper.DeleteItem(2);
        EXPECT_EQ(looper.GetCurrentIndex(), 4);
        looper.DeleteItem(4);
        EXPECT_EQ(looper.GetCurrentIndex(), -1);
        looper.DeleteItem(looper.GetItemCount());
        EXPECT_EQ(looper.GetItemCount(), 5);
        EXPECT_EQ(ItemCode(looper, 2), CString(u"A0003"));
    });
}

}  // namespace
