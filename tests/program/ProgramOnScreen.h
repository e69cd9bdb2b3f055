// What the tests of the qclient executable in a window share: a connection of the test's
// own to the virtual X server (the root's windows, their process, the focus), the waits
// with their fail-safe, and a person at the server who taps and types through XTest and
// reads the window's picture back.
#pragma once

#include "RunEndProject.h"

#include "support/XKeyboard.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace program_screen {

// Fail-safes only: the test goes on as soon as what it waits for is there.
constexpr auto kFailSafe = std::chrono::seconds(30);

class XConnection {
public:
    XConnection() : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (!xcb_connection_has_error(m_connection))
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~XConnection() { xcb_disconnect(m_connection); }
    bool Ready() const { return m_root != 0; }
    xcb_connection_t* Get() const { return m_connection; }
    xcb_window_t Root() const { return m_root; }

    xcb_atom_t Atom(const char* name) const
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply != nullptr ? reply->atom : 0;
        std::free(reply);
        return atom;
    }

    // The root's children, bottom first (no window manager: the stacking order).
    std::vector<xcb_window_t> Stack() const
    {
        std::vector<xcb_window_t> children;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr);
        if (tree != nullptr) {
            const xcb_window_t* list = xcb_query_tree_children(tree);
            children.assign(list, list + xcb_query_tree_children_length(tree));
        }
        std::free(tree);
        return children;
    }

    uint32_t ProcessOf(xcb_window_t window) const
    {
        xcb_get_property_reply_t* property = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, Atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1),
            nullptr);
        uint32_t pid = 0;
        if (property != nullptr && xcb_get_property_value_length(property) == 4)
            std::memcpy(&pid, xcb_get_property_value(property), 4);
        std::free(property);
        return pid;
    }

    bool Viewable(xcb_window_t window) const
    {
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
        const bool viewable = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        return viewable;
    }

    // The shown top-level window of the process; 0 until there is one.
    xcb_window_t WindowOf(uint32_t pid) const
    {
        for (xcb_window_t window : Stack())
            if (ProcessOf(window) == pid && Viewable(window))
                return window;
        return 0;
    }

    xcb_window_t Focus() const
    {
        xcb_get_input_focus_reply_t* focus =
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
        const xcb_window_t window = focus != nullptr ? focus->focus : 0;
        std::free(focus);
        return window;
    }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
};

// One connection for the whole run: the server resets (and refuses connections for a
// moment) whenever its last client goes, as between two tests.
inline const XConnection& SharedX()
{
    static const XConnection connection;
    return connection;
}

// The window manager's close request, as a window manager sends it.
inline void RequestClose(const XConnection& x, xcb_window_t window)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = x.Atom("WM_PROTOCOLS");
    message.data.data32[0] = x.Atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(x.Get(), 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(x.Get());
}

template <typename Condition>
bool Await(Condition condition)
{
    return run_end::AwaitFor(static_cast<int>(std::chrono::milliseconds(kFailSafe).count()), condition);
}

// The keyboard and the stylus of the server, through XTest, and the window's picture.
class XPerson {
public:
    XPerson(const XConnection& x, xcb_window_t window) : m_x(x), m_window(window) {}

