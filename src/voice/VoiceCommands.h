// The voice commands of the action language: vocabulary selection, recognition (in the
// background or waiting, and prompted), speaking, the recognizer's signal and feedback
// settings and query, and the recognition reload and language change.
#pragma once

#include "platform/CString.h"

#include <cstdint>

class AppState;
class CMyFormDlg;
struct CommandArgs;

namespace voice {

int32_t CmdSelectVocabulary(CMyFormDlg* page, CommandArgs args);        // 83
int32_t CmdRecogniseWord(CMyFormDlg* page, CommandArgs args);           // 84
int32_t CmdSpeak(CMyFormDlg* page, CommandArgs args);                   // 86
int32_t CmdSpeakControl(CMyFormDlg* page, CommandArgs args);            // 87
int32_t CmdRepeatSpeech(CMyFormDlg* page, CommandArgs args);            // 263
int32_t CmdPlaySound(CMyFormDlg* page, CommandArgs args);               // 93
int32_t CmdRecognitionOption(CMyFormDlg* page, CommandArgs args);       // 89
int32_t CmdRecognitionReload(CMyFormDlg* page, CommandArgs args);       // 91
int32_t CmdRecognitionLanguage(CMyFormDlg* page, CommandArgs args);     // 95
int32_t CmdRecognitionSetting(CMyFormDlg* page, CommandArgs args);      // 107
int32_t CmdRecogniseList(CMyFormDlg* page, CommandArgs args);           // 208
int32_t CmdVoiceRecognitionQuery(CMyFormDlg* page, CommandArgs args);   // 260

// Loads the speech library for VOICE_LANG_TTS and Voice; the failure's message, also
// left in the engine.
CString SetSpeechLanguageAndVoice(AppState& state, bool showMessages);
int32_t CmdTtsLanguage(CMyFormDlg* page, CommandArgs args);             // 264

// Voice profiles under \VoiceProfiles\ and the file commands.
int32_t CmdVoiceProfileApply(CMyFormDlg* page, CommandArgs args);       // 90
int32_t CmdVoiceProfileReset(CMyFormDlg* page, CommandArgs args);       // 258
int32_t CmdVoiceProfileDelete(CMyFormDlg* page, CommandArgs args);      // 259
int32_t CmdVoiceProfileWordList(CMyFormDlg* page, CommandArgs args);    // 261
int32_t CmdVoiceProfileRemoveWord(CMyFormDlg* page, CommandArgs args);  // 262
int32_t CmdDeleteFileOrFolder(CMyFormDlg* page, CommandArgs args);      // 105
int32_t CmdMoveFile(CMyFormDlg* page, CommandArgs args);                // 106
int32_t CmdDescribeVocabulary(CMyFormDlg* page, CommandArgs args);      // 265

// Commands beside the voice commands: repaint the page or a control, the TomTom
// navigator's initialisation and foreground calls, and closing the GPS receiver.
int32_t CmdRepaint(CMyFormDlg* page, CommandArgs args);                 // 158
int32_t CmdNavigatorInitialize(CMyFormDlg* page, CommandArgs args);     // 171
int32_t CmdNavigatorToForeground(CMyFormDlg* page, CommandArgs args);   // 121
int32_t CmdGpsClose(CMyFormDlg* page, CommandArgs args);                // 175

}  // namespace voice
