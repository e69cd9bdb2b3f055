// Commands 317 to 320 as a project runs them: MFACT rows of a real page of the fixture
// project, with a peer thread playing the companion program over the same file and the
// same named events. The companion asks and the project answers; the project asks and
// the companion answers or asks back; silences end in the time-out; the channel refuses
// to answer before a wait; the companion's window comes to the front by its process id,
// and 319 hides the task bar again. The companion also runs as a program of its own (a
// real child process sharing the device root's named events): exchanges complete, a
// wait without limit ends when it asks, and its death mid-request ends in the time-out.
// A request that runs out of memory half-way leaves no transaction open on the channel.
#include "ActionRowsOnPage.h"
#include "CompanionPeer.h"
#include "support/BuildPaths.h"
#include "support/ChildProcess.h"
#include "support/FailingAllocations.h"

#include "actions/ReferenceAssignment.h"
#include "platform/DevicePath.h"
#include "pages/PageScaling.h"
#include "platform/ui/Window.h"
#include "runtime/Database.h"
#include "runtime/DatabaseAttach.h"
#include "runtime/Query.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace companion_test {
namespace {

using namespace on_page_test;
using testing_support::CompanionFixture;

constexpr int kWait = 317, kAnswer = 318, kSend = 319, kWaitAnswer = 320;
constexpr const char16_t* kFile = u"\\Shop\\Brq.db";
constexpr const char* kKey = "channel-test-key";
const CString kNotInitialised =
    u"At least one successful call to WaitForBRQRequest must be made to initialize BRQ interface!";

CString Literal(const CString& text)
{
    return u"\"" + text + u"\"";
}

// The references VAR(first) to VAR(first + 10): code, type and nine values.
CString Targets(int first)
{
    CString text;
    for (int index = 0; index < 11; ++index)
        text += u"\x02VAR(" + IntToString(first + index) + u")";
    return text;
}

CString Texts(std::initializer_list<const char16_t*> values)
{
    CString text;
    for (const char16_t* value : values)
        text += u"\x02" + CString(value);
    return text;
}

Row Wait(const CString& file, int timeout)
{
    return {kWait, Literal(file) + u"\x02" + IntToString(timeout) + Targets(1)};
}

Row Answer(int code, std::initializer_list<const char16_t*> values)
{
    return {kAnswer, IntToString(code) + Texts(values)};
}

Row Send(int timeout, int code, std::initializer_list<const char16_t*> values)
{
    CString fields = IntToString(timeout) + u"\x02" + IntToString(code) + Texts(values);
    for (size_t index = values.size(); index < kCompanionValueCount; ++index)
        fields += u"\x02";
    return {kSend, fields + Targets(21)};
}

Row WaitAnswer(int timeout)
{
    return {kWaitAnswer, IntToString(timeout) + Targets(21)};
}

// A report of the reply stored from VAR(first) on: code, type and the first three values.
Row Reply(int first)
{
    CString expressions;
    for (int index = 0; index < 5; ++index)
        expressions += CString(index == 0 ? u"" : u"\x02") + u"VAR(" + IntToString(first + index) + u")";
    return {kReportCode, expressions};
}

Row Error()
{
    return Report({u"ERRORCODE", u"ERRORMSG", u"IERRORCODE"});
}

std::vector<CString> ErrorOf(int code, const CString& message, const CString& location)
{
    return {IntToString(code), message, location};
}

class CompanionCommandsTest : public ActionRowsPageTest {
protected:
    void SetUp() override
    {
        ActionRowsPageTest::SetUp();
        const std::filesystem::path settings = platform::ResolvePath(u"\\Windows\\qclient.ini");
        std::filesystem::create_directories(settings.parent_path());
        std::ofstream(settings) << "[Keys]\r\nCompanionDatabaseKey=" << kKey << "\r\n";
        // The companion's own file, keyed as the companion keeps it.
        CompanionFixture(Host(kFile), CString(kKey)).SetParameter(u"PWA", u"admin");
    }

    static std::filesystem::path Host(const CString& devicePath) { return platform::ResolvePath(devicePath); }

