// The text-protocol reader link: the connect command (148) with its reader check, the
// exchange of one request and its answer over the non-blocking socket, and the cutting
// of answers into lines.
#include "devices/rfid/textprotocol/TextReaderLink.h"

#include "devices/links/DeviceLink.h"
#include "devices/rfid/Rfid.h"
#include "devices/scanners/ScannerFrame.h"
#include "foundation/Conversions.h"
#include "foundation/SystemHelpers.h"
#include "pages/CMyFormDlg.h"
#include "platform/Clock.h"
#include "platform/SocketAddresses.h"
#include "platform/Sockets.h"
#include "platform/Threads.h"
#include "runtime/AppState.h"

#include <string>

namespace rfid {
namespace {

using scanners::ReportFailure;
using scanners::ReportSuccess;
using scanners::ScannerFields;

constexpr int kPingTries = 6;
constexpr uint32_t kPingRetryWaitMs = 3000;
constexpr uint32_t kAnswerPauseMs = 250;
constexpr int kDrainBlockBytes = 1000;

// One receive of a byte: true when a byte came.
bool ReceiveByte(platform::Socket socket, char& byte)
{
    return platform::ReceiveSocket(socket, &byte, 1) == 1;
}

int64_t NowSeconds()
{
    return platform::GetClock().UtcMs() / 1000;
}

// The reader's address in network order, or a failure reported at its location.
bool ResolveReader(const CString& host, uint32_t& address, const CommandArgs& args)
{
    if (links::ParseDottedAddress(host, address))
        return true;
    const std::unique_ptr<char[]> narrow = StringToNarrow(host);
    if (platform::LookUpIpv4Host(std::string(narrow.get()), address))
        return true;
    ReportFailure(args, -703, u"Error finding host by address!", u"1.487");
    return false;
}

}  // namespace

void CloseRfidTextSocket(AppState& state)
{
    if (state.rfidTextSocket != platform::kInvalidSocket) {
        platform::ShutdownSocket(state.rfidTextSocket, true);
        platform::ShutdownSocket(state.rfidTextSocket, false);
        platform::CloseSocket(state.rfidTextSocket);
    }
    state.rfidTextSocket = platform::kInvalidSocket;
}

bool RfidTextSendCommand(CMyFormDlg* page, const CString& command, CString& answer, const CommandArgs& args)
{
    AppState& state = *page->appState;
    const platform::Socket socket = state.rfidTextSocket;
    // An answer that came late for an earlier request is dropped, never taken for this one;
    // at most one answer's bound of it, so that a reader that never stops sending does not
    // keep the request from going.
    char scratch[kDrainBlockBytes];
    for (int64_t dropped = 0; dropped < kTextAnswerMaximumBytes;) {
        const int got = platform::ReceiveSocket(socket, scratch, sizeof scratch);
        if (got <= 0)
            break;
        dropped += got;
    }
    if (!command.IsEmpty()) {
        std::string bytes;
        bytes.reserve(static_cast<size_t>(command.GetLength()));
        for (char16_t unit : command.Str())
            bytes += static_cast<char>(unit & 0xFF);
        const int sent = platform::SendSocket(socket, bytes.data(), bytes.size());
        if (sent < 0) {
            ReportFailure(args, -913, u"Error sending command!", u"1.505");
            return false;
        }
        if (sent < static_cast<int>(bytes.size())) {
            ReportFailure(args, -913, u"Error sending command!", u"1.506");
            return false;
        }
    }
    const int32_t timeout = state.rfidTextTimeout;
    const int64_t start = NowSeconds();
    const int64_t startMs = platform::GetClock().MonotonicMs();
    std::u16string received;
    bool lastBrought = true;
    for (;;) {
        if (!received.empty() && !lastBrought)
            break;
        char byte = 0;
        lastBrought = ReceiveByte(socket, byte);
        if (!lastBrought) {
            // A set whose page ends stops waiting for the answer.
            if (platform::SleepUnlessThreadStopped(kAnswerPauseMs))
                break;
            lastBrought = ReceiveByte(socket, byte);
        }
        if (lastBrought)
            received += static_cast<char16_t>(static_cast<unsigned char>(byte));
        if (received.size() >= static_cast<size_t>(kTextAnswerMaximumBytes))
            break;
        if (timeout > 0 && (NowSeconds() - start) * 1000 > timeout)
            break;
        // Without a time-out a silent reader would hold the action for ever.
        if (timeout <= 0 && received.empty() && platform::GetClock().MonotonicMs() - startMs > kTextFirstByteWaitMs)
            break;
    }
    answer = CString(received);
    return true;
}

std::vector<CString> RfidTextAnswerLines(const CString& answer)
{
    std::vector<CString> lines;
    int start = 0;
    for (int end = answer.Find(CString(u"\r\n")); end >= 0; end = answer.Find(CString(u"\r\n"), start)) {
        CString line = answer.Mid(start, end - start);
        lines.push_back(line.MakeUpper());
        start = end + 2;
    }
    return lines;
}

std::int32_t CmdRfidTextConnect(CMyFormDlg* page, CommandArgs args)
{
    if (!scanners::HasApplicationState(page))
        return 0;
    AppState& state = *page->appState;
    ScannerFields fields(page, args);
    const CString host = fields.Text();
    const uint16_t port = static_cast<uint16_t>(fields.Number());
    state.rfidTextTimeout = fields.Number();
    // A connect while connected replaces the link: the earlier socket is closed, not lost.
    CloseRfidTextSocket(state);
    state.rfidTextSocket = platform::CreateTcpSocket();
    if (state.rfidTextSocket == platform::kInvalidSocket) {
        ReportFailure(args, -702, u"Error creating the socket!", u"1.486");
        return 0;
    }
    uint32_t address = 0;
    if (!ResolveReader(host, address, args)) {
        CloseRfidTextSocket(state);
        return 0;
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = address;
    const int steps = state.rfidTextTimeout > 0 ? (state.rfidTextTimeout + 999) / 1000 : 0;
    if (ConnectWithTimeout(&state.rfidTextSocket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer, true, steps) !=
        0) {
        CloseRfidTextSocket(state);
        ReportFailure(args, -703, u"Error connecting the socket!", u"1.489");
        return 0;
    }
    const CString ping(u"PING\r\n");
    CString answer;
    bool ready = false;
    for (int attempt = 0; attempt < kPingTries && !ready; ++attempt) {
        if (attempt > 0 && platform::SleepUnlessThreadStopped(kPingRetryWaitMs))
            break;  // a set whose page ends tries no more
        answer = CString();
        RfidTextSendCommand(page, ping, answer, args);
        ready = answer == CString(u"OK>\r\n");
    }
    if (!ready) {
        CloseRfidTextSocket(state);
        ReportFailure(args, -910, u"Error executing PING command!\r\n" + ping + answer, u"1.491");
        return 0;
    }
    CString ignored;
    RfidTextSendCommand(page, u"ATTRIBUTE IDREPORT=OFF\r\n", ignored, args);
    ReportSuccess(args);
    return 0;
}

}  // namespace rfid
