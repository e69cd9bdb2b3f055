// The Combo and the List on a running page: picks by taps raise their events (with the
// trace texts) and write the bound variables (a number for a numeric list); the value
// model (values matched exactly, SelectItem counted from 1), the items kept while the
// window is away, the Combo's heights and unchanging combo type, keys to the page, and
// pictures of both at the two screen sizes.
#include "ListControlsSupport.h"

#include "pages/ControlContainer.h"
#include "pages/PageControlQueries.h"
#include "pages/PageScaling.h"
#include "platform/ui/Display.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Input.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace controls_test {
namespace {

const std::vector<std::pair<CString, CString>> kColours{{u"R", u"Red"}, {u"G", u"Green"}, {u"B", u"Blue"}};

class ComboListTest : public ListControlsTest {
protected:
    void SetUp() override
    {
        ListControlsTest::SetUp();
        project.AddPage(1, u"Lists", true, {{u"PAGEVN", Events({u"X13", u"X15"})}});
        project.AddAction(1, -2, u"X15", 1, kProbeCode, u"page key");
    }
    void AddCombo(int id, const CString& name, FieldValues extra = {})
    {
        for (const auto& field : FieldValues{{u"PGDOPT", u"2"}, {u"PGDTOS", u"1"}, {u"PGDHGT", u"20"},
                                             {u"PGDELH", u"100"}, {u"PGDYPS", IntToString(10 + 30 * (id - 1))},
                                             {u"PGDWDT", u"140"}}) {
            if (std::none_of(extra.begin(), extra.end(), [&](const auto& given) { return given.first == field.first; }))
                extra.push_back(field);
        }
        project.AddControl(1, id, kComboControl, name, extra);
        AddAnswers(id, kColours);
    }
};

TEST_F(ComboListTest, PickingAComboItemRaisesItsEventsAndWritesTheValueAsText)
{
    AddCombo(1, u"Colours", {{u"PGDEVN", Events({u"X2", u"X3", u"X6"})}, {u"PGDSVR", u"5"}, {u"PGDSLV", u"4"}});
    RaisedControlEvents events;
    RunPage([&](CMyFormDlg& page) {
        CMyCombo* combo = ControlOf<CMyCombo>(page, 1);
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->type, kComboControl);
        ASSERT_EQ(combo->GetItemCount(), 3) << "fixed answers are filled while the page is built";
        EXPECT_EQ(combo->GetCurSel(), -1);
        EXPECT_EQ(combo->GetValue(), CString());

        TapWindow(*combo);  // opens the list
        ASSERT_TRUE(combo->GetDroppedState());
        TapRow(*combo->GetListBox(), 1);
        EXPECT_FALSE(combo->GetDroppedState());
        EXPECT_EQ(combo->GetValue(), CString(u"G"));
        EXPECT_EQ(combo->GetText(), CString(u"Green"));
        EXPECT_EQ(GetSelectedIndexById(page, 1, nullptr), 2) << "the page's selected-index query counts from 1";
        EXPECT_EQ(state.globals.MainTable().GetValue(5), CString(u"G"));
        EXPECT_EQ(state.globals.MainTable().GetFlag(5), kVariableText);
        EXPECT_EQ(page.localVariables.GetValue(4), CString(u"G"));

        // Values match exactly: the shown text and another case select nothing.
        combo->SetValue(u"B");
        EXPECT_EQ(combo->GetCurSel(), 2);
        for (const char16_t* other : {u"Blue", u"b", u"X"}) {
            combo->SetValue(other);
            EXPECT_EQ(combo->GetValue(), CString(u"B")) << CString(other);
        }
        combo->SelectItem(1);
        EXPECT_EQ(combo->GetValue(), CString(u"R"));
        EXPECT_EQ(state.globals.MainTable().GetValue(5), CString(u"R"));
        combo->SelectItem(0);
        EXPECT_EQ(combo->GetCurSel(), -1);
        EXPECT_EQ(state.globals.MainTable().GetValue(5), CString());
        combo->SelectItem(4);
        EXPECT_EQ(combo->value, CString()) << "out of range stores the empty value";
    });
    // The pick: focus, then the change; SetValue and SelectItem raise nothing.
    EXPECT_EQ(events.Codes(), (std::vector<CString>{u"X2", u"X6"}));
    ASSERT_EQ(events.seen.size(), 2u);
    EXPECT_EQ(events.seen[0].start, CString(u"Combo::GetFocus (Colours) <<"));
    EXPECT_EQ(events.seen[1].start, CString(u"Combo::SelectionChange (Colours) <<"));
    EXPECT_EQ(events.seen[1].end, CString(u"Combo::SelectionChange (Colours) >>"));
}

