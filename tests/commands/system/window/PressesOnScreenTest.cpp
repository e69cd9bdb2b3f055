// Every press a person makes reaches its event, on a real display: the page runs in the
// screen window on a virtual X server of its own (RunOnXvfb.sh) and the mouse and the
// keyboard come through XTest.
// - The right button on a Button, a Table row, a Looper item (and an item's control),
//   the page background and a Chart, and a long press held on a Table row and a Chart:
//   RClick (X18) where the control has it, Click (X1) never.
// - The punctuation keys and the keypad: each key's own action runs once and KEYPRESSED
//   reads the key's code; the characters typed are those of the keys, with Shift and
//   Caps Lock as they are.
// - The Menu key and Shift+F10 (also with Shift let go before F10) on a focused Button,
//   Table, Chart, Input and List and on the page itself: RClick (X18) once per press,
//   Click (X1) never.
// - Under a German layout the key right of 0 ("ß") and the other punctuation keys keep
//   the codes of their places, the letters (Z and Y swapped) the codes of the letters
//   printed, and the field reads what the layout types.
// - Under German and French layouts the dead keys and the key after them type the
//   character the desktop's compose table makes (é, ô, à, ^, ë) into an Input, its
//   variable and the on-screen keyboard; keys keep their codes.
// - Tab and Shift+Tab into an Input select its text, so what is typed replaces it; a tap
//   places the caret.
// Each wait lasts until the program shows the effect, with a generous overall time-out
// as the only fail-safe; a left tap at the end shows that nothing else was on its way.
#include "SystemCommandTestSupport.h"
#include "XPerson.h"

#include "controls/CMyLooper.h"
#include "pages/ControlContainer.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Input.h"
#include "platform/ui/ListView.h"
#include "platform/ui/Window.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace system_test {
namespace {

constexpr int kButtonId = 10;
constexpr int kTableId = 11;
constexpr int kLooperId = 12;
constexpr int kItemLabelId = 14;
constexpr int kChartId = 13;
constexpr int kLooperType = 13;
constexpr int kChartType = 12;

constexpr uint32_t kTabSym = 0xff09;
constexpr uint32_t kShiftSym = 0xffe1;
constexpr uint32_t kNumLockSym = 0xff7f;
constexpr uint32_t kCapsLockSym = 0xffe5;
constexpr uint32_t kKeypadInsertSym = 0xff9e;  // the keypad's 0 key, 0 with Num Lock on
constexpr uint32_t kMenuSym = 0xff67;
constexpr uint32_t kF10Sym = 0xffc7;
constexpr uint32_t kEscapeSym = 0xff1b;

class PressesOnScreenTest : public SystemCommandsTest {
protected:
    // Page 1 with `events` as its event list, running the check `drive` after it opened
    // (and the refresh of its data controls), then closing.
    // A Button, a Chart and a Table over ART side by side on page 1, each with the events given.
    void AddButtonChartAndTable(const CString& clicks)
    {
        project.AddControl(1, kButtonId, testing_support::kButtonControl, u"Go",
                           {{u"PGDXPS", u"5"}, {u"PGDYPS", u"5"}, {u"PGDWDT", u"100"}, {u"PGDHGT", u"30"},
                            {u"PGDTXT", u"Go"}, {u"PGDEVN", clicks}});
        project.AddControl(1, kChartId, kChartType, u"Sales",
                           {{u"PGDXPS", u"120"}, {u"PGDYPS", u"5"}, {u"PGDWDT", u"110"}, {u"PGDHGT", u"60"},
                            {u"PGDSTP", u"1"}, {u"PGDTOS", u"0"}, {u"PGDFNT", u"Tahoma"}, {u"PGDFNS", u"9"},
                            {u"PGDBCR", u"255255255"}, {u"PGDFNC", u"000000000"}, {u"PGDEVN", clicks}});
        project.AddControl(1, kTableId, testing_support::kTableControl, u"Items",
                           {{u"PGDTOS", u"2"}, {u"PGDFVR", u"2.4"}, {u"PGDORB", u"COD"}, {u"PGDSHD", u"1"},
                            {u"PGDXPS", u"5"}, {u"PGDYPS", u"70"}, {u"PGDWDT", u"225"}, {u"PGDHGT", u"95"},
                            {u"PGDEVN", clicks}});
    }

    void AddPage(const char16_t* events, std::function<void(CMyFormDlg&)> drive)
    {
        project.AddPage(1, u"Presses", true,
                        {{u"PAGEVN", Fields(events)}, {u"PAGFSC", u"0"}, {u"PAGTBR", u"0"}, {u"PAGSBR", u"0"}});
        project.AddAction(1, -2, u"X13", 1, 21, Fields(u"1¤0¤2"));
        project.AddAction(1, -2, u"X13", 2, kCheckCode, Check(u"drive", std::move(drive)).parameter);
        project.AddAction(1, -2, u"X13", 3, kCloseFormCode, u"");
    }
    // An action of control `id` (-2 the page) for `event` that notes `label`.
    void Note(int id, const CString& event, const std::string& label)
    {
        const CString name = u"note " + IntToString(++m_notes);
        project.AddAction(1, id, event, 1, kCheckCode,
                          Check(name, [this, label](CMyFormDlg&) { m_seen.push_back(label); }).parameter);
    }
    size_t Seen(const std::string& label) const
    {
        return static_cast<size_t>(std::count(m_seen.begin(), m_seen.end(), label));
    }
    // Serves the page until `label` was noted `count` times.
    bool UntilSeen(const std::string& label, size_t count)
    {
        return ServeUntil([&] { return Seen(label) >= count; });
    }
    static ui::HWND WindowOf(CMyFormDlg& page, int id)
    {
        ControlBase* control = page.Controls()->FindControlById(id);
        return control != nullptr && control->GetWindow() != nullptr ? control->GetWindow()->GetSafeHwnd()
                                                                      : ui::HWND();
    }
    // A point of a window, from its client area's top-left corner.
    static ui::POINT At(ui::HWND window, int x, int y)
    {
        ui::POINT point{x, y};
        ui::ClientToScreen(window, &point);
        return point;
    }

