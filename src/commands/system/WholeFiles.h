// Whole-file commands: read a text file into a variable (444), write a text as a whole
// file (445), both in the numbered files' three encodings, and test whether a file or
// folder exists (115).
#pragma once

#include "foundation/CommandArgs.h"

#include <cstdint>

class CMyFormDlg;

int32_t CmdReadUnicodeFile(CMyFormDlg* page, CommandArgs args);   // 444
int32_t CmdWriteUnicodeFile(CMyFormDlg* page, CommandArgs args);  // 445
int32_t CmdFileExists(CMyFormDlg* page, CommandArgs args);        // 115
