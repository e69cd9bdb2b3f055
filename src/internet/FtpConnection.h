// The one FTP connection of a run, held by the application state (`ftpSession`): the
// server's path style learnt at connect, the plain-FTP handles or the TLS session. The
// FTP commands and the remote listing reach it here; closing it ends the connection.
#pragma once

#include "internet/FtpSession.h"
#include "internet/InternetFtp.h"
#include "runtime/AppState.h"

#include <memory>

namespace internet {

class FtpConnection : public HeldConnection {
public:
    // 0 no separator seen, 1 backslash, 2 slash.
    int32_t FtpPathStyle = 0;
    std::unique_ptr<InternetSession> FtpInternetHandle;
    std::unique_ptr<FtpHandle> FtpConnectHandle;
    std::unique_ptr<FtpSession> FtpTlsSession;

    // A connection is active when both plain handles or the TLS session are set.
    bool IsActive() const { return (FtpInternetHandle && FtpConnectHandle) || FtpTlsSession; }
    void Close() override
    {
        FtpConnectHandle.reset();
        FtpInternetHandle.reset();
        FtpTlsSession.reset();
    }
    // The remote path with its separators in the server's style.
    CString Normalise(CString path) const
    {
        if (FtpPathStyle == 1)
            path.Replace(u'/', u'\\');
        else if (FtpPathStyle == 2)
            path.Replace(u'\\', u'/');
        return path;
    }
};

// The application state's FTP connection, made when missing (never null).
FtpConnection& FtpConnectionOf(AppState& state);
// The active connection, or null when none is open.
FtpConnection* ActiveFtpConnection(AppState& state);

}  // namespace internet