// A numeric Combo or List (input kind 2) hands its bound variables a number; they used
// to get the text flag whatever the input kind, so SQL texts quoted them.
TEST_F(ComboListTest, PicksOfNumericListsWriteNumbersIntoTheVariables)
{
    const std::vector<std::pair<CString, CString>> quantities{{u"10", u"Ten"}, {u"20", u"Twenty"}, {u"30", u"Thirty"}};
    project.AddControl(1, 1, kComboControl, u"Qty",
                       {{u"PGDOPT", u"2"}, {u"PGDTOS", u"1"}, {u"PGDHGT", u"20"}, {u"PGDELH", u"100"},
                        {u"PGDWDT", u"140"}, {u"PGDIPT", u"2"}, {u"PGDSVR", u"6"}, {u"PGDSLV", u"3"}});
    AddAnswers(1, quantities);
    project.AddControl(1, 2, kListControl, u"Packs",
                       {{u"PGDOPT", u"2"}, {u"PGDTOS", u"1"}, {u"PGDYPS", u"150"}, {u"PGDHGT", u"60"},
                        {u"PGDIPT", u"2"}, {u"PGDSVR", u"7"}});
    AddAnswers(2, quantities);
    project.AddControl(1, 3, kListControl, u"Codes",
                       {{u"PGDOPT", u"2"}, {u"PGDTOS", u"1"}, {u"PGDYPS", u"220"}, {u"PGDHGT", u"60"},
                        {u"PGDIPT", u"1"}, {u"PGDSVR", u"8"}});
    AddAnswers(3, quantities);
    RunPage([&](CMyFormDlg& page) {
        VariableTable& globals = state.globals.MainTable();
        CMyCombo* combo = ControlOf<CMyCombo>(page, 1);
        ASSERT_NE(combo, nullptr);
        TapWindow(*combo);
        ASSERT_TRUE(combo->GetDroppedState());
        TapRow(*combo->GetListBox(), 1);
        TapRow(*ControlOf<CMyListBox>(page, 2), 2);
        TapRow(*ControlOf<CMyListBox>(page, 3), 0);

        struct Expected {
            CString value;
            uint8_t flag;
            CString what;
        };
        const std::vector<std::pair<Expected, std::pair<CString, uint8_t>>> cases = {
            {{u"20", kVariableNumber, u"VAR(6) of the Combo"}, {globals.GetValue(6), globals.GetFlag(6)}},
            {{u"20", kVariableNumber, u"LVAR(3) of the Combo"},
             {page.localVariables.GetValue(3), page.localVariables.GetFlag(3)}},
            {{u"30", kVariableNumber, u"VAR(7) of the List"}, {globals.GetValue(7), globals.GetFlag(7)}},
            {{u"10", kVariableText, u"VAR(8) of the text List"}, {globals.GetValue(8), globals.GetFlag(8)}},
        };
        for (const auto& [expected, seen] : cases) {
            EXPECT_EQ(seen.first, expected.value) << expected.what;
            EXPECT_EQ(seen.second, expected.flag) << expected.what;
        }

        // Nothing selected: a numeric list reads "0", still a number.
        combo->SelectItem(0);
        EXPECT_EQ(combo->GetValue(), CString(u"0"));
        EXPECT_EQ(globals.GetValue(6), CString(u"0"));
        EXPECT_EQ(globals.GetFlag(6), kVariableNumber);
    });
}

TEST_F(ComboListTest, ItemsAndValueOutliveTheWindow)
{
    AddCombo(1, u"Colours");
    project.AddControl(1, 2, kListControl, u"Lst", {{u"PGDOPT", u"2"}, {u"PGDTOS", u"1"}, {u"PGDYPS", u"100"}});
    AddAnswers(2, kColours);
    RunPage([&](CMyFormDlg& page) {
        for (int id : {1, 2}) {
            ControlBase* control = page.Controls()->FindControlById(id);
            auto* items = dynamic_cast<ItemListControl*>(control);
            ASSERT_NE(items, nullptr);
            control->SetValue(u"G");
            const int32_t windowId = control->GetWindowId();
            const ui::HWND parent = ui::GetParent(control->GetWindow()->GetSafeHwnd());
            control->DestroyControl();
            EXPECT_EQ(control->GetWindow(), nullptr);
            EXPECT_EQ(control->GetValue(), CString(u"G")) << id;
            EXPECT_EQ(items->Items().ItemText(2), CString(u"Blue")) << id;
            // The List counts the items of its window only.
            EXPECT_EQ(control->GetItemCount(), id == 1 ? 3 : 0) << id;
            ASSERT_TRUE(control->CreateControl(parent, windowId));
            EXPECT_EQ(control->GetItemCount(), 3) << id;
            EXPECT_EQ(items->Items().GetCurSel(), 1) << id;
            EXPECT_EQ(control->GetValue(), CString(u"G")) << id;
        }
    });
}

