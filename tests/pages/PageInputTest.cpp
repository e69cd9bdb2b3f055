// Keys, pointer input, planes, the monitor event, scrolling and the scan-trigger hot
// keys of a headless page: key-bound actions and KeyPressed by the EVN_KEY mode, Enter
// to the focused Input first, Tab turned into Shift+Tab, Click, RClick, the close
// button and the tray icon raising the page's events, plane captions and S_(14), plane
// controls hidden and shown, S_(1) for the focused Input or the page, the scroll table.
#include "PageTestSupport.h"

#include "foundation/Conversions.h"
#include "pages/PageKeys.h"
#include "pages/PagePlanes.h"
#include "platform/ui/Button.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"

#include <memory>
#include <string>
#include <vector>

namespace pages_test {
namespace {

using testing_support::kInputControl;
using testing_support::kLabelControl;

// Joins event codes into the form of a page's event list. Separators go only between codes: two
// codes give one separator, and no codes give an empty string.
CString Events(std::initializer_list<const char16_t*> codes)
{
    CString list;
    for (const char16_t* code : codes) {
        if (!list.IsEmpty())
            list += kSeparator;
        list += code;
    }
    return list;
}

class PageInputTest : public PageProjectTest {
protected:
    // Counts exact matches among all probes run so far. The result is a running total, so tests
    // that loop compare it with a count taken before the step.
    int Count(const CString& probe) const
    {
        int count = 0;
        for (const CString& name : ProbesRun())
            count += name == probe ? 1 : 0;
        return count;
    }
    // The pointer helpers take screen positions, while the tests think in page positions. The call
    // inside is qualified with ui:: because the plain name would find this method itself.
    static ui::POINT ClientToScreen(CMyFormDlg& page, int x, int y)
    {
        ui::POINT point{x, y};
        ui::ClientToScreen(page.GetSafeHwnd(), &point);
        return point;
    }
};

TEST_F(PageInputTest, KeyActionsAndKeyPressedFollowTheKeyMode)
{
    project.AddPage(1, u"Keys", true, {{u"PAGEVN", Events({u"X13", u"X15", u"X1"})}});
    project.AddControl(1, 11, kInputControl, u"Amount");
    project.AddAction(1, -2, u"X13", 1, kProbeCode, u"drive");
    project.AddAction(1, -2, u"X1", 1, kProbeCode, u"click");
    // Has the page as its owner but an event starting with S, so it must not turn up among the key
    // actions below.
    project.AddAction(1, -2, u"S_(8)", 2, kProbeCode, u"idle");
    project.AddAction(1, -2, u"13", 3, kProbeCode, u"enter action");
    project.AddAction(1, -2, u"65", 4, kProbeCode, u"key a");
    // The event starts with a letter that marks no event family, so it still counts as a key
    // action, but its key code becomes 0 and not 7.
    project.AddAction(1, -2, u"Q7", 5, kProbeCode, u"odd key");
    project.AddAction(1, -2, u"X15", 1, kProbeCode, u"keypressed");
    project.AddAction(1, 11, u"66", 1, kProbeCode, u"control key");  // a control's: not the page's
    OpenProject();

    Probe(u"drive", [&](CMyFormDlg& page) {
        // Rows of the page whose event is not X.., V.. or S..; a code without digits is 0.
        EXPECT_EQ(page.keyActions.keyCodes, (std::vector<int32_t>{13, 65, 0}));
        // The key codes, command codes and records are parallel lists: index 1 is key 65 in the
        // first and "key a" in the last. They must keep the same order and length.
        EXPECT_EQ(page.keyActions.commandCodes, (std::vector<int32_t>{kProbeCode, kProbeCode, kProbeCode}));
        ASSERT_EQ(page.keyActions.records.size(), 3u);
        EXPECT_EQ(page.keyActions.records[1].parameters, CString(u"key a"));

        // The mode decides which half of a keystroke raises KeyPressed: 1 the press, 2 the
        // release, 3 both. Mode 3 therefore adds two for a single key.
        struct Case {
            int mode;
            int onDown;
            int onUp;
        } cases[] = {{1, 1, 0}, {2, 0, 1}, {3, 1, 1}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.mode);
            state.flags.eventKeyMode = c.mode;
            const int before = Count(u"keypressed");
            // SendMessage returns only after the page has handled the message, so the counts can
            // be read at once without pumping. Key 66 is bound only on control 11, so here it may
            // raise KeyPressed but no action.
            page.SendMessage(ui::WM_KEYDOWN, 66, 0);
            EXPECT_EQ(Count(u"keypressed"), before + c.onDown);
            page.SendMessage(ui::WM_KEYUP, 66, 0);
            EXPECT_EQ(Count(u"keypressed"), before + c.onDown + c.onUp);
            EXPECT_EQ(state.lastKeyCode, 66);
            // Enter sent straight to the page must do nothing in any mode. Its way into the page
            // is the message loop, which is tried with PressKey further down.
            page.SendMessage(ui::WM_KEYDOWN, 13, 0);
            page.SendMessage(ui::WM_KEYUP, 13, 0);
            EXPECT_EQ(Count(u"keypressed"), before + c.onDown + c.onUp) << "Enter is never a key message event";
        }
        EXPECT_EQ(Count(u"control key"), 0);
        EXPECT_EQ(Count(u"enter action"), 0);

        // In mode 2 only the release counts, so one key-up is enough to run the action of key 65
        // once.
        state.flags.eventKeyMode = 2;
        page.SendMessage(ui::WM_KEYUP, 65, 0);
        EXPECT_EQ(Count(u"key a"), 1);
        EXPECT_EQ(Count(u"odd key"), 0);
        // Handled by X15 or by a key action: false; by nothing: true.
        EXPECT_FALSE(page.RaiseKeyPressed(70));
        // Without X15 in the list only key actions can handle a key. Key 65 has one and returns
        // false; key 70 has none and returns true.
        page.SetEventList(Events({u"X13", u"X1"}));
        EXPECT_FALSE(page.RaiseKeyPressed(65));
        EXPECT_TRUE(page.RaiseKeyPressed(70));
        // X15 has to be back in the list, because the Enter checks below count one more
        // KeyPressed.
        page.SetEventList(Events({u"X13", u"X15", u"X1"}));

        // Enter with the focus on the Input: the Input's handler first; the page's
        // KeyPressed and key actions only when it leaves the key unhandled.
        ui::Window* input = page.Controls()->FindControlById(11)->GetWindow();
        ASSERT_NE(input, nullptr);
        const int keyPressedBefore = Count(u"keypressed");
        int inputCalls = 0;
        // The two handlers capture nothing, so they reach the counter through a static pointer. It
        // points at a local of this callback and is valid only while the callback runs.
        static int* calls = nullptr;
        calls = &inputCalls;
        SetControlKeyHandler(ControlType::Input, [](ControlBase& control, int32_t key) {
            ++*calls;
            EXPECT_EQ(control.id, 11);
            EXPECT_EQ(key, 13);
            return false;  // handled
        });
        // The focus decides who sees Enter first. The key goes through the queue here, so nothing
        // happens until the messages are pumped.
        ui::SetFocus(input->GetSafeHwnd());
        ui::PressKey(ui::VK_RETURN);
        ui::PumpMessages();
        EXPECT_EQ(inputCalls, 1);
        EXPECT_EQ(Count(u"enter action"), 0);
        // The same key now comes back unhandled from the Input. The page then takes over and
        // raises both its KeyPressed and the action bound to 13, once each.
        SetControlKeyHandler(ControlType::Input, [](ControlBase&, int32_t) {
            ++*calls;
            return true;  // not handled
        });
        ui::PressKey(ui::VK_RETURN);
        ui::PumpMessages();
        EXPECT_EQ(inputCalls, 2);
        EXPECT_EQ(Count(u"enter action"), 1);
        EXPECT_EQ(Count(u"keypressed"), keyPressedBefore + 1);
        // The handler is set for the control type, not for this page. Left in place it would
        // outlive the test and count through a pointer to a dead local.
        SetControlKeyHandler(ControlType::Input, nullptr);
        // Focus on the page itself: no control, the page's KeyPressed.
        ui::SetFocus(page.GetSafeHwnd());
        ui::PressKey(ui::VK_RETURN);
        ui::PumpMessages();
        EXPECT_EQ(Count(u"enter action"), 2);
        // Nothing in the project closes this page, so the callback must end it itself. The 0 given
        // here is what RunRoot returns.
        page.EndDialog(0);
    });
    EXPECT_EQ(RunRoot(), 0);
}

TEST_F(PageInputTest, TabMovesBackwardsAndShiftTabForwardsWithShiftRestored)
{
    project.AddPage(1, u"Tabs", true, {{u"PAGEVN", u"X13"}});
    project.AddAction(1, -2, u"X13", 1, kProbeCode, u"drive");
    OpenProject();

    Probe(u"drive", [&](CMyFormDlg& page) {
        // These buttons are made directly on the page's window and are not project controls, so
        // the page knows them only as child windows with a tab stop.
        std::vector<std::unique_ptr<ui::ButtonControl>> buttons;
        for (int index = 0; index < 3; ++index) {
            auto button = std::make_unique<ui::ButtonControl>();
            ASSERT_TRUE(button->Create(u"B", ui::WS_VISIBLE | ui::WS_TABSTOP | ui::BS_PUSHBUTTON,
                                       ui::RECT{10, 10 + index * 30, 100, 35 + index * 30}, page.GetSafeHwnd(),
                                       static_cast<ui::UINT>(501 + index)));
            buttons.push_back(std::move(button));
        }
        // Presses and releases Tab with the queue emptied after each half, so the whole cycle is
        // over when the lambda returns.
        auto tab = [] {
            ui::keybd_event(static_cast<ui::BYTE>(ui::VK_TAB), 0, 0, 0);
            ui::PumpMessages();
            ui::keybd_event(static_cast<ui::BYTE>(ui::VK_TAB), 0, ui::KEYEVENTF_KEYUP, 0);
            ui::PumpMessages();
        };
        // Starting in the middle makes the direction visible: backwards leads from button 1 to
        // button 0, and the next Tab wraps to button 2.
        ui::SetFocus(buttons[1]->GetSafeHwnd());
        tab();
        EXPECT_EQ(ui::GetFocus(), buttons[0]->GetSafeHwnd()) << "Tab moves as Shift+Tab";
        // The key state is negative while a key is held, so zero or more means that the Shift
        // added for the Tab has been released.
        EXPECT_GE(ui::GetAsyncKeyState(ui::VK_SHIFT), 0) << "Shift is up again";
        tab();
        EXPECT_EQ(ui::GetFocus(), buttons[2]->GetSafeHwnd()) << "and wraps backwards";

        // Now the user holds Shift before the Tab. The direction turns round, from button 0 to
        // button 1, and Shift must still be down afterwards, because the user has not let go.
        ui::keybd_event(static_cast<ui::BYTE>(ui::VK_SHIFT), 0, 0, 0);
        ui::PumpMessages();
        ui::SetFocus(buttons[0]->GetSafeHwnd());
        tab();
        EXPECT_EQ(ui::GetFocus(), buttons[1]->GetSafeHwnd()) << "Shift+Tab moves as Tab";
        EXPECT_LT(ui::GetAsyncKeyState(ui::VK_SHIFT), 0) << "the user's Shift is still held";
        ui::keybd_event(static_cast<ui::BYTE>(ui::VK_SHIFT), 0, ui::KEYEVENTF_KEYUP, 0);
        ui::PumpMessages();
        // The child windows are destroyed here, while their parent page still exists.
        for (auto& button : buttons)
            button->DestroyWindow();
        page.EndDialog(0);
    });
    EXPECT_EQ(RunRoot(), 0);
}

// However the keys of a Tab arrive, each Tab moves the focus once, the user's Shift
// state comes back, and text typed after a Tab goes to the control the Tab moved to, in
// the case the user typed it.
TEST_F(PageInputTest, TabsQueuedTogetherRepeatedOrBurstRestoreTheUsersShiftAndKeepTheTypedOrder)
{
    project.AddPage(1, u"Tabs", true, {{u"PAGEVN", u"X13"}});
    project.AddAction(1, -2, u"X13", 1, kProbeCode, u"drive");
    OpenProject();

    // The raw input of a case. The key steps only add to the queue, and Pump is the one step that
    // lets the page read it, so a case without Pump arrives as a single burst.
    enum Step { TabDown, TabUp, KeyA, KeyB, Pump };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int moves;              // focus moves, backwards without Shift
        const char16_t* typed;  // the texts of the fields visited after the start, joined by |
    };
    // In the scanner case without Shift the focus starts on field 3, which takes the first letter.
    // The Tab leads to field 2, which takes "b", and the last Tab to field 1, which stays empty.
    // The visited texts joined give "b|". Holding Tab down gives three presses and one release,
    // and so three moves.
    const Case cases[] = {
        {"queued together", {TabDown, TabUp}, 1, u""},
        {"pumped between", {TabDown, Pump, TabUp}, 1, u""},
        {"repeated while held", {TabDown, TabDown, TabDown, TabUp}, 3, u"||"},
        {"two quick Tabs", {TabDown, TabUp, TabDown, TabUp}, 2, u"|"},
        {"Tab letter Tab letter", {TabDown, TabUp, KeyA, TabDown, TabUp, KeyB}, 2, u"a|b"},
        {"scanner wedge: letter Tab letter Tab", {KeyA, TabDown, TabUp, KeyB, TabDown, TabUp}, 2, u"b|"},
    };
    Probe(u"drive", [&](CMyFormDlg& page) {
        std::vector<std::unique_ptr<ui::EditControl>> edits;
        std::vector<ui::HWND> fields;
        // Four fields are one more than the longest case has moves, so no case comes back to its
        // starting field and mixes up the texts.
        for (int index = 0; index < 4; ++index) {
            auto edit = std::make_unique<ui::EditControl>();
            ASSERT_TRUE(edit->Create(ui::WS_VISIBLE | ui::WS_TABSTOP | ui::WS_BORDER,
                                     ui::RECT{10, 10 + index * 30, 130, 34 + index * 30}, page.GetSafeHwnd(),
                                     static_cast<ui::UINT>(601 + index)));
            fields.push_back(edit->GetSafeHwnd());
            edits.push_back(std::move(edit));
        }
        auto key = [](ui::UINT vk, bool up) {
            ui::keybd_event(static_cast<ui::BYTE>(vk), 0, up ? ui::KEYEVENTF_KEYUP : 0, 0);
        };
        for (const bool shift : {false, true}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + (shift ? " with Shift held" : ""));
                for (ui::HWND field : fields)
                    ui::SetWindowText(field, u"");
                // The start mirrors the direction: field 3 when moving backwards, field 0 when
                // Shift makes Tab move forwards.
                ui::SetFocus(fields[shift ? 0 : 3]);
                if (shift)
                    key(ui::VK_SHIFT, false);
                for (Step step : c.steps) {
                    switch (step) {
                    case TabDown: key(ui::VK_TAB, false); break;
                    case TabUp: key(ui::VK_TAB, true); break;
                    // The virtual-key code of a letter is its capital in either case. Whether "a"
                    // or "A" is typed depends on the Shift state when the key is read, so a Shift
                    // left over from a Tab would show up in the text.
                    case KeyA: key('A', false), key('A', true); break;
                    case KeyB: key('B', false), key('B', true); break;
                    case Pump: ui::PumpMessages(); break;
                    }
                }
                ui::PumpMessages();
                // GetKeyState gives the state as of the messages read so far, GetAsyncKeyState the
                // state right now. Both are checked, because a Shift restored for only one of them
                // would still spoil later keys.
                EXPECT_EQ(ui::GetKeyState(ui::VK_SHIFT) < 0, shift) << "the user's Shift state";
                EXPECT_EQ(ui::GetAsyncKeyState(ui::VK_SHIFT) < 0, shift);
                // Shift is let go before the next round, which would otherwise start with it held.
                if (shift)
                    key(ui::VK_SHIFT, true);
                ui::PumpMessages();
                EXPECT_GE(ui::GetKeyState(ui::VK_SHIFT), 0);
                // Tab moves backwards, Shift+Tab forwards (the four fields wrap round).
                const int start = shift ? 0 : 3;
                const int step = shift ? 1 : -1;
                // Adding 8 keeps the sum from going negative before the remainder is taken. From
                // field 3, three moves backwards give (3 - 3 + 8) % 4 = 0.
                EXPECT_EQ(ui::GetFocus(), fields[static_cast<size_t>((start + step * c.moves + 8) % 4)]);
                // Collects the texts in the order the focus visited the fields, leaving out the
                // starting field, which has its own check below.
                CString typed;
                for (int visited = 1; visited <= c.moves; ++visited) {
                    if (visited > 1)
                        typed += u"|";
                    typed += ui::GetWindowText(fields[static_cast<size_t>((start + step * visited + 8) % 4)]);
                }
                CString expected(c.typed);
                if (shift)
                    expected.MakeUpper();
                EXPECT_EQ(typed, expected);
                // Only the case that begins with a letter may leave text in the starting field. In
                // the others, text here would mean that a letter was read before the Tab ahead of
                // it had moved the focus.
                const CString first = ui::GetWindowText(fields[static_cast<size_t>(start)]);
                if (c.steps.front() == KeyA)
                    EXPECT_EQ(first, CString(shift ? u"A" : u"a")) << "the letter before the first Tab stays";
                else
                    EXPECT_EQ(first, CString()) << "nothing typed stays behind";
            }
        }
        for (auto& edit : edits)
            edit->DestroyWindow();
        page.EndDialog(0);
    });
    EXPECT_EQ(RunRoot(), 0);
}

