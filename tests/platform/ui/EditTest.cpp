// The edit control driven as a person drives it (taps, keys, typed text) and by the
// messages pages send: notifications and their order, text and selection after each
// step, changes made again from inside EN_CHANGE, password display, the clipboard
// between two edits, the length limit, filters that swallow characters, several lines
// with scrolling, and the colours asked before painting.
#include "UiTestSupport.h"

#include "platform/LastError.h"
#include "platform/ui/Caret.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Display.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Input.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Static.h"
#include "support/BuildPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace {

using namespace ui_test;

constexpr int kFirstId = 201;
constexpr int kSecondId = 202;

struct Notification {
    int id;
    UINT code;
    CString text;  // the control's text when the parent got it
    friend bool operator==(const Notification&, const Notification&) = default;
};

// A dialog holding edits, recording the notifications it gets (with the text of the
// control at that moment) and the colour requests.
class EditFixture : public testing::Test {
protected:
    void SetUp() override
    {
        SetClipboardText(HWND(), u"");
        dialog.SetTemplate(Rect(0, 0, 240, 294), WS_POPUP | WS_CAPTION, u"Edits");
        dialog.handler = [this](UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
            if (message == WM_COMMAND && HIWORD(wParam) >= EN_SETFOCUS && lParam) {
                const HWND from = HWND::FromParam(static_cast<uintptr_t>(lParam));
                notifications.push_back(Notification{LOWORD(wParam), HIWORD(wParam), GetWindowText(from)});
                if (onNotify)
                    onNotify(LOWORD(wParam), HIWORD(wParam), from);
                *result = 0;
                return true;
            }
            if (message == WM_CTLCOLOREDIT || message == WM_CTLCOLORSTATIC) {
                colourRequests.push_back(message);
                if (message == WM_CTLCOLOREDIT && editBrush) {
                    SetTextColor(reinterpret_cast<HDC>(wParam), RGB(200, 0, 0));
                    *result = reinterpret_cast<LRESULT>(editBrush);
                    return true;
                }
            }
            return false;
        };
        ASSERT_TRUE(dialog.CreateModeless());
        PumpMessages();
    }
    void TearDown() override
    {
        dialog.DestroyWindow();
        if (editBrush)
            DeleteObject(static_cast<HGDIOBJ>(editBrush));
    }

    void Make(EditControl& edit, DWORD style, RECT rect, int id = kFirstId)
    {
        ASSERT_TRUE(edit.Create(style | WS_VISIBLE | WS_BORDER | WS_TABSTOP, rect, dialog, id));
        edit.SetFont(font, FALSE);
        PumpMessages();
    }
    static POINT ScreenPoint(const Window& window, int x, int y)
    {
        POINT p{x, y};
        ClientToScreen(window, &p);
        return p;
    }
    static std::pair<int, int> Selection(const EditControl& edit)
    {
        int start = 0;
        int end = 0;
        edit.GetSel(start, end);
        return {start, end};
    }
    static void WithKey(UINT modifier, UINT key)
    {
        keybd_event(static_cast<BYTE>(modifier), 0, 0, 0);
        PressKey(key);
        keybd_event(static_cast<BYTE>(modifier), 0, KEYEVENTF_KEYUP, 0);
    }
    std::vector<UINT> Codes(int id) const
    {
        std::vector<UINT> codes;
        for (const Notification& n : notifications)
            if (n.id == id)
                codes.push_back(n.code);
        return codes;
    }

    ProbeDialog dialog;
    std::vector<Notification> notifications;
    std::vector<UINT> colourRequests;
    std::function<void(int, UINT, HWND)> onNotify;
    HBRUSH editBrush = nullptr;  // the parent's answer to WM_CTLCOLOREDIT when set
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
};

using EditTyping = EditFixture;

TEST_F(EditTyping, KeysAndTapsChangeTextAndSelectionWithNotificationsInOrder)
{
    EditControl edit;
    Make(edit, ES_AUTOHSCROLL, Rect(10, 10, 200, 24));
    TapAt(ScreenPoint(edit, 5, 10));
    PumpMessages();
    EXPECT_EQ(GetFocus(), edit.GetSafeHwnd());
    EXPECT_EQ(notifications, (std::vector<Notification>{{kFirstId, EN_SETFOCUS, u""}}));
    notifications.clear();

    TypeText(u"ab");
    PumpMessages();
    EXPECT_EQ(notifications, (std::vector<Notification>{{kFirstId, EN_UPDATE, u"a"},
                                                        {kFirstId, EN_CHANGE, u"a"},
                                                        {kFirstId, EN_UPDATE, u"ab"},
                                                        {kFirstId, EN_CHANGE, u"ab"}}));
    EXPECT_EQ(Selection(edit), std::make_pair(2, 2));
    EXPECT_TRUE(edit.GetModify());
    notifications.clear();

    // Moving and selecting tell the parent nothing.
    struct Step {
        std::function<void()> keys;
        CString text;
        std::pair<int, int> selection;
    };
    const std::vector<Step> steps = {
        {[] { TypeText(u"cd ef"); }, u"abcd ef", {7, 7}},
        {[] { PressKey(VK_LEFT); }, u"abcd ef", {6, 6}},
        {[] { WithKey(VK_SHIFT, VK_HOME); }, u"abcd ef", {0, 6}},
        {[] { PressKey(VK_RIGHT); }, u"abcd ef", {6, 6}},  // collapses to the end
        {[] { WithKey(VK_CONTROL, VK_LEFT); }, u"abcd ef", {5, 5}},
        {[] { WithKey(VK_CONTROL, VK_LEFT); }, u"abcd ef", {0, 0}},
        {[] { WithKey(VK_SHIFT, VK_RIGHT); }, u"abcd ef", {0, 1}},
        {[] { PressKey(VK_DELETE); }, u"bcd ef", {0, 0}},
        {[] { PressKey(VK_DELETE); }, u"cd ef", {0, 0}},
        {[] { PressKey(VK_BACK); }, u"cd ef", {0, 0}},  // nothing before the caret
        {[] { PressKey(VK_END); }, u"cd ef", {5, 5}},
        {[] { PressKey(VK_BACK); }, u"cd e", {4, 4}},
        {[] { PressKey(VK_DELETE); }, u"cd e", {4, 4}},  // nothing after it
        {[] { PressKey(VK_HOME); }, u"cd e", {0, 0}},
        {[] { WithKey(VK_SHIFT, VK_END); }, u"cd e", {0, 4}},
        {[] { TypeText(u"Z"); }, u"Z", {1, 1}},  // typing replaces the selection
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        steps[i].keys();
        PumpMessages();
        EXPECT_EQ(edit.GetWindowText(), steps[i].text) << "step " << i;
        EXPECT_EQ(Selection(edit), steps[i].selection) << "step " << i;
    }
    // Only the steps that changed the text notified, each with EN_UPDATE then EN_CHANGE.
    const std::vector<UINT> codes = Codes(kFirstId);
    ASSERT_EQ(codes.size() % 2, 0u);
    for (size_t i = 0; i < codes.size(); i += 2) {
        EXPECT_EQ(codes[i], EN_UPDATE);
        EXPECT_EQ(codes[i + 1], EN_CHANGE);
    }
    EXPECT_EQ(codes.size(), 2u * (5 + 2 + 1 + 1));  // "cd ef", two deletes, one backspace, "Z"
}

