// The COM and LPT port commands on fixture pages over socat pseudo-terminal pairs that
// the device settings map "COM1:", "\$device\COM12" and "LPT1:" to: port numbers and
// device names, the field checks, "<n>" codes both ways, reads that end when the line
// falls idle, the discard, ports not open, device files under the device root, the
// bounds that end reads without a time-out, and a Button whose actions ask a device on
// the port and show its answer in an Input.
#include "LinkCommandTests.h"

#include "ControlTestSupport.h"

#include "actions/ReferenceAssignment.h"
#include "controls/CMyButton.h"
#include "controls/CMyEdit.h"
#include "platform/SerialPort.h"
#include "support/SocatPair.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace link_test {
namespace {

using testing_support::SocatPair;

// The far end of a pseudo-terminal pair, as the device on the port sees the line.
class LineEnd {
public:
    // O_NOCTTY keeps the pseudo-terminal from becoming the test process's controlling terminal.
    // O_NONBLOCK leaves the waiting to the poll calls in Read and Write. A failed open stays
    // visible as a negative descriptor.
    explicit LineEnd(const std::string& path) : m_descriptor(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK))
    {
        // Raw mode turns off echo, line buffering and the translation of CR and LF. Without it the
        // port would get its own bytes back, and an "A\r\n" sent by a test would not arrive
        // unchanged.
        termios state{};
        if (m_descriptor >= 0 && ::tcgetattr(m_descriptor, &state) == 0) {
            ::cfmakeraw(&state);
            ::tcsetattr(m_descriptor, TCSANOW, &state);
        }
    }
    ~LineEnd()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    bool IsOpen() const { return m_descriptor >= 0; }
    void Write(const std::string& bytes) const
    {
        // A non-blocking write may take only part of the bytes or none while the line is full. The
        // loop goes on from the first byte not yet taken and sleeps a millisecond after a failed
        // try; poll without descriptors is just a sleep.
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t put = ::write(m_descriptor, bytes.data() + done, bytes.size() - done);
            if (put > 0)
                done += static_cast<size_t>(put);
            else
                ::poll(nullptr, 0, 1);
        }
    }
    // What arrives until the line has been quiet for `quietMs`.
    std::string Read(int quietMs = 300) const
    {
        // The quiet time starts again after each chunk. With 300 ms, bytes arriving at 0, 200 and
        // 400 ms are returned together at about 700 ms, and a line with nothing to read costs the
        // full 300 ms.
        std::string bytes;
        char chunk[256];
        for (;;) {
            pollfd entry{m_descriptor, POLLIN, 0};
            if (::poll(&entry, 1, quietMs) <= 0)
                return bytes;
            // Poll also wakes for a hang-up or an error, where there may be nothing to read.
            // Returning on zero or less keeps the loop from spinning then.
            const ssize_t got = ::read(m_descriptor, chunk, sizeof chunk);
            if (got <= 0)
                return bytes;
            bytes.append(chunk, static_cast<size_t>(got));
        }
    }
    int Descriptor() const { return m_descriptor; }

private:
    int m_descriptor;
};

// Three pairs, mapped to COM1:, \$device\COM12 and LPT1:.
class PortCommandsTest : public LinkPageTest {
protected:
    void SetUp() override
    {
        LinkPageTest::SetUp();
        // The pairs must be up before their paths go into the settings. The settings name the
        // First ends for the commands to open; the tests hold the Second ends as the devices.
        for (const SocatPair* pair : {&m_com1, &m_com12, &m_lpt1})
            ASSERT_TRUE(pair->Ready()) << pair->Error();
        m_settings = "[SerialPorts]\nCOM1:=" + m_com1.First() + "\n\\$device\\COM12=" + m_com12.First() +
                     "\nLPT1:=" + m_lpt1.First() + "\n";
        WriteDeviceSettings(m_settings);
    }

