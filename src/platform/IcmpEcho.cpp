// The echo handle over the host's ICMP sockets: a datagram socket (the kernel fills in
// the identifier and hands back only our replies, without the IP header) or a raw socket
// (every ICMP packet arrives with its IP header; ours are picked by identifier and
// sequence).
#include "platform/IcmpEcho.h"

#include "platform/Clock.h"
#include "platform/LastError.h"
#include "platform/Threads.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace platform {
namespace {

// Sends an ICMP echo request and picks its answer out of whatever the socket delivers. Open tries
// a datagram socket first and falls back to a raw one; the choice stays with the handle, because
// it decides how SendEcho parses what it receives. SendEcho builds the packet, sends it, then
// keeps reading until a packet matches by sequence, and on a raw socket by identifier too, or the
// time runs out. The handle owns its descriptor, and its sequence counter has no lock, so calls on
// one handle must not overlap.
constexpr uint8_t kEchoReply = 0;
constexpr uint8_t kDestinationUnreachable = 3;
constexpr uint8_t kEchoRequest = 8;
constexpr size_t kIcmpHeaderSize = 8;

std::atomic<bool> g_refused{false};

// Sums the bytes as 16-bit words, high byte first, and inverts the result. A request without data,
// with identifier 0x1234 and sequence 1, sums 0x0800 + 0x1234 + 1 = 0x1A35 and gives 0xE5CA.
uint16_t Checksum(const uint8_t* bytes, size_t size)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2)
        sum += static_cast<uint32_t>(bytes[i] << 8 | bytes[i + 1]);
    // An odd last byte counts as the high half of a word: a final 0xAB adds 0xAB00.
    if (size % 2 != 0)
        sum += static_cast<uint32_t>(bytes[size - 1] << 8);
    // Carries above 16 bits are added back at the low end, so 0x1FFFE folds to 0xFFFF.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

uint16_t ReadBigEndian16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

}  // namespace

uint32_t InetAddress(const char* text)
{
    return ::inet_addr(text);
}

void SetIcmpSocketsRefused(bool refused)
{
    g_refused = refused;
}

std::unique_ptr<IcmpEchoHandle> IcmpEchoHandle::Open()
{
    if (g_refused) {
        SetLastError(kErrorAccessDenied);
        return nullptr;
    }
    int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    bool raw = false;
    if (socket < 0) {
        socket = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        raw = true;
    }
    // errno now comes from the raw attempt, which has overwritten that of the datagram one.
    if (socket < 0) {
        const int error = errno;
        SetLastError(error == EACCES || error == EPERM ? kErrorAccessDenied : ErrorFromErrno(error));
        return nullptr;
    }
    return std::unique_ptr<IcmpEchoHandle>(new IcmpEchoHandle(socket, raw));
}

IcmpEchoHandle::IcmpEchoHandle(int socket, bool raw)
    : m_socket(socket), m_raw(raw), m_identifier(static_cast<uint16_t>(::getpid() ^ socket))
{
}

IcmpEchoHandle::~IcmpEchoHandle()
{
    ::close(m_socket);
}

bool IcmpEchoHandle::SendEcho(uint32_t address, const uint8_t* data, uint16_t size, uint32_t timeoutMs,
                              IcmpEchoReply& reply)
{
    reply = IcmpEchoReply();
    // The counter is 16 bits wide like the packet field, so 65535 is followed by 0.
    const uint16_t sequence = ++m_sequence;
    std::vector<uint8_t> packet(kIcmpHeaderSize + size);
    packet[0] = kEchoRequest;
    packet[4] = static_cast<uint8_t>(m_identifier >> 8);
    packet[5] = static_cast<uint8_t>(m_identifier);
    packet[6] = static_cast<uint8_t>(sequence >> 8);
    packet[7] = static_cast<uint8_t>(sequence);
    if (size > 0)
        std::memcpy(packet.data() + kIcmpHeaderSize, data, size);
    // The checksum field is still zero from the vector's initialisation, as the sum requires; it
    // is filled in only afterwards.
    const uint16_t sum = Checksum(packet.data(), packet.size());
    packet[2] = static_cast<uint8_t>(sum >> 8);
    packet[3] = static_cast<uint8_t>(sum);

    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = address;
    const int64_t sentAt = GetClock().MonotonicMs();
    if (::sendto(m_socket, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&target), sizeof target) < 0) {
        SetLastSocketErrorFromErrno();
        return false;
    }

    // The wait itself is real time: the network does not follow a test's clock.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<uint8_t> buffer(65536);
    for (;;) {
        // Recomputed on each pass, so unrelated packets cannot prolong the wait. A timeout of 0
        // returns here right after sending, with the status still timed out.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd waiting{m_socket, POLLIN, 0};
        const int ready = PollServing(&waiting, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t received =
            ::recvfrom(m_socket, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (received < 0)
            continue;
        size_t offset = 0;
        if (m_raw) {
            if (received < 20)
                continue;
            // The low nibble counts 32-bit words: a first byte of 0x45 gives 5 * 4 = 20 bytes.
            offset = static_cast<size_t>(buffer[0] & 0x0F) * 4;
        }
        if (static_cast<size_t>(received) < offset + kIcmpHeaderSize)
            continue;
        const uint8_t* icmp = buffer.data() + offset;
        const size_t icmpSize = static_cast<size_t>(received) - offset;
        uint8_t type = icmp[0];
        const uint8_t* echo = icmp;
        // The identifier and sequence to compare are those of the quoted request, so `echo` moves
        // there while `icmp` stays on the outer message. The smallest quote needs 8 + 20 + 8 = 36
        // bytes; the check after the move covers a quoted IP header with options.
        if (m_raw && type == kDestinationUnreachable) {
            // The quoted request: its IP header, then our ICMP header.
            if (icmpSize < kIcmpHeaderSize + 20 + kIcmpHeaderSize)
                continue;
            const uint8_t* quoted = icmp + kIcmpHeaderSize;
            echo = quoted + static_cast<size_t>(quoted[0] & 0x0F) * 4;
            if (echo + kIcmpHeaderSize > icmp + icmpSize || echo[0] != kEchoRequest)
                continue;
        } else if (type != kEchoReply) {
            continue;
        }
        // A datagram socket's identifier is the kernel's; it delivers only our own.
        if (m_raw && ReadBigEndian16(echo + 4) != m_identifier)
            continue;
        if (ReadBigEndian16(echo + 6) != sequence)
            continue;
        reply.roundTripMs = static_cast<uint32_t>(GetClock().MonotonicMs() - sentAt);
        // Unreachable still returns true, as an answer did come, but leaves the reply's data
        // empty.
        if (type == kDestinationUnreachable) {
            reply.status = kIcmpStatusDestinationUnreachable;
            return true;
        }
        reply.status = kIcmpStatusSuccess;
        reply.data.assign(icmp + kIcmpHeaderSize, icmp + icmpSize);
        return true;
    }
}

}  // namespace platform
