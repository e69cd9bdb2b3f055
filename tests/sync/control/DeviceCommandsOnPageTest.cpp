// The device commands on real pages: 116 and 117 set the device clock's date or time of
// day, read back through the device clock while a clock stands still (the host's time
// never moves); 129 creates folders under the device root; 200 reads the memory figures,
// compared with the host's own from sysinfo.
#include "LocalCommandsTestSupport.h"

#include "platform/LastError.h"
#include "platform/Time.h"

#include <sys/sysinfo.h>

#include <cstdlib>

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
};

TEST_F(DeviceCommandsTest, DateAndTimeMoveOnlyTheDeviceClock)
{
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
    const uint64_t available = (uint64_t{host.freeram} + host.bufferram) * unit;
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