    SocatPair m_com1;
    SocatPair m_com12;
    SocatPair m_lpt1;
    // Kept so that a test can write the settings again with a section added and still have the
    // port map.
    std::string m_settings;
};

// Open fields: port, baud index 7 (9600), 8 data bits, one stop bit, no parity, T, limit.
CString OpenFields(const char16_t* port, const char16_t* timeout = u"100", const char16_t* attempts = u"2")
{
    // The literals are split after each separator because a hex escape takes in every hex digit
    // that follows: "\x027" would be the single character 0x27, not a separator and a 7. The
    // trailing separator leaves an eighth field open, to which a test can append a device name.
    return CString(port) + u"\x02" u"7\x02" u"2\x02" u"1\x02" u"1\x02" + timeout + u"\x02" + attempts + u"\x02";
}

TEST_F(PortCommandsTest, PortNumbersNameTheirDevicesAndTheTableEntries)
{
    const LineEnd com1(m_com1.Second());
    const LineEnd com12(m_com12.Second());
    const LineEnd lpt1(m_lpt1.Second());
    std::vector<int> opened;
    const Reports reports = RunRows(WithErrorReports({
        {49, OpenFields(u"1")},
        {49, OpenFields(u"12")},
        {49, Fields(u"-1¤¤¤¤¤¤1¤")},  // an LPT port needs no line settings
        {49, OpenFields(u"40")},
        {49, OpenFields(u"-10")},
        {49, OpenFields(u"5")},  // COM5: is neither mapped nor a device file
        {50, Fields(u"1¤0¤\"one\"")},
        {50, Fields(u"12¤0¤\"twelve\"")},
        {50, Fields(u"-1¤0¤\"printer\"")},
    }));
    // One report per command, in row order, so the index of a report is the index of its row
    // above.
    ASSERT_EQ(reports.size(), 9u);
    EXPECT_EQ(reports[0], kSuccess);
    EXPECT_EQ(reports[1], kSuccess);
    EXPECT_EQ(reports[2], kSuccess);
    EXPECT_EQ(reports[3], Error(u"-601", u"Invalid COM port specified!", u"1.148"));
    EXPECT_EQ(reports[4], Error(u"-601", u"Invalid LPT port specified!", u"1.525"));
    ASSERT_EQ(reports[5].size(), 3u);
    EXPECT_EQ(reports[5][0], CString(u"-602"));
    // The 25 characters are the fixed text with its CR and LF (23 + 2). The rest comes from the
    // system and is only searched for its number.
    EXPECT_EQ(reports[5][1].Left(25), CString(u"Error opening the port!\r\n"));
    EXPECT_NE(reports[5][1].Find(u"(2)"), -1) << reports[5][1].ToUtf8() << ": the system's reason follows";
    EXPECT_EQ(reports[5][2], CString(u"1.152"));
    for (size_t i = 6; i < 9; ++i)
        EXPECT_EQ(reports[i], kSuccess) << i;
    // The three texts differ, so a write that went to another port's line would show here. The
    // bytes wait on the line until they are read.
    EXPECT_EQ(com1.Read(), "one");
    EXPECT_EQ(com12.Read(), "twelve");
    EXPECT_EQ(lpt1.Read(), "printer");
    // COM ports use their own number as table index and LPT1 follows at kComPortCount. An index of
    // 40 therefore belongs to LPT1, which is why COM port 40 is refused above.
    EXPECT_NE(platform::SerialPortOfHandle(state.portHandles[1]), nullptr);
    EXPECT_NE(platform::SerialPortOfHandle(state.portHandles[12]), nullptr);
    EXPECT_NE(platform::SerialPortOfHandle(state.portHandles[kComPortCount]), nullptr) << "LPT1 is entry 40";
    EXPECT_EQ(state.portHandles[5], -1) << "a failed open leaves the entry not open";
    EXPECT_EQ(state.portReadAttempts[5], 2) << "the limit is stored before the open";
}