TEST_F(ComboListTest, TheComboKeepsItsTypeAndSizesFieldAndList)
{
    AddCombo(1, u"Colours", {{u"PGDELH", u"0"}});  // 0 opens a list of 100 design units
    RunPage([&](CMyFormDlg& page) {
        CMyCombo* combo = ControlOf<CMyCombo>(page, 1);
        EXPECT_EQ(combo->ListHeight(), CMyCombo::kDefaultListHeight);
        EXPECT_EQ(combo->GetHeight(), 120) << "the design rectangle holds field and list";
        for (int code : {1, 2, 3, 7}) {
            combo->SetAlignment(code);
            EXPECT_EQ(combo->GetStyle() & ui::CBS_TYPEMASK, ui::CBS_DROPDOWNLIST) << code;
            EXPECT_EQ(combo->alignment, code);
        }
        combo->SetHeight(20);
        const int field = ScaleToScreen(page, 20, 2);
        const int list = ScaleToScreen(page, 100, 2);
        EXPECT_EQ(combo->FieldHeight(), field - 2 * ui::GetSystemMetrics(ui::SM_CYEDGE));
        EXPECT_EQ(combo->GetItemHeight(-1), combo->FieldHeight());
        ui::RECT dropped;
        combo->GetDroppedControlRect(&dropped);
        EXPECT_EQ(dropped.bottom - dropped.top, field + list);
    });
}

TEST_F(ComboListTest, KeysReleasedInTheComboAndTheListReachThePage)
{
    AddCombo(1, u"Colours");
    project.AddControl(1, 2, kListControl, u"Lst", {{u"PGDYPS", u"100"}});
    RunPage([&](CMyFormDlg& page) {
        for (int id : {1, 2}) {
            ui::SetFocus(page.Controls()->FindControlById(id)->GetWindow()->GetSafeHwnd());
            ui::PumpMessages();
            ui::PressKey(0x75);  // F6: no meaning to either control
            ui::PumpMessages();
            EXPECT_EQ(state.lastKeyCode, 0x75);
        }
    });
    EXPECT_EQ(ProbesAfterRun(), (std::vector<CString>{u"page key", u"page key"}));
}

// The list closed by a pick leaves nothing behind: what it covered (the page, two
// bordered Inputs and a Label under it, their frames included) shows, as soon as the
// pick has run, the very pixels it showed before the list opened.
TEST_F(ComboListTest, AClosedListLeavesNoPixelsOverTheControlsItCovered)
{
    AddCombo(1, u"Colours", {{u"PGDEVN", Events({u"X6"})}, {u"PGDELH", u"120"}});
    project.AddControl(1, 2, testing_support::kInputControl, u"Code",
                       {{u"PGDXPS", u"20"}, {u"PGDYPS", u"40"}, {u"PGDWDT", u"100"}, {u"PGDHGT", u"22"},
                        {u"PGDBDR", u"1"}});
    project.AddControl(1, 3, testing_support::kInputControl, u"Name",
                       {{u"PGDXPS", u"20"}, {u"PGDYPS", u"68"}, {u"PGDWDT", u"100"}, {u"PGDHGT", u"22"},
                        {u"PGDBDR", u"1"}});
    project.AddControl(1, 4, testing_support::kLabelControl, u"Note",
                       {{u"PGDXPS", u"10"}, {u"PGDYPS", u"96"}, {u"PGDWDT", u"120"}, {u"PGDHGT", u"20"},
                        {u"PGDTXT", u"Under the list"}, {u"PGDBDR", u"1"}});
    project.AddAction(1, 1, u"X6", 1, kProbeCode, u"picked");
    RunPage([&](CMyFormDlg& page) {
        CMyCombo* combo = ControlOf<CMyCombo>(page, 1);
        ASSERT_NE(combo, nullptr);
        ui::SetWindowText(page.Controls()->FindControlById(2)->GetWindow()->GetSafeHwnd(), u"A-100");
        ui::PumpMessages();
        const ui::RECT field = combo->GetWindowRect();
        for (const bool byEnter : {false, true}) {
            SCOPED_TRACE(byEnter ? "picked by Enter" : "picked by a tap");
            ui::PumpMessages();
            int width = 0;
            int height = 0;
            const std::vector<uint32_t> before = ui::GetScreenPixels(width, height);
            TapWindow(*combo);
            ASSERT_TRUE(combo->GetDroppedState());
            const ui::RECT list = combo->GetListBox()->GetWindowRect();
            ASSERT_GT(list.bottom, 116) << "the list lies over the Inputs and the Label";
            if (byEnter) {
                ui::PressKey(ui::VK_UP);
                ui::PressKey(ui::VK_RETURN);
                ui::PumpMessages();
            } else {
                TapRow(*combo->GetListBox(), 2);
            }
            ASSERT_FALSE(combo->GetDroppedState());
            int w = 0;
            int h = 0;
            const std::vector<uint32_t> after = ui::GetScreenPixels(w, h);
            ASSERT_EQ(w, width);
            int differing = 0;
            for (int y = std::max(list.top, field.bottom); y < list.bottom && y < height; ++y)
                for (int x = std::max(list.left, 0); x < list.right && x < width; ++x)
                    differing += before[static_cast<size_t>(y * width + x)] != after[static_cast<size_t>(y * width + x)];
            EXPECT_EQ(differing, 0) << "pixels the closed list left behind";
        }
    });
    const std::vector<CString> probes = ProbesAfterRun();
    EXPECT_EQ(std::count(probes.begin(), probes.end(), CString(u"picked")), 2) << "both picks changed the value";
}

