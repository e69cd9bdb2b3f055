// socat as a one-connection TCP peer that keeps what it receives in a file.
#include "support/SocatListener.h"

#include "support/TempDir.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

// Runs socat as a child process with its stderr sent to the log, then polls that log until the
// listening line appears. m_process holds the pid while the child is still to be reaped and -1
// otherwise; Wait and the destructor both go by it.
extern char** environ;

namespace testing_support {
SocatListener::SocatListener(int port, const std::filesystem::path& output, const std::filesystem::path& log)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string listen = "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr";
    const std::string target = "OPEN:" + output.string() + ",creat,trunc";
    const char* arguments[] = {"socat", "-d", "-d", "-u", listen.c_str(), target.c_str(), nullptr};
    if (posix_spawnp(&m_process, "socat", &actions, nullptr, const_cast<char**>(arguments), environ) != 0)
        m_process = -1;
    posix_spawn_file_actions_destroy(&actions);
    // At most 500 rounds of 10 ms, about 5 s. A failed spawn skips the loop and leaves m_listening
    // false.
    for (int i = 0; i < 500 && m_process > 0 && !m_listening; ++i) {
        m_listening = ReadBytes(log).find("listening on") != std::string::npos;
        if (!m_listening)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

SocatListener::~SocatListener()
{
    if (m_process > 0) {
        ::kill(m_process, SIGTERM);
        Wait();
    }
}

int SocatListener::Wait()
{
    int status = -1;
    // The status is waitpid's raw value, so an exit code of 1 comes back as 256.
    if (m_process > 0 && ::waitpid(m_process, &status, 0) == m_process)
        m_process = -1;
    return status;
}

}  // namespace testing_support
