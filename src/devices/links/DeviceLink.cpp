// The device link's open operations per transport, its reader thread (reconnecting after
// every loss, cutting messages at the terminator, posting them while delivery is on) and
// its close, which stops and joins the reader before the port and socket are released.
#include "devices/links/DeviceLink.h"

#include "foundation/Conversions.h"
#include "foundation/SystemHelpers.h"
#include "foundation/TextEscapes.h"
#include "platform/BluetoothSockets.h"
#include "platform/LastError.h"
#include "platform/SocketAddresses.h"
#include "platform/Threads.h"
#include "platform/ui/MessageQueue.h"
#include "runtime/TextLimits.h"

#include <cstring>

namespace links {
namespace {

constexpr size_t kChunk = 64;
constexpr uint32_t kFirstByteWaitMs = 3000;
constexpr uint32_t kBurstGapMs = 100;
constexpr uint32_t kReopenRestMs = 1000;
constexpr uint32_t kCloseWaitMs = 6000;
// The texts posted to the window and not yet handled that the reader lets wait at most,
// and how long it rests while that many wait.
constexpr int kMaxWaitingTexts = 10000;
constexpr uint32_t kQueueRestMs = 5;

// A text on its way to the window, counted while it waits in the window's queue (it is
// freed once handled, or with the window).
struct QueuedText {
    QueuedText(const CString& message, std::shared_ptr<std::atomic<int>> counter)
        : text(message), waiting(std::move(counter))
    {
        ++*waiting;
    }
    ~QueuedText() { --*waiting; }
    QueuedText(const QueuedText&) = delete;
    QueuedText& operator=(const QueuedText&) = delete;
    CString text;
    std::shared_ptr<std::atomic<int>> waiting;
};

CString SocketErrorText(const char16_t* prefix)
{
    return CString(prefix) + UIntToString(platform::GetLastError()) + CString(u"!");
}

CString Widen(const char* bytes, int count)
{
    return MultiByteToString(bytes, count, 0);
}

// A part of a dotted address: decimal digits only (leading zeros allowed), at most 255.
bool AddressByte(const CString& text, int& number)
{
    if (text.IsEmpty())
        return false;
    number = 0;
    for (char16_t unit : text.Str()) {
        if (unit < u'0' || unit > u'9')
            return false;
        number = number * 10 + (unit - u'0');
        if (number > 255)
            number = 256;  // past every byte; the digits that follow are still checked
    }
    return number <= 255;
}

}  // namespace

bool ParseDottedAddress(const CString& host, uint32_t& networkAddress)
{
    CString rest = host;
    uint32_t value = 0;
    for (int part = 0; part < 4; ++part) {
        CString piece = rest;
        if (part < 3) {
            const int dot = rest.Find(u'.');
            if (dot < 0)
                return false;
            piece = rest.Left(dot);
            rest = rest.Mid(dot + 1);
        }
        int number = 0;
        if (!AddressByte(piece, number))
            return false;
        value = (value << 8) | static_cast<uint32_t>(number);
    }
    networkAddress = htonl(value);
    return true;
}

DeviceLink::DeviceLink() = default;

DeviceLink::~DeviceLink()
{
    const platform::RunEndNoUnwinding noUnwinding;
    Close();
}

CString DeviceLink::LastError() const
{
    std::lock_guard lock(m_mutex);
    return m_lastError;
}

CString DeviceLink::TargetReference() const
{
    std::lock_guard lock(m_mutex);
    return m_targetReference;
}

CString DeviceLink::PortName() const
{
    std::lock_guard lock(m_mutex);
    return m_portName;
}

void DeviceLink::SetLastError(const CString& text)
{
    std::lock_guard lock(m_mutex);
    m_lastError = text;
}

int32_t DeviceLink::StartReader()
{
    if (m_reader)
        return 0;
    auto reader = std::make_unique<platform::Thread>();
    if (!reader->Start([this](std::stop_token) { ReaderLoop(); })) {
        SetLastError(u"Error creating scanner thread!");
        return -915;
    }
    m_reader = std::move(reader);
    return 0;
}

int32_t DeviceLink::OpenComPort(const CString& portName, int32_t baudRate, int32_t dataBits, int32_t stopBits,
                                const CString& parity, bool parallel, const CString& terminator, bool deferred,
                                int32_t attempts)
{
    // A reopen replaces the running reader so that no two threads share the port.
    if (m_reader)
        Close();
    m_stop = false;
    {
        std::lock_guard lock(m_mutex);
        m_terminator = terminator;
        m_portName = portName;
        m_baudRate = baudRate;
        m_dataBits = dataBits;
        m_stopBits = stopBits;
        m_parity = parity;
        m_parallel = parallel;
    }
    if (!deferred) {
        const int32_t result = OpenPort(false, attempts);
        if (result != 0)
            return result;
    }
    m_transport = kTransportPort;
    if (const int32_t result = StartReader())
        return result;
    m_connected = true;
    return 0;
}

int32_t DeviceLink::OpenPort(bool, int32_t attempts)
{
    CString name;
    platform::SerialLineSettings settings;
    bool parallel;
    {
        std::lock_guard lock(m_mutex);
        name = m_portName;
        parallel = m_parallel;
        settings.baudRate = m_baudRate;
        settings.dataBits = m_dataBits;
        settings.stopBits = (m_stopBits == 1 || m_stopBits == 2) ? m_stopBits : 0;
        settings.parity = m_parity == CString(u"EVEN")  ? platform::SerialParity::Even
                          : m_parity == CString(u"ODD") ? platform::SerialParity::Odd
                                                        : platform::SerialParity::None;
    }
    auto port = std::make_unique<platform::SerialPort>();
    for (int32_t left = attempts;; --left) {
        if (port->Open(name))
            break;
        if (left < 2) {
            SetLastError(GetLastErrorText());
            return -602;
        }
    }
    if (!parallel) {
        // A port that refuses the settings stays open with its previous ones.
        port->Configure(settings);
        port->SetDtr(true);
        port->SetRts(true);
    }
    m_port = std::move(port);
    return 0;
}

int32_t DeviceLink::OpenBluetooth(const CString& address, const CString& terminator, bool deferred, int32_t attempts)
{
    if (m_reader)
        Close();
    m_stop = false;
    CString bare = address;
    bare.Replace(CString(u":"), CString());
    {
        std::lock_guard lock(m_mutex);
        m_terminator = terminator;
        m_bluetoothAddress = bare;
    }
    if (!deferred) {
        const int32_t result = ConnectBluetooth(attempts);
        if (result != 0)
            return result;
    }
    m_transport = kTransportBluetooth;
    if (const int32_t result = StartReader())
        return result;
    m_connected = true;
    return 0;
}

int32_t DeviceLink::ConnectBluetooth(int32_t attempts)
{
    CString address;
    {
        std::lock_guard lock(m_mutex);
        address = m_bluetoothAddress;
    }
    for (int32_t left = attempts;; --left) {
        const platform::Socket socket = platform::CreateBluetoothSocket();
        if (socket == platform::kInvalidSocket) {
            SetLastError(SocketErrorText(u"Error creating the socket: "));
            return -702;
        }
        const bool connected = BeginConnect(socket) &&
                               platform::ConnectBluetoothSocket(socket, static_cast<uint64_t>(HexToInt64(address))) == 0;
        EndConnect();
        if (connected && !m_stop) {
            m_socket = socket;
            return 0;
        }
        const CString text = SocketErrorText(u"Error connecting the socket: ");
        platform::CloseSocket(socket);
        if (left < 2 || m_stop) {
            SetLastError(text);
            return -703;
        }
    }
}

int32_t DeviceLink::OpenTcp(const CString& host, int32_t port, const CString& terminator, bool deferred)
{
    if (m_reader)
        Close();
    m_stop = false;
    {
        std::lock_guard lock(m_mutex);
        m_terminator = terminator;
        m_tcpHost = host;
        m_tcpPort = port;
    }
    if (!deferred) {
        const int32_t result = ConnectTcp();
        if (result != 0)
            return result;
    }
    m_transport = kTransportTcp;
    if (const int32_t result = StartReader())
        return result;
    m_connected = true;
    return 0;
}

int32_t DeviceLink::ConnectTcp()
{
    CString host;
    int32_t portNumber;
    {
        std::lock_guard lock(m_mutex);
        host = m_tcpHost;
        portNumber = m_tcpPort;
    }
    const platform::Socket socket = platform::CreateTcpSocket();
    if (socket == platform::kInvalidSocket) {
        SetLastError(SocketErrorText(u"Error creating the socket: "));
        return -703;
    }
    uint32_t address = 0;
    if (!ParseDottedAddress(host, address) && !platform::LookUpIpv4Host(host.ToUtf8(), address)) {
        platform::ShutdownSocket(socket, true);
        platform::CloseSocket(socket);
        SetLastError(u"Error finding host by address!");
        return -703;
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<uint16_t>(portNumber));
    target.sin_addr.s_addr = address;
    // A connect to a peer that never answers lasts minutes: Close shuts the socket down
    // meanwhile, which ends it at once.
    const bool connected = BeginConnect(socket) &&
                           platform::ConnectSocket(socket, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0;
    EndConnect();
    if (!connected || m_stop) {
        const CString text = SocketErrorText(u"Error connecting the socket: ");
        platform::ShutdownSocket(socket, true);
        platform::CloseSocket(socket);
        SetLastError(text);
        return -703;
    }
    m_socket = socket;
    return 0;
}

int32_t DeviceLink::StartDelivery(ui::HWND window, const CString& targetReference)
{
    if (!m_connected) {
        SetLastError(u"Not connected!");
        return -912;
    }
    {
        std::lock_guard lock(m_mutex);
        m_window = window;
        m_targetReference = targetReference;
    }
    m_delivering = true;
    return 0;
}

int32_t DeviceLink::StopDelivery()
{
    if (!m_connected) {
        SetLastError(u"Not connected!");
        return -912;
    }
    m_delivering = false;
    return 0;
}

bool DeviceLink::BeginConnect(platform::Socket socket)
{
    std::lock_guard lock(m_socketMutex);
    // Close sets the stop flag before it looks for a connecting socket under this lock.
    if (m_stop)
        return false;
    m_connecting = socket;
    return true;
}

void DeviceLink::EndConnect()
{
    std::lock_guard lock(m_socketMutex);
    m_connecting = platform::kInvalidSocket;
}

void DeviceLink::DropSocket()
{
    std::lock_guard lock(m_socketMutex);
    const platform::Socket socket = m_socket.exchange(platform::kInvalidSocket);
    if (socket == platform::kInvalidSocket)
        return;
    platform::ShutdownSocket(socket, true);
    platform::ShutdownSocket(socket, false);
    platform::CloseSocket(socket);
}

int32_t DeviceLink::Close()
{
    m_stop = true;
    // Shutting the socket down wakes a reader blocked in a receive; the reader is the one
    // that closes it, or this after the reader has ended.
    {
        std::lock_guard lock(m_socketMutex);
        const platform::Socket socket = m_socket.load();
        if (socket != platform::kInvalidSocket) {
            platform::ShutdownSocket(socket, true);
            platform::ShutdownSocket(socket, false);
        }
        // A connect in progress (a deferred open, a reconnect) ends as the socket is shut.
        if (m_connecting != platform::kInvalidSocket)
            platform::ShutdownSocketBoth(m_connecting);
    }
    if (m_reader) {
        // Reads return within a short step once stopped; the join makes sure that no
        // reader of this link runs beside one a later open starts.
        m_reader->WaitForEnd(kCloseWaitMs);
        m_reader->Join();
        m_reader.reset();
    }
    DropSocket();
    int32_t result = 0;
    if (m_port) {
        if (m_port->Close())
            m_port.reset();
        else {
            SetLastError(GetLastErrorText());
            result = -604;
        }
    }
    m_delivering = false;
    m_connected = false;
    return result;
}

void DeviceLink::ReaderLoop()
{
    CString pending;
    int searched = 0;  // how much of `pending` holds no terminator
    // A message that passed the cap on texts is delivered in no part: what follows of it
    // is dropped up to its terminator (without a terminator, to the end of its burst; a
    // read comes back longer than the cap only when the burst went on past it).
    bool dropping = false;
    while (!m_stop) {
        const CString piece = Read();
        if (m_stop)
            return;
        CString terminator;
        {
            std::lock_guard lock(m_mutex);
            terminator = m_terminator;
        }
        if (terminator.IsEmpty()) {
            const bool cut = !FitsTextCap(piece.GetLength());
            if (!dropping && !cut && m_delivering && !piece.IsEmpty())
                PostText(piece);
            dropping = cut;
            pending.Empty();
            searched = 0;
            continue;
        }
        pending += piece;
        if (dropping) {
            const int at = pending.Find(terminator);
            searched = 0;
            if (at < 0) {
                // Only what may begin a terminator that the next read completes stays.
                pending = pending.Right(terminator.GetLength() - 1);
                continue;
            }
            pending = pending.Mid(at + terminator.GetLength());
            dropping = false;
        }
        // Once the link is closing nothing more is posted: the rest of a burst is only
        // cut, which ends within a moment whatever it holds.
        CutMessages(
            pending, terminator,
            [this](const CString& message) {
                if (m_delivering && !m_stop && FitsTextCap(message.GetLength()))
                    PostText(message);
            },
            &searched);
        // A device that has not sent the terminator within the cap: the message is
        // dropped, so that the link holds at most one text.
        if (!FitsTextCap(pending.GetLength())) {
            pending.Empty();
            searched = 0;
            dropping = true;
        }
    }
}

CString DeviceLink::Read()
{
    if (m_stop)
        return CString();
    switch (m_transport.load()) {
    case kTransportPort: return ReadCom();
    case kTransportBluetooth:
    case kTransportTcp: return ReadSocket();
    default: platform::SleepUnlessStopped(kBurstGapMs, m_stop); return CString();
    }
}

CString DeviceLink::ReadCom()
{
    CString text;
    if (!m_port || !m_port->IsOpen()) {
        m_port.reset();
        if (OpenPort(false, 1) != 0) {
            platform::SleepUnlessStopped(kReopenRestMs, m_stop);
            return text;
        }
    }
    char buffer[kChunk];
    // Up to 3000 ms for the first byte, in short steps so that a close is seen at once.
    uint32_t waited = 0;
    m_port->SetReadTimeout(kBurstGapMs);
    while (!m_stop) {
        const int count = m_port->Read(buffer, sizeof buffer);
        if (count < 0) {
            m_port->Close();
            m_port.reset();
            return text;
        }
        if (count == 0) {
            if (text.IsEmpty() && (waited += kBurstGapMs) < kFirstByteWaitMs)
                continue;
            return text;
        }
        text += Widen(buffer, count);
        // A device that sends without a pause is read in pieces of at most a text.
        if (!FitsTextCap(text.GetLength()))
            return text;
    }
    return text;
}

CString DeviceLink::ReadSocket()
{
    CString text;
    if (m_socket.load() == platform::kInvalidSocket) {
        const int32_t result = m_transport == kTransportBluetooth ? ConnectBluetooth(1) : ConnectTcp();
        if (result != 0 || m_socket.load() == platform::kInvalidSocket) {
            platform::SleepUnlessStopped(kReopenRestMs, m_stop);
            return text;
        }
        if (m_stop)
            return text;
    }
    const platform::Socket socket = m_socket.load();
    char buffer[kChunk];
    while (!m_stop) {
        const int count = platform::ReceiveSocket(socket, buffer, sizeof buffer);
        if (count < 0 && platform::GetLastError() == 10035)
            continue;
        if (count <= 0) {
            DropSocket();
            return text;
        }
        text += Widen(buffer, count);
        if (!platform::SetSocketNonBlocking(socket, true)) {
            DropSocket();
            return text;
        }
        // A peer that sends without a pause is read in pieces of at most a text. What came
        // during a pause is taken at once: a long burst waits one pause a round, not one
        // for each buffer of it.
        while (!m_stop && FitsTextCap(text.GetLength())) {
            platform::SleepUnlessStopped(kBurstGapMs, m_stop);
            bool came = false;
            int more = 0;
            while (FitsTextCap(text.GetLength()) && (more = platform::ReceiveSocket(socket, buffer, sizeof buffer)) > 0) {
                text += Widen(buffer, more);
                came = true;
            }
            if (!came)
                break;
        }
        if (!platform::SetSocketNonBlocking(socket, false))
            DropSocket();
        return text;
    }
    return text;
}

void DeviceLink::PostText(const CString& text)
{
    ui::HWND window;
    {
        std::lock_guard lock(m_mutex);
        window = m_window;
    }
    // A device that sends faster than the page takes its scans is read no further until
    // the page has caught up (a TCP peer is held back, a port's driver buffers): the
    // queue holds a bounded number of texts, and a close ends the wait at once.
    // differs: device-link-queue-bounded
    while (m_waitingTexts->load() >= kMaxWaitingTexts)
        if (platform::SleepUnlessStopped(kQueueRestMs, m_stop))
            return;
    auto queued = std::make_shared<QueuedText>(text, m_waitingTexts);
    const auto address = reinterpret_cast<uintptr_t>(&queued->text);
    ui::PostMessage(window, kDeviceLinkMessage, 0, static_cast<ui::LPARAM>(address), std::move(queued));
}

}  // namespace links
