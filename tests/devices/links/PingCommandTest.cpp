// The ping command (236) as a project runs it: echoes to the loopback host are answered
// and timed, a TEST-NET address stays silent, and the failures (unknown host, no ICMP
// socket allowed) store nothing.
#include "NetCommandsTestSupport.h"

#include "actions/CommandSupport.h"
#include "foundation/SystemHelpers.h"
#include "platform/IcmpEcho.h"
#include "platform/LastError.h"

namespace {

using namespace net_test;

// Adds to the shared fixture only the reset of the ICMP refusal switch, which is set through a
// free function and so outlives the test object.
class PingTest : public NetCommandsTest {
protected:
    void TearDown() override
    {
        // FailuresStoreNothing ends with the switch on, because its last case refuses sockets.
        // Without this reset a later ping test in the same process would be refused too.
        platform::SetIcmpSocketsRefused(false);
        NetCommandsTest::TearDown();
    }
};

// The texts of a list joined with a separator, as numbers.
std::vector<int> Times(const CString& list, char16_t separator)
{
    std::vector<int> times;
    for (const CString& item : command_support::SplitPlain(list, separator))
        times.push_back(StringToInt(item));
    return times;
}

TEST_F(PingTest, LoopbackAnswersEveryRequestAndSilentAddressNone)
{
    // The first run names its separator by code: "<44>" is the comma that the times are split at
    // below. The third run leaves that field empty.
    AddCasePage(1, {{236, Fields(u"\"127.0.0.1\"¤3¤0¤0¤LVAR(1)¤LVAR(2)¤LVAR(3)¤\"<44>\"")}, Error(),
                    Report({u"LVAR(1)", u"LVAR(2)", u"LVAR(3)"}),
                    {236, Fields(u"\"203.0.113.7\"¤1¤16¤300¤LVAR(4)¤LVAR(5)¤LVAR(6)¤")}, Error(),
                    Report({u"LVAR(4)", u"LVAR(5)", u"LVAR(6)"}),
                    {236, Fields(u"\"127.0.0.1\"¤2¤32¤1000¤LVAR(7)¤LVAR(8)¤LVAR(9)¤")}, Error(),
                    Report({u"LVAR(7)", u"LVAR(8)", u"LVAR(9)"})});
    OpenProjectAndData();
    const auto reports = RunCase(1);
    EXPECT_EQ(errors, (std::vector<ErrorRow>{Success(), Success(), Success()}));
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0][0], CString(u"3"));
    const std::vector<int> times = Times(reports[0][1], u',');
    // The average below divides by a fixed 3, so the test stops here if a time is missing.
    ASSERT_EQ(times.size(), 3u);
    double sum = 0;
    for (int time : times)
        sum += time;
    // The average is rounded to the nearest whole number: times 1, 2 and 2 give 5 / 3 + 0.5 =
    // 2.17, stored as 2. The sum is a double so that the division keeps its fraction.
    EXPECT_EQ(StringToInt(reports[0][2]), static_cast<int>(sum / 3 + 0.5));
    // Silence is a result, not an error: the count and the average are stored as 0 and the list as
    // empty, while the error row above still reports success.
    EXPECT_EQ(reports[1], (std::vector<CString>{u"0", u"", u"0"}));
    // An empty separator joins the times with a carriage return.
    EXPECT_EQ(reports[2][0], CString(u"2"));
    EXPECT_EQ(Times(reports[2][1], u'\r').size(), 2u);
}

TEST_F(PingTest, LimitsOfCountAndSize)
{
    // No request for a count below 1; a size above 65535 sends a shorter request whose
    // reply never matches.
    AddCasePage(1, {{236, Fields(u"\"127.0.0.1\"¤0¤0¤0¤LVAR(1)¤LVAR(2)¤LVAR(3)¤")}, Error(),
                    Report({u"LVAR(1)", u"LVAR(2)", u"LVAR(3)"}),
                    {236, Fields(u"\"127.0.0.1\"¤1¤65544¤500¤LVAR(4)¤LVAR(5)¤LVAR(6)¤")}, Error(),
                    Report({u"LVAR(4)", u"LVAR(5)", u"LVAR(6)"})});
    OpenProjectAndData();
    const auto reports = RunCase(1);
    // Neither limit is reported as an error; both runs succeed and store the same values as a
    // silent host.
    EXPECT_EQ(errors, (std::vector<ErrorRow>{Success(), Success()}));
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], (std::vector<CString>{u"0", u"", u"0"}));
    EXPECT_EQ(reports[1], (std::vector<CString>{u"0", u"", u"0"}));
}

TEST_F(PingTest, FailuresStoreNothing)
{
    // The expected message takes the system's text from the same helper, so the test does not
    // depend on its wording.
    platform::SetLastError(platform::kErrorAccessDenied);
    const CString denied = GetLastErrorText(false);
    struct Case {
        const char16_t* host;
        bool refuseSockets;
        ErrorRow expected;
    };
    const Case cases[] = {
        {u"\"no-such-host.invalid\"", false, Expect(-703, u"Unable to resolve address!", u"1.829")},
        {u"\"127.0.0.1\"", true, Expect(-1, u"Error creating icmp file!\r\n" + denied, u"1.831")},
    };
    std::vector<Row> rows;
    int reference = 0;
    for (const Case& c : cases) {
        const bool refuse = c.refuseSockets;
        // The switch is set by a row just ahead of each ping, since the rows run only in RunCase,
        // after this loop has ended. That is also why the loop's local flag is captured by value.
        rows.push_back(Check(u"sockets" + IntToString(reference), [refuse](CMyFormDlg&) {
            platform::SetIcmpSocketsRefused(refuse);
        }));
        // Each case gets three variables of its own: LVAR(1) to LVAR(3), then LVAR(4) to LVAR(6).
        // A value stored by one case cannot show up in the other's report.
        const CString first = u"LVAR(" + IntToString(++reference) + u")";
        const CString second = u"LVAR(" + IntToString(++reference) + u")";
        const CString third = u"LVAR(" + IntToString(++reference) + u")";
        rows.push_back({236, CString(c.host) + Fields(u"¤1¤8¤100¤") + first + u'\x02' + second + u'\x02' + third});
        rows.push_back(Error());
        rows.push_back(Report({first.GetString(), second.GetString(), third.GetString()}));
    }
    AddCasePage(1, rows);
    OpenProjectAndData();
    const auto reports = RunCase(1);
    std::vector<ErrorRow> expected;
    for (const Case& c : cases)
        expected.push_back(c.expected);
    EXPECT_EQ(errors, expected);
    ASSERT_EQ(reports.size(), std::size(cases));
    // Three empty texts mean that nothing was stored; a ping that ran without an answer would have
    // left "0", "" and "0".
    for (const auto& report : reports)
        EXPECT_EQ(report, (std::vector<CString>{u"", u"", u""}));
}

}  // namespace
