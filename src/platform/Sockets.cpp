// Socket calls over POSIX. The device's select reports a failed connect in the
// exception set and a completed one as writable; here both are told apart through the
// socket's pending error.
#include "platform/Sockets.h"

#include "platform/DeviceSettings.h"
#include "platform/LastError.h"
#include "platform/Threads.h"
#include "platform/NumberSetting.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <system_error>
#include <thread>

namespace platform {
namespace {

// Reading SO_ERROR also clears it, so an error is reported once: ConnectSocket, WaitSocket and
// TakeSocketError each use it up. When the query itself fails, its errno is returned instead, so a
// bad descriptor never looks like a socket without error.
int PendingError(Socket socket)
{
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return errno;
    return error;
}

// A descriptor whose flags cannot be read counts as blocking; the send or receive that follows
// then reports what is wrong with it.
bool IsNonBlocking(int descriptor)
{
    const int flags = ::fcntl(descriptor, F_GETFL);
    return flags >= 0 && (flags & O_NONBLOCK) != 0;
}

}  // namespace

// A time-out of zero means none is set, and a failed query (a tty, for one) is treated the same:
// both give kInfinite.
uint32_t SocketTimeoutMs(Socket socket, bool sending)
{
    const int option = sending ? SO_SNDTIMEO : SO_RCVTIMEO;
    timeval value{};
    socklen_t length = sizeof value;
    if (::getsockopt(socket, SOL_SOCKET, option, &value, &length) != 0 || (value.tv_sec == 0 && value.tv_usec == 0))
        return kInfinite;
    // Microseconds are rounded up: 1 s and 500 us give 1000 + 1499 / 1000 = 1001. A time-out of 1
    // us becomes 1 ms and not 0, which MoveServing would take as already passed.
    const int64_t milliseconds = static_cast<int64_t>(value.tv_sec) * 1000 + (value.tv_usec + 999) / 1000;
    // The cap keeps a very long but finite time-out from being read as kInfinite.
    return static_cast<uint32_t>(std::min<int64_t>(milliseconds, kInfinite - 1));
}

namespace {

// The last error of a serving wait that failed: an early end of the run cancels the call.
void SetLastErrorOfWait()
{
    if (errno == ECANCELED)
        SetLastError(kWsaEIntr);
    else
        SetLastSocketErrorFromErrno();
}

}  // namespace

// differs: peer-waits-bounded
uint32_t PeerWaitBoundMs()
{
    constexpr int64_t kDefaultMs = 60000;
    // The longest a bound in milliseconds of this program is (as the HTTP requests read it).
    constexpr int64_t kLongestMs = 0x7FFFFFFF;
    return static_cast<uint32_t>(NumberSetting(u"PortLimits", u"ReadTimeLimit", kDefaultMs, 1, kLongestMs));
}

// Gives 1 when the socket is ready, 0 when the time has passed, and -1 with the last error set. An
// error or hang-up on the socket counts as ready: the caller's next call on it finds out which.
int WaitSocketReady(Socket socket, bool writing, uint32_t milliseconds)
{
    const short events = writing ? POLLOUT : POLLIN;
    // Fixed once, so that interrupted or early-ending waits do not lengthen the whole. With
    // kInfinite it is not looked at, since `wait` stays -1.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        int wait = -1;
        if (milliseconds != kInfinite) {
            // Rounded up: with 0.4 ms left, a wait of 0 would make the loop spin until the
            // deadline, while 1 sleeps past it.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // A deadline already passed still gives one look at the socket with a wait of 0. A
            // wait beyond INT32_MAX is cut to it, and the loop goes on with the rest.
            wait = static_cast<int>(std::clamp<int64_t>(left.count(), 0, INT32_MAX));
        }
        pollfd entry{socket, events, 0};
        const int ready = PollServing(&entry, 1, wait);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            SetLastErrorOfWait();
            return -1;
        }
        if (ready == 0) {
            if (wait >= 0 && std::chrono::steady_clock::now() >= deadline)
                return 0;
            continue;
        }
        // poll reports a descriptor that is not open as a ready entry instead of failing, so it is
        // told apart here.
        if (entry.revents & POLLNVAL) {
            SetLastError(kWsaENotSock);
            return -1;
        }
        return 1;
    }
}