TEST_F(PortCommandsTest, EachFieldIsCheckedInTurnAndTheLimitIsAtLeastOne)
{
    // The fields are port, baud index, data bits, stop bits, parity, time T and limit. Each
    // refused row has valid values ahead of the bad one, so the reported location shows which
    // check stopped it. Data bits are an index as well: 1 means 7 bits and 2 means 8, so a literal
    // 8 is refused.
    const struct {
        const char16_t* fields;
        std::vector<CString> report;
    } cases[] = {
        {u"1¤¤2¤1¤1¤100¤1¤", Error(u"-601", u"Invalid baud rate specified!", u"1.149")},
        {u"1¤16¤2¤1¤1¤100¤1¤", Error(u"-601", u"Invalid baud rate specified!", u"1.149")},
        {u"1¤7¤8¤1¤1¤100¤1¤", Error(u"-601", u"Invalid data bits specified!", u"1.150")},
        {u"1¤7¤2¤1¤4¤100¤1¤", Error(u"-601", u"Invalid parity specified!", u"1.151")},
        {u"1¤13¤1¤2¤3¤100¤0¤", kSuccess},  // 115200, 7 bits, two stop bits, odd parity
        {u"1¤7¤2¤3¤2¤100¤-4¤", kSuccess},  // stop bits 3 keep the port's own
    };
    std::vector<Row> rows;
    for (const auto& c : cases) {
        rows.push_back({49, Fields(c.fields)});
        rows.push_back(ErrorReport());
    }
    // This row accounts for the one report beyond the cases, and shows that the page runs on to
    // its end after the refusals.
    rows.push_back(Report({u"1"}));
    const Reports reports = RunRows(rows);
    ASSERT_EQ(reports.size(), std::size(cases) + 1);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(reports[i], cases[i].report) << CString(cases[i].fields).ToUtf8();
    // Both accepted rows open port 1, so the value seen here was left by the last one, with its
    // limit of -4.
    EXPECT_EQ(state.portReadAttempts[1], 1) << "a limit below 1 is stored as 1";
}

TEST_F(PortCommandsTest, ControlCodesLeaveAsBytesAndComeBackCoded)
{
    const LineEnd device(m_com1.Second());
    // The far end is read between the commands, not after the run; otherwise both writes would
    // arrive as one text and could not be told apart.
    std::string decoded;
    std::string literal;
    // The second field of commands 50 and 51 switches the "<n>" codes: with 1 they are turned into
    // bytes on writing and made from bytes on reading, with 0 the text passes as it is. The same
    // six bytes are sent for both reads.
    const Reports reports = RunRows({
        {49, OpenFields(u"1")},
        {50, Fields(u"1¤1¤\"A<13><10>\"")},
        Check(u"decoded", [&](CMyFormDlg&) { decoded = device.Read(); }),
        {50, Fields(u"1¤0¤\"A<13><10>\"")},
        Check(u"literal", [&](CMyFormDlg&) { literal = device.Read(); }),
        {50, Fields(u"1¤1¤\"\"")},
        ErrorReport(),
        Check(u"answer", [&](CMyFormDlg&) { device.Write(std::string("A\r\n\"<>", 6)); }),
        {51, Fields(u"1¤1¤0¤LVAR(1)")},
        ErrorReport(),
        Check(u"again", [&](CMyFormDlg&) { device.Write(std::string("A\r\n\"<>", 6)); }),
        {51, Fields(u"1¤0¤0¤LVAR(2)")},
        Report({u"LVAR(1)", u"LVAR(2)"}),
    });
    EXPECT_EQ(decoded, "A\r\n");
    EXPECT_EQ(literal, "A<13><10>");
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0], kSuccess) << "empty data writes nothing and succeeds";
    EXPECT_EQ(reports[1], kSuccess);
    // With codes on, CR, LF, the quote and "<" become <13>, <10>, <34> and <60>. The closing ">"
    // stays plain, which is unambiguous because a code can only begin with "<".
    EXPECT_EQ(reports[2], (std::vector<CString>{u"A<13><10><34><60>>", CString(u"A\r\n\"<>")}));
    EXPECT_EQ(device.Read(100), "") << "nothing more was written";
}

