// The phone book is NetworkManager's list of connections and the active connections its
// active ones, read and switched through its tool (the device setting [DialUp] Tool,
// "nmcli" on the PATH when missing): "-t -f NAME connection show" lists the book,
// "-t -f NAME,STATE connection show --active" the active connections, "connection up id
// <name>" dials and "connection down id <name>" hangs up. The tool runs without a shell,
// each value as one argument. A host without the tool has an empty phone book and no
// active connection. The dial parameters reach the connection's modem (gsm, cdma,
// Bluetooth) or PPPoE settings: the phone number and user for this activation only
// ("connection modify --temporary"), the password in a secrets file that only this user
// can read, in a folder of its own, handed to "connection up ... passwd-file" and removed
// when the tool has ended. Missing values leave what NetworkManager has stored; a kind of
// connection without them (Ethernet, Wi-Fi) comes up as stored. No value is ever logged.
// Handles stand for entry names, one per name for the life of the process.
#include "platform/DialUpHost.h"

#include "platform/AnswerDeadline.h"
#include "platform/DeviceSettings.h"
#include "platform/Processes.h"
#include "platform/StartedProgramSignals.h"
#include "platform/Threads.h"
#include "platform/NumberSetting.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace platform::dialup::host {
namespace {

// The remote-access service's codes for a dial that failed and a hang-up of a line that
// is not connected.
constexpr std::uint32_t kDialFailed = 651;
constexpr std::uint32_t kNoConnection = 668;
// The first handle given to an entry name.
constexpr ConnectionHandle kFirstHandle = 0x1000;
// The tool's output of one run when the settings give no bound: far more than any phone
// book lists.
constexpr size_t kDefaultMaxToolOutputBytes = 1024 * 1024;

std::string Tool()
{
    return GetDeviceSetting(u"DialUp", u"Tool", u"nmcli").ToUtf8();
}

// The most bytes the tool's output of one run may hold.
size_t MaxToolOutputBytes()
{
    return static_cast<size_t>(NumberSetting(u"DialUp", u"MaxToolOutputBytes",
                                             static_cast<int64_t>(kDefaultMaxToolOutputBytes), 1, INT64_MAX));
}

// How long one look at the tool's output or end waits at most before the whole run's
// time is looked at again.
constexpr int kLongestPollMs = 1000;

// Waits for the tool's end until the deadline: true with its status, false when the time
// ran out first.
bool AwaitEnd(pid_t child, const AnswerDeadline& deadline, int& status)
{
    const int process = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    // Closed also when the run's end unwinds the wait.
    struct Closes {
        int descriptor;
        ~Closes()
        {
            if (descriptor >= 0)
                ::close(descriptor);
        }
    } const closes{process};
    bool ended = false;
    for (;;) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child || (done < 0 && errno != EINTR)) {
            ended = done == child;
            break;
        }
        const int wait = static_cast<int>(deadline.Wait(kLongestPollMs));
        if (wait == 0)
            break;
        if (process >= 0) {
            pollfd end{process, POLLIN, 0};
            PollServing(&end, 1, wait);
        } else {
            PollServing(nullptr, 0, std::min(wait, 5));  // without process descriptors: short looks
        }
    }
    return ended;
}