// The dialog manager selects the whole text of an edit it tabs into, so that what is
// typed replaces it; a tap places the caret where it lands.
TEST_F(EditTyping, TabAndShiftTabIntoAnEditSelectItsTextATapPlacesTheCaret)
{
    EditControl first;
    EditControl second;
    Make(first, ES_AUTOHSCROLL, Rect(10, 10, 200, 24));
    Make(second, ES_AUTOHSCROLL, Rect(10, 40, 200, 24), kSecondId);
    first.SetWindowText(u"ab");
    second.SetWindowText(u"33");
    first.SetFocus();
    PumpMessages();
    struct Step {
        std::function<void()> move;
        EditControl* lands;
        std::pair<int, int> selection;
        const char16_t* typed;
        const char16_t* text;
    };
    const std::vector<Step> steps = {
        {[] { PressKey(VK_TAB); }, &second, {0, 2}, u"1", u"1"},
        {[] { WithKey(VK_SHIFT, VK_TAB); }, &first, {0, 2}, u"b", u"b"},
        {[&] { TapAt(ScreenPoint(second, 190, 10)); }, &second, {1, 1}, u"2", u"12"},
        {[&] { dialog.GotoDlgCtrl(first.GetSafeHwnd()); }, &first, {0, 1}, u"c", u"c"},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        steps[i].move();
        PumpMessages();
        EXPECT_EQ(GetFocus(), steps[i].lands->GetSafeHwnd()) << "step " << i;
        EXPECT_EQ(Selection(*steps[i].lands), steps[i].selection) << "step " << i;
        TypeText(steps[i].typed);
        PumpMessages();
        EXPECT_EQ(steps[i].lands->GetWindowText(), CString(steps[i].text)) << "step " << i;
    }
}

// The punctuation keys and the keypad type what they give on the device's keyboard.
TEST_F(EditTyping, PunctuationAndKeypadKeysTypeTheirCharacters)
{
    EditControl edit;
    Make(edit, ES_AUTOHSCROLL, Rect(10, 10, 200, 24));
    edit.SetFocus();
    PumpMessages();
    const std::pair<UINT, const char16_t*> keys[] = {
        {VK_OEM_1, u";:"},  {VK_OEM_PLUS, u"=+"}, {VK_OEM_COMMA, u",<"}, {VK_OEM_MINUS, u"-_"},
        {VK_OEM_PERIOD, u".>"}, {VK_OEM_2, u"/?"}, {VK_OEM_3, u"`~"}, {VK_OEM_4, u"[{"},
        {VK_OEM_5, u"\\|"}, {VK_OEM_6, u"]}"}, {VK_OEM_7, u"'\""}, {VK_NUMPAD0, u"00"},
        {VK_NUMPAD0 + 9, u"99"}, {VK_MULTIPLY, u"**"}, {VK_ADD, u"++"}, {VK_SUBTRACT, u"--"},
        {VK_DECIMAL, u".."}, {VK_DIVIDE, u"//"}};
    CString expected;
    for (const auto& [key, characters] : keys) {
        PressKey(key);
        WithKey(VK_SHIFT, key);
        expected += characters;
    }
    PumpMessages();
    EXPECT_EQ(edit.GetWindowText(), expected);
}

TEST_F(EditTyping, PostedKeyboardCharactersReachTheFocusOrTheNamedWindow)
{
    EditControl first;
    EditControl second;
    Make(first, ES_AUTOHSCROLL, Rect(10, 10, 200, 24));
    Make(second, ES_AUTOHSCROLL, Rect(10, 40, 200, 24), kSecondId);
    TapAt(ScreenPoint(first, 5, 10));
    PumpMessages();
    ASSERT_EQ(GetFocus(), first.GetSafeHwnd());

    // Characters as a text input method posts them, one beyond the basic plane among them.
    const UINT characters[] = {u'4', u'.', 0xE9, 0x1F600, u'Z'};
    const UINT shifts[] = {1, 1, 1, 1, 1};
    EXPECT_TRUE(PostKeybdMessage(HWND_KEYBOARD_FOCUS, 0, KeyStateToggledFlag, 5, shifts, characters));
    PumpMessages();
    EXPECT_EQ(GetWindowText(first.GetSafeHwnd()), CString(u"4.\u00e9\U0001F600Z"));

    // A named window gets them whatever has the focus; bad calls change nothing.
    EXPECT_TRUE(PostKeybdMessage(second.GetSafeHwnd(), 0, 0, 2, shifts, characters));
    EXPECT_FALSE(PostKeybdMessage(second.GetSafeHwnd(), 0, 0, 2, shifts, nullptr));
    EXPECT_FALSE(PostKeybdMessage(HWND::FromValue(12345), 0, 0, 2, shifts, characters));
    PumpMessages();
    EXPECT_EQ(GetWindowText(second.GetSafeHwnd()), CString(u"4."));
    EXPECT_EQ(GetWindowText(first.GetSafeHwnd()), CString(u"4.\u00e9\U0001F600Z"));
}

