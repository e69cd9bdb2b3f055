// Current date and time texts and time stamps on a virtual clock: the counter stands in
// for the milliseconds within one second, per owner, and wraps after 999.
#include "foundation/TimeStamps.h"

#include "platform/Clock.h"
#include "platform/Time.h"

#include <gtest/gtest.h>

namespace {

class TimeStampsTest : public ::testing::Test {
protected:
    // The device clock at 2021-03-04 05:06:07 and the given milliseconds.
    void SetTime(int milliseconds)
    {
        // The day is the fourth value; the 0 before it takes no part in the expected texts. A
        // failing ASSERT here leaves SetTime but not the test that called it.
        ASSERT_TRUE(platform::SetLocalTime({2021, 3, 0, 4, 5, 6, 7, static_cast<uint16_t>(milliseconds)}));
    }
    // Runs before the members are destroyed, so the local time is reset while the virtual clock
    // still exists.
    void TearDown() override { platform::ResetLocalTime(); }

    platform::VirtualClock m_clock;
    // Built from m_clock, so it must be declared after it; members are destroyed in reverse order.
    platform::ScopedClock m_scoped{m_clock};
};

TEST_F(TimeStampsTest, CurrentDateAndTimeFillOnlyTheGivenTargets)
{
    SetTime(0);
    CString date = u"old";
    CString time = u"old";
    GetCurrentDateTime(&date, nullptr);
    EXPECT_EQ(date, CString(u"20210304"));
    GetCurrentDateTime(nullptr, &time);
    EXPECT_EQ(time, CString(u"050607"));
    GetCurrentDateTime(nullptr, nullptr);
}

TEST_F(TimeStampsTest, StampsCountWithinOneSecondOnAClockWithoutMilliseconds)
{
    SetTime(0);
    TimeStampCounter owner;
    TimeStampCounter other;
    CString date;
    CString time;
    const char16_t* expected[] = {u"050607000", u"050607001", u"050607002"};
    for (const char16_t* want : expected) {
        GetTimeStamp(owner, date, time);
        EXPECT_EQ(date, CString(u"20210304"));
        EXPECT_EQ(time, CString(want));
    }
    GetTimeStamp(other, date, time);  // another owner counts on its own
    EXPECT_EQ(time, CString(u"050607000"));
    // The second turns from 07 to 08, so the count restarts at 000. The next call, through
    // GetTimeStampText, gives 001 because both functions advance the same owner's counter.
    m_clock.Advance(1000);
    GetTimeStamp(owner, date, time);
    EXPECT_EQ(time, CString(u"050608000"));
    EXPECT_EQ(GetTimeStampText(owner), CString(u"20210304050608001"));
}

TEST_F(TimeStampsTest, TheThousandAndFirstStampOfASecondWraps)
{
    SetTime(0);
    TimeStampCounter owner;
    CString last;
    for (int i = 0; i < 1000; ++i)
        last = GetTimeStampText(owner);
    EXPECT_EQ(last, CString(u"20210304050607999"));
    // The first stamp was 000, so call 1000 gave 999 and this one repeats the first text.
    EXPECT_EQ(GetTimeStampText(owner), CString(u"20210304050607000"));
}

TEST_F(TimeStampsTest, ClockMillisecondsAreUsedAndLeaveTheCounterAlone)
{
    SetTime(0);
    TimeStampCounter owner;
    GetTimeStampText(owner);
    GetTimeStampText(owner);  // counter at 1
    SetTime(45);
    EXPECT_EQ(GetTimeStampText(owner), CString(u"20210304050607045"));
    // Back at 0 milliseconds the count goes on from 1 to 2, so the stamp of 045 changed neither
    // the count nor the remembered second.
    SetTime(0);
    EXPECT_EQ(GetTimeStampText(owner), CString(u"20210304050607002"));
    EXPECT_EQ(owner.lastTime, CString(u"050607"));
    EXPECT_EQ(owner.sameSecondCount, 2);
}

}  // namespace
