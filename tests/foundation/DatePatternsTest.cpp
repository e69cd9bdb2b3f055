// Date and time patterns: formatting, reading, checking and completing, with the
// listed quirks (one-letter tokens, position-based reading, the 12-hour clock rule).
#include "foundation/DatePatterns.h"

#include <gtest/gtest.h>

namespace {

// One table row: the text a call returned and the text it must equal. The calls run while the
// table is built, so the results exist before the first comparison.
struct Case {
    CString got;
    CString want;
};

// Compares the rows with a non-fatal check, so one wrong row does not hide the later ones. A
// failure is reported at the same source line whichever row it came from, hence the zero-based row
// number in the message.
void ExpectAll(std::initializer_list<Case> cases)
{
    int row = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(c.got, c.want) << "row " << row;
        ++row;
    }
}

// Separates tokens from literal text. A lone D or M stays as it is, while YYY takes the last three
// digits of the year, so 2024 gives 024. An empty value leaves only the unusual literals:
// "(DD/MM/YYYY)" gives "(//)", but a plain DD/MM/YYYY gives an empty text.
TEST(DatePatterns, Format)
{
    // The time rows accept MM or MI for minutes, but in FormatDateTime MM is the month:
    // 20240507143005 with HH:MM gives 14:05. AM/PM switches to the 12-hour clock only when it
    // follows the hours; ahead of them it stays literal and the hour remains 14.
    ExpectAll({
        {FormatDate(u"20240507", u"DD/MM/YYYY"), u"07/05/2024"},
        {FormatDate(u"20240507", u"D/M/YY"), u"D/M/24"},
        {FormatDate(u"20240507", u"YYY-MM"), u"024-05"},
        {FormatDate(u"2024", u"DD.MM.YYYY"), u"01.01.2024"},
        {FormatDate(u"2024057", u"YYYY-MM-DD"), u"2024-05-07"},
        {FormatDate(u"", u"DD/MM/YYYY"), u""},
        {FormatDate(u"", u"(DD/MM/YYYY)"), u"(//)"},
        {FormatDate(u"20240507", u""), u"20240507"},
        {FormatTime(u"143005", u"HH:MI AM/PM"), u"02:30 PM"},
        {FormatTime(u"143005", u"H:MM"), u"14:30"},
        {FormatTime(u"090005", u"H:MM"), u"9:00"},
        {FormatTime(u"000000", u"HH:MM AM/PM"), u"12:00 AM"},
        {FormatTime(u"120000", u"HH:MM AM/PM"), u"12:00 PM"},
        {FormatTime(u"110000", u"HH:MM AM/PM"), u"11:00 AM"},
        {FormatTime(u"143005", u"AM/PM HH:MM"), u"AM/PM 14:30"},
        {FormatTime(u"143005123", u"SS-CCC"), u"05-123"},
        {FormatTime(u"143005123", u"SS-C"), u"05-1"},
        {FormatTime(u"143005123", u"HH:MM UTC"), u"14:30 UT1"},   // letters in literals too
        {FormatTime(u"1430", u"HH:MM:SS.CCC"), u"14:30:00.000"},
        {FormatTime(u"20240507143005", u"HH:MM"), u"14:30"},
        {FormatDateTime(u"20240507143005", u"HH:MM"), u"14:05"},
        {FormatDateTime(u"20240507143005", u"SS-C"), u"05-C"},
        {FormatDateTime(u"20240507143005123", u"DD/MM/YYYY HH:MI:SS.CCC"), u"07/05/2024 14:30:05.123"},
        {FormatDateTime(u"20240507183005", u"DD/MM/YY H:MI AM/PM"), u"07/05/24 6:30 PM"},
        {FormatDateTime(u"", u"DD/MM/YYYY"), u""},
    });
}

// Fields are cut at the offsets their tokens have in the pattern, not at separators. With D/M/YY,
// "17/05/24" yields day "1", month "/" and year "5/", hence 20050001: an unreadable field counts
// as zero and the result is not checked against the calendar.
TEST(DatePatterns, Parse)
{
    // A 12-hour pattern whose value lacks the marker reads as AM, so 12:15 becomes 001500.
    // Milliseconds are read as a number, not a fraction: ".12" gives 012. An empty pattern hands
    // the value back unchanged.
    ExpectAll({
        {ParseDateByPattern(u"7/5/24", u"D/M/YY"), u"20240507"},
        {ParseDateByPattern(u"17/05/24", u"D/M/YY"), u"20050001"},   // read by position
        {ParseDateByPattern(u"07/05/2024", u"DD/MM/YYYY"), u"20240507"},
        {ParseDateByPattern(u"024.5.7", u"YYY.M.D"), u"20240507"},
        {ParseDateByPattern(u"24.5.7", u"YYY.M.D"), u"20240000"},   // fields by position
        {ParseDateByPattern(u"whatever", u"no tokens"), u"20000101"},
        {ParseDateByPattern(u"", u"DD/MM/YYYY"), u""},
        {ParseDateByPattern(u"07/05/2024", u""), u"07/05/2024"},
        {ParseTimeByPattern(u"02:30 PM", u"HH:MM AM/PM"), u"143000"},
        {ParseTimeByPattern(u"12:15 AM", u"HH:MM AM/PM"), u"001500"},
        {ParseTimeByPattern(u"12:15 PM", u"HH:MM AM/PM"), u"121500"},
        {ParseTimeByPattern(u"12:15", u"HH:MM AM/PM"), u"001500"},
        {ParseTimeByPattern(u"9:5:7", u"H:M:S"), u"090507"},
        {ParseTimeByPattern(u"14:30:05", u"HH:MM:SS"), u"143005"},
        {ParseDateTimeByPattern(u"07/05/2024 14:30", u"DD/MM/YYYY HH:MI"), u"20240507143000000"},
        {ParseDateTimeByPattern(u"07/05/2024 14:30:05.12", u"DD/MM/YYYY HH:MI:SS.CC"), u"20240507143005012"},
        {ParseDateTimeByPattern(u"07/05/2024 14:30:05.1", u"DD/MM/YYYY HH:MI:SS.C"), u"20240507143005001"},
        {ParseDateTimeByPattern(u"07/05/24 02:30 PM", u"DD/MM/YY HH:MI AM/PM"), u"20240507143000000"},
        {ParseDateTimeByPattern(u"x", u""), u"x"},
    });
}

