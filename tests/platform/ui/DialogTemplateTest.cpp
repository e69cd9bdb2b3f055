// Dialogs built from templates: the window and its controls laid out in dialog units
// of the template's font (at both screen densities), the controls made by class name,
// data exchange of texts and check states in both directions, controls attached to
// objects of the dialog, and a picture of such a dialog at 240 x 320 and 480 x 640 left
// in the test output folder (controls-dialog-240.png, controls-dialog-480.png).
#include "UiTestSupport.h"

#include "platform/ui/Button.h"
#include "platform/ui/Display.h"
#include "platform/ui/Input.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Progress.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Static.h"
#include "support/BuildPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

using namespace ui_test;

constexpr int kNumberId = 1001;
constexpr int kPaidId = 1002;
constexpr int kPriorityId = 1003;
constexpr int kPalletId = 1004;
constexpr int kBoxId = 1005;
constexpr int kBagId = 1006;
constexpr int kProgressId = 1007;
constexpr int kNoteId = 1008;
constexpr int kPrintId = 1009;

// A goods receipt: statics, a separator, check boxes, a radio group, a progress bar and
// push buttons, in dialog units of "System" 8.
DialogTemplate ReceiptTemplate()
{
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
    t.cx = 130;
    t.cy = 160;
    t.caption = u"Goods receipt";
    t.fontName = u"System";
    t.pointSize = 8;
    const DWORD child = WS_VISIBLE;
    t.items = {
        {u"STATIC", u"Receipt:", IDC_STATIC, child | SS_LEFT, 4, 4, 40, 10},
        {u"STATIC", u"", kNumberId, child | SS_RIGHT | SS_NOPREFIX, 46, 4, 80, 10},
        {u"STATIC", u"", IDC_STATIC, child | SS_SUNKEN, 2, 17, 126, 1},
        {u"BUTTON", u"Paid", kPaidId, child | BS_AUTOCHECKBOX | WS_TABSTOP, 4, 22, 50, 12},
        {u"BUTTON", u"Fragile && heavy", kPriorityId, child | BS_AUTO3STATE | WS_TABSTOP, 56, 22, 72, 12},
        {u"BUTTON", u"Pallet", kPalletId, child | BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 4, 37, 40, 12},
        {u"BUTTON", u"Box", kBoxId, child | BS_AUTORADIOBUTTON, 46, 37, 38, 12},
        {u"BUTTON", u"Bag", kBagId, child | BS_AUTORADIOBUTTON, 86, 37, 40, 12},
        {u"STATIC", u"Unloaded:", IDC_STATIC, child | WS_GROUP, 4, 54, 60, 10},
        {u"msctls_progress32", u"", kProgressId, child, 4, 65, 122, 9},
        {u"STATIC", u"Check the seal before signing. Damaged goods go to the return bay.", kNoteId,
         child | SS_LEFT, 4, 80, 122, 26},
        {u"BUTTON", u"Print the delivery label", kPrintId, child | BS_MULTILINE | WS_TABSTOP, 4, 110, 60, 24},
        {u"BUTTON", u"OK", IDOK, child | BS_DEFPUSHBUTTON | WS_TABSTOP, 24, 140, 40, 14},
        {u"BUTTON", u"Cancel", IDCANCEL, child | WS_TABSTOP, 68, 140, 40, 14},
    };
    return t;
}

// A progress bar class of the dialog's own, attached to the template's control.
class CountingProgress : public ProgressControl {
public:
    int paints = 0;

protected:
    void Paint() override
    {
        ++paints;
        ProgressControl::Paint();
    }
};

class ReceiptDialog : public Dialog {
public:
    ReceiptDialog() : Dialog(ReceiptTemplate()) {}
    ~ReceiptDialog() override { DestroyWindow(); }

    void DoDataExchange(DataExchange* exchange) override
    {
        Dialog::DoDataExchange(exchange);
        DDX_Control(exchange, kProgressId, progress);
        DDX_Text(exchange, kNumberId, number);
        DDX_Check(exchange, kPaidId, paid);
        DDX_Check(exchange, kPriorityId, priority);
        DDX_Radio(exchange, kPalletId, packing);
        if (exchangeMissing)
            DDX_Text(exchange, 4242, number);
    }
    BOOL OnInitDialog() override
    {
        const BOOL result = Dialog::OnInitDialog();
        progress.SetPos(60);
        if (confirmAtOnce)
            PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        return result;
    }