// The user's Shift key changes at every point of a Tab cycle: with the Tab's press and
// release still waiting, and just before each key the page injects joins the queue (a
// low-level hook sees each injected key first and delivers the user's Shift there, as
// the display's thread may), then the user types a letter. Whatever the interleaving,
// the user's last Shift action holds afterwards, for the keys read and for
// GetAsyncKeyState, and the letter comes out with it.
struct ShiftDuringTab {
    // The hook procedure is handed no data of the test's own, so the test talks to it through
    // these static members and sets them anew for each round.
    static inline int injectedSeen = 0;
    static inline int deliverBefore = -1;  // the injected key (1-based) to deliver ahead of
    static inline bool release = true;     // the user's action: Shift released, or pressed

    // The user's Shift action comes first and the letter after it, so the case of the letter shows
    // which Shift state was in force when it was read. These keys carry scan code 0, so the hook
    // does not count them and cannot call this method again through them.
    static void UserKeys()
    {
        ui::keybd_event(static_cast<ui::BYTE>(ui::VK_SHIFT), 0, release ? ui::KEYEVENTF_KEYUP : 0, 0);
        ui::keybd_event('A', 0, 0, 0);
        ui::keybd_event('A', 0, ui::KEYEVENTF_KEYUP, 0);
    }
    // Runs for each key before that key joins the queue. Keys sent from here therefore get in
    // ahead of the one being reported.
    static ui::LRESULT Hook(int, ui::WPARAM, ui::LPARAM lParam)
    {
        const auto* record = reinterpret_cast<const ui::KBDLLHOOKSTRUCT*>(lParam);
        // Only keys marked with scan code 0xE9 advance the counter. It is compared for equality,
        // so the user's keys are delivered once at most, and a target of -1 never matches.
        if (record->scanCode == 0xE9 && ++injectedSeen == deliverBefore)
            UserKeys();
        // Zero lets the reported key go on its way; the hook adds keys but holds none back.
        return 0;
    }
};

