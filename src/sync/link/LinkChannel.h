// The link channel under the synchronisation frames: a TCP or Bluetooth serial-port
// socket, a serial port (cable, infrared) or a modem on one, opened, read with the
// link's time-outs and would-block retries, written and closed; the frame send and
// receive loops over it (acknowledgements, resending, sequence characters on serial
// links, the "96"/"99" frames skipped); the link lock and the keep-alive thread. One
// channel serves both link classes: the protocol version is a parameter.
#pragma once

#include "platform/SerialPort.h"
#include "platform/Sockets.h"
#include "platform/Threads.h"
#include "sync/link/SyncFrame.h"
#include "sync/link/SyncStatusDisplay.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace synclink {

// The device address of a Bluetooth server text: the colons dropped, the hexadecimal
// digits read as one number ("00:80:37:12:34:AB" and "0080371234AB" are one device).
uint64_t BluetoothDeviceAddress(const std::string& server);

// The link kinds of a communication profile.
enum class LinkKind { Serial = 1, Modem = 2, Tcp = 3, Bluetooth = 4 };

// The flow-control text that marks an infrared port.
constexpr char kInfraredFlowControl[] = "IRDA";

// The link part of a communication profile.
struct LinkParameters {
    int kind = 0;             // 1 to 4 as LinkKind; other values open nothing
    int portNumber = 0;       // COM port number (serial, modem) or TCP port
    std::string server;       // host name or dotted IPv4 address; Bluetooth: the device
                              // address in hexadecimal, colons allowed
    std::string phoneNumber;  // number a modem dials
    int timeoutSeconds = 30;  // T: base of every wait
    int tries = 3;            // resends of a serial frame
    int waitMs = 0;           // pause after the port has opened (the session makes it)
    ProtocolVersion version = ProtocolVersion::First;  // which link class the channel serves
    // Serial line settings as the profile gives them. First version: baudRate and
    // dataBits in bits; second version: indexes (baud 1 to 9 for 1200 to 115200, data
    // bits 1 for 7 and 2 for 8; other indexes keep the port's value). Stop bits 1 or 2,
    // other values keep the port's.
    platform::SerialLineSettings line;
    // The profile's parity text: "EVEN" and "ODD" (exactly) turn parity on, any other
    // text means none. When empty, line.parity is used as it is.
    std::string parity;
    // The profile's flow-control text: "IRDA" marks an infrared port; the port's own
    // flow control does not depend on it.
    std::string flowControl;
};

// The serial line settings the port is opened with, after the version's index tables.
platform::SerialLineSettings PortLineSettings(const LinkParameters& parameters);

// How an answer's payload is read, which decides how its bytes are counted as it arrives.
enum class AnswerReading {
    Utf8,      // one text up to its first zero byte, in UTF-8
    CodePage,  // one text up to its first zero byte, one character per byte
    Data,      // bytes that are no text (file and answer data)
};

// Threads: the owner's thread runs the requests; the keep-alive thread is the only other
// one that touches the link. The link lock serialises every frame write and every serial
// read between the two; stream reads take no lock, so a "96" may go out while a request
// waits for its answer (the server ignores it).
class LinkChannel {
public:
    explicit LinkChannel(LinkParameters parameters, int64_t maxPayload = ConfiguredMaxPayload());
    ~LinkChannel();
    LinkChannel(const LinkChannel&) = delete;
    LinkChannel& operator=(const LinkChannel&) = delete;

