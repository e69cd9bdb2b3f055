// The combo box control driven by taps and keys: opening, picking, cancelling and the
// order of its notifications, silence for programmatic selection, the height of field
// and list, owner-drawn field and rows, colours of the field and of the list window.
#include "ControlTestSupport.h"

#include "platform/ui/ComboBox.h"
#include "platform/ui/Display.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace ui_test;

constexpr int kComboId = 31;
constexpr int kTotalHeight = 120;
constexpr UINT kF4Key = 0x73;

class ComboBoxTest : public ::testing::Test {
protected:
    void Open(DWORD style, int itemCount)
    {
        host.onInit = [=, this](ProbeDialog& dialog) {
            ASSERT_TRUE(combo.Create(style | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL,
                                     Rect(10, 10, 150, kTotalHeight), dialog, kComboId));
            for (int i = 0; i < itemCount; ++i)
                combo.AddString(CString::Formatted(u"Colour %d", i));
            other.Create(u"Probe", u"Other", WS_CHILD | WS_VISIBLE | WS_TABSTOP, Rect(10, 200, 100, 24), dialog, 32);
        };
        host.initResult = FALSE;
        ASSERT_TRUE(host.CreateModeless());
        SetFocus(host);  // no control has the focus to begin with
        PumpMessages();
        host.ClearLogs();
    }
    // The selection field (the window's client area is taller while the list is open).
    RECT Field()
    {
        return RECT{0, 0, combo.GetClientRect().right, combo.GetItemHeight(-1) + 2 * GetSystemMetrics(SM_CYEDGE)};
    }
    // A row of the open list, in the list's client coordinates.
    RECT Row(int index)
    {
        RECT rect{};
        combo.GetListBox()->GetItemRect(index, &rect);
        return rect;
    }
    void TapRow(int index) { stylus.TapCentre(*combo.GetListBox(), Row(index)); }

    Stylus stylus;
    HostDialog host;
    ComboBoxControl combo;
    ProbeWindow other;
};

TEST_F(ComboBoxTest, TapOpensTheListAndATapOnARowPicksIt)
{
    Open(CBS_DROPDOWNLIST, 5);
    const int fieldHeight = combo.GetWindowRect().Height();
    EXPECT_LT(fieldHeight, kTotalHeight);
    EXPECT_EQ(fieldHeight, combo.GetItemHeight(-1) + 2 * GetSystemMetrics(SM_CYEDGE));
    EXPECT_FALSE(combo.GetListBox()->IsWindowVisible());

    stylus.TapCentre(combo, Field());
    EXPECT_EQ(Codes(host.notes), (std::vector<UINT>{CBN_SETFOCUS, CBN_DROPDOWN}));
    EXPECT_TRUE(combo.GetDroppedState());
    EXPECT_TRUE(combo.GetListBox()->IsWindowVisible());
    EXPECT_EQ(combo.GetWindowRect().Height(), kTotalHeight);
    EXPECT_EQ(GetFocus(), combo.GetSafeHwnd());  // the focus stays on the combo box

    host.ClearLogs();
    TapRow(3);
    EXPECT_EQ(Codes(host.notes), (std::vector<UINT>{CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE}));
    EXPECT_EQ(host.notes.back().id, kComboId);
    EXPECT_FALSE(combo.GetDroppedState());
    EXPECT_FALSE(combo.GetListBox()->IsWindowVisible());
    EXPECT_EQ(combo.GetWindowRect().Height(), fieldHeight);
    EXPECT_EQ(combo.GetCurSel(), 3);
    EXPECT_EQ(combo.GetWindowText(), CString(u"Colour 3"));

    // Picking the row that is already selected closes without CBN_SELCHANGE.
    stylus.TapCentre(combo, Field());
    host.ClearLogs();
    TapRow(3);
    EXPECT_EQ(Codes(host.notes), (std::vector<UINT>{CBN_SELENDOK, CBN_CLOSEUP}));
}

