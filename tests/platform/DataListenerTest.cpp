// The listener of FTP's active mode on real loopback sockets: it listens on the local
// address of a connected socket (IPv4 and IPv6), takes the connection of that socket's
// peer, closes one from any other address and ends at its time-out.
#include "platform/DataListener.h"

#include "platform/LastError.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using platform::DataListener;
using platform::Socket;

// A connected pair over loopback: the client end (the device's control connection) and
// the server end.
struct Pair {
    int client = -1;
    int server = -1;
    ~Pair()
    {
        if (client >= 0)
            ::close(client);
        if (server >= 0)
            ::close(server);
    }
};

bool Connect(int family, Pair& pair)
{
    sockaddr_storage address{};
    socklen_t length = 0;
    if (family == AF_INET) {
        auto& v4 = reinterpret_cast<sockaddr_in&>(address);
        v4.sin_family = AF_INET;
        v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof v4;
    } else {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
        v6.sin6_family = AF_INET6;
        v6.sin6_addr = in6addr_loopback;
        length = sizeof v6;
    }
    const int listener = ::socket(family, SOCK_STREAM, 0);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listener >= 0)
            ::close(listener);
        return false;
    }
    pair.client = ::socket(family, SOCK_STREAM, 0);
    const bool connected = ::connect(pair.client, reinterpret_cast<sockaddr*>(&address), length) == 0;
    pair.server = connected ? ::accept(listener, nullptr, nullptr) : -1;
    ::close(listener);
    return pair.server >= 0;
}

// Connects from `source` (an IPv4 loopback address) to the listener's port.
int ConnectFrom(const char* source, const char* target, uint16_t port)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, target, &to.sin_addr);
    if (::bind(socket, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(socket, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

// The server end of the pair plays the FTP server: its connection is taken, one from
// 127.0.0.2 (another host as far as the check goes) is not.
TEST(DataListener, TakesTheConnectionOfThePeerOnly)
{
    Pair pair;
    ASSERT_TRUE(Connect(AF_INET, pair));
    DataListener listener;
    ASSERT_TRUE(listener.ListenBeside(pair.client));
    EXPECT_FALSE(listener.IsIpv6());
    EXPECT_EQ(listener.AddressText(), "127.0.0.1");
    ASSERT_NE(listener.Port(), 0);

    const int stranger = ConnectFrom("127.0.0.2", "127.0.0.1", listener.Port());
    ASSERT_GE(stranger, 0);
    EXPECT_EQ(listener.AcceptFromPeerOf(pair.client, 300), platform::kInvalidSocket);
    EXPECT_EQ(platform::GetLastError(), static_cast<uint32_t>(platform::kWsaETimedOut));
    char byte = 0;
    EXPECT_LE(::recv(stranger, &byte, 1, 0), 0) << "the stranger's connection was closed";
    ::close(stranger);

    const int server = ConnectFrom("127.0.0.1", "127.0.0.1", listener.Port());
    ASSERT_GE(server, 0);
    const Socket accepted = listener.AcceptFromPeerOf(pair.client, 2000);
    ASSERT_NE(accepted, platform::kInvalidSocket);
    ASSERT_EQ(::send(server, "x", 1, 0), 1);
    EXPECT_EQ(::recv(accepted, &byte, 1, 0), 1);
    EXPECT_EQ(byte, 'x');
    ::close(accepted);
    ::close(server);
}

TEST(DataListener, ListensOnIpv6BesideAnIpv6Connection)
{
    Pair pair;
    if (!Connect(AF_INET6, pair))
        GTEST_SKIP() << "no IPv6 loopback";
    DataListener listener;
    ASSERT_TRUE(listener.ListenBeside(pair.client));
    EXPECT_TRUE(listener.IsIpv6());
    EXPECT_EQ(listener.AddressText(), "::1");
    const int server = ::socket(AF_INET6, SOCK_STREAM, 0);
    sockaddr_in6 to{};
    to.sin6_family = AF_INET6;
    to.sin6_addr = in6addr_loopback;
    to.sin6_port = htons(listener.Port());
    ASSERT_EQ(::connect(server, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    const Socket accepted = listener.AcceptFromPeerOf(pair.client, 2000);
    EXPECT_NE(accepted, platform::kInvalidSocket);
    if (accepted != platform::kInvalidSocket)
        ::close(accepted);
    ::close(server);
}

}  // namespace
