// The tray icon's window on X11: made, named and docked from the owner's thread, then
// drawn and listened to on a thread of its own that waits on the connection and on a
// descriptor that ends it. The picture is scaled to the size the tray gives the window
// and laid over the window's background (the root visual has no alpha).
#include "platform/ui/HostTrayIcon.h"

#include "platform/ui/Messages.h"
#include "platform/Threads.h"

#include <QPainter>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace ui::detail {

namespace {

// The tray protocol's numbers.
constexpr uint32_t kRequestDock = 0;
// The flag in _XEMBED_INFO that asks the tray to map the window once it is docked. Nothing here
// maps the window itself.
constexpr uint32_t kXembedMapped = 1;
// The window's size before a tray gives it one, and the largest it is drawn at.
constexpr uint16_t kIconPixels = 22;
constexpr int kLargestPixels = 256;
// Used both as the window's back pixel and as the fill under the picture, so areas the server
// clears and areas drawn here match.
constexpr uint32_t kBackground = 0xFFFFFF;

// Makes the atom when the server does not know it yet, and waits for the answer. Gives
// XCB_ATOM_NONE when no reply comes.
xcb_atom_t Atom(xcb_connection_t* connection, const std::string& name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

}  // namespace

// What the owner's thread and the icon's thread share. The window and atoms are set before the
// thread starts and stay as they are; the picture changes under its lock; the connection is used
// from both, which xcb allows.
struct HostTrayIcon::Host {
    // The thread is joined before the connection and the descriptor go, since it waits on both.
    // The icon must not be destroyed from inside its button function: that runs on the icon's
    // thread, which would then have to join itself.
    ~Host()
    {
        if (thread.joinable()) {
            thread.request_stop();
            const uint64_t one = 1;
            // A stop request alone does not end a poll without a time limit; this makes the
            // descriptor readable. The count stays until it is read, so a write that comes before
            // the poll still ends it.
            [[maybe_unused]] const ssize_t written = ::write(wakeDescriptor, &one, sizeof(one));
            thread.join();
        }
        if (connection != nullptr) {
            if (window != 0)
                xcb_destroy_window(connection, window);
            xcb_flush(connection);
            xcb_disconnect(connection);
        }
        if (wakeDescriptor >= 0)
            ::close(wakeDescriptor);
    }

    // Makes the window and asks for docking. When it gives false no window has been made, and the
    // connection is left for the caller to close.
    bool Open(const std::string& tip)
    {
        int screenNumber = 0;
        connection = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(connection))
            return false;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
            xcb_screen_next(&screens);
        if (screens.rem == 0)
            return false;
        screen = screens.data;
        // Each screen has its own tray selection; for screen 0 the name is _NET_SYSTEM_TRAY_S0.
        trayAtom = Atom(connection, "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber));
        opcodeAtom = Atom(connection, "_NET_SYSTEM_TRAY_OPCODE");
        managerAtom = Atom(connection, "MANAGER");
        const xcb_atom_t xembedInfo = Atom(connection, "_XEMBED_INFO");

        window = xcb_generate_id(connection);
        // The values must stand in the order of their bits in the mask: the back pixel first, then
        // the events.
        const uint32_t values[] = {kBackground, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS |
                                                    XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, kIconPixels, kIconPixels, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                          values);
        // The protocol version, then the flags.
        const uint32_t info[] = {0, kXembedMapped};
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, xembedInfo, xembedInfo, 32, 2, info);
        Name(tip);
        graphics = xcb_generate_id(connection);
        xcb_create_gc(connection, graphics, window, 0, nullptr);
        // A tray that starts later says so on the root window.
        const uint32_t rootEvents[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, rootEvents);
        Dock();
        return true;
    }

