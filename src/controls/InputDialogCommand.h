// Command 39: the user types or picks a value in the on-screen keyboard, the numeric
// keypad or the date and time dialog, and it goes into an Input control or a variable.
#pragma once

#include "foundation/CommandArgs.h"

#include <cstdint>

class CMyFormDlg;

// Fields (U+0002): kind (2 keypad, 3 date, 4 time, 5 date and time, other keyboard),
// minimum, maximum (keypad) or maximum length (keyboard), decimals, target (CTRL(n) of an
// Input, VAR(n), LVAR(n), TVAR(n)), password, keyboard state (1 Caps Lock, 3 Shift, 4
// both), focus after OK, width and height in percent, sign key, date or time pattern,
// title, Enter key. OK clears the error record and stores; Cancel sets -8 "User
// canceled!" at "1.534" and stores nothing. A read-only Input ends it at once.
std::int32_t CmdInputDialog(CMyFormDlg* page, CommandArgs args);
