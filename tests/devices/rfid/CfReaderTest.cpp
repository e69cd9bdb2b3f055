// The CFReader (139, 141-147) and ACG (190, 192, 195, 196) reader commands as a project
// runs them, over the simulated "CFReader.dll" and "CFReaderACG.dll" on the library path:
// the bindings' loading, the open sequence and its failures, the command words sent, block
// reads over block boundaries, writes with their read-back and failure answers per family,
// tag listing and selection, send and receive, and the reader closed with the run.
#include "ActionRowsOnPage.h"
#include "sim/CfReaderSimControls.h"

#include "devices/rfid/cfreader/CfReaderBinding.h"
#include "platform/DevicePath.h"
#include "platform/LastError.h"
#include "platform/Library.h"
#include "runtime/ErrorRecord.h"
#include "support/BuildPaths.h"

#include <optional>

namespace {

using namespace on_page_test;
using cfreader_sim::CfReaderSimulation;
using Strings = std::vector<std::string>;

// What one command left: its error record and the calls it made of the library.
struct Outcome {
    // Holds three texts in a fixed order: code, message, location. Cleared and Failed build the
    // same shape, so a whole record is compared with one EXPECT_EQ.
    std::vector<CString> error;
    // Covers the simulation of the command's own family; calls made to the other family's library
    // would not show here.
    Strings calls;
};

// The record expected after success: the code is the text "0", not an empty string, while message
// and location are empty.
std::vector<CString> Cleared()
{
    return {u"0", u"", u""};
}

// `location` names the reporting site, such as "1.463". CFReader and ACG differ in it for the same
// fault, so passing the wrong family's site makes the comparison fail.
std::vector<CString> Failed(int code, const CString& message, const char16_t* location)
{
    return {IntToString(code), message, location};
}

// Drives reader commands as project rows. A test first collects rows, then RunRows executes them
// in one go, so nothing in a row's lambda happens while the test body is still building the list.
// Step records one Outcome per command in row order, and the test compares them by index
// afterwards. Readers live in `state`, the libraries' behaviour and call logs in the two
// simulations.
class CfReaderTest : public ActionRowsPageTest {
protected:
    void SetUp() override
    {
        ActionRowsPageTest::SetUp();
        previousPath = platform::GetLibraryPath();
        // The path has to be in place before the simulations are constructed, because they load
        // their libraries by name.
        platform::SetLibraryPath({std::filesystem::path(testing_support::build_paths::qclient_scanner_sim_dir)});
        platform::SetHiddenExports({});
        cf.emplace(u"CFReader.dll");
        acg.emplace(u"CFReaderACG.dll");
    }
    void TearDown() override
    {
        // Destroying an open binding calls CloseReader and CloseComm in its library, so the
        // bindings go while the simulations still hold the libraries loaded.
        state.rfidReaderDll.reset();
        state.rfidReaderAcgDll.reset();
        cf.reset();
        acg.reset();
        // Hidden exports and library path belong to the platform layer, not to this fixture, and
        // would otherwise carry over into the next test.
        platform::SetHiddenExports({});
        platform::SetLibraryPath(previousPath);
        ActionRowsPageTest::TearDown();
    }

    // Valid between SetUp and TearDown only; outside them the optionals are empty and
    // dereferencing them is undefined.
    CfReaderSimulation& Sim(bool isAcg) { return isAcg ? *acg : *cf; }

    // A row running `action` when the executor reaches it.
    Row Do(std::function<void()> action)
    {
        // The running number gives the rows distinct names: "do1", "do2" and so on. `action` is
        // captured by value because the row runs long after the caller's temporary is gone.
        return Check(u"do" + IntToString(++checks), [action](CMyFormDlg&) { action(); });
    }

    // The rows of one step: `setup`, the command, then its outcome (error record and the
    // library calls of the family's simulation) appended to `outcomes`.
    void Step(std::vector<Row>& rows, bool isAcg, std::function<void(CfReaderSimulation&)> setup, Row command)
    {
        // Clearing comes before `setup`, so the log starts empty for the command. `setup` is
        // copied into the lambda and may be null, which means the simulation stays as the previous
        // rows left it.
        rows.push_back(Do([this, isAcg, setup] {
            Sim(isAcg).ClearLog();
            if (setup)
                setup(Sim(isAcg));
        }));
        rows.push_back(command);
        // The error record is shared and the next command overwrites it, so it is copied here,
        // directly after the command. Only rows added through Step add an outcome; plain rows do
        // not shift the indexes.
        rows.push_back(Do([this, isAcg] {
            const ErrorRecord& error = state.sharedError;
            outcomes.push_back({{IntToString(error.code), error.message, error.location}, Sim(isAcg).Log()});
        }));
    }

    // A reader of the family opened on COM1 at 9600, its calls out of the log.
    void Open(std::vector<Row>& rows, bool isAcg)
    {
        // The fields are port, baud code and timeout: port 1 gives COM1, code 1 gives 9600, and
        // 100 goes to SetCommTimeout.
        rows.push_back({isAcg ? 190 : 139, Fields(u"1¤1¤100")});
        rows.push_back(Do([this, isAcg] { Sim(isAcg).ClearLog(); }));
    }

    // Puts the rows on one case page, runs it and returns a copy of the outcomes. Checks on
    // `state` after this call see what the last row left, with readers still open unless a row
    // closed them.
    std::vector<Outcome> RunRows(const std::vector<Row>& rows)
    {
        outcomes.clear();
        AddCasePage(1, rows);
        OpenProjectAndData();
        // Kept for tests with Report rows: one entry per Report row, holding the values of the
        // variables it names.
        reports = RunCase(1);
        return outcomes;
    }