Socket CreateTcpSocket()
{
    const Socket socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (socket < 0) {
        SetLastSocketErrorFromErrno();
        return kInvalidSocket;
    }
    return socket;
}

// Ends one direction only; the descriptor stays open and still needs CloseSocket.
bool ShutdownSocket(Socket socket, bool sending)
{
    if (::shutdown(socket, sending ? SHUT_WR : SHUT_RD) != 0) {
        SetLastSocketErrorFromErrno();
        return false;
    }
    return true;
}

// On Linux the descriptor is gone even when close reports an error, so a false result must not
// lead to a second close: the number may already belong to another file.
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
    return ConnectSocket(socket, address, length, PeerWaitBoundMs());
}

// Gives 0 when connected, or -1 with the last error set. A blocking socket is made non-blocking
// for the duration of the call, so that the wait can be bounded and goes through PollServing; its
// flags are put back at the end.
int ConnectSocket(Socket socket, const sockaddr* address, socklen_t length, uint32_t milliseconds)
{
    const int flags = ::fcntl(socket, F_GETFL);
    if (flags < 0) {
        SetLastSocketErrorFromErrno();
        return -1;
    }
    // The caller chose not to wait: a connect that has only begun returns -1 too, and WaitSocket
    // can follow its outcome.
    if ((flags & O_NONBLOCK) != 0) {
        if (::connect(socket, address, length) != 0) {
            SetLastSocketErrorFromErrno();
            return -1;
        }
        return 0;
    }
    if (::fcntl(socket, F_SETFL, flags | O_NONBLOCK) != 0) {
        SetLastSocketErrorFromErrno();
        return -1;
    }
    int result = 0;
    if (::connect(socket, address, length) != 0) {
        result = -1;
        // EINPROGRESS means the connect has started; any other errno is its final answer. When the
        // wait below gives -1, WaitSocketReady has already set the last error.
        if (errno != EINPROGRESS) {
            SetLastSocketErrorFromErrno();
        } else if (const int ready = WaitSocketReady(socket, true, milliseconds); ready == 0) {
            SetLastError(kWsaETimedOut);
        } else if (ready > 0) {
            // A failed connect makes the socket writable as well, so only the pending error tells
            // success from failure.
            const int error = PendingError(socket);
            if (error == 0)
                result = 0;
            else
                SetLastError(SocketErrorFromErrno(error));
        }
    }
    // Kept across the restoring of the flags, so that the caller learns why the connect failed. A
    // failed restore counts only after a successful connect, since the socket would then stay
    // non-blocking.
    const uint32_t error = GetLastError();
    if (::fcntl(socket, F_SETFL, flags) != 0 && result == 0) {
        SetLastSocketErrorFromErrno();
        return -1;
    }
    if (result != 0)
        SetLastError(error);
    return result;
}

// With a positive time, close waits up to that many seconds for unsent data. Zero or less turns
// lingering off altogether: on with a time of 0 would make close drop unsent data and reset the
// connection.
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

namespace {

// One send or receive that never blocks the thread: on a blocking descriptor the wait
// for room or bytes goes through PollServing, up to the socket's own time-out; a tty
// standing in for a Bluetooth socket is waited for and then written or read.
template <class Move>
int MoveServing(Socket socket, bool sending, Move move)
{
    const bool blocking = !IsNonBlocking(socket);
    bool tty = false;
    // Taken once, so that all waits of this call share one time-out.
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        ssize_t moved = -1;
        if (!tty) {
            // The move is tried before any wait. On a blocking descriptor it is told not to wait,
            // so lack of room or bytes comes back as EAGAIN and the waiting is done below.
            moved = move(blocking, false);
            // ENOTSOCK means nothing was moved, so the same bytes can go through write or read;
            // later rounds skip the socket call.
            tty = moved < 0 && errno == ENOTSOCK;
        }
        if (tty) {
            // write and read take no flag against waiting, so readiness comes first. There is no
            // bound, as a tty has no socket time-out.
            if (blocking && WaitSocketReady(socket, sending, kInfinite) < 0)
                return -1;
            moved = move(false, true);
        }
        if (moved >= 0)
            return static_cast<int>(moved);
        if (errno == EINTR)
            continue;
        // For a non-blocking socket EAGAIN is the answer itself; only a blocking one goes on to
        // wait.
        if (!blocking || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            SetLastSocketErrorFromErrno();
            return -1;
        }
        uint32_t wait = SocketTimeoutMs(socket, sending);
        if (wait != kInfinite) {
            const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - start).count();
            // What is left of the time-out: of 5000 ms with 1200 spent, 3800 remain; with 6000
            // spent the result is 0, as the unsigned subtraction would wrap.
            wait = spent >= wait ? 0 : wait - static_cast<uint32_t>(spent);
        }
        const int ready = wait == 0 ? 0 : WaitSocketReady(socket, sending, wait);
        if (ready < 0)
            return -1;
        if (ready == 0) {
            SetLastError(kWsaEWouldBlock);  // as a blocking call whose time-out passed
            return -1;
        }
    }
}

}  // namespace

