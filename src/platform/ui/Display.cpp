// The compositor and the two display back-ends. Composition reads each top-level
// surface under its own lock and never waits for one that is being painted: such a
// surface is taken at the next composition. An unattended headless run tells of each
// top-level window as it opens (message boxes tell of themselves, in MessageBox.cpp).
// The panel shows the composed screen turned as the display's orientation says; the
// window back-end shows the panel and turns the points of the mouse back.
#include "platform/ui/Display.h"

#include "platform/Diagnostics.h"
#include "platform/LeftThreads.h"
#include "platform/Threads.h"
#include "platform/WholeFile.h"
#include "platform/ui/GdiInternal.h"
#include "platform/ui/Input.h"
#include "platform/ui/KeyCompose.h"
#include "platform/ui/KeyLayout.h"
#include "platform/ui/Messages.h"
#include "platform/ui/XcbAtom.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QIcon>
#include <QPixmap>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QStyleHints>
#include <QThread>
#include <QTimer>
#include <QTransform>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

namespace ui {
namespace {

class ScreenWindow;

std::atomic<bool> g_started{false};
std::atomic<DisplayBackEnd> g_backEnd{DisplayBackEnd::Headless};
// The window of the window back-end. Made and deleted on the main thread; any thread
// that changes the screen asks it for an update, so the pointer is read and posted to
// under g_windowLock, and the window is deleted only once no thread can reach it.
std::mutex g_windowLock;
std::atomic<ScreenWindow*> g_window{nullptr};
std::atomic<bool> g_updatePending{false};
QGuiApplication* g_application = nullptr;  // made by StartDisplay, ended by StopDisplay
std::atomic<bool> g_unattended{false};
// How far the panel's picture is turned from the screen, counter-clockwise: 0, 90, 180
// or 270 degrees.
std::atomic<int> g_turn{0};
// What the host's close request does (main thread only).
std::function<void(HostCloseRequest)> g_hostClose;
// Whether a close handler is set, for the thread that reads the display's events.
std::atomic<bool> g_hostCloseSet{false};

// The window manager's close request, heard as Qt's thread that reads the X server's
// events takes it from the connection (xcb_wait_for_event and xcb_poll_for_queued_event
// below), not when the main thread next runs Qt's events: a page busy with long work on
// the main thread (a statement, a copy, an import) hears it as it hears SIGTERM. The
// connection, the screen window and the two atoms are set once the window shows, by the
// main thread; 0 until then.
std::atomic<xcb_connection_t*> g_closeConnection{nullptr};
std::atomic<uint32_t> g_closeWindow{0};
std::atomic<uint32_t> g_protocolsAtom{0};
std::atomic<uint32_t> g_deleteWindowAtom{0};
// A close request the reader passed on, whose close event Qt has not delivered yet: that
// event then runs no second close.
std::atomic<bool> g_closeHeard{false};
// Whether Qt's reader has called the program's xcb_wait_for_event or
// xcb_poll_for_queued_event at least once: the close is heard there only if it does.
std::atomic<bool> g_readerReached{false};

// SIGTERM, SIGINT and SIGHUP (SIGHUP only when the process did not start with it ignored,
// as nohup starts it): all are blocked on every thread (the program blocks them first
// thing, before it makes any, BlockTerminationSignals) and one thread of this layer takes
// them synchronously (sigwaitinfo), so no handler runs at an arbitrary point of an
// arbitrary thread. While a close handler is set, the reader asks for the run's end
// (which every wait of every thread hears, platform/Threads.h) and leaves the request for
// the main thread, which runs the handler from whichever comes first: a wait that serves
// its pending work, a read of its queue or Qt's loop. Nothing of this needs Qt's loop to
// run, so a page that waits headless hears the signal as one in a window does. While none
// is set, the reader lets the signal act as it does on a thread that does not block it:
// by default it ends the process at once, whatever the start-up or the end waits on.
// The program's reader is made by BlockTerminationSignals and lasts as long as the
// process. A process that never called it (a test, a tool) gets one from CatchSignals,
// made and joined on the main thread, and there a thread that does not block the signals
// runs OnTerminationSignal, which passes the signal on to the reader.
std::thread* g_signalReader = nullptr;
// Whether the reader is the lasting one (set once, before the reader exists).
bool g_lastingReader = false;
// The reader's thread id, 0 while there is none (read by OnTerminationSignal).
std::atomic<pid_t> g_signalReaderId{0};
struct sigaction g_previousTerminate;
struct sigaction g_previousInterrupt;
struct sigaction g_previousHangUp;
// The host's requests not yet handed to the handler, a bit per HostCloseRequest.
std::atomic<unsigned> g_pendingClose{0};
// A further signal while the run ends: the end is given this long from the first signal
// before that signal ends the process, so a second Ctrl+C does not cut a database's close
// short but a run whose end hangs still can be ended.
constexpr auto kEndGrace = std::chrono::seconds(10);
// The reader's orders, under g_readerLock: whether the signals go to the close handler,
// and how many times they were sent there (a reader that waits for the end of a grace
// hears a new catch by it).
// Neither is ever destroyed: the program's reader may wait for the end of a grace while
// the process ends (a condition variable's destruction waits for its waiters).
std::mutex& g_readerLock = *new std::mutex;
std::condition_variable& g_readerWake = *new std::condition_variable;
bool g_catching = false;
unsigned g_catches = 0;

// The window back-end's display going away. Qt's X11 platform finds the broken connection
// in whichever run of Qt's events comes next, says so in a warning and ends the process
// (status 1) right there: the run's end, its databases' closes and its line would never
// come. Inside the runs this layer makes (ProcessHostEvents) the warning's handler throws
// this instead, which leaves Qt's frames (nothing of them runs on after the warning but
// that end) back to the run, which takes the display as gone.
struct DisplayConnectionBroke {};
std::atomic<bool> g_displayGone{false};
// A display that did not answer as the run's end began (its X server stopped, say): the
// end does not wait on it. Qt's events are not run again (a paint waits for the server
// there), and the window and Qt's application are left as they are at StopDisplay (their
// teardown waits for the server too).
std::atomic<bool> g_displayMute{false};
// Whether the display was asked, once the run's end was asked for, and whether it is being
// asked now (what the wait for its answer serves runs no Qt events meanwhile).
std::atomic<bool> g_displayAsked{false};
std::atomic<bool> g_displayAsking{false};
// How long the display has to answer then.
constexpr auto kDisplayAnswerBound = std::chrono::milliseconds(500);

// Whether the X server of the screen window answers a request within `bound`: one round
// trip looked for without blocking (a server that stopped takes the request and never
// answers; Qt's reader leaves the late answer to xcb). True without such a window, and
// for a broken connection (found as the display gone elsewhere).
bool DisplayAnswersWithin(std::chrono::milliseconds bound)
{
    xcb_connection_t* const connection = g_closeConnection.load();
    if (connection == nullptr || xcb_connection_has_error(connection) != 0)
        return true;
    // Part of the run's end: its short sleeps are not ended by it.
    const platform::RunEndNoUnwinding noUnwinding;
    const xcb_get_input_focus_cookie_t cookie = xcb_get_input_focus(connection);
    if (xcb_flush(connection) <= 0)
        return true;
    const auto giveUp = std::chrono::steady_clock::now() + bound;
    for (;;) {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (xcb_poll_for_reply(connection, cookie.sequence, &reply, &error) != 0) {
            std::free(reply);
            std::free(error);
            return true;
        }
        if (xcb_connection_has_error(connection) != 0)
            return true;
        if (std::chrono::steady_clock::now() >= giveUp)
            return false;
        platform::Sleep(5);
    }
}

// On the reader of the signals, as it passes the first on: a display that does not answer
// within the bound (its X server stopped) has its connection shut down, so that whatever
// waits on it (a paint inside Qt's events on the main thread, say) fails at once and the
// end goes on without it (the window and Qt's application left as they are).
void CutOffADisplayThatDoesNotAnswer()
{
    xcb_connection_t* const connection = g_closeConnection.load();
    if (connection == nullptr || DisplayAnswersWithin(kDisplayAnswerBound))
        return;
    g_displayMute.store(true);
    ::shutdown(xcb_get_file_descriptor(connection), SHUT_RDWR);
}
// How deep the calling thread is in ProcessHostEvents.
thread_local int t_hostEventRuns = 0;
bool g_messageHandlerInstalled = false;

bool IsBrokenConnectionWarning(QtMsgType type, const QString& message)
{
    // "The X11 connection broke (error N). Did the X11 server die?"
    return type == QtWarningMsg && message.startsWith(QLatin1String("The X11 connection broke"));
}

// Every message of Qt is written as Qt's own handler would write it (its pattern, on
// standard error), but through the program's writer of standard error: Qt's handler
// writes itself and would hold the thread on a standard error nobody reads.
void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    platform::WriteDiagnostic(qFormatLogMessage(type, context, message).toStdString());
    // Qt ends the process after a fatal message: what was queued goes out first.
    if (type == QtFatalMsg)
        platform::FlushDiagnosticsAtEnd();
    if (t_hostEventRuns > 0 && IsBrokenConnectionWarning(type, message))
        throw DisplayConnectionBroke{};
}

void InstallMessageHandler()
{
    if (g_messageHandlerInstalled)
        return;
    qInstallMessageHandler(OnQtMessage);
    g_messageHandlerInstalled = true;
}

// Whether SIGHUP ends the run: not when the process was started with it ignored (nohup),
// whose starter asked that a hang-up leave it running. Looked at once, before this layer
// changes anything of it.
bool HangUpEndsTheRun()
{
    static const bool ends = [] {
        struct sigaction current {};
        return ::sigaction(SIGHUP, nullptr, &current) != 0 || current.sa_handler != SIG_IGN;
    }();
    return ends;
}

sigset_t TerminationSignals()
{
    sigset_t caught;
    sigemptyset(&caught);
    sigaddset(&caught, SIGTERM);
    sigaddset(&caught, SIGINT);
    if (HangUpEndsTheRun())
        sigaddset(&caught, SIGHUP);
    return caught;
}

HostCloseRequest RequestOf(int number)
{
    switch (number) {
    case SIGINT: return HostCloseRequest::InterruptSignal;
    case SIGHUP: return HostCloseRequest::HangUpSignal;
    default: return HostCloseRequest::TerminateSignal;
    }
}

void OnTerminationSignal(int number)
{
    const int saved = errno;
    const pid_t reader = g_signalReaderId.load();
    if (reader != 0)
        ::syscall(SYS_tgkill, ::getpid(), reader, number);
    errno = saved;
}

void RunHostClose(HostCloseRequest request)
{
    if (g_hostClose) {
        platform::RequestRunEnd();
        // The handler carries the end out: its waits keep working, whatever command's
        // wait it runs inside.
        const platform::RunEndDutyScope duty;
        const std::function<void(HostCloseRequest)> handler = g_hostClose;
        handler(request);
    }
}

constexpr unsigned RequestBit(HostCloseRequest request)
{
    return 1u << static_cast<unsigned>(request);
}

// The display has gone: the run's end is asked for and the back-end is headless from now
// on (any thread: the main one as Qt's events find the connection broken, Qt's reader as
// its wait for the next event does). The screen window stays until StopDisplay, untouched.
void LoseDisplay()
{
    if (g_displayGone.exchange(true))
        return;
    g_backEnd = DisplayBackEnd::Headless;
    g_pendingClose.fetch_or(RequestBit(HostCloseRequest::DisplayGone));
    platform::RequestRunEnd();
}

// Leaves a request for the main thread and wakes it wherever it waits.
void PassToMainThread(HostCloseRequest request)
{
    g_pendingClose.fetch_or(RequestBit(request));
    platform::RequestRunEnd();
    if (QCoreApplication* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, [] { detail::ServeHostCloseRequests(); }, Qt::QueuedConnection);
}

// Qt's reader thread, whose wait for the next event ended without one: a connection to the
// window's server that broke (the server ended, its socket closed) is the display's loss,
// heard here at once whatever the main thread is busy with (a long statement there would
// otherwise find it only once it next runs Qt's events).
void HearWaitEnded(xcb_connection_t* connection)
{
    if (connection != nullptr && connection == g_closeConnection.load() && xcb_connection_has_error(connection) != 0)
        LoseDisplay();
}

// Qt's reader thread: the close request for the screen window is passed on at once.
void HearEvent(xcb_connection_t* connection, const xcb_generic_event_t* event)
{
    if (event == nullptr || (event->response_type & 0x7f) != XCB_CLIENT_MESSAGE ||
        connection != g_closeConnection.load() || !g_hostCloseSet.load())
        return;
    const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
    if (message->format != 32 || message->window != g_closeWindow.load() || message->type == 0 ||
        message->type != g_protocolsAtom.load() || message->data.data32[0] != g_deleteWindowAtom.load())
        return;
    g_closeHeard.store(true);
    PassToMainThread(HostCloseRequest::CloseButton);
}

// Starts hearing the close request of the window as Qt's reader takes it (main thread,
// once the window has its X window).
void HearCloseOf(QWindow& window)
{
    const auto* x11 = g_application != nullptr ? g_application->nativeInterface<QNativeInterface::QX11Application>()
                                               : nullptr;
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr)
        return;
    g_protocolsAtom.store(InternAtom(connection, "WM_PROTOCOLS"));
    g_deleteWindowAtom.store(InternAtom(connection, "WM_DELETE_WINDOW"));
    g_closeWindow.store(static_cast<uint32_t>(window.winId()));
    g_closeConnection.store(connection);
}