// A Combo whose list was opened and closed looks as it did before: its field and arrow
// box, read from the screen, are the very pixels they were. The fault: with a border,
// the open box drew its field (and the arrow box) two rows taller, and the closed box
// never painted the row between its edge and the arrow box, so the arrow box kept one
// row more after the list had been open once.
TEST_F(ComboListTest, TheFieldAndArrowBoxLookTheSameAfterTheListCloses)
{
    AddCombo(1, u"Framed", {{u"PGDBDR", u"1"}});
    AddCombo(2, u"Plain");
    RunPage([&](CMyFormDlg& page) {
        for (int id : {1, 2}) {
            SCOPED_TRACE(id == 1 ? "with a border" : "without a border");
            CMyCombo* combo = ControlOf<CMyCombo>(page, id);
            ASSERT_NE(combo, nullptr);
            ui::SetFocus(combo->GetSafeHwnd());
            ui::PumpMessages();
            const ui::RECT closed = combo->GetWindowRect();
            int width = 0;
            int height = 0;
            const std::vector<uint32_t> before = ui::GetScreenPixels(width, height);
            TapWindow(*combo);
            ASSERT_TRUE(combo->GetDroppedState());
            ui::PressKey(ui::VK_ESCAPE);
            ui::PumpMessages();
            ASSERT_FALSE(combo->GetDroppedState());
            EXPECT_EQ(combo->GetWindowRect(), closed);
            const std::vector<uint32_t> after = ui::GetScreenPixels(width, height);
            int differing = 0;
            for (int y = std::max(closed.top, 0); y < closed.bottom && y < height; ++y) {
                for (int x = std::max(closed.left, 0); x < closed.right && x < width; ++x) {
                    const size_t at = static_cast<size_t>(y * width + x);
                    differing += before[at] != after[at];
                }
            }
            EXPECT_EQ(differing, 0) << "pixels of the field that changed";
        }
    });
}

// The Combo's field read from the screen at the design heights 16, 20, 24 and 40 with
// the border kinds 0, 1 (a frame) and 2, on the small screen and on the large one scaled
// from the small design: closed, focused, and focused again after its list was open.
// The field is its item's height inside its sunken edge, the frame around it: the edge
// shows all round, the arrow button is exactly the field's inner height, and the picked
// text shows as many pixels of ink as the same text drawn with the same font where nothing
// cuts it. The faults: the frame and the edge came out of the item's height, so on the
// large screen the arrow box was 6 pixels and the picked text cut to 5; without a border
// the field had no visible bottom edge.
class ComboFieldTest : public ComboListTest, public ::testing::WithParamInterface<std::tuple<bool, int, int>> {
protected:
    void TearDown() override
    {
        ui::SetScreenProfile(m_saved);
        ui::PumpMessages();
        ComboListTest::TearDown();
    }