    std::vector<std::vector<CString>> RunRows(const std::vector<Row>& rows, const FieldValues& pageValues = {})
    {
        AddCasePage(1, rows, u"X13", pageValues);
        OpenProjectAndData();
        return RunCase(1);
    }
};

TEST_F(CompanionCommandsTest, TheCompanionAsksFirstAndTheProjectAnswers)
{
    CompanionPeer peer(Host(kFile), CString(kKey));
    // Set before the project waits (and the wait has no limit): the request is not lost.
    peer.Ask(12, 3, Values({u"true", u"no", u"it's", u"", u"5", u"6", u"7", u"8", u"nine"}));
    CString answerCode;
    CompanionValues answer;
    peer.Start([&](CompanionPeer& self) {
        if (!self.AwaitRuntime())
            return;
        answerCode = self.Field(u"QRequestAnswerCode");
        answer = self.Fields(u"QRequestA");
    });

    const auto reports = RunRows({
        Wait(kFile, 0),
        Reply(1),
        Report({u"VAR(9)", u"VAR(10)", u"VAR(11)"}),
        Error(),
        {kAnswer, u"-7" + Texts({u"\"ok\"", u"VAR(3)", u"\"a'b\""})},
        Error(),
    });
    peer.Join();

    ASSERT_EQ(reports.size(), 4u);
    // Code and type as numbers; the values exactly as the companion wrote them.
    EXPECT_EQ(reports[0], (std::vector<CString>{u"12", u"3", u"true", u"no", u"it's"}));
    EXPECT_EQ(reports[1], (std::vector<CString>{u"7", u"8", u"nine"}));
    EXPECT_EQ(reports[2], ErrorOf(0, u"", u""));
    EXPECT_EQ(reports[3], ErrorOf(0, u"", u""));
    EXPECT_EQ(answerCode, CString(u"-7"));
    EXPECT_EQ(answer, Values({u"ok", u"true", u"a'b", u"", u"", u"", u"", u"", u""}));
}

TEST_F(CompanionCommandsTest, TheProjectAsksAndTheCompanionAnswersOrAsksBack)
{
    CompanionPeer peer(Host(kFile), CString(kKey));
    peer.Ask(1, 0, {});
    std::vector<CString> seen;
    // The step the peer waits for: a field of the file with this value.
    const auto shows = [](const char16_t* key, const char16_t* value) {
        return [key, value](CompanionPeer& self) { return self.Field(key) == CString(value); };
    };
    peer.Start([&](CompanionPeer& self) {
        // The project's answer to the first request, then its own request (the two may
        // wake the peer once).
        if (!self.AwaitRuntimeUntil(shows(u"QRequestCode", u"21")))
            return;
        seen = {self.Field(u"QRequestAnswerCode"), self.Field(u"QRequestCode"), self.Field(u"QRequestP1"),
                self.Field(u"QRequestP2"), self.Field(u"QRequestP9")};
        self.Answer(200, Values({u"a1", u"yes", u"a3"}));
        // The second request is answered with a request of the companion's own.
        if (!self.AwaitRuntimeUntil(shows(u"QRequestCode", u"22")))
            return;
        self.Ask(77, 4, Values({u"p1", u"false", u"p3"}));
        // The project answers that one and then waits for the companion's next move.
        if (!self.AwaitRuntimeUntil(shows(u"QRequestAnswerCode", u"1")))
            return;
        seen.push_back(self.Field(u"QRequestAnswerCode"));
        seen.push_back(self.Field(u"QRequestA1"));
        self.Answer(9, Values({u"done"}));
    });

    const auto reports = RunRows({
        Wait(kFile, 20000),
        Answer(0, {}),
        Send(20000, 21, {u"\"r1\"", u"\"r2\"", u"", u"", u"", u"", u"", u"", u"\"r9\""}),
        Reply(21),
        Send(20000, 22, {}),
        Reply(21),
        Answer(1, {u"\"fine\""}),
        WaitAnswer(20000),
        Reply(21),
        Error(),
    });
    peer.Join();

    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(seen, (std::vector<CString>{u"-2", u"21", u"r1", u"r2", u"r9", u"1", u"fine"}));
    // An answer: its code and type 0; "yes" stays as written.
    EXPECT_EQ(reports[0], (std::vector<CString>{u"200", u"0", u"a1", u"yes", u"a3"}));
    // A counter-request: its code and type.
    EXPECT_EQ(reports[1], (std::vector<CString>{u"77", u"4", u"p1", u"false", u"p3"}));
    EXPECT_EQ(reports[2], (std::vector<CString>{u"9", u"0", u"done", u"", u""}));
    EXPECT_EQ(reports[3], ErrorOf(0, u"", u""));
}

TEST_F(CompanionCommandsTest, NothingAnswersBeforeAWaitAndASilentCompanionTimesOut)
{
    const auto reports = RunRows({
        Answer(1, {u"\"x\""}),
        Error(),
        Send(20, 5, {}),
        Error(),
        WaitAnswer(20),
        Error(),
        Check(u"preset", [](CMyFormDlg& page) { AssignToReference(page, u"VAR(1)", u"old", true, true, nullptr); }),
        Wait(kFile, 20),
        Error(),
        Report({u"VAR(1)"}),
        // The timed-out wait initialised the channel: the answer goes through.
        Answer(2, {}),
        Error(),
        WaitAnswer(20),
        Error(),
        Send(20, 4, {}),
        Error(),
    });

    const CString timeOut = u"TimeOut waiting for BRQ request";
    ASSERT_EQ(reports.size(), 8u);
    EXPECT_EQ(reports[0], ErrorOf(-1, kNotInitialised, u"1.1123;6.16"));
    EXPECT_EQ(reports[1], ErrorOf(-1, kNotInitialised, u"1.1124;6.25"));
    EXPECT_EQ(reports[2], ErrorOf(-1, kNotInitialised, u"1.1202;6.25"));
    EXPECT_EQ(reports[3], ErrorOf(-1, timeOut, u"1.1122;6.7"));
    EXPECT_EQ(reports[4], (std::vector<CString>{u"old"}));
    EXPECT_EQ(reports[5], ErrorOf(0, u"", u""));
    EXPECT_EQ(reports[6], ErrorOf(-1, timeOut, u"1.1202;6.35"));
    EXPECT_EQ(reports[7], ErrorOf(-1, timeOut, u"1.1124;6.35"));
    // The request of the timed-out 319 stays written for the companion, unanswered.
    CompanionFixture file(Host(kFile), CString(kKey));
    EXPECT_EQ(file.Parameter(u"QRequestAnswerCode"), CString(u"-2"));
    EXPECT_EQ(file.Parameter(u"QRequestCode"), CString(u"4"));
    EXPECT_EQ(file.Parameter(u"QRequestA1"), CString(u""));
}

// A request whose transaction cannot commit (a reader of the companion holds the file) is
// reported and does not wake the companion, which would find none of it written.
TEST_F(CompanionCommandsTest, ARequestThatCannotCommitIsReportedAndWakesNoOne)
{
    Database reader;
    Query reading(&reader);
    const auto reports = RunRows({
        Wait(kFile, 20),
        Check(u"hold", [&](CMyFormDlg&) {
            ASSERT_TRUE(reader.Open(kFile, CString(kKey), kDatabaseBusyTimeoutMs, false));
            ASSERT_TRUE(reading.Execute(u"Begin"));
            ASSERT_TRUE(reading.Execute(u"Select Count(*) From BRTER"));
        }),
        Send(20, 5, {u"\"x\""}),
        Error(),
        Check(u"free", [&](CMyFormDlg&) {
            reading.Execute(u"Commit");
            reader.Close();
        }),
    });
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0][0], CString(u"-103"));
    EXPECT_EQ(reports[0][1].Find(u"Error saving parameter to BRQ Database!\r\n"), 0) << reports[0][1].ToUtf8();
    EXPECT_EQ(reports[0][2], CString(u"1.1124;6.28"));
    // Nothing was written and the companion's event was not set.
    const std::shared_ptr<platform::Event> answer =
        platform::CreateEvent(false, false, kCompanionAnswerEventName);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(platform::WaitForSingleObject(*answer, 0), platform::kWaitTimeout);
    CompanionFixture file(Host(kFile), CString(kKey));
    EXPECT_EQ(file.Parameter(u"QRequestCode"), CString(u""));
}

