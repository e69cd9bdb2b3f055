// The second-version client of the PC synchronisation server: one `SyncClient` serves
// one command (a synchronisation, a file transfer, a request). It is built from a
// communication profile, opens the link of the profile's kind and identifies the device
// ("01"/"02", with the session cipher), talks in frames through the link channel, shows
// its progress on the caller's progress window and keeps the last error text for the
// caller. The operations are in SyncClientRequests.cpp (short requests),
// SyncClientTransfer.cpp (files), SyncClientSynchronize.cpp (the whole session),
// SyncClientFileOperations.cpp, SyncClientWeb.cpp and SyncClientServices.cpp.
#pragma once

#include "platform/CString.h"
#include "platform/ui/Types.h"
#include "runtime/TextLimits.h"
#include "sync/link/LinkChannel.h"
#include "sync/link/SyncClientServices.h"
#include "sync/link/SyncStatusDisplay.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AppState;

namespace synclink {

// Separates the fields of the identification and of the requests' payloads.
inline constexpr char16_t kSyncFieldSeparator = u'\x0008';

// The work folders of the second version, inside the incoming and outgoing folders.
inline constexpr const char16_t* kSyncWorkFolder = u"Temp";        // uploads, downloads until applied
inline constexpr const char16_t* kSyncFetchWorkFolder = u"TempR";  // one fetched file

// The communication messages shown by the identification and the operations.
enum SyncClientMessage : unsigned {
    kMsgEstablishingLocal = 0,
    kMsgOpeningComPort = 1,
    kMsgOpenedComPort = 2,
    kMsgIdentificationNotSent = 3,
    kMsgNoConfirmation = 4,
    kMsgInvalidConfirmation = 5,
    kMsgAuthorized = 6,
    kMsgNotAuthorized = 7,
    kMsgLocalFailed = 8,
    kMsgComPortNotOpened = 9,
    kMsgEstablishingGsm = 10,
    kMsgCalling = 11,
    kMsgCallEstablished = 12,
    kMsgGsmFailed = 13,
    kMsgEstablishingTcp = 18,
    kMsgOpeningPort = 19,
    kMsgOpenedPort = 20,
    kMsgTcpFailed = 21,
    kMsgUnableToConnect = 22,
    kMsgSendingFiles = 23,
    kMsgSentAllFiles = 24,
    kMsgCommunicationError = 25,
    kMsgErrorCompressing = 26,
    kMsgErrorSendingFile = 27,
    kMsgReceivingFiles = 28,
    kMsgErrorReceivingFrame = 29,
    kMsgReceivedAllFiles = 30,
    kMsgErrorReceivingFiles = 31,
    kMsgEndNotSent = 32,
    kMsgEndNotReceived = 33,
    kMsgEndOfCommunication = 34,
    kMsgProcessingFiles = 35,
    kMsgOnlineRequest = 36,
    kMsgSendingRequest = 37,
    kMsgErrorSendingRequest = 38,
    kMsgWaitingForAnswer = 39,
    kMsgErrorReceivingAnswer = 40,
    kMsgReceivedAnswer = 41,
    kMsgInvalidAnswer = 42,
    kMsgReceivingAnswer = 44,
    kMsgProcessingOnServer = 45,
    kMsgPleaseWait = 46,
    kMsgEstablishingBluetooth = 47,
};

// What a caller builds a client from: the communication profile, the identification
// fields and the progress window. The password is the profile's, already unscrambled (a
// secret: it never reaches a status line, an error text or a file).
struct SyncClientSettings {
    int kind = 0;               // 1 serial, 2 modem, 3 TCP, 4 Bluetooth (SYNTIP); others open nothing
    int port = 0;               // COM port number or TCP port (SYNPRT)
    CString server;             // host or address; Bluetooth: the device address (SYNSRV)
    CString phoneNumber;        // modem (SYNTEL)
    int timeout = 30;           // T, seconds (SYNTMO)
    int tries = 0;              // further attempts: opening the link, frame sends (SYNTNT)
    int wait = 0;               // ms after a serial port opened; file data pacing x 10 (SYNTMW)
    int baudRate = 0;           // index 1 to 9 (SYNBDR)
    CString parity;             // "EVEN", "ODD", else none (SYNPAR)
    int dataBits = 0;           // index 1 seven, 2 eight (SYNDTB)
    int stopBits = 0;           // 1 or 2 (SYNSTB)
    CString flowControl;        // "IRDA" marks an infrared port (SYNFLX)
    CString incomingFolder;     // files from the server (one trailing "\" is dropped)
    CString outgoingFolder;     // files for the server (one trailing "\" is dropped)
    CString clientId;           // identification field 2
    int terminalNumber = 0;     // identification field 3
    CString deviceDescriptor;   // identification field 5
    CString terminalId;         // identification field 4 (the application state's QRV-CBD)
    int statusControl1 = kStatusLine1Control;
    int statusControl2 = kStatusLine2Control;
    bool showErrors = false;    // errors also go into a message box
    ui::HWND progressBar = nullptr;     // not owned, may be null
    ui::HWND progressWindow = nullptr;  // not owned, may be null
    CString password;           // SYNMPW, unscrambled
    bool cipher = false;        // SYNENC
    CString extraIdentification;  // appended to the identification on every link kind
};

// Used by its caller's thread only; the keep-alive thread is the only other thread that
// touches the link, and only while a file is compressed or uncompressed.
class SyncClient {
public:
    // Nothing is opened; both status lines are emptied and the bar's range set.
    SyncClient(AppState& owner, SyncClientSettings settings);
    // Stops and joins a keep-alive thread still running and closes what is still open.
    virtual ~SyncClient();
    SyncClient(const SyncClient&) = delete;
    SyncClient& operator=(const SyncClient&) = delete;

