// The SMTP dialogue over a client socket: complete (multi-line) replies with a time-out,
// the connect in its three modes, AUTH LOGIN, and the envelope and data of a message.
#include "internet/SmtpClient.h"

#include "foundation/Base64.h"
#include "platform/CodePage.h"
#include "platform/Sockets.h"
#include "platform/Threads.h"
#include "platform/Time.h"

#include <algorithm>

namespace internet {
namespace {

// Speaks SMTP as a client: it opens the connection, greets the server, logs in and hands over one
// composed message at a time. Every command, login answer and message text goes through Exchange,
// which sends the bytes, waits for a complete reply, leaves its text in lastReply and returns its
// code, or -1 when no whole reply came. Connect has to succeed before SendMail, which sends the
// sender, the recipients and the data in that order. FormatReplyError turns a bad code into the
// error text, and m_connected decides whether Disconnect still says QUIT.
constexpr int kConnectRounds = 30;
// Also the threshold for progress calls: bytes that fit in one chunk, such as ordinary commands,
// are sent without asking OnSendProgress.
constexpr size_t kChunk = 1024;
// A reply longer than this is not an SMTP reply.
constexpr size_t kMaxReplyBytes = 1 << 20;

CString Base64Of(const std::string& bytes)
{
    Base64 coder;
    coder.Encode(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    return CString(coder.GetEncodedText());
}

// An address that could change the command it stands in.
bool IsUnsafeAddress(const CString& address)
{
    // Inside "<...>" a ">" would end the address early, and a line break would begin a second
    // command.
    return address.FindOneOf(u"\r\n<>") >= 0;
}

// Makes a refused address fit for an error text; blanks replace its line breaks so that it stays
// on one line.
CString Shown(CString address)
{
    address.Replace(u'\r', u' ');
    address.Replace(u'\n', u' ');
    return address;
}

}  // namespace

// Returns the length up to and including the final line's "\n", or 0 while more must arrive. A "-"
// after the three digits announces another line: for "250-a\r\n250 b\r\n" the first line moves
// start to 7, and the second ends the reply at 14. A line shorter than four characters also counts
// as final.
size_t CompleteSmtpReplyLength(std::string_view bytes)
{
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos)
            return 0;
        const std::string_view line = bytes.substr(start, end - start);
        if (line.size() < 4 || line[3] != '-')
            return end + 1;
        start = end + 1;
    }
    return 0;
}

// Stops at the first character that is no digit, so "250 OK" gives 250, while an empty reply or
// one that begins with a letter gives 0, which matches no code the callers accept.
int SmtpReplyCode(std::string_view reply)
{
    int code = 0;
    for (size_t index = 0; index < 3 && index < reply.size(); ++index) {
        if (reply[index] < '0' || reply[index] > '9')
            break;
        code = code * 10 + (reply[index] - '0');
    }
    return code;
}

SmtpClient::SmtpClient() = default;

SmtpClient::~SmtpClient()
{
    const platform::RunEndNoUnwinding noUnwinding;
    Disconnect();
}

// The answer matters for a 535 during login: 0 makes AuthLogin give up, 1 makes it start again.
int SmtpClient::OnRejected(int, const CString&) { return 0; }
int SmtpClient::OnFailed(int, const CString&) { return 0; }
void SmtpClient::OnReply(const CString*, int, const CString&) {}
// Any value but 0 lets SendBytes go on; 0 stops the sending, and Exchange then returns -1.
int SmtpClient::OnSendProgress(const char*, int, int) { return 1; }

// Clears both places where old bytes can wait, so that a late reply to an earlier command is not
// taken for the answer to the next one.
void SmtpClient::Drain()
{
    m_pending.clear();
    m_socket.DropArrived();
}

