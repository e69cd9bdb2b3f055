// Numbers back to text: the general double-to-text conversion with its rounding rule,
// zero and blank padding, the n-th root and random integers of the expression language,
// colour texts and the series colours of the Chart control. The decimal separator here
// is always "."; the project's number-format parameters are applied by the callers.
#pragma once

#include "foundation/Conversions.h"

#include <cstdint>

// At most `precision` significant digits (15 at most), `decimals` decimals after
// rounding half away from zero, trailing zeros dropped unless `pad` is set; a number
// with more integer digits than the precision is written as digits + "E+" + exponent.
// Infinity and not-a-number are written "INF", "-INF" and "NAN".
CString FormatNumber(double value, int precision, int decimals, bool pad);
// Halves away from zero; a small absolute term absorbs representation error (2.675
// with 2 decimals gives 2.68). A negative count of decimals leaves the value unchanged.
double RoundToDecimals(double value, int decimals);
// FormatNumber of the text's value with 15 digits and up to 9 decimals ("1.50" gives
// "1.5"; a text that is no number gives "0").
CString NormalizeNumberText(const CString& text);
// The last `width` characters, zero-filled on the left, any sign moved in front and
// counted in the width; width <= 0 gives the empty text.
CString PadNumber(std::int32_t value, int width);
CString PadNumberText(const CString& text, int width);
// Cut to, or filled with blanks up to, exactly `width` characters.
CString FitToWidth(const CString& text, int width);
// Newton's iteration for the n-th root; a negative x with an odd n gives the negative
// root. Where no real root exists (n < 1, or a negative x with an even n) the result
// is 0.
double NthRoot(double x, int n);
// low + (draw modulo (high - low + 1)), the draw being one 15-bit random number, or the
// product of two when high is above 32767; low when high <= low.
std::int32_t RandomInRange(std::int32_t low, std::int32_t high);
// Nine digits RRRGGGBBB.
CString ColorToString(COLORREF colour);
// Colour of a Chart series from a palette of 24, leaving out `excluded` when it is one
// of them; series numbers wrap around the palette.
COLORREF GetSeriesColor(int series, COLORREF excluded);
