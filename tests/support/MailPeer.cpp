// The mail test server: a line reader over a plain or TLS connection, the SMTP and POP3
// dialogues it answers, and the raw script runner.
#include "support/MailPeer.h"

#include "support/LoopbackListener.h"
#include "platform/TextRules.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace testing_support {
namespace {

// Decodes one Base64 answer of the AUTH dialogue. EVP_DecodeBlock turns each 4 characters into 3
// bytes and counts padding as zero bytes, so the bytes that stand for '=' are cut off afterwards:
// "YQ==" gives 3 bytes, two of them padding, and ends as "a". Input it rejects gives an empty
// string.
std::string Base64Decode(const std::string& text)
{
    // As large as the encoded text, which is more than the decoded bytes need; the two resizes
    // below trim it.
    std::string out(text.size(), '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                       reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (length < 0)
        return {};
    out.resize(static_cast<size_t>(length));
    size_t padding = 0;
    for (auto it = text.rbegin(); it != text.rend() && *it == '='; ++it)
        ++padding;
    out.resize(out.size() - std::min(padding, out.size()));
    return out;
}

std::string Upper(std::string text)
{
    for (char& character : text)
        character = ToUpperAscii(character);
    return text;
}

// Takes what stands between the first open character and the next close after it: "MAIL FROM:<a@b>
// SIZE=5" gives "a@b". A missing delimiter and an empty pair such as "<>" both give an empty
// string, so callers can't tell them apart.
std::string Between(const std::string& text, char open, char close)
{
    const size_t start = text.find(open);
    const size_t end = text.find(close, start == std::string::npos ? 0 : start + 1);
    if (start == std::string::npos || end == std::string::npos)
        return {};
    return text.substr(start + 1, end - start - 1);
}

// Doubles a dot at the start of the text or right after a line feed, so that no message line can
// be taken for the lone dot that ends a POP3 reply: ".a\r\n.b" becomes "..a\r\n..b\r\n". The
// caller appends that closing dot line itself.
std::string DotStuffed(const std::string& message)
{
    std::string out = message[0] == '.' ? "." : "";
    for (size_t index = 0; index < message.size(); ++index) {
        out += message[index];
        if (message[index] == '\n' && index + 1 < message.size() && message[index + 1] == '.')
            out += '.';
    }
    // The closing dot must stand on a line of its own, so a text without a final CR LF gets one
    // here.
    if (out.size() < 2 || out.substr(out.size() - 2) != "\r\n")
        out += "\r\n";
    return out;
}

}  // namespace

// One accepted connection: buffered line reads and sends, in clear or through TLS.
class MailPeer::Connection {
public:
    Connection(int socket, const std::atomic<bool>& stop) : m_socket(socket), m_stop(stop) {}
    // The TLS shutdown still writes to the socket, so the descriptor is closed last. SSL_set_fd
    // leaves its ownership with this class.
    ~Connection()
    {
        if (m_ssl != nullptr) {
            SSL_shutdown(m_ssl);
            SSL_free(m_ssl);
        }
        if (m_context != nullptr)
            SSL_CTX_free(m_context);
        ::close(m_socket);
    }

    // Runs the server side of the handshake on the socket already in use, either straight after
    // accept or after the go-ahead reply to STARTTLS or STLS. From then on Send and Fill go
    // through m_ssl. It is meant to run once per connection, since it overwrites m_context and
    // m_ssl.
    bool AcceptTls(const TlsIdentity& identity)
    {
        m_context = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(m_context, identity.certificate.get());
        SSL_CTX_use_PrivateKey(m_context, identity.key.get());
        m_ssl = SSL_new(m_context);
        SSL_set_fd(m_ssl, m_socket);
        // Clear-text bytes that came in ahead of the handshake are dropped, so they can't be read
        // later as commands that TLS carried.
        m_buffer.clear();
        if (SSL_accept(m_ssl) != 1) {
            ERR_clear_error();
            // With m_ssl back at null, OverTls stays false and the destructor skips the shutdown;
            // the context is still freed there.
            SSL_free(m_ssl);
            m_ssl = nullptr;
            return false;
        }
        return true;
    }
    bool OverTls() const { return m_ssl != nullptr; }

    // Repeats partial writes until the bytes are out. A failed write ends it without a report; the
    // dialogue finds out at its next read.
    void Send(const std::string& bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size()) {
            // MSG_NOSIGNAL turns a clear-text write to a client that has gone into an error return
            // instead of a SIGPIPE that would end the test process.
            const int result = m_ssl != nullptr
                                   ? SSL_write(m_ssl, bytes.data() + sent, static_cast<int>(bytes.size() - sent))
                                   : static_cast<int>(::send(m_socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL));
            if (result <= 0)
                return;
            sent += static_cast<size_t>(result);
        }
    }

