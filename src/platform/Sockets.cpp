// Socket calls over POSIX. The device's select reports a failed connect in the
// exception set and a completed one as writable; here both are told apart through the
// socket's pending error.
#include "platform/Sockets.h"

#include "platform/LastError.h"
#include "platform/Threads.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace platform {
namespace {

int PendingError(Socket socket)
{
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return errno;
    return error;
}

}  // namespace

Socket CreateTcpSocket()
{
    const Socket socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (socket < 0) {
        SetLastSocketErrorFromErrno();
        return kInvalidSocket;
    }
    return socket;
}

bool ShutdownSocket(Socket socket, bool sending)
{
    if (::shutdown(socket, sending ? SHUT_WR : SHUT_RD) != 0) {
        SetLastSocketErrorFromErrno();
        return false;
    }
    return true;
}

bool CloseSocket(Socket socket)
{
    if (::close(socket) != 0) {
        SetLastSocketErrorFromErrno();
        return false;
    }
    return true;
}

bool SetSocketNonBlocking(Socket socket, bool nonBlocking)
{
    const int flags = ::fcntl(socket, F_GETFL);
    if (flags < 0 || ::fcntl(socket, F_SETFL, nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) != 0) {
        SetLastSocketErrorFromErrno();
        return false;
    }
    return true;
}

int ConnectSocket(Socket socket, const sockaddr* address, socklen_t length)
{
    if (::connect(socket, address, length) != 0) {
        SetLastSocketErrorFromErrno();
        return -1;
    }
    return 0;
}

bool SetSocketLinger(Socket socket, int seconds)
{
    linger value{};
    value.l_onoff = seconds > 0 ? 1 : 0;
    value.l_linger = seconds > 0 ? seconds : 0;
    if (::setsockopt(socket, SOL_SOCKET, SO_LINGER, &value, sizeof value) != 0) {
        SetLastSocketErrorFromErrno();
        return false;
    }
    return true;
}

int SendSocket(Socket socket, const void* data, size_t size)
{
    ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == ENOTSOCK)
        sent = ::write(socket, data, size);  // a tty standing in for a Bluetooth socket
    if (sent < 0) {
        SetLastSocketErrorFromErrno();
        return -1;
    }
    return static_cast<int>(sent);
}

int ReceiveSocket(Socket socket, void* buffer, size_t size)
{
    ssize_t got = ::recv(socket, buffer, size, 0);
    if (got < 0 && errno == ENOTSOCK)
        got = ::read(socket, buffer, size);  // a tty standing in for a Bluetooth socket
    if (got < 0) {
        SetLastSocketErrorFromErrno();
        return -1;
    }
    return static_cast<int>(got);
}

bool SetSocketNoDelay(Socket socket)
{
    const int on = 1;
    if (::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
        SetLastSocketErrorFromErrno();
        return false;
    }
    return true;
}

int GetSocketSendBufferSize(Socket socket)
{
    int size = 0;
    socklen_t length = sizeof size;
    if (::getsockopt(socket, SOL_SOCKET, SO_SNDBUF, &size, &length) != 0) {
        SetLastSocketErrorFromErrno();
        return -1;
    }
    return size;
}

bool LookUpIpv4Host(const std::string& name, uint32_t& address)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (name.empty() || ::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found)
        return false;
    address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(found);
    return true;
}

int WaitSocket(Socket socket, SocketWait what, uint32_t milliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd wait{socket, POLLOUT, 0};
        const int ready = PollServing(&wait, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            SetLastSocketErrorFromErrno();
            return -1;
        }
        if (wait.revents & POLLNVAL) {
            SetLastError(kWsaENotSock);
            return -1;
        }
        if (ready > 0) {
            const bool failed = (wait.revents & (POLLERR | POLLHUP)) != 0 || PendingError(socket) != 0;
            if (failed == (what == SocketWait::Exception))
                return 1;
            if (what == SocketWait::Exception)
                return 0;  // connected: nothing for the exception set
            // Failed while waiting to write: the device's select would not report it as
            // writable; the exception set has it.
            if (left.count() <= 0)
                return 0;
            PollServing(nullptr, 0, static_cast<int>(left.count()));
            return 0;
        }
        return 0;
    }
}

