// The commands whose work lasts or waits, each made to last in the real program: a peer on
// 127.0.0.1 that never answers, never reads or whose accept queue is full, a
// pseudo-terminal that never says a word, a program that runs for minutes, a lock another
// set holds, a select without end, files of gigabytes, a key derivation of two thousand
// million rounds, and, in a window, the dialogs that wait for a person. Each row is ended
// while the command works (headless by SIGTERM, in a window by the window's close): it
// ends within the bound with status 0, the data database whole with the row written
// before, and nothing of the list after the command.
#pragma once

#include "RunEndLongWork.h"
#include "RunEndProject.h"

#include "support/ChildProcess.h"
#include "support/PythonPeer.h"
#include "support/SilentPeers.h"
#include "support/TempDir.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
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

// What a row adds to the device and the project: lines of the device settings file, SQL
// of the project and of the data database, the actions of the lasting work (after the sign
// that the run is busy) and the folder of host libraries the program is given.
struct Setup {
    std::string settings;
    std::string projectSql;
    std::string dataSql;
    std::vector<Action> actions;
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

// Whether the program ends within `milliseconds`; its lines meanwhile into `lines`. The
// process itself is watched, not its output: a program it started may hold that open.
inline bool EndsWithin(testing_support::ChildProcess& program, int milliseconds, std::vector<std::string>& lines)
{
    const bool ended = run_end::AwaitFor(milliseconds, [&] { return run_end::Ended(program.Pid()); });
    for (std::string line = program.ReadLine(300); !line.empty(); line = program.ReadLine(300))
        lines.push_back(line);
    return ended;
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
    return testing::AssertionSuccess();
}

}  // namespace run_end_review
