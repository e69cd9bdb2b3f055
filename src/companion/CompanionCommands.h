// The commands with which a project takes part in the request channel with the companion
// program: wait for its request (317), answer it (318), send a request and wait for the
// reply (319), and wait for the companion's next move without sending (320). Failures go
// to the error record with the command's location, a ";" and the channel's location.
#pragma once

#include "foundation/CommandArgs.h"

#include <cstdint>

class CMyFormDlg;

int32_t CmdWaitForCompanionRequest(CMyFormDlg* page, CommandArgs args);  // 317
int32_t CmdAnswerCompanionRequest(CMyFormDlg* page, CommandArgs args);   // 318
int32_t CmdSendCompanionRequest(CMyFormDlg* page, CommandArgs args);     // 319
int32_t CmdWaitForCompanionAnswer(CMyFormDlg* page, CommandArgs args);   // 320
