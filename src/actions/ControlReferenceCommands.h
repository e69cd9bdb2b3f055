// Commands that store an evaluated value into one or more references (CTRL(n), VAR(n),
// CURRENTCTRL, ...): actions 33, 46 and 371.
#pragma once

#include "actions/ActionPage.h"
#include "actions/CommandTable.h"
#include "foundation/CommandArgs.h"

#include <cstdint>

class CMyFormDlg;

// Fields: targets (one, or several separated by U+0004 up to the first empty one); "1"
// when the value is a text; the value expression, evaluated once. CURRENTCTRL (case
// ignored) names the control of the event (controlId; -2 for a page event).
std::int32_t CmdAssignValue(CMyFormDlg* page, CommandArgs args, const CommandCall& call);
std::int32_t RunAssignValue(ActionPage& page, CommandArgs args, std::int32_t controlId);