    // Sets the name as UTF-8 and in the older property. The lengths are bytes without a
    // terminator. The changes may stay in xcb's buffer, so the caller flushes; in Open the flush
    // at the end of Dock does it.
    void Name(const std::string& tip)
    {
        const xcb_atom_t utf8 = Atom(connection, "UTF8_STRING");
        const xcb_atom_t netName = Atom(connection, "_NET_WM_NAME");
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, netName, utf8, 8,
                            static_cast<uint32_t>(tip.size()), tip.data());
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            static_cast<uint32_t>(tip.size()), tip.data());
    }

    // Asks the tray's owner, when there is one, to take the window.
    void Dock()
    {
        xcb_get_selection_owner_reply_t* owner =
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, trayAtom), nullptr);
        const xcb_window_t tray = owner != nullptr ? owner->owner : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
        std::free(owner);
        if (tray != XCB_WINDOW_NONE) {
            // Zeroed first, so the two data words that docking does not use are sent as 0. The
            // structure fills the 32 bytes that xcb_send_event reads.
            xcb_client_message_event_t request{};
            request.response_type = XCB_CLIENT_MESSAGE;
            request.format = 32;
            request.window = tray;
            request.type = opcodeAtom;
            request.data.data32[0] = XCB_CURRENT_TIME;
            request.data.data32[1] = kRequestDock;
            request.data.data32[2] = window;
            // With no event mask the message goes to the client that made the tray's window.
            xcb_send_event(connection, 0, tray, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&request));
        }
        // Flushed without a tray too: Open counts on it to send the window's creation and the
        // root's event mask.
        xcb_flush(connection);
    }

    // Runs on the icon's thread, where size is kept. The lock is held only for the copy, which
    // shares the pixels with the original, so scaling does not hold up SetPicture.
    void Draw()
    {
        QImage picture;
        {
            std::lock_guard guard(pictureLock);
            picture = this->picture;
        }
        // A tray window of 300x24 is drawn 256x24. A square picture is then scaled to 24x24 and
        // centred at x = (256 - 24) / 2 = 116, y = 0.
        const int width = std::min<int>(size.width(), kLargestPixels);
        const int height = std::min<int>(size.height(), kLargestPixels);
        if (width <= 0 || height <= 0)
            return;
        QImage shown(width, height, QImage::Format_RGB32);
        shown.fill(QColor::fromRgb(kBackground));
        if (!picture.isNull()) {
            // The painter ends with this block, before the image's bytes are read below. With a
            // null picture only the background is sent.
            QPainter painter(&shown);
            const QImage scaled = picture.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            painter.drawImage((width - scaled.width()) / 2, (height - scaled.height()) / 2, scaled);
        }
        // Each RGB32 pixel takes four bytes, so rows need no padding and the image's bytes go out
        // as they are. This relies on the root depth being stored at 32 bits a pixel.
        xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, graphics, static_cast<uint16_t>(width),
                      static_cast<uint16_t>(height), 0, 0, 0, screen->root_depth,
                      static_cast<uint32_t>(shown.sizeInBytes()), shown.constBits());
        xcb_flush(connection);
    }

    void Handle(const xcb_generic_event_t& event)
    {
        // The top bit marks an event that another client sent; without the mask such a message
        // would match no case, 161 instead of 33 for a client message.
        switch (event.response_type & 0x7F) {
        case XCB_EXPOSE:
            Draw();
            break;
        case XCB_CONFIGURE_NOTIFY: {
            const auto& configure = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
            // The root's structure events arrive here as well, and its size must not be taken for
            // the icon's. The new size is only noted; drawing waits for the expose event.
            if (configure.window == window)
                size = QSize(configure.width, configure.height);
            break;
        }
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE: {
            const auto& press = reinterpret_cast<const xcb_button_press_event_t&>(event);
            // Press and release share one layout, so one cast serves both. Other buttons are
            // ignored.
            if (press.event == window && press.detail == XCB_BUTTON_INDEX_1)
                button((event.response_type & 0x7F) == XCB_BUTTON_PRESS ? WM_LBUTTONDOWN : WM_LBUTTONUP);
            break;
        }
        case XCB_CLIENT_MESSAGE: {
            const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
            // The second data word names the selection that was taken. Managers of other
            // selections announce themselves the same way and are passed over.
            if (message.type == managerAtom && message.format == 32 && message.data.data32[1] == trayAtom)
                Dock();
            break;
        }
        default:
            break;
        }
    }

    void Run(std::stop_token stop)
    {
        const int descriptor = xcb_get_file_descriptor(connection);
        while (!stop.stop_requested() && !xcb_connection_has_error(connection)) {
            // Emptied before each wait, because events that xcb has already read no longer make
            // the descriptor readable. Dock can bring in such events while it waits for its reply.
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
                Handle(*event);
                std::free(event);
            }
            pollfd ready[2] = {{wakeDescriptor, POLLIN, 0}, {descriptor, POLLIN, 0}};
            // An interrupted wait goes round again, past the stop and connection checks; any other
            // failure ends the thread.
            if (platform::PollServing(ready, 2, -1) < 0 && errno != EINTR)
                return;
            if (ready[0].revents != 0)
                return;
        }
    }

    xcb_connection_t* connection = nullptr;
    xcb_screen_t* screen = nullptr;
    xcb_window_t window = 0;
    xcb_gcontext_t graphics = 0;
    xcb_atom_t trayAtom = XCB_ATOM_NONE;
    xcb_atom_t opcodeAtom = XCB_ATOM_NONE;
    xcb_atom_t managerAtom = XCB_ATOM_NONE;
    QSize size{kIconPixels, kIconPixels};  // the icon's thread only
    std::mutex pictureLock;
    QImage picture;
    // Set before the thread starts and called only on it, so it needs no lock.
    ButtonFunction button;
    int wakeDescriptor = -1;
    std::jthread thread;
};

