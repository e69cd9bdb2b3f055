// A program a test starts and talks to while it runs: its standard input and output are
// pipes, read line by line, so the test and the program take turns by what they say
// rather than by time. The program is killed and reaped when the object goes.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace testing_support {

class ChildProcess {
public:
    // Starts the program (a path, or a name found on the PATH) with the arguments;
    // Started() says whether it runs.
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }

    // The next line the program writes (without its end); empty when it ends first or
    // writes nothing within the fail-safe time (milliseconds).
    std::string ReadLine(int failSafeMs = 60000);
    // Reads lines until one equals `line`; false when the program ends or stays silent.
    bool AwaitLine(const std::string& line, int failSafeMs = 60000);
    // Sends one line to the program's standard input.
    bool WriteLine(const std::string& line);
    // Kills the program at once (SIGKILL) and reaps it.
    void Kill();
    // Waits for the program's end: its exit code, -1 when it was killed or already reaped.
    int Wait();
    // Waits for the program's end: its status as waitpid gives it (WIFSIGNALED...), -1
    // when it was already reaped.
    int WaitStatus();

private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    std::string m_buffer;
};

}  // namespace testing_support