TEST_F(PortCommandsTest, ASilentPortStoresAnEmptyTextAfterItsIdleAttempts)
{
    const LineEnd device(m_com1.Second());
    // The variable is preset to "old" so that the empty text at the end proves that the read
    // stored something, rather than leaving the variable alone.
    const Reports reports = RunRows({
        {49, OpenFields(u"1", u"100", u"3")},
        Check(u"preset", [](CMyFormDlg& page) { AssignToReference(page, u"LVAR(1)", u"old", true, true, nullptr); }),
        {51, Fields(u"1¤0¤0¤LVAR(1)")},
        ErrorReport(),
        Report({u"LVAR(1)"}),
    });
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], kSuccess);
    EXPECT_EQ(reports[1], (std::vector<CString>{u""}));
}

TEST_F(PortCommandsTest, PortsNeverOpenedOrOutOfRangeAreRefused)
{
    // Three groups of the same four commands (write, read, discard, close): a valid port that was
    // never opened, a number beyond the LPT ports and one beyond the COM ports. The range is
    // checked before the open state, as the different codes show.
    const Reports reports = RunRows(WithErrorReports({
        {50, Fields(u"2¤0¤\"x\"")},
        {51, Fields(u"2¤0¤0¤LVAR(1)")},
        {52, u"2"},
        {53, u"2"},
        {50, Fields(u"-10¤0¤\"x\"")},
        {51, Fields(u"-10¤0¤0¤LVAR(1)")},
        {52, u"-10"},
        {53, u"-10"},
        {50, Fields(u"40¤0¤\"x\"")},
        {51, Fields(u"40¤0¤0¤LVAR(1)")},
        {52, u"40"},
        {53, u"40"},
    }));
    // Commands share the message but each has its own location, so this list must keep the order
    // of the rows.
    const std::vector<std::vector<CString>> expected{
        Error(u"-605", u"Port not open!", u"1.159"),
        Error(u"-605", u"Port not open!", u"1.163"),
        Error(u"-605", u"Port not open!", u"1.166"),
        Error(u"-605", u"Port not open!", u"1.157"),
        Error(u"-601", u"Invalid LPT port specified!", u"1.527"),
        Error(u"-601", u"Invalid LPT port specified!", u"1.528"),
        Error(u"-601", u"Invalid LPT port specified!", u"1.529"),
        Error(u"-601", u"Invalid LPT port specified!", u"1.526"),
        Error(u"-601", u"Invalid COM port specified!", u"1.158"),
        Error(u"-601", u"Invalid COM port specified!", u"1.162"),
        Error(u"-601", u"Invalid COM port specified!", u"1.165"),
        Error(u"-601", u"Invalid COM port specified!", u"1.155"),
    };
    EXPECT_EQ(reports, expected);
}

TEST_F(PortCommandsTest, DiscardDropsWhatWaitsAndReadGetsOnlyWhatFollows)
{
    // The fresh answer is sent only once the discard has returned. Had the old bytes survived, the
    // read would store "stale answerOK". Port 1 is then closed twice: the first close resets the
    // table entry to -1, and the second finds it not open.
    const LineEnd device(m_com1.Second());
    const Reports reports = RunRows({
        {49, OpenFields(u"1")},
        Check(u"junk", [&](CMyFormDlg&) { device.Write("stale answer"); }),
        {52, u"1"},
        ErrorReport(),
        Check(u"fresh", [&](CMyFormDlg&) { device.Write("OK"); }),
        {51, Fields(u"1¤0¤0¤LVAR(1)")},
        Report({u"LVAR(1)"}),
        {53, u"1"},
        ErrorReport(),
        {53, u"1"},
        ErrorReport(),
    });
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0], kSuccess);
    EXPECT_EQ(reports[1], (std::vector<CString>{u"OK"}));
    EXPECT_EQ(reports[2], kSuccess);
    EXPECT_EQ(reports[3], Error(u"-605", u"Port not open!", u"1.157")) << "closed ports are not open";
    EXPECT_EQ(state.portHandles[1], -1);
}

