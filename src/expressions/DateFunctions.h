// Date and time functions of the expression language. Dates are "YYYYMMDD", times
// "HHMMSS" (with milliseconds "HHMMSSCCC"), date-times the date followed by the time
// (14 digits, 17 with milliseconds). Arguments are completed first (NormalizeDateValue,
// NormalizeTimeValue); calendar arithmetic is in the device's local time, with the
// zone's daylight-saving rules of each moment.
#pragma once

#include "expressions/FunctionDispatch.h"

#include <cstdint>

// A date-time completed: the normalised date of its first 8 characters and the
// normalised time of the 6 characters from the 9th.
CString NormalizeDateTimeValue(const CString& value);

// The UTC moment (seconds since 1970) of a local date and time; false when they do not
// form a moment of years 1 to 9999. A local time that the zone skips (the hour lost
// when daylight time begins) counts from the offset before the change.
bool LocalDateTimeToUtcSeconds(const CString& date, const CString& time, int64_t& utcSeconds);
// The local date "YYYYMMDD" and time "HHMMSS" of a UTC moment; false outside years 1 to
// 9999.
bool UtcSecondsToLocalDateTime(int64_t utcSeconds, CString& date, CString& time);

// DATETIMEDIFF(: the distance between two local date-times in the unit's form.
CString DateTimeDifference(const CString& first, const CString& second, const CString& unit);
// DATETIMEADD( (subtract false) and DATETIMESUB(: 17 digits. Whole days move the local
// date and keep the clock time; hours, minutes and seconds are elapsed time. A result
// outside years 1 to 9999 is fourteen "0" and the milliseconds.
CString DateTimeShift(const CString& value, const CString& unit, const CString& amount, bool subtract);

CString FunctionYear(FunctionArguments& arguments);
CString FunctionMonth(FunctionArguments& arguments);
CString FunctionDay(FunctionArguments& arguments);
CString FunctionWeekDay(FunctionArguments& arguments);
CString FunctionWeekNumber(FunctionArguments& arguments);
CString FunctionAddDays(FunctionArguments& arguments);
CString FunctionSubDays(FunctionArguments& arguments);
CString FunctionDateDiff(FunctionArguments& arguments);
CString FunctionJulian(FunctionArguments& arguments);
CString FunctionDateSys(FunctionArguments& arguments);
CString FunctionDateTimeDiff(FunctionArguments& arguments);
CString FunctionDateTimeAdd(FunctionArguments& arguments);
CString FunctionDateTimeSub(FunctionArguments& arguments);
CString FunctionTimeDiff(FunctionArguments& arguments);
CString FunctionHour(FunctionArguments& arguments);
CString FunctionMinute(FunctionArguments& arguments);
CString FunctionSecond(FunctionArguments& arguments);
CString FunctionTimeSys(FunctionArguments& arguments);
CString FunctionUtcToLocalTime(FunctionArguments& arguments);
CString FunctionLocalToUtcTime(FunctionArguments& arguments);
CString FunctionTickCount(FunctionArguments& arguments);
CString FunctionGetGuid(FunctionArguments& arguments);
CString FunctionDateToString(FunctionArguments& arguments);
CString FunctionTimeToString(FunctionArguments& arguments);
