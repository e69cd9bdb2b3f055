// The synchronisation actions: one server command for a project command. Each reads the
// named profile, brings up its dial-up entry for a TCP link, runs the command in a
// communication-client dialog (shown unless the holder is silent), hangs up what it
// dialled and reports a failure in the holder's error fields.
#include "foundation/Conversions.h"
#include "runtime/AppState.h"
#include "runtime/TextLimits.h"
#include "sync/control/CommClientDialog.h"
#include "sync/link/ServerLink.h"
#include "sync/link/SyncClientServices.h"
#include "sync/transfer/SynchronizationDialog.h"

#include <functional>

namespace {

// Each server action fills a few command parameters and hands them to RunAction, which does the
// work they share: read the profile, dial where needed, run the command, hang up and turn the
// result into the holder's error fields. An ActionCodes row supplies the command word and the
// three locations that tell which stage failed. Parameters are built in layers, first the
// profile's and the device's, then the common ones, then the action's own. Outputs travel as
// pointers to the caller's variables, which stay valid because the command ends before RunAction
// returns.
struct ActionCodes {
    const char16_t* command;
    const char16_t* profile;  // put in front of the profile reading's location
    const char16_t* dialUp;
    const char16_t* run;
};

// Each action has its own three locations, so an error can be traced to action and stage. For
// SENDFILE a profile that cannot be read gives "3.57;3.3", a failed dial-up "3.64" and a failed
// command "3.65".
constexpr ActionCodes kSendFile{u"SENDFILE", u"3.57;", u"3.64", u"3.65"};
constexpr ActionCodes kGetFile{u"GETFILE", u"3.58;", u"3.66", u"3.67"};
constexpr ActionCodes kListFiles{u"LISTFILES", u"3.59;", u"3.68", u"3.69"};
constexpr ActionCodes kPrintPdf{u"PRINTPDF", u"3.60;", u"3.70", u"3.71"};
constexpr ActionCodes kPing{u"PING", u"3.61;", u"3.72", u"3.73"};
constexpr ActionCodes kServerInfo{u"GET_SERVER_INFO", u"3.62;", u"3.74", u"3.75"};
constexpr ActionCodes kHttpRequest{u"HTTP_REQUEST", u"3.63;", u"3.76", u"3.77"};

// A client text with the profile's deciphered passwords blotted out: an error text never
// carries a secret.
// differs: error-texts-without-secrets
CString WithoutSecrets(CString text, const CommunicationProfile& profile)
{
    // An empty password is skipped because there is nothing to look for. With the password "ab"
    // the text "login ab failed" becomes "login *** failed".
    for (const CString* secret : {&profile.password, &profile.makerPassword})
        if (secret->GetLength() >= 1)
            text.Replace(*secret, CString(u"***"));
    return text;
}

}  // namespace

namespace sync_control {

// The profile keeps its fields as text; the numeric ones are converted here, while server, phone
// and parity pass through as text. The state must outlive only this call, as far as the folder
// texts built here are concerned.
CommClientParameters ProfileParameters(const CommunicationProfile& profile, AppState& state)
{
    CommClientParameters p;
    p.linkKind = StringToInt(profile.linkKind);
    p.port = StringToInt(profile.port);
    p.server = profile.server;
    p.phone = profile.phone;
    p.timeout = StringToInt(profile.timeout);
    p.tries = StringToInt(profile.tries);
    p.wait = StringToInt(profile.wait);
    p.baudRate = StringToInt(profile.baudRate);
    p.parity = profile.parity;
    p.dataBits = StringToInt(profile.dataBits);
    p.stopBits = StringToInt(profile.stopBits);
    p.address = u"X";
    p.incomingFolder = state.folders.workingFolder + u"\\ToPDA";
    p.outgoingFolder = state.folders.workingFolder + u"\\ToPC";
    p.terminalCode = StringToInt(state.terminalCode);
    CString identification = state.IdentificationText();
    // The identification goes out without spaces: "UNIT 12" becomes "UNIT_12".
    identification.Replace(CString(u" "), CString(u"_"));
    p.identification = identification;
    // The second version identifies the terminal by its QRV-CBD parameter, read at start-up.
    p.terminalId = state.terminalIdentification;
    p.makerPassword = profile.makerPassword;
    p.cipher = profile.cipher;
    return p;
}

// The parameters every action gives the dialog: the profile's and the device's.
CommClientParameters CommonParameters(SynchronizationDialog& holder)
{
    // Both the profile and the application state must be in place. RunAction ensures this by
    // calling ReadSyncProfile first, which fails when the state is null.
    CommClientParameters p = ProfileParameters(holder.profile, *holder.appState);
    p.clientId = holder.appState->flags.productCode;
    p.messageBoxes = false;
    p.synchronizeValue = 0;
    p.show = !holder.silent;
    return p;
}

}  // namespace sync_control