TEST_F(PageInputTest, TheUsersLastShiftActionHoldsWhereverItFallsInATabCycle)
{
    project.AddPage(1, u"Tabs", true, {{u"PAGEVN", u"X13"}});
    project.AddAction(1, -2, u"X13", 1, kProbeCode, u"drive");
    OpenProject();

    Probe(u"drive", [&](CMyFormDlg& page) {
        std::vector<std::unique_ptr<ui::EditControl>> edits;
        std::vector<ui::HWND> fields;
        for (int index = 0; index < 4; ++index) {
            auto edit = std::make_unique<ui::EditControl>();
            ASSERT_TRUE(edit->Create(ui::WS_VISIBLE | ui::WS_TABSTOP | ui::WS_BORDER,
                                     ui::RECT{10, 10 + index * 30, 130, 34 + index * 30}, page.GetSafeHwnd(),
                                     static_cast<ui::UINT>(611 + index)));
            fields.push_back(edit->GetSafeHwnd());
            edits.push_back(std::move(edit));
        }
        // The hook covers the keyboard input of the whole desktop, so it is removed again at the
        // end of the callback.
        const ui::HHOOK hook = ui::SetWindowsHookExW(ui::WH_KEYBOARD_LL, &ShiftDuringTab::Hook, nullptr, 0);
        ASSERT_NE(hook, nullptr);
        auto key = [](ui::UINT vk, bool up) {
            ui::keybd_event(static_cast<ui::BYTE>(vk), 0, up ? ui::KEYEVENTF_KEYUP : 0, 0);
        };
        // 0: with the Tab's press and release still waiting; 1 to 4: just before the page's
        // Shift, Tab, Tab release and restored Shift; 5: after the whole cycle was read.
        for (const bool release : {true, false}) {
            // Two Shift actions, two ways of pumping and six points make 24 rounds, each of which
            // must end in the same way for its Shift action.
            for (const bool pumped : {false, true}) {
                for (int point = 0; point <= 5; ++point) {
                    SCOPED_TRACE(std::string(release ? "Shift released" : "Shift pressed") +
                                 (pumped ? ", pumped between press and release" : ", Tab queued together") +
                                 ", at point " + std::to_string(point));
                    for (ui::HWND field : fields)
                        ui::SetWindowText(field, u"");
                    // Shift is held at the press in the release rounds, so Tab moves forwards from
                    // field 0. In the press rounds it moves backwards from field 3.
                    const int start = release ? 0 : 3;
                    ui::SetFocus(fields[static_cast<size_t>(start)]);
                    ShiftDuringTab::release = release;
                    ShiftDuringTab::injectedSeen = 0;
                    // Only points 1 to 4 lie between injected keys and are left to the hook. At
                    // points 0 and 5 the test sends the keys itself, so the hook is switched off
                    // with -1.
                    ShiftDuringTab::deliverBefore = point >= 1 && point <= 4 ? point : -1;
                    // Shift can only be released if it was down. It is pumped at once so that the
                    // page has read it before the Tab arrives.
                    if (release) {
                        key(ui::VK_SHIFT, false);
                        ui::PumpMessages();
                    }
                    key(ui::VK_TAB, false);
                    if (pumped)
                        ui::PumpMessages();
                    key(ui::VK_TAB, true);
                    // The user's keys join the queue behind the Tab's release before the page has
                    // read that release.
                    if (point == 0)
                        ShiftDuringTab::UserKeys();
                    // This pump runs the Tab cycle and, at points 1 to 4, the hook's delivery
                    // within it. The second pump below reads the keys added at point 5.
                    ui::PumpMessages();
                    if (point == 5)
                        ShiftDuringTab::UserKeys();
                    ui::PumpMessages();
                    // The page's Shift and Tab, the Tab's release, and Shift given back unless
                    // the user's own Shift was read within the cycle.
                    EXPECT_GE(ShiftDuringTab::injectedSeen, 3);
                    // The user's last action decides: up after a release, down after a press, even
                    // if the page gave Shift back in between.
                    EXPECT_EQ(ui::GetKeyState(ui::VK_SHIFT) < 0, !release) << "the Shift state read";
                    EXPECT_EQ(ui::GetAsyncKeyState(ui::VK_SHIFT) < 0, !release) << "Shift as it is now";
                    // Shift+Tab moves forwards, Tab backwards: once, as the Shift held at
                    // the press says (the press is the user's last action after it).
                    const bool shiftAtPress = release;
                    // For a release round this gives (0 + 1 + 4) % 4 = 1, for a press round (3 - 1
                    // + 4) % 4 = 2. The added 4 keeps the sum from going negative.
                    const int moved = (start + (shiftAtPress ? 1 : -1) + 4) % 4;
                    EXPECT_EQ(ui::GetFocus(), fields[static_cast<size_t>(moved)]);
                    EXPECT_EQ(ui::GetWindowText(fields[static_cast<size_t>(moved)]),
                              CString(release ? u"a" : u"A"));
                    // In the press rounds the user still holds Shift here, so it is released
                    // before the next round begins.
                    if (!release) {
                        key(ui::VK_SHIFT, true);
                        ui::PumpMessages();
                    }
                    EXPECT_GE(ui::GetAsyncKeyState(ui::VK_SHIFT), 0);
                }
            }
        }
        // The hook stays installed until the next statement, so its delivery is switched off
        // first.
        ShiftDuringTab::deliverBefore = -1;
        EXPECT_TRUE(ui::UnhookWindowsHookEx(hook));
        for (auto& edit : edits)
            edit->DestroyWindow();
        page.EndDialog(0);
    });
    EXPECT_EQ(RunRoot(), 0);
}

