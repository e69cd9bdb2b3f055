// The link channel under the synchronisation frames: a TCP or Bluetooth serial-port
// socket, a serial port (cable, infrared) or a modem on one, opened, read with the link's time-outs and would-block retries,
// written and closed; the frame send and receive loops over it (acknowledgements,
// resending, sequence characters on serial links, the "96"/"99" frames skipped); the
// link lock and the keep-alive thread that both protocol versions run on a link.
#pragma once

#include "platform/SerialPort.h"
#include "platform/Sockets.h"
#include "platform/Threads.h"
#include "sync/link/SyncFrame.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace synclink {

// The device address of a Bluetooth server text: the colons dropped, the hexadecimal
// digits read as one number ("00:80:37:12:34:AB" and "0080371234AB" are one device).
uint64_t BluetoothDeviceAddress(const std::string& server);

// The link kinds of a communication profile.
enum class LinkKind { Serial = 1, Modem = 2, Tcp = 3, Bluetooth = 4 };

struct LinkParameters {
    int kind = 0;             // 1 to 4 as LinkKind; other values open nothing
    int portNumber = 0;       // COM port number (serial, modem) or TCP port
    std::string server;       // host name or dotted IPv4 address; Bluetooth: the device address in hexadecimal, colons allowed
    std::string phoneNumber;  // number a modem dials
    int timeoutSeconds = 30;  // T: base of every wait
    int tries = 3;            // resends of a serial frame
    ProtocolVersion version = ProtocolVersion::First;  // which link class the channel serves
    platform::SerialLineSettings line;  // serial line settings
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
    // written, 12 busy or no carrier, 13 no answer after four read time-outs.
    int DialModem();
    // Stops the keep-alive, hangs up (a modem: waits for "NO CARRIER", then resets it),
    // closes and clears the connected flag; never fails.
    void Disconnect();
    bool IsOpen() const;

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
    // Receives the next frame other than "96" and "99" (serial: under the link lock); 1
    // with Frame() filled, 0 on time-out, a cut line or a bad frame.
    int ReceiveFrame();
    const ReceivedFrame& Frame() const { return m_frame; }

    const std::string& LastError() const { return m_lastError; }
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
    // Socket helpers with the would-block retries.
    bool SocketSend(const unsigned char* data, size_t n);
    int SocketReceive(unsigned char* buffer, size_t size);
    // Serial helpers.
    bool SetReadTimeout(int seconds);
    bool SerialWrite(const std::vector<unsigned char>& bytes);
    // The next byte from the channel's buffer or the line; false on time-out or a cut.
    bool NextBytes();
    int WaitForAcknowledge();
    // 1 to n for the first of the texts that the last bytes read match, 0 on time-out.
    int WaitForTexts(const std::vector<std::string>& texts);
    bool WriteSerialText(const std::string& text);
    void Close();
    int ReceiveStream();
    int ReceiveSerial();

    LinkParameters m_parameters;
    int64_t m_maxPayload;
    platform::Socket m_socket = platform::kInvalidSocket;
    platform::SerialPort m_port;
    int m_cachedReadTimeout = -1;
    char m_sendSequence = '0';
    char m_expectedSequence = '0';
    std::vector<unsigned char> m_input;  // bytes read and not yet taken
    size_t m_inputAt = 0;
    ReceivedFrame m_frame;
    std::string m_lastError;
    std::atomic<int> m_framesWritten{0};
    platform::CriticalSection m_linkLock;
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_broken{false};
    std::atomic<bool> m_keepAliveStop{true};      // set asks the thread to end
    std::atomic<bool> m_keepAliveRunning{false};  // set from the start until the thread ends
    std::atomic<int> m_keepAliveSent{0};
    platform::Thread m_keepAlive;  // declared last: stopped and joined first
};

}  // namespace synclink
