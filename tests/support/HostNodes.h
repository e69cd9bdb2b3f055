// Host files as the tests look at them from outside the platform layer: a file's bytes, its
// permission bits, and a unix socket bound at a path.
#pragma once

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace testing_support {

// The whole file, empty when it cannot be read.
inline std::string FileBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The permission bits of the node itself (a link is not followed); all ones when it is missing.
inline unsigned ModeOf(const std::filesystem::path& file)
{
    struct stat status {};
    return ::lstat(file.c_str(), &status) == 0 ? status.st_mode & 07777 : 0xFFFFFFFFu;
}

// A unix socket bound at the path while it lives (the name stays when it goes); not bound
// when the path is too long for a socket address.
class BoundSocket {
public:
    explicit BoundSocket(const std::filesystem::path& path)
    {
        m_socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        m_bound = path.native().size() < sizeof address.sun_path &&
                  ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                  ::listen(m_socket, 1) == 0;
    }
    ~BoundSocket() { ::close(m_socket); }
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;
    bool Bound() const { return m_bound; }

private:
    int m_socket = -1;
    bool m_bound = false;
};

// Makes at `path` a node that is no regular file, for `kind` "fifo" (a named pipe of
// `mode`), "zero" (a link to the device /dev/zero), "socket" (a unix socket bound there
// while `socket` lives; a path too long for a socket address leaves it unbound, which a
// test skips) or "folder". False when the pipe cannot be made or the kind is none of these.
inline bool MakeNoFile(const std::string& kind, const std::filesystem::path& path,
                       std::unique_ptr<BoundSocket>& socket, mode_t mode = 0600)
{
    if (kind == "fifo")
        return ::mkfifo(path.c_str(), mode) == 0;
    if (kind == "zero")
        std::filesystem::create_symlink("/dev/zero", path);
    else if (kind == "socket")
        socket = std::make_unique<BoundSocket>(path);
    else if (kind == "folder")
        std::filesystem::create_directories(path);
    else
        return false;
    return true;
}

}  // namespace testing_support
