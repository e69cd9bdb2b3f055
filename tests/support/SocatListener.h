// A TCP peer made by `socat` for one test: it accepts one connection on a loopback port
// and writes what it receives to a file, ending when the sender closes; its diagnostics
// go to a log file, which also tells when it listens.
#pragma once

#include <filesystem>
#include <sys/types.h>

namespace testing_support {

class SocatListener {
public:
    // Starts socat and waits up to 5 s for it to listen.
    SocatListener(int port, const std::filesystem::path& output, const std::filesystem::path& log);
    ~SocatListener();
    SocatListener(const SocatListener&) = delete;
    SocatListener& operator=(const SocatListener&) = delete;

    bool Listening() const { return m_listening; }
    // Waits for socat to end (the connection closed); its exit status.
    int Wait();

private:
    pid_t m_process = -1;
    bool m_listening = false;
};

}  // namespace testing_support
