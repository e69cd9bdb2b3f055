// The second-version test server: the line (TCP or tty, serial acknowledgements, the
// session cipher, cuts), the session loop and the answers to uploads, downloads and the
// short requests.
#include "support/SyncPeer.h"

#include "foundation/Conversions.h"
#include "support/LoopbackListener.h"
#include "support/PeerFrames.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace testing_support {
namespace {

// Plays the server end of a framed sync protocol on its own thread, over a loopback TCP socket or
// a tty. ServeTcp or ServeTty makes a Line for each session; Serve passes the frames from
// Line::Receive to Handle, which answers through Line::Send, until one of them returns false. Line
// holds what belongs to one session: sequence characters, cipher keys and the cut. Queues, records
// and counters live in SyncPeer, outlast the session and are shared with the test under m_lock.
constexpr int kPollSliceMs = 20;
constexpr size_t kPiece = 1000;
// Resends after the first attempt, so a serial frame goes out at most six times.
constexpr int kResends = 5;

// Padded(42, 10) gives "0000000042". A number wider than the field is kept whole; the comparison
// keeps the unsigned subtraction from wrapping.
std::string Padded(size_t value, size_t width)
{
    std::string text = std::to_string(value);
    return std::string(width > text.size() ? width - text.size() : 0, '0') + text;
}

}  // namespace

// The link of one session. Only a serial line uses acknowledgements and resends; over TCP a frame
// counts as sent once its bytes are written. After a cut, reading and writing both fail, which
// ends the session.
class SyncPeer::Line : public SyncPeerSession {
public:
    Line(SyncPeer& peer, int fd, bool serial, std::stop_token stop) : m_peer(peer), m_fd(fd), m_serial(serial), m_stop(stop)
    {
        // Taking the value and leaving -1 makes a cut apply to one session only; the next one runs
        // uncut unless the test sets it again.
        m_cutAt = peer.m_cutAt.exchange(-1);
    }

    // Sends the leading part of a frame, to leave the device with a broken one. It is not counted
    // or noted, waits for no acknowledgement and leaves the sequence character as it was.
    bool SendFirstBytes(const std::string& code, const std::string& payload, size_t count) override
    {
        const std::string body = m_enciphered ? PeerCipher(m_outKey, payload, true) : payload;
        const std::string frame = PeerEncodeFrame(m_serial, code, m_sendSequence, body);
        return WriteAll(frame.substr(0, std::min(count, frame.size())));
    }

    bool Send(const std::string& code, const std::string& payload) override
    {
        // Counted once, before the first attempt: resends do not move the cut, and a frame that
        // meets the cut is not sent.
        if (!Count(">" + code))
            return false;
        for (int attempt = 0; attempt <= kResends; ++attempt) {
            const std::string body = m_enciphered ? PeerCipher(m_outKey, payload, true) : payload;
            if (!WriteAll(PeerEncodeFrame(m_serial, code, m_sendSequence, body)))
                return false;
            if (!m_serial)
                return true;
            const int answer = WaitForAcknowledge();
            if (answer == 0)
                return false;
            // The sequence character changes only on a matching acknowledgement. After answer 2
            // the loop sends the frame again with the same character, by which the receiver can
            // tell a repeat.
            if (answer == 1) {
                m_sendSequence = m_sendSequence == '0' ? '1' : '0';
                return true;
            }
        }
        return false;
    }