// On failure the object stays usable with a window of 0: Shown() is false, and SetPicture and
// SetTip do nothing. The picture and the function are set without a lock because the thread does
// not exist yet.
HostTrayIcon::HostTrayIcon(const QImage& picture, const std::string& tip, ButtonFunction button)
    : m_host(std::make_unique<Host>())
{
    m_host->picture = picture;
    m_host->button = std::move(button);
    m_host->wakeDescriptor = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const char* display = std::getenv("DISPLAY");
    if (m_host->wakeDescriptor < 0 || display == nullptr || *display == '\0' || !m_host->Open(tip)) {
        if (m_host->connection != nullptr && m_host->window == 0) {
            xcb_disconnect(m_host->connection);
            m_host->connection = nullptr;
        }
        return;
    }
    Host& host = *m_host;
    // Started last, once the window and the first docking request are done. The reference stays
    // valid because the destructor of Host joins the thread.
    host.thread = std::jthread([&host](std::stop_token stop) { host.Run(stop); });
}

HostTrayIcon::~HostTrayIcon() = default;

bool HostTrayIcon::Shown() const
{
    // The id is written only while the constructor runs, so it is read without a lock.
    return m_host->window != 0;
}

uint32_t HostTrayIcon::WindowId() const
{
    return m_host->window;
}

void HostTrayIcon::SetPicture(const QImage& picture)
{
    if (!Shown())
        return;
    {
        std::lock_guard guard(m_host->pictureLock);
        m_host->picture = picture;
    }
    // The icon's thread draws it again when the server tells it to.
    xcb_clear_area(m_host->connection, 1, m_host->window, 0, 0, 0, 0);
    // Without the flush the request could wait in the buffer while the icon's thread sleeps. The
    // zero width and height above mean the whole window, and the 1 asks for the expose event that
    // leads to Draw.
    xcb_flush(m_host->connection);
}

// Sets the name from the caller's thread; it waits for the server's answers to the atom requests
// in Name.
void HostTrayIcon::SetTip(const std::string& tip)
{
    if (!Shown())
        return;
    m_host->Name(tip);
    xcb_flush(m_host->connection);
}

}  // namespace ui::detail