    // Pixels of `text` in `font` that differ from the background, drawn where nothing cuts it.
    static int InkOf(const CString& text, ui::HFONT font)
    {
        ui::HDC dc = ui::CreateCompatibleDC(ui::HDC());
        ui::HBITMAP bitmap = ui::CreateCompatibleBitmap(dc, 400, 100);
        ui::HGDIOBJ oldBitmap = ui::SelectObject(dc, bitmap);
        ui::HGDIOBJ oldFont = ui::SelectObject(dc, font);
        ui::RECT all{0, 0, 400, 100};
        ui::FillRect(dc, &all, static_cast<ui::HBRUSH>(ui::GetStockObject(ui::WHITE_BRUSH)));
        ui::SetBkMode(dc, ui::TRANSPARENT);
        ui::SetTextColor(dc, ui::RGB(0, 0, 0));
        ui::RECT at{20, 20, 400, 100};
        ui::DrawText(dc, text, -1, &at, ui::DT_LEFT | ui::DT_TOP | ui::DT_SINGLELINE | ui::DT_NOPREFIX);
        int ink = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 400; ++x)
                ink += ui::GetPixel(dc, x, y) != ui::RGB(255, 255, 255);
        ui::SelectObject(dc, oldFont);
        ui::SelectObject(dc, oldBitmap);
        ui::DeleteObject(bitmap);
        ui::DeleteDC(dc);
        return ink;
    }

    // The field of the closed Combo as the screen shows it.
    void ExpectField(CMyCombo& combo, bool focused, int ink)
    {
        const ui::RECT window = combo.GetWindowRect();
        const ui::RECT client = combo.GetClientRect();
        const int frame = (window.Height() - client.Height()) / 2;
        const int edge = ui::GetSystemMetrics(ui::SM_CYEDGE);
        const ui::RECT field{window.left + frame, window.top + frame, window.right - frame, window.bottom - frame};
        const ui::RECT inner{field.left + edge, field.top + edge, field.right - edge, field.bottom - edge};
        EXPECT_EQ(inner.Height(), combo.GetItemHeight(-1)) << "the field is its item's height inside its edge";
        EXPECT_GE(combo.GetItemHeight(-1), 0);
        const int middle = (field.left + field.right) / 2;
        EXPECT_EQ(ui::GetScreenPixel(middle, field.top), ui::GetSysColor(ui::COLOR_BTNSHADOW)) << "top edge";
        EXPECT_EQ(ui::GetScreenPixel(middle, inner.bottom), ui::GetSysColor(ui::COLOR_3DLIGHT)) << "bottom edge";
        EXPECT_EQ(ui::GetScreenPixel(field.left, (field.top + field.bottom) / 2), ui::GetSysColor(ui::COLOR_BTNSHADOW))
            << "left edge";
        if (frame > 0) {
            EXPECT_EQ(ui::GetScreenPixel(middle, window.bottom - 1), ui::GetSysColor(ui::COLOR_WINDOWFRAME))
                << "the frame lies around the field";
        }
        // The arrow button: from the top of the inner field to its bottom, its face between
        // its light top and its shadowed bottom.
        const int button = inner.right - ui::GetSystemMetrics(ui::SM_CXVSCROLL);
        const int column = button + 2;
        EXPECT_NE(ui::GetScreenPixel(column, inner.top - 1), ui::GetSysColor(ui::COLOR_BTNFACE));
        EXPECT_EQ(ui::GetScreenPixel(column, inner.top), ui::GetSysColor(ui::COLOR_BTNHIGHLIGHT)) << "button top";
        for (int y = inner.top + 1; y < inner.bottom - 1; ++y)
            EXPECT_EQ(ui::GetScreenPixel(column, y), ui::GetSysColor(ui::COLOR_BTNFACE)) << "button row " << y;
        EXPECT_EQ(ui::GetScreenPixel(column, inner.bottom - 1), ui::GetSysColor(ui::COLOR_BTNSHADOW))
            << "button bottom";
        // The picked text, whole: inside the highlight (and its focus rectangle) when focused.
        const ui::RECT words{inner.left + 2, inner.top + 2, button - 2, inner.bottom - 2};
        const ui::COLORREF background = ui::GetSysColor(focused ? ui::COLOR_HIGHLIGHT : ui::COLOR_WINDOW);
        EXPECT_EQ(ui::GetScreenPixel(button - 3, (inner.top + inner.bottom) / 2), background) << "the highlight";
        int shown = 0;
        for (int y = words.top; y < words.bottom; ++y)
            for (int x = words.left; x < words.right; ++x)
                shown += ui::GetScreenPixel(x, y) != background;
        EXPECT_EQ(shown, ink) << "pixels of the picked text";
    }

