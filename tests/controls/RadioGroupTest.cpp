// The radio group on a running page, driven by taps and keys: its grid, the check of
// one answer, the value in the bound variables, the focus and selection events with
// their trace texts, values that match no answer, clearing, destroying and re-creating,
// the answer sources (fixed answers before or after a table's rows, failures) and the
// colour blink.
#include "ControlTestSupport.h"

#include "controls/CMyButton.h"
#include "controls/RadioGroup.h"
#include "pages/ControlFactory.h"
#include "platform/ui/Messages.h"

#include <tuple>

namespace controls_test {
namespace {

using testing_support::kButtonControl;

constexpr int kRadioControl = 4;

struct RaisedEvent {
    CString code;
    CString start;
    CString end;
    bool operator==(const RaisedEvent&) const = default;
};

std::vector<RaisedEvent> g_raised;
std::vector<CString> g_backColors;

// The group as the page builds it, noting what it raises and the colours it takes.
class RecordingRadioGroup : public RadioGroup {
public:
    void SetBackColor(const CString& color) override
    {
        g_backColors.push_back(color);
        RadioGroup::SetBackColor(color);
    }

protected:
    void RaiseGroupEvent(const CString& code, const CString& startTrace, const CString& endTrace) override
    {
        g_raised.push_back({code, startTrace, endTrace});
        RadioGroup::RaiseGroupEvent(code, startTrace, endTrace);
    }
};

class RadioGroupTest : public ControlPageTest {
protected:
    void SetUp() override
    {
        ControlPageTest::SetUp();
        g_raised.clear();
        g_backColors.clear();
        RegisterControlClass(kRadioControl, [] { return std::make_unique<RecordingRadioGroup>(); });
        state.flags.alphaClear = true;  // fixed answers are filled while the page is built
    }
    void TearDown() override
    {
        RegisterControlClasses();
        state.dataDatabase = nullptr;
        dataDatabase.Close();
        ControlPageTest::TearDown();
    }

    // Fixed answers A..E (values a..e) of control `id` on page 1.
    void AddAnswers(int id, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            const CString letter(std::u16string(1, static_cast<char16_t>(u'A' + i)));
            const CString value(std::u16string(1, static_cast<char16_t>(u'a' + i)));
            project.Insert(u"MFPGR", {{u"PGRIDJ", u"1"},
                                      {u"PGRIDC", IntToString(id)},
                                      {u"PGRRSP", value},
                                      {u"PGRSCR", letter},
                                      {u"PGRPOS", IntToString(i + 1)}});  // stored last to first
        }
    }

    // Page 1 whose after-open probe "run" runs the checks; the page closes after it.
    void RunPage(std::function<void(CMyFormDlg&)> checks)
    {
        project.AddAction(1, -2, u"X13", 1, kProbeCode, u"run");
        project.AddAction(1, -2, u"X13", 2, 23, u"");
        OpenProject();
        state.flags.alphaClear = true;
        project.Close();
        ASSERT_TRUE(dataDatabase.Open(project.DataDevicePath(), project.DataKey(), 1000, false));
        state.dataDatabase = &dataDatabase;
        bool ran = false;
        Probe(u"run", [&](CMyFormDlg& page) {
            ran = true;
            checks(page);
        });
        EXPECT_EQ(RunRoot(), 0);
        EXPECT_TRUE(ran);
    }

    static ui::RECT ClientRectOf(CMyFormDlg& page, const CMyRadioButton& button)
    {
        ui::RECT rect = button.GetWindowRect();
        ui::MapWindowPoints(ui::HWND(), page.GetSafeHwnd(), &rect);
        return rect;
    }

