// The host PrinterCE component against a print server of the test's own: a private cupsd
// with its own configuration folder on a loopback port and one queue whose device is a
// file. A report printed on it arrives there as a PDF that pdftotext reads, a report
// printed to a file is that PDF, also without a print server, and without a print server
// a job for the printer fails at its end with the server's reason.
#include "platform/Clock.h"
#include "print/engine/PrintContext.h"
#include "print/engine/PrintReport.h"
#include "runtime/AppState.h"
#include "support/DeviceFolder.h"
#include "support/LoopbackListener.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

// Runs report markup through PrintReport with the host PrinterCE factory installed and reads the
// resulting PDFs back with command line tools. The fixture holds the state, context and clock of a
// job, and its Print turns a piece of markup into a report file and a print call. Which print
// server a job meets depends on CUPS_SERVER, set by ScopedServer: two tests point it at a
// PrivateCupsd they have started, two at a loopback port that was free a moment before. The
// variable must therefore be set before Print is called.
extern char** environ;

namespace {

using testing_support::HasTool;
using testing_support::RunTool;

constexpr const char* kCupsd = "/usr/sbin/cupsd";

// Tests the port by making a real TCP connection on loopback and closing it at once without
// sending data. A refused connection means that nobody listens yet, so the function can be polled
// while a server starts.
bool Listening(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// Sets CUPS_SERVER for one test and restores it afterwards.
class ScopedServer {
public:
    explicit ScopedServer(const std::string& server)
    {
        // The old value is copied into a string because the pointer from getenv may no longer be
        // valid after setenv. The variable belongs to the whole process, so one of these objects
        // should be active at a time.
        if (const char* old = std::getenv("CUPS_SERVER"))
            m_old = old;
        ::setenv("CUPS_SERVER", server.c_str(), 1);
    }
    ~ScopedServer()
    {
        // An empty m_old stands for "was not set", so the variable is removed rather than left
        // behind with an empty value.
        if (m_old.empty())
            ::unsetenv("CUPS_SERVER");
        else
            ::setenv("CUPS_SERVER", m_old.c_str(), 1);
    }
    ScopedServer(const ScopedServer&) = delete;
    ScopedServer& operator=(const ScopedServer&) = delete;

private:
    std::string m_old;
};

// A cupsd of the test's own: configuration, spool and log below a temporary folder, one
// default queue "q" that passes PDF documents unchanged to the file out/job.pdf.
class PrivateCupsd {
public:
    // The port is chosen first because cupsd.conf and Server() both name it. The constructor
    // writes the configuration, starts the daemon and waits for it, but reports no failure itself:
    // callers ask Running() before they print.
    PrivateCupsd() : m_port(testing_support::FreeLoopbackPort())
    {
        const std::filesystem::path root = m_folder.Path();
        // The modes are set with chmod after creation because the umask would cut down modes given
        // at creation. With 0777 on out, the process that writes job.pdf need not run as the user
        // of the test.
        for (const char* sub : {"spool", "cache", "state", "log", "tmp", "ppd", "out"})
            std::filesystem::create_directories(root / sub);
        ::chmod((root / "out").c_str(), 0777);
        ::chmod(root.c_str(), 0755);
        m_folder.WriteFile("cupsd.conf", "Listen 127.0.0.1:" + std::to_string(m_port) +
                                             "\nLogLevel warn\nWebInterface No\nBrowsing No\nDefaultAuthType None\n"
                                             "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n");
        const std::string at = root.string();
        // FileDevice Yes is needed for the file: device of the queue, which CUPS does not allow by
        // default. The other entries keep spool, cache, state and logs out of the system's own
        // CUPS folders.
        m_folder.WriteFile("cups-files.conf", "ServerRoot " + at + "\nRequestRoot " + at + "/spool\nCacheDir " + at +
                                                  "/cache\nStateDir " + at + "/state\nTempDir " + at +
                                                  "/tmp\nAccessLog " + at + "/log/access_log\nErrorLog " + at +
                                                  "/log/error_log\nPageLog " + at + "/log/page_log\nFileDevice Yes\n");
        m_folder.WriteFile("printers.conf", "<DefaultPrinter q>\nDeviceURI file://" + at +
                                                "/out/job.pdf\nState Idle\nAccepting Yes\nShared No\n</DefaultPrinter>\n");
        // A queue that hands PDF on unchanged (gziptoany copies what is not compressed).
        m_folder.WriteFile("ppd/q.ppd",
                           "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
                           "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n*PCFileName: \"Q.PPD\"\n"
                           "*Manufacturer: \"Test\"\n*Product: \"(File)\"\n*ModelName: \"File\"\n"
                           "*ShortNickName: \"File\"\n*NickName: \"File\"\n*PSVersion: \"(3010.000) 0\"\n"
                           "*ColorDevice: True\n"
                           "*cupsFilter2: \"application/pdf application/vnd.cups-raw 0 gziptoany\"\n"
                           "*OpenUI *PageSize/Page Size: PickOne\n*DefaultPageSize: A4\n*PageSize A4/A4: \"\"\n"
                           "*CloseUI: *PageSize\n*DefaultImageableArea: A4\n*ImageableArea A4: \"0 0 595 842\"\n"
                           "*DefaultPaperDimension: A4\n*PaperDimension A4: \"595 842\"\n");
        // Both paths stay in named strings because the argument array holds only pointers into
        // them, which must be valid until posix_spawn returns.
        const std::string config = at + "/cupsd.conf";
        const std::string files = at + "/cups-files.conf";
        // With -f cupsd stays in the foreground, so the process id from posix_spawn is that of the
        // daemon itself and the destructor can stop it. Without it cupsd would go on in a forked
        // child that m_process does not name.
        const char* arguments[] = {kCupsd, "-f", "-c", config.c_str(), "-s", files.c_str(), nullptr};
        // posix_spawn returns an error number instead of setting errno, and the process id is
        // unspecified after a failure, hence the reset to 0.
        if (::posix_spawn(&m_process, kCupsd, nullptr, nullptr, const_cast<char**>(arguments), environ) != 0) {
            m_process = 0;
            return;
        }
        // Waits at most 200 times 50 ms, about 10 seconds, and goes on as soon as the port accepts
        // a connection.
        for (int i = 0; i < 200 && !Listening(m_port); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~PrivateCupsd()
    {
        // The check matters because kill with process id 0 would signal the test's own process
        // group. Waiting for the exit leaves no zombie, and since members are destroyed after this
        // body, the daemon is gone before its folder object is.
        if (m_process > 0) {
            ::kill(m_process, SIGTERM);
            int status = 0;
            ::waitpid(m_process, &status, 0);
        }
    }
    PrivateCupsd(const PrivateCupsd&) = delete;
    PrivateCupsd& operator=(const PrivateCupsd&) = delete;

    // A positive process id shows only that the spawn worked; a cupsd that quit over its
    // configuration keeps that id but accepts no connection.
    bool Running() const { return m_process > 0 && Listening(m_port); }
    std::string Server() const { return "127.0.0.1:" + std::to_string(m_port); }
    std::filesystem::path Output() const { return m_folder.Path() / "out" / "job.pdf"; }
    std::string Log() const { return m_folder.ReadFile("log/error_log"); }

    // The text of the printed document once the queue has written it completely.
    std::string WaitForText() const
    {
        // The file may exist before it is complete, so a failing pdftotext counts as "not ready"
        // and is tried again. The pauses add up to 20 seconds, plus the time of the tool runs;
        // after that the empty result makes the text checks fail.
        for (int i = 0; i < 400; ++i) {
            if (std::filesystem::exists(Output())) {
                const auto result = RunTool({"pdftotext", Output().string(), "-"});
                if (result.exitCode == 0)
                    return result.output;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return std::string();
    }

private:
    testing_support::TempDir m_folder;
    int m_port;
    pid_t m_process = 0;
};

class HostPrinterCeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        state.messages.SetDefaultPrintMessages();
        state.currentPrinter.printerType = 3;
        state.currentPrinter.portNumber = 1;
        state.currentPrinter.baudRateCode = 1;
        context.appState = &state;
        context.SetDataSlotCount(20);
        InstallHostPrinterCe();
    }
    // Takes the factory away again so that it does not stay in place after the fixture is gone.
    void TearDown() override { SetPrinterCeFactory(nullptr); }

    // Returns the result of PrintReport, which the tests expect to be 1 for success and 0 for
    // failure. An empty output sends the job to the printer, otherwise it names a file in the
    // test's folder. A second call replaces report.txt but keeps context, so errorText has to be
    // emptied in between.
    int Print(const std::string& text, const std::string& output = std::string())
    {
        folder.WriteFile("report.txt", text);
        CString remote;
        return PrintReport(context, folder.Device("report.txt"), CString(), CString(), CString(), CString(), nullptr,
                           &remote, output.empty() ? CString() : folder.Device(output), ui::HWND());
    }

    // Two pages, divided by EP and ended by EF; the tests look for text from both, so a lost
    // second page shows.
    static constexpr const char* kReport =
        "<PP 210 297 10 10 10 10><FN Arial><FS 12><BD 1><CT L 0 0 150>Delivery note</CT><BD 0>"
        "<CT L 0 10 150>Item one</CT><CT R 0 -2 150>12.50</CT><LN 0 20 150 20 0.3><EP>"
        "<CT C 0 0 150>Second page</CT><EF>";

    DeviceFolder folder;
    // Declared before context, which keeps a pointer to it, so that it is destroyed after context.
    AppState state;
    PrintContext context;
    platform::VirtualClock clock;
    // Must follow clock, which it refers to: members are built in this order and destroyed in
    // reverse.
    platform::ScopedClock useClock{clock};
};

TEST_F(HostPrinterCeTest, AReportPrintsThroughAPrivatePrintServerAsPdf)
{
    if (!HasTool(kCupsd) || !HasTool("pdftotext"))
        GTEST_SKIP() << "cupsd or pdftotext is not installed";
    PrivateCupsd server;
    ASSERT_TRUE(server.Running()) << server.Log();
    // Declared after server, so CUPS_SERVER is restored before the daemon is stopped.
    ScopedServer use(server.Server());

    EXPECT_EQ(Print(kReport), 1) << context.errorText.ToUtf8();
    const std::string text = server.WaitForText();
    EXPECT_NE(text.find("Delivery note"), std::string::npos) << text << server.Log();
    EXPECT_NE(text.find("Item one"), std::string::npos) << text;
    EXPECT_NE(text.find("12.50"), std::string::npos) << text;
    // pdftotext writes a form feed at the end of a page.
    EXPECT_NE(text.find("\f"), std::string::npos) << "two pages";
    EXPECT_NE(text.find("Second page"), std::string::npos) << text;
    const auto info = RunTool({"pdfinfo", server.Output().string()});
    // The line break belongs to the search text: without it a count such as 21 would match too.
    EXPECT_NE(info.output.find("Pages:           2\n"), std::string::npos) << info.output;
    // A4 in points: 210 / 25.4 * 72 = 595.276 and 297 / 25.4 * 72 = 841.89.
    EXPECT_NE(info.output.find("595.276 x 841.89"), std::string::npos) << info.output;
}

TEST_F(HostPrinterCeTest, PrintToAFileWritesThePdf)
{
    if (!HasTool(kCupsd) || !HasTool("pdftotext"))
        GTEST_SKIP() << "cupsd or pdftotext is not installed";
    PrivateCupsd server;
    ASSERT_TRUE(server.Running()) << server.Log();
    ScopedServer use(server.Server());

    // The target exists beforehand with text that is no PDF, so pdftotext can succeed only if the
    // job has replaced it.
    folder.WriteFile("report.pdf", "an older report");
    EXPECT_EQ(Print(kReport, "report.pdf"), 1) << context.errorText.ToUtf8();
    const auto result = RunTool({"pdftotext", (folder.Path() / "report.pdf").string(), "-"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.output.find("Delivery note"), std::string::npos) << result.output;
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "OUTPUT.PRN"));
    EXPECT_FALSE(std::filesystem::exists(server.Output())) << "nothing went to the queue";
}

TEST_F(HostPrinterCeTest, WithoutAPrintServerAFileIsWrittenAndAPrinterJobFails)
{
    ScopedServer use("127.0.0.1:" + std::to_string(testing_support::FreeLoopbackPort()));
    if (!HasTool("pdftotext") || !HasTool("qpdf"))
        GTEST_SKIP() << "pdftotext or qpdf is not installed";
    EXPECT_EQ(Print(kReport, "report.pdf"), 1) << context.errorText.ToUtf8();
    const std::string file = (folder.Path() / "report.pdf").string();
    // qpdf exits with 0 only if it finds neither errors nor warnings; warnings alone give 3 and
    // fail the test as well.
    const auto check = RunTool({"qpdf", "--check", file});
    EXPECT_EQ(check.exitCode, 0) << check.output;
    const auto text = RunTool({"pdftotext", file, "-"});
    EXPECT_NE(text.output.find("Delivery note"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("Second page"), std::string::npos) << text.output;

    // The printer needs the server: the job fails at its end, with the reason.
    context.errorText.Empty();
    EXPECT_EQ(Print(kReport), 0);
    EXPECT_EQ(context.errorText.ToUtf8(),
              "1971:Error printing the document!\r\nThe print server does not answer");
}

// What the PDF library would refuse never reaches it or is cleared at once: a page wider
// than the library makes is not accepted (the job's error 10), a font size past its
// largest is drawn at the largest, and the pages after it still come.
TEST_F(HostPrinterCeTest, ValuesTheLibraryRefusesEndTheJobCleanly)
{
    ScopedServer use("127.0.0.1:" + std::to_string(testing_support::FreeLoopbackPort()));
    if (!HasTool("pdftotext") || !HasTool("qpdf"))
        GTEST_SKIP() << "pdftotext or qpdf is not installed";
    // Only the width is out of range: 6000 mm are about 17008 points, while the height is that of
    // A4.
    EXPECT_EQ(Print("<PP 6000 297 0 0 0 0><CT L 0 0 100>wide</CT><EF>", "wide.pdf"), 0);
    EXPECT_EQ(context.errorText.ToUtf8(), "10:Error executing printer instruction.");

    context.errorText.Empty();
    // The size of 2000 applies to a single letter on the first page; the second page sets 12
    // again. Finding "next page" and a count of two shows that the job went on after the oversized
    // font.
    EXPECT_EQ(Print("<PP 210 297 10 10 10 10><FS 2000><CT L 0 0 190>i</CT><EP><FS 12><CT L 0 0 100>next page</CT>"
                    "<EF>",
                    "big.pdf"),
              1)
        << context.errorText.ToUtf8();
    const std::string file = (folder.Path() / "big.pdf").string();
    EXPECT_EQ(RunTool({"qpdf", "--check", file}).exitCode, 0);
    const auto text = RunTool({"pdftotext", file, "-"});
    EXPECT_NE(text.output.find("next page"), std::string::npos) << text.output;
    EXPECT_NE(RunTool({"pdfinfo", file}).output.find("Pages:           2\n"), std::string::npos);
}

}  // namespace
