// The commands on native libraries that a project names: loading one into a numbered
// slot DLL(1) to DLL(10) of the application state (228), freeing it (229), and calling
// an export of a slot's library or of a library loaded for that one call (230), with its
// arguments built from the action's parameter entries and its result stored as text.
#pragma once

#include "foundation/CommandArgs.h"
#include "platform/CString.h"

#include <cstdint>

class CMyFormDlg;

// The most parameter entries a call takes; a longer list is refused.
constexpr int kMaxDllArguments = 20;

// The slot number of a "DLL(" expression ")" text: the expression's number cut to a
// signed 16-bit value; 0 for a text without that frame.
int32_t DllSlotNumber(CMyFormDlg& page, const CommandArgs& args, const CString& reference);

int32_t CmdLoadDll(CMyFormDlg* page, CommandArgs args);          // 228
int32_t CmdUnloadDll(CMyFormDlg* page, CommandArgs args);        // 229
int32_t CmdCallDllFunction(CMyFormDlg* page, CommandArgs args);  // 230
