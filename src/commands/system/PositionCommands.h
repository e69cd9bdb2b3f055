// Positions on the page: the selected cell of a Table in cell selection mode (178) and
// where the last message taken from the queue happened, in the page's design units (234).
#pragma once

#include "foundation/CommandArgs.h"

#include <cstdint>

class CMyFormDlg;

int32_t CmdGetSelectedCell(CMyFormDlg* page, CommandArgs args);     // 178
int32_t CmdGetMessagePosition(CMyFormDlg* page, CommandArgs args);  // 234
