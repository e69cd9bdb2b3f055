// The X server's keyboard as the tests that type through XTest see it.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>

namespace testing_support {

// The key of the X server on `x` that gives `keysym` without modifiers; 0 when the
// keyboard has none.
inline uint8_t KeycodeOf(xcb_connection_t* x, uint32_t keysym)
{
    const xcb_setup_t* setup = xcb_get_setup(x);
    const uint8_t first = setup->min_keycode;
    const auto count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    xcb_get_keyboard_mapping_reply_t* mapping =
        xcb_get_keyboard_mapping_reply(x, xcb_get_keyboard_mapping(x, first, count), nullptr);
    uint8_t found = 0;
    if (mapping != nullptr) {
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping);
        for (int code = 0; code < count && found == 0; ++code)
            if (syms[code * mapping->keysyms_per_keycode] == keysym)
                found = static_cast<uint8_t>(first + code);
    }
    std::free(mapping);
    return found;
}

}  // namespace testing_support
