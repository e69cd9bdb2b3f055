// The FTP commands: fields read and evaluated, the stored password unscrambled just
// before use, paths put into the server's style, and every failure in the run's error
// record with the session's or the internet library's text.
#include "internet/FtpCommands.h"

#include "actions/CommandSupport.h"
#include "actions/ExecutionContext.h"
#include "actions/ReferenceAssignment.h"
#include "foundation/CipherSettings.h"
#include "foundation/Conversions.h"
#include "foundation/StringCipher.h"
#include "foundation/SystemHelpers.h"
#include "internet/FtpConnection.h"
#include "pages/CMyFormDlg.h"
#include "platform/LastError.h"
#include "runtime/ErrorRecord.h"

#include <vector>

namespace internet {

// Turns a command's parameter text into calls on the one FTP connection that the application state
// holds. Connecting closes the old connection, fills either the TLS session or the pair of plain
// handles, and learns the path style from the server's current directory. Get, put and find need
// that connection to be active and then branch on whether the TLS session is set. Succeed and Fail
// carry the outcome, since connect, get and put return 0 either way. FtpConnectionOf makes the
// held object on demand, also when ftpSession holds another type.
FtpConnection& FtpConnectionOf(AppState& state)
{
    auto* connection = dynamic_cast<FtpConnection*>(state.ftpSession.get());
    if (connection == nullptr) {
        state.ftpSession = std::make_unique<FtpConnection>();
        connection = static_cast<FtpConnection*>(state.ftpSession.get());
    }
    return *connection;
}

// Unlike FtpConnectionOf this creates nothing: a missing object, one of another type and one that
// is closed or half open all give null, so callers need a single test.
FtpConnection* ActiveFtpConnection(AppState& state)
{
    auto* connection = dynamic_cast<FtpConnection*>(state.ftpSession.get());
    return connection != nullptr && connection->IsActive() ? connection : nullptr;
}

}  // namespace internet

using namespace internet;

namespace {

constexpr char16_t kNoActiveConnection[] = u"No active connection!";

using command_support::Fail;
using command_support::FieldAt;
using command_support::kFieldSeparator;
using command_support::SplitPlain;
using command_support::Succeed;

CString Text(CMyFormDlg& page, const CString& field, const CommandArgs& args)
{
    return EvaluateTextField(page, field, args.context);
}

CString Number(CMyFormDlg& page, const CString& field, const CommandArgs& args)
{
    return EvaluateNumericField(page, field, args.context);
}

// A backslash wins when both separators occur. "/pub" gives 2, after which Normalise turns "a\b"
// into "a/b"; a folder without separators gives 0, and Normalise then leaves paths as they are.
int PathStyleOf(const CString& folder)
{
    if (folder.Find(u'\\') >= 0)
        return 1;
    return folder.Find(u'/') >= 0 ? 2 : 0;
}

// Local paths get backslashes whatever the server's style is, so "in/a.txt" becomes "in\a.txt";
// only remote paths go through Normalise.
CString LocalPath(CString path)
{
    path.Replace(u'/', u'\\');
    return path;
}

// The four fields of the get and put commands.
struct TransferFields {
    // The order follows the direction of the transfer: get has the remote path first and the local
    // one second, put the reverse.
    CString first;
    CString second;
    bool overwrite = false;
    bool ascii = false;
};

// The parameters are split before the fields are evaluated, so a separator inside an evaluated
// value cannot shift the later fields.
TransferFields ReadTransferFields(CMyFormDlg& page, const CommandArgs& args)
{
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    TransferFields read;
    read.first = Text(page, FieldAt(fields, 0), args);
    read.second = Text(page, FieldAt(fields, 1), args);
    // Overwrite is on only when the evaluated text is exactly "1", whereas the ASCII choice below
    // is compared as a number and is on for 2.
    read.overwrite = Number(page, FieldAt(fields, 2), args) == u"1";
    read.ascii = StringToInt(Number(page, FieldAt(fields, 3), args)) == 2;
    return read;
}

}  // namespace