TEST_F(ComboBoxTest, TapOutsideEscapeAndFocusLossCancel)
{
    Open(CBS_DROPDOWNLIST, 5);
    combo.SetCurSel(1);
    const std::vector<UINT> cancelled{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP};

    // A tap on the dialog below the open list: closed, nothing picked, the tap swallowed.
    stylus.TapCentre(combo, Field());
    host.ClearLogs();
    stylus.Tap(host, POINT{220, 250});
    EXPECT_EQ(Codes(host.notes), (std::vector<UINT>{CBN_SELENDCANCEL, CBN_CLOSEUP}));
    EXPECT_EQ(combo.GetCurSel(), 1);
    EXPECT_EQ(GetCapture(), HWND());

    // Keys move the highlight in the open list; Escape puts the old selection back.
    host.ClearLogs();
    stylus.Key(kF4Key);
    stylus.Key(VK_DOWN);
    stylus.Key(VK_DOWN);
    EXPECT_EQ(combo.GetListBox()->GetCurSel(), 3);
    stylus.Key(VK_ESCAPE);
    EXPECT_EQ(Codes(host.notes), cancelled);
    EXPECT_EQ(combo.GetCurSel(), 1);
    EXPECT_TRUE(IsWindow(host.GetSafeHwnd()));  // Escape did not reach the dialog manager

    // A tap on the field of the open box closes it too.
    host.ClearLogs();
    stylus.TapCentre(combo, Field());
    stylus.TapCentre(combo, Field());
    EXPECT_EQ(Codes(host.notes), cancelled);

    // The focus moving away while open.
    host.ClearLogs();
    combo.ShowDropDown(TRUE);
    other.SetFocus();
    PumpMessages();
    EXPECT_EQ(Codes(host.notes), (std::vector<UINT>{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP, CBN_KILLFOCUS}));
    EXPECT_FALSE(combo.GetDroppedState());
}

TEST_F(ComboBoxTest, KeysOnTheClosedBoxSelectAndEnterPicksInTheOpenList)
{
    Open(CBS_DROPDOWNLIST, 4);
    combo.SetFocus();
    PumpMessages();
    host.ClearLogs();
    stylus.Key(VK_DOWN);
    stylus.Key(VK_DOWN);
    stylus.Key(VK_UP);
    stylus.Key(VK_UP);  // at the top: nothing
    EXPECT_EQ(Codes(host.notes), (std::vector<UINT>{CBN_SELCHANGE, CBN_SELCHANGE, CBN_SELCHANGE}));
    EXPECT_EQ(combo.GetCurSel(), 0);

    host.ClearLogs();
    keybd_event(static_cast<BYTE>(VK_MENU), 0, 0, 0);
    stylus.Key(VK_DOWN);
    keybd_event(static_cast<BYTE>(VK_MENU), 0, KEYEVENTF_KEYUP, 0);
    PumpMessages();
    EXPECT_TRUE(combo.GetDroppedState());
    stylus.Key(VK_END);
    stylus.Key(VK_RETURN);
    EXPECT_EQ(Codes(host.notes), (std::vector<UINT>{CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE}));
    EXPECT_EQ(combo.GetCurSel(), 3);
    EXPECT_TRUE(IsWindow(host.GetSafeHwnd()));  // Enter did not press the dialog's OK

    // A typed letter selects the next item starting with it.
    combo.InsertString(1, u"Blue");
    host.ClearLogs();
    stylus.Key('B');
    EXPECT_EQ(combo.GetCurSel(), 1);
    EXPECT_EQ(Codes(host.notes), (std::vector<UINT>{CBN_SELCHANGE}));
}