    // ---- Opening and identification (0 identified, 1 unknown kind, 5 to 14) ----------
    int Connect();
    int IdentifySerial();
    int IdentifyModem();
    int IdentifySocket(int bluetooth);
    // Hangs up and closes by link kind; the keep-alive is stopped first. Never fails.
    void Disconnect();
    // Six digits 1 to 9 and each password unit multiplied by one of them.
    static CString ScramblePassword(const CString& password);
    // The identification payload as it travels with the cipher off.
    CString IdentificationPayload() const;

    // ---- Short requests (SyncClientRequests.cpp) ---------------------------------------
    // "98" answered by "98": 0, 19 not sent, 20 no or another answer. The link stays open.
    int EndCommunication();
    // 1 unknown kind (answered untouched); otherwise 0 with answered 1 for "PING REPLY".
    int Ping(bool& answered);
    // 0 with the four fields; 1, the connect codes, 21 to 24, kAnswerPastCap when a field
    // passed the cap on texts as it came (the link closed); out-values kept on failure.
    int GetServerInfo(CString& text1, CString& text3, CString& text4, int& number);
    // 0 when the answer data is in the answer file and "10" began with "OK"; 1, the
    // connect codes, 22 to 25.
    int OnlineRequest(const CString& text1, const CString& text2, const CString& text3, const CString& text4,
                      const CString& answerFile);
    // Opening a request connection: 1 for an unknown kind (nothing shown or sent),
    // otherwise the connect's result; the idle timer is reset after connecting.
    int OpenRequestConnection();

    // ---- File transfer (SyncClientTransfer.cpp) -----------------------------------------
    // Sends folder\name under code ("03", "22", "35" ...): 1 confirmed with "OK", 0 failed
    // ("97" sent with the reason, except when the file could not be opened). The file is
    // a working copy: it is deleted on every way out except a retry.
    int TransmitFile(const CString& code, const CString& prefix, const CString& name, const CString& folder,
                     int tries, const CString& tail = CString(), int number = 0, const CString& extra = CString());
    // After the header: receives folder\name, uncompresses it and writes its function
    // file. 0 stored ("OK" sent), 1 refused ("NOTOK" sent, the session goes on), -1
    // aborted. The name must be one plain name with a four-character suffix; the
    // uncompressed size is bounded (MaxUncompressedSize), and so is the received file as
    // it arrives (that bound and LZMA's growth on data it cannot pack): past it -1, the
    // link closed, no part of the file kept.
    int ReceiveFile(const CString& fileFunction, const CString& name, int expectedSize, const CString& folder);
    // Applies every function file of incoming\subFolder\: 0, 21 (not opened, written or
    // moved), 22 (a function file not deleted, or one set aside as unreadable).
    int ApplyReceivedFiles(const CString& subFolder, const CString& destination);
    // The whole file, one character per byte; empty when it cannot be read.
    static CString ReadFileText(const CString& path);