    XScreenPicture m_screen;
    XPerson m_person{m_screen.Connection()};
    std::vector<std::string> m_seen;

private:
    int m_notes = 0;
};

// ---- The right button and the long press --------------------------------------------------------------------

TEST_F(PressesOnScreenTest, RightClicksAndLongPressesRaiseRClickAndNeverClick)
{
    ASSERT_TRUE(m_screen.Ready()) << "no X server";
    project.AddDataTable(1, u"ART", {testing_support::DataColumn{u"COD", 1, u"20", u"0", true},
                                     testing_support::DataColumn{u"QTY", 2}});
    for (int row = 0; row < 5; ++row)
        project.InsertDataRow(u"ART", {{u"COD", CString::Formatted(u"R%d", row)}, {u"QTY", IntToString(row)}});
    const CString clicks = Fields(u"X1¤X18");
    AddButtonChartAndTable(clicks);
    int order = 0;
    for (const char16_t* column : {u"COD", u"QTY"})
        project.Insert(u"MFPTD", {{u"PTDIDC", IntToString(kTableId)}, {u"PTDPAR", u"0"},
                                  {u"PTDORD", IntToString(++order)}, {u"PTDIDP", u"ART"}, {u"PTDSCI", column},
                                  {u"PTDTXT", column}, {u"PTDWDT", u"90"}, {u"PTDVSB", u"1"},
                                  {u"PTDIPT", order == 1 ? u"1" : u"2"}});
    // A vertical Looper of cells 100 x 20, a Label 90 wide in each.
    project.AddControl(1, kLooperId, kLooperType, u"Loop",
                       {{u"PGDTOS", u"2"}, {u"PGDFVR", u"2.4"}, {u"PGDORB", u"COD"}, {u"PGDXPS", u"5"},
                        {u"PGDYPS", u"170"}, {u"PGDWDT", u"200"}, {u"PGDHGT", u"100"}, {u"PGDCWP", u"100"},
                        {u"PGDCHP", u"20"}, {u"PGDNCP", u"0"}, {u"PGDLOP", u"1"}, {u"PGDSLT", u"2"},
                        {u"PGDSRB", u"-2"}, {u"PGDEVN", clicks}});
    project.AddControl(1, kItemLabelId, testing_support::kLabelControl, u"Code",
                       {{u"PGDPID", IntToString(kLooperId)}, {u"PGDXPS", u"0"}, {u"PGDYPS", u"0"},
                        {u"PGDWDT", u"90"}, {u"PGDHGT", u"18"}});
    project.Insert(u"MFPTD", {{u"PTDIDC", IntToString(kLooperId)}, {u"PTDPAR", u"0"}, {u"PTDORD", u"1"},
                              {u"PTDIDP", u"ART"}, {u"PTDSCI", u"COD"},
                              {u"PTDTCT", u"CTRL(" + IntToString(kItemLabelId) + u")"}, {u"PTDTPR", u"0"}});
    const std::pair<int, const char*> noted[] = {
        {kButtonId, "Button"}, {kTableId, "Table"}, {kLooperId, "Looper"}, {kChartId, "Chart"}, {-2, "Page"}};
    for (const auto& [id, name] : noted)
        for (const char16_t* event : {u"X1", u"X18"})
            Note(id, event, std::string(name) + " " + CString(event).ToUtf8());

    AddPage(u"X13¤X1¤X18", [&](CMyFormDlg& page) {
        const ui::HWND button = WindowOf(page, kButtonId);
        const ui::HWND table = WindowOf(page, kTableId);
        const ui::HWND looperWindow = WindowOf(page, kLooperId);
        const ui::HWND chart = WindowOf(page, kChartId);
        auto* looper = dynamic_cast<CMyLooper*>(page.Controls()->FindControlByIdAndType(kLooperId, kLooperType));
        ASSERT_TRUE(button && table && looperWindow && chart && looper);
        ASSERT_TRUE(ServeUntil([&] { return ui::SendMessage(table, ui::LVM_GETITEMCOUNT, 0, 0) == 5; }))
            << "the Table was not filled";
        ASSERT_TRUE(ServeUntil([&] { return looper->GetItemCount() == 5; })) << "the Looper was not filled";
        auto selectedRow = [&] {
            return static_cast<int>(
                ui::SendMessage(table, ui::LVM_GETNEXTITEM, static_cast<ui::WPARAM>(-1), ui::LVNI_SELECTED));
        };
        auto rowPoint = [&](int row) {
            ui::RECT rect;
            rect.left = ui::LVIR_BOUNDS;
            ui::SendMessage(table, ui::LVM_GETITEMRECT, static_cast<ui::WPARAM>(row),
                            reinterpret_cast<ui::LPARAM>(&rect));
            return At(table, rect.left + 20, (rect.top + rect.bottom) / 2);
        };
        ui::RECT buttonRect;
        ui::GetClientRect(button, &buttonRect);
        const ui::POINT onButton = At(button, buttonRect.right / 2, buttonRect.bottom / 2);
        const ui::POINT onChart = At(chart, 30, 30);

        struct RightClick {
            const char* where;
            ui::POINT point;
            std::string expected;              // the event it raises; none for ""
            std::function<bool()> processed;  // true once the program took it
        };
        const RightClick rightClicks[] = {
            {"a Button", onButton, "Button X18", nullptr},
            {"a Table row", rowPoint(1), "Table X18", [&] { return selectedRow() == 1; }},
            {"a Looper item", At(looperWindow, 95, 30), "Looper X18", [&] { return looper->GetCurrentIndex() == 1; }},
            // The release goes to the item's control: it selects the item and is no RClick.
            {"the control of a Looper item", At(looperWindow, 20, 10), "",
             [&] { return looper->GetCurrentIndex() == 0; }},
            {"the page background", At(page.GetSafeHwnd(), 200, 300), "Page X18", nullptr},
            {"a Chart", onChart, "Chart X18", nullptr},
        };
        for (const RightClick& click : rightClicks) {
            SCOPED_TRACE(std::string("right click on ") + click.where);
            const size_t before = click.expected.empty() ? 0 : Seen(click.expected);
            m_person.MoveTo(click.point);
            m_person.Click(XPerson::kRightButton);
            if (!click.expected.empty()) {
                EXPECT_TRUE(UntilSeen(click.expected, before + 1)) << "no RClick";
            }
            if (click.processed) {
                EXPECT_TRUE(ServeUntil(click.processed)) << "the press did not select";
            }
        }

        // Long presses: the stylus stays down until the program shows the RClick.
        struct LongPress {
            const char* where;
            ui::POINT point;
            std::string expected;
        };
        const LongPress longPresses[] = {{"a Table row", rowPoint(3), "Table X18"}, {"a Chart", onChart, "Chart X18"}};
        for (const LongPress& press : longPresses) {
            SCOPED_TRACE(std::string("long press on ") + press.where);
            const size_t before = Seen(press.expected);
            m_person.MoveTo(press.point);
            m_person.Button(true);
            EXPECT_TRUE(UntilSeen(press.expected, before + 1)) << "no RClick while held";
            m_person.Button(false);
        }
        EXPECT_EQ(selectedRow(), 3) << "the held press selected its row";
        EXPECT_EQ(ui::GetCapture(), ui::HWND()) << "nothing holds the pointer after the long press";

        // A tap at the end: every press before it has been taken once it shows.
        m_person.MoveTo(onButton);
        m_person.Click();
        EXPECT_TRUE(UntilSeen("Button X1", 1));
    });
    OpenProjectAndData();
    RunCase(1);
    EXPECT_EQ(m_seen, (std::vector<std::string>{"Button X18", "Table X18", "Looper X18", "Page X18", "Chart X18",
                                                "Table X18", "Chart X18", "Button X1"}));
}

// ---- Keys --------------------------------------------------------------------------------------------------

// Whether Num Lock is on in the server's keyboard state.
bool NumLockOn(xcb_connection_t* x)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(x, xcb_query_pointer(x, root), nullptr);
    const bool on = reply != nullptr && (reply->mask & XCB_MOD_MASK_2) != 0;
    std::free(reply);
    return on;
}

