// What the window tests of a page that waits share: a person at the X server on a
// connection of its own (keys, taps, the screen's picture), another program run beside
// the page, and the fail-safe of the person's waits. Used on the test's own threads,
// never the page's.
#pragma once

#include "platform/ui/Display.h"
#include "platform/ui/Window.h"
#include "support/XKeyboard.h"

#include <QImage>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace system_test {

// Fail-safe only: the person goes on as soon as what it waits for is there.
constexpr auto kPersonFailSafe = std::chrono::seconds(30);

inline bool HaveXclip()
{
    return std::system("command -v xclip >/dev/null 2>&1") == 0;
}

// Waits on the person's thread (never the page's) until `done` holds; false when the
// fail-safe ran out.
inline bool WaitUntil(const std::function<bool()>& done)
{
    const auto giveUp = std::chrono::steady_clock::now() + kPersonFailSafe;
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The box a set shows in front of the page `page`: the active window when it is another
// and visible; none otherwise.
inline ui::HWND BoxInFrontOf(ui::HWND page)
{
    const ui::HWND active = ui::GetActiveWindow();
    return active && active != page && ui::IsWindowVisible(active) ? active : ui::HWND();
}

// Where the screen window stands on the X root, read on the page's thread.
struct Panel {
    xcb_window_t window = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// A person at the X server on a connection of its own, for a thread of the test's own.
class Person {
public:
    explicit Person(const Panel& panel) : m_x(xcb_connect(nullptr, nullptr)), m_panel(panel)
    {
        if (!xcb_connection_has_error(m_x))
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data->root;
    }
    ~Person() { xcb_disconnect(m_x); }
    Person(const Person&) = delete;
    Person& operator=(const Person&) = delete;

    bool Ready() const { return m_root != 0; }

    void Press(uint32_t keysym)
    {
        const uint8_t code = Keycode(keysym);
        xcb_test_fake_input(m_x, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_x, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        Flush();
    }
    // A tap at a point of the device's screen (the panel is not turned here).
    void Tap(ui::POINT screen)
    {
        xcb_test_fake_input(m_x, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root,
                            static_cast<int16_t>(m_panel.x + screen.x), static_cast<int16_t>(m_panel.y + screen.y), 0);
        xcb_test_fake_input(m_x, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_x, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        Flush();
    }
    // The screen window's picture of the area as the X server holds it (null on failure).
    QImage Grab(const ui::RECT& area)
    {
        Flush();
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            m_x,
            xcb_get_image(m_x, XCB_IMAGE_FORMAT_Z_PIXMAP, m_panel.window, static_cast<int16_t>(area.left),
                          static_cast<int16_t>(area.top), static_cast<uint16_t>(area.Width()),
                          static_cast<uint16_t>(area.Height()), ~0u),
            nullptr);
        QImage image;
        if (reply != nullptr && reply->depth >= 24 &&
            xcb_get_image_data_length(reply) >= area.Width() * area.Height() * 4)
            image = QImage(xcb_get_image_data(reply), area.Width(), area.Height(), QImage::Format_RGB32).copy();
        std::free(reply);
        return image;
    }
    // Whether the X server shows the area as the window layer composed it.
    bool ShowsAsComposed(const ui::RECT& area)
    {
        const QImage shown = Grab(area);
        int width = 0;
        int height = 0;
        const std::vector<uint32_t> composed = ui::GetScreenPixels(width, height);
        if (shown.isNull() || area.right > width || area.bottom > height)
            return false;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                if ((shown.pixel(x - area.left, y - area.top) & 0x00FFFFFFu) !=
                    composed[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)])
                    return false;
        return true;
    }

private:
    uint8_t Keycode(uint32_t keysym) { return testing_support::KeycodeOf(m_x, keysym); }
    void Flush() { std::free(xcb_get_input_focus_reply(m_x, xcb_get_input_focus(m_x), nullptr)); }

    xcb_connection_t* m_x;
    xcb_window_t m_root = 0;
    Panel m_panel;
};

// Runs a shell command on the calling thread (never the page's) and waits for it: its
// exit status, or none when it did not end within the fail-safe.
inline std::optional<int> RunOtherProgram(const std::string& command)
{
    const pid_t child = fork();
    if (child == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + kPersonFailSafe;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return std::nullopt;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace system_test
