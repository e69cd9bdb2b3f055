// The text printer back-end through the print entry, on a fake clock: the text as a file
// (top and left margins, the page filled to its length, the closing text, one copy per
// file), through a loopback socket and a socat pty in pieces of 100 characters with the
// profile's pauses, through the AsciiCE component (a recording one and the runtime's own
// on a pty) and through the simulated "PrinterDll.dll", whose log shows the packets split
// at the closing text; the retries and every failure code.
#include "LabelTestSupport.h"
#include "PrinterPeers.h"

#include "platform/Clock.h"
#include "platform/DevicePath.h"
#include "platform/Library.h"
#include "print/engine/PrinterComponents.h"
#include "support/SocatPair.h"

#include <memory>

namespace {

using label_testing::ReadBytes;
using printer_peers::LoopbackPrinter;
using printer_peers::PtyReader;

class TextBackendTest : public ::testing::Test {
protected:
    TextBackendTest()
    {
        state.messages.SetDefaultPrintMessages();
        state.currentPrinter.printerType = -1;
        context.appState = &state;
        context.appFolder = u"\\";
        context.SetDataSlotCount(20);
    }

    PrinterProfile& Profile() { return state.currentPrinter; }

    // The template through the print entry (to the output file when one is named).
    int Run(const std::string& text, const std::string& outputFile = "")
    {
        folder.WriteFile("report.txt", text);
        CString remote;
        const int64_t before = clock.MonotonicMs();
        const int result = PrintReport(context, folder.Device("report.txt"), CString(), CString(), CString(), CString(),
                                       nullptr, &remote, outputFile.empty() ? CString() : folder.Device(outputFile),
                                       ui::HWND());
        paused = clock.MonotonicMs() - before;
        return result;
    }
    std::string Errors() const { return context.errorText.ToUtf8(); }

    DeviceFolder folder;
    platform::VirtualClock clock;
    platform::ScopedClock useClock{clock};
    AppState state;
    PrintContext context;
    int64_t paused = 0;  // milliseconds the last run waited
};

std::string Repeat(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// A 250-character report line.
const std::string kLongLine = Repeat("0123456789", 25);
const std::string kLongReport = "<CT L 0 0 250>" + kLongLine + "</CT><EF>";

TEST_F(TextBackendTest, FileHoldsMarginsPageFillAndClosingText)
{
    struct Case {
        const char* text;
        std::string expected;
    };
    const Case cases[] = {
        // 2.5 top lines give three, a left margin of 3.9 three spaces; the page of 20
        // lines is filled until the line counter reaches 20 - 2.5.
        {"<PP 0 20 3.9 2.5 0 0><CT L 0 0 5>Hello</CT><EF>",
         Repeat(" \r\n", 3) + "   Hello" + Repeat("\r\n", 17) + "<END>"},
        {"<PP 0 20 0 2 0 0><CT L 0 0 2>ab</CT><EF>", Repeat(" \r\n", 2) + "ab" + Repeat("\r\n", 17) + "<END>"},
        // A PP with two values: the margins read empty.
        {"<PP 30 6><CT L 0 0 2>ab</CT><EF>", "ab" + Repeat("\r\n", 5) + "<END>"},
        // Without PP nothing is filled.
        {"<CT L 0 0 2>ab</CT><BR><CT L 0 0 2>cd</CT><EF>", "ab\r\ncd<END>"},
        // CO's blank lines open every page and feed the paper out after the report.
        {"<CO 2><CT L 0 0 2>ab</CT><EF>", "ab" + Repeat("\r\n", 2) + "<END>"},
        {"<PP 0 6 0 0 0 0><CO 1><CT L 0 0 2>ab</CT><EF>", "ab" + Repeat("\r\n", 5) + "\r\n<END>"},
        // Two copies: each rewrites the file, which holds one.
        {"<NI 2><CT L 0 0 2>ab</CT><EF>", "ab<END>"},
    };
    Profile().endText = u"<END>";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        context.copiesLeft = -1;
        ASSERT_EQ(Run(c.text, "out.txt"), 1) << Errors();
        EXPECT_EQ(ReadBytes(folder.Path() / "out.txt"), c.expected);
    }
}

// Every printer type writes the file when one is named, -21 included (no library then).
TEST_F(TextBackendTest, OutputFileWinsOverEveryTransport)
{
    for (int type : {-1, -2, -21}) {
        Profile().printerType = type;
        Profile().connectionType = 4;
        ASSERT_EQ(Run("<CT L 0 0 2>ab</CT><EF>", "out.txt"), 1) << Errors();
        EXPECT_EQ(ReadBytes(folder.Path() / "out.txt"), "ab");
    }
    EXPECT_EQ(Run("<CT L 0 0 2>ab</CT><EF>", "missing/out.txt"), 0);
    EXPECT_EQ(Errors(), "717:Unable to open output file!");
}

TEST_F(TextBackendTest, HeaderAndBodyErrors)
{
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"", "200:Error reading printer layout."},
        {"<NI 1 2><EF>", "201:Wrong Number of arguments for the function:NI"},
        {"<NI 1>", "202:Error reading printer layout."},
        {"<PR 8>", "203:Error reading printer layout."},
        {"<PP 1 2 3 4 5 6>", "204:Error reading printer layout."},
        {"<CT L 0 0 2>ab</CT>", "211:Error reading printer layout or end of layout not found!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Run(c.text, "out.txt"), 0);
        EXPECT_EQ(Errors(), c.error);
    }
    // The entry's pre-scan finds a missing template first; the back-end on its own says so too.
    context.errorText.Empty();
    EXPECT_EQ(RunTextReport(context, false, folder.Device("none.txt"), CString()), 0);
    EXPECT_EQ(Errors().substr(0, 4), "199:");
}

