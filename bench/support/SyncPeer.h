// What the benchmarks' sync servers share: a listening socket on the loopback address, a
// stream frame made from its code and payload, and a send that puts all of its bytes on
// the line.
#pragma once

#include "sync/link/SyncFrame.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <string>

// A TCP socket listening on the loopback address at a port the system picks (put in
// port); -1 when it cannot be had.
inline int ListenOnLoopback(int backlog, int& port)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, backlog) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listener >= 0)
            ::close(listener);
        return -1;
    }
    port = ntohs(address.sin_port);
    return listener;
}

inline std::string StreamFrame(const std::string& code, const std::string& payload)
{
    const auto bytes = synclink::EncodeFrame(synclink::FrameKind::Stream, code, 0,
                                             reinterpret_cast<const unsigned char*>(payload.data()), payload.size());
    return std::string(bytes.begin(), bytes.end());
}

inline bool SendAll(int line, const char* data, size_t size)
{
    size_t sent = 0;
    while (sent < size) {
        const ssize_t put = ::send(line, data + sent, size - sent, MSG_NOSIGNAL);
        if (put <= 0)
            return false;
        sent += static_cast<size_t>(put);
    }
    return true;
}

inline bool SendAll(int line, const std::string& bytes)
{
    return SendAll(line, bytes.data(), bytes.size());
}
