// The host's clipboard through Qt: read and written on Qt's thread, where the display
// serves the other programs' requests for what this program put there (on X11 the
// owner of a selection hands it over itself, so Qt's events must keep running). The text
// another program owns is asked for by this file itself, on Qt's connection, in a wait
// of its own that runs Qt's events, has its own bound and hears the run's end: Qt's own
// request would hold Qt's thread until its time-out on an owner that never answers.
#include "platform/ui/HostClipboard.h"

#include "platform/ui/Display.h"
#include "platform/ui/WindowInternal.h"
#include "platform/ui/XcbAtom.h"
#include "platform/Pause.h"
#include "platform/Threads.h"

#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QGuiApplication>
#include <QMetaObject>
#include <QMimeData>
#include <QThread>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <string>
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
        while (m_seen != mark && std::chrono::steady_clock::now() < deadline && !platform::RunEndRequested()) {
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

// How long the owner of the clipboard has to answer each request (the conversion, and in
// a transfer in pieces each next piece): as long as Qt gives it.
constexpr auto kOwnerAnswerBound = std::chrono::seconds(5);
// The most bytes of text taken from another program's clipboard.
constexpr size_t kLongestClipboardText = 64u * 1024 * 1024;

// Asks the owner of the CLIPBOARD selection for its text, as a requestor window of this
// program's own on Qt's connection: the answer (SelectionNotify) and the pieces of a
// large text (PropertyNotify) reach Qt's thread as Qt's events, which this filter takes.
class SelectionReader : public QAbstractNativeEventFilter {
public:
    explicit SelectionReader(xcb_connection_t* connection) : m_connection(connection)
    {
        const xcb_setup_t* setup = xcb_get_setup(connection);
        const xcb_screen_iterator_t screen = xcb_setup_roots_iterator(setup);
        m_clipboard = InternAtom(connection, "CLIPBOARD");
        m_property = InternAtom(connection, "_QCLIENT_CLIPBOARD_TEXT");
        m_incremental = InternAtom(connection, "INCR");
        m_utf8 = InternAtom(connection, "UTF8_STRING");
        m_plainUtf8 = InternAtom(connection, "text/plain;charset=utf-8");
        if (screen.rem == 0 || m_clipboard == XCB_ATOM_NONE || m_property == XCB_ATOM_NONE ||
            m_incremental == XCB_ATOM_NONE || m_utf8 == XCB_ATOM_NONE)
            return;
        m_window = xcb_generate_id(connection);
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, m_window, screen.data->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        xcb_flush(connection);
    }

    bool Ready() const { return m_window != 0; }

    // The text the owner gives, asked for as UTF-8 and else as Latin-1. Nothing when there
    // is no owner or no text, when the owner does not answer within its bound, when the
    // display goes away and once the run's end is asked for (the wait ends at once then).
    std::optional<std::u16string> Text()
    {
        for (const xcb_atom_t target : {m_utf8, m_plainUtf8, static_cast<xcb_atom_t>(XCB_ATOM_STRING)}) {
            if (target == XCB_ATOM_NONE)
                continue;
            bool refused = false;
            xcb_atom_t type = XCB_ATOM_NONE;
            std::optional<std::string> bytes = Convert(target, refused, type);
            if (!bytes) {
                if (refused)
                    continue;  // not in this form: the next
                return std::nullopt;
            }
            // An owner may answer with another form than the one asked for (one that
            // offers a single form gives it to every request): the form it names counts.
            const bool latin1 = type == XCB_ATOM_STRING;
            if (!latin1 && type != m_utf8 && type != m_plainUtf8)
                continue;
            if (!bytes->empty() && bytes->back() == '\0')
                bytes->pop_back();
            const QString text = latin1 ? QString::fromLatin1(bytes->data(), qsizetype(bytes->size()))
                                        : QString::fromUtf8(bytes->data(), qsizetype(bytes->size()));
            return text.toStdU16String();
        }
        return std::nullopt;
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (m_window == 0 || eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        switch (event->response_type & 0x7F) {
        case XCB_SELECTION_NOTIFY: {
            const auto* notify = static_cast<const xcb_selection_notify_event_t*>(message);
            if (notify->requestor != m_window)
                return false;
            if (notify->selection == m_clipboard && notify->target == m_target) {
                m_answered = true;
                m_answerProperty = notify->property;
            }
            return true;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto* change = static_cast<const xcb_property_notify_event_t*>(message);
            if (change->window != m_window)
                return false;
            if (change->atom == m_property && change->state == XCB_PROPERTY_NEW_VALUE)
                ++m_newValues;
            return true;
        }
        default: return false;
        }
    }

private:
    // Runs Qt's events (the user's input left for the page's loop; other programs' requests
    // for this program's own clipboard served) until `done`; false when the owner's bound
    // passed, the display went away or the run's end was asked for first.
    template <typename Done>
    bool WaitFor(Done done)
    {
        const auto giveUp = std::chrono::steady_clock::now() + kOwnerAnswerBound;
        for (;;) {
            if (!detail::ProcessHostEvents(QEventLoop::ExcludeUserInputEvents))
                return false;
            if (done())
                return true;
            if (platform::RunEndRequested() || std::chrono::steady_clock::now() >= giveUp)
                return false;
            platform::PauseWithoutServing(1);
        }
    }

    // Takes the property's value and deletes it (which tells an owner that sends in pieces
    // to send the next). Nothing when it cannot be read.
    std::optional<std::string> TakeProperty(xcb_atom_t& type)
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 1, m_window, m_property, XCB_GET_PROPERTY_TYPE_ANY, 0,
                             static_cast<uint32_t>(kLongestClipboardText / 4)),
            nullptr);
        if (reply == nullptr)
            return std::nullopt;
        type = reply->type;
        const int length = xcb_get_property_value_length(reply);
        std::string value(static_cast<const char*>(xcb_get_property_value(reply)),
                          static_cast<size_t>(std::max(length, 0)));
        if (reply->bytes_after != 0)
            xcb_delete_property(m_connection, m_window, m_property);  // past the bound: the rest is not taken
        std::free(reply);
        return value;
    }

    // One conversion of the clipboard into `target`, with the form the owner named in
    // `type`; `refused` when the owner answered that it has no such form (or there is no
    // owner).
    std::optional<std::string> Convert(xcb_atom_t target, bool& refused, xcb_atom_t& type)
    {
        xcb_delete_property(m_connection, m_window, m_property);
        m_target = target;
        m_answered = false;
        m_answerProperty = XCB_ATOM_NONE;
        m_newValues = 0;
        xcb_convert_selection(m_connection, m_window, m_clipboard, target, m_property, XCB_CURRENT_TIME);
        xcb_flush(m_connection);
        if (!WaitFor([this] { return m_answered; }))
            return std::nullopt;
        if (m_answerProperty == XCB_ATOM_NONE) {
            refused = true;
            return std::nullopt;
        }
        // The value's own PropertyNotify came before the answer: pieces count from here.
        m_newValues = 0;
        std::optional<std::string> value = TakeProperty(type);
        if (!value || type != m_incremental)
            return value;
        // A large text comes in pieces, each put in the property once the last was taken;
        // an empty piece ends it. The pieces name the text's form.
        std::string text;
        xcb_atom_t pieceType = XCB_ATOM_NONE;
        for (;;) {
            if (!WaitFor([this] { return m_newValues > 0; }))
                return std::nullopt;
            --m_newValues;
            std::optional<std::string> piece = TakeProperty(pieceType);
            if (!piece)
                return std::nullopt;
            if (piece->empty())
                return text;
            type = pieceType;
            if (text.size() < kLongestClipboardText)
                text.append(*piece, 0, std::min(piece->size(), kLongestClipboardText - text.size()));
        }
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_window = 0;
    xcb_atom_t m_clipboard = XCB_ATOM_NONE;
    xcb_atom_t m_property = XCB_ATOM_NONE;
    xcb_atom_t m_incremental = XCB_ATOM_NONE;
    xcb_atom_t m_utf8 = XCB_ATOM_NONE;
    xcb_atom_t m_plainUtf8 = XCB_ATOM_NONE;
    xcb_atom_t m_target = XCB_ATOM_NONE;
    bool m_answered = false;
    xcb_atom_t m_answerProperty = XCB_ATOM_NONE;
    int m_newValues = 0;
};