void StopHearingClose()
{
    g_closeConnection.store(nullptr);
    g_closeWindow.store(0);
}

// When the reader took the first signal of this catch (under g_readerLock).
std::optional<std::chrono::steady_clock::time_point> g_firstSignal;

// Whether the first signal was taken less than kEndGrace ago (g_readerLock held).
bool InEndGrace()
{
    return g_firstSignal && std::chrono::steady_clock::now() < *g_firstSignal + kEndGrace;
}

// Lets a signal the reader took act on the reader as on a thread that does not block it:
// by its action, which by default ends the process right here. Blocked again after, for
// an action that does not end it (ignored, or a handler set by others).
void LetThroughHere(int number)
{
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, number);
    ::pthread_kill(::pthread_self(), number);
    ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    ::pthread_sigmask(SIG_BLOCK, &one, nullptr);
}

// A further signal the end did not outlast (g_readerLock held): it does what it does by
// default, whatever action it had.
void EndByDefault(int number)
{
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(number, &standard, nullptr);
    LetThroughHere(number);
}

// The first signal of a catch (g_readerLock held, so that once the catch has stopped no
// request is left behind): the main thread runs the close handler.
void TakeFirstSignal(int number)
{
    g_firstSignal = std::chrono::steady_clock::now();
    PassToMainThread(RequestOf(number));
}

