// The serial barcode scanner (kind 14) as a project runs it: 409 with a port type opens
// the device link over a pseudo-terminal pair or loopback TCP, 411 turns delivery on,
// scans cut at the end-of-scan text reach the page as message 1047, are stored into the
// enabled reference and raise OnScanned (and land in the data database); the choices and
// ports that fail report their codes, texts and locations; 413 dispatches by kind.
#include "ScannerSims.h"

#include "devices/links/DeviceLink.h"
#include "support/LoopbackListener.h"
#include "support/SocatPair.h"
#include "support/Tools.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace scanner_test {
namespace {

// ---- Cutting the stream ---------------------------------------------------------------

TEST(DeviceLinkCutting, MessagesAreCutAtTheTerminatorAndTheRestWaits)
{
    struct Case {
        const char* name;
        std::u16string terminator;
        std::vector<std::u16string> bursts;
        std::vector<std::u16string> messages;
        std::u16string rest;
    } cases[] = {
        {"a scan split over two bursts", u"\r", {u"ABC\r12", u"3\r"}, {u"ABC", u"123"}, u""},
        {"two terminators in a row give an empty scan", u"\r", {u"A\r\r"}, {u"A", u""}, u""},
        {"a terminator at the very start", u"\r", {u"\rX"}, {u""}, u"X"},
        {"a two-unit terminator split over bursts", u"\r\n", {u"A1\r", u"\nB2\r\n"}, {u"A1", u"B2"}, u""},
        {"case-sensitive terminator", u"END", {u"xendyEND"}, {u"xendy"}, u""},
        {"no terminator: every burst is one scan", u"", {u"A1\rB2", u"C3"}, {u"A1\rB2", u"C3"}, u""},
        {"no terminator: an empty burst gives nothing", u"", {u""}, {}, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CString pending;
        std::vector<std::u16string> messages;
        for (const std::u16string& burst : c.bursts) {
            pending += CString(burst.c_str());
            links::CutMessages(pending, CString(c.terminator.c_str()),
                               [&](const CString& message) { messages.push_back(message.Str()); });
        }
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(pending.Str(), c.rest);
    }
}

TEST(DeviceLinkCutting, OnlyFourDecimalPartsUpTo255AreADottedAddress)
{
    const struct {
        const char16_t* host;
        bool dotted;
    } cases[] = {
        {u"127.0.0.1", true},  {u"10.0.0.255", true}, {u"10.0.0.300", false}, {u"10.0.0.1.5", false},
        {u"10..0.1", false},   {u"10.0.0", false},    {u"localhost", false},  {u"1a.0.0.1", false},
        {u"10.0.0.0010", true}, {u"10.0.0.00000000000000300", false},
    };
    for (const auto& c : cases) {
        uint32_t address = 0;
        EXPECT_EQ(links::ParseDottedAddress(c.host, address), c.dotted) << CString(c.host).ToUtf8();
    }
    uint32_t address = 0;
    ASSERT_TRUE(links::ParseDottedAddress(u"127.0.0.1", address));
    EXPECT_EQ(address, htonl(0x7F000001));
    // Leading zeros are decimal digits like the others (never octal).
    ASSERT_TRUE(links::ParseDottedAddress(u"10.0.0.0010", address));
    EXPECT_EQ(address, htonl(0x0A00000A));
}

TEST(DeviceLinkCutting, PortNamesAreBuiltFromTheNumber)
{
    EXPECT_EQ(scanners::SerialScannerPortName(3), CString(u"COM3:"));
    EXPECT_EQ(scanners::SerialScannerPortName(12), CString(u"\\$device\\COM12"));
    EXPECT_EQ(scanners::SerialScannerPortName(-1), CString(u"LPT1:"));
}

TEST(DeviceLinkCutting, DeliveryAndCloseOnALinkThatWasNeverOpened)
{
    links::DeviceLink link;
    EXPECT_EQ(link.StartDelivery(ui::HWND(), u"LVAR(1)"), -912);
    EXPECT_EQ(link.LastError(), CString(u"Not connected!"));
    EXPECT_EQ(link.StopDelivery(), -912);
    EXPECT_EQ(link.Close(), 0);
    EXPECT_EQ(link.Close(), 0);
}

TEST(DeviceLinkCutting, ADeferredOpenOfAnAbsentDeviceSucceedsAndClosesAtOnce)
{
    links::DeviceLink link;
    EXPECT_EQ(link.OpenTcp(u"127.0.0.1", 1, u"\r", true), 0);
    EXPECT_TRUE(link.IsConnected());
    EXPECT_EQ(link.StartDelivery(ui::HWND(), u"LVAR(1)"), 0);
    EXPECT_EQ(link.Close(), 0);
    EXPECT_FALSE(link.IsConnected());
    EXPECT_EQ(link.OpenTcp(u"127.0.0.1", 1, u"\r", false), -703);
    EXPECT_TRUE(link.LastError().Left(29) == CString(u"Error connecting the socket: "))
        << link.LastError().ToUtf8();
}

// ---- On a page ------------------------------------------------------------------------

class SerialScannerTest : public ScannerPageTest {
protected:
    void WriteDeviceSettings(const std::string& text)
    {
        std::filesystem::create_directories(project.DeviceRoot() / "Windows");
        std::ofstream(project.DeviceRoot() / "Windows" / "qclient.ini", std::ios::binary) << text;
    }

    // Page 1 connects with the 409 fields, enables into LVAR(1) and runs `start`; each
    // scan is reported, stored into SCANS and handed to `scanned`, which closes the page
    // when it has seen enough.
    void AddScanPage(const CString& connectFields)
    {
        project.AddDataTable(1, u"SCANS", {{u"CODE", 1, u"40", u"0", true}});
        ScannerPageTest::AddScanPage(
            1, {{409, connectFields}, Report({u"ERRORCODE", u"ERRORMSG"}), {411, Fields(u"LVAR(1)¤")}, {kCheckCode, u"start"}},
            {Report({u"LVAR(1)"}),
             {59, Fields(u"¤\"Insert Into SCANS(CODE, M_SYN) Values('\"°101+°101LVAR(1)°101+°101\"', 'N')\"¤VAR(1)¤0")},
             {kCheckCode, u"scanned"}});
    }

    // Runs page 1; a watchdog ends it should the scans never come.
    Reports RunScanPage(size_t expectedScans)
    {
        size_t seen = 0;
        CheckFunctions()[u"scanned"] = [&](CMyFormDlg& page) {
            if (next)
                next(seen);
            if (++seen == expectedScans) {
                CommandArgs none;
                page.CloseForm(true, none);
            }
        };
        return RunCase(1);
    }

    std::vector<std::string> StoredScans()
    {
        data.Close();
        state.dataDatabase = nullptr;
        const std::filesystem::path plain = project.DeviceRoot() / "Plain.db";
        project.QueryData(u"Attach Database ? As plain Key ''", {CString(plain.string())});
        project.QueryData(u"Create Table plain.SCANS As Select * From SCANS");
        project.QueryData(u"Detach Database plain");
        const testing_support::ToolResult shell =
            testing_support::RunTool({"sqlite3", plain.string(), "Select CODE From SCANS Order By rowid"});
        EXPECT_EQ(shell.exitCode, 0);
        std::vector<std::string> lines;
        std::string line;
        for (char c : shell.output) {
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            } else
                line += c;
        }
        return lines;
    }

    std::function<void(size_t)> next;
    int32_t observedKind = -1;
};

int OpenRaw(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd >= 0) {
        termios raw{};
        ::tcgetattr(fd, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(fd, TCSANOW, &raw);
    }
    return fd;
}

void WriteAll(int fd, const std::string& bytes)
{
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

TEST_F(SerialScannerTest, ScansOverAPseudoTerminalAreCutStoredAndRaiseOnScanned)
{
    if (!testing_support::HasTool("sqlite3"))
        GTEST_SKIP() << "the sqlite3 shell is not installed";
    testing_support::SocatPair pair;
    if (!pair.Ready())
        GTEST_SKIP() << "no socat pty pair: " << pair.Error();
    WriteDeviceSettings("[SerialPorts]\r\nCOM3:=" + pair.First() + "\r\n");
    const int far = OpenRaw(pair.Second());
    ASSERT_GE(far, 0);
    // Port 3, 9600 baud, 8 data bits, one stop bit, no parity; end of scan CR.
    AddScanPage(Fields(u"1¤CHARACT(13)¤0¤\"\"¤3¤7¤2¤1¤1"));
    OpenProjectAndData();
    // The second scan is split over two writes, each sent after the scan before it has
    // arrived; a byte 0xE9 arrives as U+00E9.
    CheckFunctions()[u"start"] = [&](CMyFormDlg&) { WriteAll(far, "A1\rB"); };
    next = [&](size_t seen) {
        if (seen == 0)
            WriteAll(far, "2\r\xE9X\r");
    };
    const Reports reports = RunScanPage(3);
    ::close(far);
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"0", u""})) << Describe(reports[0]);
    EXPECT_EQ(reports[1], (std::vector<CString>{u"A1"}));
    EXPECT_EQ(reports[2], (std::vector<CString>{u"B2"}));
    EXPECT_EQ(reports[3], (std::vector<CString>{u"\u00E9X"}));
    EXPECT_EQ(Drivers().kind, scanners::kScannerSerial);
    ASSERT_TRUE(Drivers().serialLink);
    EXPECT_EQ(Drivers().serialLink->PortName(), CString(u"COM3:"));
    const std::vector<std::string> stored = StoredScans();
    EXPECT_EQ(stored, (std::vector<std::string>{"A1", "B2", "\xC3\xA9X"}));
}

