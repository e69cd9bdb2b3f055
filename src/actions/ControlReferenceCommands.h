// Commands that address one control of the running page (or the page) through a
// control reference: the value assignment into one or more references (33, 46, 371),
// the control's free tag text (402 get, 403 set), its text (531), a text selection in an
// Input (135), blinking of the page or a control (94), clearing part of a Draw control
// (14) and the entry selection of a list-like control (45). Only 402 and 403 write the
// error record: -17 "Control "name"not found!" when their control is missing.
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
std::int32_t RunAssignValue(ActionPage& page, const CommandArgs& args, std::int32_t controlId);
// The same on a list's record, with the run's context beside it: the parameter text is
// read once, before the value is evaluated.
std::int32_t AssignValueOnRecord(CMyFormDlg* page, const CommandArgs& record, ExecutionContext* context,
                                 const CommandCall& call);
std::int32_t RunAssignValue(ActionPage& page, const CString& parameters, ExecutionContext* context,
                            std::int32_t controlId);

// Control (CTRL(n), CURRENTCTRL, DYN_CTRL(expr)); target (402) or value expression (403).
std::int32_t CmdGetControlTag(CMyFormDlg* page, CommandArgs args, const CommandCall& call);
std::int32_t CmdSetControlTag(CMyFormDlg* page, CommandArgs args, const CommandCall& call);
// CTRL(n); target. The text of a bound label or control, as text.
std::int32_t CmdGetControlText(CMyFormDlg* page, CommandArgs args);
// CTRL(n) of an Input; first character; end (excluded). Focus and selection.
std::int32_t CmdSelectInputText(CMyFormDlg* page, CommandArgs args);
// FORM or CTRL(n); switch ("1" starts); colour 1; colour 2; interval (ms); count (0 or
// less: until stopped).
std::int32_t CmdBlink(CMyFormDlg* page, CommandArgs args);
// CTRL(n) of a Draw control; x; y; width; height in design units (all 0: everything).
std::int32_t CmdClearDrawArea(CMyFormDlg* page, CommandArgs args);
// CTRL(n) U+0002 operation character U+0002 argument: the entry selection by id.
std::int32_t CmdControlReference(CMyFormDlg* page, CommandArgs args);