// The body of the program's reader (BlockTerminationSignals), until the process ends. A
// signal while a handler is set and none was taken yet goes to the handler; a further one
// within the grace of the first waits for the grace's end, also once the handler is
// removed (the process still ends), and then ends the process, unless a new handler was
// set meanwhile; any other acts as on a thread that does not block it.
void ReadSignalsForTheProcess()
{
    const sigset_t caught = TerminationSignals();
    for (;;) {
        const int number = ::sigwaitinfo(&caught, nullptr);
        if (number < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        std::unique_lock lock(g_readerLock);
        bool first = false;
        for (;;) {
            if (g_catching && !g_firstSignal) {
                TakeFirstSignal(number);
                first = true;
                break;
            }
            if (!InEndGrace()) {
                if (g_catching)
                    EndByDefault(number);
                else
                    LetThroughHere(number);
                break;
            }
            const unsigned catches = g_catches;
            const auto newCatch = [catches] { return g_catches != catches; };
            if (!g_readerWake.wait_until(lock, *g_firstSignal + kEndGrace, newCatch)) {
                EndByDefault(number);
                break;
            }
            // A new catch: the signal is its own.
        }
        if (first) {
            lock.unlock();
            CutOffADisplayThatDoesNotAnswer();
        }
    }
}

// The value of the SIGTERM by which StopReader ends the reader of CatchSignals.
constexpr int kReaderStopMark = 0x51434c53;

// The body of the reader of CatchSignals, where the program's is missing. StopReader
// ends it by stopping the catch and sending it a SIGTERM of its own, queued with
// kReaderStopMark.
void ReadSignalsWhileCatching()
{
    g_signalReaderId = static_cast<pid_t>(::syscall(SYS_gettid));
    const sigset_t caught = TerminationSignals();
    for (;;) {
        siginfo_t info {};
        const int number = ::sigwaitinfo(&caught, &info);
        if (number < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        std::unique_lock lock(g_readerLock);
        if (!g_catching) {
            // One from outside, not the stop: a further signal within the grace is dropped
            // as it is while the handler is set, any other does what the signal does once
            // the handler is gone (the caller lets it through after the reader has ended).
            const bool stop =
                info.si_code == SI_QUEUE && info.si_pid == ::getpid() && info.si_value.sival_int == kReaderStopMark;
            if (!stop && !InEndGrace())
                ::kill(::getpid(), number);
            return;
        }
        if (!g_firstSignal) {
            TakeFirstSignal(number);
            continue;
        }
        if (g_readerWake.wait_until(lock, *g_firstSignal + kEndGrace, [] { return !g_catching; }))
            return;
        // The end did not come.
        EndByDefault(number);
        return;
    }
}

// Stops handing the signals to the close handler (false when they were not).
bool StopCatch()
{
    {
        std::lock_guard lock(g_readerLock);
        if (!g_catching)
            return false;
        g_catching = false;
    }
    g_readerWake.notify_all();
    return true;
}

// Ends the reader of CatchSignals: the signals taken from now on wait until the calling
// thread lets them through, with the action they had before CatchSignals (previous
// actions restored first).
void StopReader()
{
    StopCatch();
    // Wakes its wait, marked as ours; if it has ended already (it heard the stop in its
    // grace, or a signal's default action is on its way) the thread is still there to be
    // sent to until it is joined.
    sigval mark {};
    mark.sival_int = kReaderStopMark;
    // Without room to queue one (the user's limit of pending signals), a plain one: the
    // reader still wakes and sees the stop, only without the mark.
    if (::pthread_sigqueue(g_signalReader->native_handle(), SIGTERM, mark) == EAGAIN)
        ::pthread_kill(g_signalReader->native_handle(), SIGTERM);
    g_signalReader->join();
    delete g_signalReader;
    g_signalReader = nullptr;
    g_signalReaderId = 0;
}

void LetSignalsThrough()
{
    const sigset_t caught = TerminationSignals();
    ::pthread_sigmask(SIG_UNBLOCK, &caught, nullptr);
}

void StopCatchingSignals()
{
    if (g_lastingReader) {
        // The reader takes the signals from now on as it does without a handler (a
        // further one within the grace of the first still waits for the grace's end).
        if (StopCatch())
            g_pendingClose = 0;
        return;
    }
    if (g_signalReader == nullptr)
        return;
    ::sigaction(SIGTERM, &g_previousTerminate, nullptr);
    ::sigaction(SIGINT, &g_previousInterrupt, nullptr);
    if (HangUpEndsTheRun())
        ::sigaction(SIGHUP, &g_previousHangUp, nullptr);
    StopReader();
    // A further signal that came since, within the grace of the first, is dropped as the
    // reader drops it; any other now does what it did before.
    bool inGrace = false;
    {
        std::lock_guard lock(g_readerLock);
        inGrace = InEndGrace();
    }
    if (inGrace) {
        const sigset_t caught = TerminationSignals();
        const timespec now {};
        while (::sigtimedwait(&caught, nullptr, &now) > 0) {
        }
    }
    LetSignalsThrough();
    g_pendingClose = 0;
}

// Starts a catch: the signals go to the close handler, and the first one asks for the end.
void StartCatch()
{
    std::lock_guard lock(g_readerLock);
    if (!g_catching) {
        g_catching = true;
        ++g_catches;
        g_firstSignal.reset();
    }
    g_readerWake.notify_all();
}

// False (with the signals let through, acting as they did before) when the reader cannot
// be made or the handler set.
bool CatchSignals()
{
    if (g_lastingReader) {
        StartCatch();
        return true;
    }
    if (g_signalReader != nullptr)
        return true;
    // Blocked before the reader is made: it starts with them blocked, and a signal that
    // comes before its wait waits for it.
    const sigset_t caught = TerminationSignals();
    if (::pthread_sigmask(SIG_BLOCK, &caught, nullptr) != 0)
        return false;
    StartCatch();
    try {
        g_signalReader = new std::thread(ReadSignalsWhileCatching);
    } catch (const std::system_error&) {
        StopCatch();
        LetSignalsThrough();
        return false;
    }
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGTERM, &action, &g_previousTerminate) != 0) {
        StopReader();
        LetSignalsThrough();
        return false;
    }
    if (::sigaction(SIGINT, &action, &g_previousInterrupt) != 0) {
        ::sigaction(SIGTERM, &g_previousTerminate, nullptr);
        StopReader();
        LetSignalsThrough();
        return false;
    }
    if (HangUpEndsTheRun() && ::sigaction(SIGHUP, &action, &g_previousHangUp) != 0) {
        ::sigaction(SIGTERM, &g_previousTerminate, nullptr);
        ::sigaction(SIGINT, &g_previousInterrupt, nullptr);
        StopReader();
        LetSignalsThrough();
        return false;
    }
    return true;
}

}  // namespace

