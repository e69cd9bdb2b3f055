// The navigator link and its commands as a project runs them, against a stand-in
// navigator in Python on loopback: the request documents it receives, its answers and
// refusals, answers with missing elements, a navigator that stays silent or stops half
// way (on a clock whose sleeps pass at once), answers cut at 2000 bytes, the link
// replaced by a second connect, and the navigator program started without a shell.
#include "ActionRowsOnPage.h"

#include "devices/links/NavigatorCommands.h"
#include "platform/Clock.h"
#include "platform/DevicePath.h"
#include "support/PythonPeer.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

namespace {

using namespace on_page_test;

// The host's clock, except that a sleep moves it on at once by the time slept (and
// yields a moment of real time, so that a peer's bytes can arrive between two polls).
class SteppingClock final : public platform::Clock {
public:
    int64_t MonotonicMs() override { return m_system.MonotonicMs() + m_skipped.load(); }
    int64_t UtcMs() override { return m_system.UtcMs() + m_skipped.load(); }
    void SleepMs(int64_t milliseconds) override
    {
        m_skipped += milliseconds;
        // A trickling peer sends one byte in every pause: before the next poll it is there.
        if (const int peer = trickleTo.load(); peer >= 0)
            (void)::send(peer, "x", 1, MSG_NOSIGNAL);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        platform::NotifyClockListeners();
    }
    // The time skipped by sleeps so far.
    int64_t Skipped() const { return m_skipped.load(); }
    // The peer socket that sends a byte in each sleep (-1: none).
    std::atomic<int> trickleTo{-1};

private:
    platform::SystemClock m_system;
    std::atomic<int64_t> m_skipped{0};
};

using testing_support::ReadBytes;

const std::string kHead = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<Commands>\r\n";
const std::string kTail = "</Commands>\r\n\r\n";  // the third line end comes before the next request

class NavigatorLinkTest : public ActionRowsPageTest {
protected:
    void SetUp() override
    {
        ActionRowsPageTest::SetUp();
        ASSERT_TRUE(peer.Start("navigator_peer.py", {folder.Path().string()}));
        OpenProjectAndData();
    }
    void TearDown() override
    {
        if (state.navigatorSocket != -1)
            ::close(state.navigatorSocket);
        state.navigatorSocket = -1;
        peer.Stop();
        ActionRowsPageTest::TearDown();
    }
    void Answer(int request, const std::string& bytes) const
    {
        std::ofstream(folder.Path() / ("answer-" + std::to_string(request) + ".txt"), std::ios::binary) << bytes;
    }
    std::string RequestText(int request) const
    {
        return ReadBytes(folder.Path() / ("request-" + std::to_string(request) + ".txt"));
    }
    Row Connect() const { return {352, IntToString(peer.Port())}; }
    Row Location(std::vector<CString>& locations)
    {
        return Check(CString(u"location") + IntToString(++checks),
                     [this, &locations](CMyFormDlg&) { locations.push_back(state.sharedError.location); });
    }
    std::vector<CString> RunRows(const std::vector<Row>& rows)
    {
        AddCasePage(++pages, rows);
        return LastReport(RunCase(pages));
    }

    testing_support::TempDir folder;
    testing_support::PythonPeer peer;
    SteppingClock clock;
    platform::ScopedClock useClock{clock};
    int pages = 0;
    int checks = 0;
};

TEST_F(NavigatorLinkTest, WithoutALinkNothingIsSent)
{
    struct Case {
        int code;
        const char16_t* fields;
        const char16_t* location;
    } cases[] = {
        {351, u"", u"1.1251"}, {354, u"", u"1.1256"}, {355, u"", u"1.1261"}, {441, u"", u"1.1523"},
        {442, u"", u"1.1528"}, {443, u"", u"1.1533"}, {356, u"3¤\"x\"", u"1.1266"}, {357, u"1¤1¤2", u"1.1271"},
        {366, u"LVAR(1)", u"1.1356"}, {367, u"\"doc\"¤LVAR(1)", u"1.1364"},
    };
    for (const Case& c : cases) {
        std::vector<CString> locations;
        EXPECT_EQ(RunRows({{c.code, Fields(c.fields)}, Location(locations), Report({u"ERRORCODE", u"ERRORMSG"})}),
                  (std::vector<CString>{u"-706", u"Invalid socket or socket not connected!"}));
        EXPECT_EQ(locations, (std::vector<CString>{c.location})) << c.code;
    }
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "request-1.txt"));
}