    // A line without its line end; false when the client closed or the peer stops.
    bool ReadLine(std::string& line)
    {
        for (;;) {
            // One read may bring several lines or part of one. Whatever follows the first line
            // feed stays in m_buffer for the next call, and an unfinished last line is not handed
            // out when the connection ends. A bare LF ends a line just as CR LF does.
            const size_t end = m_buffer.find('\n');
            if (end != std::string::npos) {
                line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                return true;
            }
            if (!Fill())
                return false;
        }
    }

    // Bytes up to and including the marker.
    bool ReadUntil(const std::string& marker, std::string& bytes)
    {
        for (;;) {
            const size_t end = m_buffer.find(marker);
            if (end != std::string::npos) {
                bytes = m_buffer.substr(0, end + marker.size());
                m_buffer.erase(0, end + marker.size());
                return true;
            }
            if (!Fill())
                return false;
        }
    }

    // Waits until the client closes or the peer stops.
    void WaitForEnd()
    {
        // What arrives here is thrown away and does not show up in Lines().
        while (Fill())
            m_buffer.clear();
    }

private:
    // Appends at least one byte to m_buffer or returns false, which every reader above takes as
    // the end of the connection. The wait is cut into 50 ms slices so that a client that sends
    // nothing can't hold up Stop for long.
    bool Fill()
    {
        char chunk[16384];
        for (;;) {
            if (m_stop.load())
                return false;
            // Decrypted bytes may already wait inside OpenSSL while the socket has nothing more to
            // read; polling would then sit idle over data that is there.
            if (m_ssl == nullptr || SSL_pending(m_ssl) == 0) {
                pollfd entry{m_socket, POLLIN, 0};
                const int ready = ::poll(&entry, 1, 50);
                if (ready == 0)
                    continue;
                if (ready < 0)
                    return false;
            }
            const int got = m_ssl != nullptr ? SSL_read(m_ssl, chunk, sizeof chunk)
                                             : static_cast<int>(::recv(m_socket, chunk, sizeof chunk, 0));
            if (got <= 0)
                return false;
            m_buffer.append(chunk, static_cast<size_t>(got));
            return true;
        }
    }

    int m_socket;
    const std::atomic<bool>& m_stop;
    SSL_CTX* m_context = nullptr;
    SSL* m_ssl = nullptr;
    std::string m_buffer;
};

// The thread has to end before the members go. m_mutex and the records are declared after m_thread
// and so are destroyed before it, and the jthread's own stop request would not help, as Serve
// looks only at m_stop.
MailPeer::~MailPeer()
{
    Stop();
}

void MailPeer::AddMessage(std::string uid, std::string message)
{
    std::lock_guard lock(m_mutex);
    m_mailbox.push_back({std::move(uid), std::move(message), false});
}

// The settings are read by the serving thread without a lock, so they must be complete before this
// call. If it fails, a socket that was opened stays in m_listener until Stop closes it.
bool MailPeer::Start()
{
    if (!ListenOnLoopback(4, m_listener, m_port))
        return false;
    m_thread = std::jthread([this] { Serve(); });
    return true;
}

// The flag comes first, then the join, and only then the close, so the thread doesn't poll or
// accept on a closed descriptor. A second call finds nothing to join or close. m_stop stays set,
// so a stopped peer does not serve again.
void MailPeer::Stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listener >= 0)
        ::close(m_listener);
    m_listener = -1;
}

// Returns a copy made under the lock, as the next two getters do, so a test can read it while the
// thread goes on recording.
std::vector<MailPeer::Received> MailPeer::Lines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

std::vector<MailPeer::Delivery> MailPeer::Deliveries() const
{
    std::lock_guard lock(m_mutex);
    return m_deliveries;
}

std::vector<MailPeer::MailboxEntry> MailPeer::Mailbox() const
{
    std::lock_guard lock(m_mutex);
    return m_mailbox;
}

// The thread's main loop. Connection lives for one pass, so its destructor closes the client's
// socket on each way out, including the continue after a failed handshake. Further clients wait in
// the listen backlog meanwhile.
void MailPeer::Serve()
{
    while (!m_stop.load()) {
        pollfd entry{m_listener, POLLIN, 0};
        if (::poll(&entry, 1, 50) <= 0)
            continue;
        const int socket = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        // Counted before the handshake, so a client that refuses the certificate still shows up in
        // Connections().
        ++m_connections;
        Connection connection(socket, m_stop);
        if (m_implicitTls && !connection.AcceptTls(m_identity)) {
            m_handshakeFailed = true;
            continue;
        }
        // A script takes precedence over the protocol: no greeting is sent unless a step sends it,
        // and each new connection starts again at the first step.
        if (!m_script.empty())
            RunScript(connection);
        else if (m_protocol == Protocol::Smtp)
            ServeSmtp(connection);
        else
            ServePop3(connection);
    }
}

