// BlueZ over libdbus: one private connection to the system bus for each listing, the
// object manager's tree read into adapters and devices, and the adapter's inquiry started
// and stopped around the wait. Answers are read only through their checked signature.
#include "platform/BluezStack.h"

#include "platform/SystemBus.h"
#include "platform/Threads.h"

#include <dbus/dbus.h>

#include <algorithm>
#include <memory>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

constexpr char kService[] = "org.bluez";
constexpr char kAdapterInterface[] = "org.bluez.Adapter1";
constexpr char kDeviceInterface[] = "org.bluez.Device1";
// Object path, then interface name, then property name, then a variant. ReadObjectTree compares
// the whole answer with this once, which is why the nested loops below take the object paths,
// interface names and property keys without testing their types.
constexpr char kTreeSignature[] = "a{oa{sa{sv}}}";
constexpr char kObjectManager[] = "org.freedesktop.DBus.ObjectManager";

// ---- Reading the object tree ----------------------------------------------------------

struct Properties {
    // An object may carry both interfaces or neither, so these flags record which were seen and
    // decide after the interface loop whether the object goes into a list.
    bool isAdapter = false;
    bool isDevice = false;
    BluezAdapter adapter;
    BluezDevice device;
    // Kept as text until the whole object is read; ReadObjectTree parses it and drops the device
    // when it is missing or malformed.
    std::string addressText;
    bool addressGiven = false;
};

// The value inside a variant, when it has the type.
bool VariantString(DBusMessageIter& variant, int type, std::string& value)
{
    // The signature leaves a variant's content open, so its type has to be tested here. On a
    // mismatch `value` keeps what it held.
    if (dbus_message_iter_get_arg_type(&variant) != type)
        return false;
    const char* text = nullptr;
    dbus_message_iter_get_basic(&variant, &text);
    // The text belongs to the message, so it is copied out before the message is freed.
    value = text != nullptr ? text : "";
    return true;
}

bool VariantBool(DBusMessageIter& variant, bool& value)
{
    if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_BOOLEAN)
        return false;
    // libdbus writes a dbus_bool_t, which is wider than a bool; reading straight into `value`
    // would write past it.
    dbus_bool_t flag = FALSE;
    dbus_message_iter_get_basic(&variant, &flag);
    value = flag != FALSE;
    return true;
}

// One a{sv} of an interface into the object's properties.
void ReadInterfaceProperties(DBusMessageIter& dictionary, bool adapter, Properties& properties)
{
    // Advances the caller's iterator to the end of the array. An empty array gives the invalid
    // type at once, so the loop body is skipped.
    for (; dbus_message_iter_get_arg_type(&dictionary) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&dictionary)) {
        DBusMessageIter entry;
        dbus_message_iter_recurse(&dictionary, &entry);
        const char* key = nullptr;
        dbus_message_iter_get_basic(&entry, &key);
        dbus_message_iter_next(&entry);
        DBusMessageIter variant;
        dbus_message_iter_recurse(&entry, &variant);
        const std::string name = key != nullptr ? key : "";
        if (adapter) {
            if (name == "Powered")
                VariantBool(variant, properties.adapter.powered);
            // An adapter's other properties stop here; otherwise its own Address and Name would
            // land in the device fields.
            continue;
        }
        if (name == "Address") {
            properties.addressGiven = VariantString(variant, DBUS_TYPE_STRING, properties.addressText);
        } else if (name == "Name") {
            std::string text;
            if (VariantString(variant, DBUS_TYPE_STRING, text))
                properties.device.name = CString::FromUtf8(text);
        } else if (name == "Paired") {
            VariantBool(variant, properties.device.paired);
        } else if (name == "RSSI") {
            // Only the presence of a signal strength counts, not its value: ListBluezDevices uses
            // `heard` to tell devices that answered an inquiry from merely remembered ones.
            properties.device.heard = dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_INT16;
        } else if (name == "Adapter") {
            // An object path is a D-Bus type apart from a string, so it is asked for by its own
            // type code. The path is later compared with the chosen adapter's.
            VariantString(variant, DBUS_TYPE_OBJECT_PATH, properties.device.adapter);
        }
    }
}

