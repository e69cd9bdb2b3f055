// The program's one set of case and character rules, beside the case folding of one unit
// (ToLowerUnit, ToUpperUnit, IsSpaceUnit of CString.h), and its number texts. None of them
// follows the host's locale, as the C library's tolower, isalpha, strcasecmp and strtod do
// once a program has called setlocale (Qt does at its start: under a Turkish locale
// tolower('I') is not 'i', under a German one "0.25" is written "0,25").
// tests/platform/locale_check.py keeps those functions out of the rest of the program.
#pragma once

#include <string>
#include <string_view>

// The same rules for the bytes of a narrow text (protocol, header, scheme and library
// names, host files' names, UTF-8): ASCII letters only, so that no byte of a longer
// sequence is ever changed.
constexpr bool IsAsciiDigit(char byte) { return byte >= '0' && byte <= '9'; }
constexpr bool IsAsciiLetter(char byte) { return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z'); }
constexpr bool IsAsciiLetterOrDigit(char byte) { return IsAsciiDigit(byte) || IsAsciiLetter(byte); }
constexpr bool IsAsciiHexDigit(char byte)
{
    return IsAsciiDigit(byte) || (byte >= 'a' && byte <= 'f') || (byte >= 'A' && byte <= 'F');
}
// Tab to CR and the blank, as the C locale's isspace.
constexpr bool IsAsciiSpace(char byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); }
constexpr char ToLowerAscii(char byte) { return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + 32) : byte; }
constexpr char ToUpperAscii(char byte) { return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 32) : byte; }
std::string LowerAscii(std::string text);
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);
bool StartsIgnoringAsciiCase(std::string_view text, std::string_view prefix);

// Number texts of our own: a double as printf's %f, %e or %g (and %F, %E, %G) write it in
// the C locale, with a point whatever LC_NUMERIC says. precision -1 takes printf's 6;
// alternate is the "#" form (a point always; %g keeps its trailing zeros).
std::string DoubleText(double value, char conversion, int precision = -1, bool alternate = false);
