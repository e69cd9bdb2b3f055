// Focus moves (action 36) on running pages whose focus order holds a radio group between
// an Input and a Button: steps forward and back onto, off and over the group, a jump to
// the group by CTRL(n), a step from an answer the user tapped, and the focus that a
// page's opening actions choose, kept after the start although another control is the
// page's initial focus control.
#include "ControlTestSupport.h"

#include "controls/RadioGroup.h"

namespace controls_test {
namespace {

using testing_support::kButtonControl;
using testing_support::kInputControl;

constexpr int kRadioControl = 4;
constexpr int kMoveFocus = 36;

class FocusMoveTest : public ControlPageTest {
protected:
    void TearDown() override
    {
        state.dataDatabase = nullptr;
        dataDatabase.Close();
        ControlPageTest::TearDown();
    }

    // Page `pageId`: Input 1 (focus order 1: the page's initial focus control), the radio
    // group 2 with the answers A, B and C, and the Button 3, in that focus order.
    void AddFocusPage(int pageId, bool firstPage, const CString& events)
    {
        project.AddPage(pageId, u"Focus " + IntToString(pageId), firstPage, {{u"PAGEVN", events}});
        project.AddControl(pageId, 1, kInputControl, u"Code");
        project.AddControl(pageId, 2, kRadioControl, u"Size",
                           {{u"PGDYPS", u"40"}, {u"PGDWDT", u"200"}, {u"PGDHGT", u"90"}, {u"PGDOPT", u"2"},
                            {u"PGDTOS", u"1"}, {u"PGDEVN", Events({u"X2", u"X3"})}});
        for (int i = 0; i < 3; ++i)
            project.Insert(u"MFPGR", {{u"PGRIDJ", IntToString(pageId)},
                                      {u"PGRIDC", u"2"},
                                      {u"PGRRSP", CString(std::u16string(1, static_cast<char16_t>(u'a' + i)))},
                                      {u"PGRSCR", CString(std::u16string(1, static_cast<char16_t>(u'A' + i)))},
                                      {u"PGRPOS", IntToString(i + 1)}});
        project.AddControl(pageId, 3, kButtonControl, u"Next", {{u"PGDYPS", u"150"}, {u"PGDTXT", u"Next"}});
        // The group's focus events show that its buttons really took and gave up the focus.
        project.AddAction(pageId, 2, u"X2", 1, kProbeCode, u"group gets");
        project.AddAction(pageId, 2, u"X3", 1, kProbeCode, u"group loses");
    }

    // The after-open actions of page 1, in order; the page closes after the last.
    void AfterOpen(const std::vector<std::pair<int, CString>>& actions)
    {
        int order = 0;
        for (const auto& [code, parameter] : actions)
            project.AddAction(1, -2, u"X13", ++order, code, parameter);
        project.AddAction(1, -2, u"X13", ++order, 23, u"");
    }

    void RunProject()
    {
        OpenProject();
        state.flags.alphaClear = true;  // fixed answers are filled while the page is built
        ASSERT_TRUE(dataDatabase.Open(project.DataDevicePath(), project.DataKey(), 1000, false));
        state.dataDatabase = &dataDatabase;
        EXPECT_EQ(RunRoot(), 0);
    }

    // Which of the three controls has the focus: 1 the Input, 2 a button of the group
    // (which then says so itself), 3 the Button; 0 none of them.
    static int FocusedControl(CMyFormDlg& page)
    {
        const ui::HWND focus = ui::GetFocus();
        RadioGroup* group = ControlOf<RadioGroup>(page, 2);
        if (group == nullptr || !focus)
            return 0;
        for (int id : {1, 3}) {
            ui::Window* window = page.Controls()->FindControlById(id)->GetWindow();
            if (window != nullptr && window->GetSafeHwnd() == focus)
                return id;
        }
        for (int32_t i = 0; i < group->GetItemCount(); ++i) {
            if (group->Button(i)->GetSafeHwnd() == focus)
                return group->HasFocus() ? 2 : -2;  // -2: a button has it, the group does not know
        }
        return 0;
    }

    // Registers the probe "at", which notes the focused control each time it runs.
    void NoteFocus()
    {
        Probe(u"at", [&](CMyFormDlg& page) { visited.push_back(FocusedControl(page)); });
    }

    // The probes that ran, without those that only note the focus.
    std::vector<CString> GroupEvents() const
    {
        std::vector<CString> events;
        for (const CString& name : ProbesRun())
            if (name != u"at" && name != u"tap C")
                events.push_back(name);
        return events;
    }

