// Small pieces of text coding shared by the readers and writers of UTF-8 and of
// hexadecimal escapes.
#pragma once

#include <string>

namespace platform {

// Appends the UTF-8 form of one code point (at most U+10FFFF).
void AppendUtf8(std::string& out, char32_t code);

// The value of one hexadecimal digit (either case), or -1.
int HexDigit(char c);

}  // namespace platform