TEST_F(PressesOnScreenTest, PunctuationAndKeypadKeysRunTheirOwnActionsWithTheirCodes)
{
    ASSERT_TRUE(m_screen.Ready()) << "no X server";
    struct Key {
        uint32_t keysym;
        int code;  // the device's key code
        char16_t character;
    };
    const Key keys[] = {{'-', 189, u'-'}, {'.', 190, u'.'}, {',', 188, u','},
                        {'/', 191, u'/'}, {';', 186, u';'}, {kKeypadInsertSym, 96, u'0'}};
    project.AddControl(1, 20, testing_support::kInputControl, u"Field",
                       {{u"PGDXPS", u"10"}, {u"PGDYPS", u"10"}, {u"PGDWDT", u"150"}, {u"PGDHGT", u"24"}});
    int order = 0;
    for (const Key& key : keys) {
        const CString name = u"key " + IntToString(key.code);
        project.AddAction(1, 20, IntToString(key.code), ++order, kCheckCode,
                          Check(name, [this, key](CMyFormDlg&) {
                              m_seen.push_back(std::to_string(key.code) + " with KEYPRESSED " +
                                               std::to_string(state.lastKeyCode));
                          }).parameter);
    }
    AddPage(u"X13", [&](CMyFormDlg& page) {
        const ui::HWND field = WindowOf(page, 20);
        ui::SetFocus(field);
        ui::PumpMessages();
        // The keypad's keys give its digits with Num Lock on.
        const bool numLockWasOn = NumLockOn(m_screen.Connection());
        if (!numLockWasOn)
            m_person.Press(kNumLockSym);
        ASSERT_TRUE(ServeUntil([&] { return NumLockOn(m_screen.Connection()); }));
        CString typed;
        for (const Key& key : keys) {
            SCOPED_TRACE(key.code);
            ASSERT_NE(m_person.Keycode(key.keysym), 0) << "the keyboard has the key";
            const std::string expected = std::to_string(key.code) + " with KEYPRESSED " + std::to_string(key.code);
            m_person.Press(key.keysym);
            EXPECT_TRUE(UntilSeen(expected, 1)) << "its action did not run";
            typed += key.character;
            EXPECT_TRUE(ServeUntil([&] { return ui::GetWindowText(field) == typed; }))
                << "the field reads " << ui::GetWindowText(field).ToUtf8();
        }
        if (!numLockWasOn)
            m_person.Press(kNumLockSym);
        // With Shift it is the same key; Caps Lock turns the letters and nothing else.
        m_person.Key(kShiftSym, true);
        m_person.Press('-');
        m_person.Key(kShiftSym, false);
        m_person.Flush();
        EXPECT_TRUE(UntilSeen("189 with KEYPRESSED 189", 2));
        for (const uint32_t keysym : {kCapsLockSym, uint32_t('a'), uint32_t('.'), kCapsLockSym, uint32_t('a')})
            m_person.Press(keysym);
        typed += u"_A.a";
        EXPECT_TRUE(ServeUntil([&] { return ui::GetWindowText(field) == typed; }))
            << "the field reads " << ui::GetWindowText(field).ToUtf8();
        // A last key with an action: each key before it ran its action once.
        m_person.Press('-');
        EXPECT_TRUE(UntilSeen("189 with KEYPRESSED 189", 3));
    });
    OpenProjectAndData();
    RunCase(1);
    std::vector<std::string> expected;
    for (const Key& key : keys)
        expected.push_back(std::to_string(key.code) + " with KEYPRESSED " + std::to_string(key.code));
    for (const char* more : {"189 with KEYPRESSED 189", "190 with KEYPRESSED 190", "189 with KEYPRESSED 189"})
        expected.push_back(more);
    EXPECT_EQ(m_seen, expected);
}

// ---- The keyboard's context menu -------------------------------------------------------------------------

