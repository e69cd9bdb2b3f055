// The web request engine shared by the SOAP call (270) and the HTTP request command
// (279): one HTTP or HTTPS exchange through the internet library's HTTP calls, with the
// retries after certificate errors, and the storing of the answer, headers and status
// into the command's references. A command naming a profile (SYN(n)) takes the route
// through the synchronisation server of that profile, read from the project that the
// command's project field names (or the project of the running actions).
#pragma once

#include "foundation/CommandArgs.h"
#include "platform/CString.h"

#include <cstdint>
#include <string>

class CMyFormDlg;

namespace internet {

// The encodings of a body (and, for the HTTP command, of its answer).
enum WebEncoding : int32_t {
    kWebUtf7 = 2,
    kWebCodePage = 3,
    kWebUtf16 = 4,
    kWebLowBytes = 5,
};

enum class WebCommandKind { Soap, Http };

struct WebRequest {
    CString host;
    CString objectPath;
    uint16_t port = 80;
    bool secure = false;
    CString method = u"GET";
    CString user;
    CString password;
    CString headers;
    CString body;
    int32_t encoding = 1;
    int32_t timeout = 0;
    bool ignoreCertificateErrors = false;
    CString certificateFile;
    CString certificatePassword;
    CString pin1;
    CString pin2;
    bool proxyMode = false;
    CString proxyServer;
    int32_t proxyPort = 0;
    int32_t profile = 0;
    bool silent = false;
    CString projectPrefix;
};

struct WebResponse {
    std::string answerBytes;
    CString answer;
    // The server route hands back the answer decoded; answerBytes then holds it as UTF-8.
    bool answerIsText = false;
    CString headers;
    int32_t statusCode = 200;
    CString statusText;
};

// The address without "http://" or "https://" (either in any letter case), and whether
// it was "https://".
CString RemoveScheme(const CString& address, bool& https);
// A pin field's value: ":" removed, upper case.
CString PinValue(const CString& value);
// The body's bytes in its encoding; the HTTP command sends every unit under encoding 5.
std::string EncodeBody(const CString& body, int32_t encoding, WebCommandKind kind);
// The synchronisation profile n of a raw field "SYN(n)", else 0.
int32_t ProfileOf(const CString& raw);

bool RunWebRequest(CMyFormDlg& page, const CommandArgs& args, const WebRequest& request, WebResponse& response,
                   WebCommandKind kind);
bool StoreWebResponse(CMyFormDlg& page, const CommandArgs& args, const WebResponse& response,
                      const CString& answerTarget, const CString& headersTarget, const CString& statusTarget,
                      const CString& statusTextTarget, bool requireSuccess, WebCommandKind kind);

}  // namespace internet
