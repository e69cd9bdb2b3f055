// Text notations at the edges of the runtime: the "<n>" control-code notation, JSON string
// escapes and member lookup (through jansson), percent-encoding for mailto links, field
// replacement, single characters and byte texts, UTF-7, registry multi-strings and numbers
// written in hexadecimal or binary. None of these reports an error: a text that cannot be
// converted comes back unchanged or converts to 0.
#pragma once

#include "platform/CString.h"

#include <jansson.h>

#include <cstdint>
#include <string>
#include <string_view>

// ---- Control-code notation -------------------------------------------------------
// A character a project cannot type is written "<" + decimal code + ">" ("<13>", "<0>").

// Every "<" + code + ">" with a code 0 to 255 written as encoding writes it (no leading
// zero) becomes that character, in one pass from left to right; other "<" stay. So
// decoding gives back exactly the text that was encoded.
CString DecodeControlCodes(const CString& text);
// Units up to U+00FF whose value is 31 or below, "<" and the double quote (with all:
// every unit, by its low 8 bits) are written "<" + the value + ">"; ">" never is.
CString EncodeControlCodes(const CString& text, bool all);

// ---- JSON ------------------------------------------------------------------------

// The kinds JsonValueToText reports.
enum class JsonValueKind : int {
    None = 0,  // no value given
    String = 1,
    Number = 2,
    Object = 3,
    Array = 4,
    Boolean = 5,
    Null = 6,
};

// How LoadJson went.
enum class JsonLoad : int {
    Loaded = 0,
    Malformed = 1,       // the library's error says why
    PastValueBound = 2,  // more values than the bound: not parsed
};

// The one door to jansson's parser: the value of a JSON text (up to its first zero byte)
// with the library's decoding flags, or null. The text's values are counted first,
// without building anything (every object or array opened and every comma outside
// strings, and the root: an empty object counts twice, as a value and as a container); a
// text of more than maxValues is refused unparsed, since the parsed values take many times
// the text. Without a bound, the settings' (platform::MaxImportValues). The result (when
// given) tells a refused text from a malformed one; the error then says "Too many values".
json_t* LoadJson(const std::string& utf8, size_t flags, json_error_t* error, JsonLoad* result);
json_t* LoadJson(const std::string& utf8, size_t flags, json_error_t* error, JsonLoad* result, int64_t maxValues);
// The values LoadJson counts in a text.
uint64_t CountJsonValues(std::string_view utf8);
// Whether the text holds at most maxValues values (a negative bound none); otherwise the
// error (when given) says "Too many values", at no line or column.
bool JsonValuesWithinBound(std::string_view utf8, int64_t maxValues, json_error_t* error);

// The text escaped as the inside of a JSON string (no surrounding quotes): the double
// quote, the backslash and control characters escaped, everything else as it is.
CString JsonEscapeText(const CString& text);
// The text with its JSON string escapes resolved; unchanged when it is not the inside of
// one JSON string (a bad escape, an unescaped double quote or control character). A text
// whose unescaped quotes split it into more values than the settings' bound is not
// parsed: it comes back unchanged, and the second form sets pastBound.
CString JsonDecodeText(const CString& text);
CString JsonDecodeTextWithinBound(const CString& text, bool& pastBound);
// The member's value, owned by the value searched, or null. Recursive: depth-first through
// nested objects in member order (arrays are not entered).
json_t* FindJsonMember(json_t* value, const CString& name, bool recursive);
// In an array, searches item n; any other value is searched itself when n <= 0.
json_t* FindJsonMemberAt(json_t* value, int n, const CString& name, bool recursive);
// The value as text: strings as they are, numbers in decimal, objects and arrays as
// compact JSON in member order, true/false as "1"/"0", null as the empty text.
CString JsonValueToText(const json_t* value, JsonValueKind* kind);
// "Line " + line + ", Col " + column + ": " + the library's message.
CString FormatJsonError(const json_error_t& error);

// ---- Other texts -----------------------------------------------------------------

// Percent-encoded UTF-8 for the subject and body of a mailto link; line breaks become
// "%0D" and "%0A", "+" becomes "%2B".
CString UrlEncodeForMailto(const CString& text);
// The text with field n (0-based) of the separator-delimited fields replaced; missing
// fields are added empty. A negative n changes nothing.
CString SetDelimitedField(const CString& text, int n, const CString& separator, const CString& value);
// Exactly one unit: the low 16 bits of the code, or with codePage its low byte converted
// through the system code page. Code 0 gives a text holding one zero unit.
CString CharToString(int code, bool codePage);
// The unit as a text; unit 0 gives the empty text.
CString WCharToString(char16_t unit);
// Pairs of hexadecimal digits as characters ("4142" gives "AB"; an odd length reads with a
// leading "0"). With codes, control characters, "<" and the double quote come out in the
// control-code notation.
CString HexToText(const CString& hex, bool codes);
// UTF-7 bytes (count -1: up to the zero byte) as text, up to the first zero unit.
CString Utf7ToString(const char* bytes, int count);
// A registry multi-string: each part between separators followed by a zero unit, then one
// more zero unit. length (when given) receives the size in units, all zero units included.
std::u16string SplitToMultiString(const CString& text, const CString& separator, int* length);

// ---- Numbers in hexadecimal and binary -------------------------------------------
// The text is narrowed to the low byte of each unit first.

// Up to 16 hexadecimal digits: the last 8 give the low 32 bits, the others the high 32
// bits, each read as the C library's "%x" reads (blanks, "0x", digits up to the first
// other character; nothing readable gives 0). 17 characters or more give 0.
int64_t HexToInt64(const CString& text);
// The C library's signed conversion in base 16 or 2: blanks, a sign, for base 16 an
// optional "0x", digits up to the first other character; no digit gives 0; values beyond
// the 32-bit range give 2147483647 or -2147483648.
int HexToInt(const CString& text);
int BinToInt(const CString& text);
