// HTTP as the device's internet library offers it, over libcurl: a session (agent,
// access type, proxy), process-wide time-outs, the end of the browsing session, and one
// request that is sent, answered and read, following redirects, while the calling thread
// waits only in the serving wait (a page keeps taking its events); failures leave that
// library's error numbers (12002 time-out, 12007 name not resolved, 12029 no connection,
// 12030 the line cut, also in the middle of a TLS handshake, 12037, 12038, 12045 and
// 12055 errors of a certificate the client judged, 12157 a secure channel that failed
// without one (a protocol version or record refused, an answer to the hello that is no
// TLS), 12017 cancelled (its thread asked to stop, or its wait ended early as the run
// ends), 12039, 12040, 12168 and 12156 refused redirects) as the thread's last error. The
// URL is built part by part.
#pragma once

#include "platform/CString.h"

#include <cstdint>
#include <string>

namespace internet {

// Access types of InternetOpen.
constexpr uint32_t kInternetOpenTypePreconfig = 0;
constexpr uint32_t kInternetOpenTypeProxy = 3;
// Options of InternetSetOption (time-outs in milliseconds).
constexpr uint32_t kInternetOptionConnectTimeout = 2;
constexpr uint32_t kInternetOptionSendTimeout = 5;
constexpr uint32_t kInternetOptionReceiveTimeout = 6;
constexpr uint32_t kInternetOptionDataSendTimeout = 7;
constexpr uint32_t kInternetOptionDataReceiveTimeout = 8;
constexpr uint32_t kInternetOptionEndBrowserSession = 42;
// Request flags of HttpOpenRequest.
constexpr uint32_t kInternetFlagSecure = 0x00800000;
// Security flags a request may ignore after a certificate error.
constexpr uint32_t kSecurityFlagIgnoreUnknownCa = 0x00000100;
constexpr uint32_t kSecurityFlagIgnoreCertCnInvalid = 0x00001000;
constexpr uint32_t kSecurityFlagIgnoreCertDateInvalid = 0x00002000;
// The library's certificate and client-certificate error numbers.
constexpr uint32_t kInternetInvalidCa = 12045;
constexpr uint32_t kInternetCertCnInvalid = 12038;
constexpr uint32_t kInternetCertDateInvalid = 12037;
constexpr uint32_t kInternetCertErrors = 12055;
// The secure channel could not be set up, no certificate judged (no protocol version in
// common, a record refused).
constexpr uint32_t kInternetSecurityChannelError = 12157;
constexpr uint32_t kInternetClientAuthCertNeeded = 12044;
// The connection ended abnormally (closed or reset by the server, also mid-handshake).
constexpr uint32_t kInternetConnectionLost = 12030;
// A redirect from a plain to a secure place, from a secure to a plain one, the same with a
// body to submit, and a redirect that fails (another scheme, or more than kMaxRedirects).
constexpr uint32_t kInternetHttpToHttpsOnRedirect = 12039;
constexpr uint32_t kInternetHttpsToHttpOnRedirect = 12040;
constexpr uint32_t kInternetHttpsHttpSubmitRedirect = 12168;
constexpr uint32_t kHttpRedirectFailed = 12156;
// A request cancelled before its end (the thread that made it is asked to stop).
constexpr uint32_t kInternetOperationCancelled = 12017;
constexpr int kMaxRedirects = 5;

// The device setting that bounds an HTTP answer ([Internet] section), in bytes.
constexpr char16_t kHttpMaxAnswerSetting[] = u"HttpMaxAnswerBytes";
constexpr int64_t kDefaultHttpMaxAnswer = 256LL * 1024 * 1024;
int64_t HttpAnswerLimit();

// Sets a time-out option for the whole process (what a null handle does). A value is 4
// bytes unsigned: -1 set by a command is 0xFFFFFFFF ms, about 49.7 days.
void InternetSetProcessOption(uint32_t option, uint32_t milliseconds);
// The process-wide time-outs in milliseconds (0: none set). Every user of the library
// takes them: HTTP requests without a time-out of their own, and plain FTP sessions.
struct InternetTimeouts {
    uint32_t connect = 0;
    uint32_t send = 0;
    uint32_t receive = 0;
};
InternetTimeouts InternetProcessTimeouts();
// Forgets the cookies of the process (INTERNET_OPTION_END_BROWSER_SESSION); requests keep
// no connection open.
void InternetEndBrowserSession();

// One HTTP request with everything the calls that make it give, and what came back.
class HttpRequest {
public:
    // InternetOpen.
    CString agent = u"Quorvel";
    uint32_t accessType = kInternetOpenTypePreconfig;
    CString proxy;  // "host" or "host:port" with kInternetOpenTypeProxy
    // The session's own time-out option; 0: the process's, and without one either the
    // bound of reads that have no time-out ([PortLimits] ReadTimeLimit).
    uint32_t timeout = 0;
    // InternetConnect.
    CString host;
    uint16_t port = 80;
    CString user;
    CString password;
    // HttpOpenRequest.
    CString method = u"GET";
    CString objectPath;
    uint32_t flags = 0;
    uint32_t securityFlags = 0;  // what InternetSetOption(INTERNET_OPTION_SECURITY_FLAGS) added
    bool acceptSchemeChange = false;  // a redirect between plain and secure places is followed


    // HttpSendRequest and the reads: false with the last error (and, for a failure after
    // the answer began, readFailed set). Redirects (301, 302, 303, 307, 308) are followed
    // up to kMaxRedirects; the user and password, and the header lines that carry
    // credentials (Authorization, Proxy-Authorization, Cookie), go only to the scheme,
    // host and port they were given for. Cookies the answers set are kept for the process
    // and go out on later hops and requests, until InternetEndBrowserSession.
    bool Send(const CString& headers, const std::string& body);

    bool readFailed = false;
    std::string answer;       // the body as received
    CString rawHeaders;       // status line and header lines, CR LF separated
    int statusCode = 0;       // 0 when no status line came
    CString statusText;
    int64_t contentLength = -1;
};

}  // namespace internet