TEST_F(EditTyping, MessagesChangeTextAndNotifyLikeTyping)
{
    EditControl edit;
    Make(edit, ES_AUTOHSCROLL, Rect(10, 10, 200, 24));
    edit.SetWindowText(u"hello world");
    EXPECT_EQ(notifications, (std::vector<Notification>{{kFirstId, EN_UPDATE, u"hello world"},
                                                        {kFirstId, EN_CHANGE, u"hello world"}}));
    EXPECT_EQ(Selection(edit), std::make_pair(0, 0));
    EXPECT_FALSE(edit.GetModify());
    notifications.clear();

    edit.SetSel(6, 11);
    EXPECT_EQ(Selection(edit), std::make_pair(6, 11));
    edit.ReplaceSel(u"there");
    EXPECT_EQ(edit.GetWindowText(), CString(u"hello there"));
    EXPECT_EQ(Selection(edit), std::make_pair(11, 11));
    EXPECT_TRUE(edit.GetModify());
    EXPECT_EQ(Codes(kFirstId), (std::vector<UINT>{EN_UPDATE, EN_CHANGE}));

    // EM_SETSEL's forms: all, out of range, removal, reversed.
    edit.SetSel(0, -1);
    EXPECT_EQ(Selection(edit), std::make_pair(0, 11));
    edit.SetSel(3, 99);
    EXPECT_EQ(Selection(edit), std::make_pair(3, 11));
    edit.SetSel(-1, 0);
    EXPECT_EQ(Selection(edit), std::make_pair(11, 11));
    edit.SetSel(8, 2);
    EXPECT_EQ(Selection(edit), std::make_pair(2, 8));
    edit.Clear();
    EXPECT_EQ(edit.GetWindowText(), CString(u"heere"));

    // WM_GETTEXT answers from the same text.
    char16_t buffer[4] = {};
    EXPECT_EQ(edit.SendMessage(WM_GETTEXT, 4, reinterpret_cast<LPARAM>(buffer)), 3);
    EXPECT_EQ(CString(buffer), CString(u"hee"));
    EXPECT_EQ(edit.SendMessage(WM_GETTEXTLENGTH), 5);
    EXPECT_EQ(GetClassName(edit), CString(u"EDIT"));
}

TEST_F(EditTyping, ChangeHandlersMaySetTheTextAgainOrCloseTheControl)
{
    // As an input field that keeps at most five characters: the handler takes back the
    // character just typed and restores the caret, which runs the change again inside.
    EditControl edit;
    Make(edit, ES_AUTOHSCROLL, Rect(10, 10, 200, 24));
    std::vector<CString> seen;
    onNotify = [&](int, UINT code, HWND from) {
        if (code != EN_CHANGE)
            return;
        const CString text = GetWindowText(from);
        seen.push_back(text);
        if (text.GetLength() > 5) {
            DWORD start = 0;
            DWORD end = 0;
            SendMessage(from, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
            const CString corrected = text.Left(static_cast<int>(start) - 1) + text.Mid(static_cast<int>(start));
            SetWindowText(from, corrected.Left(5));
            SendMessage(from, EM_SETSEL, start - 1, static_cast<LPARAM>(end - 1));
        }
    };
    edit.SetFocus();
    TypeText(u"abcde");
    PressKey(VK_LEFT);
    PressKey(VK_LEFT);
    TypeText(u"x");
    PumpMessages();
    EXPECT_EQ(edit.GetWindowText(), CString(u"abcde"));
    EXPECT_EQ(Selection(edit), std::make_pair(3, 3));
    ASSERT_GE(seen.size(), 7u);
    EXPECT_EQ(seen[5], CString(u"abcxde"));  // the outer change
    EXPECT_EQ(seen[6], CString(u"abcde"));   // the change made inside it

    // A handler that destroys the control: the edit touches nothing afterwards.
    onNotify = [&](int, UINT code, HWND from) {
        if (code == EN_UPDATE)
            DestroyWindow(from);
    };
    notifications.clear();
    TypeText(u"y");
    PumpMessages();
    EXPECT_FALSE(IsWindow(edit.GetSafeHwnd()));
    const std::vector<UINT> codes = Codes(kFirstId);
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes[0], EN_UPDATE);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_CHANGE), 0);
}

TEST_F(EditTyping, LimitCutsTypedAndPastedTextButNotSetText)
{
    EditControl edit;
    Make(edit, ES_AUTOHSCROLL, Rect(10, 10, 200, 24));
    edit.LimitText(5);
    EXPECT_EQ(edit.GetLimitText(), 5);
    edit.SetFocus();
    TypeText(u"abcdefg");
    PumpMessages();
    EXPECT_EQ(edit.GetWindowText(), CString(u"abcde"));
    std::vector<UINT> codes = Codes(kFirstId);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_MAXTEXT), 2);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_CHANGE), 5);

    // A paste that does not fit is cut, and told.
    notifications.clear();
    SetClipboardText(HWND(), u"123456");
    edit.SetSel(1, 3);
    edit.Paste();
    EXPECT_EQ(edit.GetWindowText(), CString(u"a12de"));
    EXPECT_EQ(Codes(kFirstId), (std::vector<UINT>{EN_MAXTEXT, EN_UPDATE, EN_CHANGE}));

    // The limit binds the user only.
    edit.SetWindowText(u"longer than five");
    EXPECT_EQ(edit.GetWindowText(), CString(u"longer than five"));
    edit.LimitText(0);
    EXPECT_EQ(edit.GetLimitText(), kEditLargestLimit);

    // One line without ES_AUTOHSCROLL takes only what fits into its width.
    EditControl narrow;
    Make(narrow, 0, Rect(10, 40, 40, 24), kSecondId);
    narrow.SetFocus();
    notifications.clear();
    TypeText(u"wwwwwwwwwwwwwwww");
    PumpMessages();
    const int kept = narrow.GetWindowText().GetLength();
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, 16);
    codes = Codes(kSecondId);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_MAXTEXT), 16 - kept);
}