// Sends 2500 bytes as 1024, 1024 and 452, reporting 1024, 2048 and 2500 as sent. A 0 from
// OnSendProgress counts as a failure even after the last chunk.
bool SmtpClient::SendBytes(const std::string& bytes)
{
    const int total = static_cast<int>(bytes.size());
    for (size_t sent = 0; sent < bytes.size();) {
        const size_t chunk = std::min(kChunk, bytes.size() - sent);
        if (!m_socket.SendAll(bytes.data() + sent, static_cast<int>(chunk)))
            return false;
        sent += chunk;
        if (bytes.size() > kChunk && OnSendProgress(bytes.data(), static_cast<int>(sent), total) == 0)
            return false;
    }
    return true;
}

// differs: smtp-dialogue
int SmtpClient::Exchange(const std::string* bytes, const CString* command)
{
    // A zero or negative setting becomes one second, which also keeps the conversion to unsigned
    // from wrapping.
    const uint32_t timeoutMs = static_cast<uint32_t>(std::max(timeoutSeconds, 1)) * 1000;
    if (bytes != nullptr) {
        Drain();
        if (!SendBytes(*bytes)) {
            lastReply.Empty();
            return -1;
        }
    }
    // Taken once, after the sending, and not moved when a piece arrives: unlike the waits for a
    // POP3 listing, all pieces of this reply share one start.
    const uint32_t start = platform::GetTickCount();
    const platform::AnswerDeadline whole(timeoutMs);
    size_t length = 0;
    bool complete = false;
    for (;;) {
        length = CompleteSmtpReplyLength(m_pending);
        if (length > 0) {
            complete = true;
            break;
        }
        if (m_pending.size() > kMaxReplyBytes)
            break;
        if (!m_socket.ReceiveAppend(m_pending, start, timeoutMs, 4096, whole))
            break;
    }
    if (!complete) {
        // The incomplete text is kept in lastReply so that the error can show what did arrive;
        // OnReply is not called for it.
        lastReply = platform::AnsiToString(m_pending);
        m_pending.clear();
        return -1;
    }
    std::string reply = m_pending.substr(0, length);
    // Bytes after the reply stay for a following read that sends nothing; the next send drops
    // them.
    m_pending.erase(0, length);
    while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r'))
        reply.pop_back();
    lastReply = platform::AnsiToString(reply);
    const int code = SmtpReplyCode(reply);
    OnReply(command, code, lastReply);
    return code;
}

int SmtpClient::SendCommand(const CString* command)
{
    if (command == nullptr)
        return Exchange(nullptr, nullptr);
    const std::string bytes = platform::StringToAnsi(*command);
    return Exchange(&bytes, command);
}

// Code 550 with the reply "550 No such user" gives "<550> 550 No such user". After -1 the dialogue
// is broken, so m_connected is cleared and a following Disconnect closes without QUIT.
CString SmtpClient::FormatReplyError(int code)
{
    if (code == -1)
        m_connected = false;
    OnFailed(code, lastReply);
    return CString::Formatted(u"<%d> ", code) + lastReply;
}

CString SmtpClient::Greeting()
{
    const int code = SendCommand(nullptr);
    if (code != 220) {
        // Built before Disconnect, because a QUIT sent there would replace lastReply.
        const CString text = FormatReplyError(code);
        Disconnect();
        return u"Error receiving initial response string!\r\n" + text;
    }
    return {};
}

// differs: smtp-dialogue
// A failed handshake ends the connection: a client greeted in clear before STARTTLS
// must not go on counting as connected over a socket whose TLS never started.
bool SmtpClient::PerformHandshake(CString& error)
{
    if (m_socket.PerformHandshake())
        return true;
    error = m_socket.GetLastError();
    Disconnect();
    return false;
}

