// One dialog from a template in dialog units holding every standard control of the layer
// (texts, buttons, edits, list box, combo box, list view with its header, progress bar,
// month calendar and time picker), filled through the controls' own messages, and its
// pictures at 240 x 320 and 480 x 640 left in the test output folder
// (all-controls-240.png, all-controls-480.png).
#include "UiTestSupport.h"

#include "platform/ui/Button.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Display.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Input.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/ListView.h"
#include "platform/ui/MonthCalendar.h"
#include "platform/ui/Progress.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Static.h"
#include "platform/ui/TimePicker.h"
#include "support/BuildPaths.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace ui_test;

// Lays a form out in dialog units, loads it while it is being created, then checks and captures it
// once per screen profile. The ids below are the link between the three parts: the template
// assigns them, the dialog's fill step addresses controls by them, and the test reads counts and
// selections back through them. The screen profile is shared state outside the dialog, so it is
// switched before each dialog is built and put back at the end.
enum : int {
    kCodeId = 2001,
    kNotesId,
    kPinId,
    kFixedId,
    kUrgentId,
    kDockAId,
    kDockBId,
    kShopsId,
    kUnitId,
    kItemsId,
    kProgressId,
    kDateId,
    kTimeId,
};

// A stock count form: a column of small controls on the left, the lists on the right,
// the calendar and the clock under them, in dialog units of "System" 8.
DialogTemplate StockCountTemplate()
{
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
    // Items keep a margin of 2 units: the right column ends at 130 (67 + 63, or 85 + 45) and the
    // last row at 171 (160 + 11). An item reaching further needs a larger size here.
    t.cx = 132;
    t.cy = 173;
    t.caption = u"Stock count";
    t.fontName = u"System";
    t.pointSize = 8;
    // Despite its name this is WS_VISIBLE alone; no item states WS_CHILD.
    const DWORD child = WS_VISIBLE;
    // Item order is also the tab order. "Out" has no WS_GROUP and so shares the radio group that
    // "In" opens. The combo box's height of 50 covers field and open list together; closed, it
    // shows just the field and stays clear of the list view starting at 54.
    t.items = {
        {u"STATIC", u"Code:", IDC_STATIC, child | SS_LEFT, 2, 3, 21, 9},
        {u"EDIT", u"", kCodeId, child | WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP, 24, 2, 40, 11},
        {u"STATIC", u"PIN:", IDC_STATIC, child | SS_LEFT, 67, 3, 17, 9},
        {u"EDIT", u"", kPinId, child | WS_BORDER | ES_PASSWORD | WS_TABSTOP, 85, 2, 45, 11},
        {u"EDIT", u"", kNotesId, child | WS_BORDER | ES_MULTILINE | WS_VSCROLL | WS_TABSTOP, 2, 15, 62, 24},
        {u"EDIT", u"", kFixedId, child | WS_BORDER | ES_READONLY, 67, 15, 63, 11},
        {u"BUTTON", u"Urgent", kUrgentId, child | BS_AUTOCHECKBOX | WS_TABSTOP, 67, 28, 63, 10},
        {u"BUTTON", u"In", kDockAId, child | BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 2, 41, 31, 10},
        {u"BUTTON", u"Out", kDockBId, child | BS_AUTORADIOBUTTON, 34, 41, 31, 10},
        {u"COMBOBOX", u"", kUnitId, child | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 67, 40, 63, 50},
        {u"LISTBOX", u"", kShopsId, child | WS_BORDER | LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP, 2, 54, 44, 41},
        {WC_LISTVIEW, u"", kItemsId, child | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_TABSTOP,
         48, 54, 82, 41},
        {u"STATIC", u"Counted:", IDC_STATIC, child | SS_LEFT, 2, 97, 31, 9},
        {PROGRESS_CLASS, u"", kProgressId, child | WS_BORDER, 34, 97, 96, 8},
        {u"SysMonthCal32", u"", kDateId, child | WS_BORDER | WS_TABSTOP, 2, 108, 128, 50},
        {u"SysDateTimePick32", u"", kTimeId, child | WS_BORDER | WS_TABSTOP, 2, 160, 46, 11},
        {u"BUTTON", u"Save", IDOK, child | BS_DEFPUSHBUTTON | WS_TABSTOP, 51, 160, 38, 11},
        {u"BUTTON", u"Cancel", IDCANCEL, child | WS_TABSTOP, 92, 160, 38, 11},
    };
    return t;
}

