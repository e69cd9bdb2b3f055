// Bluetooth serial-port sockets over the endpoints the device settings map addresses to:
// a TCP connect for "host:port", or the tty opened raw and put in the socket's place.
#include "platform/BluetoothSockets.h"

#include "platform/DeviceSettings.h"
#include "platform/LastError.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

namespace platform {
namespace {

// "host:port" with a port of 1 to 65535; false for anything else.
bool SplitEndpoint(const std::string& endpoint, std::string& host, uint16_t& port)
{
    const size_t colon = endpoint.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= endpoint.size())
        return false;
    unsigned long value = 0;
    for (size_t i = colon + 1; i < endpoint.size(); ++i) {
        if (endpoint[i] < '0' || endpoint[i] > '9' || (value = value * 10 + static_cast<unsigned long>(endpoint[i] - '0')) > 65535)
            return false;
    }
    if (value == 0)
        return false;
    host = endpoint.substr(0, colon);
    port = static_cast<uint16_t>(value);
    return true;
}

int ConnectToTty(Socket socket, const std::string& path)
{
    const int tty = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) {
        SetLastSocketErrorFromErrno();
        return -1;
    }
    termios state{};
    if (::tcgetattr(tty, &state) == 0) {
        ::cfmakeraw(&state);
        state.c_cflag |= CLOCAL | CREAD;
        state.c_cc[VMIN] = 1;
        state.c_cc[VTIME] = 0;
        ::tcsetattr(tty, TCSANOW, &state);
    }
    // The caller keeps its descriptor number: the tty takes the socket's place.
    const bool placed = ::dup3(tty, socket, O_CLOEXEC) == socket;
    if (!placed)
        SetLastSocketErrorFromErrno();
    ::close(tty);
    return placed ? 0 : -1;
}

}  // namespace

std::string BluetoothAddressText(uint64_t address, bool withColons)
{
    char text[20];
    const auto byte = [&](int index) { return static_cast<unsigned>((address >> (8 * (5 - index))) & 0xFF); };
    if (withColons)
        std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", byte(0), byte(1), byte(2), byte(3), byte(4), byte(5));
    else
        std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X", byte(0), byte(1), byte(2), byte(3), byte(4), byte(5));
    return text;
}

Socket CreateBluetoothSocket()
{
    // An IPv4 stream socket stands in; a tty endpoint replaces it at the connect.
    return CreateTcpSocket();
}

int ConnectBluetoothSocket(Socket socket, uint64_t address)
{
    const CString section(kBluetoothPortsSection);
    CString mapped = GetDeviceSetting(section, CString(BluetoothAddressText(address, false)));
    if (mapped.IsEmpty())
        mapped = GetDeviceSetting(section, CString(BluetoothAddressText(address, true)));
    const std::string endpoint = mapped.ToUtf8();
    if (endpoint.empty()) {
        // No device answers the page for this address.
        SetLastError(kWsaETimedOut);
        return -1;
    }
    if (endpoint[0] == '/')
        return ConnectToTty(socket, endpoint);
    std::string host;
    uint16_t port = 0;
    uint32_t ipv4 = 0;
    if (!SplitEndpoint(endpoint, host, port) || (::inet_pton(AF_INET, host.c_str(), &ipv4) != 1 && !LookUpIpv4Host(host, ipv4))) {
        SetLastError(kWsaEHostUnreach);
        return -1;
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = ipv4;
    target.sin_port = htons(port);
    return ConnectSocket(socket, reinterpret_cast<const sockaddr*>(&target), sizeof target);
}

}  // namespace platform
