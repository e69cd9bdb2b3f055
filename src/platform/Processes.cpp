// The process list and the lock table from /proc, program start through posix_spawn,
// waits through a process file descriptor and termination by signal; the shell's start of
// a document with the program the device's registry or else the host associates with it.
#include "platform/Processes.h"

#include "platform/DevicePath.h"
#include "platform/HostApplications.h"
#include "platform/LastError.h"
#include "platform/Registry.h"
#include "platform/StartedProgramSignals.h"
#include "platform/Threads.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>

extern char** environ;

namespace platform {
namespace {

CString WithoutExe(const CString& name)
{
    if (name.GetLength() > 4 && name.Right(4).CompareNoCase(u".exe") == 0)
        return name.Left(name.GetLength() - 4);
    return name;
}

std::string BaseName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The executable's name of one process: the file the process runs, else its first
// argument, else its short command name.
std::string ExecutableName(const std::string& id)
{
    const std::string folder = "/proc/" + id;
    char target[4096];
    const ssize_t length = ::readlink((folder + "/exe").c_str(), target, sizeof target - 1);
    if (length > 0) {
        std::string path(target, static_cast<size_t>(length));
        const std::string deleted = " (deleted)";
        if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
            path.resize(path.size() - deleted.size());
        return BaseName(path);
    }
    std::ifstream cmdline(folder + "/cmdline", std::ios::binary);
    std::string first;
    if (std::getline(cmdline, first, '\0') && !first.empty())
        return BaseName(first);
    std::ifstream comm(folder + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// The state letter and the parent of a process from /proc/<id>/stat; state 0 when it
// cannot be read.
struct ProcessStatus {
    char state = 0;
    pid_t parent = 0;
};

ProcessStatus ReadProcessStatus(pid_t id)
{
    std::ifstream file("/proc/" + std::to_string(id) + "/stat");
    std::string text;
    std::getline(file, text);
    // "id (name) state parent ...": the name may hold blanks and brackets.
    const size_t close = text.rfind(')');
    ProcessStatus status;
    if (close == std::string::npos || close + 2 >= text.size())
        return status;
    status.state = text[close + 2];
    status.parent = static_cast<pid_t>(std::atol(text.c_str() + close + 3));
    return status;
}

// Makes a running process end itself with the code: it is stopped through the tracing
// interface, a system call instruction is written where it stands (its code is not run
// again) and its registers are set to call exit_group with the code; on release it ends
// at once. False, with the process untouched, where it may not be traced or the host has
// no such form (the caller kills it then). A process that ends on its own meanwhile counts
// as ended; its status is left to its parent.
bool EndWithExitCode(pid_t id, int code, bool ownChild)
{
#if defined(__x86_64__)
    if (::ptrace(PTRACE_SEIZE, id, nullptr, nullptr) != 0)
        return false;
    bool ended = false;
    if (::ptrace(PTRACE_INTERRUPT, id, nullptr, nullptr) == 0) {
        siginfo_t info{};
        int waited = 0;
        // WNOWAIT: an exit stays for the parent to collect.
        do
            waited = ::waitid(P_PID, static_cast<id_t>(id), &info, WSTOPPED | WEXITED | WNOWAIT | __WALL);
        while (waited != 0 && errno == EINTR);
        if (waited == 0 && (info.si_code == CLD_EXITED || info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED)) {
            // Not our child: the tracer's view of the exit must be taken so that its
            // parent gets it.
            if (!ownChild)
                ::waitpid(id, nullptr, __WALL);
            return true;
        }
        user_regs_struct registers{};
        if (waited == 0 && ::ptrace(PTRACE_GETREGS, id, nullptr, &registers) == 0) {
            errno = 0;
            const long word = ::ptrace(PTRACE_PEEKTEXT, id, reinterpret_cast<void*>(registers.rip), nullptr);
            if (errno == 0) {
                // 0F 05 (syscall) in the low two bytes, the instruction at rip.
                const long patched = static_cast<long>((static_cast<unsigned long>(word) & ~0xFFFFul) | 0x050Ful);
                registers.orig_rax = static_cast<unsigned long long>(-1);  // no system call to restart
                registers.rax = SYS_exit_group;
                registers.rdi = static_cast<unsigned long long>(code);
                ended = ::ptrace(PTRACE_POKETEXT, id, reinterpret_cast<void*>(registers.rip),
                                 reinterpret_cast<void*>(patched)) == 0 &&
                        ::ptrace(PTRACE_SETREGS, id, nullptr, &registers) == 0;
            }
        }
    }
    ::ptrace(PTRACE_DETACH, id, nullptr, nullptr);
    return ended;
#else
    (void)id;
    (void)code;
    (void)ownChild;
    return false;
#endif
}

}  // namespace

std::vector<ProcessEntry> ListProcesses()
{
    std::vector<ProcessEntry> list;
    DIR* dir = ::opendir("/proc");
    if (!dir) {
        SetLastErrorFromErrno();
        return list;
    }
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string exe = ExecutableName(name);
        if (exe.empty())
            continue;  // a process that ended meanwhile
        list.push_back(ProcessEntry{static_cast<uint32_t>(std::stoul(name)), CString::FromUtf8(exe)});
    }
    ::closedir(dir);
    return list;
}

std::vector<uint32_t> FindOtherProcesses(const CString& deviceName)
{
    std::vector<uint32_t> ids;
    const uint32_t self = GetCurrentProcessId();
    for (const ProcessEntry& entry : ListProcesses()) {
        if (entry.id != self && ProcessNameMatches(entry.exeName, deviceName))
            ids.push_back(entry.id);
    }
    return ids;
}

CString ProcessExecutableName(uint32_t id)
{
    return id == 0 ? CString() : CString::FromUtf8(ExecutableName(std::to_string(id)));
}

std::vector<uint32_t> FindFileLockHolders(const CString& devicePath)
{
    return FindHostFileLockHolders(ResolvePath(devicePath).string());
}

std::vector<uint32_t> FindHostFileLockHolders(const std::string& hostPath)
{
    std::vector<uint32_t> holders;
    struct stat status;
    if (::stat(hostPath.c_str(), &status) != 0) {
        SetLastErrorFromErrno();
        return holders;
    }
    std::ifstream table("/proc/locks");
    if (!table) {
        SetLastErrorFromErrno();
        return holders;
    }
    // A line of the table: "1: POSIX  ADVISORY  WRITE 4242 08:02:1311 1073741824 1073742335",
    // the file as major:minor (hexadecimal) and inode. A request still waiting for its lock
    // is listed as "1: -> POSIX ..." and holds nothing.
    const uint32_t self = GetCurrentProcessId();
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, file;
        long long pid = 0;
        if (!(fields >> number >> kind) || kind == "->" || !(fields >> mode >> access >> pid >> file))
            continue;
        unsigned int major = 0;
        unsigned int minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(file.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3)
            continue;
        if (major != ::major(status.st_dev) || minor != ::minor(status.st_dev) || inode != status.st_ino)
            continue;
        if (pid <= 0 || pid > std::numeric_limits<uint32_t>::max() || static_cast<uint32_t>(pid) == self)
            continue;
        if (std::find(holders.begin(), holders.end(), static_cast<uint32_t>(pid)) == holders.end())
            holders.push_back(static_cast<uint32_t>(pid));
    }
    return holders;
}

uint32_t GetCurrentProcessId()
{
    return static_cast<uint32_t>(::getpid());
}

bool ProcessNameMatches(const CString& exeName, const CString& deviceName)
{
    return WithoutExe(exeName).CompareNoCase(WithoutExe(deviceName)) == 0;
}

Process::~Process()
{
    if (m_pidFd >= 0)
        ::close(m_pidFd);
    // Collect the status of a program that has ended, so it leaves no zombie.
    if (m_id != 0 && !m_ended)
        ::waitpid(static_cast<pid_t>(m_id), nullptr, WNOHANG);
}

// differs: host-programs-by-path
std::string FindHostProgram(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return name;
    if (name.empty() || name == "." || name == "..")
        return std::string();
    std::string list;
    if (const char* path = std::getenv("PATH"); path != nullptr)
        list = path;
    else if (const size_t length = ::confstr(_CS_PATH, nullptr, 0); length > 0) {
        list.resize(length);
        ::confstr(_CS_PATH, list.data(), length);
        list.resize(length - 1);
    }
    std::error_code error;
    const std::filesystem::path root = std::filesystem::weakly_canonical(GetDeviceRoot(), error);
    auto belowRoot = [&](const std::filesystem::path& folder) {
        std::error_code ignored;
        const std::filesystem::path real = std::filesystem::weakly_canonical(folder, ignored);
        const std::filesystem::path relative = real.lexically_relative(root);
        return !error && !relative.empty() && *relative.begin() != "..";
    };
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        const std::filesystem::path folder = list.substr(start, end - start);
        start = end + 1;
        // An empty or relative entry means the current folder, which may be the device's.
        if (!folder.is_absolute() || belowRoot(folder))
            continue;
        const std::filesystem::path file = folder / name;
        struct stat status;
        if (::stat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(file.c_str(), X_OK) == 0)
            return file.string();
    }
    return std::string();
}

