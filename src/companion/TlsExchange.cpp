// The client-certificate TLS exchange: bind the functions, read the PKCS #12 file, make
// the context with the client identity and the server check, connect, hand over the
// request in one write and collect the answer. Each step has its number in the message;
// every path releases what the earlier steps made.
#include "companion/TlsExchange.h"

#include "companion/CompanionInterface.h"
#include "companion/CredentialCipher.h"
#include "companion/OpenSslLibraries.h"
#include "foundation/Conversions.h"
#include "foundation/Files.h"
#include "internet/ClientSocket.h"
#include "platform/AnswerDeadline.h"
#include "platform/CodePage.h"
#include "platform/DeviceSettings.h"
#include "platform/FileSystem.h"
#include "platform/HostFiles.h"
#include "platform/LastError.h"
#include "platform/Library.h"
#include "platform/SocketAddresses.h"
#include "platform/Sockets.h"
#include "platform/Threads.h"
#include "platform/TlsSocket.h"
#include "platform/NumberSetting.h"

#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace companion {

namespace {

constexpr char16_t kTlsLibraryName[] = u"ssleay32.dll";
constexpr char16_t kSubmitError[] = u"Erro ao sumbmeter documento!\r\nErro nº: ";
constexpr int kAnswerBufferSize = 16001;
constexpr int kReadSize = 16000;
constexpr long kSetModeCommand = 33;
constexpr long kAutoRetryMode = 4;

// The functions of the exchange (201-216 of the TLS library, 221-226 of the crypto one).
struct TlsFunctions {
    int (*libraryInit)() = nullptr;
    void (*loadErrorStrings)() = nullptr;
    int (*getError)(const SSL*, int) = nullptr;
    const SSL_METHOD* (*clientMethod)() = nullptr;
    SSL_CTX* (*contextNew)(const SSL_METHOD*) = nullptr;
    SSL* (*sslNew)(SSL_CTX*) = nullptr;
    int (*setFd)(SSL*, int) = nullptr;
    int (*connect)(SSL*) = nullptr;
    int (*write)(SSL*, const void*, int) = nullptr;
    int (*read)(SSL*, void*, int) = nullptr;
    int (*useCertificate)(SSL_CTX*, X509*) = nullptr;
    int (*usePrivateKey)(SSL_CTX*, EVP_PKEY*) = nullptr;
    long (*control)(SSL*, int, long, void*) = nullptr;
    int (*shutdown)(SSL*) = nullptr;
    void (*sslFree)(SSL*) = nullptr;
    void (*contextFree)(SSL_CTX*) = nullptr;
    void (*addAllAlgorithms)() = nullptr;
    PKCS12* (*readPkcs12)(FILE*, PKCS12**) = nullptr;
    int (*parsePkcs12)(PKCS12*, const char*, EVP_PKEY**, X509**, STACK_OF(X509)**) = nullptr;
    void (*pkcs12Free)(PKCS12*) = nullptr;
    void (*keyFree)(EVP_PKEY*) = nullptr;
    void (*x509Free)(X509*) = nullptr;
};

// The number of the first missing function, 0 when all are bound.
int BindTlsFunctions(platform::ModuleHandle ssl, TlsFunctions& f)
{
    const bool bound[] = {
        BindExport(ssl, "SSL_library_init", f.libraryInit),
        BindExport(ssl, "SSL_load_error_strings", f.loadErrorStrings),
        BindExport(ssl, "SSL_get_error", f.getError),        BindExport(ssl, "SSLv23_client_method", f.clientMethod),
        BindExport(ssl, "SSL_CTX_new", f.contextNew),        BindExport(ssl, "SSL_new", f.sslNew),
        BindExport(ssl, "SSL_set_fd", f.setFd),              BindExport(ssl, "SSL_connect", f.connect),
        BindExport(ssl, "SSL_write", f.write),               BindExport(ssl, "SSL_read", f.read),
        BindExport(ssl, "SSL_CTX_use_certificate", f.useCertificate),
        BindExport(ssl, "SSL_CTX_use_PrivateKey", f.usePrivateKey),
        BindExport(ssl, "SSL_ctrl", f.control),              BindExport(ssl, "SSL_shutdown", f.shutdown),
        BindExport(ssl, "SSL_free", f.sslFree),              BindExport(ssl, "SSL_CTX_free", f.contextFree),
    };
    for (int i = 0; i < static_cast<int>(std::size(bound)); ++i)
        if (!bound[i])
            return 201 + i;
    return 0;
}

int BindCryptoFunctions(platform::ModuleHandle crypto, TlsFunctions& f)
{
    const bool bound[] = {
        BindExport(crypto, "OPENSSL_add_all_algorithms_noconf", f.addAllAlgorithms),
        BindExport(crypto, "d2i_PKCS12_fp", f.readPkcs12),
        BindExport(crypto, "PKCS12_parse", f.parsePkcs12),
        BindExport(crypto, "PKCS12_free", f.pkcs12Free),
        BindExport(crypto, "EVP_PKEY_free", f.keyFree),
        BindExport(crypto, "X509_free", f.x509Free),
    };
    for (int i = 0; i < static_cast<int>(std::size(bound)); ++i)
        if (!bound[i])
            return 221 + i;
    return 0;
}

CString Failure(int number, const CString& tail = CString())
{
    return kSubmitError + IntToString(number) + tail;
}

// PKCS #12 files of older tools use ciphers that only the legacy provider has; loading it
// by name also needs the default provider loaded by name, or that one goes away.
void LoadCertificateProviders()
{
    // Loaded once for the process and unloaded at its end, before the library's own
    // clean-up, so that nothing the providers hold outlives them.
    struct Providers {
        OSSL_PROVIDER* standard = OSSL_PROVIDER_load(nullptr, "default");
        OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
        ~Providers()
        {
            if (legacy != nullptr)
                OSSL_PROVIDER_unload(legacy);
            if (standard != nullptr)
                OSSL_PROVIDER_unload(standard);
        }
    };
    static Providers providers;
}

// The server check of the device's TLS clients on the context and the connection: the
// system's store and the CA file, the host name checked and sent (SNI). False with the
// reason when the CA file cannot be used.
// differs: tls-checks-certificates
bool ApplyServerCheck(SSL_CTX* context, SSL* connection, const platform::TlsCheck& check, CString& reason)
{
    if (check.acceptAnyCertificate)
        return true;
    SSL_set_min_proto_version(connection, TLS1_2_VERSION);
    SSL_set_verify(connection, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_default_verify_paths(context);
    // The library reads the CA file by its name: a pipe, a socket or a device named so
    // would hold the exchange in that open, or read for ever.
    // differs: readers-open-files
    if (!check.caFile.IsEmpty() && platform::IsSpecialFile(check.caFile.ToUtf8())) {
        reason = u"The CA file cannot be read: " + check.caFile;
        return false;
    }
    if (!check.caFile.IsEmpty() && SSL_CTX_load_verify_locations(context, check.caFile.ToUtf8().c_str(), nullptr) != 1) {
        reason = u"The CA file cannot be read: " + check.caFile;
        return false;
    }
    const std::string host = check.hostName.ToUtf8();
    X509_VERIFY_PARAM* parameters = SSL_get0_param(connection);
    // A dotted address is checked as the certificate's IP address; a name is sent and
    // checked as a name.
    if (X509_VERIFY_PARAM_set1_ip_asc(parameters, host.c_str()) != 1) {
        SSL_set_tlsext_host_name(connection, host.c_str());
        X509_VERIFY_PARAM_set1_host(parameters, host.c_str(), 0);
    }
    return true;
}

// A TCP connection within the time-out. The socket stays non-blocking: every later
// step of the exchange waits through the serving wait (DriveTls).
bool ConnectWithin(platform::Socket socket, uint32_t address, int port, uint32_t timeoutMs)
{
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<uint16_t>(port));
    target.sin_addr.s_addr = address;
    if (!platform::SetSocketNonBlocking(socket, true))
        return false;
    int result = platform::ConnectSocket(socket, reinterpret_cast<const sockaddr*>(&target), sizeof target);
    if (result != 0) {
        if (platform::GetLastError() != 10035)
            return false;
        // The exception wait ends at once on a refused connection and reports a finished
        // one as nothing; the writable wait then tells a connection from the time-out.
        if (platform::WaitSocket(socket, platform::SocketWait::Exception, timeoutMs) != 0 ||
            platform::WaitSocket(socket, platform::SocketWait::Writable, 0) != 1 ||
            platform::TakeSocketError(socket) != 0)
            return false;
    }
    return true;
}

// What the exchange holds, released in one order (connection, socket, context, key,
// certificate, library) whatever step ended it.
struct Exchange {
    TlsFunctions f;
    platform::ModuleHandle tlsLibrary = nullptr;
    SSL_CTX* context = nullptr;
    SSL* connection = nullptr;
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    platform::Socket socket = platform::kInvalidSocket;
    bool connected = false;