    Database dataDatabase;
};

TEST_F(RadioGroupTest, AnswersRunDownTheColumnsOfTheGrid)
{
    project.AddPage(1, u"Radio", true, {{u"PAGEVN", u"X13"}, {u"PAGTBR", u"0"}});
    struct Case {
        int id;
        CString columns;
        CString border;
        int answers;
        // (column, row) of each answer, and the cell size.
        std::vector<std::pair<int, int>> cells;
        int cellWidth;
        int cellHeight;
        int inset;
    };
    const std::vector<Case> cases = {
        // Five answers in two columns: three rows, the third row of the second column empty.
        {1, u"2", u"0", 5, {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}}, 60, 30, 0},
        // Columns 0 (or below) count as one.
        {2, u"0", u"0", 3, {{0, 0}, {0, 1}, {0, 2}}, 120, 30, 0},
        {3, u"-4", u"0", 2, {{0, 0}, {0, 1}}, 120, 45, 0},
        // A framed group keeps its buttons a pixel inside each edge: (120 - 2) / 2 = 59.
        {4, u"2", u"1", 4, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}, 59, 44, 1},
    };
    for (const Case& c : cases) {
        project.AddControl(1, c.id, kRadioControl, u"R" + IntToString(c.id),
                           {{u"PGDXPS", u"10"}, {u"PGDYPS", IntToString(100 * c.id - 90)}, {u"PGDWDT", u"120"},
                            {u"PGDHGT", u"90"}, {u"PGDSTP", c.columns}, {u"PGDBDR", c.border}, {u"PGDOPT", u"2"},
                            {u"PGDTOS", u"1"}, {u"PGDBCR", u"-1"}});
        AddAnswers(c.id, c.answers);
    }
    RunPage([&](CMyFormDlg& page) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.id);
            RadioGroup* group = ControlOf<RadioGroup>(page, c.id);
            ASSERT_NE(group, nullptr);
            ASSERT_EQ(group->GetItemCount(), c.answers);
            const int top = 100 * c.id - 90;
            for (int i = 0; i < c.answers; ++i) {
                const CMyRadioButton* button = group->Button(i);
                ASSERT_NE(button, nullptr);
                // PGRPOS orders the answers: A first although it was stored last.
                EXPECT_EQ(button->GetWindowText(), CString(std::u16string(1, static_cast<char16_t>(u'A' + i))));
                EXPECT_EQ(button->GetDlgCtrlID(), kRadioButtonWindowId);
                const ui::RECT rect = ClientRectOf(page, *button);
                EXPECT_EQ(rect.left, 10 + c.inset + c.cells[i].first * c.cellWidth) << i;
                EXPECT_EQ(rect.top, top + c.inset + c.cells[i].second * c.cellHeight) << i;
                EXPECT_EQ(rect.Width(), c.cellWidth);
                EXPECT_EQ(rect.Height(), c.cellHeight);
            }
        }
    });
}

