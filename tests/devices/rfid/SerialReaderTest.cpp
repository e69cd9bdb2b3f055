// The serial RFID reader (66 to 69) as a project runs it, over a socat pseudo-terminal
// pair whose far end is a fake reader (serial_reader_peer.py) that builds its answer
// frames and checksums itself and logs the payload of every request. The port is put
// into the application state's port table as the port-open command does.
#include "ActionRowsOnPage.h"

#include "devices/rfid/Rfid.h"
#include "devices/scanners/ScannerFrame.h"
#include "platform/SerialPort.h"
#include "runtime/ErrorRecord.h"
#include "support/PythonPeer.h"
#include "support/SocatPair.h"
#include "support/TempDir.h"

#include <chrono>
#include <fstream>

namespace {

using namespace on_page_test;
using Reports = std::vector<std::vector<CString>>;

// Needs no port, so it runs without the fixture even where no pseudo-terminal pair can be made.
// The bytes 00 and 01 must give 0001, which shows that leading zeros are kept.
TEST(SerialReaderIdentifier, EightBytesGiveSixteenUpperCaseDigits)
{
    const unsigned char bytes[8] = {0x00, 0x01, 0xAB, 0xCD, 0xEF, 0x10, 0x99, 0xFF};
    EXPECT_EQ(rfid::TagIdToHex(bytes), CString(u"0001ABCDEF1099FF"));
}

// StartReader connects a port to the fake reader and puts it into slot 3, and the command rows
// name that slot in their port field. Results come back two ways: Error rows copy what the command
// reported, and Requests reads what the far end received.
class SerialReaderTest : public ActionRowsPageTest {
protected:
    void TearDown() override
    {
        // The port is closed and its slot reset before the base class tears down the state, so no
        // closed handle is left in the table. The pair and the folder still exist while the peer
        // stops, as members are destroyed only after TearDown.
        platform::CloseSerialPortHandle(state.portHandles[3]);
        state.portHandles[3] = -1;
        peer.Stop();
        ActionRowsPageTest::TearDown();
    }

    // The reader on the far end with its answers in order; COM3 opened on the near end
    // with a read time-out of one second and put into the port table.
    bool StartReader(const std::string& answers)
    {
        // Returns false instead of skipping here, because GTEST_SKIP only leaves the function it
        // stands in. The test body has to do the skipping.
        if (!pair.Ready())
            return false;
        std::filesystem::create_directories(project.DeviceRoot() / "Windows");
        // Maps COM3: to the near end of the pair, so it must be written before Open. Binary mode
        // keeps the line ends as given, and the temporary stream closes the file at the end of the
        // statement.
        std::ofstream(project.DeviceRoot() / "Windows" / "qclient.ini", std::ios::binary)
            << "[SerialPorts]\r\nCOM3:=" + pair.First() + "\r\n";
        const std::filesystem::path file = folder.Path() / "answers.json";
        std::ofstream(file) << answers;
        logPath = folder.Path() / "requests.log";
        // The peer gets its answers file complete, since the stream above is already closed.
        // EXPECT is used because the ASSERT macros cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(peer.Start("serial_reader_peer.py", {pair.Second(), file.string(), logPath.string()}));
        auto port = std::make_unique<platform::SerialPort>();
        EXPECT_TRUE(port->Open(u"COM3:")) << port->ErrorText().ToUtf8();
        port->SetReadTimeout(1000);
        // The table holds the port only by its handle from here on, and TearDown closes that
        // handle.
        state.portHandles[3] = platform::AdoptSerialPort(std::move(port));
        return true;
    }

    Row Error()
    {
        return Check(u"error" + IntToString(++checks), [this](CMyFormDlg&) {
            ErrorRecord copy = state.sharedError;
            errors.push_back({IntToString(copy.code), copy.message, copy.location});
        });
    }

    // The peer logs from another process and may write a line after the command has returned, so
    // the file is read again until enough lines are there or five seconds pass. On a time-out the
    // lines found so far are returned, and the caller's comparison shows what is absent. With 0
    // the log is read just once.
    std::vector<std::string> Requests(size_t atLeast)
    {
        std::vector<std::string> lines;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        do {
            // Each pass reads the file from the start, so without this the same lines would be
            // counted again.
            lines.clear();
            std::ifstream in(logPath);
            for (std::string line; std::getline(in, line);)
                lines.push_back(line);
        } while (lines.size() < atLeast && std::chrono::steady_clock::now() < deadline);
        return lines;
    }

