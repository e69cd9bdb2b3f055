// The text-protocol RFID reader as a project runs it: 148 connects to a fake reader on
// loopback (text_reader_peer.py, which logs every request it receives), 150 to 154 talk
// to it as MFACT rows of fixture pages, and values that would add a line to a request are
// refused with nothing sent.
#include "ActionRowsOnPage.h"

#include "devices/rfid/textprotocol/TextReaderLink.h"
#include "platform/Sockets.h"
#include "runtime/ErrorRecord.h"
#include "support/PythonPeer.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

namespace {

using namespace on_page_test;
using Reports = std::vector<std::vector<CString>>;

// Calls the splitter directly, with no reader and no page. It cuts only at the pair CR LF, so a
// lone CR or LF stays inside its line, two pairs in a row give an empty line, and what follows the
// last pair is dropped.
TEST(TextReaderAnswerLines, OnlyLinesEndedByCrLfCountAndComeUpperCased)
{
    const struct {
        const char16_t* answer;
        std::vector<std::u16string> lines;
    } cases[] = {
        {u"", {}},
        {u"OK>", {}},
        {u"h0a1b\r\nOK>\r\n", {u"H0A1B", u"OK>"}},
        {u"EVT:x\r\n\r\nOK>", {u"EVT:X", u""}},
        {u"A\rB\nC\r\n", {u"A\rB\nC"}},
    };
    for (const auto& c : cases) {
        std::vector<std::u16string> lines;
        for (const CString& line : rfid::RfidTextAnswerLines(c.answer))
            lines.push_back(line.Str());
        EXPECT_EQ(lines, c.lines) << CString(c.answer).ToUtf8();
    }
}

// Fixture for the commands that talk to the peer. A test starts the reader, builds its rows, opens
// the project and runs case 1. The Error() rows fill `errors` while the case runs, so expectations
// on it belong after RunCase.
class TextReaderTest : public ActionRowsPageTest {
protected:
    void TearDown() override
    {
        // Some tests end with the connection open and others never make one, so this call meets
        // both a live socket and kInvalidSocket.
        rfid::CloseRfidTextSocket(state);
        peer.Stop();
        ActionRowsPageTest::TearDown();
    }

    // Starts the fake reader with its scenario (a JSON object of request to answers).
    void StartReader(const std::string& scenario)
    {
        const std::filesystem::path file = folder.Path() / "scenario.json";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the peer is started to read it.
        std::ofstream(file) << scenario;
        logPath = folder.Path() / "requests.log";
        // A log left by an earlier start would make Requests() count old lines and stop waiting
        // too soon.
        std::filesystem::remove(logPath);
        ASSERT_TRUE(peer.Start("text_reader_peer.py", {file.string(), logPath.string()}));
    }

    // The 148 row to the fake reader with a time-out.
    Row Connect(int timeoutMs = 2000)
    {
        // The port is read while the row is being built, so StartReader() has to come before
        // Connect().
        return {148, Fields((u"\"127.0.0.1\"¤" + IntToString(peer.Port()) + u"¤" + IntToString(timeoutMs)).Str().c_str())};
    }

    // A report of the error code, message and location of the run's error record.
    Row Error()
    {
        // Place this row straight after the command it checks, because the record holds only the
        // latest outcome and a later command can replace it. The counter gives each check row its
        // own name: error1, error2 and so on.
        return Check(u"error" + IntToString(++checks), [this](CMyFormDlg&) {
            ErrorRecord copy = state.sharedError;
            errors.push_back({IntToString(copy.code), copy.message, copy.location});
        });
    }

