// The device commands on real pages: 116 and 117 set the host's clock through systemd's
// time service (a stand-in on a bus of the test's own receives the request; the real
// clock is never touched) or, with the settings' stand-in clock, keep the time inside the
// program, read back while a clock stands still; 129 creates folders under the device
// root; 200 reads the memory figures, compared with the host's own from sysinfo and
// /proc/meminfo.
#include "LocalCommandsTestSupport.h"

#include "platform/LastError.h"
#include "platform/Time.h"
#include "support/BluezPeer.h"
#include "support/ServicePeer.h"

#include <sys/sysinfo.h>

#include <cstdlib>
#include <ctime>
#include <fstream>

namespace sync_control_test {
namespace {

// 2027-06-15 08:41:27 UTC.
constexpr int64_t kStillUtcMs = 1'813'653'687'000;

struct ClockCase {
    int code;
    const char16_t* value;
    const char16_t* date;      // expected device date afterwards, "" for unchanged
    const char16_t* time;      // expected device time of day afterwards, "" for unchanged
    const char16_t* location;  // "" for success
};

CString DateOf(const platform::SystemTime& t) { return CString::Formatted(u"%04u%02u%02u", t.year, t.month, t.day); }
CString TimeOf(const platform::SystemTime& t)
{
    return CString::Formatted(u"%02u%02u%02u", t.hour, t.minute, t.second);
}

class DeviceCommandsTest : public LocalCommandsTest {
protected:
    void TearDown() override
    {
        platform::ResetLocalTime();
        LocalCommandsTest::TearDown();
    }
    void WriteSettings(const std::string& text)
    {
        std::filesystem::create_directories(project.DeviceRoot() / "Windows");
        std::ofstream(project.DeviceRoot() / "Windows" / "qclient.ini", std::ios::binary) << text;
    }
};

// The local date and time of a UTC instant in microseconds, as the C library gives them.
std::tm LocalOf(int64_t microseconds)
{
    const time_t seconds = static_cast<time_t>(microseconds / 1'000'000);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    return local;
}

TEST_F(DeviceCommandsTest, DateAndTimeReachTheHostsTimeService)
{
    testing_support::PrivateBus bus;
    if (bus.Address().empty())
        GTEST_SKIP() << "dbus-daemon cannot be started";
    testing_support::ServicePeer timedated(bus.Address(), "org.freedesktop.timedate1");
    ASSERT_TRUE(timedated.Serving()) << "without the stand-in the request could reach the real clock";
    testing_support::SystemBusAddress useBus(bus.Address());

    platform::SystemTime before;
    const PageReports reports = RunOne({
        Check(u"now", [&](CMyFormDlg&) { before = platform::GetLocalTime(); }),
        {116, Fields(u"\"20280229\"")},
        ReportError(),
        {117, Fields(u"\"0930\"")},
        ReportError(),
        Check(u"refuse", [&](CMyFormDlg&) {
            timedated.Refuse("SetTime", "org.freedesktop.DBus.Error.AccessDenied", "Permission denied");
        }),
        {117, Fields(u"\"1015\"")},
        ReportError(),
        {116, Fields(u"\"20270229\"")},  // no such day: never asked
        ReportError(),
    });
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0], kNoError);
    EXPECT_EQ(reports[1], kNoError);
    const CString refused = platform::GetSystemMessage(platform::kErrorAccessDenied) +
                            u"The time service refused to set the clock: Permission denied "
                            u"(org.freedesktop.DBus.Error.AccessDenied)\r\n(5)";
    EXPECT_EQ(reports[2], ErrorRecord(u"-1", refused, u"1.434")) << Describe(reports[2]);
    EXPECT_EQ(reports[3], ErrorRecord(u"-1", platform::GetSystemMessage(platform::kErrorInvalidParameter) + u"(87)",
                                      u"1.433"));