CString SmtpClient::Connect(const CString& host, bool secure, bool startTls)
{
    if (m_socket.IsOpen())
        Disconnect();
    m_pending.clear();
    if (!m_socket.ConnectInRounds(host, port, secure, kConnectRounds))
        return m_socket.GetLastError();
    m_socket.SetIoTimeout(static_cast<uint32_t>(std::max(timeoutSeconds, 1)) * 1000);
    CString error;
    if (!secure || startTls) {
        error = Greeting();
        if (!error.IsEmpty())
            return error;
        // Before STARTTLS the login is held back, so that the user name and password are not sent
        // in clear.
        error = Hello(!startTls);
        if (!error.IsEmpty()) {
            Disconnect();
            return u"Error receiving response string to HELLO!\r\n" + error;
        }
    }
    if (startTls) {
        // differs: smtp-dialogue
        // The upgrade always completes: going on in clear would send the password openly.
        const CString command = u"STARTTLS\r\n";
        const int code = SendCommand(&command);
        if (code != 220) {
            // Called for its effects only, OnFailed and the handling of -1; the returned text is
            // not used.
            FormatReplyError(code);
            Disconnect();
            return u"Error initializing TLS!\r\n";
        }
        if (!PerformHandshake(error))
            return error;
        // A second EHLO is needed because SMTP starts afresh after the TLS handshake; only now may
        // the login follow.
        error = Hello(true);
        if (!error.IsEmpty()) {
            Disconnect();
            return u"Error receiving response string to HELLO!\r\n" + error;
        }
    } else if (secure) {
        // With TLS from the first byte the server greets only inside the encrypted connection, so
        // the handshake precedes the greeting.
        if (!PerformHandshake(error))
            return error;
        error = Greeting();
        if (!error.IsEmpty())
            return error;
        error = Hello(true);
        if (!error.IsEmpty()) {
            Disconnect();
            return u"Error receiving response string to HELLO!\r\n" + error;
        }
    }
    m_connected = true;
    return {};
}

// Tries EHLO when useEhlo is set and falls back to HELO on any answer but 250. Login needs the
// extended greeting, and its result is not returned: a refused login still gives the empty text
// here, and the hooks report it.
CString SmtpClient::Hello(bool authenticate)
{
    CString command = u"EHLO LOCALHOST\r\n";
    if (useEhlo && SendCommand(&command) == 250) {
        extended = true;
    } else {
        command = u"HELO LOCALHOST\r\n";
        extended = false;
        const int code = SendCommand(&command);
        if (code != 250)
            return FormatReplyError(code);
    }
    m_connected = true;
    if (extended && authenticate)
        AuthLogin();
    return {};
}

// differs: smtp-dialogue
int SmtpClient::AuthLogin()
{
    // Up to three logins. Another round begins only when OnRejected answers a 535 with 1; userName
    // and password are read again each time, so changed values take effect. After the third such
    // round the result is 1.
    for (int restart = 0; restart < 3; ++restart) {
        if (userName.IsEmpty())
            return 0;
        const CString command = u"AUTH LOGIN\r\n";
        int code = SendCommand(&command);
        if (code != 334) {
            OnRejected(code, lastReply);
            return code;
        }
        // A server asks at most a few times; more prompts than that end the exchange.
        for (int prompt = 0; prompt < 8 && code == 334; ++prompt) {
            // Skips the code and the blank of "334 " to reach the Base64 prompt. The decoded
            // prompt must match exactly; any other wording ends the login with 334.
            const std::string encoded = platform::StringToAnsi(lastReply.Mid(4));
            Base64 coder;
            coder.DecodeString(encoded.c_str(), false);
            const std::string decoded(reinterpret_cast<const char*>(coder.GetDecodedData()),
                                      static_cast<size_t>(coder.GetDecodedLength()));
            std::string answer;
            if (decoded == "Username:")
                answer = platform::StringToAnsi(userName);
            else if (decoded == "Password:")
                answer = platform::StringToAnsi(password);
            else {
                FormatReplyError(334);
                return 334;
            }
            const std::string line = Base64Of(answer).ToUtf8() + "\r\n";
            // The null command means that OnReply is not handed the encoded user name or password.
            code = Exchange(&line, nullptr);
            if (code == 535) {
                code = OnRejected(535, lastReply);
                if (code == 0) {
                    FormatReplyError(535);
                    return 535;
                }
            }
        }
        if (code == 235)
            return 0;
        if (code != 1) {
            FormatReplyError(code);
            return code;
        }
    }
    return 1;
}

