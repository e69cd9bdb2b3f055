// A small SMTP or POP3 server for the mail tests on 127.0.0.1, on its own thread: in
// clear, with TLS from the first byte, or upgraded by STARTTLS (SMTP) or STLS (POP3). It
// serves one connection at a time and records every line it receives (and whether TLS
// carried it), the envelopes and messages sent to it, and keeps a mailbox whose
// deletions take effect at QUIT. A script of raw steps replaces the server's own
// answers where a test needs odd timing (replies in pieces, late lines, silence).
#pragma once

#include "support/TestCertificates.h"

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class MailPeer {
public:
    enum class Protocol { Smtp, Pop3 };

    // One step of a script: send bytes, read one line (recorded), pause (so that what
    // follows arrives as a packet of its own), close the connection, or stay silent until
    // the client closes or the peer stops.
    struct Step {
        enum class Kind { Send, Expect, Pause, Close, Silence };
        Kind kind;
        std::string text;
        static Step Send(std::string bytes) { return {Kind::Send, std::move(bytes)}; }
        static Step Expect() { return {Kind::Expect, {}}; }
        static Step Pause(int milliseconds) { return {Kind::Pause, std::to_string(milliseconds)}; }
        static Step Close() { return {Kind::Close, {}}; }
        static Step Silence() { return {Kind::Silence, {}}; }
    };

    // What an SMTP client handed over in one DATA phase, dot-stuffing undone.
    struct Delivery {
        std::string sender;
        std::vector<std::string> recipients;
        std::string data;
    };

    struct MailboxEntry {
        std::string uid;
        std::string message;  // with CRLF line ends
        bool deleted = false;
    };

    // A line the peer received.
    struct Received {
        std::string line;
        bool overTls;
    };

    explicit MailPeer(Protocol protocol) : m_protocol(protocol) {}
    ~MailPeer();
    MailPeer(const MailPeer&) = delete;
    MailPeer& operator=(const MailPeer&) = delete;

    // ---- Settings, before Start ----
    void SetIdentity(const TlsIdentity& identity) { m_identity = identity; }
    void SetImplicitTls(bool on) { m_implicitTls = on; }
    void OfferStartTls(bool on) { m_offerStartTls = on; }
    void SetCredentials(std::string user, std::string password)
    {
        m_user = std::move(user);
        m_password = std::move(password);
    }
    void RequireAuthentication(bool on) { m_requireAuthentication = on; }
    void RefuseEhlo(bool on) { m_refuseEhlo = on; }
    // Ends the DATA phase at LF "." CR LF as well as at CR LF "." CR LF, as lenient
    // servers do; what follows such an end is read as commands.
    void EndDataAtBareLineFeed(bool on) { m_lenientDataEnd = on; }
    void RefuseRecipient(const std::string& address) { m_refusedRecipients.insert(address); }
    void AddMessage(std::string uid, std::string message);
    void SetScript(std::vector<Step> steps) { m_script = std::move(steps); }

    // Listens on 127.0.0.1 at a port the system chooses and starts serving.
    bool Start();
    int Port() const { return m_port; }
    void Stop();

    // ---- What happened (safe while the peer runs) ----
    std::vector<Received> Lines() const;
    std::vector<Delivery> Deliveries() const;
    std::vector<MailboxEntry> Mailbox() const;
    int Connections() const { return m_connections.load(); }
    // Whether a TLS handshake of a client failed (the client refused the certificate).
    bool HandshakeFailed() const { return m_handshakeFailed.load(); }

private:
    class Connection;
    void Serve();
    void ServeSmtp(Connection& connection);
    void ServePop3(Connection& connection);
    void RunScript(Connection& connection);
    bool StartTls(Connection& connection);

    Protocol m_protocol;
    TlsIdentity m_identity;
    bool m_implicitTls = false;
    bool m_offerStartTls = false;
    std::string m_user;
    std::string m_password;
    bool m_requireAuthentication = false;
    bool m_refuseEhlo = false;
    bool m_lenientDataEnd = false;
    std::set<std::string> m_refusedRecipients;
    std::vector<Step> m_script;

    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::atomic<bool> m_handshakeFailed{false};
    std::jthread m_thread;
    mutable std::mutex m_mutex;
    std::vector<Received> m_lines;
    std::vector<Delivery> m_deliveries;
    std::vector<MailboxEntry> m_mailbox;
};

}  // namespace testing_support
