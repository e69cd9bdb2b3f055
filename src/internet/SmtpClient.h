// The SMTP client that the application state keeps for the mail commands: one
// connection in clear, over TLS from the first byte or upgraded with STARTTLS, greeted
// with EHLO (HELO as fallback), authenticated with AUTH LOGIN, and the sending of one
// composed message (MAIL FROM, RCPT TO, DATA). Operations return the empty text on
// success and the error text otherwise; no text ever holds the password.
#pragma once

#include "internet/ClientSocket.h"
#include "internet/MailMessage.h"
#include "platform/CString.h"
#include "runtime/AppState.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace internet {

// Reply reading shared with the fuzz target: the length of the first complete reply at
// the start of the bytes (its last line is the first whose fourth character is not "-",
// line end included), 0 while it is incomplete.
size_t CompleteSmtpReplyLength(std::string_view bytes);
// The number of the leading digits of the first three characters (0 without a digit).
int SmtpReplyCode(std::string_view reply);

class SmtpClient : public HeldConnection {
public:
    SmtpClient();
    ~SmtpClient() override;

    bool IsConnected() const { return m_connected; }
    CString Connect(const CString& host, bool secure, bool startTls);
    void Disconnect();
    CString SendMail(MailMessage& message);

    CString Hello(bool authenticate);
    int AuthLogin();
    CString MailFrom(const CString& address);
    int RcptTo(const CString& address);
    CString SendData(MailMessage& message);
    int Quit();
    // Sends the command (when given) and reads the complete reply: its code, or -1 when
    // no complete reply came (send failure, time-out, closed connection).
    int SendCommand(const CString* command);
    CString FormatReplyError(int code);

    // HeldConnection: the disconnect command.
    void Close() override { Disconnect(); }

    // Extension points; the defaults are the only behaviour the program uses.
    virtual int OnRejected(int code, const CString& reply);
    virtual int OnFailed(int code, const CString& reply);
    virtual void OnReply(const CString* command, int code, const CString& reply);
    virtual int OnSendProgress(const char* bytes, int sent, int total);

    bool useEhlo = true;
    int32_t timeoutSeconds = 30;
    uint16_t port = 25;  // host byte order
    CString userName;
    CString password;
    CString lastReply;
    bool extended = false;

private:
    int Exchange(const std::string* bytes, const CString* command);
    bool SendBytes(const std::string& bytes);
    void Drain();
    CString Greeting();
    bool PerformHandshake(CString& error);

    ClientSocket m_socket;
    std::string m_pending;  // bytes received after the last complete reply
    bool m_connected = false;
};

}  // namespace internet
