// The server link: identification, session keys, the database session, the date and
// time request and the frames of the session cipher. The requests made on an open
// link are in ServerLinkRequests.cpp.
#include "sync/link/ServerLink.h"

#include "foundation/Conversions.h"
#include "foundation/StringCipher.h"
#include "platform/Device.h"
#include "platform/Threads.h"
#include "runtime/DeviceIdentity.h"
#include "runtime/StoredText.h"
#include "sync/link/RequestFieldKey.h"
#include "sync/link/SyncFrame.h"

#include <algorithm>
#include <random>

namespace synclink {
namespace {

constexpr uint32_t kIdentificationRetryMs = 250;  // between two socket identifications
constexpr uint32_t kSessionEndPauseMs = 500;      // after "90", before the line closes
constexpr int kSessionKeyHalf = 16;               // characters of each half of a session key

// Turns the profile's line parameters into the platform's form. A parity text other than "EVEN" or
// "ODD", the empty one included, leaves the default of the platform structure in place.
platform::SerialLineSettings LineSettings(const ServerLinkSettings& settings)
{
    platform::SerialLineSettings line;
    line.baudRate = settings.baudRate;
    line.dataBits = settings.dataBits;
    line.stopBits = settings.stopBits;
    if (settings.parity == CString(u"EVEN"))
        line.parity = platform::SerialParity::Even;
    else if (settings.parity == CString(u"ODD"))
        line.parity = platform::SerialParity::Odd;
    return line;
}

// A text shorter than the prefix gives a shorter head, which compares unequal, so no length check
// is needed. "NOTOK" does not start with "OK", so callers may test the two in either order.
bool StartsWith(const CString& text, const char16_t* prefix)
{
    const CString head(prefix);
    return text.Left(head.GetLength()) == head;
}

}  // namespace

// Fourteen zeros go in front before the cut, so the result has 14 characters for an input of any
// length: "AB12 " gives "0000000000AB12", and an empty identification gives fourteen zeros.
CString TerminalIdFromDeviceId(CString deviceId)
{
    deviceId.TrimRight();
    return (CString(u"00000000000000") + deviceId).Right(14);
}

CString DeviceTerminalId()
{
    return TerminalIdFromDeviceId(GetDeviceIdText(kDeviceIdVersion));
}

// The channel exists from the start with default parameters, so the methods use m_channel without
// a null check. StoreSettings gives it the real parameters before each opening.
ServerLink::ServerLink() : m_channel(std::make_unique<LinkChannel>(LinkParameters())) {}

ServerLink::~ServerLink()
{
    const platform::RunEndNoUnwinding noUnwinding;
    StopKeepAlive();
    // The channel closes an open port or socket as it goes; no "16" or "90" here.
}

// Takes only the error lock, not m_useLock, so the reason can be read while another thread's
// request holds the link for a whole exchange. The text is returned as a copy.
CString ServerLink::GetLastErrorText() const
{
    std::lock_guard<std::mutex> guard(m_errorLock);
    return m_lastError;
}

void ServerLink::SetLastError(const CString& text)
{
    // The server's texts reach here: the record keeps none past the cap.
    CString kept = CappedMessage(text);
    // The text is capped before the lock is taken, so the lock covers no more than the move.
    std::lock_guard<std::mutex> guard(m_errorLock);
    m_lastError = std::move(kept);
}

int ServerLink::FramesWritten() const
{
    return m_channel->FramesWritten();
}

// ---- Parameters and the channel ------------------------------------------------------

void ServerLink::StoreSettings(const ServerLinkSettings& settings, const ServerIdentity& identity)
{
    // Prepares the link for a new opening but opens nothing itself. The callers hold m_useLock and
    // have already checked the kind, because from here on the previous parameters, keys and error
    // text are gone.
    m_result.Begin();
    SetLastError(CString());
    m_settings = settings;
    m_identity = identity;
    // The cipher choice is kept apart from the channel's cipher state: this flag says what the
    // identification should set up, while the channel starts without keys.
    m_cipherOn = settings.cipher;
    m_sendKey.Empty();
    m_receiveKey.Empty();
    LinkParameters parameters;
    parameters.kind = settings.kind;
    parameters.portNumber = settings.port;
    parameters.server = settings.server.ToUtf8();
    parameters.phoneNumber = settings.phoneNumber.ToUtf8();
    parameters.timeoutSeconds = settings.timeout;
    parameters.tries = settings.tries;
    parameters.waitMs = settings.wait;
    parameters.version = ProtocolVersion::First;
    parameters.line = LineSettings(settings);
    parameters.parity = settings.parity.ToUtf8();
    parameters.flowControl = settings.flowControl.ToUtf8();
    // The next open starts both sequence characters at "0" and closes the old line.
    m_channel->ClearCipher();
    m_channel->SetParameters(std::move(parameters));
}

bool ServerLink::OpenChannel()
{
    if (m_channel->Open())
        return true;
    // The channel's own reason becomes the last error, so callers that only return a code after a
    // failed opening need not set a text.
    SetLastError(CString::FromUtf8(m_channel->LastError()));
    return false;
}

// Closes the line without touching m_connected. The identification steps use it, as they run
// before a session is marked connected; Disconnect is the form for ending a session.
void ServerLink::CloseChannel()
{
    m_channel->Disconnect();
}

void ServerLink::Disconnect()
{
    // The flag falls before the line closes, so IsConnected already answers 0 to another thread
    // while the channel is shutting down.
    m_connected = false;
    CloseChannel();
}

// Compares a request with the stored parameters in three steps: the database, the parameters
// common to all kinds, then those the link kind uses. For a TCP link a different baud rate
// therefore does not matter, and for a serial link a different server name does not.
bool ServerLink::IsSameLink(const ServerLinkSettings& settings, const DatabaseProfile& profile) const
{
    if (settings.kind != m_settings.kind || profile.type != m_profile.type || profile.user != m_profile.user ||
        profile.password != m_profile.password || profile.databaseName != m_profile.databaseName)
        return false;
    // Type 2 is told apart by its own four fields and ignores dataSourceName; other types compare
    // only dataSourceName. A new field sent by ConnectDatabase that selects another database
    // belongs here too, or a session to the wrong one could be taken as equal.
    if (profile.type == 2) {
        if (profile.olp != m_profile.olp || profile.dataSourceName2 != m_profile.dataSourceName2 ||
            profile.port != m_profile.port || profile.connectionString != m_profile.connectionString)
            return false;
    } else if (profile.dataSourceName != m_profile.dataSourceName) {
        return false;
    }
    if (settings.password != m_settings.password || settings.port != m_settings.port)
        return false;
    const bool serialLine = settings.timeout == m_settings.timeout && settings.tries == m_settings.tries &&
                            settings.wait == m_settings.wait && settings.baudRate == m_settings.baudRate &&
                            settings.parity == m_settings.parity && settings.dataBits == m_settings.dataBits &&
                            settings.stopBits == m_settings.stopBits;
    // Kind 2 adds the phone number to the serial comparison. Kinds 3 and 4 share the last branch,
    // where server may be a host name or a Bluetooth address.
    bool same = false;
    if (settings.kind == 1)
        same = serialLine;
    else if (settings.kind == 2)
        same = settings.phoneNumber == m_settings.phoneNumber && serialLine;
    else
        same = settings.server == m_settings.server && settings.timeout == m_settings.timeout &&
               settings.tries == m_settings.tries && settings.wait == m_settings.wait;
    return same && settings.flowControl == m_settings.flowControl;
}

// ---- Frames with the session cipher ----------------------------------------------------

int ServerLink::WriteFrame(const std::string& code, const std::vector<unsigned char>& data, int tries)
{
    // The channel enciphers with the session's send key once the identification set it.
    return m_channel->SendFrame(code, data, tries);
}

// From this call on the channel enciphers what it sends and deciphers what it receives, so a frame
// that must travel under the earlier state has to be sent first. The members only keep a copy for
// the accessors.
void ServerLink::SetSessionKeys(const CString& sendKey, const CString& receiveKey)
{
    m_sendKey = sendKey;
    m_receiveKey = receiveKey;
    m_channel->SetCipher(sendKey, receiveKey);
}

// A failed send clears m_connected but leaves the line open; closing it is up to the caller. In
// this file mode 0 goes with the requests whose answers are read with PayloadCodePage ("01",
// "32"), and mode 1 with "19", whose answer is read with PayloadUtf8.
int ServerLink::SendFrame(const std::string& code, const CString& payload, int mode)
{
    const int sent = WriteFrame(code, FramePayloadFromText(payload, mode, ProtocolVersion::First), m_settings.tries);
    if (!sent)
        m_connected = false;
    return sent;
}

int ServerLink::ReceiveFrame(AnswerReading reading, uint64_t maxUnits)
{
    return ReceiveFrame(AnswerWatch(maxUnits, reading));
}

int ServerLink::ReceiveFrame(LinkChannel::PayloadWatch watch)
{
    // Cleared first, so that after a failed receive the code is empty and cannot be mistaken for
    // that of the frame before.
    m_receivedCode.clear();
    const int received = m_channel->ReceiveFrame(std::move(watch));
    // Tested before the plain failure below, because a refused answer also returns 0 and would
    // otherwise leave the session marked as connected and without its reason.
    if (AnswerRefused()) {
        m_connected = false;  // the channel has closed the link
        SetLastError(kTextTooLongMessage);
    }
    if (!received)
        return 0;
    m_receivedCode = m_channel->Frame().code;
    return 1;
}

// The reference leads into the channel's current frame. Convert or copy what is needed before the
// next receive or before closing.
const std::vector<unsigned char>& ServerLink::Payload() const
{
    return m_channel->Frame().payload;
}

// Reads up to the first zero byte, or the whole payload when there is none: the bytes "OK", 0, "x"
// give "OK". The size bounds the search, so the server need not send a terminator.
CString ServerLink::PayloadUtf8() const
{
    const std::vector<unsigned char>& payload = Payload();
    size_t length = 0;
    while (length < payload.size() && payload[length] != 0)
        ++length;
    return Utf8ToString(reinterpret_cast<const char*>(payload.data()), static_cast<int>(length));
}

CString ServerLink::PayloadCodePage() const
{
    // Unlike PayloadUtf8 this converts the whole payload and does not stop at a zero byte. The
    // empty payload is answered at once, since the data pointer of an empty vector may be null.
    const std::vector<unsigned char>& payload = Payload();
    if (payload.empty())
        return CString();
    return MultiByteToString(reinterpret_cast<const char*>(payload.data()), static_cast<int>(payload.size()), 1);
}

// ---- Keep-alive ---------------------------------------------------------------------------

int ServerLink::StartKeepAlive()
{
    return m_channel->StartKeepAlive();
}

int ServerLink::StopKeepAlive()
{
    return m_channel->StopKeepAlive();
}

int ServerLink::IsConnected() const
{
    // The keep-alive clears the channel's flag when it finds the line dead.
    return m_connected.load() && m_channel->IsConnected() ? 1 : 0;
}

// ---- Identification ---------------------------------------------------------------------

CString ServerLink::ScramblePassword(const CString& password)
{
    // The server reads the six digits back from the text; any independent digits do.
    static thread_local std::mt19937 generator{std::random_device{}()};
    // Draws 0 to 9 and turns 0 into 9, so the key holds the digits 1 to 9 only. The generator
    // belongs to the thread, so links on different threads need no lock for it.
    std::uniform_int_distribution<int> digit(0, 9);
    CString key;
    for (int i = 0; i < 6; ++i) {
        const int drawn = digit(generator);
        key += static_cast<char16_t>(drawn == 0 ? u'9' : u'0' + drawn);
    }
    CString scrambled = key;
    for (int i = 0; i < password.GetLength(); ++i) {
        // The factors are character codes, not digit values: the digit "3" (51) and the letter "A"
        // (65) give 3315. The index wraps after six, so the seventh unit uses the first digit
        // again. The largest product, 57 times 65535, fits an int.
        const int product = static_cast<int>(key[i % 6]) * static_cast<int>(password[i]);
        // The products follow the six digits in decimal with no separator between them. An empty
        // password gives the six digits alone.
        scrambled += CString::FromUtf8(std::to_string(product));
    }
    return scrambled;
}

CString ServerLink::IdentificationPayload() const
{
    // The text starts with exactly three characters, separator, "2", separator, which
    // SendIdentification cuts off with Mid(3); change both together. The digits of the scrambled
    // password are drawn anew in each call, so two payloads from the same settings normally
    // differ.
    const CString s(kServerFieldSeparator);
    return s + u"2" + s + m_identity.clientId + s + CString::FromUtf8(std::to_string(m_identity.terminalNumber)) + s +
           m_identity.terminalId + s + m_identity.deviceDescriptor + s + ScramblePassword(m_settings.password) + s +
           u"2" + s + CString::FromUtf8(std::to_string(m_settings.timeout)) + s +
           CString::FromUtf8(std::to_string(m_settings.tries)) + s;
}

int ServerLink::SendIdentification()
{
    // A new attempt starts in plain; the keys of a failed one are gone.
    m_channel->ClearCipher();
    m_sendKey.Empty();
    m_receiveKey.Empty();
    const CString payload = IdentificationPayload();
    if (!m_cipherOn)
        return SendFrame("01", payload, 0);
    // The fields after the leading "2" travel enciphered under the password; the frame
    // layer must not encipher them again.
    const CString rest = payload.Mid(3);
    std::vector<unsigned char> plain;
    plain.reserve(static_cast<size_t>(rest.GetLength()));
    for (int i = 0; i < rest.GetLength(); ++i)
        plain.push_back(static_cast<unsigned char>(rest[i] & 0xFF));
    // A failed enciphering returns 0 like a failed send, so the callers treat both the same way:
    // they close the channel, and the socket form tries again.
    const auto enciphered = EncipherPayload(m_settings.password, plain.data(), plain.size());
    if (!enciphered)
        return 0;
    // The three leading bytes stay in plain: separator, "3" where the plain form has "2",
    // separator. The enciphered fields follow from the fourth byte.
    std::vector<unsigned char> bytes(enciphered->size() + 3);
    bytes[0] = 0x08;
    bytes[1] = '3';
    bytes[2] = 0x08;
    std::copy(enciphered->begin(), enciphered->end(), bytes.begin() + 3);
    // WriteFrame takes the bytes as they are, whereas SendFrame would convert a text. The channel
    // has no keys at this point; they are set only after the send, so these fields are not
    // enciphered twice.
    const int sent = WriteFrame("01", bytes, m_settings.tries);
    if (sent)
        SetSessionKeys(m_settings.password, m_settings.password);  // the answer comes under the password
    return sent;
}

// Reads the answer to "01". Every result but 0 closes the channel. Codes 6 (no answer) and 7
// (wrong frame code) can be tried again by IdentifySocket, which passes false for setErrorText
// until its last attempt; code 8 is the server's own refusal and always sets the text.
int ServerLink::ReceiveIdentification(bool setErrorText)
{
    if (!ReceiveFrame(AnswerReading::CodePage)) {
        CloseChannel();
        if (setErrorText)
            SetLastError(u"Didn't receive answer to identification request!");
        return 6;
    }
    if (m_receivedCode != "02") {
        CloseChannel();
        if (setErrorText)
            SetLastError(u"Invalid answer received to identification request!");
        return 7;
    }
    const CString answer = PayloadCodePage();
    if (StartsWith(answer, u"OK")) {
        if (m_cipherOn) {
            // The text after "OK" is the server's token. The send key joins the last 16 characters
            // of the password and of the token, the receive key the first 16 of each. A shorter
            // part goes in whole: a password of 10 and a token of 32 characters give two keys of
            // 26. The answer is already deciphered here, so the change of keys does not affect it.
            const CString token = answer.Mid(2);
            const CString& password = m_settings.password;
            SetSessionKeys(password.Right(kSessionKeyHalf) + token.Right(kSessionKeyHalf),
                           password.Left(kSessionKeyHalf) + token.Left(kSessionKeyHalf));
        }
        return 0;
    }
    CloseChannel();
    // "NOTOK" is cut off and the rest is the reason; an answer with neither mark is shown whole.
    const CString server = StartsWith(answer, u"NOTOK") ? answer.Mid(5) : answer;
    SetLastError(u"Identification process failed!\r\n" + server);
    return 8;
}

int ServerLink::IdentifySerial()
{
    const bool opened = OpenChannel();
    // The wait runs even when the port did not open. A negative wait counts as 0, because
    // converted to unsigned, -1 would become a sleep of about 49 days.
    platform::Sleep(static_cast<uint32_t>(std::max(m_settings.wait, 0)));
    if (!opened)
        return 9;
    if (!SendIdentification()) {
        CloseChannel();
        SetLastError(u"Unable to send identification!");
        return 5;
    }
    return ReceiveIdentification(true);
}

bool ServerLink::OpenModemPort()
{
    // The port opens as a plain serial port; the call is dialled after the wait, and the
    // channel hangs the modem up when it closes.
    LinkParameters parameters = m_channel->Parameters();
    parameters.kind = static_cast<int>(LinkKind::Serial);
    m_channel->SetParameters(parameters);
    // The result is kept aside so that the modem kind is put back whether or not the port opened;
    // otherwise the channel would go on treating the link as a plain serial line.
    const bool opened = OpenChannel();
    parameters.kind = static_cast<int>(LinkKind::Modem);
    m_channel->SetParameters(std::move(parameters));
    return opened;
}

int ServerLink::Dial()
{
    const int dialled = m_channel->DialModem();
    if (dialled != 0)
        SetLastError(CString::FromUtf8(m_channel->LastError()));
    return dialled;
}

int ServerLink::IdentifyModem()
{
    const bool opened = OpenModemPort();
    platform::Sleep(static_cast<uint32_t>(std::max(m_settings.wait, 0)));
    if (!opened)
        return 9;
    // Codes from the dial pass through unchanged, with the channel's reason already stored by
    // Dial.
    if (const int dialled = Dial())
        return dialled;  // the port stays open
    if (!SendIdentification()) {
        CloseChannel();
        SetLastError(u"Unable to send identification!");
        return 5;
    }
    return ReceiveIdentification(true);
}

// Makes one attempt and up to tries more: with tries 2 the counter runs 2, 1, 0, which is three
// attempts, and with 0 or less there is one. A failed opening, a failed send and codes 6 and 7 are
// repeated after a pause; success and the server's refusal (8) end the loop at once.
int ServerLink::IdentifySocket(int tries, int bluetooth)
{
    (void)bluetooth;  // the link kind stored with the settings chooses the socket family
    for (int left = tries;; --left) {
        const bool last = left <= 0;
        if (!OpenChannel()) {
            if (last)
                return 14;
            if (platform::SleepUnlessThreadStopped(kIdentificationRetryMs))
                return 14;  // a set whose page ends tries no more
            continue;
        }
        if (!SendIdentification()) {
            CloseChannel();
            if (last) {
                SetLastError(u"Unable to send identification!");
                return 5;
            }
            if (platform::SleepUnlessThreadStopped(kIdentificationRetryMs))
                return 14;  // a set whose page ends tries no more
            continue;
        }
        // Only the last attempt may set the text for a missing or invalid answer, since an earlier
        // one may still be followed by a success.
        const int code = ReceiveIdentification(last);
        if ((code == 6 || code == 7) && !last) {
            if (platform::SleepUnlessThreadStopped(kIdentificationRetryMs))
                return 14;  // a set whose page ends tries no more
            continue;
        }
        return code;
    }
}

int ServerLink::IdentifyByKind()
{
    // Kinds 3 and 4 run the same code, because the channel picks the socket family from the stored
    // kind. An unknown kind returns before the device is kept active; the other kinds reach that
    // call after a failure as well as a success.
    int result = 1;
    switch (m_settings.kind) {
    case 1:
        result = IdentifySerial();
        break;
    case 2:
        result = IdentifyModem();
        break;
    case 3:
        result = IdentifySocket(m_settings.tries, 0);
        break;
    case 4:
        result = IdentifySocket(m_settings.tries, 1);
        break;
    default:
        return 1;
    }
    platform::KeepDeviceActive();
    return result;
}

int ServerLink::OpenAndIdentify(const ServerLinkSettings& settings, const ServerIdentity& identity, CString& error)
{
    platform::CriticalSectionLock use(m_useLock);
    // Checked before anything is stored, so an unknown kind leaves the stored parameters, an open
    // line and the caller's error text as they were.
    if (settings.kind < 1 || settings.kind > 4)
        return 1;
    StoreSettings(settings, identity);
    const int result = IdentifyByKind();
    if (result != 0)
        error = GetLastErrorText();
    return result;
}

// ---- The database session ----------------------------------------------------------------

int ServerLink::ConnectDatabase(const DatabaseProfile& profile)
{
    // Runs on an identified link. The key is read before the payload is built, because the
    // password, and for type 2 the connection string, are scrambled with it. Results 51 and 52
    // disconnect; 53 to 55 leave the line open.
    CString fieldKey;
    CString keyError;
    if (!ReadRequestFieldKey(fieldKey, keyError)) {
        // Nothing can be sent without the key the server reads the password with.
        Disconnect();
        SetLastError(u"Error sending ODBC connection request!\r\n" + keyError);
        return 51;
    }
    const CString s(kServerFieldSeparator);
    const auto number = [](int value) { return CString::FromUtf8(std::to_string(value)); };
    const CString ltm = profile.ltm ? u"1" : u"0";
    const CString rtm = profile.rtm ? u"1" : u"0";
    const CString password = ScrambleText(profile.password, fieldKey, true);
    CString payload;
    if (profile.type == 2)
        payload = CString(u"2") + s + number(profile.olp) + s + profile.dataSourceName2 + s + number(profile.port) + s +
                  profile.databaseName + s + profile.user + s + password + s +
                  ScrambleText(profile.connectionString, fieldKey, true) + s + ltm + s + rtm;
    else
        payload = CString(u"1") + s + profile.dataSourceName + s + profile.databaseName + s + profile.user + s +
                  password + s + ltm + s + rtm;
    if (!SendFrame("19", payload, 1)) {
        Disconnect();
        SetLastError(u"Error sending ODBC connection request!");
        return 51;
    }
    if (!ReceiveFrame()) {
        Disconnect();
        SetLastError(u"Error receiving ODBC connection request answer or timeout occurred!");
        return 52;
    }
    if (m_receivedCode != "12") {
        SetLastError(u"Invalid answer received to ODBC connection request!");
        return 53;
    }
    const CString answer = PayloadUtf8();
    if (answer == CString(u"OK"))
        return 0;
    if (StartsWith(answer, u"NOTOK")) {
        SetLastError(answer.Mid(5));
        return 54;
    }
    // The answer was neither "OK" nor "NOTOK"; the last error text is not changed for this case.
    return 55;
}

// The caller holds m_useLock; Reconnect relies on this form because it closes and opens under a
// single lock.
int ServerLink::OpenDatabaseSessionLocked(const ServerLinkSettings& settings, const ServerIdentity& identity,
                                          const DatabaseProfile& profile, CString* error)
{
    if (settings.kind < 1 || settings.kind > 4)
        return 1;
    StoreSettings(settings, identity);
    // Stored before the opening is tried, so that after a failure Reconnect can try again with the
    // same database.
    m_profile = profile;
    int result = IdentifyByKind();
    if (result == 0)
        result = ConnectDatabase(profile);
    if (result != 0) {
        if (error)
            *error = GetLastErrorText();
        return result;
    }
    // Both flags are set before the keep-alive starts. It clears the channel's flag on a dead
    // line, and setting the flag afterwards could hide that finding.
    m_connected = true;
    m_channel->SetConnected(true);
    StartKeepAlive();
    return 0;
}

int ServerLink::OpenDatabaseSession(const ServerLinkSettings& settings, const ServerIdentity& identity,
                                    const DatabaseProfile& profile, CString* error)
{
    platform::CriticalSectionLock use(m_useLock);
    return OpenDatabaseSessionLocked(settings, identity, profile, error);
}

int ServerLink::ReconnectLocked(CString* error)
{
    // The result is ignored on purpose of the flow: whether or not the old session could be ended
    // properly, the new one is opened.
    CloseSessionLocked();
    // Copies: storing the parameters replaces the link's own.
    const ServerLinkSettings settings = m_settings;
    const ServerIdentity identity = m_identity;
    const DatabaseProfile profile = m_profile;
    return OpenDatabaseSessionLocked(settings, identity, profile, error);
}

int ServerLink::Reconnect(CString* error)
{
    platform::CriticalSectionLock use(m_useLock);
    return ReconnectLocked(error);
}

int ServerLink::CloseSessionLocked()
{
    // Two cases end here with 0: a session whose line has died, which is closed without sending,
    // and a link with no session, whose line is left as it is.
    if (!IsConnected()) {
        // A session the keep-alive found dead: nothing can be sent; the line closes.
        if (m_connected)
            Disconnect();
        return 0;
    }
    // Stopped first, so that the keep-alive is no longer at work on the line while the closing
    // frames go out and the channel closes.
    StopKeepAlive();
    return EndSession("16", CString());
}

// The end frame "90" follows only when the closing request went out, so -1 means that neither was
// sent and -2 that only the first was. No answer is awaited, hence the pause before the line
// closes. Every path disconnects.
int ServerLink::EndSession(const std::string& code, const CString& payload)
{
    if (!SendFrame(code, payload, 1)) {
        Disconnect();
        return -1;
    }
    if (!SendFrame("90", CString(), 1)) {
        Disconnect();
        return -2;
    }
    platform::Sleep(kSessionEndPauseMs);
    Disconnect();
    return 0;
}

int ServerLink::CloseSession()
{
    platform::CriticalSectionLock use(m_useLock);
    return CloseSessionLocked();
}

// ---- Date and time -------------------------------------------------------------------------

int ServerLink::RequestDateTime(const ServerLinkSettings& settings, int terminalNumber,
                                const CString& deviceDescriptor, CString& answer)
{
    platform::CriticalSectionLock use(m_useLock);
    // A copy with the cipher off: this exchange sends no identification, so there would be no
    // session keys to use.
    ServerLinkSettings plain = settings;
    plain.cipher = false;
    ServerIdentity identity;
    identity.terminalNumber = terminalNumber;
    identity.deviceDescriptor = deviceDescriptor;
    if (settings.kind < 1 || settings.kind > 4)
        return 1;
    // This replaces the link's stored parameters, so a later Reconnect on the same link would use
    // these. The pool asks over a link of its own.
    StoreSettings(plain, identity);
    if (settings.kind == 1 || settings.kind == 2) {
        if (!(settings.kind == 1 ? OpenChannel() : OpenModemPort()))
            return 2;
        platform::Sleep(static_cast<uint32_t>(std::max(settings.wait, 0)));
        if (settings.kind == 2 && Dial() != 0)
            return 3;  // the port stays open; nothing was sent
    } else if (!OpenChannel()) {
        return 2;
    }
    platform::KeepDeviceActive();
    // From here each failure disconnects and has its own code: 4 not sent, 5 no answer, 6 an
    // answer that is not "33".
    if (!SendFrame("32", u"DATETIME", 0)) {
        Disconnect();
        return 4;
    }
    if (!ReceiveFrame(AnswerReading::CodePage)) {
        Disconnect();
        return 5;
    }
    if (m_receivedCode != "33") {
        Disconnect();
        return 6;
    }
    // The caller's text is written only on success, and before the disconnection, since the
    // payload lies in the channel's frame.
    answer = PayloadCodePage();
    Disconnect();
    return 0;
}

}  // namespace synclink
