// The first-version link to the PC synchronisation server: one `ServerLink` per
// connection, opened and identified ("01"/"02") over a serial port, a modem, a TCP or a
// Bluetooth socket, with the session cipher, a remote database session ("19"/"12",
// ended with "16" and "90"), remote SQL ("13", "15", "14" rows until "17") guarded
// against stacked statements, the application requests, image files for remote
// printing and the server's date and time. Frames go through the link channel; the
// result of the last statement is read with the cursor of RemoteResult.
#pragma once

#include "platform/CString.h"
#include "platform/Threads.h"
#include "sync/link/LinkChannel.h"
#include "runtime/TextLimits.h"
#include "sync/link/RemoteResult.h"
#include "sync/link/SyncClientServices.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace synclink {

struct PrintRect;

// Separates the fields of the identification, the database request and the shell command.
inline constexpr char16_t kServerFieldSeparator = u'\x0008';
// Client identifications the callers give the identification.
inline constexpr const char16_t* kClientApplications = u"QC40";  // application requests, remote printing
inline constexpr const char16_t* kClientDatabase = u"0636";      // database sessions, the running-applications list

// The parameters of a link, as a synchronisation profile gives them. Texts are kept as
// given; the password is the profile's, already unscrambled (a secret: never shown).
struct ServerLinkSettings {
    int kind = 0;         // 1 serial, 2 modem, 3 TCP, 4 Bluetooth (LinkKind)
    int port = 0;         // COM port number or TCP port
    CString server;       // host name, dotted address or Bluetooth address
    CString phoneNumber;  // modem links
    int timeout = 30;     // T, seconds: the base of every wait
    int tries = 0;        // further attempts after a failed one
    int wait = 0;         // milliseconds after a serial port has opened
    CString password;
    bool cipher = false;  // the session cipher
    int baudRate = 0;
    CString parity;       // "EVEN", "ODD", else none
    int dataBits = 0;
    int stopBits = 0;
    CString flowControl;
};

// The identification fields that the caller gives.
struct ServerIdentity {
    CString clientId;        // kClientApplications or kClientDatabase
    int terminalNumber = 0;
    CString deviceDescriptor;
    CString terminalId;      // the device identification, 14 characters
};

// The remote database of a session (a row of MFODB); passwords already unscrambled.
struct DatabaseProfile {
    int type = 0;                // ODBTYP
    CString dataSourceName;      // ODBODB, types other than 2
    CString databaseName;        // ODBDBN
    CString user;                // ODBOUS
    CString password;            // ODBOPW
    int olp = 0;                 // ODBOLP, type 2
    CString dataSourceName2;     // ODBODB, type 2
    int port = 0;                // ODBPRT, type 2
    CString connectionString;    // ODBCST, type 2
    bool ltm = false;            // ODBLTM
    bool rtm = false;            // ODBRTM
};

// "00000000000000" and the identification, trailing white space removed, cut to its last
// 14 characters.
CString TerminalIdFromDeviceId(CString deviceId);
// The device's own terminal identification (GetDeviceIdText with the version "3.0.0").
CString DeviceTerminalId();

// True when the statement may be sent with the SQL guard on: no ";" stands outside a
// quoted text.
bool SqlGuardPasses(const CString& sql);

class ServerLink {
public:
    ServerLink();
    // Stops the keep-alive and closes what is open, without "16" or "90".
    virtual ~ServerLink();
    ServerLink(const ServerLink&) = delete;
    ServerLink& operator=(const ServerLink&) = delete;