private:
    ui::ScreenProfile m_saved = ui::GetScreenProfile();
};

TEST_P(ComboFieldTest, TheFieldShowsThePickedTextWholeAndAnArrowButtonAsHighAsItself)
{
    const auto [large, height, border] = GetParam();
    if (large) {
        ui::SetScreenProfile(ui::ScreenProfile::Portrait480());
        ui::PumpMessages();
        adjustState = [](AppState& app) {
            app.screen.taskBarHeight = ui::GetTaskBarHeight();
            app.scaling.coordinateScaling = 3;
            app.scaling.upperBarHeight = 26;
            app.scaling.lowerBarHeight = 26;
        };
    }
    project.AddControl(1, 1, kComboControl, u"Customers",
                       Place(10, 10, 180, height,
                             {{u"PGDOPT", u"2"}, {u"PGDTOS", u"1"}, {u"PGDELH", u"80"}, {u"PGDBDR", IntToString(border)},
                              {u"PGDFNT", u"Tahoma"}, {u"PGDFNS", u"9"}}));
    AddAnswers(1, {{u"C1", u"Customer 00001"}, {u"C2", u"Customer 00002"}, {u"C3", u"Customer 00003"}});
    project.AddControl(1, 2, testing_support::kInputControl, u"Other", Place(10, 150, 100, 24));
    RunPage([&](CMyFormDlg& page) {
        CMyCombo* combo = ControlOf<CMyCombo>(page, 1);
        ASSERT_NE(combo, nullptr);
        combo->SelectItem(2);
        ASSERT_EQ(combo->GetText(), CString(u"Customer 00002"));
        const int ink = InkOf(u"Customer 00002", combo->GetFont());
        ASSERT_GT(ink, 20);
        ui::SetFocus(page.Controls()->FindControlById(2)->GetWindow()->GetSafeHwnd());
        ui::PumpMessages();
        {
            SCOPED_TRACE("closed");
            ExpectField(*combo, false, ink);
        }
        ui::SetFocus(combo->GetSafeHwnd());
        ui::PumpMessages();
        {
            SCOPED_TRACE("focused");
            ExpectField(*combo, true, ink);
        }
        TapWindow(*combo);
        ASSERT_TRUE(combo->GetDroppedState());
        ui::PressKey(ui::VK_ESCAPE);
        ui::PumpMessages();
        ASSERT_FALSE(combo->GetDroppedState());
        {
            SCOPED_TRACE("after its list closed");
            ExpectField(*combo, true, ink);
        }
    });
}

INSTANTIATE_TEST_SUITE_P(HeightsAndBorders, ComboFieldTest,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(16, 20, 24, 40),
                                            ::testing::Values(0, 1, 2)),
                         [](const ::testing::TestParamInfo<std::tuple<bool, int, int>>& info) {
                             return std::string(std::get<0>(info.param) ? "Large" : "Small") + "Height" +
                                    std::to_string(std::get<1>(info.param)) + "Border" +
                                    std::to_string(std::get<2>(info.param));
                         });