int SendSocket(Socket socket, const void* data, size_t size)
{
    // A blocking socket takes every byte, as a blocking send does, unless its send
    // time-out passes first (then the count taken so far, if any).
    const bool blocking = !IsNonBlocking(socket);
    const auto* bytes = static_cast<const char*>(data);
    size_t sent = 0;
    for (;;) {
        // `sent` is captured by reference, so each try starts after the bytes already taken. Every
        // MoveServing call starts its time-out afresh: the limit holds for each piece, not for the
        // whole buffer.
        const int moved = MoveServing(socket, true, [&](bool dontWait, bool tty) -> ssize_t {
            if (tty)
                return ::write(socket, bytes + sent, size - sent);
            // MSG_NOSIGNAL turns a send to a closed connection into an EPIPE error; without it
            // SIGPIPE would end the process by default.
            return ::send(socket, bytes + sent, size - sent, MSG_NOSIGNAL | (dontWait ? MSG_DONTWAIT : 0));
        });
        // If 4096 of 10000 bytes were taken before the time-out, the result is 4096. Any other
        // error gives -1 even after some bytes have gone.
        if (moved < 0)
            return sent > 0 && GetLastError() == kWsaEWouldBlock ? static_cast<int>(sent) : -1;
        sent += static_cast<size_t>(moved);
        if (!blocking || moved == 0 || sent >= size)
            return static_cast<int>(sent);
    }
}

// Returns with the first bytes that arrive, which may be fewer than `size`; 0 means the peer has
// ended its sending.
int ReceiveSocket(Socket socket, void* buffer, size_t size)
{
    return MoveServing(socket, false, [&](bool dontWait, bool tty) -> ssize_t {
        if (tty)
            return ::read(socket, buffer, size);
        return ::recv(socket, buffer, size, dontWait ? MSG_DONTWAIT : 0);
    });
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

// Linux reports twice the size that was asked for, as it counts its own bookkeeping.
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

namespace {

// One look-up by the host's resolver: the first IPv4 address, or nothing.
bool ResolveNow(const std::string& name, int flags, uint32_t& address)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps the resolver from listing every address once per type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        return false;
    const bool ipv4 = found->ai_family == AF_INET && found->ai_addr != nullptr;
    if (ipv4)
        address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(found);
    return ipv4;
}

// What a look-up's worker and its caller share; the last of the two to let go frees it,
// so a worker that outlives the caller's bound still has its name and its signal.
struct Lookup {
    std::string name;
    int done = -1;                     // an eventfd the worker signals when it has answered
    std::atomic<uint64_t> answer{0};   // bit 32: found; low 32 bits: the address
    ~Lookup()
    {
        if (done >= 0)
            ::close(done);
    }
};

}  // namespace

bool LookUpIpv4Host(const std::string& name, uint32_t& address)
{
    return LookUpIpv4Host(name, address, PeerWaitBoundMs());
}