    std::vector<std::filesystem::path> previousPath;
    // Optional, because the simulation can only be constructed once SetUp has set the library
    // path, and TearDown must destroy it before restoring that path.
    std::optional<CfReaderSimulation> cf;
    std::optional<CfReaderSimulation> acg;
    std::vector<Outcome> outcomes;
    std::vector<std::vector<CString>> reports;
    // Counts up in Do; it numbers rows, not cases.
    int checks = 0;
};

// Reduces a call log to the command texts. The prefix has 12 characters and the closing bracket
// one, hence 13: "SendCommand(use all|)" has 21 characters, and substr(12, 8) gives "use all|".
Strings SentOnly(const Strings& calls)
{
    Strings sent;
    for (const std::string& call : calls)
        if (call.rfind("SendCommand(", 0) == 0)
            sent.push_back(call.substr(12, call.size() - 13));
    return sent;
}

// ---- Bindings and open ---------------------------------------------------------------

TEST_F(CfReaderTest, LoadingNamesTheFirstMissingExportInBindingOrderAndLeavesNoBinding)
{
    // 127 is the Windows code for a procedure that was not found; its system text ends the
    // expected messages below.
    const CString missingText = platform::GetSystemMessage(127);
    const struct {
        bool isAcg;
        // Where two exports are hidden, the pair is listed so that list order and lookup order can
        // be told apart: with "SetReaderConfig" and "GetReaderType" hidden, the message names the
        // second, because the binding asks for it earlier.
        Strings hidden;
        CString message;
    } cases[] = {
        {false, {"GetDLLVersion"}, u"Error loading function 'GetDLLVersion'!\r\n" + missingText},
        {false, {"SetReaderConfig", "GetReaderType"}, u"Error loading function 'GetReaderType'!\r\n" + missingText},
        {false, {"GetStationID", "GetDeviceID"}, u"Error loading function 'GetDeviceID'!\r\n" + missingText},
        {false, {"OpenComm"}, u"Error loading function 'OpenComm'!\r\n" + missingText},
        {true, {"AbortContinuousRead"}, u"Error loading function 'AbortContinuousRead'!\r\n" + missingText},
        {true, {"GetDLLVersion", "AbortContinuousRead"}, u"Error loading function 'GetDLLVersion'!\r\n" + missingText},
        // The CFReader library has no AbortContinuousRead and is never asked for it.
        {false, {}, u""},
    };
    std::vector<Row> rows;
    for (const auto& c : cases) {
        const Strings hidden = c.hidden;
        // Stays in force until the next case's row replaces it. The last case hides nothing, and
        // its successful open also shows that the earlier failures did not block a later load.
        rows.push_back(Do([hidden] { platform::SetHiddenExports(hidden); }));
        Step(rows, c.isAcg, nullptr, {c.isAcg ? 190 : 139, Fields(u"1¤1¤100")});
        // Checked inside the run, since the next case opens again and changes both the binding and
        // the reference count. The values are captured by copy, not through the loop's reference.
        rows.push_back(Do([this, isAcg = c.isAcg, expectOpen = c.message.IsEmpty()] {
            EXPECT_EQ((isAcg ? state.rfidReaderAcgDll : state.rfidReaderDll) != nullptr, expectOpen);
            // Only the test's own load holds the library after a failed open.
            if (!expectOpen) {
                // The remaining reference is the simulation's own. A count of 2 would mean that
                // the failed binding had kept its load.
                EXPECT_EQ(platform::GetLibraryReferences(Sim(isAcg).Module()), 1);
                EXPECT_EQ(Sim(isAcg).Log(), Strings{});
            }
        }));
    }
    const auto results = RunRows(rows);
    ASSERT_EQ(results.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        // The open wraps the binding's message in its own first line and reports -908 at a site
        // per family, 1.463 for command 139 and 1.733 for 190.
        EXPECT_EQ(results[i].error, c.message.IsEmpty() ? Cleared()
                                                        : Failed(-908, u"Error initializing API!\r\n" + c.message,
                                                                 c.isAcg ? u"1.733" : u"1.463"))
            << i;
    }
}

// Both simulations already have their libraries loaded, yet the opens must fail: the binding looks
// the name up on the library path, which is empty by then.
TEST_F(CfReaderTest, AMissingLibraryIsReportedWithTheSystemText)
{
    std::vector<Row> rows;
    // Emptied by a row and not in the test body, so that it takes effect inside the run, directly
    // before the two opens.
    rows.push_back(Do([] { platform::SetLibraryPath({}); }));
    Step(rows, false, nullptr, {139, Fields(u"1¤1¤100")});
    Step(rows, true, nullptr, {190, Fields(u"1¤1¤100")});
    const auto results = RunRows(rows);
    // 126 is the Windows code for a module that was not found, as opposed to 127 for a missing
    // export.
    const CString system = platform::GetSystemMessage(126);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].error, Failed(-908, u"Error initializing API!\r\nError loading CFReader.dll!\r\n" + system, u"1.463"));
    EXPECT_EQ(results[1].error,
              Failed(-908, u"Error initializing API!\r\nError loading CFReaderACG.dll!\r\n" + system, u"1.733"));
    EXPECT_EQ(state.rfidReaderDll, nullptr);
    EXPECT_EQ(state.rfidReaderAcgDll, nullptr);
}

TEST_F(CfReaderTest, OpenBuildsThePortNameAndSettingsFromPortAndBaudCodes)
{
    // Baud codes 1 to 4 give 9600, 19200, 38400 and 57600; 0, 5 and -1 fall back to 9600. Code -2
    // passes 1 and no settings text instead. Port -2 asks the library for the port, and an empty
    // answer is passed on as an empty name. Port 10 gets a device prefix, since Windows does not
    // open two-digit COM names without one.
    const struct {
        const char16_t* parameter;
        const char* detected;
        std::string openComm;
    } cases[] = {
        {u"9¤1¤0", "", "OpenComm(COM9:,0,9600/0)"},
        {u"10¤2¤0", "", "OpenComm(\\$device\\COM10,0,19200/0)"},
        {u"0¤3¤0", "", "OpenComm(COM0:,0,38400/0)"},
        {u"3¤4¤0", "", "OpenComm(COM3:,0,57600/0)"},
        {u"3¤0¤0", "", "OpenComm(COM3:,0,9600/0)"},
        {u"3¤5¤0", "", "OpenComm(COM3:,0,9600/0)"},
        {u"3¤-1¤0", "", "OpenComm(COM3:,0,9600/0)"},
        {u"3¤-2¤0", "", "OpenComm(COM3:,1,null)"},
        {u"-2¤1¤0", "COM7:", "OpenComm(COM7:,0,9600/0)"},
        {u"-2¤-2¤0", "", "OpenComm(,1,null)"},
    };
    std::vector<Row> rows;
    for (bool isAcg : {false, true})
        for (const auto& c : cases) {
            const std::string detected = c.detected;
            // The detected port is set for each case, also to empty, so "COM7:" from one case
            // cannot leak into the next.
            Step(rows, isAcg, [detected](CfReaderSimulation& sim) { sim.SetDetectedPort(detected); },
                 {isAcg ? 190 : 139, Fields(c.parameter)});
        }
    const auto results = RunRows(rows);
    ASSERT_EQ(results.size(), 2 * std::size(cases));
    for (size_t i = 0; i < results.size(); ++i) {
        // Results hold the CFReader cases first, then the same ten for ACG: result 13 is case 3 of
        // the ACG run.
        const auto& c = cases[i % std::size(cases)];
        const bool isAcg = i >= std::size(cases);
        EXPECT_EQ(results[i].error, Cleared()) << i;
        Strings calls = results[i].calls;
        // A reader of the family was open from the case before: it closes first.
        const bool reopened = i % std::size(cases) != 0;
        Strings expected;
        // The first case of each family has no earlier reader. Result 10 is the ACG's first open,
        // so the CFReader still open from result 9 must not add closing calls.
        if (reopened)
            expected = {"CloseReader()", "CloseComm()"};
        // Detection is expected for port code -2 even when it finds nothing; the last case has no
        // detected port and still calls it.
        if (std::string(c.detected).size() > 0 || std::u16string(c.parameter).rfind(u"-2¤", 0) == 0)
            expected.push_back("DetectSerialPort()");
        expected.push_back(c.openComm);
        // Compares the start of the log up to OpenComm, because the calls after it are the subject
        // of the next test. The min keeps the range inside a log shorter than expected, which then
        // fails as a mismatch instead of reading past the end.
        EXPECT_EQ(Strings(calls.begin(), calls.begin() + static_cast<long>(std::min(calls.size(), expected.size()))),
                  expected)
            << i << (isAcg ? " ACG" : " CFReader");
    }
}