// A derived class filtering characters as an input field for numbers does: what it
// does not pass on never reaches the edit.
class DigitsOnly : public EditControl {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_CHAR && !(wParam >= u'0' && wParam <= u'9') && wParam != 8 && wParam != 3 &&
            wParam != 22 && wParam != 24)
            return 0;
        return EditControl::WindowProc(message, wParam, lParam);
    }
};

TEST_F(EditTyping, FiltersInFrontOfTheEditSwallowCharacters)
{
    DigitsOnly derived;
    Make(derived, ES_AUTOHSCROLL, Rect(10, 10, 200, 24));
    derived.SetFocus();
    TypeText(u"a1b2.3");
    PressKey(VK_BACK);
    PumpMessages();
    EXPECT_EQ(derived.GetWindowText(), CString(u"12"));
    std::vector<CString> changes;
    for (const Notification& n : notifications)
        if (n.code == EN_CHANGE)
            changes.push_back(n.text);
    EXPECT_EQ(changes, (std::vector<CString>{u"1", u"12", u"123", u"12"}));

    // The same by subclassing a plain edit: upper-case letters are kept out.
    EditControl plain;
    Make(plain, ES_AUTOHSCROLL, Rect(10, 40, 200, 24), kSecondId);
    AddSubclass(plain, [](HWND, UINT message, WPARAM wParam, LPARAM lParam, const NextProcedure& next) {
        if (message == WM_CHAR && wParam >= u'A' && wParam <= u'Z')
            return LRESULT(0);
        return next(message, wParam, lParam);
    });
    plain.SetFocus();
    TypeText(u"aBcD");
    PumpMessages();
    EXPECT_EQ(plain.GetWindowText(), CString(u"ac"));

    // ES_NUMBER and ES_UPPERCASE are the edit's own filters.
    EditControl number;
    Make(number, ES_AUTOHSCROLL | ES_NUMBER | ES_UPPERCASE, Rect(10, 70, 200, 24), 203);
    number.SetFocus();
    TypeText(u"4x2");
    PumpMessages();
    EXPECT_EQ(number.GetWindowText(), CString(u"42"));
    EditControl upper;
    Make(upper, ES_AUTOHSCROLL | ES_UPPERCASE, Rect(10, 100, 200, 24), 204);
    upper.SetFocus();
    TypeText(u"ok");
    PumpMessages();
    EXPECT_EQ(upper.GetWindowText(), CString(u"OK"));
}

using EditClipboard = EditFixture;

TEST_F(EditClipboard, CopyAndPasteBetweenTwoEditsByKeysAndMessages)
{
    EditControl first;
    EditControl second;
    Make(first, ES_AUTOHSCROLL, Rect(10, 10, 200, 24));
    Make(second, ES_AUTOHSCROLL, Rect(10, 40, 200, 24), kSecondId);
    first.SetFocus();
    TypeText(u"hello world");
    PumpMessages();

    // A double tap on "world" selects it; Ctrl+C copies it; Ctrl+V in the other edit.
    const int inWord = LOWORD(static_cast<uintptr_t>(first.SendMessage(EM_POSFROMCHAR, 9)));
    TapAt(ScreenPoint(first, inWord, 10));
    TapAt(ScreenPoint(first, inWord, 10));
    PumpMessages();
    EXPECT_EQ(Selection(first), std::make_pair(6, 11));
    WithKey(VK_CONTROL, 'C');
    notifications.clear();
    TapAt(ScreenPoint(second, 5, 10));
    PumpMessages();
    EXPECT_EQ(notifications, (std::vector<Notification>{{kFirstId, EN_KILLFOCUS, u"hello world"},
                                                        {kSecondId, EN_SETFOCUS, u""}}));
    WithKey(VK_CONTROL, 'V');
    WithKey(VK_CONTROL, 'V');
    PumpMessages();
    EXPECT_EQ(second.GetWindowText(), CString(u"worldworld"));
    CString clip;
    ASSERT_TRUE(GetClipboardText(HWND(), &clip));
    EXPECT_EQ(clip, CString(u"world"));
    EXPECT_EQ(GetClipboardOwner(), first.GetSafeHwnd());

    // Ctrl+X takes the selection away and puts it on the clipboard.
    second.SetSel(0, 5);
    WithKey(VK_CONTROL, 'X');
    PumpMessages();
    EXPECT_EQ(second.GetWindowText(), CString(u"world"));
    // Shift+Insert pastes, Ctrl+Insert copies.
    second.SetSel(5, 5);
    WithKey(VK_SHIFT, VK_INSERT);
    PumpMessages();
    EXPECT_EQ(second.GetWindowText(), CString(u"worldworld"));

    // One line takes only the first line of a text that has several.
    SetClipboardText(HWND(), u"one\r\ntwo");
    second.SetWindowText(u"");
    second.Paste();
    EXPECT_EQ(second.GetWindowText(), CString(u"one"));

    // 8-bit text on the clipboard is pasted unit by unit.
    ASSERT_TRUE(OpenClipboard(HWND()));
    ASSERT_TRUE(EmptyClipboard());
    const char bytes[] = "Caf\xE9";
    ASSERT_TRUE(SetClipboardData(CF_TEXT, bytes, sizeof bytes));
    ASSERT_TRUE(CloseClipboard());
    second.SetWindowText(u"");
    second.Paste();
    EXPECT_EQ(second.GetWindowText(), CString(u"Caf\u00E9"));
}

