// The POP3 dialogue over a client socket: reply lines and dot-terminated listings with
// time-outs and the mail size bound, the connect in its three modes, the mailbox
// commands, retrieval and the reading of message files.
#include "internet/Pop3Client.h"

#include "foundation/Conversions.h"
#include "foundation/Files.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/OutsideFiles.h"
#include "platform/Time.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace internet {
namespace {

constexpr int kConnectRounds = 30;
constexpr size_t kMaxLineBytes = 64 * 1024;
constexpr char16_t kNoAnswer[] = u"No answer recevied!";

int TextToInt(const CString& text)
{
    return std::atoi(text.ToUtf8().c_str());
}

// The text after the second blank of a reply, cut at a blank or a line end; false when
// the reply has no second blank.
bool ThirdWord(const CString& reply, CString& word)
{
    const int first = reply.Find(u' ');
    if (first < 0)
        return false;
    const int second = reply.Find(u' ', first + 1);
    if (second < 0)
        return false;
    word = reply.Mid(second + 1);
    const int cut = word.FindOneOf(u" \r\n");
    if (cut >= 0)
        word = word.Left(cut);
    return true;
}

// The raw copy of a message, written as an attachment is (its name holds the server's
// unique id): a file that cannot be written whole, or whose name is a file the program
// keeps or a program, is passed over and leaves what stood under its name as it was.
void SaveRawMessage(const CString& path, std::string_view bytes)
{
    if (path.IsEmpty())
        return;
    platform::OutsideFile file;
    if (!file.Create(path))
        return;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.Stream()) != bytes.size())
        return;
    file.Commit(false);
}

}  // namespace

size_t Pop3ListingLength(std::string_view bytes, size_t searched)
{
    if (bytes.substr(0, 3) == ".\r\n")
        return 3;
    // A terminator that ends in the new bytes may begin up to four bytes before them.
    constexpr std::string_view kTerminator = "\r\n.\r\n";
    const size_t from = searched > kTerminator.size() - 1 ? searched - (kTerminator.size() - 1) : 0;
    const size_t end = bytes.find(kTerminator, from);
    return end == std::string_view::npos ? 0 : end + 5;
}

std::string UnstuffPop3Listing(std::string_view listing)
{
    // Without the terminating line; keeps the line end of the last line.
    if (listing.size() >= 3 && listing.substr(listing.size() - 3) == ".\r\n")
        listing.remove_suffix(3);
    std::string out;
    out.reserve(listing.size());
    size_t start = 0;
    while (start < listing.size()) {
        size_t end = listing.find("\r\n", start);
        end = end == std::string_view::npos ? listing.size() : end + 2;
        std::string_view line = listing.substr(start, end - start);
        if (line.size() >= 2 && line[0] == '.' && line[1] == '.')
            line.remove_prefix(1);
        out.append(line);
        start = end;
    }
    return out;
}

CString ParseUidListing(std::string_view listing, const CString& separator, int& count)
{
    const CString text = platform::AnsiToString(listing);
    CString list;
    count = 0;
    int start = 0;
    while (start < text.GetLength()) {
        int end = text.Find(u'\n', start);
        if (end < 0)
            end = text.GetLength();
        CString line = text.Mid(start, end - start);
        start = end + 1;
        line.TrimRight(u"\r");
        const int blank = line.Find(u' ');
        if (blank < 0)
            break;
        if (count > 0)
            list += separator;
        list += line.Mid(blank + 1);
        ++count;
    }
    return list;
}

Pop3Client::Pop3Client() = default;

Pop3Client::~Pop3Client()
{
    Disconnect();
}

void Pop3Client::Drain()
{
    m_pending.clear();
    m_socket.DropArrived();
}

bool Pop3Client::ReadLine(std::string& line, uint32_t timeoutMs)
{
    const uint32_t start = platform::GetTickCount();
    const platform::AnswerDeadline whole(timeoutMs);
    for (;;) {
        const size_t end = m_pending.find('\n');
        if (end != std::string::npos) {
            line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return true;
        }
        if (m_pending.size() > kMaxLineBytes)
            break;
        if (!m_socket.ReceiveAppend(m_pending, start, timeoutMs, 4096, whole))
            break;
    }
    line = m_pending;
    m_pending.clear();
    return false;
}

