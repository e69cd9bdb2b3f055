// The popup message command (254): up to two texts with their own fonts, alignments and
// colours on a coloured window over the page, shown without stopping the action list;
// both texts empty close it.
#pragma once

#include "foundation/CommandArgs.h"

#include <cstdint>

class CMyFormDlg;

int32_t CmdPopupMessage(CMyFormDlg* page, CommandArgs args);  // 254