class StockCountDialog : public Dialog {
public:
    StockCountDialog() : Dialog(StockCountTemplate()) {}
    // Destroys the window while this class's overrides are still in place. In the test it runs at
    // the end of each pass, before the next profile is set.
    ~StockCountDialog() override { DestroyWindow(); }

    BOOL OnInitDialog() override
    {
        // The controls already exist when this runs. The base result is handed back because it
        // tells the dialog manager whether to set the default focus.
        const BOOL result = Dialog::OnInitDialog();
        Fill();
        return result;
    }

private:
    // The send is synchronous, so callers may pass pointers to locals. The ::ui:: prefix picks the
    // free functions over window members of the same name.
    LRESULT Send(int id, UINT message, WPARAM wParam, LPARAM lParam)
    {
        return ::ui::SendMessage(::ui::GetDlgItem(GetSafeHwnd(), id), message, wParam, lParam);
    }

    void SetText(int id, const char16_t* text) { SetDlgItemText(id, text); }

    // Order matters here: strings go in before the selection that indexes them, columns before
    // rows, and a row before its second cell.
    void Fill()
    {
        SetText(kCodeId, u"ST-0042");
        SetText(kPinId, u"1234");
        SetText(kNotesId, u"Shelf 4 recounted\r\nTwo boxes damaged");
        SetText(kFixedId, u"Warehouse 2");
        Send(kUrgentId, BM_SETCHECK, BST_CHECKED, 0);
        Send(kDockBId, BM_SETCHECK, BST_CHECKED, 0);
        for (const char16_t* shop : {u"Lisbon", u"Porto", u"Braga", u"Faro", u"Evora"})
            Send(kShopsId, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shop));
        // Indexes count from 0 and the list box has no LBS_SORT, so 1 is "Porto"; sorted, it would
        // be "Evora".
        Send(kShopsId, LB_SETCURSEL, 1, 0);
        for (const char16_t* unit : {u"Pieces", u"Boxes", u"Pallets"})
            Send(kUnitId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(unit));
        Send(kUnitId, CB_SETCURSEL, 1, 0);

        // A mask of 0 in wParam applies all the bits of lParam.
        Send(kItemsId, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
        const char16_t* headings[] = {u"Item", u"Qty"};
        // In dialog units: 50 + 28 = 78 of the list's 82, which leaves room for its border.
        const int widths[] = {50, 28};
        for (int column = 0; column < 2; ++column) {
            LVCOLUMN lvc;
            lvc.mask = LVCF_TEXT | LVCF_WIDTH;
            lvc.cx = MapDialogWidth(widths[column]);
            lvc.pszText = const_cast<char16_t*>(headings[column]);
            Send(kItemsId, LVM_INSERTCOLUMN, column, reinterpret_cast<LPARAM>(&lvc));
        }
        const char16_t* rows[][2] = {{u"Screws M4", u"1200"}, {u"Washers", u"850"}, {u"Hinges", u"64"}};
        for (int row = 0; row < 3; ++row) {
            LVITEM item;
            item.mask = LVIF_TEXT;
            item.iItem = row;
            item.pszText = const_cast<char16_t*>(rows[row][0]);
            Send(kItemsId, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
            // Inserting fills the first cell only. LVM_SETITEMTEXT takes the row from wParam and
            // the column from iSubItem, so row 0 gets "1200" under "Qty".
            item.iSubItem = 1;
            item.pszText = const_cast<char16_t*>(rows[row][1]);
            Send(kItemsId, LVM_SETITEMTEXT, row, reinterpret_cast<LPARAM>(&item));
        }
        LVITEM selected;
        // stateMask names the bits to change; without it the state would be ignored. The row is 1,
        // "Washers", and LVS_SHOWSELALWAYS keeps it marked while the focus is elsewhere.
        selected.state = selected.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        Send(kItemsId, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&selected));

        // The bar keeps its default range of 0 to 100, so this is 70 percent.
        Send(kProgressId, PBM_SETPOS, 70, 0);
        SYSTEMTIME when;
        when.wYear = 2026;
        when.wMonth = 12;
        when.wDay = 14;
        when.wHour = 9;
        when.wMinute = 30;
        Send(kDateId, MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&when));
        Send(kTimeId, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&when));
    }

    // A width in dialog units as pixels of this dialog.
    int MapDialogWidth(int units)
    {
        // Column widths are wanted in pixels, unlike the template's sizes. With left at 0, the
        // mapped right edge is the width: at a base width of 6 pixels, 50 units give 50 * 6 / 4 =
        // 75.
        RECT rect{0, 0, units, 0};
        MapDialogRect(GetSafeHwnd(), &rect);
        return rect.right;
    }
};

