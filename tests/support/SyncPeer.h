// A synchronisation server of the second protocol version for the sync client tests: it
// serves one session after another over a loopback TCP port or the far end of a tty
// pair (serial frames with acknowledgements, optionally behind a modem's dialogue),
// answers the identification (plain or enciphered), takes uploads (keeps the ".LZM" as
// it came, checks the count, answers OK, NOTOK or "37", drops a repeated upload by name
// and digest), sends the downloads it was given, answers PING, GET SERVER INFO,
// ONLINEREQUEST and the end of communication, and can cut the line at any frame. It
// reads and writes frames with the peer codec (PeerFrames), apart from the link's.
// Further request codes get handlers of their own (SetHandler).
#pragma once

#include "platform/CString.h"
#include "platform/Threads.h"
#include "support/TimeBounds.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace testing_support {

// One upload the server kept: the name as announced (with ".LZM"), its file function
// and the compressed bytes as they came.
struct SyncUpload {
    std::string function;
    std::string name;
    std::string data;
};

// One download the server holds for the device: the bytes travel as given (already
// compressed by the test).
struct SyncDownload {
    std::string function;  // "R", "A", "C" or anything a fault needs
    std::string name;      // with its four-character suffix, as the header carries it
    std::string data;
    int countAdjust = 0;   // added to the "05" count (a wrong count)
};

class SyncPeer;

// What a handler works with: the session's line.
class SyncPeerSession {
public:
    virtual ~SyncPeerSession() = default;
    // Sends a frame (serial: waits for its acknowledgement); false when the line is gone
    // or the session was cut at this frame.
    virtual bool Send(const std::string& code, const std::string& payload) = 0;
    // Sends the first `count` bytes of a frame and no more (a server that stalls in the
    // middle of its answer); false when the line is gone.
    virtual bool SendFirstBytes(const std::string& code, const std::string& payload, size_t count) = 0;
    // Reads the next frame other than "96"; false when the line is gone or cut.
    virtual bool Receive(std::string& code, std::string& payload) = 0;
};

class SyncPeer {
public:
    // A handler answers one request code; false ends the session.
    using Handler = std::function<bool(SyncPeerSession& session, const std::string& payload)>;

    SyncPeer();
    ~SyncPeer();
    SyncPeer(const SyncPeer&) = delete;
    SyncPeer& operator=(const SyncPeer&) = delete;

    // Serves on 127.0.0.1 at a port chosen by the system.
    bool StartTcp();
    int Port() const { return m_port; }
    // Serves on the tty at the path (the far end of a socat pair); with modem set, each
    // session begins with the dialling ("ATDT" answered by "CONNECT") and ends with "NO
    // CARRIER".
    bool StartTty(const std::string& path, bool modem);
    void Stop();

    // ---- What it answers (set before the session) -------------------------------------
    void SetPassword(const CString& password) { m_password = password; }
    void SetToken(const std::string& token) { m_token = token; }
    void SetIdentificationAnswer(const std::string& answer) { m_identificationAnswer = answer; }
    // The answers to the next uploads' "05", in order ("OK", "NOTOK", or "37:" and a
    // text for a "37" reply); "OK" once they are used up.
    void QueueUploadAnswers(std::vector<std::string> answers);
    // Files the server sends after the device's "07"; a file stays queued until the
    // device confirmed it with "OK" (a refused or cut one goes again next session).
    void QueueDownload(SyncDownload download);
    // The "31" answer to GET SERVER INFO; the "09" pieces and the "10" text of ONLINEREQUEST.
    void SetServerInfo(const std::string& text) { m_serverInfo = text; }
    void SetOnlineAnswer(std::vector<std::string> pieces, const std::string& end);
    // The answer to "98" ("" for none: the line stays silent).
    void SetEndAnswer(const std::string& code) { m_endAnswer = code; }
    // The next session is cut at its k-th frame (1 = the first, counted over the frames
    // it reads and sends, "96" aside): a frame to send is not sent, a frame read is
    // not acted on.
    void CutNextSessionAt(int frame) { m_cutAt = frame; }
    // A repeated upload (same name and contents) is kept in Uploads() as a server that
    // appends what it receives would apply it, and still counted as a repeat.
    void KeepRepeatedUploads() { m_keepRepeatedUploads = true; }
    // Refuses ("NOTOK") an identification whose field 4 is not this terminal
    // identification.
    void ExpectTerminalId(const std::string& id)
    {
        m_expectedTerminalId = id;
        m_terminalIdChecked = true;
    }
    // Adds or replaces the answer to a request code (any code but "01").
    void SetHandler(const std::string& code, Handler handler);

    // ---- What it was sent ---------------------------------------------------------------
    int Sessions() const;
    // Frames of the finished sessions, read and sent, in order ("<" read, ">" sent).
    std::vector<std::string> Trace() const;
    std::vector<std::string> Codes() const;  // codes read, "96" aside
    std::vector<SyncUpload> Uploads() const;
    int RepeatedUploadsDropped() const;  // repeats seen (kept or not)
    std::vector<std::string> Identifications() const;  // the "01" payloads as read (deciphered)
    int EncipheredIdentifications() const;             // how many of them came enciphered
    std::vector<std::string> Aborts() const;           // "97" texts
    std::vector<std::string> DownloadAnswers() const;  // the device's "06" texts
    int KeepAlives() const;
    std::string LastPayload(const std::string& code) const;
    // Waits until the number of finished sessions reaches n.
    bool WaitForSessions(int n, int milliseconds) const;
    // How long a silent device is waited for before its session ends (15 s unless set,
    // grown by the build's time-bound factor under a sanitizer): a test whose device works
    // for long between frames (answers of many megabytes at a sanitizer's speed) gives it
    // more.
    void SetSilenceLimit(int milliseconds) { m_silenceLimitMs = milliseconds; }

private:
    class Line;
    void ServeTcp(std::stop_token stop);
    void ServeTty(std::stop_token stop);
    void Serve(Line& line);
    bool Handle(Line& line, const std::string& code, const std::string& payload);
    bool ReceiveUpload(Line& line, const std::string& header);
    bool SendDownloads(Line& line);
    void Note(const std::string& entry);

    int m_listener = -1;
    int m_tty = -1;
    bool m_modem = false;
    int m_port = 0;
    CString m_password;
    std::string m_token = "0123456789ABCDEF0123456789ABCDEF";
    std::string m_identificationAnswer;
    std::string m_serverInfo = "Server\x08" "1\x08" "A\x08" "B";
    std::vector<std::string> m_onlinePieces;
    std::string m_onlineEnd = "OK";
    std::string m_endAnswer = "98";
    std::atomic<int> m_cutAt{-1};
    std::atomic<int> m_silenceLimitMs{TimeBound(15000)};
    std::map<std::string, Handler> m_handlers;

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::deque<std::string> m_uploadAnswers;
    std::deque<SyncDownload> m_downloads;
    int m_sessions = 0;
    int m_repeatsDropped = 0;
    bool m_keepRepeatedUploads = false;
    std::string m_expectedTerminalId;
    bool m_terminalIdChecked = false;
    int m_keepAlives = 0;
    std::vector<std::string> m_trace;
    std::vector<std::string> m_codes;
    std::vector<SyncUpload> m_uploads;
    std::vector<std::string> m_identifications;
    int m_encipheredIdentifications = 0;
    std::vector<std::string> m_aborts;
    std::vector<std::string> m_downloadAnswers;
    std::map<std::string, std::string> m_lastPayloads;
    platform::Thread m_thread;
};

}  // namespace testing_support
