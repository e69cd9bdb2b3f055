// A whole number of the device settings file (DeviceSettings.h), read whole: every number
// setting the program reads goes through it, so that a value spelled wrong is never taken
// by its first digits.
#pragma once

#include "platform/CString.h"

#include <cstdint>

namespace platform {

// The value of `[section] key` when it is a whole decimal number from `lowest` to
// `highest` (digits only, a minus sign before a negative one; no plus sign, fraction,
// exponent, space inside or text after it); the default when the key is missing or empty.
// Any other value gives the default as well, and a line on standard error says so
// (`qclient: [Device] RunEndGrace=1e9 in the device settings is not a whole number from 1
// to 3600000: 5000 is used`), once per key and value in the process.
int64_t NumberSetting(const CString& section, const CString& key, int64_t defaultValue, int64_t lowest,
                      int64_t highest);

// The same reading of a text already in hand (the rules above, no line): false when it is
// not such a number.
bool ReadWholeNumber(const CString& text, int64_t lowest, int64_t highest, int64_t& value);

}  // namespace platform