TEST_F(CompanionCommandsTest, FilesThatCannotServeFailWithTheirLocations)
{
    // A file keyed with another key opens, and then its fields cannot be read.
    const CString other = u"\\Shop\\Other.db";
    CompanionPeer stranger(Host(other), u"another-key");
    stranger.Ask(3, 0, {});

    const auto reports = RunRows({
        Wait(u"\\Shop\\Missing.db", 20),
        Error(),
        Wait(u"\\NoSuchFolder\\Deeper\\Brq.db", 20),
        Error(),
        Answer(1, {}),
        Error(),
        Wait(other, 20),
        Error(),
    });

    ASSERT_EQ(reports.size(), 4u);
    // A wrong path leaves no empty database behind.
    EXPECT_EQ(reports[0], ErrorOf(-101, u"Error connecting to BRQ database!\r\n", u"1.1122;6.3"));
    EXPECT_FALSE(std::filesystem::exists(Host(u"\\Shop\\Missing.db")));
    EXPECT_EQ(reports[1], ErrorOf(-101, u"Error connecting to BRQ database!\r\n", u"1.1122;6.3"));
    // The events exist, the connection does not.
    EXPECT_EQ(reports[2], ErrorOf(-1, kNotInitialised, u"1.1123;6.18"));
    EXPECT_EQ(reports[3][0], CString(u"-103"));
    EXPECT_EQ(reports[3][1].Find(u"Error reading parameter from BRQ Database!\r\n"), 0) << reports[3][1].ToUtf8();
    EXPECT_EQ(reports[3][2], CString(u"1.1122;6.9"));
    // Nothing of the key reached the message.
    EXPECT_LT(reports[3][1].Find(CString(kKey)), 0);
}