void BlockTerminationSignals()
{
    if (g_lastingReader || g_signalReader != nullptr)
        return;
    const sigset_t caught = TerminationSignals();
    if (::pthread_sigmask(SIG_BLOCK, &caught, nullptr) != 0)
        return;
    g_lastingReader = true;
    try {
        std::thread(ReadSignalsForTheProcess).detach();
    } catch (const std::system_error&) {
        // Without a reader the signals act where they land, as on any thread that does
        // not block them; a close handler makes a reader of its own.
        g_lastingReader = false;
        LetSignalsThrough();
    }
}

namespace {

// The host window's icon, each size a top-level window last gave it, for a window made later.
std::mutex g_iconLock;
std::vector<QImage> g_hostIcon;

// The panel's size for a screen of the profile's size.
QSize PanelSize(const ScreenProfile& profile, int turn)
{
    return turn == 90 || turn == 270 ? QSize(profile.height, profile.width) : QSize(profile.width, profile.height);
}

// Unattended runs: the top-level windows already told of, or that tell of themselves,
// for as long as they exist (window lock held).
std::vector<HWND>& ToldWindows()
{
    static std::vector<HWND> windows;
    return windows;
}

// Writes the title of each top-level window that has become visible since the last
// look, bottom to top, one line each.
void TellOpenedWindows()
{
    std::string told;
    {
        detail::Guard guard(detail::WindowLock());
        std::vector<HWND>& known = ToldWindows();
        std::erase_if(known, [](HWND hwnd) { return detail::Find(hwnd) == nullptr; });
        const auto& tops = detail::Desktop().children;
        for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
            const detail::WindowRecord* r = detail::Find(*it);
            if (!r || !(r->style & WS_VISIBLE) || std::find(known.begin(), known.end(), *it) != known.end())
                continue;
            known.push_back(*it);
            told += "window \"" + r->text.ToUtf8() + "\"\n";
        }
    }
    if (!told.empty())
        platform::WriteDiagnostic(told);
}

