// The tests' BlueZ: a private dbus-daemon of the session kind (its policy lets anyone own
// and call anything) and a thread with its own connection that answers the object
// manager and the adapter's inquiry methods from the tree it was given.
#include "support/BluezPeer.h"

#include "support/ServicePeer.h"

#include <dbus/dbus.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace testing_support {
namespace {

constexpr char kObjectManager[] = "org.freedesktop.DBus.ObjectManager";
constexpr char kAdapterInterface[] = "org.bluez.Adapter1";

// Wraps one value in a D-Bus variant whose signature is the single character in `type`. The same
// character picks the C type of the local that is appended, because libdbus reads the value
// through a pointer and takes as many bytes as the D-Bus type has. False means libdbus ran out of
// memory.
bool AppendValue(DBusMessageIter& into, const BluezValue& value)
{
    const char signature[2] = {value.type, '\0'};
    DBusMessageIter variant;
    if (!dbus_message_iter_open_container(&into, DBUS_TYPE_VARIANT, signature, &variant))
        return false;
    bool appended = false;
    switch (value.type) {
    case 's':
    case 'o': {
        // For strings and object paths libdbus wants the address of a char pointer, so the pointer
        // needs a named local. The text is copied into the message.
        const char* text = value.text.c_str();
        appended = dbus_message_iter_append_basic(&variant, value.type, &text);
        break;
    }
    case 'b': {
        // D-Bus booleans are 32 bits wide and may only be 0 or 1, so a number such as 5 is reduced
        // to 1 here.
        const dbus_bool_t flag = value.number != 0;
        appended = dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &flag);
        break;
    }
    case 'n': {
        const dbus_int16_t number = static_cast<dbus_int16_t>(value.number);
        appended = dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT16, &number);
        break;
    }
    // Takes each type character without a case of its own. The variant's signature still comes
    // from `type`, so the character must be one that matches a 32-bit unsigned value, as 'u' does.
    default: {
        const dbus_uint32_t number = static_cast<dbus_uint32_t>(value.number);
        appended = dbus_message_iter_append_basic(&variant, DBUS_TYPE_UINT32, &number);
        break;
    }
    }
    return appended && dbus_message_iter_close_container(&into, &variant);
}

// Appends the a{oa{sa{sv}}} of the tree; `discovering` false drops the signal strengths.
bool AppendTree(DBusMessage* message, const std::vector<BluezObjectEntry>& objects, bool discovering)
{
    // Each nesting level has its own iterator. While a child container is open its parent must not
    // be appended to, so containers are closed from the innermost outwards.
    DBusMessageIter top;
    DBusMessageIter objectArray;
    dbus_message_iter_init_append(message, &top);
    if (!dbus_message_iter_open_container(&top, DBUS_TYPE_ARRAY, "{oa{sa{sv}}}", &objectArray))
        return false;
    for (const BluezObjectEntry& object : objects) {
        DBusMessageIter objectEntry;
        DBusMessageIter interfaceArray;
        const char* path = object.path.c_str();
        // A dict entry is opened with a null signature because the enclosing array already fixes
        // it. The key has to be appended before the value.
        if (!dbus_message_iter_open_container(&objectArray, DBUS_TYPE_DICT_ENTRY, nullptr, &objectEntry) ||
            !dbus_message_iter_append_basic(&objectEntry, DBUS_TYPE_OBJECT_PATH, &path) ||
            !dbus_message_iter_open_container(&objectEntry, DBUS_TYPE_ARRAY, "{sa{sv}}", &interfaceArray))
            return false;
        for (const BluezInterfaceEntry& interface : object.interfaces) {
            DBusMessageIter interfaceEntry;
            DBusMessageIter propertyArray;
            const char* name = interface.name.c_str();
            if (!dbus_message_iter_open_container(&interfaceArray, DBUS_TYPE_DICT_ENTRY, nullptr, &interfaceEntry) ||
                !dbus_message_iter_append_basic(&interfaceEntry, DBUS_TYPE_STRING, &name) ||
                !dbus_message_iter_open_container(&interfaceEntry, DBUS_TYPE_ARRAY, "{sv}", &propertyArray))
                return false;
            for (const BluezProperty& property : interface.properties) {
                // The test comes before the entry is opened, so a skipped property leaves no
                // half-built entry behind. It goes by property name alone, on whichever interface
                // the property stands.
                if (property.name == "RSSI" && !discovering)
                    continue;
                DBusMessageIter propertyEntry;
                const char* key = property.name.c_str();
                if (!dbus_message_iter_open_container(&propertyArray, DBUS_TYPE_DICT_ENTRY, nullptr, &propertyEntry) ||
                    !dbus_message_iter_append_basic(&propertyEntry, DBUS_TYPE_STRING, &key) ||
                    !AppendValue(propertyEntry, property.value) ||
                    !dbus_message_iter_close_container(&propertyArray, &propertyEntry))
                    return false;
            }
            if (!dbus_message_iter_close_container(&interfaceEntry, &propertyArray) ||
                !dbus_message_iter_close_container(&interfaceArray, &interfaceEntry))
                return false;
        }
        if (!dbus_message_iter_close_container(&objectEntry, &interfaceArray) ||
            !dbus_message_iter_close_container(&objectArray, &objectEntry))
            return false;
    }
    return dbus_message_iter_close_container(&top, &objectArray);
}

}  // namespace

