// Runs command-line tools for tests: PATH search, then posix_spawnp with pipes for standard
// input, output and error; a poll loop feeds input and drains output so neither side blocks.
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testing_support {

namespace {

bool IsExecutable(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

void CloseIfOpen(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// True when an executable of that name is on the PATH (or name is a path to one).
bool FoundOnPath(const std::string& name)
{
    if (name == "python3" && SystemPython() != name)
        return true;
    if (name.empty())
        return false;
    if (name.find('/') != std::string::npos)
        return IsExecutable(name);
    const char* path = std::getenv("PATH");
    const std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        // An empty entry is the current folder.
        const std::string candidate =
            end == start ? "./" + name : folders.substr(start, end - start) + "/" + name;
        if (IsExecutable(candidate))
            return true;
        start = end + 1;
    }
    return false;
}

bool InCi()
{
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::strcmp(ci, "true") == 0;
}

// A tool the tests ask for is part of the host's set-up (scripts/setup.sh installs every
// one). In CI its absence fails the test that asked, whatever that test does next (a
// skip, a cross-check left out); elsewhere it is said once, so that no check is left out
// unseen.
void TellMissingTool(const std::string& name)
{
    const std::string what = name + " is not installed (scripts/setup.sh installs it)";
    if (InCi()) {
        if (testing::UnitTest::GetInstance()->current_test_suite() != nullptr)
            ADD_FAILURE() << "CI: " << what << "; the host of the tests lacks no tool";
        else
            std::fprintf(stderr, "CI: %s\n", what.c_str());
        return;
    }
    static std::mutex lock;
    static std::set<std::string> told;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!told.insert(name).second)
            return;
    }
    std::fprintf(stderr, "note: %s: the checks that need it are not run\n", what.c_str());
}

}  // namespace

std::string SystemPython()
{
    return IsExecutable("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

bool HasTool(const std::string& name)
{
    if (FoundOnPath(name))
        return true;
    TellMissingTool(name);
    return false;
}

std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    size_t start = 0;
    while ((start = line.find_first_not_of(' ', start)) != std::string::npos) {
        const size_t end = line.find(' ', start);
        words.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
        start = end;
    }
    return words;
}

ToolResult RunTool(const std::vector<std::string>& argv, const std::string& stdinBytes, ToolErrors errorsTo)
{
    ToolResult result;
    if (argv.empty())
        return result;
    int input[2] = {-1, -1}, output[2] = {-1, -1}, errors[2] = {-1, -1};
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(errors, O_CLOEXEC) != 0) {
        for (int* fds : {input, output, errors}) {
            CloseIfOpen(fds[0]);
            CloseIfOpen(fds[1]);
        }
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    if (errorsTo == ToolErrors::kSeparate)
        posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
    else if (errorsTo == ToolErrors::kIntoOutput)
        posix_spawn_file_actions_adddup2(&actions, output[1], 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The tool gets its three streams only: descriptors whoever started the test left open
    // without close-on-exec (a runner's log file, say) would take places below a limit of
    // open files the test sets, and the tool would start with fewer than the test meant.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    const std::string program = argv[0] == "python3" ? SystemPython() : argv[0];
    std::vector<char*> args;
    args.push_back(const_cast<char*>(program.c_str()));
    for (size_t i = 1; i < argv.size(); ++i)
        args.push_back(const_cast<char*>(argv[i].c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    CloseIfOpen(input[0]);
    CloseIfOpen(output[1]);
    CloseIfOpen(errors[1]);
    if (spawned != 0) {
        CloseIfOpen(input[1]);
        CloseIfOpen(output[0]);
        CloseIfOpen(errors[0]);
        return result;
    }

    // A tool that exits before reading all its input must not kill the test with SIGPIPE.
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);

    size_t written = 0;
    if (stdinBytes.empty())
        CloseIfOpen(input[1]);
    char buffer[65536];
    while (input[1] >= 0 || output[0] >= 0 || errors[0] >= 0) {
        pollfd fds[3];
        int count = 0;
        if (input[1] >= 0)
            fds[count++] = {input[1], POLLOUT, 0};
        if (output[0] >= 0)
            fds[count++] = {output[0], POLLIN, 0};
        if (errors[0] >= 0)
            fds[count++] = {errors[0], POLLIN, 0};
        if (::poll(fds, static_cast<nfds_t>(count), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < count; ++i) {
            if (fds[i].revents == 0)
                continue;
            if (fds[i].fd == input[1]) {
                const ssize_t sent = ::write(input[1], stdinBytes.data() + written, stdinBytes.size() - written);
                if (sent < 0 && errno == EINTR)
                    continue;
                if (sent > 0)
                    written += static_cast<size_t>(sent);
                if (sent < 0 || written == stdinBytes.size())
                    CloseIfOpen(input[1]);
            } else {
                const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0) {
                    if (fds[i].fd == output[0])
                        CloseIfOpen(output[0]);
                    else
                        CloseIfOpen(errors[0]);
                } else if (fds[i].fd == output[0]) {
                    result.output.append(buffer, static_cast<size_t>(got));
                } else {
                    result.errors.append(buffer, static_cast<size_t>(got));
                }
            }
        }
    }
    CloseIfOpen(input[1]);
    CloseIfOpen(output[0]);
    CloseIfOpen(errors[0]);
    ::sigaction(SIGPIPE, &previous, nullptr);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return result;
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace testing_support
