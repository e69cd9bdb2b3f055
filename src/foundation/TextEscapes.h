// Text notations at the edges of the runtime: the "<n>" control-code notation, JSON string
// escapes and member lookup (through jansson), percent-encoding for mailto links, field
// replacement, single characters and byte texts, UTF-7, registry multi-strings and numbers
// written in hexadecimal or binary. None of these reports an error: a text that cannot be
// converted comes back unchanged or converts to 0.
#pragma once

#include "platform/CString.h"

#include <cstdint>
#include <string>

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
