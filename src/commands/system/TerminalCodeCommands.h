// The terminal code: written into the terminal configuration database's COD parameter
// and the run's TerminalCode (222), read back into a reference (223).
#pragma once

#include "foundation/CommandArgs.h"

#include <cstdint>

class CMyFormDlg;

int32_t CmdSetTerminalCode(CMyFormDlg* page, CommandArgs args);  // 222
int32_t CmdGetTerminalCode(CMyFormDlg* page, CommandArgs args);  // 223
