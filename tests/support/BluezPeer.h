// The host's Bluetooth stack as the tests give it: a message bus of their own (a private
// dbus-daemon) and, on it, a stand-in for BlueZ's daemon that owns "org.bluez", serves
// an object tree the test describes through the object manager, and runs the adapter's
// inquiry calls (the devices' signal strength shows only while an inquiry runs, as in
// BlueZ). The tree can also be written as a bare answer message for the parser's tests.
// A probe tells whether the kernel has Bluetooth sockets at all.
#pragma once

#include "support/ChildProcess.h"
#include "support/ServicePeer.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace testing_support {

// One property value: 's' string, 'o' object path, 'b' boolean, 'n' 16-bit integer,
// 'u' 32-bit unsigned (a type BlueZ's readers do not expect where it stands).
struct BluezValue {
    char type = 's';
    std::string text;
    int64_t number = 0;
};
struct BluezProperty {
    std::string name;
    BluezValue value;
};
struct BluezInterfaceEntry {
    std::string name;
    std::vector<BluezProperty> properties;
};
struct BluezObjectEntry {
    std::string path;
    std::vector<BluezInterfaceEntry> interfaces;
};

BluezObjectEntry BluezAdapterObject(const std::string& path, bool powered);
// A device of the adapter; an empty name leaves the Name property out; `heard` gives it a
// signal strength (shown only during an inquiry by the peer).
BluezObjectEntry BluezDeviceObject(const std::string& adapter, const std::string& address, const std::string& name,
                                   bool paired, bool heard);

// The object manager's answer with the tree, marshalled (the bus's wire format).
std::vector<uint8_t> MarshalBluezTree(const std::vector<BluezObjectEntry>& objects);

// True when this host's kernel has no Bluetooth sockets: an RFCOMM socket is refused
// with EAFNOSUPPORT.
bool KernelLacksBluetoothSockets();

// A private message bus; Address() is empty when dbus-daemon cannot be started.
class PrivateBus {
public:
    PrivateBus();
    const std::string& Address() const { return m_address; }

private:
    std::unique_ptr<ChildProcess> m_daemon;
    std::string m_address;
};

// BlueZ's daemon on a bus, serving the objects until the object goes.
class BluezPeer {
public:
    BluezPeer(const std::string& busAddress, std::vector<BluezObjectEntry> objects);
    ~BluezPeer();
    // True once the peer owns "org.bluez".
    bool Serving() const { return m_server.Serving(); }
    // Makes StartDiscovery answer with this error name ("" for success); with
    // "org.bluez.Error.InProgress" the inquiry of another program runs meanwhile.
    void RefuseDiscovery(const std::string& errorName);
    // The adapter methods called, in order ("StartDiscovery /org/bluez/hci0").
    std::vector<std::string> Calls();

private:
    DBusMessage* Answer(DBusMessage* call);

    std::vector<BluezObjectEntry> m_objects;
    std::mutex m_lock;
    std::vector<std::string> m_calls;
    std::string m_discoveryError;
    bool m_discovering = false;
    BusServer m_server;  // last: it stops before what its answers use goes
};

// Sets DBUS_SYSTEM_BUS_ADDRESS for the object's life and puts the old value back.
class SystemBusAddress {
public:
    explicit SystemBusAddress(const std::string& address);
    ~SystemBusAddress();

private:
    bool m_had = false;
    std::string m_old;
};

}  // namespace testing_support
