// The scripted test peer's thread: accepting the connection, reading and acknowledging
// frames, answering and the scripted faults.
#include "support/ScriptedPeer.h"

#include "support/LoopbackListener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

namespace testing_support {

namespace {

// Plays one scripted conversation with a device, over a loopback connection or a terminal. A test
// opens the line, hands the steps to Start and collects the verdict with Finish; in between, Run
// works through the steps on the peer's thread and stops at the first failure. Bytes gather in
// m_input, from which ReadFrame, SendAnswer and ExpectText cut what they need, leaving what
// follows for the next step. With m_serial set, frames are also checked and acknowledged, and each
// direction alternates its own sequence character between '0' and '1'. Failures and received
// frames reach the test under m_lock.
constexpr int kPollSliceMs = 20;       // how often a blocked peer looks at its stop request
constexpr int kReplyWaitMs = 10000;    // how long it waits for the device before failing

}  // namespace

ScriptedPeer::~ScriptedPeer()
{
    // The thread uses both descriptors, so it must be joined before they are closed.
    m_thread.RequestStop();
    m_thread.Join();
    if (m_line >= 0)
        ::close(m_line);
    if (m_listener >= 0)
        ::close(m_listener);
}

bool ScriptedPeer::ListenOnLoopback()
{
    // The qualified name is needed: inside the class the bare one would find this method.
    if (!testing_support::ListenOnLoopback(1, m_listener, m_port))
        return false;
    return true;
}

bool ScriptedPeer::UseTty(const std::string& path)
{
    m_line = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_line < 0)
        return false;
    // Raw mode, because the acknowledgements contain control bytes: 0x16 and 0x17 are editing keys
    // to a terminal in its usual mode and would not reach the reader.
    termios raw{};
    if (::tcgetattr(m_line, &raw) != 0)
        return false;
    ::cfmakeraw(&raw);
    m_tty = true;
    return ::tcsetattr(m_line, TCSANOW, &raw) == 0;
}

bool ScriptedPeer::Start(std::vector<PeerStep> script)
{
    m_script = std::move(script);
    return m_thread.Start([this](std::stop_token stop) { Run(stop, m_script); });
}

bool ScriptedPeer::Finish(uint32_t milliseconds)
{
    // The script is over when the thread has ended or stays silent until told to go.
    if (platform::WaitForSingleObject(m_settled, milliseconds) != platform::kWaitObject0)
        Fail("the script did not end in time");
    // Echo and Silence settle early and run on until this request. The join then ensures that the
    // thread adds no failure after the list is looked at.
    m_thread.RequestStop();
    m_thread.Join();
    std::lock_guard<std::mutex> guard(m_lock);
    return m_failures.empty();
}

bool ScriptedPeer::WaitForKeepAlives(int count, uint32_t milliseconds)
{
    std::unique_lock<std::mutex> guard(m_lock);
    return m_keepAliveCame.wait_for(guard, std::chrono::milliseconds(milliseconds),
                                    [&] { return m_keepAlives.load() >= count; });
}

std::vector<std::string> ScriptedPeer::Failures() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_failures;
}

std::vector<PeerFrame> ScriptedPeer::Received() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_received;
}

void ScriptedPeer::Fail(const std::string& text)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_failures.push_back(text);
}

bool ScriptedPeer::WriteAll(const std::string& bytes)
{
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t put = m_tty ? ::write(m_line, bytes.data() + written, bytes.size() - written)
                                  : ::send(m_line, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
        if (put <= 0)
            return false;
        written += static_cast<size_t>(put);
    }
    return true;
}

bool ScriptedPeer::ReadMore(std::stop_token stop)
{
    // Up to 500 polls of 20 ms. False stands for a time-out, a stop request and an ended line
    // alike; true may mean just part of a frame, so callers loop.
    for (int waited = 0; waited < kReplyWaitMs && !stop.stop_requested(); waited += kPollSliceMs) {
        pollfd entry{m_line, POLLIN, 0};
        if (::poll(&entry, 1, kPollSliceMs) <= 0)
            continue;
        char chunk[4096];
        const ssize_t got = ::read(m_line, chunk, sizeof chunk);
        if (got <= 0)
            return false;
        m_input.append(chunk, static_cast<size_t>(got));
        return true;
    }
    return false;
}