// Turns a GetManagedObjects answer into the two lists, for a live reply as well as for the raw
// bytes of ParseBluezObjectTree. The tree is emptied first, so a false return leaves it empty with
// `reason` set.
bool ReadObjectTree(DBusMessage* answer, BluezObjectTree& tree, std::string& reason)
{
    tree = BluezObjectTree{};
    if (dbus_message_get_type(answer) != DBUS_MESSAGE_TYPE_METHOD_RETURN ||
        !dbus_message_has_signature(answer, kTreeSignature)) {
        // differs: system-failure-texts
        reason = "The Bluetooth service's object list has an unexpected form!";
        return false;
    }
    DBusMessageIter top;
    dbus_message_iter_init(answer, &top);
    DBusMessageIter objects;
    dbus_message_iter_recurse(&top, &objects);
    for (; dbus_message_iter_get_arg_type(&objects) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&objects)) {
        DBusMessageIter object;
        dbus_message_iter_recurse(&objects, &object);
        const char* path = nullptr;
        dbus_message_iter_get_basic(&object, &path);
        dbus_message_iter_next(&object);
        // Made anew for each object, so that flags and values of one object cannot leak into the
        // next.
        Properties properties;
        DBusMessageIter interfaces;
        dbus_message_iter_recurse(&object, &interfaces);
        for (; dbus_message_iter_get_arg_type(&interfaces) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&interfaces)) {
            DBusMessageIter interface;
            dbus_message_iter_recurse(&interfaces, &interface);
            const char* name = nullptr;
            dbus_message_iter_get_basic(&interface, &name);
            dbus_message_iter_next(&interface);
            DBusMessageIter dictionary;
            dbus_message_iter_recurse(&interface, &dictionary);
            if (std::strcmp(name, kAdapterInterface) == 0) {
                properties.isAdapter = true;
                ReadInterfaceProperties(dictionary, true, properties);
            } else if (std::strcmp(name, kDeviceInterface) == 0) {
                properties.isDevice = true;
                ReadInterfaceProperties(dictionary, false, properties);
            }
        }
        if (properties.isAdapter) {
            properties.adapter.path = path;
            tree.adapters.push_back(properties.adapter);
        }
        // The address is parsed only when one was given as a string. A device without a usable
        // address is left out silently and the rest of the tree is still read.
        if (properties.isDevice && properties.addressGiven &&
            ParseBluezAddress(properties.addressText, properties.device.address)) {
            properties.device.path = path;
            tree.devices.push_back(properties.device);
        }
    }
    // Sorting by path makes the result independent of the order in the answer, and with it which
    // powered adapter ListBluezDevices picks first.
    std::sort(tree.adapters.begin(), tree.adapters.end(),
              [](const BluezAdapter& a, const BluezAdapter& b) { return a.path < b.path; });
    std::sort(tree.devices.begin(), tree.devices.end(),
              [](const BluezDevice& a, const BluezDevice& b) { return a.path < b.path; });
    return true;
}

BluezProblem ReadTree(SystemBus& bus, BluezObjectTree& tree, std::string& reason)
{
    std::string errorName;
    std::string errorMessage;
    const BusMessage answer =
        bus.Call(kService, "/", kObjectManager, "GetManagedObjects", nullptr, errorName, errorMessage);
    if (!answer) {
        // Both errors mean that nobody owns the service's bus name, which is told apart from a
        // service that answered with a refusal.
        if (errorName == DBUS_ERROR_SERVICE_UNKNOWN || errorName == DBUS_ERROR_NAME_HAS_NO_OWNER) {
            // differs: system-failure-texts
            reason = "The Bluetooth service (bluetoothd) is not running!";
            return BluezProblem::NoService;
        }
        reason = "The Bluetooth service did not list its devices: " + errorMessage + "!";
        return BluezProblem::Refused;
    }
    // An answer of the wrong form counts as a refusal too; ReadObjectTree has already set the
    // reason.
    return ReadObjectTree(answer.get(), tree, reason) ? BluezProblem::None : BluezProblem::Refused;
}

// The inquiry covers the classic transport only: RFCOMM needs it.
BusMessage DiscoveryFilter(const std::string& adapter)
{
    // Builds one a{sv} argument holding a single entry, Transport with the string "bredr". Gives
    // null when the message cannot be built, and the caller then goes on without a filter.
    BusMessage call(dbus_message_new_method_call(kService, adapter.c_str(), kAdapterInterface, "SetDiscoveryFilter"));
    if (!call)
        return nullptr;
    DBusMessageIter arguments;
    DBusMessageIter dictionary;
    DBusMessageIter entry;
    DBusMessageIter variant;
    // Appending a string takes the address of a char pointer, so key and value need variables of
    // their own.
    const char* key = "Transport";
    const char* value = "bredr";
    dbus_message_iter_init_append(call.get(), &arguments);
    // Each container is closed in the reverse order of opening, as libdbus requires. A failed step
    // ends the chain, and the half-built message is released with `call`.
    if (!dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "{sv}", &dictionary) ||
        !dbus_message_iter_open_container(&dictionary, DBUS_TYPE_DICT_ENTRY, nullptr, &entry) ||
        !dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key) ||
        !dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "s", &variant) ||
        !dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, &value) ||
        !dbus_message_iter_close_container(&entry, &variant) ||
        !dbus_message_iter_close_container(&dictionary, &entry) ||
        !dbus_message_iter_close_container(&arguments, &dictionary))
        return nullptr;
    return call;
}

}  // namespace