TEST_F(EditClipboard, ReadOnlyAndPasswordEditsKeepTheirText)
{
    EditControl readOnly;
    EditControl password;
    Make(readOnly, ES_AUTOHSCROLL | ES_READONLY, Rect(10, 10, 200, 24));
    Make(password, ES_AUTOHSCROLL | ES_PASSWORD, Rect(10, 40, 200, 24), kSecondId);
    readOnly.SetWindowText(u"fixed");
    readOnly.SetFocus();
    SetClipboardText(HWND(), u"pasted");
    TypeText(u"x");
    PressKey(VK_BACK);
    PressKey(VK_DELETE);
    WithKey(VK_CONTROL, 'V');
    WithKey(VK_CONTROL, 'X');
    PumpMessages();
    EXPECT_EQ(readOnly.GetWindowText(), CString(u"fixed"));
    // ... but it may be copied from.
    readOnly.SetSel(0, -1);
    WithKey(VK_CONTROL, 'C');
    PumpMessages();
    CString clip;
    ASSERT_TRUE(GetClipboardText(HWND(), &clip));
    EXPECT_EQ(clip, CString(u"fixed"));

    password.SetFocus();
    TypeText(u"s3cret");
    password.SetSel(0, -1);
    WithKey(VK_CONTROL, 'C');
    WithKey(VK_CONTROL, 'X');
    PumpMessages();
    EXPECT_EQ(password.GetWindowText(), CString(u"s3cret"));
    ASSERT_TRUE(GetClipboardText(HWND(), &clip));
    EXPECT_EQ(clip, CString(u"fixed"));  // the password never reached the clipboard
    EXPECT_EQ(password.GetPasswordChar(), u'*');
}

TEST(Clipboard, OneThreadHoldsItOpenAtATime)
{
    ASSERT_TRUE(OpenClipboard(HWND()));
    std::atomic<bool> otherOpened{true};
    std::atomic<uint32_t> otherError{0};
    std::thread other([&] {
        otherOpened = OpenClipboard(HWND()) != FALSE;
        otherError = platform::GetLastError();
    });
    other.join();
    EXPECT_FALSE(otherOpened);
    EXPECT_EQ(otherError, platform::kErrorAccessDenied);
    EXPECT_TRUE(OpenClipboard(HWND()));  // again on the holding thread
    ASSERT_TRUE(EmptyClipboard());
    const char16_t text[] = u"x";
    ASSERT_TRUE(SetClipboardData(CF_UNICODETEXT, text, sizeof text));
    EXPECT_TRUE(CloseClipboard());
    EXPECT_FALSE(CloseClipboard());
    EXPECT_EQ(platform::GetLastError(), 1418u);
    EXPECT_FALSE(EmptyClipboard());
    EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), nullptr);  // not open
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));

    // Another thread reads what this one put there.
    CString seen;
    std::thread reader([&] { GetClipboardText(HWND(), &seen); });
    reader.join();
    EXPECT_EQ(seen, CString(u"x"));
}

using EditDisplay = EditFixture;

// The pixels of a window's client area, row by row.
std::vector<COLORREF> ClientPixels(const Window& window)
{
    RECT rect = window.GetClientRect();
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < rect.bottom; ++y)
        for (int x = 0; x < rect.right; ++x)
            pixels.push_back(GetScreenPixel(origin.x + x, origin.y + y));
    return pixels;
}

TEST_F(EditDisplay, PasswordShowsOneCharacterPerUnitAndAlignmentMovesTheText)
{
    EditControl password;
    EditControl stars;
    Make(password, ES_AUTOHSCROLL | ES_PASSWORD, Rect(10, 10, 120, 24));
    Make(stars, ES_AUTOHSCROLL, Rect(10, 40, 120, 24), kSecondId);
    password.SetWindowText(u"abc");
    stars.SetWindowText(u"***");
    PumpMessages();
    EXPECT_EQ(ClientPixels(password), ClientPixels(stars));
    password.SetPasswordChar(u'#');
    stars.SetWindowText(u"###");
    PumpMessages();
    EXPECT_EQ(ClientPixels(password), ClientPixels(stars));
    EXPECT_TRUE(password.GetStyle() & ES_PASSWORD);
    password.SetPasswordChar(0);
    EXPECT_FALSE(password.GetStyle() & ES_PASSWORD);
    stars.SetWindowText(u"abc");
    PumpMessages();
    EXPECT_EQ(ClientPixels(password), ClientPixels(stars));

    // Alignment: the end of the text near the right margin, or the middle.
    const int width = stars.GetClientRect().right;
    stars.SetMargins(2, 2);
    stars.ModifyStyle(ES_ALIGNMASK, ES_RIGHT);
    const int rightEnd = LOWORD(static_cast<uintptr_t>(stars.SendMessage(EM_POSFROMCHAR, 3)));
    EXPECT_GE(rightEnd, width - 4);
    EXPECT_LE(rightEnd, width - 2);
    stars.ModifyStyle(ES_ALIGNMASK, ES_CENTER);
    const int centreStart = LOWORD(static_cast<uintptr_t>(stars.SendMessage(EM_POSFROMCHAR, 0)));
    const int centreEnd = LOWORD(static_cast<uintptr_t>(stars.SendMessage(EM_POSFROMCHAR, 3)));
    EXPECT_LE(std::abs((centreStart - 2) - (width - 2 - centreEnd)), 2);
    EXPECT_EQ(stars.SendMessage(EM_GETMARGINS), MAKELPARAM(2, 2));
}

