// Keys as a person types them: the device's code of each host key under any layout
// (letters by the layout, the rest by the key's place), the character the host's layout
// gave travelling with the key to WM_CHAR, and the keyboard's request for a context menu
// (the Menu key's release, the press of Shift+F10) passed up to the parents.
#include "UiTestSupport.h"

#include "platform/ui/ComboBox.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Input.h"
#include "platform/ui/KeyLayout.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/MessageQueue.h"

#include <gtest/gtest.h>

#include <Qt>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace ui_test;

constexpr UINT kF10 = VK_F1 + 9;

// ---- The device's code of a host key ------------------------------------------------------------------

TEST(KeyLayoutTest, LettersFollowTheLayoutAndOtherKeysTheirPlace)
{
    struct Case {
        const char* name;
        HostKey key;
        UINT expected;
    };
    const Case cases[] = {
        {"US a", {Qt::Key_A, false, 38}, 'A'},
        {"US ;", {Qt::Key_Semicolon, false, 47}, VK_OEM_1},
        {"US Shift+1 (!)", {Qt::Key_Exclam, false, 10}, '1'},
        {"German Z, where the US Y is", {Qt::Key_Z, false, 29}, 'Z'},
        {"German Y, where the US Z is", {Qt::Key_Y, false, 52}, 'Y'},
        {"German sharp s, right of 0", {Qt::Key_ssharp, false, 20}, VK_OEM_MINUS},
        {"German Shift+sharp s (?)", {Qt::Key_Question, false, 20}, VK_OEM_MINUS},
        {"German Shift+7 (/)", {Qt::Key_Slash, false, 16}, '7'},
        {"German o umlaut", {Qt::Key_Odiaeresis, false, 47}, VK_OEM_1},
        {"German +, where the US ] is", {Qt::Key_Plus, false, 35}, VK_OEM_6},
        {"German <, the ISO key", {Qt::Key_Less, false, 94}, VK_OEM_102},
        {"German AltGr+Q (@)", {Qt::Key_At, false, 24, true}, 'Q'},
        {"French & on the 1 key", {Qt::Key_Ampersand, false, 10}, '1'},
        {"French A, where the US Q is", {Qt::Key_A, false, 24}, 'A'},
        {"French M, where the US ; is", {Qt::Key_M, false, 47}, 'M'},
        {"French comma, where the US M is", {Qt::Key_Comma, false, 58}, VK_OEM_COMMA},
        {"keypad 1 with Num Lock", {Qt::Key_1, true, 87}, VK_NUMPAD0 + 1},
        {"keypad 1 without Num Lock", {Qt::Key_End, true, 87}, VK_END},
        {"German keypad comma", {Qt::Key_Comma, true, 91}, VK_DECIMAL},
        {"F10", {Qt::Key_F10, false, 76}, kF10},
        {"the Menu key", {Qt::Key_Menu, false, 135}, VK_APPS},
        {"Space", {Qt::Key_Space, false, 65}, VK_SPACE},
        {"Return", {Qt::Key_Return, false, 36}, VK_RETURN},
        // A host that does not number its keys: by the character, as the US keyboard has it.
        {"minus, no key number", {Qt::Key_Minus, false, 0}, VK_OEM_MINUS},
        {"sharp s, no key number", {Qt::Key_ssharp, false, 0}, 0},
        {"a key number beyond the table", {Qt::Key_ssharp, false, 300}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VirtualKeyOfHostKey(c.key), c.expected) << c.name;
}

TEST(KeyLayoutTest, EveryPlaceOfTheMainBlockHasItsOwnKey)
{
    // Two places with one code would make one key's action run for the other.
    std::vector<UINT> seen;
    for (uint32_t place = 0; place < 256; ++place) {
        const UINT vk = VirtualKeyAtPlace(place);
        if (vk == 0)
            continue;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), vk), 0) << "place " << place;
        seen.push_back(vk);
    }
    EXPECT_EQ(seen.size(), 48u);  // 10 digits, 26 letters, 11 US punctuation keys and the ISO key
}