TEST_F(PageInputTest, PointerCloseAndTrayMessagesRaiseThePageEvents)
{
    project.AddPage(1, u"Pointer", true,
                    {{u"PAGEVN", Events({u"X13", u"X1", u"X18", u"X19", u"S_(2)", u"S_(12)"})}});
    project.AddControl(1, 10, kLabelControl, u"Caption", {{u"PGDXPS", u"10"}, {u"PGDYPS", u"10"}});
    project.AddAction(1, -2, u"X13", 1, kProbeCode, u"drive");
    // Each probe bears the code of its event, so Count with an event code tells how often that
    // event was raised.
    for (const char16_t* code : {u"X1", u"X18", u"X19", u"S_(2)", u"S_(12)"})
        project.AddAction(1, -2, code, 1, kProbeCode, code);
    OpenProject();

    Probe(u"drive", [&](CMyFormDlg& page) {
        // The label begins at 10,10, so the point 20,15 falls on it while 200,200 is bare page.
        // The two right clicks differ in nothing else.
        const ui::POINT background = ClientToScreen(page, 200, 200);
        const ui::POINT overControl = ClientToScreen(page, 20, 15);
        ui::TapAt(background);
        ui::PumpMessages();
        EXPECT_EQ(Count(u"X1"), 1);
        ui::InjectMouse(ui::WM_RBUTTONDOWN, background, 0);
        ui::InjectMouse(ui::WM_RBUTTONUP, background, 0);
        ui::PumpMessages();
        EXPECT_EQ(Count(u"X18"), 1);
        ui::InjectMouse(ui::WM_RBUTTONDOWN, overControl, 0);
        ui::InjectMouse(ui::WM_RBUTTONUP, overControl, 0);
        ui::PumpMessages();
        EXPECT_EQ(Count(u"X18"), 1) << "a release over a control is not the page's";

        // The close request raises the page's event and leaves the window standing. Closing is up
        // to the page's own actions.
        page.SendMessage(ui::WM_CLOSE, 0, 0);
        EXPECT_EQ(Count(u"X19"), 1);
        EXPECT_TRUE(ui::IsWindow(page.GetSafeHwnd())) << "the window stays";

        // The tray icon reports through this private message with the mouse message in the last
        // argument. Only the press of the left button raises S_(2); its release and the right
        // button must not.
        page.SendMessage(ui::WM_USER + 6, 1, ui::WM_LBUTTONUP);
        page.SendMessage(ui::WM_USER + 6, 1, ui::WM_RBUTTONDOWN);
        EXPECT_EQ(Count(u"S_(2)"), 0);
        page.SendMessage(ui::WM_USER + 6, 1, ui::WM_LBUTTONDOWN);
        EXPECT_EQ(Count(u"S_(2)"), 1);

        page.RaiseRfidTagFound();
        EXPECT_EQ(Count(u"S_(12)"), 1);
        page.EndDialog(0);
    });
    EXPECT_EQ(RunRoot(), 0);
}