TEST_F(TextBackendTest, SocketGetsPiecesWithThePausesBetween)
{
    LoopbackPrinter printer;
    Profile().connectionType = 4;
    Profile().serverText = u"127.0.0.1";
    Profile().portText = CString(std::to_string(printer.Port()));
    Profile().waitTime = 40;
    ASSERT_EQ(Run("<NI 2>" + kLongReport), 1) << Errors();
    // Two copies, two connections; three pieces and the closing pause each.
    EXPECT_EQ(printer.Transmissions(2), (std::vector<std::string>{kLongLine, kLongLine}));
    EXPECT_EQ(paused, 2 * 4 * 40);
}

TEST_F(TextBackendTest, SocketThatNeverConnectsIsTriedFourTimes)
{
    Profile().connectionType = 4;
    Profile().serverText = u"127.0.0.1";
    Profile().portText = CString(std::to_string(testing_support::FreeLoopbackPort()));
    EXPECT_EQ(Run(kLongReport), 0);
    EXPECT_EQ(Errors(), "212:Can't open port.");
    EXPECT_EQ(paused, 3 * 3000);
}

TEST_F(TextBackendTest, OwnSerialDriverWritesToTheComPort)
{
    testing_support::SocatPair pair;
    if (!pair.Ready())
        GTEST_SKIP() << "no socat pty pair: " << pair.Error();
    printer_peers::MapSerialPort(folder, "COM5:", pair.First());
    Profile().portNumber = 5;
    Profile().baudRateCode = 9;
    // Port kind 3 starts the print job thread after each piece and closes the port only
    // once it has run, a second later.
    for (int kind : {0, 3}) {
        SCOPED_TRACE(kind);
        Profile().connectionType = kind;
        PtyReader reader(pair.Second(), kLongLine.size());
        ASSERT_TRUE(reader.Open());
        ASSERT_EQ(Run(kLongReport), 1) << Errors();
        EXPECT_EQ(reader.Bytes(), kLongLine);
        EXPECT_TRUE(context.jobThreadDone.load());
        // No send delay: 250 ms after each of the three pieces and before closing.
        if (kind == 0)
            EXPECT_EQ(paused, 4 * 250);
        else
            EXPECT_GE(paused, 4 * 250 + 1000);
    }
}

