// The FTP commands of the action language: connect (109), get a file (111), put a file
// (112) and find a file on the server (113), over the application state's one FTP
// connection (plain FTP through the internet-library layer, or FTP over TLS through
// FtpSession). The disconnect command (114) closes that connection.
#pragma once

#include "actions/CommandTable.h"
#include "foundation/CommandArgs.h"

#include <cstdint>

class CMyFormDlg;

int32_t CmdFtpConnect(CMyFormDlg* page, CommandArgs args);                                 // 109
int32_t CmdFtpGetFile(CMyFormDlg* page, CommandArgs args);                                 // 111
int32_t CmdFtpPutFile(CMyFormDlg* page, CommandArgs args);                                 // 112
int32_t CmdFtpFindFile(CMyFormDlg* page, CommandArgs args, const CommandCall& call);        // 113
// The find command's question alone: 1 with the answer in `exists`, 0 after it set the
// error record (the put command asks it before a plain upload without overwrite).
int32_t FtpFindFileAnswer(CMyFormDlg* page, CommandArgs args, const CString& remotePath, bool& exists);