CString Pop3Client::SendCommand(const CString* command, std::string* listing)
{
    m_failure.Empty();
    const uint32_t timeoutMs = static_cast<uint32_t>(std::max(timeoutSeconds, 1)) * 1000;
    if (command != nullptr) {
        // A parameter with a line break would add a command of its own.
        const CString line = command->Left(command->GetLength() - 2);
        if (command->Right(2) != u"\r\n" || line.FindOneOf(u"\r\n") >= 0) {
            // differs: internet-lines-and-sizes
            m_failure = u"A command parameter holds a line break!";
            return {};
        }
        Drain();
        const std::string bytes = platform::StringToAnsi(*command);
        if (!m_socket.IsOpen() || !m_socket.SendAll(bytes.data(), static_cast<int>(bytes.size())))
            return {};
    }
    std::string first;
    // differs: pop3-reply-needs-line-end
    // A reply is a line: bytes without a line end (the time-out or the line bound came
    // first, or the server closed) are no reply, however they begin, and what follows
    // them cannot be told from the next reply: the connection ends.
    if (!ReadLine(first, timeoutMs)) {
        if (first.size() > kMaxLineBytes)
            m_failure = CString::Formatted(u"The server's reply line is longer than %d bytes!",
                                           static_cast<long long>(kMaxLineBytes));
        else if (!first.empty())
            m_failure = u"The server's reply ended before its line end!";
        if (!first.empty()) {
            m_socket.ShutdownAndClose();
            m_connected = false;
        }
        return {};
    }
    const CString reply = platform::AnsiToString(first);
    if (listing == nullptr || !IsOkReply(reply))
        return reply;

    // differs: pop3-dialogue
    // The body of a multi-line reply: up to its terminating line, each wait bounded by
    // the reply time-out and the whole by the mail size limit.
    const int64_t limit = MailSizeLimit();
    uint32_t lastArrival = platform::GetTickCount();
    // Each wait within the reply time-out, the whole body within its own bound
    // (AnswerDeadline.h): a server that trickles bytes ends it too.
    const platform::AnswerDeadline whole(timeoutMs);
    size_t length = 0;
    // Each search goes over the bytes that arrived since the last one only, so reading a
    // long listing costs time in proportion to its length.
    size_t searched = 0;
    while ((length = Pop3ListingLength(m_pending, searched)) == 0) {
        searched = m_pending.size();
        if (static_cast<int64_t>(m_pending.size()) > limit + limit / 8 + 1024) {
            // differs: internet-lines-and-sizes
            m_failure = CString::Formatted(u"The server's answer is larger than the mail size limit of %d bytes!",
                                           static_cast<long long>(limit));
            m_socket.ShutdownAndClose();
            m_connected = false;
            m_pending.clear();
            return reply;
        }
        if (!m_socket.ReceiveAppend(m_pending, lastArrival, timeoutMs, 16384, whole)) {
            m_failure = u"The server's answer ended before its last line!";
            m_connected = false;
            m_pending.clear();
            return reply;
        }
        lastArrival = platform::GetTickCount();
    }
    *listing = UnstuffPop3Listing(std::string_view(m_pending).substr(0, length));
    m_pending.erase(0, length);
    return reply;
}

// differs: pop3-dialogue
CString Pop3Client::Checked(const CString& reply)
{
    if (!m_failure.IsEmpty()) {
        CString failure = m_failure;
        m_failure.Empty();
        return failure;
    }
    if (reply.IsEmpty()) {
        // No answer at all: the connection cannot be trusted any more.
        m_connected = false;
        return kNoAnswer;
    }
    return IsOkReply(reply) ? CString() : reply;
}

CString Pop3Client::SendCredentials()
{
    if (!userName.IsEmpty()) {
        const CString command = u"USER " + userName + u"\r\n";
        const CString error = Checked(SendCommand(&command));
        if (!error.IsEmpty())
            return error;
    }
    if (!password.IsEmpty()) {
        const CString command = u"PASS " + password + u"\r\n";
        const CString error = Checked(SendCommand(&command));
        if (!error.IsEmpty())
            return error;
    }
    return {};
}

CString Pop3Client::Login()
{
    const CString error = Checked(SendCommand(nullptr));
    if (!error.IsEmpty())
        return error;
    return SendCredentials();
}

