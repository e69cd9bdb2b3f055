// Dates and times as digit texts (date YYYYMMDD, time HHMMSS, time with milliseconds
// HHMMSSCCC, date-time 14 and 17 characters) and their laid-out forms: formatting by a
// pattern such as "DD/MM/YYYY" or "HH:MI AM/PM", reading typed text back by the same
// pattern, checking and completing values, and ISO texts. Nothing here fails: every
// input, however malformed, gives a defined text.
#pragma once

#include "platform/CString.h"

// Value to text. Tokens are replaced wherever they occur, longer ones first:
// FormatDate   YYYY YYY YY MM DD
// FormatTime   AM/PM HH H MM(minute) MI SS CCC CC C
// FormatDateTime AM/PM HH H MI SS CCC CC YYYY YYY YY MM(month) DD
// An empty pattern gives the value; an empty value gives the empty text unless the
// pattern holds both "(" and ")".
CString FormatDate(CString value, CString pattern);
CString FormatTime(CString value, CString pattern);
CString FormatDateTime(CString value, CString pattern);

// Text to value: each field is read at its token's position in the pattern and with
// its token's width; fields without a token keep 2000-01-01 00:00:00.000. The text is
// returned unchanged when it or the pattern is empty. Nothing is validated.
CString ParseDateByPattern(CString text, CString pattern);
CString ParseTimeByPattern(CString text, CString pattern);
// 17 characters: date-time with milliseconds.
CString ParseDateTimeByPattern(CString text, CString pattern);

// 1 when the text, read by the pattern (an empty pattern: the text is the value),
// names a real day from 1 January 100 to 31 December 9999 / a time 00:00:00 to
// 23:59:59 / both; else 0.
int IsValidDate(CString text, CString pattern);
int IsValidTime(CString text, CString pattern);
int IsValidDateTime(CString text, CString pattern);

// A short date value completed by its length ("2024" gives 20240101, "20245" gives
// 20240501); "20000101" when the completed value is no valid date.
CString NormalizeDateValue(CString value);
// A time value of 6 or 9 characters completed with zeros; "000000" when invalid.
CString NormalizeTimeValue(CString value);

// YYYY-MM-DD and HH:MM:SS, not validated.
CString DateToIsoText(CString value);
CString TimeToIsoText(CString value);
