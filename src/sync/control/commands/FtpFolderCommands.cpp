// The FTP folder commands: change the current remote folder (110), create a folder (130),
// delete a file or a folder (131) and rename (132) on the run's one FTP connection, by
// its own FTP client when it has one, else by the internet library's plain-FTP calls.
// Paths take the server's separator style; a failure leaves the connection open.
#include "sync/control/commands/LocalCommands.h"

#include "foundation/SystemHelpers.h"
#include "internet/FtpConnection.h"
#include "pages/CMyFormDlg.h"
#include "runtime/AppState.h"
#include "sync/control/commands/SyncCommandSupport.h"

using namespace sync_commands;
using namespace internet;

namespace {

constexpr char16_t kNoActiveConnection[] = u"No active connection!";
constexpr int32_t kNoConnectionCode = -1303;
constexpr int32_t kRefusedCode = -1304;

// The locations of one command: without a connection, a failed plain-FTP call and a
// failed call of the own client.
struct FolderCommand {
    const char16_t* noConnection;
    const char16_t* libraryFailure;
    const char16_t* clientFailure;
};

FtpConnection* Connection(CMyFormDlg& page)
{
    return page.appState != nullptr ? ActiveFtpConnection(*page.appState) : nullptr;
}

// Runs one operation on the connection: `client` on the own client, `library` on the
// plain-FTP handle; the record is filled or cleared.
template <typename ClientCall, typename LibraryCall>
void RunOnConnection(const CommandFields& fields, FtpConnection& connection, const FolderCommand& command,
                     const char16_t* libraryFailure, ClientCall client, LibraryCall library)
{
    if (connection.FtpTlsSession) {
        if (!client(*connection.FtpTlsSession)) {
            fields.Fail(kRefusedCode, connection.FtpTlsSession->GetLastError(), command.clientFailure);
            return;
        }
    } else if (!library(*connection.FtpConnectHandle)) {
        fields.Fail(kRefusedCode, GetLastErrorText(true), libraryFailure);
        return;
    }
    fields.Succeed();
}

// The one-path commands (110, 130): the whole parameter text is the path's expression.
template <typename ClientCall, typename LibraryCall>
int32_t RunPathCommand(CMyFormDlg* page, const CommandArgs& args, const FolderCommand& command, ClientCall client,
                       LibraryCall library)
{
    if (page == nullptr)
        return 0;
    const CommandFields fields(*page, args);
    FtpConnection* connection = Connection(*page);
    if (connection == nullptr) {
        fields.Fail(kNoConnectionCode, kNoActiveConnection, command.noConnection);
        return 0;
    }
    const CString path = connection->Normalise(fields.Evaluate(args.parameters));
    RunOnConnection(
        fields, *connection, command, command.libraryFailure, [&](FtpSession& session) { return client(session, path); },
        [&](FtpHandle& handle) { return library(handle, path); });
    return 0;
}

}  // namespace

int32_t CmdFtpChangeFolder(CMyFormDlg* page, CommandArgs args)
{
    return RunPathCommand(
        page, args, {u"1.423", u"1.424", u"1.1942"},
        [](FtpSession& session, const CString& path) { return session.ChangeDirectory(path); },
        [](FtpHandle& handle, const CString& path) { return FtpSetCurrentDirectory(handle, path); });
}

int32_t CmdFtpCreateFolder(CMyFormDlg* page, CommandArgs args)
{
    return RunPathCommand(
        page, args, {u"1.447", u"1.448", u"1.1946"},
        [](FtpSession& session, const CString& path) { return session.MakeDirectory(path); },
        [](FtpHandle& handle, const CString& path) { return FtpCreateDirectory(handle, path); });
}

int32_t CmdFtpDelete(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const FolderCommand command{u"1.449", u"1.450", u"1.1947"};
    const CommandFields fields(*page, args);
    FtpConnection* connection = Connection(*page);
    if (connection == nullptr) {
        fields.Fail(kNoConnectionCode, kNoActiveConnection, command.noConnection);
        return 0;
    }
    CString path = fields.Evaluate(args.parameters);
    path.TrimRight();
    path = connection->Normalise(path);
    // The library names a folder by the server's own separator at the end.
    const char16_t separator = connection->FtpPathStyle == 2 ? u'/' : u'\\';
    const bool folder = !path.IsEmpty() && path[path.GetLength() - 1] == separator;
    RunOnConnection(
        fields, *connection, command, folder ? u"1.450" : u"1.451",
        [&](FtpSession& session) { return session.Delete(path); },
        [&](FtpHandle& handle) { return folder ? FtpRemoveDirectory(handle, path) : FtpDeleteFile(handle, path); });
    return 0;
}

int32_t CmdFtpRename(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const FolderCommand command{u"1.452", u"1.453", u"1.1948"};
    const CommandFields fields(*page, args);
    FtpConnection* connection = Connection(*page);
    if (connection == nullptr) {
        fields.Fail(kNoConnectionCode, kNoActiveConnection, command.noConnection);
        return 0;
    }
    const CString existing = connection->Normalise(fields.Evaluate(fields.Raw(1)));
    const CString renamed = connection->Normalise(fields.Evaluate(fields.Raw(2)));
    RunOnConnection(
        fields, *connection, command, command.libraryFailure,
        [&](FtpSession& session) { return session.Rename(existing, renamed); },
        [&](FtpHandle& handle) { return FtpRenameFile(handle, existing, renamed); });
    return 0;
}
