// A private connection to the host's system message bus through libdbus, for the
// services that live there (BlueZ, timedated). DBUS_SYSTEM_BUS_ADDRESS names another bus
// (tests give theirs). The connection is closed with its object; a call waits for its
// answer through the serving wait (PollServing) for at most ten seconds, and ends with the
// run. Only the platform layer includes this.
#pragma once

#include <dbus/dbus.h>

#include <memory>
#include <string>

namespace platform {

// A libdbus error, freed with the object.
class BusError {
public:
    BusError() { dbus_error_init(&m_error); }
    ~BusError() { dbus_error_free(&m_error); }
    BusError(const BusError&) = delete;
    BusError& operator=(const BusError&) = delete;
    DBusError* operator&() { return &m_error; }
    bool IsSet() const { return dbus_error_is_set(&m_error) != FALSE; }
    std::string Name() const { return m_error.name != nullptr ? m_error.name : ""; }
    std::string Message() const { return m_error.message != nullptr ? m_error.message : ""; }

private:
    DBusError m_error;
};

struct BusMessageDeleter {
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using BusMessage = std::unique_ptr<DBusMessage, BusMessageDeleter>;

class SystemBus {
public:
    SystemBus() = default;
    ~SystemBus();
    SystemBus(const SystemBus&) = delete;
    SystemBus& operator=(const SystemBus&) = delete;

    // Connects and registers; false with the reason ("The system's message bus ...!").
    bool Open(std::string& reason);
    // A call of the method on the service's object (request null) or of the request given
    // (taken over), its answer waited for through the serving wait; null with the error's
    // name and message when it fails, does not come within ten seconds or the run ends.
    BusMessage Call(const char* service, const std::string& path, const char* interface, const char* method,
                    DBusMessage* request, std::string& errorName, std::string& errorMessage);

private:
    DBusConnection* m_connection = nullptr;
};

}  // namespace platform