    // A tap of the stylus (button 1), or a click of another button.
    void Tap(int panelX, int panelY, uint8_t button = 1)
    {
        MoveTo(panelX, panelY);
        xcb_test_fake_input(m_x.Get(), XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_x.Get(), XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        Sync();
    }
    // The pointer to a point of the panel, a button pressed there, and let go of (after a
    // drag or a hold).
    void MoveTo(int panelX, int panelY)
    {
        xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
            m_x.Get(), xcb_translate_coordinates(m_x.Get(), m_window, m_x.Root(), 0, 0), nullptr);
        ASSERT_NE(at, nullptr);
        const auto x = static_cast<int16_t>(at->dst_x + panelX);
        const auto y = static_cast<int16_t>(at->dst_y + panelY);
        std::free(at);
        xcb_test_fake_input(m_x.Get(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_x.Root(), x, y, 0);
        Sync();
    }
    void Press(int panelX, int panelY, uint8_t button = 1)
    {
        MoveTo(panelX, panelY);
        xcb_test_fake_input(m_x.Get(), XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        Sync();
    }
    void Release(uint8_t button = 1)
    {
        xcb_test_fake_input(m_x.Get(), XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        Sync();
    }
    // A key held while another is pressed (Alt with F4).
    void KeyWith(uint32_t held, uint32_t keysym)
    {
        xcb_test_fake_input(m_x.Get(), XCB_KEY_PRESS, Keycode(held), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        Key(keysym);
        xcb_test_fake_input(m_x.Get(), XCB_KEY_RELEASE, Keycode(held), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        Sync();
    }
    void Key(uint32_t keysym, bool shift = false)
    {
        const uint8_t shiftCode = Keycode(0xffe1);
        if (shift)
            xcb_test_fake_input(m_x.Get(), XCB_KEY_PRESS, shiftCode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_x.Get(), XCB_KEY_PRESS, Keycode(keysym), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_x.Get(), XCB_KEY_RELEASE, Keycode(keysym), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        if (shift)
            xcb_test_fake_input(m_x.Get(), XCB_KEY_RELEASE, shiftCode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        Sync();
    }
    // Upper-case letters and digits, as typed (letters with Shift).
    void Type(const std::string& text)
    {
        for (char c : text)
            Key(static_cast<uint32_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c), c >= 'A' && c <= 'Z');
    }

    std::string Picture() const
    {
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(m_x.Get(), xcb_get_geometry(m_x.Get(), m_window), nullptr);
        if (geometry == nullptr)
            return std::string();
        xcb_get_image_reply_t* image = xcb_get_image_reply(
            m_x.Get(),
            xcb_get_image(m_x.Get(), XCB_IMAGE_FORMAT_Z_PIXMAP, m_window, 0, 0, geometry->width, geometry->height, ~0u),
            nullptr);
        std::free(geometry);
        std::string pixels;
        if (image != nullptr)
            pixels.assign(reinterpret_cast<const char*>(xcb_get_image_data(image)),
                          static_cast<size_t>(xcb_get_image_data_length(image)));
        std::free(image);
        return pixels;
    }
    // The colour (0xRRGGBB) of a pixel of the window's picture; 0 when there is none.
    uint32_t PixelAt(int x, int y) const
    {
        const std::string pixels = Picture();
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(m_x.Get(), xcb_get_geometry(m_x.Get(), m_window), nullptr);
        const int width = geometry != nullptr ? geometry->width : 0;
        std::free(geometry);
        const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
        if (width == 0 || at + 4 > pixels.size())
            return 0;
        return static_cast<uint32_t>(static_cast<uint8_t>(pixels[at])) |
               static_cast<uint32_t>(static_cast<uint8_t>(pixels[at + 1])) << 8 |
               static_cast<uint32_t>(static_cast<uint8_t>(pixels[at + 2])) << 16;
    }
    // How many pixels of the area (left and top in, right and bottom out) are dark: the
    // strokes of text, which a caret alone (one thin line) never comes near.
    int DarkPixelsIn(int left, int top, int right, int bottom) const
    {
        const std::string pixels = Picture();
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(m_x.Get(), xcb_get_geometry(m_x.Get(), m_window), nullptr);
        const int width = geometry != nullptr ? geometry->width : 0;
        std::free(geometry);
        int dark = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
                if (width == 0 || at + 4 > pixels.size())
                    return 0;
                const auto channel = [&](size_t offset) { return static_cast<uint8_t>(pixels[at + offset]); };
                dark += channel(0) < 0x80 && channel(1) < 0x80 && channel(2) < 0x80 ? 1 : 0;
            }
        return dark;
    }

private:
    uint8_t Keycode(uint32_t keysym) const { return testing_support::KeycodeOf(m_x.Get(), keysym); }
    void Sync() const { std::free(xcb_get_input_focus_reply(m_x.Get(), xcb_get_input_focus(m_x.Get()), nullptr)); }

    const XConnection& m_x;
    xcb_window_t m_window;
};

}  // namespace program_screen
