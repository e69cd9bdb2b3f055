// Texts, bytes and numbers written in hexadecimal or binary digits: the expression
// functions STRINGTOHEX, DECIMALTOHEX, DECIMALTOBIN, HEXTOBIN and BINTOHEX, tag data and
// memory addresses of RFID readers, device identity and GUID texts. Values are written
// as unsigned 32-bit numbers; input digits may be of either case.
#pragma once

#include "platform/CString.h"

#include <cstdint>
#include <memory>

// Two upper-case digits per unit: the unit's low byte.
CString StringToHex(const CString& text);
// Two upper-case digits per byte.
CString BytesToHex(const void* bytes, int count);
// One byte per pair of digits (a last single digit makes a byte of its own); the
// number of bytes, (length + 1) / 2, is written through count when given. A pair is
// read up to its first unit that is no hexadecimal digit ("G1" gives 0).
std::unique_ptr<unsigned char[]> HexTextToBytes(const CString& hex, int* count = nullptr);
// Upper-case digits, at least two ("0A"); -1 gives "FFFFFFFF".
CString IntToHex(std::int32_t value);
CString UIntToHex(std::uint32_t value);
// The text read as a hexadecimal number (leading blanks, sign and 0x allowed; beyond
// the signed 32-bit range it reads as the nearest limit), plus the addend, written in
// lower-case digits, at least two.
CString AddToHexNumber(const CString& hex, std::int32_t addend);
// Binary digits without padding; 0 gives "0".
CString IntToBin(std::uint32_t value);
// Fewer than 8 units: the whole number in binary; otherwise 8 binary digits for every
// pair of hexadecimal digits, from the right.
CString HexToBin(const CString& hex);
// Fewer than 32 units: the whole number in hexadecimal; otherwise two hexadecimal
// digits for every group of 8 binary digits, from the right.
CString BinToHex(const CString& bin);