    CString number = u"R-1042";
    int paid = 0;
    int priority = BST_INDETERMINATE;
    int packing = 1;
    bool exchangeMissing = false;
    bool confirmAtOnce = false;
    CountingProgress progress;
};

POINT CentreOf(HWND hwnd)
{
    RECT rect;
    GetWindowRect(hwnd, &rect);
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

// A control's rectangle in its dialog's client coordinates.
RECT PlaceOf(HWND dialog, int id)
{
    RECT rect;
    GetWindowRect(GetDlgItem(dialog, id), &rect);
    MapWindowPoints(HWND(), dialog, &rect);
    return rect;
}

TEST(DialogTemplate, LaysOutInDialogUnitsOfItsFont)
{
    const ScreenProfile saved = GetScreenProfile();
    SIZE units[2];
    SIZE sizes[2];
    const ScreenProfile profiles[2] = {ScreenProfile::Portrait240(), ScreenProfile::Portrait480()};
    for (int i = 0; i < 2; ++i) {
        SetScreenProfile(profiles[i]);
        ReceiptDialog dialog;
        ASSERT_TRUE(dialog.CreateModeless());
        PumpMessages();
        const HWND hwnd = dialog.GetSafeHwnd();

        // The base units are the font's: its height and half the rounded average of
        // the width of the 52 letters.
        HFONT font = dialog.GetDialogFont();
        ASSERT_NE(font, nullptr);
        HDC dc = GetDC(hwnd);
        SelectObject(dc, font);
        TEXTMETRIC metrics;
        GetTextMetrics(dc, &metrics);
        SIZE letters;
        GetTextExtentPoint32(dc, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &letters);
        ReleaseDC(hwnd, dc);
        units[i] = dialog.GetBaseUnits();
        EXPECT_EQ(units[i].cy, metrics.tmHeight);
        EXPECT_EQ(units[i].cx, (letters.cx / 26 + 1) / 2);
        LOGFONT info;
        GetFontInfo(font, &info);
        EXPECT_EQ(info.lfHeight, -static_cast<int>(std::lround(8.0 * profiles[i].dpi / 72)));

        // Client size and every control in dialog units; each control has the dialog font.
        const RECT client = dialog.GetClientRect();
        EXPECT_EQ(client.Width(), static_cast<int>(std::lround(130.0 * units[i].cx / 4)));
        EXPECT_EQ(client.Height(), static_cast<int>(std::lround(160.0 * units[i].cy / 8)));
        for (const DialogItemTemplate& item : ReceiptTemplate().items) {
            if (item.id == IDC_STATIC)
                continue;
            RECT expected{item.x, item.y, item.x + item.cx, item.y + item.cy};
            ASSERT_TRUE(MapDialogRect(hwnd, &expected));
            EXPECT_EQ(PlaceOf(hwnd, item.id), expected) << item.id;
            EXPECT_EQ(reinterpret_cast<HFONT>(SendMessage(GetDlgItem(hwnd, item.id), WM_GETFONT, 0, 0)), font);
        }
        EXPECT_EQ(GetClassName(GetDlgItem(hwnd, kProgressId)), CString(u"msctls_progress32"));
        // Centred on the screen.
        const RECT window = dialog.GetWindowRect();
        EXPECT_NEAR(window.left, profiles[i].width - window.right, 1);
        sizes[i] = SIZE{window.Width(), window.Height()};
        // The tab order is the template's order; of the radio group only the checked
        // button (Box, loaded by the data exchange) is a tab stop.
        EXPECT_EQ(GetNextDlgTabItem(hwnd, GetDlgItem(hwnd, kPaidId), FALSE), GetDlgItem(hwnd, kPriorityId));
        EXPECT_EQ(GetNextDlgTabItem(hwnd, GetDlgItem(hwnd, kPriorityId), FALSE), GetDlgItem(hwnd, kBoxId));
        EXPECT_EQ(GetNextDlgTabItem(hwnd, GetDlgItem(hwnd, kBoxId), FALSE), GetDlgItem(hwnd, kPrintId));
    }
    SetScreenProfile(saved);
    PumpMessages();
    // Twice the dots per inch: twice the font, twice the dialog (within rounding).
    EXPECT_NEAR(units[1].cy, 2 * units[0].cy, 2);
    EXPECT_NEAR(units[1].cx, 2 * units[0].cx, 1);
    EXPECT_NEAR(sizes[1].cx, 2 * sizes[0].cx, 130 / 4 + 2);
    EXPECT_GT(sizes[1].cy, sizes[0].cy * 3 / 2);
}

TEST(DialogTemplate, DataExchangeLoadsAndSavesTextsAndChecks)
{
    ReceiptDialog dialog;
    ASSERT_TRUE(dialog.CreateModeless());
    PumpMessages();
    const HWND hwnd = dialog.GetSafeHwnd();
    // Loaded at the start.
    EXPECT_EQ(GetWindowText(GetDlgItem(hwnd, kNumberId)), CString(u"R-1042"));
    EXPECT_EQ(IsDlgButtonChecked(hwnd, kPaidId), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(hwnd, kPriorityId), BST_INDETERMINATE);
    EXPECT_EQ(IsDlgButtonChecked(hwnd, kBoxId), BST_CHECKED);
    // The attached progress bar is the dialog's object.
    EXPECT_EQ(Window::FromHandle(GetDlgItem(hwnd, kProgressId)), &dialog.progress);
    EXPECT_EQ(dialog.progress.GetPos(), 60);
    EXPECT_GT(dialog.progress.paints, 0);

    // The user taps; the members follow only when the dialog saves.
    TapAt(CentreOf(GetDlgItem(hwnd, kPaidId)));
    TapAt(CentreOf(GetDlgItem(hwnd, kPriorityId)));  // indeterminate -> unchecked
    TapAt(CentreOf(GetDlgItem(hwnd, kBagId)));
    dialog.SetDlgItemText(kNumberId, u"R-2000");
    PumpMessages();
    EXPECT_EQ(dialog.paid, 0);
    EXPECT_EQ(IsDlgButtonChecked(hwnd, kBoxId), BST_UNCHECKED);

    // Enter presses the default button: OK saves and ends the dialog.
    SetFocus(GetDlgItem(hwnd, kPaidId));
    PressKey(VK_RETURN);
    PumpMessages();
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(dialog.number, CString(u"R-2000"));
    EXPECT_EQ(dialog.paid, 1);
    EXPECT_EQ(dialog.priority, 0);
    EXPECT_EQ(dialog.packing, 2);
    EXPECT_EQ(dialog.progress.GetSafeHwnd(), HWND());
}

TEST(DialogTemplate, AFailedExchangeKeepsTheDialogOpen)
{
    ReceiptDialog dialog;
    ASSERT_TRUE(dialog.CreateModeless());
    dialog.exchangeMissing = true;
    EXPECT_FALSE(dialog.UpdateData(TRUE));
    PressKey(VK_RETURN);
    PumpMessages();
    EXPECT_TRUE(IsWindow(dialog.GetSafeHwnd()));
    dialog.exchangeMissing = false;
    PressKey(VK_ESCAPE);
    PumpMessages();
    EXPECT_FALSE(IsWindow(dialog.GetSafeHwnd()));
}

TEST(DialogTemplate, TheDefaultLookFollowsTheDefaultId)
{
    ReceiptDialog dialog;
    ASSERT_TRUE(dialog.CreateModeless());
    const HWND ok = dialog.GetDlgItem(IDOK);
    const HWND cancel = dialog.GetDlgItem(IDCANCEL);
    EXPECT_TRUE(SendMessage(ok, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON);
    dialog.SetDefID(IDCANCEL);
    EXPECT_EQ(dialog.GetDefID(), IDCANCEL);
    EXPECT_TRUE(SendMessage(cancel, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON);
    EXPECT_TRUE(SendMessage(ok, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON);
    // Enter away from a push button now presses Cancel.
    SetFocus(dialog.GetDlgItem(kPaidId));
    PressKey(VK_RETURN);
    PumpMessages();
    EXPECT_FALSE(IsWindow(dialog.GetSafeHwnd()));
    EXPECT_EQ(dialog.paid, 0);  // not saved: the dialog was cancelled
}

TEST(DialogTemplate, ChildTemplateSitsInItsParentsTabOrder)
{
    // A child dialog (as item panels are made): placed in its parent's client area in
    // dialog units, its controls reached by Tab from the parent dialog.
    ProbeDialog page;
    page.SetTemplate(Rect(0, 0, 240, 294), WS_POPUP | WS_CAPTION, u"Page");
    ASSERT_TRUE(page.CreateModeless());
    const HWND before = CreateWindowEx(0, u"BUTTON", u"Before", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 4, 4, 60, 20,
                                       page, 10);
    DialogTemplate panelTemplate;
    panelTemplate.style = WS_CHILD | WS_VISIBLE | DS_CONTROL | DS_SETFONT;
    panelTemplate.x = 8;
    panelTemplate.y = 24;
    panelTemplate.cx = 100;
    panelTemplate.cy = 40;
    panelTemplate.items = {{u"BUTTON", u"Inside", 20, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 4, 4, 60, 12}};
    Dialog panel(panelTemplate, page);
    ASSERT_TRUE(panel.CreateModeless());
    PumpMessages();
    EXPECT_EQ(GetParent(panel), page.GetSafeHwnd());
    EXPECT_TRUE(panel.GetExStyle() & WS_EX_CONTROLPARENT);
    RECT place = panel.GetWindowRect();
    MapWindowPoints(HWND(), page, &place);
    EXPECT_EQ(place, panel.MapDialogUnits(RECT{8, 24, 108, 64}));
    const HWND inside = panel.GetDlgItem(20);
    SetFocus(before);
    PressKey(VK_TAB);
    PumpMessages();
    EXPECT_EQ(GetFocus(), inside);
    PressKey(VK_SPACE);
    PumpMessages();
    EXPECT_EQ(IsDlgButtonChecked(panel, 20), BST_CHECKED);
    panel.DestroyWindow();
    page.DestroyWindow();
}

TEST(DialogTemplate, RunsModallyAndMakesItsWindowAgain)
{
    ReceiptDialog dialog;
    dialog.confirmAtOnce = true;
    dialog.paid = 1;
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.paid, 1);
    EXPECT_EQ(dialog.number, CString(u"R-1042"));
    // A second run builds the window and the controls again from the template.
    dialog.paid = 0;
    dialog.packing = 0;
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.paid, 0);
    EXPECT_EQ(dialog.packing, 0);
}

TEST(DialogTemplate, PicturesAtBothScreenDensities)
{
    const ScreenProfile saved = GetScreenProfile();
    const std::filesystem::path folder = QCLIENT_TEST_OUTPUT_DIR;
    std::filesystem::create_directories(folder);
    struct Case {
        ScreenProfile profile;
        const char* name;
    };
    const Case cases[] = {{ScreenProfile::Portrait240(), "controls-dialog-240.png"},
                          {ScreenProfile::Portrait480(), "controls-dialog-480.png"}};
    for (const Case& c : cases) {
        SetScreenProfile(c.profile);
        PumpMessages();
        ReceiptDialog dialog;
        dialog.paid = 1;
        ASSERT_TRUE(dialog.CreateModeless());
        PumpMessages();
        SetFocus(GetDlgItem(dialog, kPrintId));
        PumpMessages();
        const std::string picture = (folder / c.name).string();
        ASSERT_TRUE(SaveScreenshot(picture));
        EXPECT_GT(std::filesystem::file_size(picture), 1000u);
        // The caption bar and the default button's frame are where they belong.
        const RECT window = dialog.GetWindowRect();
        EXPECT_EQ(GetScreenPixel((window.left + window.right) / 2, window.top + 3), GetSysColor(COLOR_ACTIVECAPTION));
        RECT ok;
        GetWindowRect(GetDlgItem(dialog, IDOK), &ok);
        EXPECT_EQ(GetScreenPixel(ok.left + 1, (ok.top + ok.bottom) / 2), RGB(0, 0, 0));
    }
    SetScreenProfile(saved);
    PumpMessages();
}

}  // namespace
