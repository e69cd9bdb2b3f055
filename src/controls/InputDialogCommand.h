// Command 39: the user types or picks a value in one of the input dialogs (the on-screen
// keyboard, the numeric keypad, the date and time dialog) and the value goes into an
// Input control or a variable. A cancelled dialog leaves the target unchanged.
#pragma once

#include "foundation/CommandArgs.h"

#include <cstdint>

class CMyFormDlg;

// Fields (U+0002): kind (2 keypad, 3 date, 4 time, 5 date and time, others the
// keyboard), minimum, maximum (the keyboard: maximum length, 10000 when empty), decimal
// places (99 when empty, 0 no point), target (CTRL(n) of an Input, VAR(n), LVAR(n),
// TVAR(n)), password, keyboard state (1 Caps Lock, 3 Shift, 4 both), focus after OK,
// width and height in percent, sign key, date or time pattern, title, Enter key.
// Cancelled: ERRORCODE -8 "User canceled!"; a confirmed value that no target can take:
// -1 "Invalid target reference!"; stored: the error record is cleared. A read-only Input
// target ends the command before any dialog.
std::int32_t CmdInputDialog(CMyFormDlg* page, CommandArgs args);