TEST_F(ComboBoxTest, ProgrammaticSelectionIsSilent)
{
    Open(CBS_DROPDOWNLIST, 3);
    EXPECT_EQ(combo.SetCurSel(2), 2);
    EXPECT_EQ(combo.GetWindowText(), CString(u"Colour 2"));
    EXPECT_EQ(combo.SetCurSel(-1), CB_ERR);
    EXPECT_EQ(combo.GetCurSel(), -1);
    EXPECT_EQ(combo.GetWindowText(), CString());
    combo.SetCurSel(1);
    EXPECT_EQ(combo.SetCurSel(3), CB_ERR);  // one past the items clears as well
    EXPECT_EQ(combo.GetCurSel(), -1);
    combo.SetWindowText(u"Colour 0");
    EXPECT_EQ(combo.GetCurSel(), 0);
    EXPECT_TRUE(host.notes.empty());

    // The item messages reach the list.
    EXPECT_EQ(combo.GetCount(), 3);
    EXPECT_EQ(combo.GetLBText(1), CString(u"Colour 1"));
    EXPECT_EQ(combo.GetLBTextLen(1), 8);
    EXPECT_EQ(combo.GetLBTextLen(5), CB_ERR);
    EXPECT_EQ(combo.FindStringExact(-1, u"colour 2"), 2);
    EXPECT_EQ(combo.SetItemData(2, 42), 1);
    EXPECT_EQ(combo.GetItemData(2), 42u);
    EXPECT_EQ(combo.DeleteString(0), 2);
    EXPECT_EQ(combo.GetCurSel(), -1);
    combo.ResetContent();
    EXPECT_EQ(combo.GetCount(), 0);
    EXPECT_TRUE(host.notes.empty());
}

TEST_F(ComboBoxTest, HeightGivenIsFieldAndListTogether)
{
    Open(CBS_DROPDOWNLIST, 3);
    RECT dropped{};
    combo.GetDroppedControlRect(&dropped);
    const RECT window = combo.GetWindowRect();
    EXPECT_EQ(dropped, (RECT{window.left, window.top, window.right, window.top + kTotalHeight}));

    // A move with a new height, then a new field height, as a page's layout does.
    combo.MoveWindow(10, 10, 150, 150);
    EXPECT_EQ(combo.SetItemHeight(-1, 20), CB_OKAY);
    EXPECT_EQ(combo.GetItemHeight(-1), 20);
    EXPECT_EQ(combo.GetWindowRect().Height(), 20 + 2 * GetSystemMetrics(SM_CYEDGE));
    combo.GetDroppedControlRect(&dropped);
    EXPECT_EQ(dropped.bottom - dropped.top, 150);
    combo.ShowDropDown(TRUE);
    EXPECT_EQ(combo.GetWindowRect().Height(), 150);
    const RECT list = combo.GetListBox()->GetWindowRect();
    EXPECT_EQ(list.top, combo.GetWindowRect().top + 24);
    EXPECT_EQ(list.bottom, combo.GetWindowRect().bottom);
    combo.ShowDropDown(FALSE);

    // Row heights are the list's.
    EXPECT_EQ(combo.SetItemHeight(0, 30), CB_OKAY);
    EXPECT_EQ(combo.GetItemHeight(0), 30);
    EXPECT_EQ(combo.SetItemHeight(0, 0), CB_ERR);
}

// A border lies around the field, which keeps its item's height inside its edge, and the
// height with the list open stays what was given. Before, the border came out of the
// field, which then cut its text.
TEST_F(ComboBoxTest, ABorderLiesAroundTheFieldAndKeepsTheOpenHeight)
{
    Open(CBS_DROPDOWNLIST, 3);
    const int field = combo.GetItemHeight(-1) + 2 * GetSystemMetrics(SM_CYEDGE);
    const int border = GetSystemMetrics(SM_CYBORDER);
    EXPECT_EQ(combo.GetWindowRect().Height(), field);
    for (const bool framed : {true, false, true}) {
        SCOPED_TRACE(framed ? "with a border" : "without");
        combo.ModifyStyle(framed ? 0 : WS_BORDER, framed ? WS_BORDER : 0, SWP_FRAMECHANGED);
        const int frame = framed ? 2 * border : 0;
        EXPECT_EQ(combo.GetWindowRect().Height(), field + frame);
        EXPECT_EQ(combo.GetClientRect().Height(), field);
        RECT dropped{};
        combo.GetDroppedControlRect(&dropped);
        EXPECT_EQ(dropped.bottom - dropped.top, kTotalHeight);
        combo.ShowDropDown(TRUE);
        const RECT window = combo.GetWindowRect();
        EXPECT_EQ(window.Height(), kTotalHeight);
        EXPECT_EQ(combo.GetListBox()->GetWindowRect().top, window.top + frame / 2 + field);
        combo.ShowDropDown(FALSE);
        EXPECT_EQ(combo.GetWindowRect().Height(), field + frame);
    }
    // The border changed while the list is open: the list stays open under the field.
    combo.ShowDropDown(TRUE);
    combo.ModifyStyle(WS_BORDER, 0, SWP_FRAMECHANGED);
    EXPECT_TRUE(combo.GetDroppedState());
    EXPECT_EQ(combo.GetListBox()->GetWindowRect().top, combo.GetWindowRect().top + field);
    combo.ShowDropDown(FALSE);
    EXPECT_EQ(combo.GetWindowRect().Height(), field);
}

