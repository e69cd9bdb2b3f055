// Other programs and the action list's own pauses: count (242) and end (241) the running
// processes of a program through the process snapshot library, run a program and wait
// for its exit code (48), pause sleeping or keeping the page responsive (54), hand a
// document or program to the shell (400) and take a picture with the camera program
// (224). Programs start with an argument vector, never through a shell.
#pragma once

#include "foundation/CommandArgs.h"
#include "platform/CString.h"

#include <cstdint>

class CMyFormDlg;

// A program name as the process commands compare it: the part after the last
// backslash, with ".exe" appended when it has no ".".
CString NormalizeProgramName(const CString& name);

int32_t CmdProcessKill(CMyFormDlg* page, CommandArgs args);     // 241
int32_t CmdProcessCount(CMyFormDlg* page, CommandArgs args);    // 242
int32_t CmdRunProgram(CMyFormDlg* page, CommandArgs args);      // 48
int32_t CmdWait(CMyFormDlg* page, CommandArgs args);            // 54
int32_t CmdShellExecute(CMyFormDlg* page, CommandArgs args);    // 400
int32_t CmdCameraCapture(CMyFormDlg* page, CommandArgs args);   // 224