TEST_F(RadioGroupTest, TapsAndKeysCheckAnswersWriteTheVariablesAndRaiseTheEvents)
{
    project.AddPage(1, u"Radio", true, {{u"PAGEVN", u"X13"}});
    project.AddControl(1, 4, kRadioControl, u"Size",
                       {{u"PGDYPS", u"40"}, {u"PGDWDT", u"200"}, {u"PGDHGT", u"90"}, {u"PGDOPT", u"2"},
                        {u"PGDTOS", u"1"}, {u"PGDSVR", u"5"}, {u"PGDSLV", u"7"},
                        {u"PGDEVN", Events({u"X2", u"X3", u"X6"})}});
    AddAnswers(4, 3);
    project.AddControl(1, 9, kButtonControl, u"Next", {{u"PGDYPS", u"200"}, {u"PGDTXT", u"Next"}});
    for (const char16_t* code : {u"X2", u"X3", u"X6"})
        project.AddAction(1, 4, code, 1, kProbeCode, code);
    RunPage([&](CMyFormDlg& page) {
        RadioGroup* group = ControlOf<RadioGroup>(page, 4);
        ASSERT_NE(group, nullptr);
        // Every variable starts as text; a number is put in to see the flag rewritten.
        state.globals.MainTable().Set(5, u"9", true, kVariableNumber);
        ui::Window* button1 = const_cast<CMyRadioButton*>(group->Button(1));
        TapWindow(*button1);
        EXPECT_EQ(group->GetValue(), u"b");
        EXPECT_EQ(group->GetSelectedIndex(), 1);
        EXPECT_EQ(group->GetText(), u"B");
        EXPECT_EQ(state.globals.MainTable().GetValue(5), u"b");
        EXPECT_EQ(state.globals.MainTable().GetFlag(5), kVariableText);
        EXPECT_EQ(page.localVariables.GetValue(7), u"b");
        EXPECT_EQ(page.localVariables.GetFlag(7), kVariableText);

        // The checked answer again: no SelectionChange.
        TapWindow(*button1);
        // The space key checks the answer that has the focus.
        ui::Window* button2 = const_cast<CMyRadioButton*>(group->Button(2));
        ui::SetFocus(button2->GetSafeHwnd());
        ui::PumpMessages();
        ui::PressKey(ui::VK_SPACE);
        ui::PumpMessages();
        EXPECT_EQ(group->GetValue(), u"c");
        EXPECT_EQ(page.localVariables.GetValue(7), u"c");
        // From one answer to the other: LoseFocus, then GetFocus.
        ui::SetFocus(button1->GetSafeHwnd());
        ui::PumpMessages();
        // A forward Tab leaves the group for the button (the page swaps Tab and
        // Shift+Tab, so the user presses Shift+Tab).
        ui::keybd_event(static_cast<ui::BYTE>(ui::VK_SHIFT), 0, 0, 0);
        ui::PressKey(ui::VK_TAB);
        ui::keybd_event(static_cast<ui::BYTE>(ui::VK_SHIFT), 0, ui::KEYEVENTF_KEYUP, 0);
        ui::PumpMessages();
        EXPECT_FALSE(group->HasFocus());
        EXPECT_EQ(ui::GetFocus(), ControlOf<CMyButton>(page, 9)->GetSafeHwnd());
    });
    const RaisedEvent getFocus{u"X2", u"Radio::GetFocus (Size) <<", u"Radio::GetFocus (4) >>"};
    const RaisedEvent loseFocus{u"X3", u"Radio::LoseFocus (Size) <<", u"Radio::LoseFocus (4) >>"};
    const RaisedEvent change{u"X6", u"Radio::SelectionChange (Size) <<", u"Radio::SelectionChange (4) >>"};
    // The tap focuses and checks B; the second tap changes nothing; the focus moves to C
    // (LoseFocus of B, GetFocus of C), space checks C, the focus goes back to B, Tab
    // leaves the group.
    const std::vector<RaisedEvent> expected = {getFocus, change,   loseFocus, getFocus,
                                               change,   loseFocus, getFocus, loseFocus};
    EXPECT_EQ(g_raised, expected);
    std::vector<CString> probes{u"run"};
    for (const RaisedEvent& event : expected)
        probes.push_back(event.code);
    EXPECT_EQ(ProbesRun(), probes);
}

TEST_F(RadioGroupTest, ValuesSelectionsAndRecreation)
{
    project.AddPage(1, u"Radio", true, {{u"PAGEVN", u"X13"}});
    project.AddControl(1, 4, kRadioControl, u"Size",
                       {{u"PGDYPS", u"40"}, {u"PGDWDT", u"200"}, {u"PGDHGT", u"90"}, {u"PGDOPT", u"2"},
                        {u"PGDTOS", u"1"}, {u"PGDSVR", u"5"}, {u"PGDSLV", u"7"}, {u"PGDEVN", Events({u"X6"})}});
    AddAnswers(4, 3);
    RunPage([&](CMyFormDlg& page) {
        RadioGroup* group = ControlOf<RadioGroup>(page, 4);
        ASSERT_NE(group, nullptr);
        group->SetValue(u"b");
        EXPECT_EQ(group->GetValue(), u"b");
        EXPECT_EQ(state.globals.MainTable().GetValue(5), u"b");
        // A value of no answer (case counts) keeps the check.
        group->SetValue(u"B");
        EXPECT_EQ(group->GetValue(), u"b");
        // Clearing writes no variable.
        state.globals.MainTable().Set(5, u"kept", true, kVariableText);
        group->SelectItem(0);
        EXPECT_EQ(group->GetValue(), u"");
        EXPECT_EQ(group->GetSelectedIndex(), -1);
        EXPECT_EQ(state.globals.MainTable().GetValue(5), u"kept");
        group->SelectItem(3);
        EXPECT_EQ(group->GetValue(), u"c");
        EXPECT_EQ(page.localVariables.GetValue(7), u"c");
        // Out of range only the stored value changes.
        group->SelectItem(9);
        EXPECT_EQ(group->GetValue(), u"c");
        // Destroyed, the group keeps the checked value; re-created, it checks it again.
        group->DestroyControl();
        EXPECT_FALSE(group->IsCreated());
        EXPECT_EQ(group->GetValue(), u"c");
        EXPECT_EQ(group->Button(0)->GetSafeHwnd(), ui::HWND());
        group->CreateControl(page.GetSafeHwnd(), 1000);
        EXPECT_EQ(group->GetValue(), u"c");
        EXPECT_EQ(group->Caption(1), u"B");
        EXPECT_EQ(group->Button(2)->GetCheck(), static_cast<int>(ui::BST_CHECKED));
    });
    // Neither SetValue nor SelectItem raises SelectionChange.
    EXPECT_TRUE(g_raised.empty());
}