TEST_F(TextBackendTest, SerialPortThatNeverOpensIsTriedFourTimes)
{
    Profile().portName = u"\\NoSuchPort";
    EXPECT_EQ(Run(kLongReport), 0);
    EXPECT_EQ(Errors().substr(0, 22), "214:Can't open port.\r\n");
    EXPECT_EQ(paused, 3 * 3000);
}

// A recording AsciiCE component.
struct AsciiCeLog {
    int opensToFail = 0;
    bool refuseWrites = false;
    std::vector<std::string> calls;
};

class RecordingAsciiCe : public AsciiCeComponent {
public:
    explicit RecordingAsciiCe(std::shared_ptr<AsciiCeLog> log) : m_log(std::move(log)) {}
    bool OpenPort(int portCode, int speedCode, int flags) override
    {
        m_log->calls.push_back("open " + std::to_string(portCode) + " " + std::to_string(speedCode) + " " +
                               std::to_string(flags));
        if (m_log->opensToFail > 0) {
            --m_log->opensToFail;
            return false;
        }
        return true;
    }
    void ClosePort() override { m_log->calls.push_back("close"); }
    bool WriteText(const CString& text) override
    {
        m_log->calls.push_back("write " + text.ToUtf8());
        return !m_log->refuseWrites;
    }

private:
    std::shared_ptr<AsciiCeLog> m_log;
};

class TextThroughAsciiCeTest : public TextBackendTest {
protected:
    TextThroughAsciiCeTest()
    {
        Profile().printerType = -2;
        Profile().portNumber = 3;
        Profile().baudRateCode = 6;
        SetAsciiCeFactory([log = log] { return std::make_unique<RecordingAsciiCe>(log); });
    }
    ~TextThroughAsciiCeTest() override { SetAsciiCeFactory({}); }

    std::shared_ptr<AsciiCeLog> log = std::make_shared<AsciiCeLog>();
};

TEST_F(TextThroughAsciiCeTest, PiecesGoToThePortOfThePortNumber)
{
    Profile().waitTime = 30;
    log->opensToFail = 1;
    ASSERT_EQ(Run(kLongReport), 1) << Errors();
    EXPECT_EQ(log->calls, (std::vector<std::string>{"open 4 2 0", "close", "open 4 2 0",
                                                     "write " + kLongLine.substr(0, 100),
                                                     "write " + kLongLine.substr(100, 100),
                                                     "write " + kLongLine.substr(200), "close"}));
    // One failed open (3 s), then no pause between pieces and four send delays at the end.
    EXPECT_EQ(paused, 3000 + 4 * 30);
}

TEST_F(TextThroughAsciiCeTest, PortCodesSpeedCodesAndPauses)
{
    struct Case {
        int connectionType;
        int portNumber;
        int baudRateCode;
        int waitTime;
        const char* open;  // the first call, or the error
        int64_t paused;
    };
    const Case cases[] = {
        {1, 12, 4, 10, "open 3 1 0", 40},            // port kind 1: port code 3 whatever the number
        {0, 1, 9, 10, "open 0 5 0", 40},
        {0, 7, 8, 10, "open 13 4 0", 40},
        {0, 9, 5, 10, "open 17 0 0", 40},
        {0, 2, 7, -50, "open 1 3 0", 0},              // a negative delay never pauses backwards
        {0, 12, 6, 10, "217:Unable to establish connection!", 0},  // no code for COM12
        {0, 0, 6, 10, "217:Unable to establish connection!", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.open);
        log->calls.clear();
        Profile().connectionType = c.connectionType;
        Profile().portNumber = c.portNumber;
        Profile().baudRateCode = c.baudRateCode;
        Profile().waitTime = c.waitTime;
        const int result = Run(kLongReport);
        if (std::string(c.open).rfind("open", 0) == 0) {
            ASSERT_EQ(result, 1) << Errors();
            ASSERT_FALSE(log->calls.empty());
            EXPECT_EQ(log->calls.front(), c.open);
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(Errors(), c.open);
            EXPECT_TRUE(log->calls.empty()) << "the component is not even asked";
        }
        EXPECT_EQ(paused, c.paused);
    }
}

