// A dialog holding a list, an open combo box, a month calendar and a time picker,
// photographed on the 240 x 320 and the 480 x 640 screen: the pictures are left in the
// build's test output folder (lists-demo-240.png, lists-demo-480.png) for a look.
#include "ControlTestSupport.h"

#include "platform/ui/ComboBox.h"
#include "platform/ui/Display.h"
#include "platform/ui/MonthCalendar.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Static.h"
#include "platform/ui/TimePicker.h"
#include "support/BuildPaths.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace ui_test;

// Builds a dialog of seven controls, drives it with a stylus and saves a picture of the screen at
// two sizes. ListsDialog lays its controls out in 240 x 320 units times a scale, fills the two
// lists, and leaves the controls public so that Photograph can tap and query them. Photograph
// checks the state first, then saves the picture, then looks at the open size list's pixels before
// Escape closes it. The scale has to match the screen profile in force when the dialog is
// constructed, so the 480 test switches the profile first and puts it back afterwards.
class ListsDialog : public Dialog {
public:
    explicit ListsDialog(int scale) : m_scale(scale)
    {
        const ScreenProfile profile = GetScreenProfile();
        // The menu bar's height is taken off, so the dialog ends where the bar begins.
        SetTemplate(RECT{0, 0, profile.width, profile.height - profile.menuBarHeight},
                    WS_POPUP | WS_CAPTION | WS_SYSMENU, u"Order details");
    }
    ~ListsDialog() override
    {
        // The window goes first, while the controls and the font they were given still exist:
        // members are destroyed only after this body has run, and the font is deleted just below.
        DestroyWindow();
        if (m_font)
            DeleteObject(m_font);
    }
    BOOL OnInitDialog() override
    {
        const int s = m_scale;
        // Turns base units into pixels: at scale 2 the fruit list's (4, 20, 108, 92) becomes (8,
        // 40, 216, 184).
        auto at = [s](int x, int y, int w, int h) { return Rect(x * s, y * s, w * s, h * s); };
        m_font = CreateFont(-12 * s, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, u"Tahoma");
        fruitLabel.Create(u"Fruit:", WS_VISIBLE, at(4, 4, 100, 14), m_hWnd, 10);
        // LBS_NOINTEGRALHEIGHT keeps the height as given instead of cutting it to whole rows.
        fruits.Create(LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP,
                      at(4, 20, 108, 92), m_hWnd, 11);
        sizeLabel.Create(u"Size:", WS_VISIBLE, at(122, 4, 100, 14), m_hWnd, 12);
        // As in Win32, the height of 110 takes in the dropped list: 20 + 110 = 130 passes the
        // calendar's top at 118, which the overlap check in Photograph relies on.
        sizes.Create(CBS_DROPDOWNLIST | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP, at(122, 20, 112, 110), m_hWnd, 13);
        calendar.Create(WS_VISIBLE | WS_TABSTOP, at(4, 118, 144, 144), m_hWnd, 14);
        timeLabel.Create(u"Time:", WS_VISIBLE, at(160, 118, 74, 14), m_hWnd, 15);
        time.Create(WS_VISIBLE | WS_TABSTOP | DTS_TIMEFORMAT | DTS_UPDOWN, at(160, 134, 72, 24), m_hWnd, 16);
        // One font serves all seven controls and stays owned by the dialog.
        for (Window* w : {static_cast<Window*>(&fruitLabel), static_cast<Window*>(&fruits),
                          static_cast<Window*>(&sizeLabel), static_cast<Window*>(&sizes), static_cast<Window*>(&calendar),
                          static_cast<Window*>(&timeLabel), static_cast<Window*>(&time)})
            w->SetFont(m_font, FALSE);
        for (const char16_t* text : {u"Apples", u"Bananas", u"Cherries", u"Dates", u"Figs", u"Grapes", u"Kiwis",
                                     u"Lemons", u"Mangoes", u"Oranges"})
            fruits.AddString(text);
        for (const char16_t* text : {u"Small", u"Medium", u"Large", u"Extra large", u"Family pack", u"Crate"})
            sizes.AddString(text);
        // TRUE leaves it to the dialog code to place the first focus.
        return TRUE;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Gives the labels the window colour as background. A system brush belongs to the system,
        // so nobody has to delete it.
        if (message == WM_CTLCOLORSTATIC)
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
        return Dialog::WindowProc(message, wParam, lParam);
    }