CString Pop3Client::Connect(const CString& host, bool secure, bool startTls)
{
    if (m_socket.IsOpen())
        Disconnect();
    m_connected = false;
    m_pending.clear();
    if (!m_socket.ConnectInRounds(host, port, secure, kConnectRounds))
        return m_socket.GetLastError();
    m_socket.SetIoTimeout(static_cast<uint32_t>(std::max(timeoutSeconds, 1)) * 1000);
    CString error;
    if (startTls) {
        // differs: pop3-dialogue
        // The greeting first, then STLS, which must be accepted before the handshake:
        // the password never goes out in clear.
        error = Checked(SendCommand(nullptr));
        if (!error.IsEmpty())
            return error;
        const CString command = u"STLS\r\n";
        const CString reply = SendCommand(&command);
        if (!IsOkReply(reply))
            return u"Error initializing TLS!\r\n" + (reply.IsEmpty() ? CString(kNoAnswer) : reply);
        if (!m_socket.PerformHandshake())
            return m_socket.GetLastError();
        error = SendCredentials();
    } else {
        if (secure && !m_socket.PerformHandshake())
            return m_socket.GetLastError();
        error = Login();
    }
    m_connected = error.IsEmpty();
    return error;
}

CString Pop3Client::Quit()
{
    if (!m_connected)
        return {};
    const CString command = u"QUIT\r\n";
    const CString reply = SendCommand(&command);
    m_connected = false;
    return reply;
}

void Pop3Client::Disconnect()
{
    if (m_socket.IsOpen()) {
        if (m_connected)
            Quit();
        m_socket.ShutdownAndClose();
    }
    m_connected = false;
    m_pending.clear();
}

CString Pop3Client::GetMessageCount(CString& count)
{
    const CString command = u"STAT\r\n";
    const CString reply = SendCommand(&command);
    const CString error = Checked(reply);
    if (!error.IsEmpty())
        return error;
    const int first = reply.Find(u' ');
    const int second = first >= 0 ? reply.Find(u' ', first + 1) : -1;
    if (second < 0)
        return reply;
    count = reply.Mid(first + 1, second - first - 1);
    return {};
}

CString Pop3Client::AskThirdWord(const CString& command, CString& word)
{
    const CString reply = SendCommand(&command);
    const CString error = Checked(reply);
    if (!error.IsEmpty())
        return error;
    return ThirdWord(reply, word) ? CString() : reply;
}

CString Pop3Client::GetMessageSize(const CString& number, CString& size)
{
    return AskThirdWord(u"LIST " + number + u"\r\n", size);
}

CString Pop3Client::GetMessageUid(const CString& number, CString& uid)
{
    return AskThirdWord(u"UIDL " + number + u"\r\n", uid);
}

CString Pop3Client::GetUidList(CString& list, int& count, const CString& separator)
{
    const CString command = u"UIDL\r\n";
    std::string listing;
    const CString error = Checked(SendCommand(&command, &listing));
    if (!error.IsEmpty())
        return error;
    list = ParseUidListing(listing, separator, count);
    return {};
}

CString Pop3Client::FindMessageByUid(const CString& uid, CString& number)
{
    CString countText;
    const CString error = GetMessageCount(countText);
    if (!error.IsEmpty())
        return error;
    for (int index = TextToInt(countText); index >= 1; --index) {
        const CString command = u"UIDL " + IntToString(index) + u"\r\n";
        const CString reply = SendCommand(&command);
        if (!reply.IsEmpty() && !IsOkReply(reply) && m_failure.IsEmpty())
            continue;  // a message marked for deletion has no unique id any more
        const CString refused = Checked(reply);
        if (!refused.IsEmpty())
            return refused;
        const int first = reply.Find(u' ');
        if (first < 0 || first == reply.GetLength() - 1)
            return reply;
        const int second = reply.Find(u' ', first + 1);
        CString found;
        if (second < 0 || !ThirdWord(reply, found))
            return reply;
        if (found == uid) {
            number = reply.Mid(first + 1, second - first - 1);
            return {};
        }
    }
    return u"Message " + uid + u" not found!";
}