TEST_F(CompanionCommandsTest, AWaitOnAnotherFileReadsThatFile)
{
    const CString second = u"\\Shop\\Second.db";
    CompanionPeer first(Host(kFile), CString(kKey));
    CompanionPeer plain(Host(second), CString());
    first.Ask(1, 0, Values({u"from the first"}));
    first.Start([&](CompanionPeer& self) {
        if (self.AwaitRuntime())
            plain.Ask(2, 0, Values({u"from the second"}));
    });

    const auto reports = RunRows({
        Wait(kFile, 20000),
        Reply(1),
        Answer(0, {}),
        Wait(second, 20000),
        Reply(1),
        Error(),
    });
    first.Join();

    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0][2], CString(u"from the first"));
    EXPECT_EQ(reports[1][0], CString(u"2"));
    EXPECT_EQ(reports[1][2], CString(u"from the second"));
    EXPECT_EQ(reports[2], ErrorOf(0, u"", u""));
}

TEST_F(CompanionCommandsTest, AWaitOnTheSameFileKeepsItsConnection)
{
    CompanionPeer peer(Host(kFile), CString(kKey));
    peer.Ask(1, 0, Values({u"first"}));

    const auto reports = RunRows({
        Wait(kFile, 20000),
        Check(u"second request, file gone", [&](CMyFormDlg&) {
            peer.Ask(2, 0, Values({u"second"}));
            // The open connection still reads the file; a new open would find nothing.
            std::filesystem::remove(Host(kFile));
        }),
        Wait(kFile, 20000),
        Reply(1),
        Error(),
    });

    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"2", u"0", u"second", u"", u""}));
    EXPECT_EQ(reports[1], ErrorOf(0, u"", u""));
}

// The channel is the run's: its events and its connection stay over the end of the project
// that made them, so the next project of the run answers the companion without a wait of
// its own. The fault: each project's end closed the events, and the next project's answer
// failed as before any wait (6.16).
TEST_F(CompanionCommandsTest, TheChannelsEventsAndConnectionStayForTheRun)
{
    // Shop's wait times out but makes the channel, so its answer goes through; then its
    // file goes (the open connection still serves it) and Shop hands over to Other.
    AddFirstPageRows(project, {Wait(kFile, 20), Error(), Answer(2, {}), Error(),
                               Check(u"file gone", [&](CMyFormDlg&) { std::filesystem::remove(Host(kFile)); }),
                               {17, u"\"Other\"\x02" u"0\x02" u"0"}});
    // Other's answer finds the channel made (no 6.16): it writes on the kept connection and
    // fails only there, as the file is gone (-103 at 6.19); its own wait serves on the same
    // connection (an open of the file, which is gone, would fail at 6.3).
    testing_support::AddProjectBeside(project.DeviceRoot(), u"Other", [](testing_support::ProjectFixture& other) {
        AddFirstPageRows(other, {Answer(1, {}), Error(), Wait(kFile, 20), Error(), {kCloseFormCode, u""}});
    });
    const Reports reports = RunLauncher(u"Shop");

    const CString timeOut = u"TimeOut waiting for BRQ request";
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0], ErrorOf(-1, timeOut, u"1.1122;6.7"));
    EXPECT_EQ(reports[1], ErrorOf(0, u"", u""));
    EXPECT_EQ(reports[2][0], u"-103");
    EXPECT_EQ(reports[2][2], u"1.1123;6.19");
    EXPECT_EQ(reports[3], ErrorOf(-1, timeOut, u"1.1122;6.7"));
}

