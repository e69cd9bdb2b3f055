// A synchronisation server of the first protocol version for the link tests: it listens
// on a loopback port, serves any number of connections (one thread each) and answers the
// identification (plain or enciphered: it recovers the password and builds the session
// keys from its own token), the database request (it recovers the database password
// with the request-field key), remote SQL from a plain SQLite database of its own, the
// application requests, image files and the date and time. It reads and writes frames
// with the scripted peer's codec (PeerFrames), apart from the link's, and records what
// it was sent. Faults: refusal of the identification, a cut after n frames of the next
// connection, silence.
#pragma once

#include "platform/CString.h"
#include "platform/Threads.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

struct sqlite3;

namespace testing_support {

// What one identification carried, as the server read it.
struct PeerIdentification {
    bool enciphered = false;
    CString clientId;
    CString terminalNumber;
    CString terminalId;
    CString deviceDescriptor;
    CString scrambledPassword;
    CString password;        // recovered from the scrambled form
    CString timeout;
    CString tries;
    CString sendKey;         // the keys the server used afterwards: it deciphers with the
    CString receiveKey;      // device's send key and enciphers with its receive key
};

// The fields of a database request ("19"), the password recovered.
struct PeerDatabaseLogin {
    std::vector<CString> fields;
    CString password;
};

class RemoteSqlPeer {
public:
    // The peer's database: a plain SQLite file, created when missing.
    explicit RemoteSqlPeer(const std::filesystem::path& database);
    ~RemoteSqlPeer();
    RemoteSqlPeer(const RemoteSqlPeer&) = delete;
    RemoteSqlPeer& operator=(const RemoteSqlPeer&) = delete;

    // Listens on 127.0.0.1 and starts accepting; false when that fails.
    bool Start();
    void Stop();
    int Port() const { return m_port; }

    // ---- What it answers ------------------------------------------------------------
    // The communication password the server knows (for the enciphered identification).
    void SetPassword(const CString& password) { m_password = password; }
    // The key material after "OK" in the identification answer.
    void SetToken(const std::string& token) { m_token = token; }
    // The request-field key the server reads database passwords with.
    void SetRequestFieldKey(const CString& key) { m_fieldKey = key; }
    // Answers every identification with this text ("NOTOK..." refuses).
    void SetIdentificationAnswer(const std::string& answer) { m_identificationAnswer = answer; }
    // Answers the database request with this text.
    void SetDatabaseAnswer(const std::string& answer) { m_databaseAnswer = answer; }
    // The answer ("33") to the date-and-time request.
    void SetDateTime(const std::string& text) { m_dateTime = text; }
    // The answer frame (code and payload, UTF-8) to an application request code.
    void SetRequestAnswer(const std::string& code, const std::string& answerCode, const std::string& payload);
    // Answers a request code through a function of its (deciphered) payload, which gives
    // the answer frames (code and payload each; none to stay silent); it runs on the
    // connection's thread, before the server's own handling of the code.
    using AnswerFrame = std::pair<std::string, std::string>;
    using RequestHandler = std::function<std::vector<AnswerFrame>(const std::string& payload)>;
    void SetRequestHandler(const std::string& code, RequestHandler handler);
    // The next connection is cut after it has read this many frames ("96" included).
    void CutNextConnectionAfter(int frames) { m_cutAfter = frames; }
    // Connections from now on are accepted and never answered.
    void SetSilent(bool silent) { m_silent = silent; }
    // The next frame sent that is longer than `bytes` stops after that many of its bytes:
    // the server then stalls, reading and dropping what comes until the device closes the
    // line, and ends the session.
    void StallNextFrameLongerThan(size_t bytes) { m_stallAfter = bytes; }
    int FramesStalled() const { return m_framesStalled.load(); }
    // Takes the table hint "(nolock)" as a server that knows it does: dropped before the
    // statement runs on the SQLite database (the recorded statement keeps it).
    void SetNoLockHintAccepted(bool accepted) { m_noLockAccepted = accepted; }
    // Answers remote SQL with "OK" and this count, a header and then rows without end,
    // until the device closes the link or the peer stops.
    void SetEndlessRows(std::string announced)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_endlessAnnounced = std::move(announced);
    }
    int64_t EndlessRowsSent() const { return m_endlessRowsSent; }

    // ---- What it was sent -------------------------------------------------------------
    int Connections() const;
    std::vector<PeerIdentification> Identifications() const;
    std::vector<PeerDatabaseLogin> DatabaseLogins() const;
    std::vector<CString> Statements() const;   // "13" payloads, in order
    std::vector<std::string> Codes() const;     // every code but "96", in order
    // The deciphered payload of the last frame of a code ("" when none came).
    std::string LastPayload(const std::string& code) const;
    int KeepAlives() const;                     // "96" frames
    // Waits until at least n "96" frames have come; false after the time-out.
    bool WaitForKeepAlives(int n, int milliseconds) const;
    std::string ImageData() const;              // the "04" blocks joined
    std::vector<size_t> ImageBlockSizes() const;
    // Waits until the predicate over the codes holds; false after the time-out.
    bool WaitFor(const std::function<bool(const std::vector<std::string>& codes)>& done, int milliseconds) const;
    // Runs a query on the peer's database (tests look at what arrived).
    std::vector<std::vector<std::string>> Query(const std::string& sql);

private:
    struct Session;
    void Accept(std::stop_token stop);
    void Serve(std::stop_token stop, int line);
    bool Handle(Session& session, const std::string& code, const std::string& payload);
    bool Send(Session& session, const std::string& code, const std::string& payload);
    void Record(const std::string& code, const std::string& payload);
    bool RunSql(Session& session, const std::string& sql);
    bool SendEndlessRows(Session& session, const std::string& announced);

    std::filesystem::path m_databasePath;
    sqlite3* m_database = nullptr;
    std::mutex m_databaseLock;
    int m_listener = -1;
    int m_port = 0;
    CString m_password;
    std::string m_token;
    CString m_fieldKey;
    std::string m_identificationAnswer;
    std::string m_databaseAnswer = "OK";
    std::string m_dateTime = "20261214223000";
    std::map<std::string, std::pair<std::string, std::string>> m_requestAnswers;
    std::map<std::string, RequestHandler> m_requestHandlers;
    std::atomic<int> m_cutAfter{-1};
    std::atomic<bool> m_silent{false};
    std::atomic<size_t> m_stallAfter{0};  // 0: no frame stalls
    std::atomic<int> m_framesStalled{0};
    std::atomic<bool> m_noLockAccepted{false};
    std::string m_endlessAnnounced;
    std::atomic<int64_t> m_endlessRowsSent{0};

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    int m_connections = 0;
    int m_keepAlives = 0;
    std::vector<PeerIdentification> m_identifications;
    std::vector<PeerDatabaseLogin> m_logins;
    std::vector<CString> m_statements;
    std::vector<std::string> m_codes;
    std::map<std::string, std::string> m_lastPayloads;
    std::string m_image;
    std::vector<size_t> m_imageBlocks;

    std::mutex m_threadsLock;
    std::list<platform::Thread> m_workers;
    std::list<int> m_lines;
    platform::Thread m_acceptor;
};

// The password of an identification's scrambled form: six digits, then for each
// character the product of its code with one of those digits.
CString RecoverScrambledPassword(const CString& scrambled);

}  // namespace testing_support
