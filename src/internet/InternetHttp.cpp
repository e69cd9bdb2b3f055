// HTTP requests over libcurl with the device library's behaviour: HTTP/1.0, the agent
// and access type of the session, the process-wide time-outs, the security flags of a
// request, the raw headers and status of the answer and a bounded answer buffer. libcurl
// is bound at the first request, so the program starts without it. A transfer runs
// through a multi handle whose sockets the thread waits on with the serving wait, so a
// page that sends a request keeps taking the host's events and the work handed to it;
// names resolve on the library's own resolver thread.
#include "internet/InternetHttp.h"

#include "internet/ClientSocket.h"
#include "platform/CurlOptions.h"
#include "platform/DeviceSettings.h"
#include "platform/HostFiles.h"
#include "platform/LastError.h"
#include "platform/SystemLibrary.h"
#include "platform/TextRules.h"
#include "platform/Threads.h"
#include "platform/NumberSetting.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace internet {
namespace {

// The process-wide time-outs: connect, send, receive (0: none of its own, the bound of
// reads that have no time-out below).
std::atomic<uint32_t> g_connectTimeout{0};
std::atomic<uint32_t> g_receiveTimeout{0};
std::atomic<uint32_t> g_sendTimeout{0};

// What bounds a request without a time-out of its own: the connect, and each stretch
// without a byte either way ([PortLimits] ReadTimeLimit, milliseconds).
constexpr char16_t kPortLimitsSection[] = u"PortLimits";
constexpr char16_t kReadTimeLimitSetting[] = u"ReadTimeLimit";
constexpr uint32_t kDefaultReadTimeLimitMs = 60000;

uint32_t ReadTimeLimit()
{
    return static_cast<uint32_t>(platform::NumberSetting(kPortLimitsSection, kReadTimeLimitSetting,
                                                         kDefaultReadTimeLimitMs, 1, 0x7FFFFFFF));
}

// differs: internet-lines-and-sizes
constexpr char16_t kAnswerTooLarge[] = u"The answer is larger than the device allows!";

struct Transfer {
    HttpRequest* request;
    int64_t limit;
    bool tooLarge = false;
    bool headersDone = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (static_cast<int64_t>(transfer->request->answer.size() + bytes) > transfer->limit) {
        transfer->tooLarge = true;
        return 0;
    }
    if (transfer->request->answer.empty() && transfer->request->contentLength > 0) {
        // The announced length sizes the buffer only up to a small cap; it grows as data arrive.
        const int64_t hint = std::min<int64_t>(transfer->request->contentLength + 10002, 1 << 20);
        transfer->request->answer.reserve(static_cast<size_t>(std::max<int64_t>(hint, 32000)));
    }
    transfer->request->answer.append(data, bytes);
    return bytes;
}

// Called by the library while a request runs: a request of a set whose page ends is
// cancelled.
int WatchStopRequest(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return platform::StopRequestedOnThisThread() ? 1 : 0;
}

size_t WriteHeader(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    HttpRequest& request = *transfer->request;
    const size_t bytes = size * count;
    std::string line(data, bytes);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new answer (after an interim one) starts the headers again.
        request.rawHeaders.Empty();
        const size_t first = line.find(' ');
        const size_t second = first == std::string::npos ? std::string::npos : line.find(' ', first + 1);
        request.statusCode = first == std::string::npos ? 0 : std::atoi(line.c_str() + first + 1);
        std::string text = second == std::string::npos ? std::string() : line.substr(second + 1);
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
            text.pop_back();
        request.statusText = CString::FromUtf8(text);
    }
    request.rawHeaders += CString::FromUtf8(line);
    return bytes;
}