TEST_F(EditDisplay, ColoursAreAskedAsEditOrAsStaticWhenReadOnlyOrDisabled)
{
    EditControl edit;
    Make(edit, ES_AUTOHSCROLL, Rect(10, 10, 120, 24));
    const struct {
        std::function<void()> change;
        UINT request;
    } cases[] = {
        {[&] { edit.Invalidate(); }, WM_CTLCOLOREDIT},
        {[&] { edit.SetReadOnly(true); }, WM_CTLCOLORSTATIC},
        {[&] { edit.SetReadOnly(false); }, WM_CTLCOLOREDIT},
        {[&] { edit.EnableWindow(FALSE); }, WM_CTLCOLORSTATIC},
    };
    for (const auto& c : cases) {
        colourRequests.clear();
        c.change();
        PumpMessages();
        EXPECT_EQ(colourRequests, std::vector<UINT>{c.request});
    }
    EXPECT_TRUE(edit.GetStyle() & WS_DISABLED);

    // The parent's brush fills the background and its text colour draws the text.
    edit.EnableWindow(TRUE);
    edit.SetWindowText(u"MMMM");
    editBrush = CreateSolidBrush(RGB(255, 255, 160));
    edit.Invalidate();
    PumpMessages();
    const std::vector<COLORREF> pixels = ClientPixels(edit);
    EXPECT_EQ(pixels.back(), RGB(255, 255, 160));
    EXPECT_NE(std::find(pixels.begin(), pixels.end(), RGB(200, 0, 0)), pixels.end());
}

TEST_F(EditDisplay, OneLineScrollsSidewaysToKeepTheCaretInView)
{
    EditControl edit;
    Make(edit, ES_AUTOHSCROLL, Rect(10, 10, 60, 24));
    edit.SetFocus();
    TypeText(u"a long line that does not fit");
    PumpMessages();
    const int width = edit.GetClientRect().right;
    const auto x = [&](int index) {
        return static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(edit.SendMessage(EM_POSFROMCHAR, index))));
    };
    EXPECT_LT(x(0), 0);
    EXPECT_GT(x(29), 0);
    EXPECT_LT(x(29), width);
    POINT caret;
    ASSERT_TRUE(GetCaretPos(&caret));
    EXPECT_EQ(caret.x, x(29));
    PressKey(VK_HOME);
    PumpMessages();
    EXPECT_EQ(x(0), 1);  // the margin
    // A drag from the left edge to the right selects what the stylus passed over.
    InjectMouse(WM_LBUTTONDOWN, ScreenPoint(edit, 1, 10), MK_LBUTTON);
    InjectMouse(WM_MOUSEMOVE, ScreenPoint(edit, x(4), 10), MK_LBUTTON);
    InjectMouse(WM_LBUTTONUP, ScreenPoint(edit, x(4), 10), 0);
    PumpMessages();
    EXPECT_EQ(Selection(edit), std::make_pair(0, 4));
    EXPECT_EQ(GetCapture(), HWND());
}

