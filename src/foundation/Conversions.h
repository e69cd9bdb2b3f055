// Text conversions at the edges of the runtime: UTF-16 texts to and from 8-bit buffers
// (by low byte or through the system code page), UTF-8, UTF-7, raw UTF-16 buffers,
// numbers and the nine-digit colour texts of the project. No conversion reports an
// error; buffers handed out belong to the caller (std::unique_ptr / std::string).
#pragma once

#include "platform/CString.h"

#include <cstdint>
#include <memory>
#include <string>

// A colour: red in bits 0-7, green in 8-15, blue in 16-23, the top byte 0.
using COLORREF = std::uint32_t;

// ---- Text to 8-bit or wide buffers -------------------------------------------------

// The low byte of each unit, then a zero byte (no code page: U+0141 gives 0x41).
std::unique_ptr<char[]> StringToNarrow(const CString& text);
// flag 0: as StringToNarrow; any other flag: the text in the system code page
// (units it cannot hold become "?"), then a zero byte.
std::unique_ptr<char[]> StringToMultiByte(const CString& text, int flag);
// Writes the low bytes and a zero byte into a caller's buffer of length + 1 bytes.
void CopyToNarrowBuffer(const CString& text, char* buffer);
// The units, then a zero unit.
std::unique_ptr<char16_t[]> StringToWideBuffer(const CString& text);
// Writes the units and a zero unit into a caller's buffer of length + 1 units;
// returns the length in units.
int CopyToWideBuffer(const CString& text, char16_t* buffer);
// Bytes of the UTF-8 form, without a terminator.
int Utf8Length(const CString& text);
// The UTF-8 form (unpaired surrogates become U+FFFD). c_str() is zero-terminated.
std::string StringToUtf8(const CString& text);
// The UTF-7 form (RFC 2152) as the device writes it: the characters of set D, blank,
// tab, CR, LF and the zero unit directly, "+" as "+-", every other run in modified
// Base64 between "+" and an always-written "-".
std::string StringToUtf7(const CString& text);

// ---- 8-bit or wide buffers to text -------------------------------------------------

// One unit per byte, the byte taken as signed (0x80-0xFF give U+FF80-U+FFFF);
// a null pointer gives the empty text.
CString NarrowZToString(const char* text);
// Exactly count units, zero units included; count <= 0 gives the empty text.
CString WideBufferToString(const char16_t* units, int count);
// flag 0: exactly count units, each byte unsigned (U+0000-U+00FF), zero bytes
// included; a negative count throws std::invalid_argument.
// Other flags: the bytes from the system code page, count bytes or up to the zero
// byte with count -1; the text ends at the first zero unit.
CString MultiByteToString(const char* bytes, int count, int flag);
// As MultiByteToString, except that flag 0 takes each byte as signed.
CString MultiByteToStringSigned(const char* bytes, int count, int flag);
// count 0: empty; count > 0: that many bytes decoded as UTF-8 (invalid sequences become
// U+FFFD); count -1: up to the zero byte. Zero units stay in the text.
CString Utf8ToString(const char* bytes, int count);
// Replaces target by the bytes read as little-endian UTF-16 units, up to the first zero
// unit or the end of the data (an odd last byte is a unit with a zero high byte).
void BytesIntoStringBuffer(CString& target, const void* bytes, int count);

// ---- Numbers and colours -----------------------------------------------------------

// atoi of the text narrowed by low byte: leading blanks, optional sign, digits.
// A value beyond the signed 32-bit range saturates to INT_MAX / INT_MIN.
int StringToInt(const CString& text);
// atof of the text narrowed by low byte; the decimal separator is always ".".
double StringToDouble(const CString& text);
// StringToDouble truncated toward zero; saturates beyond the 32-bit range, NaN gives 0.
int StringToIntViaDouble(const CString& text);
// wcstoul base 10 of the wide text: "-" negates modulo 2^32, overflow gives UINT_MAX.
std::uint32_t StringToUInt(const CString& text);
CString IntToString(std::int32_t value);
CString UIntToString(std::uint32_t value);
CString Int64ToString(std::int64_t value);
// 1 when the first count units are decimal digits (count <= 0 gives 1, a count past
// the end gives 0); IsAllNumberChars also accepts ".", "-" and "+".
int IsAllDigits(const CString& text, int count);
int IsAllNumberChars(const CString& text, int count);
// Nine digits RRRGGGBBB to a colour; black (or white) when the text is no colour.
COLORREF ColorFromString(const CString& text);
COLORREF ColorFromStringOrWhite(const CString& text);

// Names other parts of the program use for the same operations.
inline std::uint32_t StringToLong(const CString& text) { return StringToUInt(text); }
inline CString NarrowToString(const char16_t* units, int count) { return WideBufferToString(units, count); }
