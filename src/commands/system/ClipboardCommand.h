// The clipboard text command (124): puts a text on the system clipboard as Unicode text
// or as 8-bit text (the low byte of each unit), replacing what it held.
#pragma once

#include "foundation/CommandArgs.h"

#include <cstdint>

class CMyFormDlg;

int32_t CmdClipboardSetText(CMyFormDlg* page, CommandArgs args);  // 124