// Gives the adapter an interface without properties ahead of the real one, so a reader of the tree
// meets an empty property dictionary and has to look past it.
BluezObjectEntry BluezAdapterObject(const std::string& path, bool powered)
{
    return {path,
            {{"org.freedesktop.DBus.Introspectable", {}},
             {kAdapterInterface,
              {{"Address", {'s', "00:1A:7D:DA:71:13", 0}}, {"Powered", {'b', "", powered ? 1 : 0}},
               {"Discoverable", {'b', "", 0}}}}}};
}

// Builds the device's object path from the adapter's path and the address, then its properties.
// Only Name and RSSI are optional; the rest are present on each device made here.
BluezObjectEntry BluezDeviceObject(const std::string& adapter, const std::string& address, const std::string& name,
                                   bool paired, bool heard)
{
    std::string path = adapter + "/dev_" + address;
    // An object path may hold only letters, digits, underscores and slashes, so the colons must
    // go: an address "0A:1B" under "/org/bluez/hci0" ends as "/org/bluez/hci0/dev_0A_1B".
    for (char& c : path)
        c = c == ':' ? '_' : c;
    // Alias falls back to the address when the name is empty, so a nameless device still has
    // something to show, while Name itself is then absent.
    BluezInterfaceEntry device{"org.bluez.Device1",
                               {{"Address", {'s', address, 0}},
                                {"AddressType", {'s', "public", 0}},
                                {"Alias", {'s', name.empty() ? address : name, 0}},
                                {"Paired", {'b', "", paired ? 1 : 0}},
                                {"Adapter", {'o', adapter, 0}}}};
    if (!name.empty())
        device.properties.push_back({"Name", {'s', name, 0}});
    // The strength is stored whether or not an inquiry runs; AppendTree decides at answer time if
    // it is visible.
    if (heard)
        device.properties.push_back({"RSSI", {'n', "", -60}});
    return {path, {{"org.freedesktop.DBus.Properties", {}}, device}};
}

// Writes the same tree the peer would serve, without a bus. An empty vector means the message
// could not be made, filled or marshalled.
std::vector<uint8_t> MarshalBluezTree(const std::vector<BluezObjectEntry>& objects)
{
    std::vector<uint8_t> bytes;
    DBusMessage* message = dbus_message_new(DBUS_MESSAGE_TYPE_METHOD_RETURN);
    if (message == nullptr)
        return bytes;
    // A method return is valid only with a reply serial and a non-zero serial of its own. No
    // connection is there to assign them, so they are set by hand before marshalling.
    dbus_message_set_reply_serial(message, 1);
    dbus_message_set_serial(message, 2);
    char* marshalled = nullptr;
    int length = 0;
    // Passing true keeps the RSSI properties in. Marshalling is tried only on a complete tree, so
    // a partly built message never reaches the caller.
    if (AppendTree(message, objects, true) && dbus_message_marshal(message, &marshalled, &length)) {
        bytes.assign(marshalled, marshalled + length);
        // The buffer was allocated by libdbus and must go back through dbus_free, after the bytes
        // have been copied out.
        dbus_free(marshalled);
    }
    dbus_message_unref(message);
    return bytes;
}