// A device that never stops sending: without a time-out the read and the discard would
// hold the page for ever; the byte bound of the device settings ends them.
TEST_F(PortCommandsTest, AReadWithoutTimeoutAndTheDiscardEndOnALineThatNeverFallsSilent)
{
    // The port map is written again along with the limit, and before the rows run, so that COM1
    // still leads to the pair.
    WriteDeviceSettings(m_settings + "[PortLimits]\nReadByteLimit=64\n");
    const LineEnd device(m_com1.Second());
    std::atomic<bool> stop{false};
    std::thread chatter([&] {
        while (!stop.load()) {
            // A failed or partial write is ignored on purpose: once the line is full the loop must
            // still come round to look at the stop flag. LineEnd::Write would keep trying until
            // all its bytes were taken.
            const ssize_t put = ::write(device.Descriptor(), "xxxxxxxx", 8);
            (void)put;
            ::poll(nullptr, 0, 1);
        }
    });
    // Bytes come about every millisecond, far closer together than the port's T of 1000, so the
    // line never counts as idle. The 0 in the read's third field means no time-out, which leaves
    // the 64-byte bound to end it; the reported length is exactly that.
    const Reports reports = RunRows({
        {49, OpenFields(u"1", u"1000", u"1")},
        {51, Fields(u"1¤0¤0¤LVAR(1)")},
        ErrorReport(),
        Report({u"LENGTH(LVAR(1))"}),
        {52, u"1"},
        ErrorReport(),
    });
    // The thread is joined before the first ASSERT, which returns from the test on failure:
    // destroying a std::thread that is still joinable ends the process. The join also has to come
    // before the device's descriptor is closed.
    stop = true;
    chatter.join();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0], kSuccess);
    EXPECT_EQ(reports[1], (std::vector<CString>{u"64"}));
    EXPECT_EQ(reports[2], kSuccess);
}

// A name outside the port map is a file of the device, never a host device.
TEST_F(PortCommandsTest, ADeviceNameOutsideThePortMapIsAFileUnderTheDeviceRoot)
{
    std::filesystem::create_directories(project.DeviceRoot() / "Meters");
    // The temporary stream closes at the end of this statement, so the content is in the file
    // before the port command opens it.
    std::ofstream(project.DeviceRoot() / "Meters" / "reading.bin", std::ios::binary) << "42\r\n";
    const Reports reports = RunRows(WithErrorReports({
        // A named device keeps its open even though it takes no line settings.
        {49, OpenFields(u"3") + u"\"\\Meters\\reading.bin\""},
        {51, Fields(u"3¤1¤0¤LVAR(1)")},
        {49, OpenFields(u"4") + u"\"/dev/null\""},
    }));
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0], kSuccess);
    EXPECT_EQ(reports[1], kSuccess);
    EXPECT_EQ(reports[2][0], CString(u"-602")) << "/dev/null of the host is not reached";
    EXPECT_EQ(state.portHandles[4], -1);
}

TEST_F(PortCommandsTest, ReopeningClosesTheEarlierHandleAndTheProjectEndClosesEveryPort)
{
    // The handle has to be noted by a row between the two opens, since the second one overwrites
    // the table entry.
    int first = -1;
    const Reports reports = RunRows({
        {49, OpenFields(u"1")},
        Check(u"first", [&](CMyFormDlg&) { first = state.portHandles[1]; }),
        {49, OpenFields(u"1")},
        ErrorReport(),
        {49, OpenFields(u"12")},
    });
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], kSuccess);
    EXPECT_EQ(platform::SerialPortOfHandle(first), nullptr) << "the earlier handle was closed";
    // Both handles are copied first because ClosePortHandles sets the entries back to -1, and the
    // checks after it need the old numbers.
    const int second = state.portHandles[1];
    const int twelve = state.portHandles[12];
    EXPECT_NE(platform::SerialPortOfHandle(second), nullptr);
    state.ClosePortHandles();
    EXPECT_EQ(platform::SerialPortOfHandle(second), nullptr);
    EXPECT_EQ(platform::SerialPortOfHandle(twelve), nullptr);
    EXPECT_EQ(state.portHandles[1], -1);
}

