// The Input's events and keys on a running page: which events taps, typing, focus
// changes and right taps raise (with their trace texts), the dialog-edit flag, and the
// actions bound to keys: loaded once, run on the key messages the project's EVN_KEY
// chooses, and Enter handed over by the page; a key nothing used goes to the page.
#include "ControlTestSupport.h"

#include "controls/CMyButton.h"
#include "controls/CMyEdit.h"

#include <utility>

namespace controls_test {
namespace {

using testing_support::kButtonControl;
using testing_support::kInputControl;

constexpr int kKeyA = 0x41;
constexpr int kKeyB = 0x42;
constexpr int kEnter = 13;

// Records every control event raised: code, start and end trace texts.
struct RaisedEvents {
    RaisedEvents()
    {
        SetControlEventObserver([this](const ControlBase& control, const CString& code, const CString& start,
                                       const CString& end) { seen.push_back({control.id, code, start, end}); });
    }
    ~RaisedEvents() { SetControlEventObserver(nullptr); }
    struct Event {
        int32_t control;
        CString code;
        CString start;
        CString end;
    };
    std::vector<CString> Codes() const
    {
        std::vector<CString> codes;
        for (const Event& event : seen)
            codes.push_back(event.code);
        return codes;
    }
    std::vector<Event> seen;
};

class InputEventsTest : public ControlPageTest {
protected:
    void SetUp() override
    {
        ControlPageTest::SetUp();
        project.AddPage(1, u"Keys", true, {{u"PAGEVN", Events({u"X13", u"X15"})}});
        project.AddControl(1, 99, kButtonControl, u"Elsewhere", {{u"PGDYPS", u"290"}});
        project.AddAction(1, -2, u"X15", 1, kProbeCode, u"page key");
    }
    void AddInput(int id, const CString& events)
    {
        project.AddControl(1, id, kInputControl, u"In" + IntToString(id),
                           {{u"PGDIPT", u"1"}, {u"PGDEVN", events}, {u"PGDYPS", IntToString(10 + 30 * id)},
                            {u"PGDSVR", u"7"}});
    }
    // Runs page 1 with the key mode; the checks run from its after-open probe.
    void RunPage(int keyMode, const std::function<void(CMyFormDlg&)>& checks)
    {
        ControlPageTest::RunPage(checks, [&] { state.flags.eventKeyMode = keyMode; });
    }
    // The probes that ran, less the page's own "run".
    std::vector<CString> ProbesAfterRun() const
    {
        std::vector<CString> probes(ProbesRun().begin(), ProbesRun().end());
        if (!probes.empty() && probes.front() == u"run")
            probes.erase(probes.begin());
        return probes;
    }
};

TEST_F(InputEventsTest, TapsTypingFocusAndRightTapsRaiseTheListedEventsWithTheirTraces)
{
    AddInput(1, Events({u"X1", u"X2", u"X3", u"X6", u"X7", u"X18"}));
    AddInput(2, u"");  // no events at all
    RaisedEvents events;
    RunPage(2, [&](CMyFormDlg& page) {
        CMyEdit* edit = ControlOf<CMyEdit>(page, 1);
        ASSERT_NE(edit, nullptr);
        ui::SetFocus(ControlOf<CMyButton>(page, 99)->GetSafeHwnd());
        ui::PumpMessages();
        events.seen.clear();  // what the page's start did to the focus
        TapWindow(*edit);                            // X2 (focus), X1
        edit->SendMessage(ui::WM_CHAR, u'a', 0);     // X6
        ui::PumpMessages();
        ui::SetFocus(ControlOf<CMyButton>(page, 99)->GetSafeHwnd());  // X3
        ui::PumpMessages();
        const ui::RECT rect = edit->GetWindowRect();
        const ui::POINT middle{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        ui::InjectMouse(ui::WM_RBUTTONDOWN, middle);
        ui::InjectMouse(ui::WM_RBUTTONUP, middle);   // X18
        ui::PumpMessages();
        EXPECT_EQ(state.globals.MainTable().GetValue(7), CString(u"a")) << "the focus loss wrote the value";

        CMyEdit* silent = ControlOf<CMyEdit>(page, 2);
        TapWindow(*silent);
        silent->SendMessage(ui::WM_CHAR, u'b', 0);
        ui::PumpMessages();
    });
    const std::vector<CString> expected{u"X2", u"X1", u"X6", u"X3", u"X18"};
    EXPECT_EQ(events.Codes(), expected);
    ASSERT_EQ(events.seen.size(), expected.size());
    EXPECT_EQ(events.seen[0].start, CString(u"Input::GetFocus (In1) <<"));
    EXPECT_EQ(events.seen[1].end, CString(u"Input::Click (In1) >>"));
    EXPECT_EQ(events.seen[2].start, CString(u"Input::Whenever Modified (In1) <<"));
    EXPECT_EQ(events.seen[3].end, CString(u"Input::LooseFocus (In1) >>"));
    EXPECT_EQ(events.seen[4].start, CString(u"Input::RClick (In1) <<"));
}

TEST_F(InputEventsTest, ChangesCountAsTheCorrectionsMakeThem)
{
    project.AddControl(1, 1, kInputControl, u"Amount",
                       {{u"PGDIPT", u"2"}, {u"PGDDEC", u"2"}, {u"PGDEVN", Events({u"X6", u"X3"})}, {u"PGDSVR", u"8"}});
    RaisedEvents events;
    RunPage(2, [&](CMyFormDlg& page) {
        CMyEdit* edit = ControlOf<CMyEdit>(page, 1);
        ui::SetFocus(edit->GetSafeHwnd());
        ui::PumpMessages();
        const CString typed = u"1.23";
        for (char16_t unit : typed.Str())
            edit->SendMessage(ui::WM_CHAR, unit, 0);
        events.seen.clear();
        edit->SendMessage(ui::WM_CHAR, u'x', 0);  // dropped by the filter: no change
        EXPECT_TRUE(events.seen.empty());
        edit->SendMessage(ui::WM_CHAR, u'4', 0);  // a third decimal: corrected at once
        EXPECT_EQ(edit->GetWindowText(), CString(u"1.23"));
        EXPECT_EQ(events.Codes(), (std::vector<CString>{u"X6", u"X6"})) << "the corrected text, then the typed one";
        EXPECT_EQ(state.globals.MainTable().GetFlag(8), kVariableNumber) << "a numeric Input writes numbers";
        // The focus goes nowhere: the checks run, but no variable and no LoseFocus.
        state.globals.MainTable().Set(8, u"untouched", true, kVariableText);
        events.seen.clear();
        ui::SetFocus(ui::HWND());
        ui::PumpMessages();
        EXPECT_TRUE(events.seen.empty());
        EXPECT_EQ(state.globals.MainTable().GetValue(8), CString(u"untouched"));
    });
}

TEST_F(InputEventsTest, ADialogEditingTheInputSilencesFocusAndClicksButNotChanges)
{
    AddInput(1, Events({u"X1", u"X2", u"X3", u"X6"}));
    RaisedEvents events;
    RunPage(2, [&](CMyFormDlg& page) {
        CMyEdit* edit = ControlOf<CMyEdit>(page, 1);
        ui::SetFocus(ControlOf<CMyButton>(page, 99)->GetSafeHwnd());
        ui::PumpMessages();
        events.seen.clear();
        edit->SetDialogEdit(true);
        TapWindow(*edit);
        edit->SetValue(u"typed in a dialog");
        ui::SetFocus(ControlOf<CMyButton>(page, 99)->GetSafeHwnd());
        ui::PumpMessages();
        edit->SetDialogEdit(false);
    });
    EXPECT_EQ(events.Codes(), std::vector<CString>{u"X6"});
}

TEST_F(InputEventsTest, KeyActionsRunOnTheMessagesTheKeyModeChooses)
{
    // One press (down and up) of A, then of B, for each EVN_KEY mode. A has an action
    // bound to it; B has none, so it goes on to the page's KeyPressed.
    struct Case {
        int mode;
        std::vector<CString> probes;
    };
    const std::vector<Case> cases = {
        {1, {u"key A", u"page key"}},                         // key-down only
        {2, {u"key A", u"page key"}},                         // key-up only
        {3, {u"key A", u"key A", u"page key", u"page key"}},  // both
        {7, {u"key A", u"page key"}},                         // any other value: key-up
    };
    AddInput(1, u"");
    project.AddAction(1, 1, IntToString(kKeyA), 1, kProbeCode, u"key A");
    RunPage(2, [&](CMyFormDlg& page) {
        CMyEdit* edit = ControlOf<CMyEdit>(page, 1);
        ui::SetFocus(edit->GetSafeHwnd());
        ui::PumpMessages();
        for (const Case& c : cases) {
            const size_t before = ProbesRun().size();
            state.flags.eventKeyMode = c.mode;
            ui::PressKey(kKeyA);
            ui::PumpMessages();
            ui::PressKey(kKeyB);
            ui::PumpMessages();
            const std::vector<CString> probes(ProbesRun().begin() + static_cast<std::ptrdiff_t>(before),
                                              ProbesRun().end());
            EXPECT_EQ(probes, c.probes) << "EVN_KEY " << c.mode;
            EXPECT_EQ(state.lastKeyCode, kKeyB) << "KEYPRESSED reads the last key";
        }
        EXPECT_EQ(edit->KeyActionCount(), 1);
    });
}

TEST_F(InputEventsTest, EnterFromThePageRunsItsKeyActionOnceAndKeepsThePageQuiet)
{
    AddInput(1, u"");
    AddInput(2, u"");
    project.AddAction(1, 1, u"13", 1, kProbeCode, u"enter");
    RunPage(2, [&](CMyFormDlg& page) {
        for (int mode : {1, 2, 3}) {
            state.flags.eventKeyMode = mode;
            // The page's Enter handling calls the hook and raises its own KeyPressed only
            // when the hook says that nothing ran.
            EXPECT_FALSE(ControlOf<CMyEdit>(page, 1)->KeyPressed(kEnter)) << mode;
            EXPECT_TRUE(ControlOf<CMyEdit>(page, 2)->KeyPressed(kEnter)) << mode;
            EXPECT_EQ(state.lastKeyCode, kEnter);
        }
    });
    EXPECT_EQ(ProbesAfterRun(), (std::vector<CString>{u"enter", u"enter", u"enter"}));
}

TEST_F(InputEventsTest, OnlyKeyCodesAreCachedAndAKeyPressedEventWithoutActionsPassesTheKeyOn)
{
    AddInput(1, Events({u"X15"}));
    // Control, voice and system events of either case are no key actions.
    int order = 0;
    for (const char16_t* event : {u"x15", u"X15", u"s_(6)", u"v_(1)", u"S_(6)", u"V_(2)"})
        project.AddAction(1, 1, event, ++order, kProbeCode, CString(u"not a key: ") + event);
    project.AddAction(1, 1, IntToString(kKeyA), ++order, kProbeCode, u"key A");
    project.AddAction(1, 1, u"abc", ++order, kProbeCode, u"no number");
    RaisedEvents events;
    RunPage(2, [&](CMyFormDlg& page) {
        CMyEdit* edit = ControlOf<CMyEdit>(page, 1);
        EXPECT_EQ(edit->KeyActionCount(), -1) << "nothing loaded before the first key";
        ui::SetFocus(edit->GetSafeHwnd());
        ui::PumpMessages();
        ui::PressKey(kKeyB);
        ui::PumpMessages();
        EXPECT_EQ(edit->KeyActionCount(), 2);
    });
    // B: the Input's X15 ran ("not a key: X15" and "x15" are its actions: the event code
    // compares without case), no key action matched, so the page did not get it.
    EXPECT_EQ(ProbesAfterRun(), (std::vector<CString>{u"not a key: x15", u"not a key: X15"}));
    ASSERT_EQ(events.seen.size(), 1u);
    EXPECT_EQ(events.seen[0].start, CString(u"Input::KeyPressed (In1) <<"));
}

TEST_F(InputEventsTest, AKeyPressedFlagWithoutActionsLetsTheKeyReachThePage)
{
    AddInput(1, Events({u"X15"}));
    RunPage(2, [&](CMyFormDlg& page) {
        ui::SetFocus(ControlOf<CMyEdit>(page, 1)->GetSafeHwnd());
        ui::PumpMessages();
        ui::PressKey(kKeyB);
        ui::PumpMessages();
    });
    EXPECT_EQ(ProbesAfterRun(), std::vector<CString>{u"page key"});
}

TEST_F(InputEventsTest, AKeyActionThatClosesThePageLeavesTheInputAlone)
{
    AddInput(1, Events({u"X15"}));
    project.AddAction(1, 1, IntToString(kKeyA), 1, kProbeCode, u"key A");
    project.AddAction(1, 1, IntToString(kKeyA), 2, kCloseCurrentPageCode, u"");
    project.AddAction(1, -2, u"X13", 1, kProbeCode, u"run");
    OpenProject();
    Probe(u"run", [&](CMyFormDlg& page) {
        ui::SetFocus(ControlOf<CMyEdit>(page, 1)->GetSafeHwnd());
        ui::PumpMessages();
        ui::PressKey(kKeyA);
        ui::PumpMessages();
    });
    RunRoot();
    EXPECT_EQ(ProbesAfterRun(), std::vector<CString>{u"key A"});
}

TEST_F(InputEventsTest, ADateOrTimeInputWithoutDisplayPatternKeepsItsText)
{
    for (const char16_t* kind : {u"3", u"4", u"8"})
        project.AddControl(1, StringToInt(kind), kInputControl, CString(u"K") + kind,
                           {{u"PGDIPT", kind}, {u"PGDYPS", IntToString(30 * StringToInt(kind))}});
    RunPage(2, [&](CMyFormDlg& page) {
        for (int id : {3, 4, 8}) {
            CMyEdit* edit = ControlOf<CMyEdit>(page, id);
            edit->SetValue(u"20240105");
            EXPECT_EQ(edit->GetWindowText(), CString(u"20240105")) << id;
            ui::SetFocus(edit->GetSafeHwnd());
            edit->SetWindowText(CString());
            const CString typed = u"5 Jan";
            for (char16_t unit : typed.Str())
                edit->SendMessage(ui::WM_CHAR, unit, 0);
            ui::PumpMessages();
            EXPECT_EQ(edit->GetWindowText(), CString(u"5 Jan")) << id;
            EXPECT_EQ(edit->GetValue(), CString(u"5 Jan")) << id;
        }
    });
}

}  // namespace
}  // namespace controls_test
