// TLS sessions over OpenSSL and the socket waits the mail and FTP clients need beside
// the ones of Sockets.h.
#include "platform/TlsSocket.h"

#include "platform/HostFiles.h"
#include "platform/LastError.h"
#include "platform/OutsideFiles.h"
#include "platform/Processes.h"
#include "platform/Threads.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>

namespace platform {
namespace {

// The first queued OpenSSL error as text (and its code), the queue emptied.
std::string OpenSslErrorText(unsigned long* first = nullptr)
{
    std::string text;
    unsigned long code = 0;
    while ((code = ERR_get_error()) != 0) {
        if (text.empty()) {
            if (first != nullptr)
                *first = code;
            char buffer[256];
            ERR_error_string_n(code, buffer, sizeof buffer);
            text = buffer;
        }
    }
    return text;
}

bool IsDottedAddress(const std::string& host)
{
    in_addr address{};
    return ::inet_pton(AF_INET, host.c_str(), &address) == 1;
}

// How one OpenSSL call on a socket ended.
enum class TlsStep {
    Done,       // it did what it was asked
    Failed,     // OpenSSL gave up (the SSL error and errno tell why)
    TimedOut,   // the peer did not read or answer within the time
    Cancelled,  // the serving wait ended early (the run ends); the last error says so
};

// Runs one OpenSSL call with a blocking socket made non-blocking for it: whenever it
// wants to read or write, the thread waits through PollServing, so it never blocks and a
// serving thread keeps taking the host's events, up to `milliseconds` (kInfinite: no
// bound). The socket's own mode comes back afterwards; errno stays that of the call. On a
// socket the caller made non-blocking, a call that would block ends at once (TimedOut)
// unless `waitOnNonBlocking` (a handshake is finished whatever the socket's mode).
template <class Call>
TlsStep DriveTls(SSL* connection, Socket socket, uint32_t milliseconds, Call call, int& sslError,
                 bool waitOnNonBlocking = false)
{
    const int flags = ::fcntl(socket, F_GETFL);
    const bool switched = flags >= 0 && (flags & O_NONBLOCK) == 0 && ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    TlsStep step = TlsStep::Failed;
    int savedErrno = 0;
    for (;;) {
        errno = 0;
        const int result = call();
        if (result > 0) {
            step = TlsStep::Done;
            break;
        }
        sslError = SSL_get_error(connection, result);
        savedErrno = errno;
        if (sslError != SSL_ERROR_WANT_READ && sslError != SSL_ERROR_WANT_WRITE)
            break;
        if (!switched && !waitOnNonBlocking) {
            // The caller made the socket non-blocking: what would block ends the call now.
            step = TlsStep::TimedOut;
            break;
        }
        uint32_t wait = kInfinite;
        if (milliseconds != kInfinite) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                step = TlsStep::TimedOut;
                break;
            }
            wait = static_cast<uint32_t>(std::min<int64_t>(left.count(), kInfinite - 1));
        }
        const int ready = WaitSocketReady(socket, !(sslError == SSL_ERROR_WANT_READ), wait);
        if (ready == 0) {
            step = TlsStep::TimedOut;
            break;
        }
        if (ready < 0) {
            // The run ends (the wait was cancelled), or the socket cannot be waited for.
            step = GetLastError() == kWsaEIntr ? TlsStep::Cancelled : TlsStep::Failed;
            savedErrno = errno;
            break;
        }
    }
    if (switched)
        ::fcntl(socket, F_SETFL, flags);
    errno = savedErrno;
    return step;
}

// The bound of a handshake or of one send or receive: the socket's own time-out.
uint32_t HandshakeBoundMs(Socket socket)
{
    const uint32_t receiving = SocketTimeoutMs(socket, false);
    return receiving != kInfinite ? receiving : PeerWaitBoundMs();
}

}  // namespace

int WaitSocketReadable(Socket socket, uint32_t milliseconds)
{
    pollfd entry{socket, POLLIN, 0};
    for (;;) {
        const int result = PollServing(&entry, 1, static_cast<int>(milliseconds));
        if (result < 0 && errno == EINTR)
            continue;
        if (result < 0) {
            SetLastSocketErrorFromErrno();
            return -1;
        }
        return result > 0 ? 1 : 0;
    }
}