TEST_F(PageInputTest, PlanesSetTheCaptionRaiseTheirEventAndShowTheirControls)
{
    project.AddPage(1, u"Planes", true, {{u"PAGEVN", Events({u"X13", u"S_(14)"})}});
    project.AddControl(1, 10, kLabelControl, u"Always", {{u"PGDPLN", u"0"}});
    project.AddControl(1, 11, kLabelControl, u"Second", {{u"PGDPLN", u"2"}, {u"PGDYPS", u"40"}});
    project.AddControl(1, 12, kLabelControl, u"Hidden", {{u"PGDPLN", u"2"}, {u"PGDYPS", u"70"}, {u"PGDHDD", u"0"}});
    project.AddControl(1, 13, kLabelControl, u"Third", {{u"PGDPLN", u"3"}, {u"PGDYPS", u"100"}});
    project.Insert(u"MFPLN", {{u"PLNIDJ", u"1"}, {u"PLNIDV", u"2"}, {u"PLNTIT", u"Second plane"}});
    project.Insert(u"MFPLN", {{u"PLNIDJ", u"1"}, {u"PLNIDV", u"3"}, {u"PLNTIT", u""}});
    // This row has the right plane number for the later check but belongs to page 2. It shows that
    // a title is looked up by page and plane together.
    project.Insert(u"MFPLN", {{u"PLNIDJ", u"2"}, {u"PLNIDV", u"4"}, {u"PLNTIT", u"Another page's"}});
    project.AddAction(1, -2, u"X13", 1, kProbeCode, u"drive");
    project.AddAction(1, -2, u"S_(14)", 1, kProbeCode, u"plane changed");
    OpenProject();

    Probe(u"drive", [&](CMyFormDlg& page) {
        EXPECT_EQ(Count(u"plane changed"), 0) << "plane 0 at the start raises nothing";
        auto visible = [&](int id) { return page.Controls()->FindControlById(id)->GetWindow()->IsWindowVisible() != 0; };
        EXPECT_TRUE(visible(10));
        EXPECT_FALSE(visible(11));

        // The parts of a plane change are driven one by one here: the current plane is set,
        // controls are hidden and shown, and then PlaneChanged sets the caption and raises the
        // event. None of them does the work of the others.
        page.currentPlane = 2;
        HidePlaneControls(page, 0);
        EXPECT_TRUE(visible(10)) << "plane 0 is never hidden";
        // Clears any request already pending, so that the next check can only see the one made by
        // ShowPlaneControls.
        page.TakeRepaintRequest();
        ShowPlaneControls(page, 2);
        EXPECT_TRUE(page.IsRepaintRequested());
        EXPECT_TRUE(visible(11));
        EXPECT_FALSE(visible(12)) << "its visible flag is off";
        EXPECT_FALSE(visible(13));
        page.PlaneChanged(true);
        EXPECT_EQ(page.GetWindowText(), CString(u"Second plane"));
        EXPECT_EQ(Count(u"plane changed"), 1);

        HidePlaneControls(page, 2);
        EXPECT_FALSE(visible(11));
        EXPECT_TRUE(visible(10));
        // The number is set before PlaneChanged, which takes the caption from the current plane.
        page.currentPlane = 3;
        ShowPlaneControls(page, 3);
        EXPECT_TRUE(visible(13));
        page.PlaneChanged(false);
        EXPECT_EQ(page.GetWindowText(), CString(u"Planes")) << "an empty title shows the page's";
        EXPECT_EQ(Count(u"plane changed"), 1) << "not raised when not asked";
        page.currentPlane = 4;
        // Having no title row does not stop the event: the caption falls back to the page's, and
        // S_(14) is still raised because it was asked for.
        page.PlaneChanged(true);
        EXPECT_EQ(page.GetWindowText(), CString(u"Planes")) << "no row of this page";
        EXPECT_EQ(Count(u"plane changed"), 2);

        EXPECT_EQ(ProjectUsesNetlog(page), 0);
        // The new action belongs to another page and to a control, and it is added while the
        // project is open. The answer still changes from 0 to 1, so the whole project is searched
        // and the earlier 0 is not kept.
        project.AddAction(2, 5, u"X1", 1, 97, u"");
        EXPECT_EQ(ProjectUsesNetlog(page), 1);
        page.EndDialog(0);
    });
    EXPECT_EQ(RunRoot(), 0);
}