// Strict form of six digit pairs with colons between them: 6 * 2 + 5 = 17 characters.
// "00:80:37:12:34:AB" gives 0x0080371234AB. `address` is written only on success.
bool ParseBluezAddress(const std::string& text, uint64_t& address)
{
    if (text.size() != 17)
        return false;
    uint64_t value = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Positions 2, 5, 8, 11 and 14 must hold the colons; the others must hold digits.
        if (i % 3 == 2) {
            if (c != ':')
                return false;
            continue;
        }
        int digit = 0;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        // Each digit pushes the earlier ones up four bits, so the first pair ends in bits 40 to
        // 47.
        value = value << 4 | static_cast<uint64_t>(digit);
    }
    address = value;
    return true;
}

bool ParseBluezObjectTree(const uint8_t* message, size_t size, BluezObjectTree& tree, std::string& reason)
{
    tree = BluezObjectTree{};
    // The upper bound also keeps the size within an int for the cast below.
    if (message == nullptr || size == 0 || size > static_cast<size_t>(DBUS_MAXIMUM_MESSAGE_LENGTH)) {
        // differs: system-failure-texts
        reason = "The Bluetooth service's object list is empty or too long!";
        return false;
    }
    BusError error;
    const BusMessage answer(
        dbus_message_demarshal(reinterpret_cast<const char*>(message), static_cast<int>(size), &error));
    if (!answer) {
        reason = "The Bluetooth service's object list is not a message: " + error.Message() + "!";
        return false;
    }
    return ReadObjectTree(answer.get(), tree, reason);
}

BluezProblem ListBluezDevices(bool inquire, int inquirySeconds, std::vector<BluezDevice>& devices, std::string& reason)
{
    devices.clear();
    reason.clear();
    SystemBus bus;
    if (!bus.Open(reason))
        return BluezProblem::NoBus;
    BluezObjectTree tree;
    BluezProblem problem = ReadTree(bus, tree, reason);
    if (problem != BluezProblem::None)
        return problem;
    if (tree.adapters.empty()) {
        // differs: system-failure-texts
        reason = "The host has no Bluetooth adapter!";
        return BluezProblem::NoAdapter;
    }
    // The lists are sorted, so this is the first powered adapter by path; one that is switched off
    // is passed over.
    const auto adapter = std::find_if(tree.adapters.begin(), tree.adapters.end(),
                                      [](const BluezAdapter& candidate) { return candidate.powered; });
    if (adapter == tree.adapters.end()) {
        reason = "The host's Bluetooth adapter is switched off!";
        return BluezProblem::AdapterOff;
    }
    // A copy, because the second ReadTree below replaces the tree and leaves `adapter` dangling.
    const std::string adapterPath = adapter->path;

    if (inquire) {
        std::string errorName;
        std::string errorMessage;
        // The filter's outcome is not checked: the inquiry goes ahead without it. release() gives
        // up this wrapper's ownership of the message.
        if (BusMessage filter = DiscoveryFilter(adapterPath))
            bus.Call(kService, adapterPath, kAdapterInterface, "SetDiscoveryFilter", filter.release(), errorName,
                     errorMessage);
        // Keeps an error name from the filter call out of the InProgress comparison below.
        errorName.clear();
        // An inquiry that another program runs already serves this one too.
        if (!bus.Call(kService, adapterPath, kAdapterInterface, "StartDiscovery", nullptr, errorName, errorMessage) &&
            errorName != "org.bluez.Error.InProgress") {
            // differs: system-failure-texts
            reason = "The Bluetooth adapter did not start an inquiry: " + errorMessage + "!";
            return BluezProblem::Refused;
        }
        // The inquiry's real time, as a serving wait (an event nobody sets): on the page's
        // thread a person's input and a set's work still come meanwhile.
        Event inquiry(true, false);
        // A negative number of seconds becomes 0 before the unsigned cast, which would otherwise
        // make it a huge wait; 10 seconds give 10000 ms.
        WaitForSingleObject(inquiry, static_cast<uint32_t>(std::max(0, inquirySeconds)) * 1000u);
        // Read before the inquiry is stopped, because BlueZ withdraws the signal strengths when
        // discovery ends and `heard` depends on them.
        problem = ReadTree(bus, tree, reason);
        // Comes before the check of `problem`, so a failed reading still stops the inquiry.
        bus.Call(kService, adapterPath, kAdapterInterface, "StopDiscovery", nullptr, errorName, errorMessage);
        if (problem != BluezProblem::None)
            return problem;
    }
    for (const BluezDevice& device : tree.devices) {
        // Devices known to another adapter are left out. After an inquiry a paired device that is
        // out of range is dropped as well, while without one every device remembered for this
        // adapter is listed.
        if (device.adapter == adapterPath && (!inquire || device.heard))
            devices.push_back(device);
    }
    return BluezProblem::None;
}

}  // namespace platform
