// The listener of one incoming data connection over POSIX sockets.
#include "platform/DataListener.h"

#include "platform/LastError.h"
#include "platform/Threads.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace platform {
namespace {

// The same host: the addresses of two records of one family are equal.
bool SameHost(const sockaddr_storage& a, const sockaddr_storage& b)
{
    // Ports are left out of the comparison, because a peer's second connection normally comes from
    // another port than its first.
    if (a.ss_family != b.ss_family)
        return false;
    if (a.ss_family == AF_INET)
        return reinterpret_cast<const sockaddr_in&>(a).sin_addr.s_addr ==
               reinterpret_cast<const sockaddr_in&>(b).sin_addr.s_addr;
    if (a.ss_family == AF_INET6)
        return std::memcmp(&reinterpret_cast<const sockaddr_in6&>(a).sin6_addr,
                           &reinterpret_cast<const sockaddr_in6&>(b).sin6_addr, sizeof(in6_addr)) == 0;
    return false;
}

}  // namespace

DataListener::~DataListener()
{
    const platform::RunEndNoUnwinding noUnwinding;
    Close();
}

void DataListener::Close()
{
    if (m_socket != kInvalidSocket)
        ::close(m_socket);
    // Resetting the handle makes a second Close harmless and lets AcceptFromPeerOf see that
    // nothing is listening. The address and port keep their last values.
    m_socket = kInvalidSocket;
}

// Takes the local address of the connected socket, replaces its port with 0 and listens there, so
// the new port is on the interface the peer already reaches. The address and port members are set
// only on success.
bool DataListener::ListenBeside(Socket connected)
{
    Close();
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (::getsockname(connected, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        SetLastSocketErrorFromErrno();
        return false;
    }
    if (local.ss_family != AF_INET && local.ss_family != AF_INET6) {
        SetLastError(kWsaEAfNoSupport);
        return false;
    }
    m_ipv6 = local.ss_family == AF_INET6;
    // Port 0 makes bind pick a free port; the rest of the address stays as getsockname gave it.
    if (m_ipv6)
        reinterpret_cast<sockaddr_in6&>(local).sin6_port = 0;
    else
        reinterpret_cast<sockaddr_in&>(local).sin_port = 0;
    m_socket = ::socket(local.ss_family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (m_socket < 0) {
        m_socket = kInvalidSocket;
        SetLastSocketErrorFromErrno();
        return false;
    }
    // The second getsockname must follow bind, since only then does the record hold the chosen
    // port in place of 0.
    if (::bind(m_socket, reinterpret_cast<const sockaddr*>(&local), length) != 0 || ::listen(m_socket, 1) != 0 ||
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        // The error is recorded before Close, whose own system call could overwrite errno.
        SetLastSocketErrorFromErrno();
        Close();
        return false;
    }
    char text[INET6_ADDRSTRLEN] = {};
    if (m_ipv6) {
        const auto& address = reinterpret_cast<const sockaddr_in6&>(local);
        ::inet_ntop(AF_INET6, &address.sin6_addr, text, sizeof text);
        // The port is stored in network byte order: bytes 0xC3 0x50 become 50000.
        m_port = ntohs(address.sin6_port);
    } else {
        const auto& address = reinterpret_cast<const sockaddr_in&>(local);
        ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
        m_port = ntohs(address.sin_port);
    }
    m_address = text;
    return true;
}

// Waits for a connection from the host at the other end of the connected socket. The caller owns
// the returned socket; the listener stays open either way.
Socket DataListener::AcceptFromPeerOf(Socket connected, uint32_t milliseconds)
{
    sockaddr_storage peer{};
    socklen_t peerLength = sizeof peer;
    if (m_socket == kInvalidSocket ||
        ::getpeername(connected, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) {
        SetLastError(kWsaENotConn);
        return kInvalidSocket;
    }
    // One fixed deadline covers the whole loop, so interruptions and connections from other hosts
    // don't prolong the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        // The cast drops fractions, so less than a whole millisecond left counts as timed out, and
        // a wait of 0 fails without polling.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            SetLastError(kWsaETimedOut);
            return kInvalidSocket;
        }
        pollfd wait{m_socket, POLLIN, 0};
        const int ready = PollServing(&wait, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            SetLastSocketErrorFromErrno();
            return kInvalidSocket;
        }
        // Goes back to the deadline check, which alone reports the timeout.
        if (ready == 0)
            continue;
        sockaddr_storage from{};
        socklen_t fromLength = sizeof from;
        // Accepted sockets don't inherit close-on-exec from the listener, so it is asked for
        // again.
        const Socket accepted = ::accept4(m_socket, reinterpret_cast<sockaddr*>(&from), &fromLength, SOCK_CLOEXEC);
        if (accepted < 0) {
            // The pending connection can vanish between poll and accept; that ends only this
            // attempt, not the wait.
            if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN)
                continue;
            SetLastSocketErrorFromErrno();
            return kInvalidSocket;
        }
        // Only the server may open the data connection: anyone else who found the port
        // would otherwise receive an upload or feed a download.
        if (SameHost(from, peer))
            return accepted;
        ::close(accepted);
    }
}

}  // namespace platform
