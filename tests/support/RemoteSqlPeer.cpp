// The first-version test server: accepting connections, reading frames with the peer
// codec, the session cipher from the server's side and the answers from its database.
#include "support/RemoteSqlPeer.h"

#include "foundation/Conversions.h"
#include "foundation/StringCipher.h"
#include "support/LoopbackListener.h"
#include "support/PeerFrames.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>

namespace testing_support {
namespace {

// Plays the server end of the link on a loopback port. One thread accepts connections and gives
// each a worker, which gathers bytes, cuts frames off the front, deciphers and records them, and
// lets Handle pick the answer by code. The keys of a connection live in its Session; an enciphered
// identification sets them, and payloads after it are enciphered both ways. What the tests read
// back is shared under m_lock, with m_changed waking those who wait, while the SQLite handle has
// its own lock. Answers and keys are best set before a device connects.
constexpr int kPollSliceMs = 20;
constexpr char16_t kFieldSeparator = u'\x0008';
// Stands between the columns of one row or header; each row travels in a frame of its own.
constexpr char kRowSeparator = '\x05';

// Gives at least one field, even for empty text, and keeps empty ones so that positions hold:
// split at ',', "a,,b" gives "a", "" and "b".
std::vector<CString> SplitText(const CString& text, char16_t separator)
{
    std::vector<CString> fields;
    int start = 0;
    for (;;) {
        const int at = text.Find(separator, start);
        if (at < 0) {
            fields.push_back(text.Mid(start));
            return fields;
        }
        fields.push_back(text.Mid(start, at - start));
        start = at + 1;
    }
}

CString CodePageText(const std::string& bytes)
{
    return bytes.empty() ? CString() : MultiByteToString(bytes.data(), static_cast<int>(bytes.size()), 1);
}

// Parses the products from position at on, each a multiple of its key digit's code.
bool ParseProducts(const std::string& digits, size_t at, const std::string& key, size_t index, std::u16string& out)
{
    if (at == digits.size())
        return true;
    // The factor is the character code of the key digit, so '1' counts as 49; the six digits are
    // used in rotation.
    const int factor = key[index % 6];
    // Nothing marks where a product ends, so widths are tried in turn and a choice is undone when
    // the rest cannot be read. Printable ASCII times 48 to 57 gives 1536 to 7182, hence four
    // digits first: under key digit '1', "3185" is 65 * 49 and reads as 'A'. Seven digits hold the
    // largest product, 65535 * 57 = 3735495.
    for (size_t width = 4; width <= 7 && at + width <= digits.size(); ++width) {
        const long product = std::atol(digits.substr(at, width).c_str());
        if (product % factor != 0 || product / factor > 0xFFFF || product / factor < 1)
            continue;
        out.push_back(static_cast<char16_t>(product / factor));
        if (ParseProducts(digits, at + width, key, index + 1, out))
            return true;
        out.pop_back();
    }
    // Two or three digits come from character codes up to 20, such as 13 * 49 = 637. They are
    // tried last, as a short piece of a longer product may divide evenly too.
    for (size_t width = 3; width >= 2 && at + width <= digits.size(); --width) {
        const long product = std::atol(digits.substr(at, width).c_str());
        if (product % factor != 0 || product / factor < 1)
            continue;
        out.push_back(static_cast<char16_t>(product / factor));
        if (ParseProducts(digits, at + width, key, index + 1, out))
            return true;
        out.pop_back();
    }
    return false;
}

}  // namespace

// State of one connection. It lives on the stack of Serve and is used by that worker alone, so it
// needs no lock.
struct RemoteSqlPeer::Session {
    int line = -1;
    bool enciphered = false;
    CString inKey;   // deciphers what the device sends
    CString outKey;  // enciphers what the server sends
    int framesRead = 0;
    int cutAfter = -1;
    std::stop_token stop;
};

// Text shorter than the six key digits gives an empty password, as do six digits with nothing
// behind them; products that cannot be read give "?", so a test can tell the cases apart.
CString RecoverScrambledPassword(const CString& scrambled)
{
    const std::string text = scrambled.ToUtf8();
    if (text.size() < 6)
        return CString();
    std::u16string password;
    if (!ParseProducts(text.substr(6), 0, text.substr(0, 6), 0, password))
        return CString(u"?");
    return CString(password);
}

RemoteSqlPeer::RemoteSqlPeer(const std::filesystem::path& database) : m_databasePath(database)
{
    sqlite3_open_v2(database.string().c_str(), &m_database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
}

RemoteSqlPeer::~RemoteSqlPeer()
{
    // Workers use the database handle, so they must be joined before it is closed.
    Stop();
    if (m_database)
        sqlite3_close(m_database);
}

bool RemoteSqlPeer::Start()
{
    if (!ListenOnLoopback(16, m_listener, m_port))
        return false;
    return m_acceptor.Start([this](std::stop_token stop) { Accept(stop); });
}

void RemoteSqlPeer::Stop()
{
    // The acceptor goes first: once it is joined, no new worker can join the list behind the
    // splice below.
    m_acceptor.RequestStop();
    m_acceptor.Join();
    std::list<platform::Thread> workers;
    {
        std::lock_guard<std::mutex> guard(m_threadsLock);
        // Splicing relinks the nodes without moving the Thread objects, and the joins then run
        // without the lock.
        workers.splice(workers.end(), m_workers);
    }
    for (platform::Thread& worker : workers) {
        worker.RequestStop();
        worker.Join();
    }
    if (m_listener >= 0)
        ::close(m_listener);
    m_listener = -1;
}

void RemoteSqlPeer::SetRequestHandler(const std::string& code, RequestHandler handler)
{
    // Handle looks this map up without a lock, so handlers belong in place before a device
    // connects.
    m_requestHandlers[code] = std::move(handler);
}

void RemoteSqlPeer::SetRequestAnswer(const std::string& code, const std::string& answerCode, const std::string& payload)
{
    m_requestAnswers[code] = {answerCode, payload};
}

void RemoteSqlPeer::Accept(std::stop_token stop)
{
    while (!stop.stop_requested()) {
        pollfd entry{m_listener, POLLIN, 0};
        if (::poll(&entry, 1, kPollSliceMs) <= 0)
            continue;
        const int line = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (line < 0)
            continue;
        const int on = 1;
        ::setsockopt(line, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        {
            std::lock_guard<std::mutex> guard(m_lock);
            ++m_connections;
        }
        m_changed.notify_all();
        std::lock_guard<std::mutex> guard(m_threadsLock);
        m_workers.emplace_back();
        m_workers.back().Start([this, line](std::stop_token workerStop) { Serve(workerStop, line); });
    }
}

void RemoteSqlPeer::Record(const std::string& code, const std::string& payload)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Keep-alives are counted apart, so the codes a test compares do not depend on how many
        // happened to come.
        if (code == "96") {
            ++m_keepAlives;
        } else {
            m_codes.push_back(code);
            m_lastPayloads[code] = payload;
        }
    }
    m_changed.notify_all();
}

void RemoteSqlPeer::Serve(std::stop_token stop, int line)
{
    Session session;
    session.line = line;
    // Reading and resetting in one step gives the cut to a single connection, even when two start
    // together.
    session.cutAfter = m_cutAfter.exchange(-1);
    session.stop = stop;
    // Read once: a later SetSilent does not change this connection. Silent ones still record their
    // frames.
    const bool silent = m_silent.load();
    std::string input;
    while (!stop.stop_requested()) {
        PeerFrame frame;
        size_t used = 0;
        // Decoding comes before polling, because one read may bring several frames or part of one;
        // the rest waits in input.
        if (PeerDecodeFrame(false, input, frame, used)) {
            input.erase(0, used);
            ++session.framesRead;
            std::string payload = frame.payload;
            if (session.enciphered && !payload.empty())
                payload = PeerCipher(session.inKey, payload, false);
            Record(frame.code, payload);
            // The last frame is recorded but not answered: with a cut after 3, the third one shows
            // in Codes() and the line closes.
            if (session.cutAfter >= 0 && session.framesRead >= session.cutAfter)
                break;
            if (!silent && !Handle(session, frame.code, payload))
                break;
            continue;
        }
        pollfd entry{line, POLLIN, 0};
        if (::poll(&entry, 1, kPollSliceMs) <= 0)
            continue;
        char chunk[65536];
        const ssize_t got = ::recv(line, chunk, sizeof chunk, 0);
        if (got <= 0)
            break;
        input.append(chunk, static_cast<size_t>(got));
    }
    ::shutdown(line, SHUT_RDWR);
    ::close(line);
}

bool RemoteSqlPeer::Send(Session& session, const std::string& code, const std::string& payload)
{
    const std::string body = session.enciphered ? PeerCipher(session.outKey, payload, true) : payload;
    std::string frame = PeerEncodeFrame(false, code, 0, body);
    const size_t stallAfter = m_stallAfter.load();
    // The limit counts bytes of the encoded frame, not the payload: with 100, a frame of 100 bytes
    // goes out whole and one of 250 stops after 100. The exchange lets one thread alone claim the
    // stall when several send at once.
    const bool stall = stallAfter > 0 && frame.size() > stallAfter && m_stallAfter.exchange(0) == stallAfter;
    if (stall) {
        // Counted before the bytes go: the device may refuse them and close the line before
        // the last of them is written.
        ++m_framesStalled;
        frame.resize(stallAfter);
    }
    size_t written = 0;
    while (written < frame.size()) {
        // MSG_NOSIGNAL turns a line the device has closed into an error return instead of a
        // SIGPIPE that would end the process.
        const ssize_t put = ::send(session.line, frame.data() + written, frame.size() - written, MSG_NOSIGNAL);
        if (put <= 0)
            return false;
        written += static_cast<size_t>(put);
    }
    if (stall) {
        char dropped[4096];
        while (::recv(session.line, dropped, sizeof dropped, 0) > 0) {
        }
        return false;
    }
    return true;
}

// Returns whether the session goes on; false makes Serve close the line. Keep-alives are settled
// before the handlers are consulted, and a handler replaces the built-in answer to its code, so
// one for "01" also leaves the session without keys.
bool RemoteSqlPeer::Handle(Session& session, const std::string& code, const std::string& payload)
{
    if (code == "96")
        return true;
    const auto handler = m_requestHandlers.find(code);
    if (handler != m_requestHandlers.end()) {
        if (code == "04") {
            std::lock_guard<std::mutex> guard(m_lock);
            m_image += payload;
            m_imageBlocks.push_back(payload.size());
        }
        for (const auto& [answerCode, answerPayload] : handler->second(payload))
            if (!Send(session, answerCode, answerPayload))
                return false;
        return true;
    }
    if (code == "01") {
        PeerIdentification identification;
        std::string fields = payload;
        if (payload.size() >= 3 && payload[1] == '3') {
            identification.enciphered = true;
            // Puts a plain head before the deciphered rest, so both forms split alike: parts[0] is
            // the empty text before the first separator, parts[1] the "2" and parts[2] the client
            // id. The literal is in pieces because "\x082" would be read as one hex escape.
            fields = "\x08" "2" "\x08" + PeerCipher(m_password, payload.substr(3), false);
        }
        const std::vector<CString> parts = SplitText(CodePageText(fields), kFieldSeparator);
        if (parts.size() >= 10) {
            identification.clientId = parts[2];
            identification.terminalNumber = parts[3];
            identification.terminalId = parts[4];
            identification.deviceDescriptor = parts[5];
            identification.scrambledPassword = parts[6];
            identification.password = RecoverScrambledPassword(parts[6]);
            identification.timeout = parts[8];
            identification.tries = parts[9];
        }
        // A fixed answer replaces the token as well, yet the keys below still come from m_token;
        // to keep an enciphered session going it must carry that token itself.
        const std::string answer = m_identificationAnswer.empty() ? "OK" + m_token : m_identificationAnswer;
        if (identification.enciphered) {
            // The answer goes out under the password; the session keys follow it.
            session.enciphered = true;
            session.outKey = m_password;
        }
        if (identification.enciphered) {
            const CString token = CString::FromUtf8(m_token);
            // With a password of 16 characters and a token of 32, the send key is the password and
            // the token's last 16, the receive key the password and its first 16.
            identification.sendKey = m_password.Right(16) + token.Right(16);
            identification.receiveKey = m_password.Left(16) + token.Left(16);
        }
        // What the peer saw is kept before it answers: a device that has read the answer
        // finds it recorded.
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_identifications.push_back(identification);
        }
        m_changed.notify_all();
        const bool sent = Send(session, "02", answer);
        if (identification.enciphered) {
            // Switched after the answer is out and before Serve reads on, so the next frame is
            // deciphered with the new key.
            session.inKey = identification.sendKey;
            session.outKey = identification.receiveKey;
        }
        // Looks at the start of the text alone, since "NOTOK" contains "OK" too.
        return sent && answer.rfind("OK", 0) == 0;
    }
    if (code == "19") {
        PeerDatabaseLogin login;
        login.fields = SplitText(Utf8ToString(payload.data(), static_cast<int>(payload.size())), kFieldSeparator);
        if (login.fields.size() >= 5)
            login.password = UnscrambleText(login.fields[login.fields[0] == CString(u"2") ? 6 : 4], m_fieldKey, true);
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_logins.push_back(login);
        }
        return Send(session, "12", m_databaseAnswer);
    }
    if (code == "13") {
        std::string endless;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_statements.push_back(Utf8ToString(payload.data(), static_cast<int>(payload.size())));
            // Copied, because the endless sending must not hold m_lock and block the accessors.
            endless = m_endlessAnnounced;
        }
        if (!endless.empty())
            return SendEndlessRows(session, endless);
        return RunSql(session, payload);
    }
    if (code == "32")
        return Send(session, "33", m_dateTime);
    if (code == "04") {
        std::lock_guard<std::mutex> guard(m_lock);
        m_image += payload;
        m_imageBlocks.push_back(payload.size());
        return true;
    }
    if (code == "05") {
        const auto answer = m_requestAnswers.find("05");
        if (answer != m_requestAnswers.end())
            return Send(session, answer->second.first, answer->second.second);
        return Send(session, "06", "OK");
    }
    if (code == "16" || code == "97")
        return true;
    if (code == "90")
        return false;
    const auto answer = m_requestAnswers.find(code);
    if (answer != m_requestAnswers.end())
        return Send(session, answer->second.first, answer->second.second);
    return true;
}

