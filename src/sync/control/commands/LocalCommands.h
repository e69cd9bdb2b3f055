// The commands of the synchronisation area that need no server: the communication
// message texts, the device's date, time, folders and memory figures, a change of one
// property of a database connection profile, the transactions of the data database, the
// Draw control query, the start of the remote-controller program, the FTP folder
// commands, the mail message file command and the text commands of the ACG reader that
// its open command left open.
#pragma once

#include "foundation/CommandArgs.h"

#include <cstdint>

class CMyFormDlg;

int32_t CmdSetCommMessages(CMyFormDlg* page, CommandArgs args);          // 88
int32_t CmdSetDeviceDate(CMyFormDlg* page, CommandArgs args);            // 116
int32_t CmdSetDeviceTime(CMyFormDlg* page, CommandArgs args);            // 117
int32_t CmdCreateFolderPath(CMyFormDlg* page, CommandArgs args);         // 129
int32_t CmdUpdateDbProfile(CMyFormDlg* page, CommandArgs args);          // 134
int32_t CmdGetDrawingState(CMyFormDlg* page, CommandArgs args);          // 180
int32_t CmdGetMemoryStatus(CMyFormDlg* page, CommandArgs args);          // 200
int32_t CmdBeginTransaction(CMyFormDlg* page, CommandArgs args);         // 211
int32_t CmdCommitTransaction(CMyFormDlg* page, CommandArgs args);        // 212
int32_t CmdRollbackTransaction(CMyFormDlg* page, CommandArgs args);      // 213
int32_t CmdStartRemoteController(CMyFormDlg* page, CommandArgs args);    // 302

int32_t CmdFtpChangeFolder(CMyFormDlg* page, CommandArgs args);          // 110
int32_t CmdFtpCreateFolder(CMyFormDlg* page, CommandArgs args);          // 130
int32_t CmdFtpDelete(CMyFormDlg* page, CommandArgs args);                // 131
int32_t CmdFtpRename(CMyFormDlg* page, CommandArgs args);                // 132
int32_t CmdReadMailFile(CMyFormDlg* page, CommandArgs args);             // 169

int32_t CmdAcgListTags(CMyFormDlg* page, CommandArgs args);              // 193
int32_t CmdAcgSelectTag(CMyFormDlg* page, CommandArgs args);             // 194
int32_t CmdAcgSendCommand(CMyFormDlg* page, CommandArgs args);           // 197
int32_t CmdAcgReceiveAnswer(CMyFormDlg* page, CommandArgs args);         // 198
