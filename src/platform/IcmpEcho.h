// ICMP echo as the device's IP helper offers it: open an echo handle, send one echo
// request with given data and wait for its reply, close the handle. On the host the
// handle is an unprivileged ICMP datagram socket where the system allows one, else a
// raw ICMP socket; with neither the open fails with access denied.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

// Reply status values of the echo service (0 is success).
constexpr uint32_t kIcmpStatusSuccess = 0;
constexpr uint32_t kIcmpStatusDestinationUnreachable = 11003;
constexpr uint32_t kIcmpStatusTimedOut = 11010;

struct IcmpEchoReply {
    uint32_t status = kIcmpStatusTimedOut;
    uint32_t roundTripMs = 0;
    std::vector<uint8_t> data;  // the echoed bytes
};

class IcmpEchoHandle {
public:
    // Null with the last error set when no ICMP socket can be opened (5 when the
    // system refuses both kinds).
    static std::unique_ptr<IcmpEchoHandle> Open();
    ~IcmpEchoHandle();
    IcmpEchoHandle(const IcmpEchoHandle&) = delete;
    IcmpEchoHandle& operator=(const IcmpEchoHandle&) = delete;

    // Sends one echo request with the data to the IPv4 address (network byte order) and
    // waits up to `timeoutMs` for its reply. True when a reply came (its status, data and
    // round-trip time in `reply`); false when none came in time or the send failed.
    bool SendEcho(uint32_t address, const uint8_t* data, uint16_t size, uint32_t timeoutMs, IcmpEchoReply& reply);

    bool IsRaw() const { return m_raw; }

private:
    IcmpEchoHandle(int socket, bool raw);

    int m_socket;
    bool m_raw;
    uint16_t m_identifier;
    uint16_t m_sequence = 0;
};

// The address of a dotted IPv4 text as the socket layer's inet_addr reads it (network
// byte order); kNoInetAddress (all ones) when the text is no address.
constexpr uint32_t kNoInetAddress = 0xFFFFFFFF;
uint32_t InetAddress(const char* text);

// Tests: while set, the system refuses both kinds of ICMP socket as it does for a user
// without the ping group's right or raw-socket capability.
void SetIcmpSocketsRefused(bool refused);

}  // namespace platform