// A text changed piece by piece (typed at the end, replaced and deleted in the middle,
// pairs of units and tabs among the pieces) is laid out as the same text set whole: each
// change measures only what it touched, and a wrong splice of the widths would move the
// characters after it.
// Each change is laid out where it changed (a line of several, two lines before it, to
// where the old lines resume): pieces of text replaced one after the other must give
// the lines and positions the whole text gets when it is set at once.
TEST_F(EditDisplay, TextChangedPieceByPieceIsLaidOutAsTheSameTextSetWhole)
{
    struct Step {
        int from;
        int to;
        const char16_t* text;
    };
    constexpr DWORD kWrapped = ES_MULTILINE | ES_AUTOVSCROLL;
    constexpr DWORD kUnwrapped = ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL;
    constexpr const char16_t* kWords = u"one two three four five six seven eight nine ten eleven twelve";
    const struct {
        const char* name;
        DWORD style;
        std::vector<Step> steps;
    } cases[] = {
        {"typed at the end", ES_AUTOHSCROLL, {{0, 0, u"ab"}, {2, 2, u"c"}, {3, 3, u"W"}, {4, 4, u"i"}}},
        {"replaced and deleted in the middle", ES_AUTOHSCROLL,
         {{0, 0, u"Wide and thin"}, {5, 8, u"or"}, {0, 1, u""}, {3, 3, u"MMM"}}},
        {"a pair of units and a tab", ES_AUTOHSCROLL,
         {{0, 0, u"a\tb"}, {3, 3, u"\U0001F600"}, {1, 2, u""}, {2, 2, u"x\ty"}}},
        {"a password", ES_AUTOHSCROLL | ES_PASSWORD, {{0, 0, u"secret"}, {2, 4, u"WW"}, {6, 6, u"!"}}},
        {"lines typed at the end", kWrapped,
         {{0, 0, u"o"}, {1, 1, u"ne tw"}, {6, 6, u"o three"}, {13, 13, u" four five"}, {23, 23, u" "},
          {24, 24, u"sixsixsixsixsixsix"}, {42, 42, u"\r"}, {43, 43, u"\n"}, {44, 44, u"x"}}},
        // The first word of the second line shrinks: it (and more) moves up a line.
        {"a word at a line's start shortened", kWrapped, {{0, 0, kWords}, {8, 12, u""}, {4, 7, u"t"}}},
        {"a space splits a long word", kWrapped,
         {{0, 0, u"ab cdefghijklmnopqrstuvwxyz ab cd"}, {8, 8, u" "}, {4, 5, u""}}},
        {"lines joined and split by breaks", kWrapped,
         {{0, 0, kWords}, {13, 14, u"\r\n"}, {13, 15, u""}, {3, 4, u"\r\n\r\n"}, {5, 5, u"xx yy zz"}}},
        {"a lone break becomes a pair", kWrapped, {{0, 0, u"ab\rcd ef gh ij kl mn"}, {3, 3, u"\n"}, {2, 2, u"Z"}}},
        {"the last line emptied and refilled", kWrapped,
         {{0, 0, u"alpha beta\r\ngamma"}, {12, 17, u""}, {12, 12, u"delta epsilon zeta"}, {0, 6, u""}}},
        {"a pair and tabs on wrapped lines", kWrapped,
         {{0, 0, u"a\tb c\td e f g h i j k"}, {3, 3, u"\U0001F600"}, {2, 2, u"\t\t"}, {0, 1, u""}}},
        {"long lines scrolled sideways", kUnwrapped,
         {{0, 0, kWords}, {5, 5, u"\r\n"}, {0, 0, u"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"}, {0, 40, u""}, {2, 4, u""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditControl pieces;
        EditControl whole;
        const bool lines = (c.style & ES_MULTILINE) != 0;
        Make(pieces, c.style, lines ? Rect(10, 10, 80, 100) : Rect(10, 10, 200, 24));
        Make(whole, c.style, lines ? Rect(100, 10, 80, 100) : Rect(10, 40, 200, 24), kSecondId);
        for (const Step& step : c.steps) {
            pieces.SendMessage(EM_SETSEL, static_cast<WPARAM>(step.from), step.to);
            const CString piece(step.text);
            pieces.SendMessage(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(&piece));
        }
        const CString text = pieces.GetWindowText();
        whole.SetWindowText(text);
        ASSERT_EQ(pieces.GetLineCount(), whole.GetLineCount());
        for (int line = 0; line < whole.GetLineCount(); ++line) {
            EXPECT_EQ(pieces.LineIndex(line), whole.LineIndex(line)) << "line " << line;
            EXPECT_EQ(pieces.SendMessage(EM_LINELENGTH, static_cast<WPARAM>(whole.LineIndex(line))),
                      whole.SendMessage(EM_LINELENGTH, static_cast<WPARAM>(whole.LineIndex(line))))
                << "line " << line;
        }
        const auto x = [](EditControl& edit, int index) {
            return static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(edit.SendMessage(EM_POSFROMCHAR, index))));
        };
        for (int index = 0; index <= text.GetLength(); ++index)
            EXPECT_EQ(x(pieces, index) - x(pieces, 0), x(whole, index) - x(whole, 0)) << "at " << index;
        if (lines) {
            // The same reach sideways: the view scrolled as far right as it goes.
            pieces.SendMessage(EM_LINESCROLL, 10000, 0);
            whole.SendMessage(EM_LINESCROLL, 10000, 0);
            EXPECT_EQ(x(pieces, 0), x(whole, 0));
        }
        pieces.DestroyWindow();
        whole.DestroyWindow();
    }
}

using EditLines = EditFixture;

TEST_F(EditLines, EnterStartsALineAndTheViewFollowsTheCaret)
{
    EditControl edit;
    const DWORD style = ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | WS_VSCROLL;
    Make(edit, style, Rect(10, 10, 200, 50));
    edit.SetFocus();
    for (int i = 1; i <= 6; ++i) {
        TypeText(CString::Formatted(u"line %d", i));
        if (i < 6)
            PressKey(VK_RETURN);
    }
    PumpMessages();
    EXPECT_TRUE(IsWindow(dialog.GetSafeHwnd()));
    EXPECT_EQ(edit.GetWindowText(), CString(u"line 1\r\nline 2\r\nline 3\r\nline 4\r\nline 5\r\nline 6"));
    EXPECT_EQ(edit.GetLineCount(), 6);
    const auto y = [&](int index) {
        return static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(edit.SendMessage(EM_POSFROMCHAR, index))));
    };
    const int visible = (edit.GetClientRect().bottom - 1) / (y(16) - y(8));
    ASSERT_GE(visible, 2);
    ASSERT_LT(visible, 6);
    EXPECT_EQ(edit.GetFirstVisibleLine(), 6 - visible);
    EXPECT_EQ(GetScrollPos(edit, SB_VERT), 6 - visible);

    // Up keeps the column; Ctrl+Home goes to the top and the view follows.
    PressKey(VK_UP);
    PumpMessages();
    EXPECT_EQ(Selection(edit), std::make_pair(38, 38));  // end of "line 5"
    EXPECT_EQ(edit.LineFromChar(), 4);
    WithKey(VK_CONTROL, VK_HOME);
    PumpMessages();
    EXPECT_EQ(edit.GetFirstVisibleLine(), 0);
    // Scrolling by message, by the bar and by the wheel moves the view, not the caret.
    EXPECT_TRUE(edit.LineScroll(2));
    EXPECT_EQ(edit.GetFirstVisibleLine(), 2);
    edit.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_LINEUP, 0));
    EXPECT_EQ(edit.GetFirstVisibleLine(), 1);
    EXPECT_EQ(GetScrollPos(edit, SB_VERT), 1);
    edit.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_BOTTOM, 0));
    EXPECT_EQ(edit.GetFirstVisibleLine(), 6 - visible);
    InjectWheel(ScreenPoint(edit, 5, 5), WHEEL_DELTA);
    PumpMessages();
    EXPECT_EQ(edit.GetFirstVisibleLine(), std::max(0, 6 - visible - 3));
    EXPECT_EQ(Selection(edit), std::make_pair(0, 0));
    EXPECT_EQ(edit.LineIndex(2), 16);
    // A tap on the second line shown puts the caret on that line.
    const int shown = edit.GetFirstVisibleLine();
    TapAt(ScreenPoint(edit, 1, y(edit.LineIndex(shown + 1)) + 2));
    PumpMessages();
    EXPECT_EQ(edit.LineFromChar(), shown + 1);
    EXPECT_EQ(Selection(edit).first, edit.LineIndex(shown + 1));
    const std::vector<UINT> codes = Codes(kFirstId);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_VSCROLL), 2);

    // A Backspace at a line's start joins it to the line before, "\r\n" as one.
    edit.SetSel(8, 8);
    PressKey(VK_BACK);
    PumpMessages();
    EXPECT_EQ(edit.GetLineCount(), 5);
    EXPECT_TRUE(edit.GetWindowText().Find(u"line 1line 2") == 0);
}

