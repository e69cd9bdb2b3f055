// The service stand-in: one thread with its own connection to the test's bus.
#include "support/ServicePeer.h"

#include <dbus/dbus.h>

#include <chrono>
#include <utility>

namespace testing_support {
namespace {

// The arguments of a call, each of a basic type as text.
std::string ArgumentsText(DBusMessage* call)
{
    std::string text;
    DBusMessageIter arguments;
    if (!dbus_message_iter_init(call, &arguments))
        return text;
    do {
        const int type = dbus_message_iter_get_arg_type(&arguments);
        // Each argument brings its own leading space, so the caller can append the result as it
        // is: the string UTC and a true boolean give " UTC true".
        text += ' ';
        if (type == DBUS_TYPE_STRING || type == DBUS_TYPE_OBJECT_PATH) {
            const char* value = nullptr;
            dbus_message_iter_get_basic(&arguments, &value);
            text += value != nullptr ? value : "";
        } else if (type == DBUS_TYPE_BOOLEAN) {
            // A dbus_bool_t is 32 bits wide, so reading into a C++ bool would write past it.
            dbus_bool_t value = FALSE;
            dbus_message_iter_get_basic(&arguments, &value);
            text += value ? "true" : "false";
        } else if (type == DBUS_TYPE_INT64) {
            dbus_int64_t value = 0;
            dbus_message_iter_get_basic(&arguments, &value);
            text += std::to_string(value);
        } else if (type == DBUS_TYPE_UINT64) {
            dbus_uint64_t value = 0;
            dbus_message_iter_get_basic(&arguments, &value);
            text += std::to_string(value);
        } else if (type == DBUS_TYPE_INT32) {
            dbus_int32_t value = 0;
            dbus_message_iter_get_basic(&arguments, &value);
            text += std::to_string(value);
        } else if (type == DBUS_TYPE_UINT32) {
            dbus_uint32_t value = 0;
            dbus_message_iter_get_basic(&arguments, &value);
            text += std::to_string(value);
        } else {
            text += '?';
        }
    } while (dbus_message_iter_next(&arguments));
    return text;
}

// The header getters return null for an absent field, such as the optional interface of a call,
// and a std::string must not be built from null.
std::string Text(const char* value)
{
    return value != nullptr ? value : "";
}

}  // namespace

BusNameOwner::BusNameOwner(const std::string& busAddress, const std::string& name)
{
    dbus_threads_init_default();
    DBusError error;
    dbus_error_init(&error);
    m_connection = dbus_connection_open_private(busAddress.c_str(), &error);
    // Registering must come before the name request. With DO_NOT_QUEUE a name held by another
    // connection is refused at once instead of queued for, and a failed step skips the rest and
    // leaves m_serving false.
    m_serving = m_connection != nullptr && dbus_bus_register(m_connection, &error) &&
                dbus_bus_request_name(m_connection, name.c_str(), DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) ==
                    DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
    dbus_error_free(&error);
}

BusNameOwner::~BusNameOwner()
{
    if (m_connection != nullptr) {
        // A private connection has to be closed before its last reference goes; the flush first
        // pushes out answers still queued.
        dbus_connection_flush(m_connection);
        dbus_connection_close(m_connection);
        dbus_connection_unref(m_connection);
    }
}

BusServer::BusServer(const std::string& busAddress, const std::string& name, Answer answer)
    : m_answer(std::move(answer))
{
    dbus_threads_init_default();
    m_thread = std::thread(&BusServer::Serve, this, busAddress, name);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // m_ready is also set when the name could not be had, so such a failure ends the wait early
    // and Serving() tells the outcome.
    while (!m_ready && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

BusServer::~BusServer()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void BusServer::Serve(std::string busAddress, std::string name)
{
    const BusNameOwner owner(busAddress, name);
    DBusConnection* connection = owner.Connection();
    // Stored before m_ready, so a constructor that sees ready reads the final value. When it is
    // false the loop below is not entered and a null connection stays untouched.
    m_serving = owner.Serving();
    m_ready = true;
    while (m_serving && !m_stop && dbus_connection_read_write(connection, 20)) {
        // One read can bring several messages. Popping passes ownership, hence the release below;
        // signals and replies are dropped unanswered.
        while (DBusMessage* call = dbus_connection_pop_message(connection)) {
            if (dbus_message_get_type(call) == DBUS_MESSAGE_TYPE_METHOD_CALL) {
                DBusMessage* answer = m_answer(call);
                // Sending takes its own reference and only queues the answer; a later pass of the
                // outer loop or the owner's flush writes it out.
                dbus_connection_send(connection, answer, nullptr);
                dbus_message_unref(answer);
            }
            dbus_message_unref(call);
        }
    }
}

// The serving thread may call Answer before this constructor returns, which works because m_server
// is built after the lock, log and refusals.
ServicePeer::ServicePeer(const std::string& busAddress, const std::string& serviceName)
    : m_server(busAddress, serviceName, [this](DBusMessage* call) { return Answer(call); })
{
}

ServicePeer::~ServicePeer() = default;

void ServicePeer::Refuse(const std::string& method, const std::string& errorName, const std::string& message)
{
    std::lock_guard lock(m_lock);
    // Refusals are keyed by member name alone, whatever the interface, and a newer one replaces
    // the older.
    if (errorName.empty())
        m_refusals.erase(method);
    else
        m_refusals[method] = {errorName, message};
}

std::vector<std::string> ServicePeer::Calls()
{
    std::lock_guard lock(m_lock);
    return m_calls;
}

DBusMessage* ServicePeer::Answer(DBusMessage* call)
{
    const std::string member = Text(dbus_message_get_member(call));
    std::lock_guard lock(m_lock);
    // Logged before the reply is made, so a caller that has its reply already finds the call in
    // Calls().
    m_calls.push_back(Text(dbus_message_get_path(call)) + " " + Text(dbus_message_get_interface(call)) + "." +
                      member + "(" + Text(dbus_message_get_signature(call)) + ")" + ArgumentsText(call));
    const auto refusal = m_refusals.find(member);
    return refusal == m_refusals.end()
               ? dbus_message_new_method_return(call)
               : dbus_message_new_error(call, refusal->second.first.c_str(), refusal->second.second.c_str());
}

}  // namespace testing_support