// Follows complete call logs from open to close. The order matters to the device: port, detection,
// reader, then the receive settings, with the buffer emptied last so the first command starts
// without old input.
TEST_F(CfReaderTest, OpenSequencePerFamilyAndTheReaderClosesWithItsCloseCommand)
{
    std::vector<Row> rows;
    // Eight distinct values, so that a changed byte can be located: the ACG open writes them back
    // with the fifth, 05, turned into 00.
    const uint8_t config[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Only the low byte of the detection result reaches OpenReader: 0x1234 gives 0x34, which is
    // 52. The ACG step does the same with 0x107 and gets 7.
    Step(rows, false, [](CfReaderSimulation& sim) { sim.SetResult("DetectReader", 0x1234); }, {139, Fields(u"3¤1¤500")});
    Step(rows, true,
         [&config](CfReaderSimulation& sim) {
             sim.SetResult("DetectReader", 0x107);
             sim.SetConfig(config);
         },
         {190, Fields(u"3¤1¤700")});
    Step(rows, false, nullptr, {140, u""});
    // The first family is already closed here, so two closing calls in this log show that command
    // 191 acts on the ACG reader alone.
    Step(rows, true, nullptr, {191, u""});
    Step(rows, false, nullptr, {140, u""});  // nothing open: nothing called
    const auto results = RunRows(rows);
    ASSERT_EQ(results.size(), 5u);
    EXPECT_EQ(results[0].error, Cleared());
    EXPECT_EQ(results[0].calls, (Strings{"OpenComm(COM3:,0,9600/0)", "DetectReader()", "OpenReader(52,0)",
                                         "SetCommContRcv(0)", "SetCommTimeout(500)", "EmptyCommRcvBuffer()"}));
    // The ACG differs from the CFReader by three calls between OpenReader and SetCommContRcv: it
    // reads the configuration, writes it back changed, and stops continuous reading.
    EXPECT_EQ(results[1].calls,
              (Strings{"OpenComm(COM3:,0,9600/0)", "DetectReader()", "OpenReader(7,0)", "GetReaderConfig()",
                       "SetReaderConfig(0102030400060708,0)", "AbortContinuousRead()", "SetCommContRcv(0)",
                       "SetCommTimeout(700)", "EmptyCommRcvBuffer()"}));
    EXPECT_EQ(results[2].calls, (Strings{"CloseReader()", "CloseComm()"}));
    EXPECT_EQ(results[3].calls, (Strings{"CloseReader()", "CloseComm()"}));
    EXPECT_EQ(results[4].calls, Strings{});
    EXPECT_EQ(state.rfidReaderDll, nullptr);
    EXPECT_EQ(state.rfidReaderAcgDll, nullptr);
}

// After any failure the family must have no binding left, so later commands answer "Not
// connected!" instead of using a half-open reader.
TEST_F(CfReaderTest, AFailedOpenReportsItsStepAndLeavesTheFamilyClosed)
{
    const struct {
        bool isAcg;
        const char* failing;
        const char16_t* parameter;
        std::vector<CString> error;
        // Lists the calls of the failing open itself. A failed OpenReader is followed by
        // CloseComm, as the port is open by then, but not by CloseReader; a failed OpenComm leaves
        // nothing to close.
        Strings calls;
    } cases[] = {
        {false, "OpenComm", u"1¤-2¤0", Failed(-602, u"Error opening COM port!", u"1.464"), {"OpenComm(COM1:,1,null)"}},
        {false, "OpenComm", u"1¤1¤0", Failed(-602, u"Error opening COM port!", u"1.465"), {"OpenComm(COM1:,0,9600/0)"}},
        {false, "OpenReader", u"1¤1¤0", Failed(-910, u"Error opening reader!", u"1.466"),
         {"OpenComm(COM1:,0,9600/0)", "DetectReader()", "OpenReader(0,0)", "CloseComm()"}},
        {true, "OpenComm", u"1¤-2¤0", Failed(-602, u"Error opening COM port!", u"1.734"), {"OpenComm(COM1:,1,null)"}},
        {true, "OpenComm", u"1¤1¤0", Failed(-602, u"Error opening COM port!", u"1.735"), {"OpenComm(COM1:,0,9600/0)"}},
        {true, "OpenReader", u"1¤1¤0", Failed(-910, u"Error opening reader!", u"1.736"),
         {"OpenComm(COM1:,0,9600/0)", "DetectReader()", "OpenReader(0,0)", "CloseComm()"}},
    };
    std::vector<Row> rows;
    for (const auto& c : cases) {
        const std::string failing = c.failing;
        // Each failure follows an open reader: the re-open closes it first.
        rows.push_back({c.isAcg ? 190 : 139, Fields(u"1¤1¤0")});
        // A result of 0 stands for failure in these library calls. It is set after the first open
        // succeeded, so that only the re-open meets it.
        Step(rows, c.isAcg, [failing](CfReaderSimulation& sim) { sim.SetResult(failing.c_str(), 0); },
             {c.isAcg ? 190 : 139, Fields(c.parameter)});
        rows.push_back(Do([this, isAcg = c.isAcg] {
            EXPECT_EQ((isAcg ? state.rfidReaderAcgDll : state.rfidReaderDll), nullptr);
            // Takes back the forced failure; otherwise the plain open that begins the next case
            // would fail as well.
            Sim(isAcg).Reset();
        }));
        // The protocol selection after a failed open finds no reader.
        Step(rows, c.isAcg, nullptr, {c.isAcg ? 192 : 141, u"7"});
    }
    const auto results = RunRows(rows);
    ASSERT_EQ(results.size(), 2 * std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(results[2 * i].error, c.error) << i;
        // The old reader is closed before the new port is tried, so a failed re-open does not fall
        // back to the earlier connection.
        Strings expected = {"CloseReader()", "CloseComm()"};
        expected.insert(expected.end(), c.calls.begin(), c.calls.end());
        EXPECT_EQ(results[2 * i].calls, expected) << i;
        // Two steps per case: even indexes hold the failed open, odd ones the protocol command
        // after it.
        EXPECT_EQ(results[2 * i + 1].error, Failed(-912, u"Not connected!", c.isAcg ? u"1.737" : u"1.2680")) << i;
        EXPECT_EQ(results[2 * i + 1].calls, Strings{}) << i;
    }
}

// No close command runs here. Both readers are still open after the run, and destroying the
// application state has to close them.
TEST_F(CfReaderTest, ApplicationStateClosesBothReadersAtTheEndOfTheRun)
{
    std::vector<Row> rows;
    rows.push_back({139, Fields(u"1¤1¤0")});
    rows.push_back({190, Fields(u"1¤1¤0")});
    RunRows(rows);
    ASSERT_NE(state.rfidReaderDll, nullptr);
    ASSERT_NE(state.rfidReaderAcgDll, nullptr);
    {
        // Takes over both bindings so that their end can be watched: they are destroyed when this
        // block closes, while the simulations are still alive to log it.
        AppState ending;
        ending.rfidReaderDll = std::move(state.rfidReaderDll);
        ending.rfidReaderAcgDll = std::move(state.rfidReaderAcgDll);
        // Cleared after the move and before the block ends, which leaves the log with nothing but
        // the calls of the destruction.
        cf->ClearLog();
        acg->ClearLog();
    }
    EXPECT_EQ(cf->Log(), (Strings{"CloseReader()", "CloseComm()"}));
    EXPECT_EQ(acg->Log(), (Strings{"CloseReader()", "CloseComm()"}));
}

// ---- Protocol ------------------------------------------------------------------------

TEST_F(CfReaderTest, ProtocolCodesSendTheirCommandWordsAndOnlySIsAccepted)
{
    // Codes -2 and 1 to 7 are accepted; 0 and 8 lie just outside and are refused before anything
    // is sent. The parameter may be an expression: the one adding 3 and 4 selects code 7. The
    // answer must be exactly "S", so "s" and "SS" are errors that quote the answer.
    const struct {
        const char16_t* code;
        const char* answer;
        Strings sent;
        // A refused answer gives -905 for the CFReader and -915 for the ACG. An invalid code gives
        // -905 for both, told apart by the site alone.
        std::vector<CString> cfError;
        std::vector<CString> acgError;
    } cases[] = {
        {u"-2", "S", {"use all|"}, Cleared(), Cleared()},
        {u"1", "S", {"use felica|"}, Cleared(), Cleared()},
        {u"2", "S", {"use icode|"}, Cleared(), Cleared()},
        {u"3", "S", {"use iso14443a|"}, Cleared(), Cleared()},
        {u"4", "S", {"use iso14443b|"}, Cleared(), Cleared()},
        {u"5", "S", {"use iso15693|"}, Cleared(), Cleared()},
        {u"6", "S", {"use srt176|"}, Cleared(), Cleared()},
        {u"3°101+°1014", "S", {"use tagit|"}, Cleared(), Cleared()},
        {u"7", "s", {"use tagit|"}, Failed(-905, u"Error executing command!\r\ns", u"1.469"),
         Failed(-915, u"Error executing command!\r\ns", u"1.740")},
        {u"7", "SS", {"use tagit|"}, Failed(-905, u"Error executing command!\r\nSS", u"1.469"),
         Failed(-915, u"Error executing command!\r\nSS", u"1.740")},
        {u"0", "S", {}, Failed(-905, u"Invalid protocol (0)!", u"1.2687"), Failed(-905, u"Invalid protocol (0)!", u"1.2688")},
        {u"8", "S", {}, Failed(-905, u"Invalid protocol (8)!", u"1.2687"), Failed(-905, u"Invalid protocol (8)!", u"1.2688")},
    };
    std::vector<Row> rows;
    for (bool isAcg : {false, true}) {
        Open(rows, isAcg);
        for (const auto& c : cases) {
            const std::string answer = c.answer;
            Step(rows, isAcg, [answer](CfReaderSimulation& sim) { sim.Queue(answer); },
                 {isAcg ? 192 : 141, Fields(c.code)});
            // Separates the cases: for codes 0 and 8 the queued "S" is never asked for and must
            // not serve a later command.
            rows.push_back(Do([this, isAcg] { Sim(isAcg).Reset(); }));
        }
    }
    const auto results = RunRows(rows);
    ASSERT_EQ(results.size(), 2 * std::size(cases));
    for (size_t i = 0; i < results.size(); ++i) {
        const bool isAcg = i >= std::size(cases);
        const auto& c = cases[i % std::size(cases)];
        EXPECT_EQ(results[i].error, isAcg ? c.acgError : c.cfError) << i;
        EXPECT_EQ(SentOnly(results[i].calls), c.sent) << i;
        if (!c.sent.empty()) {
            // The receive buffer is emptied before sending, so that a leftover answer is not taken
            // for the reply to this command.
            EXPECT_EQ(results[i].calls.front(), "EmptyCommRcvBuffer()") << i;
        }
    }
}

// A command has separate sites for a failed send (-913) and a missing answer (-914). `expected`
// grows in step with the rows, so both must be added in the same order and under the same
// conditions.
TEST_F(CfReaderTest, ExchangeFailuresReportSendingAndReceivingAtEachSite)
{
    // Per command: the parameter and the send and receive sites of CFReader and ACG.
    const struct {
        int cfCode;
        // Zero where the table has no ACG counterpart; the loop then skips that family.
        int acgCode;
        const char16_t* parameter;
        // Order: CFReader send, CFReader receive, ACG send, ACG receive. Null means that the
        // exchange has no such part: 146 only sends, 147 only receives.
        const char16_t* sites[4];
    } commands[] = {
        {141, 192, u"7", {u"1.467", u"1.468", u"1.738", u"1.739"}},
        {144, 195, u"1¤0¤4¤LVAR(1)", {u"1.475", u"1.476", u"1.752", u"1.753"}},
        {145, 196, u"1¤0¤\"AB\"", {u"1.478", u"1.479", u"1.756", u"1.757"}},
        {142, 0, u"LVAR(1)¤LVAR(2)¤\",\"", {u"1.470", u"1.471", nullptr, nullptr}},
        {143, 0, u"\"E0\"", {u"1.472", u"1.473", nullptr, nullptr}},
        {146, 0, u"\"get\"¤\"x\"", {u"1.484", nullptr, nullptr, nullptr}},
        {147, 0, u"LVAR(1)", {nullptr, u"1.485", nullptr, nullptr}},
    };
    std::vector<Row> rows;
    std::vector<std::vector<CString>> expected;
    Open(rows, false);
    Open(rows, true);
    for (const auto& c : commands)
        for (bool isAcg : {false, true}) {
            const int code = isAcg ? c.acgCode : c.cfCode;
            if (code == 0)
                continue;
            const char16_t* sendSite = c.sites[isAcg ? 2 : 0];
            const char16_t* receiveSite = c.sites[isAcg ? 3 : 1];
            if (sendSite != nullptr) {
                Step(rows, isAcg, [](CfReaderSimulation& sim) { sim.SetResult("SendCommand", 0); },
                     {code, Fields(c.parameter)});
                expected.push_back(Failed(-913, u"Error sending command!", sendSite));
                // The forced failure has to go before the receive step below, which would
                // otherwise stop at sending and report -913.
                rows.push_back(Do([this, isAcg] { Sim(isAcg).SetResult("SendCommand", 1); }));
            }
            if (receiveSite != nullptr) {
                Step(rows, isAcg, nullptr, {code, Fields(c.parameter)});  // no answer queued
                expected.push_back(Failed(-914, u"Error receiving answer!", receiveSite));
            }
        }
    // The write's second exchange: "write block" itself.
    for (bool isAcg : {false, true}) {
        // "0000" answers the "read block" that a write begins with, so the write gets as far as
        // sending "write block". With the queue then empty, the missing answer is reported at a
        // later site than the first exchange: 1.482 instead of 1.479.
        Step(rows, isAcg,
             [](CfReaderSimulation& sim) {
                 sim.Queue("0000");
             },
             {isAcg ? 196 : 145, Fields(u"1¤0¤\"AB\"")});
        expected.push_back(Failed(-914, u"Error receiving answer!", isAcg ? u"1.760" : u"1.482"));
    }
    const auto results = RunRows(rows);
    ASSERT_EQ(results.size(), expected.size());
    for (size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(results[i].error, expected[i]) << i;
}

// The missing reader must be noticed before parameters or answers matter, with -912 and a site of
// its own per command.
TEST_F(CfReaderTest, EveryCommandBeforeAnOpenFindsNoReaderAndCallsNothing)
{
    const struct {
        int code;
        const char16_t* parameter;
        const char16_t* location;
    } cases[] = {
        {141, u"7", u"1.2680"},
        {142, u"LVAR(1)¤LVAR(2)¤\",\"", u"1.2683"},
        {143, u"\"E0\"", u"1.2684"},
        {144, u"1¤0¤4¤LVAR(1)", u"1.2681"},
        {145, u"1¤0¤\"AB\"", u"1.2682"},
        {146, u"\"get\"¤\"x\"", u"1.2685"},
        {147, u"LVAR(1)", u"1.2686"},
        {192, u"7", u"1.737"},
        {195, u"1¤0¤4¤LVAR(1)", u"1.751"},
        {196, u"1¤0¤\"AB\"", u"1.755"},
    };
    std::vector<Row> rows;
    // Before any open, and after the close commands.
    for (int round = 0; round < 2; ++round) {
        // The second round opens and closes both families first, so the commands meet a reader
        // that existed once, not just one never created.
        if (round == 1) {
            rows.push_back({139, Fields(u"1¤1¤0")});
            rows.push_back({190, Fields(u"1¤1¤0")});
            rows.push_back({140, u""});
            rows.push_back({191, u""});
        }
        for (const auto& c : cases)
            Step(rows, c.code > 190, [](CfReaderSimulation& sim) { sim.Queue("S"); }, {c.code, Fields(c.parameter)});
    }
    const auto results = RunRows(rows);
    ASSERT_EQ(results.size(), 2 * std::size(cases));
    for (size_t i = 0; i < results.size(); ++i) {
        const auto& c = cases[i % std::size(cases)];
        // An "S" is queued for each command, so the error comes from the missing reader and not
        // from a missing answer.
        EXPECT_EQ(results[i].error, Failed(-912, u"Not connected!", c.location)) << i;
        EXPECT_EQ(results[i].calls, Strings{}) << i;
    }
}

// ---- Block read ----------------------------------------------------------------------

TEST_F(CfReaderTest, BlockReadsCollectTheCountOverBlockBoundaries)
{
    // The count is in characters, two hex digits each. Four-byte blocks with count 6 need two
    // reads, giving eight characters cut to "ABCDEF". The first block number is sent in upper
    // case, the following ones in lower: 10 is "0A", 11 is "0b". A count of zero or less reads
    // nothing and stores an empty text. With the codes flag, control characters, "<" and the quote
    // are stored as codes.
    const struct {
        bool isAcg;
        const char16_t* parameter;  // first block, codes flag, count; the reference is LVAR(1)
        // What counts as failure depends on the family: "N" and an empty answer stop the ACG, but
        // are content to the CFReader. A one-digit answer adds a character without counting
        // towards the total: after "f", a read of one character still asks for a second block.
        Strings answers;
        Strings sent;
        std::vector<CString> error;
        CString stored;
    } cases[] = {
        {false, u"10¤0¤8", {"41424344", "45464748"}, {"read block|0A", "read block|0b"}, Cleared(), u"ABCDEFGH"},
        {true, u"10¤0¤8", {"41424344", "45464748"}, {"read block|0A", "read block|0b"}, Cleared(), u"ABCDEFGH"},
        {false, u"1¤0¤6", {"41424344", "45464748"}, {"read block|01", "read block|02"}, Cleared(), u"ABCDEF"},
        {false, u"15¤0¤12", {"4142", "4344", "4546", "4748", "494A", "4B4C"},
         {"read block|0F", "read block|10", "read block|11", "read block|12", "read block|13", "read block|14"},
         Cleared(), u"ABCDEFGHIJKL"},
        {false, u"1¤1¤3", {"00410D"}, {"read block|01"}, Cleared(), u"<0>A<13>"},
        {true, u"1¤1¤2", {"3C22"}, {"read block|01"}, Cleared(), u"<60><34>"},
        {false, u"1¤0¤0", {}, {}, Cleared(), u""},
        {false, u"1¤0¤-3", {}, {}, Cleared(), u""},
        // A failure answer on the first block stores nothing; on a later one, what came.
        {false, u"1¤0¤4", {"F"}, {"read block|01"}, Failed(-903, u"Error executing command!\r\nF", u"1.477"), u"kept"},
        {true, u"1¤0¤4", {"N"}, {"read block|01"}, Failed(-915, u"Error executing command!\r\nN", u"1.754"), u"kept"},
        {true, u"1¤0¤4", {""}, {"read block|01"}, Failed(-915, u"Error executing command!\r\n", u"1.754"), u"kept"},
        {false, u"1¤0¤8", {"41424344", "F"}, {"read block|01", "read block|02"}, Cleared(), u"ABCD"},
        {true, u"1¤0¤8", {"41424344", "?"}, {"read block|01", "read block|02"}, Cleared(), u"ABCD"},
        // Only an exact failure answer counts; the ACG "f" is block content.
        {true, u"1¤0¤1", {"f", "F"}, {"read block|01", "read block|02"}, Cleared(), u"\x0f"},
        {false, u"1¤0¤2", {"N", "4142"}, {"read block|01", "read block|02"}, Cleared(), CString(std::u16string(u"\0AB", 3))},
        // Empty blocks: at most count + 1 exchanges.
        {false, u"1¤0¤2", {"", "", "", ""}, {"read block|01", "read block|02", "read block|03"}, Cleared(), u""},
    };
    std::vector<Row> rows;
    Open(rows, false);
    Open(rows, true);
    for (const auto& c : cases) {
        const Strings answers = c.answers;
        // Puts "kept" into LVAR(1) with an ordinary read, so that a failing read can be seen to
        // leave the variable untouched.
        Step(rows, c.isAcg, [](CfReaderSimulation& sim) { sim.Queue("6B657074"); },
             {c.isAcg ? 195 : 144, Fields(u"1¤0¤4¤LVAR(1)")});  // "kept"
        Step(rows, c.isAcg, [answers](CfReaderSimulation& sim) { sim.Queue(answers); },
             {c.isAcg ? 195 : 144, Fields((CString(c.parameter) + u"¤LVAR(1)").GetString())});
        rows.push_back(Report({u"LVAR(1)"}));
        rows.push_back(Do([this, isAcg = c.isAcg] { Sim(isAcg).Reset(); }));
    }
    const auto results = RunRows(rows);
    ASSERT_EQ(results.size(), 2 * std::size(cases));
    ASSERT_EQ(reports.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        // Even indexes are the preparing reads of "kept"; the case itself is the odd one after it.
        EXPECT_EQ(results[2 * i + 1].error, c.error) << i;
        EXPECT_EQ(SentOnly(results[2 * i + 1].calls), c.sent) << i;
        EXPECT_EQ(reports[i], std::vector<CString>{c.stored}) << i;
    }
}

// ---- Block write ---------------------------------------------------------------------

TEST_F(CfReaderTest, BlockWritesKeepTheBlockRestAndCheckTheReadBackPerFamily)
{
    // Each block is read first, then written, then the answer to the write is compared with what
    // was sent. The block's size comes from the length of the read answer: "00000000" holds four
    // bytes, so "AB" gives "41420000", and "ABCDEF" spills two bytes into the next block. Empty
    // data sends nothing.
    const struct {
        bool isAcg;
        const char16_t* parameter;  // first block, codes flag, data
        // Answers alternate between "read block" and "write block". The CFReader's write answers
        // carry a leading character, as in "W41420000", which the ACG's do not.
        Strings answers;
        Strings sent;
        // A mismatch quotes what came back, then "!=", then what was written, in upper case. For
        // the CFReader's "F" the dropped first character leaves nothing, hence "!=4142".
        std::vector<CString> error;
    } cases[] = {
        {false, u"5¤0¤\"AB\"", {"00000000", "W41420000"}, {"read block|05", "write block|0541420000"}, Cleared()},
        {true, u"5¤0¤\"AB\"", {"00000000", "41420000"}, {"read block|05", "write block|0541420000"}, Cleared()},
        // The read-back in lower case: the CFReader drops one leading character, the ACG none.
        {false, u"5¤0¤\"AB\"", {"00000000", "w41420000"}, {"read block|05", "write block|0541420000"}, Cleared()},
        {true, u"5¤0¤\"AB\"", {"00000000", "41420000"}, {"read block|05", "write block|0541420000"}, Cleared()},
        {true, u"5¤0¤\"AB\"", {"00000000", "w41420000"}, {"read block|05", "write block|0541420000"},
         Failed(-915, u"Error executing command!\r\nW41420000!=41420000", u"1.762")},
        {false, u"5¤0¤\"AB\"", {"00000000", "W41420001"}, {"read block|05", "write block|0541420000"},
         Failed(-904, u"Error executing command!\r\n41420001!=41420000", u"1.483")},
        // The block's rest is kept in the letter case it was read in; the check ignores case.
        {false, u"1¤0¤\"A\"", {"00ffee", "W41ffee"}, {"read block|01", "write block|0141ffee"}, Cleared()},
        // Over two blocks, the second number in lower-case digits.
        {false, u"10¤0¤\"ABCDEF\"", {"00000000", "W41424344", "00000000", "W45460000"},
         {"read block|0A", "write block|0A41424344", "read block|0b", "write block|0b45460000"}, Cleared()},
        {false, u"1¤1¤\"A<13>\"", {"0000", "W410D"}, {"read block|01", "write block|01410D"}, Cleared()},
        {false, u"1¤0¤\"\"", {}, {}, Cleared()},
        // The reader reads no further block: the first stays written.
        {false, u"1¤0¤\"ABCDEF\"", {"00000000", "W41424344", "F"},
         {"read block|01", "write block|0141424344", "read block|02"},
         Failed(-904, u"Error executing command!\r\nF", u"1.480")},
        {true, u"1¤0¤\"ABCDEF\"", {"00000000", "41424344", "X"},
         {"read block|01", "write block|0141424344", "read block|02"},
         Failed(-915, u"Error executing command!\r\nX", u"1.758")},
        // A block that reads back empty takes no data: refused, not an endless loop.
        {false, u"1¤0¤\"AB\"", {""}, {"read block|01"}, Failed(-904, u"Error executing command!\r\n", u"1.480")},
        {true, u"1¤0¤\"AB\"", {""}, {"read block|01"}, Failed(-915, u"Error executing command!\r\n", u"1.758")},
        // The ACG failure answers to "write block", in either case.
        {true, u"1¤0¤\"AB\"", {"0000", "F"}, {"read block|01", "write block|014142"},
         Failed(-915, u"Unable to read tag to confirm operation.\r\nTag may have been written!\r\nF", u"1.761")},
        {true, u"1¤0¤\"AB\"", {"0000", "x"}, {"read block|01", "write block|014142"},
         Failed(-915, u"Unable to read tag to confirm operation.\r\nTag may have been written!\r\nx", u"1.761")},
        {true, u"1¤0¤\"AB\"", {"0000", ""}, {"read block|01", "write block|014142"},
         Failed(-915, u"Unable to read tag to confirm operation.\r\nTag may have been written!\r\n", u"1.761")},
        // The CFReader's answer "F" to the write is compared like any other.
        {false, u"1¤0¤\"AB\"", {"0000", "F"}, {"read block|01", "write block|014142"},
         Failed(-904, u"Error executing command!\r\n!=4142", u"1.483")},
    };
    std::vector<Row> rows;
    Open(rows, false);
    Open(rows, true);
    for (const auto& c : cases) {
        const Strings answers = c.answers;
        Step(rows, c.isAcg, [answers](CfReaderSimulation& sim) { sim.Queue(answers); },
             {c.isAcg ? 196 : 145, Fields(c.parameter)});
        rows.push_back(Do([this, isAcg = c.isAcg] { Sim(isAcg).Reset(); }));
    }
    const auto results = RunRows(rows);
    ASSERT_EQ(results.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(results[i].error, cases[i].error) << i;
        EXPECT_EQ(SentOnly(results[i].calls), cases[i].sent) << i;
    }
}

// The limit applies to the two digits of the block number plus the content, not to the command
// word. For the CFReader 2 + 254 is 256, one over 255; for the ACG 2 + 514 is 516, one over 515.
TEST_F(CfReaderTest, AWriteWhoseBlockNumberAndContentOverflowTheBufferIsRefusedBeforeSending)
{
    std::vector<Row> rows;
    Open(rows, false);
    Open(rows, true);
    Step(rows, false, [](CfReaderSimulation& sim) { sim.Queue(std::string(254, '0')); }, {145, Fields(u"10¤0¤\"AB\"")});
    Step(rows, true, [](CfReaderSimulation& sim) { sim.Queue(std::string(514, '0')); }, {196, Fields(u"10¤0¤\"AB\"")});
    // Just fits: 2 + 253 is 255. The read-back is "W", "4142" and 249 zeros, so 253 digits remain
    // after the dropped character and match what was written.
    Step(rows, false, [](CfReaderSimulation& sim) { sim.Queue({std::string(253, '0'), "W4142" + std::string(249, '0')}); },
         {145, Fields(u"10¤0¤\"AB\"")});
    const auto results = RunRows(rows);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].error, Failed(-905, u"Parameter too long! At most 255 characters are allowed.", u"1.2691"));
    // The size is known only after the block was read, so "read block" has gone out, but no "write
    // block" follows.
    EXPECT_EQ(SentOnly(results[0].calls), Strings{"read block|0A"});
    EXPECT_EQ(results[1].error, Failed(-905, u"Parameter too long! At most 515 characters are allowed.", u"1.2692"));
    EXPECT_EQ(SentOnly(results[1].calls), Strings{"read block|0A"});
    EXPECT_EQ(results[2].error, Cleared());
    EXPECT_EQ(SentOnly(results[2].calls).size(), 2u);
}

