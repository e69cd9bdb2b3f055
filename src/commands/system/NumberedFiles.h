// The numbered text files FILE(1) to FILE(10) of the application state: open in one of
// three encodings (99), read a count of characters or up to a delimiter (100), write a
// text and an end text (102), close (104). The encoding helpers here serve the whole-file
// commands too.
#pragma once

#include "foundation/CommandArgs.h"
#include "platform/CString.h"

#include <cstdint>
#include <cstdio>
#include <string>

class CMyFormDlg;

// Encodings of the file commands; any other number given to them means 8-bit.
constexpr int kFileEncodingUtf16 = 1;
constexpr int kFileEncoding8Bit = 2;
constexpr int kFileEncodingUtf8 = 3;

// 1 and 3 as they are, any other number 2.
int NormalizeFileEncoding(int encoding);
// The bytes of the text as the encoding writes it: UTF-16 little-endian units (zero units
// included), the low byte of each unit, or UTF-8 up to the first zero unit.
std::string EncodeFileText(const CString& text, int encoding);
// Creates the folder before the last backslash of a file name when that backslash comes
// after the first character (one level; a failure is left to the open that follows).
void CreateFileFolder(const CString& path);
// Whether the character is written in the <n> notation when read with the encode flag:
// its code (the byte itself for 8-bit, else the character's byte in the system code page)
// is below 32, 34 or 60.
bool NeedsControlCode(char16_t character, int encoding);

int32_t CmdFileOpen(CMyFormDlg* page, CommandArgs args);   // 99
int32_t CmdFileRead(CMyFormDlg* page, CommandArgs args);   // 100
int32_t CmdFileWrite(CMyFormDlg* page, CommandArgs args);  // 102
int32_t CmdFileClose(CMyFormDlg* page, CommandArgs args);  // 104
