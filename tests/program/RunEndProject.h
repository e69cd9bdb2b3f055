// A project for the ends of a run: its first page, as it opens, writes the row "before"
// into the data table MARKS, leaves the file \waiting.txt on the device (the sign that
// it now waits) and runs what the case gives, which does not end by itself within the
// test's bound; then it would write the row "after". A run asked to end while it waits
// ends with status 0 and its line, the row "before" kept in a data database that opens
// whole, and no row "after": the list stopped where it waited. A case that waits on a
// peer has one that takes its connection and never says a word: the run is asked to end
// only once the command has reached it, so the end is heard inside the command's wait.
#pragma once

#include "ProgramProject.h"
#include "foundation/CipherSettings.h"
#include "foundation/StringCipher.h"
#include "support/BuildPaths.h"
#include "support/ChildProcess.h"
#include "support/LoopbackListener.h"
#include "support/ProjectFixture.h"
#include "support/TempDir.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace run_end {

// The SQL literals of the project's parameters are the program tests' own
// (ProgramProject.h).
using program_test::Join;
using program_test::Literal;
using program_test::Quoted;

inline constexpr const char* kProjectName = "Waits";
inline constexpr const char* kDataKey = "run-end-data-key";

// One action of the page's opening list: its code and its fields, which hold U+0002
// between fields, U+0004 and U+0005 inside them and U+0011 inside conditions.
struct Action {
    int code;
    std::vector<std::string> fields;
};

// A server on a loopback port of its own whose connections the system takes into its
// accept queue and nobody ever reads or answers: an FTP server that never greets, a web
// server that never answers, a TLS server that never says hello.
class SilentPeer {
public:
    SilentPeer()
    {
        if (!testing_support::ListenOnLoopback(16, m_listener, m_port))
            m_port = 0;
    }
    ~SilentPeer()
    {
        if (m_listener >= 0)
            ::close(m_listener);
    }
    SilentPeer(const SilentPeer&) = delete;
    SilentPeer& operator=(const SilentPeer&) = delete;

    int Port() const { return m_port; }
    // Whether a connection has reached the peer (it waits in the accept queue).
    bool Reached() const
    {
        pollfd entry{m_listener, POLLIN, 0};
        return m_listener >= 0 && ::poll(&entry, 1, 0) > 0 && (entry.revents & POLLIN) != 0;
    }

private:
    int m_listener = -1;
    int m_port = 0;
};

// What a case runs once it has said that it waits; it must not end by itself within the
// test's bound (ten minutes here). A case with a peer names its port in its actions; the
// run is asked to end once the peer has been reached.
struct WaitingCase {
    const char* name;
    std::vector<Action> actions;
    std::shared_ptr<SilentPeer> peer;
};

// A condition that always holds, for the loops below.
inline const std::string kAlways = std::string("1\x11") + "301=\x11" + "3011";

// The waits on a peer last longer than the test's bound: [PortLimits] ReadTimeLimit bounds
// the HTTP request's wait, [Internet] FtpReceiveTimeout the FTP connect's.
inline constexpr const char* kPeerWaitMs = "600000";

// A password as the project stores it.
inline std::string Password(const std::u16string& text)
{
    return ScrambleText(CString(text.c_str()), StoredPasswordKey()).ToUtf8();
}

// An HTTP GET (279) to the peer with no time-out of its own, the answer into VAR(1).
inline Action HttpRequest(int port)
{
    const std::map<int, std::string> fields{
        {1, Quoted("127.0.0.1")}, {2, Quoted("/held")}, {3, std::to_string(port)}, {4, "1"},  {7, "1"},
        {10, "VAR(1)"},           {12, "0"},            {13, "VAR(2)"},            {14, "VAR(3)"}, {15, "VAR(4)"},
        {16, "0"},                {17, "0"},            {18, "0"},                 {24, "0"},      {26, "0"}};
    std::vector<std::string> text;
    for (int number = 1; number <= 26; ++number) {
        if (fields.count(number) != 0)
            text.push_back(fields.at(number));
        else if (number == 6 || number == 21)
            text.push_back(Password(u"\"\""));
        else if (number == 11 || number == 19)
            text.push_back("");
        else
            text.push_back(Quoted(""));
    }
    return {279, text};
}

