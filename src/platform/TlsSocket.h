// TLS on an already connected TCP socket (the handshake may come after a clear-text
// start, as STARTTLS and STLS have it), the waits for reading with a time-out and the
// send and receive time-outs of a socket. OpenSSL's libssl does the protocol; the
// server's certificate is checked against the system's store, an optional CA file and
// the host name the caller connected to, unless the caller asks to accept any.
#pragma once

#include "platform/CString.h"
#include "platform/Sockets.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

// 1 when the socket has bytes to read (or the peer closed) within the time-out, 0 on
// time-out, -1 with the last error.
int WaitSocketReadable(Socket socket, uint32_t milliseconds);

// Bounds every blocking send and receive of the socket (0: no bound); false with the
// last error.
bool SetSocketTimeouts(Socket socket, uint32_t milliseconds);

// How a handshake checks the server.
struct TlsCheck {
    CString hostName;           // the name or dotted address the caller connected to
    CString caFile;             // further trusted CA certificates (PEM); empty: none
    bool acceptAnyCertificate;  // no chain, date or name check at all
};

// One TLS session over a connected socket that stays the caller's: closing the session
// sends the TLS close notification but never closes the socket.
class TlsSession {
public:
    TlsSession();
    ~TlsSession();
    TlsSession(const TlsSession&) = delete;
    TlsSession& operator=(const TlsSession&) = delete;

    // The client handshake on the blocking socket; false with the reason in English
    // (the certificate check's own words when the server was refused).
    bool Handshake(Socket socket, const TlsCheck& check, CString& reason);
    // The same, offering to resume the TLS session of another open session (an FTP data
    // connection resumes its control connection's session, which servers may demand).
    bool Handshake(Socket socket, const TlsCheck& check, CString& reason, const TlsSession* resumeFrom);
    bool IsOpen() const;
    // As SendSocket and ReceiveSocket: the count moved, 0 when the peer closed (receive
    // only), -1 on error or time-out with the last error set (10060 on time-out).
    int Send(const void* data, size_t size);
    int Receive(void* buffer, size_t size);
    // Bytes already decrypted and waiting, which a wait on the socket would not see.
    bool HasBufferedBytes() const;
    // Sends the close notification (without waiting for the server's) and ends the session.
    void Close();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace platform