    bool Receive(std::string& code, std::string& payload) override
    {
        for (;;) {
            // Acknowledgements that nobody waits for any more are taken out before decoding.
            if (m_serial)
                DropControlMessages();
            PeerFrame frame;
            size_t used = 0;
            // A failed decode is taken as a frame still incomplete: more bytes are added and
            // decoding starts again from the front of the buffer.
            if (!PeerDecodeFrame(m_serial, m_input, frame, used)) {
                if (!ReadMore())
                    return false;
                continue;
            }
            // Bytes behind the frame stay buffered for the next call.
            m_input.erase(0, used);
            if (m_serial) {
                if (!PeerChecksumMatches(frame)) {
                    // \x15 between \x16 and \x17 refuses the frame; nothing is recorded and the
                    // expected sequence stays, so the resend is taken as new.
                    WriteAll(std::string("\x16\x15\x17"));
                    continue;
                }
                if (frame.sequence != m_expectedSequence) {
                    // The repeat is acknowledged with its own character, since the first
                    // acknowledgement may have been lost, but it is not recorded twice.
                    WriteAll(std::string("\x16\x06") + frame.sequence + "\x17");
                    continue;  // a repeat of a frame already taken
                }
            }
            // A new frame is recorded before it is acknowledged: a device whose send has
            // returned finds it recorded.
            const bool keepAlive = frame.code == "96";
            // Count runs only further down, hence the + 1: with m_cutAt 3 and two frames counted,
            // this third one is the cut frame and stays out of the records. On a serial line it is
            // still acknowledged before the line goes dead.
            const bool cutHere = !keepAlive && !m_cut && m_frames + 1 == m_cutAt;
            std::string taken;
            if (!keepAlive)
                taken = m_enciphered ? PeerCipher(m_inKey, frame.payload, false) : frame.payload;
            {
                std::lock_guard<std::mutex> guard(m_peer.m_lock);
                if (keepAlive) {
                    ++m_peer.m_keepAlives;
                } else if (!cutHere && !m_cut) {
                    m_peer.m_codes.push_back(frame.code);
                    m_peer.m_lastPayloads[frame.code] = taken;
                    if (frame.code == "97")
                        m_peer.m_aborts.push_back(taken);
                }
            }
            if (m_serial) {
                WriteAll(std::string("\x16\x06") + frame.sequence + "\x17");
                m_expectedSequence = m_expectedSequence == '0' ? '1' : '0';
            }
            // Keep-alives are acknowledged but not counted, noted or handed on, so their timing
            // does not shift the cut.
            if (keepAlive)
                continue;
            if (!Count("<" + frame.code))
                return false;
            code = frame.code;
            payload = std::move(taken);
            return true;
        }
    }

    // The modem's side of the dialling: waits for "ATDT...\r" and connects.
    bool Dial()
    {
        for (;;) {
            const size_t at = m_input.find("ATDT");
            if (at != std::string::npos) {
                const size_t end = m_input.find('\r', at);
                if (end != std::string::npos) {
                    // Anything before the dial command goes too; bytes after the '\r' stay as the
                    // start of the session.
                    m_input.erase(0, end + 1);
                    return WriteAll("\r\nCONNECT\r\n");
                }
            }
            if (!ReadMore())
                return false;
        }
    }

    bool WriteAll(const std::string& bytes)
    {
        if (m_cut)
            return false;
        size_t written = 0;
        while (written < bytes.size()) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
            // that would end the test program. send works on sockets only, so a tty needs write.
            const ssize_t put = m_serial ? ::write(m_fd, bytes.data() + written, bytes.size() - written)
                                         : ::send(m_fd, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
            if (put <= 0)
                return false;
            written += static_cast<size_t>(put);
        }
        return true;
    }

    // Takes effect from the next frame in each direction. inKey deciphers what the device sends,
    // outKey enciphers what goes to it.
    void StartCipher(const CString& inKey, const CString& outKey)
    {
        m_enciphered = true;
        m_inKey = inKey;
        m_outKey = outKey;
    }
    bool Enciphered() const { return m_enciphered; }
    bool Cut() const { return m_cut; }

private:
    // Counts a frame; at the cut frame the line goes dead for this session.
    bool Count(const std::string& entry)
    {
        if (m_cut)
            return false;
        // Frames of both directions share this counter, so a cut position is an index into the
        // session's whole exchange.
        ++m_frames;
        if (m_frames == m_cutAt) {
            m_cut = true;
            m_peer.Note("cut " + entry);
            // A TCP device sees the connection end. A tty stays open and merely falls silent, as
            // WriteAll and ReadMore refuse from now on.
            if (!m_serial)
                ::shutdown(m_fd, SHUT_RDWR);
            return false;
        }
        m_peer.Note(entry);
        return true;
    }