TEST_F(PressesOnScreenTest, TheMenuKeyAndShiftF10RaiseRClickOnTheFocusedControlOrPage)
{
    ASSERT_TRUE(m_screen.Ready()) << "no X server";
    ASSERT_NE(m_person.Keycode(kMenuSym), 0) << "the keyboard has a Menu key";
    ASSERT_NE(m_person.Keycode(kF10Sym), 0) << "the keyboard has F10";
    constexpr int kInputId = 15;
    constexpr int kPlainButtonId = 16;  // no RClick: its request goes up to the page
    constexpr int kListId = 17;
    constexpr int kListType = 8;
    project.AddDataTable(1, u"ART", {testing_support::DataColumn{u"COD", 1, u"20", u"0", true}});
    for (int row = 0; row < 3; ++row)
        project.InsertDataRow(u"ART", {{u"COD", CString::Formatted(u"R%d", row)}});
    const CString clicks = Fields(u"X1¤X18");
    AddButtonChartAndTable(clicks);
    project.Insert(u"MFPTD", {{u"PTDIDC", IntToString(kTableId)}, {u"PTDPAR", u"0"}, {u"PTDORD", u"1"},
                              {u"PTDIDP", u"ART"}, {u"PTDSCI", u"COD"}, {u"PTDTXT", u"COD"}, {u"PTDWDT", u"90"},
                              {u"PTDVSB", u"1"}, {u"PTDIPT", u"1"}});
    project.AddControl(1, kInputId, testing_support::kInputControl, u"Field",
                       {{u"PGDXPS", u"5"}, {u"PGDYPS", u"170"}, {u"PGDWDT", u"150"}, {u"PGDHGT", u"24"},
                        {u"PGDEVN", clicks}});
    project.AddControl(1, kPlainButtonId, testing_support::kButtonControl, u"Plain",
                       {{u"PGDXPS", u"5"}, {u"PGDYPS", u"200"}, {u"PGDWDT", u"100"}, {u"PGDHGT", u"30"},
                        {u"PGDTXT", u"Plain"}, {u"PGDEVN", Fields(u"X1")}});
    project.AddControl(1, kListId, kListType, u"Choices",
                       {{u"PGDXPS", u"120"}, {u"PGDYPS", u"200"}, {u"PGDWDT", u"100"}, {u"PGDHGT", u"60"},
                        {u"PGDEVN", clicks}});
    const std::pair<int, const char*> noted[] = {{kButtonId, "Button"},     {kTableId, "Table"}, {kChartId, "Chart"},
                                                 {kInputId, "Input"},       {kListId, "List"},   {-2, "Page"},
                                                 {kPlainButtonId, "Plain"}};
    for (const auto& [id, name] : noted)
        for (const char16_t* event : {u"X1", u"X18"})
            Note(id, event, std::string(name) + " " + CString(event).ToUtf8());

    AddPage(u"X13¤X1¤X18", [&](CMyFormDlg& page) {
        const ui::HWND table = WindowOf(page, kTableId);
        ASSERT_TRUE(table);
        ASSERT_TRUE(ServeUntil([&] { return ui::SendMessage(table, ui::LVM_GETITEMCOUNT, 0, 0) == 3; }))
            << "the Table was not filled";
        // The plain Button's keys raise nothing; the tap after them shows they were taken.
        const std::pair<int, std::string> focused[] = {
            {kButtonId, "Button X18"}, {kTableId, "Table X18"}, {kChartId, "Chart X18"}, {kInputId, "Input X18"},
            {kListId, "List X18"},     {-2, "Page X18"},        {kPlainButtonId, ""}};
        for (const auto& [id, expected] : focused) {
            SCOPED_TRACE(expected);
            const ui::HWND window = id == -2 ? page.GetSafeHwnd() : WindowOf(page, id);
            ASSERT_TRUE(window);
            ui::SetFocus(window);
            ASSERT_TRUE(ServeUntil([&] { return ui::GetFocus() == window; }));
            m_person.Press(kMenuSym);
            EXPECT_TRUE(expected.empty() || UntilSeen(expected, 1)) << "no RClick for the Menu key";
            m_person.Key(kShiftSym, true);
            m_person.Press(kF10Sym);
            m_person.Key(kShiftSym, false);
            m_person.Flush();
            EXPECT_TRUE(expected.empty() || UntilSeen(expected, 2)) << "no RClick for Shift+F10";
            // Shift let go before F10: the press of F10 with Shift down has asked already.
            m_person.Key(kShiftSym, true);
            m_person.Key(kF10Sym, true);
            m_person.Key(kShiftSym, false);
            m_person.Key(kF10Sym, false);
            m_person.Flush();
            EXPECT_TRUE(expected.empty() || UntilSeen(expected, 3)) << "no RClick for Shift+F10, Shift let go first";
        }
        // A tap at the end: every key before it has been taken once it shows (keys and
        // taps are read in the order they came).
        const ui::HWND button = WindowOf(page, kButtonId);
        ui::RECT buttonRect;
        ui::GetClientRect(button, &buttonRect);
        m_person.MoveTo(At(button, buttonRect.right / 2, buttonRect.bottom / 2));
        m_person.Click();
        EXPECT_TRUE(UntilSeen("Button X1", 1));
    });
    OpenProjectAndData();
    RunCase(1);
    std::vector<std::string> raised;
    for (const char* name : {"Button", "Table", "Chart", "Input", "List", "Page"})
        raised.insert(raised.end(), 3, std::string(name) + " X18");
    raised.push_back("Button X1");
    EXPECT_EQ(m_seen, raised);
}

// The fault: the X server sends a held key's repeats as a release and a press of the
// same moment, and Qt marks the release as a repeat only when it has read the press
// already; on a busy machine it had not, and a held Menu key asked for the context menu
// at its first repeat, before it was let go. Here the screen window gets that sequence
// as Qt hands it over when it misses the presses (releases not marked): the Button's
// RClick comes once, when the key is let go; Shift+F10 still asks on its press.
TEST_F(PressesOnScreenTest, AHeldMenuKeyAsksOnceWhenItIsLetGo)
{
    ASSERT_TRUE(m_screen.Ready()) << "no X server";
    const uint8_t menuKeycode = m_person.Keycode(kMenuSym);
    ASSERT_NE(menuKeycode, 0) << "the keyboard has a Menu key";
    const CString clicks = Fields(u"X1¤X18");
    AddButtonChartAndTable(clicks);
    Note(kButtonId, u"X18", "Button X18");
    AddPage(u"X13", [&](CMyFormDlg& page) {
        const ui::HWND button = WindowOf(page, kButtonId);
        ui::SetFocus(button);
        ASSERT_TRUE(ServeUntil([&] { return ui::GetFocus() == button; }));
        QWindow* window = XScreenPicture::ScreenWindow();
        ASSERT_NE(window, nullptr);
        auto send = [&](QEvent::Type type, quint64 time) {
            QKeyEvent event(type, Qt::Key_Menu, Qt::NoModifier, menuKeycode, kMenuSym, 0);
            event.setTimestamp(time);
            QGuiApplication::sendEvent(window, &event);
        };
        const quint64 start = 1'000'000;
        send(QEvent::KeyPress, start);
        for (quint64 repeat = 1; repeat <= 5; ++repeat) {
            send(QEvent::KeyRelease, start + 500 + repeat * 40);
            send(QEvent::KeyPress, start + 500 + repeat * 40);
        }
        // Everything sent so far has been taken once the key reads down and its repeats
        // have reached the Button.
        ui::PumpMessages();
        EXPECT_LT(ui::GetAsyncKeyState(ui::VK_APPS), 0) << "the Menu key is held";
        EXPECT_EQ(Seen("Button X18"), 0u) << "asked while the key was held";
        send(QEvent::KeyRelease, start + 2000);
        EXPECT_TRUE(UntilSeen("Button X18", 1)) << "no RClick when the key was let go";
        EXPECT_TRUE(ServeUntil([] { return ui::GetAsyncKeyState(ui::VK_APPS) >= 0; })) << "the Menu key stays down";
        // Shift+F10 asks on its press, before F10 comes up.
        m_person.Key(kShiftSym, true);
        m_person.Key(kF10Sym, true);
        m_person.Flush();
        EXPECT_TRUE(UntilSeen("Button X18", 2)) << "no RClick on the press of Shift+F10";
        m_person.Key(kF10Sym, false);
        m_person.Key(kShiftSym, false);
        m_person.Flush();
        EXPECT_TRUE(ServeUntil([] { return ui::GetAsyncKeyState(ui::VK_SHIFT) >= 0; }));
    });
    OpenProjectAndData();
    RunCase(1);
    EXPECT_EQ(Seen("Button X18"), 2u);
}

