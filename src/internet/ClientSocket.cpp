// Client sockets over the platform's sockets and TLS sessions.
#include "internet/ClientSocket.h"

#include "foundation/SystemHelpers.h"
#include "internet/SocketErrors.h"
#include "platform/DevicePath.h"
#include "platform/DeviceSettings.h"
#include "platform/LastError.h"
#include "platform/OutsideFiles.h"
#include "platform/SocketAddresses.h"
#include "platform/Threads.h"
#include "platform/Time.h"
#include "platform/NumberSetting.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace internet {

platform::TlsCheck TlsCheckFor(const CString& host)
{
    platform::TlsCheck check;
    check.hostName = host;
    CString caFile = platform::GetDeviceSetting(kInternetSettings, kTlsCaFileSetting);
    caFile.Trim();
    if (!caFile.IsEmpty()) {
        const std::filesystem::path host = platform::ResolvePath(caFile);
        // Every secure client trusts what it names: no writer of the program changes it.
        platform::ProtectFile(host, platform::TargetRefusal::TrustFile);
        check.caFile = CString::FromUtf8(host.string());
    }
    check.acceptAnyCertificate = platform::GetDeviceSetting(kInternetSettings, kTlsAcceptAnySetting).Trim() == u"1";
    return check;
}

int64_t MailSizeLimit()
{
    return platform::NumberSetting(kInternetSettings, kMailMaxBytesSetting, kDefaultMailMaxBytes, 1, INT64_MAX);
}

ClientSocket::ClientSocket() = default;

ClientSocket::~ClientSocket()
{
    const platform::RunEndNoUnwinding noUnwinding;
    if (IsOpen())
        CloseHandle(false);
    m_connected = false;
}

void ClientSocket::CloseHandle(bool bothDirections)
{
    m_tls.Close();
    if (bothDirections) {
        platform::ShutdownSocket(m_handle, true);
        platform::ShutdownSocket(m_handle, false);
    } else {
        platform::ShutdownSocket(m_handle, true);
    }
    platform::CloseSocket(m_handle);
    m_handle = platform::kInvalidSocket;
    m_secure = false;
    m_ioTimeout = 0;
}

void ClientSocket::Adopt(platform::Socket handle)
{
    if (IsOpen())
        CloseHandle(false);
    m_handle = handle;
    m_connected = handle != platform::kInvalidSocket;
}

bool ClientSocket::Resolve(const CString& host, uint32_t& address, bool withBang, uint32_t timeoutMs)
{
    // The low byte of each unit, as the device narrows a host name.
    std::string narrow;
    for (int index = 0; index < host.GetLength(); ++index)
        narrow += static_cast<char>(host[index] & 0xFF);
    if (!narrow.empty() && narrow.find('\0') == std::string::npos && platform::LookUpIpv4Host(narrow, address, timeoutMs))
        return true;
    m_lastError = CString(u"Error resolving ") + host + (withBang ? u"!" : u"");
    return false;
}

bool ClientSocket::CreateHandle()
{
    m_handle = platform::CreateTcpSocket();
    if (m_handle == platform::kInvalidSocket) {
        m_lastError = SocketErrorText(SocketStep::Create, static_cast<int32_t>(platform::GetLastError()));
        return false;
    }
    return true;
}

namespace {

// The IPv4 address to connect to; the port's low 16 bits are used.
sockaddr_in TargetAddress(uint32_t address, int port)
{
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<uint16_t>(port & 0xFFFF));
    target.sin_addr.s_addr = address;
    return target;
}

}  // namespace

bool ClientSocket::BeginConnect(const CString& host, bool closeBothDirections, bool withBang, uint32_t timeoutMs,
                                uint32_t& address)
{
    m_connected = false;
    if (IsOpen())
        CloseHandle(closeBothDirections);
    if (!Resolve(host, address, withBang, timeoutMs))
        return false;
    m_host = host;
    return CreateHandle();
}

// differs: peer-waits-bounded
bool ClientSocket::Connect(const CString& host, int port, bool handshakeNow, bool secure, uint32_t timeoutMs)
{
    const uint32_t bound = timeoutMs > 0 ? timeoutMs : platform::PeerWaitBoundMs();
    uint32_t address = 0;
    if (!BeginConnect(host, false, true, bound, address))
        return false;
    const sockaddr_in target = TargetAddress(address, port);
    if ((handshakeNow || secure) && !SetUpSecureSocket())
        return false;
    if (platform::ConnectSocket(m_handle, reinterpret_cast<const sockaddr*>(&target), sizeof target, bound) != 0) {
        const int32_t code = static_cast<int32_t>(platform::GetLastError());
        CloseHandle(true);
        m_lastError = SocketErrorText(SocketStep::Connect, code);
        return false;
    }
    m_connected = true;
    // The handshake and every later send and receive are bounded from here on: a server
    // that accepts and never answers ends the handshake at the time-out.
    SetIoTimeout(bound);
    return handshakeNow ? PerformHandshake() : true;
}