bool SetSocketTimeouts(Socket socket, uint32_t milliseconds)
{
    timeval value{};
    value.tv_sec = static_cast<time_t>(milliseconds / 1000);
    value.tv_usec = static_cast<suseconds_t>((milliseconds % 1000) * 1000);
    if (::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value) != 0 ||
        ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value) != 0) {
        SetLastSocketErrorFromErrno();
        return false;
    }
    return true;
}

struct TlsSession::State {
    SSL_CTX* context = nullptr;
    SSL* connection = nullptr;
    Socket socket = kInvalidSocket;
    ~State()
    {
        if (connection != nullptr)
            SSL_free(connection);
        if (context != nullptr)
            SSL_CTX_free(context);
    }
};

TlsSession::TlsSession() = default;
TlsSession::~TlsSession() = default;

bool TlsSession::Handshake(Socket socket, const TlsCheck& check, CString& reason)
{
    return Handshake(socket, check, reason, nullptr);
}

bool TlsSession::Handshake(Socket socket, const TlsCheck& check, CString& reason, const TlsSession* resumeFrom)
{
    // OpenSSL writes to the socket itself: a peer that has gone must give an error, not
    // end the process with SIGPIPE. The program ignores it from its start; a process
    // that did not (a tool, a test) does from here on.
    static std::once_flag ignorePipe;
    std::call_once(ignorePipe, [] { IgnoreBrokenPipes(); });
    m_state = std::make_unique<State>();
    ERR_clear_error();
    m_state->context = SSL_CTX_new(TLS_client_method());
    if (m_state->context == nullptr) {
        reason = CString("TLS is not available: ") + OpenSslErrorText();
        m_state.reset();
        return false;
    }
    SSL_CTX_set_min_proto_version(m_state->context, TLS1_2_VERSION);
    const std::string host = check.hostName.ToUtf8();
    if (!check.acceptAnyCertificate) {
        SSL_CTX_set_verify(m_state->context, SSL_VERIFY_PEER, nullptr);
        SSL_CTX_set_default_verify_paths(m_state->context);
        // The CA file decides whom the program trusts: no writer of the program changes it.
        if (!check.caFile.IsEmpty())
            ProtectFile(check.caFile.ToUtf8(), TargetRefusal::TrustFile);
        // The library reads the CA file by its name: a pipe, a socket or a device named so
        // is refused before it could wait in the open or read for ever.
        if (!check.caFile.IsEmpty() && IsSpecialFile(check.caFile.ToUtf8())) {
            reason = CString("The CA file ") + check.caFile + " cannot be read: it is no file";
            m_state.reset();
            return false;
        }
        if (!check.caFile.IsEmpty() &&
            SSL_CTX_load_verify_locations(m_state->context, check.caFile.ToUtf8().c_str(), nullptr) != 1) {
            reason = CString("The CA file ") + check.caFile + " cannot be read: " + OpenSslErrorText();
            m_state.reset();
            return false;
        }
    }
    m_state->connection = SSL_new(m_state->context);
    if (m_state->connection == nullptr || SSL_set_fd(m_state->connection, socket) != 1) {
        reason = CString("TLS is not available: ") + OpenSslErrorText();
        m_state.reset();
        return false;
    }
    m_state->socket = socket;
    const bool dotted = IsDottedAddress(host);
    if (!dotted && !host.empty())
        SSL_set_tlsext_host_name(m_state->connection, host.c_str());
    if (!check.acceptAnyCertificate) {
        X509_VERIFY_PARAM* parameters = SSL_get0_param(m_state->connection);
        if (dotted)
            X509_VERIFY_PARAM_set1_ip_asc(parameters, host.c_str());
        else
            X509_VERIFY_PARAM_set1_host(parameters, host.c_str(), 0);
    }
    if (resumeFrom != nullptr && resumeFrom->IsOpen()) {
        SSL_SESSION* previous = SSL_get1_session(resumeFrom->m_state->connection);
        if (previous != nullptr) {
            SSL_set_session(m_state->connection, previous);
            SSL_SESSION_free(previous);
        }
    }
    int sslError = SSL_ERROR_NONE;
    const TlsStep step = DriveTls(m_state->connection, socket, HandshakeBoundMs(socket),
                                  [this] { return SSL_connect(m_state->connection); }, sslError, true);
    if (step != TlsStep::Done) {
        const int error = errno;
        const long verification = SSL_get_verify_result(m_state->connection);
        unsigned long first = 0;
        std::string detail = OpenSslErrorText(&first);
        const bool serverEnded =
            (ERR_GET_LIB(first) == ERR_LIB_SSL && ERR_GET_REASON(first) == SSL_R_UNEXPECTED_EOF_WHILE_READING) ||
            (detail.empty() && (sslError == SSL_ERROR_ZERO_RETURN || (sslError == SSL_ERROR_SYSCALL && error == 0)));
        if (step == TlsStep::TimedOut)
            reason = "The TLS handshake timed out: the server did not answer within the time-out";
        else if (step == TlsStep::Cancelled)
            reason = "The TLS handshake was cancelled: the program is ending";
        else if (verification != X509_V_OK)
            reason = CString("The server's certificate was refused: ") +
                     X509_verify_cert_error_string(verification);
        else {
            // Only an end the server made is told as one.
            if (serverEnded)
                detail = "the server ended the connection";
            else if (detail.empty() && sslError == SSL_ERROR_SYSCALL)
                detail = std::string("the connection failed: ") + std::strerror(error);
            else if (detail.empty())
                detail = "error " + std::to_string(sslError);
            reason = CString("The TLS handshake failed: ") + detail;
        }
        m_state.reset();
        return false;
    }
    return true;
}

