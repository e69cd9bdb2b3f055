// Programs a test talks to: posix_spawnp with two pipes, line reads through poll with a
// generous fail-safe, SIGKILL and waitpid at the end.
#include "support/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Hands the child the test's environment as it is at the start, including variables set earlier
// with setenv.
extern char** environ;

namespace testing_support {

ChildProcess::ChildProcess(const std::vector<std::string>& argv)
{
    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    // Close-on-exec keeps these descriptors out of other programs the test starts; a stray copy of
    // a write end would hold back the end-of-file a reader waits for.
    if (argv.empty() || ::pipe2(input, O_CLOEXEC) != 0)
        return;
    if (::pipe2(output, O_CLOEXEC) != 0) {
        ::close(input[0]);
        ::close(input[1]);
        return;
    }
    // A program that ends while the test writes to it must not end the test.
    ::signal(SIGPIPE, SIG_IGN);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the copies, so descriptors 0 and 1 survive the exec. Standard
    // error is left shared with the test.
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    std::vector<char*> args;
    // The pointers borrow from `argv`, which outlives the spawn call; the list must end with a
    // null pointer.
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    if (spawned != 0) {
        ::close(input[1]);
        ::close(output[0]);
        return;
    }
    // The members are set only after a successful spawn, so every earlier return leaves them at -1
    // and Started() false.
    m_pid = pid;
    m_input = input[1];
    m_output = output[0];
}

ChildProcess::~ChildProcess()
{
    Kill();
    if (m_input >= 0)
        ::close(m_input);
    if (m_output >= 0)
        ::close(m_output);
}

// Reads in chunks and keeps what follows the line for the next call: after "a\nb" arrives it
// returns "a" and holds "b". The time limit applies to each wait for data, not to the whole line.
std::string ChildProcess::ReadLine(int failSafeMs)
{
    for (;;) {
        const size_t end = m_buffer.find('\n');
        if (end != std::string::npos) {
            std::string line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            return line;
        }
        if (m_output < 0)
            return {};
        pollfd poll{m_output, POLLIN, 0};
        const int ready = ::poll(&poll, 1, failSafeMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return {};
        char chunk[512];
        const ssize_t got = ::read(m_output, chunk, sizeof chunk);
        // At end-of-file an unfinished last line stays in the buffer and is not returned.
        if (got <= 0)
            return {};
        m_buffer.append(chunk, static_cast<size_t>(got));
    }
}

bool ChildProcess::AwaitLine(const std::string& line, int failSafeMs)
{
    for (;;) {
        const std::string got = ReadLine(failSafeMs);
        if (got == line)
            return true;
        if (got.empty())
            return false;
    }
}

bool ChildProcess::WriteLine(const std::string& line)
{
    const std::string text = line + "\n";
    return m_input >= 0 && ::write(m_input, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

void ChildProcess::Kill()
{
    // Guards the kill call: a pid of -1 would signal every process the test may signal.
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    Wait();
}

int ChildProcess::Wait()
{
    const int status = WaitStatus();
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int ChildProcess::WaitStatus()
{
    if (m_pid <= 0)
        return -1;
    int status = 0;
    pid_t ended;
    do
        ended = ::waitpid(m_pid, &status, 0);
    while (ended < 0 && errno == EINTR);
    // Once reaped, the pid may be reused by the system, so it is forgotten and later calls to Kill
    // or Wait do nothing to it.
    m_pid = -1;
    return ended > 0 ? status : -1;
}

}  // namespace testing_support
