// The link channel: opening by kind, reads and writes with the would-block retries and
// serial read time-outs, the frame loops with acknowledgements and resending, and the
// keep-alive thread with the link lock it shares with the owner's requests.
#include "sync/link/LinkChannel.h"

#include "foundation/SystemHelpers.h"
#include "foundation/TextEscapes.h"
#include "platform/BluetoothSockets.h"
#include "platform/Device.h"
#include "platform/LastError.h"
#include "platform/SocketAddresses.h"
#include "platform/Threads.h"
#include "runtime/TextLimits.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>

namespace synclink {
namespace {

constexpr int kQuickRetries = 10;     // would-block retries that sleep 1 ms
constexpr int kSlowRetries = 1000;    // further retries that sleep T ms
constexpr size_t kReadChunk = 4096;
constexpr uint32_t kLockPollMs = 20;  // how often a keep-alive waiting for the lock looks at its stop flag
constexpr uint32_t kKeepAliveStopSleeps = 4000;  // first version: sleeps of a third of T before giving up
constexpr uint32_t kInfraredSliceMs = 50;  // an infrared read looks at its time limit this often
constexpr size_t kSendPieceMargin = 32;    // first version: a piece is the send piece size less this
constexpr size_t kSmallestPieceSize = 100; // ... when the send piece size is above this
// differs: sync-link-texts
constexpr char kPastCapText[] = "The answer is longer than a text may be!";
constexpr char kUndecipherableText[] = "Unable to decipher the frame!";

// The pause before a would-block retry: 1 ms for the quick ones, T ms after them.
uint32_t RetryPause(int attempt, int timeoutSeconds)
{
    return attempt <= kQuickRetries ? 1U : static_cast<uint32_t>(timeoutSeconds);
}

// Second version: bits per second of the baud index 1 to 9; other indexes keep the rate.
constexpr int kBaudRates[] = {1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600, 115200};

// Holds the link lock for a serial read; reads of a socket take no lock.
class SerialReadLock {
public:
    explicit SerialReadLock(platform::CriticalSection* section) : m_section(section)
    {
        if (m_section)
            m_section->Enter();
    }
    ~SerialReadLock()
    {
        if (m_section)
            m_section->Leave();
    }
    SerialReadLock(const SerialReadLock&) = delete;
    SerialReadLock& operator=(const SerialReadLock&) = delete;

private:
    platform::CriticalSection* m_section;
};

// Four parts separated by ".", each non-empty, digits only and 0 to 255.
bool ParseDottedAddress(const std::string& text, uint32_t& address)
{
    unsigned char bytes[4];
    size_t start = 0;
    for (int part = 0; part < 4; ++part) {
        const size_t end = part < 3 ? text.find('.', start) : text.size();
        if (end == std::string::npos || end == start)
            return false;
        int value = 0;
        for (size_t i = start; i < end; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return false;
            value = std::min(value * 10 + (text[i] - '0'), 256);
        }
        if (value > 255)
            return false;
        bytes[part] = static_cast<unsigned char>(value);
        start = end + 1;
    }
    std::memcpy(&address, bytes, 4);
    return true;
}

}  // namespace

platform::SerialLineSettings PortLineSettings(const LinkParameters& parameters)
{
    platform::SerialLineSettings line = parameters.line;
    if (parameters.version == ProtocolVersion::Second) {
        const int baud = parameters.line.baudRate;
        line.baudRate = baud >= 1 && baud <= 9 ? kBaudRates[baud - 1] : 0;
        line.dataBits = parameters.line.dataBits == 1 ? 7 : parameters.line.dataBits == 2 ? 8 : 0;
    }
    if (!parameters.parity.empty()) {
        line.parity = parameters.parity == "EVEN" ? platform::SerialParity::Even
                    : parameters.parity == "ODD"  ? platform::SerialParity::Odd
                                                  : platform::SerialParity::None;
    }
    if (line.stopBits != 1 && line.stopBits != 2)
        line.stopBits = 0;
    return line;
}

LinkChannel::LinkChannel(LinkParameters parameters, int64_t maxPayload)
    : m_parameters(std::move(parameters)), m_maxPayload(maxPayload), m_maxWaitFrames(ConfiguredMaxWaitFrames())
{
}

// differs: sync-link-io-bounded
bool LinkChannel::LineOnlyBabbles(uint64_t dropped, std::chrono::steady_clock::time_point since, int seconds) const
{
    if (dropped > static_cast<uint64_t>(std::max<int64_t>(m_maxPayload, 0)))
        return true;
    return std::chrono::steady_clock::now() - since > std::chrono::seconds(std::max(seconds, 1));
}

LinkChannel::~LinkChannel()
{
    const platform::RunEndNoUnwinding noUnwinding;
    // No hang-up dialogue and no closing frames here: the keep-alive is joined and what
    // is open is closed, so that neither a thread nor a descriptor outlives the link.
    JoinKeepAlive();
    Close();
}

void LinkChannel::SetParameters(LinkParameters parameters)
{
    JoinKeepAlive();
    platform::CriticalSectionLock hold(m_linkLock);
    m_parameters = std::move(parameters);
    m_cachedReadTimeout = -1;  // the next read time-out reaches the port
}

bool LinkChannel::Serial() const
{
    return m_parameters.kind == static_cast<int>(LinkKind::Serial) ||
           m_parameters.kind == static_cast<int>(LinkKind::Modem);
}

bool LinkChannel::IsOpen() const
{
    return m_socket != platform::kInvalidSocket || m_port.IsOpen();
}

bool LinkChannel::Infrared() const
{
    return m_parameters.flowControl == kInfraredFlowControl;
}

bool LinkChannel::IsSameLink(const LinkParameters& other) const
{
    const LinkParameters& own = m_parameters;
    if (own.kind != other.kind || own.portNumber != other.portNumber)
        return false;
    const auto sameSerial = [&] {
        return own.timeoutSeconds == other.timeoutSeconds && own.tries == other.tries && own.waitMs == other.waitMs &&
               own.line.baudRate == other.line.baudRate && own.parity == other.parity &&
               own.line.parity == other.line.parity && own.line.dataBits == other.line.dataBits &&
               own.line.stopBits == other.line.stopBits;
    };
    bool same = false;
    switch (own.kind) {
    case static_cast<int>(LinkKind::Serial):
        same = sameSerial();
        break;
    case static_cast<int>(LinkKind::Modem):
        same = own.phoneNumber == other.phoneNumber && sameSerial();
        break;
    default:
        same = own.server == other.server && own.timeoutSeconds == other.timeoutSeconds && own.tries == other.tries &&
               own.waitMs == other.waitMs;
        break;
    }
    return same && own.flowControl == other.flowControl;
}

int LinkChannel::Fail(std::string text)
{
    m_lastError = std::move(text);
    return 0;
}

int LinkChannel::Open()
{
    JoinKeepAlive();
    m_broken.store(false);
    m_sendSequence = m_expectedSequence = '0';
    m_input.clear();
    m_inputAt = 0;
    m_framesWritten = 0;
    int opened = 0;
    switch (static_cast<LinkKind>(m_parameters.kind)) {
    case LinkKind::Serial:
        opened = OpenSerial();
        break;
    case LinkKind::Tcp:
        opened = OpenTcp();
        break;
    case LinkKind::Modem:
        opened = OpenSerial() && DialModem() == 0 ? 1 : 0;
        break;
    case LinkKind::Bluetooth:
        opened = OpenBluetooth();
        break;
    // differs: sync-link-texts
    default:
        return Fail("Unknown link kind " + std::to_string(m_parameters.kind) + "!");
    }
    if (opened)
        platform::KeepDeviceActive();
    return opened;
}

int LinkChannel::OpenSerial()
{
    if (m_port.IsOpen())
        m_port.Close();
    const CString name = platform::SerialPortDeviceName(m_parameters.portNumber);
    if (!m_port.Open(name))
        return Fail("Unable to open COM port!\r\n" + m_port.ErrorText().ToUtf8());
    if (!m_port.Configure(PortLineSettings(m_parameters)))
        return Fail("Unable to configure the COM port!\r\n" + m_port.ErrorText().ToUtf8());
    const uint32_t timeoutMs = static_cast<uint32_t>(std::max(m_parameters.timeoutSeconds, 0)) * 1000U;
    m_port.SetWriteTimeout(timeoutMs);
    m_port.SetReadTimeout(timeoutMs);
    m_cachedReadTimeout = m_parameters.timeoutSeconds;
    // A pseudo terminal has no modem lines; a real port raises them.
    m_port.SetDtr(true);
    m_port.SetRts(true);
    return 1;
}

int LinkChannel::OpenTcp()
{
    if (m_socket != platform::kInvalidSocket)
        Disconnect();
    m_socket = platform::CreateTcpSocket();
    if (m_socket == platform::kInvalidSocket)
        return Fail("Unable to create socket!");
    uint32_t address = 0;
    if (!ParseDottedAddress(m_parameters.server, address) && !platform::LookUpIpv4Host(m_parameters.server, address)) {
        platform::ShutdownSocket(m_socket, true);
        platform::ShutdownSocket(m_socket, false);
        platform::CloseSocket(m_socket);
        m_socket = platform::kInvalidSocket;
        return Fail("Unable to find host by address!");
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = address;
    target.sin_port = htons(static_cast<uint16_t>(m_parameters.portNumber));
    if (ConnectWithTimeout(&m_socket, reinterpret_cast<const sockaddr*>(&target), sizeof target, true,
                           std::max(m_parameters.timeoutSeconds, 1)) != 0) {
        platform::ShutdownSocket(m_socket, true);
        platform::ShutdownSocket(m_socket, false);
        platform::CloseSocket(m_socket);
        m_socket = platform::kInvalidSocket;
        return Fail("Unable to connect to host!");
    }
    platform::SetSocketNoDelay(m_socket);
    const int sendBuffer = platform::GetSocketSendBufferSize(m_socket);
    m_sendPieceSize = sendBuffer > 0 ? static_cast<size_t>(sendBuffer) / 2 : 0;
    return 1;
}

uint64_t BluetoothDeviceAddress(const std::string& server)
{
    std::string digits;
    for (const char c : server) {
        if (c != ':')
            digits += c;
    }
    return static_cast<uint64_t>(HexToInt64(CString(digits)));
}

int LinkChannel::OpenBluetooth()
{
    if (m_socket != platform::kInvalidSocket)
        Close();
    m_socket = platform::CreateBluetoothSocket();
    if (m_socket == platform::kInvalidSocket)
        return Fail("Unable to create socket!");
    if (platform::ConnectBluetoothSocket(m_socket, BluetoothDeviceAddress(m_parameters.server)) != 0) {
        const uint32_t error = platform::GetLastError();
        platform::CloseSocket(m_socket);
        m_socket = platform::kInvalidSocket;
        return Fail("Error connecting the socket: " + std::to_string(error) + "!");
    }
    // The device leaves this socket blocking; here its reads get the bound of a TCP link
    // (the would-block retries, about T seconds), so a silent peer cannot hold the
    // owner's thread for ever.
    // differs: sync-link-io-bounded
    platform::SetSocketNonBlocking(m_socket, true);
    platform::SetSocketNoDelay(m_socket);
    const int sendBuffer = platform::GetSocketSendBufferSize(m_socket);
    m_sendPieceSize = sendBuffer > 0 ? static_cast<size_t>(sendBuffer) / 2 : 0;
    return 1;
}

void LinkChannel::ShowDialError(unsigned message, const std::string& suffix)
{
    if (m_status)
        m_status->ShowStatus(2, m_status->GetMessage(message) + CString(suffix), true);
}

int LinkChannel::DialModem()
{
    platform::CriticalSectionLock hold(m_linkLock);
    const bool first = m_parameters.version == ProtocolVersion::First;
    WriteSerialText("ATE0\r");
    if (m_parameters.phoneNumber.empty()) {
        if (!first)
            ShowDialError(kMsgInvalidPhoneNumber, {});
        // differs: sync-link-texts
        Fail("Invalid phone number!");
        return 10;
    }
    if (!WriteSerialText("ATDT" + m_parameters.phoneNumber + "\r")) {
        if (!first)
            ShowDialError(kMsgErrorWritingToPort, std::to_string(m_parameters.portNumber));
        Fail("Unable to establish GSM call!");
        return 11;
    }
    for (int wait = 0; wait < 4; ++wait) {
        switch (WaitForTexts({"CONNECT", "OK", "NO CARRIER", "BUSY"})) {
        case 1:
        case 2:
            return 0;
        case 3:
        case 4:
            if (!first)
                ShowDialError(kMsgPhoneBusy, {});
            Fail("Unable to establish GSM call!");
            return 12;
        default:
            break;
        }
    }
    if (!first)
        ShowDialError(kMsgTimeOutCalling, m_parameters.phoneNumber);
    Fail("Unable to establish GSM call!");
    return 13;
}

int LinkChannel::WriteSerialText(const std::string& text)
{
    platform::CriticalSectionLock hold(m_linkLock);
    return text.empty() || SerialWrite(std::vector<unsigned char>(text.begin(), text.end())) ? 1 : 0;
}

int LinkChannel::WaitForByte(unsigned char byte)
{
    SerialReadLock hold(Serial() ? &m_linkLock : nullptr);
    std::optional<std::chrono::steady_clock::time_point> start;
    uint64_t dropped = 0;
    for (;;) {
        if (!NextBytes())
            return 0;
        if (m_input[m_inputAt++] == byte)
            return 1;
        if (!start)
            start = std::chrono::steady_clock::now();
        if (LineOnlyBabbles(++dropped, *start, WaitSeconds()))
            return 0;
    }
}

int LinkChannel::WaitForText(const std::string& text)
{
    SerialReadLock hold(Serial() ? &m_linkLock : nullptr);
    return WaitForTexts({text}) == 1 ? 1 : 0;
}

int LinkChannel::ReadExact(unsigned char* buffer, size_t n)
{
    SerialReadLock hold(Serial() ? &m_linkLock : nullptr);
    size_t have = 0;
    while (have < n) {
        if (!NextBytes())
            return 0;
        const size_t take = std::min(n - have, m_input.size() - m_inputAt);
        std::memcpy(buffer + have, m_input.data() + m_inputAt, take);
        m_inputAt += take;
        have += take;
    }
    return 1;
}

int LinkChannel::WaitForTexts(const std::vector<std::string>& texts)
{
    std::vector<std::string> windows;
    for (const std::string& text : texts)
        windows.emplace_back(text.size(), '?');
    // Bytes that never make one of the texts end the wait as silence does.
    std::optional<std::chrono::steady_clock::time_point> start;
    uint64_t dropped = 0;
    for (;;) {
        if (!NextBytes())
            return 0;
        if (!start)
            start = std::chrono::steady_clock::now();
        if (LineOnlyBabbles(dropped++, *start, WaitSeconds()))
            return 0;
        const char byte = static_cast<char>(m_input[m_inputAt++]);
        for (std::string& window : windows) {
            if (window.empty())
                continue;
            window.erase(0, 1);
            window.push_back(byte);
        }
        for (size_t i = 0; i < texts.size(); ++i) {
            if (!texts[i].empty() && windows[i] == texts[i])
                return static_cast<int>(i) + 1;
        }
    }
}

void LinkChannel::Disconnect()
{
    JoinKeepAlive();
    platform::KeepDeviceActive();
    m_connected.store(false);
    // With the keep-alive joined the line is the owner's again, also after it broke.
    m_broken.store(false);
    if (m_parameters.kind == static_cast<int>(LinkKind::Modem) && m_port.IsOpen()) {
        WaitForTexts({"NO CARRIER"});
        WriteSerialText("ATZ\r");
    }
    Close();
}

int LinkChannel::CloseSerialHandle()
{
    JoinKeepAlive();
    if (!m_port.IsOpen())
        return 0;
    m_port.Close();
    m_input.clear();
    m_inputAt = 0;
    return 1;
}

void LinkChannel::Close()
{
    if (m_port.IsOpen())
        m_port.Close();
    if (m_socket != platform::kInvalidSocket) {
        platform::ShutdownSocket(m_socket, true);
        platform::ShutdownSocket(m_socket, false);
        platform::CloseSocket(m_socket);
        m_socket = platform::kInvalidSocket;
    }
    m_input.clear();
    m_inputAt = 0;
    m_broken.store(false);
}

bool LinkChannel::SocketSend(const unsigned char* data, size_t n)
{
    if (m_socket == platform::kInvalidSocket || m_broken.load())
        return false;
    // The first version keeps each send within what the stack takes at once; the
    // second sends the whole frame in one call.
    size_t piece = n;
    if (m_parameters.version == ProtocolVersion::First && m_sendPieceSize > kSmallestPieceSize &&
        n > m_sendPieceSize - kSendPieceMargin)
        piece = m_sendPieceSize - kSendPieceMargin;
    size_t sent = 0;
    while (sent < n) {
        const size_t size = std::min(piece, n - sent);
        int put = -1;
        for (int attempt = 0; attempt <= kQuickRetries + kSlowRetries; ++attempt) {
            // A set whose page ends stops retrying: the send fails.
            if (attempt > 0 && platform::SleepUnlessThreadStopped(RetryPause(attempt, m_parameters.timeoutSeconds)))
                return false;
            put = platform::SendSocket(m_socket, data + sent, size);
            if (put >= 0 || platform::GetLastError() != platform::kWsaEWouldBlock)
                break;
        }
        // A short send of a non-blocking socket is not lost: the rest goes in the next one.
        // differs: sync-link-io-bounded
        if (put <= 0)
            return false;
        sent += static_cast<size_t>(put);
    }
    return true;
}

int LinkChannel::SocketReceive(unsigned char* buffer, size_t size)
{
    if (m_socket == platform::kInvalidSocket || m_broken.load())
        return 0;
    for (int attempt = 0; attempt <= kQuickRetries + kSlowRetries; ++attempt) {
        // A set whose page ends stops retrying: the receive fails.
        if (attempt > 0 && platform::SleepUnlessThreadStopped(RetryPause(attempt, m_parameters.timeoutSeconds)))
            return 0;
        if (m_broken.load())
            return 0;
        const int got = platform::ReceiveSocket(m_socket, buffer, size);
        if (got >= 0)
            return got;
        if (platform::GetLastError() != platform::kWsaEWouldBlock)
            return 0;
    }
    return 0;
}

int LinkChannel::SetReadTimeout(int seconds)
{
    platform::CriticalSectionLock hold(m_linkLock);
    if (seconds == m_cachedReadTimeout)
        return 1;
    m_cachedReadTimeout = seconds;
    m_port.SetReadTimeout(static_cast<uint32_t>(std::max(seconds, 0)) * 1000U);
    return 1;
}

bool LinkChannel::SerialWrite(const std::vector<unsigned char>& bytes)
{
    return m_port.IsOpen() && !m_broken.load() && m_port.Write(bytes.data(), bytes.size()) == static_cast<int>(bytes.size());
}

bool LinkChannel::NextBytes()
{
    if (m_inputAt < m_input.size())
        return true;
    m_input.resize(kReadChunk);
    m_inputAt = 0;
    int got = 0;
    if (Serial() && Infrared())
        got = ReadInfrared(m_input.data(), m_input.size());
    else if (Serial())
        got = m_port.IsOpen() && !m_broken.load() ? m_port.Read(m_input.data(), m_input.size()) : 0;
    else
        got = SocketReceive(m_input.data(), m_input.size());
    m_input.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return got > 0;
}

int LinkChannel::ReadInfrared(unsigned char* buffer, size_t size)
{
    // The limit counts whole seconds from the start of the read, as the device's clock
    // does; the line is looked at every few milliseconds meanwhile.
    const auto start = std::chrono::steady_clock::now();
    const uint32_t readTimeout = m_port.ReadTimeout();
    m_port.SetReadTimeout(kInfraredSliceMs);
    int got = 0;
    while (m_port.IsOpen() && !m_broken.load()) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
        if (seconds.count() > m_cachedReadTimeout)
            break;
        got = m_port.Read(buffer, size);
        if (got != 0)
            break;
    }
    m_port.SetReadTimeout(readTimeout);
    return got > 0 ? got : 0;
}

int LinkChannel::WaitForAcknowledge()
{
    return WaitForTexts({std::string("\x16\x06" "0\x17"), std::string("\x16\x06" "1\x17"), std::string("\x16\x15\x17")});
}

int LinkChannel::SendFrame(const std::string& code, const std::vector<unsigned char>& payload)
{
    return SendFrame(code, payload, m_parameters.tries);
}

int LinkChannel::SendFrame(const std::string& code, const std::vector<unsigned char>& payload, int tries)
{
    platform::CriticalSectionLock hold(m_linkLock);
    std::string error;
    if (WriteFrame(code, payload, tries, error))
        return 1;
    if (m_parameters.version == ProtocolVersion::First)
        m_connected.store(false);
    return Fail(std::move(error));
}

int LinkChannel::SendTextFrame(const std::string& code, const CString& payload, int mode)
{
    return SendFrame(code, FramePayloadFromText(payload, mode, m_parameters.version));
}

void LinkChannel::SetCipher(const CString& sendKey, const CString& receiveKey)
{
    platform::CriticalSectionLock hold(m_linkLock);
    m_sendKey = sendKey;
    m_receiveKey = receiveKey;
    m_cipherOn = true;
}

void LinkChannel::ClearCipher()
{
    platform::CriticalSectionLock hold(m_linkLock);
    m_cipherOn = false;
    m_sendKey.Empty();
    m_receiveKey.Empty();
}

int LinkChannel::WriteFrame(const std::string& code, const std::vector<unsigned char>& plain, int tries,
                            std::string& error)
{
    if (!IsOpen() || m_broken.load()) {
        // differs: sync-link-texts
        error = "The link is not open!";
        return 0;
    }
    std::vector<unsigned char> enciphered;
    const auto encipher = [&]() -> const std::vector<unsigned char>* {
        if (!m_cipherOn || plain.empty())
            return &plain;
        std::optional<std::vector<unsigned char>> sealed = EncipherPayload(m_sendKey, plain.data(), plain.size());
        if (!sealed) {
            error = "Unable to encipher the frame!";
            return nullptr;
        }
        enciphered = std::move(*sealed);
        return &enciphered;
    };
    if (!Serial()) {
        const std::vector<unsigned char>* payloadBytes = encipher();
        if (!payloadBytes)
            return 0;
        const std::vector<unsigned char>& payload = *payloadBytes;
        const std::vector<unsigned char> frame = EncodeFrame(FrameKind::Stream, code, 0, payload.data(), payload.size());
        if (frame.empty()) {
            error = "The frame is too long!";
            return 0;
        }
        ++m_framesWritten;
        if (SocketSend(frame.data(), frame.size()))
            return 1;
        error = "Unable to send the frame!";
        return 0;
    }
    // Serial: up to tries + 1 writes, each waiting T seconds for the acknowledgement.
    for (int left = std::max(tries, 0);; --left) {
        SetReadTimeout(m_parameters.timeoutSeconds);
        const std::vector<unsigned char>* payloadBytes = encipher();
        if (!payloadBytes)
            return 0;
        const std::vector<unsigned char>& payload = *payloadBytes;
        const std::vector<unsigned char> frame =
            EncodeFrame(FrameKind::Serial, code, m_sendSequence, payload.data(), payload.size());
        if (frame.empty()) {
            error = "The frame is too long!";
            return 0;
        }
        ++m_framesWritten;
        if (!SerialWrite(frame)) {
            error = "Unable to send the frame!";
            return 0;
        }
        const int answer = WaitForAcknowledge();
        if ((answer == 1 && m_sendSequence == '0') || (answer == 2 && m_sendSequence == '1')) {
            m_sendSequence = m_sendSequence == '0' ? '1' : '0';
            return 1;
        }
        if (left <= 0) {
            error = "The frame was not acknowledged!";
            return 0;
        }
    }
}

int LinkChannel::ReceiveFrame(AnswerReading reading, uint64_t maxUnits)
{
    return ReceiveFrame(AnswerWatch(maxUnits, reading));
}

int LinkChannel::ReceiveFrame(PayloadWatch watch)
{
    m_payloadRefused = false;
    m_payloadWatch = watch ? std::move(watch)
                           : AnswerWatch(static_cast<uint64_t>(std::max<int64_t>(m_maxPayload, 0)), AnswerReading::Data);
    int received = 0;
    if (!IsOpen() || m_broken.load()) {
        // differs: sync-link-texts
        received = Fail("The link is not open!");
    } else if (!Serial()) {
        received = ReceiveStream();
    } else {
        platform::CriticalSectionLock hold(m_linkLock);
        received = ReceiveSerial();
    }
    m_payloadWatch = nullptr;
    if (m_payloadRefused) {
        // The server is still sending what was refused: the line cannot be read on.
        const std::string reason = m_lastError;
        Disconnect();
        ClearCipher();
        m_lastError = reason;
        return 0;
    }
    return received;
}

int LinkChannel::TakeFrame(const ReceivedFrame& frame)
{
    m_frame = frame;
    if (!m_cipherOn || frame.payload.empty())
        return 1;
    std::optional<std::vector<unsigned char>> opened =
        DecipherPayload(m_receiveKey, frame.payload.data(), frame.payload.size());
    if (!opened) {
        m_frame.payload.clear();
        return Fail(kUndecipherableText);
    }
    m_frame.payload = std::move(*opened);
    // The end of the payload, which only the whole of it tells.
    if (m_payloadWatch && m_watchedPlain < m_frame.payload.size() &&
        !WatchPlain(m_frame.payload.data() + m_watchedPlain, m_frame.payload.size() - m_watchedPlain)) {
        m_frame.payload.clear();
        return Fail(kPastCapText);
    }
    return 1;
}

int LinkChannel::WaitSeconds() const
{
    return std::max(m_parameters.timeoutSeconds, m_cachedReadTimeout);
}

bool LinkChannel::WatchPlain(const unsigned char* bytes, size_t count)
{
    if (count == 0)
        return true;
    const bool first = m_watchedPlain == 0;
    m_watchedPlain += count;
    if (m_payloadWatch(bytes, count, first))
        return true;
    m_payloadRefused = true;
    return false;
}

int LinkChannel::WatchArrivingPayload(const std::vector<unsigned char>& payload, size_t before, size_t announced,
                                      std::unique_ptr<PayloadDecipherStream>& opening)
{
    if (!m_payloadWatch || payload.size() <= before)
        return 1;
    if (!m_cipherOn)
        return WatchPlain(payload.data() + before, payload.size() - before) ? 1 : Fail(kPastCapText);
    if (before == 0)
        opening = std::make_unique<PayloadDecipherStream>(m_receiveKey, announced);
    if (!opening)
        return 1;
    std::vector<unsigned char> plain;
    if (!opening->Take(payload.data() + before, payload.size() - before, plain)) {
        // A payload that shows it cannot be deciphered ends a stream receive at once, as
        // it would end when whole. A serial frame may only have come corrupted: its
        // checksum decides at its end (sent again, or refused when deciphered whole).
        if (!Serial())
            return Fail(kUndecipherableText);
        opening.reset();
        return 1;
    }
    return WatchPlain(plain.data(), plain.size()) ? 1 : Fail(kPastCapText);
}

int LinkChannel::AwaitFrame(SyncFrameDecoder& decoder, int seconds)
{
    // Since when the line has brought only bytes that make no frame (babbling); cleared
    // while a frame comes on.
    bool babbling = false;
    std::chrono::steady_clock::time_point babblingSince{};
    m_watchedPlain = 0;
    std::unique_ptr<PayloadDecipherStream> opening;  // the enciphered payload read as it comes, while watched
    for (;;) {
        // differs: sync-link-texts
        if (!NextBytes())
            return Fail("No answer from the server!");
        size_t used = 0;
        const uint64_t droppedBefore = decoder.DroppedBytes();
        const size_t payloadBefore = decoder.Frame().payload.size();
        const auto status = decoder.Feed(m_input.data() + m_inputAt, m_input.size() - m_inputAt, used);
        m_inputAt += used;
        if (status == SyncFrameDecoder::Status::Failed)
            return Fail(decoder.Error());
        m_arrivingCode = decoder.Frame().code;
        if (!WatchArrivingPayload(decoder.Frame().payload, payloadBefore, decoder.AnnouncedPayload(), opening))
            return 0;
        // More bytes outside frames than a payload may hold end the receive, also when a
        // frame follows them in the same read.
        if (decoder.DroppedBytes() > static_cast<uint64_t>(std::max<int64_t>(m_maxPayload, 0)))
            return Fail("No answer from the server!");
        if (status == SyncFrameDecoder::Status::Complete)
            return 1;
        if (decoder.DroppedBytes() - droppedBefore < used) {
            babbling = false;
        } else if (!babbling) {
            babbling = true;
            babblingSince = std::chrono::steady_clock::now();
        }
        // A line that keeps bringing bytes that make no frame (no 0x16, or no 0x17 after
        // the frame) is as dead as a silent one: a bounded count of such bytes in one
        // receive, and no longer than a read waits for a byte.
        const auto since = babbling ? babblingSince : std::chrono::steady_clock::now();
        if (LineOnlyBabbles(decoder.DroppedBytes(), since, seconds))
            return Fail("No answer from the server!");
    }
}

bool LinkChannel::IsWaitFrame(const ReceivedFrame& frame)
{
    if (frame.code == "99")
        platform::SleepUnlessThreadStopped(static_cast<uint32_t>(m_parameters.timeoutSeconds) * 100U);
    return frame.code == "96" || frame.code == "99";
}

int LinkChannel::ReceiveStream()
{
    SyncFrameDecoder decoder(FrameKind::Stream, m_maxPayload);
    int waitFrames = 0;
    for (;;) {
        if (AwaitFrame(decoder, m_parameters.timeoutSeconds) == 0)
            return 0;
        const ReceivedFrame& frame = decoder.Frame();
        if (!IsWaitFrame(frame))
            return TakeFrame(frame);
        // A server that only ever asks the device to wait is given up as a dead link.
        // differs: sync-link-texts
        if (++waitFrames > m_maxWaitFrames)
            return Fail("No answer from the server!");
        decoder.Reset();
    }
}

int LinkChannel::ReceiveSerial()
{
    SyncFrameDecoder decoder(FrameKind::Serial, m_maxPayload);
    // Every write of a frame may come corrupted or repeated; more of them in a row than
    // two frames' worth of tries cannot come from a sound sender.
    const int badBound = 2 * (std::max(m_parameters.tries, 0) + 1);
    int badInRow = 0;
    int waitFrames = 0;
    SetReadTimeout(2 * m_parameters.timeoutSeconds);
    for (;;) {
        if (AwaitFrame(decoder, 2 * m_parameters.timeoutSeconds) == 0)
            return 0;
        const ReceivedFrame frame = decoder.Frame();
        decoder.Reset();
        if (!frame.checksumMatches || frame.sequence != m_expectedSequence) {
            SerialWrite(frame.checksumMatches ? AcknowledgeMessage(frame.sequence) : NegativeAcknowledgeMessage());
            // differs: sync-link-texts
            if (++badInRow > badBound)
                return Fail("Too many corrupted or repeated frames!");
            continue;
        }
        badInRow = 0;
        SerialWrite(AcknowledgeMessage(frame.sequence));
        m_expectedSequence = m_expectedSequence == '0' ? '1' : '0';
        if (!IsWaitFrame(frame))
            return TakeFrame(frame);
        if (++waitFrames > m_maxWaitFrames)
            return Fail("No answer from the server!");
    }
}

int LinkChannel::StartKeepAlive()
{
    if (m_keepAliveRunning.load())
        return 1;
    JoinKeepAlive();
    // differs: sync-link-texts
    if (!IsOpen() || m_broken.load())
        return Fail("The link is not open!");
    m_keepAliveStop.store(false);
    m_keepAliveRunning.store(true);
    if (!m_keepAlive.Start([this](std::stop_token stop) { KeepAliveThread(stop); })) {
        m_keepAliveRunning.store(false);
        m_keepAliveStop.store(true);
        return Fail("Unable to start the keep-alive thread!");
    }
    return 1;
}

int LinkChannel::StopKeepAlive()
{
    m_keepAliveStop.store(true);
    m_keepAlive.RequestStop();
    if (!m_keepAlive.Joinable())
        return 1;
    uint32_t bound = platform::kInfinite;
    if (m_parameters.version == ProtocolVersion::First) {
        const uint32_t step = std::max<uint32_t>(static_cast<uint32_t>(std::max(m_parameters.timeoutSeconds, 0)) * 1000U / 3000U, 1U);
        bound = kKeepAliveStopSleeps * step;
    }
    if (m_keepAlive.WaitForEnd(bound) != platform::kWaitObject0)
        return 0;
    m_keepAlive.Join();
    return 1;
}

void LinkChannel::JoinKeepAlive()
{
    m_keepAliveStop.store(true);
    m_keepAlive.RequestStop();
    m_keepAlive.Join();
}

void LinkChannel::KeepAliveThread(std::stop_token stop)
{
    const uint32_t quarter = static_cast<uint32_t>(std::max(m_parameters.timeoutSeconds, 0)) * 1000U / 4U;
    const bool first = m_parameters.version == ProtocolVersion::First;
    // The first version waits a quarter of the time-out before its first frame.
    bool ended = first && platform::SleepUnlessStopped(quarter, m_keepAliveStop);
    while (!ended && !stop.stop_requested()) {
        // The owner may hold the lock around a request and then stop the keep-alive:
        // wait for the lock in short steps so that the stop is seen.
        bool locked = false;
        while (!(locked = m_linkLock.TryEnterFor(kLockPollMs)) && !m_keepAliveStop.load()) {
        }
        if (!locked)
            break;
        std::string error;
        const int sent = WriteFrame("96", {}, m_parameters.tries, error);
        m_linkLock.Leave();
        if (sent)
            ++m_keepAliveSent;
        else if (first) {
            BreakLink();
            break;
        }
        ended = platform::SleepUnlessStopped(std::max(quarter, 1U), m_keepAliveStop);
    }
    m_keepAliveRunning.store(false);
}

void LinkChannel::BreakLink()
{
    // The owner's thread may be using the link: shut the socket down so that its reads
    // and writes end, but leave the descriptor (and the serial handle) for the owner to
    // close when it disconnects.
    m_broken.store(true);
    m_connected.store(false);
    if (m_socket != platform::kInvalidSocket) {
        platform::ShutdownSocket(m_socket, true);
        platform::ShutdownSocket(m_socket, false);
    }
}

LinkChannel::PayloadWatch TextRunWatch(std::string separators)
{
    return [separators = std::move(separators), units = int64_t{0}](const unsigned char* bytes, size_t count,
                                                                    bool first) mutable {
        if (first)
            units = 0;
        for (size_t i = 0; i < count; ++i) {
            const unsigned char byte = bytes[i];
            if (separators.find(static_cast<char>(byte)) != std::string::npos) {
                units = 0;
                continue;
            }
            if ((byte & 0xC0) != 0x80)
                units += byte >= 0xF0 ? 2 : 1;
            if (!FitsTextCap(units))
                return false;
        }
        return true;
    };
}

LinkChannel::PayloadWatch AnswerWatch(uint64_t maxUnits, AnswerReading reading)
{
    // A text of maxUnits units takes at most three bytes a unit in UTF-8 (a four-byte
    // character makes two units), one in the code page; the zero byte and a few after it
    // are room for what a sound server appends.
    const uint64_t maxBytes = reading == AnswerReading::Data ? maxUnits
                              : maxUnits > (UINT64_MAX - 8) / 3 ? UINT64_MAX
                                                                 : 3 * maxUnits + 8;
    return [maxUnits, maxBytes, reading, units = uint64_t{0}, bytes = uint64_t{0},
            ended = false](const unsigned char* piece, size_t count, bool first) mutable {
        if (first) {
            units = 0;
            bytes = 0;
            ended = reading == AnswerReading::Data;
        }
        bytes += count;
        if (bytes > maxBytes)
            return false;
        for (size_t i = 0; i < count && !ended; ++i) {
            const unsigned char byte = piece[i];
            ended = byte == 0;  // the text ends there
            if (ended)
                break;
            if (reading == AnswerReading::CodePage)
                ++units;
            else if ((byte & 0xC0) != 0x80)
                units += byte >= 0xF0 ? 2 : 1;
            if (units > maxUnits)
                return false;
        }
        return true;
    };
}

}  // namespace synclink
