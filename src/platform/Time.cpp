// Local time, UTC, tick count, time zone and the random generator. Local time is the
// clock's UTC plus the host's zone offset at that instant, plus the offset that
// SetLocalTime records when the device settings choose the stand-in clock.
#include "platform/Time.h"

#include "platform/Clock.h"
#include "platform/DeviceSettings.h"
#include "platform/LastError.h"
#include "platform/LastErrorDetail.h"

#include <atomic>
#include <ctime>
#include <string>

namespace platform {
namespace {

// Instants are 64-bit counts since 1970: the readers take one from GetClock(), add offsets where
// local time is wanted and let MsToSystemTime split it into fields. SetLocalTime runs the other
// way through SystemTimeToMs, then either moves the clock or stores a shift here. LocalMsNow adds
// that shift at every read, so it changes GetLocalTime but not UTC, ticks or the zone. The shift
// is shared by all threads, while the random seed belongs to its thread.
std::atomic<int64_t> g_localOffsetMs{0};
thread_local unsigned int t_randSeed = 1;

// Rounds toward minus infinity where C++ division truncates toward zero. One millisecond before
// 1970 is thus day -1 with a remainder of 86,399,999, not day 0 with a negative time of day.
int64_t FloorDiv(int64_t value, int64_t divisor)
{
    int64_t quotient = value / divisor;
    if ((value % divisor != 0) && ((value < 0) != (divisor < 0)))
        --quotient;
    return quotient;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian calendar).
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day)
{
    // January and February count to the year before, which puts the leap day at the end of the
    // counted year.
    year -= month <= 2;
    const int64_t era = FloorDiv(year, 400);
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    // Months run from March = 0 here, and adding -3 relies on unsigned wrap-around. For 1970-01-01
    // the month index is 10, the day of the year 306, the day of the era 135080 and the era 4,
    // which gives 584388 + 135080 - 719468 = 0.
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

}  // namespace

int64_t ZoneOffsetSeconds(int64_t utcSeconds, bool* daylight)
{
    const time_t seconds = static_cast<time_t>(utcSeconds);
    struct tm local;
    // On failure the daylight flag stays untouched, so callers set it to false beforehand.
    if (!::localtime_r(&seconds, &local))
        return 0;
    if (daylight)
        *daylight = local.tm_isdst > 0;
    return local.tm_gmtoff;
}

namespace {

int64_t LocalMsNow()
{
    const int64_t utc = GetClock().UtcMs();
    return utc + ZoneOffsetSeconds(FloorDiv(utc, 1000)) * 1000 + g_localOffsetMs.load();
}

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

}  // namespace

SystemTime MsToSystemTime(int64_t milliseconds)
{
    const int64_t days = FloorDiv(milliseconds, 86'400'000);
    const int64_t rest = milliseconds - days * 86'400'000;
    // Civil date from days (the inverse of DaysFromCivil).
    const int64_t z = days + 719468;
    const int64_t era = FloorDiv(z, 146097);
    const unsigned dayOfEra = static_cast<unsigned>(z - era * 146097);
    // The corrections take the leap days out before dividing by 365. On the last day of an era,
    // 146096, they give 145999 / 365 = 399; without the last term it would be year 400.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Inverts the month formula of DaysFromCivil: day 306 gives 1532 / 153 = 10, which is January,
    // and the next line gives day 1.
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2);

    SystemTime time;
    time.year = static_cast<uint16_t>(year);
    time.month = static_cast<uint16_t>(month);
    time.day = static_cast<uint16_t>(day);
    time.dayOfWeek = static_cast<uint16_t>(((days + 4) % 7 + 7) % 7);  // 1970-01-01 was a Thursday
    time.hour = static_cast<uint16_t>(rest / 3'600'000);
    time.minute = static_cast<uint16_t>(rest / 60'000 % 60);
    time.second = static_cast<uint16_t>(rest / 1000 % 60);
    time.milliseconds = static_cast<uint16_t>(rest % 1000);
    return time;
}

// Ignores dayOfWeek and checks no ranges; SetLocalTime validates the fields before calling it.
int64_t SystemTimeToMs(const SystemTime& time)
{
    const int64_t days = DaysFromCivil(time.year, time.month, time.day);
    return ((days * 24 + time.hour) * 60 + time.minute) * 60'000 + time.second * 1000 + time.milliseconds;
}

bool IsValidSystemTime(const SystemTime& time)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be checked before it indexes kDays below.
    if (time.year < 1601 || time.year > 30827 || time.month < 1 || time.month > 12)
        return false;
    const int days = kDays[time.month - 1] + (time.month == 2 && IsLeapYear(time.year) ? 1 : 0);
    return time.day >= 1 && time.day <= days && time.hour < 24 && time.minute < 60 && time.second < 60 &&
           time.milliseconds < 1000;
}