// An FTP connect (109) to the peer, passive, with the given security (0 in clear, 3
// implicit TLS).
inline Action FtpConnect(int port, const std::string& security)
{
    return {109, {Quoted("127.0.0.1"), std::to_string(port), Quoted("dev"), Password(u"\"pw\""), "2", security, "",
                  "", "", ""}};
}

inline std::vector<WaitingCase> WaitingCases()
{
    auto http = std::make_shared<SilentPeer>();
    auto ftp = std::make_shared<SilentPeer>();
    auto ftpTls = std::make_shared<SilentPeer>();
    return {
        {"WAIT 600000 taking the page's messages", {{54, {"600000", "1"}}}, nullptr},
        {"WAIT 600000 without the page's messages", {{54, {"600000", "0"}}}, nullptr},
        {"a WHILE that waits 100 ms a round", {{75, {kAlways}}, {54, {"100", "1"}}, {76, {}}}, nullptr},
        {"a WHILE that never waits", {{75, {kAlways}}, {33, {"TVAR(1)", "1", "\"busy\""}}, {76, {}}}, nullptr},
        {"279 to a server that never answers", {HttpRequest(http->Port())}, http},
        {"109 in clear to a server that never greets", {FtpConnect(ftp->Port(), "0")}, ftp},
        {"109 with implicit TLS to a server that never says hello", {FtpConnect(ftpTls->Port(), "3")}, ftpTls},
    };
}

// Whether the run now waits where the case waits: it has left its sign and, for a case
// with a peer, reached the peer.
inline bool Waiting(const std::filesystem::path& root, const WaitingCase& waiting);

inline Action Mark(const std::string& name)
{
    return {22, {"3.0", "1", "TBL(MARKS)", Join({"COL(NAME)", "1", "", "\"" + name + "\""}, '\x05'), "0", "1"}};
}

// A page titled `title` whose opening actions mark "before", write waiting.txt, do `work` and
// mark "after" in MARKS; `moreSql` adds to the project's tables before the actions.
inline std::string MarkedProjectSql(const std::string& title, const std::vector<Action>& work,
                                    const std::string& moreSql = std::string())
{
    std::vector<Action> actions = {Mark("before"), {445, {"\"\\waiting.txt\"", "\"waiting\"", "3", "0"}}};
    actions.insert(actions.end(), work.begin(), work.end());
    actions.push_back(Mark("after"));
    std::string sql =
        "Insert Into MFPAG (PAGIDJ, PAGFSC, PAGWDT, PAGHGT, PAGFPG, PAGTIT, PAGHDD, PAGBCR, PAGEVN)\n"
        "Values (1, 1, 240, 320, 1, '" +
        title +
        "', 1, '255255255', 'X13');\n"
        "Insert Into MFTAB (TABIDO, TABTAB, TABIDP, TABSYN) Values (1, 'MARKS', 0, 'Y');\n"
        "Insert Into MFTBC (TBCIDO, TBCCOL, TBCTYP, TBCSIZ, TBCDEC, TBCKEY, TBCORD, TBCSYN)\n"
        "Values (1, 'NAME', 1, '20', '0', 0, 1, 'Y');\n" +
        moreSql;
    for (size_t index = 0; index < actions.size(); ++index) {
        const std::string order = std::to_string(index + 1);
        sql += "Insert Into MFACT (ACTIDJ, ACTIDC, ACTEVN, ACTORD, ACTACT, ACTPAR, ACTIDA) Values (1, -2, 'X13', " +
               order + ", " + std::to_string(actions[index].code) + ", " +
               Literal(Join(actions[index].fields, '\x02')) + ", " + order + ");\n";
    }
    return sql;
}

