// The FTP session: replies read line by line from the control connection (bytes after a
// reply kept for the next one), login in the three modes, passive data connections to the
// control connection's peer or active ones from it, transfers through a temporary file
// and bounded listings.
#include "internet/FtpSession.h"

#include "foundation/Conversions.h"
#include "foundation/SystemHelpers.h"
#include "foundation/Tokenizer.h"
#include "internet/FtpListing.h"
#include "platform/DeviceSettings.h"
#include "platform/FileSystem.h"
#include "platform/OutsideFiles.h"
#include "platform/LastError.h"
#include "platform/Threads.h"
#include "platform/Time.h"
#include "platform/NumberSetting.h"

#include <cstdlib>
#include <vector>

namespace internet {
namespace {

// Runs FTP commands over one control connection and moves files and listings over a data
// connection opened afresh for each transfer. Login has to come first; after it SendCommand sends
// a line and ReadReplySince fills m_replyCode and m_replyText, which describe only the latest
// reply and must be looked at before the next command. A transfer goes through
// PrepareDataConnection, the command itself, OpenTransfer, the bytes, and then FinishTransfer or
// FailTransfer. The preliminary flag set by OpenTransfer travels along these steps and tells
// whether a final reply is still due. Failures return false with a text in m_lastError.
constexpr int kPieceBytes = 4096;
// Size of one receive from the control connection, not a limit on a reply: a longer reply is
// gathered in m_replies over several receives.
constexpr int kReplyBufferBytes = 256;
constexpr int kRetryMilliseconds = 30000;
// Used when a transfer ended well, so that bytes still on their way out can be delivered; dropped
// data connections are closed with 0 instead.
constexpr int kDataLinger = 60000;
constexpr int kQuitLinger = 1000;

constexpr char16_t kReceivingReply[] = u"Error receiving reply!\r\n";
// differs: internet-lines-and-sizes
constexpr char16_t kTimedOut[] = u"The server did not answer in time!";
constexpr char16_t kLineBreakInPath[] = u"Invalid remote path: it holds a line break!";
constexpr char16_t kBeyondLatin1[] =
    u"Invalid FTP command: it holds characters that cannot be sent to the server!";
constexpr char16_t kDataBeforeHandshake[] =
    u"Error creating SSL connection!\r\nThe server sent data before the TLS handshake!";
constexpr char16_t kListingTooLarge[] = u"The listing is larger than the device allows!";
constexpr char16_t kAsciiModeFailure[] = u"Error entering ASCII mode!\r\n";
constexpr char16_t kTooManyPreliminary[] = u"The server sent too many preliminary replies!";
// The most preliminary replies ("1xx") that may come before the reply a command waits
// for; servers send one or two.
constexpr int kMaxPreliminaryReplies = 32;

// differs: ftp-commands-one-byte
// Whether every unit fits the one byte a command line carries per character.
bool FitsOneByte(const CString& text)
{
    // U+00E9 (233) passes, U+20AC (8364) does not. An empty text passes, which lets an empty path
    // or password through.
    for (int index = 0; index < text.GetLength(); ++index) {
        if (text[index] > 0xFF)
            return false;
    }
    return true;
}

// The low byte of each unit, as commands go to the server (callers have made sure that
// every unit fits: a wider one would turn into another byte, CR and LF among them).
std::string Narrow(const CString& text)
{
    std::string bytes;
    bytes.reserve(static_cast<size_t>(text.GetLength()));
    for (int index = 0; index < text.GetLength(); ++index)
        bytes += static_cast<char>(text[index] & 0xFF);
    return bytes;
}

// Each byte widened to one unit, as replies come back.
CString Widen(std::string_view bytes)
{
    CString text;
    // The step through unsigned char matters where char is signed: the byte 0xE9 would otherwise
    // widen to 0xFFE9 instead of 0x00E9.
    for (const char byte : bytes)
        text += static_cast<char16_t>(static_cast<unsigned char>(byte));
    return text;
}

// Waits until the socket has bytes (or the peer closed) for the receive time-out; false
// with the time-out as the last error when none came.
bool WaitForBytes(ClientSocket& socket, uint32_t timeout)
{
    // Zero is the time-out and gets its error code here, because ReceiveFailure tells the cases
    // apart by that code; a negative result leaves the last error as the socket set it.
    const int ready = socket.WaitReadable(timeout);
    if (ready == 0)
        platform::SetLastError(platform::kWsaETimedOut);
    return ready > 0;
}

// The error text of a failed receive: the socket's own text, or the time-out.
CString ReceiveFailure(const ClientSocket& socket)
{
    // Reads the thread's last error, so it has to run directly after the failed wait or receive,
    // before another system call can change it.
    if (platform::GetLastError() == platform::kWsaETimedOut)
        return kTimedOut;
    return socket.GetLastError();
}

// Adds one name to a joined list and counts it. Either pointer may be null when the caller wants
// only the other output.
void AppendName(CString* list, int* count, const CString& name, const CString& separator)
{
    if (list != nullptr) {
        // The count is asked as well as the text: after a first name that was empty the list is
        // still empty, yet the second name needs its separator. This is why the count goes up only
        // after the test.
        if (!list->IsEmpty() || (count != nullptr && *count > 0))
            *list += separator;
        *list += name;
    }
    if (count != nullptr)
        ++*count;
}

// Called only once a listing has arrived, so a failed listing leaves the caller's values
// untouched. Each output may be null.
void ClearOutputs(CString* files, int* fileCount, CString* folders, int* folderCount)
{
    if (files != nullptr)
        files->Empty();
    if (fileCount != nullptr)
        *fileCount = 0;
    if (folders != nullptr)
        folders->Empty();
    if (folderCount != nullptr)
        *folderCount = 0;
}

// The listing split into lines at "\r\n" up to the first empty line (a last line without
// its end counts too).
std::vector<std::string> ListingLines(const std::string& listing)
{
    // For "a\r\nb\r\n\r\nc" the result is "a" and "b": the empty line ends the listing and "c" is
    // not looked at. A listing that begins with "\r\n" gives no lines.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < listing.size()) {
        const size_t end = listing.find("\r\n", start);
        std::string line = listing.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (line.empty())
            break;
        lines.push_back(std::move(line));
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
    return lines;
}

bool EqualsNoCase(const CString& a, const char16_t* b)
{
    return a.CompareNoCase(b) == 0;
}

}  // namespace

// In milliseconds, from 1 up to a value that still fits a signed 32-bit integer, so the cast loses
// nothing.
uint32_t FtpReceiveTimeout()
{
    return static_cast<uint32_t>(platform::NumberSetting(kInternetSettings, kFtpReceiveTimeoutSetting,
                                                         kDefaultFtpReceiveTimeout, 1, 0x7FFFFFFE));
}

// The most bytes ReceiveAll gathers for one listing; it is read again for each listing, so a
// changed setting counts from the next one on.
int64_t FtpListingLimit()
{
    return platform::NumberSetting(kInternetSettings, kFtpMaxListingSetting, kDefaultFtpMaxListing, 1, INT64_MAX);
}

FtpSession::FtpSession() = default;

FtpSession::~FtpSession()
{
    // Has to stand before Disconnect so that it covers the QUIT exchange: an exception that leaves
    // a destructor ends the program.
    const platform::RunEndNoUnwinding noUnwinding;
    Disconnect();
}

// The buffered reply bytes go with the connection; left behind, they would be taken for the first
// answers of the next one.
void FtpSession::CloseControl(int lingerMilliseconds)
{
    m_control.Close(lingerMilliseconds);
    m_replies.Clear();
}

// Gives up both forms of a data channel, the open connection and the port still waiting for one,
// without lingering. It does nothing when neither exists, so it can be called at any point.
void FtpSession::DropDataConnection()
{
    if (m_data != nullptr)
        m_data->Close(0);
    m_data.reset();
    m_listener.reset();
}

bool FtpSession::Disconnect()
{
    DropDataConnection();
    if (m_control.IsConnected()) {
        // The answer to QUIT does not matter, since the connection is closed either way.
        // SendCommand still overwrites m_lastError and m_replyCode when it fails or is answered.
        SendCommand(u"QUIT", false);
        CloseControl(kQuitLinger);
    }
    return true;
}

// Has to come before a path is put into a command line: a line break inside it would end the
// command early and make the server read the rest as a second command. The path "a\r\nDELE b" is
// refused for that reason.
bool FtpSession::CheckPath(const CString& path)
{
    if (path.Find(u'\r') >= 0 || path.Find(u'\n') >= 0) {
        m_lastError = kLineBreakInPath;
        return false;
    }
    if (!FitsOneByte(path)) {
        m_lastError = kBeyondLatin1;
        return false;
    }
    return true;
}

// Sends one command and waits for its reply. An empty line sends nothing and only waits, which is
// how the greeting and the final reply of a transfer are read. With acceptPreliminary a "1xx"
// reply already counts as success, and the caller then owes a second wait for the final one.
// Replies of the "2xx" and "3xx" kinds succeed; other kinds fail.
bool FtpSession::SendCommand(const CString& line, bool acceptPreliminary)
{
    // Stays false for failures of sending or receiving; only a reply that turns the command down
    // sets it.
    m_refused = false;
    if (!line.IsEmpty()) {
        if (!FitsOneByte(line)) {
            m_lastError = kBeyondLatin1;
            return false;
        }
        const std::string bytes = Narrow(line) + "\r\n";
        if (!m_control.SendAll(bytes.data(), static_cast<int>(bytes.size()))) {
            m_lastError = m_control.GetLastError();
            return false;
        }
    }
    // The replies to one command, preliminary ones included, come within the receive
    // time-out and in bounded number: a server that keeps them coming ends the command.
    const uint32_t since = platform::GetTickCount();
    for (int preliminary = 0;; ++preliminary) {
        // The same starting time is handed over in each round, so that preliminary replies use up
        // the time-out together instead of starting it anew.
        if (!ReadReplySince(since))
            return false;
        const char16_t kind = m_replyCode.IsEmpty() ? u'\0' : m_replyCode[0];
        if (kind == u'1') {
            if (acceptPreliminary)
                return true;
            // The counter starts at 0, so the 32nd preliminary reply, met at 31, ends the command;
            // 31 of them are skipped.
            if (preliminary + 1 >= kMaxPreliminaryReplies) {
                m_lastError = CString(kReceivingReply) + kTooManyPreliminary;
                return false;
            }
            continue;
        }
        if (kind == u'2' || kind == u'3')
            return true;
        // The server's own words become the error, for example "550 No such file". m_replyCode
        // stays set, and callers choose their fallbacks by it.
        m_lastError = m_replyCode + u" " + m_replyText;
        m_refused = true;
        return false;
    }
}

// Takes one whole reply out of m_pending. Nothing is removed until the reply is complete, so after
// NeedMore the next call parses again from the start with more bytes behind. The lines "227-Hi", "
// more" and "227 End" give the code "227" and the text "Hi\r\n more\r\nEnd".
FtpReplyReader::Result FtpReplyReader::Take(std::string& code, std::string& text)
{
    size_t position = 0;
    // The next whole line from position; false when its end has not arrived.
    auto nextLine = [&](std::string_view& line) {
        const size_t end = m_pending.find("\r\n", position);
        if (end == std::string::npos)
            return false;
        line = std::string_view(m_pending).substr(position, end - position);
        position = end + 2;
        return true;
    };
    // The size is tested only when a line end is missing: this bounds what a server can pile up
    // without ever finishing a reply.
    auto needMore = [&]() { return m_pending.size() > kMaxReplyBytes ? Result::Malformed : Result::NeedMore; };
    std::string_view line;
    if (!nextLine(line))
        return needMore();
    // A line too short for a code is removed before the failure is returned, so the next call does
    // not meet it again.
    if (line.size() < 3) {
        m_pending.erase(0, position);
        return Result::Malformed;
    }
    code = std::string(line.substr(0, 3));
    // The text begins after the code and the one character behind it; a bare "200" or "200 " has
    // an empty text.
    text = line.size() > 4 ? std::string(line.substr(4)) : std::string();
    // A hyphen behind the code opens a reply of several lines, which runs until a line with the
    // same code followed by a blank or by nothing.
    if (line.size() >= 4 && line[3] == '-') {
        for (;;) {
            if (!nextLine(line))
                return needMore();
            const bool sameCode = line.substr(0, 3) == code;
            if (sameCode && line.size() == 3)
                break;  // a last line of the bare code
            // The bare code was handled above, so here a line with the same code has at least four
            // characters and line[3] exists. A repeated "227-" line loses its prefix but does not
            // end the reply.
            if (sameCode && (line[3] == ' ' || line[3] == '-')) {
                text += "\r\n" + std::string(line.substr(4));
                if (line[3] == ' ')
                    break;
            } else {
                text += "\r\n" + std::string(line);
            }
        }
    }
    // Bytes behind the reply stay for the next call, since one receive may bring several replies
    // at once.
    m_pending.erase(0, position);
    return Result::Complete;
}

bool FtpSession::ReadReply()
{
    return ReadReplySince(platform::GetTickCount());
}

// Fills m_replyCode and m_replyText from the next reply, which must be whole within m_timeout
// counted from since. When waiting or receiving fails, m_replyCode keeps its former value; callers
// that must tell "no reply" from "refused" empty it beforehand.
bool FtpSession::ReadReplySince(uint32_t since)
{
    m_replyText.Empty();
    for (;;) {
        std::string code;
        std::string text;
        // Buffered bytes come first: waiting on the socket while a whole reply is already here
        // could last until the time-out.
        const FtpReplyReader::Result result = m_replies.Take(code, text);
        if (result == FtpReplyReader::Result::Complete) {
            m_replyCode = Widen(code);
            m_replyText = Widen(text);
            return true;
        }
        if (result == FtpReplyReader::Result::Malformed) {
            m_replyCode.Empty();
            m_lastError = kReceivingReply;
            return false;
        }
        char buffer[kReplyBufferBytes];
        int count = 0;
        // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it
        // gives 32 milliseconds.
        const uint32_t elapsed = platform::GetTickCount() - since;
        if (elapsed >= m_timeout) {
            m_lastError = CString(kReceivingReply) + kTimedOut;
            return false;
        }
        // The wait gets only what is left of the time-out. The test above has made sure this is at
        // least 1, so it never turns into a wait of 0.
        if (!WaitForBytes(m_control, m_timeout - elapsed) ||
            !m_control.ReceiveBlock(buffer, kReplyBufferBytes, &count, true, kRetryMilliseconds)) {
            m_lastError = CString(kReceivingReply) + ReceiveFailure(m_control);
            return false;
        }
        // A successful receive of no bytes means that the server closed its side; without this
        // test the loop would go on asking a closed connection.
        if (count == 0) {
            m_lastError = u"Connection closed by server!";
            return false;
        }
        m_replies.Append(buffer, static_cast<size_t>(count));
    }
}

// Starts a session anew: ends the former one, connects, reads the greeting, secures the connection
// if asked, and only then sends the user name and password. In explicit mode a server that refuses
// both AUTH forms ends the login, so the credentials are not sent in clear text instead.
bool FtpSession::Login(const CString& host, int port, const CString& user, const CString& password, int mode)
{
    // differs: ftp-commands-one-byte
    // Credentials the command line cannot carry are refused before anything is sent.
    if (!FitsOneByte(user) || !FitsOneByte(password) || user.FindOneOf(u"\r\n") >= 0 ||
        password.FindOneOf(u"\r\n") >= 0) {
        m_lastError = u"Login error!\r\n" + CString(kBeyondLatin1);
        return false;
    }
    DropDataConnection();
    if (m_control.IsConnected()) {
        SendCommand(u"QUIT", false);
        CloseControl(kQuitLinger);
    }
    m_replies.Clear();
    m_mode = mode;
    m_host = host;
    // A time-out set on the session wins over the setting, 0 meaning that none was set. The
    // connect time-out falls back to the receive time-out chosen just before, so the order of
    // these two lines matters.
    m_timeout = m_receiveTimeoutSet != 0 ? m_receiveTimeoutSet : FtpReceiveTimeout();
    m_connectTimeout = m_connectTimeoutSet != 0 ? m_connectTimeoutSet : m_timeout;
    if (!m_control.Connect(host, port, mode == kFtpImplicitTls, mode != kFtpPlain, m_connectTimeout)) {
        m_lastError = m_control.GetLastError();
        return false;
    }
    if (m_connectTimeout != m_timeout)
        m_control.SetIoTimeout(m_timeout);
    // The server speaks first. Its greeting has to be read here, or it would be taken for the
    // answer to the next command and each later reply would be off by one.
    if (!SendCommand(CString(), false)) {
        m_lastError = u"Error receiving initial server message!\r\n" + m_lastError;
        CloseControl(0);
        return false;
    }
    if (mode == kFtpExplicitTls) {
        bool accepted = SendCommand(u"AUTH TLS", false);
        if (!accepted) {
            // Kept because the second attempt overwrites m_lastError; if both are refused, the
            // answer to "AUTH TLS" is the one reported.
            const CString refusal = u"Error receiving initial server message!\r\n" + m_lastError;
            accepted = SendCommand(u"AUTH SSL", false);
            if (!accepted) {
                m_lastError = refusal;
                CloseControl(0);
                return false;
            }
        }
        // The handshake must follow the accepting reply directly: bytes that came behind
        // it in clear text would otherwise be read later as answers of the protected
        // connection.
        if (m_replies.HasPending() || m_control.WaitReadable(0) > 0) {
            m_lastError = kDataBeforeHandshake;
            CloseControl(0);
            return false;
        }
        if (!m_control.PerformHandshake()) {
            m_lastError = u"Error creating SSL connection!" + m_control.GetLastError();
            CloseControl(0);
            return false;
        }
    }
    // Without a user name neither USER nor PASS is sent, and the password is left unused.
    if (!user.IsEmpty()) {
        bool loggedIn = SendCommand(u"USER " + user, false);
        if (loggedIn)
            loggedIn = SendCommand(u"PASS " + password, false);
        if (!loggedIn) {
            m_lastError = u"Login error!\r\n" + m_lastError;
            CloseControl(0);
            return false;
        }
    }
    // The protocol wants PBSZ before PROT. "PROT P" asks for encrypted data connections, which
    // OpenTransfer relies on when it starts the handshake there.
    if (Secure() && (!SendCommand(u"PBSZ 0", false) || !SendCommand(u"PROT P", false)))
        return false;
    return true;
}

// Asks the server for a port and connects m_data to it before the transfer command is sent. On
// success m_data is set; its TLS handshake waits until OpenTransfer.
bool FtpSession::EnterPassiveMode()
{
    if (!SendCommand(u"PASV", false))
        return false;
    // SendCommand accepts other "2xx" and "3xx" replies too, but only 227 carries the address and
    // port.
    if (m_replyCode != u"227") {
        m_lastError = u"Unexpected reply code entering passive mode\r\n" + m_replyCode + u" " + m_replyText;
        return false;
    }
    CString address = m_replyText;
    const int open = address.Find(u'(');
    address = open >= 0 ? address.Mid(open + 1) : CString();
    // Cuts the text down to what stands between the first "(" and the next bracket of either kind.
    const int nextOpen = address.Find(u'(');
    if (nextOpen >= 0)
        address = address.Left(nextOpen);
    const int close = address.Find(u')');
    if (close >= 0)
        address = address.Left(close);
    std::vector<CString> fields;
    for (int index = 0; index < 6; ++index)
        fields.push_back(GetDelimitedField(address, index, u','));
    // The port comes as two bytes, high one first: "(10,0,0,7,19,137)" gives 19 * 256 + 137 =
    // 5001.
    const int port = StringToInt(fields[4]) * 256 + StringToInt(fields[5]);
    // differs: ftp-data-connection-host
    // The data connection goes to the control connection's peer: the address in the reply
    // is not trusted (it would let a server send the client to any host) and is often a
    // private address behind NAT. Without parentheses there is no port to go to.
    const CString host = open >= 0 ? m_host : fields[0] + u"." + fields[1] + u"." + fields[2] + u"." + fields[3];
    DropDataConnection();
    m_data = std::make_unique<ClientSocket>();
    if (!m_data->Connect(host, port, false, Secure(), m_connectTimeout)) {
        m_lastError = u"Error connecting data socket!\r\n" + m_data->GetLastError();
        m_data.reset();
        return false;
    }
    if (m_connectTimeout != m_timeout)
        m_data->SetIoTimeout(m_timeout);
    return true;
}

// Listens first and tells the server the port afterwards, so that the port is open by the time the
// server connects. m_listener stays set on success, and OpenTransfer takes this as the sign of
// active mode.
bool FtpSession::OpenActivePort()
{
    DropDataConnection();
    m_listener = std::make_unique<platform::DataListener>();
    if (!m_listener->ListenBeside(m_control.Handle())) {
        // differs: system-failure-texts
        m_lastError = CString::Formatted(u"Error creating data socket!\r\nSocket error code: %d",
                                         static_cast<int>(platform::GetLastError()));
        m_listener.reset();
        return false;
    }
    const CString address = CString::FromUtf8(m_listener->AddressText());
    const int port = m_listener->Port();
    CString command;
    if (m_listener->IsIpv6()) {
        command = u"EPRT |2|" + address + u"|" + IntToString(port) + u"|";
    } else {
        CString numbers = address;
        numbers.Replace(u'.', u',');
        command = u"PORT " + numbers + u"," + IntToString(port / 256) + u"," + IntToString(port % 256);
    }
    if (!SendCommand(command, false)) {
        m_listener.reset();
        return false;
    }
    return true;
}

bool FtpSession::CloseDataConnection(int lingerMilliseconds)
{
    if (m_data != nullptr)
        m_data->Close(lingerMilliseconds);
    m_data.reset();
    return true;
}

bool FtpSession::ChangeDirectory(const CString& path)
{
    return CheckPath(path) && SendCommand(u"CWD " + path, false);
}

bool FtpSession::MakeDirectory(const CString& path)
{
    return CheckPath(path) && SendCommand(u"MKD " + path, false);
}

bool FtpSession::GetCurrentDirectory(CString* directory)
{
    if (!SendCommand(u"PWD", false))
        return false;
    CString folder;
    // The reply 257 with the text "/pub" in quotes and words behind it gives /pub. A reply without
    // quotes still succeeds, with an empty directory.
    const int first = m_replyText.Find(u'"');
    if (first >= 0) {
        folder = m_replyText.Mid(first + 1);
        const int second = folder.Find(u'"');
        if (second >= 0)
            folder = folder.Left(second);
    }
    if (directory != nullptr)
        *directory = folder;
    return true;
}

bool FtpSession::Rename(const CString& oldPath, const CString& newPath)
{
    // Both paths are checked before RNFR goes out, so an unusable new path does not leave the
    // server with a rename half begun. RNTO must follow RNFR directly.
    if (!CheckPath(oldPath) || !CheckPath(newPath))
        return false;
    return SendCommand(u"RNFR " + oldPath, false) && SendCommand(u"RNTO " + newPath, false);
}

bool FtpSession::Delete(const CString& path)
{
    const int length = path.GetLength();
    // A path that ends in a separator means a folder: "/pub/old/" becomes "RMD /pub/old", while
    // "/pub/old" is deleted as a file.
    if (length > 0 && (path[length - 1] == u'/' || path[length - 1] == u'\\'))
        return RemoveDirectory(path.Left(length - 1));
    return DeleteFile(path);
}

bool FtpSession::RemoveDirectory(const CString& path)
{
    return CheckPath(path) && SendCommand(u"RMD " + path, false);
}

bool FtpSession::DeleteFile(const CString& path)
{
    return CheckPath(path) && SendCommand(u"DELE " + path, false);
}

// Sets the transfer type and then opens the channel for one transfer, since a data connection
// serves only one. The type is sent each time because listings use ASCII and a transfer before may
// have used binary. typeFailure is put before the error text if the server refuses the type.
bool FtpSession::PrepareDataConnection(const char16_t* typeFailure, bool ascii)
{
    if (!SendCommand(ascii ? u"TYPE A" : u"TYPE I", false)) {
        m_lastError = typeFailure + m_lastError;
        return false;
    }
    // Active mode is used only without TLS; a secured session goes passive even when m_active is
    // set.
    if (m_active && !Secure()) {
        if (!OpenActivePort()) {
            // differs: internet-lines-and-sizes
            m_lastError = u"Error entering active mode!\r\n" + m_lastError;
            return false;
        }
        return true;
    }
    if (!EnterPassiveMode()) {
        m_lastError = u"Error entering passive mode!\r\n" + m_lastError;
        return false;
    }
    return true;
}

// Completes the data channel after the server has accepted the command. It must come directly
// after that command, as it reads from m_replyCode whether the reply was a preliminary one; the
// caller passes the flag on to FinishTransfer or FailTransfer.
bool FtpSession::OpenTransfer(bool& preliminary)
{
    preliminary = !m_replyCode.IsEmpty() && m_replyCode[0] == u'1';
    if (m_listener != nullptr) {
        // Active mode: the server connects once it has the command.
        const platform::Socket accepted = m_listener->AcceptFromPeerOf(m_control.Handle(), m_timeout);
        // Saved at once, because closing the listener can change the last error. One connection is
        // all that is wanted, so the listener goes whether or not it came.
        const uint32_t code = platform::GetLastError();
        m_listener.reset();
        if (accepted == platform::kInvalidSocket) {
            // differs: internet-lines-and-sizes
            FailTransfer(preliminary, true,
                         code == platform::kWsaETimedOut
                             ? CString(u"Error connecting data socket!\r\nThe server did not connect in time!")
                             : CString::Formatted(u"Error connecting data socket!\r\nSocket error code: %d",
                                                  static_cast<int>(code)));
            return false;
        }
        m_data = std::make_unique<ClientSocket>();
        m_data->Adopt(accepted);
        m_data->SetIoTimeout(m_timeout);
        return true;
    }
    if (Secure() && !m_data->PerformHandshake(&m_control)) {
        m_lastError = u"Error performing SSL handshake in data socket!\r\n" + m_data->GetLastError();
        return false;
    }
    return true;
}

// The common beginning of RETR and STOR. Listings go through the same steps on their own, since
// they have to look at a refusal before the data phase.
bool FtpSession::StartTransfer(const CString& command, const char16_t* typeFailure, bool ascii, bool& preliminary)
{
    if (!PrepareDataConnection(typeFailure, ascii))
        return false;
    if (!SendCommand(command, true)) {
        DropDataConnection();
        return false;
    }
    return OpenTransfer(preliminary);
}

// Takes over after a listing command was accepted: opens the channel, reads it to its end and
// waits for the final reply.
bool FtpSession::ReceiveListing(std::string& listing)
{
    bool preliminary = false;
    if (!OpenTransfer(preliminary))
        return false;
    if (!ReceiveAll(listing)) {
        FailTransfer(preliminary, true, u"Error receiving data!\r\n" + m_lastError);
        return false;
    }
    return FinishTransfer(preliminary);
}

// The data connection is closed before the final reply is awaited: for an upload the close is what
// tells the server that the file has ended. If the command was answered without a preliminary
// reply, no other reply is due and none is waited for.
bool FtpSession::FinishTransfer(bool preliminary)
{
    CloseDataConnection(kDataLinger);
    return !preliminary || SendCommand(CString(), false);
}

// Brings the control connection to an end of the transfer after a failure. The data connection is
// dropped first so that the server stops waiting on it; a final reply still due is then read if
// readFinal asks for it, before ABOR is sent, so that it is not mistaken for the answer to ABOR.
void FtpSession::FailTransfer(bool preliminary, bool readFinal, const CString& text)
{
    DropDataConnection();
    if (preliminary && readFinal)
        SendCommand(CString(), false);
    SendCommand(u"ABOR", false);
    m_lastError = text;
    // The failure is the transfer's own: a refusal of the clean-up (a server without
    // ABOR answers 502) must not make it look like a refused command.
    m_refused = false;
}

bool FtpSession::ReceiveAll(std::string& buffer)
{
    const int64_t limit = FtpListingLimit();
    buffer.clear();
    char piece[kPieceBytes];
    for (;;) {
        int count = 0;
        // The time-out holds for each piece, not for the whole listing, so a slow but steady
        // server is not cut off.
        if (!WaitForBytes(*m_data, m_timeout) || !m_data->ReceiveBlock(piece, kPieceBytes, &count, true, kRetryMilliseconds)) {
            m_lastError = u"Error reading data from data socket!\r\n" + ReceiveFailure(*m_data);
            return false;
        }
        // The end of the data is the server closing the connection; the stream carries no length
        // of its own.
        if (count == 0)
            return true;
        // Tested before the bytes are added, so the buffer never grows past the limit. With a
        // limit of 10000 and 8192 bytes held, a piece of 1808 still fits and one of 1809 fails.
        // The sum is done in 64 bits.
        if (static_cast<int64_t>(buffer.size()) + count > limit) {
            m_lastError = kListingTooLarge;
            return false;
        }
        buffer.append(piece, static_cast<size_t>(count));
    }
}

bool FtpSession::ReceiveToFile(FILE* file)
{
    char piece[kPieceBytes];
    for (;;) {
        int count = 0;
        if (!WaitForBytes(*m_data, m_timeout) || !m_data->ReceiveBlock(piece, kPieceBytes, &count, true, kRetryMilliseconds)) {
            m_lastError = u"Error reading data from data socket!\r\n" + ReceiveFailure(*m_data);
            return false;
        }
        if (count == 0)
            return true;
        // A short write, as on a full disk, fails the download at once.
        if (std::fwrite(piece, 1, static_cast<size_t>(count), file) != static_cast<size_t>(count)) {
            m_lastError = u"Error writing data to local file!";
            return false;
        }
    }
}

bool FtpSession::SendFromFile(FILE* file)
{
    char piece[kPieceBytes];
    // A server that takes every piece at once never makes the sending wait: the sending
    // looks at the run's end itself, once for every 16 pieces (64 KiB). It unwinds the
    // command where the executor allows it; elsewhere the transfer fails there.
    for (unsigned pieces = 1;; ++pieces) {
        if (pieces % 16 == 0 && platform::RunEndStopsWork()) {
            m_lastError = u"Error writing data to data socket!";
            return false;
        }
        const size_t count = std::fread(piece, 1, kPieceBytes, file);
        // A piece shorter than asked for is either the file's end or a read error, and only feof
        // tells which; without the test a read error would pass for a complete upload.
        if (count < kPieceBytes && !std::feof(file)) {
            m_lastError = u"Error reading data from local file!";
            return false;
        }
        if (count > 0 && !m_data->SendAll(piece, static_cast<int>(count))) {
            m_lastError = u"Error writing data to data socket!\r\n" + m_data->GetLastError();
            return false;
        }
        // A short piece is the last one. A file of exactly 8192 bytes takes a third read that
        // returns 0, for which nothing is sent.
        if (count < kPieceBytes)
            return true;
    }
}

bool FtpSession::RetrieveFile(const CString& remote, const CString& local, bool overwrite, bool ascii)
{
    if (!CheckPath(remote))
        return false;
    // The leading "::" picks the function for local files; the plain name would find the member
    // that asks the server.
    if (!overwrite && ::FileExists(local)) {
        m_lastError = u"Local file already exists!";
        return false;
    }
    // A download never takes the place of a file the program keeps from outside (an open
    // database, the settings, a library folder's file): it fails as a file that cannot
    // be opened does, before anything is asked of the server.
    if (!platform::OutsideTargetReason(local).IsEmpty()) {
        m_lastError = u"Error opening local file!";
        return false;
    }
    bool preliminary = false;
    if (!StartTransfer(u"RETR " + remote, u"Error entering binary mode!\r\n", ascii, preliminary))
        return false;
    // differs: ftp-download-whole
    // The bytes go to a file beside the target, which replaces the target only when the
    // whole file arrived: a failed download leaves the old file as it was and no part behind.
    platform::OutsideFile file;
    if (!file.Create(local)) {
        FailTransfer(preliminary, true, u"Error opening local file!");
        return false;
    }
    if (!ReceiveToFile(file.Stream())) {
        file.Abandon();
        FailTransfer(preliminary, true, m_lastError);
        return false;
    }
    // The server's final reply is awaited before the commit: a closed data connection alone does
    // not prove that the whole file was sent.
    if (!FinishTransfer(preliminary))
        return false;
    if (!file.Commit(false)) {
        m_lastError = u"Error closing local file!";
        return false;
    }
    return true;
}

bool FtpSession::StoreFile(const CString& local, const CString& remote, bool overwrite, bool ascii)
{
    if (!CheckPath(remote))
        return false;
    if (!overwrite) {
        bool exists = false;
        // A false result means that the server gave no usable answer, which is not the same as
        // "does not exist"; the upload stops here instead of risking an overwrite.
        if (!FileExists(remote, exists)) {
            m_lastError = u"Error checking if the file exists!";
            return false;
        }
        if (exists) {
            m_lastError = u"Remote file already exists!";
            return false;
        }
    }
    // The local file is opened before the server is asked to store anything: a "STOR" that
    // is then aborted leaves the server an empty file in place of the one it held.
    // differs: ftp-put-opens-local-first
    FILE* file = platform::OpenFile(local, u"rb");
    if (file == nullptr) {
        m_lastError = u"Error opening local file!";
        return false;
    }
    bool preliminary = false;
    if (!StartTransfer(u"STOR " + remote, u"Error entering binary mode!\r\n", ascii, preliminary)) {
        std::fclose(file);
        return false;
    }
    const bool sent = SendFromFile(file);
    // Closed on both outcomes before anything else is exchanged with the server. A failed close is
    // reported only after the transfer has been finished, so that the control connection is left
    // ready for the next command.
    const bool closed = std::fclose(file) == 0;
    if (!sent) {
        FailTransfer(preliminary, false, m_lastError);
        return false;
    }
    if (!FinishTransfer(preliminary))
        return false;
    if (!closed) {
        m_lastError = u"Error closing local file!";
        return false;
    }
    return true;
}

// Lists with MLSD, whose lines have a fixed form, and turns to LIST when the server refuses it.
// Entries are joined into files and folders with the separator; "." and ".." are left out of the
// folders.
bool FtpSession::ListDirectory(const CString& path, CString* files, int* fileCount, CString* folders, int* folderCount,
                               const CString& separator)
{
    if (!CheckPath(path) || !PrepareDataConnection(kAsciiModeFailure, true))
        return false;
    if (!SendCommand(path.IsEmpty() ? CString(u"MLSD") : u"MLSD " + path, true)) {
        DropDataConnection();
        // The codes 500 to 509 say that the command is not known or not usable, and 550 is given
        // the same second try. The channel prepared for MLSD was dropped above, as the LIST way
        // opens its own.
        if (m_replyCode.Left(2) == u"50" || m_replyCode == u"550")
            return ListDirectoryByList(path, files, fileCount, folders, folderCount, separator);
        return false;
    }
    std::string listing;
    if (!ReceiveListing(listing))
        return false;
    ClearOutputs(files, fileCount, folders, folderCount);
    for (const std::string& line : ListingLines(listing)) {
        // The first blank parts the facts from the name, so a name may hold blanks itself:
        // "type=file;size=5; my notes.txt" gives the facts "type=file;size=5;" and the name "my
        // notes.txt".
        const size_t blank = line.find(' ');
        const std::string facts = blank == std::string::npos ? line : line.substr(0, blank);
        const CString name = Utf8ToString(blank == std::string::npos ? line.c_str() : line.c_str() + blank + 1, -1);
        if (name.IsEmpty())
            continue;
        size_t start = 0;
        while (start < facts.size()) {
            const size_t end = facts.find(';', start);
            const std::string fact = facts.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (fact.empty())
                break;
            const size_t equals = fact.find('=');
            const CString key = Widen(equals == std::string::npos ? fact : fact.substr(0, equals));
            const CString value = Widen(equals == std::string::npos ? fact : fact.substr(equals + 1));
            // Only "file" and "dir" end the search. Other types, such as "cdir" and "pdir" for the
            // listed folder and its parent, match neither, so these lines add nothing.
            if (EqualsNoCase(key, u"type")) {
                if (EqualsNoCase(value, u"file")) {
                    AppendName(files, fileCount, name, separator);
                    break;
                }
                if (EqualsNoCase(value, u"dir")) {
                    if (name != u"." && name != u"..")
                        AppendName(folders, folderCount, name, separator);
                    break;
                }
            }
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    return true;
}

// Fills entries from a LIST answer. Lines the parser does not recognise are skipped, while "." and
// ".." are kept if they come; ListDirectoryByList filters them.
bool FtpSession::ListEntries(const CString& path, std::vector<FtpEntry>& entries)
{
    entries.clear();
    if (!CheckPath(path) || !PrepareDataConnection(kAsciiModeFailure, true))
        return false;
    if (!SendCommand(path.IsEmpty() ? CString(u"LIST") : u"LIST " + path, true)) {
        DropDataConnection();
        // A 550 counts as a folder with nothing to list: the result is true with no entries.
        // m_refused stays set, so this case can still be told from a listing that arrived empty.
        return m_replyCode == u"550";
    }
    std::string listing;
    if (!ReceiveListing(listing)) {
        // Once the listing was under way its failure is never "nothing found".
        m_refused = false;
        return false;
    }
    for (const std::string& line : ListingLines(listing)) {
        ListingEntry entry;
        if (ParseListingLine(entry, line.data(), static_cast<int>(line.size())) == 0)
            continue;
        // The parsed name points into line, so it is turned into a string of its own before the
        // loop goes on.
        entries.push_back({Utf8ToString(entry.name, entry.nameLength), entry.folder});
    }
    return true;
}

bool FtpSession::ListDirectoryByList(const CString& path, CString* files, int* fileCount, CString* folders,
                                     int* folderCount, const CString& separator)
{
    std::vector<FtpEntry> entries;
    if (!ListEntries(path, entries))
        return false;
    ClearOutputs(files, fileCount, folders, folderCount);
    for (const FtpEntry& entry : entries) {
        if (entry.folder) {
            if (entry.name != u"." && entry.name != u"..")
                AppendName(folders, folderCount, entry.name, separator);
        } else {
            AppendName(files, fileCount, entry.name, separator);
        }
    }
    return true;
}

// The result tells whether the question was answered, and exists holds the answer. Any refusal
// outside 500 to 509 counts as "does not exist".
bool FtpSession::FileExists(const CString& path, bool& exists)
{
    if (!CheckPath(path))
        return false;
    // Emptied so that the code of an earlier command is not taken for an answer when the sending
    // fails or no reply comes.
    m_replyCode.Empty();
    exists = SendCommand(u"MLST " + path, false);
    if (m_replyCode.Left(2) == u"50")
        return FileExistsByList(path, exists);
    return !m_replyCode.IsEmpty();
}

// The way for servers without MLST: the path exists if LIST sends at least one byte for it. The
// lines are not parsed.
bool FtpSession::FileExistsByList(const CString& path, bool& exists)
{
    exists = false;
    if (!PrepareDataConnection(kAsciiModeFailure, true))
        return false;
    m_replyCode.Empty();
    if (!SendCommand(u"LIST " + path, true)) {
        DropDataConnection();
        // A refused LIST means "does not exist" and is an answer, so the result is true; only a
        // missing reply makes it false.
        return !m_replyCode.IsEmpty();
    }
    std::string listing;
    if (!ReceiveListing(listing))
        return false;
    exists = !listing.empty();
    return !m_replyCode.IsEmpty();
}

}  // namespace internet