    bool ReadMore()
    {
        if (m_cut)
            return false;
        // Measured from each call, so the limit bounds one silence and not the length of the
        // session.
        const auto start = std::chrono::steady_clock::now();
        while (!m_stop.stop_requested()) {
            pollfd entry{m_fd, POLLIN, 0};
            // Short slices let a stop request be noticed within about 20 ms even when the device
            // sends nothing.
            const int ready = ::poll(&entry, 1, kPollSliceMs);
            if (ready > 0) {
                char chunk[65536];
                const ssize_t got = ::read(m_fd, chunk, sizeof chunk);
                if (got <= 0)
                    return false;
                m_input.append(chunk, static_cast<size_t>(got));
                return true;
            }
            if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(m_peer.m_silenceLimitMs.load()))
                return false;
        }
        return false;
    }

    void DropControlMessages()
    {
        for (;;) {
            const size_t start = m_input.find('\x16');
            if (start == std::string::npos || start + 1 >= m_input.size())
                return;
            const char kind = m_input[start + 1];
            // A refusal is 3 bytes long and an acknowledgement 4, with its sequence character
            // third. One that has not fully arrived stays in the buffer; whatever stood before a
            // complete one is dropped with it.
            if (kind == '\x15' && start + 2 < m_input.size())
                m_input.erase(0, start + 3);
            else if (kind == '\x06' && start + 3 < m_input.size())
                m_input.erase(0, start + 4);
            else
                return;
        }
    }

    // 1 acknowledged with the right sequence character, 2 refused or another one, 0 gone.
    int WaitForAcknowledge()
    {
        for (;;) {
            const size_t start = m_input.find('\x16');
            if (start != std::string::npos && start + 2 < m_input.size()) {
                if (m_input[start + 1] == '\x15') {
                    m_input.erase(0, start + 3);
                    return 2;
                }
                if (m_input[start + 1] == '\x06' && start + 3 < m_input.size()) {
                    const char sequence = m_input[start + 2];
                    m_input.erase(0, start + 4);
                    // With '0' sent, \x16 \x06 '0' \x17 gives 1 and the same message with '1'
                    // gives 2, which leads to a resend.
                    return sequence == m_sendSequence ? 1 : 2;
                }
            }
            if (!ReadMore())
                return 0;
        }
    }

    SyncPeer& m_peer;
    // Not owned: ServeTcp closes its socket after the session, and Stop closes the tty.
    int m_fd;
    bool m_serial;
    std::stop_token m_stop;
    std::string m_input;
    // Each direction has its own character, alternating between '0' and '1' from the start of the
    // session.
    char m_sendSequence = '0';
    char m_expectedSequence = '0';
    bool m_enciphered = false;
    CString m_inKey;
    CString m_outKey;
    int m_frames = 0;
    // -1 means no cut, as the frame counter is never negative.
    int m_cutAt = -1;
    bool m_cut = false;
};

SyncPeer::SyncPeer() = default;

SyncPeer::~SyncPeer()
{
    Stop();
}

bool SyncPeer::StartTcp()
{
    if (!ListenOnLoopback(4, m_listener, m_port))
        return false;
    return m_thread.Start([this](std::stop_token stop) { ServeTcp(stop); });
}

