// Acting on the user interface as a user would: keys typed or characters posted to the
// focus window (96), taps and button presses at a screen point (308), a window brought
// to the front by its title (137), the software input panel (225), the wait cursor (187)
// and the page scrolled to a position (101).
#pragma once

#include "foundation/CommandArgs.h"

#include <cstdint>

class CMyFormDlg;

int32_t CmdSendKeys(CMyFormDlg* page, CommandArgs args);           // 96
int32_t CmdSimulateTap(CMyFormDlg* page, CommandArgs args);        // 308
int32_t CmdBringToForeground(CMyFormDlg* page, CommandArgs args);  // 137
int32_t CmdInputPanel(CMyFormDlg* page, CommandArgs args);         // 225
int32_t CmdWaitCursor(CMyFormDlg* page, CommandArgs args);         // 187
int32_t CmdScrollPage(CMyFormDlg* page, CommandArgs args);         // 101