TEST_F(NavigatorLinkTest, ConnectFailsWhereNobodyListensAndLeavesNoLink)
{
    std::vector<CString> locations;
    EXPECT_EQ(RunRows({{352, IntToString(testing_support::PythonPeer::FreePort())}, Location(locations),
                       Report({u"ERRORCODE", u"ERRORMSG"})}),
              (std::vector<CString>{u"-703", u"Error connecting the socket!"}));
    EXPECT_EQ(locations, (std::vector<CString>{u"1.1246"}));
    EXPECT_EQ(state.navigatorSocket, -1);
}

TEST_F(NavigatorLinkTest, NamedCommandsAndTheAnswerCheck)
{
    struct Case {
        int code;
        const char* name;
        std::string answer;
        const char16_t* error;
        const char16_t* message;
        const char16_t* location;
    } cases[] = {
        {351, "Exit", "<Answer Error=\"FALSE\"/>\r\n\r\n", u"0", u"", u""},
        {354, "Show", "<Answer error=\"0\"/>\r\n\r\n", u"0", u"", u""},
        {355, "Hide", "<Answer Error=\"\"/>\r\n\r\n", u"0", u"", u""},
        {441, "Suspend", "<Answer Error=\"true\">No map</Answer>\r\n\r\n", u"-1",
         u"Error executing command on SatNav!\r\nNo map", u"1.1527"},
        {442, "Resume", "<Answer/>\r\n\r\n", u"-1004", u"Error reading answer from SatNav!", u"1.1531"},
        {443, "Stop", "<Answer/>\r\n\r\n", u"-1004", u"Error reading answer from SatNav!", u"1.1536"},
        // An answer of an empty line only is still an answer, judged as one without "Error".
        {351, "Exit", "\r\n\r\n", u"-1004", u"Error reading answer from SatNav!", u"1.1254"},
    };
    std::vector<Row> rows{Connect()};
    int request = 0;
    std::vector<CString> locations;
    for (const Case& c : cases) {
        Answer(++request, c.answer);
        rows.push_back({c.code, u""});
        rows.push_back(Location(locations));
        rows.push_back(Report({u"ERRORCODE", u"ERRORMSG"}));
    }
    AddCasePage(1, rows);
    const auto reports = RunCase(1);
    ASSERT_EQ(reports.size(), std::size(cases));
    for (size_t n = 0; n < std::size(cases); ++n) {
        const Case& c = cases[n];
        EXPECT_EQ(reports[n], (std::vector<CString>{c.error, c.message})) << c.name;
        if (c.error != CString(u"0")) {
            EXPECT_EQ(locations[n], CString(c.location)) << c.name;
        }
        EXPECT_EQ(RequestText(static_cast<int>(n) + 1),
                  kHead + "<Command Name=\"" + c.name + "\" />\r\n" + kTail)
            << c.name;
    }
}