bool SyncPeer::StartTty(const std::string& path, bool modem)
{
    m_tty = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_tty < 0)
        return false;
    // Raw mode switches off echo, line editing and newline translation, which would alter the
    // frames. If a call here fails, m_tty stays set and Stop closes it.
    termios raw{};
    if (::tcgetattr(m_tty, &raw) != 0)
        return false;
    ::cfmakeraw(&raw);
    if (::tcsetattr(m_tty, TCSANOW, &raw) != 0)
        return false;
    // Set before the thread starts, because ServeTty reads it without a lock.
    m_modem = modem;
    return m_thread.Start([this](std::stop_token stop) { ServeTty(stop); });
}

void SyncPeer::Stop()
{
    // The thread is joined before the descriptors are closed, since it polls and reads them.
    // Setting them to -1 keeps a second Stop, as from the destructor, from closing them twice.
    m_thread.RequestStop();
    m_thread.Join();
    if (m_listener >= 0)
        ::close(m_listener);
    m_listener = -1;
    if (m_tty >= 0)
        ::close(m_tty);
    m_tty = -1;
}

void SyncPeer::QueueUploadAnswers(std::vector<std::string> answers)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_uploadAnswers.insert(m_uploadAnswers.end(), answers.begin(), answers.end());
}

void SyncPeer::QueueDownload(SyncDownload download)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_downloads.push_back(std::move(download));
}

void SyncPeer::SetOnlineAnswer(std::vector<std::string> pieces, const std::string& end)
{
    // Written without m_lock and read by the server thread, as are the handlers below, so both are
    // to be set before the server starts.
    m_onlinePieces = std::move(pieces);
    m_onlineEnd = end;
}

void SyncPeer::SetHandler(const std::string& code, Handler handler)
{
    m_handlers[code] = std::move(handler);
}

// Takes m_lock, which is not recursive. Line::Send and Line::Receive come through here, so neither
// may be called with the lock held.
void SyncPeer::Note(const std::string& entry)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_trace.push_back(entry);
}

void SyncPeer::ServeTcp(std::stop_token stop)
{
    // Connections are served one after another; a second device waits in the listen queue until
    // the current session ends.
    while (!stop.stop_requested()) {
        pollfd entry{m_listener, POLLIN, 0};
        if (::poll(&entry, 1, kPollSliceMs) <= 0)
            continue;
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Without Nagle's delay small frames leave at once instead of waiting for earlier data to
        // be acknowledged.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        {
            Line line(*this, fd, false, stop);
            Serve(line);
        }
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // Counted after the socket is closed and whichever way the session ended, so a waiting
            // test finds it finished.
            ++m_sessions;
        }
        m_changed.notify_all();
    }
}

void SyncPeer::ServeTty(std::stop_token stop)
{
    while (!stop.stop_requested()) {
        // The tty stays open between sessions, but a new Line starts with fresh sequence
        // characters, no cipher and an empty buffer.
        Line line(*this, m_tty, true, stop);
        // A silence beyond the limit while waiting for the call ends the thread. Without a modem
        // the session opens at once, and one that only runs into that limit is counted too.
        if (m_modem && !line.Dial())
            break;
        Serve(line);
        {
            std::lock_guard<std::mutex> guard(m_lock);
            ++m_sessions;
        }
        m_changed.notify_all();
        if (line.Cut())
            break;
    }
}

void SyncPeer::Serve(Line& line)
{
    std::string code;
    std::string payload;
    while (line.Receive(code, payload)) {
        if (!Handle(line, code, payload))
            break;
    }
}

