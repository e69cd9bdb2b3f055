// Settings of the device and of the runtime: the screen's orientation (335), the
// priority of the thread that runs the actions (372), whether the recognizer lets
// results below its threshold through (266), and the command that does nothing (157).
#pragma once

#include "foundation/CommandArgs.h"

#include <cstdint>

class CMyFormDlg;

int32_t CmdDisplayMode(CMyFormDlg* page, CommandArgs args);         // 335
int32_t CmdSetThreadPriority(CMyFormDlg* page, CommandArgs args);   // 372
int32_t CmdSetRuntimeFlag(CMyFormDlg* page, CommandArgs args);      // 266
int32_t CmdNoOperation(CMyFormDlg* page, CommandArgs args);         // 157
