// The program's lines on standard error never hold the thread that says them: with
// standard error a pipe that is full and nobody reads, a text of 200,000 characters and
// thousands of lines are queued or dropped at once; once the pipe is read again the
// capped text, the count of what was dropped and the next line come out in order. And the
// number settings are read whole: a value spelled wrong gives the default and a line,
// never its first digits.
#include "platform/Diagnostics.h"
#include "platform/NumberSetting.h"

#include "support/DeviceFolder.h"
#include "support/TimeBounds.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

using testing_support::TimeBound;

// A pipe put in place of standard error, filled to the brim: whatever writes to it waits
// until the test reads. The destructor puts standard error back.
class FullStandardError {
public:
    FullStandardError()
    {
        if (::pipe2(m_ends, O_CLOEXEC) != 0)
            return;
        // Filled through the test's own end, made non-blocking for that (the pipe is the
        // test's, nobody else shares it).
        const int flags = ::fcntl(m_ends[1], F_GETFL);
        ::fcntl(m_ends[1], F_SETFL, flags | O_NONBLOCK);
        const std::string block(4096, 'x');
        while (::write(m_ends[1], block.data(), block.size()) > 0)
            m_filled += block.size();
        ::fcntl(m_ends[1], F_SETFL, flags);
        m_saved = ::dup(STDERR_FILENO);
        m_ready = m_saved >= 0 && ::dup2(m_ends[1], STDERR_FILENO) == STDERR_FILENO;
    }
    ~FullStandardError()
    {
        if (m_saved >= 0) {
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
        }
        for (const int end : m_ends)
            if (end >= 0)
                ::close(end);
    }
    FullStandardError(const FullStandardError&) = delete;
    FullStandardError& operator=(const FullStandardError&) = delete;

    bool Ready() const { return m_ready && m_filled > 0; }

    // Reads what the pipe holds beyond the filling until `until` appears in it; false when
    // it did not within `milliseconds`.
    bool ReadUntil(const std::string& until, int milliseconds, std::string& read)
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        char buffer[65536];
        while (read.find(until) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUp -
                                                                                     std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd in{m_ends[0], POLLIN, 0};
            if (::poll(&in, 1, static_cast<int>(left.count())) != 1)
                continue;
            const ssize_t got = ::read(m_ends[0], buffer, sizeof buffer);
            if (got <= 0)
                return false;
            size_t from = 0;
            while (m_filled > 0 && from < static_cast<size_t>(got)) {
                ++from;
                --m_filled;
            }
            read.append(buffer + from, static_cast<size_t>(got) - from);
        }
        return true;
    }

private:
    int m_ends[2] = {-1, -1};
    int m_saved = -1;
    size_t m_filled = 0;
    bool m_ready = false;
};