bool SyncPeer::Handle(Line& line, const std::string& code, const std::string& payload)
{
    if (code == "01") {
        std::string fields = payload;
        // A '3' as the second byte marks an enciphered identification; its first three bytes are
        // in clear.
        const bool enciphered = payload.size() >= 3 && payload[1] == '3';
        // The clear head is rebuilt with a '2' so that both kinds split into the same fields. The
        // literals are separate because "\x082" would be read as one hex escape.
        if (enciphered)
            fields = "\x08" "2" "\x08" + PeerCipher(m_password, payload.substr(3), false);
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_identifications.push_back(fields);
            m_encipheredIdentifications += enciphered ? 1 : 0;
        }
        std::string answer = m_identificationAnswer.empty() ? "OK" + m_token : m_identificationAnswer;
        if (m_terminalIdChecked) {
            // Field 4 of the identification (the payload opens with a separator).
            std::vector<std::string> parts;
            size_t start = 0;
            // With | for the separator, "|2|a|b|T1" splits into "", "2", "a", "b" and "T1", so
            // parts[4] is "T1".
            for (size_t at; (at = fields.find('\x08', start)) != std::string::npos; start = at + 1)
                parts.push_back(fields.substr(start, at - start));
            parts.push_back(fields.substr(start));
            if (parts.size() < 5 || parts[4] != m_expectedTerminalId)
                answer = "NOTOK" "\x08" "Unknown terminal";
        }
        // The answer goes out under the password alone. The session keys follow only after Send,
        // since the device needs the token in this answer to form them.
        if (enciphered)
            line.StartCipher(m_password, m_password);
        const bool sent = line.Send("02", answer);
        if (enciphered) {
            const CString token = CString::FromUtf8(m_token);
            // Received frames use the last 16 characters of password and token, sent frames the
            // first 16, so the directions have separate keys.
            line.StartCipher(m_password.Right(16) + token.Right(16), m_password.Left(16) + token.Left(16));
        }
        // "NOTOK" does not begin with "OK", so a refusal ends the session once it is sent.
        return sent && answer.rfind("OK", 0) == 0;
    }
    // Looked up before the built-in answers, so a test can replace any of them except the
    // identification. A handler that returns false ends the session.
    const auto handler = m_handlers.find(code);
    if (handler != m_handlers.end())
        return handler->second(line, payload);
    if (code == "03")
        return ReceiveUpload(line, payload);
    if (code == "07")
        return SendDownloads(line);
    if (code == "98") {
        if (m_endAnswer.empty())
            return false;
        line.Send(m_endAnswer, "");
        if (m_modem)
            line.WriteAll("\r\nNO CARRIER\r\n");
        // A socket is read on until the device closes it (a "97" may follow); a tty
        // session ends here.
        return m_tty < 0;
    }
    if (code == "97")
        return true;  // recorded as it came
    if (code == "30") {
        if (payload == "PING")
            return line.Send("31", "PING REPLY");
        return line.Send("31", m_serverInfo);
    }
    if (code == "08") {
        for (const std::string& piece : m_onlinePieces) {
            if (!line.Send("09", piece))
                return false;
        }
        return line.Send("10", m_onlineEnd);
    }
    // A code with no answer of its own is already recorded and leaves the session open.
    return true;
}

bool SyncPeer::ReceiveUpload(Line& line, const std::string& header)
{
    SyncUpload upload;
    upload.function = header.substr(0, 1);
    // The header is one function character, ten characters skipped here, then the name:
    // "A0000000005x.txt" gives "A" and "x.txt".
    upload.name = header.size() > 11 ? header.substr(11) : std::string();
    int frames = 0;
    std::string code;
    std::string payload;
    for (;;) {
        if (!line.Receive(code, payload))
            return false;
        if (code == "04") {
            upload.data += payload;
            ++frames;
            continue;
        }
        if (code == "97")
            return true;  // recorded as it came
        if (code == "05")
            break;
        return false;
    }
    std::string answer = "OK";
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The closing "05" carries the number of "04" frames. On a mismatch the answer is "NOTOK",
        // and a queued answer stays for the next upload.
        if (std::atoi(payload.c_str()) != frames) {
            answer = "NOTOK";
        } else if (!m_uploadAnswers.empty()) {
            answer = m_uploadAnswers.front();
            m_uploadAnswers.pop_front();
        }
        if (answer == "OK") {
            // The server stores a file before it confirms it: a file whose "06" never
            // reached the device comes again and is recognised by name and contents.
            bool repeated = false;
            for (const SyncUpload& kept : m_uploads)
                repeated = repeated || (kept.name == upload.name && kept.data == upload.data);
            // Counted even when m_keepRepeatedUploads has the repeat stored as well.
            if (repeated)
                ++m_repeatsDropped;
            if (!repeated || m_keepRepeatedUploads)
                m_uploads.push_back(upload);
        }
    }
    // A queued answer "37:text" goes out as a "37" frame with payload "text" in place of the "06".
    // The lock is released by now, as Send needs it.
    if (answer.rfind("37:", 0) == 0)
        return line.Send("37", answer.substr(3));
    return line.Send("06", answer);
}