// The fault: opening a Combo's list raised the box to the top of the page's windows for
// good, and the page's windows in their order are its Tab order: Tab then skipped the
// box and came back to it out of turn. Two Combos between three Inputs, their lists over
// the Inputs below them: after each way of opening and closing each list (a tap on the
// field, Escape, a row picked, Tab with the list open) Tab walks the page's order.
TEST_F(ComboListTest, TabKeepsThePagesOrderHoweverOftenAListWasOpened)
{
    for (const int id : {1, 3, 5})
        project.AddControl(1, id, testing_support::kInputControl, u"Field" + IntToString(id),
                           {{u"PGDXPS", u"0"}, {u"PGDYPS", IntToString(10 + 30 * (id - 1))}, {u"PGDWDT", u"140"},
                            {u"PGDHGT", u"20"}, {u"PGDFOR", IntToString(id)}});
    AddCombo(2, u"First", {{u"PGDFOR", u"2"}});
    AddCombo(4, u"Second", {{u"PGDFOR", u"4"}});
    RunPage([&](CMyFormDlg& page) {
        std::vector<ui::HWND> order;  // the page's order, from the first Input on
        for (const int id : {1, 2, 3, 4, 5})
            order.push_back(page.Controls()->FindControlById(id)->GetWindow()->GetSafeHwnd());
        auto tab = [] {
            ui::keybd_event(static_cast<ui::BYTE>(ui::VK_TAB), 0, 0, 0);
            ui::PumpMessages();
            ui::keybd_event(static_cast<ui::BYTE>(ui::VK_TAB), 0, ui::KEYEVENTF_KEYUP, 0);
            ui::PumpMessages();
        };
        // From the first Input round the page and back to it.
        auto walk = [&] {
            ui::SetFocus(order.front());
            ui::PumpMessages();
            std::vector<ui::HWND> reached;
            for (size_t press = 0; press < order.size(); ++press) {
                tab();
                reached.push_back(ui::GetFocus());
            }
            return reached;
        };
        std::vector<ui::HWND> expected(order.begin() + 1, order.end());
        expected.push_back(order.front());
        ASSERT_EQ(walk(), expected) << "before any list opened";

        enum Close { TapField, Escape, PickRow, TabAway };
        for (const int id : {2, 4}) {
            CMyCombo* combo = ControlOf<CMyCombo>(page, id);
            ASSERT_NE(combo, nullptr);
            for (const Close close : {TapField, Escape, PickRow, TabAway}) {
                SCOPED_TRACE(testing::Message() << "Combo " << id << ", closed by " << close);
                ui::SetFocus(combo->GetSafeHwnd());
                TapWindow(*combo);
                ASSERT_TRUE(combo->GetDroppedState());
                switch (close) {
                case TapField: {
                    // The field, above the open list.
                    const ui::RECT field = combo->GetWindowRect();
                    ui::TapAt(ui::POINT{field.left + 10, field.top + 5});
                    break;
                }
                case Escape: ui::PressKey(ui::VK_ESCAPE); break;
                case PickRow: TapRow(*combo->GetListBox(), 2); break;
                case TabAway:
                    tab();
                    EXPECT_EQ(ui::GetFocus(), order[static_cast<size_t>(id)]) << "Tab moved on from the box";
                    break;
                }
                ui::PumpMessages();
                EXPECT_FALSE(combo->GetDroppedState());
                EXPECT_EQ(walk(), expected);
            }
        }
    });
}

TEST_F(ComboListTest, TapsOnTheListRaiseItsEventsWithNameAndNumberInTheTraces)
{
    project.AddControl(1, 12, kListControl, u"Lst",
                       {{u"PGDOPT", u"2"}, {u"PGDTOS", u"1"}, {u"PGDRHT", u"30"}, {u"PGDHGT", u"150"},
                        {u"PGDEVN", Events({u"X1", u"X2", u"X3", u"X6", u"X7", u"X18"})}, {u"PGDSVR", u"9"}});
    AddAnswers(12, kColours);
    project.AddControl(1, 13, kListControl, u"Plain", {{u"PGDYPS", u"200"}});
    RaisedControlEvents events;
    RunPage([&](CMyFormDlg& page) {
        CMyListBox* list = ControlOf<CMyListBox>(page, 12);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->ItemHeight(), ScaleToScreen(page, 30, 2));
        EXPECT_EQ(list->GetItemHeight(0), list->ItemHeight());
        ui::SetFocus(ControlOf<CMyListBox>(page, 13)->GetSafeHwnd());
        ui::PumpMessages();
        events.seen.clear();  // what the page's start did to the focus
        TapRow(*list, 1);  // focus, change, click
        EXPECT_EQ(list->GetValue(), CString(u"G"));
        EXPECT_EQ(list->GetText(), CString(u"Green"));
        EXPECT_EQ(state.globals.MainTable().GetValue(9), CString(u"G"));
        TapRow(*list, 1);  // the second tap on the item: double click (on the press), click
        const ui::RECT rect = list->GetWindowRect();
        const ui::POINT at{rect.left + 10, rect.top + 10};
        ui::InjectMouse(ui::WM_RBUTTONDOWN, at);
        ui::InjectMouse(ui::WM_RBUTTONUP, at);
        ui::PumpMessages();
        ui::SetFocus(ControlOf<CMyListBox>(page, 13)->GetSafeHwnd());  // lose focus
        ui::PumpMessages();
    });
    EXPECT_EQ(events.Codes(), (std::vector<CString>{u"X2", u"X6", u"X1", u"X7", u"X1", u"X18", u"X3"}));
    ASSERT_EQ(events.seen.size(), 7u);
    EXPECT_EQ(events.seen[0].end, CString(u"List::SetFocus (12) >>"));
    EXPECT_EQ(events.seen[1].start, CString(u"List::SelectionChange (Lst) <<"));
    EXPECT_EQ(events.seen[1].end, CString(u"List::SelectionChange (12) >>"));
    EXPECT_EQ(events.seen[2].end, CString(u"List::Click (Lst) >>"));
    EXPECT_EQ(events.seen[3].end, CString(u"List::Double Click (12) >>"));
    EXPECT_EQ(events.seen[5].end, CString(u"List::RClick (Lst) >>"));
    EXPECT_EQ(events.seen[6].end, CString(u"List::LoseFocus (Lst) >>"));
}