bool Process::Start(const CString& program, const std::vector<CString>& arguments)
{
    if (m_id != 0) {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    // A name the host cannot hold names no program: a U+0000 would end it early, at the
    // name of another program.
    // differs: host-bytes-only
    if (!HostBytes(program)) {
        SetLastError(kErrorInvalidName);
        return false;
    }
    std::string path;
    if (program.FindOneOf(u"\\/") < 0) {
        // A bare name is a host program: never a file of the device, which what comes from
        // outside reaches.
        path = program.IsEmpty() ? std::string() : FindHostProgram(WithoutExe(program).ToUtf8());
    } else {
        struct stat status;
        const std::filesystem::path host = ResolvePath(program);
        const std::filesystem::path bare = ResolvePath(WithoutExe(program));
        if (::stat(host.c_str(), &status) == 0 && S_ISREG(status.st_mode))
            path = host.string();
        else if (::stat(bare.c_str(), &status) == 0 && S_ISREG(status.st_mode))
            path = bare.string();
    }
    if (path.empty()) {
        SetLastError(kErrorFileNotFound);
        return false;
    }
    std::vector<std::string> texts;
    texts.push_back(path);
    for (const CString& argument : arguments)
        texts.push_back(argument.ToUtf8());
    return Spawn(path, std::move(texts));
}

bool Process::StartHost(const std::vector<std::string>& arguments)
{
    if (m_id != 0 || arguments.empty() || arguments.front().empty()) {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    return Spawn(arguments.front(), arguments);
}

bool Process::Spawn(const std::string& path, std::vector<std::string> texts)
{
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    // A bare name is looked up here, on the host's own folders only.
    const std::string program = FindHostProgram(path);
    if (program.empty()) {
        SetLastError(kErrorFileNotFound);
        return false;
    }
    pid_t id = 0;
    posix_spawnattr_t attributes;
    int error = posix_spawnattr_init(&attributes);
    if (error == 0) {
        error = LetStartedProgramHearSignals(attributes, 0);
        if (error == 0)
            error = ::posix_spawn(&id, program.c_str(), nullptr, &attributes, argv.data(), environ);
        posix_spawnattr_destroy(&attributes);
    }
    if (error != 0) {
        SetLastError(error == ENOENT ? kErrorFileNotFound : ErrorFromErrno(error));
        return false;
    }
    m_id = static_cast<uint32_t>(id);
    m_pidFd = static_cast<int>(::syscall(SYS_pidfd_open, id, 0));
    return true;
}

uint32_t Process::Wait(uint32_t milliseconds)
{
    return WaitFor(milliseconds, false);
}

uint32_t Process::WaitUnlessStopped(uint32_t milliseconds)
{
    return WaitFor(milliseconds, true);
}

uint32_t Process::WaitFor(uint32_t milliseconds, bool stoppable)
{
    // A stoppable wait looks at its thread's stop request this often.
    constexpr int kStopLookMs = 20;
    // A thread with a server of pending work runs it this often.
    constexpr int kServeLookMs = 2;
    if (m_id == 0) {
        SetLastError(kErrorInvalidHandle);
        return kWaitFailed;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!m_ended) {
        int status = 0;
        const pid_t done = ::waitpid(static_cast<pid_t>(m_id), &status, WNOHANG);
        if (done == static_cast<pid_t>(m_id)) {
            m_ended = true;
            m_exitCode = WIFEXITED(status) ? static_cast<uint32_t>(WEXITSTATUS(status))
                                           : static_cast<uint32_t>(128 + WTERMSIG(status));
            break;
        }
        if (done < 0) {
            SetLastErrorFromErrno();
            return kWaitFailed;
        }
        int timeout = -1;
        if (milliseconds != kInfinite) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return kWaitTimeout;
            timeout = static_cast<int>(left.count());
        }
        // Inside work that may unwind (a command's), the run's end ends any wait for a
        // program; a stoppable wait also ends on its thread's stop.
        ThrowIfRunEnding();
        if (stoppable && (StopRequestedOnThisThread() || RunEndRequested())) {
            // The end may have come since the look above: it unwinds here as well.
            ThrowIfRunEnding();
            return kWaitStopped;
        }
        timeout = timeout < 0 ? kStopLookMs : std::min(timeout, kStopLookMs);
        if (ServesPendingWork()) {
            // The thread's pending work (Threads.h) does not wake the poll: it is run
            // between short looks.
            ServePendingWork();
            timeout = timeout < 0 ? kServeLookMs : std::min(timeout, kServeLookMs);
        }
        if (m_pidFd >= 0) {
            pollfd wait{m_pidFd, POLLIN, 0};
            ::poll(&wait, 1, timeout);
        } else {
            // Without process descriptors: look again every few milliseconds.
            ::poll(nullptr, 0, timeout < 0 || timeout > 5 ? 5 : timeout);
        }
    }
    return kWaitObject0;
}

void IgnoreBrokenPipes()
{
    struct sigaction ignored {};
    ignored.sa_handler = SIG_IGN;
    sigemptyset(&ignored.sa_mask);
    ::sigaction(SIGPIPE, &ignored, nullptr);
}

void IgnoreFileSizeLimit()
{
    struct sigaction ignored {};
    ignored.sa_handler = SIG_IGN;
    sigemptyset(&ignored.sa_mask);
    ::sigaction(SIGXFSZ, &ignored, nullptr);
}

bool TerminateProcess(uint32_t id)
{
    if (id == 0 || ::kill(static_cast<pid_t>(id), SIGKILL) != 0) {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    return true;
}

bool OpenProcessToTerminate(uint32_t id)
{
    if (id == 0 || id > static_cast<uint32_t>(std::numeric_limits<pid_t>::max()) ||
        ::kill(static_cast<pid_t>(id), 0) != 0) {
        SetLastError(id != 0 && errno == EPERM ? kErrorAccessDenied : kErrorInvalidParameter);
        return false;
    }
    return true;
}

bool TerminateProcess(uint32_t id, uint32_t exitCode)
{
    if (!OpenProcessToTerminate(id))
        return false;
    const pid_t process = static_cast<pid_t>(id);
    const ProcessStatus status = ReadProcessStatus(process);
    if (status.state == 'Z' || status.state == 'X') {
        // Ended already; only its status is waiting to be collected.
        SetLastError(kErrorAccessDenied);
        return false;
    }
    if (process == ::getpid())
        std::_Exit(static_cast<int>(exitCode & 0xFF));
    if (EndWithExitCode(process, static_cast<int>(exitCode & 0xFF), status.parent == ::getpid()))
        return true;
    if (::kill(process, SIGKILL) != 0) {
        SetLastError(errno == EPERM ? kErrorAccessDenied : kErrorInvalidParameter);
        return false;
    }
    return true;
}

}  // namespace platform

namespace platform {

void Process::Detach()
{
    if (m_id == 0)
        return;
    if (m_pidFd >= 0)
        ::close(m_pidFd);
    if (!m_ended) {
        const pid_t id = static_cast<pid_t>(m_id);
        std::thread([id] { ::waitpid(id, nullptr, 0); }).detach();
    }
    m_id = 0;
    m_pidFd = -1;
    m_ended = false;
    m_exitCode = 259;
}

std::vector<CString> CommandLineToArgv(const CString& commandLine)
{
    std::vector<CString> arguments;
    const std::u16string& text = commandLine.Str();
    size_t index = 0;
    while (index < text.size()) {
        while (index < text.size() && (text[index] == u' ' || text[index] == u'\t'))
            ++index;
        if (index >= text.size())
            break;
        std::u16string argument;
        bool quoted = false;
        while (index < text.size()) {
            const char16_t character = text[index];
            if (!quoted && (character == u' ' || character == u'\t'))
                break;
            if (character == u'\\') {
                size_t backslashes = 0;
                while (index < text.size() && text[index] == u'\\') {
                    ++backslashes;
                    ++index;
                }
                if (index < text.size() && text[index] == u'"') {
                    argument.append(backslashes / 2, u'\\');
                    if (backslashes % 2 == 1) {
                        argument += u'"';
                        ++index;
                    }
                } else {
                    argument.append(backslashes, u'\\');
                }
                continue;
            }
            if (character == u'"') {
                if (quoted && index + 1 < text.size() && text[index + 1] == u'"') {
                    argument += u'"';
                    index += 2;
                    continue;
                }
                quoted = !quoted;
                ++index;
                continue;
            }
            argument += character;
            ++index;
        }
        arguments.emplace_back(argument);
    }
    return arguments;
}

namespace {

// The default value of a key below HKEY_CLASSES_ROOT; empty when absent.
CString ClassesValue(const CString& subKey)
{
    HKEY key{};
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, subKey, KEY_READ, &key) != 0)
        return {};
    uint32_t type = 0;
    uint32_t size = 0;
    CString value;
    if (RegQueryValueEx(key, CString(), &type, nullptr, &size) == 0 && (type == REG_SZ || type == REG_EXPAND_SZ)) {
        std::vector<uint8_t> bytes(size + 2, 0);
        if (RegQueryValueEx(key, CString(), &type, bytes.data(), &size) == 0) {
            std::u16string text(size / 2, u'\0');
            std::memcpy(text.data(), bytes.data(), text.size() * 2);
            while (!text.empty() && text.back() == u'\0')
                text.pop_back();
            value = CString(text);
        }
    }
    RegCloseKey(key);
    return value;
}

bool StartDetached(const CString& program, const std::vector<CString>& arguments)
{
    Process process;
    if (!process.Start(program, arguments))
        return false;
    process.Detach();
    return true;
}

}  // namespace