SystemTime GetLocalTime()
{
    return MsToSystemTime(LocalMsNow());
}

SystemTime GetSystemTime()
{
    return MsToSystemTime(GetClock().UtcMs());
}

bool SetLocalTime(const SystemTime& time)
{
    if (!IsValidSystemTime(time)) {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    const int64_t wanted = SystemTimeToMs(time);
    if (GetDeviceSetting(u"Device", u"Clock").CompareNoCase(u"StandIn") == 0) {
        const int64_t utc = GetClock().UtcMs();
        const int64_t hostLocal = utc + ZoneOffsetSeconds(FloorDiv(utc, 1000)) * 1000;
        // hostLocal leaves out the earlier shift, so a new setting replaces the old one instead of
        // adding to it. Setting 12:30 when the host shows 10:00 stores 9,000,000, and the time
        // runs on from there with the clock.
        g_localOffsetMs.store(wanted - hostLocal);
        return true;
    }
    // The UTC instant of the local time: the zone's offset is the one in effect then (a
    // second look settles a time next to a change of the offset).
    int64_t utc = wanted - ZoneOffsetSeconds(FloorDiv(wanted, 1000)) * 1000;
    // The first look treats local time as UTC and can land beyond a change. With +1 h turning to
    // +2 h at 01:00 UTC, a wanted 01:30 first gives 23:30 the day before; the offset there is +1
    // h, so this line gives the right 00:30.
    utc = wanted - ZoneOffsetSeconds(FloorDiv(utc, 1000)) * 1000;
    std::string reason;
    const uint32_t error = GetClock().SetUtc(utc, reason);
    if (error != 0) {
        SetLastError(error);
        SetLastErrorDetail(CString::FromUtf8(reason));
        return false;
    }
    // Reached only once the clock has accepted the time; a refusal leaves the earlier shift in
    // force.
    g_localOffsetMs.store(0);
    return true;
}

void ResetLocalTime()
{
    g_localOffsetMs.store(0);
}

uint32_t GetTickCount()
{
    // Keeps the low 32 bits, so the unsigned difference of two ticks stays right across one wrap.
    return static_cast<uint32_t>(static_cast<uint64_t>(GetClock().MonotonicMs()));
}

uint32_t GetTimeZoneInformation(TimeZoneInformation& zone)
{
    ::tzset();
    zone = TimeZoneInformation();
    const int64_t nowSeconds = FloorDiv(GetClock().UtcMs(), 1000);
    bool daylightNow = false;
    ZoneOffsetSeconds(nowSeconds, &daylightNow);

    // Probe the middle of winter and of summer of this year to find both offsets.
    const SystemTime today = MsToSystemTime(nowSeconds * 1000);
    const int64_t january = DaysFromCivil(today.year, 1, 15) * 86'400;
    const int64_t july = DaysFromCivil(today.year, 7, 15) * 86'400;
    bool januaryDaylight = false;
    bool julyDaylight = false;
    const int64_t januaryOffset = ZoneOffsetSeconds(january, &januaryDaylight);
    const int64_t julyOffset = ZoneOffsetSeconds(july, &julyDaylight);
    int64_t standardOffset = januaryOffset;
    int64_t daylightOffset = januaryOffset;
    bool hasDaylight = false;
    // Whichever probe reports daylight time supplies the daylight offset, so zones with summer in
    // January work too. If both agree, January's offset serves for both and daylightBias becomes
    // 0.
    if (januaryDaylight != julyDaylight) {
        hasDaylight = true;
        standardOffset = januaryDaylight ? julyOffset : januaryOffset;
        daylightOffset = januaryDaylight ? januaryOffset : julyOffset;
    }
    // The sign flips because bias is what local time needs to reach UTC: an offset of 3600 s east
    // gives -60.
    zone.bias = static_cast<int32_t>(-standardOffset / 60);
    zone.standardBias = 0;
    zone.daylightBias = static_cast<int32_t>(-(daylightOffset - standardOffset) / 60);
    zone.standardName = CString::FromUtf8(::tzname[0] ? ::tzname[0] : "");
    zone.daylightName = CString::FromUtf8(::tzname[1] ? ::tzname[1] : "");
    if (!hasDaylight)
        return kTimeZoneIdUnknown;
    return daylightNow ? kTimeZoneIdDaylight : kTimeZoneIdStandard;
}

int Rand()
{
    // Unsigned arithmetic wraps modulo 2^32 as the generator needs. Seed 1 becomes 2745024, whose
    // bits 16 to 30 give 41 as the first number.
    t_randSeed = t_randSeed * 214013u + 2531011u;
    return static_cast<int>((t_randSeed >> 16) & 0x7FFF);
}

void SRand(unsigned int seed)
{
    t_randSeed = seed;
}

}  // namespace platform