    // The requests the reader logged, once it has logged `atLeast` of them.
    std::vector<std::string> Requests(size_t atLeast = 0)
    {
        // The log is written by another process, so it is polled for up to five seconds. On a
        // time-out the lines found so far are returned and the caller's comparison shows what is
        // absent. With `atLeast` 0 the file is read once.
        std::vector<std::string> lines;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        do {
            // Each pass reads the file again from its start, so lines of the pass before must go
            // or they would be counted twice. A log that does not exist yet simply gives no lines.
            lines.clear();
            std::ifstream in(logPath);
            for (std::string line; std::getline(in, line);)
                lines.push_back(line);
        } while (lines.size() < atLeast && std::chrono::steady_clock::now() < deadline);
        return lines;
    }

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

TEST_F(TextReaderTest, EveryCommandRefusesToWorkBeforeAConnect)
{
    // Commands 150 to 154 each get their own Error() row, since they differ only in the location
    // they record. 155 and 156 share one row, which makes seven records in all.
    AddCasePage(1, {{150, u"\"GEN2\""}, Error(), {151, Fields(u"1¤LVAR(1)¤LVAR(2)¤")}, Error(),
                    {152, Fields(u"0¤0¤4¤LVAR(3)")}, Error(), {153, Fields(u"0¤0¤\"AB\"")}, Error(),
                    {154, Fields(u"0¤\"X\"¤0¤LVAR(4)")}, Error(), {155, u""}, {156, u""}, Error(), {149, u""},
                    Error()});
    OpenProjectAndData();
    RunCase(1);
    const std::vector<std::vector<CString>> expected = {
        Expect(-706, u"Not connected!", u"1.492"), Expect(-706, u"Not connected!", u"1.495"),
        Expect(-706, u"Not connected!", u"1.498"), Expect(-706, u"Not connected!", u"1.501"),
        Expect(-706, u"Not connected!", u"1.504"),
        // 155, 156 and the disconnect leave the last failure where it was.
        Expect(-706, u"Not connected!", u"1.504"), Expect(-706, u"Not connected!", u"1.504")};
    EXPECT_EQ(errors, expected);
    EXPECT_EQ(state.rfidTextSocket, platform::kInvalidSocket);
}

TEST_F(TextReaderTest, TagListsSkipEventsTakeLowerCaseIdsAndEndAtNotag)
{
    // The outer list holds the answers to successive uses of a request: the first READ TAGID gets
    // two tags, the second gets NOTAG. PING is not listed, yet the connect succeeds, so the peer
    // answers it by itself.
    StartReader(R"({"READ TAGID\r\n": [["EVT:TAG SEEN\r\nH0A1B\r\nEVT:X\r\nhab12\r\nOK>\r\n"], ["NOTAG\r\n"]],
                    "READ EPCID\r\n": [["H3000\r\nOK>"]]})");
    AddCasePage(1, {Connect(), Error(), {151, Fields(u"1¤LVAR(1)¤LVAR(2)¤\",\"")}, Error(),
                    Report({u"LVAR(1)", u"LVAR(2)"}), {151, Fields(u"0¤LVAR(1)¤LVAR(2)¤")}, Error(),
                    Report({u"LVAR(1)", u"LVAR(2)"}), {151, Fields(u"2¤LVAR(3)¤LVAR(4)¤")}, Error(),
                    Report({u"LVAR(3)", u"LVAR(4)"}), {149, u""}});
    OpenProjectAndData();
    const Reports reports = RunCase(1);
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors[0][0], CString(u"0"));
    EXPECT_EQ(errors[1][0], CString(u"0"));
    EXPECT_EQ(errors[2][0], CString(u"0"));
    // The prompt without its line end is never looked at.
    EXPECT_EQ(errors[3], Expect(-903, u"Error executing command!\r\nH3000\r\nOK>", u"1.497"));
    ASSERT_EQ(reports.size(), 3u);
    // The leading H is taken off each id and the event lines are not counted: H0A1B and hab12
    // become 0A1B and AB12, joined by the comma, with the count 2.
    EXPECT_EQ(reports[0], (std::vector<CString>{u"0A1B,AB12", u"2"}));
    // NOTAG is a successful empty list, so the count is written as 0 and the ids of the first read
    // are cleared.
    EXPECT_EQ(reports[1], (std::vector<CString>{u"", u"0"}));
    // The failed read stores nothing, not even a count of 0, so both variables are still empty.
    EXPECT_EQ(reports[2], (std::vector<CString>{u"", u""}));
    // The connect itself sends PING and then ATTRIBUTE IDREPORT=OFF. First field values 1 and 0 of
    // command 151 both ask for TAGID, and 2 asks for EPCID. The wait is for seven lines because
    // #closed is logged only after the disconnect.
    EXPECT_EQ(Requests(7), (std::vector<std::string>{"#connect", "PING\\r\\n", "ATTRIBUTE IDREPORT=OFF\\r\\n",
                                                     "READ TAGID\\r\\n", "READ TAGID\\r\\n", "READ EPCID\\r\\n",
                                                     "#closed"}));
}