    // ---- Single file operations (SyncClientFileOperations.cpp) -----------------------------
    // Each is one connection: 1 unknown kind, the connect codes, the end of communication's
    // 19 and 20. SENDFILE: 16 not compressed, 17 not uploaded (the source is deleted, when
    // asked, only after the server confirmed it).
    int SendFile(const CString& source, const CString& remoteName, int writeMode, bool deleteAfter);
    int CompressAndSendFile(const CString& source, const CString& remoteName, int writeMode, bool deleteAfter);
    // GETFILE into the target (empty: the incoming folder under the server's name; no "\":
    // a name in the incoming folder): 18, 21, 22.
    int GetFile(const CString& remoteName, const CString& target, int writeMode, bool flag);
    // LISTFILES: the "*"-separated list and its count; 18 to 21.
    int ListFiles(const CString& path, bool flag, CString& list, int& count);
    // PRINTPDF: 16, 17, 18 no answer, 19 another answer, 20 refused (the server's text).
    int PrintPdf(const CString& text, const CString& pdfPath, int number);
    int CompressAndSendPdf(const CString& text, const CString& pdfPath, int number);

    // ---- Web and relayed requests (SyncClientWeb.cpp) ---------------------------------------
    // "51": 0 with the answer; 1, the connect codes, 21 to 23, or the server's code of a
    // refusal (its message in the last error text); kAnswerPastCap when the answer, one
    // text, passed the cap on texts as it came (refused at that byte, nothing kept).
    int HttpRequest(const CString& server, const CString& object, int port, const CString& user,
                    const CString& password, const CString& method, const CString& headers, const CString& body,
                    int encoding, unsigned char secure, int timeout, CString& answerBody, CString& answerHeaders,
                    int& status, CString& statusText);
    // "53" and "54": 0 with the answer bytes and one zero byte after them; 21 to 28, or the
    // server's code. With connect 0 the caller has connected; the link is closed at the end.
    int RelayRawRequest(const CString& url, const std::vector<unsigned char>& request, const CString& certificateFile,
                        const CString& passphrase, std::vector<unsigned char>& answer, int& answerLength,
                        unsigned char connect);

    // ---- Service requests (SyncClientServices.cpp) ------------------------------------------
    // "60" answered by "61": 0, 1, the connect codes, 21 to 23, 19, 20; -1 refused (the
    // server's message in the last error text; sub-code "5" reports it in accepted).
    int ServiceRequest2(const CString& password, CString& list, int& count);
    int ServiceRequest3(const CString& password, const CString& key, ServiceFieldTexts& fields);
    int ServiceRequest4(const CString& password, const CString& key, const ServiceFieldFlags& write,
                        const ServiceFieldTexts& fields);
    int ServiceRequest5(const CString& password, const CString& key, const CString& type, const CString& value,
                        int& accepted);

    // ---- Synchronisation (SyncClientSynchronize.cpp) -------------------------------------
    // The command SINCRONIZE: 0, 1, the connect codes, 15 to 18, 21, 22, 19, 20.
    int Synchronize(int endOfFilesValue);
    // Uploads the outgoing folder and sends "07": 0, 15, 16 or 17.
    int SendOutgoingFiles(int endOfFilesValue);
    // Receives the server's files into the incoming work folder until "07": 0 or 18.
    int ReceiveIncomingFiles();
    // The file function of an outgoing file's name: "A" for TRF_B_A.TXT and *QDF, else "R".
    static CString UploadFunction(const CString& name);

