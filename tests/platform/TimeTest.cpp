// Date and time on the replaceable clock: calendar arithmetic, the device's own local
// time setting, the wrapping tick count, the time zone and the random generator.
#include "platform/Time.h"

#include "platform/Clock.h"
#include "platform/LastError.h"
#include "support/DeviceFolder.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using platform::SystemTime;

TEST(Time, BreaksDownAndBuildsMilliseconds)
{
    struct Case {
        int64_t ms;
        SystemTime time;
    } cases[] = {
        {0, {1970, 1, 4, 1, 0, 0, 0, 0}},
        {1'600'000'000'123, {2020, 9, 0, 13, 12, 26, 40, 123}},
        {951'782'400'000, {2000, 2, 2, 29, 0, 0, 0, 0}},
        {-1, {1969, 12, 3, 31, 23, 59, 59, 999}},
        {4'102'444'800'000, {2100, 1, 5, 1, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const SystemTime got = platform::MsToSystemTime(c.ms);
        EXPECT_EQ(got.year, c.time.year) << c.ms;
        EXPECT_EQ(got.month, c.time.month) << c.ms;
        EXPECT_EQ(got.dayOfWeek, c.time.dayOfWeek) << c.ms;
        EXPECT_EQ(got.day, c.time.day) << c.ms;
        EXPECT_EQ(got.hour, c.time.hour) << c.ms;
        EXPECT_EQ(got.minute, c.time.minute) << c.ms;
        EXPECT_EQ(got.second, c.time.second) << c.ms;
        EXPECT_EQ(got.milliseconds, c.time.milliseconds) << c.ms;
        EXPECT_EQ(platform::SystemTimeToMs(c.time), c.ms);
    }
}

// Setting the local time sets the clock in use (the host's, or here a virtual one) to
// the UTC instant of that local time; the settings' stand-in keeps it as an offset and
// leaves the clock alone. Both refuse an invalid time with 87.
TEST(Time, SetLocalTimeSetsTheClockOrTheStandInsOffset)
{
    for (const bool standIn : {false, true}) {
        SCOPED_TRACE(standIn ? "stand-in" : "the clock");
        DeviceFolder folder;
        if (standIn)
            folder.WriteFile("Windows/qclient.ini", "[Device]\nClock=standin\n");
        platform::VirtualClock clock;
        platform::ScopedClock scoped(clock);
        const SystemTime wanted{2024, 2, 0, 29, 23, 59, 59, 500};
        ASSERT_TRUE(platform::SetLocalTime(wanted));
        SystemTime now = platform::GetLocalTime();
        EXPECT_EQ(platform::SystemTimeToMs(now), platform::SystemTimeToMs(wanted));
        EXPECT_EQ(now.dayOfWeek, 4);  // a Thursday
        const int64_t utc = clock.UtcMs();
        if (standIn)
            EXPECT_EQ(utc, 1'600'000'000'000) << "the clock is left alone";
        else
            EXPECT_EQ(utc + platform::ZoneOffsetSeconds(utc / 1000) * 1000, platform::SystemTimeToMs(wanted));
        clock.Advance(600);
        now = platform::GetLocalTime();
        EXPECT_EQ(now.month, 3);
        EXPECT_EQ(now.day, 1);
        EXPECT_EQ(now.milliseconds, 100);

        EXPECT_FALSE(platform::SetLocalTime({2023, 2, 0, 29, 0, 0, 0, 0}));
        EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidParameter);
        EXPECT_FALSE(platform::SetLocalTime({2023, 13, 0, 1, 0, 0, 0, 0}));
        EXPECT_FALSE(platform::SetLocalTime({2023, 1, 0, 1, 24, 0, 0, 0}));
        platform::ResetLocalTime();
    }
}

TEST(Time, TickCountWrapsAt32Bits)
{
    platform::VirtualClock clock(1'600'000'000'000, 0xFFFFFFFFll - 5);
    platform::ScopedClock scoped(clock);
    EXPECT_EQ(platform::GetTickCount(), 0xFFFFFFFAu);
    clock.Advance(10);
    EXPECT_EQ(platform::GetTickCount(), 4u);
}

TEST(Time, ZoneBiasesFollowTheHostZone)
{
    platform::VirtualClock clock(1'600'000'000'000);  // September: summer time where there is one
    platform::ScopedClock scoped(clock);
    platform::TimeZoneInformation zone;
    const uint32_t state = platform::GetTimeZoneInformation(zone);
    ASSERT_LE(state, platform::kTimeZoneIdDaylight);
    // UTC = local + bias in effect.
    const int effective = zone.bias + (state == platform::kTimeZoneIdDaylight ? zone.daylightBias : zone.standardBias);
    const SystemTime local = platform::GetLocalTime();
    const SystemTime utc = platform::GetSystemTime();
    EXPECT_EQ(platform::SystemTimeToMs(utc), platform::SystemTimeToMs(local) + effective * 60'000ll);
    if (state == platform::kTimeZoneIdUnknown) {
        EXPECT_EQ(zone.daylightBias, 0);
    }
}

TEST(Time, RandomGeneratorIsFifteenBitsAndSeededPerThread)
{
    platform::SRand(1);
    const int first[] = {platform::Rand(), platform::Rand(), platform::Rand()};
    EXPECT_EQ(first[0], 41);
    EXPECT_EQ(first[1], 18467);
    EXPECT_EQ(first[2], 6334);
    platform::SRand(12345);
    for (int i = 0; i < 1000; ++i) {
        const int value = platform::Rand();
        EXPECT_GE(value, 0);
        EXPECT_LE(value, platform::kRandMax);
    }
    int other = -1;
    std::thread thread([&] { other = platform::Rand(); });  // a new thread starts from seed 1
    thread.join();
    EXPECT_EQ(other, 41);
}

}  // namespace