bool TlsSession::IsOpen() const
{
    return m_state != nullptr && m_state->connection != nullptr;
}

int TlsSession::Send(const void* data, size_t size)
{
    if (!IsOpen()) {
        SetLastError(kWsaENotConn);
        return -1;
    }
    if (size == 0)
        return 0;
    ERR_clear_error();
    size_t written = 0;
    int sslError = SSL_ERROR_NONE;
    const Socket socket = m_state->socket;
    const TlsStep step = DriveTls(m_state->connection, socket, SocketTimeoutMs(socket, true),
                                  [&] { return SSL_write_ex(m_state->connection, data, size, &written); }, sslError);
    if (step == TlsStep::Done)
        return static_cast<int>(written);
    if (step == TlsStep::TimedOut)
        SetLastError(kWsaETimedOut);
    else if (step == TlsStep::Failed)
        SetLastError(kWsaEConnReset);
    return -1;
}

int TlsSession::Receive(void* buffer, size_t size)
{
    if (!IsOpen()) {
        SetLastError(kWsaENotConn);
        return -1;
    }
    ERR_clear_error();
    size_t got = 0;
    int sslError = SSL_ERROR_NONE;
    const Socket socket = m_state->socket;
    const TlsStep step = DriveTls(m_state->connection, socket, SocketTimeoutMs(socket, false),
                                  [&] { return SSL_read_ex(m_state->connection, buffer, size, &got); }, sslError);
    if (step == TlsStep::Done)
        return static_cast<int>(got);
    if (step == TlsStep::TimedOut) {
        SetLastError(kWsaETimedOut);  // nothing within the socket's time-out
        return -1;
    }
    if (step == TlsStep::Cancelled)
        return -1;
    if (sslError == SSL_ERROR_ZERO_RETURN)
        return 0;
    if (sslError == SSL_ERROR_SYSCALL && errno == 0)
        return 0;  // closed without a close notification
    SetLastError(kWsaEConnReset);
    return -1;
}

bool TlsSession::HasBufferedBytes() const
{
    return IsOpen() && SSL_pending(m_state->connection) > 0;
}

void TlsSession::Close()
{
    if (IsOpen()) {
        // The close notification goes out if the socket takes it now; nothing waits.
        const Socket socket = m_state->socket;
        const int flags = ::fcntl(socket, F_GETFL);
        const bool switched = flags >= 0 && (flags & O_NONBLOCK) == 0 && ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
        SSL_shutdown(m_state->connection);
        if (switched)
            ::fcntl(socket, F_SETFL, flags);
    }
    m_state.reset();
}

}  // namespace platform
