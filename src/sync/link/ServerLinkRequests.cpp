// The requests made over an identified server link: remote SQL with its guard, the four
// application requests and the image files of remote printing.
#include "sync/link/ServerLink.h"

#include "foundation/CompressedFile.h"
#include "foundation/Conversions.h"
#include "foundation/NumberFormat.h"
#include "foundation/Tokenizer.h"
#include "platform/Device.h"
#include "platform/FileSystem.h"
#include "platform/Threads.h"
#include "runtime/TextLimits.h"
#include "sync/link/SyncClientServices.h"

#include <cstdio>

namespace synclink {
namespace {

constexpr int kIdleResetFrames = 500;     // frames of a result between two idle-timer resets
constexpr size_t kImageBlockBytes = 1000;  // bytes of one "04" block
constexpr uint32_t kSessionEndPauseMs = 500;

bool StartsWith(const CString& text, const char16_t* prefix)
{
    const CString head(prefix);
    return text.Left(head.GetLength()) == head;
}

// Request kinds of ApplicationRequest: how the answer is read.
enum RequestKind { kRunKind, kTerminateKind, kListKind, kShellKind };

}  // namespace

bool SqlGuardPasses(const CString& sql)
{
    // One walk over the text: each step looks on from where the last one stopped, so a
    // statement of many quoted ";" costs its length once.
    const int length = sql.GetLength();
    int start = 0;
    int p = sql.Find(u';');
    while (p >= 0) {
        int quotes = 0;
        for (int i = start; i < p; ++i)
            quotes += sql[i] == u'\'' ? 1 : 0;
        if (quotes % 2 == 0)
            return false;  // a ";" outside a quoted text ends the statement: another may follow
        start = p + 1;
        if (start >= length)
            return true;
        const int q = sql.Find(u'\'', start);
        if (q < 0)
            return true;
        start = q + 1;
        p = sql.Find(u';', start);
    }
    return true;
}

int ServerLink::ExecuteRemoteSql(const CString& sql)
{
    platform::CriticalSectionLock use(m_useLock);
    if (!StopKeepAlive()) {
        Disconnect();
        if (const int reconnected = ReconnectLocked(nullptr))
            return reconnected;
    }
    m_result.Begin();
    SetLastError(CString());
    if (m_sqlGuard && !SqlGuardPasses(sql)) {
        SetLastError(u"Unauthorized SQL Injection detected!");
        StartKeepAlive();
        return 2;
    }
    if (!SendFrame("13", sql, 1)) {
        Disconnect();
        if (const int reconnected = ReconnectLocked(nullptr))
            return reconnected;
        if (!SendFrame("13", sql, 1)) {
            Disconnect();
            return -1;
        }
    }
    if (!ReceiveFrame()) {
        Disconnect();
        // A refusal past the cap was refused as it came: nothing of it is kept.
        return AnswerRefused() ? kRemoteAnswerPastCap : -2;
    }
    if (m_receivedCode != "15") {
        StartKeepAlive();
        return -3;
    }
    const CString answer = PayloadUtf8();
    if (StartsWith(answer, u"NOTOK")) {
        SetLastError(answer.Mid(5));
        StartKeepAlive();
        return 1;
    }
    if (!StartsWith(answer, u"OK")) {
        StartKeepAlive();
        return -4;
    }
    if (!m_result.Announce(StringToInt(answer.Mid(2)))) {
        // The announced rows alone would pass the bound on a result: the server is about
        // to send them, so the link closes and the statement fails as memory would.
        Disconnect();
        SetLastError(kOutOfMemoryMessage);
        return kRemoteResultPastBound;
    }
    int framesSinceReset = 0;
    for (int64_t i = 0;; ++i) {
        // The header, or a row, that would take what came past the bound on a result is
        // refused at the byte that does, while the server sends it (plain or enciphered);
        // the header, one text of column names, also at the byte past the cap on texts.
        // (A row's cells are judged against the cap where they are stored.)
        const uint64_t unitsLeft = m_result.RowUnitsLeft();
        const bool capFirst = i == 0 && unitsLeft > static_cast<uint64_t>(kMaxTextLength);
        const bool received = ReceiveFrame(AnswerReading::Utf8, capFirst ? kMaxTextLength : unitsLeft) != 0;
        if (AnswerRefused()) {
            m_result.Fail();
            if (capFirst)
                return kRemoteAnswerPastCap;
            SetLastError(kOutOfMemoryMessage);
            return kRemoteResultPastBound;
        }
        if (!received) {
            Disconnect();
            m_result.Fail();
            return -5;
        }
        if (m_receivedCode == "17") {
            m_result.Finish();
            StartKeepAlive();
            return 0;
        }
        if (m_receivedCode != "14") {
            m_result.Fail();
            StartKeepAlive();
            return -6;
        }
        if (!(i == 0 ? m_result.SetHeader(PayloadUtf8()) : m_result.AddRow(PayloadUtf8()))) {
            // Past the bound on a result: the server is still sending, so the link closes
            // and the statement fails as memory would.
            Disconnect();
            m_result.Fail();
            SetLastError(kOutOfMemoryMessage);
            return kRemoteResultPastBound;
        }
        if (++framesSinceReset > kIdleResetFrames) {
            platform::KeepDeviceActive();
            framesSinceReset = 0;
        }
    }
}

// ---- Application requests ------------------------------------------------------------

int ServerLink::ApplicationRequest(const ServerLinkSettings& settings, const CString& clientId, int terminalNumber,
                                   const CString& deviceDescriptor, const std::string& code, const CString& payload,
                                   const std::string& answerCode, int kind, bool waitFlag, CString& out)
{
    platform::CriticalSectionLock use(m_useLock);
    if (settings.kind < 1 || settings.kind > 4)
        return 1;
    ServerIdentity identity;
    identity.clientId = clientId;
    identity.terminalNumber = terminalNumber;
    identity.deviceDescriptor = deviceDescriptor;
    identity.terminalId = DeviceTerminalId();
    StoreSettings(settings, identity);
    if (const int opened = IdentifyByKind())
        return opened;
    if (!SendFrame(code, payload, 1)) {
        Disconnect();
        return -1;
    }
    // The answer is read as one text: it is refused at the byte that takes it past the
    // cap on texts, so that a server that sends on without end, or stalls after that
    // byte, is not waited for; under the session cipher, at the block that does.
    if (!ReceiveFrame()) {
        Disconnect();
        return AnswerRefused() ? kAnswerPastCap : -2;
    }
    if (m_receivedCode != answerCode) {
        Disconnect();
        return -3;
    }
    const CString answer = PayloadUtf8();
    if (kind == kShellKind) {
        if (GetDelimitedField(answer, 0, kServerFieldSeparator) != CString(u"OK")) {
            out = GetDelimitedField(answer, 1, kServerFieldSeparator);
            return -4;
        }
        out.Empty();
    } else if (answer.Left(1) == CString(u"0")) {
        out = answer.Mid(1);
        return -4;
    } else if (kind == kRunKind) {
        if (waitFlag)
            out = answer.Mid(1);
    } else if (kind == kTerminateKind) {
        out.Empty();
    } else {
        out = answer.Mid(1);
    }
    SendFrame("90", CString(), 1);
    platform::Sleep(kSessionEndPauseMs);
    Disconnect();
    return 0;
}

int ServerLink::RunApplication(const ServerLinkSettings& settings, int terminalNumber, const CString& deviceDescriptor,
                               bool wait, int number, const CString& commandLine, CString& out)
{
    const CString payload = CString(wait ? u"1" : u"0") + PadNumber(number, 10) + commandLine;
    return ApplicationRequest(settings, kClientApplications, terminalNumber, deviceDescriptor, "20", payload, "21",
                              kRunKind, wait, out);
}

int ServerLink::TerminateApplication(const ServerLinkSettings& settings, int terminalNumber,
                                     const CString& deviceDescriptor, const CString& application, CString& out)
{
    return ApplicationRequest(settings, kClientApplications, terminalNumber, deviceDescriptor, "24", application, "25",
                              kTerminateKind, false, out);
}

int ServerLink::ListRunningApplications(const ServerLinkSettings& settings, int terminalNumber,
                                        const CString& deviceDescriptor, const CString& text, CString& out)
{
    return ApplicationRequest(settings, kClientDatabase, terminalNumber, deviceDescriptor, "26", text, "27", kListKind,
                              false, out);
}

int ServerLink::ExecuteShellCommand(const ServerLinkSettings& settings, int terminalNumber,
                                    const CString& deviceDescriptor, const std::array<CString, 4>& texts, CString& out)
{
    const CString s(kServerFieldSeparator);
    const CString payload = texts[0] + s + texts[1] + s + texts[2] + s + texts[3];
    return ApplicationRequest(settings, kClientApplications, terminalNumber, deviceDescriptor, "28", payload, "29",
                              kShellKind, false, out);
}

// ---- Image files --------------------------------------------------------------------------

int ServerLink::SendImageFile(const CString& path, CString& error)
{
    platform::CriticalSectionLock use(m_useLock);
    const CString packed = path + u".LZM";
    StartKeepAlive();
    error = CompressFile(kCompressionLzma, path, packed);
    if (!error.IsEmpty()) {
        StopKeepAlive();
        SendFrame("97", u"Error compressing file! " + error, 1);
        platform::DeleteFile(packed);
        return 211;
    }
    StopKeepAlive();
    std::FILE* file = platform::OpenFile(packed, u"rb");
    if (file == nullptr) {
        error = u"Error opening image file to send to server!";
        platform::DeleteFile(packed);
        return 201;
    }
    int blocks = 0;
    std::vector<unsigned char> block(kImageBlockBytes);
    for (;;) {
        // A server that takes every frame at once never makes the sending wait: it looks at
        // the run's end itself, once for every 64 frames. It unwinds the command where the
        // executor allows it (the file closed and the packed copy removed first); elsewhere
        // the sending fails there as a refused frame does.
        if (blocks % 64 == 63 && platform::RunEndRequested()) {
            std::fclose(file);
            platform::DeleteFile(packed);
            platform::ThrowIfRunEnding();
            SendFrame("97", u"Error sending data to server!", 1);
            error = u"Error sending image file to server!";
            return 204;
        }
        const size_t got = std::fread(block.data(), 1, block.size(), file);
        if (got == 0)
            break;
        platform::KeepDeviceActive();
        if (!WriteFrame("04", std::vector<unsigned char>(block.begin(), block.begin() + static_cast<long>(got)),
                        m_settings.tries)) {
            SendFrame("97", u"Error sending data to server!", 1);
            std::fclose(file);
            error = u"Error sending image file to server!";
            platform::DeleteFile(packed);
            return 204;
        }
        ++blocks;
        platform::Sleep(static_cast<uint32_t>(std::max(m_settings.wait, 0)) * 10U);
    }
    std::fclose(file);
    platform::DeleteFile(packed);
    if (!SendFrame("05", CString::FromUtf8(std::to_string(blocks)), 1)) {
        SendFrame("97", u"Error sending data to server!", 1);
        error = u"Error sending image file to server!";
        return 205;
    }
    if (!ReceiveFrame(AnswerReading::CodePage)) {
        SendFrame("97", u"Error receiving confirmation from server!", 1);
        error = u"Error sending image file to server!";
        return 206;
    }
    if (m_receivedCode == "37") {
        error = u"Error sending image file to server!\r\n" + PayloadCodePage();
        SendFrame("97", u"Server replied with error!", 1);
        return 207;
    }
    if (m_receivedCode != "06") {
        SendFrame("97", CString(), 0);
        error = u"Error sending image file to server!\r\nDidn't receive confirmation!";
        return 208;
    }
    if (PayloadCodePage() == CString(u"OK"))
        return 0;
    SendFrame("97", u"Server replied with error!", 0);
    error = u"Error sending image file to server!";
    return -1;
}

}  // namespace synclink