// ---- End to end: a Button asks the device on COM1 and shows its answer -------------------

TEST_F(PortCommandsTest, AButtonAsksTheDeviceOnThePortAndShowsItsAnswerInAnInput)
{
    // Declared ahead of the thread that uses it by reference, as are the request and the stop
    // flag, so all three outlive it.
    const LineEnd device(m_com1.Second());
    std::string request;
    std::atomic<bool> stop{false};
    // The device answers a weight request with the weight.
    std::thread scale([&] {
        std::string line;
        // The request may arrive in pieces, so they are collected up to the carriage return. The
        // short quiet time brings the loop back to the stop flag about every 50 ms while nothing
        // comes.
        while (!stop.load() && line.find('\r') == std::string::npos)
            line += device.Read(50);
        request = line;
        if (line == "W?\r")
            device.Write("ST,+0012.50kg\r\n");
    });
    project.AddPage(1, u"Scale", true, {{u"PAGEVN", u"X13"}});
    project.AddControl(1, 1, testing_support::kInputControl, u"Weight", {{u"PGDIPT", u"1"}, {u"PGDYPS", u"10"}});
    project.AddControl(1, 2, testing_support::kButtonControl, u"Weigh",
                       {{u"PGDTXT", u"Weigh"}, {u"PGDEVN", u"X1"}, {u"PGDYPS", u"50"}});
    // The Button's four actions open the port, send the request with its CR code decoded, read the
    // answer into control 1, the Input, and close the port. They run only when the check function
    // taps the Button.
    project.AddAction(1, 2, u"X1", 1, 49, OpenFields(u"1", u"200", u"2"));
    project.AddAction(1, 2, u"X1", 2, 50, Fields(u"1¤1¤\"W?<13>\""));
    project.AddAction(1, 2, u"X1", 3, 51, Fields(u"1¤1¤2000¤CTRL(1)"));
    project.AddAction(1, 2, u"X1", 4, 53, u"1");
    CString shown;
    // The page's own event first runs the check and then closes the form, which lets RunCase
    // return.
    project.AddAction(1, -2, u"X13", 1, kCheckCode, u"weigh");
    project.AddAction(1, -2, u"X13", 2, kCloseFormCode, u"");
    CheckFunctions()[u"weigh"] = [&](CMyFormDlg& page) {
        CMyButton* button = controls_test::ControlOf<CMyButton>(page, 2);
        CMyEdit* weight = controls_test::ControlOf<CMyEdit>(page, 1);
        ASSERT_TRUE(button != nullptr && weight != nullptr);
        controls_test::TapWindow(*button);
        // The text is copied while the page is still open, because the close action comes right
        // after this check.
        shown = weight->GetWindowText();
    };
    OpenProjectAndData();
    RunCase(1);
    // If the request never came in full, the scale's loop would still be waiting and the join
    // would not return without this flag. The request is compared only after the join, when the
    // thread can no longer be writing it.
    stop = true;
    scale.join();
    EXPECT_EQ(request, "W?\r");
    EXPECT_EQ(shown, CString(u"ST,+0012.50kg<13><10>"));
    EXPECT_EQ(state.sharedError.code, 0) << state.sharedError.message.ToUtf8();
    EXPECT_EQ(state.portHandles[1], -1) << "the Button's last action closed the port";
}

}  // namespace
}  // namespace link_test
