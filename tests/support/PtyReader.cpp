// Raw reading of a pseudo terminal's far end on a thread of the reader's own.
#include "support/PtyReader.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace testing_support {

// Puts a terminal into raw mode, so that bytes arrive unchanged, and collects them on a thread.
// The thread ends when done accepts the bytes so far, after 10 s without input, or when reading
// fails. Until then it owns m_bytes, so Bytes joins it before returning them.
PtyReader::PtyReader(const std::string& path, std::function<bool(const std::string&)> done)
{
    m_descriptor = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    termios raw{};
    ::tcgetattr(m_descriptor, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(m_descriptor, TCSANOW, &raw);
    m_thread = std::thread([this, done = std::move(done)] {
        char buffer[4096];
        // Asked before the first read too, so expecting 0 bytes ends at once.
        while (!done(m_bytes)) {
            pollfd entry{m_descriptor, POLLIN, 0};
            if (::poll(&entry, 1, 10000) <= 0)
                break;
            const ssize_t n = ::read(m_descriptor, buffer, sizeof buffer);
            if (n <= 0)
                break;
            m_bytes.append(buffer, static_cast<size_t>(n));
        }
    });
}

PtyReader::PtyReader(const std::string& path, size_t expected)
    : PtyReader(path, [expected](const std::string& bytes) { return bytes.size() >= expected; })
{
}

PtyReader::~PtyReader()
{
    // Joined before closing, as the thread still uses the descriptor.
    if (m_thread.joinable())
        m_thread.join();
    ::close(m_descriptor);
}

std::string PtyReader::Bytes()
{
    if (m_thread.joinable())
        m_thread.join();
    return m_bytes;
}

}  // namespace testing_support
