// Conversion functions of the expression language: numbers in bases 2, 10 and 16,
// character codes, byte encodings (UTF-8, UTF-7, the system code page, Base64; a byte
// travels as one character U+0000 to U+00FF), the "<n>" control-code notation and
// numbers written for display.
#pragma once

#include "expressions/FunctionDispatch.h"

#include <cstdint>

// The C library's unsigned parse (blanks, a sign, "0x" for base 16, digits up to the
// first other character; 0 without digits) on a 32-bit device: beyond 32 bits it gives
// 0xFFFFFFFF.
uint32_t ParseUnsigned32(const CString& text, int base);

// MASKNUMBER( as a plain operation. Fixed decimals beyond the longest text a function
// makes (kMaxFunctionTextLength) pad nothing: the digits stay as the number gives them.
CString MaskNumber(double number, CString signMode, int grouping, const CString& groupSeparator, int rounding,
                   int decimals, const CString& decimalSeparator, int fixedDecimals);

CString FunctionHexToString(FunctionArguments& arguments);
CString FunctionStringToHex(FunctionArguments& arguments);
CString FunctionHexToDecimal(FunctionArguments& arguments);
CString FunctionDecimalToHex(FunctionArguments& arguments);
CString FunctionBinToDecimal(FunctionArguments& arguments);
CString FunctionDecimalToBin(FunctionArguments& arguments);
CString FunctionBinToHex(FunctionArguments& arguments);
CString FunctionHexToBin(FunctionArguments& arguments);
CString FunctionUtf8ToString(FunctionArguments& arguments);
CString FunctionStringToUtf8(FunctionArguments& arguments);
CString FunctionUtf7ToString(FunctionArguments& arguments);
CString FunctionStringToUtf7(FunctionArguments& arguments);
CString FunctionAnsiToString(FunctionArguments& arguments);
CString FunctionStringToAnsi(FunctionArguments& arguments);
CString FunctionEncode(FunctionArguments& arguments);
CString FunctionFullEncode(FunctionArguments& arguments);
CString FunctionDecode(FunctionArguments& arguments);
CString FunctionBase64Encode(FunctionArguments& arguments);
CString FunctionBase64Decode(FunctionArguments& arguments);
CString FunctionNumToString(FunctionArguments& arguments);
CString FunctionMaskNumber(FunctionArguments& arguments);
CString FunctionVal(FunctionArguments& arguments);