TEST_F(ComboBoxTest, LongListScrollsWhileOpen)
{
    Open(CBS_DROPDOWNLIST, 30);
    stylus.TapCentre(combo, Field());
    ListBoxControl& list = *combo.GetListBox();
    ASSERT_TRUE(list.GetStyle() & WS_VSCROLL);
    const RECT window = list.GetWindowRect();
    TapAt(POINT{window.right - 3, window.bottom - 3});  // the bar's lower arrow
    PumpMessages();
    EXPECT_EQ(list.GetTopIndex(), 1);
    EXPECT_TRUE(combo.GetDroppedState());
    host.ClearLogs();
    TapRow(list.GetTopIndex());
    EXPECT_EQ(combo.GetCurSel(), 1);
    EXPECT_EQ(Codes(host.notes), (std::vector<UINT>{CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE}));
}

TEST_F(ComboBoxTest, OwnerDrawnFieldAndRowsGoToTheParent)
{
    host.measure = [](const MEASUREITEMSTRUCT& m) { return m.itemID == static_cast<UINT>(-1) ? 18u : 22u; };
    host.onInit = [this](ProbeDialog& dialog) {
        ASSERT_TRUE(combo.Create(CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VISIBLE | WS_VSCROLL,
                                 Rect(10, 10, 150, kTotalHeight), dialog, kComboId));
    };
    host.initResult = FALSE;
    ASSERT_TRUE(host.CreateModeless());
    PumpMessages();
    ASSERT_EQ(host.measures.size(), 2u);
    EXPECT_EQ(host.measures[0].itemID, static_cast<UINT>(-1));
    EXPECT_EQ(host.measures[1].itemID, 0u);
    for (const MEASUREITEMSTRUCT& m : host.measures) {
        EXPECT_EQ(m.CtlType, ODT_COMBOBOX);
        EXPECT_EQ(m.CtlID, static_cast<UINT>(kComboId));
    }
    EXPECT_EQ(combo.GetItemHeight(-1), 18);
    EXPECT_EQ(combo.GetItemHeight(0), 22);
    for (const char16_t* text : {u"Red", u"Green", u"Blue"})
        combo.AddString(text);
    combo.SetItemData(1, 5);
    combo.SetCurSel(1);

    // The field: the selected item with ODS_COMBOBOXEDIT, highlighted while focused.
    host.ClearLogs();
    UpdateWindow(host);
    ASSERT_EQ(host.draws.size(), 1u);
    EXPECT_EQ(host.draws[0].item, 1);
    EXPECT_EQ(host.draws[0].state, ODS_COMBOBOXEDIT);
    EXPECT_EQ(host.draws[0].data, 5u);
    EXPECT_EQ(host.draws[0].window, combo.GetSafeHwnd());
    combo.SetFocus();
    host.ClearLogs();
    UpdateWindow(host);
    ASSERT_EQ(host.draws.size(), 1u);
    EXPECT_EQ(host.draws[0].state, ODS_COMBOBOXEDIT | ODS_SELECTED | ODS_FOCUS);

    // The open list's rows, as the combo box's own, and the highlighted row's focus drawing.
    combo.ShowDropDown(TRUE);
    host.ClearLogs();
    UpdateWindow(host);
    std::vector<DrawCall> rows;
    for (const DrawCall& d : host.draws)
        if (!(d.state & ODS_COMBOBOXEDIT))
            rows.push_back(d);
    ASSERT_EQ(rows.size(), 4u);
    for (const DrawCall& d : rows) {
        EXPECT_EQ(d.ctlType, ODT_COMBOBOX);
        EXPECT_EQ(d.ctlId, static_cast<UINT>(kComboId));
        EXPECT_EQ(d.window, combo.GetSafeHwnd());
        EXPECT_EQ(d.rect.bottom - d.rect.top, 22);
    }
    EXPECT_EQ(rows[1].state, ODS_SELECTED);
    EXPECT_EQ(rows[3].state, ODS_SELECTED | ODS_FOCUS);
    EXPECT_EQ(rows[3].action, ODA_FOCUS);
    EXPECT_EQ(rows[3].item, 1);
    // The empty field draws as item -1.
    combo.ShowDropDown(FALSE);
    combo.SetCurSel(-1);
    host.ClearLogs();
    UpdateWindow(host);
    ASSERT_FALSE(host.draws.empty());
    EXPECT_EQ(host.draws.back().item, -1);
}