    // Opens the link by its kind (the sequence characters start at "0"); a modem link
    // then dials. 1 or 0 with the last error text.
    int Open();
    // Dials on the open port: 0 connected, 10 no phone number, 11 the dial command not
    // written, 12 busy or no carrier, 13 no answer after four read time-outs. The first
    // version leaves "Unable to establish GSM call!" as the last error text; the second
    // shows its messages 14 to 17 on status line 2 as errors (SetStatusDisplay).
    int DialModem();
    // Where the second version shows its dialling texts; not owned, may be null.
    void SetStatusDisplay(SyncStatusDisplay* display) { m_status = display; }
    // Stops the keep-alive, hangs up (a modem: waits for "NO CARRIER", then resets it),
    // closes and clears the connected flag; never fails.
    void Disconnect();
    // Closes the serial port without the modem's hang-up (the keep-alive is stopped
    // first): 1 when a port was open and is now closed, 0 when none was open.
    int CloseSerialHandle();
    bool IsOpen() const;
    const LinkParameters& Parameters() const { return m_parameters; }
    // Takes new parameters for the next Open (the keep-alive is stopped first); an open
    // link stays open until then.
    void SetParameters(LinkParameters parameters);
    // Whether a request with these parameters can use this link: the link kind, the
    // port number, then by kind the serial settings (kind 1), the phone number and the
    // serial settings (kind 2) or the server, time-out, tries and wait (kinds 3 and 4),
    // and the flow control. Texts compare exactly; the version is not compared.
    bool IsSameLink(const LinkParameters& other) const;

    // The connected flag of the first version: set by the session once the link is
    // identified, cleared by Disconnect, by a failed SendFrame (first version) and by a
    // keep-alive frame that could not be sent. Readable from any thread.
    void SetConnected(bool connected) { m_connected.store(connected); }
    bool IsConnected() const { return m_connected.load(); }
    // True once the keep-alive has found the link dead and shut it down: every later
    // read and write fails until the owner disconnects and opens the link again.
    bool IsBroken() const { return m_broken.load(); }

    // The link lock. Recursive: a user may hold it around a whole request (its frame
    // writes and serial receives then go out with no keep-alive frame in between).
    platform::CriticalSection& LinkLock() { return m_linkLock; }

    // Keep-alive: a thread owned by the channel that sends "96" about every quarter of the
    // time-out while the owner's thread is busy elsewhere.
    //   First version: the first frame a quarter of the time-out after the start; a frame
    //   that cannot be sent shuts the link down (IsBroken, the connected flag cleared) and
    //   ends the thread. The descriptor stays open until the owner disconnects.
    //   Second version: the first frame at once; a frame that cannot be sent is ignored.
    // StartKeepAlive gives 1 when the thread runs (also when it already ran), 0 with the
    // last error text when the link is not open or no thread could be started.
    int StartKeepAlive();
    // Asks the thread to end and waits for it: first version up to 4000 times a third of
    // the time-out (at least 4 seconds), second version without a limit. 1 when no
    // thread runs any more; 0 when it has not ended in time (it is still joined before the
    // link is closed or destroyed).
    int StopKeepAlive();
    bool KeepAliveRunning() const { return m_keepAliveRunning.load(); }
    // How many keep-alive frames went out since the link was constructed.
    int KeepAliveFramesSent() const { return m_keepAliveSent.load(); }

    // Sends one frame under the link lock: 1 when it went out (serial: was acknowledged,
    // after up to tries + 1 writes).
    int SendFrame(const std::string& code, const std::vector<unsigned char>& payload);
    int SendFrame(const std::string& code, const std::vector<unsigned char>& payload, int tries);
    // A text payload: mode 1 as UTF-8, any other mode in the system code page (first
    // version) or as the low byte of each character (second version).
    int SendTextFrame(const std::string& code, const CString& payload, int mode);

    // The session cipher: once the identification has set the keys, every non-empty
    // payload is enciphered with the send key before it is framed (afresh for each
    // resend) and deciphered with the receive key after it has been received. A payload
    // the cipher refuses fails the send or receive. Off when the link is constructed.
    void SetCipher(const CString& sendKey, const CString& receiveKey);
    void ClearCipher();
    bool CipherOn() const { return m_cipherOn; }