TEST_F(TextReaderTest, APingAnswerCutByAPauseIsRetriedAndTheRestDrained)
{
    // The first answer pauses a second after "OK": the try fails, the rest is drained.
    StartReader(R"({"PING\r\n": [["OK", 1.0, ">\r\n"], ["OK>\r\n"]],
                    "ATTRIBUTE TAGTYPE=GEN2\r\n": [["OK>\r\n"]],
                    "ATTRIBUTE TAGTYPE=EVT\r\n": [["EVT:X\r\nOK>\r\n"]]})");
    // The connect allows 2000 ms, yet a pause of 1000 ms cuts the answer, so the wait between
    // bytes is shorter than the time-out given.
    AddCasePage(1, {Connect(), Error(), {150, u"\"GEN2\""}, Error(), {150, u"\"EVT\""}, Error()});
    OpenProjectAndData();
    RunCase(1);
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0][0], CString(u"0"));
    EXPECT_EQ(errors[1][0], CString(u"0"));
    // An event line ahead of OK> is skipped in a tag list but fails this command. The message
    // carries the whole answer as received, line ends included.
    EXPECT_EQ(errors[2], Expect(-905, u"Error executing command!\r\nEVT:X\r\nOK>\r\n", u"1.494"));
    const std::vector<std::string> requests = Requests(6);
    // PING appears twice, once for the cut answer and once for the retry. The late ">" did not
    // spoil the answers that follow.
    EXPECT_EQ(requests, (std::vector<std::string>{"#connect", "PING\\r\\n", "PING\\r\\n", "ATTRIBUTE IDREPORT=OFF\\r\\n",
                                                  "ATTRIBUTE TAGTYPE=GEN2\\r\\n", "ATTRIBUTE TAGTYPE=EVT\\r\\n"}));
}

TEST_F(TextReaderTest, AReaderThatNeverAnswersThePingFailsTheConnect)
{
    // The prompt is compared as received here: a lower-case ok> does not count, although the
    // answer lines of other commands are upper-cased.
    StartReader(R"({"PING\r\n": [["ok>\r\n"]]})");
    AddCasePage(1, {Connect(1000), Error()});
    OpenProjectAndData();
    RunCase(1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], Expect(-910, u"Error executing PING command!\r\nPING\r\nok>\r\n", u"1.491"));
    EXPECT_EQ(state.rfidTextSocket, platform::kInvalidSocket);
    // The time-out is stored even though the connect failed, while no socket is kept.
    EXPECT_EQ(state.rfidTextTimeout, 1000);
}

TEST_F(TextReaderTest, ASilentReaderEndsTheExchangeWithinItsBound)
{
    // An empty scenario still lets the connect through, but the peer gives no answer to ATTRIBUTE
    // TAGTYPE=GEN2, so both exchanges run into their bound.
    StartReader("{}");
    AddCasePage(1, {Connect(1000), {150, u"\"GEN2\""}, Error(),
                    // Without a time-out the wait for the first byte is still bounded.
                    Check(u"no time-out", [this](CMyFormDlg&) { state.rfidTextTimeout = 0; }), {150, u"\"GEN2\""},
                    Error()});
    OpenProjectAndData();
    const auto start = std::chrono::steady_clock::now();
    RunCase(1);
    // The limit covers opening the connection and both exchanges together, so it is far wider than
    // the 1000 ms of one wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], Expect(-914, u"Error receiving answer!", u"1.493"));
    EXPECT_EQ(errors[1], Expect(-914, u"Error receiving answer!", u"1.493"));
}

// The late bytes dropped before each request are bounded too: a reader that never stops
// sending (a device standing in for it that always has bytes) no longer keeps the request
// from being sent; its answer ends at the answer's bound.
TEST_F(TextReaderTest, AReaderThatNeverStopsSendingDoesNotHoldTheRequest)
{
    StartReader("{}");
    AddCasePage(1, {Connect(), Check(u"endless", [this](CMyFormDlg&) {
                        // The real socket is closed first, since its descriptor would be lost once
                        // the field is overwritten. /dev/zero gives zero bytes without end and
                        // accepts what is written, and TearDown closes it like a socket.
                        platform::CloseSocket(state.rfidTextSocket);
                        state.rfidTextSocket = ::open("/dev/zero", O_RDWR | O_CLOEXEC);
                    }),
                    {154, Fields(u"1¤\"STATUS\"¤0¤LVAR(1)")}, Error()});
    OpenProjectAndData();
    RunCase(1);  // ends (a hang is ended by the test's time-out)
    ASSERT_EQ(errors.size(), 1u);
    // The raw command does not look for OK> in its answer, so a run of zero bytes still counts as
    // success.
    EXPECT_EQ(errors[0][0], CString(u"0"));
}