    Database dataDatabase;
    std::vector<int> visited;
};

// The group used to be passed by: without a window of its own it was never seen as
// focused and never given the focus, so "1" and "2" stopped at it and CTRL(2) did nothing.
TEST_F(FocusMoveTest, StepsAndJumpsReachTheRadioGroupAndLeaveIt)
{
    AddFocusPage(1, true, u"X13");
    const CString at = u"at";
    AfterOpen({{kMoveFocus, u"CTRL(1)"}, {kProbeCode, at},
               {kMoveFocus, u"1"}, {kProbeCode, at},   // onto the group
               {kMoveFocus, u"1"}, {kProbeCode, at},   // off it to the Button
               {kMoveFocus, u"1"}, {kProbeCode, at},   // from the last to the first
               {kMoveFocus, u"2"}, {kProbeCode, at},   // from the first to the last
               {kMoveFocus, u"2"}, {kProbeCode, at},   // back onto the group
               {kMoveFocus, u"2"}, {kProbeCode, at},   // back off it to the Input
               {kMoveFocus, u"CTRL(2)"}, {kProbeCode, at}});
    NoteFocus();
    RunProject();
    EXPECT_EQ(visited, (std::vector<int>{1, 2, 3, 1, 3, 2, 1, 2}));
    EXPECT_EQ(GroupEvents(), (std::vector<CString>{u"group gets", u"group loses", u"group gets", u"group loses",
                                                   u"group gets"}));
}

// A tapped answer holds the focus for the group: the steps go on from the group.
TEST_F(FocusMoveTest, StepsGoOnFromAnAnswerTheUserTapped)
{
    AddFocusPage(1, true, u"X13");
    AfterOpen({{kMoveFocus, u"CTRL(1)"},
               {kProbeCode, u"tap C"}, {kMoveFocus, u"1"}, {kProbeCode, u"at"},
               {kProbeCode, u"tap C"}, {kMoveFocus, u"2"}, {kProbeCode, u"at"}});
    Probe(u"tap C", [&](CMyFormDlg& page) {
        RadioGroup* group = ControlOf<RadioGroup>(page, 2);
        ASSERT_NE(group, nullptr);
        TapWindow(*const_cast<CMyRadioButton*>(group->Button(2)));
        EXPECT_EQ(group->GetValue(), CString(u"c"));
        EXPECT_EQ(FocusedControl(page), 2);
    });
    NoteFocus();
    RunProject();
    EXPECT_EQ(visited, (std::vector<int>{3, 1}));
}

// The page used to give its initial focus control (focus order 1) the focus after the
// opening actions in any case, undoing the focus they had chosen; and with no focus
// move the dialog then took the focus from it again.
TEST_F(FocusMoveTest, TheFocusChosenByTheOpeningActionsOutlastsThePageStart)
{
    struct Case {
        int page;
        std::vector<CString> opening;  // the parameters of the 36 actions of OpenForm
        int focused;                   // at AfterOpenForm
    };
    // Nothing has the focus yet when OpenForm runs: the first step goes to the Input.
    // Without a focus move the initial focus control keeps the focus (the dialog's
    // first tab stop, the Button, used to take it).
    const std::vector<Case> cases = {{2, {u"CTRL(3)"}, 3}, {3, {u"CTRL(2)"}, 2}, {4, {u"1", u"1"}, 2}, {5, {}, 1}};
    project.AddPage(1, u"Start", true, {{u"PAGEVN", u"X13"}});
    std::vector<std::pair<int, CString>> opens;
    for (const Case& c : cases) {
        AddFocusPage(c.page, false, Events({u"X4", u"X13"}));
        int order = 0;
        for (const CString& parameter : c.opening)
            project.AddAction(c.page, -2, u"X4", ++order, kMoveFocus, parameter);
        project.AddAction(c.page, -2, u"X13", 1, kProbeCode, u"at");
        project.AddAction(c.page, -2, u"X13", 2, 23, u"");
        opens.push_back({1, u"FORM(" + IntToString(c.page) + u")"});
    }
    AfterOpen(opens);
    NoteFocus();
    RunProject();
    std::vector<int> expected;
    for (const Case& c : cases)
        expected.push_back(c.focused);
    EXPECT_EQ(visited, expected);
}

}  // namespace
}  // namespace controls_test