TEST_F(TextThroughAsciiCeTest, FailuresOfTheComponent)
{
    log->opensToFail = 10;
    EXPECT_EQ(Run(kLongReport), 0);
    EXPECT_EQ(Errors(), "217:Unable to establish connection!");
    EXPECT_EQ(std::count(log->calls.begin(), log->calls.end(), "open 4 2 0"), 4);
    EXPECT_EQ(paused, 3 * 3000);

    // The device ignored the component's write result; a refused piece now fails the job.
    log->opensToFail = 0;
    log->refuseWrites = true;
    log->calls.clear();
    EXPECT_EQ(Run(kLongReport), 0);
    EXPECT_EQ(Errors(), "1962:Error writing to printer port!");
    EXPECT_EQ(log->calls.size(), 3u) << "open, the refused piece, close";

    SetAsciiCeFactory({});
    EXPECT_EQ(Run(kLongReport), 0);
    EXPECT_EQ(Errors(), "215:AsciiCE will be unavailable.\nAsciiCE not found...");
}

// The runtime's own component, as the program installs it, on the COM port its port code
// names.
TEST_F(TextThroughAsciiCeTest, OwnComponentWritesToTheSerialPort)
{
    testing_support::SocatPair pair;
    if (!pair.Ready())
        GTEST_SKIP() << "no socat pty pair: " << pair.Error();
    printer_peers::MapSerialPort(folder, "COM2:", pair.First());
    InstallHostAsciiCe();
    Profile().portNumber = 2;
    Profile().baudRateCode = 9;
    PtyReader reader(pair.Second(), kLongLine.size());
    ASSERT_TRUE(reader.Open());
    ASSERT_EQ(Run(kLongReport), 1) << Errors();
    EXPECT_EQ(reader.Bytes(), kLongLine);

    Profile().portNumber = 4;  // COM4: is mapped to nothing
    EXPECT_EQ(Run(kLongReport), 0);
    EXPECT_EQ(Errors(), "217:Unable to establish connection!");
}

// The simulated library, held open by the test so that its log outlives each job.
class TextThroughPrinterDllTest : public TextBackendTest {
protected:
    TextThroughPrinterDllTest()
    {
        platform::SetLibraryPath({std::filesystem::path(testing_support::build_paths::qclient_printer_sim_dir)});
        m_sim = platform::LoadLibrary(CString(u"PrinterDll.dll"));
        Profile().printerType = -21;
        Profile().endText = u"#END#";
        if (m_sim != nullptr)
            Control<void (*)()>("PrinterDllSim_Reset")();
    }
    ~TextThroughPrinterDllTest() override
    {
        platform::SetHiddenExports({});
        if (m_sim != nullptr)
            platform::FreeLibrary(m_sim);
        platform::SetLibraryPath(m_previousPath);
    }

    template <typename Function>
    Function Control(const char* name)
    {
        return reinterpret_cast<Function>(platform::GetProcAddress(m_sim, name));
    }
    std::string Log()
    {
        char buffer[8192];
        Control<int32_t (*)(char*, int32_t)>("PrinterDllSim_CopyLog")(buffer, sizeof buffer);
        return buffer;
    }
    void Fail(const char* exportName, int call, int result)
    {
        Control<void (*)(const char*, int32_t, int32_t)>("PrinterDllSim_Fail")(exportName, call, result);
    }

    std::vector<std::filesystem::path> m_previousPath = platform::GetLibraryPath();
    platform::ModuleHandle m_sim = nullptr;
};