bool ShellExecute(const CString& verb, const CString& file, const CString& parameters)
{
    const bool openVerb = verb.IsEmpty() || verb.CompareNoCase(u"open") == 0;
    // A link goes to the host's handler of its scheme (the host has only the one verb).
    if (UrlScheme(file.ToUtf8())) {
        if (!openVerb) {
            SetLastError(kErrorNoAssociation);
            return false;
        }
        return OpenUrlWithHostApplication(file.ToUtf8(), CommandLineToArgv(parameters));
    }
    const int dot = file.ReverseFind(u'.');
    const int separator = std::max(file.ReverseFind(u'\\'), file.ReverseFind(u'/'));
    const CString extension = dot > separator ? file.Mid(dot) : CString();
    if (extension.IsEmpty() || extension.CompareNoCase(u".exe") == 0)
        return StartDetached(file, CommandLineToArgv(parameters));
    // A document that is not there is not opened, whatever program its type has.
    const std::filesystem::path hostFile = ResolvePath(file);
    std::error_code error;
    if (!std::filesystem::exists(hostFile, error)) {
        std::error_code folderError;
        SetLastError(std::filesystem::is_directory(hostFile.parent_path(), folderError) ? kErrorFileNotFound
                                                                                       : kErrorPathNotFound);
        return false;
    }
    const CString fileClass = ClassesValue(extension);
    const CString command = fileClass.IsEmpty()
                                ? CString()
                                : ClassesValue(fileClass + u"\\Shell\\" + (verb.IsEmpty() ? CString(u"Open") : verb) +
                                               u"\\Command");
    if (command.IsEmpty()) {
        // The device knows no program for it: the host's default application for the
        // file's type opens it (the host has only the one verb).
        if (!openVerb) {
            SetLastError(kErrorNoAssociation);
            return false;
        }
        return OpenWithHostApplication(hostFile, CommandLineToArgv(parameters));
    }
    // "%1" is replaced in the split words, so a file name with blanks stays one argument.
    std::vector<CString> words = CommandLineToArgv(command);
    bool placed = false;
    for (CString& word : words) {
        if (word.Find(u"%1") >= 0) {
            word.Replace(CString(u"%1"), file);
            placed = true;
        }
    }
    if (words.empty()) {
        SetLastError(kErrorNoAssociation);
        return false;
    }
    if (!placed)
        words.push_back(file);
    const CString program = words.front();
    words.erase(words.begin());
    for (const CString& word : CommandLineToArgv(parameters))
        words.push_back(word);
    return StartDetached(program, words);
}

std::vector<CString> AssociatedPrograms()
{
    // Every class below HKEY_CLASSES_ROOT with its verbs: one look at each key, so the
    // cost follows the size of the registry.
    std::vector<CString> programs;
    CString className;
    for (uint32_t classIndex = 0; RegEnumKeyEx(HKEY_CLASSES_ROOT, classIndex, className) == 0; ++classIndex) {
        HKEY shell{};
        if (RegOpenKeyEx(HKEY_CLASSES_ROOT, className + u"\\Shell", KEY_READ, &shell) != 0)
            continue;
        CString verb;
        for (uint32_t verbIndex = 0; RegEnumKeyEx(shell, verbIndex, verb) == 0; ++verbIndex) {
            const std::vector<CString> words =
                CommandLineToArgv(ClassesValue(className + u"\\Shell\\" + verb + u"\\Command"));
            if (!words.empty() && !words.front().IsEmpty())
                programs.push_back(words.front());
        }
        RegCloseKey(shell);
    }
    return programs;
}

}  // namespace platform