// The screen picture of `area` (screen coordinates; the whole screen when null). A
// smaller area copies only the part of each surface that falls into it; an area
// outside the screen gives a null image. Surfaces are opaque: the topmost one whose
// picture covers the whole area hides every one under it, and when it is the top one
// and its picture is the area, the picture itself is the screen (shared, not copied).
QImage Compose(QRect area = QRect())
{
    struct Layer {
        std::shared_ptr<detail::Surface> surface;
        RECT rect;
    };
    std::vector<Layer> layers;
    ScreenProfile profile;
    {
        detail::Guard guard(detail::WindowLock());
        profile = GetScreenProfile();
        const auto& tops = detail::Desktop().children;
        for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
            detail::WindowRecord* r = detail::Find(*it);
            if (r && (r->style & WS_VISIBLE) && r->surface)
                layers.push_back(Layer{r->surface, r->rect});
        }
    }
    const QRect whole(0, 0, profile.width, profile.height);
    area = area.isNull() ? whole : area.intersected(whole);
    if (area.isEmpty())
        return QImage();
    // The part of a surface's picture (or of its white while blank) that is drawn, on the screen.
    auto drawn = [](const Layer& layer) {
        const detail::Surface& surface = *layer.surface;
        const QSize size = surface.blank ? surface.size : surface.image.size();
        const QRect window(layer.rect.left, layer.rect.top, layer.rect.Width(), layer.rect.Height());
        return window.intersected(QRect(window.topLeft(), size));
    };
    size_t bottom = 0;
    for (size_t index = layers.size(); index-- > 0;) {
        const Layer& layer = layers[index];
        std::unique_lock<std::recursive_mutex> lock(layer.surface->mutex, std::try_to_lock);
        if (!lock.owns_lock() || !drawn(layer).contains(area))
            continue;
        if (index + 1 == layers.size() && !layer.surface->blank &&
            QRect(QPoint(layer.rect.left, layer.rect.top), layer.surface->image.size()) == area)
            return layer.surface->image;
        bottom = index;
        break;
    }
    QImage screen(area.size(), QImage::Format_RGB32);
    screen.fill(detail::ToColor(GetSysColor(COLOR_BACKGROUND)));
    QPainter painter(&screen);
    for (size_t index = bottom; index < layers.size(); ++index) {
        const Layer& layer = layers[index];
        const QPoint origin(layer.rect.left, layer.rect.top);
        // The part of the surface inside the area, in the surface's own coordinates.
        const QRect source =
            QRect(0, 0, layer.rect.Width(), layer.rect.Height()).intersected(area.translated(-origin));
        if (source.isEmpty())
            continue;
        std::unique_lock<std::recursive_mutex> lock(layer.surface->mutex, std::try_to_lock);
        if (!lock.owns_lock()) {
            detail::ScreenChanged();
            continue;
        }
        if (layer.surface->blank) {
            // Not drawn on yet: the white its picture will be made with.
            const QRect white = source.intersected(QRect(QPoint(0, 0), layer.surface->size));
            if (!white.isEmpty())
                painter.fillRect(QRect(origin + white.topLeft() - area.topLeft(), white.size()), Qt::white);
            continue;
        }
        painter.drawImage(origin + source.topLeft() - area.topLeft(), layer.surface->image, source);
    }
    return screen;
}

// What the panel shows: the composed screen, turned.
QImage PanelPicture()
{
    const int turn = g_turn.load();
    const QImage screen = Compose();
    if (turn == 0 || screen.isNull())
        return screen;
    // A negative angle turns an image counter-clockwise (y grows downwards).
    return screen.transformed(QTransform().rotate(-turn));
}

// The device's key for a host key and what it types (KeyLayout.h): the host's layout
// decides the character (a German key right of 0 types "ß" and is the device's minus
// key). A key the device has none of is 0.
struct DeviceKey {
    UINT vk = 0;
    std::optional<std::u16string> text;  // none: the device's layout gives the character
};

DeviceKey DeviceKeyOf(const QKeyEvent& event, const QString& text)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    HostKey host;
    host.key = event.key();
    host.keypad = (modifiers & Qt::KeypadModifier) != 0;
    host.scanCode = event.nativeScanCode();
    // The X server's Mod5 is the layout's third level (AltGr).
    constexpr quint32 kLevelThreeMask = 0x80;
    host.levelThree = (event.nativeModifiers() & kLevelThreeMask) != 0;
    DeviceKey key;
    key.vk = VirtualKeyOfHostKey(host);
    key.text = HostTextOfKey(key.vk,
                             std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                 static_cast<size_t>(text.size())),
                             (modifiers & Qt::ShiftModifier) != 0,
                             (GetAsyncKeyState(static_cast<int>(VK_CAPITAL)) & 0x01) != 0,
                             (modifiers & (Qt::ControlModifier | Qt::AltModifier)) != 0);
    return key;
}

// The window back-end: shows the composed screen; the mouse acts as the stylus.
class ScreenWindow final : public QRasterWindow {
public:
    ScreenWindow()
    {
        m_hold.setSingleShot(true);
        QObject::connect(&m_hold, &QTimer::timeout, this, [this] {
            InjectTapAndHold(PanelToScreen(POINT{m_holdPoint.x(), m_holdPoint.y()}));
        });
        m_releaseWait.setSingleShot(true);
        QObject::connect(&m_releaseWait, &QTimer::timeout, this, [this] { LetGoPendingRelease(); });
    }

