// Starts socat with two raw pseudo terminals and reads their names from its log lines.
#include "support/SocatPair.h"

#include <csignal>
#include <initializer_list>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testing_support {

SocatPair::SocatPair()
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        m_error = "no pipe for socat";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    const char* arguments[] = {"socat", "-d", "-d", "pty,raw,echo=0", "pty,raw,echo=0", nullptr};
    const int spawned = posix_spawnp(&m_process, "socat", &actions, nullptr, const_cast<char**>(arguments), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawned != 0) {
        m_process = -1;
        ::close(pipeEnds[0]);
        m_error = "socat could not be started";
        return;
    }
    // socat logs "PTY is /dev/pts/N" for each end, then "starting data transfer loop";
    // from then on it logs nothing until it ends, so the pipe can be closed.
    std::string log;
    char chunk[512];
    while (log.find("starting data transfer loop") == std::string::npos) {
        pollfd entry{pipeEnds[0], POLLIN, 0};
        if (::poll(&entry, 1, 10000) <= 0)
            break;
        const ssize_t got = ::read(pipeEnds[0], chunk, sizeof chunk);
        if (got <= 0)
            break;
        log.append(chunk, static_cast<size_t>(got));
    }
    ::close(pipeEnds[0]);
    size_t at = 0;
    for (std::string* end : {&m_first, &m_second}) {
        const size_t found = log.find("PTY is ", at);
        const size_t lineEnd = found == std::string::npos ? found : log.find('\n', found);
        if (lineEnd == std::string::npos)
            break;
        *end = log.substr(found + 7, lineEnd - found - 7);
        at = lineEnd;
    }
    if (!Ready())
        m_error = "socat did not report both pseudo terminals: " + log;
}

SocatPair::~SocatPair()
{
    if (m_process > 0) {
        ::kill(m_process, SIGTERM);
        int status = 0;
        ::waitpid(m_process, &status, 0);
    }
}

}  // namespace testing_support