// A request whose answer runs out of memory half-way through its reading (the answer's
// first value is too big for the memory left) ends with -9995 and ends its read
// transaction: the connection is not left inside it, so the answer the project writes
// after it reaches the companion at once, and the next request goes through.
TEST_F(CompanionCommandsTest, AnAnswerThatRunsOutOfMemoryHalfWayLeavesNoTransactionOpen)
{
    // Read, the value takes 8 MB as a text; nothing else of the run asks for 6 MB at once.
    constexpr size_t kValueBytes = 4 * 1024 * 1024;
    CompanionFixture(Host(kFile), CString(kKey)).SetParameter(u"QRequestA1", CString(std::u16string(kValueBytes, u'v')));
    CompanionPeer peer(Host(kFile), CString(kKey));
    peer.Start([](CompanionPeer& self) {
        if (!self.AwaitRuntimeUntil([](CompanionPeer& peer) { return peer.Field(u"QRequestCode") == u"5"; }))
            return;
        testing_support::FailAllocationsFrom(3 * kValueBytes / 2);
        self.AnswerCode(7);
    });
    std::vector<CString> seen;
    const auto reports = RunRows({
        Wait(kFile, 20),
        Send(20000, 5, {u"\"asked\""}),
        Check(u"disarm", [](CMyFormDlg&) { testing_support::FailAllocationsFrom(0); }),
        Error(),
        Answer(3, {u"\"after\""}),
        Error(),
        Check(u"the companion reads",
              [&](CMyFormDlg&) {
                  seen = {peer.Field(u"QRequestAnswerCode"), peer.Field(u"QRequestA1"), peer.Field(u"QRequestCode")};
              }),
        Send(20, 6, {u"\"next\""}),
        Error(),
    });
    peer.Join();
    testing_support::FailAllocationsFrom(0);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0], ErrorOf(-9995, reports[0][1], u"1.9995"));
    EXPECT_EQ(reports[1], ErrorOf(0, u"", u""));
    EXPECT_EQ(seen, (std::vector<CString>{u"3", u"after", u"5"}));
    // The next request was written whole; only its wait timed out.
    EXPECT_EQ(reports[2][0], CString(u"-1"));
    EXPECT_EQ(reports[2][1], CString(u"TimeOut waiting for BRQ request"));
    state.companionChannel.reset();
    EXPECT_EQ(peer.Field(u"QRequestCode"), CString(u"6"));
    EXPECT_EQ(peer.Field(u"QRequestP1"), CString(u"next"));
    EXPECT_EQ(peer.Field(u"QRequestA1"), CString(u"after"));
}

