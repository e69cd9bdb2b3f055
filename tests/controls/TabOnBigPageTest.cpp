// A person pressing Tab over a page of many controls: each press moves the focus to the
// next Input in the page's order, past the Labels and the hidden and disabled Inputs,
// and from the last Input round to the first.
#include "ControlTestSupport.h"

#include "controls/CMyEdit.h"

#include <vector>

namespace controls_test {
namespace {

using testing_support::kInputControl;
using testing_support::kLabelControl;

class TabOnBigPageTest : public ControlPageTest {};

TEST_F(TabOnBigPageTest, EachPressMovesToTheNextShownEnabledInputInTurn)
{
    project.AddPage(1, u"Many", true, {{u"PAGEVN", u"X13"}});
    std::vector<int> reachable;  // the Inputs Tab stops at, in the page's order
    for (int i = 0; i < 120; ++i) {
        const int id = 100 + i;
        const bool input = i % 2 == 0;
        const bool hidden = input && i % 14 == 6;
        const bool disabled = input && i % 22 == 10;
        project.AddControl(1, id, input ? kInputControl : kLabelControl, u"C" + IntToString(id),
                           {{u"PGDFOR", IntToString(i + 1)},
                            {u"PGDXPS", IntToString((i % 6) * 40)},
                            {u"PGDYPS", IntToString(10 + (i / 6) * 14)},
                            {u"PGDWDT", u"38"},
                            {u"PGDHGT", u"12"},
                            {u"PGDHDD", hidden ? u"0" : u"1"},
                            {u"PGDEDT", disabled ? u"0" : u"1"}});
        if (input && !hidden && !disabled)
            reachable.push_back(id);
    }
    RunPage([&](CMyFormDlg& page) {
        std::vector<ui::HWND> inputs;
        for (int id : reachable) {
            CMyEdit* input = ControlOf<CMyEdit>(page, id);
            inputs.push_back(input != nullptr ? input->GetSafeHwnd() : ui::HWND());
        }
        ui::PumpMessages();
        EXPECT_EQ(ui::GetFocus(), inputs.front()) << "the first Input has the focus";
        const size_t n = inputs.size();
        for (size_t press = 1; press <= n + 2; ++press) {
            ui::keybd_event(static_cast<ui::BYTE>(ui::VK_TAB), 0, 0, 0);
            ui::PumpMessages();
            ui::keybd_event(static_cast<ui::BYTE>(ui::VK_TAB), 0, ui::KEYEVENTF_KEYUP, 0);
            ui::PumpMessages();
            EXPECT_EQ(ui::GetFocus(), inputs[press % n]) << "press " << press;
        }
        EXPECT_GE(ui::GetAsyncKeyState(ui::VK_SHIFT), 0) << "Shift is up again";
    });
}

}  // namespace
}  // namespace controls_test