TEST_F(TextReaderTest, ValuesThatWouldEndTheRequestLineAreRefusedWithNothingSent)
{
    StartReader("{}");
    // Sent as given, the first value would make two lines, ATTRIBUTE TAGTYPE=GEN2 and KILL. The
    // other two cases hold only an LF or only a CR, so either one alone is enough for a refusal.
    const std::vector<std::pair<Row, std::vector<CString>>> cases = {
        {{150, Fields(u"\"GEN2\"°101+°101CHARACT(13)°101+°101CHARACT(10)°101+°101\"KILL\"")},
         Expect(-905, u"Invalid tag type! Line ends are not allowed.", u"1.2620")},
        {{152, Fields(u"0¤0¤4¤LVAR(1)¤\"0A\"°101+°101CHARACT(10)°101+°101\"WRITE\"")},
         Expect(-905, u"Invalid tag ID! Line ends are not allowed.", u"1.2621")},
        {{153, Fields(u"0¤0¤\"AB\"¤¤\"30\"°101+°101CHARACT(13)")},
         Expect(-905, u"Invalid EPC! Line ends are not allowed.", u"1.2623")},
    };
    std::vector<Row> rows = {Connect()};
    for (const auto& c : cases) {
        rows.push_back(c.first);
        rows.push_back(Error());
    }
    AddCasePage(1, rows);
    OpenProjectAndData();
    RunCase(1);
    ASSERT_EQ(errors.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(errors[i], cases[i].second) << i;
    // These three lines come from the connect. None of the refused rows added one.
    EXPECT_EQ(Requests(3), (std::vector<std::string>{"#connect", "PING\\r\\n", "ATTRIBUTE IDREPORT=OFF\\r\\n"}));
}

// Tag ids and EPCs go to the reader as the project gives them, hexadecimal or not: the
// reader answers for them (these were once refused before anything was sent).
TEST_F(TextReaderTest, IdsThatAreNotHexadecimalReachTheReader)
{
    // The id is sent with an H put before it and is otherwise unchanged. The data to write is
    // turned into hexadecimal, so AB becomes H4142 with a length of 2.
    StartReader(R"({"READ HEX(0,4) WHERE TAGID=HXYZ\r\n": [["H4142\r\nOK>\r\n"]],
                    "WRITE HEX(0,2)=H4142 WHERE EPCID=H3G\r\n": [["ERROR\r\nOK>\r\n"]]})");
    AddCasePage(1, {Connect(), {152, Fields(u"0¤0¤4¤LVAR(1)¤\"XYZ\"")}, Error(), Report({u"LVAR(1)"}),
                    {153, Fields(u"0¤0¤\"AB\"¤¤\"3G\"")}, Error()});
    OpenProjectAndData();
    const Reports reports = RunCase(1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"AB"}));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0][0], CString(u"0"));
    // An ERROR line fails the write even though the prompt OK> follows it.
    EXPECT_EQ(errors[1], Expect(-904, u"Error executing command!\r\nERROR\r\nOK>\r\n", u"1.503"));
    EXPECT_EQ(Requests(5), (std::vector<std::string>{"#connect", "PING\\r\\n", "ATTRIBUTE IDREPORT=OFF\\r\\n",
                                                     "READ HEX(0,4) WHERE TAGID=HXYZ\\r\\n",
                                                     "WRITE HEX(0,2)=H4142 WHERE EPCID=H3G\\r\\n"}));
}