// libcurl's functions, bound once at the first request; null when the library or one of
// them is missing.
struct CurlLibrary {
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    platform::CurlOptionSetter easy_setopt;  // refuses the options that write files
    decltype(&curl_multi_init) multi_init = nullptr;
    decltype(&curl_multi_setopt) multi_setopt = nullptr;
    decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&curl_multi_socket_action) multi_socket_action = nullptr;
    decltype(&curl_multi_info_read) multi_info_read = nullptr;
    decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
    decltype(&curl_url) url = nullptr;
    decltype(&curl_url_set) url_set = nullptr;
    decltype(&curl_url_get) url_get = nullptr;
    decltype(&curl_url_cleanup) url_cleanup = nullptr;
    decltype(&curl_free) free = nullptr;
    decltype(&curl_share_init) share_init = nullptr;
    decltype(&curl_share_setopt) share_setopt = nullptr;
    // The process's one cookie store, shared by every request (null when it could not be
    // made: requests then go without cookies).
    CURLSH* cookies = nullptr;
};

// The locks of the shared store, one per kind of data the library shares: requests of
// several threads (asynchronous action sets) use the store at once.
std::array<std::mutex, CURL_LOCK_DATA_LAST> g_shareLocks;

void LockShare(CURL*, curl_lock_data data, curl_lock_access, void*)
{
    g_shareLocks[static_cast<size_t>(data) % g_shareLocks.size()].lock();
}

void UnlockShare(CURL*, curl_lock_data data, void*)
{
    g_shareLocks[static_cast<size_t>(data) % g_shareLocks.size()].unlock();
}

// The shared cookie store in memory; null when the library refuses it.
CURLSH* MakeCookieStore(const CurlLibrary& curl)
{
    CURLSH* share = curl.share_init();
    if (share == nullptr)
        return nullptr;
    if (curl.share_setopt(share, CURLSHOPT_LOCKFUNC, LockShare) != CURLSHE_OK ||
        curl.share_setopt(share, CURLSHOPT_UNLOCKFUNC, UnlockShare) != CURLSHE_OK ||
        curl.share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE) != CURLSHE_OK)
        return nullptr;  // kept: a store half set up is never used, nor worth a clean-up
    return share;
}

const CurlLibrary* Curl()
{
    static const CurlLibrary* const bound = []() -> const CurlLibrary* {
        static CurlLibrary library;
        void* handle = platform::OpenSystemLibrary("libcurl.so.4");
        const bool complete = platform::BindSystemFunction(handle, "curl_global_init", library.global_init) &&
                              platform::BindSystemFunction(handle, "curl_easy_init", library.easy_init) &&
                              library.easy_setopt.Bind(handle) &&
                              platform::BindSystemFunction(handle, "curl_multi_init", library.multi_init) &&
                              platform::BindSystemFunction(handle, "curl_multi_setopt", library.multi_setopt) &&
                              platform::BindSystemFunction(handle, "curl_multi_add_handle", library.multi_add_handle) &&
                              platform::BindSystemFunction(handle, "curl_multi_remove_handle",
                                                           library.multi_remove_handle) &&
                              platform::BindSystemFunction(handle, "curl_multi_socket_action",
                                                           library.multi_socket_action) &&
                              platform::BindSystemFunction(handle, "curl_multi_info_read", library.multi_info_read) &&
                              platform::BindSystemFunction(handle, "curl_multi_cleanup", library.multi_cleanup) &&
                              platform::BindSystemFunction(handle, "curl_easy_getinfo", library.easy_getinfo) &&
                              platform::BindSystemFunction(handle, "curl_easy_cleanup", library.easy_cleanup) &&
                              platform::BindSystemFunction(handle, "curl_slist_append", library.slist_append) &&
                              platform::BindSystemFunction(handle, "curl_slist_free_all", library.slist_free_all) &&
                              platform::BindSystemFunction(handle, "curl_url", library.url) &&
                              platform::BindSystemFunction(handle, "curl_url_set", library.url_set) &&
                              platform::BindSystemFunction(handle, "curl_url_get", library.url_get) &&
                              platform::BindSystemFunction(handle, "curl_url_cleanup", library.url_cleanup) &&
                              platform::BindSystemFunction(handle, "curl_free", library.free) &&
                              platform::BindSystemFunction(handle, "curl_share_init", library.share_init) &&
                              platform::BindSystemFunction(handle, "curl_share_setopt", library.share_setopt);
        if (!complete)
            return nullptr;
        library.global_init(CURL_GLOBAL_DEFAULT);
        library.cookies = MakeCookieStore(library);
        return &library;
    }();
    return bound;
}