TEST_F(PageInputTest, MonitoredTextIsStoredAndRaisesS1OnTheFocusedInputOrThePage)
{
    project.AddPage(1, u"Monitor", true, {{u"PAGEVN", Events({u"X13", u"S_(1)"})}});
    project.AddControl(1, 11, kInputControl, u"WithActions", {{u"PGDYPS", u"10"}});
    project.AddControl(1, 12, kInputControl, u"WithoutActions", {{u"PGDYPS", u"40"}});
    project.AddAction(1, -2, u"X13", 1, kProbeCode, u"drive");
    project.AddAction(1, -2, u"S_(1)", 1, kProbeCode, u"page monitor");
    project.AddAction(1, 11, u"S_(1)", 1, kProbeCode, u"input monitor");
    OpenProject();
    // Names the variable that receives the monitored text; the checks below read it back from
    // place 3.
    state.monitorTarget = u"VAR(3)";

    Probe(u"drive", [&](CMyFormDlg& page) {
        // Control 11 has an S_(1) action of its own, so the page's stays quiet. Control 12 has
        // none, so the event falls to the page, as it does when the page has the focus. Store-only
        // runs neither, even on control 11.
        struct Case {
            int focusControl;  // 0: the page
            bool storeOnly;
            int inputRuns;
            int pageRuns;
        } cases[] = {{11, false, 1, 0}, {12, false, 0, 1}, {0, false, 0, 1}, {11, true, 0, 0}};
        int step = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(step);
            // Each round sends a different text, "text 0", "text 1" and so on, so a value left
            // from the round before cannot pass for a new one.
            const CString text = u"text " + IntToString(step++);
            const int inputBefore = Count(u"input monitor");
            const int pageBefore = Count(u"page monitor");
            state.monitorStoreOnly = c.storeOnly;
            ui::SetFocus(c.focusControl == 0 ? page.GetSafeHwnd()
                                             : page.Controls()->FindControlById(c.focusControl)->GetWindow()->GetSafeHwnd());
            RaiseFormMonitorEvent(page, text);
            EXPECT_EQ(state.globals.MainTable().GetValue(3), text);
            EXPECT_EQ(state.globals.MainTable().GetFlag(3), kVariableText);
            // The probe counts run on through all rounds, so only the difference since the start
            // of the round is compared.
            EXPECT_EQ(Count(u"input monitor") - inputBefore, c.inputRuns);
            EXPECT_EQ(Count(u"page monitor") - pageBefore, c.pageRuns);
        }
        page.EndDialog(0);
    });
    EXPECT_EQ(RunRoot(), 0);
}

