// A person at the keyboard and the pointer of the X server the tests run on: key
// presses and releases by keysym and pointer moves and button presses through XTest,
// as a keyboard and a mouse would send them, and the wait that serves the page's
// thread until what the person did shows.
#pragma once

#include "XScreenPicture.h"

#include "platform/ui/MessageQueue.h"
#include "platform/ui/Types.h"
#include "support/XKeyboard.h"

#include <QCoreApplication>
#include <QWindow>
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>

namespace system_test {

// Serves the page's thread until `done` holds; false when the fail-safe ran out.
inline bool ServeUntil(const std::function<bool()>& done, int seconds = 30)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ui::PumpMessages();
    }
    return true;
}

class XPerson {
public:
    // The buttons of the pointer, as X numbers them.
    static constexpr uint8_t kLeftButton = 1;
    static constexpr uint8_t kRightButton = 3;

    explicit XPerson(xcb_connection_t* x) : m_x(x)
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data->root;
    }

    // The key that gives `keysym` without modifiers; 0 when the keyboard has none.
    uint8_t Keycode(uint32_t keysym) { return testing_support::KeycodeOf(m_x, keysym); }
    // A key event the server delivers `delayMs` after the one before.
    void Key(uint32_t keysym, bool down, uint32_t delayMs = 0)
    {
        xcb_test_fake_input(m_x, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, Keycode(keysym), delayMs, XCB_NONE, 0, 0, 0);
    }
    // A press and release of the key.
    void Press(uint32_t keysym)
    {
        Key(keysym, true);
        Key(keysym, false);
        Flush();
    }
    // The pointer to a point of the panel (the screen window's picture).
    void MoveTo(ui::POINT screen)
    {
        QWindow* window = XScreenPicture::ScreenWindow();
        xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
            m_x, xcb_translate_coordinates(m_x, static_cast<xcb_window_t>(window->winId()), m_root, 0, 0), nullptr);
        ASSERT_NE(origin, nullptr);
        xcb_test_fake_input(m_x, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root,
                            static_cast<int16_t>(origin->dst_x + screen.x),
                            static_cast<int16_t>(origin->dst_y + screen.y), 0);
        std::free(origin);
        Flush();
    }
    void Button(bool down, uint8_t button = kLeftButton)
    {
        xcb_test_fake_input(m_x, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0,
                            0, 0);
        Flush();
    }
    // A press and release of the button where the pointer is.
    void Click(uint8_t button = kLeftButton)
    {
        Button(true, button);
        Button(false, button);
    }
    void Flush() { std::free(xcb_get_input_focus_reply(m_x, xcb_get_input_focus(m_x), nullptr)); }

private:
    xcb_connection_t* m_x;
    xcb_window_t m_root = 0;
};

}  // namespace system_test
