// The two print commands of the action language: action 4 prints a report template on a
// printer profile of the project (MFPRT), action 429 on a printer of the PC server through
// the synchronisation link (profile MFSYN).
#pragma once

#include "foundation/CommandArgs.h"

#include <cstdint>

class CMyFormDlg;

int32_t CmdPrintReport(CMyFormDlg* page, CommandArgs args);  // 4
int32_t CmdPrintRemote(CMyFormDlg* page, CommandArgs args);  // 429
