// Bluetooth serial-port (RFCOMM) sockets as the device's socket layer gives them. This
// host has no Bluetooth radio of its own: the [BluetoothPorts] section of the device
// settings maps a device address to the endpoint that stands in for the remote device's
// serial-port service, a TCP endpoint ("127.0.0.1:5000") or a tty ("/dev/pts/7").
// Printers, device links and the synchronisation link all connect through here.
#pragma once

#include "platform/Sockets.h"

#include <cstdint>
#include <string>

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

}  // namespace platform