// 12 characters, the closing text, 3 characters: the text with its own closing text goes
// out as two packets, the second (8 characters, fewer than 10) whole.
const char* const kPacketReport = "<CT L 0 0 20>ABCDEFGHIJKL#END#xyz</CT><EF>";

TEST_F(TextThroughPrinterDllTest, PacketsAreSplitAtTheClosingText)
{
    ASSERT_NE(m_sim, nullptr);
    ASSERT_EQ(Run(kPacketReport), 1) << Errors();
    EXPECT_EQ(Log(), "OpenEx(0)\n"
                     "TextPacketAddString(ABCDEFGHIJKL)\nTextPacketSend(1)\n"
                     "TextPacketAddString(xyz#END#)\nTextPacketSend(2)\n"
                     "PrintAndWaitComplete(30)\nClose()\n");
}

TEST_F(TextThroughPrinterDllTest, FailuresOfTheLibrary)
{
    ASSERT_NE(m_sim, nullptr);
    struct Case {
        const char* exportName;
        int call;
        int result;
        const char* error;
        bool closed;
    };
    const Case cases[] = {
        {"PrnDef_OpenEx", 1, 0, "795:Error opening printer!", false},
        {"PrnDef_TextPacketAddString", 2, 0, "796:Error setting packet string for printer!", true},
        {"PrnDef_TextPacketSend", 1, 7, "797:Error sending data to printer (7)!", true},
        {"PrnDef_PrintAndWaitComplete", 1, -3, "799:Error sending data to printer (-3)!", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exportName);
        Control<void (*)()>("PrinterDllSim_Reset")();
        Fail(c.exportName, c.call, c.result);
        EXPECT_EQ(Run(kPacketReport), 0);
        EXPECT_EQ(Errors(), c.error);
        const std::string log = Log();
        EXPECT_EQ(log.size() >= 8 && log.compare(log.size() - 8, 8, "Close()\n") == 0, c.closed) << log;
    }
    const char* missing[][2] = {
        {"PrnDef_OpenEx", "790:Error loading PrnDef_OpenEx function from dll!"},
        {"PrnDef_TextPacketAddString", "791:Error loading PrnDef_TextPacketAddString function from dll!"},
        {"PrnDef_TextPacketSend", "792:Error loading PrnDef_TextPacketSend function from dll!"},
        {"PrnDef_PrintAndWaitComplete", "793:Error loading PrnDef_PrintAndWaitComplete function from dll!"},
        {"PrnDef_Close", "794:Error loading PrnDef_Close function from dll!"},
    };
    for (const auto& [exportName, error] : missing) {
        SCOPED_TRACE(exportName);
        Control<void (*)()>("PrinterDllSim_Reset")();
        platform::SetHiddenExports({exportName});
        EXPECT_EQ(Run(kPacketReport), 0);
        EXPECT_EQ(Errors(), error);
        EXPECT_EQ(Log(), "") << "nothing is called before every export is there";
    }
}

// A library built without one of the exports is refused before anything is called.
TEST_F(TextThroughPrinterDllTest, LibraryWithoutAnExportIsRefused)
{
    platform::SetLibraryPath(
        {std::filesystem::path(testing_support::build_paths::qclient_printer_sim_dir) / "without-close"});
    EXPECT_EQ(Run(kPacketReport), 0);
    EXPECT_EQ(Errors(), "794:Error loading PrnDef_Close function from dll!");
}

// A library in the working folder, where project packages put their files, is never
// loaded: only the library path is searched.
TEST_F(TextThroughPrinterDllTest, LibraryLoadsOnlyThroughTheLibraryPath)
{
    std::filesystem::copy_file(std::filesystem::path(testing_support::build_paths::qclient_printer_sim_dir) /
                                   "PrinterDll.so",
                               folder.Path() / "PrinterDll.so");
    platform::SetLibraryPath({});
    EXPECT_EQ(Run(kPacketReport), 0);
    EXPECT_EQ(Errors(), "798:Unable to load PrinterDll.dll!");
}

}  // namespace