bool ScriptedPeer::ReadFrame(std::stop_token stop, PeerFrame& frame, Reply reply)
{
    for (;;) {
        size_t used = 0;
        if (PeerDecodeFrame(m_serial, m_input, frame, used)) {
            m_input.erase(0, used);
            if (!m_serial) {
                if (TakeUnlessKeepAlive(frame))
                    return true;
                continue;
            }
            // A scripted refusal leaves m_expectedSequence alone, so the device's repeat counts as
            // new in the next step.
            if (reply == Reply::Refuse) {
                WriteAll("\x16\x15\x17");
                ++m_naksSent;
                return true;
            }
            if (!PeerChecksumMatches(frame)) {
                WriteAll("\x16\x15\x17");
                ++m_naksSent;
                continue;
            }
            // Reply::None withholds the acknowledgement of a new frame only. Expecting '0', a
            // LoseAcknowledgement step takes frame '0' and moves on to '1'; the device's repeat of
            // '0' is then out of sequence, and the next step acknowledges it here and drops it.
            if (reply == Reply::Acknowledge || frame.sequence != m_expectedSequence)
                WriteAll(std::string("\x16\x06") + frame.sequence + "\x17");
            if (frame.sequence != m_expectedSequence)
                continue;  // a repeat whose acknowledgement was lost: acknowledged, dropped
            m_expectedSequence = m_expectedSequence == '0' ? '1' : '0';
            // Comes after the sequence has moved on, since an ignored keep-alive was acknowledged
            // and used up its character too.
            if (!TakeUnlessKeepAlive(frame))
                continue;
            return true;
        }
        if (!ReadMore(stop))
            return false;
    }
}

bool ScriptedPeer::TakeUnlessKeepAlive(const PeerFrame& frame)
{
    // Unless keep-alives are ignored, "96" reaches the script like any other frame and is not
    // counted.
    if (!m_ignoreKeepAlive || frame.code != "96")
        return true;
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_keepAlives;
    m_keepAliveCame.notify_all();
    return false;
}

// Sends one frame and, in serial mode, waits for the acknowledgement with the same sequence
// character. Moving the sequence on is left to the caller, which lets RepeatAnswer send an old
// one.
bool ScriptedPeer::SendAnswer(const std::string& code, const std::string& payload, char sequence,
                              std::stop_token stop, std::string& error)
{
    if (!WriteAll(PeerEncodeFrame(m_serial, code, sequence, payload))) {
        error = "the answer could not be written";
        return false;
    }
    if (!m_serial)
        return true;
    // The device answers with 0x16 0x06 and the frame's sequence character, 0x17.
    while (m_input.size() < 4 || m_input.find('\x17') == std::string::npos) {
        if (!ReadMore(stop)) {
            error = "no acknowledgement came";
            return false;
        }
    }
    const std::string expected = std::string("\x16\x06") + sequence + "\x17";
    const size_t at = m_input.find(expected);
    if (at == std::string::npos) {
        error = "the answer was not acknowledged";
        return false;
    }
    // Drops what stood before the acknowledgement but keeps what follows it: the device's next
    // frame may have come in the same read.
    m_input.erase(0, at + expected.size());
    return true;
}

