// The locks of action threads, CRIT_SEC(1) to CRIT_SEC(10): enter with a time-out (248),
// leave (249) and test (250). Each is a mutex owned by the thread that took it: its owner
// may take it again, and a lock whose owner ended is handed to the next taker.
#pragma once

#include "foundation/CommandArgs.h"
#include "platform/CString.h"

#include <cstdint>

class CMyFormDlg;
class ActionPage;
class ExecutionContext;

// The lock number of a "CRIT_SEC(n)" reference (the part between the brackets evaluated
// as a number); 0 when the text has not that form.
int CriticalSectionNumber(ActionPage& page, const CString& reference, ExecutionContext* context);

int32_t CmdEnterCriticalSection(CMyFormDlg* page, CommandArgs args);  // 248
int32_t CmdLeaveCriticalSection(CMyFormDlg* page, CommandArgs args);  // 249
int32_t CmdTestCriticalSection(CMyFormDlg* page, CommandArgs args);   // 250