// ---- A host layout other than the device's ----------------------------------------------------------------

// Sets the X server's layout with setxkbmap; false when the tool is missing or fails.
bool SetServerLayout(const char* layout)
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || std::system("command -v setxkbmap >/dev/null 2>&1") != 0)
        return false;
    const std::string command = std::string("setxkbmap -display '") + display + "' " + layout;
    return std::system(command.c_str()) == 0;
}

TEST_F(PressesOnScreenTest, UnderAGermanLayoutKeysKeepTheirCodesAndTypeTheLayoutsCharacters)
{
    ASSERT_TRUE(m_screen.Ready()) << "no X server";
    if (!SetServerLayout("de"))
        GTEST_SKIP() << "setxkbmap is not installed (Debian: x11-xkb-utils) or has no German layout";
    struct Restore {
        ~Restore() { SetServerLayout("us"); }
    } restore;
    struct Key {
        const char* name;
        uint8_t keycode;  // the key's place: evdev number + 8
        bool shift;
        int code;  // the device's key code
        const char16_t* typed;
    };
    const Key keys[] = {
        {"the key right of 0 (sharp s), the US minus", 20, false, 189, u"ß"},
        {"Z, where the US Y is", 29, false, 'Z', u"z"},
        {"Y, where the US Z is", 52, false, 'Y', u"y"},
        {"Shift+7 (/), the 7 key", 16, true, '7', u"/"},
        {"o umlaut, the US semicolon", 47, false, 186, u"ö"},
        {"Shift+sharp s (?), the US minus again", 20, true, 189, u"?"},
    };
    constexpr int kFieldId = 20;
    project.AddControl(1, kFieldId, testing_support::kInputControl, u"Field",
                       {{u"PGDXPS", u"10"}, {u"PGDYPS", u"10"}, {u"PGDWDT", u"150"}, {u"PGDHGT", u"24"}});
    int order = 0;
    for (const int code : {189, int('Z'), int('Y'), int('7'), 186})
        project.AddAction(1, kFieldId, IntToString(code), ++order, kCheckCode,
                          Check(u"key " + IntToString(code), [this, code](CMyFormDlg&) {
                              m_seen.push_back(std::to_string(code) + " with KEYPRESSED " +
                                               std::to_string(state.lastKeyCode));
                          }).parameter);
    const uint8_t shiftKeycode = m_person.Keycode(kShiftSym);
    ASSERT_NE(shiftKeycode, 0);
    xcb_connection_t* x = m_screen.Connection();
    auto key = [x](uint8_t keycode, bool down) {
        xcb_test_fake_input(x, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, 0, XCB_NONE, 0, 0, 0);
    };
    AddPage(u"X13", [&](CMyFormDlg& page) {
        const ui::HWND field = WindowOf(page, kFieldId);
        ui::SetFocus(field);
        ASSERT_TRUE(ServeUntil([&] { return ui::GetFocus() == field; }));
        std::u16string typed;
        for (const Key& k : keys) {
            SCOPED_TRACE(k.name);
            const std::string expected = std::to_string(k.code) + " with KEYPRESSED " + std::to_string(k.code);
            const size_t before = Seen(expected);
            if (k.shift)
                key(shiftKeycode, true);
            key(k.keycode, true);
            key(k.keycode, false);
            if (k.shift)
                key(shiftKeycode, false);
            m_person.Flush();
            EXPECT_TRUE(UntilSeen(expected, before + 1)) << "its action did not run";
            typed += k.typed;
            EXPECT_TRUE(ServeUntil([&] { return ui::GetWindowText(field) == CString(typed.c_str()); }))
                << "the field reads " << ui::GetWindowText(field).ToUtf8();
        }
    });
    OpenProjectAndData();
    RunCase(1);
    std::vector<std::string> expected;
    for (const Key& k : keys)
        expected.push_back(std::to_string(k.code) + " with KEYPRESSED " + std::to_string(k.code));
    EXPECT_EQ(m_seen, expected);
}

// What a timer of the page's thread does while a modal dialog runs: true once it is done.
std::function<bool()>& DialogScript()
{
    static std::function<bool()> script;
    return script;
}

void RunDialogScript(ui::HWND, ui::UINT, ui::UINT_PTR id, ui::DWORD)
{
    if (!DialogScript() || DialogScript()()) {
        DialogScript() = nullptr;
        ui::KillTimer(ui::HWND(), id);
    }
}

