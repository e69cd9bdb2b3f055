// Serial ports as the device names them ("COM1:" to "COM9:", "\$device\COM10" on),
// opened on the host tty that the [SerialPorts] section of the device settings maps the
// name to, with the line settings, the DTR and RTS lines and reads that wait for the
// first byte no longer than the read time-out. Frames and modem talk are the link's.
#pragma once

#include "platform/CString.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// The device settings section that maps device port names to host tty paths, e.g.
// "COM1:=/dev/ttyUSB0" or "\$device\COM10=/dev/pts/7".
constexpr char16_t kSerialPortsSection[] = u"SerialPorts";

// "COM" + n + ":" up to 9, "\$device\COM" + n above.
CString SerialPortDeviceName(int portNumber);

enum class SerialParity { None, Even, Odd };

// Line settings; a zero keeps the port's current value.
struct SerialLineSettings {
    int baudRate = 0;  // bits per second: any positive rate (the usual steps and 14400, 56000, 128000, 256000)
    int dataBits = 0;  // 5 to 8
    SerialParity parity = SerialParity::None;  // even and odd turn parity checking on
    int stopBits = 0;  // 1 or 2
};

// Any positive rate in bits per second on an open tty, also one without a Bxxx constant;
// false with errno set.
bool SetSerialLineSpeed(int descriptor, int bitsPerSecond);
// The output speed in bits per second that the kernel holds for an open tty (of a path:
// opened for the question and closed again), -1 on error.
int SerialLineSpeed(int descriptor);
int SerialLineSpeedOf(const std::string& hostPath);

// One open port, owned by its user and closed with it. Every failing call returns false
// (or -1), leaves the last error and an English text in ErrorText().
class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens the port for reading and writing, not shared: raw bytes, no flow control,
    // a read time-out of 0. A name without a mapping is a device path under the device
    // root (a file that is no tty opens without line settings; Configure then fails); a
    // name that is neither fails without touching any device.
    bool Open(const CString& deviceName);
    bool IsOpen() const { return m_descriptor >= 0; }
    // Whether the open port is a terminal (a device file may be a plain file or a pipe).
    bool IsTerminal() const;
    // Closes an open port; false when none is open.
    bool Close();

    bool Configure(const SerialLineSettings& settings);
    // How long a read waits for its first byte.
    void SetReadTimeout(uint32_t milliseconds) { m_readTimeoutMs = milliseconds; }
    uint32_t ReadTimeout() const { return m_readTimeoutMs; }
    // How long a write may wait for the line to take its bytes.
    void SetWriteTimeout(uint32_t milliseconds) { m_writeTimeoutMs = milliseconds; }
    // Raise or drop the modem lines; fails on a port without them (a pseudo terminal).
    bool SetDtr(bool raised);
    bool SetRts(bool raised);
    // The events a wait on the port takes, as the device's mask bits (received character
    // 0x1, CTS 0x8, DSR 0x10, RLSD 0x20, ring 0x100, ...); 0 until set. Kept with the port:
    // no wait of ours takes events.
    void SetEventMask(uint32_t mask) { m_eventMask = mask; }
    uint32_t EventMask() const { return m_eventMask; }

    // Waits up to the read time-out for the first byte, then returns at once with what
    // is there (up to size). 0 when nothing came in time, -1 on error.
    int Read(void* buffer, size_t size);
    // Writes every byte unless the write time-out passes; the count written, -1 on error.
    int Write(const void* data, size_t size);
    // Waits until every byte written has left, up to the write time-out (the output
    // queue watched through the serving wait); false on error or when it passed.
    bool Drain();

    const CString& ErrorText() const { return m_errorText; }
    const std::string& HostPath() const { return m_hostPath; }

private:
    bool Fail(const CString& text);
    bool FailFromErrno(const CString& text);

    int m_descriptor = -1;
    bool m_isTerminal = true;  // false for a device file that is no tty
    uint32_t m_readTimeoutMs = 0;
    uint32_t m_writeTimeoutMs = 30000;
    uint32_t m_eventMask = 0;
    std::string m_hostPath;
    CString m_errorText;
};

// ---- Port handles -------------------------------------------------------------------
// The port commands keep open ports as numbered handles (the application state's port
// table holds the numbers); the commands that talk over a port find it by its handle.
// A handle is positive; -1 never names a port.

// Takes the open port and returns its handle.
int AdoptSerialPort(std::unique_ptr<SerialPort> port);
// The port of a handle, or null when the handle names none.
SerialPort* SerialPortOfHandle(int handle);
// Closes the port of a handle and forgets the handle; false when it named none.
bool CloseSerialPortHandle(int handle);

}  // namespace platform
