// The INI file commands: write one key or a list of keys (55) and read one key or a list
// of keys into references (56), one IniFile object per key.
#pragma once

#include "foundation/CommandArgs.h"

#include <cstdint>

class CMyFormDlg;

int32_t CmdIniWrite(CMyFormDlg* page, CommandArgs args);  // 55
int32_t CmdIniValue(CMyFormDlg* page, CommandArgs args);  // 56
