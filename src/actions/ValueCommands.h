// Commands that compute a value and store it for the project: the selected entry and
// the entry count of a list-like control (127, 128), the device identification text
// (133), a GS1-128 data text from element groups (408) and the number chosen in a popup
// menu (35). None of them writes the error record.
#pragma once

#include "foundation/CommandArgs.h"

#include <cstdint>

class CMyFormDlg;

// CTRL(n); target. Stores the selection counted from 1 (0 none, -1 no such control).
std::int32_t CmdGetSelectedIndex(CMyFormDlg* page, CommandArgs args);
// CTRL(n); target. Stores the number of entries, rows or items (-1 no such control).
std::int32_t CmdGetItemCount(CMyFormDlg* page, CommandArgs args);
// Target; version expression. Stores the device identification text.
std::int32_t CmdGetDeviceId(CMyFormDlg* page, CommandArgs args);
// Element groups (U+0004; AI U+0005 value U+0005 decimals); target; separator code
// (1 to 255, else 29). A variable-length element is followed by the separator when
// another element comes after it.
std::int32_t CmdBuildGs1String(CMyFormDlg* page, CommandArgs args);
// The whole parameter is the item list (U+0004, or one expression whose result is cut
// at CR); the chosen item (from 1, 0 dismissed) goes into the run's POPUP value.
std::int32_t CmdPopupMenu(CMyFormDlg* page, CommandArgs args);
