// Bluetooth serial-port (RFCOMM) sockets as the device's socket layer gives them. This
// host has no Bluetooth radio of its own: the [BluetoothPorts] section of the device
// settings maps a device address to the endpoint that stands in for the remote device's
// serial-port service, a TCP endpoint ("127.0.0.1:5000") or a tty ("/dev/pts/7").
// Printers, device links and the synchronisation link all connect through here. The
// devices in range, their names and paired state come from the [BluetoothDevices]
// section; a connect that asks for authentication pairs the device for the run.
#pragma once

#include "platform/CString.h"
#include "platform/Sockets.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Keys are the address as 12 hexadecimal digits, with or without colons
// ("0080371234AB=127.0.0.1:5000", "00:80:37:12:34:AB=/dev/pts/7").
constexpr char16_t kBluetoothPortsSection[] = u"BluetoothPorts";

// The address in the two forms the section's keys may take: "0080371234AB" and
// "00:80:37:12:34:AB" (upper-case digits, the low 48 bits).
std::string BluetoothAddressText(uint64_t address, bool withColons);

// A stream socket of the Bluetooth family with the RFCOMM protocol; kInvalidSocket with
// the last error when none can be created.
Socket CreateBluetoothSocket();

// Connects the socket, blocking, to the serial-port service of the device with the
// address. 0 on success; -1 with the socket error as the last error: WSAETIMEDOUT
// (10060) when no endpoint answers for the address (none is mapped), otherwise the
// error of the mapped endpoint. A tty endpoint takes the socket's descriptor over, raw;
// SendSocket and ReceiveSocket read and write it like a socket.
int ConnectBluetoothSocket(Socket socket, uint64_t address);

// ---- Devices in range and authentication ---------------------------------------------
// The [BluetoothDevices] section lists the devices the radio finds, in inquiry order:
//   Count=2                              the number of devices (present: the device has a radio)
//   Device1=0080371234AB,1,Printer A     address (":" or "-" allowed), authenticated flag, name
//   Device2=00:80:37:00:00:01,0,         a device that reports no name
// Without the section (or its Count) the device has no Bluetooth radio.
constexpr char16_t kBluetoothDevicesSection[] = u"BluetoothDevices";

// The result a lookup start gives on failure, with the socket error as the last error.
constexpr int kBluetoothLookupFailed = -1;
constexpr uint32_t kWsaServiceNotFound = 10108;  // no Bluetooth radio
constexpr uint32_t kWsaNoMoreResults = 10110;    // the end of the list

struct BluetoothDevice {
    uint64_t address = 0;
    CString name;               // empty when the device reports none
    bool authenticated = false; // paired: listed so, or authenticated by a connect of this run
};

// One lookup of the devices in range, fetched one by one.
class BluetoothDeviceLookup {
public:
    // 0, or kBluetoothLookupFailed with kWsaServiceNotFound when the device has no radio.
    // `flushCache` asks for a fresh inquiry rather than the devices the stack remembers
    // (both are the same list here).
    int Begin(bool flushCache);
    // The next device; false with kWsaNoMoreResults at the end (or before Begin).
    bool Next(BluetoothDevice& device);
    void End();

private:
    std::vector<BluetoothDevice> m_devices;
    size_t m_next = 0;
    bool m_open = false;
};

// Asks the stack to authenticate the device when the socket connects (the RFCOMM
// socket option). False with WSAENOTSOCK for an invalid socket. A connect of such a socket
// reaches only a device in range and, once connected, leaves the device paired.
bool SetBluetoothAuthentication(Socket socket);

// Forgets the pairings made by connects (tests).
void ForgetBluetoothPairings();

}  // namespace platform