TEST_F(RadioGroupTest, AnswerSourcesPutFixedAnswersBeforeOrAfterTheRows)
{
    project.AddPage(1, u"Radio", true, {{u"PAGEVN", u"X13"}});
    project.AddDataTable(1, u"Sizes", {{u"NAME"}, {u"CODE"}});
    project.InsertDataRow(u"Sizes", {{u"NAME", u"x"}, {u"CODE", u"1"}});
    project.InsertDataRow(u"Sizes", {{u"NAME", u"y"}, {u"CODE", u"2"}});
    struct Case {
        int id;
        CString fixedMode;
        CString valueField;
        CString column;
        std::vector<CString> captions;
        std::vector<CString> values;
        CString errorStart;
    };
    const std::vector<Case> cases = {
        {1, u"2", u"CODE", u"NAME", {u"A", u"B", u"x", u"y"}, {u"a", u"b", u"1", u"2"}, u""},
        {2, u"3", u"CODE", u"NAME", {u"x", u"y", u"A", u"B"}, {u"1", u"2", u"a", u"b"}, u""},
        {3, u"0", u"", u"NAME", {u"x", u"y"}, {u"x", u"y"}, u""},  // no value field: the text is the value
        // SQL-text mode with a statement that fails: no answers at all.
        {5, u"2", u"", u"", {}, {}, u"Error filling the radio button group!\r\n"},
    };
    for (const Case& c : cases) {
        project.AddControl(1, c.id, kRadioControl, u"R" + IntToString(c.id),
                           {{u"PGDYPS", IntToString(60 * c.id - 50)}, {u"PGDHGT", u"50"}, {u"PGDOPT", c.fixedMode},
                            {u"PGDTOS", c.column.IsEmpty() ? u"3" : u"2"}, {u"PGDSQA", u"Select NAME From Nowhere"},
                            {u"PGDCTB", u"Sizes"}, {u"PGDCCL", c.column},
                            {u"PGDSFD", c.valueField}});
        AddAnswers(c.id, 2);
    }
    RunPage([&](CMyFormDlg& page) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.id);
            RadioGroup* group = ControlOf<RadioGroup>(page, c.id);
            ASSERT_NE(group, nullptr);
            EXPECT_EQ(group->GetItemCount(), 0);  // SQL sources wait for a refresh
            const CString error = group->FillItems(-1, -1);
            if (c.errorStart.IsEmpty())
                EXPECT_EQ(error, u"");
            else
                EXPECT_EQ(error.Left(c.errorStart.GetLength()), c.errorStart) << error.ToUtf8();
            ASSERT_EQ(group->GetItemCount(), static_cast<int32_t>(c.captions.size()));
            for (size_t i = 0; i < c.captions.size(); ++i) {
                EXPECT_EQ(group->Caption(static_cast<int32_t>(i)), c.captions[i]);
                EXPECT_EQ(group->ValueAt(static_cast<int32_t>(i)), c.values[i]);
            }
        }
    });
}

