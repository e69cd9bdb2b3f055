// Command 333: the CRC-32, MD5, SHA-256, HMAC-SHA-256 or PBKDF2-HMAC-SHA-256 of a text or
// a file, stored as upper-case hexadecimal text.
#pragma once

#include "foundation/CommandArgs.h"

#include <cstdint>

class CMyFormDlg;

int32_t CmdDigest(CMyFormDlg* page, CommandArgs args);  // 333