TEST_F(TextReaderTest, MemoryRequestsCarryTheirSelectionAndAnswersAreRead)
{
    // In the rows below, the first field is the start address. A read gives its length in the
    // third field, while a write takes the length from its data: "<0><0>" is two bytes, hence
    // HEX(2,2)=H0000.
    StartReader(R"({"READ HEX(4,2) WHERE TAGID=H0A1B\r\n": [["EVT:X\r\nH4142\r\nh3c0d\r\nOK>\r\n"]],
                    "READ HEX(0,8)\r\n": [["NOTAG\r\n"]],
                    "WRITE HEX(0,2)=H4142\r\n": [["OK>\r\n"]],
                    "WRITE HEX(2,2)=H0000 WHERE EPCID=H3000\r\n": [["WROK\r\nWROK\r\nOK>\r\n"]],
                    "WRITE HEX(0,1)=H5A WHERE HEX(8,2)=H0D0A\r\n": [["WROK\r\nERROR\r\nOK>\r\n"]]})");
    AddCasePage(1, {Connect(),
                    // Tag id and EPC both given: the tag id selects.
                    {152, Fields(u"4¤1¤2¤LVAR(1)¤\"0A1B\"¤\"3000\"¤0¤0¤\"\"")}, Error(), Report({u"LVAR(1)"}),
                    {152, Fields(u"0¤0¤8¤LVAR(2)")}, Error(),
                    {153, Fields(u"0¤0¤\"AB\"")}, Error(),
                    {153, Fields(u"2¤1¤\"<0><0>\"¤¤\"3000\"")}, Error(),
                    {153, Fields(u"0¤1¤\"Z\"¤¤¤8¤0¤\"<13><10>\"")}, Error(), {149, u""}});
    OpenProjectAndData();
    const Reports reports = RunCase(1);
    ASSERT_EQ(reports.size(), 1u);
    // Each answer line is decoded on its own and the lines are joined with CR LF. The second field
    // is 1, so inside a line "<" comes out as <60> and CR as <13>, while the joining CR LF stays
    // plain.
    EXPECT_EQ(reports[0], (std::vector<CString>{u"AB\r\n<60><13>"}));
    ASSERT_EQ(errors.size(), 5u);
    EXPECT_EQ(errors[0][0], CString(u"0"));
    EXPECT_EQ(errors[1], Expect(-903, u"Error executing command!\r\nNOTAG\r\n", u"1.500"));
    // A bare OK> is enough for a write to succeed; no WROK line has to come before it.
    EXPECT_EQ(errors[2][0], CString(u"0"));
    EXPECT_EQ(errors[3][0], CString(u"0"));
    EXPECT_EQ(errors[4], Expect(-904, u"Error executing command!\r\nWROK\r\nERROR\r\nOK>\r\n", u"1.503"));
}

TEST_F(TextReaderTest, TheRawCommandSendsTheProjectTextAndReportsAFailedSend)
{
    // The answer arrives in two pieces and has to be stored as one text. The command brings its
    // own line end as <13><10>, which the first field 1 turns into the two bytes.
    StartReader(R"({"STATUS\r\n": [["UP\r\n", "OK>\r\n"]]})");
    AddCasePage(1, {Connect(), {154, Fields(u"1¤\"STATUS<13><10>\"¤1¤LVAR(1)")}, Error(), Report({u"LVAR(1)"}),
                    Check(u"no sending", [this](CMyFormDlg&) { platform::ShutdownSocket(state.rfidTextSocket, true); }),
                    {154, Fields(u"0¤\"STATUS\"¤0¤LVAR(2)")}, Error(), Report({u"LVAR(2)"})});
    OpenProjectAndData();
    const Reports reports = RunCase(1);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"UP<13><10>OK><13><10>"}));
    EXPECT_EQ(reports[1], (std::vector<CString>{u""}));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0][0], CString(u"0"));
    EXPECT_EQ(errors[1], Expect(-913, u"Error sending command!", u"1.505"));
}

TEST_F(TextReaderTest, AConnectWhileConnectedClosesTheEarlierSocket)
{
    StartReader("{}");
    AddCasePage(1, {Connect(), Connect(), Error()});
    OpenProjectAndData();
    RunCase(1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0][0], CString(u"0"));
    // Seven lines are three for each connect and one #closed. They are counted, not compared in
    // order.
    const std::vector<std::string> requests = Requests(7);
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "#connect"), 2);
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "#closed"), 1);
    // The second connection is still open here and is left to TearDown.
    EXPECT_NE(state.rfidTextSocket, platform::kInvalidSocket);
}

}  // namespace