bool SyncPeer::SendDownloads(Line& line)
{
    std::deque<SyncDownload> downloads;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Working on a copy leaves the lock free while sending and lets the queue be erased from
        // during the loop. A download queued meanwhile waits for the next "07".
        downloads = m_downloads;
    }
    for (const SyncDownload& download : downloads) {
        if (!line.Send("03", download.function + Padded(download.data.size(), 10) + download.name))
            return false;
        int frames = 0;
        // 2500 bytes go as pieces of 1000, 1000 and 500, three frames; an empty file sends no "04"
        // and a count of 0.
        for (size_t at = 0; at < download.data.size(); at += kPiece) {
            if (!line.Send("04", download.data.substr(at, kPiece)))
                return false;
            ++frames;
        }
        // countAdjust falsifies the count on purpose: 1 turns those three frames into "4".
        if (!line.Send("05", std::to_string(frames + download.countAdjust)))
            return false;
        std::string code;
        std::string answer;
        if (!line.Receive(code, answer))
            return false;
        // The abort leaves this file and the ones after it queued, and no closing "07" is sent.
        if (code == "97")
            return true;  // recorded as it came
        // Held only to the end of this round, so the next Send can take the lock again.
        std::lock_guard<std::mutex> guard(m_lock);
        m_downloadAnswers.push_back(answer);
        if (code == "06" && answer == "OK") {
            for (auto it = m_downloads.begin(); it != m_downloads.end(); ++it) {
                // Looked up by name and contents, as the loop runs over a copy. Only a file
                // confirmed with "OK" leaves the queue; a refused one is offered again at the next
                // "07".
                if (it->name == download.name && it->data == download.data) {
                    m_downloads.erase(it);
                    break;
                }
            }
        }
    }
    return line.Send("07", "");
}

int SyncPeer::Sessions() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_sessions;
}

// Returns a copy made under the lock, as the other list getters do, so a test can look at it while
// the server goes on recording.
std::vector<std::string> SyncPeer::Trace() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_trace;
}

std::vector<std::string> SyncPeer::Codes() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_codes;
}

std::vector<SyncUpload> SyncPeer::Uploads() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_uploads;
}

int SyncPeer::RepeatedUploadsDropped() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_repeatsDropped;
}

std::vector<std::string> SyncPeer::Identifications() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_identifications;
}

int SyncPeer::EncipheredIdentifications() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_encipheredIdentifications;
}

std::vector<std::string> SyncPeer::Aborts() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_aborts;
}

std::vector<std::string> SyncPeer::DownloadAnswers() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_downloadAnswers;
}

int SyncPeer::KeepAlives() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_keepAlives;
}

std::string SyncPeer::LastPayload(const std::string& code) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_lastPayloads.find(code);
    // An empty result means either that the code never came or that its last payload was empty.
    return found != m_lastPayloads.end() ? found->second : std::string();
}

bool SyncPeer::WaitForSessions(int n, int milliseconds) const
{
    std::unique_lock<std::mutex> guard(m_lock);
    // n is the total since construction, not since this call. The condition is checked before
    // waiting, so sessions already over count at once; the lock is released while waiting, and a
    // timeout gives false.
    return m_changed.wait_for(guard, std::chrono::milliseconds(milliseconds), [&] { return m_sessions >= n; });
}

}  // namespace testing_support
