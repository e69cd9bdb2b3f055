// The commands whose work lasts or waits, each made to last in the real program: a peer on
// 127.0.0.1 that never answers, never reads or whose accept queue is full, a
// pseudo-terminal that never says a word or never reads, a program that runs for minutes,
// a lock another set holds, a select without end, files of gigabytes, a key derivation of
// two thousand million rounds, a companion request that never comes, a report of millions
// of lines, a recogniser that stays busy, a packet that never comes, a Bluetooth inquiry
// of a minute and a Bluetooth device that never answers, and, in a window, the dialogs
// that wait for a person. Each row is ended
// while the command works (headless by SIGTERM, in a window by the window's close): it
// ends within the bound with status 0, the data database whole with the row written
// before, and nothing of the list after the command.
#pragma once

#include "RunEndLongWork.h"
#include "RunEndProject.h"

#include "support/BluezPeer.h"
#include "support/ChildProcess.h"
#include "support/CompanionFixture.h"
#include "support/PythonPeer.h"
#include "support/SilentPeers.h"
#include "support/SyncPeer.h"
#include "support/SyncPeerRequests.h"
#include "support/TempDir.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

namespace run_end_review {

using run_end::Action;
using run_end::Join;
using run_end::Literal;
using run_end::Quoted;

// Fields written as the action tests write them: "¤" between fields, "¦" and "§" for the
// separators inside a field, "°" inside a condition.
inline std::vector<std::string> Fields(const std::string& text)
{
    const auto replaced = [](std::string value) {
        const std::pair<const char*, const char*> marks[] = {{"¦", "\x04"}, {"§", "\x05"}, {"°", "\x11"}};
        for (const auto& [mark, byte] : marks) {
            for (size_t at = value.find(mark); at != std::string::npos; at = value.find(mark, at + 1))
                value.replace(at, std::string(mark).size(), byte);
        }
        return value;
    };
    std::vector<std::string> fields;
    const std::string separator = "¤";
    size_t start = 0;
    for (size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, start)) {
        fields.push_back(replaced(text.substr(start, at - start)));
        start = at + separator.size();
    }
    fields.push_back(replaced(text.substr(start)));
    return fields;
}

using run_end::NothingLeft;

// The bytes the process has handed to write calls so far (/proc's "wchar").
inline uint64_t BytesWritten(pid_t process)
{
    std::ifstream io("/proc/" + std::to_string(process) + "/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "wchar:")
            return value;
    }
    return 0;
}

// Whether no file of the folder has a name that begins so.
inline std::function<testing::AssertionResult(const std::filesystem::path&)> NoFileBeginning(
    const std::string& folder, const std::string& start)
{
    return [folder, start](const std::filesystem::path& root) -> testing::AssertionResult {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(root / folder, error)) {
            if (entry.path().filename().string().rfind(start, 0) == 0)
                return testing::AssertionFailure() << entry.path() << " was left behind";
        }
        return testing::AssertionSuccess();
    };
}

// Nothing beside the root's `name` begins with it, and `name` itself is absent or whole (its
// final bytes hold `last`): a command that had written its output when the end came leaves
// it whole, never a part or a staged copy.
inline std::function<testing::AssertionResult(const std::filesystem::path&)> NoFileOrAWholeOne(
    const std::string& name, const std::string& last)
{
    return [name, last](const std::filesystem::path& root) -> testing::AssertionResult {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
            const std::string found = entry.path().filename().string();
            if (found != name && found.rfind(name, 0) == 0)
                return testing::AssertionFailure() << entry.path() << " was left behind";
        }
        if (!std::filesystem::exists(root / name, error))
            return testing::AssertionSuccess();
        std::ifstream file(root / name, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // The last text stands among its final bytes (line ends and feeds may follow it).
        if (text.find(last, text.size() > 256 ? text.size() - 256 : 0) != std::string::npos)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << root / name << " was left behind in part (" << text.size() << " bytes)";
    };
}

// What a row adds to the device and the project: lines of the device settings file, SQL
// of the project and of the data database, the actions of the lasting work (after the sign
// that the run is busy) and variables of the program's environment ("NAME=value").
struct Setup {
    std::string settings;
    std::string projectSql;
    std::string dataSql;
    std::vector<Action> actions;
    std::vector<std::string> environment;
};

// One command kind made to last: what it needs (false when that cannot be made here);
// whether it lasts headless (the dialogs take their default at once there); when the work
// has surely begun (the program's process given); and what the ended run must not leave.
struct LastingWork {
    std::string name;
    std::function<bool(const std::filesystem::path& root, Setup& setup)> prepare;
    bool headless = true;
    std::function<bool(const std::filesystem::path& root, pid_t program)> busy;
    std::function<testing::AssertionResult(const std::filesystem::path& root)> leftBehind = NothingLeft;
};

// Waits a moment after the sign: work that shows nothing outside is under way by then.
inline std::function<bool(const std::filesystem::path&, pid_t)> AfterAMoment()
{
    auto since = std::make_shared<std::chrono::steady_clock::time_point>();
    return [since](const std::filesystem::path&, pid_t) {
        const auto now = std::chrono::steady_clock::now();
        if (*since == std::chrono::steady_clock::time_point{})
            *since = now;
        return now - *since > std::chrono::milliseconds(1500);
    };
}

inline std::function<bool(const std::filesystem::path&, Setup&)> Only(std::vector<Action> actions)
{
    return [actions](const std::filesystem::path&, Setup& setup) {
        setup.actions = actions;
        return true;
    };
}

