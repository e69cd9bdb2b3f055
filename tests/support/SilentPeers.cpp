// Peers that never answer: silent servers, full accept queues and a silent name server.
#include "support/SilentPeers.h"

#include "support/LoopbackListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace testing_support {

SilentPeers::~SilentPeers()
{
    CloseAll();
}

int SilentPeers::Keep(int descriptor)
{
    m_descriptors.push_back(descriptor);
    return descriptor;
}

void SilentPeers::CloseAll()
{
    for (const int descriptor : m_descriptors)
        ::close(descriptor);
    // Emptied so that a second call, such as the destructor's, does not close descriptor numbers
    // the process has since reused.
    m_descriptors.clear();
}

bool SilentPeers::Listen(int backlog, int& listener, int& port)
{
    const bool listening = ListenOnLoopback(backlog, listener, port);
    // Held even when listening failed, so callers leave the closing to CloseAll.
    Keep(listener);
    return listening;
}

int SilentPeers::SilentServer()
{
    int listener = -1;
    int port = 0;
    // The kernel completes handshakes for queued connections without an accept, so a client
    // connects and then waits for data in vain.
    return Listen(8, listener, port) ? port : 0;
}

int SilentPeers::FullServer()
{
    int listener = -1;
    int port = 0;
    if (!Listen(0, listener, port))
        return 0;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<uint16_t>(port));
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Non-blocking fillers return at once with EINPROGRESS when a connect cannot finish, instead
    // of hanging here. Each stays open in the holder, and after 64 tries without that result the
    // answer is 0.
    for (int attempt = 0; attempt < 64; ++attempt) {
        const int filler = Keep(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (::connect(filler, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0 && errno == EINPROGRESS)
            return port;  // this one's SYN went unanswered: the queue is full
    }
    return 0;
}

bool SilentPeers::SilentResolver()
{
    const int resolver = Keep(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(53);
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Nothing runs after bind, so its errno reaches the caller; port 53 commonly needs privileges
    // and may be taken. Once bound, queries are queued unread rather than rejected as for a closed
    // port.
    return ::bind(resolver, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

}  // namespace testing_support
