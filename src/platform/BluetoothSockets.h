// Bluetooth serial-port (RFCOMM) sockets and the devices in range, for printers, device
// links, numbered sockets and the synchronisation link. On a host with BlueZ the sockets
// are the kernel's RFCOMM sockets (the channel of the serial-port service found through
// the device's service records) and the devices come from the stack (BluezStack). A host
// without an adapter (tests, CI, bridges) may name the stand-in in the [Bluetooth]
// section instead: [BluetoothPorts] maps a device address to the endpoint that stands in
// for its serial-port service, a TCP endpoint ("127.0.0.1:5000") or a tty ("/dev/pts/7"),
// and [BluetoothDevices] lists the devices in range; a connect that asks for
// authentication pairs the device for the run.
#pragma once

#include "platform/CString.h"
#include "platform/Sockets.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The choice of the stack:
//   [Bluetooth]
//   Stack=StandIn          the settings' stand-in; anything else (or nothing) is BlueZ
//   InquirySeconds=10      how long discovery listens for devices (BlueZ), 0 to 60
constexpr char16_t kBluetoothSection[] = u"Bluetooth";
// True when the device settings choose the stand-in.
bool BluetoothStandInChosen();

// Keys are the address as 12 hexadecimal digits, with or without colons
// ("0080371234AB=127.0.0.1:5000", "00:80:37:12:34:AB=/dev/pts/7").
constexpr char16_t kBluetoothPortsSection[] = u"BluetoothPorts";

// The address in the two forms the section's keys may take: "0080371234AB" and
// "00:80:37:12:34:AB" (upper-case digits, the low 48 bits).
std::string BluetoothAddressText(uint64_t address, bool withColons);

// A stream socket of the Bluetooth family with the RFCOMM protocol; kInvalidSocket with
// the last error when none can be created (10047 on a host whose kernel has no
// Bluetooth). The stand-in gives an IPv4 stream socket.
Socket CreateBluetoothSocket();

// Connects the socket, blocking, to the serial-port service of the device with the
// address. 0 on success; -1 with the socket error as the last error.
// RFCOMM: the device's service records name the channel of the serial-port service
// (10061 when it has none); errors of the page or the connect are the kernel's.
// Stand-in: WSAETIMEDOUT (10060) when no endpoint answers for the address (none is
// mapped), otherwise the error of the mapped endpoint. A tty endpoint takes the socket's
// descriptor over, raw; SendSocket and ReceiveSocket read and write it like a socket.
int ConnectBluetoothSocket(Socket socket, uint64_t address);

// ---- Devices in range and authentication ---------------------------------------------
// The stand-in's [BluetoothDevices] section lists the devices the radio finds, in inquiry order:
//   Count=2                              the number of devices (present: the device has a radio)
//   Device1=0080371234AB,1,Printer A     address (":" or "-" allowed), authenticated flag, name
//   Device2=00:80:37:00:00:01,0,         a device that reports no name
// Without the section (or its Count) the device has no Bluetooth radio.
constexpr char16_t kBluetoothDevicesSection[] = u"BluetoothDevices";

// The result a lookup start gives on failure, with the socket error as the last error.
constexpr int kBluetoothLookupFailed = -1;
constexpr uint32_t kWsaServiceNotFound = 10108;  // no Bluetooth radio (or no stack to ask)
constexpr uint32_t kWsaNoMoreResults = 10110;    // the end of the list

struct BluetoothDevice {
    uint64_t address = 0;
    CString name;               // empty when the device reports none
    bool authenticated = false; // paired: listed so, or authenticated by a connect of this run
};

// One lookup of the devices in range, fetched one by one.
class BluetoothDeviceLookup {
public:
    // 0, or kBluetoothLookupFailed with kWsaServiceNotFound when the device has no radio
    // (FailureReason says why in a sentence). `flushCache` runs a fresh inquiry and lists
    // the devices that answer it; without it the lookup lists the devices the stack
    // remembers (the stand-in has one list for both).
    int Begin(bool flushCache);
    // The next device; false with kWsaNoMoreResults at the end (or before Begin).
    bool Next(BluetoothDevice& device);
    void End();
    // Why Begin failed, for the user; empty when it did not or the stand-in has no radio.
    const std::string& FailureReason() const { return m_reason; }

private:
    std::vector<BluetoothDevice> m_devices;
    size_t m_next = 0;
    bool m_open = false;
    std::string m_reason;
};

// Asks the stack to authenticate the device when the socket connects (the RFCOMM
// socket's link mode; the stack pairs the device when it is not yet). False with the
// socket error (WSAENOTSOCK for an invalid socket). On the stand-in a connect of such a
// socket reaches only a device in range and, once connected, leaves the device paired.
bool SetBluetoothAuthentication(Socket socket);

// Forgets the stand-in's pairings made by connects (tests).
void ForgetBluetoothPairings();

}  // namespace platform