// ---- List, select, send, receive -----------------------------------------------------

TEST_F(CfReaderTest, MultilistStoresTheIdsAndTheCountTheReaderReports)
{
    // Tag lines lose their first character, so "A1111" becomes "1111". A two-character line ends
    // the list and is read as a hex count: "1A" gives 26 although two ids came, since the count is
    // the reader's and not the number of lines. "XY" is not hex and gives 0. An empty separator
    // puts a carriage return between ids. Without an ending line both variables keep their values.
    const struct {
        const char16_t* separator;
        Strings answers;
        std::vector<CString> error;
        std::vector<CString> stored;  // list, count
    } cases[] = {
        {u"\",\"", {"A1111", "B2222", "C3333", "03"}, Cleared(), {u"1111,2222,3333", u"3"}},
        {u"\"<59>\"", {"A1111", "B2222", "1A"}, Cleared(), {u"1111;2222", u"26"}},
        {u"\"\"", {"A1111", "B2222", "02"}, Cleared(), {u"1111\r2222", u"2"}},
        {u"\",\"", {"N"}, Cleared(), {u"", u"0"}},
        // "N" ends the listing with the count 0 whatever came before.
        {u"\",\"", {"A1111", "N"}, Cleared(), {u"1111", u"0"}},
        // A tag line of two characters is taken for the count.
        {u"\",\"", {"A1111", "XY"}, Cleared(), {u"1111", u"0"}},
        {u"\",\"", {"A1111", "B2222"}, Failed(-914, u"Error receiving answer!", u"1.471"), {u"old", u"old"}},
    };
    std::vector<Row> rows;
    Open(rows, false);
    for (const auto& c : cases) {
        const Strings answers = c.answers;
        // Gives both variables the value "old" through two receive commands, so that the failing
        // case can show neither was changed.
        rows.push_back(Do([this] { cf->QueueReceived("old"); }));
        rows.push_back({147, u"LVAR(1)"});
        rows.push_back(Do([this] { cf->QueueReceived("old"); }));
        rows.push_back({147, u"LVAR(2)"});
        Step(rows, false, [answers](CfReaderSimulation& sim) { sim.QueueLines(answers); },
             {142, Fields((CString(u"LVAR(1)¤LVAR(2)¤") + c.separator).GetString())});
        rows.push_back(Report({u"LVAR(1)", u"LVAR(2)"}));
        rows.push_back(Do([this] { cf->Reset(); }));
    }
    const auto results = RunRows(rows);
    ASSERT_EQ(results.size(), std::size(cases));
    ASSERT_EQ(reports.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(results[i].error, cases[i].error) << i;
        // One command starts the whole listing; the remaining lines are received without sending
        // again.
        EXPECT_EQ(SentOnly(results[i].calls), Strings{"multilist|"}) << i;
        EXPECT_EQ(reports[i], cases[i].stored) << i;
    }
}