    // Declared before the folder and the peer and so destroyed after them: the peer goes first,
    // then its files, then the terminal pair it was attached to.
    testing_support::SocatPair pair;
    testing_support::TempDir folder;
    testing_support::PythonPeer peer;
    std::filesystem::path logPath;
    std::vector<std::vector<CString>> errors;
    int checks = 0;
};

std::vector<CString> Expect(int code, const char16_t* message, const char16_t* location)
{
    return {IntToString(code), message, location};
}

// The shared error after a command that worked: code 0 with both texts empty.
std::vector<CString> Success()
{
    return {u"0", u"", u""};
}

TEST_F(SerialReaderTest, PortsAndTimeOutsAreCheckedBeforeAnythingIsWritten)
{
    if (!StartReader("[]"))
        GTEST_SKIP() << "no socat pty pair: " << pair.Error();
    // Port 40 is out of range while 39 is merely not open, and negative numbers are checked as LPT
    // ports. The time-outs 0, 65536 and 65535 are refused. Their low 16 bits are 0, 0 and FFFF,
    // whereas 65537, with low bits 1, is accepted in the next test.
    AddCasePage(1, {{67, Fields(u"0¤40¤100¤LVAR(1)")}, Error(), {67, Fields(u"0¤-10¤100¤LVAR(1)")}, Error(),
                    {67, Fields(u"0¤5¤100¤LVAR(1)")}, Error(), {67, Fields(u"0¤-1¤100¤LVAR(1)")}, Error(),
                    {67, Fields(u"0¤3¤0¤LVAR(1)")}, Error(), {68, Fields(u"0¤3¤65536¤0¤4¤LVAR(1)")}, Error(),
                    {69, Fields(u"0¤3¤65535¤0¤\"AB\"")}, Error(), {66, Fields(u"39¤1")}, Error()});
    OpenProjectAndData();
    RunCase(1);
    const std::vector<std::vector<CString>> expected = {
        Expect(-601, u"Invalid COM port specified!", u"1.240"), Expect(-601, u"Invalid LPT port specified!", u"1.531"),
        Expect(-605, u"Port not open!", u"1.241"),              Expect(-605, u"Port not open!", u"1.241"),
        Expect(-906, u"Invalid value for timeout!", u"1.242"),  Expect(-906, u"Invalid value for timeout!", u"1.262"),
        Expect(-906, u"Invalid value for timeout!", u"1.281"),  Expect(-605, u"Port not open!", u"1.207")};
    EXPECT_EQ(errors, expected);
    // An empty log shows that every command was refused before it sent a request.
    EXPECT_TRUE(Requests(0).empty());
}

TEST_F(SerialReaderTest, AnswersAreFoundAfterNoiseWithAndWithoutChecksum)
{
    // A frame starts with 02 02. The noise holds 02 twice, followed by FF and by 03, so a single
    // 02 must not be taken for a start. Answers come with and without a checksum, and both forms
    // must be accepted.
    if (!StartReader(R"([
        [{"noise": "0102FF0203"}, {"payload": "07A1B2C3D4E5F60718", "check": false}],
        [{"payload": "070102030405060708", "check": true}],
        [{"payload": "054142004309", "check": true}],
        [{"payload": "054142004309", "check": false}],
        [{"payload": "06", "check": true}]
    ])"))
        GTEST_SKIP() << "no socat pty pair: " << pair.Error();
    // The port's events: none set until a command reads its first answer, then received
    // character, CTS, DSR, RLSD and ring.
    std::vector<uint32_t> masks;
    // The mask is read when the row runs, not when the page is built. The reference to masks stays
    // valid because RunCase returns before the test's locals go.
    const auto mask = [&](const char16_t* name) {
        return Check(name, [&](CMyFormDlg&) { masks.push_back(platform::SerialPortOfHandle(state.portHandles[3])->EventMask()); });
    };
    AddCasePage(1, {mask(u"mask before"), {67, Fields(u"1¤3¤65537¤LVAR(1)")}, Error(), mask(u"mask after"),
                    {67, Fields(u"0¤3¤500¤LVAR(2)")}, Error(),
                    {68, Fields(u"0¤3¤500¤16¤5¤LVAR(3)")}, Error(), {68, Fields(u"1¤3¤500¤16¤5¤LVAR(4)")}, Error(),
                    {69, Fields(u"1¤3¤500¤258¤\"A<13>\"")}, Error(),
                    Report({u"LVAR(1)", u"LVAR(2)", u"LVAR(3)", u"LVAR(4)"})});
    OpenProjectAndData();
    const Reports reports = RunCase(1);
    // 0x139 is the sum of 0x1 received character, 0x8 CTS, 0x10 DSR, 0x20 RLSD and 0x100 ring.
    EXPECT_EQ(masks, (std::vector<uint32_t>{0, 0x139}));
    EXPECT_EQ(errors, std::vector<std::vector<CString>>(5, Success()));
    ASSERT_EQ(reports.size(), 1u);
    // Both reads of the block get the bytes 41 42 00 43 09. Without coding the text ends at the
    // zero byte and gives AB; with coding the zero and the tab are kept as <0> and <9>.
    EXPECT_EQ(reports[0], (std::vector<CString>{u"A1B2C3D4E5F60718", u"0102030405060708", u"AB", u"AB<0>C<9>"}));
    // Numbers are sent as two bytes, high byte first: 500 is 01F4, 16 is 0010 and 258 is 0102. The
    // time-out 65537 keeps only its low 16 bits and goes out as 0001. In the write request 0002 is
    // the count of data bytes, and 410D is A with the decoded <13>.
    EXPECT_EQ(Requests(5), (std::vector<std::string>{"070001", "0701F4", "050010000501F4", "050010000501F4",
                                                     "060102000201F4410D"}));
}

TEST_F(SerialReaderTest, ErrorAnswersNoiseAndShortAnswersReportTheirTextsAndLeaveThePortOpen)
{
    // An answer starting with FF reports an error whose next byte selects the text; with no such
    // byte, or an unlisted one such as 99, the text is Unknown Error. After these come a payload
    // that is too short, a wrong first byte, a full frame with AA in the checksum's place, and
    // then frames that stop after the start, within the payload, or never begin.
    if (!StartReader(R"([
        [{"payload": "FF05", "check": true}],
        [{"payload": "FF21", "check": false}],
        [{"payload": "FF", "check": false}],
        [{"payload": "FF99", "check": false}],
        [{"payload": "0701020304", "check": false}],
        [{"payload": "0801020304050607FF", "check": false}],
        [{"raw": "02020009070102030405060708AA03"}],
        [{"noise": "0202"}],
        [{"raw": "0202000907010203"}],
        [],
        [{"payload": "070102030405060708", "check": false}]
    ])"))
        GTEST_SKIP() << "no socat pty pair: " << pair.Error();
    // The peer gives its answers in order, so row i here must belong to answer i above. The code
    // of an error answer depends on the command: -903 for 68, -904 for 69 and -905 for 67. The
    // three time-outs share a code and a text and differ only in location, which tells at which
    // stage reading stopped. The last row must succeed, which shows that the port still works
    // after all the failures.
    const struct {
        Row row;
        std::vector<CString> error;
    } cases[] = {
        {{68, Fields(u"0¤3¤500¤0¤4¤LVAR(1)")}, Expect(-903, u"Error response:\nRead Data Failed", u"1.277")},
        {{69, Fields(u"0¤3¤500¤0¤\"AB\"")}, Expect(-904, u"Error response:\nSyntax Error", u"1.296")},
        {{67, Fields(u"0¤3¤500¤LVAR(1)")}, Expect(-905, u"Error response:\nUnknown Error", u"1.257")},
        {{67, Fields(u"0¤3¤500¤LVAR(1)")}, Expect(-905, u"Error response:\nUnknown Error", u"1.257")},
        {{67, Fields(u"0¤3¤500¤LVAR(1)")}, Expect(-907, u"Invalid answer to a RFID command!", u"1.258")},
        {{67, Fields(u"0¤3¤500¤LVAR(1)")}, Expect(-907, u"Invalid answer to a RFID command!", u"1.259")},
        {{67, Fields(u"0¤3¤500¤LVAR(1)")}, Expect(-907, u"Invalid answer to a RFID command!", u"1.256")},
        {{67, Fields(u"0¤3¤500¤LVAR(1)")}, Expect(-607, u"Timeout reached reading a COM port!", u"1.248")},
        {{67, Fields(u"0¤3¤500¤LVAR(1)")}, Expect(-607, u"Timeout reached reading a COM port!", u"1.250")},
        {{67, Fields(u"0¤3¤500¤LVAR(1)")}, Expect(-607, u"Timeout reached reading a COM port!", u"1.246")},
        {{67, Fields(u"0¤3¤500¤LVAR(2)")}, Success()},
    };
    std::vector<Row> rows;
    for (const auto& c : cases) {
        rows.push_back(c.row);
        rows.push_back(Error());
    }
    // Only the last case stores into LVAR(2), so its value cannot come from an earlier answer.
    rows.push_back(Report({u"LVAR(2)"}));
    AddCasePage(1, rows);
    OpenProjectAndData();
    const Reports reports = RunCase(1);
    ASSERT_EQ(errors.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(errors[i], cases[i].error) << i;
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"0102030405060708"}));
}