// A sparse file of `bytes` on the device.
inline bool SparseFile(const std::filesystem::path& file, uintmax_t bytes)
{
    std::ofstream(file).close();
    std::error_code error;
    std::filesystem::resize_file(file, bytes, error);
    return !error;
}

// The size of every file in the folder together.
inline uintmax_t FolderBytes(const std::filesystem::path& folder)
{
    uintmax_t bytes = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.is_regular_file(error))
            bytes += entry.file_size(error);
    }
    return bytes;
}

// An archive whose one entry "big.bin" is `mebibytes` MiB of zero bytes, deflated.
inline bool ZeroArchive(const std::filesystem::path& archive, int mebibytes)
{
    const std::string script = "import sys, zipfile\n"
                               "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED, compresslevel=1) as z:\n"
                               "    with z.open('big.bin', 'w', force_zip64=True) as f:\n"
                               "        chunk = bytes(1 << 20)\n"
                               "        for i in range(int(sys.argv[2])):\n"
                               "            f.write(chunk)\n";
    const testing_support::ToolResult made =
        testing_support::RunTool({testing_support::PythonPeer::Python(), "-c", script, archive.string(),
                                  std::to_string(mebibytes)},
                                 {}, testing_support::ToolErrors::kIntoOutput);
    return made.exitCode == 0;
}

// Nothing a command stages is left anywhere on the device: no part of a whole file
// (".~part" in its name) and no temporary file of the in-place ciphers ("Temp_",
// "Temp2_").
inline testing::AssertionResult NothingStaged(const std::filesystem::path& root)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".~part") != std::string::npos || name.rfind("Temp_", 0) == 0 || name.rfind("Temp2_", 0) == 0)
            return testing::AssertionFailure() << entry.path() << " was left behind";
    }
    return testing::AssertionSuccess();
}

// Both checks together.
inline std::function<testing::AssertionResult(const std::filesystem::path&)> AndNothingStaged(
    std::function<testing::AssertionResult(const std::filesystem::path&)> check)
{
    return [check](const std::filesystem::path& root) -> testing::AssertionResult {
        const testing::AssertionResult first = check(root);
        return first ? NothingStaged(root) : first;
    };
}

// The file is still there with all its bytes (a source the command was replacing).
inline std::function<testing::AssertionResult(const std::filesystem::path&)> StillWhole(const std::string& name,
                                                                                          uintmax_t bytes)
{
    return [name, bytes](const std::filesystem::path& root) -> testing::AssertionResult {
        std::error_code error;
        const uintmax_t size = std::filesystem::file_size(root / name, error);
        if (error || size != bytes)
            return testing::AssertionFailure() << name << " is not whole (" << (error ? 0 : size) << " bytes)";
        return testing::AssertionSuccess();
    };
}

// The device settings of the cipher rows: the signature every container carries and the
// fixed values of the header, so that a test can make a container's header itself.
inline constexpr const char* kCipherKeys = "[Keys]\nContainerSignature=3141592653589793238\nContainerFixedValues=1234\n";

// A container of the cipher commands as those settings make it: the full header (the
// signature, the padding count 16, the fixed values) before a body of `chunks` chunks of
// 5120 bytes that the file holds as a hole. Any body deciphers: a password is not checked.
inline bool SparseContainer(const std::filesystem::path& file, uintmax_t chunks)
{
    std::string header;
    for (const char digit : std::string("3141592653589793238"))
        header.push_back(static_cast<char>(digit - '0'));
    header += std::string("\x01\x06\x01\x02\x03\x04", 6);
    {
        std::ofstream out(file, std::ios::binary);
        if (!(out << header))
            return false;
    }
    std::error_code error;
    std::filesystem::resize_file(file, header.size() + chunks * 5120, error);
    return !error;
}

// The 25-byte header and a body of about 8 GiB.
inline constexpr uintmax_t kContainerChunks = 1677722;
inline constexpr uintmax_t kContainerBytes = 25 + kContainerChunks * 5120;