    StaticControl fruitLabel;
    ListBoxControl fruits;
    StaticControl sizeLabel;
    ComboBoxControl sizes;
    MonthCalendarControl calendar;
    StaticControl timeLabel;
    TimePickerControl time;

private:
    int m_scale;
    HFONT m_font = nullptr;
};

// A failed ASSERT returns from this function only, so the caller still runs the lines after the
// call.
void Photograph(int scale, const char* name)
{
    Stylus stylus;
    ListsDialog dialog(scale);
    ASSERT_TRUE(dialog.CreateModeless());
    PumpMessages();
    // Driven as a person would: a fruit, a day, a time, then the size list opened.
    RECT row{};
    // Row 2 counts from zero, so the tap lands on "Cherries".
    dialog.fruits.GetItemRect(2, &row);
    stylus.TapCentre(dialog.fruits, row);
    SYSTEMTIME date;
    date.wYear = 2026;
    date.wMonth = 12;
    date.wDay = 14;
    // Puts the calendar on December 2026 before DayRect(18) is asked for; the tap then moves the
    // day from 14 to 18.
    dialog.calendar.SetCurSel(date);
    stylus.TapCentre(dialog.calendar, dialog.calendar.DayRect(18));
    date.wHour = 9;
    date.wMinute = 30;
    dialog.time.SetSystemTime(date);
    // The tap picks the field the arrow works on: with the minutes picked, one tap on the up arrow
    // turns 30 into 31.
    stylus.TapCentre(dialog.time, dialog.time.FieldRect(TimePickerControl::kMinutes));
    stylus.TapCentre(dialog.time, dialog.time.UpArrowRect());
    dialog.sizes.SetCurSel(1);
    stylus.TapCentre(dialog.sizes, dialog.sizes.GetClientRect());
    // Moves the highlight in the open list to "Large", while the box was set to row 1, "Medium".
    // The pixel check below reads this row.
    dialog.sizes.GetListBox()->SetCurSel(2);
    UpdateWindow(dialog);
    PumpMessages();

    EXPECT_EQ(dialog.fruits.GetCurSel(), 2);
    EXPECT_TRUE(dialog.sizes.GetDroppedState());
    SYSTEMTIME picked;
    dialog.calendar.GetCurSel(&picked);
    EXPECT_EQ(picked.wDay, 18);
    dialog.time.GetSystemTime(&picked);
    EXPECT_EQ(picked.wMinute, 31);
    // The three numbers fit between the frame and the arrows.
    EXPECT_LE(dialog.time.FieldRect(TimePickerControl::kSeconds).right, dialog.time.UpArrowRect().left);

    const std::filesystem::path folder = QCLIENT_TEST_OUTPUT_DIR;
    std::filesystem::create_directories(folder);
    const std::string picture = (folder / name).string();
    // Has to stop here on failure, since file_size throws when the file is missing.
    ASSERT_TRUE(SaveScreenshot(picture));
    EXPECT_GT(std::filesystem::file_size(picture), 1000u);
    // The open list lies over the calendar's title, and shows the highlighted row.
    const RECT list = dialog.sizes.GetListBox()->GetWindowRect();
    const RECT calendar = dialog.calendar.GetWindowRect();
    EXPECT_GT(list.bottom, calendar.top);
    RECT highlighted{};
    dialog.sizes.GetListBox()->GetItemRect(2, &highlighted);
    // Row rectangles are in the list's client coordinates, while GetScreenPixel wants screen ones,
    // hence the conversion.
    POINT inside{highlighted.left + 3, highlighted.top + 2};
    ClientToScreen(*dialog.sizes.GetListBox(), &inside);
    EXPECT_EQ(GetScreenPixel(inside.x, inside.y), GetSysColor(COLOR_HIGHLIGHT));
    stylus.Key(VK_ESCAPE);
    EXPECT_FALSE(dialog.sizes.GetDroppedState());
}

TEST(ListsDemo, DialogWithListComboCalendarAndTimeAt240)
{
    Photograph(1, "lists-demo-240.png");
}

TEST(ListsDemo, DialogWithListComboCalendarAndTimeAt480)
{
    const ScreenProfile saved = GetScreenProfile();
    // Must come before Photograph, because the ListsDialog constructor reads the profile for its
    // size.
    SetScreenProfile(ScreenProfile::Portrait480());
    Photograph(2, "lists-demo-480.png");
    SetScreenProfile(saved);
    PumpMessages();
}

}  // namespace