    ~Exchange()
    {
        if (connection != nullptr) {
            f.shutdown(connection);
            f.sslFree(connection);
        }
        if (socket != platform::kInvalidSocket) {
            if (connected) {
                platform::ShutdownSocket(socket, true);
                platform::ShutdownSocket(socket, false);
            }
            platform::CloseSocket(socket);
        }
        if (context != nullptr)
            f.contextFree(context);
        if (key != nullptr)
            f.keyFree(key);
        if (certificate != nullptr)
            f.x509Free(certificate);
        if (tlsLibrary != nullptr)
            platform::FreeLibrary(tlsLibrary);
    }
};

// How one call of the TLS library on the non-blocking socket ended.
enum class TlsStep { Done, Failed, TimedOut };

// Runs the call until it is done, waiting through the serving wait whenever it wants to
// read or write, so the thread never blocks; each wait at most `waitMs` and all of them
// within the whole exchange's deadline. `result` is the call's last result.
template <class Call>
TlsStep DriveTls(const Exchange& x, const platform::AnswerDeadline& whole, uint32_t waitMs, Call call, int& result)
{
    for (;;) {
        result = call();
        if (result > 0)
            return TlsStep::Done;
        const int error = x.f.getError(x.connection, result);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
            return TlsStep::Failed;
        const uint32_t wait = whole.Wait(waitMs);
        if (wait == 0)
            return TlsStep::TimedOut;
        const int ready = platform::WaitSocketReady(x.socket, !(error == SSL_ERROR_WANT_READ), wait);
        if (ready == 0)
            return TlsStep::TimedOut;
        if (ready < 0)
            return TlsStep::Failed;
    }
}

uint64_t NumberSetting(const char16_t* key, uint64_t defaultValue)
{
    return static_cast<uint64_t>(
        platform::NumberSetting(kTransportSettings, key, static_cast<int64_t>(defaultValue), 1, INT64_MAX));
}

}  // namespace