TEST(AllControlsDialog, EveryControlInOneDialogAtBothScreenDensities)
{
    const ScreenProfile saved = GetScreenProfile();
    const std::filesystem::path folder = QCLIENT_TEST_OUTPUT_DIR;
    std::filesystem::create_directories(folder);
    struct Case {
        ScreenProfile profile;
        const char* name;
    };
    const Case cases[] = {{ScreenProfile::Portrait240(), "all-controls-240.png"},
                          {ScreenProfile::Portrait480(), "all-controls-480.png"}};
    for (const Case& c : cases) {
        // Set and pumped before the dialog exists, so that its units and metrics come from the new
        // profile.
        SetScreenProfile(c.profile);
        PumpMessages();
        StockCountDialog dialog;
        ASSERT_TRUE(dialog.CreateModeless());
        PumpMessages();
        // Puts the focus in a known control; the pump after it lets the change be handled before
        // the picture is taken.
        SetFocus(GetDlgItem(dialog, kCodeId));
        PumpMessages();
        // Every item became a window of its registered class and fits on the screen.
        const RECT window = dialog.GetWindowRect();
        EXPECT_GE(window.left, 0);
        EXPECT_LE(window.right, c.profile.width);
        EXPECT_LE(window.bottom, c.profile.height);
        for (const int id : {kCodeId, kNotesId, kPinId, kFixedId, kUrgentId, kDockAId, kDockBId, kShopsId, kUnitId,
                             kItemsId, kProgressId, kDateId, kTimeId}) {
            const HWND control = GetDlgItem(dialog, id);
            ASSERT_TRUE(IsWindow(control)) << id;
            EXPECT_NE(dynamic_cast<Window*>(Window::FromHandle(control)), nullptr) << id;
        }
        // These three values mirror the fill step: five shops, "Boxes" at index 1 and three rows.
        // Change them together.
        EXPECT_EQ(SendMessage(GetDlgItem(dialog, kShopsId), LB_GETCOUNT, 0, 0), 5);
        EXPECT_EQ(SendMessage(GetDlgItem(dialog, kUnitId), CB_GETCURSEL, 0, 0), 1);
        EXPECT_EQ(SendMessage(GetDlgItem(dialog, kItemsId), LVM_GETITEMCOUNT, 0, 0), 3);
        const std::string picture = (folder / c.name).string();
        ASSERT_TRUE(SaveScreenshot(picture));
        // Only rules out an empty or stub file; the picture's content is not compared with
        // anything.
        EXPECT_GT(std::filesystem::file_size(picture), 1000u);
    }
    SetScreenProfile(saved);
    PumpMessages();
}

}  // namespace
