// Further kinds of lasting work, each made to last in the real program: mail sent to a
// server that stops reading and a message that never ends, an FTP download of gigabytes,
// a mail file of a large attachment, exports of a select without end, copies, archives
// and extractions of thousands of files, a report printed to a PDF file, imports of large
// files, a barcode picture at the bound, a script that builds a text without end, and
// serial and socket reads of a peer that never stops sending. The host ends each run while
// the command works (a hang-up, the display's loss): RunEndFurtherWorkTest.cpp.
#pragma once

#include "RunEndReview.h"

#include "support/LoopbackListener.h"
#include "support/PythonPeer.h"
#include "support/TempDir.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

namespace run_end_further {

using run_end::Action;
using run_end::Join;
using run_end::Literal;
using run_end::Quoted;
using run_end_review::AfterAMoment;
using run_end_review::AndNothingStaged;
using run_end_review::BytesWritten;
using run_end_review::Fields;
using run_end_review::LastingWork;
using run_end_review::NoFileBeginning;
using run_end_review::NoFileOrAWholeOne;
using run_end_review::Only;
using run_end_review::Setup;
using run_end_review::SparseFile;

// A pseudo-terminal whose far end the test holds and writes to without end, as fast as
// the line takes it: a serial line that never stops sending.
class FloodingLine {
public:
    FloodingLine()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0) {
            const char* name = ::ptsname(m_master);
            if (name != nullptr)
                m_path = name;
        }
        if (!m_path.empty())
            m_thread = std::thread([this] { Send(); });
    }
    ~FloodingLine()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_master >= 0)
            ::close(m_master);
    }
    FloodingLine(const FloodingLine&) = delete;
    FloodingLine& operator=(const FloodingLine&) = delete;

    const std::string& Path() const { return m_path; }
    // Whether the far end has taken bytes (the program reads).
    bool Taken() const { return m_taken; }