// The fault: under a German layout with Num Lock on the keypad's decimal key prints ","
// and typed it, which numeric Inputs and the keypad dialog drop: "1,5" became 15. The
// key types the device's point under every layout: keypad 1, decimal, 5 is 1.5 in a
// numeric Input and in the numeric keypad dialog (command 39).
TEST_F(PressesOnScreenTest, UnderAGermanLayoutTheKeypadsDecimalKeyTypesThePoint)
{
    ASSERT_TRUE(m_screen.Ready()) << "no X server";
    if (!SetServerLayout("de"))
        GTEST_SKIP() << "setxkbmap is not installed (Debian: x11-xkb-utils) or has no German layout";
    struct Restore {
        ~Restore()
        {
            DialogScript() = nullptr;
            SetServerLayout("us");
        }
    } restore;
    // The keys by their places (evdev number + 8): keypad 1, decimal, 5, and Enter.
    constexpr uint8_t kKeypadOne = 87;
    constexpr uint8_t kKeypadDecimal = 91;
    constexpr uint8_t kKeypadFive = 84;
    constexpr uint8_t kReturn = 36;
    constexpr int kAmountId = 21;
    constexpr int kInputDialog = 39;
    xcb_connection_t* x = m_screen.Connection();
    auto type = [&](std::initializer_list<uint8_t> keycodes) {
        for (const uint8_t keycode : keycodes) {
            xcb_test_fake_input(x, XCB_KEY_PRESS, keycode, 0, XCB_NONE, 0, 0, 0);
            xcb_test_fake_input(x, XCB_KEY_RELEASE, keycode, 0, XCB_NONE, 0, 0, 0);
        }
        m_person.Flush();
    };
    project.AddControl(1, kAmountId, testing_support::kInputControl, u"Amount",
                       {{u"PGDXPS", u"10"}, {u"PGDYPS", u"10"}, {u"PGDWDT", u"150"}, {u"PGDHGT", u"24"},
                        {u"PGDIPT", u"2"}});
    project.AddPage(1, u"Presses", true, {{u"PAGEVN", u"X13"}, {u"PAGFSC", u"0"}, {u"PAGTBR", u"0"}, {u"PAGSBR", u"0"}});
    bool numLockWasOn = false;
    ui::HWND page;
    project.AddAction(1, -2, u"X13", 1, kCheckCode, Check(u"into the Input", [&](CMyFormDlg& form) {
        page = form.GetSafeHwnd();
        const ui::HWND field = WindowOf(form, kAmountId);
        ui::SetFocus(field);
        ASSERT_TRUE(ServeUntil([&] { return ui::GetFocus() == field; }));
        numLockWasOn = NumLockOn(x);
        if (!numLockWasOn)
            m_person.Press(kNumLockSym);
        ASSERT_TRUE(ServeUntil([&] { return NumLockOn(x); }));
        type({kKeypadOne, kKeypadDecimal, kKeypadFive});
        EXPECT_TRUE(ServeUntil([&] { return ui::GetWindowText(field) == u"1.5"; }))
            << "the numeric Input reads " << ui::GetWindowText(field).ToUtf8();
        // The keypad dialog that opens next takes the same keys once it has the focus;
        // Escape ends it should it still be open long after (the fail-safe).
        DialogScript() = [&, typed = false, giveUp = std::chrono::steady_clock::time_point()]() mutable {
            const ui::HWND focus = ui::GetFocus();
            const bool inDialog = focus && focus != page && !ui::IsChild(page, focus);
            const auto now = std::chrono::steady_clock::now();
            if (!typed) {
                if (inDialog) {
                    type({kKeypadOne, kKeypadDecimal, kKeypadFive, kReturn});
                    typed = true;
                    giveUp = now + std::chrono::seconds(30);
                }
                return false;
            }
            if (!inDialog)
                return true;
            if (now > giveUp) {
                ADD_FAILURE() << "the keypad dialog did not take Enter";
                m_person.Press(kEscapeSym);
                giveUp = now + std::chrono::seconds(5);
            }
            return false;
        };
        ui::SetTimer(ui::HWND(), 0, 20, RunDialogScript);
    }).parameter);
    project.AddAction(1, -2, u"X13", 2, kInputDialog, Fields(u"2¤¤¤¤VAR(40)"));
    project.AddAction(1, -2, u"X13", 3, kCheckCode, Check(u"from the dialog", [&](CMyFormDlg&) {
        EXPECT_EQ(state.globals.MainTable().GetValue(40), u"1.5") << "the keypad dialog's value";
        if (!numLockWasOn)
            m_person.Press(kNumLockSym);
    }).parameter);
    project.AddAction(1, -2, u"X13", 4, kCloseFormCode, u"");
    OpenProjectAndData();
    RunCase(1);
    EXPECT_EQ(state.globals.MainTable().GetValue(40), u"1.5");
}