    // ---- Opening and identification ------------------------------------------------
    // Stores the parameters, opens by kind and identifies: 0 identified (the link stays
    // open), 1 unknown kind, else the identification codes (5 to 14) with the reason in
    // error.
    int OpenAndIdentify(const ServerLinkSettings& settings, const ServerIdentity& identity, CString& error);
    // As OpenAndIdentify, then connects the remote database (51 to 55) and starts the
    // keep-alive; error may be null.
    int OpenDatabaseSession(const ServerLinkSettings& settings, const ServerIdentity& identity,
                            const DatabaseProfile& profile, CString* error);
    // Ends a session still connected and opens it again with the stored parameters.
    int Reconnect(CString* error);
    // The identification codes: 0, 5 to 9, 10 to 13 (the dial), 14.
    int IdentifySerial();
    int IdentifyModem();
    int IdentifySocket(int tries, int bluetooth);
    // Six digits 1 to 9 and the password's units, each multiplied by one of those digits.
    static CString ScramblePassword(const CString& password);
    // U+0008 "2" U+0008 client U+0008 terminal number ... tries U+0008.
    CString IdentificationPayload() const;
    // "19" on an identified link: 0, or 51 to 55.
    int ConnectDatabase(const DatabaseProfile& profile);
    // "16" and "90", then closes: 0 (also when no session is connected), -1 or -2. A
    // request of another thread on the link ends first (the pool's close of all links).
    int CloseSession();
    // Whether the keep-alive thread runs (checks).
    bool KeepAliveRunning() const { return m_channel->KeepAliveRunning(); }
    // Opens by kind, asks "32" and closes: 0 with the answer, 1 to 6.
    int RequestDateTime(const ServerLinkSettings& settings, int terminalNumber, const CString& deviceDescriptor,
                        CString& answer);

    // ---- Requests --------------------------------------------------------------------
    // One statement; 0 rows ready, 1 refused by the server, 2 refused by the SQL guard
    // (nothing sent), -1 to -6 broken exchange, kRemoteResultPastBound the header and rows
    // past the bound on a result, kRemoteAnswerPastCap an answer, header or row past the
    // cap on texts (both: refused as it came, the link closed, nothing kept), else a
    // failed reconnection.
    int ExecuteRemoteSql(const CString& sql);
    // The application requests: one-shot sessions; 0, -1 to -4, an opening result, or
    // kAnswerPastCap (SyncClientServices.h) when the answer passed the cap on texts as it
    // came (refused at that byte, the link closed).
    int RunApplication(const ServerLinkSettings& settings, int terminalNumber, const CString& deviceDescriptor,
                       bool wait, int number, const CString& commandLine, CString& out);
    int TerminateApplication(const ServerLinkSettings& settings, int terminalNumber, const CString& deviceDescriptor,
                             const CString& application, CString& out);
    int ListRunningApplications(const ServerLinkSettings& settings, int terminalNumber,
                                const CString& deviceDescriptor, const CString& text, CString& out);
    int ExecuteShellCommand(const ServerLinkSettings& settings, int terminalNumber, const CString& deviceDescriptor,
                            const std::array<CString, 4>& texts, CString& out);
    // Sends a file LZMA-compressed in "04" blocks of 1000 bytes, "05" with their count;
    // 0, -1, 201, 204 to 208, 211 with the reason in error.
    int SendImageFile(const CString& path, CString& error);

    // ---- Remote printing (RemotePrinting.cpp) ---------------------------------------------
    // Drawing requests "62" on an identified link, answered by "63": 0, or the family's
    // codes with the reason in error. HdcClose ends the session ("0", then "90") and
    // disconnects: 0, -1, -2.
    int HdcClose();
    int HdcConnect(const CString& printer, CString& error);
    int HdcFinishDocument(CString& error);
    int HdcGetDeviceCaps(int& first, int& resolution, int& offsetX, int& offsetY, CString& error);
    int HdcNewPage(CString& error);
    int HdcSetFont(float size, unsigned char bold, unsigned char italic, unsigned char underline,
                   const CString& fontName, CString& error);
    int HdcSetFontColor(const CString& colour, CString& error);
    int HdcFrameRect(const PrintRect& rect, CString& error);
    int HdcEllipse(const PrintRect& rect, CString& error);
    int HdcDrawLine(int x1, int y1, int x2, int y2, int width, CString& error);
    int HdcGetTextHeight(const CString& text, unsigned flags, int& height, CString& error);
    int HdcGetTextHeightEx(const CString& text, unsigned flags, int& height, CString& error);
    int HdcDrawText(const CString& text, const PrintRect& rect, unsigned flags, CString& error);
    int HdcDrawImage(const CString& file, int x, int y, int width, int height, CString& error);

