// The JSON value commands (actions 533 to 536): a member of an object by name, the size
// of an array, an element of an array by position and the member names of an object,
// each read out of a JSON text that an expression gives and stored into the references
// that the parameters name. Objects and arrays are stored as their own JSON text.
#pragma once

#include "actions/ActionPage.h"
#include "foundation/CommandArgs.h"

#include <cstdint>

class CMyFormDlg;

int32_t CmdJsonGetItem(CMyFormDlg* page, CommandArgs args);         // 533
int32_t CmdJsonGetArraySize(CMyFormDlg* page, CommandArgs args);    // 534
int32_t CmdJsonGetArrayItem(CMyFormDlg* page, CommandArgs args);    // 535
int32_t CmdJsonGetObjectKeys(CMyFormDlg* page, CommandArgs args);   // 536

int32_t CmdJsonGetItem(ActionPage& page, CommandArgs args);
int32_t CmdJsonGetArraySize(ActionPage& page, CommandArgs args);
int32_t CmdJsonGetArrayItem(ActionPage& page, CommandArgs args);
int32_t CmdJsonGetObjectKeys(ActionPage& page, CommandArgs args);
