// Another program's window on the X server, for the tests of keys, taps and the
// foreground reaching other programs: one top-level window with the title of its first
// argument (_NET_WM_NAME and WM_NAME) and its process id (_NET_WM_PID), covering the
// whole screen. It says on standard output what reaches it, one line each:
//   "ready"                 mapped and shown
//   "focus"                 it got the keyboard focus
//   "key C"                 a key press, C the character (or 0x... the key symbol)
//   "press B" "release B"   a mouse button pressed or released on it
#include <xcb/xcb.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

void Say(const char* text)
{
    std::printf("%s\n", text);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    const char* title = argc > 1 ? argv[1] : "peer";
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection))
        return 1;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int index = 0; index < screenNumber; ++index)
        xcb_screen_next(&screens);
    xcb_screen_t* screen = screens.data;
    const xcb_window_t window = xcb_generate_id(connection);
    const uint32_t values[] = {screen->white_pixel,
                               XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_BUTTON_PRESS |
                                   XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_FOCUS_CHANGE};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, screen->width_in_pixels,
                      screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(std::strlen(title)), title);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, Atom(connection, "_NET_WM_NAME"),
                        Atom(connection, "UTF8_STRING"), 8, static_cast<uint32_t>(std::strlen(title)), title);
    const uint32_t pid = static_cast<uint32_t>(::getpid());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, Atom(connection, "_NET_WM_PID"), XCB_ATOM_CARDINAL,
                        32, 1, &pid);
    xcb_map_window(connection, window);
    xcb_flush(connection);

    // The keyboard's symbols, to name the keys that come.
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const uint8_t first = setup->min_keycode;
    const uint8_t count = static_cast<uint8_t>(setup->max_keycode - first + 1);
    xcb_get_keyboard_mapping_reply_t* mapping =
        xcb_get_keyboard_mapping_reply(connection, xcb_get_keyboard_mapping(connection, first, count), nullptr);
    const xcb_keysym_t* symbols = mapping ? xcb_get_keyboard_mapping_keysyms(mapping) : nullptr;

    bool ready = false;
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        char line[64];
        switch (event->response_type & 0x7F) {
        case XCB_EXPOSE:
            if (!ready) {
                ready = true;
                Say("ready");
            }
            break;
        case XCB_FOCUS_IN: Say("focus"); break;
        case XCB_KEY_PRESS: {
            const auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
            const int level = (key->state & XCB_MOD_MASK_SHIFT) ? 1 : 0;
            const xcb_keysym_t symbol =
                symbols ? symbols[(key->detail - first) * mapping->keysyms_per_keycode + level] : 0;
            if (symbol >= 0x20 && symbol < 0x7F)
                std::snprintf(line, sizeof line, "key %c", static_cast<char>(symbol));
            else
                std::snprintf(line, sizeof line, "key 0x%x", static_cast<unsigned>(symbol));
            Say(line);
            break;
        }
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE: {
            const auto* button = reinterpret_cast<xcb_button_press_event_t*>(event);
            std::snprintf(line, sizeof line, "%s %u", (event->response_type & 0x7F) == XCB_BUTTON_PRESS ? "press" : "release",
                          static_cast<unsigned>(button->detail));
            Say(line);
            break;
        }
        default: break;
        }
        std::free(event);
    }
    std::free(mapping);
    xcb_disconnect(connection);
    return 0;
}