bool RemoteSqlPeer::RunSql(Session& session, const std::string& text)
{
    std::string sql = text;
    // The search resumes at the same position, where the erase closed the gap. Only this exact
    // lower-case spelling, eight characters long, is dropped.
    for (size_t at = 0; m_noLockAccepted && (at = sql.find("(nolock)", at)) != std::string::npos;)
        sql.erase(at, 8);
    std::vector<std::string> rows;
    std::string header;
    std::string error;
    bool hasColumns = false;
    {
        // Workers and Query share one handle. Rows are gathered under the lock and sent after its
        // release, so a slow device holds up no other connection and the row count is known for
        // the first answer frame.
        std::lock_guard<std::mutex> guard(m_databaseLock);
        // Stays null for blank text or a lone comment, which is then answered with "OK0" and "17".
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_database, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr) !=
            SQLITE_OK) {
            error = sqlite3_errmsg(m_database);
        } else if (statement != nullptr) {
            const int columns = sqlite3_column_count(statement);
            hasColumns = columns > 0;
            for (int c = 0; c < columns; ++c)
                header += (c > 0 ? std::string(1, kRowSeparator) : std::string()) + sqlite3_column_name(statement, c);
            int step = SQLITE_ROW;
            while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
                std::string row;
                for (int c = 0; c < columns; ++c) {
                    // NULL comes back as a null pointer and travels as empty text, so the device
                    // cannot tell the two apart.
                    const unsigned char* text = sqlite3_column_text(statement, c);
                    row += (c > 0 ? std::string(1, kRowSeparator) : std::string()) +
                           (text ? reinterpret_cast<const char*>(text) : "");
                }
                rows.push_back(std::move(row));
            }
            if (step != SQLITE_DONE)
                error = sqlite3_errmsg(m_database);
            sqlite3_finalize(statement);
        }
    }
    if (!error.empty())
        return Send(session, "15", "NOTOK" + error);
    // Counts rows returned, not rows changed. A SELECT with two rows sends "15" with "OK2", "14"
    // with the column names, two more "14" and "17"; a plain INSERT sends "OK0" and "17".
    if (!Send(session, "15", "OK" + std::to_string(rows.size())))
        return false;
    if (hasColumns && !Send(session, "14", header))
        return false;
    for (const std::string& row : rows) {
        if (!Send(session, "14", row))
            return false;
    }
    return Send(session, "17", "");
}

