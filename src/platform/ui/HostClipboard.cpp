// The host's clipboard through Qt: read and written on Qt's thread, where the display
// serves the other programs' requests for what this program put there (on X11 the
// owner of a selection hands it over itself, so Qt's events must keep running).
#include "platform/ui/HostClipboard.h"

#include "platform/ui/Display.h"
#include "platform/ui/WindowInternal.h"
#include "platform/Pause.h"

#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QGuiApplication>
#include <QMetaObject>
#include <QMimeData>
#include <QThread>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <thread>

namespace ui {
namespace {

// How long another thread waits for Qt's thread to read the clipboard.
constexpr auto kQtThreadWait = std::chrono::seconds(2);
// Taking the clipboard over is tried this many times, this far apart.
constexpr int kOwnAttempts = 4;
constexpr auto kOwnRetryWait = std::chrono::milliseconds(30);

QGuiApplication* HostApplication()
{
    if (GetDisplayBackEnd() != DisplayBackEnd::Window)
        return nullptr;
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance());
}

bool OnQtThread(const QGuiApplication& application)
{
    return application.thread() == QThread::currentThread();
}

// The longest Qt's thread waits for its own mark to come back from the X server (the
// server answers at once; only a broken connection takes longer).
constexpr auto kMarkWait = std::chrono::seconds(5);

// A mark this program sends itself through the X server on Qt's connection: events reach
// a client in the order the server sent them, so once Qt has handled the mark it has
// handled every event sent before it. Qt reads the connection on a thread of its own; an
// answer to a question (who owns the clipboard) can arrive while the events before it
// still wait for that thread, so an answer alone says nothing of what Qt has seen.
class ServerMark : public QAbstractNativeEventFilter {
public:
    explicit ServerMark(xcb_connection_t* connection) : m_connection(connection)
    {
        const xcb_setup_t* setup = xcb_get_setup(connection);
        const xcb_screen_iterator_t screen = xcb_setup_roots_iterator(setup);
        if (screen.rem == 0)
            return;
        static constexpr char kName[] = "_QCLIENT_CATCH_UP";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(kName)), kName), nullptr);
        if (atom == nullptr)
            return;
        m_type = atom->atom;
        std::free(atom);
        m_window = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, m_window, screen.data->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_flush(connection);
    }

    // Sends a mark and runs Qt's events (the user's input left for the page's loop) until
    // Qt has handled it. Without a window for the marks, Qt's events run once.
    void Pass()
    {
        if (m_window == 0) {
            detail::ProcessHostEvents(QEventLoop::ExcludeUserInputEvents);
            return;
        }
        const uint32_t mark = ++m_sent;
        xcb_client_message_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = m_window;
        event.type = m_type;
        event.data.data32[0] = mark;
        // With no event mask the server hands the event to the window's creator: this program.
        xcb_send_event(m_connection, 0, m_window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        xcb_flush(m_connection);
        const auto deadline = std::chrono::steady_clock::now() + kMarkWait;
        // A display that went away meanwhile sends no mark back.
        if (!detail::ProcessHostEvents(QEventLoop::ExcludeUserInputEvents))
            return;
        while (m_seen != mark && std::chrono::steady_clock::now() < deadline) {
            platform::PauseWithoutServing(1);
            if (!detail::ProcessHostEvents(QEventLoop::ExcludeUserInputEvents))
                return;
        }
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (m_window == 0 || eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE)
            return false;
        const auto* client = static_cast<const xcb_client_message_event_t*>(message);
        if (client->window != m_window || client->type != m_type)
            return false;
        m_seen = client->data.data32[0];
        return true;
    }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_window = 0;
    xcb_atom_t m_type = 0;
    uint32_t m_sent = 0;
    uint32_t m_seen = 0;
};

// The mark of the application's connection to an X server, made on Qt's thread at its
// first use (again for an application made later); none on other platforms.
ServerMark* Mark(QGuiApplication& application)
{
    static QGuiApplication* madeFor = nullptr;
    static ServerMark* mark = nullptr;
    if (madeFor == &application)
        return mark;
    madeFor = &application;
    mark = nullptr;
    auto* x11 = application.nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr || xcb_connection_has_error(connection))
        return nullptr;
    // Kept for the life of the process: the application holds it as a filter of its events.
    mark = new ServerMark(connection);
    application.installNativeEventFilter(mark);
    return mark;
}

// Lets Qt take in what the display told it meanwhile (another program took the
// clipboard, the server's time moved on): every event the server sent before the mark is
// handled when the mark is. Otherwise Qt could still describe the former owner's formats
// and ask the new owner for them.
void CatchUp(QClipboard& clipboard)
{
    clipboard.mimeData(QClipboard::Clipboard);
    QGuiApplication* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    ServerMark* mark = application != nullptr ? Mark(*application) : nullptr;
    if (mark != nullptr)
        mark->Pass();
    else
        detail::ProcessHostEvents(QEventLoop::ExcludeUserInputEvents);
}

HostClipboardContent ReadOnQtThread()
{
    HostClipboardContent content;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr)
        return content;
    CatchUp(*clipboard);
    if (DisplayGone())
        return content;  // nothing of the clipboard is read from a broken connection
    content.available = true;
    content.ours = clipboard->ownsClipboard();
    if (!content.ours) {
        const QMimeData* data = clipboard->mimeData(QClipboard::Clipboard);
        if (data != nullptr && data->hasText())
            content.text = data->text().toStdU16String();
    }
    return content;
}

void WriteOnQtThread(const std::optional<std::u16string>& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr)
        return;
    // A server refuses an owner whose time is older than the last change of owner: Qt
    // asks again once it has heard of the change.
    for (int attempt = 0; attempt < kOwnAttempts; ++attempt) {
        if (attempt > 0) {
            platform::PauseWithoutServing(static_cast<uint32_t>(kOwnRetryWait.count()));
            CatchUp(*clipboard);
            if (DisplayGone())
                return;
        }
        auto* data = new QMimeData;
        if (text)
            data->setText(QString::fromStdU16String(*text));
        clipboard->setMimeData(data, QClipboard::Clipboard);
        if (clipboard->ownsClipboard())
            return;
    }
}

}  // namespace

HostClipboardContent ReadHostClipboard()
{
    QGuiApplication* application = HostApplication();
    if (application == nullptr)
        return {};
    if (OnQtThread(*application))
        return ReadOnQtThread();
    auto answer = std::make_shared<std::promise<HostClipboardContent>>();
    std::future<HostClipboardContent> future = answer->get_future();
    QMetaObject::invokeMethod(application, [answer] { answer->set_value(ReadOnQtThread()); }, Qt::QueuedConnection);
    if (future.wait_for(kQtThreadWait) != std::future_status::ready)
        return {};
    return future.get();
}

void WriteHostClipboard(const std::optional<std::u16string>& text)
{
    QGuiApplication* application = HostApplication();
    if (application == nullptr)
        return;
    if (OnQtThread(*application))
        WriteOnQtThread(text);
    else
        QMetaObject::invokeMethod(application, [text] { WriteOnQtThread(text); }, Qt::QueuedConnection);
}

}  // namespace ui