inline std::string ProjectSql(const WaitingCase& waiting)
{
    return MarkedProjectSql("Waits", waiting.actions);
}

// Makes the project of the case in `root` (a folder of `work`).
inline testing::AssertionResult MakeDevice(const testing_support::TempDir& work, const std::filesystem::path& root,
                                           const WaitingCase& waiting)
{
    const std::filesystem::path project = work.WriteFile("project.sql", ProjectSql(waiting));
    const std::filesystem::path data =
        work.WriteFile("data.sql", "Create Table \"MARKS\" (\"NAME\" NVARCHAR(20), M_SYN NVARCHAR(1));\n");
    const testing_support::ToolResult made =
        testing_support::RunTool({QCLIENT_MKPROJECT_PATH, "--device-root", root.string(), "--name", kProjectName,
                                  "--data-key", kDataKey, "--force", project.string(), data.string()},
                                 {}, testing_support::ToolErrors::kIntoOutput);
    if (made.exitCode != 0)
        return testing::AssertionFailure() << made.output;
    if (waiting.peer != nullptr && waiting.peer->Port() == 0)
        return testing::AssertionFailure() << "the peer does not listen";
    std::filesystem::create_directories(root / "Windows");
    std::ofstream settings(root / "Windows" / "qclient.ini", std::ios::binary);
    settings << "[PortLimits]\nReadTimeLimit=" << kPeerWaitMs << "\n[Internet]\nFtpReceiveTimeout=" << kPeerWaitMs
             << "\n";
    if (!settings.flush())
        return testing::AssertionFailure() << "the device settings cannot be written";
    return testing::AssertionSuccess();
}

inline std::filesystem::path WaitingSign(const std::filesystem::path& root)
{
    return root / "waiting.txt";
}

inline bool Waiting(const std::filesystem::path& root, const WaitingCase& waiting)
{
    return std::filesystem::exists(WaitingSign(root)) && (waiting.peer == nullptr || waiting.peer->Reached());
}

// A loopback port nobody listens on now.
inline int FreePort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (probe >= 0 && ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (probe >= 0)
        ::close(probe);
    return port;
}

// Whether a TCP socket of this machine listens on the port (/proc/net/tcp, state 0A).
inline bool Listening(int port)
{
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        const size_t colon = local.find(':');
        if (colon != std::string::npos && state == "0A" &&
            std::stoi(local.substr(colon + 1), nullptr, 16) == port)
            return true;
    }
    return false;
}

// A command whose loop around its wait would drop the run's end: the actions after the
// sign that it waits, and what shows it has reached the wait inside its command.
struct LoopCase {
    std::string name;
    WaitingCase waiting;
    std::function<bool()> inside;
};

inline std::vector<LoopCase> LoopCases()
{
    auto peer = std::make_shared<SilentPeer>();
    const int acceptPort = FreePort();
    std::vector<LoopCase> cases;
    // 78 connects to the peer (it takes the connection into its queue and never says a
    // word); 80 reads without a time-out, under a ReadTimeLimit longer than the test.
    cases.push_back({"80 with time-out 0 on a silent peer",
                     {"80",
                      {{78, {"SOCK(1)", Quoted("127.0.0.1"), std::to_string(peer->Port()), "1", "2000"}},
                       {80, {"SOCK(1)", "0", "0", "VAR(1)"}}},
                      peer},
                     [peer] { return peer->Reached(); }});
    cases.push_back({"108 with time-out 0 and no client",
                     {"108", {{108, {"SOCK(2)", std::to_string(acceptPort), "1", "0", "VAR(2)"}}}, nullptr},
                     [acceptPort] { return Listening(acceptPort); }});
    return cases;
}

