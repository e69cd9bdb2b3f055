// The commands that reach the synchronisation server: the table synchronisation (in the
// holder's status window or silently), the server file and service commands (through a
// synchronisation action on a holder), the remote application commands and the server
// date and time (one first-version link for one request), and the service requests.
#pragma once

#include "foundation/CommandArgs.h"

#include <cstdint>

class CMyFormDlg;

int32_t CmdRunSynchronization(CMyFormDlg* page, CommandArgs args);          // 3
int32_t CmdCheckProjectUpdate(CMyFormDlg* page, CommandArgs args);          // 558: 1 after closing the page

int32_t CmdPrintPdfOnServer(CMyFormDlg* page, CommandArgs args);            // 189
int32_t CmdSendFileToServer(CMyFormDlg* page, CommandArgs args);            // 220
int32_t CmdGetFileFromServer(CMyFormDlg* page, CommandArgs args);           // 221
int32_t CmdListServerFiles(CMyFormDlg* page, CommandArgs args);             // 240
int32_t CmdPingServer(CMyFormDlg* page, CommandArgs args);                  // 304
int32_t CmdGetServerInfo(CMyFormDlg* page, CommandArgs args);               // 305

int32_t CmdRunRemoteApplication(CMyFormDlg* page, CommandArgs args);        // 183
int32_t CmdTerminateRemoteApplication(CMyFormDlg* page, CommandArgs args);  // 243
int32_t CmdListRemoteApplications(CMyFormDlg* page, CommandArgs args);      // 244
int32_t CmdRemoteShellCommand(CMyFormDlg* page, CommandArgs args);          // 401

int32_t CmdSyncProfileConnect(CMyFormDlg* page, CommandArgs args);          // 126

int32_t CmdSyncServiceRequest2(CMyFormDlg* page, CommandArgs args);         // 404
int32_t CmdSyncServiceRequest3(CMyFormDlg* page, CommandArgs args);         // 405
int32_t CmdSyncServiceRequest4(CMyFormDlg* page, CommandArgs args);         // 406
int32_t CmdSyncServiceRequest5(CMyFormDlg* page, CommandArgs args);         // 407