// The library's number for a failure of curl.
uint32_t ErrorNumberOf(const CurlLibrary& curl, CURLcode code, CURL* handle)
{
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return 12002;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_URL_MALFORMAT: return 12007;
    case CURLE_COULDNT_CONNECT: return 12029;
    case CURLE_PEER_FAILED_VERIFICATION: {
        long result = 0;
        curl.easy_getinfo(handle, CURLINFO_SSL_VERIFYRESULT, &result);
        switch (result) {
        // The chain passed OpenSSL's check and libcurl refused the name itself, after
        // it: the result stays "ok" or becomes "unspecified".
        case X509_V_OK:
        case X509_V_ERR_UNSPECIFIED:
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH: return kInternetCertCnInvalid;
        case X509_V_ERR_CERT_HAS_EXPIRED:
        case X509_V_ERR_CERT_NOT_YET_VALID: return kInternetCertDateInvalid;
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE: return kInternetInvalidCa;
        default: return kInternetCertErrors;
        }
    }
    // No certificate was judged: the two sides found no protocol version or cipher in
    // common, a record was refused (a bad or oversized one), the trusted authorities
    // could not be read. The secure channel failed, which sending again without
    // certificate checks does not mend.
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CONNECT_ERROR: return kInternetSecurityChannelError;
    case CURLE_SSL_CLIENTCERT: return kInternetClientAuthCertNeeded;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE: return 12030;
    case CURLE_ABORTED_BY_CALLBACK: return kInternetOperationCancelled;
    default: return 12152;
    }
}

// A host the URL interface must never take as anything but a host name.
bool HostIsPlain(const CString& host)
{
    return !host.IsEmpty() && host.Find(u'/') < 0 && host.Find(u'@') < 0 && host.Find(u'#') < 0 &&
           host.Find(u'?') < 0 && host.Find(u'\\') < 0 && host.Find(u' ') < 0;
}

// The request's URL built part by part; empty when a part is refused.
std::string BuildUrl(const CurlLibrary& curl, const HttpRequest& request)
{
    if (!HostIsPlain(request.host))
        return {};
    CURLU* url = curl.url();
    std::string text;
    const std::string objectPath = request.objectPath.ToUtf8();
    const size_t question = objectPath.find('?');
    std::string path = objectPath.substr(0, question);
    if (path.empty() || path[0] != '/')
        path = "/" + path;
    const bool secure = (request.flags & kInternetFlagSecure) != 0;
    bool good = curl.url_set(url, CURLUPART_SCHEME, secure ? "https" : "http", 0) == CURLUE_OK &&
                curl.url_set(url, CURLUPART_HOST, request.host.ToUtf8().c_str(), 0) == CURLUE_OK &&
                curl.url_set(url, CURLUPART_PORT, std::to_string(request.port).c_str(), 0) == CURLUE_OK &&
                curl.url_set(url, CURLUPART_PATH, path.c_str(), 0) == CURLUE_OK;
    if (good && question != std::string::npos)
        good = curl.url_set(url, CURLUPART_QUERY, objectPath.substr(question + 1).c_str(), 0) == CURLUE_OK;
    char* built = nullptr;
    if (good && curl.url_get(url, CURLUPART_URL, &built, 0) == CURLUE_OK) {
        text = built;
        curl.free(built);
    }
    curl.url_cleanup(url);
    return text;
}

}  // namespace

int64_t HttpAnswerLimit()
{
    return platform::NumberSetting(kInternetSettings, kHttpMaxAnswerSetting, kDefaultHttpMaxAnswer, 1, INT64_MAX);
}