// The reader of the application's connection to an X server, made on Qt's thread at its
// first use (again for an application made later); none on other platforms.
SelectionReader* Reader(QGuiApplication& application)
{
    static QGuiApplication* madeFor = nullptr;
    static SelectionReader* reader = nullptr;
    if (madeFor == &application)
        return reader;
    madeFor = &application;
    reader = nullptr;
    auto* x11 = application.nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr || xcb_connection_has_error(connection))
        return nullptr;
    // Kept for the life of the process: the application holds it as a filter of its events.
    auto* made = new SelectionReader(connection);
    if (!made->Ready())
        return nullptr;
    application.installNativeEventFilter(made);
    reader = made;
    return reader;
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
    if (content.ours)
        return content;
    QGuiApplication* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (SelectionReader* reader = application != nullptr ? Reader(*application) : nullptr) {
        content.text = reader->Text();
        return content;
    }
    // Not on an X server: Qt's own request.
    const QMimeData* data = clipboard->mimeData(QClipboard::Clipboard);
    if (data != nullptr && data->hasText())
        content.text = data->text().toStdU16String();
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
    // In short looks, so that the run's end ends the wait at once.
    const auto giveUp = std::chrono::steady_clock::now() + kQtThreadWait;
    while (future.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
        if (platform::RunEndRequested() || std::chrono::steady_clock::now() >= giveUp)
            return {};
    }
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