    // Shows the icon a top-level window set last (none when it set none).
    void ShowHostIcon()
    {
        std::vector<QImage> pictures;
        {
            std::lock_guard<std::mutex> lock(g_iconLock);
            pictures = g_hostIcon;
        }
        QIcon icon;
        for (const QImage& picture : pictures)
            if (!picture.isNull())
                icon.addPixmap(QPixmap::fromImage(picture));
        setIcon(icon);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        g_updatePending = false;
        QPainter painter(this);
        painter.drawImage(QPoint(0, 0), PanelPicture());
    }
    // Each button as it is: the left one is the stylus, the right one the device's right
    // button; the others are passed on for what they are. A left press held still for
    // the host's press-and-hold time is a tap-and-hold.
    void mousePressEvent(QMouseEvent* event) override
    {
        const UINT message = ButtonMessage(event->button(), true);
        if (message == 0)
            return;
        // differs: tap-and-hold-host-time
        if (event->button() == Qt::LeftButton) {
            m_holdPoint = event->position().toPoint();
            m_hold.start(QGuiApplication::styleHints()->mousePressAndHoldInterval());
        }
        Mouse(message, event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const UINT message = ButtonMessage(event->button(), false);
        if (message == 0)
            return;
        if (event->button() == Qt::LeftButton)
            m_hold.stop();
        Mouse(message, event);
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (m_hold.isActive() && (event->position().toPoint() - m_holdPoint).manhattanLength() >
                                     QGuiApplication::styleHints()->startDragDistance())
            m_hold.stop();  // moved: a drag, not a hold
        Mouse(WM_MOUSEMOVE, event);
    }
    void wheelEvent(QWheelEvent* event) override
    {
        LetGoPendingRelease();
        const QPoint at = event->position().toPoint();
        InjectWheel(PanelToScreen(POINT{at.x(), at.y()}), event->angleDelta().y());
    }
    // The window manager's close button: the window stays while the program ends as
    // its handler says.
    void closeEvent(QCloseEvent* event) override
    {
        event->ignore();
        // Passed on already as Qt's reader took it (HearEvent).
        if (!g_closeHeard.exchange(false))
            RunHostClose(HostCloseRequest::CloseButton);
    }
    void keyPressEvent(QKeyEvent* event) override { Key(event, false); }
    void keyReleaseEvent(QKeyEvent* event) override { Key(event, true); }

private:
    static UINT ButtonMessage(Qt::MouseButton button, bool down)
    {
        switch (button) {
        case Qt::LeftButton: return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        case Qt::RightButton: return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        case Qt::MiddleButton: return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
        default: return 0;  // the device has no other buttons
        }
    }
    // The buttons held once the event is through, as the messages' key state.
    void Mouse(UINT message, QMouseEvent* event)
    {
        LetGoPendingRelease();  // the key went up before the button moved
        const Qt::MouseButtons buttons = event->buttons();
        WPARAM keys = 0;
        if (buttons & Qt::LeftButton)
            keys |= MK_LBUTTON;
        if (buttons & Qt::RightButton)
            keys |= MK_RBUTTON;
        if (buttons & Qt::MiddleButton)
            keys |= MK_MBUTTON;
        if (event->modifiers() & Qt::ShiftModifier)
            keys |= MK_SHIFT;
        if (event->modifiers() & Qt::ControlModifier)
            keys |= MK_CONTROL;
        const QPoint at = event->position().toPoint();
        InjectMouse(message, PanelToScreen(POINT{at.x(), at.y()}), keys);
    }
    void Key(QKeyEvent* event, bool up)
    {
        // A held key repeats as presses alone, as the device's keyboard repeats: the host's
        // releases between its repeats are no releases of the key.
        if (up && event->isAutoRepeat())
            return;
        const quint32 scanCode = event->nativeScanCode();
        // The X server sends each repeat as a release and a press of the same moment; Qt
        // marks the release only when it has the press already. A release therefore waits
        // for the press of a repeat before it counts (so a held Menu key asks for its menu
        // once, when it is let go): that press takes it back.
        if (!up && m_release && scanCode != 0 && m_release->scanCode == scanCode &&
            m_release->time == event->timestamp()) {
            m_release.reset();
            m_releaseWait.stop();
        } else {
            LetGoPendingRelease();
        }
        // A key goes up as the key it went down as, whatever the modifiers did meanwhile.
        DeviceKey key;
        const QString text = up ? event->text() : TypedText(*event);
        const auto pressed = scanCode ? m_pressedKeys.find(scanCode) : m_pressedKeys.end();
        if (up && pressed != m_pressedKeys.end()) {
            key.vk = pressed->second;
            m_pressedKeys.erase(pressed);
        } else {
            key = DeviceKeyOf(*event, text);
            if (!up && scanCode)
                m_pressedKeys[scanCode] = key.vk;
        }
        if (key.vk) {
            // differs: key-release-waits-for-repeat
            if (up && scanCode != 0) {
                m_release = PendingRelease{scanCode, event->timestamp(), key.vk};
                m_releaseWait.start(kRepeatPressWaitMs);
                return;
            }
            InjectHostKey(static_cast<BYTE>(key.vk), up,
                          key.text && !up ? std::optional<std::u16string_view>(*key.text) : std::nullopt);
            return;
        }
        // Characters without a key of their own arrive as they are, each as its packet
        // key (a key of the device would give what the device's layout says).
        if (!up && !text.isEmpty()) {
            std::vector<UINT> characters;
            for (const char16_t unit : std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                           static_cast<size_t>(text.size())))
                characters.push_back(unit);
            PostKeybdMessage(HWND_KEYBOARD_FOCUS, 0, 0, static_cast<UINT>(characters.size()), nullptr,
                             characters.data());
        }
    }

    // What a press types: the layout's character, or nothing while it is a key of a dead
    // key's or a compose sequence, and the characters the sequence makes at its last key
    // (the host's compose table, read at the first key). A key with Control or Alt is a
    // shortcut, no part of a sequence: it drops one under way.
    QString TypedText(const QKeyEvent& event)
    {
        if (!m_composer)
            m_composer = std::make_unique<KeyComposer>(KeyComposer::LocaleOfEnvironment());
        if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
            m_composer->Reset();
            return event.text();
        }
        const ComposedPress press = m_composer->Press(event.nativeVirtualKey());
        switch (press.kind) {
        case ComposedPress::Kind::Nothing: return QString();
        case ComposedPress::Kind::Composed:
            return QString::fromUtf16(press.text.data(), static_cast<qsizetype>(press.text.size()));
        case ComposedPress::Kind::Itself: break;
        }
        return event.text();
    }

    // The release waiting for the press of a repeat: it counts at the next event of the
    // keyboard or the mouse that is not that press, or when the wait runs out.
    void LetGoPendingRelease()
    {
        if (!m_release)
            return;
        const UINT vk = m_release->vk;
        m_release.reset();
        m_releaseWait.stop();
        InjectHostKey(static_cast<BYTE>(vk), true, std::nullopt);
    }

    // How long a release waits for the press of a repeat, which the server sends with it.
    // differs: key-release-waits-for-repeat
    static constexpr int kRepeatPressWaitMs = 50;
    struct PendingRelease {
        quint32 scanCode;
        quint64 time;  // the host's time of the release
        UINT vk;
    };

    QTimer m_hold;       // runs while the left button is held still
    QPoint m_holdPoint;  // where it went down, on the panel
    std::unordered_map<quint32, UINT> m_pressedKeys;  // host scan code: the key it went down as
    std::optional<PendingRelease> m_release;
    QTimer m_releaseWait;
    std::unique_ptr<KeyComposer> m_composer;  // the host's compose table and the sequence under way
};

}  // namespace