TEST(KeyLayoutTest, TheHostsTextGoesWithAKeyOnlyWhereTheDevicesLayoutTypesOtherwise)
{
    struct Case {
        const char* name;
        UINT vk;
        std::u16string_view host;
        bool shift;
        bool capsLock;
        bool controlOrAlt;
        std::optional<std::u16string> expected;
    };
    const Case cases[] = {
        {"a letter the device types alike", 'Z', u"z", false, false, false, std::nullopt},
        {"a letter with the device's Caps Lock", 'Z', u"Z", false, true, false, std::nullopt},
        {"Caps Lock the device did not see", 'Z', u"Z", false, false, false, u"Z"},
        {"US minus", VK_OEM_MINUS, u"-", false, false, false, std::nullopt},
        {"German sharp s on the minus key", VK_OEM_MINUS, u"ß", false, false, false, u"ß"},
        {"German Shift+7", '7', u"/", true, false, false, u"/"},
        {"the ISO key, which the device's layout lacks", VK_OEM_102, u"<", false, false, false, u"<"},
        {"a dead key", VK_OEM_3, u"", false, false, false, u""},
        {"a key that types nothing anywhere", VK_LEFT, u"", false, false, false, std::nullopt},
        {"Enter", VK_RETURN, u"\r", false, false, false, std::nullopt},
        {"Delete", VK_DELETE, u"\x7f", false, false, false, std::nullopt},
        {"Control+Z", 'Z', u"\x1a", false, false, true, std::nullopt},
        {"Alt with a German key", VK_OEM_MINUS, u"ß", false, false, true, std::nullopt},
        {"no device key", 0, u"ß", false, false, false, std::nullopt},
        {"a composed sequence", 'E', u"e\u0302", false, false, false, u"e\u0302"},
        // The keypad's decimal key is the device's point, whatever the layout prints on it.
        {"the keypad's decimal key, German", VK_DECIMAL, u",", false, false, false, std::nullopt},
        {"the keypad's decimal key, US", VK_DECIMAL, u".", false, false, false, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HostTextOfKey(c.vk, c.host, c.shift, c.capsLock, c.controlOrAlt), c.expected) << c.name;
}

// ---- Keys reaching a window ---------------------------------------------------------------------------------

class KeyInputTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(top.Create(u"Probe", u"", WS_POPUP | WS_VISIBLE, Rect(0, 0, 100, 100), HWND(), 0));
        ASSERT_TRUE(child.Create(u"Probe", u"", WS_CHILD | WS_VISIBLE, Rect(10, 10, 40, 40), top.GetSafeHwnd(), 5));
        SetFocus(child.GetSafeHwnd());
        PumpMessages();
        top.Clear();
        child.Clear();
    }
    void TearDown() override
    {
        for (UINT key : {VK_SHIFT, VK_APPS, kF10})
            if (GetAsyncKeyState(static_cast<int>(key)) < 0)
                keybd_event(static_cast<BYTE>(key), 0, KEYEVENTF_KEYUP, 0);
        PumpMessages();
    }
    std::u16string Typed() const
    {
        std::u16string typed;
        for (const Received& r : child.Messages(WM_CHAR))
            typed += static_cast<char16_t>(r.wParam);
        return typed;
    }

    ProbeWindow top;
    ProbeWindow child;
};

TEST_F(KeyInputTest, TheHostLayoutsCharacterTravelsWithTheKeysCode)
{
    // The German key right of 0: the device's minus key, typing what the layout gives.
    InjectHostKey(static_cast<BYTE>(VK_OEM_MINUS), false, u"ß");
    InjectHostKey(static_cast<BYTE>(VK_OEM_MINUS), true, std::nullopt);
    // A key whose character the device's layout gives travels alone.
    InjectHostKey(static_cast<BYTE>(VK_OEM_MINUS), false, std::nullopt);
    InjectHostKey(static_cast<BYTE>(VK_OEM_MINUS), true, std::nullopt);
    // A dead key types nothing by itself, though the device's key at its place would.
    InjectHostKey(static_cast<BYTE>(VK_OEM_3), false, u"");
    InjectHostKey(static_cast<BYTE>(VK_OEM_3), true, std::nullopt);
    // A character beyond the basic plane, both of its units.
    InjectHostKey(static_cast<BYTE>('Q'), false, u"\U0001F600");
    InjectHostKey(static_cast<BYTE>('Q'), true, std::nullopt);
    PumpMessages();
    const std::vector<Received> downs = child.Messages(WM_KEYDOWN);
    ASSERT_EQ(downs.size(), 4u);
    EXPECT_EQ(downs[0].wParam, VK_OEM_MINUS);
    EXPECT_EQ(downs[2].wParam, VK_OEM_3);
    EXPECT_EQ(downs[3].wParam, WPARAM('Q'));
    EXPECT_EQ(child.Messages(WM_KEYUP).size(), 4u);
    EXPECT_EQ(Typed(), u"ß-\U0001F600");
}

TEST_F(KeyInputTest, AKeyMessageOfAnotherOriginNeverPassesItsPayloadOffAsText)
{
    // Posted with the bit the host's keys use and a payload of the same type that the
    // input layer did not make: the device's own character, not the payload.
    const LPARAM marked = static_cast<LPARAM>(1u | (1u << 25));
    ASSERT_TRUE(PostMessage(child.GetSafeHwnd(), WM_KEYDOWN, VK_OEM_MINUS, marked,
                            std::make_shared<std::u16string>(u"injected")));
    PumpMessages();
    EXPECT_EQ(Typed(), u"-");
}

