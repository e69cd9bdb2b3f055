// Helpers of the link command tests: free local ports and waiting for a peer's listener.
#include "LinkCommandTests.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace link_test {

// Binding to port 0 on the loopback address lets the system pick a free port, which getsockname
// then reads back. The socket is closed before returning, so the caller can bind the number
// itself.
int FreeLocalPort(bool datagram)
{
    const int socket = ::socket(AF_INET, datagram ? SOCK_DGRAM : SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(socket);
    return ntohs(address.sin_port);
}

// Probes by connecting, up to 500 times with 20 ms between tries, so it gives up after roughly ten
// seconds. The listener sees the successful probe as a connection that closes at once.
bool WaitForListener(int port)
{
    for (int attempt = 0; attempt < 500; ++attempt) {
        const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        const bool connected = ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(socket);
        if (connected)
            return true;
        ::poll(nullptr, 0, 20);
    }
    return false;
}

}  // namespace link_test