int32_t CmdFtpConnect(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || page->appState == nullptr)
        return 0;
    FtpConnection& connection = FtpConnectionOf(*page->appState);
    // The old connection ends before the new fields are even evaluated. As each failure path below
    // also drops what it had opened, a failed connect leaves no active connection.
    connection.Close();
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const CString host = Text(*page, FieldAt(fields, 0), args);
    // Keeps the low 16 bits, so 65557 becomes port 21.
    const int port = StringToInt(Number(*page, FieldAt(fields, 1), args)) & 0xFFFF;
    const CString user = Text(*page, FieldAt(fields, 2), args);
    // The field is unscrambled first and evaluated second, because the scrambled form covers the
    // field's text and not its evaluated value.
    CString password = Text(*page, UnscrambleText(FieldAt(fields, 3), StoredPasswordKey()), args);
    const bool passive = StringToInt(Number(*page, FieldAt(fields, 4), args)) == 2;
    const int security = StringToInt(Number(*page, FieldAt(fields, 5), args));
    Text(*page, FieldAt(fields, 6), args);
    Number(*page, FieldAt(fields, 7), args);
    Text(*page, FieldAt(fields, 9), args);

    if (security == kFtpExplicitTls || security == kFtpImplicitTls) {
        // IsActive is true as soon as this pointer is set, before the login has happened, so each
        // failure from here on has to reset it.
        connection.FtpTlsSession = std::make_unique<FtpSession>();
        FtpSession& session = *connection.FtpTlsSession;
        const bool loggedIn = session.Login(host, port, user, password, security);
        // Emptied before the result is looked at, so that both outcomes drop the clear text.
        password.Empty();
        if (!loggedIn) {
            // The session's error text must be taken before the reset, which destroys the object
            // that `session` refers to.
            Fail(args, -1301, session.GetLastError(), u"1.1940");
            connection.FtpTlsSession.reset();
            return 0;
        }
        CString folder;
        // The folder is asked for only to learn the path style; without it the login is given up
        // as a failure.
        if (!session.GetCurrentDirectory(&folder)) {
            Fail(args, -1301, session.GetLastError(), u"1.1941");
            session.Disconnect();
            connection.FtpTlsSession.reset();
            return 0;
        }
        connection.FtpPathStyle = PathStyleOf(folder);
        Succeed(args);
        return 0;
    }
    // Refused before a handle is opened. Values that are neither a TLS mode nor 4 to 6 go on to
    // plain FTP.
    if (security >= 4 && security <= 6) {
        Fail(args, -1301, u"SSH FTP not supported on this QClient!", u"1.2244");
        return 0;
    }
    connection.FtpInternetHandle = InternetOpen(u"Quorvel - " + page->appState->mainProjectName,
                                                kInternetOpenTypeDirect, 0);
    if (!connection.FtpInternetHandle) {
        Fail(args, -1301, GetLastErrorText(true), u"1.421");
        return 0;
    }
    connection.FtpConnectHandle = InternetConnectFtp(*connection.FtpInternetHandle, host, port, user, password,
                                                     passive ? kInternetFlagPassive : 0);
    password.Empty();
    if (!connection.FtpConnectHandle) {
        Fail(args, -1301, GetLastErrorText(true), u"1.422");
        // Removes the half-open state: the library session without a connect handle serves no
        // command.
        connection.FtpInternetHandle.reset();
        return 0;
    }
    CString folder;
    if (!FtpGetCurrentDirectory(*connection.FtpConnectHandle, folder)) {
        Fail(args, -1301, GetLastErrorText(true), u"1.1191");
        // Close comes after the error text is read, and it releases the connect handle before the
        // session handle it was opened from.
        connection.Close();
        return 0;
    }
    connection.FtpPathStyle = PathStyleOf(folder);
    Succeed(args);
    return 0;
}

int32_t CmdFtpGetFile(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || page->appState == nullptr)
        return 0;
    FtpConnection* connection = ActiveFtpConnection(*page->appState);
    if (connection == nullptr) {
        Fail(args, -1303, kNoActiveConnection, u"1.425");
        return 0;
    }
    const TransferFields fields = ReadTransferFields(*page, args);
    const CString remote = connection->Normalise(fields.first);
    const CString local = LocalPath(fields.second);
    // The connection is active, so when the TLS session is null both plain handles are set and the
    // other branch may dereference FtpConnectHandle.
    if (connection->FtpTlsSession) {
        if (!connection->FtpTlsSession->RetrieveFile(remote, local, fields.overwrite, fields.ascii)) {
            Fail(args, -1304, connection->FtpTlsSession->GetLastError(), u"1.1943");
            return 0;
        }
    } else {
        const uint32_t flags = (fields.ascii ? kFtpTransferTypeAscii : kFtpTransferTypeBinary) | kInternetFlagReload |
                               kInternetFlagNoCacheWrite | kInternetFlagResynchronize;
        // The flag is inverted because the library's parameter asks whether to fail when the local
        // file exists.
        if (!FtpGetFile(*connection->FtpConnectHandle, remote, local, !fields.overwrite, flags)) {
            Fail(args, -1304, GetLastErrorText(true), u"1.426");
            return 0;
        }
    }
    Succeed(args);
    return 0;
}

