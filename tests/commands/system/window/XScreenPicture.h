// The screen window's picture as the X server holds it, for the tests that run the
// display in a window on a virtual X server of their own (RunOnXvfb.sh): read on a
// connection of the test's own, once the window has the panel's size and its picture
// has settled.
#pragma once

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QWindow>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace system_test {

class XScreenPicture {
public:
    XScreenPicture() : m_x(xcb_connect(nullptr, nullptr)) {}
    ~XScreenPicture() { xcb_disconnect(m_x); }
    XScreenPicture(const XScreenPicture&) = delete;
    XScreenPicture& operator=(const XScreenPicture&) = delete;

    bool Ready() const { return !xcb_connection_has_error(m_x); }
    xcb_connection_t* Connection() const { return m_x; }

    static QWindow* ScreenWindow()
    {
        const QWindowList windows = QGuiApplication::topLevelWindows();
        return windows.isEmpty() ? nullptr : windows.front();
    }

    // The window's picture as the X server holds it.
    QImage Grab(QWindow* window) const
    {
        const QSize size = window->size();
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            m_x,
            xcb_get_image(m_x, XCB_IMAGE_FORMAT_Z_PIXMAP, static_cast<xcb_drawable_t>(window->winId()), 0, 0,
                          static_cast<uint16_t>(size.width()), static_cast<uint16_t>(size.height()), ~0u),
            nullptr);
        QImage image;
        if (reply != nullptr && reply->depth >= 24 &&
            xcb_get_image_data_length(reply) >= size.width() * size.height() * 4)
            image = QImage(xcb_get_image_data(reply), size.width(), size.height(), QImage::Format_RGB32).copy();
        std::free(reply);
        return image;
    }

    // The picture once the window has the panel's size and its picture has settled: the
    // same over ten looks while the window's events are served (a change shows a little
    // later than the window layer makes it).
    QImage Settled(QSize panel) const
    {
        QImage last;
        int same = 0;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);  // fail-safe only
        while (std::chrono::steady_clock::now() < giveUp) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            QWindow* window = ScreenWindow();
            if (window == nullptr || !window->isExposed() || window->size() != panel)
                continue;
            std::free(xcb_get_input_focus_reply(m_x, xcb_get_input_focus(m_x), nullptr));
            const QImage picture = Grab(window);
            same = !picture.isNull() && picture == last ? same + 1 : 0;
            if (same == 10)
                return picture;
            last = picture;
        }
        ADD_FAILURE() << "the screen window never showed a settled picture of " << panel.width() << " x "
                      << panel.height();
        return QImage();
    }

private:
    xcb_connection_t* m_x;
};

}  // namespace system_test