    // The one read of a frame on this link, for every user of it (requests, answers, files;
    // plain or enciphered): receives the next frame other than "96" and "99" (serial: under
    // the link lock) with its payload watched as it arrives. The watch sees the payload's
    // bytes as they come; while the session cipher is on, the plain bytes each arriving
    // piece makes sure (all but the last block, which is shown once the whole payload is
    // deciphered), so that an enciphered answer is judged as it comes and never deciphered
    // whole when refused. `first` marks the first bytes of a frame's payload; no watch
    // is a data watch of MaxPayload bytes. 1 with Frame() filled; 0 on time-out, a
    // cut line or a bad frame; a false answer of the watch ends the receive at that byte:
    // 0, PayloadRefused() true until the next receive, and the link closed (the server is
    // still sending what was refused, so the line cannot be read on) with its cipher off.
    using PayloadWatch = std::function<bool(const unsigned char* bytes, size_t count, bool first)>;
    int ReceiveFrame(PayloadWatch watch = {});
    // ReceiveFrame with AnswerWatch(maxUnits, reading).
    int ReceiveFrame(AnswerReading reading, uint64_t maxUnits);
    const ReceivedFrame& Frame() const { return m_frame; }
    bool PayloadRefused() const { return m_payloadRefused; }
    // The code of the frame whose payload the watch is shown, so that a watch may hold the
    // frames of one code to a bound of their own.
    const std::string& ArrivingCode() const { return m_arrivingCode; }

    // Reads for users that speak to the line themselves. Each takes bytes from the
    // channel's buffer first, then from the line with the link's time-outs (serial: the
    // read time-out; sockets: the would-block retries) and gives 0 on time-out or a cut.
    // Serial reads hold the link lock.
    //
    // The first version's socket wait: drops bytes until the byte has come.
    int WaitForByte(unsigned char byte);
    // The second version's socket wait, and the serial text wait: 1 once the last bytes
    // read equal the text.
    int WaitForSocketText(const std::string& text) { return WaitForText(text); }
    int WaitForText(const std::string& text);
    // Exactly n bytes into the buffer (the socket and serial exact reads).
    int ReadExact(unsigned char* buffer, size_t n);
    // Writes the bytes of a text in one write (serial, under the link lock); an empty
    // text writes nothing. 1 when every byte went out.
    int WriteSerialText(const std::string& text);
    // The serial read time-out in seconds; the port is touched only when it changes.
    int SetReadTimeout(int seconds);

    const std::string& LastError() const { return m_lastError; }
    // The most a received payload may hold, in bytes.
    int64_t MaxPayload() const { return m_maxPayload; }
    // How many frames were written, resends included (serial), since the link opened.
    int FramesWritten() const { return m_framesWritten.load(); }

private:
    bool Serial() const;
    int OpenSerial();
    int OpenTcp();
    int OpenBluetooth();
    int Fail(std::string text);
    // Frames and writes one frame; the caller holds the link lock. The reason of a
    // failure goes to error (the keep-alive thread keeps out of the last error text).
    int WriteFrame(const std::string& code, const std::vector<unsigned char>& payload, int tries, std::string& error);
    void KeepAliveThread(std::stop_token stop);
    // The keep-alive's end of a dead link: shut the socket down, clear the connected flag.
    void BreakLink();
    void JoinKeepAlive();
    bool Infrared() const;
    // Socket helpers with the would-block retries; the first version sends in pieces
    // of its send piece size less 32.
    bool SocketSend(const unsigned char* data, size_t n);
    int SocketReceive(unsigned char* buffer, size_t size);
    // Serial helpers.
    bool SerialWrite(const std::vector<unsigned char>& bytes);
    // Bytes from the line when the channel's buffer is empty; false on time-out or a cut.
    bool NextBytes();
    // Infrared ports: reads until bytes come or more than the read time-out has passed.
    int ReadInfrared(unsigned char* buffer, size_t size);
    int WaitForAcknowledge();
    // 1 to n for the first of the texts that the last bytes read match, 0 on time-out.
    int WaitForTexts(const std::vector<std::string>& texts);
    void ShowDialError(unsigned message, const std::string& suffix);
    void Close();
    // Feeds the decoder arriving bytes until it holds a whole frame (1); 0 as Fail gives it.
    // More than `seconds` of bytes that make no frame, or more of them in one receive than
    // a payload may hold, end it as a time-out does.
    int AwaitFrame(SyncFrameDecoder& decoder, int seconds);
    // Whether a wait that only drops bytes has gone on too long: more dropped bytes than a
    // payload may hold, or more than the seconds since `since`.
    bool LineOnlyBabbles(uint64_t dropped, std::chrono::steady_clock::time_point since, int seconds) const;
    // The seconds a text or byte wait may drop bytes: T, or the serial read time-out when longer.
    int WaitSeconds() const;
    // Whether a frame only asks to wait: 96, or 99 after a pause of a tenth of the time-out.
    bool IsWaitFrame(const ReceivedFrame& frame);
    int ReceiveStream();
    // Keeps a received frame, its payload deciphered when the cipher is on (the watch then
    // sees the plain bytes it has not seen yet).
    int TakeFrame(const ReceivedFrame& frame);
    // Shows the watch the payload bytes that came after `before`: as they are, or while the
    // cipher is on the plain bytes they make sure (`opening` reads the payload of
    // `announced` bytes from its first bytes on). 1 when taken, else 0 as Fail gives it.
    int WatchArrivingPayload(const std::vector<unsigned char>& payload, size_t before, size_t announced,
                             std::unique_ptr<PayloadDecipherStream>& opening);
    // Shows the watch the next plain bytes of the frame; false (PayloadRefused) when refused.
    bool WatchPlain(const unsigned char* bytes, size_t count);
    int ReceiveSerial();