TEST_F(ComboBoxTest, FieldAndListAskForColoursAndTheListCanBeSubclassed)
{
    HBRUSH green = CreateSolidBrush(RGB(200, 255, 200));
    host.colours = [&](UINT, HDC, HWND) { return green; };
    Open(CBS_DROPDOWNLIST, 3);
    HWND listWindow = combo.GetListBox()->GetSafeHwnd();
    int listPaints = 0;
    AddSubclass(listWindow, [&](HWND, UINT message, WPARAM wParam, LPARAM lParam, const NextProcedure& next) {
        if (message == WM_PAINT)
            ++listPaints;
        return next(message, wParam, lParam);
    });
    host.ClearLogs();
    combo.ShowDropDown(TRUE);
    UpdateWindow(host);
    EXPECT_GT(listPaints, 0);
    const auto& asked = host.colourRequests;
    EXPECT_NE(std::find(asked.begin(), asked.end(), std::make_pair(WM_CTLCOLOREDIT, combo.GetSafeHwnd())), asked.end());
    EXPECT_NE(std::find(asked.begin(), asked.end(), std::make_pair(WM_CTLCOLORLISTBOX, listWindow)), asked.end());
    // The list's empty area shows the parent's brush.
    const RECT list = combo.GetListBox()->GetWindowRect();
    EXPECT_EQ(GetScreenPixel(list.left + 10, list.bottom - 4), RGB(200, 255, 200));
    DestroyWindow(host);
    DeleteObject(green);
}

// A list control on a panel that another thread fills: the requests are served by the
// window's own thread while it waits, and the items arrive whole and in order.
TEST_F(ComboBoxTest, ItemsSentFromAnotherThreadArriveInOrder)
{
    Open(CBS_DROPDOWNLIST, 2);
    const HWND target = combo.GetSafeHwnd();
    std::atomic<bool> done{false};
    std::thread filler([&] {
        SendMessage(target, CB_RESETCONTENT, 0, 0);
        for (int i = 0; i < 25; ++i) {
            const CString text = CString::Formatted(u"Row %d", i);
            SendMessage(target, CB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.GetString()));
        }
        done = true;
    });
    EXPECT_TRUE(WaitServingSent([&] { return done.load(); }, 10000));
    filler.join();
    ASSERT_EQ(combo.GetCount(), 25);
    EXPECT_EQ(combo.GetLBText(0), CString(u"Row 0"));
    EXPECT_EQ(combo.GetLBText(24), CString(u"Row 24"));
    EXPECT_EQ(combo.GetCurSel(), -1);
    EXPECT_TRUE(host.notes.empty());
}

// An action bound to the selection change may close the page that holds the combo box.
TEST_F(ComboBoxTest, SelectionHandlerMayDestroyTheComboBox)
{
    Open(CBS_DROPDOWNLIST, 3);
    host.onNote = [this](const Notification& note) {
        if (note.code == CBN_SELCHANGE)
            DestroyWindow(host);
    };
    stylus.TapCentre(combo, Field());
    TapRow(2);
    EXPECT_FALSE(IsWindow(combo.GetSafeHwnd()));
    EXPECT_EQ(GetCapture(), HWND());
}

}  // namespace