// Leaves the error record alone on success, so the caller records its own outcome. The put command
// passes a path that is already normalised; a second pass changes nothing.
int32_t FtpFindFileAnswer(CMyFormDlg* page, CommandArgs args, const CString& remotePath, bool& exists)
{
    FtpConnection* connection = page != nullptr && page->appState != nullptr ? ActiveFtpConnection(*page->appState)
                                                                             : nullptr;
    if (connection == nullptr) {
        Fail(args, -1303, kNoActiveConnection, u"1.430");
        return 0;
    }
    const CString remote = connection->Normalise(remotePath);
    if (connection->FtpTlsSession) {
        if (!connection->FtpTlsSession->FileExists(remote, exists)) {
            Fail(args, -1304, connection->FtpTlsSession->GetLastError(), u"1.1945");
            return 0;
        }
        return 1;
    }
    std::vector<FtpEntry> entries;
    if (FtpFindFiles(*connection->FtpConnectHandle, remote, entries)) {
        exists = true;
        return 1;
    }
    // Read right after the failed search, before another call can replace the code.
    const uint32_t error = platform::GetLastError();
    // No match and an error reply from the server both count as the answer "not there", not as a
    // failed command.
    if (error == kErrorNoMoreFiles || error == kInternetExtendedError) {
        exists = false;
        return 1;
    }
    const CString text = GetLastErrorText(true);
    // A code without a text still gets a message, under its own position code.
    if (text.IsEmpty())
        Fail(args, -1304, u"Undefined error!", u"1.431");
    else
        Fail(args, -1304, text, u"1.432");
    return 0;
}

int32_t CmdFtpPutFile(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || page->appState == nullptr)
        return 0;
    FtpConnection* connection = ActiveFtpConnection(*page->appState);
    if (connection == nullptr) {
        Fail(args, -1303, kNoActiveConnection, u"1.427");
        return 0;
    }
    const TransferFields fields = ReadTransferFields(*page, args);
    const CString local = LocalPath(fields.first);
    const CString remote = connection->Normalise(fields.second);
    if (connection->FtpTlsSession) {
        if (!connection->FtpTlsSession->StoreFile(local, remote, fields.overwrite, fields.ascii)) {
            Fail(args, -1304, connection->FtpTlsSession->GetLastError(), u"1.1944");
            return 0;
        }
        Succeed(args);
        return 0;
    }
    // FtpPutFile takes no overwrite choice, so the plain path asks the server first; StoreFile
    // above is given the flag instead.
    if (!fields.overwrite) {
        // Success is recorded before the question because FtpFindFileAnswer writes the record only
        // when it fails; its failure, or the one below, then stands as the result.
        Succeed(args);
        bool exists = false;
        if (FtpFindFileAnswer(page, args, remote, exists) == 0)
            return 0;
        if (exists) {
            Fail(args, -1304, u"File already exists!", u"1.428");
            return 0;
        }
    }
    const uint32_t flags = (fields.ascii ? kFtpTransferTypeAscii : kFtpTransferTypeBinary) | kInternetFlagReload |
                           kInternetFlagNoCacheWrite | kInternetFlagResynchronize;
    if (!FtpPutFile(*connection->FtpConnectHandle, local, remote, flags)) {
        Fail(args, -1304, GetLastErrorText(true), u"1.429");
        return 0;
    }
    Succeed(args);
    return 0;
}

// Returns 1 once the answer is assigned and 0 on failure, unlike connect, get and put.
int32_t CmdFtpFindFile(CMyFormDlg* page, CommandArgs args, const CommandCall&)
{
    if (page == nullptr || page->appState == nullptr)
        return 0;
    // Tested before the fields are evaluated, so without a connection no field is evaluated;
    // FtpFindFileAnswer repeats the test for its other caller.
    if (ActiveFtpConnection(*page->appState) == nullptr) {
        Fail(args, -1303, kNoActiveConnection, u"1.430");
        return 0;
    }
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const CString remote = Text(*page, FieldAt(fields, 0), args);
    bool exists = false;
    if (FtpFindFileAnswer(page, args, remote, exists) == 0)
        return 0;
    // The second field is passed on unevaluated, as it names the target of the answer. After a
    // failure the target is not assigned.
    AssignToReference(*page, FieldAt(fields, 1), exists ? u"1" : u"0", false, false, args.context);
    Succeed(args);
    return 1;
}
