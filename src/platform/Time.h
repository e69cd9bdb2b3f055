// The device's date and time services on top of the replaceable clock (Clock.h): local
// and UTC time broken down with milliseconds, setting the local time (the clock's, so the
// host's), the 32-bit tick count, the time zone as the host's TZ gives it and
// the C library's 15-bit random generator with a seed per thread.
#pragma once

#include "platform/CString.h"

#include <cstdint>

namespace platform {

// A point in time broken down into its fields; dayOfWeek counts from Sunday = 0.
struct SystemTime {
    uint16_t year = 0;
    uint16_t month = 0;
    uint16_t dayOfWeek = 0;
    uint16_t day = 0;
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint16_t milliseconds = 0;
};

SystemTime GetLocalTime();
SystemTime GetSystemTime();  // UTC
// Sets the local time: the clock in use is set to the UTC instant of that time in the
// host's zone (the system clock sets the host's clock, Clock.h). The device settings'
// stand-in, [Device] Clock=StandIn, keeps the time inside the program instead, as an
// offset to the host's time, for hosts whose clock the program must not set. False with
// last error 87 for an invalid time, or the clock's refusal (5 without the right, 31)
// with its reason as the error's detail.
bool SetLocalTime(const SystemTime& time);
// Drops a local time kept by the stand-in (tests).
void ResetLocalTime();

// Milliseconds of the monotonic clock, wrapping at 2^32.
uint32_t GetTickCount();

// Fields broken down from milliseconds since 1970-01-01 (no zone applied) and back.
SystemTime MsToSystemTime(int64_t milliseconds);
int64_t SystemTimeToMs(const SystemTime& time);
bool IsValidSystemTime(const SystemTime& time);

// The time zone: UTC = local time + bias (minutes). In daylight time the bias in
// effect is bias + daylightBias, in standard time bias + standardBias.
constexpr uint32_t kTimeZoneIdUnknown = 0;   // the zone has no daylight time
constexpr uint32_t kTimeZoneIdStandard = 1;
constexpr uint32_t kTimeZoneIdDaylight = 2;

struct TimeZoneInformation {
    int32_t bias = 0;
    CString standardName;
    SystemTime standardDate;  // transition dates are not given (month 0)
    int32_t standardBias = 0;
    CString daylightName;
    SystemTime daylightDate;
    int32_t daylightBias = 0;
};

// The zone's offset east of UTC in seconds at a UTC instant (0 when unknown), and
// whether daylight time is in effect then.
int64_t ZoneOffsetSeconds(int64_t utcSeconds, bool* daylight = nullptr);

// Fills the zone from the host's TZ and returns which part of it is in effect now.
uint32_t GetTimeZoneInformation(TimeZoneInformation& zone);

// The C library's generator as the device's runtime has it: 0 to 32767, one seed per
// thread (1 until SRand).
constexpr int kRandMax = 32767;
int Rand();
void SRand(unsigned int seed);

}  // namespace platform
