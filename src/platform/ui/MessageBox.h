// The system's message box: a modal dialog with an icon, the text and a row of
// buttons, run on the calling thread (worker threads too) with its owner disabled.
// Tests script the answers: each queued answer is given by the next box shown, after
// the box has come up; every box shown is logged with its text, caption and type.
#pragma once

#include "platform/CString.h"
#include "platform/ui/Types.h"

#include <vector>

namespace ui {

// Buttons, icons and the default button of the type argument (36 = Yes/No with the
// question icon; 292 = the same with No as the default button).
constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x0002;
constexpr UINT MB_YESNOCANCEL = 0x0003;
constexpr UINT MB_YESNO = 0x0004;
constexpr UINT MB_RETRYCANCEL = 0x0005;
constexpr UINT MB_TYPEMASK = 0x000F;
constexpr UINT MB_ICONHAND = 0x0010;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x0020;
constexpr UINT MB_ICONEXCLAMATION = 0x0030;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x0040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_ICONMASK = 0x00F0;
constexpr UINT MB_DEFBUTTON1 = 0x0000;
constexpr UINT MB_DEFBUTTON2 = 0x0100;
constexpr UINT MB_DEFBUTTON3 = 0x0200;
constexpr UINT MB_DEFMASK = 0x0F00;
constexpr UINT MB_APPLMODAL = 0x0000;
constexpr UINT MB_SYSTEMMODAL = 0x1000;
constexpr UINT MB_TASKMODAL = 0x2000;
constexpr UINT MB_SETFOREGROUND = 0x00010000;
constexpr UINT MB_TOPMOST = 0x00040000;

// Shows the box and returns the id of the button chosen (IDOK, IDYES ...). Escape
// gives IDCANCEL when the box has a Cancel button, IDOK for a box with OK alone, and
// nothing for Yes/No and Abort/Retry/Ignore boxes. -1 when the box cannot be made.
int MessageBox(HWND owner, const CString& text, const CString& caption, UINT type);

// Scripting for tests.
struct MessageBoxRecord {
    CString text;
    CString caption;
    UINT type = 0;
    int answer = 0;
};
// The next box shown answers `answer` (0: its default button).
void QueueMessageBoxAnswer(int answer);
// The boxes shown since the last call, oldest first.
std::vector<MessageBoxRecord> TakeMessageBoxLog();
void ClearMessageBoxScript();

}  // namespace ui