TEST(Diagnostics, AFullStandardErrorHoldsNoThreadThatTellsSomething)
{
    // What tests before this one in the same process queued goes to their standard error,
    // not into the pipe read below.
    platform::FlushDiagnostics(std::chrono::seconds(10), std::chrono::seconds(10));
    FullStandardError error;
    ASSERT_TRUE(error.Ready());
    const uint64_t droppedBefore = platform::DroppedDiagnostics();
    const auto began = std::chrono::steady_clock::now();
    // A box's text of 200,000 characters, then far more lines than the queue holds: none
    // of these calls waits for the pipe, which takes nothing.
    platform::WriteDiagnostic("message box \"Long\"\n  " + std::string(200000, 'a') + "\n");
    for (int line = 0; line < 5000; ++line)
        platform::WriteDiagnostic("line " + std::to_string(line) + " " + std::string(80, 'b'));
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
    std::printf("[ measured ] 5001 texts told to a full standard error in %lld ms\n", static_cast<long long>(took));
    const uint64_t dropped = platform::DroppedDiagnostics() - droppedBefore;
    // The writer may have taken the long text out of the queue before the lines came.
    EXPECT_GE(dropped, 5001u - platform::kDiagnosticQueueTexts - 1);
    EXPECT_LT(dropped, 5001u);
    // The end's flush gives up on a pipe that takes nothing, after its stall.
    EXPECT_FALSE(platform::FlushDiagnostics(std::chrono::milliseconds(100), std::chrono::seconds(10)));

    // Read again: the long text capped and the lines queued; then, once there is room, the
    // count of those dropped before the next line.
    std::string read;
    ASSERT_TRUE(error.ReadUntil("line 1000 ", TimeBound(20000), read)) << read.substr(0, 2000);
    platform::WriteDiagnostic("the last line");
    ASSERT_TRUE(error.ReadUntil("the last line\n", TimeBound(20000), read)) << read.substr(0, 2000);
    EXPECT_EQ(read.rfind("message box \"Long\"\n  aaaa", 0), 0u) << read.substr(0, 200);
    const size_t capped = read.find("more bytes of this text left out)\n");
    ASSERT_NE(capped, std::string::npos);
    EXPECT_LE(capped, platform::kLongestDiagnostic);
    EXPECT_NE(read.find("line 0 bbbb"), std::string::npos);
    // Each notice counts the lines dropped since the one before (the writer may free a slot
    // for one in the middle of the burst); together they count every line dropped, and the
    // last comes before the next line written.
    const std::regex noticeLine("qclient: ([0-9]+) lines for standard error were dropped: it did not take them in time\n");
    uint64_t counted = 0;
    size_t lastNotice = std::string::npos;
    for (auto match = std::sregex_iterator(read.begin(), read.end(), noticeLine); match != std::sregex_iterator();
         ++match) {
        counted += std::stoull((*match)[1].str());
        lastNotice = static_cast<size_t>(match->position(0) + match->length(0));
    }
    EXPECT_EQ(counted, dropped) << read.substr(read.size() > 400 ? read.size() - 400 : 0);
    EXPECT_EQ(lastNotice, read.size() - std::string("the last line\n").size());
    EXPECT_TRUE(platform::FlushDiagnostics(std::chrono::seconds(10), std::chrono::seconds(10)));
}

// Each spelling of a number setting: the value it gives and whether a line says it was not
// taken. A prefix of digits is never taken for the number.
TEST(Diagnostics, NumberSettingsAreReadWhole)
{
    DeviceFolder device;
    struct Row {
        const char* spelled;  // nullptr: the key is missing
        int64_t value;
        bool told;
    };
    constexpr int64_t kDefault = 5000;
    const Row rows[] = {
        {nullptr, kDefault, false},   {"", kDefault, false},      {"250000", 250000, false},
        {"1", 1, false},              {"3600000", 3600000, false}, {"0042", 42, false},
        {"1e9", kDefault, true},      {"-1", kDefault, true},     {"0", kDefault, true},
        {"3600001", kDefault, true},  {"text", kDefault, true},   {"12ms", kDefault, true},
        {"+5", kDefault, true},       {"1.5", kDefault, true},    {"99999999999999999999", kDefault, true},
        {"0x10", kDefault, true},     {"1 000", kDefault, true},
    };
    size_t index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.spelled != nullptr ? row.spelled : "(missing)");
        ++index;
        std::filesystem::create_directories(device.Path() / "Windows");
        {
            std::ofstream settings(device.Path() / "Windows" / "qclient.ini", std::ios::binary | std::ios::trunc);
            settings << "[Device]\n";
            if (row.spelled != nullptr)
                settings << "RunEndGrace=" << row.spelled << "\n";
            // Another size each time: the file is read again.
            settings << "; " << std::string(index * 32, '-') << "\n";
        }
        testing::internal::CaptureStderr();
        const int64_t value = platform::NumberSetting(u"Device", u"RunEndGrace", kDefault, 1, 3600000);
        // Read again: said once.
        platform::NumberSetting(u"Device", u"RunEndGrace", kDefault, 1, 3600000);
        platform::FlushDiagnostics(std::chrono::seconds(5), std::chrono::seconds(10));
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(value, row.value);
        if (row.told) {
            EXPECT_EQ(said, "qclient: [Device] RunEndGrace=" + std::string(row.spelled) +
                                " in the device settings is not a whole number from 1 to 3600000: 5000 is used\n");
        } else {
            EXPECT_EQ(said, "");
        }
    }
}

}  // namespace