TEST_F(EditLines, LongLinesWrapAtSpacesWithoutAutoHScroll)
{
    EditControl edit;
    Make(edit, ES_MULTILINE | ES_AUTOVSCROLL, Rect(10, 10, 80, 100));
    edit.SetWindowText(u"one two three four five six seven");
    EXPECT_GT(edit.GetLineCount(), 2);
    // Each line but the last starts after a space.
    for (int line = 1; line < edit.GetLineCount(); ++line) {
        const int start = edit.LineIndex(line);
        EXPECT_EQ(edit.GetWindowText()[start - 1], u' ') << "line " << line;
    }
    // Without ES_WANTRETURN, Enter belongs to the dialog (IDOK).
    bool okPressed = false;
    dialog.handler = [&](UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
        if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
            okPressed = true;
            *result = 0;
            return true;
        }
        return false;
    };
    edit.SetFocus();
    PressKey(VK_RETURN);
    PumpMessages();
    EXPECT_TRUE(okPressed);
    EXPECT_EQ(edit.GetWindowText().Find(u"\r"), -1);
}

}  // namespace

namespace {

// A form with the kinds of edits the pages use, photographed at both screen sizes for
// a look (edits-240.png, edits-480.png in the test output folder).
class EditForm : public Dialog {
public:
    BOOL OnInitDialog() override
    {
        const int s = GetScreenProfile().dpi / 96;
        m_font = CreateFont(-12 * s, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, u"Tahoma");
        const auto row = [&](StaticControl& label, const CString& text, EditControl& edit, DWORD style, int y,
                             int height, int id) {
            label.Create(text, WS_VISIBLE | SS_CENTERIMAGE, Rect(6 * s, y * s, 70 * s, 20 * s), m_hWnd, id + 100);
            edit.Create(style | WS_VISIBLE | WS_TABSTOP | WS_BORDER, Rect(78 * s, y * s, 154 * s, height * s), m_hWnd,
                        id);
            label.SetFont(m_font, FALSE);
            edit.SetFont(m_font, FALSE);
        };
        row(nameLabel, u"Name:", name, ES_AUTOHSCROLL, 8, 20, 11);
        row(passwordLabel, u"Password:", password, ES_AUTOHSCROLL | ES_PASSWORD, 34, 20, 12);
        row(amountLabel, u"Amount:", amount, ES_AUTOHSCROLL | ES_RIGHT, 60, 20, 13);
        row(notesLabel, u"Notes:", notes, ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | WS_VSCROLL, 86, 62, 14);
        row(fixedLabel, u"Read-only:", fixed, ES_AUTOHSCROLL | ES_READONLY, 154, 20, 15);
        name.SetWindowText(u"Jane Doe");
        password.SetWindowText(u"secret");
        amount.SetWindowText(u"12.50");
        notes.SetWindowText(u"Deliver to the back door.\r\nRing twice; the bell is weak and the dog barks.\r\n"
                            u"Pay on delivery.\r\nCall before noon.");
        fixed.SetWindowText(u"Order 4711");
        name.SetFocus();
        name.SetSel(5, 8);
        return FALSE;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The read-only edit in grey; the labels stand on the form's own background.
        if (message == WM_CTLCOLORSTATIC && HWND::FromParam(static_cast<uintptr_t>(lParam)) == fixed.GetSafeHwnd()) {
            SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_STATIC));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_STATIC));
        }
        return Dialog::WindowProc(message, wParam, lParam);
    }
    ~EditForm() override
    {
        DestroyWindow();
        if (m_font)
            DeleteObject(static_cast<HGDIOBJ>(m_font));
    }
    StaticControl nameLabel, passwordLabel, amountLabel, notesLabel, fixedLabel;
    EditControl name, password, amount, notes, fixed;

private:
    HFONT m_font = nullptr;
};

TEST(EditPicture, FormOfEditsAtBothScreenSizes)
{
    const ScreenProfile saved = GetScreenProfile();
    const std::filesystem::path folder = QCLIENT_TEST_OUTPUT_DIR;
    std::filesystem::create_directories(folder);
    for (const auto& [profile, file] : {std::pair{ScreenProfile::Portrait240(), "edits-240.png"},
                                        std::pair{ScreenProfile::Portrait480(), "edits-480.png"}}) {
        SetScreenProfile(profile);
        PumpMessages();
        EditForm form;
        form.SetTemplate(RECT{0, 0, profile.width, profile.height - profile.menuBarHeight},
                         WS_POPUP | WS_CAPTION | WS_SYSMENU, u"Order details");
        ASSERT_TRUE(form.CreateModeless());
        PumpMessages();
        // The notes scroll to their end; the caret's line is in view.
        form.notes.SetSel(form.notes.GetWindowText().GetLength(), form.notes.GetWindowText().GetLength());
        EXPECT_GT(form.notes.GetFirstVisibleLine(), 0);
        form.name.SetFocus();
        PumpMessages();
        const std::string picture = (folder / file).string();
        ASSERT_TRUE(SaveScreenshot(picture));
        EXPECT_GT(std::filesystem::file_size(picture), 1000u);
        // The read-only edit is painted with the brush of WM_CTLCOLORSTATIC, the others
        // with the window colour of WM_CTLCOLOREDIT.
        const RECT fixed = form.fixed.GetWindowRect();
        const RECT name = form.name.GetWindowRect();
        EXPECT_EQ(GetScreenPixel(fixed.right - 4, fixed.bottom - 4), GetSysColor(COLOR_STATIC));
        EXPECT_EQ(GetScreenPixel(name.right - 4, name.bottom - 4), GetSysColor(COLOR_WINDOW));
    }
    SetScreenProfile(saved);
    PumpMessages();
}

}  // namespace
