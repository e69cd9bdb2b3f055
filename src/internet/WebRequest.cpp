// The web request engine: the request built from the command's values, sent with up to
// five repeats after a certificate error (ignored on request, or when the user accepts
// it in the security question), a client certificate the server asks for, or a redirect
// between plain and secure places the user accepts, and the answer stored into the
// command's references.
#include "internet/WebRequest.h"

#include "actions/CommandSupport.h"
#include "actions/ExecutionContext.h"
#include "actions/ReferenceAssignment.h"
#include "commands/system/ClientCertificate.h"
#include "foundation/Conversions.h"
#include "foundation/RuntimeHelpers.h"
#include "foundation/SystemHelpers.h"
#include "foundation/TextSearch.h"
#include "internet/InternetFtp.h"
#include "internet/InternetHttp.h"
#include "pages/CMyFormDlg.h"
#include "pages/PageScaling.h"
#include "platform/LastError.h"
#include "platform/ui/MessageBox.h"
#include "runtime/ErrorRecord.h"
#include "sync/transfer/SynchronizationDialog.h"

namespace internet {
namespace {

// The location texts of one command.
struct Locations {
    const char16_t* open;
    const char16_t* connect;
    const char16_t* pinning;
    const char16_t* request;
    const char16_t* certificate;
    const char16_t* send;
    const char16_t* read;
    const char16_t* status;
    // Ends with a semicolon because the dialog's own error location is appended to it, so one text
    // names both the command and the place inside the exchange.
    const char16_t* server;
};

constexpr Locations kSoapLocations{u"1.887", u"1.888", u"1.2342", u"1.889", u"1.2337",
                                   u"1.890", u"1.891", u"1.1747", u"1.892;"};
constexpr Locations kHttpLocations{u"1.912", u"1.913", u"1.2341", u"1.914", u"1.2336",
                                   u"1.915", u"1.916", u"1.1746", u"1.917;"};

const Locations& LocationsOf(WebCommandKind kind)
{
    return kind == WebCommandKind::Soap ? kSoapLocations : kHttpLocations;
}

using command_support::Errors;

// Only records the error under the action's id; it does not leave the caller, so each use is
// followed by a return of false.
void Fail(const CommandArgs& args, int32_t code, const CString& message, const CString& location)
{
    SetError(Errors(args), code, message, location, args.actionId);
}

// A request for a client certificate is not among these: no security flag answers it, so the send
// loop treats it in a branch of its own.
bool IsCertificateError(uint32_t error)
{
    return error == kInternetInvalidCa || error == kInternetCertCnInvalid || error == kInternetCertDateInvalid ||
           error == kInternetCertErrors;
}

bool IsRedirectCrossing(uint32_t error)
{
    return error == kInternetHttpToHttpsOnRedirect || error == kInternetHttpsHttpSubmitRedirect;
}

// The security question in place of the system's error dialog (a server certificate, a
// client certificate the server asks for, a redirect between plain and secure places):
// Yes goes on, anything else (No is the default, which headless runs take) gives up.
bool UserAccepts(CMyFormDlg& page, uint32_t error)
{
    // The lead sentence belongs to server certificate errors; a client certificate request or a
    // redirect crossing shows the system's message without it.
    const CString problem = IsCertificateError(error)
                                ? CString(u"There is a problem with the server's security certificate:\r\n")
                                : CString();
    const CString text = problem + platform::GetSystemMessage(error) + u"Do you want to proceed?";
    return ui::MessageBox(page.GetSafeHwnd(), text, u"Security Warning",
                          // differs: web-security-question-no
                          ui::MB_YESNO | ui::MB_ICONWARNING | ui::MB_DEFBUTTON2) == ui::IDYES;
}

}  // namespace

CString RemoveScheme(const CString& address, bool& https)
{
    // Set before any test, so an address without a scheme counts as plain and the caller's earlier
    // value never survives.
    https = false;
    if (address.Left(7).CompareNoCase(u"http://") == 0)
        return address.Mid(7);
    if (address.Left(8).CompareNoCase(u"https://") == 0) {
        https = true;
        return address.Mid(8);
    }
    return address;
}

CString PinValue(const CString& value)
{
    // "ab:cd:0f" becomes "ABCD0F"; other separators, such as spaces, stay in the value.
    CString pin = value;
    pin.Remove(u':');
    pin.MakeUpper();
    return pin;
}

std::string EncodeBody(const CString& body, int32_t encoding, WebCommandKind kind)
{
    // Values outside the enumeration, including the request's default of 1, fall to the last case
    // and give UTF-8.
    switch (encoding) {
    case kWebUtf7: {
        const std::string bytes = StringToUtf7(body);
        // Cuts at the first zero byte; when there is none, find gives npos and substr keeps the
        // whole text.
        return bytes.substr(0, bytes.find('\0'));
    }
    case kWebCodePage: {
        const std::unique_ptr<char[]> bytes = StringToMultiByte(body, 1);
        return std::string(bytes.get());
    }
    case kWebUtf16: {
        std::string bytes;
        // Low byte first and without a byte order mark: the unit 0x20AC gives AC 20. A zero unit
        // ends the body, but the zero high bytes of plain letters are kept, so the result must be
        // handled by its length and not as a C string.
        for (int index = 0; index < body.GetLength() && body[index] != 0; ++index) {
            bytes += static_cast<char>(body[index] & 0xFF);
            bytes += static_cast<char>(body[index] >> 8);
        }
        return bytes;
    }
    case kWebLowBytes: {
        std::string bytes;
        // The high byte is dropped, so a unit that is not zero can still yield a zero byte: 0x41,
        // 0x100, 0x42 give 41 00 42, of which the SOAP call sends just 41.
        for (int index = 0; index < body.GetLength(); ++index)
            bytes += static_cast<char>(body[index] & 0xFF);
        // The SOAP call stops at the first zero byte; the HTTP command sends every unit.
        return kind == WebCommandKind::Soap ? bytes.substr(0, bytes.find('\0')) : bytes;
    }
    default: {
        const std::string bytes = StringToUtf8(body);
        return bytes.substr(0, bytes.find('\0'));
    }
    }
}

int32_t ProfileOf(const CString& raw)
{
    // "SYN(3)" gives 3. Without the marker the result is 0, which RunWebRequest takes as the
    // direct route.
    const CString number = ExtractBetween(u"SYN(", raw, u")", true);
    return number.IsEmpty() ? 0 : StringToInt(number);
}

// The code the server route takes for the HTTP command's body encoding.
int ServerEncodingCode(int32_t encoding)
{
    // These codes are numbered differently from WebEncoding, so the request's encoding must pass
    // through here before it goes to the dialog.
    switch (encoding) {
    case kWebUtf7: return 2;
    case kWebCodePage: return 0;
    case kWebUtf16: return 3;
    case kWebLowBytes: return 4;
    default: return 1;
    }
}

// The server route: the synchronisation server of profile n makes the exchange and
// hands back the answer as text, already decoded by the encoding code it was given.
bool RunThroughSyncServer(CMyFormDlg& page, const CommandArgs& args, const WebRequest& request,
                          WebResponse& response, WebCommandKind kind, const Locations& where)
{
    SynchronizationDialog holder;
    holder.appState = page.appState;
    holder.profile.number = IntToString(request.profile);
    holder.silent = request.silent;
    holder.page = &page;
    int status = 200;
    // The SOAP call passes code 1 whatever the request's encoding says. The proxy, pin, client
    // certificate and ignore settings of the request are not handed over on this route.
    const bool done = holder.SyncActionHttpRequest(
        request.host, request.objectPath, request.port, request.user, request.password, request.method,
        request.headers, request.body, kind == WebCommandKind::Soap ? 1 : ServerEncodingCode(request.encoding),
        request.secure, request.timeout, response.answer, response.headers, status, response.statusText,
        request.projectPrefix);
    // Stands before the check of the outcome, so it runs after a failed exchange as well.
    if (!request.silent)
        HideTaskBar(page);
    if (!done) {
        // The code and message are the dialog's own; its location follows the command's prefix,
        // such as "1.917;" for the HTTP command.
        Fail(args, holder.errorCode, holder.errorMessage, CString(where.server) + holder.errorLocation);
        return false;
    }
    response.statusCode = status;
    response.answerIsText = true;
    response.answerBytes = StringToUtf8(response.answer);
    return true;
}

// On the direct route success fills answerBytes but leaves answer empty, while StoreWebResponse
// stores answer; the bytes have to be decoded in between. After a failure the error is already
// recorded.
bool RunWebRequest(CMyFormDlg& page, const CommandArgs& args, const WebRequest& request, WebResponse& response,
                   WebCommandKind kind)
{
    const Locations& where = LocationsOf(kind);
    // Clears what an earlier exchange left. The fresh status is 200, so after a failure go by the
    // return value and not by the status.
    response = WebResponse{};
    if (request.profile > 0)
        return RunThroughSyncServer(page, args, request, response, kind, where);
    HttpRequest http;
    http.agent = u"Quorvel";
    // Without proxy mode the access type keeps the default of HttpRequest; proxy mode with an
    // empty server name asks for a direct connection.
    if (request.proxyMode) {
        if (request.proxyServer.IsEmpty()) {
            http.accessType = kInternetOpenTypeDirect;
        } else {
            http.accessType = kInternetOpenTypeProxy;
            // Server "proxy" with port 8080 gives "proxy:8080"; a port of zero or less leaves the
            // name alone.
            http.proxy = request.proxyPort > 0 ? request.proxyServer + u":" + IntToString(request.proxyPort)
                                                : request.proxyServer;
        }
    }
    if (request.timeout != 0) {
        // A negative timeout wraps: -1 becomes 4294967295.
        const auto value = static_cast<uint32_t>(request.timeout);
        // The call takes no request object, so these options are not tied to http; the request
        // gets the same value through its own field below.
        for (uint32_t option : {kInternetOptionConnectTimeout, kInternetOptionSendTimeout,
                                kInternetOptionReceiveTimeout, kInternetOptionDataSendTimeout,
                                kInternetOptionDataReceiveTimeout})
            InternetSetProcessOption(option, value);
        http.timeout = value;
    }
    http.host = request.host;
    http.port = request.port;
    http.user = request.user;
    http.password = request.password;
    // Checked ahead of the first Send, so a refusal ends the command before the body goes out. An
    // empty text means go on.
    const CString pinning = CheckCertificatePinning(nullptr, request.pin1, request.pin2,
                                                    request.ignoreCertificateErrors ? 1 : 0, request.certificateFile,
                                                    request.certificatePassword);
    if (!pinning.IsEmpty()) {
        Fail(args, -1902, pinning, where.pinning);
        return false;
    }
    http.method = request.method;
    http.objectPath = request.objectPath;
    http.flags = request.secure ? kInternetFlagSecure : 0;
    // Encoded once outside the loop, so every repeat sends the same bytes.
    const std::string body = EncodeBody(request.body, request.encoding, kind);
    // Counts repeats, not sends: five repeats make six sends at most. Success is the sole way out
    // to the code below; a failure either continues with the count raised or returns false.
    for (int attempt = 0;; ) {
        if (http.Send(request.headers, body))
            break;
        // Code and text are taken at once, because loading a certificate or showing the question
        // can change the last error.
        const uint32_t error = platform::GetLastError();
        const CString errorText = GetLastErrorText(kind == WebCommandKind::Http);
        // Tested ahead of the error codes, so a failure while reading the answer is never
        // repeated, whatever its code.
        if (http.readFailed) {
            Fail(args, -1904, u"Error reading response!\r\n" + GetLastErrorText(true), where.read);
            return false;
        }
        // With five repeats used this test fails, and the branches below do not match this error
        // either, so it ends in the general failure.
        if (error == kInternetClientAuthCertNeeded && attempt < 5) {
            if (!request.certificateFile.IsEmpty() && attempt == 0) {
                const CString loaded =
                    LoadClientCertificateFile(&http, request.certificateFile, request.certificatePassword);
                if (!loaded.IsEmpty()) {
                    Fail(args, -507, u"Error loading client certificate!\r\n" + loaded, where.certificate);
                    return false;
                }
                // Keeps the file from being loaded twice: a server that still asks after this
                // repeat leads to the question, which can be accepted four more times.
                attempt = 1;
                continue;
            }
            if (UserAccepts(page, error)) {
                ++attempt;
                continue;
            }
        } else if (request.ignoreCertificateErrors && attempt < 5 && IsCertificateError(error)) {
            // No question is asked here. The three flags are set together whichever error came, so
            // a certificate that is both expired and issued for another name is covered at once,
            // and they stay set for later repeats.
            http.securityFlags |= kSecurityFlagIgnoreUnknownCa | kSecurityFlagIgnoreCertCnInvalid |
                                  kSecurityFlagIgnoreCertDateInvalid;
            ++attempt;
            continue;
        } else if (attempt < 5 && (IsCertificateError(error) || IsRedirectCrossing(error)) &&
                   UserAccepts(page, error)) {
            // The question is the last part of the condition, so it is not shown for other errors
            // or once the repeats are used up. Accepting a redirect leaves the certificate checks
            // as they were.
            if (IsRedirectCrossing(error))
                http.acceptSchemeChange = true;
            else
                http.securityFlags |= kSecurityFlagIgnoreUnknownCa | kSecurityFlagIgnoreCertCnInvalid |
                                      kSecurityFlagIgnoreCertDateInvalid;
            ++attempt;
            continue;
        }
        // Reached by a refused question, an error of another sort, or the sixth failed send. The
        // text is the one taken right after Send.
        Fail(args, -1903, u"Error sending request to server!\r\n" + errorText, where.send);
        return false;
    }
    response.headers = http.rawHeaders;
    // A status of zero leaves the default 200, which StoreWebResponse counts as success.
    if (http.statusCode != 0)
        response.statusCode = http.statusCode;
    response.statusText = http.statusText;
    response.answerBytes = std::move(http.answer);
    return true;
}

bool StoreWebResponse(CMyFormDlg& page, const CommandArgs& args, const WebResponse& response,
                      const CString& answerTarget, const CString& headersTarget, const CString& statusTarget,
                      const CString& statusTextTarget, bool requireSuccess, WebCommandKind kind)
{
    // An answer longer than a text may be is not stored, nor anything else of it.
    if (command_support::RefuseTextPastCap(args, static_cast<uint64_t>(response.answer.GetLength())))
        return false;
    // The four values are stored before the status is judged, so after a 404 the references hold
    // the server's answer, headers and status even though the command fails.
    AssignToReference(page, answerTarget, response.answer, true, true, args.context);
    AssignToReference(page, headersTarget, response.headers, true, true, args.context);
    AssignToReference(page, statusTarget, IntToString(response.statusCode), true, false, args.context);
    AssignToReference(page, statusTextTarget, response.statusText, true, true, args.context);
    // 200 to 299 passes; a 304 fails like a 500. When success is not required, every status
    // returns true.
    if (requireSuccess && (response.statusCode < 200 || response.statusCode > 299)) {
        // Shares its code with a failed read of the answer; the location and the message tell the
        // two apart.
        Fail(args, -1904,
             u"Server answered with an error!\r\n" + IntToString(response.statusCode) + u": " + response.statusText,
             LocationsOf(kind).status);
        return false;
    }
    return true;
}

}  // namespace internet
