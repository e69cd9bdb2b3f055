// The commands that draw into a Draw control of the running page: pen and text style
// (177), image files (179), text (181), rectangles (251), ellipses (252) and lines (334),
// and the command that saves the drawing as an image file (15). Field 1 of each is the
// control reference "CTRL(n)" as written; positions and sizes are design units.
#pragma once

#include "foundation/CommandArgs.h"

#include <cstdint>

class CMyFormDlg;

std::int32_t CmdDrawSetStyle(CMyFormDlg* page, CommandArgs args);
std::int32_t CmdDrawImageFile(CMyFormDlg* page, CommandArgs args);
std::int32_t CmdDrawText(CMyFormDlg* page, CommandArgs args);
std::int32_t CmdDrawRectangle(CMyFormDlg* page, CommandArgs args);
std::int32_t CmdDrawEllipse(CMyFormDlg* page, CommandArgs args);
std::int32_t CmdDrawLine(CMyFormDlg* page, CommandArgs args);
std::int32_t CmdSaveDrawing(CMyFormDlg* page, CommandArgs args);