void ScriptedPeer::Run(std::stop_token stop, const std::vector<PeerStep>& script)
{
    // Sets m_settled on every way out of Run, failures included, so Finish does not sit out its
    // time-out.
    struct Settle {
        platform::Event& event;
        ~Settle() { event.Set(); }
    } settle{m_settled};
    if (m_listener >= 0) {
        // This wait has no limit of its own; a stop request from Finish or the destructor ends it.
        while (m_line < 0 && !stop.stop_requested()) {
            pollfd entry{m_listener, POLLIN, 0};
            if (::poll(&entry, 1, kPollSliceMs) > 0)
                m_line = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        }
        if (m_line < 0)
            return Fail("no connection came");
        const int on = 1;
        ::setsockopt(m_line, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    for (size_t index = 0; index < script.size(); ++index) {
        const PeerStep& step = script[index];
        const std::string where = "step " + std::to_string(index + 1) + ": ";
        switch (step.kind) {
        case PeerStep::Kind::Expect: {
            PeerFrame frame;
            if (!ReadFrame(stop, frame))
                return Fail(where + "no frame came");
            {
                // Kept before the code is checked, so Received() also shows the frame that failed
                // the step.
                std::lock_guard<std::mutex> guard(m_lock);
                m_received.push_back(frame);
            }
            if (!step.code.empty() && frame.code != step.code)
                return Fail(where + "expected code " + step.code + ", got " + frame.code);
            break;
        }
        case PeerStep::Kind::Answer: {
            std::string error;
            if (!SendAnswer(step.code, step.payload, m_sendSequence, stop, error))
                return Fail(where + error);
            if (m_serial)
                m_sendSequence = m_sendSequence == '0' ? '1' : '0';
            m_lastAnswerCode = step.code;
            m_lastAnswerPayload = step.payload;
            break;
        }
        case PeerStep::Kind::RepeatAnswer: {
            // As when our acknowledgement wait timed out although the device took the frame.
            std::string error;
            // The Answer step has already flipped the character: after an answer under '0'
            // m_sendSequence is '1', so the repeat goes out under '0' and the next new answer
            // still uses '1'.
            const char old = m_sendSequence == '0' ? '1' : '0';
            if (!SendAnswer(m_lastAnswerCode, m_lastAnswerPayload, old, stop, error))
                return Fail(where + error);
            break;
        }
        case PeerStep::Kind::ExpectText: {
            size_t at = std::string::npos;
            // Searches the raw bytes without decoding frames and discards what stands before the
            // text. Each chunk that arrives starts the reply wait afresh.
            while ((at = m_input.find(step.payload)) == std::string::npos) {
                if (!ReadMore(stop))
                    return Fail(where + "the text did not come: " + step.payload);
            }
            m_input.erase(0, at + step.payload.size());
            break;
        }
        case PeerStep::Kind::LoseAcknowledgement:
        case PeerStep::Kind::Refuse: {
            PeerFrame frame;
            const Reply reply = step.kind == PeerStep::Kind::Refuse ? Reply::Refuse : Reply::None;
            if (!ReadFrame(stop, frame, reply))
                return Fail(where + "no frame came");
            {
                std::lock_guard<std::mutex> guard(m_lock);
                m_received.push_back(frame);
            }
            if (!step.code.empty() && frame.code != step.code)
                return Fail(where + "expected code " + step.code + ", got " + frame.code);
            break;
        }
        case PeerStep::Kind::Echo:
            // Settled in advance, because the loop does not lead on to another step: Finish can
            // then stop it without waiting for its end.
            m_settled.Set();
            for (;;) {
                PeerFrame frame;
                if (!ReadFrame(stop, frame))
                    return;  // the line ended or the peer was stopped
                {
                    std::lock_guard<std::mutex> guard(m_lock);
                    m_received.push_back(frame);
                }
                std::string error;
                if (!SendAnswer(step.code, frame.payload, m_sendSequence, stop, error))
                    return Fail(where + error);
                if (m_serial)
                    m_sendSequence = m_sendSequence == '0' ? '1' : '0';
            }
        case PeerStep::Kind::Raw:
            // Goes out as it stands, with no framing and no wait for an acknowledgement, so a
            // script can send malformed frames.
            if (!WriteAll(step.payload))
                return Fail(where + "the bytes could not be written");
            break;
        case PeerStep::Kind::Cut:
            if (m_tty) {
                ::close(m_line);
            } else {
                ::shutdown(m_line, SHUT_RDWR);
                ::close(m_line);
            }
            // Keeps the destructor from closing the descriptor again. Steps after a cut are not
            // run.
            m_line = -1;
            return;
        case PeerStep::Kind::Silence:
            m_settled.Set();
            while (!stop.stop_requested()) {
                pollfd entry{m_line, POLLIN, 0};
                ::poll(&entry, 1, kPollSliceMs);
                if (entry.revents & POLLIN) {
                    // Reads and drops what comes, so that the device's writes do not fill the line
                    // and block.
                    char chunk[256];
                    if (::read(m_line, chunk, sizeof chunk) <= 0)
                        return;
                }
            }
            return;
        }
    }
}

}  // namespace testing_support