    // SetTime(usec_utc, relative = false, interactive = false), an absolute UTC time.
    const std::vector<std::string> calls = timedated.Calls();
    ASSERT_EQ(calls.size(), 3u);
    std::vector<int64_t> sent;
    for (const std::string& call : calls) {
        const std::string head = "/org/freedesktop/timedate1 org.freedesktop.timedate1.SetTime(xbb) ";
        ASSERT_EQ(call.rfind(head, 0), 0u) << call;
        ASSERT_EQ(call.substr(call.size() - 12), " false false") << call;
        sent.push_back(std::stoll(call.substr(head.size())));
        EXPECT_EQ(sent.back() % 1'000'000, 0) << "whole seconds";
    }
    // 116: the leap day at the time of day it was then.
    const std::tm leapDay = LocalOf(sent[0]);
    EXPECT_EQ(leapDay.tm_year + 1900, 2028);
    EXPECT_EQ(leapDay.tm_mon + 1, 2);
    EXPECT_EQ(leapDay.tm_mday, 29);
    const int then = before.hour * 3600 + before.minute * 60 + before.second;
    const int sentTime = leapDay.tm_hour * 3600 + leapDay.tm_min * 60 + leapDay.tm_sec;
    EXPECT_GE(sentTime, then);
    EXPECT_LE(sentTime, then + 10);
    // 117: today (the host's clock never moved) at 09:30:00.
    std::tm nineThirty{};
    nineThirty.tm_year = before.year - 1900;
    nineThirty.tm_mon = before.month - 1;
    nineThirty.tm_mday = before.day;
    nineThirty.tm_hour = 9;
    nineThirty.tm_min = 30;
    nineThirty.tm_isdst = -1;
    EXPECT_EQ(sent[1], static_cast<int64_t>(std::mktime(&nineThirty)) * 1'000'000);
    const std::tm tenFifteen = LocalOf(sent[2]);
    EXPECT_EQ(tenFifteen.tm_hour * 100 + tenFifteen.tm_min, 1015);
}

TEST_F(DeviceCommandsTest, DateAndTimeOfTheStandInClockMoveOnlyTheDeviceClock)
{
    WriteSettings("[Device]\nClock=StandIn\n");
    const ClockCase cases[] = {
        {116, u"\"20280229\"", u"20280229", u"", u""},  // a leap day; the time of day stays
        {116, u"\"20270229\"", u"", u"", u"1.433"},     // no such day
        {116, u"\"2027AB01\"", u"", u"", u"1.433"},     // a month that is no number reads as 0
        {116, u"\"\"", u"", u"", u"1.433"},
        {117, u"\"0930\"", u"", u"093000", u""},        // completed with zeros on the right
        {117, u"\"235959\"", u"", u"235959", u""},
        {117, u"\"9\"", u"", u"", u"1.434"},            // hour 90
        {117, u"\"-10000\"", u"", u"", u"1.434"},       // a minus sign never becomes a valid hour
        {117, u"\"1260\"", u"", u"", u"1.434"},         // minute 60
    };
    std::vector<Row> rows;
    std::vector<std::pair<platform::SystemTime, platform::SystemTime>> readings(std::size(cases));
    std::vector<int64_t> hostUtc(std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const CString name = IntToString(static_cast<int>(i));
        rows.push_back(FreezeClock(kStillUtcMs));
        rows.push_back(Check(u"before " + name, [&, i](CMyFormDlg&) {
            platform::ResetLocalTime();
            readings[i].first = platform::GetLocalTime();
        }));
        rows.push_back({cases[i].code, Fields(cases[i].value)});
        rows.push_back(Check(u"after " + name, [&, i](CMyFormDlg&) {
            readings[i].second = platform::GetLocalTime();
            hostUtc[i] = platform::GetClock().UtcMs();
        }));
        rows.push_back(ThawClock());
        rows.push_back(ReportError());
    }
    const PageReports reports = RunOne(rows);
    ASSERT_EQ(reports.size(), std::size(cases));
    const CString refused = platform::GetSystemMessage(platform::kErrorInvalidParameter) + u"(87)";
    for (size_t i = 0; i < std::size(cases); ++i) {
        const ClockCase& c = cases[i];
        SCOPED_TRACE(CString(c.value).ToUtf8());
        const auto& [before, after] = readings[i];
        const bool fails = CString(c.location) != u"";
        EXPECT_EQ(reports[i], fails ? ErrorRecord(u"-1", refused, c.location) : kNoError) << Describe(reports[i]);
        EXPECT_EQ(DateOf(after), CString(c.date) != u"" ? CString(c.date) : DateOf(before));
        EXPECT_EQ(TimeOf(after), CString(c.time) != u"" ? CString(c.time) : TimeOf(before));
        EXPECT_EQ(after.milliseconds, fails ? before.milliseconds : 0);
        EXPECT_EQ(hostUtc[i], kStillUtcMs) << "the host's clock never moves";
    }
}