int SendAll(Socket socket, const void* data, size_t size, uint32_t waitMs)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    size_t sent = 0;
    while (sent < size) {
        const int result = SendSocket(socket, bytes + sent, size - sent);
        if (result > 0) {
            sent += static_cast<size_t>(result);
            continue;
        }
        if (result < 0 && GetLastError() == kWsaEWouldBlock &&
            WaitSocket(socket, SocketWait::Writable, waitMs) > 0)
            continue;
        if (result == 0)
            SetLastError(kWsaEWouldBlock);
        return -1;
    }
    return static_cast<int>(sent);
}

Socket CreateUdpSocket()
{
    const Socket socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (socket < 0) {
        SetLastSocketErrorFromErrno();
        return kInvalidSocket;
    }
    return socket;
}

bool ShutdownSocketBoth(Socket socket)
{
    if (::shutdown(socket, SHUT_RDWR) != 0) {
        SetLastSocketErrorFromErrno();
        return false;
    }
    return true;
}

bool BindSocketToPort(Socket socket, uint16_t port)
{
    int type = 0;
    socklen_t typeLength = sizeof type;
    if (::getsockopt(socket, SOL_SOCKET, SO_TYPE, &type, &typeLength) == 0 && type == SOCK_STREAM) {
        // The device lets a listener take a port at once; here TIME_WAIT would hold it.
        const int on = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(port);
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        SetLastSocketErrorFromErrno();
        return false;
    }
    return true;
}

bool ListenSocket(Socket socket, int backlog)
{
    if (::listen(socket, backlog) != 0) {
        SetLastSocketErrorFromErrno();
        return false;
    }
    return true;
}

Socket AcceptSocket(Socket listening, uint32_t& clientAddress)
{
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const Socket client = ::accept4(listening, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (client < 0) {
        SetLastSocketErrorFromErrno();
        return kInvalidSocket;
    }
    clientAddress = peer.sin_family == AF_INET ? peer.sin_addr.s_addr : 0;
    return client;
}

int SendSocketTo(Socket socket, const void* data, size_t size, uint32_t address, uint16_t port)
{
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = address;
    target.sin_port = htons(port);
    const ssize_t sent =
        ::sendto(socket, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&target), sizeof target);
    if (sent < 0) {
        SetLastSocketErrorFromErrno();
        return -1;
    }
    return static_cast<int>(sent);
}

int ReceiveSocketFrom(Socket socket, void* buffer, size_t size, uint32_t& address, uint16_t& port)
{
    sockaddr_in sender{};
    socklen_t length = sizeof sender;
    ssize_t got = ::recvfrom(socket, buffer, size, 0, reinterpret_cast<sockaddr*>(&sender), &length);
    if (got < 0 && errno == ENOTSOCK) {
        got = ::read(socket, buffer, size);  // a tty standing in for a Bluetooth socket
        length = 0;
    }
    if (got < 0) {
        SetLastSocketErrorFromErrno();
        return -1;
    }
    if (length == 0 || sender.sin_family != AF_INET) {
        // A connected stream names no sender: its peer is the sender.
        length = sizeof sender;
        if (::getpeername(socket, reinterpret_cast<sockaddr*>(&sender), &length) != 0 || sender.sin_family != AF_INET)
            sender = sockaddr_in{};
    }
    address = sender.sin_addr.s_addr;
    port = ntohs(sender.sin_port);
    return static_cast<int>(got);
}

bool SetSocketBroadcast(Socket socket, bool on)
{
    const int value = on ? 1 : 0;
    if (::setsockopt(socket, SOL_SOCKET, SO_BROADCAST, &value, sizeof value) != 0) {
        SetLastSocketErrorFromErrno();
        return false;
    }
    return true;
}

uint32_t TakeSocketError(Socket socket)
{
    const int error = PendingError(socket);
    return error == 0 ? 0 : SocketErrorFromErrno(error);
}

std::string Ipv4AddressText(uint32_t networkAddress)
{
    const uint32_t host = ntohl(networkAddress);
    return std::to_string(host >> 24) + "." + std::to_string((host >> 16) & 0xFF) + "." +
           std::to_string((host >> 8) & 0xFF) + "." + std::to_string(host & 0xFF);
}

}  // namespace platform