bool RemoteSqlPeer::SendEndlessRows(Session& session, const std::string& announced)
{
    if (!Send(session, "15", "OK" + announced) || !Send(session, "14", "N"))
        return false;
    const std::string row(40, 'r');
    while (!session.stop.stop_requested() && Send(session, "14", row))
        ++m_endlessRowsSent;
    return false;
}

// Takes the same lock as RunSql, so it does not run in the middle of a device's statement. SQL
// that does not compile gives an empty result, like one without rows.
std::vector<std::vector<std::string>> RemoteSqlPeer::Query(const std::string& sql)
{
    std::lock_guard<std::mutex> guard(m_databaseLock);
    std::vector<std::vector<std::string>> rows;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_database, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        return rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int c = 0; c < sqlite3_column_count(statement); ++c) {
            const unsigned char* text = sqlite3_column_text(statement, c);
            row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    return rows;
}

int RemoteSqlPeer::Connections() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_connections;
}

std::vector<PeerIdentification> RemoteSqlPeer::Identifications() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_identifications;
}

std::vector<PeerDatabaseLogin> RemoteSqlPeer::DatabaseLogins() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_logins;
}

std::vector<CString> RemoteSqlPeer::Statements() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_statements;
}

std::vector<std::string> RemoteSqlPeer::Codes() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_codes;
}

std::string RemoteSqlPeer::LastPayload(const std::string& code) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_lastPayloads.find(code);
    return found != m_lastPayloads.end() ? found->second : std::string();
}

int RemoteSqlPeer::KeepAlives() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_keepAlives;
}

bool RemoteSqlPeer::WaitForKeepAlives(int n, int milliseconds) const
{
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::milliseconds(milliseconds), [&] { return m_keepAlives >= n; });
}

std::string RemoteSqlPeer::ImageData() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_image;
}

std::vector<size_t> RemoteSqlPeer::ImageBlockSizes() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_imageBlocks;
}

bool RemoteSqlPeer::WaitFor(const std::function<bool(const std::vector<std::string>&)>& done, int milliseconds) const
{
    std::unique_lock<std::mutex> guard(m_lock);
    // The predicate runs with m_lock held, so it must keep to the list it is given: calling an
    // accessor of the peer that takes the lock would deadlock.
    return m_changed.wait_for(guard, std::chrono::milliseconds(milliseconds), [&] { return done(m_codes); });
}

}  // namespace testing_support