// A scan longer than the cap on texts between two scans: neither a part of it nor its
// rest is delivered, the scans around it are stored. Before, what came after the cut was
// delivered as a scan of its own (3.2 million characters of a 20-million burst).
TEST_F(SerialScannerTest, AScanPastTheCapIsDeliveredInNoPart)
{
    if (!testing_support::HasTool("sqlite3"))
        GTEST_SKIP() << "the sqlite3 shell is not installed";
    testing_support::SocatPair pair;
    if (!pair.Ready())
        GTEST_SKIP() << "no socat pty pair: " << pair.Error();
    WriteDeviceSettings("[SerialPorts]\r\nCOM3:=" + pair.First() + "\r\n");
    const int far = OpenRaw(pair.Second());
    ASSERT_GE(far, 0);
    AddScanPage(Fields(u"1¤CHARACT(13)¤0¤\"\"¤3¤7¤2¤1¤1"));
    OpenProjectAndData();
    std::thread writer;
    CheckFunctions()[u"start"] = [&](CMyFormDlg&) {
        writer = std::thread([far] {
            std::string burst = "A1\r";
            burst.append(20000000, 'x');
            burst += "\rB2\r";
            for (size_t sent = 0; sent < burst.size();) {
                const ssize_t wrote = ::write(far, burst.data() + sent, burst.size() - sent);
                if (wrote <= 0)
                    return;
                sent += static_cast<size_t>(wrote);
            }
        });
    };
    const Reports reports = RunScanPage(2);
    // Closed first: a writer that the link no longer reads ends there.
    ::close(far);
    if (writer.joinable())
        writer.join();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[1], (std::vector<CString>{u"A1"}));
    EXPECT_EQ(reports[2], (std::vector<CString>{u"B2"}));
    EXPECT_EQ(StoredScans(), (std::vector<std::string>{"A1", "B2"}));
}

