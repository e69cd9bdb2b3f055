// A listening socket for one incoming data connection, as FTP's active mode needs it: it
// listens beside a connected socket (on that socket's local address, IPv4 or IPv6, on a
// port the system picks) and takes one connection from that socket's peer only.
#pragma once

#include "platform/Sockets.h"

#include <cstdint>
#include <string>

namespace platform {

class DataListener {
public:
    DataListener() = default;
    ~DataListener();
    DataListener(const DataListener&) = delete;
    DataListener& operator=(const DataListener&) = delete;

    // Listens on the local address of `connected`; false with the last error.
    bool ListenBeside(Socket connected);
    bool IsIpv6() const { return m_ipv6; }
    // The address listened on in its text form ("10.0.0.2", "fe80::1") and the port.
    const std::string& AddressText() const { return m_address; }
    uint16_t Port() const { return m_port; }

    // Waits up to `milliseconds` for a connection from the peer of `connected`; one from
    // any other address is closed at once and the wait goes on. The connected socket, or
    // kInvalidSocket with the last error (10060 when none came in time).
    Socket AcceptFromPeerOf(Socket connected, uint32_t milliseconds);
    void Close();

private:
    Socket m_socket = kInvalidSocket;
    bool m_ipv6 = false;
    std::string m_address;
    uint16_t m_port = 0;
};

}  // namespace platform