bool ClientSocket::ConnectInRounds(const CString& host, int port, bool secure, int rounds)
{
    uint32_t address = 0;
    // The look-up is bounded as the connect is: its rounds of about a second.
    if (!BeginConnect(host, true, false, static_cast<uint32_t>(std::max(rounds, 1)) * 1100, address))
        return false;
    const sockaddr_in target = TargetAddress(address, port);
    if (secure && !SetUpSecureSocket())
        return false;
    if (ConnectWithTimeout(&m_handle, reinterpret_cast<const sockaddr*>(&target), sizeof target, false, rounds) != 0) {
        int32_t code = static_cast<int32_t>(platform::GetLastError());
        int pending = 0;
        socklen_t length = sizeof pending;
        // A refused or unreachable connect leaves its reason on the socket.
        if (::getsockopt(m_handle, SOL_SOCKET, SO_ERROR, &pending, &length) == 0 && pending != 0)
            code = static_cast<int32_t>(platform::SocketErrorFromErrno(pending));
        else if (code == platform::kWsaEWouldBlock || code == 0)
            code = platform::kWsaETimedOut;
        CloseHandle(true);
        m_lastError = SocketErrorText(SocketStep::Connect, code);
        return false;
    }
    m_connected = true;
    return true;
}

bool ClientSocket::SetUpSecureSocket()
{
    m_secure = true;
    return true;
}

bool ClientSocket::PerformHandshake(const ClientSocket* resumeFrom)
{
    if (!IsOpen()) {
        m_lastError = SocketErrorText(SocketStep::SecureIoctl, platform::kWsaENotSock);
        return false;
    }
    CString reason;
    // differs: system-failure-texts
    if (!m_tls.Handshake(m_handle, TlsCheckFor(m_host), reason, resumeFrom != nullptr ? &resumeFrom->m_tls : nullptr)) {
        m_lastError = CString(kErrorCreatingSocket) + u"\r\n" + reason + u"!";
        return false;
    }
    m_secure = true;
    return true;
}

bool ClientSocket::Close(int lingerMilliseconds)
{
    m_connected = false;
    if (!IsOpen())
        return true;
    if (lingerMilliseconds > 0) {
        // The end of a transfer: our close_notify and FIN go out, then whatever the peer
        // still sends (TLS 1.3 session tickets nobody read on an upload) is read away
        // until it closes. Closing with unread bytes would reset the connection and the
        // peer could lose the end of the data it had not read yet.
        m_tls.Close();
        platform::ShutdownSocket(m_handle, true);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(lingerMilliseconds);
        char discard[4096];
        while (std::chrono::steady_clock::now() < deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (platform::WaitSocketReadable(m_handle, static_cast<uint32_t>(std::max<int64_t>(left.count(), 1))) <= 0 ||
                platform::ReceiveSocket(m_handle, discard, sizeof discard) <= 0)
                break;
        }
        // The peer had its time in the wait above, which the run's end and a person's
        // input reach; the close itself never waits in the system (a linger there would
        // hold the page's thread, deaf to everything, as long again). What the peer has
        // not taken yet the system still delivers after the close.
        platform::SetSocketLinger(m_handle, 0);
    }
    CloseHandle(false);
    return true;
}

void ClientSocket::ShutdownAndClose()
{
    m_connected = false;
    if (IsOpen())
        CloseHandle(true);
}

int ClientSocket::Receive(void* buffer, int size, int flags, int retryMilliseconds)
{
    (void)flags;
    if (!IsOpen() || size <= 0)
        return -1;
    auto once = [&]() {
        return m_tls.IsOpen() ? m_tls.Receive(buffer, static_cast<size_t>(size))
                              : platform::ReceiveSocket(m_handle, buffer, static_cast<size_t>(size));
    };
    int result = once();
    for (int retry = 0; result == -1 && platform::GetLastError() == platform::kWsaEWouldBlock && retry < 1010;
         ++retry) {
        // A set whose page ends stops retrying; the socket's last error stays "would block".
        if (platform::SleepUnlessThreadStopped(
                retry < 10 ? 1 : static_cast<uint32_t>(retryMilliseconds > 0 ? retryMilliseconds : 1000)))
            break;
        result = once();
    }
    return result;
}