TEST_F(SerialScannerTest, ADeferredTcpLinkPicksUpAServerStartedLaterAndDeliversItsFile)
{
    if (!testing_support::HasTool("sqlite3") || !testing_support::HasTool("socat"))
        GTEST_SKIP() << "sqlite3 or socat is not installed";
    const std::filesystem::path file = project.DeviceRoot() / "scans.txt";
    std::filesystem::create_directories(project.DeviceRoot());
    std::ofstream(file, std::ios::binary) << "T1\rT2\rT3\r";
    const int port = testing_support::FreeLoopbackPort();
    AddScanPage(Fields((u"3¤CHARACT(13)¤1¤\"127.0.0.1\"¤" + IntToString(port) + u"¤0¤0¤0¤0").Str().c_str()));
    OpenProjectAndData();
    pid_t server = -1;
    // The server starts only after the link's deferred open.
    CheckFunctions()[u"start"] = [&](CMyFormDlg&) {
        const std::string listen = "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr";
        const std::string source = "OPEN:" + file.string();
        const char* argv[] = {"socat", "-u", source.c_str(), listen.c_str(), nullptr};
        ASSERT_EQ(::posix_spawnp(&server, "socat", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    };
    const Reports reports = RunScanPage(3);
    if (server > 0) {
        ::kill(server, SIGTERM);
        ::waitpid(server, nullptr, 0);
    }
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"0", u""})) << Describe(reports[0]);
    EXPECT_EQ(reports[1], (std::vector<CString>{u"T1"}));
    EXPECT_EQ(reports[3], (std::vector<CString>{u"T3"}));
    EXPECT_EQ(StoredScans(), (std::vector<std::string>{"T1", "T2", "T3"}));
}

