// The Button on a running page: taps and right-button releases raise the events of its
// list (and nothing without one), its value is its caption, state stored before the
// window exists shows once it is made, back colours, and the keys it hands the page.
#include "ControlTestSupport.h"

#include "controls/CMyButton.h"
#include "platform/ui/Display.h"

namespace controls_test {
namespace {

using testing_support::kButtonControl;

class ButtonTest : public ControlPageTest {};

TEST_F(ButtonTest, TapsAndRightReleasesRaiseOnlyTheListedEvents)
{
    project.AddPage(1, u"Buttons", true, {{u"PAGEVN", u"X13"}});
    struct Case {
        int id;
        CString events;
        bool clickRuns;
        bool rightClickRuns;
    };
    const std::vector<Case> cases = {
        {1, Events({u"X1", u"X18"}), true, true},
        {2, u"", false, false},               // an empty list clears every flag
        {3, Events({u"x1"}), true, false},    // codes compare without case
        {4, Events({u"X18", u"X99"}), false, true},  // unknown codes are ignored
    };
    for (const Case& c : cases) {
        project.AddControl(1, c.id, kButtonControl, u"B" + IntToString(c.id),
                           {{u"PGDYPS", IntToString(30 * c.id)}, {u"PGDEVN", c.events}, {u"PGDTXT", u"Go"}});
        project.AddAction(1, c.id, u"X1", 1, kProbeCode, u"click " + IntToString(c.id));
        project.AddAction(1, c.id, u"X18", 1, kProbeCode, u"right " + IntToString(c.id));
    }
    RunPage([&](CMyFormDlg& page) {
        for (const Case& c : cases) {
            CMyButton* button = ControlOf<CMyButton>(page, c.id);
            ASSERT_NE(button, nullptr) << c.id;
            EXPECT_EQ(button->type, 5);
            TapWindow(*button);
            const ui::RECT rect = button->GetWindowRect();
            const ui::POINT middle{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
            ui::InjectMouse(ui::WM_RBUTTONDOWN, middle);
            ui::InjectMouse(ui::WM_RBUTTONUP, middle);
            ui::PumpMessages();
        }
    });
    std::vector<CString> expected{u"run"};
    for (const Case& c : cases) {
        if (c.clickRuns)
            expected.push_back(u"click " + IntToString(c.id));
        if (c.rightClickRuns)
            expected.push_back(u"right " + IntToString(c.id));
    }
    EXPECT_EQ(ProbesRun(), expected);
}

TEST_F(ButtonTest, StateStoredBeforeTheWindowShowsOnceItIsMade)
{
    project.AddPage(1, u"Buttons", true, {{u"PAGEVN", u"X13"}});
    project.AddControl(1, 1, kButtonControl, u"Off",
                       {{u"PGDTXT", u"Two\r\nlines"}, {u"PGDEDT", u"0"}, {u"PGDBDR", u"1"}, {u"PGDBCR", u"255000000"}});
    project.AddControl(1, 2, kButtonControl, u"Hidden", {{u"PGDYPS", u"40"}, {u"PGDHDD", u"0"}});
    project.AddControl(1, 3, kButtonControl, u"Colours", {{u"PGDYPS", u"70"}});
    RunPage([&](CMyFormDlg& page) {
        CMyButton* off = ControlOf<CMyButton>(page, 1);
        ASSERT_NE(off, nullptr);
        ASSERT_NE(off->GetWindow(), nullptr);
        EXPECT_EQ(off->GetWindowText(), CString(u"Two\r\nlines"));
        EXPECT_FALSE(off->IsWindowEnabled());
        EXPECT_NE(off->GetStyle() & ui::WS_BORDER, 0u);
        EXPECT_NE(off->GetStyle() & ui::BS_MULTILINE, 0u);
        EXPECT_EQ(off->GetWindowId(), off->GetDlgCtrlID());
        page.UpdateWindow();
        off->UpdateWindow();
        const ui::RECT rect = off->GetWindowRect();
        EXPECT_EQ(ui::GetScreenPixel(rect.left + 3, rect.bottom - 3), ui::RGB(255, 0, 0)) << "the back colour paints";
        EXPECT_FALSE(ControlOf<CMyButton>(page, 2)->IsWindowVisible());

        // The value is the caption.
        CMyButton* colours = ControlOf<CMyButton>(page, 3);
        colours->SetValue(u"Save");
        EXPECT_EQ(colours->GetValue(), CString(u"Save"));
        EXPECT_EQ(colours->GetText(), CString(u"Save"));
        EXPECT_EQ(colours->GetWindowText(), CString(u"Save"));

        // -2 is the button face and marks the button changed; -1 keeps no brush; a text
        // that is not nine digits is white.
        page.TakeChangedControls();
        colours->SetBackColor(u"-2");
        EXPECT_NE(colours->BackgroundBrush(), nullptr);
        EXPECT_NE(page.ChangedControls().Find(u"3"), -1);
        colours->SetBackColor(u"-1");
        EXPECT_EQ(colours->BackgroundBrush(), nullptr);
        colours->SetBackColor(u"12");
        colours->UpdateWindow();
        const ui::RECT face = colours->GetWindowRect();
        EXPECT_EQ(ui::GetScreenPixel(face.left + 3, face.bottom - 3), ui::RGB(255, 255, 255));
        // Only -1 is transparent: any other negative text is no colour and paints white
        // too, never as a button without a colour.
        colours->SetBackColor(u"-5");
        EXPECT_EQ(colours->backColor, CString(u"-5"));
        EXPECT_NE(colours->BackgroundBrush(), nullptr);
        colours->ui::Window::Invalidate(ui::TRUE);
        colours->UpdateWindow();
        EXPECT_EQ(ui::GetScreenPixel(face.left + 3, face.bottom - 3), ui::RGB(255, 255, 255));

        // Without a window every setter only stores; the next window shows it all.
        colours->DestroyControl();
        EXPECT_EQ(colours->GetWindow(), nullptr);
        EXPECT_EQ(colours->GetWindowId(), 0);
        colours->SetText(u"Later");
        colours->Enable(false);
        EXPECT_EQ(colours->GetText(), CString(u"Later"));
        ASSERT_EQ(colours->CreateControl(page.GetSafeHwnd(), 1100), 1);
        EXPECT_EQ(colours->GetWindowText(), CString(u"Later"));
        EXPECT_FALSE(colours->IsWindowEnabled());
        EXPECT_TRUE(ui::SaveScreenshot(TestOutputPath("buttons.png")));
    });
}

TEST_F(ButtonTest, KeysReachThePageByTheKeyModeAndEnterNever)
{
    project.AddPage(1, u"Keys", true, {{u"PAGEVN", u"X13"}});
    project.AddControl(1, 1, kButtonControl, u"Focus");
    std::vector<int32_t> keys;
    SetPageKeyHandler([&](CMyFormDlg&, int32_t key) { keys.push_back(key); });
    struct Case {
        int mode;
        std::vector<int32_t> expected;  // A pressed and released, then Enter
    };
    const std::vector<Case> cases = {
        {2, {65}},      // key-up, the default
        {1, {65}},      // key-down
        {3, {65, 65}},  // both
    };
    RunPage([&](CMyFormDlg& page) {
        CMyButton* button = ControlOf<CMyButton>(page, 1);
        ASSERT_NE(button, nullptr);
        ui::SetFocus(button->GetSafeHwnd());
        for (const Case& c : cases) {
            state.flags.eventKeyMode = c.mode;
            keys.clear();
            ui::PressKey('A');
            ui::PressKey(ui::VK_RETURN);
            ui::PumpMessages();
            EXPECT_EQ(keys, c.expected) << "EVN_KEY " << c.mode;
        }
    });
    SetPageKeyHandler(nullptr);
}

}  // namespace
}  // namespace controls_test
