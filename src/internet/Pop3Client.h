// The POP3 client that the application state keeps for the mailbox commands: one
// connection in clear, over TLS from the first byte or upgraded with STLS, logged in
// with USER and PASS; the message count, sizes, unique ids, deletion, and the retrieval
// of whole messages (RETR) or their first lines (TOP) with the analysis of MailParser.h,
// which also reads a message stored in a local file. Operations return the empty text on
// success, else the error text (for a refused command the server's own reply line).
#pragma once

#include "internet/ClientSocket.h"
#include "internet/MailParser.h"
#include "platform/CString.h"
#include "runtime/AppState.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace internet {

// The multi-line reply reading shared with the fuzz target: the length of the listing
// up to and including its terminating ".\r\n" line, 0 while it has not arrived. The
// first `searched` bytes were searched before and held no terminator.
size_t Pop3ListingLength(std::string_view bytes, size_t searched = 0);
// The listing's lines without the terminating line and with leading dots undoubled.
std::string UnstuffPop3Listing(std::string_view listing);
// The unique ids of a UIDL listing (the text after each line's first blank), joined with
// the separator; count receives their number.
CString ParseUidListing(std::string_view listing, const CString& separator, int& count);

class Pop3Client : public HeldConnection {
public:
    Pop3Client();
    ~Pop3Client() override;

    bool IsConnected() const { return m_connected; }
    CString Connect(const CString& host, bool secure, bool startTls);
    CString Login();
    CString Quit();
    void Disconnect();

    // Sends the command (when given) and reads the first reply line; with `listing`, a
    // positive reply's multi-line body up to its terminating line, bounded by the mail
    // size limit. The empty text when no line came.
    CString SendCommand(const CString* command, std::string* listing = nullptr);
    static bool IsOkReply(const CString& reply) { return reply.Left(3) == u"+OK"; }

    CString GetMessageCount(CString& count);
    CString GetMessageSize(const CString& number, CString& size);
    CString GetUidList(CString& list, int& count, const CString& separator);
    CString GetMessageUid(const CString& number, CString& uid);
    CString FindMessageByUid(const CString& uid, CString& number);
    CString DeleteMessage(const CString& number, const CString& uid);

    // RETR: the analysis with attachments; `uidOut` null when the caller wants none; the
    // raw message is written to rawSavePath when that is not empty.
    CString RetrieveMessage(const CString& number, const CString& uid, mail_parser::MailContent& content, CString* uidOut,
                            const CString& attachmentFolder, const CString& rawSavePath);
    // TOP with the line count: the analysis without attachments.
    CString RetrieveTop(const CString& number, const CString& uid, mail_parser::MailContent& content, CString* uidOut,
                        const CString& lineCount);
    // The analysis of a message file; uses no connection.
    CString ParseMailFile(const CString& path, mail_parser::MailContent& content, const CString& attachmentFolder);

    // HeldConnection: the disconnect command.
    void Close() override { Disconnect(); }

    int32_t timeoutSeconds = 30;
    uint16_t port = 110;  // host byte order
    CString userName;
    CString password;

private:
    // The reply's failure text: "No answer recevied!" for no reply (and the connection
    // counts as lost), the reply itself when negative, empty when positive.
    CString Checked(const CString& reply);
    // Sends a command whose answer carries one value as its third word ("+OK 1 value"):
    // the empty text with the word, else the failure or the reply.
    CString AskThirdWord(const CString& command, CString& word);
    CString SendCredentials();
    CString Fetch(const CString& command, const CString& number, const CString& uid, CString* uidOut, std::string& message);
    void Drain();
    bool ReadLine(std::string& line, uint32_t timeoutMs);

    ClientSocket m_socket;
    std::string m_pending;
    bool m_connected = false;
    CString m_failure;  // why the last SendCommand gave no usable reply, when it knows
};

}  // namespace internet
