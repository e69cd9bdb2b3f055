// Fuzz target: date, time and number patterns. Formatting, reading back, checking and
// completing any value by any pattern gives a defined text; a value found valid reads
// back to a valid value.
#include "FuzzSupport.h"

#include "foundation/DatePatterns.h"
#include "foundation/NumberFormat.h"

#include <cstdlib>

// The input is cut into a pattern, three small integers and a double, and what remains becomes the
// value, so one value meets every date, time and number routine. The order of the takes fixes how
// a saved input is read. Where no property is checked, the result is dropped and only a crash
// counts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const CString pattern = fuzzing::TakeText(input, 40);
    const int precision = input.ConsumeIntegralInRange<int>(-2, 20);
    const int decimals = input.ConsumeIntegralInRange<int>(-2, 20);
    const int width = input.ConsumeIntegralInRange<int>(-2, 40);
    const double number = input.ConsumeFloatingPoint<double>();
    const CString value = fuzzing::RestText(input);

    FormatDate(value, pattern);
    FormatTime(value, pattern);
    FormatDateTime(value, pattern);
    ParseDateByPattern(value, pattern);
    ParseTimeByPattern(value, pattern);
    ParseDateTimeByPattern(value, pattern);
    // The parsed text is checked without the pattern, since parsing has already taken it out of
    // that layout.
    if (IsValidDate(value, pattern) == 1 && IsValidDate(ParseDateByPattern(value, pattern), CString()) != 1 &&
        !pattern.IsEmpty())
        std::abort();
    IsValidTime(value, pattern);
    IsValidDateTime(value, pattern);
    if (IsValidDate(NormalizeDateValue(value), CString()) != 1)
        std::abort();
    NormalizeTimeValue(value);
    DateToIsoText(value);
    TimeToIsoText(value);

    // Odd widths switch the flag on, -1 included.
    FormatNumber(number, precision, decimals, (width & 1) != 0);
    RoundToDecimals(number, decimals);
    NormalizeNumberText(value);
    // The product stays within 32 bits: 40 gives 40000120 and -2 gives -2000006.
    PadNumber(static_cast<int32_t>(width * 1000003), width);
    PadNumberText(value, width);
    const CString fitted = FitToWidth(value, width);
    // A negative width has no length to match; width 0 must give an empty text.
    if (width >= 0 && fitted.GetLength() != width)
        std::abort();
    NthRoot(number, decimals);
    return 0;
}