namespace detail {

void ScreenChanged()
{
    if (g_unattended)
        TellOpenedWindows();
    std::lock_guard<std::mutex> lock(g_windowLock);
    ScreenWindow* window = g_window.load();
    if (!window || g_displayGone.load() || g_updatePending.exchange(true))
        return;
    QMetaObject::invokeMethod(
        window, [] { if (ScreenWindow* w = g_window.load()) w->update(); }, Qt::QueuedConnection);
}

// Runs `change` on the screen window on the main thread (the window's, where pixmaps
// live) when the window is there then; nothing without it.
void ChangeScreenWindow(void (*change)(ScreenWindow&))
{
    std::lock_guard<std::mutex> lock(g_windowLock);
    ScreenWindow* window = g_window.load();
    if (!window || g_displayGone.load())
        return;
    QMetaObject::invokeMethod(
        window,
        [change] {
            if (ScreenWindow* w = g_window.load())
                change(*w);
        },
        Qt::QueuedConnection);
}

void ScreenResized()
{
    ChangeScreenWindow([](ScreenWindow& window) {
        window.resize(PanelSize(GetScreenProfile(), g_turn.load()));
        window.update();
    });
}

void SetHostWindowIcon(const std::vector<QImage>& pictures)
{
    {
        std::lock_guard<std::mutex> lock(g_iconLock);
        g_hostIcon = pictures;
    }
    ChangeScreenWindow([](ScreenWindow& window) { window.ShowHostIcon(); });
}

void SetPanelTurn(int degrees)
{
    const int previous = g_turn.exchange(degrees);
    if (previous == degrees)
        return;
    ScreenResized();
    ScreenChanged();
}

void ToldElsewhere(HWND hwnd)
{
    Guard guard(WindowLock());
    ToldWindows().push_back(hwnd);
}

}  // namespace detail

bool StartDisplay(const DisplayOptions& options)
{
    if (g_started)
        return true;
    // Qt's messages go out through the program's writer of standard error from the first
    // one on (making the application may warn, of a missing XDG_RUNTIME_DIR say).
    InstallMessageHandler();
    SetScreenProfile(options.profile);
    DisplayBackEnd backEnd = options.backEnd;
    const bool hasDisplay = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    if (backEnd == DisplayBackEnd::Automatic)
        backEnd = hasDisplay ? DisplayBackEnd::Window : DisplayBackEnd::Headless;
    if (!QGuiApplication::instance()) {
        // Without a display and without a platform named by the user, Qt would end the
        // process when the application object is made: the window cannot be opened.
        if (backEnd == DisplayBackEnd::Window && !hasDisplay && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            return false;
        static int argc = 1;
        static char name[] = "qclient";
        static char* argv[] = {name, nullptr};
        bool choosePlatform = false;
        // The platforms the environment names, given back once the application is made.
        QByteArray named;
        if (backEnd == DisplayBackEnd::Headless) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        } else if ((choosePlatform = qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))) {
            // A display that is named but cannot be reached (a server gone, a wrong name)
            // would also end the process: Qt tries the platforms of a list in turn, and
            // the last one, offscreen, always opens.
            QByteArray platforms;
            if (std::getenv("WAYLAND_DISPLAY"))
                platforms += "wayland;";
            if (std::getenv("DISPLAY"))
                platforms += "xcb;";
            qputenv("QT_QPA_PLATFORM", platforms + "offscreen");
        } else {
            // A platform the environment names ends the process as well when it cannot
            // open (xcb without a display it can reach): offscreen follows it in the list,
            // and the run then fails with its reason or, asked for nothing in particular,
            // goes on headless.
            named = qgetenv("QT_QPA_PLATFORM");
            qputenv("QT_QPA_PLATFORM", named + (named.endsWith(';') ? "offscreen" : ";offscreen"));
        }
        detail::UseOwnFontList();
        g_application = new QGuiApplication(argc, argv);
        // Programs this one starts choose their own platform, or the one named for them.
        if (choosePlatform)
            qunsetenv("QT_QPA_PLATFORM");
        else if (!named.isEmpty())
            qputenv("QT_QPA_PLATFORM", named);
    }
    const bool screenless = QGuiApplication::platformName() == QLatin1String("offscreen") ||
                            QGuiApplication::platformName() == QLatin1String("minimal");
    // Asked for nothing in particular, a run whose display cannot be reached goes on
    // headless; asked for a window, it fails with its reason.
    if (options.backEnd == DisplayBackEnd::Automatic && screenless)
        backEnd = DisplayBackEnd::Headless;
    if (backEnd == DisplayBackEnd::Window) {
        if (screenless)
            return false;
        auto* window = new ScreenWindow;
        window->setTitle(QString::fromStdString(options.title));
        window->resize(PanelSize(options.profile, g_turn.load()));
        window->ShowHostIcon();
        window->show();
        // The keyboard comes to the window as it shows, also where no window manager
        // gives it (the platform sets the input focus itself once the window is mapped).
        window->requestActivate();
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            HearCloseOf(*window);
        std::lock_guard<std::mutex> lock(g_windowLock);
        g_window = window;
    }
    g_backEnd = backEnd;
    g_unattended = options.unattended && backEnd == DisplayBackEnd::Headless;
    g_started = true;
    return true;
}

void StopDisplay()
{
    g_hostClose = nullptr;
    g_hostCloseSet.store(false);
    StopHearingClose();
    StopCatchingSignals();
    ScreenWindow* window = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_windowLock);
        window = g_window.exchange(nullptr);
    }
    const bool mute = g_displayMute.exchange(false);
    g_displayAsked = false;
    if (!mute)
        delete window;  // no thread posts to it any more; its pending updates go with it
    g_started = false;
    g_displayGone = false;
    g_backEnd = DisplayBackEnd::Headless;
    g_unattended = false;
    {
        detail::Guard guard(detail::WindowLock());
        ToldWindows().clear();
    }
    detail::ForgetHostEventDispatcher();  // it goes with the application
    if (mute) {
        // A display that did not answer at the run's end: the window, Qt's application and
        // its connection are left as they are, their teardown waiting on the server, and
        // Qt's reader with them. The process ends without its exit-time destructors.
        platform::NoteThreadLeft();
    } else {
        delete g_application;
    }
    g_application = nullptr;
}

bool ReadsDisplayEventsThroughProgram(int milliseconds)
{
    if (g_closeConnection.load() == nullptr)
        return true;  // no window on an X server: nothing to hear there
    const platform::RunEndNoUnwinding noUnwinding;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!g_readerReached.load()) {
        if (std::chrono::steady_clock::now() >= giveUp)
            return false;
        platform::Sleep(10);
    }
    return true;
}

