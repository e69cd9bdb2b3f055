// The device's virtual key of a key on the host's keyboard. The host's layout decides
// the letters (a German Z key is 'Z'); every other key of the main block keeps the code
// of the key at its place on the device's (US) keyboard, whatever character the host's
// layout prints on it, so a key keeps one code under every layout. The display back-end
// sends the character the host's layout gave along with the key (Input.h).
#pragma once

#include "platform/ui/Types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ui {

// The key of the ISO keyboards left of Z ("<>" on a German one).
constexpr UINT VK_OEM_102 = 0xE2;

// One key as the host reports it.
struct HostKey {
    int key = 0;                // Qt's key code (the character of the layout, or a named key)
    bool keypad = false;        // the key is on the keypad
    uint32_t scanCode = 0;      // the host's key number (X keycode: evdev number + 8), 0 unknown
    bool levelThree = false;    // AltGr (the third level of the layout) is held
};

// The device's virtual key of `key`, 0 for keys the device has none of.
UINT VirtualKeyOfHostKey(const HostKey& key);

// What device key `vk` types when the host's layout gave `hostText` for it: nothing
// (nullopt) when the device's layout gives the same, for the keypad's decimal key (the
// device's decimal point under every layout), or when Control or Alt is held (the device
// makes its own control characters); else the host's text, empty when the host's
// layout types nothing with the key (a dead key). `shift` is the Shift key; `capsLock`
// the device's Caps Lock, which turns the letters.
std::optional<std::u16string> HostTextOfKey(UINT vk, std::u16string_view hostText, bool shift, bool capsLock,
                                            bool controlOrAlt);

// The device's key at the place of host key number `scanCode` in the main block of
// the keyboard (digits, letters and punctuation), 0 elsewhere.
UINT VirtualKeyAtPlace(uint32_t scanCode);

}  // namespace ui
