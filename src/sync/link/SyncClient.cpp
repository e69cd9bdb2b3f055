// The sync client object: construction from a profile, opening and identifying per link
// kind with the session cipher, the frames through the link channel, the keep-alive,
// the status display and the small file helpers the operations share.
#include "sync/link/SyncClient.h"

#include "foundation/Conversions.h"
#include "platform/Device.h"
#include "platform/FileSystem.h"
#include "platform/Threads.h"
#include "platform/ui/Window.h"
#include "runtime/AppState.h"
#include "runtime/StoredText.h"
#include "runtime/TextLimits.h"
#include "sync/link/ServerLink.h"
#include "sync/link/SyncClientServices.h"
#include "sync/link/SyncFrame.h"

#include <algorithm>
#include <cstdio>

namespace synclink {
namespace {

constexpr uint32_t kOpenRetryMs = 3000;  // between two attempts to open the link
constexpr int kSessionKeyHalf = 16;      // characters of each half of a session key

// Drops one backslash at most: "C:\Data\" becomes "C:\Data", while an empty folder passes through
// untouched because the length is tested before the last character is read.
CString WithoutTrailingBackslash(CString folder)
{
    if (folder.GetLength() > 0 && folder[folder.GetLength() - 1] == u'\\')
        folder = folder.Left(folder.GetLength() - 1);
    return folder;
}

CString Number(int value)
{
    return IntToString(value);
}

// Case counts, and a text shorter than the prefix does not match: "O" against "OK" compares "O"
// with "OK" and fails.
bool StartsWith(const CString& text, const char16_t* prefix)
{
    const CString head(prefix);
    return text.Left(head.GetLength()) == head;
}

// Built afresh from the settings on each call, so OpenWithTries can alter its own copy and later
// get the configured values back. The protocol version is fixed here and has to agree with the one
// SendFrame gives to FramePayloadFromText.
LinkParameters ChannelParameters(const SyncClientSettings& settings)
{
    LinkParameters parameters;
    parameters.kind = settings.kind;
    parameters.portNumber = settings.port;
    parameters.server = settings.server.ToUtf8();
    parameters.phoneNumber = settings.phoneNumber.ToUtf8();
    parameters.timeoutSeconds = settings.timeout;
    parameters.tries = settings.tries;
    parameters.waitMs = settings.wait;
    parameters.version = ProtocolVersion::Second;
    parameters.line.baudRate = settings.baudRate;
    parameters.line.dataBits = settings.dataBits;
    parameters.line.stopBits = settings.stopBits;
    parameters.parity = settings.parity.ToUtf8();
    parameters.flowControl = settings.flowControl.ToUtf8();
    return parameters;
}

SyncClientSettings Normalised(SyncClientSettings settings)
{
    settings.incomingFolder = WithoutTrailingBackslash(settings.incomingFolder);
    settings.outgoingFolder = WithoutTrailingBackslash(settings.outgoingFolder);
    return settings;
}

}  // namespace

// m_status and m_channel are built from m_settings, not from the parameter, which has been moved
// from by then. Members are initialised in the order of their declaration, so m_settings must stay
// declared ahead of both.
SyncClient::SyncClient(AppState& owner, SyncClientSettings settings)
    : m_owner(owner),
      m_settings(Normalised(std::move(settings))),
      m_status(owner.messages, m_settings.progressWindow, m_settings.progressBar, m_settings.showErrors,
               m_settings.statusControl1, m_settings.statusControl2),
      m_channel(std::make_unique<LinkChannel>(ChannelParameters(m_settings)))
{
    // The channel gets the address of a member of this object; IdentifyModem relies on this link
    // to find the text of a failed dialling in m_status.
    m_channel->SetStatusDisplay(&m_status);
}

SyncClient::~SyncClient()
{
    const platform::RunEndNoUnwinding noUnwinding;
    // A thread never outlives its client: the channel joins it and closes what is open.
    StopKeepAlive();
}

void SyncClient::ResetIdleTimer()
{
    platform::KeepDeviceActive();
}

// ---- Status display ---------------------------------------------------------------------

void SyncClient::ShowStatus(int line, const CString& text, bool asError)
{
    m_status.ShowStatus(line, text, asError);
    // Only an error text replaces the last error; a progress text leaves an earlier one readable.
    if (asError)
        SetLastError(text);
}

void SyncClient::SetLastError(const CString& text)
{
    m_lastError = CappedMessage(text);
}

void SyncClient::SetServerError(const CString& text)
{
    m_serverError = CappedMessage(text);
}

void SyncClient::EnableProgress(bool on)
{
    ui::HWND bar = m_settings.progressBar;
    // A profile may come without a progress bar; then there is nothing to switch.
    if (!bar)
        return;
    ui::EnableWindow(bar, on ? ui::TRUE : ui::FALSE);
    ui::ShowWindow(bar, on ? ui::SW_SHOW : ui::SW_HIDE);
    if (on)
        SetProgress(0);
}

// Whole percent, rounded down and held within 0 to 100: 1 of 3 gives 33, and 5 of 4 gives 100
// instead of 125. A total of zero or less gives 0, which also avoids the division by zero.
int SyncClient::ProgressPercent(int64_t done, int64_t total)
{
    if (total <= 0)
        return 0;
    return static_cast<int>(std::clamp<int64_t>(done * 100 / total, 0, 100));
}

// ---- Frames ----------------------------------------------------------------------------------

int SyncClient::SendFrame(const std::string& code, const CString& payload, int mode)
{
    // The mode steers the conversion of the text into bytes and is not a number of tries;
    // WriteFrame is the way to send raw bytes with a try count of one's own.
    return m_channel->SendFrame(code, FramePayloadFromText(payload, mode, ProtocolVersion::Second));
}

int SyncClient::WriteFrame(const std::string& code, const std::vector<unsigned char>& data, int tries)
{
    return m_channel->SendFrame(code, data, tries);
}

int SyncClient::ReceiveFrame(AnswerReading reading, uint64_t maxUnits)
{
    return ReceiveFrame(AnswerWatch(maxUnits, reading));
}

// The channel's payload limit serves as the bound. A negative limit is raised to 0 first, since -1
// cast to an unsigned 64-bit number would become 18446744073709551615 and lift the bound
// altogether.
int SyncClient::ReceiveDataFrame()
{
    return ReceiveFrame(AnswerReading::Data, static_cast<uint64_t>(std::max<int64_t>(m_channel->MaxPayload(), 0)));
}

// The other receiving methods end here. Code and payload are emptied before the channel is asked,
// so after a failure no caller can take the previous frame for the answer. Returns 1 with both
// filled, or 0 with both empty.
int SyncClient::ReceiveFrame(LinkChannel::PayloadWatch watch)
{
    m_receivedCode.clear();
    m_payload.clear();
    const int received = m_channel->ReceiveFrame(std::move(watch));
    if (AnswerRefused())
        SetLastError(kTextTooLongMessage);  // the channel has closed the link
    if (!received)
        return 0;
    const ReceivedFrame& frame = m_channel->Frame();
    m_receivedCode = frame.code;
    m_payload = frame.payload;
    return 1;
}

// A result of 0 has several causes; pastCap tells the caller whether it was a refusal for length.
// It is written on each call, so it needs no preset value.
int SyncClient::ReceiveTextAnswer(std::string separators, bool& pastCap)
{
    const int received = ReceiveFrame(TextRunWatch(std::move(separators)));
    pastCap = AnswerRefused();
    return received;
}

// Converts the payload over its full length, zero bytes included, unlike PayloadUtf8. The empty
// case returns early because an empty vector may have no data pointer to hand on.
CString SyncClient::PayloadText() const
{
    if (m_payload.empty())
        return CString();
    return MultiByteToString(reinterpret_cast<const char*>(m_payload.data()), static_cast<int>(m_payload.size()), 1);
}

// The text ends at the first zero byte, or at the end of the payload if there is none: the bytes
// 'O', 'K', 0, 'x' give "OK".
CString SyncClient::PayloadUtf8() const
{
    size_t length = 0;
    while (length < m_payload.size() && m_payload[length] != 0)
        ++length;
    return Utf8ToString(reinterpret_cast<const char*>(m_payload.data()), static_cast<int>(length));
}

// ---- Keep-alive --------------------------------------------------------------------------------

int SyncClient::StartKeepAlive()
{
    return m_channel->StartKeepAlive();
}

void SyncClient::StopKeepAlive()
{
    m_channel->StopKeepAlive();
}

// ---- Opening and closing ---------------------------------------------------------------------

void SyncClient::Disconnect()
{
    // The cipher goes with the link: its keys belong to one session, and a new link begins with an
    // unenciphered frame header exchange.
    m_channel->Disconnect();
    m_channel->ClearCipher();
}

// Closes what the configured kind opened: the port handle for serial and modem links, the
// connection otherwise. The failure paths of the identification use this one, so that a port does
// not stay open after them.
void SyncClient::CloseLink()
{
    if (m_settings.kind == static_cast<int>(LinkKind::Serial) || m_settings.kind == static_cast<int>(LinkKind::Modem))
        m_channel->CloseSerialHandle();
    else
        m_channel->Disconnect();
    m_channel->ClearCipher();
}

bool SyncClient::OpenWithTries(bool serialPort)
{
    // A modem's port is opened as a plain serial port; the dialling follows apart, so
    // that its own result reaches the caller.
    LinkParameters parameters = ChannelParameters(m_settings);
    if (serialPort)
        parameters.kind = static_cast<int>(LinkKind::Serial);
    m_channel->SetParameters(parameters);
    // The first attempt is not counted among the tries: with tries at 3 the link is attempted four
    // times, with three pauses of 3 seconds between. The count is tested before the sleep, so the
    // last failure returns at once; with tries at 0 there is a single attempt.
    for (int attempt = 0;; ++attempt) {
        if (m_channel->Open())
            break;
        // A set whose page ends tries no more.
        if (attempt >= m_settings.tries || platform::SleepUnlessThreadStopped(kOpenRetryMs))
            return false;
    }
    // The configured kind is put back once the port is open, so that the dialling that follows
    // works with the modem's parameters.
    if (serialPort)
        m_channel->SetParameters(ChannelParameters(m_settings));
    return true;
}

void SyncClient::PauseAfterOpening() const
{
    // A wait setting of 0 (or less) does not sleep at all.
    if (m_settings.wait > 0)
        platform::Sleep(static_cast<uint32_t>(m_settings.wait));
}

CString SyncClient::ScramblePassword(const CString& password)
{
    return ServerLink::ScramblePassword(password);
}

// The text begins with separator, "2", separator. SendIdentification cuts exactly these three
// characters when it enciphers, so the head must keep its length, and a change of the field order
// changes what the server reads.
CString SyncClient::IdentificationPayload() const
{
    const CString s(kSyncFieldSeparator);
    return s + u"2" + s + m_settings.clientId + s + Number(m_settings.terminalNumber) + s + m_settings.terminalId + s +
           m_settings.deviceDescriptor + s + ScramblePassword(m_settings.password) + s + u"2" + s +
           Number(m_settings.timeout) + s + Number(m_settings.tries) + s + m_settings.extraIdentification;
}

int SyncClient::SendIdentification()
{
    // Keys of an earlier session must not touch the "01" frame, so channel and members are both
    // reset before anything is sent.
    m_channel->ClearCipher();
    m_sendKey.Empty();
    m_receiveKey.Empty();
    int sent = 0;
    const CString payload = IdentificationPayload();
    if (!m_settings.cipher) {
        sent = SendMessage("01", payload);
    } else {
        // The fields after the leading "2" travel enciphered under the password, framed
        // with the cipher off; the answer comes under the password.
        const CString rest = payload.Mid(3);
        std::vector<unsigned char> plain;
        plain.reserve(static_cast<size_t>(rest.GetLength()));
        // One byte per character, taken from its low eight bits, so the plain bytes are as many as
        // the characters of the rest.
        for (int i = 0; i < rest.GetLength(); ++i)
            plain.push_back(static_cast<unsigned char>(rest[i] & 0xFF));
        // If the enciphering yields nothing, sent stays 0 and the method ends as for a failed
        // sending, with 5.
        const auto enciphered = EncipherPayload(m_settings.password, plain.data(), plain.size());
        if (enciphered) {
            // The three bytes in front stay readable and replace the head cut off above, with '3'
            // in the place of "2" to mark the enciphered form. 40 enciphered bytes make a payload
            // of 43.
            std::vector<unsigned char> bytes(enciphered->size() + 3);
            bytes[0] = 0x08;
            bytes[1] = '3';
            bytes[2] = 0x08;
            std::copy(enciphered->begin(), enciphered->end(), bytes.begin() + 3);
            sent = WriteFrame("01", bytes, m_settings.tries);
        }
        if (sent) {
            // Set after the sending, because the payload is already enciphered, and before
            // ReceiveIdentification, which has to decipher the answer.
            m_sendKey = m_settings.password;
            m_receiveKey = m_settings.password;
            m_channel->SetCipher(m_sendKey, m_receiveKey);
        }
    }
    if (!sent) {
        CloseLink();
        ShowStatus(2, GetMessage(kMsgIdentificationNotSent), true);
        return 5;
    }
    return ReceiveIdentification();
}

// Each failure has its own result: 6 for no answer, 7 for a wrong frame code, 8 for a refusal. The
// link is closed first, and the status text then becomes the last error, replacing the one
// ReceiveFrame stores for an answer that is too long.
int SyncClient::ReceiveIdentification()
{
    if (!ReceiveFrame()) {
        CloseLink();
        ShowStatus(2, GetMessage(kMsgNoConfirmation), true);
        return 6;
    }
    if (m_receivedCode != "02") {
        CloseLink();
        ShowStatus(2, GetMessage(kMsgInvalidConfirmation), true);
        return 7;
    }
    const CString answer = PayloadText();
    if (!StartsWith(answer, u"OK")) {
        // The server's own text is not shown.
        CloseLink();
        ShowStatus(2, GetMessage(kMsgNotAuthorized), true);
        return 8;
    }
    // From here the session keys replace the password. Sending takes the right halves of password
    // and token, receiving the left halves: with 32 characters in each, the send key is characters
    // 17 to 32 of both and the receive key characters 1 to 16 of both. The server must pair them
    // the other way round, so swapping the two breaks each later frame.
    if (m_settings.cipher) {
        const CString token = answer.Mid(2);
        const CString& password = m_settings.password;
        m_sendKey = password.Right(kSessionKeyHalf) + token.Right(kSessionKeyHalf);
        m_receiveKey = password.Left(kSessionKeyHalf) + token.Left(kSessionKeyHalf);
        m_channel->SetCipher(m_sendKey, m_receiveKey);
    }
    ShowStatus(2, GetMessage(kMsgAuthorized), false);
    return 0;
}

int SyncClient::IdentifySerial()
{
    const CString port = Number(m_settings.port);
    ShowStatus(1, GetMessage(kMsgEstablishingLocal), false);
    ShowStatus(2, GetMessage(kMsgOpeningComPort) + port, false);
    const bool opened = OpenWithTries(true);
    // The pause comes before the result is looked at, so a failed opening waits too.
    PauseAfterOpening();
    if (!opened) {
        ShowStatus(1, GetMessage(kMsgLocalFailed), false);
        ShowStatus(2, GetMessage(kMsgComPortNotOpened) + port, true);
        return 9;
    }
    ShowStatus(2, GetMessage(kMsgOpenedComPort) + port, false);
    return SendIdentification();
}

int SyncClient::IdentifyModem()
{
    const CString port = Number(m_settings.port);
    ShowStatus(1, GetMessage(kMsgEstablishingGsm), false);
    ShowStatus(2, GetMessage(kMsgOpeningComPort) + port, false);
    const bool opened = OpenWithTries(true);
    PauseAfterOpening();
    if (!opened) {
        ShowStatus(1, GetMessage(kMsgGsmFailed), false);
        ShowStatus(2, GetMessage(kMsgComPortNotOpened) + port, true);
        return 9;
    }
    ShowStatus(2, GetMessage(kMsgCalling) + m_settings.phoneNumber, false);
    // Cleared before the dialling, so that a text found afterwards comes from this call and not
    // from an earlier error.
    m_status.ClearLastError();
    const int dialled = m_channel->DialModem();
    if (dialled != 0) {
        // The dialling showed its own error text; the port stays open for the caller.
        if (!m_status.LastError().IsEmpty())
            m_lastError = m_status.LastError();
        return dialled;
    }
    ShowStatus(2, GetMessage(kMsgCallEstablished), false);
    return SendIdentification();
}

// The flag changes the displayed texts only, leaving out the port number for Bluetooth; the kind
// of link that is opened comes from the settings.
int SyncClient::IdentifySocket(int bluetooth)
{
    const CString port = Number(m_settings.port);
    if (bluetooth) {
        ShowStatus(1, GetMessage(kMsgEstablishingBluetooth), false);
        ShowStatus(2, GetMessage(kMsgOpeningPort), false);
    } else {
        ShowStatus(1, GetMessage(kMsgEstablishingTcp), false);
        ShowStatus(2, GetMessage(kMsgOpeningPort) + port, false);
    }
    if (!OpenWithTries(false)) {
        ShowStatus(1, GetMessage(kMsgTcpFailed), false);
        ShowStatus(2, GetMessage(kMsgUnableToConnect) + m_settings.server + (bluetooth ? CString() : u":" + port), true);
        return 14;
    }
    ShowStatus(2, GetMessage(kMsgOpenedPort) + (bluetooth ? CString() : port), false);
    return SendIdentification();
}

// Returns 0 only when the server accepted the identification. A kind outside 1 to 4 gives 1 with
// nothing opened or shown; other results come from the opening, the dialling or the
// identification.
int SyncClient::Connect()
{
    switch (m_settings.kind) {
    case 1:
        return IdentifySerial();
    case 2:
        return IdentifyModem();
    case 3:
        return IdentifySocket(0);
    case 4:
        return IdentifySocket(1);
    default:
        return 1;
    }
}

// ---- Small file helpers ----------------------------------------------------------------------

CString SyncClient::FindFirstFileName(const CString& pattern)
{
    platform::FileSearch search;
    if (!search.Start(pattern))
        return CString();
    CString name;
    // Start has already fetched the first entry, so it is examined before Next is called.
    // Directories are passed over; if nothing else matches, the name stays empty, which is how
    // callers learn that there is no file.
    do {
        if ((search.Data().attributes & platform::kFileAttributeDirectory) == 0) {
            name = search.Data().name;
            break;
        }
    } while (search.Next());
    name.Trim();
    return name;
}

int SyncClient::AppendToFile(const CString& path, const CString& text)
{
    // Append mode creates a missing file, so an empty text still leaves a file behind and counts
    // as success.
    std::FILE* file = platform::OpenFile(path, u"a+");
    if (!file)
        return 0;
    std::string bytes;
    bytes.reserve(static_cast<size_t>(text.GetLength()));
    for (int i = 0; i < text.GetLength(); ++i)
        bytes.push_back(static_cast<char>(text[i] & 0xFF));
    // A piece the disk took only in part fails the append: the answer file is not whole.
    // differs: online-answer-short-write-fails
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The close stands first in the condition so that it runs even after a short write. Its own
    // result counts as well, since buffered bytes may reach the disk only then.
    return std::fclose(file) == 0 && written ? 1 : 0;
}

// An existing file of that name is cut to zero length.
int SyncClient::CreateEmptyFile(const CString& path)
{
    std::FILE* file = platform::OpenFile(path, u"w");
    if (!file)
        return 0;
    return std::fclose(file) == 0 ? 1 : 0;
}

}  // namespace synclink