int ClientSocket::ReceiveAvailable(void* buffer, int size)
{
    if (!IsOpen() || size <= 0)
        return -1;
    if (!m_tls.HasBufferedBytes() && platform::WaitSocketReadable(m_handle, 0) <= 0)
        return 0;
    if (!m_tls.IsOpen()) {
        const int got = platform::ReceiveSocket(m_handle, buffer, static_cast<size_t>(size));
        return got > 0 ? got : -1;
    }
    platform::SetSocketNonBlocking(m_handle, true);
    const int got = m_tls.Receive(buffer, static_cast<size_t>(size));
    const uint32_t code = platform::GetLastError();
    platform::SetSocketNonBlocking(m_handle, false);
    if (got < 0 && code == platform::kWsaETimedOut)
        return 0;  // nothing but protocol records
    return got > 0 ? got : -1;
}

size_t ClientSocket::DropArrived(size_t most)
{
    char buffer[1024];
    size_t dropped = 0;
    while (dropped < most) {
        const int got = ReceiveAvailable(buffer, static_cast<int>(std::min(sizeof buffer, most - dropped)));
        if (got <= 0)
            break;
        dropped += static_cast<size_t>(got);
    }
    return dropped;
}

bool ClientSocket::ReceiveBlock(void* buffer, int size, int* count, bool partialAllowed, int retryMilliseconds)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    const int first = Receive(bytes, size, 0, retryMilliseconds);
    if (first == 0) {
        if (count != nullptr)
            *count = 0;
        return true;
    }
    int got = first > 0 ? first : 0;
    if (partialAllowed && got > 0) {
        if (count != nullptr)
            *count = got;
        return true;
    }
    while (got < size) {
        const int more = Receive(bytes + got, size - got, 0, retryMilliseconds);
        if (more <= 0)
            break;
        got += more;
        if (partialAllowed) {
            if (count != nullptr)
                *count = got;
            return true;
        }
    }
    if (got == size) {
        if (count != nullptr)
            *count = got;
        return true;
    }
    return false;
}

bool ClientSocket::SendAll(const void* bytes, int length)
{
    const auto* data = static_cast<const unsigned char*>(bytes);
    int sent = 0;
    while (sent < length) {
        const int result = m_tls.IsOpen() ? m_tls.Send(data + sent, static_cast<size_t>(length - sent))
                                          : platform::SendSocket(m_handle, data + sent, static_cast<size_t>(length - sent));
        if (result > 0) {
            sent += result;
            continue;
        }
        uint32_t code = platform::GetLastError();
        if (result < 0 && code == platform::kWsaEWouldBlock) {
            // The socket blocks; with a send time-out set, a send that would block has
            // waited that long without the peer taking a byte. It ends there, as a TLS
            // send does, rather than trying again for ever.
            // A set whose page ends stops waiting, as a time-out would.
            if (m_ioTimeout == 0 && !platform::SleepUnlessThreadStopped(100))
                continue;
            code = platform::kWsaETimedOut;
        }
        m_lastError = CString::Formatted(u"Error writing to the socket!\r\nSocket error code: %d", static_cast<int>(code));
        return false;
    }
    return true;
}

int ClientSocket::WaitReadable(uint32_t milliseconds)
{
    if (!IsOpen())
        return -1;
    if (m_tls.HasBufferedBytes())
        return 1;
    return platform::WaitSocketReadable(m_handle, milliseconds);
}

bool ClientSocket::ReceiveAppend(std::string& pending, uint32_t since, uint32_t timeoutMs, int pieceBytes,
                                 const platform::AnswerDeadline& whole)
{
    constexpr int kLargestPiece = 16384;
    const uint32_t elapsed = platform::GetTickCount() - since;
    if (elapsed >= timeoutMs || whole.Passed() || WaitReadable(whole.Wait(timeoutMs - elapsed)) <= 0)
        return false;
    char buffer[kLargestPiece];
    const int got = Receive(buffer, std::min(pieceBytes, kLargestPiece));
    if (got <= 0)
        return false;
    pending.append(buffer, static_cast<size_t>(got));
    return true;
}

void ClientSocket::SetIoTimeout(uint32_t milliseconds)
{
    if (IsOpen() && platform::SetSocketTimeouts(m_handle, milliseconds))
        m_ioTimeout = milliseconds;
}

}  // namespace internet