namespace {

// Runs one command from start to end and returns true only for result 0. The order matters: the
// profile decides whether to dial, the link must be up before the dialog runs, and the failure
// text needs the profile to know which passwords to blot out.
bool RunAction(SynchronizationDialog& holder, const ActionCodes& codes, const CString& prefix,
               const std::function<void(CommClientParameters&)>& fill)
{
    if (!holder.ReadSyncProfile(prefix)) {
        // The inner location is kept behind the action's own, so the error tells both which action
        // ran and where the reading stopped.
        holder.errorLocation = CString(codes.profile) + holder.errorLocation;
        return false;
    }
    // Only link kind "3" brings up a connection here; for the other kinds the command runs
    // straight away.
    const bool tcp = holder.profile.linkKind == u"3";
    if (tcp && !holder.ActivateSyncConnection()) {
        holder.SetFailure(-18, u"Error activating connection: " + holder.profile.connection, codes.dialUp);
        return false;
    }
    CommClientParameters parameters = sync_control::CommonParameters(holder);
    // The action's values are set after the common ones, so an action could override a default by
    // setting the same field.
    fill(parameters);
    CommClientDialog dialog(*holder.appState, codes.command, std::move(parameters));
    const int32_t result = dialog.RunCommand();
    // Hanging up comes before the result is looked at, so success and both kinds of failure below
    // release the line.
    holder.HangUpDialled();
    if (result == 0)
        return true;
    // An answer past the size cap has its own error code and text, so it must be told apart before
    // the general failure below.
    if (result == synclink::kAnswerPastCap) {
        holder.SetFailure(kTextTooLongError, kTextTooLongMessage, kTextTooLongLocation);
        return false;
    }
    // The client's result number is put in front of its message, so result 7 reads "(7) " followed
    // by the text.
    holder.SetFailure(-19, u"(" + IntToString(result) + u") " + WithoutSecrets(dialog.Message(), holder.profile),
                      codes.run);
    return false;
}

}  // namespace

bool SynchronizationDialog::SyncActionSendFile(const CString& localFile, const CString& serverName, int fileMode,
                                               bool deleteAfter, const CString& prefix)
{
    // For sending, the first file name is the local one and the second the server's;
    // SyncActionGetFile fills them the other way round, source first in both cases.
    return RunAction(*this, kSendFile, prefix, [&](CommClientParameters& p) {
        p.fileName1 = localFile;
        p.fileName2 = serverName;
        p.fileMode = fileMode;
        p.fileFlag = deleteAfter;
    });
}

bool SynchronizationDialog::SyncActionGetFile(const CString& serverFile, const CString& localFile, int fileMode,
                                              bool serverFlag, const CString& prefix)
{
    return RunAction(*this, kGetFile, prefix, [&](CommClientParameters& p) {
        p.fileName1 = serverFile;
        p.fileName2 = localFile;
        p.fileMode = fileMode;
        p.fileFlag = serverFlag;
    });
}

bool SynchronizationDialog::SyncActionListFiles(const CString& path, bool listFlag, CString& list, int& count,
                                                const CString& prefix)
{
    // The list and the count are written through these pointers while the command runs, so they
    // must not point to anything shorter-lived than the call.
    return RunAction(*this, kListFiles, prefix, [&](CommClientParameters& p) {
        p.listPath = path;
        p.listFlag = listFlag;
        p.listOutput = &list;
        p.countOutput = &count;
    });
}

bool SynchronizationDialog::SyncActionPrintPdf(const CString& pdfFile, const CString& text2, int value,
                                               const CString& prefix)
{
    return RunAction(*this, kPrintPdf, prefix, [&](CommClientParameters& p) {
        p.pdfFile = pdfFile;
        p.pdfText2 = text2;
        p.pdfValue = value;
    });
}

bool SynchronizationDialog::SyncActionPing(bool& answered, const CString& prefix)
{
    return RunAction(*this, kPing, prefix, [&](CommClientParameters& p) { p.pingOutput = &answered; });
}

bool SynchronizationDialog::SyncActionGetServerInfo(CString& text1, CString& text3, CString& text4, int& number,
                                                    const CString& prefix)
{
    return RunAction(*this, kServerInfo, prefix, [&](CommClientParameters& p) {
        p.infoText1 = &text1;
        p.infoText3 = &text3;
        p.infoText4 = &text4;
        p.infoNumber = &number;
    });
}

bool SynchronizationDialog::SyncActionHttpRequest(const CString& server, const CString& object, int port,
                                                  const CString& user, const CString& password,
                                                  const CString& method, const CString& headers, const CString& body,
                                                  int encoding, bool secure, int timeout, CString& answerBody,
                                                  CString& answerHeaders, int& status, CString& statusText,
                                                  const CString& prefix)
{
    // The request's own server, port and timeout go into separate http fields and leave the
    // profile's link settings as they were; the answer's body, headers and status come back
    // through the four pointers.
    return RunAction(*this, kHttpRequest, prefix, [&](CommClientParameters& p) {
        p.httpServer = server;
        p.httpObject = object;
        p.httpPort = port;
        p.httpUser = user;
        p.httpPassword = password;
        p.httpMethod = method;
        p.httpHeaders = headers;
        p.httpBody = body;
        p.httpEncoding = encoding;
        p.httpSecure = secure;
        p.httpTimeout = timeout;
        p.httpAnswerBody = &answerBody;
        p.httpAnswerHeaders = &answerHeaders;
        p.httpStatus = &status;
        p.httpStatusText = &statusText;
    });
}