// The February rows cover the century rule: 1900 is not a leap year, 2000 is. With an empty
// pattern the value is taken in its stored digit order, and a date then needs exactly 8
// characters, while a time may be just the hour.
TEST(DatePatterns, Validate)
{
    struct Check {
        int got;
        int want;
    } checks[] = {
        {IsValidDate(u"29022023", u"DDMMYYYY"), 0},
        {IsValidDate(u"29022024", u"DDMMYYYY"), 1},
        {IsValidDate(u"29021900", u"DDMMYYYY"), 0},
        {IsValidDate(u"29022000", u"DDMMYYYY"), 1},
        {IsValidDate(u"00990101", u""), 0},           // year below 100
        {IsValidDate(u"01000101", u""), 1},
        {IsValidDate(u"99991231", u""), 1},
        {IsValidDate(u"20240431", u""), 0},
        {IsValidDate(u"2024043", u""), 0},            // not 8 characters
        {IsValidDate(u"", u""), 0},
        {IsValidDate(u"31/12/2024", u"DD/MM/YYYY"), 1},
        {IsValidTime(u"2400", u"HHMM"), 0},
        {IsValidTime(u"2359", u"HHMM"), 1},
        {IsValidTime(u"12", u""), 1},
        {IsValidTime(u"", u""), 0},
        {IsValidTime(u"126000", u""), 0},
        {IsValidTime(u"-10000", u""), 0},
        {IsValidTime(u"11:59 PM", u"HH:MM AM/PM"), 1},
        {IsValidDateTime(u"07/05/2024 14:30", u"DD/MM/YYYY HH:MI"), 1},
        {IsValidDateTime(u"31/04/2024 14:30", u"DD/MM/YYYY HH:MI"), 0},
        {IsValidDateTime(u"20240507143005", u""), 1},
        {IsValidDateTime(u"20240507", u""), 0},       // no time part
        {IsValidDateTime(u"20240507253005", u""), 0},
        {IsValidDateTime(u"", u"DD/MM/YYYY"), 0},
    };
    // Counts rows from zero, as ExpectAll does; this table needs its own loop because its results
    // are numbers.
    int row = 0;
    for (const Check& c : checks) {
        EXPECT_EQ(c.got, c.want) << "row " << row;
        ++row;
    }
}

// Short values are completed and impossible ones replaced by a default. "202" is filled to the
// year 2020 and "20245" means May, but month 13 in "2024131" drops the whole value to 20000101.
// Milliseconds fill on the right, so a final 1 becomes 100. The ISO forms do not complete: "1430"
// keeps a trailing colon.
TEST(DatePatterns, CompleteAndIso)
{
    ExpectAll({
        {NormalizeDateValue(u"2024"), u"20240101"},
        {NormalizeDateValue(u"20245"), u"20240501"},
        {NormalizeDateValue(u"2024131"), u"20000101"},
        {NormalizeDateValue(u"2024121"), u"20241201"},
        {NormalizeDateValue(u""), u"20000101"},
        {NormalizeDateValue(u"2"), u"20000101"},
        {NormalizeDateValue(u"202"), u"20200101"},
        {NormalizeDateValue(u"20"), u"20000101"},
        {NormalizeDateValue(u"202405"), u"20240501"},
        {NormalizeDateValue(u"20240229123456"), u"20240229"},
        {NormalizeDateValue(u"20230229"), u"20000101"},
        {NormalizeTimeValue(u"1430"), u"143000"},
        {NormalizeTimeValue(u"1430051"), u"143005100"},
        {NormalizeTimeValue(u"9"), u"000000"},
        {NormalizeTimeValue(u"2460"), u"000000"},
        {NormalizeTimeValue(u"143005123"), u"143005123"},
        {NormalizeTimeValue(u"1430051234"), u"143005123"},
        {NormalizeTimeValue(u""), u"000000"},
        {DateToIsoText(u"20240507"), u"2024-05-07"},
        {DateToIsoText(u""), u""},
        {TimeToIsoText(u"1430"), u"14:30:"},
        {TimeToIsoText(u"143005"), u"14:30:05"},
    });
}

}  // namespace