TEST_F(NavigatorLinkTest, PositionFromTheAnswersElements)
{
    Answer(1, "<Answer Error=\"False\"><UTCTime>12:00:01</UTCTime><Pos><Location> 45.5 , 9.25 </Location></Pos>"
              "<Speed>12.5</Speed><Heading>270</Heading></Answer>\r\n\r\n");
    Answer(2, "<Answer><UTCTime>t</UTCTime><Location>45.5</Location><Speed> 1 </Speed><Heading>h</Heading>"
              "</Answer>\r\n\r\n");
    Answer(3, "<Answer><UTCTime>t</UTCTime><Location>1,2</Location><Heading>h</Heading></Answer>\r\n\r\n");
    Answer(4, "<Answer Error=\"TRUE\">No fix</Answer>\r\n\r\n");
    const CString position = u"LVAR(1)¤LVAR(2)¤LVAR(3)¤LVAR(4)¤LVAR(5)";
    std::vector<CString> locations;
    AddCasePage(1, {Connect(),
                    {366, Fields(position.GetString())},
                    Report({u"ERRORCODE", u"LVAR(1)", u"LVAR(2)", u"LVAR(3)", u"LVAR(4)", u"LVAR(5)"}),
                    {366, Fields(position.GetString())},
                    Report({u"ERRORCODE", u"LVAR(1)", u"LVAR(2)", u"LVAR(3)", u"LVAR(4)", u"LVAR(5)"}),
                    {366, Fields(position.GetString())},
                    Location(locations),
                    Report({u"ERRORCODE", u"LVAR(1)", u"LVAR(2)", u"LVAR(3)", u"LVAR(4)", u"LVAR(5)"}),
                    {366, Fields(position.GetString())},
                    Location(locations),
                    Report({u"ERRORCODE", u"ERRORMSG"})});
    const auto reports = RunCase(1);
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"0", u"12:00:01", u"45.5", u"9.25", u"12.5", u"270"}))
        << Describe(reports[0]);
    EXPECT_EQ(reports[1], (std::vector<CString>{u"0", u"t", u"45.5", u"", u"1", u"h"})) << Describe(reports[1]);
    // A missing Speed: nothing is written.
    EXPECT_EQ(reports[2], (std::vector<CString>{u"-1002", u"t", u"45.5", u"", u"1", u"h"}));
    EXPECT_EQ(reports[3], (std::vector<CString>{u"-1", u"Error executing command on SatNav!\r\nNo fix"}));
    EXPECT_EQ(locations, (std::vector<CString>{u"1.1362", u"1.1359"}));
    EXPECT_EQ(RequestText(1), kHead + "<Command Name=\"GetPosition\"/>\r\n" + kTail);
}

// The parser stops at an answer of more values than the settings allow ([Limits]
// MaxImportValues, 12 here): the answer is judged as one without its root, as a
// malformed one is, and the position's targets keep their values. An answer of exactly
// the bound is judged as usual.
TEST_F(NavigatorLinkTest, AnswersPastTheValueBoundAreBadAnswers)
{
    std::filesystem::create_directories(project.DeviceRoot() / "Windows");
    std::ofstream(project.DeviceRoot() / "Windows" / "qclient.ini", std::ios::binary)
        << "[Limits]\r\nMaxImportValues=12\r\n";
    // The document, the two tags of the answer, its attribute and one per empty element.
    const auto answer = [](int elements) {
        std::string text = "<Answer Error=\"FALSE\">";
        for (int i = 0; i < elements; ++i)
            text += "<n/>";
        return text + "</Answer>\r\n\r\n";
    };
    Answer(1, answer(8));
    Answer(2, answer(9));
    // 14 values, all the position needs.
    Answer(3, "<Answer><UTCTime>t</UTCTime><Location>1,2</Location><Speed>3</Speed><Heading>h</Heading>"
              "<x a='1' b='2'/></Answer>\r\n\r\n");
    const CString position = u"LVAR(1)¤LVAR(2)¤LVAR(3)¤LVAR(4)¤LVAR(5)";
    std::vector<CString> locations;
    AddCasePage(1, {Connect(),
                    {351, u""},
                    Report({u"ERRORCODE"}),
                    {351, u""},
                    Location(locations),
                    Report({u"ERRORCODE", u"ERRORMSG"}),
                    {33, Fields(u"LVAR(1)¤1¤\"kept\"")},
                    {366, Fields(position.GetString())},
                    Location(locations),
                    Report({u"ERRORCODE", u"ERRORMSG", u"LVAR(1)"})});
    const auto reports = RunCase(1);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"0"}));
    EXPECT_EQ(reports[1], (std::vector<CString>{u"-1002", u"Error reading answer from SatNav!"}));
    EXPECT_EQ(reports[2], (std::vector<CString>{u"-1002", u"Error reading answer from SatNav!", u"kept"}));
    EXPECT_EQ(locations, (std::vector<CString>{u"1.1253", u"1.1358"}));
}

