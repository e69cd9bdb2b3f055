// The private connection to the system bus and its blocking calls.
#include "platform/SystemBus.h"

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
    m_connection = dbus_connection_open_private(address.c_str(), &error);
    if (m_connection == nullptr) {
        reason = "The system's message bus cannot be reached: " + error.Message() + "!";
        return false;
    }
    dbus_connection_set_exit_on_disconnect(m_connection, FALSE);
    if (!dbus_bus_register(m_connection, &error)) {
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
    BusError error;
    BusMessage answer(dbus_connection_send_with_reply_and_block(m_connection, call.get(), kCallTimeoutMs, &error));
    if (!answer) {
        errorName = error.Name();
        errorMessage = error.Message();
    }
    return answer;
}

}  // namespace platform