// An LZMA file of `mebibytes` MiB of zero bytes as the synchronisation link sends files
// (the "alone" layout), made by Python's coder.
inline std::string ZeroLzma(int mebibytes)
{
    const testing_support::TempDir folder;
    const std::filesystem::path packed = folder.Path() / "zero.lzm";
    const std::string script =
        "import lzma, sys\n"
        "c = lzma.LZMACompressor(format=lzma.FORMAT_ALONE, filters=[{'id': lzma.FILTER_LZMA1, 'dict_size': 1 << 16,\n"
        "    'lc': 3, 'lp': 0, 'pb': 2, 'mode': lzma.MODE_FAST, 'nice_len': 273, 'mf': lzma.MF_HC3}])\n"
        "chunk = bytes(1 << 24)\n"
        "with open(sys.argv[1], 'wb') as f:\n"
        "    for i in range(int(sys.argv[2]) // 16):\n"
        "        f.write(c.compress(chunk))\n"
        "    f.write(c.flush())\n";
    const testing_support::ToolResult made =
        testing_support::RunTool({testing_support::PythonPeer::Python(), "-c", script, packed.string(),
                                  std::to_string(mebibytes)},
                                 {}, testing_support::ToolErrors::kIntoOutput);
    if (made.exitCode != 0)
        return {};
    std::ifstream in(packed, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A synchronisation server on 127.0.0.1 that takes uploads and serves files, with the
// profile row of the project that reaches it.
class ServingSync {
public:
    bool Start()
    {
        if (m_started)
            return true;
        m_peer.SetPassword(u"m4ker");
        return m_started = m_peer.StartTcp();
    }
    testing_support::FileOperationsServer& Files() { return m_files; }
    std::string ProfileSql() const
    {
        return "Insert Into MFSYN (SYNNUM, SYNTIP, SYNPRT, SYNSRV, SYNTMO, SYNTNT, SYNMPW, SYNPWD) Values (1, 3, " +
               std::to_string(m_peer.Port()) + ", '127.0.0.1', 600, 0, " + Literal(run_end::Password(u"m4ker")) +
               ", " + Literal(run_end::Password(u"d1al")) + ");\n";
    }

private:
    testing_support::SyncPeer m_peer;
    testing_support::FileOperationsServer m_files{m_peer};
    bool m_started = false;
};

// A page of action set 3 (an asynchronous set of the first page) with these actions.
inline std::string SetSql(int set, const std::vector<Action>& actions)
{
    std::string sql;
    for (size_t index = 0; index < actions.size(); ++index)
        sql += "Insert Into MFACT (ACTIDJ, ACTIDC, ACTEVN, ACTORD, ACTACT, ACTPAR, ACTIDA) Values (1, -2, 'P_" +
               std::to_string(set) + "', " + std::to_string(index + 1) + ", " + std::to_string(actions[index].code) +
               ", " + Literal(Join(actions[index].fields, '\x02')) + ", " + std::to_string(100 + index) + ");\n";
    return sql;
}

// A connect row of the mail commands (161, 164) to the port, in clear.
inline Action MailConnect(int code, int port)
{
    return {code, {Quoted("127.0.0.1"), std::to_string(port), Quoted("dev"), run_end::Password(u"\"pw\""), "0", "0"}};
}

// A SOAP call (270) to the port with no time-out of its own.
inline Action SoapCall(int port)
{
    std::vector<std::string> fields;
    for (int number = 1; number <= 33; ++number) {
        switch (number) {
        case 2: fields.push_back("1"); break;
        case 4: fields.push_back(Quoted("127.0.0.1/held")); break;
        case 5: fields.push_back(std::to_string(port)); break;
        case 6: fields.push_back("1"); break;
        case 8: case 28: fields.push_back(run_end::Password(u"\"\"")); break;
        case 9: fields.push_back(Quoted("Content-Type: text/xml; charset=utf-8<13><10>SOAPAction: urn:Get")); break;
        case 10: fields.push_back(Quoted("<s:Envelope xmlns:s=\"urn:s\"><s:Body><Get/></s:Body></s:Envelope>")); break;
        case 11: fields.push_back(Quoted("")); break;
        case 12: fields.push_back("VAR(20)"); break;
        case 13: fields.push_back(Quoted("none")); break;
        case 19: fields.push_back("VAR(21)"); break;
        case 20: fields.push_back("VAR(22)"); break;
        case 21: fields.push_back("VAR(23)"); break;
        case 22: case 18: case 23: case 24: case 31: case 33: fields.push_back("0"); break;
        case 1: case 3: case 14: case 15: case 16: case 17: case 25: case 26: fields.push_back(""); break;
        default: fields.push_back(Quoted("")); break;
        }
    }
    return {270, fields};
}

// Waits until `reached` holds, then a moment more: the work goes on from there.
inline std::function<bool(const std::filesystem::path&, pid_t)> AfterReaching(std::function<bool()> reached)
{
    auto since = std::make_shared<std::chrono::steady_clock::time_point>();
    return [since, reached](const std::filesystem::path&, pid_t) {
        const auto now = std::chrono::steady_clock::now();
        if (*since == std::chrono::steady_clock::time_point{}) {
            if (!reached())
                return false;
            *since = now;
        }
        return now - *since > std::chrono::milliseconds(1500);
    };
}

// Printer profile 1 of the project: a plain-text printer (-1) on the connection kind (0 a
// port, 4 TCP) with the server and the port.
inline std::string PrinterProfileSql(int connection, const std::string& server, const std::string& port)
{
    return "Insert Into MFPRT (PRTNUM, PRTNOM, PRTPRT, PRTCTP, PRTSRV, PRTCOM, PRTBDR, PRTDTB, PRTSTB, PRTPAR) "
           "Values (1, 'Text', -1, " +
           std::to_string(connection) + ", " + Literal(server) + ", " + Literal(port) + ", 5, 2, 1, 1);\n";
}

// The template \report.txt: for each of `rows` rows a line of `width` characters and
// `more` lines of one.
inline void WriteReport(const std::filesystem::path& root, int rows, int width, int more = 0)
{
    std::ofstream report(root / "report.txt", std::ios::binary);
    report << "<PP 50 40 2 1 0 0><SQ 1>\"select 'item number ' || X from (With Recursive C(X) As (Select 1 "
              "Union All Select X + 1 From C Where X < "
           << rows << ") Select X From C)\"</SQ><LP 1 1><CA 1 0 T L 0 -2 " << width << " -1>";
    for (int line = 0; line < more; ++line)
        report << "<CT L 0 -2 1>x</CT>";
    report << "</LP><CT L 0 -2 5>Done.</CT><EF>";
}

// Action 4 printing \report.txt on printer 1: a line for each of 200,000 rows, 8 MB of
// text, twice what a loopback socket's buffers hold before a peer that never reads (the
// report is made whole before it is sent: a million rows took minutes in a sanitizer's
// build before the first byte went out).
inline Action PrintReport(const std::filesystem::path& root)
{
    WriteReport(root, 200000, 40);
    return {4, Fields("PRT(1)¤\"\\report.txt\"¤¤¤¤¤¤0¤¤¤")};
}

// A message bus of its own with BlueZ's daemon played on it: one powered adapter, which
// runs every inquiry it is asked for.
class BluezHost {
public:
    bool Start()
    {
        if (m_peer != nullptr)
            return m_peer->Serving();
        m_bus = std::make_unique<testing_support::PrivateBus>();
        if (m_bus->Address().empty())
            return false;
        m_peer = std::make_unique<testing_support::BluezPeer>(
            m_bus->Address(),
            std::vector<testing_support::BluezObjectEntry>{
                testing_support::BluezAdapterObject("/org/bluez/hci0", true)});
        return m_peer->Serving();
    }
    std::string Address() const { return m_bus != nullptr ? m_bus->Address() : std::string(); }

private:
    std::unique_ptr<testing_support::PrivateBus> m_bus;
    std::unique_ptr<testing_support::BluezPeer> m_peer;
};

// A message bus that takes connections into its queue and never says a word: a local
// socket in a folder of its own, never accepted.
class SilentBus {
public:
    SilentBus()
    {
        const std::filesystem::path socket = m_folder.Path() / "bus";
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (m_listener < 0 || socket.string().size() >= sizeof address.sun_path)
            return;
        std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
        if (::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(m_listener, 16) == 0)
            m_path = socket.string();
    }
    ~SilentBus()
    {
        if (m_listener >= 0)
            ::close(m_listener);
    }
    SilentBus(const SilentBus&) = delete;
    SilentBus& operator=(const SilentBus&) = delete;

    const std::string& Path() const { return m_path; }

private:
    testing_support::TempDir m_folder;
    int m_listener = -1;
    std::string m_path;
};

// A web server on a loopback port of its own that answers its first request with a
// chunked body that never ends, sent as fast as it is taken: the request's wait never
// waits.
class FloodingWebServer {
public:
    FloodingWebServer()
    {
        if (!testing_support::ListenOnLoopback(4, m_listener, m_port))
            m_port = 0;
        else
            m_thread = std::thread([this] { Serve(); });
    }
    ~FloodingWebServer()
    {
        m_stop = true;
        if (m_listener >= 0)
            ::shutdown(m_listener, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener >= 0)
            ::close(m_listener);
    }
    FloodingWebServer(const FloodingWebServer&) = delete;
    FloodingWebServer& operator=(const FloodingWebServer&) = delete;

    int Port() const { return m_port; }
    bool Sending() const { return m_sending; }

private:
    void Serve()
    {
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0)
            return;
        char request[4096];
        if (::recv(client, request, sizeof request, 0) > 0) {
            const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
            const std::string chunk = "10000\r\n" + std::string(0x10000, 'y') + "\r\n";
            bool going = ::send(client, head.data(), head.size(), MSG_NOSIGNAL) > 0;
            // A send that cannot go on at once is tried again while the test lasts.
            const timeval bound{1, 0};
            ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
            while (going && !m_stop) {
                const ssize_t sent = ::send(client, chunk.data(), chunk.size(), MSG_NOSIGNAL);
                if (sent > 0)
                    m_sending = true;
                going = sent > 0 || (sent < 0 && (errno == EAGAIN || errno == EINTR));
            }
        }
        ::close(client);
    }

    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_sending{false};
    std::thread m_thread;
};

// The table of command kinds; `peers` keeps the peers the rows use alive as long as the
// table.
inline std::vector<LastingWork> LastingWorks(std::shared_ptr<testing_support::SilentPeers> peers)
{
    std::vector<LastingWork> works;
    const std::string wait = run_end::kPeerWaitMs;

    const int full = peers->FullServer();
    works.push_back({"78 to a server whose accept queue is full",
                     [full, wait](const std::filesystem::path&, Setup& setup) {
                         setup.actions = {{78, Fields("SOCK(1)¤\"127.0.0.1\"¤" + std::to_string(full) + "¤1¤" + wait)}};
                         return full != 0;
                     },
                     true, AfterAMoment()});

    int silent = peers->SilentServer();

    auto line = std::make_shared<run_end::SilentLine>();
    works.push_back({"51 on a serial line that never says a word",
                     [line, wait](const std::filesystem::path&, Setup& setup) {
                         setup.settings = "[SerialPorts]\nCOM1:=" + line->Path() + "\n";
                         setup.actions = {{49, {"1", "7", "2", "1", "1", wait, "2", ""}},
                                          {51, Fields("1¤0¤" + wait + "¤VAR(1)")}};
                         return !line->Path().empty();
                     },
                     true, AfterAMoment()});

    works.push_back({"161 to a mail server that never greets",
                     [silent](const std::filesystem::path&, Setup& setup) {
                         setup.actions = {MailConnect(161, silent)};
                         return silent != 0;
                     },
                     true, AfterAMoment()});
    silent = peers->SilentServer();
    works.push_back({"164 to a POP3 server that never greets",
                     [silent](const std::filesystem::path&, Setup& setup) {
                         setup.actions = {MailConnect(164, silent)};
                         return silent != 0;
                     },
                     true, AfterAMoment()});
    silent = peers->SilentServer();
    works.push_back({"270 to a SOAP server that never answers",
                     [silent](const std::filesystem::path&, Setup& setup) {
                         setup.actions = {SoapCall(silent)};
                         return silent != 0;
                     },
                     true, AfterAMoment()});

    // The server link of a sync profile (TCP) to a server that takes the connection and
    // never says a word, with a time-out of its own longer than the test.
    const auto serverLink = [](int port) {
        return "Insert Into MFSYN (SYNNUM, SYNTIP, SYNPRT, SYNSRV, SYNTMO, SYNTNT, SYNMPW, SYNPWD) Values (1, 3, " +
               std::to_string(port) + ", '127.0.0.1', 600, 0, " + Literal(run_end::Password(u"m4ker")) + ", " +
               Literal(run_end::Password(u"d1al")) + ");\n";
    };
    silent = peers->SilentServer();
    // The body never ends and always waits to be taken: no wait of the request ever waits.
    auto flood = std::make_shared<FloodingWebServer>();
    works.push_back({"279 from a web server whose body never ends",
                     [flood](const std::filesystem::path&, Setup& setup) {
                         // An answer of any size is taken: the request stops only at the end.
                         setup.settings = "[Internet]\nHttpMaxAnswerBytes=1000000000000000\n";
                         setup.actions = {run_end::HttpRequest(flood->Port())};
                         return flood->Port() != 0;
                     },
                     true, [flood](const std::filesystem::path&, pid_t) { return flood->Sending(); }});
    works.push_back({"3 synchronising with a server that never answers",
                     [silent, serverLink](const std::filesystem::path&, Setup& setup) {
                         setup.projectSql = serverLink(silent);
                         setup.actions = {{3, {"1", "SYN(1)", "1", "", "", "", ""}}};
                         return silent != 0;
                     },
                     true, AfterAMoment()});
    silent = peers->SilentServer();
    works.push_back({"240 listing the files of a server that never answers",
                     [silent, serverLink](const std::filesystem::path&, Setup& setup) {
                         setup.projectSql = serverLink(silent);
                         setup.actions = {{240, Fields("SYN(1)¤\"\"¤0¤VAR(1)¤¤\"\"¤1¤")}};
                         return silent != 0;
                     },
                     true, AfterAMoment()});

    auto ftp = std::make_shared<testing_support::PythonPeer>();
    auto ftpRoot = std::make_shared<testing_support::TempDir>();
    works.push_back({"210 listing on an FTP server that holds the listing back",
                     [ftp, ftpRoot](const std::filesystem::path&, Setup& setup) {
                         if (ftp->Port() == 0 &&
                             !ftp->Start("ftp_peer.py", {"--root", ftpRoot->Path().string(), "--mode", "plain",
                                                         "--slow-listing", "600"}))
                             return false;
                         setup.actions = {run_end::FtpConnect(ftp->Port(), "0"),
                                          {210, Fields("\"\"¤0¤VAR(5)¤VAR(6)¤\",\"")}};
                         return true;
                     },
                     true, AfterAMoment()});

    // The program runs on after the run (as a started program does); it ends by itself a
    // while after the test's bound.
    works.push_back({"48 waiting for a program that runs a minute",
                     Only({{48, Fields("\"sleep\"¤\"60\"¤1¤VAR(1)")}}), true, AfterAMoment()});

    // An asynchronous set takes the lock and waits; the list waits for the lock.
    works.push_back({"248 on a critical section another set holds",
                     [](const std::filesystem::path&, Setup& setup) {
                         setup.projectSql = SetSql(3, {{248, Fields("CRIT_SEC(1)¤0")}, {54, {"600000", "1"}}});
                         setup.actions = {{47, {"ASET(3)", "1"}},
                                          {54, {"500", "1"}},
                                          {248, Fields("CRIT_SEC(1)¤0")}};
                         return true;
                     },
                     true, AfterAMoment()});

    works.push_back({"70 looping over a select without end",
                     Only({{70, Fields("¤4¤¤\"With Recursive C(X) As (Select 1 Union All Select X + 1 From C) "
                                       "Select X From C\"¤VAR(1)¤¤")},
                           {33, Fields("VAR(2)¤1¤VAR(1)")},
                           {71, {}}}),
                     true, AfterAMoment()});

    works.push_back({"267 adding a sparse file of 64 GiB to an archive",
                     [](const std::filesystem::path& root, Setup& setup) {
                         setup.actions = {{267, Fields("\"\\big.zip\"¤\"\\big.bin\"")}};
                         return SparseFile(root / "big.bin", uintmax_t{64} << 30);
                     },
                     true, AfterAMoment(), NoFileBeginning("", "big.zip")});

    works.push_back({"268 extracting an entry of 2 GiB",
                     [](const std::filesystem::path& root, Setup& setup) {
                         setup.actions = {{268, Fields("\"\\big.zip\"¤1¤\"\"¤\"\\out\\big.bin\"")}};
                         std::filesystem::create_directories(root / "out");
                         return ZeroArchive(root / "big.zip", 2048);
                     },
                     true,
                     // The extraction has written a part of it.
                     [](const std::filesystem::path&, pid_t program) { return BytesWritten(program) >= (64u << 20); },
                     NoFileBeginning("out", "")});

    // A backup copies a few pages at a time with pauses between (the program goes on
    // meanwhile): 8 MB take seconds.
    works.push_back({"82 backing up a data database of 8 MB",
                     [](const std::filesystem::path&, Setup& setup) {
                         setup.dataSql = "Create Table BLOBS (X Blob);\n"
                                         "Insert Into BLOBS (X) With Recursive C(N) As (Select 1 Union All Select N + 1 "
                                         "From C Where N < 2000) Select randomblob(4000) From C;\n";
                         setup.actions = {{82, Fields("1¤¤\"\\copy.db\"¤")}};
                         return true;
                     },
                     true, AfterAMoment(), NoFileBeginning("", "copy.db")});

    works.push_back({"333 with the SHA-256 of a sparse file of 64 GiB",
                     [](const std::filesystem::path& root, Setup& setup) {
                         setup.actions = {{333, Fields("3¤1¤0¤\"\\big.bin\"¤VAR(1)¤\"\"¤0")}};
                         return SparseFile(root / "big.bin", uintmax_t{64} << 30);
                     },
                     true, AfterAMoment()});
    works.push_back({"333 with a PBKDF2 of 2,000,000,000 rounds",
                     Only({{333, Fields("5¤0¤0¤\"secret\"¤VAR(1)¤\"salt\"¤2000000000")}}), true, AfterAMoment()});

    // The end joins the threads of the page's sets: long work on one hears the end too.
    works.push_back({"an asynchronous set running 333 with a PBKDF2 of 2,000,000,000 rounds",
                     [](const std::filesystem::path&, Setup& setup) {
                         setup.projectSql = SetSql(3, {{333, Fields("5¤0¤0¤\"secret\"¤VAR(1)¤\"salt\"¤2000000000")}});
                         setup.actions = {{47, {"ASET(3)", "1"}}, {54, {"600000", "1"}}};
                         return true;
                     },
                     true, AfterAMoment()});
    // The companion's request channel: a companion database of its own (plain) and a
    // request that never comes, waited for without a time-out.
    works.push_back({"317 waiting for a companion request that never comes",
                     [](const std::filesystem::path& root, Setup& setup) {
                         testing_support::CompanionFixture(root / "brq.db").SetParameter(u"PWA", u"admin");
                         std::vector<std::string> fields = {Quoted("\\brq.db"), "0"};
                         for (int reference = 1; reference <= 11; ++reference)
                             fields.push_back("VAR(" + std::to_string(reference) + ")");
                         setup.actions = {{317, fields}};
                         return std::filesystem::exists(root / "brq.db");
                     },
                     true, AfterAMoment()});

    // A text printer on 127.0.0.1 that takes the connection and never reads: the report's
    // megabytes stop in the sockets' buffers.
    auto printer = std::make_shared<run_end::SilentPeer>();
    works.push_back({"4 printing a long report to a TCP printer that never reads",
                     [printer](const std::filesystem::path& root, Setup& setup) {
                         setup.projectSql = PrinterProfileSql(4, "127.0.0.1", std::to_string(printer->Port()));
                         setup.actions = {PrintReport(root)};
                         return printer->Port() != 0;
                     },
                     true, AfterReaching([printer] { return printer->Reached(); })});
    // The report's text is made before it goes anywhere: a hundred million short lines from
    // a query of two million rows, far more than a fast machine makes in the moment before
    // the end (five million took about that moment).
    works.push_back({"4 making a report of a hundred million lines for a file",
                     [](const std::filesystem::path& root, Setup& setup) {
                         setup.projectSql = PrinterProfileSql(0, "", "3");
                         WriteReport(root, 2000000, 1, 49);
                         setup.actions = {{4, Fields("PRT(1)¤\"\\report.txt\"¤¤¤¤¤¤1¤\"\\printed.txt\"¤¤")}};
                         return true;
                     },
                     true, AfterAMoment(), NoFileOrAWholeOne("printed.txt", "Done.")});
    // The same report to a serial printer whose line nobody reads.
    auto printerLine = std::make_shared<run_end::SilentLine>();
    works.push_back({"4 printing a long report to a serial printer nobody reads",
                     [printerLine](const std::filesystem::path& root, Setup& setup) {
                         setup.settings = "[SerialPorts]\nCOM3:=" + printerLine->Path() + "\n";
                         setup.projectSql = PrinterProfileSql(0, "", "3");
                         setup.actions = {PrintReport(root)};
                         return !printerLine->Path().empty();
                     },
                     true, AfterReaching([printerLine] { return printerLine->Written(); })});

#ifdef QCLIENT_VOICE_SIM_DIR
    // Speech recognition over the simulated recognition library, told to keep its busy
    // flag set once a background activation has begun: the waiting activation waits for
    // the recogniser to be free (up to its 20 s).
    works.push_back({"84 waiting for a recogniser that stays busy",
                     [](const std::filesystem::path&, Setup& setup) {
                         setup.projectSql = "Insert Into MFTER (TERPAR, TERVAL) Values ('Voice_ASR', '1');\n"
                                            "Insert Into MFTER (TERPAR, TERVAL) Values ('VOICE_LANG_ASR', '1');\n"
                                            "Insert Into MFMLV (MLVIDL, MLVIDR, MLVTYP, MLVVAL) Values (1, 10, 1, 'one');\n";
                         setup.environment = {std::string("QCLIENT_LIBRARY_PATH=") + QCLIENT_VOICE_SIM_DIR,
                                              "QCLIENT_ASR_SIM_HOLD_BUSY=1"};
                         setup.actions = {{83, Fields("1§apple§1¤1¤1¤0¤0¤0¤0¤0¤0¤5000¤0")},
                                          {84, Fields("0¤0¤VAR(3)¤0¤0¤¤1")},
                                          {84, Fields("1¤600¤VAR(3)¤0¤0¤¤1")}};
                         return true;
                     },
                     true, AfterAMoment()});
#endif

    // The packet log waiting for a find that never comes, capturing on the loopback
    // interface (the capture needs root's rights; the row is left out without them).
    if (::geteuid() == 0) {
        works.push_back({"97 waiting for a packet that never comes",
                         [](const std::filesystem::path&, Setup& setup) {
                             setup.settings = "[PacketLog]\nInterface=lo\n";
                             setup.actions = {{97, Fields("0¤\"<QCLIENT-START>\"¤\"<QCLIENT-END>\"¤1¤600¤0¤VAR(1)")}};
                             return true;
                         },
                         true, AfterAMoment()});
    }

    // Bluetooth through the host's stack: a message bus of the row's own with a stand-in
    // for BlueZ's daemon whose adapter runs the inquiry for a minute.
    auto bluez = std::make_shared<BluezHost>();
    works.push_back({"577 discovering Bluetooth devices through an inquiry of a minute",
                     [bluez](const std::filesystem::path&, Setup& setup) {
                         if (!bluez->Start())
                             return false;
                         setup.settings = "[Bluetooth]\nInquirySeconds=60\n";
                         setup.environment = {"DBUS_SYSTEM_BUS_ADDRESS=" + bluez->Address()};
                         setup.actions = {{577, {"VAR(1)", "VAR(2)", "VAR(3)"}}};
                         return true;
                     },
                     true, AfterAMoment()});
    // The same on a system bus that takes the connection and never says a word.
    auto silentBus = std::make_shared<SilentBus>();
    works.push_back({"577 on a system bus that never answers",
                     [silentBus](const std::filesystem::path&, Setup& setup) {
                         setup.environment = {"DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + silentBus->Path()};
                         setup.actions = {{577, {"VAR(1)", "VAR(2)", "VAR(3)"}}};
                         return !silentBus->Path().empty();
                     },
                     true, AfterAMoment()});
    // A Bluetooth socket (kind 3) to a device whose serial-port service, as the settings'
    // stand-in gives it, never takes the connection.
    const int fullDevice = peers->FullServer();
    works.push_back({"78 connecting a Bluetooth socket to a device that never answers",
                     [fullDevice](const std::filesystem::path&, Setup& setup) {
                         setup.settings = "[Bluetooth]\nStack=StandIn\n[BluetoothPorts]\n0080371234AB=127.0.0.1:" +
                                          std::to_string(fullDevice) + "\n";
                         setup.actions = {{78, Fields("SOCK(1)¤\"00:80:37:12:34:AB\"¤0¤3¤0")}};
                         return fullDevice != 0;
                     },
                     true, AfterAMoment()});

    // The ciphers of a file of gigabytes, to another file and in place (through the first
    // temporary file in the working folder): the source stays whole, nothing of the new
    // file stays. The run is ended once the cipher has written a part.
    const auto cipherWritten = [](const std::filesystem::path&, pid_t program) {
        return BytesWritten(program) >= (16u << 20);
    };
    const std::string password = run_end::Password(u"\"pw\"");
    works.push_back({"306 of a sparse file of 8 GiB to another file",
                     [password](const std::filesystem::path& root, Setup& setup) {
                         setup.settings = kCipherKeys;
                         std::filesystem::create_directories(root / "out");
                         setup.actions = {{306, {"1", password, "0", Quoted("\\big.bin"), Quoted("\\out\\big.enc"), "0"}}};
                         return SparseFile(root / "big.bin", uintmax_t{8} << 30);
                     },
                     true, cipherWritten, AndNothingStaged(NoFileBeginning("out", ""))});
    works.push_back({"306 of a sparse file of 8 GiB in place",
                     [password](const std::filesystem::path& root, Setup& setup) {
                         setup.settings = kCipherKeys;
                         setup.actions = {{306, {"1", password, "0", Quoted("\\big.bin"), Quoted("\\big.bin"), "0"}}};
                         return SparseFile(root / "big.bin", uintmax_t{8} << 30);
                     },
                     true, cipherWritten, AndNothingStaged(StillWhole("big.bin", uintmax_t{8} << 30))});
    works.push_back({"307 of a container of 8 GiB to another file",
                     [password](const std::filesystem::path& root, Setup& setup) {
                         setup.settings = kCipherKeys;
                         std::filesystem::create_directories(root / "out");
                         setup.actions = {{307, {"1", password, "0", Quoted("\\big.enc"), Quoted("\\out\\big.bin"), "0"}}};
                         return SparseContainer(root / "big.enc", kContainerChunks);
                     },
                     true, cipherWritten, AndNothingStaged(NoFileBeginning("out", ""))});
    works.push_back({"307 of a container of 8 GiB in place",
                     [password](const std::filesystem::path& root, Setup& setup) {
                         setup.settings = kCipherKeys;
                         setup.actions = {{307, {"1", password, "0", Quoted("\\big.enc"), Quoted("\\big.enc"), "0"}}};
                         return SparseContainer(root / "big.enc", kContainerChunks);
                     },
                     true, cipherWritten, AndNothingStaged(StillWhole("big.enc", kContainerBytes))});

    // The synchronisation link's coder: a file of gigabytes packed to be sent (220, and 3
    // with it among the outgoing files) and a received file that unpacks to gigabytes
    // (221). The file sent stays; nothing packed or unpacked stays.
    auto sending = std::make_shared<ServingSync>();
    works.push_back({"220 sending a sparse file of 8 GiB",
                     [sending](const std::filesystem::path& root, Setup& setup) {
                         if (!sending->Start())
                             return false;
                         setup.projectSql = sending->ProfileSql();
                         setup.actions = {{220, {"SYN(1)", Quoted("\\big.bin"), Quoted("\\In\\sent"), "1", "0", "1", ""}}};
                         return SparseFile(root / "big.bin", uintmax_t{8} << 30);
                     },
                     true, AfterAMoment(), AndNothingStaged(StillWhole("big.bin", uintmax_t{8} << 30))});
    auto synchronising = std::make_shared<ServingSync>();
    works.push_back({"3 synchronising with a sparse file of 8 GiB to send",
                     [synchronising](const std::filesystem::path& root, Setup& setup) {
                         if (!synchronising->Start())
                             return false;
                         setup.projectSql = synchronising->ProfileSql();
                         setup.actions = {{3, {"1", "SYN(1)", "1", "", "", "", ""}}};
                         std::filesystem::create_directories(root / "ToPC");
                         return SparseFile(root / "ToPC" / "big.bin", uintmax_t{8} << 30);
                     },
                     true, AfterAMoment(), AndNothingStaged(StillWhole("ToPC/big.bin", uintmax_t{8} << 30))});
    auto serving = std::make_shared<ServingSync>();
    works.push_back({"221 receiving a file that unpacks to 2 GiB",
                     [serving](const std::filesystem::path& root, Setup& setup) {
                         if (!serving->Start())
                             return false;
                         static const std::string packed = ZeroLzma(2048);
                         if (packed.empty())
                             return false;
                         serving->Files().AddFile("\\Out\\Big", {"C", "Big.LZM", packed, 0}, 60000);
                         setup.settings = "[SyncLink]\nMaxUncompressedSize=100000000000\n";
                         setup.projectSql = serving->ProfileSql();
                         std::filesystem::create_directories(root / "In");
                         setup.actions = {{221, {"SYN(1)", Quoted("\\Out\\Big"), Quoted("\\In\\big.bin"), "1", "0", "1", ""}}};
                         return true;
                     },
                     true,
                     // The unpacking has written a part of it.
                     [](const std::filesystem::path&, pid_t program) { return BytesWritten(program) >= (64u << 20); },
                     AndNothingStaged(NoFileBeginning("In", "big.bin"))});

    // The dialogs wait for a person in a window; headless they take their default at once.
    works.push_back({"5, a message box",
                     Only({{5, {Quoted("Box"), Quoted("Go on?"), "0", "3", "1", "VAR(1)"}}}), false, AfterAMoment()});
    works.push_back({"39, the numeric keypad",
                     Only({{39, {"2", "1", "10", "", "VAR(1)", "0", "0", "0", "60", "60", "0", Quoted(""),
                                 Quoted("Keypad"), "0"}}}),
                     false, AfterAMoment()});
    works.push_back({"602, the file dialog", Only({{602, {"2", Quoted("saved.txt"), "VAR(1)"}}}), false,
                     AfterAMoment()});
    works.push_back({"35, a popup menu", Only({{35, Fields("\"A\"¦\"B\"")}}), false, AfterAMoment()});
    // A box of an asynchronous set, on the set's own thread, while the page's list waits.
    works.push_back({"5, a message box of an asynchronous set",
                     [](const std::filesystem::path&, Setup& setup) {
                         setup.projectSql =
                             SetSql(3, {{5, {Quoted("Set"), Quoted("Go on?"), "0", "3", "1", "VAR(1)"}}});
                         setup.actions = {{47, {"ASET(3)", "1"}}, {54, {"600000", "1"}}};
                         return true;
                     },
                     false, AfterAMoment()});
    return works;
}

// Whether the program ends within `milliseconds`; its lines into `lines`, read to their end
// (a sanitizer's report after an empty line included). The process itself is watched, not
// its output: a program it started may hold that open.
inline bool EndsWithin(testing_support::ChildProcess& program, int milliseconds, std::vector<std::string>& lines)
{
    return run_end::ReadToEnd(program, milliseconds, lines);
}

// The row's variables of the environment, one a line, beside its device.
inline std::filesystem::path EnvironmentFile(const std::filesystem::path& root)
{
    return root.parent_path() / "environment";
}

// Makes the device of the row in `root` (a folder of `work`).
inline testing::AssertionResult MakeDevice(const testing_support::TempDir& work, const std::filesystem::path& root,
                                           const LastingWork& row)
{
    Setup setup;
    std::filesystem::create_directories(root);
    if (!row.prepare(root, setup))
        return testing::AssertionFailure() << "the row could not be prepared";
    const std::filesystem::path project =
        work.WriteFile("project.sql", run_end::MarkedProjectSql("Lasting", setup.actions, setup.projectSql));
    const std::filesystem::path data = work.WriteFile(
        "data.sql", "Create Table \"MARKS\" (\"NAME\" NVARCHAR(20), M_SYN NVARCHAR(1));\n" + setup.dataSql);
    const testing_support::ToolResult made =
        testing_support::RunTool({QCLIENT_MKPROJECT_PATH, "--device-root", root.string(), "--name",
                                  run_end::kProjectName, "--data-key", run_end::kDataKey, "--force", project.string(),
                                  data.string()},
                                 {}, testing_support::ToolErrors::kIntoOutput);
    if (made.exitCode != 0)
        return testing::AssertionFailure() << made.output;
    std::filesystem::create_directories(root / "Windows");
    std::ofstream settings(root / "Windows" / "qclient.ini", std::ios::binary);
    settings << "[PortLimits]\nReadTimeLimit=" << run_end::kPeerWaitMs << "\n[Internet]\nFtpReceiveTimeout="
             << run_end::kPeerWaitMs << "\n"
             << setup.settings;
    if (!settings.flush())
        return testing::AssertionFailure() << "the device settings cannot be written";
    std::ofstream environment(EnvironmentFile(root), std::ios::binary);
    for (const std::string& variable : setup.environment)
        environment << variable << "\n";
    if (!environment.flush())
        return testing::AssertionFailure() << "the environment cannot be written";
    return testing::AssertionSuccess();
}

// The command line of the program on the row's device (run_end::ProgramLine), with the
// row's variables in its environment.
inline std::vector<std::string> ProgramLine(const std::filesystem::path& root, const std::string& display)
{
    std::vector<std::string> line = {"env"};
    std::ifstream environment(EnvironmentFile(root));
    for (std::string variable; std::getline(environment, variable);) {
        if (!variable.empty())
            line.push_back(variable);
    }
    const std::vector<std::string> program = run_end::ProgramLine(root, display);
    line.insert(line.end(), program.begin(), program.end());
    return line;
}

}  // namespace run_end_review