    LinkParameters m_parameters;
    int64_t m_maxPayload;
    int m_maxWaitFrames;  // "96"/"99" frames one receive skips at most
    platform::Socket m_socket = platform::kInvalidSocket;
    platform::SerialPort m_port;
    int m_cachedReadTimeout = -1;
    char m_sendSequence = '0';
    char m_expectedSequence = '0';
    std::vector<unsigned char> m_input;  // bytes read and not yet taken
    size_t m_inputAt = 0;
    ReceivedFrame m_frame;
    std::string m_lastError;
    SyncStatusDisplay* m_status = nullptr;
    bool m_cipherOn = false;  // the keys change under the link lock only
    PayloadWatch m_payloadWatch;
    bool m_payloadRefused = false;
    std::string m_arrivingCode;  // the code of the frame being received
    size_t m_watchedPlain = 0;  // plain bytes of the frame being received the watch has seen
    CString m_sendKey;
    CString m_receiveKey;
    size_t m_sendPieceSize = 0;  // first version: half the socket's send buffer
    std::atomic<int> m_framesWritten{0};
    platform::CriticalSection m_linkLock;
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_broken{false};
    std::atomic<bool> m_keepAliveStop{true};      // set asks the thread to end
    std::atomic<bool> m_keepAliveRunning{false};  // set from the start until the thread ends
    std::atomic<int> m_keepAliveSent{0};
    platform::Thread m_keepAlive;  // declared last: stopped and joined first
};

// The watch every answer of the server links is received with. A text answer may make a
// text of at most maxUnits UTF-16 units (UTF-8: one for each byte that starts a character,
// two for one that starts a four-byte character; code page: one a byte), and its whole
// payload, what follows the zero byte included, at most the bytes such a text can take
// (three a unit, and the zero). A data answer may hold at most maxUnits bytes. The first
// byte past its bound ends the receive, so that no answer is received, deciphered or
// quoted whole when it passes the bound.
LinkChannel::PayloadWatch AnswerWatch(uint64_t maxUnits, AnswerReading reading);

// Watches an answer as it arrives: no run of it between the separator bytes (none: the
// whole payload) may make a text longer than the cap on texts, counted in UTF-16 units
// (one for each byte that starts a character, two for one that starts a four-byte
// character). The first byte past the cap ends the receive, so that such an answer is
// not waited for to its end.
LinkChannel::PayloadWatch TextRunWatch(std::string separators);

}  // namespace synclink