    // ---- Frames (the frame layer of the channel) ---------------------------------------
    // Mode 1 UTF-8, any other mode the low byte of each character. 1 sent, 0 not (no
    // error text is set).
    int SendFrame(const std::string& code, const CString& payload, int mode);
    int SendMessage(const std::string& code, const CString& payload) { return SendFrame(code, payload, 0); }
    int WriteFrame(const std::string& code, const std::vector<unsigned char>& data, int tries);
    // 1 with the code and payload of the next frame other than "96" and "99", through
    // the channel's one watched receive: every frame comes watched as it arrives (AnswerWatch), by
    // default as a text within the cap on texts; data frames with the bound the caller
    // gives in bytes. One past its watch is refused at the byte that passes it: 0,
    // AnswerRefused() true, the link closed and the cap's message made the last error.
    int ReceiveFrame(AnswerReading reading = AnswerReading::CodePage, uint64_t maxUnits = kMaxTextLength);
    int ReceiveFrame(LinkChannel::PayloadWatch watch);
    // A data frame ("04" file data, the pieces of an answer): bounded by what one frame's
    // payload may hold.
    int ReceiveDataFrame();
    bool AnswerRefused() const { return m_channel->PayloadRefused(); }
    // ReceiveFrame for an answer read as texts between the separator bytes (none: the
    // whole payload): one that would make a text past the cap is refused at the byte that
    // does, pastCap is set, the link closed and the cap's message made the last error.
    int ReceiveTextAnswer(std::string separators, bool& pastCap);
    const std::string& ReceivedCode() const { return m_receivedCode; }
    const std::vector<unsigned char>& Payload() const { return m_payload; }
    int PayloadLength() const { return static_cast<int>(m_payload.size()); }
    // The payload as text: up to the first zero byte in the system code page, or UTF-8.
    CString PayloadText() const;
    CString PayloadUtf8() const;

    // ---- Keep-alive ------------------------------------------------------------------------
    // Starts the "96" thread (first frame at once); 1 when it runs.
    int StartKeepAlive();
    // Ends the thread and waits for it; nothing when none runs.
    void StopKeepAlive();
    bool KeepAliveRunning() const { return m_channel->KeepAliveRunning(); }

    // ---- Status display ----------------------------------------------------------------
    void ShowStatus(int line, const CString& text, bool asError);
    // A request that failed: message n shown as an error on the second line, the link
    // closed, and `result` given back.
    int FailRequest(unsigned message, int result);
    CString GetMessage(unsigned n) const { return m_status.GetMessage(n); }
    void SetProgress(int position) { m_status.SetProgress(position); }
    // Shows or hides the progress bar while data travel (and enables it).
    void EnableProgress(bool on);
    // Position of done bytes of a total, in whole percent; 0 for a total of 0.
    static int ProgressPercent(int64_t done, int64_t total);
    // Text of the last failure shown as an error (or set by applying received files).
    // Both keep a text past the cap on texts as CappedMessage does.
    const CString& LastError() const { return m_lastError; }
    void SetLastError(const CString& text);
    // The server's text of its last "37" reply.
    const CString& ServerError() const { return m_serverError; }
    void SetServerError(const CString& text);

    // ---- Small file helpers ------------------------------------------------------------------
    // The name of the first entry matching the pattern that is not a folder, trimmed;
    // empty when there is none.
    static CString FindFirstFileName(const CString& pattern);
    // Appends the low byte of each character: 1 when the file closed cleanly.
    static int AppendToFile(const CString& path, const CString& text);
    // Creates the file empty (or empties it): 1 on success.
    static int CreateEmptyFile(const CString& path);
    // The platform call that keeps the device from suspending while it is busy.
    static void ResetIdleTimer();

    // ---- Accessors ---------------------------------------------------------------------------
    AppState& Owner() const { return m_owner; }
    const SyncClientSettings& Settings() const { return m_settings; }
    int Kind() const { return m_settings.kind; }
    int Tries() const { return m_settings.tries; }
    int WaitSetting() const { return m_settings.wait; }
    const CString& IncomingFolder() const { return m_settings.incomingFolder; }
    const CString& OutgoingFolder() const { return m_settings.outgoingFolder; }
    const CString& TerminalId() const { return m_settings.terminalId; }
    const CString& SendKey() const { return m_sendKey; }
    const CString& ReceiveKey() const { return m_receiveKey; }
    // The channel under the client (tests count its frames and keep-alives).
    LinkChannel& Channel() { return *m_channel; }

private:
    // Closes without the modem's hang-up (the identification's failures).
    void CloseLink();
    bool OpenWithTries(bool serialPort);
    void PauseAfterOpening() const;
    int SendIdentification();
    int ReceiveIdentification();
    // TransmitFile's pieces.
    int TransmitAbort(const char16_t* reason, const CString& path, bool progressShown);
    int ReceiveRefuse(const CString& reason);

    AppState& m_owner;
    SyncClientSettings m_settings;
    SyncStatusDisplay m_status;
    CString m_lastError;
    CString m_serverError;
    CString m_sendKey;
    CString m_receiveKey;
    std::string m_receivedCode;
    std::vector<unsigned char> m_payload;
    std::unique_ptr<LinkChannel> m_channel;  // declared last: closed and joined first
};

}  // namespace synclink