TEST_F(PageInputTest, ScrollingMovesTheContentByTheTable)
{
    // 620 high on a 320 screen, no title bar, no task bar: the vertical maximum is 300.
    project.AddPage(1, u"Long", true,
                    {{u"PAGEVN", u"X13"}, {u"PAGFSC", u"0"}, {u"PAGHGT", u"620"}, {u"PAGTBR", u"0"},
                     {u"PAGSBR", u"0"}, {u"PAGVSC", u"1"}});
    project.AddControl(1, 10, kLabelControl, u"Top", {{u"PGDYPS", u"100"}});
    project.AddAction(1, -2, u"X13", 1, kProbeCode, u"drive");
    OpenProject();

    Probe(u"drive", [&](CMyFormDlg& page) {
        // The page is 620 high and the screen 320, which leaves 300. The table below is worked out
        // for that maximum, so the test stops here if it differs.
        ASSERT_EQ(page.verticalScrollMaximum, 300);
        ui::Window* label = page.Controls()->FindControlById(10)->GetWindow();
        // Measures the label from the page's client origin, so the result does not depend on where
        // the window lies on the screen.
        auto labelTop = [&] {
            ui::POINT point{0, 0};
            ui::ClientToScreen(page.GetSafeHwnd(), &point);
            return label->GetWindowRect().top - point.y;
        };
        // Taken before any scrolling, as the base from which every later position is subtracted.
        const int designTop = labelTop();
        auto scrollTo = [&](int position) {
            page.SendMessage(ui::WM_VSCROLL, ui::MAKEWPARAM(ui::SB_THUMBPOSITION, position), 0);
        };
        // A line is 1 and a page 160, half the screen height: 200 up a page gives 40. Results are
        // held between 0 and 300, so 280 down a page gives 300 and not 440, and 50 up a page gives
        // 0. Tracking the thumb goes to its position at once, while SB_TOP and SB_ENDSCROLL change
        // nothing.
        struct Case {
            int start;
            int code;
            int thumb;
            int expected;
        } cases[] = {
            {0, ui::SB_LINEDOWN, 0, 1},     {0, ui::SB_LINEUP, 0, 0},      {300, ui::SB_LINEDOWN, 0, 300},
            {280, ui::SB_PAGEDOWN, 0, 300}, {300, ui::SB_PAGEDOWN, 0, 300}, {50, ui::SB_PAGEUP, 0, 0},
            {200, ui::SB_PAGEUP, 0, 40},    {20, ui::SB_THUMBTRACK, 70, 70}, {120, ui::SB_TOP, 0, 120},
            {120, ui::SB_ENDSCROLL, 0, 120},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.start << " code " << c.code);
            scrollTo(c.start);
            ASSERT_EQ(page.verticalScrollPosition, c.start);
            EXPECT_EQ(labelTop(), designTop - c.start);
            page.SendMessage(ui::WM_VSCROLL, ui::MAKEWPARAM(c.code, c.thumb), 0);
            EXPECT_EQ(page.verticalScrollPosition, c.expected);
            // The position is kept both by the page and by the window's scroll bar, and the two
            // must agree.
            EXPECT_EQ(ui::GetScrollPos(page.GetSafeHwnd(), ui::SB_VERT), c.expected);
            EXPECT_EQ(labelTop(), designTop - c.expected) << "the content moved with the position";
        }
        // A scroll-bar control's message (its window in lParam) is not the page's.
        page.SendMessage(ui::WM_VSCROLL, ui::MAKEWPARAM(ui::SB_LINEDOWN, 0),
                         static_cast<ui::LPARAM>(label->GetSafeHwnd().Value()));
        // 120 is left over from the last case. Had the page taken the message as its own, a line
        // down would have made it 121.
        EXPECT_EQ(page.verticalScrollPosition, 120);
        page.EndDialog(0);
    });
    EXPECT_EQ(RunRoot(), 0);
}