TEST_F(RadioGroupTest, BlinkAlternatesTheBackColourAndRestoresIt)
{
    project.AddPage(1, u"Radio", true, {{u"PAGEVN", u"X13"}});
    project.AddControl(1, 4, kRadioControl, u"Size",
                       {{u"PGDYPS", u"40"}, {u"PGDHGT", u"60"}, {u"PGDOPT", u"2"}, {u"PGDTOS", u"1"},
                        {u"PGDBCR", u"-1"}});
    AddAnswers(4, 2);
    project.AddControl(1, 5, kRadioControl, u"Endless", {{u"PGDYPS", u"140"}, {u"PGDBCR", u"-1"}});
    RunPage([&](CMyFormDlg& page) {
        RadioGroup* group = ControlOf<RadioGroup>(page, 4);
        ASSERT_NE(group, nullptr);
        g_backColors.clear();
        group->Blink(true, u"255000000", u"000255000", 1, 3);
        EXPECT_TRUE(group->blinkRunning.load());  // busy before the thread runs
        while (group->blinkRunning.load())
            ui::SleepServingSent(5);
        ASSERT_GE(g_backColors.size(), 4u);
        const std::vector<CString> seen(g_backColors.end() - 4, g_backColors.end());
        EXPECT_EQ(seen, (std::vector<CString>{u"255000000", u"000255000", u"255000000", u"-1"}));
        EXPECT_EQ(group->backColor, u"-1");

        // Count 0 runs until stopped; the colour comes back.
        g_backColors.clear();
        group->Blink(true, u"000000255", u"255255255", 1, 0);
        while (g_backColors.size() < 6)
            ui::SleepServingSent(2);
        group->Blink(false, CString(), CString(), 0, 0);
        while (group->blinkRunning.load())
            ui::SleepServingSent(5);
        EXPECT_EQ(group->backColor, u"-1");
        EXPECT_EQ(g_backColors.back(), u"-1");

        // A group still blinking when the page closes stops with it.
        ControlOf<RadioGroup>(page, 5)->Blink(true, u"000000255", u"255255255", 1, 0);
    });
}

TEST_F(RadioGroupTest, MovesAndResizesLayTheButtonsOutAgain)
{
    project.AddPage(1, u"Radio", true, {{u"PAGEVN", u"X13"}});
    project.AddControl(1, 4, kRadioControl, u"Size",
                       {{u"PGDXPS", u"10"}, {u"PGDYPS", u"40"}, {u"PGDWDT", u"200"}, {u"PGDHGT", u"60"},
                        {u"PGDSTP", u"2"}, {u"PGDOPT", u"2"}, {u"PGDTOS", u"1"}});
    AddAnswers(4, 4);
    RunPage([&](CMyFormDlg& page) {
        RadioGroup* group = ControlOf<RadioGroup>(page, 4);
        ASSERT_NE(group, nullptr);
        page.TakeChangedControls();
        // The property commands' moves: left and top keep the size and mark nothing.
        page.Controls()->SetControlPropertyById(4, 7, u"30");
        page.Controls()->SetControlPropertyById(4, 8, u"100");
        EXPECT_EQ(group->GetLeft(), 30);
        EXPECT_EQ(group->GetTop(), 100);
        EXPECT_EQ(ClientRectOf(page, *group->Button(3)), (ui::RECT{130, 130, 230, 160}));
        EXPECT_TRUE(page.ChangedControls().IsEmpty());
        // A new width lays the grid out again and marks the group changed.
        page.Controls()->SetControlPropertyById(4, 9, u"100");
        EXPECT_EQ(group->GetWidth(), 100);
        EXPECT_EQ(ClientRectOf(page, *group->Button(3)), (ui::RECT{80, 130, 130, 160}));
        EXPECT_FALSE(page.ChangedControls().IsEmpty());
        // Hidden, every button goes.
        page.Controls()->SetControlPropertyById(4, 1, u"0");
        for (int i = 0; i < 4; ++i)
            EXPECT_FALSE(group->Button(i)->IsWindowVisible());
    });
}

}  // namespace
}  // namespace controls_test