// `address` is written only when the result is true. getaddrinfo has no time limit and cannot be
// cancelled, so it runs on a thread of its own and only the wait for it is bounded.
bool LookUpIpv4Host(const std::string& name, uint32_t& address, uint32_t milliseconds)
{
    // c_str() would end at an embedded null, and a shorter name than the given one would be looked
    // up.
    if (name.empty() || name.find('\0') != std::string::npos)
        return false;
    // A dotted address needs no resolver.
    if (ResolveNow(name, AI_NUMERICHOST, address))
        return true;
    auto lookup = std::make_shared<Lookup>();
    lookup->name = name;
    lookup->done = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (lookup->done < 0) {
        SetLastSocketErrorFromErrno();
        return false;
    }
    try {
        std::thread([lookup] {
            uint32_t found = 0;
            const bool ok = ResolveNow(lookup->name, 0, found);
            lookup->answer.store((ok ? uint64_t{1} << 32 : 0) | found, std::memory_order_release);
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(lookup->done, &one, sizeof one);
        }).detach();
    } catch (const std::system_error&) {
        SetLastError(kWsaENoBufs);
        return false;
    }
    // When the time passes, the caller leaves and the worker's later answer is dropped with the
    // shared record.
    if (WaitSocketReady(lookup->done, false, milliseconds) <= 0)
        return false;
    const uint64_t answer = lookup->answer.load(std::memory_order_acquire);
    if ((answer >> 32) == 0)
        return false;
    address = static_cast<uint32_t>(answer);
    return true;
}

// Gives 1 when the awaited outcome is there, 0 when it is not, -1 on an error. Both kinds wait for
// POLLOUT, because a connect that ends either way raises it.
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
            // An error or hang-up flag settles the matter without reading SO_ERROR, which leaves
            // the pending error for TakeSocketError.
            const bool failed = (wait.revents & (POLLERR | POLLHUP)) != 0 || PendingError(socket) != 0;
            // Matches a failure awaited as Exception, or a success awaited as Writable.
            if (failed == (what == SocketWait::Exception))
                return 1;
            if (what == SocketWait::Exception)
                return 0;  // connected: nothing for the exception set
            // Failed while waiting to write: the device's select would not report it as
            // writable; the exception set has it.
            if (left.count() <= 0)
                return 0;
            // Sleeps out the rest of the time without a descriptor, since polling the failed
            // socket again would return at once.
            PollServing(nullptr, 0, static_cast<int>(left.count()));
            return 0;
        }
        return 0;
    }
}

// Gives `size` or -1; how much went out before a failure is not told. `waitMs` bounds each wait
// for room, not the whole transfer.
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
        // A send that took nothing sets no error of its own, so one is set for the caller.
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

// Binds on all of the host's IPv4 addresses; port 0 lets the system choose one.
bool BindSocketToPort(Socket socket, uint16_t port)
{
    int type = 0;
    socklen_t typeLength = sizeof type;
    // Only for streams: on a datagram socket the option would let a second socket bind the same
    // port.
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

// `clientAddress` is in network byte order and is left alone on failure. On Linux the new socket
// is blocking, whatever the listener's mode.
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

// `address` is in network byte order but `port` in the host's; ReceiveSocketFrom gives both back
// the same way, so a reply can use them unchanged.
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
        // Leads into the peer look-up below, which fails for a tty, so address and port come out
        // as 0.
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

// Without this option the system refuses a datagram sent to a broadcast address.
bool SetSocketBroadcast(Socket socket, bool on)
{
    const int value = on ? 1 : 0;
    if (::setsockopt(socket, SOL_SOCKET, SO_BROADCAST, &value, sizeof value) != 0) {
        SetLastSocketErrorFromErrno();
        return false;
    }
    return true;
}

// The error is taken, not just read: a second call gives 0 unless a new one has come up.
uint32_t TakeSocketError(Socket socket)
{
    const int error = PendingError(socket);
    return error == 0 ? 0 : SocketErrorFromErrno(error);
}

std::string Ipv4AddressText(uint32_t networkAddress)
{
    // In host order the first part of the address is the highest byte on every machine: 0x7F000001
    // gives 127, 0, 0 and 1.
    const uint32_t host = ntohl(networkAddress);
    return std::to_string(host >> 24) + "." + std::to_string((host >> 16) & 0xFF) + "." +
           std::to_string((host >> 8) & 0xFF) + "." + std::to_string(host & 0xFF);
}

}  // namespace platform