TEST_F(NavigatorLinkTest, DestinationAndLocationRequestsWithTheirValuesEscaped)
{
    state.flags.gpsUnitFactor = 100000;
    for (int n = 1; n <= 4; ++n)
        Answer(n, "<Answer Error=\"FALSE\"/>\r\n\r\n");
    EXPECT_EQ(RunRows({Connect(), {356, Fields(u"2¤1234567¤4567890")}, {357, Fields(u"1¤12.5¤-3")},
                       {356, Fields(u"3¤\"Main & <Side> 'St'\"¤9")}, {357, Fields(u"3¤\"Stra\u00DFe \u00FC\"")},
                       Report({u"ERRORCODE"})}),
              (std::vector<CString>{u"0"}));
    const std::string lat = "<Parameter Name=\"Location\" Type=\"Telogis.GeoBase.LatLon\">";
    const std::string text = "<Parameter Name=\"Location\" Type=\"System.String\">";
    EXPECT_EQ(RequestText(1), kHead + "<Command Name=\"SetDestination\">\r\n" + lat +
                                  "45.6789, 12.34567</Parameter>\r\n</Command>\r\n" + kTail);
    EXPECT_EQ(RequestText(2), kHead + "<Command Name=\"SetLocation\">\r\n" + lat +
                                  "-3, 12.5</Parameter>\r\n</Command>\r\n" + kTail);
    // A place cannot end its element or add markup: "&", "<", ">" and quotes are escaped.
    EXPECT_NE(RequestText(3).find(text + "Main &amp; &lt;Side&gt; &apos;St&apos;</Parameter>\r\n"), std::string::npos)
        << RequestText(3);
    // Characters outside ASCII travel as UTF-8.
    EXPECT_NE(RequestText(4).find(text + "Stra\xC3\x9F" "e \xC3\xBC</Parameter>"), std::string::npos);
}

TEST_F(NavigatorLinkTest, SendCommandStoresTheWholeAnswerAndLongAnswersAreCut)
{
    Answer(1, "<Any/>\r\n\r\n");
    Answer(2, std::string(2500, 'x'));
    std::vector<Row> rows{Connect()};
    for (int n = 0; n < 3; ++n) {
        rows.push_back({367, Fields(u"\"<Commands><Command Name='Ping'/></Commands>\"°101+°101ENTER°101+°101ENTER¤") +
                                 u"LVAR(" + IntToString(n + 1) + u")"});
    }
    rows.push_back(Report({u"ERRORCODE", u"LVAR(1)", u"LENGTH(LVAR(2))", u"LENGTH(LVAR(3))"}));
    const auto report = RunRows(rows);
    ASSERT_EQ(report.size(), 4u) << Describe(report);
    EXPECT_EQ(report[0], CString(u"0"));
    EXPECT_EQ(report[1], CString(u"<Any/>\r\n\r\n"));
    // 2000 bytes, then the rest of the same answer is read by the next exchange.
    EXPECT_EQ(report[2], CString(u"2000"));
    EXPECT_EQ(report[3], CString(u"500"));
    EXPECT_EQ(RequestText(1), "<Commands><Command Name='Ping'/></Commands>\r\n\r\n");
}