// Pictures of a row-styled Combo (open) and List and a plain List.
class ComboListPictureTest : public ComboListTest {
protected:
    void TearDown() override
    {
        ui::SetScreenProfile(m_saved);
        ui::PumpMessages();
        ComboListTest::TearDown();
    }
    void TakePicture(const ui::ScreenProfile& profile, const char* file)
    {
        m_saved = ui::GetScreenProfile();
        ui::SetScreenProfile(profile);
        ui::PumpMessages();
        AddCombo(1, u"Colours",
                 {{u"PGDADS", u"1"}, {u"PGDORC", u"255255255"}, {u"PGDERC", u"220235255"},
                  {u"PGDSRB", u"000090180"}, {u"PGDSTC", u"255255255"}, {u"PGDRHT", u"18"}, {u"PGDFNT", u"Tahoma"},
                  {u"PGDFNS", u"9"}, {u"PGDXPS", u"10"}, {u"PGDWDT", u"100"}, {u"PGDELH", u"80"}});
        project.AddControl(1, 2, kListControl, u"Styled",
                           {{u"PGDOPT", u"2"}, {u"PGDTOS", u"1"}, {u"PGDADS", u"1"}, {u"PGDORC", u"255250230"},
                            {u"PGDERC", u"230245230"}, {u"PGDSRB", u"180040040"}, {u"PGDSTC", u"255255255"},
                            {u"PGDRHT", u"22"}, {u"PGDXPS", u"125"}, {u"PGDYPS", u"10"}, {u"PGDWDT", u"105"},
                            {u"PGDHGT", u"110"}, {u"PGDBDR", u"1"}, {u"PGDFNT", u"Tahoma"}, {u"PGDFNS", u"9"}});
        AddAnswers(2, {{u"1", u"Apples"}, {u"2", u"Bananas"}, {u"3", u"Cherries"}, {u"4", u"Dates"}});
        project.AddControl(1, 3, kListControl, u"Plain",
                           {{u"PGDOPT", u"2"}, {u"PGDTOS", u"1"}, {u"PGDXPS", u"10"}, {u"PGDYPS", u"140"},
                            {u"PGDWDT", u"220"}, {u"PGDHGT", u"90"}, {u"PGDBDR", u"1"}, {u"PGDFNT", u"Tahoma"},
                            {u"PGDFNS", u"9"}, {u"PGDBCR", u"255255200"}, {u"PGDFNC", u"000000128"}});
        AddAnswers(3, {{u"N", u"North warehouse"}, {u"S", u"South warehouse"}, {u"E", u"East depot"}});
        // Scaled as on a device: the 240 x 320 design fills the screen.
        adjustState = [](AppState& app) {
            app.screen.taskBarHeight = ui::GetTaskBarHeight();
            app.scaling.coordinateScaling = 3;
            app.scaling.upperBarHeight = 26;
            app.scaling.lowerBarHeight = 26;
        };
        RunPage([&](CMyFormDlg& page) {
            ControlOf<CMyListBox>(page, 2)->SelectItem(2);
            ControlOf<CMyListBox>(page, 3)->SelectItem(3);
            CMyCombo* combo = ControlOf<CMyCombo>(page, 1);
            combo->SelectItem(2);
            ui::SetFocus(combo->GetSafeHwnd());
            combo->ShowDropDown(ui::TRUE);
            ui::PumpMessages();
            EXPECT_TRUE(combo->GetDroppedState());
            EXPECT_TRUE(ui::SaveScreenshot(TestOutputPath(file)));
            combo->ShowDropDown(ui::FALSE);
            ui::PumpMessages();
        });
    }

private:
    ui::ScreenProfile m_saved = ui::GetScreenProfile();
};

TEST_F(ComboListPictureTest, Portrait240)
{
    TakePicture(ui::ScreenProfile::Portrait240(), "combo-list-240.png");
}

TEST_F(ComboListPictureTest, Portrait480)
{
    TakePicture(ui::ScreenProfile::Portrait480(), "combo-list-480.png");
}

}  // namespace
}  // namespace controls_test
