// Plain FTP as the device's internet library offers it: a session handle, an FTP
// connection handle that logs in at once, the current folder, get, put and find calls,
// with that library's flags and error numbers (the thread's last error, and the server's
// last response for 12003). Transfers run over the data connections of FtpSession:
// passive with the passive flag, otherwise active.
#pragma once

#include "internet/FtpSession.h"
#include "platform/CString.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace internet {

// Error numbers the calls leave as the thread's last error.
constexpr uint32_t kErrorNoMoreFiles = 18;
constexpr uint32_t kInternetTimeout = 12002;
constexpr uint32_t kInternetExtendedError = 12003;  // the server refused; see its response
constexpr uint32_t kInternetNameNotResolved = 12007;
constexpr uint32_t kInternetCannotConnect = 12029;
constexpr uint32_t kInternetConnectionAborted = 12030;

// Flags of the calls.
constexpr uint32_t kInternetOpenTypeDirect = 1;
constexpr uint32_t kInternetServiceFtp = 1;
constexpr uint32_t kInternetFlagPassive = 0x08000000;
constexpr uint32_t kFtpTransferTypeAscii = 0x00000001;
constexpr uint32_t kFtpTransferTypeBinary = 0x00000002;
constexpr uint32_t kInternetFlagReload = 0x80000000;
constexpr uint32_t kInternetFlagNoCacheWrite = 0x04000000;
constexpr uint32_t kInternetFlagResynchronize = 0x00000800;

// The session handle of InternetOpen.
class InternetSession {
public:
    explicit InternetSession(const CString& agent) : m_agent(agent) {}
    const CString& Agent() const { return m_agent; }

private:
    CString m_agent;
};

// The FTP connection handle of InternetConnect: a logged-in plain session.
class FtpHandle {
public:
    FtpSession& Session() { return m_session; }

private:
    FtpSession m_session;
};

std::unique_ptr<InternetSession> InternetOpen(const CString& agent, uint32_t accessType, uint32_t flags);
// Connects and logs in. Data connections are passive with kInternetFlagPassive, active
// (the server connects back, "PORT" or "EPRT") without it.
std::unique_ptr<FtpHandle> InternetConnectFtp(InternetSession& session, const CString& host, int port,
                                                     const CString& user, const CString& password, uint32_t flags);
bool FtpGetCurrentDirectory(FtpHandle& connection, CString& directory);
// The folder calls send the path as given ("CWD", "MKD", "RMD", "DELE", "RNFR" then "RNTO").
bool FtpSetCurrentDirectory(FtpHandle& connection, const CString& path);
bool FtpCreateDirectory(FtpHandle& connection, const CString& path);
bool FtpRemoveDirectory(FtpHandle& connection, const CString& path);
bool FtpDeleteFile(FtpHandle& connection, const CString& path);
bool FtpRenameFile(FtpHandle& connection, const CString& existing, const CString& renamed);
bool FtpGetFile(FtpHandle& connection, const CString& remote, const CString& local, bool failIfExists,
                uint32_t flags);
bool FtpPutFile(FtpHandle& connection, const CString& local, const CString& remote, uint32_t flags);
// The entries a path (a file, a folder or a pattern) names; false with 18 when none,
// else with the failure's number.
bool FtpFindFiles(FtpHandle& connection, const CString& path, std::vector<FtpEntry>& entries);

}  // namespace internet