void InternetSetProcessOption(uint32_t option, uint32_t milliseconds)
{
    switch (option) {
    case kInternetOptionConnectTimeout: g_connectTimeout = milliseconds; break;
    case kInternetOptionSendTimeout:
    case kInternetOptionDataSendTimeout: g_sendTimeout = milliseconds; break;
    case kInternetOptionReceiveTimeout:
    case kInternetOptionDataReceiveTimeout: g_receiveTimeout = milliseconds; break;
    default: break;
    }
}

InternetTimeouts InternetProcessTimeouts()
{
    return {g_connectTimeout.load(), g_sendTimeout.load(), g_receiveTimeout.load()};
}

void InternetEndBrowserSession()
{
    // The cookies of the process are all that requests keep (every request has its own
    // connection): they are forgotten, session and lasting ones alike.
    const CurlLibrary* curl = Curl();
    if (curl == nullptr || curl->cookies == nullptr)
        return;
    CURL* handle = curl->easy_init();
    if (handle == nullptr)
        return;
    curl->easy_setopt(handle, CURLOPT_SHARE, curl->cookies);
    curl->easy_setopt(handle, CURLOPT_COOKIELIST, "ALL");
    curl->easy_cleanup(handle);
}

namespace {

// One exchange of a request: where it goes, with which verb and body, and the place a
// redirect answer names.
struct Exchange {
    const std::string& url;
    const std::string& verb;
    const std::string& body;
    const CString& headers;
    // False on a hop to another scheme, host or port than the request's own: the user and
    // password stay behind, and so do the project's header lines that carry credentials.
    bool credentials;
    std::string location;
};

// Header lines that carry credentials, which go only to the request's own place. The name
// is folded by the program's own case rules, with the dotted and the dotless I and the long
// s taken for their Latin letters, so that no spelling of a guarded name passes.
bool CarriesCredentials(const std::string& line)
{
    const size_t colon = line.find(':');
    std::string name = line.substr(0, colon);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.pop_back();
    CString folded = CString::FromUtf8(name);
    for (int i = 0; i < folded.GetLength(); ++i)
        folded.SetAt(i, ToLowerUnit(ToUpperUnit(folded[i])));
    for (const char16_t* guarded : {u"authorization", u"proxy-authorization", u"cookie"}) {
        if (folded == guarded)
            return true;
    }
    return false;
}

// Set on this thread when the server of the running exchange asked for a client
// certificate: the device presents none, so a failed handshake after it is 12044.
thread_local bool t_clientCertificateAsked = false;
// Whether an alert went either way during the request's handshakes: a handshake that
// failed without one was cut by the line, not refused for its certificate.
thread_local bool t_handshakeAlert = false;

int NoClientCertificate(SSL*, X509**, EVP_PKEY**)
{
    t_clientCertificateAsked = true;
    return 0;
}

// Whether the first record the server sent during the request's handshakes was no TLS
// record at all (a plain server's answer to the hello): the channel failed, the line was
// not cut.
thread_local bool t_plainAnswer = false;
thread_local bool t_recordSeen = false;

void NoteAlert(int written, int, int contentType, const void* data, size_t length, SSL*, void*)
{
    if (contentType == SSL3_RT_ALERT)
        t_handshakeAlert = true;
    if (contentType == SSL3_RT_HEADER && written == 0 && !t_recordSeen && length >= 3) {
        // A record header: its type (change cipher spec 20 to heartbeat 24) and its
        // version's major number, 3 in every TLS version.
        const auto* header = static_cast<const unsigned char*>(data);
        t_recordSeen = true;
        t_plainAnswer = header[0] < SSL3_RT_CHANGE_CIPHER_SPEC || header[0] > 24 || header[1] != 3;
    }
}

CURLcode WatchClientCertificateRequest(CURL*, void* context, void*)
{
    SSL_CTX_set_client_cert_cb(static_cast<SSL_CTX*>(context), NoClientCertificate);
    SSL_CTX_set_msg_callback(static_cast<SSL_CTX*>(context), NoteAlert);
    return CURLE_OK;
}

// The failures a server that wanted a client certificate ends the exchange with.
bool RefusedHandshake(CURLcode code)
{
    return code == CURLE_SSL_CONNECT_ERROR || code == CURLE_SSL_CLIENTCERT || code == CURLE_SEND_ERROR ||
           code == CURLE_RECV_ERROR || code == CURLE_GOT_NOTHING;
}

bool IsRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The scheme, host and port of a URL: credentials go to that place only.
std::string OriginOf(const CurlLibrary& curl, const std::string& url)
{
    CURLU* handle = curl.url();
    std::string origin;
    if (curl.url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
            char* text = nullptr;
            if (curl.url_get(handle, part, &text, CURLU_DEFAULT_PORT) == CURLUE_OK) {
                origin += text;
                curl.free(text);
            }
            origin += '|';
        }
    }
    curl.url_cleanup(handle);
    return origin;
}