// The fault: under the German and French layouts the dead keys typed nothing and the
// key after them its own letter: dead acute and e gave "e", dead circumflex and space
// " ", so a person could not type é, ô, à or even ^. Each sequence now types what the
// desktop's compose table makes of it into the Input and its variable, a letter that
// makes nothing with the dead key types itself, and the dead key and the key after it
// keep their codes. AltGr characters, a letter the layout has on a key of its own and
// plain letters type as before. At the end the on-screen keyboard (command 39), a modal
// dialog, takes a sequence too.
TEST_F(PressesOnScreenTest, UnderGermanAndFrenchLayoutsDeadKeysTypeTheCharactersTheyMake)
{
    ASSERT_TRUE(m_screen.Ready()) << "no X server";
    if (!SetServerLayout("fr") || !SetServerLayout("de"))
        GTEST_SKIP() << "setxkbmap is not installed (Debian: x11-xkb-utils) or lacks the German or French layout";
    struct Restore {
        ~Restore()
        {
            DialogScript() = nullptr;
            SetServerLayout("us");
        }
    } restore;
    // The keys by their places (evdev number + 8), the same under every layout.
    constexpr uint8_t kTwo = 11, kZero = 19, kRightOfSharpS = 21, kQ = 24, kE = 26, kY = 29, kO = 32,
                      kRightOfP = 34, kA = 38, kLeftOfOne = 49, kC = 54, kSpace = 65, kRightAlt = 108,
                      kReturn = 36, kLeftControl = 37;
    // The device's codes of the German dead keys' places and of the E key.
    constexpr int kAcutePlaceCode = 187, kCircumflexPlaceCode = 192, kECode = 'E';
    struct Key {
        uint8_t keycode;
        bool shift = false;
        bool altGr = false;
        bool control = false;
    };
    struct Sequence {
        const char* name;
        std::vector<Key> keys;
        const char16_t* typed;
    };
    struct Layout {
        const char* name;
        std::vector<Sequence> sequences;
    };
    const Layout layouts[] = {
        {"de",
         {{"acute, e", {{kRightOfSharpS}, {kE}}, u"é"},
          {"circumflex, o", {{kLeftOfOne}, {kO}}, u"ô"},
          {"grave (Shift), a", {{kRightOfSharpS, true}, {kA}}, u"à"},
          {"circumflex, space", {{kLeftOfOne}, {kSpace}}, u"^"},
          {"acute, q: nothing made, q types itself", {{kRightOfSharpS}, {kQ}}, u"q"},
          {"acute, Ctrl+c, e: a shortcut drops the sequence", {{kRightOfSharpS}, {kC, false, false, true}, {kE}},
           u"e"},
          {"AltGr+q", {{kQ, false, true}}, u"@"},
          {"AltGr+e", {{kE, false, true}}, u"€"},
          {"z, where the US y is", {{kY}}, u"z"},
          {"Shift+e", {{kE, true}}, u"E"}}},
        {"fr",
         {{"circumflex, o", {{kRightOfP}, {kO}}, u"ô"},
          {"diaeresis (Shift), e", {{kRightOfP, true}, {kE}}, u"ë"},
          {"circumflex, space", {{kRightOfP}, {kSpace}}, u"^"},
          {"e acute, a key of its own", {{kTwo}}, u"é"},
          {"AltGr+e", {{kE, false, true}}, u"€"},
          {"AltGr+0", {{kZero, false, true}}, u"@"},
          {"a, where the US q is", {{kQ}}, u"a"}}},
    };
    constexpr int kFieldId = 20;
    constexpr int kFieldVariable = 41;
    constexpr int kDialogVariable = 42;  // the on-screen keyboard's target below
    constexpr int kInputDialog = 39;
    project.AddControl(1, kFieldId, testing_support::kInputControl, u"Field",
                       {{u"PGDXPS", u"10"}, {u"PGDYPS", u"10"}, {u"PGDWDT", u"200"}, {u"PGDHGT", u"24"},
                        {u"PGDSVR", IntToString(kFieldVariable)}});
    int order = 0;
    for (const int code : {kAcutePlaceCode, kCircumflexPlaceCode, kECode})
        project.AddAction(1, kFieldId, IntToString(code), ++order, kCheckCode,
                          Check(u"key " + IntToString(code), [this, code](CMyFormDlg&) {
                              m_seen.push_back(std::to_string(code) + " with KEYPRESSED " +
                                               std::to_string(state.lastKeyCode));
                          }).parameter);
    const uint8_t shiftKeycode = m_person.Keycode(kShiftSym);
    ASSERT_NE(shiftKeycode, 0);
    xcb_connection_t* x = m_screen.Connection();
    auto type = [&](const std::vector<Key>& keys) {
        auto key = [x](uint8_t keycode, bool down) {
            xcb_test_fake_input(x, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, 0, XCB_NONE, 0, 0, 0);
        };
        for (const Key& k : keys) {
            if (k.shift)
                key(shiftKeycode, true);
            if (k.altGr)
                key(kRightAlt, true);
            if (k.control)
                key(kLeftControl, true);
            key(k.keycode, true);
            key(k.keycode, false);
            if (k.control)
                key(kLeftControl, false);
            if (k.altGr)
                key(kRightAlt, false);
            if (k.shift)
                key(shiftKeycode, false);
        }
        m_person.Flush();
    };
    ui::HWND page;
    project.AddPage(1, u"Presses", true, {{u"PAGEVN", u"X13"}, {u"PAGFSC", u"0"}, {u"PAGTBR", u"0"}, {u"PAGSBR", u"0"}});
    project.AddAction(1, -2, u"X13", 1, kCheckCode, Check(u"into the Input", [&](CMyFormDlg& form) {
        page = form.GetSafeHwnd();
        // The on-screen keyboard that opens after this takes a sequence once it has the
        // focus, and Enter; Escape ends it should it still be open long after (the
        // fail-safe). The script runs from now on, so that a failure here leaves no
        // dialog open without it.
        DialogScript() = [&, typed = false, giveUp = std::chrono::steady_clock::time_point()]() mutable {
            const ui::HWND focus = ui::GetFocus();
            const bool inDialog = focus && focus != page && !ui::IsChild(page, focus);
            const auto now = std::chrono::steady_clock::now();
            if (!typed) {
                if (inDialog) {
                    type({{kRightOfP}, {kO}, {kRightOfP, true}, {kE}, {kReturn}});
                    typed = true;
                    giveUp = now + std::chrono::seconds(30);
                }
                return false;
            }
            if (!inDialog)
                return true;
            if (now > giveUp) {
                ADD_FAILURE() << "the on-screen keyboard did not take Enter";
                m_person.Press(kEscapeSym);
                giveUp = now + std::chrono::seconds(5);
            }
            return false;
        };
        ui::SetTimer(ui::HWND(), 0, 20, RunDialogScript);
        const ui::HWND field = WindowOf(form, kFieldId);
        ui::SetFocus(field);
        ASSERT_TRUE(ServeUntil([&] { return ui::GetFocus() == field; }));
        for (const Layout& layout : layouts) {
            SCOPED_TRACE(layout.name);
            ui::SetWindowText(field, u"");
            ASSERT_TRUE(SetServerLayout(layout.name));
            std::u16string typed;
            for (const Sequence& sequence : layout.sequences) {
                SCOPED_TRACE(sequence.name);
                type(sequence.keys);
                typed += sequence.typed;
                const CString expected(typed.c_str());
                EXPECT_TRUE(ServeUntil([&] { return ui::GetWindowText(field) == expected; }))
                    << "the Input reads " << ui::GetWindowText(field).ToUtf8();
                EXPECT_EQ(state.globals.MainTable().GetValue(kFieldVariable), expected) << "its variable";
            }
        }
    }).parameter);
    project.AddAction(1, -2, u"X13", 2, kInputDialog, Fields(u"1¤¤¤¤VAR(42)"));
    project.AddAction(1, -2, u"X13", 3, kCloseFormCode, u"");
    OpenProjectAndData();
    RunCase(1);
    EXPECT_EQ(state.globals.MainTable().GetValue(kDialogVariable), u"ôë") << "the on-screen keyboard's text";
    // The Input's keys: under de the acute's place four times (acute, grave, acute before
    // q and before Ctrl+c), the circumflex twice, the E key four times (after acute and
    // after Ctrl+c, with AltGr, with Shift); under fr the E key twice (after the
    // diaeresis, with AltGr).
    const auto count = [&](int code) {
        return Seen(std::to_string(code) + " with KEYPRESSED " + std::to_string(code));
    };
    EXPECT_EQ(count(kAcutePlaceCode), 4u) << "the dead keys at the acute's place";
    EXPECT_EQ(count(kCircumflexPlaceCode), 2u) << "the dead circumflex";
    EXPECT_EQ(count(kECode), 6u) << "the E key after a dead key, with AltGr and with Shift";
}

// ---- Combos in the Tab order --------------------------------------------------------------------------------