private:
    void Send()
    {
        const std::string block(65536, 'x');
        size_t sent = 0;
        while (!m_stop) {
            // Written again as soon as the line takes more: the reader always finds bytes.
            pollfd entry{m_master, POLLOUT, 0};
            if (::poll(&entry, 1, 50) <= 0 || (entry.revents & POLLOUT) == 0) {
                if ((entry.revents & (POLLHUP | POLLERR)) != 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            const ssize_t put = ::write(m_master, block.data(), block.size());
            if (put <= 0 && errno != EAGAIN)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (put > 0) {
                sent += static_cast<size_t>(put);
                // More than the line's buffers hold: the program has read some of it.
                if (sent > (1u << 20))
                    m_taken = true;
            }
        }
    }

    int m_master = -1;
    std::string m_path;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_taken{false};
    std::thread m_thread;
};

// A server of lines on a loopback port of its own, for one connection: it greets, answers
// each line it reads as `answer` says and then goes on as told: reading the next line,
// never reading again (a server that stops taking what it is sent) or sending lines of 64
// KiB without end, some twenty a second (a message that never ends, slower than a reader
// reaches its cap on texts within the test).
class LineServer {
public:
    enum class Then { Read, Stall, Flood };
    struct Answer {
        std::string text;
        Then then = Then::Read;
    };

    LineServer(std::string greeting, std::function<Answer(const std::string& line)> answer)
        : m_greeting(std::move(greeting)), m_answer(std::move(answer))
    {
        if (!testing_support::ListenOnLoopback(4, m_listener, m_port))
            m_port = 0;
        else
            m_thread = std::thread([this] { Serve(); });
    }
    ~LineServer()
    {
        m_stop = true;
        if (m_listener >= 0)
            ::shutdown(m_listener, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener >= 0)
            ::close(m_listener);
    }
    LineServer(const LineServer&) = delete;
    LineServer& operator=(const LineServer&) = delete;

    int Port() const { return m_port; }
    // Whether the server has gone on past its last answer (stalls or floods).
    bool Past() const { return m_past; }

private:
    bool SendAll(int client, const std::string& text)
    {
        size_t sent = 0;
        while (sent < text.size() && !m_stop) {
            pollfd entry{client, POLLOUT, 0};
            if (::poll(&entry, 1, 50) <= 0)
                continue;
            const ssize_t put = ::send(client, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (put <= 0)
                return false;
            sent += static_cast<size_t>(put);
        }
        return sent == text.size();
    }

    void Flood(int client, bool& going)
    {
        m_past = true;
        const std::string line = std::string(65534, 'y') + "\r\n";
        while (going && !m_stop) {
            going = SendAll(client, line);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    void Serve()
    {
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0)
            return;
        std::string pending;
        bool going = SendAll(client, m_greeting);
        if (!m_answer)
            Flood(client, going);
        while (going && !m_stop) {
            const size_t end = pending.find("\r\n");
            if (end == std::string::npos) {
                pollfd entry{client, POLLIN, 0};
                if (::poll(&entry, 1, 50) <= 0)
                    continue;
                char buffer[4096];
                const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                pending.append(buffer, static_cast<size_t>(got));
                continue;
            }
            const Answer answer = m_answer(pending.substr(0, end));
            pending.erase(0, end + 2);
            going = SendAll(client, answer.text);
            if (answer.then == Then::Stall) {
                m_past = true;
                while (!m_stop)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            } else if (answer.then == Then::Flood) {
                Flood(client, going);
            }
        }
        ::close(client);
    }

    std::string m_greeting;
    std::function<Answer(const std::string&)> m_answer;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_past{false};
    std::thread m_thread;
};

// A connect row of the mail commands (161, 164) to the port, in clear and without a user.
inline Action MailConnectNoUser(int code, int port)
{
    return {code, {Quoted("127.0.0.1"), std::to_string(port), Quoted(""), run_end::Password(u"\"\""), "0", "0"}};
}

// Messages of any size: the rows' own bounds are their peers'.
inline constexpr const char* kAnyMailSize = "[Internet]\nMailMaxMessageBytes=1000000000000\n";

// `count` sparse files of `bytes` each in the root's `folder`, named f0.bin, f1.bin, ...
inline bool SparseFiles(const std::filesystem::path& folder, int count, uintmax_t bytes)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    for (int index = 0; index < count && !error; ++index) {
        if (!SparseFile(folder / ("f" + std::to_string(index) + ".bin"), bytes))
            return false;
    }
    return !error;
}

// An archive of `count` entries of one MiB of zero bytes each, deflated.
inline bool ManyEntryArchive(const std::filesystem::path& archive, int count)
{
    const std::string script = "import sys, zipfile\n"
                               "chunk = bytes(1 << 20)\n"
                               "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED, compresslevel=1) as z:\n"
                               "    for i in range(int(sys.argv[2])):\n"
                               "        z.writestr('e%d.bin' % i, chunk)\n";
    const testing_support::ToolResult made = testing_support::RunTool(
        {testing_support::PythonPeer::Python(), "-c", script, archive.string(), std::to_string(count)}, {},
        testing_support::ToolErrors::kIntoOutput);
    return made.exitCode == 0;
}

// The bytes the process has had from read calls so far (/proc's "rchar").
inline uint64_t BytesRead(pid_t process)
{
    std::ifstream io("/proc/" + std::to_string(process) + "/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:")
            return value;
    }
    return 0;
}

// A mail file whose one attachment is `mebibytes` MiB of zero bytes, base64 encoded.
inline bool LargeMailFile(const std::filesystem::path& file, int mebibytes)
{
    std::ofstream out(file, std::ios::binary);
    out << "From: a@example.test\r\nTo: b@example.test\r\nSubject: big\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nhello\r\n"
           "--b\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
           "Content-Disposition: attachment; filename=\"big.bin\"\r\n\r\n";
    // 57 bytes a line, 76 characters.
    const std::string line = std::string(76, 'A') + "\r\n";
    std::string block;
    for (int index = 0; index < 1024; ++index)
        block += line;
    const uintmax_t lines = (uintmax_t{static_cast<unsigned>(mebibytes)} << 20) / 57;
    for (uintmax_t written = 0; written < lines; written += 1024)
        out << block;
    out << "--b--\r\n";
    return static_cast<bool>(out.flush());
}

// The select of the exports: a hundred million rows.
inline constexpr const char* kEndlessRows =
    "With Recursive C(X) As (Select 1 Union All Select X + 1 From C Where X < 100000000) Select X From C";

// Nothing in the folder but `name`, a BMP picture absent or whole (the size its header
// gives is the file's): a command that had saved its picture when the end came leaves it
// whole, never a part.
inline std::function<testing::AssertionResult(const std::filesystem::path&)> NoPictureOrAWholeOne(
    const std::string& folder, const std::string& name)
{
    return [folder, name](const std::filesystem::path& root) -> testing::AssertionResult {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(root / folder, error)) {
            if (entry.path().filename().string() != name)
                return testing::AssertionFailure() << entry.path() << " was left behind";
            std::ifstream file(entry.path(), std::ios::binary);
            unsigned char header[6] = {};
            file.read(reinterpret_cast<char*>(header), sizeof header);
            const uintmax_t stated = header[2] | (header[3] << 8) | (header[4] << 16) | (uintmax_t{header[5]} << 24);
            const uintmax_t bytes = std::filesystem::file_size(entry.path(), error);
            if (header[0] != 'B' || header[1] != 'M' || stated != bytes)
                return testing::AssertionFailure() << entry.path() << " was left behind in part (" << bytes << " bytes)";
        }
        return testing::AssertionSuccess();
    };
}