// What the library asked a transfer's wait to watch: the sockets with the events it wants,
// and when it next wants to be called without any of them ready (none: not before one is).
struct Watched {
    std::map<curl_socket_t, int> sockets;  // CURL_POLL_IN, _OUT or _INOUT
    std::optional<std::chrono::steady_clock::time_point> due;
};

int WatchSocket(CURL*, curl_socket_t socket, int what, void* user, void*)
{
    auto* watched = static_cast<Watched*>(user);
    switch (what) {
    case CURL_POLL_IN:
    case CURL_POLL_OUT:
    case CURL_POLL_INOUT: watched->sockets[socket] = what; break;
    default: watched->sockets.erase(socket); break;
    }
    return 0;
}

int WatchTimer(CURLM*, long milliseconds, void* user)
{
    auto* watched = static_cast<Watched*>(user);
    if (milliseconds < 0)
        watched->due.reset();
    else
        watched->due = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    return 0;
}

// Runs one prepared transfer to its end through a multi handle: the thread waits only in
// the serving wait, on the library's sockets and up to its next timer, and hands each
// socket that became ready back to the library. A stop request of the thread's owner, or a
// wait that fails (the run being ended), ends the transfer as cancelled.
CURLcode RunTransfer(const CurlLibrary& curl, CURL* handle)
{
    // The longest single look, so a stop request is seen even while the library waits for
    // nothing in particular.
    constexpr int kLongestLookMs = 100;
    CURLM* multi = curl.multi_init();
    if (multi == nullptr)
        return CURLE_OUT_OF_MEMORY;
    Watched watched;
    if (curl.multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, WatchSocket) != CURLM_OK ||
        curl.multi_setopt(multi, CURLMOPT_SOCKETDATA, &watched) != CURLM_OK ||
        curl.multi_setopt(multi, CURLMOPT_TIMERFUNCTION, WatchTimer) != CURLM_OK ||
        curl.multi_setopt(multi, CURLMOPT_TIMERDATA, &watched) != CURLM_OK ||
        curl.multi_add_handle(multi, handle) != CURLM_OK) {
        curl.multi_cleanup(multi);
        return CURLE_FAILED_INIT;
    }
    std::optional<CURLcode> result;
    std::vector<platform::DescriptorWait> descriptors;
    int running = 1;
    while (!result) {
        // A peer that never stops sending keeps the wait below from ever waiting, where it
        // would hear the run's end: it is looked at here, once a round, as well.
        if (platform::StopRequestedOnThisThread() || platform::RunEndUnwindsHere()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        int wait = kLongestLookMs;
        if (watched.due) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(*watched.due - std::chrono::steady_clock::now());
            wait = static_cast<int>(std::clamp<int64_t>(left.count(), 0, kLongestLookMs));
        }
        descriptors.clear();
        for (const auto& [socket, events] : watched.sockets)
            descriptors.push_back(platform::DescriptorWait{
                .descriptor = socket,
                .reading = events == CURL_POLL_IN || events == CURL_POLL_INOUT,
                .writing = events == CURL_POLL_OUT || events == CURL_POLL_INOUT,
            });
        int ready = 0;
        if (wait > 0) {
            try {
                ready = platform::WaitDescriptorsServing(descriptors, wait);
            } catch (const platform::RunEnding&) {
                // The run's end: the library's handles are let go of first, then Perform
                // goes on unwinding.
                result = CURLE_ABORTED_BY_CALLBACK;
                break;
            }
            if (ready < 0) {
                if (errno == EINTR)
                    continue;
                result = CURLE_ABORTED_BY_CALLBACK;
                break;
            }
        }
        CURLMcode acted = CURLM_OK;
        for (const platform::DescriptorWait& descriptor : descriptors) {
            int mask = 0;
            if (descriptor.readable)
                mask |= CURL_CSELECT_IN;
            if (descriptor.writable)
                mask |= CURL_CSELECT_OUT;
            if (descriptor.failed)
                mask |= CURL_CSELECT_ERR;
            // A socket the library let go of while the ones before it were handed over.
            if (mask == 0 || acted != CURLM_OK || watched.sockets.count(descriptor.descriptor) == 0)
                continue;
            acted = curl.multi_socket_action(multi, descriptor.descriptor, mask, &running);
        }
        if (acted == CURLM_OK && watched.due && std::chrono::steady_clock::now() >= *watched.due) {
            watched.due.reset();
            acted = curl.multi_socket_action(multi, CURL_SOCKET_TIMEOUT, 0, &running);
        }
        if (acted != CURLM_OK) {
            result = acted == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT;
            break;
        }
        int queued = 0;
        while (CURLMsg* message = curl.multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == handle)
                result = message->data.result;
        }
        if (!result && running == 0)
            result = CURLE_FAILED_INIT;  // the library ended the transfer without telling how
    }
    curl.multi_remove_handle(multi, handle);
    curl.multi_cleanup(multi);
    return *result;
}