TEST_F(SerialScannerTest, ChoicesAndPortsThatFailReportAndLeaveNoScanner)
{
    testing_support::SocatPair pair;
    if (!pair.Ready())
        GTEST_SKIP() << "no socat pty pair: " << pair.Error();
    WriteDeviceSettings("[SerialPorts]\r\n\\$device\\COM12=" + pair.First() + "\r\nLPT1:=" + pair.Second() + "\r\n");
    struct Case {
        const char* name;
        const char16_t* fields;
        std::vector<CString> report;
        int32_t kind;
    } cases[] = {
        {"baud choice 16, checked before the data bits", u"1¤¤0¤\"\"¤12¤16¤9¤1¤9",
         {u"-601", u"Invalid baud rate specified!", u"1.2169"}, 0},
        {"data bits choice 3", u"1¤¤0¤\"\"¤12¤7¤3¤1¤1", {u"-601", u"Invalid data bits specified!", u"1.2170"}, 0},
        {"parity choice 4", u"1¤¤0¤\"\"¤12¤7¤2¤1¤4", {u"-601", u"Invalid parity specified!", u"1.2171"}, 0},
        {"port 12 opens \\$device\\COM12", u"1¤¤0¤\"\"¤12¤7¤2¤1¤1", {u"0", u"", u""}, 14},
        {"LPT 1 without any line choices", u"1¤¤0¤\"\"¤-1¤99¤9¤1¤9", {u"0", u"", u""}, 14},
        {"a deferred open of an unmapped port succeeds", u"1¤¤1¤\"COM5:\"¤0¤7¤2¤1¤1", {u"0", u"", u""}, 14},
    };
    int pageId = 0;
    for (const Case& c : cases) {
        AddCasePage(++pageId, {{409, Fields(c.fields)}, ErrorReport(),
                               Check(u"kind", [&](CMyFormDlg&) { observedKind = Drivers().kind; }),
                               {410, u""}});
    }
    // An unmapped port fails with the system's text and leaves the kind at 0.
    AddCasePage(++pageId, {{409, Fields(u"1¤¤0¤\"\"¤5¤7¤2¤1¤1")}, Report({u"ERRORCODE", u"IERRORCODE"}),
                           Check(u"kind", [&](CMyFormDlg&) { observedKind = Drivers().kind; })});
    OpenProjectAndData();
    pageId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        observedKind = -1;
        const Reports reports = RunCase(++pageId);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0], c.report) << Describe(reports[0]);
        EXPECT_EQ(observedKind, c.kind);
        EXPECT_FALSE(Drivers().serialLink) << "410 closes and destroys the link";
    }
    const Reports reports = RunCase(++pageId);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"-602", u"1.2172"})) << Describe(reports[0]);
    EXPECT_EQ(observedKind, 0);
    EXPECT_FALSE(Drivers().serialLink);
}