// With --nofork the daemon stays the direct child, so killing the ChildProcess ends the bus too.
// The daemon picks its own socket under /tmp and prints the address, which is the first line read
// here.
PrivateBus::PrivateBus()
{
    m_daemon = std::make_unique<ChildProcess>(std::vector<std::string>{
        "dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address", "--address=unix:tmpdir=/tmp"});
    // ReadLine returns an empty string on silence or an early end, so both leave the address
    // empty, just as a failed start does.
    if (m_daemon->Started())
        m_address = m_daemon->ReadLine(20000);
}

BluezPeer::BluezPeer(const std::string& busAddress, std::vector<BluezObjectEntry> objects)
    : m_objects(std::move(objects)),
      m_server(busAddress, "org.bluez", [this](DBusMessage* call) { return Answer(call); })
{
}

BluezPeer::~BluezPeer() = default;

void BluezPeer::RefuseDiscovery(const std::string& errorName)
{
    // The tests call this from their own thread while Answer runs for the server, so the shared
    // fields are touched only under the lock.
    std::lock_guard lock(m_lock);
    m_discoveryError = errorName;
}

// Returns a copy made under the lock, so the caller can walk it while further calls are being
// recorded.
std::vector<std::string> BluezPeer::Calls()
{
    std::lock_guard lock(m_lock);
    return m_calls;
}

// Turns one incoming call into one reply: the tree, an empty success or an error. The discovery
// flag set by the adapter calls decides what the next GetManagedObjects shows.
DBusMessage* BluezPeer::Answer(DBusMessage* call)
{
    // The interface is optional in a D-Bus method call and its getter then gives null, from which
    // a std::string must not be built. An empty name matches none of the cases below.
    const std::string member = dbus_message_get_member(call) != nullptr ? dbus_message_get_member(call) : "";
    const std::string interface = dbus_message_get_interface(call) != nullptr ? dbus_message_get_interface(call) : "";
    std::lock_guard lock(m_lock);
    if (interface == kObjectManager && member == "GetManagedObjects") {
        DBusMessage* answer = dbus_message_new_method_return(call);
        AppendTree(answer, m_objects, m_discovering);
        return answer;
    }
    // Unknown methods are turned away before the recording, so Calls() lists only these three
    // adapter methods.
    if (interface != kAdapterInterface ||
        (member != "StartDiscovery" && member != "StopDiscovery" && member != "SetDiscoveryFilter"))
        return dbus_message_new_error(call, DBUS_ERROR_UNKNOWN_METHOD, "No such method");
    // Recorded before the refusal is looked at, so a StartDiscovery that gets an error still
    // appears in Calls().
    m_calls.push_back(member + " " + dbus_message_get_path(call));
    if (member == "StartDiscovery" && !m_discoveryError.empty()) {
        // InProgress: another program's inquiry runs (and shows the devices).
        m_discovering = m_discoveryError == "org.bluez.Error.InProgress";
        return dbus_message_new_error(call, m_discoveryError.c_str(), "Not Ready");
    }
    // Setting a filter leaves a running inquiry as it is; StartDiscovery turns the flag on and
    // StopDiscovery turns it off, also when nothing was running.
    if (member != "SetDiscoveryFilter")
        m_discovering = member == "StartDiscovery";
    return dbus_message_new_method_return(call);
}

SystemBusAddress::SystemBusAddress(const std::string& address)
{
    // The old value is copied before setenv, which may invalidate the pointer from getenv. The
    // flag keeps "not set" apart from "set but empty", so the destructor can restore either. The
    // environment belongs to the whole process, so nested objects must end in reverse order.
    if (const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) {
        m_had = true;
        m_old = old;
    }
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
}

SystemBusAddress::~SystemBusAddress()
{
    if (m_had)
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", m_old.c_str(), 1);
    else
        ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

bool KernelLacksBluetoothSockets()
{
    const int probe = ::socket(AF_BLUETOOTH, SOCK_STREAM, 3);
    // Saved at once, since a later library call could overwrite errno.
    const int probeError = errno;
    if (probe >= 0) {
        ::close(probe);
        return false;
    }
    // Only a missing address family counts. Other failures, such as EPERM or EPROTONOSUPPORT, give
    // false, because they do not show that the family is absent.
    return probeError == EAFNOSUPPORT;
}

}  // namespace testing_support