// The reader confirms a selection by repeating the id, and the comparison respects case: "e004a1"
// is refused for "E004A1".
TEST_F(CfReaderTest, MultiselectAcceptsOnlyTheSameIdAndRefusesAnIdTheBufferCannotHold)
{
    // Exactly the longest id that is accepted. For the id of 256 characters it is queued too, yet
    // nothing may be sent: the length is checked first.
    const std::string longest(255, 'E');
    const struct {
        CString id;
        std::string answer;
        Strings sent;
        std::vector<CString> error;
    } cases[] = {
        {u"\"E004A1\"", "E004A1", {"multiselect|E004A1"}, Cleared()},
        {u"\"E004A1\"", "e004a1", {"multiselect|E004A1"}, Failed(-905, u"Error executing command!\r\ne004a1", u"1.474")},
        {u"\"E004\"°101+°101\"A1\"", "E004A1", {"multiselect|E004A1"}, Cleared()},
        {u"\"" + CString(std::u16string(255, u'E')) + u"\"", longest, {"multiselect|" + longest}, Cleared()},
        {u"\"" + CString(std::u16string(256, u'E')) + u"\"", longest, {},
         Failed(-905, u"Tag id too long! At most 255 characters are allowed.", u"1.2689")},
    };
    std::vector<Row> rows;
    Open(rows, false);
    for (const auto& c : cases) {
        const std::string answer = c.answer;
        Step(rows, false, [answer](CfReaderSimulation& sim) { sim.Queue(answer); }, {143, Fields(c.id.GetString())});
        rows.push_back(Do([this] { cf->Reset(); }));
    }
    const auto results = RunRows(rows);
    ASSERT_EQ(results.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(results[i].error, cases[i].error) << i;
        EXPECT_EQ(SentOnly(results[i].calls), cases[i].sent) << i;
    }
}