// The tool's process and the read end of its output, given up however the run goes: when
// the run's end unwinds the command that waits for the tool, the tool and what it started
// are ended and the tool is reaped (killed, it ends at once), and no descriptor stays open.
struct ToolRun {
    pid_t child = 0;
    int output = -1;
    bool reaped = false;
    ~ToolRun()
    {
        if (output >= 0)
            ::close(output);
        if (child <= 0 || reaped)
            return;
        ::kill(-child, SIGKILL);
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
};

// Runs the tool with the arguments; its standard output when it ran and answered 0. The
// run is bounded as a peer's answer is: its output by [DialUp] MaxToolOutputBytes, the
// whole run, output and end, by [Limits] MaxAnswerSeconds. A tool past either is ended
// with what it started (its process group) and counts as failed.
std::optional<std::string> RunTool(const std::vector<std::string>& arguments)
{
    // A bare name is a host program, found on the host's own folders only.
    const std::string tool = FindHostProgram(Tool());
    if (tool.empty())
        return std::nullopt;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(tool.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const size_t mostBytes = MaxToolOutputBytes();
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    pid_t child = 0;
    int started = LetStartedProgramHearSignals(attributes, POSIX_SPAWN_SETPGROUP);
    if (started == 0)
        started = posix_spawnattr_setpgroup(&attributes, 0);
    if (started == 0)
        started = ::posix_spawn(&child, tool.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    if (started != 0) {
        ::close(output[0]);
        return std::nullopt;
    }
    ToolRun run{child, output[0]};
    const AnswerDeadline deadline(0);
    std::string text;
    bool bounded = true;
    char buffer[4096];
    for (;;) {
        const int wait = static_cast<int>(deadline.Wait(kLongestPollMs));
        if (wait == 0) {
            bounded = false;
            break;
        }
        pollfd ready{output[0], POLLIN, 0};
        const int polled = PollServing(&ready, 1, wait);
        if (polled < 0 && errno != EINTR)
            break;
        if (polled <= 0)
            continue;
        const ssize_t got = ::read(output[0], buffer, sizeof buffer);
        if (got == 0 || (got < 0 && errno != EINTR))
            break;
        if (got < 0)
            continue;
        if (text.size() + static_cast<size_t>(got) > mostBytes) {
            bounded = false;
            break;
        }
        text.append(buffer, static_cast<size_t>(got));
    }
    ::close(run.output);
    run.output = -1;
    int status = 0;
    if (!bounded || !AwaitEnd(child, deadline, status)) {
        ::kill(-child, SIGKILL);
        // Killed, it ends at once; its end is still waited for through the serving wait.
        run.reaped = AwaitEnd(child, AnswerDeadline(0), status);
        return std::nullopt;
    }
    run.reaped = true;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return text;
}

// The fields of one line of the tool's terse output: separated by ":", with "\:" and
// "\\" standing for the characters themselves.
std::vector<std::string> TerseFields(const std::string& line)
{
    std::vector<std::string> fields(1);
    for (size_t at = 0; at < line.size(); ++at) {
        if (line[at] == '\\' && at + 1 < line.size())
            fields.back() += line[++at];
        else if (line[at] == ':')
            fields.emplace_back();
        else
            fields.back() += line[at];
    }
    return fields;
}

std::vector<std::vector<std::string>> ListRows(const std::vector<std::string>& arguments)
{
    std::vector<std::vector<std::string>> rows;
    const std::optional<std::string> output = RunTool(arguments);
    if (!output)
        return rows;
    size_t start = 0;
    while (start < output->size()) {
        size_t end = output->find('\n', start);
        if (end == std::string::npos)
            end = output->size();
        if (end > start)
            rows.push_back(TerseFields(output->substr(start, end - start)));
        start = end + 1;
    }
    return rows;
}

struct ActiveConnection {
    std::string name;
    bool connected = false;
};

std::vector<ActiveConnection> ActiveConnections()
{
    std::vector<ActiveConnection> active;
    for (const auto& row : ListRows({"-t", "-f", "NAME,STATE", "connection", "show", "--active"}))
        active.push_back({row[0], row.size() > 1 && row[1] == "activated"});
    return active;
}

bool InPhoneBook(const std::string& name)
{
    for (const auto& row : ListRows({"-t", "-f", "NAME", "connection", "show"}))
        if (row[0] == name)
            return true;
    return false;
}

// The entry names that handles stand for.
std::mutex g_namesLock;
std::vector<std::string> g_names;

ConnectionHandle HandleOf(const std::string& name)
{
    const std::lock_guard guard(g_namesLock);
    for (size_t index = 0; index < g_names.size(); ++index)
        if (g_names[index] == name)
            return kFirstHandle + index;
    g_names.push_back(name);
    return kFirstHandle + g_names.size() - 1;
}

std::optional<std::string> NameOf(ConnectionHandle handle)
{
    const std::lock_guard guard(g_namesLock);
    if (handle < kFirstHandle || handle - kFirstHandle >= g_names.size())
        return std::nullopt;
    return g_names[handle - kFirstHandle];
}

bool TooLong(const CString& text, int limit)
{
    return text.GetLength() > limit;
}

// The setting of the connection's kind that holds its number, user and password ("gsm"
// for the modems of mobile networks and Bluetooth dial-up, "cdma", "pppoe" without a
// number); empty for a kind without them.
std::string CredentialSetting(const std::string& name)
{
    const auto rows = ListRows({"-t", "-f", "connection.type", "connection", "show", "id", name});
    const std::string type = !rows.empty() && rows[0].size() > 1 ? rows[0][1] : std::string();
    if (type == "gsm" || type == "bluetooth")
        return "gsm";
    if (type == "cdma" || type == "pppoe")
        return type;
    return {};
}

// A value the caller gave: not empty and not the empty phone number's two quotation marks.
bool Given(const CString& text)
{
    return !text.IsEmpty() && text != CString(u"\"\"");
}

// A file with the connection's secret in a folder that only this user can enter; both
// are removed with the object.
class SecretsFile {
public:
    ~SecretsFile()
    {
        if (!m_file.empty())
            ::unlink(m_file.c_str());
        if (!m_folder.empty())
            ::rmdir(m_folder.c_str());
    }

    bool Write(const std::string& line)
    {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        struct stat status{};
        std::string base = runtime != nullptr && *runtime == '/' && ::stat(runtime, &status) == 0 &&
                                   S_ISDIR(status.st_mode) && status.st_uid == ::getuid()
                               ? runtime
                               : "/tmp";
        std::string folder = base + "/qclient-dial-XXXXXX";
        if (::mkdtemp(folder.data()) == nullptr)
            return false;
        m_folder = folder;
        const std::string file = folder + "/secrets";
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        m_file = file;
        size_t written = 0;
        while (written < line.size()) {
            const ssize_t done = ::write(fd, line.data() + written, line.size() - written);
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0)
                break;
            written += static_cast<size_t>(done);
        }
        return ::close(fd) == 0 && written == line.size();
    }
    const std::string& Path() const { return m_file; }

private:
    std::string m_folder;
    std::string m_file;
};

// Brings the connection up with the caller's number, user and password where given.
bool BringUp(const std::string& name, const DialParameters& parameters)
{
    const bool number = Given(parameters.phoneNumber);
    const bool user = Given(parameters.userName);
    const bool password = Given(parameters.password);
    if (!number && !user && !password)
        return RunTool({"connection", "up", "id", name}).has_value();
    const std::string setting = CredentialSetting(name);
    if (setting.empty())  // a kind without a number, user or password (Ethernet, Wi-Fi)
        return RunTool({"connection", "up", "id", name}).has_value();
    std::vector<std::string> modify = {"connection", "modify", "--temporary", "id", name};
    if (number && setting != "pppoe")
        modify.insert(modify.end(), {setting + ".number", parameters.phoneNumber.ToUtf8()});
    if (user)
        modify.insert(modify.end(), {setting + ".username", parameters.userName.ToUtf8()});
    if (modify.size() > 5 && !RunTool(modify))
        return false;
    if (!password)
        return RunTool({"connection", "up", "id", name}).has_value();
    const std::string secret = parameters.password.ToUtf8();
    if (secret.find_first_of("\r\n") != std::string::npos)
        return false;  // one line per secret: a line break would add another
    SecretsFile secrets;
    if (!secrets.Write(setting + ".password:" + secret + "\n"))
        return false;
    return RunTool({"connection", "up", "id", name, "passwd-file", secrets.Path()}).has_value();
}

}  // namespace

std::uint32_t Dial(const DialParameters& parameters, ConnectionHandle& handle)
{
    if (TooLong(parameters.entryName, kMaxEntryName) || TooLong(parameters.phoneNumber, kMaxPhoneNumber) ||
        TooLong(parameters.callbackNumber, kMaxCallbackNumber) || TooLong(parameters.userName, kMaxUserName) ||
        TooLong(parameters.password, kMaxPassword) || TooLong(parameters.domain, kMaxDomain))
        return kParameterTooLong;
    const std::string name = parameters.entryName.ToUtf8();
    if (name.empty() || !InPhoneBook(name))
        return kCannotFindPhoneBookEntry;
    if (BringUp(name, parameters)) {
        handle = HandleOf(name);
        return kSuccess;
    }
    // A connection left half-way up keeps its handle, for the caller to hang it up.
    for (const ActiveConnection& connection : ActiveConnections())
        if (connection.name == name)
            handle = HandleOf(name);
    return kDialFailed;
}

std::uint32_t HangUp(ConnectionHandle handle)
{
    const std::optional<std::string> name = NameOf(handle);
    if (!name)
        return kInvalidHandle;
    return RunTool({"connection", "down", "id", *name}) ? kSuccess : kNoConnection;
}

std::uint32_t EnumConnections(ConnectionEntry* entries, std::uint32_t& bufferSize, std::uint32_t& count)
{
    if (entries == nullptr || entries[0].size != kConnectionRecordSize)
        return kInvalidSize;
    const std::vector<ActiveConnection> active = ActiveConnections();
    count = static_cast<std::uint32_t>(active.size());
    const std::uint32_t needed = count * kConnectionRecordSize;
    if (needed > bufferSize) {
        bufferSize = needed;
        return kBufferTooSmall;
    }
    for (std::uint32_t i = 0; i < count; ++i)
        entries[i] = {kConnectionRecordSize, HandleOf(active[i].name), CString(active[i].name)};
    return kSuccess;
}

std::uint32_t GetConnectStatus(ConnectionHandle handle, std::uint32_t statusSize, std::uint32_t& state)
{
    if (statusSize != kStatusRecordSize)
        return kInvalidSize;
    const std::optional<std::string> name = NameOf(handle);
    if (!name)
        return kInvalidHandle;
    for (const ActiveConnection& connection : ActiveConnections()) {
        if (connection.name == *name) {
            state = connection.connected ? kStateConnected : kStateDisconnected;
            return kSuccess;
        }
    }
    return kInvalidHandle;
}

}  // namespace platform::dialup::host