CString SmtpClient::MailFrom(const CString& address)
{
    const CString command = u"MAIL FROM: <" + address + u">\r\n";
    int code = SendCommand(&command);
    if (code == 530) {
        // Authentication required: one more login, then the server's answer stands.
        AuthLogin();
        code = SendCommand(&command);
    }
    return code == 250 ? CString() : FormatReplyError(code);
}

// Returns 0 when accepted, which includes 251, the code for a recipient the server will forward
// to; otherwise the refusing code.
int SmtpClient::RcptTo(const CString& address)
{
    const CString command = u"RCPT TO: <" + address + u">\r\n";
    const int code = SendCommand(&command);
    if (code == 250 || code == 251)
        return 0;
    OnRejected(code, lastReply);
    return code;
}

CString SmtpClient::SendData(MailMessage& message)
{
    std::string text;
    CString error;
    message.attachmentLimit = MailSizeLimit();
    // Composed before DATA, while a failure can still be undone: RSET makes the server forget the
    // sender and recipients it has accepted, and the connection stays usable.
    if (!message.Compose(text, error)) {
        const CString reset = u"RSET\r\n";
        SendCommand(&reset);
        return error;
    }
    // A line holding a single dot ends the message; the leading line break makes sure the dot
    // stands on its own line.
    text += "\r\n.\r\n";
    const CString data = u"DATA\r\n";
    int code = SendCommand(&data);
    if (code != 354)
        return FormatReplyError(code);
    code = Exchange(&text, nullptr);
    // If the text was cut off, the code is -1 and m_connected is cleared, so no QUIT is sent into
    // the unfinished message.
    return code == 250 ? CString() : FormatReplyError(code);
}

CString SmtpClient::SendMail(MailMessage& message)
{
    if (message.senderAddress.IsEmpty())
        return u"No sender address found!";
    // Blind copies alone are not enough; at least one To or Cc recipient is required.
    if (message.toList.empty() && message.ccList.empty())
        return u"No recipients found!";
    // differs: smtp-dialogue
    // Nothing is sent for a message whose addresses could add commands or recipients.
    std::vector<const CString*> addresses{&message.senderAddress};
    for (const auto* list : {&message.toList, &message.ccList, &message.bccList})
        for (const MailRecipient& recipient : *list)
            addresses.push_back(&recipient.address);
    for (const CString* address : addresses) {
        if (IsUnsafeAddress(*address))
            return u"Invalid e-mail address \"" + Shown(*address) + u"\"!\r\nAn address may not hold line breaks or angle brackets.";
    }
    CString error = MailFrom(message.senderAddress);
    if (!error.IsEmpty())
        return error;
    // One accepted recipient is enough to send: with codes 550, 0 and 550 the message goes out,
    // and the refusals are known only through OnRejected.
    int accepted = 0;
    int lastCode = 0;
    for (const auto* list : {&message.toList, &message.ccList, &message.bccList}) {
        for (const MailRecipient& recipient : *list) {
            lastCode = RcptTo(recipient.address);
            if (lastCode == 0)
                ++accepted;
        }
    }
    // The lists are not both empty, so at least one RcptTo ran and lastCode holds the last
    // refusal.
    if (accepted == 0)
        return FormatReplyError(lastCode);
    return SendData(message);
}

int SmtpClient::Quit()
{
    if (!m_connected)
        return 0;
    const CString command = u"QUIT\r\n";
    const int code = SendCommand(&command);
    if (code != 221)
        FormatReplyError(code);
    m_connected = false;
    return code == 221 ? 0 : code;
}

void SmtpClient::Disconnect()
{
    if (m_socket.IsOpen()) {
        // QUIT needs the open socket, so it comes before the closing; Quit clears m_connected
        // whatever the server answers.
        if (m_connected)
            Quit();
        m_socket.ShutdownAndClose();
    }
    m_connected = false;
    m_pending.clear();
}

}  // namespace internet