// The rows of MARKS, read through SQLite with the data key: the file opens whole.
inline testing::AssertionResult MarksAre(const std::filesystem::path& root, const testing_support::Rows& expected)
{
    testing_support::Rows rows;
    const std::filesystem::path file = root / kProjectName / (std::string(kProjectName) + ".QDB");
    if (!testing_support::ReadDatabase(file, CString(kDataKey), u"Select NAME From MARKS Order By rowid", rows))
        return testing::AssertionFailure() << file << " does not open as the data database";
    testing_support::Rows integrity;
    if (!testing_support::ReadDatabase(file, CString(kDataKey), u"Pragma integrity_check", integrity) ||
        integrity != testing_support::Rows{{u"ok"}})
        return testing::AssertionFailure() << file << " is damaged";
    if (rows != expected) {
        std::string names;
        for (const std::vector<CString>& row : rows)
            names += " " + (row.empty() ? std::string() : row.front().ToUtf8());
        return testing::AssertionFailure() << "MARKS holds:" << names;
    }
    return testing::AssertionSuccess();
}

// The command line that runs the program on the device `root` in the display `display`
// ("window" or "headless"), opening the project; its standard error into the pipe the
// test reads.
inline std::vector<std::string> ProgramLine(const std::filesystem::path& root, const std::string& display)
{
    return {"sh", "-c", "exec \"$0\" \"$@\" 2>&1", QCLIENT_EXECUTABLE_PATH, "--device-root", root.string(), "--display",
            display, kProjectName};
}

// Whether the process has ended (a zombie not yet reaped counts as ended).
inline bool Ended(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// Looks every 20 ms until `condition` holds; false when it did not within `milliseconds`.
template <typename Condition>
bool AwaitFor(int milliseconds, Condition condition)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The lines the program writes until it ends (empty lines left out); false when it still
// runs after `milliseconds`. The output is read to its end, never left in the pipe: an
// empty line is no end, and a program whose pipe fills up would wait for its reader.
inline bool ReadToEnd(testing_support::ChildProcess& program, int milliseconds, std::vector<std::string>& lines)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now()).count();
        const std::string line = program.ReadLine(static_cast<int>(std::clamp<long long>(left, 0, 100)));
        if (!line.empty()) {
            lines.push_back(line);
            continue;
        }
        if (Ended(program.Pid())) {
            // What it wrote last is in the pipe; at its end each read returns at once.
            for (int quiet = 0; quiet < 16;) {
                const std::string rest = program.ReadLine(0);
                if (rest.empty()) {
                    ++quiet;
                } else {
                    quiet = 0;
                    lines.push_back(rest);
                }
            }
            return true;
        }
        if (left <= 0)
            return false;
        // An empty line, a quiet moment or the output's end before the process's.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Whether a sanitizer reported anything in the program's lines: a program that ends with
// a thread left running ends without the exit-time steps where a sanitizer would change
// its status, so its report is looked for instead.
inline bool SanitizerReported(const std::vector<std::string>& lines)
{
    return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("WARNING: ThreadSanitizer") != line.npos || line.find("ERROR: AddressSanitizer") != line.npos ||
               line.find("ERROR: LeakSanitizer") != line.npos || line.find("runtime error:") != line.npos;
    });
}

// After the signal `name`: the run ends by itself within `milliseconds`, with 0, saying it
// ended on that signal, and only the mark before its wait was written. Call it inside
// ASSERT_NO_FATAL_FAILURE.
inline void EndsCleanlyOn(testing_support::ChildProcess& program, const std::filesystem::path& root,
                          const std::string& name, int milliseconds)
{
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadToEnd(program, milliseconds, lines))
        << "the run went on after " << name << ": " << testing::PrintToString(lines);
    EXPECT_EQ(program.Wait(), 0) << testing::PrintToString(lines);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "qclient: the run ended on " + name), lines.end())
        << testing::PrintToString(lines);
    EXPECT_FALSE(SanitizerReported(lines)) << testing::PrintToString(lines);
    EXPECT_TRUE(MarksAre(root, {{u"before"}}));
}

}  // namespace run_end
