// The plain-FTP calls over FtpSession: each failure becomes the library's error number
// (a refusal 12003 with the server's reply kept as the last response).
#include "internet/InternetFtp.h"

#include "internet/InternetHttp.h"

#include "foundation/SystemHelpers.h"
#include "platform/LastError.h"

namespace internet {
namespace {

// The session's last failure as the thread's last error; false for the caller to return.
bool Failed(FtpSession& session)
{
    const CString text = session.GetLastError();
    uint32_t code = kInternetConnectionAborted;
    CString response;
    if (session.LastFailureWasRefusal()) {
        code = kInternetExtendedError;
        response = session.ReplyCode() + u" " + session.ReplyText();
    } else if (text.Find(u"larger than the device allows") >= 0) {
        response = text;  // the bound, said as the reason
    } else if (text.Find(u"Error resolving") >= 0) {
        code = kInternetNameNotResolved;
    } else if (text.Find(u"did not answer in time") >= 0 || text.Find(u"did not connect in time") >= 0 ||
               text.Find(u"Socket error code: 10060") >= 0) {
        code = kInternetTimeout;
    } else if (text.Find(u"Error connecting") >= 0 || text.Find(u"Error creating") >= 0) {
        code = kInternetCannotConnect;
    } else if (text.Find(u"Local file already exists") >= 0) {
        code = 80;  // the file exists
    } else if (text.Find(u"line break") >= 0 || text.Find(u"cannot be sent") >= 0) {
        code = 123;  // invalid name
    } else if (text.Find(u"local file") >= 0) {
        code = 5;  // access denied
    }
    platform::SetInternetResponseText(response);
    platform::SetLastError(code);
    return false;
}

}  // namespace

std::unique_ptr<InternetSession> InternetOpen(const CString& agent, uint32_t, uint32_t)
{
    return std::make_unique<InternetSession>(agent);
}

std::unique_ptr<FtpHandle> InternetConnectFtp(InternetSession&, const CString& host, int port,
                                                     const CString& user, const CString& password, uint32_t flags)
{
    auto connection = std::make_unique<FtpHandle>();
    connection->Session().SetActiveMode((flags & kInternetFlagPassive) == 0);
    // The library's process-wide time-outs (an HTTP request or SOAP call with a time-out
    // sets them) hold for its FTP connections too; without them the device setting's.
    const InternetTimeouts timeouts = InternetProcessTimeouts();
    connection->Session().SetTimeouts(timeouts.connect, timeouts.receive);
    // The library logs in as "anonymous" when no user is named.
    const CString name = user.IsEmpty() ? CString(u"anonymous") : user;
    if (!connection->Session().Login(host, (port & 0xFFFF) == 0 ? 21 : port, name, password, kFtpPlain)) {
        Failed(connection->Session());
        return nullptr;
    }
    platform::SetInternetResponseText(connection->Session().ReplyCode() + u" " + connection->Session().ReplyText());
    return connection;
}

bool FtpGetCurrentDirectory(FtpHandle& connection, CString& directory)
{
    return connection.Session().GetCurrentDirectory(&directory) || Failed(connection.Session());
}

bool FtpSetCurrentDirectory(FtpHandle& connection, const CString& path)
{
    return connection.Session().ChangeDirectory(path) || Failed(connection.Session());
}

bool FtpCreateDirectory(FtpHandle& connection, const CString& path)
{
    return connection.Session().MakeDirectory(path) || Failed(connection.Session());
}

bool FtpRemoveDirectory(FtpHandle& connection, const CString& path)
{
    return connection.Session().RemoveDirectory(path) || Failed(connection.Session());
}

bool FtpDeleteFile(FtpHandle& connection, const CString& path)
{
    return connection.Session().DeleteFile(path) || Failed(connection.Session());
}

bool FtpRenameFile(FtpHandle& connection, const CString& existing, const CString& renamed)
{
    return connection.Session().Rename(existing, renamed) || Failed(connection.Session());
}

bool FtpGetFile(FtpHandle& connection, const CString& remote, const CString& local, bool failIfExists,
                uint32_t flags)
{
    const bool ascii = (flags & 3) == kFtpTransferTypeAscii;
    return connection.Session().RetrieveFile(remote, local, !failIfExists, ascii) || Failed(connection.Session());
}

bool FtpPutFile(FtpHandle& connection, const CString& local, const CString& remote, uint32_t flags)
{
    const bool ascii = (flags & 3) == kFtpTransferTypeAscii;
    return connection.Session().StoreFile(local, remote, true, ascii) || Failed(connection.Session());
}

bool FtpFindFiles(FtpHandle& connection, const CString& path, std::vector<FtpEntry>& entries)
{
    FtpSession& session = connection.Session();
    // "*.*" matches every name on the device; a server's glob would want a dot, so the
    // folder itself is listed instead.
    CString listed = path;
    if (listed.Right(3) == u"*.*")
        listed = listed.Left(listed.GetLength() - 3);
    if (!session.ListEntries(listed, entries))
        return Failed(session);
    if (entries.empty()) {
        // A refusal of the lookup (a missing file) is reported as the server's answer.
        if (session.ReplyCode() == u"550") {
            platform::SetInternetResponseText(session.ReplyCode() + u" " + session.ReplyText());
            platform::SetLastError(kInternetExtendedError);
        } else {
            platform::SetLastError(kErrorNoMoreFiles);
        }
        return false;
    }
    return true;
}

}  // namespace internet