TEST_F(PageInputTest, ARotatedScreenRelaysThePageOutAndRaisesScreenRotation)
{
    project.AddPage(1, u"Turns", true, {{u"PAGEVN", Events({u"X13", u"X14"})}});
    project.AddAction(1, -2, u"X13", 1, kProbeCode, u"drive");
    project.AddAction(1, -2, u"X14", 1, kProbeCode, u"rotated");
    OpenProject();
    // Kept to build the landscape profile from and to put the screen back after the run, since the
    // profile is not part of the page.
    const ui::ScreenProfile portrait = ui::GetScreenProfile();

    Probe(u"drive", [&](CMyFormDlg& page) {
        // Rotation mode 1 ignores a turned screen; modes 2 and 3 lay the page out again and raise
        // X14. The last row changes nothing, because the screen and the page are both upright
        // already, so the total stays at 2.
        struct Case {
            int rotationMode;
            bool landscape;
            int orientation;  // of the page afterwards
            int rotations;    // X14 so far
        } cases[] = {{1, true, 0, 0}, {1, false, 0, 0}, {2, true, 1, 1}, {3, false, 0, 2}, {2, false, 0, 2}};
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.rotationMode << (c.landscape ? " landscape" : " portrait"));
            state.scaling.rotationMode = c.rotationMode;
            ui::SetScreenProfile(c.landscape ? portrait.Landscape() : portrait);
            // The page learns of the new profile only through a queued message, so the checks
            // would see the old layout without this pump.
            ui::PumpMessages();  // the system's setting-change message
            EXPECT_EQ(page.geometry.orientation, c.orientation);
            EXPECT_EQ(Count(u"rotated"), c.rotations);
        }
        page.EndDialog(0);
    });
    EXPECT_EQ(RunRoot(), 0);
    ui::SetScreenProfile(portrait);
}

TEST_F(PageInputTest, ScanTriggerHotKeysStartAndStopTheScanner)
{
    project.AddPage(1, u"Scan", true, {{u"PAGEVN", u"X13"}});
    project.AddAction(1, -2, u"X13", 1, kProbeCode, u"drive");
    OpenProject();
    int starts = 0;
    int stops = 0;
    // The callbacks stand in for a scanner and only count. They refer to locals of this test, so
    // the state must not keep them after it ends.
    state.hotKeyScanner.startScan = [&] { ++starts; };
    state.hotKeyScanner.stopScan = [&] { ++stops; };

    Probe(u"drive", [&](CMyFormDlg& page) {
        // The two values for the hot key's data: the bit in kUp marks the report of a release, and
        // without it the report is a press.
        constexpr ui::LPARAM kDown = 0;
        constexpr ui::LPARAM kUp = 0x1000;
        struct Step {
            int id;
            ui::LPARAM data;
            int starts;  // totals after the step
            int stops;
            bool scanning;
        };
        // Ids 273 to 275 act as one trigger: a press of 274 is ended by a release of 275, and a
        // repeated press or release does nothing. In mode 0 the release stops the scan unless hold
        // is set. Mode 1 also keeps the scanning flag; with hold set there, the release is ignored
        // and the next press stops the scan.
        struct Case {
            const char* name;
            bool enabled;
            int mode;
            bool hold;
            std::vector<Step> steps;
        } cases[] = {
            {"disabled", false, 0, false, {{273, kDown, 0, 0, false}, {273, kUp, 0, 0, false}}},
            {"other ids", true, 0, false, {{272, kDown, 0, 0, false}, {276, kDown, 0, 0, false}}},
            {"press and release", true, 0, false,
             {{274, kDown, 1, 0, false}, {274, kDown, 1, 0, false}, {275, kUp, 1, 1, false}, {275, kUp, 1, 1, false}}},
            {"hold", true, 0, true, {{273, kDown, 1, 0, false}, {273, kUp, 1, 0, false}}},
            {"toggle", true, 1, false, {{273, kDown, 1, 0, true}, {273, kUp, 1, 1, false}}},
            {"toggle held", true, 1, true,
             {{273, kDown, 1, 0, true}, {273, kUp, 1, 0, true}, {273, kDown, 1, 1, false}, {273, kUp, 1, 1, false}}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            starts = 0;
            stops = 0;
            HotKeyScannerState& scanner = state.hotKeyScanner;
            scanner.enabled = c.enabled;
            scanner.triggerMode = c.mode;
            scanner.hold = c.hold;
            // The trigger's memory is cleared for each case. If it still counted as pressed, the
            // first press of the next case would be taken for a repeat and start nothing.
            scanner.triggerPressed = false;
            scanner.scanning = false;
            for (const Step& step : c.steps) {
                // The handler is called directly and answers 0 for each step, including ids it
                // does not know and a disabled scanner.
                EXPECT_EQ(page.OnScanTriggerHotKey(step.id, step.data), 0);
                EXPECT_EQ(starts, step.starts);
                EXPECT_EQ(stops, step.stops);
                EXPECT_EQ(scanner.scanning, step.scanning);
            }
        }

        // The trigger as a registered hot key of the window (key-up reported).
        starts = 0;
        stops = 0;
        // Replacing the whole state also replaces the callbacks, so they are handed over again.
        state.hotKeyScanner = HotKeyScannerState{true, false, false, 0, false, [&] { ++starts; }, [&] { ++stops; }};
        // With MOD_KEYUP the system reports the release as well as the press. One keystroke must
        // therefore give one start and one stop by way of the message queue.
        ASSERT_TRUE(ui::RegisterHotKey(page.GetSafeHwnd(), 273, ui::MOD_KEYUP, ui::VK_F1 + 1));
        ui::PressKey(ui::VK_F1 + 1);
        ui::PumpMessages();
        EXPECT_EQ(starts, 1);
        EXPECT_EQ(stops, 1);
        // The hot key is bound to the page's window, so it is given up while that window still
        // exists.
        ui::UnregisterHotKey(page.GetSafeHwnd(), 273);
        page.EndDialog(0);
    });
    EXPECT_EQ(RunRoot(), 0);
    // Drops the callbacks, which refer to the counters of this test and would dangle once it
    // returns.
    state.hotKeyScanner = HotKeyScannerState{};
}

}  // namespace
}  // namespace pages_test
