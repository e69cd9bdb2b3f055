// The link channel under the synchronisation frames: a TCP socket or a serial port
// (cable, infrared), opened, read with the link's time-outs and would-block retries,
// written and closed; and the frame send and receive loops over it: acknowledgements,
// resending, sequence characters on serial links and the "96"/"99" frames skipped.
#pragma once

#include "platform/SerialPort.h"
#include "platform/Sockets.h"
#include "sync/link/SyncFrame.h"

#include <cstdint>
#include <string>
#include <vector>

namespace synclink {

// The link kinds of a communication profile.
enum class LinkKind { Serial = 1, Modem = 2, Tcp = 3, Bluetooth = 4 };

struct LinkParameters {
    int kind = 0;             // 1 to 4 as LinkKind; other values open nothing
    int portNumber = 0;       // COM port number (serial, modem) or TCP port
    std::string server;       // host name or dotted IPv4 address
    std::string phoneNumber;  // number a modem dials
    int timeoutSeconds = 30;  // T: base of every wait
    int tries = 3;            // resends of a serial frame
    platform::SerialLineSettings line;  // serial line settings
};

class LinkChannel {
public:
    explicit LinkChannel(LinkParameters parameters, int64_t maxPayload = ConfiguredMaxPayload());
    ~LinkChannel();
    LinkChannel(const LinkChannel&) = delete;
    LinkChannel& operator=(const LinkChannel&) = delete;

    // Opens the link by its kind (the sequence characters start at "0"); a modem link
    // then dials. 1 or 0 with the last error text. Bluetooth links are not available.
    int Open();
    // Dials on the open port: 0 connected, 10 no phone number, 11 the dial command not
    // written, 12 busy or no carrier, 13 no answer after four read time-outs.
    int DialModem();
    // Hangs up (a modem: waits for "NO CARRIER", then resets it) and closes; never fails.
    void Disconnect();
    bool IsOpen() const;

    // Sends one frame: 1 when it went out (serial: was acknowledged, after up to
    // tries + 1 writes).
    int SendFrame(const std::string& code, const std::vector<unsigned char>& payload);
    int SendFrame(const std::string& code, const std::vector<unsigned char>& payload, int tries);
    // Receives the next frame other than "96" and "99"; 1 with Frame() filled, 0 on
    // time-out, a cut line or a bad frame.
    int ReceiveFrame();
    const ReceivedFrame& Frame() const { return m_frame; }

    const std::string& LastError() const { return m_lastError; }
    // How many frames were written, resends included (serial), since the link opened.
    int FramesWritten() const { return m_framesWritten; }

private:
    bool Serial() const;
    int OpenSerial();
    int OpenTcp();
    int Fail(std::string text);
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
    int m_framesWritten = 0;
};

}  // namespace synclink