TEST_F(CompanionCommandsTest, TheCompanionComesToTheFrontByItsProcessIdAndTheTaskBarHidesAfter319)
{
    constexpr ui::DWORD kCompanionProcess = 4242;
    struct Case {
        const char16_t* processId;  // BRQ_PID
        const char16_t* keepsTaskBar;
        bool companionInFront;
    };
    for (const Case& item : {Case{u"4242", u"0", true}, Case{u"", u"1", false}, Case{u"0", u"0", false},
                             Case{u"977", u"1", false}}) {
        SCOPED_TRACE(CString(item.processId).ToUtf8());
        CompanionFixture file(Host(kFile), CString(kKey));
        file.SetParameter(u"BRQ_PID", item.processId);
        file.Close();
        ui::Window taskBar;
        ASSERT_TRUE(taskBar.Create(u"HHTaskBar", u"", ui::WS_POPUP | ui::WS_VISIBLE, ui::RECT{0, 294, 240, 320},
                                   ui::HWND(), 0));
        ui::Window companion;
        ASSERT_TRUE(companion.Create(u"BRQWindow", u"BRQ", ui::WS_POPUP | ui::WS_VISIBLE, ui::RECT{0, 0, 240, 294},
                                     ui::HWND(), 0));
        ASSERT_TRUE(ui::SetWindowProcessId(companion.GetSafeHwnd(), kCompanionProcess));

        std::vector<ui::HWND> foreground;
        std::vector<bool> taskBarShown;
        auto look = [&](const CString& name) {
            return Check(name, [&](CMyFormDlg&) {
                foreground.push_back(ui::GetForegroundWindow());
                taskBarShown.push_back(taskBar.IsWindowVisible() != ui::FALSE);
            });
        };
        ui::HWND page;
        const auto reports = RunRows(
            {
                Check(u"front", [&](CMyFormDlg& dialog) {
                    // The page hid the task bar as it opened; the companion may show it.
                    ShowTaskBarWindow(true);
                    page = dialog.GetSafeHwnd();
                    ui::SetForegroundWindow(page);
                }),
                Wait(kFile, 20),
                look(u"after317"),
                Check(u"back", [&](CMyFormDlg& dialog) { ui::SetForegroundWindow(dialog.GetSafeHwnd()); }),
                Send(20, 4, {}),
                look(u"after319code4"),
                Send(20, 5, {}),
                look(u"after319code5"),
                Error(),
            },
            {{u"PAGSBR", item.keepsTaskBar}});

        ASSERT_EQ(foreground.size(), 3u);
        const ui::HWND expected = item.companionInFront ? companion.GetSafeHwnd() : page;
        EXPECT_EQ(foreground[0], expected);
        // Request code 4 leaves the companion where it is.
        EXPECT_EQ(foreground[1], page);
        EXPECT_EQ(foreground[2], expected);
        // 317 leaves the task bar; 319 hides it unless the page keeps it.
        const bool keeps = CString(item.keepsTaskBar) == u"1";
        EXPECT_EQ(taskBarShown, (std::vector<bool>{true, keeps, keeps}));
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0][2], CString(u"1.1124;6.35"));
        project.QueryProject(u"Delete From MFACT");
        project.QueryProject(u"Delete From MFPAG");
        project.Close();
        state.dataDatabase = nullptr;
        data.Close();
    }
}

// The steps of the companion program (support/peer/DevicePeer.cpp) that write the nine
// fields stem1 to stem9, the first ones from `values`, the others empty.
std::vector<std::string> FieldSteps(const std::string& stem, std::vector<std::string> values)
{
    values.resize(kCompanionValueCount, "-");
    std::vector<std::string> steps;
    for (size_t index = 0; index < values.size(); ++index)
        steps.insert(steps.end(), {"field", stem + std::to_string(index + 1), values[index]});
    return steps;
}

class CompanionProgramTest : public CompanionCommandsTest {
protected:
    // The companion program with its file and both events, then `script`.
    testing_support::ChildProcess StartCompanion(const std::vector<std::string>& script)
    {
        std::vector<std::string> steps{QCLIENT_DEVICE_PEER_PATH, "--root", platform::GetDeviceRoot().string(),
                                       "db", Host(kFile).string(), kKey, "event", kRequest, "event", kAnswer};
        steps.insert(steps.end(), script.begin(), script.end());
        return testing_support::ChildProcess(steps);
    }
    static std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts)
    {
        std::vector<std::string> steps;
        for (const auto& part : parts)
            steps.insert(steps.end(), part.begin(), part.end());
        return steps;
    }

    const std::string kRequest = "QuorvelWaitForBRQEventHandle";
    const std::string kAnswer = "BRQWaitForQuorvelEventHandle";
};

