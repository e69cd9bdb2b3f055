// The few socket calls that the runtime's connection helpers need, with the device's
// socket error codes (WSA numbering) left as the last error. A socket is the host's
// descriptor; addresses are the host's socket address records.
#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

using Socket = int;
constexpr Socket kInvalidSocket = -1;

// A TCP socket over IPv4; kInvalidSocket with the last error on failure.
Socket CreateTcpSocket();
bool CloseSocket(Socket socket);
// Shuts the socket down for sending or for receiving; false with the last error.
bool ShutdownSocket(Socket socket, bool sending);
// Makes a later close wait up to `seconds` for unsent data to go out (0: close at once).
bool SetSocketLinger(Socket socket, int seconds);
bool SetSocketNonBlocking(Socket socket, bool nonBlocking);
// How long a connect, a name lookup or a TLS handshake that has no time-out of its own
// may take: [PortLimits] ReadTimeLimit of the device settings (60000 ms when missing).
uint32_t PeerWaitBoundMs();
// 0 on success, -1 with the last error. A non-blocking socket is connected as connect(2)
// does (10035 while the connect is pending). A blocking socket never blocks the thread:
// the connect runs non-blocking and is waited for through PollServing, so a serving
// thread keeps taking the host's events, for up to `milliseconds` (10060 once they
// passed; 10004 when the run ends meanwhile), then the socket is blocking again.
int ConnectSocket(Socket socket, const sockaddr* address, socklen_t length, uint32_t milliseconds);
// The same, bounded by PeerWaitBoundMs.
int ConnectSocket(Socket socket, const sockaddr* address, socklen_t length);
// The socket's send or receive time-out (SetSocketTimeouts); kInfinite when it has none.
uint32_t SocketTimeoutMs(Socket socket, bool sending);
// Waits through PollServing until the descriptor can be written (`writing`) or read (an
// error or hang-up counts: the call that follows reports it), up to `milliseconds`
// (0xFFFFFFFF: no bound). 1 when it can, 0 on time-out, -1 with the last error (10004
// when the run ends meanwhile).
int WaitSocketReady(Socket socket, bool writing, uint32_t milliseconds);

// What a select-style wait looks for.
enum class SocketWait {
    Writable,   // the socket can be written (a pending connect has completed)
    Exception,  // a pending connect has failed
};
// One send (never raising SIGPIPE) and one receive: the count moved, -1 with the last
// error (10035 while a non-blocking socket would block, and when a blocking socket's send
// or receive time-out passed); a receive gives 0 when the peer has closed. On a blocking
// socket the wait for room or bytes goes through PollServing, bounded by the socket's
// send or receive time-out (SetSocketTimeouts; none: until the peer acts or the run
// ends). A tty that stands in for a Bluetooth socket is written and read as it is.
int SendSocket(Socket socket, const void* data, size_t size);
int ReceiveSocket(Socket socket, void* buffer, size_t size);
// Turns off the coalescing of small sends (TCP_NODELAY); false with the last error.
bool SetSocketNoDelay(Socket socket);
// The size of the socket's send buffer in bytes; -1 with the last error.
int GetSocketSendBufferSize(Socket socket);
// The first IPv4 address of a host name, in network order; false when it has none, or
// when the host's resolver has not answered within `milliseconds` (PeerWaitBoundMs when
// not given). A name is looked up on a worker thread whose end the calling thread waits
// for through PollServing; a worker still waiting for the resolver after the bound ends
// on its own, holding only its own copy of the name.
bool LookUpIpv4Host(const std::string& name, uint32_t& address);
bool LookUpIpv4Host(const std::string& name, uint32_t& address, uint32_t milliseconds);

// 1 when the socket reached the state within the time-out, 0 on time-out, -1 on error.
int WaitSocket(Socket socket, SocketWait what, uint32_t milliseconds);

// Sends every byte: a send that takes part of them is followed by another for the rest,
// and a non-blocking socket that would block is waited for up to waitMs each time. The
// count sent (size) or -1 with the last error.
int SendAll(Socket socket, const void* data, size_t size, uint32_t waitMs = 10000);

// ---- Listening, datagrams and addresses (the numbered socket commands) ----------------
// Addresses are IPv4 in network order, ports in host order.

// A UDP socket over IPv4; kInvalidSocket with the last error on failure.
Socket CreateUdpSocket();
// Shuts the socket down both ways; false with the last error.
bool ShutdownSocketBoth(Socket socket);
// Binds to every local address and the port; a listening stream socket may take a port
// whose earlier connections are still winding down. False with the last error.
bool BindSocketToPort(Socket socket, uint16_t port);
bool ListenSocket(Socket socket, int backlog);
// One accept: the client socket and its address, or kInvalidSocket with the last error
// (10035 while no client waits on a non-blocking socket).
Socket AcceptSocket(Socket listening, uint32_t& clientAddress);
// A datagram (or a stream send) to the address and port; the count sent, -1 with the
// last error.
int SendSocketTo(Socket socket, const void* data, size_t size, uint32_t address, uint16_t port);
// One receive with the sender: a datagram's sender, for a connected stream the peer. A
// tty standing in for a Bluetooth socket is read as it is and names no sender (0, 0).
int ReceiveSocketFrom(Socket socket, void* buffer, size_t size, uint32_t& address, uint16_t& port);
bool SetSocketBroadcast(Socket socket, bool on);
// The error a socket holds (a failed non-blocking connect) as a socket error code; 0 for
// none.
uint32_t TakeSocketError(Socket socket);
// The address in dotted decimal ("10.0.0.1").
std::string Ipv4AddressText(uint32_t networkAddress);

}  // namespace platform
