// Raising another event of the page or of one of its controls, with the page's voice
// event codes translated into the current language (77); the project's default
// language id (435); the recognizer's audio recording (336); and the control command
// that only reads its fields (559).
#pragma once

#include "actions/CommandTable.h"
#include "foundation/CommandArgs.h"

#include <cstdint>

class CMyFormDlg;

// The executor calls it with its ended flag and the language flag set; the voice phrase
// matcher without a flag and with the language flag clear. Returns whether actions ran.
int32_t CmdRaiseEvent(CMyFormDlg* page, CommandArgs args, uint8_t* endedFlag, bool translate);
// The executor's form of code 77: its ended flag, the language flag set.
int32_t CmdRaiseEventAction(CMyFormDlg* page, CommandArgs args, const CommandCall& call);
int32_t CmdReadDefaultLanguage(CMyFormDlg* page, CommandArgs args);  // 435
int32_t CmdStartAudioRecording(CMyFormDlg* page, CommandArgs args);  // 336
int32_t CmdControlNoOp(CMyFormDlg* page, CommandArgs args);          // 559