TEST_F(CompanionProgramTest, ExchangesWithTheCompanionProgramComplete)
{
    auto companion = StartCompanion(Join({
        // It asks; the project waits without limit and answers.
        {"field", "QRequestCode", "12", "field", "QRequestType", "3"},
        FieldSteps("QRequestP", {"hello", "true"}),
        {"set", kRequest, "wait", kAnswer, "60000", "print", "QRequestA1"},
        // The project asks (319); the companion answers.
        {"wait", kAnswer, "60000", "print", "QRequestAnswerCode", "print", "QRequestCode", "print", "QRequestP1"},
        {"field", "QRequestAnswerCode", "200"},
        FieldSteps("QRequestA", {"a1", "yes"}),
        {"set", kRequest},
        // The project asks again; the companion asks back, leaving the answer code at -2.
        {"wait", kAnswer, "60000", "field", "QRequestCode", "77", "field", "QRequestType", "4"},
        FieldSteps("QRequestP", {"p1", "false"}),
        {"set", kRequest},
        // The project answers that (318) and waits for the next move (320).
        {"wait", kAnswer, "60000", "print", "QRequestA1", "field", "QRequestAnswerCode", "9"},
        FieldSteps("QRequestA", {"done"}),
        {"set", kRequest, "say", "end"},
    }));
    ASSERT_TRUE(companion.Started());

    // What the companion program says, its wake-ups left out.
    auto said = [&companion] {
        std::string line;
        do
            line = companion.ReadLine();
        while (line.rfind("woken ", 0) == 0);
        return line;
    };
    const auto reports = RunRows({
        Wait(kFile, 0),
        Reply(1),
        Answer(-7, {u"\"ok\""}),
        // The answer and the next request each set the auto-reset answer event: the
        // companion takes the first before the second comes, or both would wake it once.
        Check(u"answer read", [&](CMyFormDlg&) { EXPECT_EQ(said(), "QRequestA1=ok"); }),
        Send(60000, 21, {u"\"r1\""}),
        Reply(21),
        Send(60000, 22, {}),
        Reply(21),
        Answer(1, {u"\"fine\""}),
        WaitAnswer(60000),
        Reply(21),
        Error(),
    });

    ASSERT_EQ(reports.size(), 5u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"12", u"3", u"hello", u"true", u""}));
    EXPECT_EQ(reports[1], (std::vector<CString>{u"200", u"0", u"a1", u"yes", u""}));
    EXPECT_EQ(reports[2], (std::vector<CString>{u"77", u"4", u"p1", u"false", u""}));
    EXPECT_EQ(reports[3], (std::vector<CString>{u"9", u"0", u"done", u"", u""}));
    EXPECT_EQ(reports[4], ErrorOf(0, u"", u""));
    // What the companion program read of the project's answers and requests.
    for (const char* line : {"QRequestAnswerCode=-2", "QRequestCode=21", "QRequestP1=r1", "QRequestA1=fine", "end"})
        EXPECT_EQ(said(), line);
    EXPECT_EQ(companion.Wait(), 0);
}

TEST_F(CompanionProgramTest, ACompanionThatDiesMidRequestEndsInTheTimeOut)
{
    auto companion = StartCompanion(Join({
        {"field", "QRequestCode", "1", "field", "QRequestType", "0"},
        FieldSteps("QRequestP", {}),
        {"set", kRequest, "wait", kAnswer, "60000"},
        // The project's request arrives; the companion is killed before it answers.
        {"wait", kAnswer, "60000", "say", "asked", "read"},
    }));
    ASSERT_TRUE(companion.Started());
    std::thread killer([&] {
        if (companion.AwaitLine("asked"))
            companion.Kill();
    });

    const auto reports = RunRows({
        Wait(kFile, 0),
        Answer(0, {}),
        Check(u"preset", [](CMyFormDlg& page) { AssignToReference(page, u"VAR(21)", u"old", true, true, nullptr); }),
        Send(3000, 5, {u"\"lost\""}),
        Error(),
        Report({u"VAR(21)"}),
    });
    killer.join();

    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], ErrorOf(-1, u"TimeOut waiting for BRQ request", u"1.1124;6.35"));
    EXPECT_EQ(reports[1], (std::vector<CString>{u"old"}));
    CompanionFixture file(Host(kFile), CString(kKey));
    EXPECT_EQ(file.Parameter(u"QRequestAnswerCode"), CString(u"-2")) << "the request stays unanswered";
    EXPECT_EQ(file.Parameter(u"QRequestP1"), CString(u"lost"));
}

}  // namespace
}  // namespace companion_test
