// The host's Bluetooth stack, BlueZ, as the Bluetooth layer uses it: the daemon's service
// "org.bluez" on the system's message bus lists the adapters and the devices they know
// (their addresses, names, paired state and, during an inquiry, whether they answered),
// and runs the inquiry. Connections are RFCOMM sockets of the kernel (BluetoothSockets).
// The bus is the one DBUS_SYSTEM_BUS_ADDRESS names, else the host's system bus.
#pragma once

#include "platform/CString.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// What the stack's object tree says of one adapter and one device.
struct BluezAdapter {
    std::string path;      // "/org/bluez/hci0"
    bool powered = false;
};
struct BluezDevice {
    std::string path;      // "/org/bluez/hci0/dev_00_11_22_33_44_55"
    std::string adapter;   // the path of the adapter that knows it
    uint64_t address = 0;  // the low 48 bits, most significant byte first as written
    CString name;          // empty when the device reported none
    bool paired = false;
    bool heard = false;    // answered the running inquiry (the stack shows its signal strength)
};
struct BluezObjectTree {
    std::vector<BluezAdapter> adapters;  // in the order of their paths
    std::vector<BluezDevice> devices;    // in the order of their paths
};

// Reads a marshalled answer of the object manager's GetManagedObjects (a whole message in
// the bus's wire format). Objects of other interfaces and properties of other types are
// passed over; a device whose address is not six hexadecimal pairs joined by ":" is left
// out. False with the reason when the bytes are not such an answer.
bool ParseBluezObjectTree(const uint8_t* message, size_t size, BluezObjectTree& tree, std::string& reason);

// "00:11:22:33:44:55" (either letter case) as a 48-bit address; false for any other text.
bool ParseBluezAddress(const std::string& text, uint64_t& address);

// Why the stack cannot list devices.
enum class BluezProblem {
    None,
    NoBus,       // the system's message bus cannot be reached
    NoService,   // nobody serves "org.bluez" (bluetoothd is not running)
    NoAdapter,   // the stack knows no adapter
    AdapterOff,  // no adapter is powered
    Refused,     // the stack answered a call with an error or an unreadable answer
};

// The devices that the first powered adapter knows. With `inquire`, an inquiry of
// `inquirySeconds` runs first and only the devices that answered it are listed; the
// inquiry is stopped again before the function returns. BluezProblem::None, or the
// problem with a sentence for the user in `reason`.
BluezProblem ListBluezDevices(bool inquire, int inquirySeconds, std::vector<BluezDevice>& devices, std::string& reason);

}  // namespace platform
