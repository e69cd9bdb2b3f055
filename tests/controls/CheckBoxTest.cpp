// The Check box on a running page: how value texts read as states, taps in the three
// styles with the bound variables they write and the events (with their trace texts)
// they raise, focus events, the switch picture, and state kept across a new window.
#include "ControlTestSupport.h"

#include "controls/CMyCheckBox.h"
#include "platform/ui/Display.h"
#include "runtime/Variables.h"

namespace controls_test {
namespace {

// Runs check boxes on test pages and compares their values, bound variables, captions, screen
// pixels and raised events with fixed expectations. Each test first describes its page in the
// fixture's project, then passes RunPage a function that works on the finished controls, so
// controls and actions have to be added before that call. Events are followed in two ways:
// EventLog records what the controls report, and the probe actions leave a text for each handler
// that ran. Results gathered over a whole run are compared after RunPage returns.
constexpr int kCheckControl = 3;

// The control events raised while it lives: "code|start trace|end trace".
class EventLog {
public:
    // The observer keeps a pointer to this log, so the log has to stay where it was built until
    // its destructor takes the observer away. Tests create it before RunPage, so events raised
    // while the page starts are recorded too.
    EventLog()
    {
        SetControlEventObserver([this](const ControlBase&, const CString& code, const CString& start,
                                       const CString& end) { lines.push_back(code + u"|" + start + u"|" + end); });
    }
    ~EventLog() { SetControlEventObserver(nullptr); }
    std::vector<CString> lines;
};

class CheckBoxTest : public ControlPageTest {
protected:
    // The index is the number given in a control's PGDSVR field: a box with PGDSVR 4 is read back
    // with Global(4).
    CString Global(int index) { return state.globals.MainTable().GetValue(index); }
    uint8_t GlobalFlag(int index) { return state.globals.MainTable().GetFlag(index); }
};

TEST_F(CheckBoxTest, ValueTextsReadAsStates)
{
    project.AddPage(1, u"Values", true, {{u"PAGEVN", u"X13"}});
    project.AddControl(1, 1, kCheckControl, u"Box", {{u"PGDSVR", u"4"}});
    struct Case {
        const char16_t* text;
        const char16_t* value;
    };
    // Only a few texts mean unchecked: zeros, "false", "no" and the empty text, whatever their
    // case or blanks, so " n o " gives "0". Any other text here gives "1", even "Off" and "-1".
    const std::vector<Case> cases = {
        {u"1", u"1"},     {u"5", u"1"},     {u" 12 ", u"1"}, {u"TRUE", u"1"}, {u"Off", u"1"}, {u"-1", u"1"},
        {u"0", u"0"},     {u"00", u"0"},    {u"false", u"0"}, {u"No", u"0"},  {u"", u"0"},    {u" n o ", u"0"},
        {u"000000000000000000000000001", u"1"},  // a long number is not read as an integer
    };
    // A failed ASSERT inside the function leaves only that function. The checks written after
    // RunPage still run.
    RunPage([&](CMyFormDlg& page) {
        CMyCheckBox* box = ControlOf<CMyCheckBox>(page, 1);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->type, 3);
        for (const Case& c : cases) {
            box->SetValue(c.text);
            EXPECT_EQ(box->GetValue(), CString(c.value)) << CString(c.text).ToUtf8();
            EXPECT_EQ(box->GetCheck(), CString(c.value) == u"1" ? 1 : 0);
            EXPECT_EQ(Global(4), CString(c.value));
            EXPECT_EQ(GlobalFlag(4), kVariableNumber) << "a check box writes numeric variables";
        }
    });
    // Without a window the value is the text as received.
    CMyCheckBox loose;
    // The raw text stays "TRUE" here, where a box on a page would give "1", yet SwitchChecked
    // still reads it as checked.
    loose.SetValue(u"TRUE");
    EXPECT_EQ(loose.GetValue(), CString(u"TRUE"));
    EXPECT_TRUE(loose.SwitchChecked());
}

TEST_F(CheckBoxTest, TapsInEveryStyleWriteTheVariablesAndRaiseTheStateEvents)
{
    project.AddPage(1, u"Taps", true, {{u"PAGEVN", u"X13"}});
    // Style 1 bound to VAR(5) and LVAR(7); style 2 with its own state texts; style 3 the
    // switch; a box whose list has only the unchecked event; a box of index 1000.
    project.AddControl(1, 1, kCheckControl, u"Plain",
                       {{u"PGDSVR", u"5"}, {u"PGDSLV", u"7"}, {u"PGDEVN", Events({u"X8", u"X9"})},
                        {u"PGDTXT", u"Plain box"}, {u"PGDSTP", u"1"}});
    project.AddControl(1, 2, kCheckControl, u"Push",
                       {{u"PGDYPS", u"40"}, {u"PGDSTP", u"2"}, {u"PGDTX1", u"Yes"}, {u"PGDTX0", u"No"},
                        {u"PGDSVR", u"6"}, {u"PGDEVN", Events({u"X8", u"X9"})}});
    // The list names the event as "x8" in lower case, while the log expects "X8" from this box:
    // the case of a listed code makes no difference.
    project.AddControl(1, 3, kCheckControl, u"Switch",
                       {{u"PGDYPS", u"70"}, {u"PGDSTP", u"3"}, {u"PGDTX1", u"Lit"}, {u"PGDTX0", u"Dark"},
                        {u"PGDSLV", u"8"}, {u"PGDEVN", Events({u"x8", u"X9"})}, {u"PGDBCR", u"255255255"}});
    project.AddControl(1, 4, kCheckControl, u"OnlyOff",
                       {{u"PGDYPS", u"100"}, {u"PGDEVN", Events({u"X9"})}, {u"PGDSVR", u"1000"}});
    // Every box gets an action for both codes, also for events it should not raise. A missing "on
    // 4" therefore comes from the box's event list and not from a missing action.
    for (int id = 1; id <= 4; ++id) {
        project.AddAction(1, id, u"X8", 1, kProbeCode, u"on " + IntToString(id));
        project.AddAction(1, id, u"X9", 1, kProbeCode, u"off " + IntToString(id));
    }
    EventLog events;
    RunPage([&](CMyFormDlg& page) {
        CMyCheckBox* plain = ControlOf<CMyCheckBox>(page, 1);
        CMyCheckBox* push = ControlOf<CMyCheckBox>(page, 2);
        CMyCheckBox* lamp = ControlOf<CMyCheckBox>(page, 3);
        CMyCheckBox* onlyOff = ControlOf<CMyCheckBox>(page, 4);
        ASSERT_TRUE(plain && push && lamp && onlyOff);
        // The loader binds the variables after the window is made: loading writes none.
        EXPECT_EQ(Global(5), CString());
        EXPECT_EQ(page.localVariables.GetValue(7), CString());
        // Style 2 shows its PGDTX0 text from the start, before any tap.
        EXPECT_EQ(push->GetWindowText(), CString(u"No"));

        TapWindow(*plain);
        EXPECT_EQ(plain->GetValue(), CString(u"1"));
        EXPECT_EQ(Global(5), CString(u"1"));
        EXPECT_EQ(page.localVariables.GetValue(7), CString(u"1"));
        EXPECT_EQ(page.localVariables.GetFlag(7), kVariableNumber);
        EXPECT_EQ(GlobalFlag(5), kVariableNumber);
        TapWindow(*plain);
        EXPECT_EQ(Global(5), CString(u"0"));

        TapWindow(*push);
        EXPECT_EQ(push->GetValue(), CString(u"1"));
        EXPECT_EQ(push->GetWindowText(), CString(u"Yes"));
        push->SetText(u"Caption");  // the caption of style 2 shows the state
        EXPECT_EQ(push->GetWindowText(), CString(u"Yes"));
        EXPECT_EQ(push->GetText(), CString(u"Caption"));
        EXPECT_EQ(Global(6), CString(u"1"));

        // The switch: its picture moves the knob and turns blue.
        page.UpdateWindow();
        const ui::RECT box = lamp->GetWindowRect();
        // The middle row of the switch, which is centred in the box's height. With a box 30 pixels
        // high and a switch of 20, it would be top + 5 + 10, so 15 rows down.
        const int trackY = box.top + (box.Height() - CMyCheckBox::kSwitchHeight) / 2 + CMyCheckBox::kSwitchHeight / 2;
        const ui::POINT leftKnob{box.left + 10, trackY};
        const ui::POINT rightKnob{box.left + CMyCheckBox::kSwitchWidth - 10, trackY};
        EXPECT_EQ(ui::GetScreenPixel(leftKnob.x, leftKnob.y), ui::RGB(0x40, 0x40, 0x40));
        // This point is white in both states, so it is the left point, dark grey when off and blue
        // when on, that tells them apart.
        EXPECT_EQ(ui::GetScreenPixel(rightKnob.x, rightKnob.y), ui::RGB(255, 255, 255));
        TapWindow(*lamp);
        // The pixels are read from the screen, so the page has to paint the new state first.
        page.UpdateWindow();
        EXPECT_EQ(lamp->GetValue(), CString(u"1"));
        EXPECT_EQ(page.localVariables.GetValue(8), CString(u"1"));
        EXPECT_EQ(ui::GetScreenPixel(leftKnob.x, leftKnob.y), ui::RGB(0x2F, 0x80, 0xED));
        EXPECT_EQ(ui::GetScreenPixel(rightKnob.x, rightKnob.y), ui::RGB(255, 255, 255));
        TapWindow(*lamp);
        EXPECT_EQ(lamp->GetValue(), CString(u"0"));

        TapWindow(*onlyOff);  // checked: no event in its list
        TapWindow(*onlyOff);  // unchecked
        EXPECT_EQ(Global(999), CString()) << "index 1000 writes no global variable";
    });
    // Seven taps give six events, as the first tap on OnlyOff raises none. "off 2" is absent
    // because Push is tapped only once. The page's own "run" comes first.
    const std::vector<CString> expectedProbes = {u"run", u"on 1", u"off 1", u"on 2", u"on 3", u"off 3", u"off 4"};
    EXPECT_EQ(ProbesRun(), expectedProbes);
    const std::vector<CString> expectedEvents = {
        u"X8|Check::Click (Plain) <<|Check::Click (Plain) >>",
        u"X9|Check::Click (Plain) <<|Check::Click (Plain) >>",
        u"X8|Check::Click (Push) <<|Check::Click (Push) >>",
        u"X8|Check::Click (Switch) <<|Check::Click (Switch) >>",
        u"X9|Check::Click (Switch) <<|Check::Click (Switch) >>",
        u"X9|Check::Click (OnlyOff) <<|Check::Click (OnlyOff) >>",
    };
    EXPECT_EQ(events.lines, expectedEvents);
}

TEST_F(CheckBoxTest, FocusEventsAndKeysReachTheirHandlers)
{
    project.AddPage(1, u"Focus", true, {{u"PAGEVN", u"X13"}});
    project.AddControl(1, 1, kCheckControl, u"First", {{u"PGDEVN", Events({u"X2", u"X3"})}});
    // With an empty event list, this box can take and give up the focus without adding lines to
    // the log.
    project.AddControl(1, 2, kCheckControl, u"Second", {{u"PGDYPS", u"40"}, {u"PGDEVN", u""}});
    project.AddAction(1, 1, u"X2", 1, kProbeCode, u"got");
    project.AddAction(1, 1, u"X3", 1, kProbeCode, u"lost");
    std::vector<int32_t> keys;
    SetPageKeyHandler([&](CMyFormDlg&, int32_t key) { keys.push_back(key); });
    EventLog events;
    RunPage([&](CMyFormDlg& page) {
        CMyCheckBox* first = ControlOf<CMyCheckBox>(page, 1);
        CMyCheckBox* second = ControlOf<CMyCheckBox>(page, 2);
        ASSERT_TRUE(first && second);
        ui::SetFocus(second->GetSafeHwnd());
        ui::PumpMessages();
        // Moving the focus to Second has just raised First's X3. Clearing drops that line and
        // those from the page's start, but the probes keep theirs, which is why they show more
        // moves than the log.
        events.lines.clear();
        ui::SetFocus(first->GetSafeHwnd());
        ui::PumpMessages();
        ui::PressKey('B');
        ui::PressKey(ui::VK_RETURN);
        ui::PumpMessages();
        ui::SetFocus(second->GetSafeHwnd());
        ui::PumpMessages();
    });
    // The handler refers to the local vector keys, so it is removed before that vector goes away.
    SetPageKeyHandler(nullptr);
    const std::vector<CString> expected = {
        u"X2|Check::Get Focus (First) <<|Check::Get Focus (First) >>",
        u"X3|Check::Lose Focus (First) <<|Check::Lose Focus (First) >>",
    };
    EXPECT_EQ(events.lines, expected);
    // Return was pressed in the same box, but only 'B' arrives at the page's key handler.
    EXPECT_EQ(keys, std::vector<int32_t>{'B'});
    // First is the page's initial focus control (focus order 1): it has the focus when
    // the page starts, then the probe's own moves.
    EXPECT_EQ(ProbesRun(), (std::vector<CString>{u"got", u"run", u"lost", u"got", u"lost"}));
}

// The control object outlives its window: DestroyControl and CreateControl are called on the same
// box, and what it stores is applied to each new window.
TEST_F(CheckBoxTest, StateAlignmentAndCheckedSurviveANewWindow)
{
    project.AddPage(1, u"Window", true, {{u"PAGEVN", u"X13"}});
    project.AddControl(1, 1, kCheckControl, u"Kept", {{u"PGDJTF", u"2"}, {u"PGDSVR", u"9"}});
    RunPage([&](CMyFormDlg& page) {
        CMyCheckBox* box = ControlOf<CMyCheckBox>(page, 1);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->GetStyle() & ui::BS_CENTER, ui::BS_CENTER);
        box->SetAlignment(7);
        EXPECT_EQ(box->GetStyle() & ui::BS_CENTER, 0u) << "code 7 removes the centre style and sets none";
        box->SetAlignment(3);
        // As in Win32, BS_CENTER is the bits of BS_LEFT and BS_RIGHT together. Masking with it and
        // finding BS_RIGHT alone shows that the left bit is clear.
        EXPECT_EQ(box->GetStyle() & ui::BS_CENTER, ui::BS_RIGHT);

        TapWindow(*box);
        EXPECT_EQ(box->GetValue(), CString(u"1"));
        box->DestroyControl();
        EXPECT_EQ(box->GetWindow(), nullptr);
        EXPECT_EQ(box->GetValue(), CString(u"1"));
        ASSERT_EQ(box->CreateControl(page.GetSafeHwnd(), 1100), 1);
        // The new window shows the check made by the tap on the old one.
        EXPECT_EQ(box->GetCheck(), 1);

        // The page's clear commands: SetChecked with 0.
        page.TakeChangedControls();
        // The changes noted so far, the tap's among them, were taken just before, so finding id 1
        // below is due to this call.
        box->SetChecked(0);
        EXPECT_EQ(box->GetValue(), CString(u"0"));
        EXPECT_EQ(Global(9), CString(u"0"));
        EXPECT_NE(page.ChangedControls().Find(u"1"), -1);

        // A stored empty value re-applied on creation writes "0".
        box->DestroyControl();
        box->value.Empty();
        // The variable still holds "0" from SetChecked. Overwriting it with the text "x" makes
        // sure that the "0" read at the end was written by CreateControl.
        state.globals.MainTable().Set(9, u"x", true, kVariableText);
        ASSERT_EQ(box->CreateControl(page.GetSafeHwnd(), 1100), 1);
        EXPECT_EQ(Global(9), CString(u"0"));
    });
}

}  // namespace
}  // namespace controls_test