// The Menu key asks on its release, Shift+F10 on the press of F10 while Shift is down,
// whatever is let go first; a held F10 repeating asks no more.
TEST_F(KeyInputTest, TheMenuKeyAndShiftF10AskForTheContextMenuOfTheFocusOnce)
{
    struct Case {
        const char* name;
        std::vector<std::pair<UINT, bool>> keys;  // key, up
        std::vector<size_t> requests;             // requests made so far, after each key
    };
    const Case cases[] = {
        {"the Menu key", {{VK_APPS, false}, {VK_APPS, true}}, {0, 1}},
        {"Shift+F10", {{VK_SHIFT, false}, {kF10, false}, {kF10, true}, {VK_SHIFT, true}}, {0, 1, 1, 1}},
        {"Shift released before F10", {{VK_SHIFT, false}, {kF10, false}, {VK_SHIFT, true}, {kF10, true}}, {0, 1, 1, 1}},
        {"Shift pressed after F10", {{kF10, false}, {VK_SHIFT, false}, {kF10, true}, {VK_SHIFT, true}}, {0, 0, 0, 0}},
        {"F10 alone", {{kF10, false}, {kF10, true}}, {0, 0}},
        {"F10 held with Shift, repeating",
         {{VK_SHIFT, false}, {kF10, false}, {kF10, false}, {kF10, false}, {kF10, true}, {VK_SHIFT, true}},
         {0, 1, 1, 1, 1, 1}},
        {"F10 pressed twice with Shift held",
         {{VK_SHIFT, false}, {kF10, false}, {kF10, true}, {kF10, false}, {kF10, true}, {VK_SHIFT, true}},
         {0, 1, 1, 2, 2, 2}},
        {"another key", {{'A', false}, {'A', true}}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        top.Clear();
        child.Clear();
        std::vector<size_t> made;
        for (const auto& [key, up] : c.keys) {
            keybd_event(static_cast<BYTE>(key), 0, up ? KEYEVENTF_KEYUP : 0, 0);
            PumpMessages();
            made.push_back(child.Messages(WM_CONTEXTMENU).size());
        }
        EXPECT_EQ(made, c.requests);
        const std::vector<Received> own = child.Messages(WM_CONTEXTMENU);
        // Nobody takes it: it goes up to the parent, still naming the window it came from.
        const std::vector<Received> passed = top.Messages(WM_CONTEXTMENU);
        ASSERT_EQ(own.size(), c.requests.back());
        ASSERT_EQ(passed.size(), c.requests.back());
        for (const std::vector<Received>* seen : {&own, &passed}) {
            for (const Received& r : *seen) {
                EXPECT_EQ(HWND::FromParam(r.wParam), child.GetSafeHwnd());
                EXPECT_EQ(GET_X_LPARAM(r.lParam), -1);
                EXPECT_EQ(GET_Y_LPARAM(r.lParam), -1);
            }
        }
    }
}

// The controls that take their key presses for themselves (an edit, a list, a combo box)
// ask on Shift+F10 all the same, and the request reaches their parent.
TEST_F(KeyInputTest, ControlsThatTakeTheirPressesAskOnShiftF10)
{
    EditControl edit;
    ListBoxControl list;
    ComboBoxControl combo;
    ASSERT_TRUE(edit.Create(WS_VISIBLE | WS_TABSTOP, Rect(0, 50, 40, 20), top.GetSafeHwnd(), 6));
    ASSERT_TRUE(list.Create(WS_VISIBLE | WS_TABSTOP, Rect(40, 50, 40, 40), top.GetSafeHwnd(), 7));
    ASSERT_TRUE(combo.Create(WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, Rect(0, 0, 60, 80), top.GetSafeHwnd(), 8));
    for (Window* control : std::initializer_list<Window*>{&edit, &list, &combo}) {
        SetFocus(control->GetSafeHwnd());
        PumpMessages();
        top.Clear();
        for (const auto& [key, up] : {std::pair<UINT, bool>{VK_SHIFT, false}, {kF10, false}, {VK_SHIFT, true},
                                      {kF10, true}})
            keybd_event(static_cast<BYTE>(key), 0, up ? KEYEVENTF_KEYUP : 0, 0);
        PumpMessages();
        const std::vector<Received> passed = top.Messages(WM_CONTEXTMENU);
        ASSERT_EQ(passed.size(), 1u) << control->GetSafeHwnd().Value();
        EXPECT_EQ(HWND::FromParam(passed[0].wParam), control->GetSafeHwnd());
    }
}

TEST_F(KeyInputTest, AWindowThatTakesTheRequestEndsIt)
{
    child.handler = [](UINT message, WPARAM, LPARAM, LRESULT* result) {
        *result = 0;
        return message == WM_CONTEXTMENU;
    };
    keybd_event(static_cast<BYTE>(VK_APPS), 0, 0, 0);
    keybd_event(static_cast<BYTE>(VK_APPS), 0, KEYEVENTF_KEYUP, 0);
    PumpMessages();
    EXPECT_EQ(child.Messages(WM_CONTEXTMENU).size(), 1u);
    EXPECT_TRUE(top.Messages(WM_CONTEXTMENU).empty());
}

}  // namespace