CString Pop3Client::DeleteMessage(const CString& number, const CString& uid)
{
    CString selected = number;
    if (!uid.IsEmpty()) {
        const CString error = FindMessageByUid(uid, selected);
        if (!error.IsEmpty())
            return error;
    }
    const CString command = u"DELE " + selected + u"\r\n";
    return Checked(SendCommand(&command));
}

CString Pop3Client::Fetch(const CString& command, const CString& number, const CString& uid, CString* uidOut,
                          std::string& message)
{
    // The number is the selected message's; the unique id only answers uidOut.
    const CString& selected = number;
    CString size;
    CString error = GetMessageSize(selected, size);
    if (!error.IsEmpty())
        return error;
    if (uidOut != nullptr) {
        if (!uid.IsEmpty())
            *uidOut = uid;
        else if (!(error = GetMessageUid(selected, *uidOut)).IsEmpty())
            return error;
    }
    const int64_t limit = MailSizeLimit();
    // differs: internet-lines-and-sizes
    if (command.Left(5) == u"RETR " && std::atoll(size.ToUtf8().c_str()) > limit)
        return CString::Formatted(u"The message is larger than the mail size limit of %d bytes!", static_cast<long long>(limit));
    const CString line = command + u"\r\n";
    std::string listing;
    error = Checked(SendCommand(&line, &listing));
    if (!error.IsEmpty())
        return error;
    message = std::move(listing);
    return {};
}

CString Pop3Client::RetrieveMessage(const CString& number, const CString& uid, mail_parser::MailContent& content,
                                    CString* uidOut, const CString& attachmentFolder, const CString& rawSavePath)
{
    std::string message;
    CString selected = number;
    if (!uid.IsEmpty()) {
        const CString error = FindMessageByUid(uid, selected);
        if (!error.IsEmpty())
            return error;
    }
    CString error = Fetch(u"RETR " + selected, selected, uid, uidOut, message);
    if (!error.IsEmpty())
        return error;
    // A raw copy that cannot be written is skipped and the message is read all the same.
    SaveRawMessage(rawSavePath, message);
    mail_parser::MailContent parsed;
    mail_parser::AnalyseMessage(message, true, attachmentFolder, parsed);
    content = parsed;
    return {};
}

CString Pop3Client::RetrieveTop(const CString& number, const CString& uid, mail_parser::MailContent& content,
                                CString* uidOut, const CString& lineCount)
{
    std::string message;
    CString selected = number;
    if (!uid.IsEmpty()) {
        const CString error = FindMessageByUid(uid, selected);
        if (!error.IsEmpty())
            return error;
    }
    const CString error = Fetch(u"TOP " + selected + u" " + lineCount, selected, uid, uidOut, message);
    if (!error.IsEmpty())
        return error;
    mail_parser::MailContent parsed;
    mail_parser::AnalyseMessage(message, false, CString(), parsed);
    content = parsed;
    return {};
}

CString Pop3Client::ParseMailFile(const CString& path, mail_parser::MailContent& content, const CString& attachmentFolder)
{
    const std::unique_ptr<FILE, int (*)(FILE*)> file(platform::OpenFile(path, u"rb"), &std::fclose);
    if (file == nullptr)
        return u"Unable to open file: " + path;
    std::string bytes;
    bool readable = std::fseek(file.get(), 0, SEEK_END) == 0;
    const long size = readable ? std::ftell(file.get()) : -1;
    const int64_t limit = MailSizeLimit();
    // A message file past the mail size limit is not read whole.
    // differs: internet-lines-and-sizes
    if (size > limit) {
        return u"Unable to open file: " + path +
               CString::Formatted(u"\r\nThe file is larger than the mail size limit of %d bytes!", static_cast<long long>(limit));
    }
    readable = readable && size >= 0 && std::fseek(file.get(), 0, SEEK_SET) == 0;
    // A file of hundreds of megabytes is long work: read a piece at a time, looking at the
    // run's end between the pieces.
    readable = readable && AppendStreamInPieces(file.get(), static_cast<size_t>(size), bytes);
    if (!readable)
        return u"Unable to open file: " + path;
    mail_parser::MailContent parsed;
    mail_parser::AnalyseMessage(bytes, true, attachmentFolder, parsed);
    content = parsed;
    return {};
}

}  // namespace internet