TEST_F(SerialScannerTest, TheGenericReadAndEnableByKind)
{
    const Reports reports = [&] {
        AddCasePage(1, {{413, Fields(u"LVAR(1)¤LVAR(2)¤0¤0")},
                        ErrorReport(),
                        {409, Fields(u"3¤¤1¤\"127.0.0.1\"¤1¤0¤0¤0¤0")},
                        {413, Fields(u"LVAR(1)¤LVAR(2)¤0¤0")},
                        ErrorReport(),
                        {412, u""},
                        Report({u"ERRORCODE"}),
                        {410, u""},
                        {411, Fields(u"LVAR(1)¤")},
                        ErrorReport()});
        OpenProjectAndData();
        return RunCase(1);
    }();
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"-912", u"Not connected!", u"1.1461"}));
    EXPECT_EQ(reports[1],
              (std::vector<CString>{u"-917", u"This function is not supported in Serial Barcode!", u"1.2178"}));
    EXPECT_EQ(reports[2], (std::vector<CString>{u"0"}));
    EXPECT_EQ(reports[3], (std::vector<CString>{u"-912", u"Not connected!", u"1.1454"}));
}

// Whether a connect to the loopback port waits for its answer (SYN_SENT in the kernel's
// table of TCP sockets).
bool ReaderConnecting(int port)
{
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the heading
    char remote[16];
    std::snprintf(remote, sizeof remote, ":%04X", port);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, peer, state;
        fields >> slot >> local >> peer >> state;
        if (peer.size() > 5 && peer.substr(peer.size() - 5) == remote && state == "02")
            return true;
    }
    return false;
}

// A deferred TCP link whose reader is still connecting to a listener that takes no more
// connections: 410 closes it within the link's wait for its reader. The reader's connect
// could not be woken and lasted until the system gave up (410 took 133,556 ms).
TEST_F(SerialScannerTest, ALinkClosedWhileItsReaderConnectsClosesWithinItsWait)
{
    int listener = -1;
    int port = 0;
    ASSERT_TRUE(testing_support::ListenOnLoopback(0, listener, port));
    // The listener's queue is filled: further connects stay unanswered.
    std::vector<int> queued;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int index = 0; index < 4; ++index) {
        const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ASSERT_GE(socket, 0);
        ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        queued.push_back(socket);
    }
    std::chrono::steady_clock::time_point closing;
    std::chrono::steady_clock::time_point closed;
    AddCasePage(1, {{409, Fields((u"3¤¤1¤\"127.0.0.1\"¤" + IntToString(port) + u"¤0¤0¤0¤0").Str().c_str())},
                    ErrorReport(),
                    // The reader is in its connect once the link says so; the page waits
                    // for that, not for a fixed time.
                    Check(u"connecting",
                          [&](CMyFormDlg&) {
                              for (int tries = 0; tries < 500 && !ReaderConnecting(port); ++tries)
                                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
                              closing = std::chrono::steady_clock::now();
                          }),
                    {410, u""},
                    Check(u"closed", [&](CMyFormDlg&) { closed = std::chrono::steady_clock::now(); }),
                    ErrorReport()});
    OpenProjectAndData();
    const Reports reports = RunCase(1);
    for (const int socket : queued)
        ::close(socket);
    ::close(listener);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0][0], u"0") << Describe(reports[0]);
    EXPECT_EQ(reports[1][0], u"0") << Describe(reports[1]);
    EXPECT_FALSE(Drivers().serialLink);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(closed - closing).count(), 7000);
}

}  // namespace
}  // namespace scanner_test
