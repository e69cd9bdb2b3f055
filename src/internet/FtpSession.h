// The FTP client of the FTP commands: a control connection on which commands go out and
// numbered replies come back, data connections for transfers and listings (passive, or
// on plain FTP active when asked: the server connects back), and the security modes
// (explicit TLS by "AUTH TLS", implicit TLS, or plain FTP for the plain-FTP layer).
// Local files are device paths; remote paths are sent as given.
#pragma once

#include "internet/ClientSocket.h"
#include "platform/DataListener.h"
#include "platform/CString.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace internet {

// The device settings of the FTP client ([Internet] section).
// Milliseconds a control or data connection waits for bytes before it fails.
constexpr char16_t kFtpReceiveTimeoutSetting[] = u"FtpReceiveTimeout";
constexpr uint32_t kDefaultFtpReceiveTimeout = 60000;
// The largest listing, in bytes, that a server may send.
constexpr char16_t kFtpMaxListingSetting[] = u"FtpMaxListingBytes";
constexpr int64_t kDefaultFtpMaxListing = 64LL * 1024 * 1024;

uint32_t FtpReceiveTimeout();
int64_t FtpListingLimit();

// The session's security modes.
constexpr int kFtpPlain = 0;
constexpr int kFtpExplicitTls = 2;
constexpr int kFtpImplicitTls = 3;

// Cuts the bytes of a control connection into replies: the first line gives the code
// (its first three characters) and the text (from the fifth on); a "-" as the fourth
// character continues the reply up to a line that starts with the code and a blank, or
// is the bare code. Bytes after a reply stay for the next one.
class FtpReplyReader {
public:
    enum class Result { Complete, NeedMore, Malformed };
    // The most a reply may hold before it is refused.
    static constexpr size_t kMaxReplyBytes = 64 * 1024;

    void Append(const char* bytes, size_t count) { m_pending.append(bytes, count); }
    void Clear() { m_pending.clear(); }
    // Whether bytes are waiting that no reply has taken yet.
    bool HasPending() const { return !m_pending.empty(); }
    // Takes the next complete reply out of the bytes received so far. Malformed: a first
    // line shorter than three characters (taken out), or a reply longer than the bound.
    Result Take(std::string& code, std::string& text);

private:
    std::string m_pending;
};

// One entry of a listing: its name and whether it is a folder.
struct FtpEntry {
    CString name;
    bool folder = false;
};

class FtpSession {
public:
    FtpSession();
    virtual ~FtpSession();
    FtpSession(const FtpSession&) = delete;
    FtpSession& operator=(const FtpSession&) = delete;

    // A user or password that a command line cannot carry (a line break, a character
    // beyond one byte) is refused before anything is sent. In explicit mode, bytes that
    // follow the acceptance of AUTH before the handshake end the session.
    bool Login(const CString& host, int port, const CString& user, const CString& password, int mode);
    bool Disconnect();
    // Active mode: on plain FTP each data connection is opened by the server to a port
    // that "PORT" (IPv4) or "EPRT" (IPv6) names, on the control connection's local
    // address; only the control connection's peer may connect. Secure sessions stay
    // passive. Off unless set; it holds for the session's later transfers.
    void SetActiveMode(bool active) { m_active = active; }
    // Time-outs in milliseconds that replace [Internet] FtpReceiveTimeout from the next
    // login on: the connects (control and data) and each wait for a reply or data (0:
    // the setting's). The plain-FTP layer hands over the library's process-wide ones.
    void SetTimeouts(uint32_t connectMs, uint32_t receiveMs)
    {
        m_connectTimeoutSet = connectMs;
        m_receiveTimeoutSet = receiveMs;
    }
    CString GetLastError() const { return m_lastError; }
    void SetLastError(const CString& text) { m_lastError = text; }

    // A line with a character beyond one byte is refused with nothing sent.
    bool SendCommand(const CString& line, bool acceptPreliminary);
    bool ReadReply();
    bool EnterPassiveMode();
    bool CloseDataConnection(int lingerMilliseconds);

    bool ChangeDirectory(const CString& path);
    bool MakeDirectory(const CString& path);
    bool GetCurrentDirectory(CString* directory = nullptr);
    bool Rename(const CString& oldPath, const CString& newPath);
    // A path ending in "/" or "\\" is a folder ("RMD" without that separator), else a file.
    bool Delete(const CString& path);
    bool RemoveDirectory(const CString& path);  // "RMD" with the path as given
    bool DeleteFile(const CString& path);       // "DELE" with the path as given

    bool RetrieveFile(const CString& remote, const CString& local, bool overwrite, bool ascii);
    bool StoreFile(const CString& local, const CString& remote, bool overwrite, bool ascii);
    bool ListDirectory(const CString& path, CString* files, int* fileCount, CString* folders, int* folderCount,
                       const CString& separator);
    bool ListDirectoryByList(const CString& path, CString* files, int* fileCount, CString* folders, int* folderCount,
                             const CString& separator);
    // "LIST" of the path, its lines parsed; a 550 refusal gives no entries and true.
    bool ListEntries(const CString& path, std::vector<FtpEntry>& entries);
    bool FileExists(const CString& path, bool& exists);
    bool FileExistsByList(const CString& path, bool& exists);

    bool ReceiveAll(std::string& buffer);
    bool ReceiveToFile(FILE* file);
    bool SendFromFile(FILE* file);

    CString ReplyCode() const { return m_replyCode; }
    CString ReplyText() const { return m_replyText; }
    // Whether the last failure was a server's refusal (the reply code and text tell it).
    bool LastFailureWasRefusal() const { return m_refused; }
    bool IsConnected() const { return m_control.IsConnected(); }
    int Mode() const { return m_mode; }

private:
    bool Secure() const { return m_mode != kFtpPlain; }
    // One reply, which must be complete within the receive time-out from `since` (a
    // tick count).
    bool ReadReplySince(uint32_t since);
    // False (with the reason) for a path with a line break or a character beyond one byte.
    bool CheckPath(const CString& path);
    void CloseControl(int lingerMilliseconds);
    void DropDataConnection();
    // The transfer type and a passive data connection or an active port, each failure with
    // its text in front.
    bool PrepareDataConnection(const char16_t* typeFailure, bool ascii);
    // Listens beside the control connection and names the port to the server.
    bool OpenActivePort();
    // After the command was accepted: whether the server's answer is still to come, and the
    // handshake of a secure data connection.
    bool OpenTransfer(bool& preliminary);
    bool StartTransfer(const CString& command, const char16_t* typeFailure, bool ascii, bool& preliminary);
    // After an accepted listing command: the whole listing and the end of the transfer.
    bool ReceiveListing(std::string& listing);
    bool FinishTransfer(bool preliminary);
    void FailTransfer(bool preliminary, bool readFinal, const CString& text);

    ClientSocket m_control;
    std::unique_ptr<ClientSocket> m_data;
    std::unique_ptr<platform::DataListener> m_listener;  // the active port until the server connects
    bool m_active = false;
    CString m_host;
    int m_mode = kFtpPlain;
    CString m_replyCode;
    CString m_replyText;
    CString m_lastError;
    bool m_refused = false;
    uint32_t m_timeout = kDefaultFtpReceiveTimeout;  // receive time-out, read at login
    uint32_t m_connectTimeout = kDefaultFtpReceiveTimeout;  // connect time-out, read at login
    uint32_t m_connectTimeoutSet = 0;  // SetTimeouts' values (0: the setting's)
    uint32_t m_receiveTimeoutSet = 0;
    FtpReplyReader m_replies;  // received control bytes not yet taken as replies
};

}  // namespace internet