TEST_F(NavigatorLinkTest, ASilentNavigatorAndOneThatStopsHalfWay)
{
    Answer(2, "<Answer Error=\"FALSE\">");
    int64_t silentWait = 0;
    int64_t partialWait = 0;
    int64_t mark = 0;
    std::vector<CString> locations;
    const auto report = RunRows({Connect(),
                                 Check(u"mark1", [&](CMyFormDlg&) { mark = clock.Skipped(); }),
                                 {351, u""},
                                 Check(u"wait1", [&](CMyFormDlg&) { silentWait = clock.Skipped() - mark; }),
                                 Location(locations),
                                 Report({u"ERRORCODE", u"ERRORMSG"}),
                                 Check(u"mark2", [&](CMyFormDlg&) { mark = clock.Skipped(); }),
                                 {367, Fields(u"\"x\"°101+°101ENTER°101+°101ENTER¤LVAR(1)")},
                                 Check(u"wait2", [&](CMyFormDlg&) { partialWait = clock.Skipped() - mark; }),
                                 Report({u"ERRORCODE", u"LVAR(1)"})});
    EXPECT_EQ(ReportsRead().size(), 2u);
    EXPECT_EQ(ReportsRead()[0], (std::vector<CString>{u"-708", u"Error reading answer from SatNav!"}));
    EXPECT_EQ(locations, (std::vector<CString>{u"1.1250"}));
    // 241 pauses of half a second before an answer that never begins.
    EXPECT_EQ(silentWait, 120500);
    // Part of an answer is taken as the answer after 3 seconds without a byte.
    EXPECT_EQ(report, (std::vector<CString>{u"0", u"<Answer Error=\"FALSE\">"}));
    EXPECT_GE(partialWait, 3000);
    EXPECT_LT(partialWait, 120000);
}

// A navigator that sends one byte inside every pause never lets its answer end by a
// pause; the answer as a whole ends at its bound (the longest wait, about 120 seconds on
// the clock, as [Limits] MaxAnswerSeconds is less) with the failure of no answer, not after
// 2000 pauses with a text of the navigator's choosing.
TEST_F(NavigatorLinkTest, ANavigatorThatTricklesBytesEndsAtTheWholeAnswersBound)
{
    std::filesystem::create_directories(project.DeviceRoot() / "Windows");
    std::ofstream(project.DeviceRoot() / "Windows" / "qclient.ini", std::ios::binary)
        << "[Limits]\r\nMaxAnswerSeconds=1\r\n";
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    std::thread accepter([&] { clock.trickleTo = ::accept(listener, nullptr, nullptr); });
    std::vector<CString> locations;
    const auto report = RunRows({{352, IntToString(ntohs(address.sin_port))},
                                 Check(u"accepted", [&](CMyFormDlg&) { accepter.join(); }),
                                 {33, Fields(u"LVAR(1)¤1¤\"kept\"")},
                                 {367, Fields(u"\"x\"°101+°101ENTER°101+°101ENTER¤LVAR(1)")},
                                 Location(locations),
                                 Report({u"ERRORCODE", u"ERRORMSG", u"LVAR(1)"})});
    const int peer = clock.trickleTo.exchange(-1);
    if (accepter.joinable())
        accepter.join();
    if (peer >= 0)
        ::close(peer);
    ::close(listener);
    EXPECT_EQ(report, (std::vector<CString>{u"-708", u"Error reading answer from SatNav!", u"kept"}));
    EXPECT_EQ(locations, (std::vector<CString>{u"1.1250"}));
}

TEST_F(NavigatorLinkTest, ASecondConnectReplacesAndClosesTheFirstLink)
{
    Answer(1, "<Answer Error=\"FALSE\"/>\r\n\r\n");
    int first = -1;
    EXPECT_EQ(RunRows({Connect(), Check(u"first", [&](CMyFormDlg&) { first = state.navigatorSocket; }),
                       {352, IntToString(peer.Port() + 65536)}, {354, u""}, Report({u"ERRORCODE"})}),
              (std::vector<CString>{u"0"}));
    EXPECT_NE(first, -1);
    // The stand-in saw the first connection closed (the low 16 bits of the port count).
    for (int n = 0; n < 200 && !std::filesystem::exists(folder.Path() / "closed.txt"); ++n)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ReadBytes(folder.Path() / "closed.txt"), "1");
}

