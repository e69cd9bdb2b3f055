// What the command table binds of the port, socket, SMS and dial-up commands: COM and
// LPT ports of the application state's port table (49 to 53), the ten numbered sockets
// (108, 78 to 81), one text message through the device's SMS library (201) and dial-up
// connections by phone-book entry (184, 186), with the SMS library's result texts.
#pragma once

#include "foundation/CommandArgs.h"
#include "platform/CString.h"

#include <cstdint>

class CMyFormDlg;

namespace links {

// ---- COM and LPT ports --------------------------------------------------------------
std::int32_t CmdPortOpen(CMyFormDlg* page, CommandArgs args);          // 49
std::int32_t CmdPortWrite(CMyFormDlg* page, CommandArgs args);         // 50
std::int32_t CmdPortRead(CMyFormDlg* page, CommandArgs args);          // 51
std::int32_t CmdPortDiscardInput(CMyFormDlg* page, CommandArgs args);  // 52
std::int32_t CmdPortClose(CMyFormDlg* page, CommandArgs args);         // 53

// ---- Numbered sockets SOCK(1) to SOCK(10) -------------------------------------------
std::int32_t CmdSocketAccept(CMyFormDlg* page, CommandArgs args);   // 108
std::int32_t CmdSocketConnect(CMyFormDlg* page, CommandArgs args);  // 78
std::int32_t CmdSocketWrite(CMyFormDlg* page, CommandArgs args);    // 79
std::int32_t CmdSocketRead(CMyFormDlg* page, CommandArgs args);     // 80
std::int32_t CmdSocketClose(CMyFormDlg* page, CommandArgs args);    // 81

// ---- SMS --------------------------------------------------------------------------------
std::int32_t CmdSendSms(CMyFormDlg* page, CommandArgs args);  // 201
// The English sentence of a result code of the SMS library ("Unspecified failure!" for
// codes it does not know).
CString GetSmsErrorText(std::int32_t result);

// ---- Dial-up connections ------------------------------------------------------------
std::int32_t CmdConnectionActivate(CMyFormDlg* page, CommandArgs args);    // 184
std::int32_t CmdConnectionDeactivate(CMyFormDlg* page, CommandArgs args);  // 186

}  // namespace links