// Called after the go-ahead reply has gone out in clear. On false the dialogue must return, which
// closes the connection, because the stream may hold half a handshake.
bool MailPeer::StartTls(Connection& connection)
{
    if (connection.AcceptTls(m_identity))
        return true;
    m_handshakeFailed = true;
    return false;
}

void MailPeer::RunScript(Connection& connection)
{
    for (const Step& step : m_script) {
        switch (step.kind) {
        case Step::Kind::Send:
            connection.Send(step.text);
            break;
        // The line is read before the lock is taken, so a test can call Lines() while the peer
        // still waits for the client. The braces end the lock with this step.
        case Step::Kind::Expect: {
            std::string line;
            if (!connection.ReadLine(line))
                return;
            std::lock_guard lock(m_mutex);
            m_lines.push_back({line, connection.OverTls()});
            break;
        }
        case Step::Kind::Pause:
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(step.text)));
            break;
        case Step::Kind::Close:
            return;
        case Step::Kind::Silence:
            connection.WaitForEnd();
            return;
        }
    }
    // A script that runs out without a Close step keeps the connection open, just as a final
    // Silence step would.
    connection.WaitForEnd();
}

// Answers one command per line until QUIT, a failed read or a failed TLS upgrade. The envelope is
// gathered in delivery over MAIL and RCPT and recorded when DATA ends.
void MailPeer::ServeSmtp(Connection& connection)
{
    connection.Send("220 localhost ESMTP test peer\r\n");
    bool authenticated = false;
    Delivery delivery;
    std::string line;
    while (connection.ReadLine(line)) {
        {
            std::lock_guard lock(m_mutex);
            m_lines.push_back({line, connection.OverTls()});
        }
        // Without a blank, find gives npos and substr takes the whole line. Upper makes the match
        // ignore case: "mail from:<a@b>" gives "MAIL".
        const std::string verb = Upper(line.substr(0, line.find(' ')));
        if (verb == "EHLO") {
            if (m_refuseEhlo) {
                connection.Send("500 5.5.1 Command unrecognized\r\n");
                continue;
            }
            // A hyphen after the code announces further lines, and the SIZE line with a blank ends
            // the reply, so it has to stay last. STARTTLS is left out once TLS is up.
            std::string reply = "250-localhost greets you\r\n250-AUTH LOGIN\r\n";
            if (m_offerStartTls && !connection.OverTls())
                reply += "250-STARTTLS\r\n";
            connection.Send(reply + "250 SIZE 100000000\r\n");
        } else if (verb == "HELO") {
            connection.Send("250 localhost\r\n");
        } else if (verb == "STARTTLS") {
            if (!m_offerStartTls || connection.OverTls()) {
                connection.Send("454 4.7.0 TLS not available\r\n");
                continue;
            }
            connection.Send("220 2.0.0 Ready to start TLS\r\n");
            if (!StartTls(connection))
                return;
        } else if (verb == "AUTH") {
            // Whatever follows AUTH on the line is ignored: the name and the password are always
            // read as the next two lines, in Base64.
            connection.Send("334 VXNlcm5hbWU6\r\n");
            std::string user;
            std::string password;
            if (!connection.ReadLine(user))
                return;
            connection.Send("334 UGFzc3dvcmQ6\r\n");
            if (!connection.ReadLine(password))
                return;
            {
                // These two lines bypass the recording at the top of the loop, so they are
                // recorded here, decoded and with a prefix. The lock ends before the reply is
                // sent.
                std::lock_guard lock(m_mutex);
                m_lines.push_back({"(user) " + Base64Decode(user), connection.OverTls()});
                m_lines.push_back({"(password) " + Base64Decode(password), connection.OverTls()});
            }
            authenticated = Base64Decode(user) == m_user && Base64Decode(password) == m_password;
            connection.Send(authenticated ? "235 2.7.0 Authentication successful\r\n"
                                          : "535 5.7.8 Authentication credentials invalid\r\n");
        } else if (verb == "MAIL") {
            if (m_requireAuthentication && !authenticated) {
                connection.Send("530 5.7.0 Authentication required\r\n");
                continue;
            }
            // A new MAIL starts a fresh envelope and drops the recipients gathered so far.
            delivery = Delivery{Between(line, '<', '>'), {}, {}};
            connection.Send("250 2.1.0 OK\r\n");
        } else if (verb == "RCPT") {
            const std::string address = Between(line, '<', '>');
            // Addresses are compared exactly, including case. A refused one is left out of the
            // envelope, and the client may go on with the others.
            if (m_refusedRecipients.count(address)) {
                connection.Send("550 5.1.1 <" + address + ">: Recipient address rejected\r\n");
                continue;
            }
            delivery.recipients.push_back(address);
            connection.Send("250 2.1.5 OK\r\n");
        } else if (verb == "DATA") {
            connection.Send("354 End data with <CR><LF>.<CR><LF>\r\n");
            std::string data;
            // The strict marker includes the CR LF that ends the last text line. The lenient one
            // lacks that CR and so is found in a strict ending too. Bytes behind the marker stay
            // buffered and are read as the next commands.
            if (!connection.ReadUntil(m_lenientDataEnd ? "\n.\r\n" : "\r\n.\r\n", data))
                return;
            data.resize(data.size() - 3);  // the dot line; the last line end stays
            // Undo the dot-stuffing as a mail server does.
            std::string plain = data[0] == '.' ? data.substr(1) : data;
            // Drops one dot from each line that follows CR LF and starts with two; the first line
            // was handled above. The search resumes at + 3, behind the dot that is kept, so
            // "\r\n..." becomes "\r\n.." and doesn't lose a second dot.
            for (size_t at = plain.find("\r\n.."); at != std::string::npos; at = plain.find("\r\n..", at + 3))
                plain.erase(at + 2, 1);
            delivery.data = plain;
            {
                // Recorded before the 250 goes out, so a client that has read the reply already
                // finds the message in Deliveries().
                std::lock_guard lock(m_mutex);
                m_deliveries.push_back(delivery);
            }
            connection.Send("250 2.0.0 OK queued\r\n");
        } else if (verb == "RSET" || verb == "NOOP") {
            connection.Send("250 2.0.0 OK\r\n");
        } else if (verb == "QUIT") {
            connection.Send("221 2.0.0 Bye\r\n");
            return;
        } else {
            connection.Send("502 5.5.2 Error: command not recognized\r\n");
        }
    }
}

