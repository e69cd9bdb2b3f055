// The control picture command of the Chart control (532): the chart is drawn anew into a
// memory bitmap of its window's size less the frame and saved as BMP, JPEG, GIF or PCX.
// The Draw control's own save (15) lives with the Draw commands.
#pragma once

#include "foundation/CommandArgs.h"

#include <cstdint>

class CMyFormDlg;

int32_t CmdSaveChart(CMyFormDlg* page, CommandArgs args);
