// Processes: the list of running programs by executable name (the device's
// "qclient.exe" names our "qclient": names compare without regard to case and without
// a ".exe" suffix), the processes that hold a file locked, starting a program with an argument vector (never through a shell),
// waiting for it and ending a process by its id.
#pragma once

#include "platform/CString.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct ProcessEntry {
    uint32_t id = 0;
    CString exeName;  // the executable's file name, without its folder
};

std::vector<ProcessEntry> ListProcesses();
uint32_t GetCurrentProcessId();
// Whether an executable name names the program the device calls deviceName.
bool ProcessNameMatches(const CString& exeName, const CString& deviceName);
// The ids of the running processes of that program, this process excluded.
std::vector<uint32_t> FindOtherProcesses(const CString& deviceName);
// The executable name of one process (as ListProcesses gives it); empty when the
// process has ended.
CString ProcessExecutableName(uint32_t id);
// The processes other than this one that hold a lock on the file of the device path
// (a database's transaction locks, say), as the kernel's lock table lists them, in its
// order. Empty when none does, or when the file or the table cannot be read (last error
// set).
std::vector<uint32_t> FindFileLockHolders(const CString& devicePath);
// The same for a file named by its host path.
std::vector<uint32_t> FindHostFileLockHolders(const std::string& hostPath);

// The host file a program name stands for: a name holding "/" as it stands; a bare name
// in the first folder of the host's PATH (the system's default path when it is unset) that
// holds an executable file of that name, where only absolute folders outside the device
// root count, so that no file a writer of the device made is ever started by a bare name.
// Empty when none holds it.
std::string FindHostProgram(const std::string& name);

// A started program. The object does not end the program when it goes away; it only
// collects its exit status when the program has ended.
class Process {
public:
    Process() = default;
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // The program is a device path (resolved under the device root; "x.exe" also finds
    // the host program "x" beside it) or, when it holds no separator, a host program
    // looked up as FindHostProgram does (a ".exe" suffix is dropped): a bare name never
    // finds a file of the device. The arguments do not include the program name.
    // False with last error 2 when the program cannot be started.
    bool Start(const CString& program, const std::vector<CString>& arguments);
    // Starts a host program: the first argument is its host path, or a name looked up as
    // FindHostProgram does; the rest are its arguments as they stand.
    bool StartHost(const std::vector<std::string>& arguments);
    uint32_t Id() const { return m_id; }
    // kWaitObject0 when the program has ended, kWaitTimeout otherwise (Threads.h).
    uint32_t Wait(uint32_t milliseconds);
    // The same, left with kWaitStopped once the calling thread's owner asks it to stop
    // or the run's end is asked for (the program runs on).
    uint32_t WaitUnlessStopped(uint32_t milliseconds);
    // The exit code once ended (259, "still active", before).
    uint32_t ExitCode() const { return m_exitCode; }
    // Gives the program up: its status is collected when it ends, by a thread of its own,
    // so a program nobody waits for leaves no zombie. The object is empty afterwards.
    void Detach();

private:
    bool Spawn(const std::string& path, std::vector<std::string> texts);
    uint32_t WaitFor(uint32_t milliseconds, bool stoppable);

    uint32_t m_id = 0;
    int m_pidFd = -1;
    bool m_ended = false;
    uint32_t m_exitCode = 259;
};

// Ignores SIGPIPE for the whole process: a write to a pipe or socket whose reader has gone
// fails (EPIPE) and its command reports it, instead of the signal ending the program.
// The program calls it first thing; the programs started from here get the default back.
void IgnoreBrokenPipes();
// Ignores SIGXFSZ for the whole process: a write past the file size limit the host set
// (`ulimit -f`) fails (EFBIG) and its command reports it, instead of the signal ending the
// program. Called next to IgnoreBrokenPipes; started programs get the default back.
void IgnoreFileSizeLimit();

// Ends a process by id (SIGKILL). False with last error 87 when there is no such process.
bool TerminateProcess(uint32_t id);

// Whether the process exists and this program may end it: false with last error 87 when
// there is no such process, 5 when it belongs to someone this program may not signal.
bool OpenProcessToTerminate(uint32_t id);
// Ends a process by id with an exit code, which its parent reads (the low 8 bits on this
// host): the process is stopped and made to end itself with that code. Where it cannot be
// made to (a host that forbids tracing it), it is killed and ends by the signal. False
// with last error 5 when it has already ended (its status not yet collected) or may not
// be ended, 87 when it is gone.
bool TerminateProcess(uint32_t id, uint32_t exitCode);

// The arguments of a command line as the device's programs read theirs: blanks and tabs
// separate them; double quotes group (and inside quotes "" is one quote); 2n backslashes
// before a quote give n backslashes, 2n+1 give n and a literal quote; other backslashes
// stand as they are.
std::vector<CString> CommandLineToArgv(const CString& commandLine);

// Opens a file as the device's shell does, without waiting: a program (".exe", or a file
// without extension) runs with the parameters as its command line; a document runs the
// program the registry associates with its extension (HKEY_CLASSES_ROOT\.ext gives the
// class, whose Shell\<verb>\Command - "Open" for an empty verb - is the command line,
// "%1" standing for the file); without one, the host's default application for the
// file's type. A URL ("https://...", "mailto:...") opens with the host's handler of its
// scheme. False with last error 2 (3 when its folder is missing too) and nothing started
// when the file is not there, 1155 when nothing is associated, or the start's error.
bool ShellExecute(const CString& verb, const CString& file, const CString& parameters);

// The programs the registry's file classes start (the first word of every
// HKEY_CLASSES_ROOT\<class>\Shell\<verb>\Command), as ShellExecute would start them.
std::vector<CString> AssociatedPrograms();

}  // namespace platform
