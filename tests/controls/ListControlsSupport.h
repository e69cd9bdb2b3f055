// What the Combo, List and answer-list tests share: a page with the data database open,
// the fixed answers and the data table of colours they fill from, an observer of the
// raised control events, and taps on list rows.
#pragma once

#include "ControlTestSupport.h"

#include "controls/CMyCombo.h"
#include "controls/CMyListBox.h"
#include "controls/ControlFrame.h"
#include "expressions/StoredExpression.h"
#include "platform/ui/Screen.h"
#include "runtime/AppState.h"

#include <functional>
#include <utility>
#include <vector>

namespace controls_test {

using testing_support::DataColumn;
using testing_support::FieldValues;

inline constexpr int kComboControl = 6;
inline constexpr int kListControl = 8;

// Every control event raised while it lives: control, code, start and end texts.
struct RaisedControlEvents {
    struct Event {
        int32_t control;
        CString code;
        CString start;
        CString end;
    };
    RaisedControlEvents()
    {
        SetControlEventObserver([this](const ControlBase& control, const CString& code, const CString& start,
                                       const CString& end) { seen.push_back({control.id, code, start, end}); });
    }
    ~RaisedControlEvents() { SetControlEventObserver(nullptr); }
    std::vector<CString> Codes() const
    {
        std::vector<CString> codes;
        for (const Event& event : seen)
            codes.push_back(event.code);
        return codes;
    }
    std::vector<Event> seen;
};

// A stored expression of operands joined by "+" (class 1, depth 1).
inline CString Concatenation(std::initializer_list<CString> operands)
{
    const CString separator = BuildSeparator(u'\x11', kChainArithmetic, 1);
    CString expression;
    for (const CString& operand : operands) {
        if (!expression.IsEmpty())
            expression += separator + u"+" + separator;
        expression += operand;
    }
    return expression;
}

// A designer's text operand.
inline CString Text(const CString& text)
{
    return u"\"" + text + u"\"";
}

class ListControlsTest : public ControlPageTest {
protected:
    void TearDown() override
    {
        state.dataDatabase = nullptr;
        dataDatabase.Close();
        ControlPageTest::TearDown();
    }
    // Page 1 with the data table COLORS (CODE, NAME): 1 Red, 2 Green, 3 Blue.
    void AddColours()
    {
        project.AddDataTable(1, u"COLORS", {DataColumn{u"CODE", 1, u"10", u"0", true}, DataColumn{u"NAME"}});
        for (const auto& [code, name] : std::vector<std::pair<CString, CString>>{
                 {u"1", u"Red"}, {u"2", u"Green"}, {u"3", u"Blue"}})
            project.InsertDataRow(u"COLORS", {{u"CODE", code}, {u"NAME", name}});
    }
    // Fixed answers of a control: (value, shown text) in order.
    void AddAnswers(int controlId, const std::vector<std::pair<CString, CString>>& answers)
    {
        int position = 0;
        for (const auto& [value, shown] : answers)
            project.Insert(u"MFPGR", {{u"PGRIDJ", u"1"}, {u"PGRIDC", IntToString(controlId)}, {u"PGRRSP", value},
                                      {u"PGRSCR", shown}, {u"PGRPOS", IntToString(++position)}});
    }
    // Runs page 1 (the build-time filling switch on) with the data database open.
    void RunPage(std::function<void(CMyFormDlg&)> checks, int keyMode = 2)
    {
        project.AddAction(1, -2, u"X13", 1, kProbeCode, u"run");
        project.AddAction(1, -2, u"X13", 2, 23, u"");
        OpenProject();
        ASSERT_TRUE(dataDatabase.Open(project.DataDevicePath(), project.DataKey(), 1000, false));
        state.dataDatabase = &dataDatabase;
        state.flags.alphaClear = true;
        state.flags.eventKeyMode = keyMode;
        if (adjustState)
            adjustState(state);
        bool ran = false;
        Probe(u"run", [&](CMyFormDlg& page) {
            ran = true;
            checks(page);
        });
        EXPECT_EQ(RunRoot(), 0);
        EXPECT_TRUE(ran);
    }
    std::vector<CString> ProbesAfterRun() const
    {
        std::vector<CString> probes(ProbesRun().begin(), ProbesRun().end());
        if (!probes.empty() && probes.front() == u"run")
            probes.erase(probes.begin());
        return probes;
    }
    static std::vector<CString> ShownTexts(ItemListModel& items)
    {
        std::vector<CString> texts;
        for (int32_t i = 0; i < items.Count(); ++i)
            texts.push_back(items.ItemText(i));
        return texts;
    }

    Database dataDatabase;
    // Changes to the application state after the project opened (scaling ...).
    std::function<void(AppState&)> adjustState;
};

// A tap on row `row` of a list window (from the top row shown).
inline void TapRow(ui::ListBoxControl& list, int row)
{
    const ui::RECT rect = list.GetWindowRect();
    const int height = list.GetItemHeight(0);
    ui::TapAt(ui::POINT{rect.left + 10, rect.top + 2 + height * row + height / 2});
    ui::PumpMessages();
}

}  // namespace controls_test
