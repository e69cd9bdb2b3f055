// What the benchmarks' sync servers share: a stream frame made from its code and payload,
// and a send that puts all of its bytes on the line.
#pragma once

#include "sync/link/SyncFrame.h"

#include <sys/socket.h>

#include <cstddef>
#include <string>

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
