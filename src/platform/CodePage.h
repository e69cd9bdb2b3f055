// The device's 8-bit "system code page": Windows-1252. Conversions between it and
// UTF-16 as the system converter makes them: units it cannot represent become "?".
#pragma once

#include "platform/CString.h"

#include <string>
#include <string_view>

namespace platform {

constexpr char kDefaultAnsiChar = '?';

// One byte of the code page as a UTF-16 unit (the five unassigned bytes map to the
// control units of the same value, as the system converter does).
char16_t AnsiByteToUnit(unsigned char byte);
// The byte for a unit; false when the code page has none.
bool UnitToAnsiByte(char16_t unit, unsigned char& byte);

CString AnsiToString(std::string_view bytes);
std::string StringToAnsi(const CString& text);

}  // namespace platform