TEST_F(DeviceCommandsTest, FolderPathCreatesEveryLevelOnceAndOnlyUnderTheRoot)
{
    const CString exists = platform::GetSystemMessage(platform::kErrorAlreadyExists) + u"(183)";
    const std::string outside = "qclient-escape-" + std::to_string(::getpid());
    const PageReports reports = RunOne({
        {129, Fields(u"\"\\Level1\\Level2\\Level3\"")},
        ReportError(),
        {129, Fields(u"\"\\Level1\\Level2\\Level3\"")},
        ReportError(),
        {129, Fields(u"\"\\Trail1\\Trail2\\\"")},
        ReportError(),
        {129, Fields((u"\"\\..\\..\\" + CString(outside.c_str()) + u"\"").GetString())},
        ReportError(),
    });
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0], kNoError);
    EXPECT_TRUE(std::filesystem::is_directory(Host("Level1/Level2/Level3")));
    EXPECT_EQ(reports[1], ErrorRecord(u"-515", exists, u"1.446")) << "the last folder exists";
    // The folders before a trailing "\" are made by the loop, the last by the path itself.
    EXPECT_EQ(reports[2], kNoError);
    EXPECT_TRUE(std::filesystem::is_directory(Host("Trail1/Trail2")));
    EXPECT_EQ(reports[3], kNoError);
    EXPECT_TRUE(std::filesystem::is_directory(Host(outside))) << "\"..\" stops at the device root";
    EXPECT_FALSE(std::filesystem::exists(project.DeviceRoot().parent_path() / outside));
}

TEST_F(DeviceCommandsTest, MemoryStatusAgreesWithTheHostsFigures)
{
    const PageReports reports = RunOne({
        {200, Fields(u"VAR(1)¤VAR(2)¤VAR(3)¤VAR(4)¤VAR(5)¤VAR(6)¤VAR(7)")},
        Report({u"VAR(1)", u"VAR(2)", u"VAR(3)", u"VAR(4)", u"VAR(5)", u"VAR(6)", u"VAR(7)", u"ERRORCODE"}),
        {33, Fields(u"VAR(9)¤1¤\"kept\"")},
        {200, Fields(u"VAR(8)¤¤VAR(10)")},
        Report({u"VAR(8)", u"VAR(9)", u"VAR(10)"}),
    });
    struct sysinfo host {};
    ASSERT_EQ(::sysinfo(&host), 0);
    ASSERT_EQ(reports.size(), 2u);
    ASSERT_EQ(reports[0].size(), 8u);
    std::vector<uint64_t> figures;
    for (size_t i = 0; i < 7; ++i)
        figures.push_back(std::strtoull(reports[0][i].ToUtf8().c_str(), nullptr, 10));
    const uint64_t unit = host.mem_unit;
    const uint64_t total = uint64_t{host.totalram} * unit;
    // Available is the kernel's MemAvailable, the page cache that can be dropped included
    // (free and buffers alone count the cache as used).
    uint64_t available = 0;
    {
        std::ifstream meminfo("/proc/meminfo");
        std::string key;
        uint64_t kilobytes = 0;
        std::string rest;
        while (meminfo >> key >> kilobytes && std::getline(meminfo, rest))
            if (key == "MemAvailable:")
                available = kilobytes * 1024;
    }
    ASSERT_GT(available, 0u) << "this kernel gives no MemAvailable";
    const uint64_t swapTotal = uint64_t{host.totalswap} * unit;
    const uint64_t swapFree = uint64_t{host.freeswap} * unit;
    // What moves between the two readings: a twentieth of the memory at most.
    const uint64_t tolerance = total / 20;
    const auto near = [tolerance](uint64_t a, uint64_t b) { return (a > b ? a - b : b - a) <= tolerance; };
    EXPECT_LE(figures[0], 100u);
    EXPECT_NEAR(static_cast<double>(figures[0]), 100.0 * static_cast<double>(total - available) / total, 5.0);
    EXPECT_EQ(figures[1], total);
    EXPECT_TRUE(near(figures[2], available)) << figures[2] << " / " << available;
    EXPECT_EQ(figures[3], total + swapTotal);
    EXPECT_TRUE(near(figures[4], available + swapFree)) << figures[4];
    EXPECT_GT(figures[5], 0u);
    EXPECT_GT(figures[6], 0u);
    EXPECT_LT(figures[6], figures[5]) << "the process has mapped something";
    EXPECT_EQ(reports[0][7], CString(u"0")) << "the error record is left alone";
    // An empty reference stores nothing; references past the end are not there.
    EXPECT_FALSE(reports[1][0].IsEmpty());
    EXPECT_EQ(reports[1][1], CString(u"kept"));
    EXPECT_FALSE(reports[1][2].IsEmpty());
}

}  // namespace
}  // namespace sync_control_test
