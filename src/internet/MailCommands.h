// The mail commands of the action language: connect to an SMTP or POP3 server (161,
// 164), send a message (162), the mailbox commands (165 count, 348 unique ids, 166 read,
// 349 read the first lines, 167 delete) and the mailto link (611). The clients are the
// application state's `smtpClient` and `pop3Client`, made by the first connect and kept
// after a disconnect (commands 163 and 168 close them).
#pragma once

#include "foundation/CommandArgs.h"
#include "platform/CString.h"

#include <cstdint>

class AppState;
class CMyFormDlg;

namespace internet {
class Pop3Client;
class SmtpClient;
namespace mail_parser {
struct MailContent;
}

// The application state's clients, made when missing.
SmtpClient& SmtpClientOf(AppState& state);
Pop3Client& Pop3ClientOf(AppState& state);

// An address of a mailto link: "?", "&", "#", "%" and control characters percent-encoded,
// so that an address cannot add parameters to the link.
CString MailtoAddress(const CString& address);

// Refuses a read message one of whose texts passes the cap on texts (the action's record
// says so); true then, and none of its texts is to be stored.
bool RefuseLongMailContent(const CommandArgs& args, const mail_parser::MailContent& content);

}  // namespace internet

int32_t CmdSmtpConnect(CMyFormDlg* page, CommandArgs args);         // 161
int32_t CmdSendMail(CMyFormDlg* page, CommandArgs args);            // 162
int32_t CmdPop3Connect(CMyFormDlg* page, CommandArgs args);         // 164
int32_t CmdPop3MessageCount(CMyFormDlg* page, CommandArgs args);    // 165
int32_t CmdPop3ReadMessage(CMyFormDlg* page, CommandArgs args);     // 166
int32_t CmdPop3DeleteMessage(CMyFormDlg* page, CommandArgs args);   // 167
int32_t CmdPop3ListUniqueIds(CMyFormDlg* page, CommandArgs args);   // 348
int32_t CmdPop3ReadTop(CMyFormDlg* page, CommandArgs args);         // 349
int32_t CmdMailto(CMyFormDlg* page, CommandArgs args);              // 611