    // ---- The result cursor and accessors -----------------------------------------------
    int MoveFirst() { return m_result.MoveFirst(); }
    int MoveNext() { return m_result.MoveNext(); }
    int IsEOF() const { return m_result.IsEOF(); }
    int32_t GetRowCount() const { return m_result.GetRowCount(); }
    int32_t GetColumnCount() const { return m_result.GetColumnCount(); }
    CString GetField(int n) const { return m_result.GetField(n); }
    std::unique_ptr<CString[]> DetachResult() { return m_result.Detach(); }
    const RemoteResult& Result() const { return m_result; }
    int IsConnected() const;
    CString GetLastErrorText() const;

    // The pool's view: equal link and database parameters (kind 3: server, port, T,
    // tries, wait, password, flow control; the cipher and identities are not compared).
    bool IsSameLink(const ServerLinkSettings& settings, const DatabaseProfile& profile) const;
    void SetSqlGuard(bool on) { m_sqlGuard = on; }
    bool SqlGuard() const { return m_sqlGuard; }

    // The session keys (tests check what the identification built).
    const CString& SendKey() const { return m_sendKey; }
    const CString& ReceiveKey() const { return m_receiveKey; }
    // Frames of this link's channel, resends included, since it opened.
    int FramesWritten() const;

private:
    void StoreSettings(const ServerLinkSettings& settings, const ServerIdentity& identity);
    int IdentifyByKind();
    bool OpenChannel();
    bool OpenModemPort();
    int Dial();
    void CloseChannel();
    void Disconnect();
    int SendIdentification();
    int ReceiveIdentification(bool setErrorText);
    int SendFrame(const std::string& code, const CString& payload, int mode);
    int WriteFrame(const std::string& code, const std::vector<unsigned char>& data, int tries);
    // Every frame of the link through the channel's one watched receive, by default as a
    // text within the cap on texts (AnswerWatch). An answer past its watch is refused at
    // the byte that passes it: 0, AnswerRefused() true, the link closed (the server is
    // still sending) and the cap's message made the last error text.
    int ReceiveFrame(AnswerReading reading = AnswerReading::Utf8, uint64_t maxUnits = kMaxTextLength);
    int ReceiveFrame(LinkChannel::PayloadWatch watch);
    bool AnswerRefused() const { return m_channel->PayloadRefused(); }
    // The payload of the last frame received, deciphered.
    const std::vector<unsigned char>& Payload() const;
    CString PayloadUtf8() const;
    CString PayloadCodePage() const;
    int StartKeepAlive();
    int StopKeepAlive();
    int CloseSessionLocked();
    // Sends the closing request and then the end frame "90", gives the server a pause to
    // take them and disconnects: 0, or -1 / -2 for the frame that could not be sent.
    int EndSession(const std::string& code, const CString& payload);
    int OpenDatabaseSessionLocked(const ServerLinkSettings& settings, const ServerIdentity& identity,
                                  const DatabaseProfile& profile, CString* error);
    int ReconnectLocked(CString* error);
    int ApplicationRequest(const ServerLinkSettings& settings, const CString& clientId, int terminalNumber,
                           const CString& deviceDescriptor, const std::string& code, const CString& payload,
                           const std::string& answerCode, int kind, bool waitFlag, CString& out);
    void SetLastError(const CString& text);
    // The keys of the session cipher, from here on used by the channel both ways.
    void SetSessionKeys(const CString& sendKey, const CString& receiveKey);
    // One drawing request and its answer (kept in answer, when given, on success).
    int DrawingRequest(const CString& payload, const char16_t* name, int firstCode, bool wholeAnswer,
                       CString* answer, CString& error);

    // Held by every request for its whole exchange: the owner's thread and the pool's
    // close of all links never talk on the link at the same time.
    platform::CriticalSection m_useLock;
    ServerLinkSettings m_settings;
    ServerIdentity m_identity;
    DatabaseProfile m_profile;
    std::unique_ptr<LinkChannel> m_channel;  // one for the link's life; opened again by each session
    CString m_sendKey;
    CString m_receiveKey;
    bool m_cipherOn = false;
    bool m_sqlGuard = false;
    std::atomic<bool> m_connected{false};
    std::string m_receivedCode;
    RemoteResult m_result;
    mutable std::mutex m_errorLock;
    CString m_lastError;
};

}  // namespace synclink