// Sends one exchange and reads its answer into the request; false with the last error.
bool Perform(const CurlLibrary& curl, HttpRequest& request, Exchange& exchange)
{
    request.answer.clear();
    request.rawHeaders.Empty();
    request.statusCode = 0;
    request.statusText.Empty();
    CURL* handle = curl.easy_init();
    if (handle == nullptr) {
        platform::SetLastError(12004);
        return false;
    }
    Transfer transfer{&request, HttpAnswerLimit()};
    curl.easy_setopt(handle, CURLOPT_URL, exchange.url.c_str());
    curl.easy_setopt(handle, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    curl.easy_setopt(handle, CURLOPT_USERAGENT, request.agent.ToUtf8().c_str());
    curl.easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl.easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    if (curl.cookies != nullptr) {
        // The process's cookies: those of earlier answers go out, a Set-Cookie of this
        // answer (a redirect's too) is kept for the next hop and later requests.
        curl.easy_setopt(handle, CURLOPT_SHARE, curl.cookies);
        curl.easy_setopt(handle, CURLOPT_COOKIEFILE, "");
    }
    if (request.accessType == kInternetOpenTypeProxy && !request.proxy.IsEmpty()) {
        curl.easy_setopt(handle, CURLOPT_PROXY, ("http://" + request.proxy.ToUtf8()).c_str());
    } else if (request.accessType != kInternetOpenTypePreconfig) {
        curl.easy_setopt(handle, CURLOPT_PROXY, "");
        curl.easy_setopt(handle, CURLOPT_NOPROXY, "*");
    }
    // A request without a time-out of its own, nor one of the process, is bounded as the
    // reads of ports and sockets are: it never waits for ever on a silent server.
    uint32_t connectTimeout = request.timeout != 0 ? request.timeout : g_connectTimeout.load();
    uint32_t receiveTimeout = request.timeout != 0 ? request.timeout : g_receiveTimeout.load();
    if (connectTimeout == 0 || receiveTimeout == 0) {
        const uint32_t bound = ReadTimeLimit();
        connectTimeout = connectTimeout != 0 ? connectTimeout : bound;
        receiveTimeout = receiveTimeout != 0 ? receiveTimeout : bound;
    }
    curl.easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeout));
    // No byte for that long ends the request, as the library's receive time-out does.
    curl.easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Whole seconds, rounded up in 64 bits: a time-out near 2^32 ms (-1 is about 49.7
    // days) stays that long.
    curl.easy_setopt(handle, CURLOPT_LOW_SPEED_TIME,
                     std::max(1L, static_cast<long>((uint64_t{receiveTimeout} + 999) / 1000)));
    if (!request.user.IsEmpty() && exchange.credentials) {
        curl.easy_setopt(handle, CURLOPT_USERNAME, request.user.ToUtf8().c_str());
        curl.easy_setopt(handle, CURLOPT_PASSWORD, request.password.ToUtf8().c_str());
        curl.easy_setopt(handle, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
    }
    const platform::TlsCheck check = TlsCheckFor(request.host);
    // The library reads the CA file by its name: a pipe, a socket or a device named so
    // would hold the request in that open, or read for ever. It fails a secure request at
    // once, as a CA file that cannot be read does.
    // differs: readers-open-files
    if (!check.caFile.IsEmpty() && platform::IsSpecialFile(check.caFile.ToUtf8())) {
        if (exchange.url.rfind("https:", 0) == 0) {
            curl.easy_cleanup(handle);
            platform::SetLastError(kInternetSecurityChannelError);
            return false;
        }
    } else if (!check.caFile.IsEmpty()) {
        curl.easy_setopt(handle, CURLOPT_CAINFO, check.caFile.ToUtf8().c_str());
    }
    const uint32_t ignore = kSecurityFlagIgnoreUnknownCa | kSecurityFlagIgnoreCertCnInvalid |
                            kSecurityFlagIgnoreCertDateInvalid;
    if (check.acceptAnyCertificate || (request.securityFlags & ignore) == ignore) {
        curl.easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 0L);
        curl.easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 0L);
    }
    if (exchange.verb == "HEAD")
        curl.easy_setopt(handle, CURLOPT_NOBODY, 1L);
    else if (exchange.verb != "GET" || !exchange.body.empty())
        curl.easy_setopt(handle, CURLOPT_CUSTOMREQUEST, exchange.verb.c_str());
    if (!exchange.body.empty()) {
        curl.easy_setopt(handle, CURLOPT_POSTFIELDS, exchange.body.data());
        curl.easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(exchange.body.size()));
    }
    curl_slist* lines = curl.slist_append(nullptr, "Accept: */*");
    // The project's header lines as it wrote them, one per line end.
    const std::string headerText = exchange.headers.ToUtf8();
    bool contentType = false;
    size_t start = 0;
    while (start < headerText.size()) {
        size_t end = headerText.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = headerText.size();
        if (end > start) {
            const std::string line = headerText.substr(start, end - start);
            if (exchange.credentials || !CarriesCredentials(line)) {
                contentType = contentType || StartsIgnoringAsciiCase(line, "Content-Type:");
                lines = curl.slist_append(lines, line.c_str());
            }
        }
        start = end + 1;
    }
    // A body goes out with exactly the project's headers: no "Expect", and no form
    // content type of the library's own when the project named none.
    if (!exchange.body.empty()) {
        lines = curl.slist_append(lines, "Expect:");
        if (!contentType)
            lines = curl.slist_append(lines, "Content-Type:");
    }
    curl.easy_setopt(handle, CURLOPT_HTTPHEADER, lines);
    curl.easy_setopt(handle, CURLOPT_WRITEFUNCTION, WriteBody);
    curl.easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl.easy_setopt(handle, CURLOPT_HEADERFUNCTION, WriteHeader);
    curl.easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    curl.easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, WatchClientCertificateRequest);
    curl.easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, WatchStopRequest);
    curl.easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    t_clientCertificateAsked = false;
    t_handshakeAlert = false;
    t_plainAnswer = false;
    t_recordSeen = false;
    const CURLcode result = RunTransfer(curl, handle);
    curl_off_t length = -1;
    if (curl.easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
        request.contentLength = length;
    const char* location = nullptr;
    if (curl.easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location != nullptr)
        exchange.location = location;
    const bool good = result == CURLE_OK;
    if (!good) {
        request.readFailed = request.statusCode != 0;
        if (transfer.tooLarge) {
            platform::SetInternetResponseText(kAnswerTooLarge);
            platform::SetLastError(12030);
        } else if (t_clientCertificateAsked && request.statusCode == 0 && RefusedHandshake(result)) {
            platform::SetLastError(kInternetClientAuthCertNeeded);
        } else if (result == CURLE_SSL_CONNECT_ERROR && t_plainAnswer) {
// differs: secure-channel-12157
            // The server answered the hello with something else than TLS (a plain HTTP
            // server's answer): the secure channel failed without a certificate judged.
            platform::SetLastError(kInternetSecurityChannelError);
        } else if (result == CURLE_SSL_CONNECT_ERROR && !t_handshakeAlert) {
            // The server closed or reset the line in the middle of the handshake: no
            // certificate was judged, so none of the certificate errors (which a project
            // may answer by sending again without checks) fits.
            platform::SetLastError(kInternetConnectionLost);
        } else {
            platform::SetLastError(ErrorNumberOf(curl, result, handle));
        }
        request.answer.clear();
    } else if (!request.rawHeaders.IsEmpty()) {
        platform::SetInternetResponseText(request.rawHeaders);
    }
    curl.slist_free_all(lines);
    curl.easy_cleanup(handle);
    // A transfer the run's end cut short ends the command (RunTransfer let it go).
    platform::ThrowIfRunEnding();
    return good;
}

}  // namespace

