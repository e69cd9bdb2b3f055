// Two small text makers: `BytesToCodedText` turns bytes received from a device or a
// socket into a text in the control-code notation ("<13>"), and `CreateGuidText` makes
// a new globally unique identifier as text.
#pragma once

#include "platform/CString.h"

// Bytes below 32, the double quote and "<" become "<" + decimal code + ">"; the other
// bytes are characters of the system code page. A count of 0 or less gives "".
CString BytesToCodedText(const unsigned char* bytes, int count);

// A new identifier as XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX (upper-case hexadecimal,
// no braces): a random version-4 identifier from the system's random source, or the
// fallback below when that source fails.
CString CreateGuidText();

// The identifier made without a random source: the tick count, two small random
// numbers, then the local date and time as numbers (YYYYMMDD, HHMMSS), each in four
// bytes least significant first. Waits 25 ms so that the next one differs.
CString CreateFallbackGuidText();