// The fault: opening a Combo's list raised the box to the top of the page's windows for
// good, and their order is the Tab order: Tab then skipped the box. A person opens each
// Combo's list by a tap and closes it (Escape, a row tapped, Tab with the list open),
// then Tabs through the page: the focus walks the page's order every time.
TEST_F(PressesOnScreenTest, TabWalksThePagesOrderAfterEachCombosListWasOpenedAndClosed)
{
    ASSERT_TRUE(m_screen.Ready()) << "no X server";
    constexpr int kComboType = 6;
    constexpr uint32_t kEscape = 0xff1b;
    const int ids[] = {40, 41, 42, 43, 44};  // Input, Combo, Input, Combo, Input
    for (int index = 0; index < 5; ++index) {
        const bool combo = index % 2 == 1;
        project.AddControl(1, ids[index], combo ? kComboType : testing_support::kInputControl,
                           u"Field" + IntToString(index),
                           {{u"PGDXPS", u"10"}, {u"PGDYPS", IntToString(10 + index * 30)}, {u"PGDWDT", u"150"},
                            {u"PGDHGT", u"20"}, {u"PGDFOR", IntToString(index + 1)}, {u"PGDOPT", u"2"},
                            {u"PGDTOS", u"1"}, {u"PGDELH", u"100"}});
        if (combo)
            for (int answer = 1; answer <= 3; ++answer)
                project.Insert(u"MFPGR", {{u"PGRIDJ", u"1"}, {u"PGRIDC", IntToString(ids[index])},
                                          {u"PGRRSP", IntToString(answer)}, {u"PGRSCR", u"Answer " + IntToString(answer)},
                                          {u"PGRPOS", IntToString(answer)}});
    }
    std::vector<std::string> failures;
    AddPage(u"X13", [&](CMyFormDlg& page) {
        std::vector<ui::HWND> order;
        for (const int id : ids)
            order.push_back(WindowOf(page, id));
        const auto dropped = [](ui::HWND combo) { return ui::SendMessage(combo, ui::CB_GETDROPPEDSTATE, 0, 0) != 0; };
        // Tab from the first Input round the page and back to it.
        const auto walk = [&] {
            ui::SetFocus(order.front());
            EXPECT_TRUE(ServeUntil([&] { return ui::GetFocus() == order.front(); }));
            for (size_t step = 1; step <= order.size(); ++step) {
                m_person.Press(kTabSym);
                const ui::HWND next = order[step % order.size()];
                if (!ServeUntil([&] { return ui::GetFocus() == next; }, 10))
                    return false;
            }
            return true;
        };
        ASSERT_TRUE(walk()) << "before any list opened";
        enum Close { EscapeKey, TapRow, TabAway };
        for (const int index : {1, 3}) {
            const ui::HWND combo = order[static_cast<size_t>(index)];
            for (const Close close : {EscapeKey, TapRow, TabAway}) {
                const std::string name = "Combo " + std::to_string(index) + ", closed by " + std::to_string(close);
                SCOPED_TRACE(name);
                ui::SetFocus(combo);
                m_person.MoveTo(At(combo, 20, 8));
                m_person.Click();
                ASSERT_TRUE(ServeUntil([&] { return dropped(combo); })) << "the list did not open";
                if (close == EscapeKey) {
                    m_person.Press(kEscape);
                } else if (close == TapRow) {
                    m_person.MoveTo(At(combo, 20, 40));  // a row of the list, under the field
                    m_person.Click();
                } else {
                    m_person.Press(kTabSym);
                    EXPECT_TRUE(ServeUntil([&] { return ui::GetFocus() == order[static_cast<size_t>(index + 1)]; }))
                        << "Tab moved on from the box";
                }
                EXPECT_TRUE(ServeUntil([&] { return !dropped(combo); })) << "the list stayed open";
                EXPECT_TRUE(walk()) << "Tab left the page's order";
                if (testing::Test::HasFailure())
                    failures.push_back(name);
            }
        }
    });
    OpenProjectAndData();
    RunCase(1);
    EXPECT_TRUE(failures.empty());
}

// ---- Tab into an Input -------------------------------------------------------------------------------------

TEST_F(PressesOnScreenTest, TabIntoAnInputSelectsItsTextAndATapPlacesTheCaret)
{
    ASSERT_TRUE(m_screen.Ready()) << "no X server";
    for (int index = 0; index < 2; ++index)
        project.AddControl(1, 30 + index, testing_support::kInputControl, u"Field" + IntToString(index),
                           {{u"PGDXPS", u"10"}, {u"PGDYPS", IntToString(10 + index * 40)}, {u"PGDWDT", u"150"},
                            {u"PGDHGT", u"24"}, {u"PGDBDR", u"1"}});
    std::vector<std::string> failures;
    AddPage(u"X13", [&](CMyFormDlg& page) {
        const ui::HWND fields[] = {WindowOf(page, 30), WindowOf(page, 31)};
        ControlBase* values[] = {page.Controls()->FindControlById(30), page.Controls()->FindControlById(31)};
        enum Move { Tab, ShiftTab, Tap };
        struct Case {
            const char* name;
            Move move;
            int from;
            int to;
            const char16_t* held;  // the text of the field moved into
            uint32_t typed;
            const char16_t* stored;
        } cases[] = {
            {"Tab", Tab, 0, 1, u"33", '1', u"1"},
            {"Shift+Tab", ShiftTab, 1, 0, u"ab", 'b', u"b"},
            {"a tap right of the text", Tap, 0, 1, u"33", '1', u"331"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            values[c.to]->SetValue(c.held);
            values[c.from]->SetValue(u"");
            ui::SetFocus(fields[c.from]);
            ui::PumpMessages();
            switch (c.move) {
            case Tab: m_person.Press(kTabSym); break;
            case ShiftTab:
                m_person.Key(kShiftSym, true);
                m_person.Press(kTabSym);
                break;
            case Tap: {
                ui::RECT client;
                ui::GetClientRect(fields[c.to], &client);
                m_person.MoveTo(At(fields[c.to], client.right - 4, client.bottom / 2));
                m_person.Click();
                break;
            }
            }
            EXPECT_TRUE(ServeUntil([&] { return ui::GetFocus() == fields[c.to]; })) << "the focus did not move";
            if (c.move == ShiftTab) {
                m_person.Key(kShiftSym, false);
                m_person.Flush();
                EXPECT_TRUE(ServeUntil([] { return ui::GetAsyncKeyState(ui::VK_SHIFT) >= 0; }));
            }
            m_person.Press(c.typed);
            EXPECT_TRUE(ServeUntil([&] { return ui::GetWindowText(fields[c.to]) != CString(c.held); }));
            EXPECT_EQ(ui::GetWindowText(fields[c.to]), CString(c.stored));
            EXPECT_EQ(values[c.to]->GetValue(), CString(c.stored)) << "the value stored";
            if (testing::Test::HasFailure())
                failures.push_back(c.name);
        }
    });
    OpenProjectAndData();
    RunCase(1);
    EXPECT_TRUE(failures.empty());
}

}  // namespace
}  // namespace system_test