bool HttpRequest::Send(const CString& headers, const std::string& body)
{
    readFailed = false;
    answer.clear();
    rawHeaders.Empty();
    statusCode = 0;
    statusText.Empty();
    platform::SetInternetResponseText(CString());
    contentLength = -1;
    const CurlLibrary* library = Curl();
    if (library == nullptr) {
        platform::SetLastError(12004);
        return false;
    }
    const CurlLibrary& curl = *library;
    std::string url = BuildUrl(curl, *this);
    if (url.empty()) {
        platform::SetLastError(12007);
        return false;
    }
    const std::string firstOrigin = OriginOf(curl, url);
    std::string verb = method.ToUtf8();
    const std::string* sent = &body;
    const std::string none;
    for (int redirects = 0;; ++redirects) {
        Exchange exchange{url, verb, *sent, headers, OriginOf(curl, url) == firstOrigin, {}};
        if (!Perform(curl, *this, exchange))
            return false;
        if (!IsRedirect(statusCode) || exchange.location.empty())
            return true;
        // The answer is a redirect: the next hop is asked for as the library does, and
        // the hop's answer is dropped.
        const bool wasSecure = StartsIgnoringAsciiCase(url, "https://");
        const bool toSecure = StartsIgnoringAsciiCase(exchange.location, "https://");
        const bool toPlain = StartsIgnoringAsciiCase(exchange.location, "http://");
        uint32_t refusal = 0;
        if (redirects >= kMaxRedirects || (!toSecure && !toPlain))
            refusal = kHttpRedirectFailed;
        else if (!wasSecure && toSecure && !acceptSchemeChange)
            refusal = kInternetHttpToHttpsOnRedirect;
        else if (wasSecure && toPlain && !acceptSchemeChange)
            refusal = sent->empty() ? kInternetHttpsToHttpOnRedirect : kInternetHttpsHttpSubmitRedirect;
        if (refusal != 0) {
            answer.clear();
            platform::SetLastError(refusal);
            return false;
        }
        // 303, and 301 or 302 after a POST, ask for the new place with GET and no body;
        // 307 and 308 repeat the request as it was.
        if (statusCode == 303 || ((statusCode == 301 || statusCode == 302) && verb == "POST")) {
            if (verb != "HEAD")
                verb = "GET";
            sent = &none;
        }
        url = exchange.location;
    }
}

}  // namespace internet
