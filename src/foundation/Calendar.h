// Date arithmetic on the value forms of DatePatterns.h: weekday, day of the year and
// week number, adding days, days between dates, the difference of two clock times and
// the shift between UTC and the device's local time. Dates are counted on the
// proleptic Gregorian calendar, so every date from year 1 to 9999 has an exact answer,
// and time-zone shifts use the zone's offset at the moment converted.
#pragma once

#include "platform/CString.h"

// Fields are read with StringToInt: year from characters 1-4, month 5-6, day 7-8 of a
// date value; hour 1-2, minute 3-4, second 5-6 of a time value. A day beyond the
// month's length carries into the next month (31 April is 1 May). A date that cannot
// be built (year outside 1-9999, month outside 1-12, day outside 1-31) gives the
// "no answer" result each operation names.

// 0 Sunday ... 6 Saturday; -1 for no answer.
int DayOfWeek(CString date);
// 1 for 1 January; 0 for no answer.
int DayOfYear(CString date);
// Weeks begin on Sunday; week 1 holds 1 January (the last days of December may fall
// in week 53 or 54); 0 for no answer.
int WeekOfYear(CString date);
// The date moved by a number of days (negative goes back); "00000000" for no answer
// or a result outside years 1 to 9999.
CString AddDaysToDate(CString date, int days);
// The number of days between the dates, never negative; "0" for no answer.
CString DaysBetween(CString first, CString second);
// first - second as hours, minutes and seconds, each at least two characters; the
// parts of a negative difference are negative ("-2", "-30", "00").
CString TimeDifference(CString first, CString second);
// UTC date and time to local date and time of the device's zone and back, with the
// zone's offset at that moment (daylight-saving time of the date, not of today).
// False, with the inputs copied to the outputs, when the date or time cannot be built.
bool UtcToLocal(CString date, CString time, CString& localDate, CString& localTime);
bool LocalToUtc(CString date, CString time, CString& utcDate, CString& utcTime);