// An answer whose length and payload arrive in pieces, each within the port's time-out,
// is read whole: the host's read gives what has arrived, not a count that waits.
TEST_F(SerialReaderTest, AnAnswerArrivingInPiecesIsReadWhole)
{
    // The breaks fall after the start bytes, between the two length bytes 00 and 09, inside the
    // payload and before the closing 03. The four pauses add up to 1200 ms, more than the port's
    // time-out of 1000 ms, so the time-out has to count for each read and not for the whole
    // answer.
    if (!StartReader(R"([
        [{"raw": "0202"}, {"pause": 300}, {"raw": "00"}, {"pause": 300}, {"raw": "09070102"}, {"pause": 300},
         {"raw": "030405060708"}, {"pause": 300}, {"raw": "03"}]
    ])"))
        GTEST_SKIP() << "no socat pty pair: " << pair.Error();
    AddCasePage(1, {{67, Fields(u"0¤3¤500¤LVAR(1)")}, Error(), Report({u"LVAR(1)"})});
    OpenProjectAndData();
    const Reports reports = RunCase(1);
    EXPECT_EQ(errors, std::vector<std::vector<CString>>{Success()});
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"0102030405060708"}));
}

TEST_F(SerialReaderTest, TheConfigurationByteIsReadChangedAndWrittenBack)
{
    // The first command uses two answers, one to its read and one to its write. The third answer
    // goes to the second command's read and has 4 bytes instead of 20.
    if (!StartReader(R"([
        [{"payload": "3701020304050607080910111213141516171819", "check": true}],
        [{"payload": "36", "check": false}],
        [{"payload": "37010203", "check": false}]
    ])"))
        GTEST_SKIP() << "no socat pty pair: " << pair.Error();
    AddCasePage(1, {{66, Fields(u"3¤258")}, Error(), {66, Fields(u"3¤7")}, Error()});
    OpenProjectAndData();
    RunCase(1);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], Success());
    EXPECT_EQ(errors[1], Expect(-907, u"Invalid answer to a RFID command!", u"1.223"));
    // The ninth configuration byte (09) becomes the value's low byte (02); a first answer
    // of the wrong length sends no second request.
    EXPECT_EQ(Requests(4), (std::vector<std::string>{"3701", "3601020304050607080210111213141516171819", "3701"}));
}

TEST_F(SerialReaderTest, DataBeyondTheFrameLengthIsRefusedBeforeAnythingIsWritten)
{
    if (!StartReader("[]"))
        GTEST_SKIP() << "no socat pty pair: " << pair.Error();
    AddCasePage(1, {Check(u"long data",
                          [](CMyFormDlg& page) {
                              // 65529 characters plus the 7 bytes of code, address, count and
                              // time-out make a payload of 65536, one more than the two-byte frame
                              // length can hold. The text is stored by a row during the run, so
                              // that the write command can name it as LVAR(9).
                              scanners::StoreText(&page, u"LVAR(9)", CString(std::u16string(65529, u'A')),
                                                  CommandArgs{});
                          }),
                    {69, Fields(u"0¤3¤500¤0¤LVAR(9)")}, Error()});
    OpenProjectAndData();
    RunCase(1);
    ASSERT_EQ(errors.size(), 1u);
    // The refusal uses the code of a failed port write, although the empty log below shows that no
    // request was sent.
    EXPECT_EQ(errors[0], Expect(-606, u"Error writing to a COM port!\r\nThe data does not fit one request frame.",
                                u"1.2630"));
    EXPECT_TRUE(Requests(0).empty());
}

}  // namespace