// differs: transport-exchange-bounded
uint32_t TransportTimeoutMilliseconds()
{
    const uint64_t seconds = NumberSetting(kTimeoutSetting, kDefaultTimeoutSeconds);
    return static_cast<uint32_t>(std::min<uint64_t>(seconds, 24 * 3600) * 1000);
}

uint64_t TransportMaxAnswerBytes()
{
    return NumberSetting(kMaxAnswerSetting, kDefaultMaxAnswerBytes);
}

void ServiceHostAndPort(const CString& address, CString& host, int& port)
{
    CString text = address;
    text.Replace(CString(u"http://"), CString());
    text.Replace(CString(u"https://"), CString());
    const int slash = text.Find(u'/');
    if (slash >= 0)
        text = text.Left(slash);
    port = 443;
    host = text;
    const int colon = text.Find(u':');
    if (colon >= 0) {
        const int next = text.Find(u':', colon + 1);
        port = StringToInt(next < 0 ? text.Mid(colon + 1) : text.Mid(colon + 1, next - colon - 1));
        host = text.Left(colon);
    }
}

CString SendTlsRequest(CompanionInterface& companion, const CString& address, const CString& request,
                       const CString& certificatePath, const CString& passphrase, CString& message)
{
    platform::ModuleHandle crypto = LoadCryptoLibrary(companion, message);
    if (crypto == nullptr)
        return CString();
    Exchange x;
    x.tlsLibrary = platform::LoadLibrary(EnsureTrailingBackslash(companion.GetLibraryFolder()) + kTlsLibraryName);
    if (x.tlsLibrary == nullptr) {
        CString text = u"Erro ao carregar [DLL_FILENAME]!";
        text.Replace(CString(u"[DLL_FILENAME]"), CString(kTlsLibraryName));
        message = text;
        return CString();
    }
    if (const int missing = BindTlsFunctions(x.tlsLibrary, x.f)) {
        message = FunctionMessage(missing, kTlsLibraryName);
        return CString();
    }
    if (const int missing = BindCryptoFunctions(crypto, x.f)) {
        message = FunctionMessage(missing, companion.GetLibraryPath());
        return CString();
    }
    x.f.addAllAlgorithms();
    LoadCertificateProviders();

    FILE* file = platform::OpenFile(certificatePath, u"rb");
    if (file == nullptr) {
        message = Failure(201, u"\r\nError reading: " + certificatePath);
        return CString();
    }
    PKCS12* pkcs12 = x.f.readPkcs12(file, nullptr);
    std::fclose(file);
    if (pkcs12 == nullptr) {
        message = Failure(202, u"\r\nError reading: " + certificatePath);
        return CString();
    }
    std::string secret = platform::StringToAnsi(passphrase);
    const int parsed = x.f.parsePkcs12(pkcs12, secret.c_str(), &x.key, &x.certificate, nullptr);
    std::fill(secret.begin(), secret.end(), '\0');
    x.f.pkcs12Free(pkcs12);
    if (parsed != 1 || x.key == nullptr || x.certificate == nullptr) {
        message = Failure(203, u"\r\nError reading: " + certificatePath);
        return CString();
    }

    if (x.f.libraryInit() != 1) {
        message = Failure(204);
        return CString();
    }
    if ((x.context = x.f.contextNew(x.f.clientMethod())) == nullptr) {
        message = Failure(205);
        return CString();
    }
    if (x.f.useCertificate(x.context, x.certificate) != 1) {
        message = Failure(206, u" - Error adding certificate to context!");
        return CString();
    }
    if (x.f.usePrivateKey(x.context, x.key) != 1) {
        message = Failure(207, u" - Error adding certificate key to context!");
        return CString();
    }

    CString host;
    int port = 443;
    ServiceHostAndPort(address, host, port);
    uint32_t ipAddress = 0;
    if (host.IsEmpty() || !platform::LookUpIpv4Host(host.ToUtf8(), ipAddress)) {
        message = Failure(208, u" - Error finding server by address!");
        return CString();
    }
    const uint32_t timeoutMs = TransportTimeoutMilliseconds();
    x.socket = platform::CreateTcpSocket();
    if (x.socket == platform::kInvalidSocket || port <= 0 || port > 65535 ||
        !ConnectWithin(x.socket, ipAddress, port, timeoutMs)) {
        message = Failure(209, u" - Error connecting to server!");
        return CString();
    }
    x.connected = true;
    platform::SetSocketTimeouts(x.socket, timeoutMs);

    x.connection = x.f.sslNew(x.context);
    if (x.connection == nullptr || x.f.setFd(x.connection, x.socket) != 1) {
        message = Failure(210, u" - Error creating ssl socket!");
        return CString();
    }
    x.f.control(x.connection, kSetModeCommand, kAutoRetryMode, nullptr);
    CString reason;
    if (!ApplyServerCheck(x.context, x.connection, internet::TlsCheckFor(host), reason)) {
        message = Failure(211, u" - Error connecting ssl socket!\r\n" + reason);
        return CString();
    }
    // The handshake, the request and the answer all within the exchange's own bound.
    const platform::AnswerDeadline whole(timeoutMs);
    int result = 0;
    const TlsStep handshake = DriveTls(x, whole, timeoutMs, [&x] { return x.f.connect(x.connection); }, result);
    if (handshake != TlsStep::Done) {
        message = Failure(211, u" - Error connecting ssl socket!");
        const long verification = SSL_get_verify_result(x.connection);
        if (handshake == TlsStep::TimedOut)
            message += u"\r\nThe TLS handshake timed out: the server did not answer within the time-out";
        else if (verification != X509_V_OK)
            message += u"\r\n" + CString(X509_verify_cert_error_string(verification));
        return CString();
    }

    const std::string bytes = request.ToUtf8();
    if (bytes.size() > static_cast<size_t>(INT32_MAX) ||
        DriveTls(x, whole, timeoutMs,
                 [&] { return x.f.write(x.connection, bytes.data(), static_cast<int>(bytes.size())); },
                 result) != TlsStep::Done ||
        result != static_cast<int>(bytes.size())) {
        message = Failure(212, u" - Error sending request to server!");
        return CString();
    }

    // The whole answer as bytes, converted once: a character split between two reads
    // stays whole. A read waits at most the time-out; the server's close ends the answer.
    const uint64_t maxAnswer = TransportMaxAnswerBytes();
    std::vector<char> buffer(kAnswerBufferSize, 0);
    std::string answer;
    bool first = true;
    // Each wait within the time-out and the whole answer within its own bound
    // (AnswerDeadline.h), so a server that trickles bytes cannot hold the exchange.
    // differs: transport-exchange-bounded
    for (;;) {
        if (whole.Passed()) {
            message = Failure(kAnswerTimeoutError, u" - No answer from server within the time-out!");
            return CString();
        }
        // Records that carry no data (session tickets) are waited past.
        int got = 0;
        if (DriveTls(x, whole, timeoutMs, [&] { return x.f.read(x.connection, buffer.data(), kReadSize); }, got) ==
            TlsStep::TimedOut) {
            message = Failure(kAnswerTimeoutError, u" - No answer from server within the time-out!");
            return CString();
        }
        if (got <= 0) {
            if (!first)
                break;
            first = false;
            platform::Sleep(1000);
            continue;
        }
        first = false;
        if (answer.size() + static_cast<uint64_t>(got) > maxAnswer) {
            message = Failure(kAnswerTooLargeError, u" - Answer larger than " + CString(std::to_string(maxAnswer)) +
                                                        u" bytes!");
            return CString();
        }
        answer.append(buffer.data(), static_cast<size_t>(got));
    }
    return CString::FromUtf8(answer);
}

}  // namespace companion