bool SetHostCloseHandler(std::function<void(HostCloseRequest)> handler)
{
    g_hostClose = std::move(handler);
    g_hostCloseSet.store(static_cast<bool>(g_hostClose));
    g_closeHeard.store(false);
    if (g_hostClose) {
        platform::ClearRunEndRequest();  // a new run
        g_displayAsked.store(false);
        return CatchSignals();
    }
    StopCatchingSignals();
    return true;
}

namespace detail {

void ServeHostCloseRequests()
{
    if (g_pendingClose.load() == 0 || QCoreApplication::instance() == nullptr ||
        QCoreApplication::instance()->thread() != QThread::currentThread())
        return;
    const unsigned pending = g_pendingClose.exchange(0);
    for (HostCloseRequest request : {HostCloseRequest::CloseButton, HostCloseRequest::TerminateSignal,
                                     HostCloseRequest::InterruptSignal, HostCloseRequest::HangUpSignal,
                                     HostCloseRequest::DisplayGone}) {
        if (pending & RequestBit(request))
            RunHostClose(request);
    }
}

bool ProcessHostEvents(QEventLoop::ProcessEventsFlags flags)
{
    if (g_displayGone.load() || g_displayMute.load() || g_displayAsking.load())
        return false;
    // As the run's end begins, a display that does not answer is no longer waited on: the
    // end's steps run Qt's events (a dialog's end takes its pending presses), and a paint
    // there waits for the server.
    if (platform::RunEndRequested() && !g_displayAsked.exchange(true)) {
        g_displayAsking.store(true);
        const bool answers = DisplayAnswersWithin(kDisplayAnswerBound);
        g_displayAsking.store(false);
        if (!answers) {
            g_displayMute.store(true);
            return false;
        }
    }
    ++t_hostEventRuns;
    // Nothing unwinds through Qt's frames: what the events run waits as outside a command.
    const platform::RunEndUnwindScope noUnwinding(false);
    try {
        QCoreApplication::processEvents(flags);
    } catch (const DisplayConnectionBroke&) {
        --t_hostEventRuns;
        LoseDisplay();
        return false;
    }
    --t_hostEventRuns;
    return true;
}

}  // namespace detail

bool DisplayGone()
{
    return g_displayGone.load() || g_displayMute.load();
}

DisplayBackEnd GetDisplayBackEnd()
{
    return g_backEnd.load();
}

bool IsUnattended()
{
    return g_unattended.load();
}

namespace {

// A picture as a PNG file written whole: one that fails leaves what stood there as it was.
bool SavePng(const QImage& picture, const std::string& path)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG"))
        return false;
    platform::WholeFile file;
    if (!file.Create(std::filesystem::path(path)))
        return false;
    if (std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), file.Stream()) !=
        static_cast<size_t>(bytes.size()))
        return false;
    return file.Commit();
}

}  // namespace

bool SaveScreenshot(const std::string& path)
{
    return SavePng(PanelPicture(), path);
}

POINT PanelToScreen(POINT panel)
{
    const ScreenProfile profile = GetScreenProfile();
    const int w = profile.width;
    const int h = profile.height;
    switch (g_turn.load()) {
    case 90: return POINT{w - 1 - panel.y, panel.x};
    case 180: return POINT{w - 1 - panel.x, h - 1 - panel.y};
    case 270: return POINT{panel.y, h - 1 - panel.x};
    default: return panel;
    }
}

POINT ScreenToPanel(POINT screen)
{
    const ScreenProfile profile = GetScreenProfile();
    const int w = profile.width;
    const int h = profile.height;
    switch (g_turn.load()) {
    case 90: return POINT{screen.y, w - 1 - screen.x};
    case 180: return POINT{w - 1 - screen.x, h - 1 - screen.y};
    case 270: return POINT{h - 1 - screen.y, screen.x};
    default: return screen;
    }
}

int GetPanelTurn()
{
    return g_turn.load();
}

bool SaveWindowScreenshot(HWND hwnd, const std::string& path)
{
    RECT rect;
    if (!GetWindowRect(hwnd, &rect))
        return false;
    return SavePng(Compose().copy(rect.left, rect.top, rect.Width(), rect.Height()), path);
}

COLORREF GetScreenPixel(int x, int y)
{
    // Only the one pixel is composed: callers read many pixels one by one.
    const QImage screen = Compose(QRect(x, y, 1, 1));
    if (screen.isNull())
        return CLR_INVALID;  // outside the screen
    return detail::FromColor(screen.pixel(0, 0));
}

std::vector<uint32_t> GetScreenPixels(int& width, int& height)
{
    const QImage screen = Compose();
    width = screen.width();
    height = screen.height();
    std::vector<uint32_t> pixels;
    pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(screen.constScanLine(y));
        for (int x = 0; x < width; ++x)
            pixels.push_back(row[x] & 0x00FFFFFFu);  // RGB32 keeps 0xFF in the top byte
    }
    return pixels;
}

}  // namespace ui

// Qt's X11 platform reads the server's events on a thread of its own with these two; the
// program's own definitions (exported from the executable, so the platform's library
// binds to them) hand each event to HearEvent on the way. Any other caller gets the
// library's call unchanged.
extern "C" xcb_generic_event_t* xcb_wait_for_event(xcb_connection_t* connection)
{
    using Call = xcb_generic_event_t* (*)(xcb_connection_t*);
    static const auto call = reinterpret_cast<Call>(::dlsym(RTLD_NEXT, "xcb_wait_for_event"));
    ui::g_readerReached.store(true, std::memory_order_relaxed);
    xcb_generic_event_t* const event = call != nullptr ? call(connection) : nullptr;
    if (event == nullptr)
        ui::HearWaitEnded(connection);
    ui::HearEvent(connection, event);
    return event;
}

extern "C" xcb_generic_event_t* xcb_poll_for_queued_event(xcb_connection_t* connection)
{
    using Call = xcb_generic_event_t* (*)(xcb_connection_t*);
    static const auto call = reinterpret_cast<Call>(::dlsym(RTLD_NEXT, "xcb_poll_for_queued_event"));
    ui::g_readerReached.store(true, std::memory_order_relaxed);
    xcb_generic_event_t* const event = call != nullptr ? call(connection) : nullptr;
    ui::HearEvent(connection, event);
    return event;
}