inline std::vector<LastingWork> FurtherWorks()
{
    std::vector<LastingWork> works;
    const std::string wait = run_end::kPeerWaitMs;

    auto flooding = std::make_shared<FloodingLine>();
    works.push_back({"51 reading a serial line that never stops sending",
                     [flooding, wait](const std::filesystem::path&, Setup& setup) {
                         setup.settings = "[SerialPorts]\nCOM1:=" + flooding->Path() + "\n";
                         setup.actions = {{49, {"1", "7", "2", "1", "1", wait, "2", ""}},
                                          {51, Fields("1¤0¤" + wait + "¤VAR(1)")}};
                         return !flooding->Path().empty();
                     },
                     true, [flooding](const std::filesystem::path&, pid_t) { return flooding->Taken(); }});

    auto socketFlood = std::make_shared<LineServer>("", nullptr);
    works.push_back({"80 reading a socket whose peer never stops sending",
                     [socketFlood, wait](const std::filesystem::path&, Setup& setup) {
                         setup.actions = {
                             {78, Fields("SOCK(1)¤\"127.0.0.1\"¤" + std::to_string(socketFlood->Port()) + "¤1¤" + wait)},
                             {80, Fields("SOCK(1)¤0¤" + wait + "¤VAR(1)")}};
                         return socketFlood->Port() != 0;
                     },
                     true, AfterAMoment()});

    auto smtp = std::make_shared<LineServer>("220 ready\r\n", [](const std::string& line) {
        if (line.rfind("DATA", 0) == 0)
            return LineServer::Answer{"354 go on\r\n", LineServer::Then::Stall};
        return LineServer::Answer{"250 ok\r\n"};
    });
    works.push_back({"162 sending a mail of 64 MiB to a server that stops reading",
                     [smtp](const std::filesystem::path& root, Setup& setup) {
                         setup.settings = kAnyMailSize;
                         setup.actions = {MailConnectNoUser(161, smtp->Port()),
                                          {162, Fields("\"Dev\"¤\"device@example.test\"¤1§§\"to@example.test\"¤"
                                                       "\"\\big.bin\"¤\"Big\"¤\"Hello\"")}};
                         return smtp->Port() != 0 && SparseFile(root / "big.bin", uintmax_t{64} << 20);
                     },
                     true, [smtp](const std::filesystem::path&, pid_t) { return smtp->Past(); }});

    // The message made before it is sent, ended while its attachment of 400 MiB is read
    // and while it is encoded (the file read but for its last MiB or so); a server of its
    // own for each (a line server takes one connection).
    const auto compose = [](std::shared_ptr<LineServer> server) {
        return [server](const std::filesystem::path& root, Setup& setup) {
            setup.settings = kAnyMailSize;
            setup.actions = {MailConnectNoUser(161, server->Port()),
                             {162, Fields("\"Dev\"¤\"device@example.test\"¤1§§\"to@example.test\"¤\"\\big.bin\"¤"
                                          "\"Big\"¤\"Hello\"")}};
            return server->Port() != 0 && SparseFile(root / "big.bin", uintmax_t{400} << 20);
        };
    };
    const auto smtpServer = [] {
        return std::make_shared<LineServer>("220 ready\r\n", [](const std::string& line) {
            if (line.rfind("DATA", 0) == 0)
                return LineServer::Answer{"354 go on\r\n", LineServer::Then::Stall};
            return LineServer::Answer{"250 ok\r\n"};
        });
    };
    works.push_back({"162 reading an attachment of 400 MiB for a mail", compose(smtpServer()), true,
                     [](const std::filesystem::path&, pid_t program) { return BytesRead(program) >= (64u << 20); }});
    works.push_back({"162 encoding an attachment of 400 MiB for a mail", compose(smtpServer()), true,
                     [](const std::filesystem::path&, pid_t program) { return BytesRead(program) >= (396u << 20); }});

    auto pop3 = std::make_shared<LineServer>("+OK ready\r\n", [](const std::string& line) {
        if (line.rfind("RETR", 0) == 0)
            return LineServer::Answer{"+OK\r\n", LineServer::Then::Flood};
        return LineServer::Answer{"+OK 1 100\r\n"};
    });
    works.push_back({"166 reading a message that never ends from a POP3 server",
                     [pop3](const std::filesystem::path& root, Setup& setup) {
                         setup.settings = kAnyMailSize;
                         std::filesystem::create_directories(root / "Mail");
                         setup.actions = {MailConnectNoUser(164, pop3->Port()),
                                          {166, Fields("1¤¤VAR(1)¤VAR(2)¤VAR(3)¤VAR(4)¤VAR(5)¤VAR(6)¤\"\\Mail\"")}};
                         return pop3->Port() != 0;
                     },
                     true, [pop3](const std::filesystem::path&, pid_t) { return pop3->Past(); },
                     AndNothingStaged(NoFileBeginning("Mail", ""))});

    // A mail file of 400 MB ended while it is read, while its attachment is decoded (the
    // whole file read) and while the attachment is written.
    const auto mailFile = [](const std::filesystem::path& root, Setup& setup) {
        setup.settings = kAnyMailSize;
        std::filesystem::create_directories(root / "Mail");
        setup.actions = {{169, {Quoted("\\big.eml"), "VAR(1)", "VAR(2)", "VAR(3)", "VAR(4)", "VAR(5)",
                                Quoted("\\Mail")}}};
        return LargeMailFile(root / "big.eml", 300);
    };
    works.push_back({"169 reading a mail file of 400 MB", mailFile, true, AfterAMoment(),
                     AndNothingStaged(NoFileBeginning("Mail", ""))});
    works.push_back({"169 decoding the attachment of 300 MiB of a mail file", mailFile, true,
                     [](const std::filesystem::path& root, pid_t program) {
                         std::error_code error;
                         const uintmax_t size = std::filesystem::file_size(root / "big.eml", error);
                         return !error && BytesRead(program) >= size;
                     },
                     AndNothingStaged(NoFileBeginning("Mail", ""))});
    works.push_back({"169 writing the attachment of 300 MiB of a mail file", mailFile, true,
                     [](const std::filesystem::path&, pid_t program) { return BytesWritten(program) >= (16u << 20); },
                     AndNothingStaged(NoFileBeginning("Mail", ""))});

    auto ftp = std::make_shared<testing_support::PythonPeer>();
    auto ftpRoot = std::make_shared<testing_support::TempDir>();
    works.push_back({"111 downloading a file of 8 GiB from an FTP server",
                     [ftp, ftpRoot](const std::filesystem::path& root, Setup& setup) {
                         if (!SparseFile(ftpRoot->Path() / "big.bin", uintmax_t{8} << 30))
                             return false;
                         if (ftp->Port() == 0 &&
                             !ftp->Start("ftp_peer.py", {"--root", ftpRoot->Path().string(), "--mode", "plain"}))
                             return false;
                         std::filesystem::create_directories(root / "In");
                         setup.actions = {run_end::FtpConnect(ftp->Port(), "0"),
                                          {111, {Quoted("big.bin"), Quoted("\\In\\big.bin"), "1", "1"}}};
                         return true;
                     },
                     true, [](const std::filesystem::path&, pid_t program) { return BytesWritten(program) >= (64u << 20); },
                     AndNothingStaged(NoFileBeginning("In", ""))});

    auto ftpTaking = std::make_shared<testing_support::PythonPeer>();
    auto ftpTakingRoot = std::make_shared<testing_support::TempDir>();
    works.push_back({"112 uploading a file of 8 GiB to an FTP server that takes it",
                     [ftpTaking, ftpTakingRoot](const std::filesystem::path& root, Setup& setup) {
                         if (ftpTaking->Port() == 0 &&
                             !ftpTaking->Start("ftp_peer.py", {"--root", ftpTakingRoot->Path().string(), "--mode", "plain"}))
                             return false;
                         setup.actions = {run_end::FtpConnect(ftpTaking->Port(), "0"),
                                          {112, {Quoted("\\big.bin"), Quoted("up.bin"), "1", "1"}}};
                         return SparseFile(root / "big.bin", uintmax_t{8} << 30);
                     },
                     true, [](const std::filesystem::path&, pid_t program) {
                         return BytesRead(program) >= (64u << 20);
                     },
                     run_end_review::StillWhole("big.bin", uintmax_t{8} << 30)});

    const auto exporting = [](int code, std::string fields) {
        return [code, fields](const std::filesystem::path& root, Setup& setup) {
            std::filesystem::create_directories(root / "out");
            setup.actions = {{code, Fields(fields)}};
            return true;
        };
    };
    works.push_back({"246 exporting a select of a hundred million rows to a text file",
                     exporting(246, std::string("\"\\out\\rows.txt\"¤3¤\"") + kEndlessRows +
                                        "\"¤¤\"[\"¤\"]<13><10>\"¤\";\"¤\"\"¤§1§-1§0§-1§¤1¤"),
                     true, AfterAMoment(), AndNothingStaged(NoFileBeginning("out", ""))});
    works.push_back({"433 exporting a select of a hundred million rows to an XML file",
                     exporting(433, std::string("1¤3¤\"\\out\\rows.xml\"¤\"") + kEndlessRows +
                                        "\"¤¤\"<r>\"¤\"i\"¤¤\"</r>\"¤\",\"¤1§\"v\"§1§COL_EXPORT(1°2011)§-1§¤"),
                     true, AfterAMoment(), AndNothingStaged(NoFileBeginning("out", ""))});
    works.push_back({"568 exporting a select of a hundred million rows to a JSON file",
                     exporting(568, std::string("1¤3¤\"\\out\\rows.json\"¤\"") + kEndlessRows +
                                        "\"¤¤¤¤1¤¤1§\"v\"§1§COL_EXPORT(1°2011)§-1§§1¤"),
                     true, AfterAMoment(), AndNothingStaged(NoFileBeginning("out", ""))});

    // Three thousand files of a MiB each, held as holes: a copy of the folder, an archive of
    // them all and the extraction of an archive of as many entries.
    works.push_back({"40 copying a folder of 3,000 files",
                     [](const std::filesystem::path& root, Setup& setup) {
                         setup.actions = {{40, {Quoted("\\src\\"), Quoted("\\out\\copy\\"), "1"}}};
                         std::filesystem::create_directories(root / "out");
                         return SparseFiles(root / "src", 3000, uintmax_t{1} << 20);
                     },
                     true, AfterAMoment(), AndNothingStaged(run_end::NothingLeft)});
    // The list of files, one a line, read from a file into a variable.
    works.push_back({"267 archiving 3,000 files of 4 MiB",
                     [](const std::filesystem::path& root, Setup& setup) {
                         std::ofstream list(root / "list.txt", std::ios::binary);
                         for (int index = 0; index < 3000; ++index)
                             list << (index == 0 ? "" : "\r") << "\\src\\f" << index << ".bin";
                         setup.actions = {{444, Fields("\"\\list.txt\"¤VAR(1)¤3¤0")},
                                          {267, Fields("\"\\many.zip\"¤VAR(1)")}};
                         return list.flush() && SparseFiles(root / "src", 3000, uintmax_t{4} << 20);
                     },
                     true, AfterAMoment(), AndNothingStaged(NoFileBeginning("", "many.zip"))});
    works.push_back({"268 extracting an archive of 3,000 entries",
                     [](const std::filesystem::path& root, Setup& setup) {
                         setup.actions = {{268, Fields("\"\\many.zip\"¤0¤\"\"¤\"\\out\\\"")}};
                         std::filesystem::create_directories(root / "out");
                         return ManyEntryArchive(root / "many.zip", 3000);
                     },
                     true, [](const std::filesystem::path&, pid_t program) { return BytesWritten(program) >= (64u << 20); },
                     AndNothingStaged(run_end::NothingLeft)});

    works.push_back({"4 printing a report of 200,000 lines to a PDF file",
                     [](const std::filesystem::path& root, Setup& setup) {
                         setup.projectSql =
                             "Insert Into MFPRT (PRTNUM, PRTNOM, PRTPRT, PRTCTP, PRTSRV, PRTCOM, PRTBDR, PRTDTB, PRTSTB, "
                             "PRTPAR) Values (1, 'Pdf', -7, 0, '', '3', 5, 2, 1, 1);\n";
                         run_end_review::WriteReport(root, 200000, 40);
                         setup.actions = {{4, Fields("PRT(1)¤\"\\report.txt\"¤¤¤¤¤¤1¤\"\\printed.pdf\"¤¤")}};
                         return true;
                     },
                     true, AfterAMoment(), AndNothingStaged(NoFileOrAWholeOne("printed.pdf", "%%EOF"))});

    // Imports of a million records (a file is read as a text, within a text's cap), each
    // record's insert doing some work of its own.
    constexpr int kRecords = 1000000;
    const auto importTable = [](Setup& setup) {
        setup.projectSql = run_end::kLinesTable;
        setup.settings = "[Limits]\nMaxImportValues=100000000\n";
        setup.dataSql = "Create Table \"LINES\" (\"NAME\" NVARCHAR(20), M_SYN NVARCHAR(1));\n"
                        "Create Table SINK (X Integer);\n"
                        "Create Trigger EACH After Insert On LINES Begin\n"
                        "  Insert Into SINK (X) With Recursive C(X) As (Select 1 Union All Select X + 1 From C "
                        "Where X < 200) Select Count(*) From C;\n"
                        "End;\n";
    };
    works.push_back({"434 importing an XML file of a million items",
                     [importTable](const std::filesystem::path& root, Setup& setup) {
                         importTable(setup);
                         setup.actions = {{434, {"1", Quoted("\\items.xml"), "TBL(LINES)", "0", Quoted("items"),
                                                 Quoted("item"), Join({"\"n\"", "1", "1", "COL(NAME)", "0", ""}, '\x05'),
                                                 "", "0", "0", "0", ""}}};
                         std::ofstream out(root / "items.xml", std::ios::binary);
                         out << "<items>";
                         for (int item = 0; item < kRecords; ++item)
                             out << "<item n=\"1\"/>";
                         out << "</items>";
                         return static_cast<bool>(out.flush());
                     },
                     true, AfterAMoment()});
    works.push_back({"567 importing a JSON file of a million items",
                     [importTable](const std::filesystem::path& root, Setup& setup) {
                         importTable(setup);
                         setup.actions = {{567, {"1", Quoted("\\items.json"), "TBL(LINES)", Quoted("shop"), Quoted("items"),
                                                 "", "0", "0", "0",
                                                 Join({"1", "\"n\"", "0", "1", "1", "COL(NAME)", "0", ""}, '\x05')}}};
                         std::ofstream out(root / "items.json", std::ios::binary);
                         out << "{\"shop\":{\"items\":[";
                         for (int item = 0; item < kRecords; ++item)
                             out << (item == 0 ? "{\"n\":\"1\"}" : ",{\"n\":\"1\"}");
                         out << "]}}";
                         return static_cast<bool>(out.flush());
                     },
                     true, AfterAMoment()});

    works.push_back({"309 a QR code picture of 8,000 x 8,000 pixels",
                     [](const std::filesystem::path& root, Setup& setup) {
                         std::filesystem::create_directories(root / "out");
                         setup.actions = {{309, Fields("\"" + std::string(2000, '7') +
                                                       "\"¤8¤4¤0¤0¤0¤0¤¤\"\\out\\code.bmp\"¤1¤8000¤8000¤VAR(1)")}};
                         return true;
                     },
                     // The drawing hears no end: one that came as the picture was saved
                     // finds it saved whole.
                     true, AfterAMoment(), AndNothingStaged(NoPictureOrAWholeOne("out", "code.bmp"))});

    // Commands over a text of millions of elements (read from a file into a variable),
    // again and again: each takes seconds, the loop lasts.
    const auto overALargeText = [](const char* file, std::string text, Action action) {
        return [file, text = std::move(text), action](const std::filesystem::path& root, Setup& setup) {
            setup.settings = "[Limits]\nMaxImportValues=100000000\n";
            setup.actions = {{444, Fields("\"\\" + std::string(file) + "\"¤VAR(1)¤3¤0")},
                             {75, {run_end::kAlways}},
                             action,
                             {76, {}}};
            std::ofstream out(root / file, std::ios::binary);
            out << text;
            return static_cast<bool>(out.flush());
        };
    };
    // Four million elements within a text's cap of characters.
    std::string elements = "<r>";
    for (int item = 0; item < 4000000; ++item)
        elements += "<i/>";
    elements += "</r>";
    std::string items = "[";
    for (int item = 0; item < 4000000; ++item)
        items += item == 0 ? "{}" : ",{}";
    items += "]";
    works.push_back({"272 listing the elements of an XML text of four million elements, again and again",
                     overALargeText("items.xml", elements, {272, Fields("VAR(1)¤0¤VAR(2)¤VAR(3)¤\",\"")}), true,
                     AfterAMoment()});
    works.push_back({"271 looking for an element missing from an XML text of four million elements, again and again",
                     overALargeText("items.xml", elements, {271, Fields("VAR(1)¤\"none\"¤1¤0¤1¤VAR(2)¤1")}), true,
                     AfterAMoment()});
    works.push_back({"534 the size of a JSON array of four million items, again and again",
                     overALargeText("items.json", items, {534, Fields("VAR(1)¤VAR(2)")}), true, AfterAMoment()});
    // A text of fifteen million fields set, again and again.
    works.push_back({"33 setting the last of fifteen million fields of a text, again and again",
                     Only({{75, {run_end::kAlways}},
                           {33, Fields("VAR(1)¤2¤SETSTRING(\"\"°20115000000°201\";\"°201\"x\")")},
                           {76, {}}}),
                     true, AfterAMoment()});

    works.push_back({"57 with a script that builds a text without end",
                     Only({{57, {"", "", "TVAR(1)",
                                 "var s = ''; for (;;) { s += 'abcdefghij'; if (s.length > 1000000) s = ''; }"}}}),
                     true, AfterAMoment()});
    return works;
}

}  // namespace run_end_further
