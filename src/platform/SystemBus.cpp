// The private connection to the system bus and its calls, waited for through the serving wait.
#include "platform/SystemBus.h"

#include "platform/Threads.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace platform {
namespace {

constexpr char kDefaultSystemBus[] = "unix:path=/run/dbus/system_bus_socket";
constexpr int kCallTimeoutMs = 10000;

}  // namespace

SystemBus::~SystemBus()
{
    if (m_connection != nullptr) {
        dbus_connection_close(m_connection);
        dbus_connection_unref(m_connection);
    }
}

bool SystemBus::Open(std::string& reason)
{
    dbus_threads_init_default();
    const char* named = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    const std::string address = named != nullptr && *named != '\0' ? named : kDefaultSystemBus;
    BusError error;
// differs: system-failure-texts
    m_connection = dbus_connection_open_private(address.c_str(), &error);
    if (m_connection == nullptr) {
        reason = "The system's message bus cannot be reached: " + error.Message() + "!";
        return false;
    }
    dbus_connection_set_exit_on_disconnect(m_connection, FALSE);
    // The bus's greeting (what dbus_bus_register sends, which would wait inside libdbus
    // without a bound), its answer waited for as every call's: a bus that takes the
    // connection and never answers holds nobody past the call's bound or the run's end.
    std::string errorName;
    std::string errorMessage;
    const BusMessage welcome =
        Call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello", nullptr, errorName, errorMessage);
    const char* name = nullptr;
    if (!welcome) {
        reason = "The system's message bus refused the connection: " + errorMessage + "!";
        return false;
    }
    if (!dbus_message_get_args(welcome.get(), &error, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID) ||
        !dbus_bus_set_unique_name(m_connection, name)) {
        reason = "The system's message bus refused the connection: " + error.Message() + "!";
        return false;
    }
    return true;
}

BusMessage SystemBus::Call(const char* service, const std::string& path, const char* interface, const char* method,
                           DBusMessage* request, std::string& errorName, std::string& errorMessage)
{
    BusMessage call(request != nullptr ? request
                                       : dbus_message_new_method_call(service, path.c_str(), interface, method));
    if (!call || m_connection == nullptr) {
        errorName = DBUS_ERROR_NO_MEMORY;
        return nullptr;
    }
    // The answer is waited for through the serving wait on the connection's socket: a
    // service that takes its time (or never answers) does not hold the page's thread, and
    // the run's end ends the wait.
    DBusPendingCall* pending = nullptr;
    int descriptor = -1;
    if (!dbus_connection_send_with_reply(m_connection, call.get(), &pending, kCallTimeoutMs) || pending == nullptr ||
        !dbus_connection_get_unix_fd(m_connection, &descriptor)) {
        if (pending != nullptr)
            dbus_pending_call_unref(pending);
        errorName = DBUS_ERROR_DISCONNECTED;
        errorMessage = "The connection to the message bus is closed";
        return nullptr;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCallTimeoutMs);
    bool open = true;
    while (open && !dbus_pending_call_get_completed(pending)) {
        // Writes what is queued, reads what came and hands it on, without waiting.
        open = dbus_connection_read_write_dispatch(m_connection, 0) != FALSE;
        if (!open || dbus_pending_call_get_completed(pending) ||
            dbus_connection_get_dispatch_status(m_connection) == DBUS_DISPATCH_DATA_REMAINS)
            continue;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        // Until the bus has taken the connection's credentials the messages cannot go: the
        // wait is for its answer then, in short slices, so that what the handshake still
        // has to write goes on the next round.
        const bool authenticated = dbus_connection_get_is_authenticated(m_connection) != FALSE;
        const bool toSend = authenticated && dbus_connection_has_messages_to_send(m_connection);
        pollfd wait{descriptor, static_cast<short>(POLLIN | (toSend ? POLLOUT : 0)), 0};
        const int slice = authenticated ? static_cast<int>(left.count()) : std::min<int>(static_cast<int>(left.count()), 100);
        int ready = 0;
        try {
            ready = PollServing(&wait, 1, slice);
        } catch (const RunEnding&) {
            // The command ends with the run: the call is let go of first.
            dbus_pending_call_cancel(pending);
            dbus_pending_call_unref(pending);
            throw;
        }
        if (ready < 0 && errno != EINTR)
            break;  // the run's end: the call is over
    }
    BusMessage answer;
    if (dbus_pending_call_get_completed(pending))
        answer.reset(dbus_pending_call_steal_reply(pending));
    else
        dbus_pending_call_cancel(pending);
    dbus_pending_call_unref(pending);
    BusError error;
    if (!answer) {
        errorName = open ? DBUS_ERROR_NO_REPLY : DBUS_ERROR_DISCONNECTED;
        errorMessage = open ? "The service did not answer in time" : "The connection to the message bus is closed";
        return nullptr;
    }
    if (dbus_set_error_from_message(&error, answer.get())) {
        errorName = error.Name();
        errorMessage = error.Message();
        return nullptr;
    }
    return answer;
}

}  // namespace platform
