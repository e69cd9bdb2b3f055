// The TCP client socket of the mail and FTP clients: host resolution, connection (plain
// or bounded by connect rounds), TLS started on the connected socket and checked against
// the device's trust settings, sends and receives through TLS once it is up, and the
// socket error texts of SocketErrors.h as the last error text.
#pragma once

#include "platform/AnswerDeadline.h"
#include "platform/CString.h"
#include "platform/Sockets.h"
#include "platform/TlsSocket.h"

#include <cstdint>
#include <string>

namespace internet {

// The device settings section of the internet clients and its keys.
constexpr char16_t kInternetSettings[] = u"Internet";
// A PEM file of further trusted CA certificates (device path); empty: the system store only.
constexpr char16_t kTlsCaFileSetting[] = u"TlsCaFile";
// "1": TLS accepts any server certificate, unchecked (off unless set).
// differs: tls-checks-certificates
constexpr char16_t kTlsAcceptAnySetting[] = u"TlsAcceptAnyCertificate";
// The largest message or reply, in bytes, that a mail client takes from a server.
constexpr char16_t kMailMaxBytesSetting[] = u"MailMaxMessageBytes";
constexpr int64_t kDefaultMailMaxBytes = 64LL * 1024 * 1024;

// How a TLS handshake to the host checks the server, from the device settings.
platform::TlsCheck TlsCheckFor(const CString& host);
// The bound of a mail message or reply from the device settings (the default when unset
// or not a positive number).
int64_t MailSizeLimit();

class ClientSocket {
public:
    ClientSocket();
    virtual ~ClientSocket();
    ClientSocket(const ClientSocket&) = delete;
    ClientSocket& operator=(const ClientSocket&) = delete;

    // Resolves, creates and connects; the secure flag or the handshake-now flag makes the
    // socket secure, and handshake-now starts TLS right away. The port's low 16 bits are
    // used. The look-up, the connect and an immediate handshake each end after
    // `timeoutMs` (0: platform::PeerWaitBoundMs), which also becomes the socket's send
    // and receive time-out; none of them blocks the thread (they wait through the
    // serving wait). False with the last error text.
    bool Connect(const CString& host, int port, bool handshakeNow, bool secure, uint32_t timeoutMs = 0);
    // The mail clients' connect: the host as the clients name it in "Error resolving "
    // (without "!"), and a connect bounded by `rounds` waits of about a second.
    bool ConnectInRounds(const CString& host, int port, bool secure, int rounds);
    // Marks the socket secure (the TLS layer needs nothing before the handshake).
    bool SetUpSecureSocket();
    // The TLS handshake on the connected socket, checked as TlsCheckFor(host) says;
    // false with "Error creating socket!" and the reason as the last error text.
    bool PerformHandshake(const ClientSocket* resumeFrom = nullptr);
    // Ends the connection; with a linger above 0 it first waits up to that long, through
    // the serving wait (which the run's end ends), for the peer to take what was sent and
    // close its side. The close itself never lingers. Always true.
    bool Close(int lingerMilliseconds = 0);
    // Shuts both directions down and closes (what the mail clients do).
    void ShutdownAndClose();

    // One receive (through TLS when it is up): the count, 0 when the peer closed, -1 on
    // error; a receive that would block is retried as the FTP session expects.
    int Receive(void* buffer, int size, int flags = 0, int retryMilliseconds = 0);
    // Bytes that can be had without waiting (a TLS record that carries no data, such as a
    // session ticket, gives nothing): the count, 0 when none, -1 on error or close.
    int ReceiveAvailable(void* buffer, int size);
    // Drops the bytes that have arrived unread (a reply that came late), at most `most` of
    // them, so that a peer that never stops sending does not hold the caller: the count.
    static constexpr size_t kMostDroppedBytes = 1024 * 1024;
    size_t DropArrived(size_t most = kMostDroppedBytes);
    bool ReceiveBlock(void* buffer, int size, int* count, bool partialAllowed, int retryMilliseconds = 0);
    // Sends every byte. A send that meets the time-out of SetIoTimeout fails with the
    // time-out's socket error code (10060), plain or over TLS.
    bool SendAll(const void* bytes, int length);
    // 1 when bytes can be read within the time-out (buffered TLS bytes count), 0 on
    // time-out, -1 on error.
    int WaitReadable(uint32_t milliseconds);
    // Waits for bytes until `timeoutMs` have passed since the tick count `since`, and no
    // longer than the whole answer's deadline allows, and adds what one receive of at most
    // `pieceBytes` brings to `pending` (what the mail clients do); false on time-out, the
    // deadline, error or close.
    bool ReceiveAppend(std::string& pending, uint32_t since, uint32_t timeoutMs, int pieceBytes,
                       const platform::AnswerDeadline& whole);
    // Bounds every later blocking send and receive of the socket.
    void SetIoTimeout(uint32_t milliseconds);

    // Takes over a connected socket (a data connection the server opened), in clear.
    void Adopt(platform::Socket handle);
    platform::Socket Handle() const { return m_handle; }

    bool IsOpen() const { return m_handle != platform::kInvalidSocket; }
    bool IsConnected() const { return m_connected; }
    bool IsSecure() const { return m_tls.IsOpen(); }
    CString GetLastError() const { return m_lastError; }
    void SetLastError(const CString& text) { m_lastError = text; }

private:
    bool Resolve(const CString& host, uint32_t& address, bool withBang, uint32_t timeoutMs);
    bool CreateHandle();
    // What both connects do first: the old handle closed, the host resolved and kept, a
    // new handle made.
    bool BeginConnect(const CString& host, bool closeBothDirections, bool withBang, uint32_t timeoutMs,
                      uint32_t& address);
    void CloseHandle(bool bothDirections);

    platform::Socket m_handle = platform::kInvalidSocket;
    bool m_connected = false;
    bool m_secure = false;
    CString m_host;
    platform::TlsSession m_tls;
    CString m_lastError;
    uint32_t m_ioTimeout = 0;  // the send and receive time-out set; 0: none
};

}  // namespace internet
