// The few socket calls that the runtime's connection helpers need, with the device's
// socket error codes (WSA numbering) left as the last error. A socket is the host's
// descriptor; addresses are the host's socket address records.
#pragma once

#include <sys/socket.h>

#include <cstdint>

namespace platform {

using Socket = int;
constexpr Socket kInvalidSocket = -1;

// A TCP socket over IPv4; kInvalidSocket with the last error on failure.
Socket CreateTcpSocket();
bool CloseSocket(Socket socket);
// Shuts the socket down for sending or for receiving; false with the last error.
bool ShutdownSocket(Socket socket, bool sending);
bool SetSocketNonBlocking(Socket socket, bool nonBlocking);
// 0 on success, -1 with the last error (10035 while a non-blocking connect is pending).
int ConnectSocket(Socket socket, const sockaddr* address, socklen_t length);

// What a select-style wait looks for.
enum class SocketWait {
    Writable,   // the socket can be written (a pending connect has completed)
    Exception,  // a pending connect has failed
};
// 1 when the socket reached the state within the time-out, 0 on time-out, -1 on error.
int WaitSocket(Socket socket, SocketWait what, uint32_t milliseconds);

}  // namespace platform