// Send and receive are separate commands here: 146 does not wait for an answer, and 147 takes
// whatever comes next without sending. The tests of one step depend on what the steps before it
// left in the port.
TEST_F(CfReaderTest, SendDropsEarlierAnswersAndReceiveTakesTheNextOneUnchanged)
{
    std::vector<Row> rows;
    Open(rows, false);
    Step(rows, false,
         [](CfReaderSimulation& sim) {
             // Already in the port, so the emptying before the send removes it. The answer queued
             // next arrives only with the send and therefore survives.
             sim.QueueReceived("stale");
             sim.Queue("ACG 1.0 <ok>");
         },
         {146, Fields(u"\"get version\"¤\"x\"")});
    Step(rows, false, nullptr, {147, u"LVAR(1)"});
    // The single answer was taken by the step before, so this receive finds nothing and must fail
    // with -914.
    Step(rows, false, nullptr, {147, u"LVAR(2)"});
    // An answer that fills the whole buffer without its zero byte is not taken; one byte
    // shorter, it is.
    Step(rows, false, [](CfReaderSimulation& sim) { sim.QueueUnterminated(256); }, {147, u"LVAR(3)"});
    // Reads into the same variable as the refused answer before it, so LVAR(3) ends up with these
    // 255 characters.
    Step(rows, false, [](CfReaderSimulation& sim) { sim.QueueUnterminated(255); }, {147, u"LVAR(3)"});
    // One character over the limit of 255. The refusal comes before the receive buffer is emptied,
    // so the log stays empty.
    Step(rows, false, nullptr,
         {146, Fields((u"\"" + CString(std::u16string(256, u'x')) + u"\"¤\"\"").GetString())});
    rows.push_back(Report({u"LVAR(1)", u"LVAR(2)", u"LVAR(3)"}));
    const auto results = RunRows(rows);
    ASSERT_EQ(results.size(), 6u);
    EXPECT_EQ(results[0].error, Cleared());
    EXPECT_EQ(results[0].calls, (Strings{"EmptyCommRcvBuffer()", "SendCommand(get version|x)"}));
    EXPECT_EQ(results[1].error, Cleared());
    EXPECT_EQ(results[1].calls, Strings{"GetData()"});
    EXPECT_EQ(results[2].error, Failed(-914, u"Error receiving answer!", u"1.485"));
    EXPECT_EQ(results[3].error, Failed(-914, u"Error receiving answer!", u"1.485"));
    EXPECT_EQ(results[4].error, Cleared());
    EXPECT_EQ(results[5].error, Failed(-905, u"Parameter too long! At most 255 characters are allowed.", u"1.2690"));
    EXPECT_EQ(results[5].calls, Strings{});
    ASSERT_EQ(reports.size(), 1u);
    // What the port held before the send was dropped; the answer to it is taken unchanged.
    EXPECT_EQ(reports[0][0], u"ACG 1.0 <ok>");
    // The failed receive stored nothing, not even a part of an answer.
    EXPECT_EQ(reports[0][1], u"");
    EXPECT_EQ(reports[0][2], CString(std::u16string(255, u'A')));
}

}  // namespace