// Answers POP3 commands from m_mailbox. DELE only sets a flag in marked, which belongs to this
// session; QUIT turns the flags into deletions, and a connection that ends otherwise leaves the
// mailbox as it was.
void MailPeer::ServePop3(Connection& connection)
{
    connection.Send("+OK POP3 test peer ready.\r\n");
    bool loggedIn = false;
    std::string user;
    std::vector<bool> marked;
    {
        std::lock_guard lock(m_mutex);
        // marked and m_mailbox share their indexes, so the mailbox must not grow while a session
        // runs.
        marked.assign(m_mailbox.size(), false);
    }
    // Looks up a message by its number, copies it into found and returns the number, or 0 if there
    // is no such message or it is deleted or marked. Text that is no number becomes 0 through atoi
    // and is refused likewise. It takes m_mutex itself, so a caller must not hold that lock.
    auto entry = [&](const std::string& numberText, MailboxEntry& found) {
        const int number = std::atoi(numberText.c_str());
        std::lock_guard lock(m_mutex);
        if (number < 1 || static_cast<size_t>(number) > m_mailbox.size() || m_mailbox[static_cast<size_t>(number) - 1].deleted ||
            marked[static_cast<size_t>(number) - 1])
            return 0;
        found = m_mailbox[static_cast<size_t>(number) - 1];
        return number;
    };
    std::string line;
    while (connection.ReadLine(line)) {
        {
            std::lock_guard lock(m_mutex);
            m_lines.push_back({line, connection.OverTls()});
        }
        const size_t blank = line.find(' ');
        const std::string verb = Upper(line.substr(0, blank));
        // Keeps its case and may hold several words: "TOP 1 10" gives the argument "1 10".
        const std::string argument = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        MailboxEntry found;
        // An STLS that is not on offer, or comes when TLS is already up, falls through to the
        // unknown-command replies below.
        if (verb == "STLS" && m_offerStartTls && !connection.OverTls()) {
            connection.Send("+OK Begin TLS negotiation now.\r\n");
            if (!StartTls(connection))
                return;
        } else if (verb == "USER") {
            user = argument;
            connection.Send("+OK\r\n");
        } else if (verb == "PASS") {
            loggedIn = user == m_user && argument == m_password;
            connection.Send(loggedIn ? "+OK Logged in.\r\n" : "-ERR [AUTH] Authentication failed.\r\n");
        } else if (verb == "QUIT") {
            {
                std::lock_guard lock(m_mutex);
                // Entries are flagged rather than erased, so Mailbox() can still show them and the
                // later messages keep their numbers.
                for (size_t index = 0; index < marked.size(); ++index) {
                    if (marked[index])
                        m_mailbox[index].deleted = true;
                }
            }
            connection.Send("+OK Logging out.\r\n");
            // The gate for the commands below: a branch that needs a login must come after it.
            return;
        } else if (!loggedIn) {
            connection.Send("-ERR Unknown command.\r\n");
        } else if (verb == "STAT") {
            size_t count = 0;
            size_t size = 0;
            std::lock_guard lock(m_mutex);
            for (size_t index = 0; index < m_mailbox.size(); ++index) {
                if (!m_mailbox[index].deleted && !marked[index]) {
                    ++count;
                    // Counts the stored bytes, without stuffed dots: two messages of 120 and 200
                    // bytes give "+OK 2 320".
                    size += m_mailbox[index].message.size();
                }
            }
            connection.Send("+OK " + std::to_string(count) + " " + std::to_string(size) + "\r\n");
        } else if (verb == "LIST" && !argument.empty()) {
            const int number = entry(argument, found);
            connection.Send(number ? "+OK " + std::to_string(number) + " " + std::to_string(found.message.size()) + "\r\n"
                                   : "-ERR There's no message " + argument + ".\r\n");
        } else if (verb == "UIDL" && !argument.empty()) {
            const int number = entry(argument, found);
            connection.Send(number ? "+OK " + std::to_string(number) + " " + found.uid + "\r\n"
                                   : "-ERR There's no message " + argument + ".\r\n");
        } else if (verb == "UIDL") {
            std::string reply = "+OK\r\n";
            std::lock_guard lock(m_mutex);
            // Numbers are positions in the mailbox plus one and leave gaps: with the second of
            // three messages deleted, the list shows 1 and 3.
            for (size_t index = 0; index < m_mailbox.size(); ++index) {
                if (!m_mailbox[index].deleted && !marked[index])
                    reply += std::to_string(index + 1) + " " + m_mailbox[index].uid + "\r\n";
            }
            connection.Send(reply + ".\r\n");
        } else if (verb == "RETR") {
            if (!entry(argument, found)) {
                connection.Send("-ERR There's no message " + argument + ".\r\n");
                continue;
            }
            // The size is that of the stored message; dots or a line end added by DotStuffed are
            // not counted in it.
            connection.Send("+OK " + std::to_string(found.message.size()) + " octets\r\n" + DotStuffed(found.message) +
                            ".\r\n");
        } else if (verb == "TOP") {
            const size_t second = argument.find(' ');
            if (second == std::string::npos || !entry(argument.substr(0, second), found)) {
                connection.Send("-ERR There's no message " + argument + ".\r\n");
                continue;
            }
            // A count that is no number, or a negative one, gives no body lines, so only the
            // headers are sent.
            int lines = std::atoi(argument.substr(second + 1).c_str());
            const size_t headerEnd = found.message.find("\r\n\r\n");
            // The headers go out with the blank line that ends them; a message without a blank
            // line goes out whole, and the loop below then has nothing left to add.
            std::string top = found.message.substr(0, headerEnd == std::string::npos ? found.message.size() : headerEnd + 4);
            size_t at = headerEnd == std::string::npos ? found.message.size() : headerEnd + 4;
            // Adds body lines until the count or the message runs out. For "S:
            // x\r\n\r\nab\r\ncd\r\n" and a count of 1, the body starts at 8, the line end is found
            // at 10, and "ab\r\n" up to 12 is added. A last line without CR LF is taken to the
            // end.
            while (lines-- > 0 && at < found.message.size()) {
                const size_t end = found.message.find("\r\n", at);
                const size_t stop = end == std::string::npos ? found.message.size() : end + 2;
                top += found.message.substr(at, stop - at);
                at = stop;
            }
            connection.Send("+OK\r\n" + DotStuffed(top) + ".\r\n");
        } else if (verb == "DELE") {
            const int number = entry(argument, found);
            if (number) {
                // Taken only after entry has released the same mutex, which can't be locked twice
                // by one thread.
                std::lock_guard lock(m_mutex);
                marked[static_cast<size_t>(number) - 1] = true;
            }
            connection.Send(number ? "+OK Marked to be deleted.\r\n" : "-ERR There's no message " + argument + ".\r\n");
        } else {
            connection.Send("-ERR Unknown command.\r\n");
        }
    }
}

}  // namespace testing_support
