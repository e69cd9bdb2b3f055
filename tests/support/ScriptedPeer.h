// The scripted synchronisation server for the link tests: on its own thread it follows
// a script of steps (expect a frame, answer with a frame, send raw bytes, cut the line,
// stay silent, echo every request) over a loopback TCP port or one end of a pseudo-terminal pair. Serial
// framing acknowledges the frames it takes and waits for the acknowledgement of the
// frames it sends, as the server does. It reads frames with its own codec.
#pragma once

#include "platform/Threads.h"
#include "support/PeerFrames.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace testing_support {

struct PeerStep {
    enum class Kind {
        Expect,   // read the next frame; code must match when given
        Answer,   // send a frame (serial: and wait for its acknowledgement)
        Raw,      // send the bytes as they are (faults: junk, bad checksums, long lengths)
        Cut,      // close the line
        Silence,  // send nothing more until the peer is stopped
        // Serial faults:
        LoseAcknowledgement,  // take the next frame but send no acknowledgement
        Refuse,               // read the next frame and answer with a negative acknowledgement
        RepeatAnswer,         // send the last answer again with its old sequence character
        // A modem's dialogue:
        ExpectText,  // read until the text has arrived (an AT command)
        // A server that answers whatever comes:
        Echo,  // answer every frame with the code and its payload until the line ends (settles at once)
    };
    Kind kind;
    std::string code;
    std::string payload;  // Answer: the payload; Raw: the bytes

    static PeerStep Expect(std::string code = {}) { return {Kind::Expect, std::move(code), {}}; }
    static PeerStep Answer(std::string code, std::string payload = {}) { return {Kind::Answer, std::move(code), std::move(payload)}; }
    static PeerStep Raw(std::string bytes) { return {Kind::Raw, {}, std::move(bytes)}; }
    static PeerStep Cut() { return {Kind::Cut, {}, {}}; }
    static PeerStep Silence() { return {Kind::Silence, {}, {}}; }
    static PeerStep LoseAcknowledgement(std::string code = {}) { return {Kind::LoseAcknowledgement, std::move(code), {}}; }
    static PeerStep Refuse() { return {Kind::Refuse, {}, {}}; }
    static PeerStep ExpectText(std::string text) { return {Kind::ExpectText, {}, std::move(text)}; }
    static PeerStep RepeatAnswer() { return {Kind::RepeatAnswer, {}, {}}; }
    static PeerStep Echo(std::string answerCode) { return {Kind::Echo, std::move(answerCode), {}}; }
};

class ScriptedPeer {
public:
    // Serial framing carries sequence characters, checksums and acknowledgements.
    explicit ScriptedPeer(bool serial) : m_serial(serial) {}
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    // Listens on 127.0.0.1 at a port chosen by the system; false when that fails.
    bool ListenOnLoopback();
    int Port() const { return m_port; }
    // Uses the tty at the path (the far end of a socat pair), opened raw.
    bool UseTty(const std::string& path);

    // Takes "96" frames (serial: acknowledges them) wherever they come and counts them
    // instead of matching them against the script, as the server ignores them. Call
    // before Start.
    void IgnoreKeepAlive() { m_ignoreKeepAlive = true; }
    int KeepAlivesReceived() const { return m_keepAlives.load(); }
    // Waits up to the time-out until at least count "96" frames have come.
    bool WaitForKeepAlives(int count, uint32_t milliseconds);

    // Runs the script on the peer's thread: TCP waits for one connection first.
    bool Start(std::vector<PeerStep> script);
    // Waits up to the time-out for the script to end or reach its Silence step, then
    // stops the peer. True when every step went as scripted.
    bool Finish(uint32_t milliseconds);

    std::vector<std::string> Failures() const;
    std::vector<PeerFrame> Received() const;
    int NegativeAcknowledgementsSent() const { return m_naksSent.load(); }

private:
    void Run(std::stop_token stop, const std::vector<PeerStep>& script);
    enum class Reply { Acknowledge, None, Refuse };
    bool ReadFrame(std::stop_token stop, PeerFrame& frame, Reply reply = Reply::Acknowledge);
    bool SendAnswer(const std::string& code, const std::string& payload, char sequence, std::stop_token stop,
                    std::string& error);
    bool ReadMore(std::stop_token stop);
    // False for a "96" frame that IgnoreKeepAlive takes out of the script (counted).
    bool TakeUnlessKeepAlive(const PeerFrame& frame);
    bool WriteAll(const std::string& bytes);
    void Fail(const std::string& text);

    bool m_serial;
    int m_listener = -1;
    int m_line = -1;
    int m_port = 0;
    bool m_tty = false;
    std::string m_input;
    char m_sendSequence = '0';
    char m_expectedSequence = '0';
    std::atomic<int> m_naksSent{0};
    bool m_ignoreKeepAlive = false;
    std::atomic<int> m_keepAlives{0};
    std::condition_variable m_keepAliveCame;
    std::string m_lastAnswerCode;
    std::string m_lastAnswerPayload;
    std::vector<PeerStep> m_script;
    mutable std::mutex m_lock;
    std::vector<std::string> m_failures;
    std::vector<PeerFrame> m_received;
    platform::Event m_settled{true, false};  // set when the script has ended or gone silent
    platform::Thread m_thread;
};

}  // namespace testing_support
