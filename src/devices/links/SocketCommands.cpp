// The numbered socket commands SOCK(1) to SOCK(10): accept one client or bind a datagram
// socket (108), connect over TCP, UDP or Bluetooth RFCOMM (78), write device text to the
// peer or as a datagram (79), read what arrives with its sender (80) and close (81). The
// sockets live in the application state's socket table and are non-blocking once
// stored; reads and accepts poll them with waits of their own.
#include "devices/links/DeviceLink.h"
#include "devices/links/LinkCommandSupport.h"
#include "devices/links/PortCommands.h"

#include "actions/CommandSupport.h"
#include "foundation/Conversions.h"
#include "foundation/Guid.h"
#include "foundation/SystemHelpers.h"
#include "foundation/TextEscapes.h"
#include "foundation/TextSearch.h"
#include "pages/CMyFormDlg.h"
#include "platform/BluetoothSockets.h"
#include "platform/LastError.h"
#include "platform/SocketAddresses.h"
#include "platform/Sockets.h"
#include "platform/Threads.h"
#include "platform/TlsSocket.h"
#include "runtime/AppState.h"

#include <algorithm>
#include <vector>

namespace links {
namespace {

using namespace link_support;

using command_support::Fail;
using command_support::RefuseTextPastCap;
using command_support::Succeed;

enum SocketKind : int32_t { kKindTcp = 1, kKindUdp = 2, kKindBluetooth = 3 };

constexpr size_t kReceiveBufferSize = 8192;
constexpr uint32_t kAcceptPollMs = 100;
constexpr uint32_t kSendRetryMs = 1000;
constexpr int64_t kReadWaitNoTimeoutMs = 10000;
constexpr int64_t kReadPollEmptyMs = 200;
constexpr int64_t kReadPollDataMs = 50;
// WSANOTINITIALISED: the device's socket library was never started.
constexpr uint32_t kWsaNotInitialised = 10093;

// Socket errors that end a read with nothing received, with their texts and locations.
struct LostConnection {
    uint32_t error;
    const char16_t* message;
    const char16_t* location;
};
constexpr LostConnection kLostConnections[] = {
    {kWsaNotInitialised, u"Connection lost!\r\nWSA is not initialized!", u"1.1432"},
    {platform::kWsaENetDown, u"Connection lost!\r\nThe network subsystem failed!", u"1.1433"},
    {platform::kWsaENotConn, u"Connection lost!\r\nThe socket is not connected!", u"1.1434"},
    {platform::kWsaENetReset, u"Connection lost!\r\nThe connection was broken due to keep alive failure!", u"1.1435"},
    {platform::kWsaENotSock, u"Connection lost!\r\nThe descriptor is not a socket!", u"1.1436"},
    {platform::kWsaEShutdown, u"Connection lost!\r\nThe socket has been shutdown!", u"1.1437"},
    {platform::kWsaEConnAborted, u"Connection lost!\r\nThe virtual circuit was terminated!", u"1.1438"},
    {platform::kWsaETimedOut,
     u"Connection lost!\r\nThe connection was droped due to a network failure or the peer failed to respond!", u"1.1439"},
    {platform::kWsaEConnReset, u"Connection lost!\r\nThe connection was reset by the peer!", u"1.1440"},
};

// The socket number of a "SOCK(n)" reference, held in 16 bits; 0 for any other form.
int16_t SocketNumber(const LinkFields& fields, const CString& reference)
{
    const CString inner = ExtractBetween(u"SOCK(", reference, u")", true);
    return static_cast<int16_t>(fields.EvaluateNumber(inner));
}

// The slot of a socket number 1 to 10, or -1 after reporting "Invalid socket number!".
int SocketSlot(int16_t number, const char16_t* location, const CommandArgs& args)
{
    if (number < 1 || number > kSocketCount) {
        Fail(args, -701, u"Invalid socket number!", location);
        return -1;
    }
    return number - 1;
}

CString ErrorNumber(uint32_t error)
{
    return IntToString(static_cast<int32_t>(error));
}

void ShutDownAndClose(platform::Socket socket)
{
    platform::ShutdownSocketBoth(socket);
    platform::CloseSocket(socket);
}

// Frees the slot, closing a socket it still holds: a socket that an earlier accept or
// connect left there would otherwise stay open with nothing to reach it.
void FreeSlot(int& slot)
{
    if (slot != platform::kInvalidSocket)
        ShutDownAndClose(slot);
    slot = platform::kInvalidSocket;
}

enum class HostLookup { Found, NotFound };

// An IPv4 address: four dotted decimal parts used as written, anything else resolved
// within the bound.
HostLookup ResolveAddress(const CString& text, uint32_t& address, uint32_t boundMs)
{
    if (ParseDottedAddress(text, address))
        return HostLookup::Found;
    std::string narrow;
    for (char16_t unit : text.View())
        narrow.push_back(static_cast<char>(unit & 0xFF));
    return platform::LookUpIpv4Host(narrow, address, boundMs) ? HostLookup::Found : HostLookup::NotFound;
}

// A Bluetooth device address of hexadecimal digits, with or without ":" between pairs.
uint64_t BluetoothAddress(CString text)
{
    text.Replace(CString(u":"), CString());
    return static_cast<uint64_t>(HexToInt64(text));
}

bool EndsWithBroadcast(const CString& address)
{
    return address.GetLength() >= 4 && address.Right(4) == u".255";
}

}  // namespace

std::int32_t CmdSocketAccept(CMyFormDlg* page, CommandArgs args)
{
    AppState* state = StateOf(page);
    if (state == nullptr)
        return 0;
    LinkFields fields(page, args);
    const CString reference = fields.Reference();
    const uint16_t localPort = static_cast<uint16_t>(fields.Number());
    const int32_t kind = fields.Number() == kKindUdp ? kKindUdp : kKindTcp;
    const int32_t timeout = fields.Number();
    const CString addressTarget = fields.Reference();
    const int index = SocketSlot(SocketNumber(fields, reference), u"1.319", args);
    if (index < 0)
        return 0;
    int& slot = state->sockets[static_cast<size_t>(index)];
    FreeSlot(slot);
    state->socketKinds[static_cast<size_t>(index)] = kind;

    const platform::Socket socket = kind == kKindUdp ? platform::CreateUdpSocket() : platform::CreateTcpSocket();
    if (socket == platform::kInvalidSocket) {
        Fail(args, -702, u"Error creating the socket!", kind == kKindUdp ? u"1.321" : u"1.320");
        return 0;
    }
    if (!platform::SetSocketNonBlocking(socket, true)) {
        ShutDownAndClose(socket);
        Fail(args, -704, u"Error configuring the socket!", u"1.322");
        return 0;
    }
    if (!platform::BindSocketToPort(socket, localPort)) {
        Fail(args, -704, u"Error binding the socket!", u"1.323");
        ShutDownAndClose(socket);
        return 0;
    }
    if (kind == kKindUdp) {
        slot = socket;
        Succeed(args);
        return 1;
    }
    if (!platform::ListenSocket(socket, 1)) {
        Fail(args, -703, u"Error listening for the client socket!", u"1.324");
        ShutDownAndClose(socket);
        return 0;
    }
    const int64_t startSeconds = ClockSeconds();
    uint32_t clientAddress = 0;
    platform::Socket client = platform::kInvalidSocket;
    bool timedOut = false;
    try {
        for (;;) {
            client = platform::AcceptSocket(socket, clientAddress);
            if (client != platform::kInvalidSocket)
                break;
            if (platform::GetLastError() != platform::kWsaEWouldBlock)
                break;
            // A set whose page ends stops waiting, as the time-out would, and so does a
            // wait the run's end does not unwind (one of a list the end itself runs).
            if ((timeout > 0 && (ClockSeconds() - startSeconds) * 1000 > timeout) ||
                platform::StopRequestedOnThisThread() || platform::RunEndRequested()) {
                timedOut = true;
                break;
            }
            // Returns as soon as a client knocks; the run's end unwinds it.
            platform::WaitSocketReadable(socket, kAcceptPollMs);
        }
    } catch (const platform::RunEnding&) {
        ShutDownAndClose(socket);
        throw;
    }
    ShutDownAndClose(socket);
    if (client == platform::kInvalidSocket) {
        if (timedOut)
            Fail(args, -703, u"Timeout waiting for a new connection!", u"1.325");
        else
            Fail(args, -703, u"Error accepting the client socket connection!", u"1.326");
        return 0;
    }
    if (!platform::SetSocketNonBlocking(client, true)) {
        ShutDownAndClose(client);
        Fail(args, -704, u"Error configuring the socket!", u"1.327");
        return 0;
    }
    slot = client;
    StoreRaw(page, addressTarget, CString::FromUtf8(platform::Ipv4AddressText(clientAddress)), args);
    Succeed(args);
    return 1;
}

std::int32_t CmdSocketConnect(CMyFormDlg* page, CommandArgs args)
{
    AppState* state = StateOf(page);
    if (state == nullptr)
        return 0;
    LinkFields fields(page, args);
    const CString reference = fields.Reference();
    const CString address = fields.Text();
    const uint16_t remotePort = static_cast<uint16_t>(fields.Number());
    const int32_t kindField = fields.Number();
    const int32_t kind = kindField == kKindUdp || kindField == kKindBluetooth ? kindField : kKindTcp;
    const int32_t timeout = fields.Number();
    const int index = SocketSlot(SocketNumber(fields, reference), u"1.328", args);
    if (index < 0)
        return 0;
    int& slot = state->sockets[static_cast<size_t>(index)];
    FreeSlot(slot);
    state->socketKinds[static_cast<size_t>(index)] = kind;

    platform::Socket socket = kind == kKindUdp         ? platform::CreateUdpSocket()
                              : kind == kKindBluetooth ? platform::CreateBluetoothSocket()
                                                       : platform::CreateTcpSocket();
    if (socket == platform::kInvalidSocket) {
        const char16_t* location = kind == kKindUdp ? u"1.330" : kind == kKindBluetooth ? u"1.1761" : u"1.329";
        Fail(args, -702, u"Error creating the socket: " + ErrorNumber(platform::GetLastError()) + u"!", location);
        return 0;
    }
    bool nonBlockingAlready = false;
    if (kind == kKindBluetooth) {
        // The serial-port profile's service on the device; the connect blocks.
        if (platform::ConnectBluetoothSocket(socket, BluetoothAddress(address)) != 0) {
            const uint32_t error = platform::GetLastError();
            platform::CloseSocket(socket);
            Fail(args, -703, u"Error connecting the socket: " + ErrorNumber(error) + u"!", u"1.1763");
            return 0;
        }
    } else if (kind == kKindTcp || !address.IsEmpty()) {
        uint32_t host = 0;
        // The look-up within the connect's own time-out; without one, the program's bound.
        const uint32_t lookupBound = timeout > 0 ? static_cast<uint32_t>(timeout) : platform::PeerWaitBoundMs();
        if (ResolveAddress(address, host, lookupBound) == HostLookup::NotFound) {
            ShutDownAndClose(socket);
            Fail(args, -703, u"Error finding host by address!", u"1.331");
            return 0;
        }
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_addr.s_addr = host;
        remote.sin_port = htons(remotePort);
        const auto* target = reinterpret_cast<const sockaddr*>(&remote);
        int result = 0;
        if (timeout != 0) {
            // Rounds of up to 1.1 s: the time-out in seconds, rounded up.
            const int rounds = timeout > 0 ? (timeout + 999) / 1000 : timeout / 1000;
            result = ConnectWithTimeout(&socket, target, sizeof remote, true, rounds);
            nonBlockingAlready = true;
        } else {
            result = platform::ConnectSocket(socket, target, sizeof remote);
        }
        if (result != 0) {
            uint32_t error = platform::TakeSocketError(socket);
            if (error == 0)
                error = platform::GetLastError();
            ShutDownAndClose(socket);
            Fail(args, -703, u"Error connecting the socket: " + ErrorNumber(error) + u"!", u"1.333");
            return 0;
        }
    }
    if (!nonBlockingAlready && !platform::SetSocketNonBlocking(socket, true)) {
        ShutDownAndClose(socket);
        Fail(args, -704, u"Error configuring the socket!", u"1.334");
        return 0;
    }
    slot = socket;
    Succeed(args);
    return 1;
}

std::int32_t CmdSocketWrite(CMyFormDlg* page, CommandArgs args)
{
    AppState* state = StateOf(page);
    if (state == nullptr)
        return 0;
    LinkFields fields(page, args);
    const CString reference = fields.Reference();
    const bool decode = fields.NumberText() == u"1";
    CString data = fields.Text();
    fields.Reference();  // fields 4 and 5 are not used
    fields.Reference();
    const CString destination = fields.Text();
    const uint16_t destinationPort = static_cast<uint16_t>(fields.Number());
    const int index = SocketSlot(SocketNumber(fields, reference), u"1.337", args);
    if (index < 0)
        return 0;
    const platform::Socket socket = state->sockets[static_cast<size_t>(index)];
    if (socket == platform::kInvalidSocket) {
        Fail(args, -706, u"Invalid socket or socket not connected!", u"1.338");
        return 0;
    }
    if (decode)
        data = DecodeControlCodes(data);
    if (data.IsEmpty()) {
        Succeed(args);
        return 1;
    }
    const std::string bytes = TextToDeviceBytes(data);
    int sent = 0;
    if (destination.IsEmpty()) {
        sent = platform::SendSocket(socket, bytes.data(), bytes.size());
        if (sent < 0 && platform::GetLastError() == platform::kWsaEWouldBlock) {
            // A full send buffer: one more try once it has had time to drain.
            platform::WaitSocket(socket, platform::SocketWait::Writable, kSendRetryMs);
            sent = platform::SendSocket(socket, bytes.data(), bytes.size());
        }
    } else {
        uint32_t host = 0;
        if (ResolveAddress(destination, host, platform::PeerWaitBoundMs()) == HostLookup::NotFound) {
            Fail(args, -703, u"Error finding host by address!", u"1.331");
            return 0;
        }
        const bool broadcast = EndsWithBroadcast(destination);
        if (broadcast)
            platform::SetSocketBroadcast(socket, true);
        sent = platform::SendSocketTo(socket, bytes.data(), bytes.size(), host, destinationPort);
        const uint32_t error = platform::GetLastError();
        if (broadcast) {
            platform::SetSocketBroadcast(socket, false);
            platform::SetLastError(error);
        }
    }
    if (sent < 0) {
        Fail(args, -707, u"Error writing to the socket!\r\nSocket error code: " + ErrorNumber(platform::GetLastError()),
             u"1.339");
        return 0;
    }
    if (static_cast<size_t>(sent) < bytes.size()) {
        Fail(args, -707, u"Error writing to the socket!\r\nCould not write all the data to the socket!", u"1.340");
        return 0;
    }
    Succeed(args);
    return 1;
}

std::int32_t CmdSocketRead(CMyFormDlg* page, CommandArgs args)
{
    AppState* state = StateOf(page);
    if (state == nullptr)
        return 0;
    LinkFields fields(page, args);
    const CString reference = fields.Reference();
    const bool coded = fields.NumberText() == u"1";
    const int32_t timeout = fields.Number();
    const CString target = fields.Reference();
    const CString addressTarget = fields.Reference();
    const CString portTarget = fields.Reference();
    const int index = SocketSlot(SocketNumber(fields, reference), u"1.341", args);
    if (index < 0)
        return 0;
    const platform::Socket socket = state->sockets[static_cast<size_t>(index)];
    if (socket == platform::kInvalidSocket) {
        Fail(args, -706, u"Invalid socket or socket not connected!", u"1.342");
        return 0;
    }
    const bool datagrams = state->socketKinds[static_cast<size_t>(index)] == kKindUdp;
    const bool withSender = !addressTarget.IsEmpty() || !portTarget.IsEmpty();
    // A read without a time-out on a peer that never stops sending would never end: the
    // bounds end it once data have come.
    const ReadBounds bounds = GetReadBounds();

    std::vector<unsigned char> buffer(kReceiveBufferSize);
    const int64_t startSeconds = ClockSeconds();
    const int64_t startTicks = ClockTicks();
    CString text;
    int64_t received = 0;
    int failures = 0;
    int lastResult = 1;
    while (text.IsEmpty() || lastResult > 0 || failures < 2) {
        uint32_t senderAddress = 0;
        uint16_t senderPort = 0;
        int result = withSender ? platform::ReceiveSocketFrom(socket, buffer.data(), buffer.size(), senderAddress, senderPort)
                                : platform::ReceiveSocket(socket, buffer.data(), buffer.size());
        bool failed = false;
        if (result < 0) {
            result = 0;
            failed = true;
        } else if (result == 0) {
            if (text.IsEmpty()) {
                Fail(args, -710, u"Connection lost!\r\nThe connection was closed by the peer!", u"1.1431");
                return 0;
            }
            failed = true;
        }
        lastResult = result;
        if (result > 0) {
            if (!addressTarget.IsEmpty())
                StoreRaw(page, addressTarget, CString::FromUtf8(platform::Ipv4AddressText(senderAddress)), args);
            if (!portTarget.IsEmpty())
                StoreNumber(page, portTarget, IntToString(senderPort), args);
            text += coded ? BytesToCodedText(buffer.data(), result) : DeviceBytesToText(buffer.data(), result, false);
            received += result;
            // A peer that keeps sending is not gathered past the cap on texts.
            if (RefuseTextPastCap(args, static_cast<uint64_t>(text.GetLength())))
                return 0;
            if (datagrams)
                break;
            failures = 0;
        }
        if (failed) {
            ++failures;
            if (failures > 1 && text.IsEmpty()) {
                const uint32_t error = platform::GetLastError();
                for (const LostConnection& lost : kLostConnections) {
                    if (lost.error == error) {
                        Fail(args, -709, lost.message, lost.location);
                        return 0;
                    }
                }
            }
        }
        // A set whose page ends stops reading, as the time-out would, and so does a read
        // the run's end does not unwind (one of a list the end itself runs).
        if (platform::StopRequestedOnThisThread() || platform::RunEndRequested())
            break;
        const int64_t passed = ClockTicks() - startTicks;
        int64_t wait = kReadWaitNoTimeoutMs;
        if (timeout > 0) {
            if ((ClockSeconds() - startSeconds) * 1000 > timeout)
                break;
            wait = std::max<int64_t>(timeout - passed, 1);
        } else {
            // Without a time-out of its own the read ends at the bounds: data that never
            // stop after so many bytes, a silent peer after so many milliseconds.
            if (received >= bounds.bytes || passed >= bounds.milliseconds)
                break;
            wait = std::max<int64_t>(bounds.milliseconds - passed, 1);
        }
        wait = std::min(wait, text.IsEmpty() ? kReadPollEmptyMs : kReadPollDataMs);
        // The wait ends early when something arrives.
        platform::WaitSocketReadable(socket, static_cast<uint32_t>(wait));
    }
    StoreRaw(page, target, text, args);
    Succeed(args);
    return 1;
}

std::int32_t CmdSocketClose(CMyFormDlg* page, CommandArgs args)
{
    AppState* state = StateOf(page);
    if (state == nullptr)
        return 0;
    LinkFields fields(page, args);
    const int index = SocketSlot(SocketNumber(fields, args.parameters), u"1.335", args);
    if (index < 0)
        return 0;
    int& slot = state->sockets[static_cast<size_t>(index)];
    const platform::Socket socket = slot;
    slot = platform::kInvalidSocket;
    if (socket == platform::kInvalidSocket) {
        Fail(args, -705, u"Error closing the socket connection!", u"1.336");
        return 0;
    }
    platform::ShutdownSocket(socket, true);
    platform::ShutdownSocket(socket, false);
    if (!platform::CloseSocket(socket)) {
        Fail(args, -705, u"Error closing the socket connection!", u"1.336");
        return 0;
    }
    Succeed(args);
    return 1;
}

}  // namespace links
