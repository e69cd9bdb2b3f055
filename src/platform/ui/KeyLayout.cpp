// The device's virtual key of a host key: by the letter the host's layout gives, by the
// place of the key in the main block, or by the named key Qt reports. The keypad and
// the keys outside the main block print the same under every layout, so they go by
// their names; the keypad's decimal key types the device's point whatever the layout prints.
#include "platform/ui/KeyLayout.h"

#include "platform/ui/Input.h"
#include "platform/ui/Messages.h"

#include <Qt>

#include <array>

namespace ui {
namespace {

// The host numbers its keys by the evdev code + 8: the first place of the main block.
constexpr uint32_t kFirstPlace = 10;

// The device's (US) key at each place of the main block, from the 1 key on; 0 where
// there is no key of the block.
constexpr std::array<UINT, 85> kUsKeyAtPlace = [] {
    std::array<UINT, 85> keys{};
    auto put = [&keys](uint32_t place, UINT vk) { keys[place - kFirstPlace] = vk; };
    const char digits[] = "1234567890";
    for (uint32_t i = 0; i < 10; ++i)
        put(10 + i, static_cast<UINT>(digits[i]));
    put(20, VK_OEM_MINUS);
    put(21, VK_OEM_PLUS);
    const char top[] = "QWERTYUIOP";
    for (uint32_t i = 0; i < 10; ++i)
        put(24 + i, static_cast<UINT>(top[i]));
    put(34, VK_OEM_4);
    put(35, VK_OEM_6);
    const char middle[] = "ASDFGHJKL";
    for (uint32_t i = 0; i < 9; ++i)
        put(38 + i, static_cast<UINT>(middle[i]));
    put(47, VK_OEM_1);
    put(48, VK_OEM_7);
    put(49, VK_OEM_3);
    put(51, VK_OEM_5);
    const char bottom[] = "ZXCVBNM";
    for (uint32_t i = 0; i < 7; ++i)
        put(52 + i, static_cast<UINT>(bottom[i]));
    put(59, VK_OEM_COMMA);
    put(60, VK_OEM_PERIOD);
    put(61, VK_OEM_2);
    put(94, VK_OEM_102);
    return keys;
}();

bool IsLetter(UINT vk)
{
    return vk >= 'A' && vk <= 'Z';
}

// The keypad's keys: keypad keys while Num Lock is on, and the moving keys they give
// without it (those are the main keys, 0 here).
UINT KeypadKeyOf(int key)
{
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return VK_NUMPAD0 + static_cast<UINT>(key - Qt::Key_0);
    switch (key) {
    case Qt::Key_Asterisk: return VK_MULTIPLY;
    case Qt::Key_Plus: return VK_ADD;
    case Qt::Key_Minus: return VK_SUBTRACT;
    case Qt::Key_Period:
    case Qt::Key_Comma: return VK_DECIMAL;
    case Qt::Key_Slash: return VK_DIVIDE;
    default: return 0;  // Enter and the moving keys are the main keys
    }
}

// The key Qt names: letters and digits are their keys; the other characters are the
// keys that give them on the device's (US) keyboard, Shift up or down.
UINT NamedKeyOf(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return static_cast<UINT>('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return static_cast<UINT>('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return VK_F1 + static_cast<UINT>(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_End: return VK_END;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Clear: return VK_CLEAR;  // the keypad's 5 without Num Lock
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_NumLock: return VK_NUMLOCK;
    case Qt::Key_ScrollLock: return VK_SCROLL;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_Print: return VK_SNAPSHOT;
    case Qt::Key_Menu: return VK_APPS;
    case Qt::Key_Meta:
    case Qt::Key_Super_L: return VK_LWIN;
    // The digit keys with Shift.
    case Qt::Key_ParenRight: return '0';
    case Qt::Key_Exclam: return '1';
    case Qt::Key_At: return '2';
    case Qt::Key_NumberSign: return '3';
    case Qt::Key_Dollar: return '4';
    case Qt::Key_Percent: return '5';
    case Qt::Key_AsciiCircum: return '6';
    case Qt::Key_Ampersand: return '7';
    case Qt::Key_Asterisk: return '8';
    case Qt::Key_ParenLeft: return '9';
    // The punctuation keys, without and with Shift.
    case Qt::Key_Semicolon:
    case Qt::Key_Colon: return VK_OEM_1;
    case Qt::Key_Equal:
    case Qt::Key_Plus: return VK_OEM_PLUS;
    case Qt::Key_Comma:
    case Qt::Key_Less: return VK_OEM_COMMA;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: return VK_OEM_MINUS;
    case Qt::Key_Period:
    case Qt::Key_Greater: return VK_OEM_PERIOD;
    case Qt::Key_Slash:
    case Qt::Key_Question: return VK_OEM_2;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde: return VK_OEM_3;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return VK_OEM_4;
    case Qt::Key_Backslash:
    case Qt::Key_Bar: return VK_OEM_5;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return VK_OEM_6;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl: return VK_OEM_7;
    default: return 0;
    }
}

}  // namespace

UINT VirtualKeyAtPlace(uint32_t scanCode)
{
    if (scanCode < kFirstPlace || scanCode - kFirstPlace >= kUsKeyAtPlace.size())
        return 0;
    return kUsKeyAtPlace[scanCode - kFirstPlace];
}

std::optional<std::u16string> HostTextOfKey(UINT vk, std::u16string_view hostText, bool shift, bool capsLock,
                                            bool controlOrAlt)
{
    if (vk == 0 || controlOrAlt)
        return std::nullopt;
    // The keypad's decimal key types the device's decimal point under every layout (a
    // German keypad prints ","): numeric Inputs and the keypad dialog take "." only.
    if (vk == VK_DECIMAL)
        return std::nullopt;
    // Control characters (Enter, Tab, Backspace, Escape, Delete) are the device's.
    if (!hostText.empty() && (hostText[0] < 0x20 || hostText[0] == 0x7F))
        return std::nullopt;
    if (IsLetter(vk) && capsLock)
        shift = !shift;
    const char16_t given = KeyCharacter(vk, shift);
    if (hostText.empty())
        return given == 0 ? std::nullopt : std::optional<std::u16string>(std::u16string());
    if (hostText.size() == 1 && hostText[0] == given)
        return std::nullopt;
    return std::u16string(hostText);
}

UINT VirtualKeyOfHostKey(const HostKey& key)
{
    if (key.keypad)
        if (const UINT vk = KeypadKeyOf(key.key))
            return vk;
    const UINT named = NamedKeyOf(key.key);
    // The letters are the layout's: a French A key is 'A' wherever it sits.
    if (IsLetter(named))
        return named;
    const UINT placed = key.keypad ? 0 : VirtualKeyAtPlace(key.scanCode);
    if (placed == 0)
        return named;  // keys outside the main block, or a host that does not number its keys
    // A key at a letter's place that prints no letter on this layout (a French ",") is
    // the device's key of its character, unless AltGr made it print something else (a
    // German AltGr+Q, "@", stays Q).
    if (IsLetter(placed) && !key.levelThree && named != 0 && !IsLetter(named))
        return named;
    return placed;
}

}  // namespace ui