// Regression: each project's end closed the navigator link with the project's sockets,
// so the next project of the run found no link.
TEST_F(NavigatorLinkTest, TheLinkOutlivesTheProjectWhoseEndClosesItsSockets)
{
    Answer(1, "<Answer Error=\"FALSE\"/>\r\n\r\n");
    // Shop connects, holds a socket of its own in slot 3 and hands over to Other.
    int ownEnd = -1;
    int navigatorLink = -1;
    AddFirstPageRows(project, {Connect(), Check(u"socket", [&](CMyFormDlg& page) {
                                   int pair[2];
                                   ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
                                   page.appState->sockets[2] = pair[0];
                                   ownEnd = pair[1];
                                   navigatorLink = page.appState->navigatorSocket;
                               }),
                               {17, Fields(u"\"Other\"¤0¤0")}});
    std::vector<int> seen;
    testing_support::AddProjectBeside(project.DeviceRoot(), u"Other", [&](testing_support::ProjectFixture& other) {
        AddFirstPageRows(other, {Check(u"slots",
                                       [&](CMyFormDlg& page) {
                                           seen = {page.appState->sockets[2], page.appState->navigatorSocket};
                                       }),
                                 {354, u""}, Report({u"ERRORCODE", u"ERRORMSG"}), {kCloseFormCode, u""}});
    });
    const Reports reports = RunLauncher(u"Shop");
    EXPECT_NE(navigatorLink, -1);
    EXPECT_EQ(seen, (std::vector<int>{-1, navigatorLink}));
    EXPECT_EQ(LastReport(reports), (std::vector<CString>{u"0", u""}));
    EXPECT_EQ(RequestText(1), kHead + "<Command Name=\"Show\" />\r\n" + kTail);
    // Shop's own socket was shut down and closed at its end: the other end reads its end.
    ASSERT_NE(ownEnd, -1);
    char byte = 0;
    EXPECT_EQ(::recv(ownEnd, &byte, 1, MSG_DONTWAIT), 0);
    ::close(ownEnd);
}

TEST_F(NavigatorLinkTest, StartRunsTheProgramWithoutAShell)
{
    std::vector<CString> locations;
    CString message;
    EXPECT_EQ(RunRows({{350, Fields(u"\"\\Program Files\\Nowhere\\SatNav.exe\"")}, Location(locations),
                       Check(u"message", [&](CMyFormDlg&) { message = state.sharedError.message; }),
                       Report({u"ERRORCODE"})}),
              (std::vector<CString>{u"-4"}));
    EXPECT_EQ(locations, (std::vector<CString>{u"1.1242"}));
    // The system's message and its number in brackets.
    EXPECT_TRUE(message.GetLength() > 3 && message.Right(1) == CString(u")") && message.Find(u'(') > 0)
        << message.ToUtf8();
}

// Without a path the program is SatNav\SatNav.exe in the folder the device names for its
// programs, and "\Program Files\SatNav\SatNav.exe" when it names none.
TEST_F(NavigatorLinkTest, TheDefaultProgramLiesInTheDevicesProgramFilesFolder)
{
    struct Case {
        const char* name;
        std::optional<CString> programFiles;
        std::filesystem::path program;
    };
    const std::vector<Case> cases = {
        {"the device's own folder", u"\\Program Files", "Program Files/SatNav/SatNav"},
        {"a folder named with its closing separator", u"\\Apps\\", "Apps/SatNav/SatNav"},
        {"a folder named without it", u"\\Storage\\Programs", "Storage/Programs/SatNav/SatNav"},
        {"no folder named", std::nullopt, "Program Files/SatNav/SatNav"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::filesystem::path marker = folder.Path() / ("started" + std::to_string(i));
        const std::filesystem::path program = project.DeviceRoot() / c.program;
        std::filesystem::create_directories(program.parent_path());
        std::ofstream(program) << "#!/bin/sh\necho \"$#\" > '" << marker.string() << "'\n";
        ::chmod(program.c_str(), 0755);
        platform::SetProgramFilesFolder(c.programFiles);
        const std::vector<CString> report = RunRows({{350, u""}, Report({u"ERRORCODE"})});
        platform::SetProgramFilesFolder(CString(u"\\Program Files"));
        EXPECT_EQ(report, (std::vector<CString>{u"0"}));
        for (int n = 0; n < 500 && ReadBytes(marker).empty(); ++n)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(ReadBytes(marker), "0\n");
        std::filesystem::remove(program);
    }
}

}  // namespace
