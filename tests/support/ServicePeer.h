// A stand-in for a service of the system bus (systemd's time service and the like) on a
// bus of the test's own (PrivateBus of BluezPeer.h): it owns the service's name, writes
// down every method call it receives with its arguments, and answers each with an empty
// return or, when told, with an error. BusServer is the serving thread such stand-ins
// share.
#pragma once

#include <dbus/dbus.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// A private connection to a bus that owns a name: Serving() once the name is its own.
// Flushed and closed with the object.
class BusNameOwner {
public:
    BusNameOwner(const std::string& busAddress, const std::string& name);
    ~BusNameOwner();
    BusNameOwner(const BusNameOwner&) = delete;
    BusNameOwner& operator=(const BusNameOwner&) = delete;
    bool Serving() const { return m_serving; }
    DBusConnection* Connection() const { return m_connection; }

private:
    DBusConnection* m_connection = nullptr;
    bool m_serving = false;
};

// A thread with a private connection to a bus that owns a name and answers every method
// call with what `answer` makes of it (a method return or an error, which the server
// sends and frees), until the object goes. Serving() once the name is its own.
class BusServer {
public:
    using Answer = std::function<DBusMessage*(DBusMessage* call)>;
    BusServer(const std::string& busAddress, const std::string& name, Answer answer);
    ~BusServer();
    BusServer(const BusServer&) = delete;
    BusServer& operator=(const BusServer&) = delete;
    bool Serving() const { return m_serving; }

private:
    void Serve(std::string busAddress, std::string name);

    Answer m_answer;
    std::atomic<bool> m_serving{false};
    std::atomic<bool> m_ready{false};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class ServicePeer {
public:
    ServicePeer(const std::string& busAddress, const std::string& serviceName);
    ~ServicePeer();
    ServicePeer(const ServicePeer&) = delete;
    ServicePeer& operator=(const ServicePeer&) = delete;

    // True once the peer owns the name.
    bool Serving() const { return m_server.Serving(); }
    // Makes the method (its member name) answer with this error ("" for success).
    void Refuse(const std::string& method, const std::string& errorName, const std::string& message);
    // The calls, in order: "<path> <interface>.<member>(<signature>) <argument> ...", each
    // argument of a basic type as text (booleans as true/false).
    std::vector<std::string> Calls();

private:
    DBusMessage* Answer(DBusMessage* call);

    std::mutex m_lock;
    std::vector<std::string> m_calls;
    std::map<std::string, std::pair<std::string, std::string>> m_refusals;
    BusServer m_server;  // last: it stops before what its answers use goes
};

}  // namespace testing_support
