// Serial ports on the host's termios ttys: the device-name mapping, line settings,
// modem lines and the bounded reads and writes.
#include "platform/SerialPort.h"

#include "platform/DevicePath.h"
#include "platform/DeviceSettings.h"
#include "platform/LastError.h"
#include "platform/OutsideFiles.h"
#include "platform/Threads.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

struct BaudRate {
    int bitsPerSecond;
    speed_t speed;
};

constexpr BaudRate kBaudRates[] = {
    {110, B110},       {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},     {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},   {115200, B115200},
    {230400, B230400}, {460800, B460800}, {921600, B921600},
};

bool FindSpeed(int bitsPerSecond, speed_t& speed)
{
    for (const BaudRate& rate : kBaudRates) {
        if (rate.bitsPerSecond == bitsPerSecond) {
            speed = rate.speed;
            return true;
        }
    }
    return false;
}

// Whether the run is ending: a long write looks between its pieces and a read before it
// reads. The run's end unwinds the command where the executor allows it.
bool RunEndAsked()
{
    return RunEndStopsWork();
}

// Milliseconds left until the deadline, for poll.
int RemainingMs(std::chrono::steady_clock::time_point deadline)
{
    // Rounded up, so that a wait never ends before the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

CString SerialPortDeviceName(int portNumber)
{
    if (portNumber <= 9)
        return CString("COM" + std::to_string(portNumber) + ":");
    return CString("\\$device\\COM" + std::to_string(portNumber));
}

SerialPort::~SerialPort()
{
    const platform::RunEndNoUnwinding noUnwinding;
    Close();
}

bool SerialPort::Fail(const CString& text)
{
    m_errorText = text;
    return false;
}

bool SerialPort::FailFromErrno(const CString& text)
{
    const uint32_t code = SetLastErrorFromErrno();
    m_errorText = text + CString("\r\n") + GetSystemMessage(code);
    return false;
}

bool SerialPort::Open(const CString& deviceName)
{
    Close();
    CString mapped = GetDeviceSetting(CString(kSerialPortsSection), deviceName);
    const bool devicePath = mapped.IsEmpty();
    if (devicePath) {
        // A name outside the map is a file of the device: a path under the device root,
        // never a host device.
        const std::filesystem::path file = ResolvePath(deviceName);
        std::error_code error;
        if (!std::filesystem::exists(file, error)) {
            SetLastError(kErrorFileNotFound);
            // differs: system-failure-texts
            return Fail(CString("The serial port ") + deviceName + CString(" has no host device in the [SerialPorts] section of the device settings!"));
        }
        // It is opened for writing: a file the program keeps is no port.
        if (const TargetRefusal refusal = RefuseProtectedTarget(file); refusal != TargetRefusal::None)
            return Fail(CString("Unable to open ") + deviceName + CString("!\r\n") + RefusalText(refusal));
        mapped = CString::FromUtf8(file.string());
    }
    m_hostPath = mapped.ToUtf8();
    const int descriptor = ::open(m_hostPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return FailFromErrno(CString("Unable to open ") + deviceName + CString(" (") + mapped + CString(")!"));
    termios state{};
    if (::tcgetattr(descriptor, &state) != 0) {
        if (devicePath && errno == ENOTTY) {
            // A device file that is no terminal: its bytes are read and written as they
            // are, and it has no line settings.
            m_descriptor = descriptor;
            m_isTerminal = false;
            m_errorText.Empty();
            return true;
        }
        FailFromErrno(CString("Unable to read the settings of ") + deviceName + CString("!"));
        ::close(descriptor);
        return false;
    }
    // Not shared: a second open of the same tty is refused while we hold it.
    ::ioctl(descriptor, TIOCEXCL);
    // Binary bytes both ways, no flow control of any kind, no translation.
    ::cfmakeraw(&state);
    state.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
    state.c_cflag |= CLOCAL | CREAD;
    state.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    state.c_cc[VMIN] = 0;
    state.c_cc[VTIME] = 0;
    if (::tcsetattr(descriptor, TCSANOW, &state) != 0) {
        FailFromErrno(CString("Unable to configure ") + deviceName + CString("!"));
        ::close(descriptor);
        return false;
    }
    m_descriptor = descriptor;
    m_isTerminal = true;
    m_errorText.Empty();
    return true;
}

bool SerialPort::IsTerminal() const
{
    return m_descriptor >= 0 && ::isatty(m_descriptor) == 1;
}

bool SerialPort::Close()
{
    if (m_descriptor < 0)
        return false;
    const int result = ::close(m_descriptor);
    m_descriptor = -1;
    // differs: system-failure-texts
    if (result != 0)
        return FailFromErrno(CString("Unable to close the serial port!"));
    return true;
}

bool SerialPort::Configure(const SerialLineSettings& settings)
{
    if (m_descriptor < 0) {
        SetLastError(kErrorInvalidHandle);
        // differs: system-failure-texts
        return Fail(CString("The serial port is not open!"));
    }
    termios state{};
    if (::tcgetattr(m_descriptor, &state) != 0)
        return FailFromErrno(CString("Unable to read the serial port settings!"));
    // A rate without a constant of the table is set through termios2 once the rest is in place.
    bool otherSpeed = false;
    if (settings.baudRate < 0) {
        SetLastError(kErrorInvalidParameter);
        return Fail(CString("The baud rate " + std::to_string(settings.baudRate) + " is not supported by the serial port!"));
    }
    if (settings.baudRate > 0) {
        speed_t speed = B0;
        otherSpeed = !FindSpeed(settings.baudRate, speed);
        if (!otherSpeed) {
            // The input speed follows the output speed, also after a rate of termios2.
            state.c_cflag &= ~static_cast<tcflag_t>(CIBAUD);
            ::cfsetispeed(&state, speed);
            ::cfsetospeed(&state, speed);
        }
    }
    if (settings.dataBits != 0) {
        static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
        if (settings.dataBits < 5 || settings.dataBits > 8) {
            SetLastError(kErrorInvalidParameter);
            return Fail(CString(std::to_string(settings.dataBits) + " data bits are not supported by the serial port!"));
        }
        state.c_cflag = (state.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | kSizes[settings.dataBits - 5];
    }
    state.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD);
    state.c_iflag &= ~static_cast<tcflag_t>(INPCK);
    if (settings.parity != SerialParity::None) {
        state.c_cflag |= PARENB;
        if (settings.parity == SerialParity::Odd)
            state.c_cflag |= PARODD;
        state.c_iflag |= INPCK;
    }
    if (settings.stopBits == 1)
        state.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
    else if (settings.stopBits == 2)
        state.c_cflag |= CSTOPB;
    if (::tcsetattr(m_descriptor, TCSANOW, &state) != 0)
        return FailFromErrno(CString("Unable to configure the serial port!"));
    if (otherSpeed && !SetSerialLineSpeed(m_descriptor, settings.baudRate))
        return FailFromErrno(CString("The baud rate " + std::to_string(settings.baudRate) + " is not supported by the serial port!"));
    return true;
}

bool SerialPort::SetDtr(bool raised)
{
    int line = TIOCM_DTR;
    // differs: system-failure-texts
    if (m_descriptor < 0 || ::ioctl(m_descriptor, raised ? TIOCMBIS : TIOCMBIC, &line) != 0)
        return FailFromErrno(CString("Unable to set the DTR line of the serial port!"));
    return true;
}

bool SerialPort::SetRts(bool raised)
{
    int line = TIOCM_RTS;
    // differs: system-failure-texts
    if (m_descriptor < 0 || ::ioctl(m_descriptor, raised ? TIOCMBIS : TIOCMBIC, &line) != 0)
        return FailFromErrno(CString("Unable to set the RTS line of the serial port!"));
    return true;
}

int SerialPort::Read(void* buffer, size_t size)
{
    if (m_descriptor < 0) {
        SetLastError(kErrorInvalidHandle);
        // differs: system-failure-texts
        Fail(CString("The serial port is not open!"));
        return -1;
    }
    if (size == 0)
        return 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_readTimeoutMs);
    for (;;) {
        // A line or device that has bytes for every read never makes it wait: the read
        // looks at the run's end itself, as a long write does between its pieces.
        if (RunEndAsked()) {
            errno = ECANCELED;
            FailFromErrno(CString("Unable to read from the serial port!"));
            return -1;
        }
        const ssize_t got = ::read(m_descriptor, buffer, size);
        if (got > 0)
            return static_cast<int>(got);
        if (got < 0 && errno != EAGAIN && errno != EINTR) {
            // A pseudo terminal whose far end has gone reads as EIO: nothing more comes.
            FailFromErrno(CString("Unable to read from the serial port!"));
            return -1;
        }
        const int wait = RemainingMs(deadline);
        if (wait == 0)
            return 0;
        if (got == 0 && !m_isTerminal) {
            // The end of a device file: nothing more comes, as on a silent line.
            PollServing(nullptr, 0, wait);
            return 0;
        }
        pollfd entry{m_descriptor, POLLIN, 0};
        const int ready = PollServing(&entry, 1, wait);
        if (ready < 0 && errno != EINTR) {
            FailFromErrno(CString("Unable to read from the serial port!"));
            return -1;
        }
        if (ready > 0 && (entry.revents & POLLIN) == 0 && (entry.revents & (POLLHUP | POLLERR)) != 0) {
            // Hung up with nothing to read: wait out the time-out as a silent line would.
            PollServing(nullptr, 0, RemainingMs(deadline));
            return 0;
        }
    }
}

int SerialPort::Write(const void* data, size_t size)
{
    if (m_descriptor < 0) {
        SetLastError(kErrorInvalidHandle);
        // differs: system-failure-texts
        Fail(CString("The serial port is not open!"));
        return -1;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_writeTimeoutMs);
    size_t written = 0;
    while (written < size) {
        const ssize_t put = ::write(m_descriptor, bytes + written, size - written);
        if (put > 0) {
            written += static_cast<size_t>(put);
            continue;
        }
        if (put < 0 && errno != EAGAIN && errno != EINTR) {
            FailFromErrno(CString("Unable to write to the serial port!"));
            return -1;
        }
        const int wait = RemainingMs(deadline);
        if (wait == 0)
            break;
        // The run's end ends a write that a line nobody reads holds up: the wait says so,
        // and a write that goes on looks between its pieces.
        pollfd entry{m_descriptor, POLLOUT, 0};
        if (RunEndAsked() || (PollServing(&entry, 1, wait) < 0 && errno == ECANCELED)) {
            errno = ECANCELED;
            FailFromErrno(CString("Unable to write to the serial port!"));
            return -1;
        }
    }
    return static_cast<int>(written);
}

bool SerialPort::Drain()
{
    if (m_descriptor < 0)
        return false;
    if (!m_isTerminal) {
        // differs: system-failure-texts
        if (::fsync(m_descriptor) != 0)
            return FailFromErrno(CString("Unable to flush the serial port!"));
        return true;
    }
    // The output queue is watched until it is empty, through the serving wait: a line
    // whose far end never takes its bytes ends at the write time-out instead of holding
    // the thread.
    constexpr int kLookMs = 10;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_writeTimeoutMs);
    for (;;) {
        int queued = 0;
        if (::ioctl(m_descriptor, TIOCOUTQ, &queued) != 0)
            return FailFromErrno(CString("Unable to flush the serial port!"));
        if (queued <= 0)
            break;
        const int wait = RemainingMs(deadline);
        if (wait == 0) {
            SetLastError(kErrorTimeout);
            return Fail(CString("Unable to flush the serial port!"));
        }
        if (PollServing(nullptr, 0, std::min(wait, kLookMs)) < 0 && errno != EINTR)
            return FailFromErrno(CString("Unable to flush the serial port!"));
    }
    return true;
}

namespace {

struct PortHandleTable {
    std::mutex lock;
    std::map<int, std::unique_ptr<SerialPort>> ports;
    int next = 1;
};

PortHandleTable& PortHandles()
{
    static PortHandleTable* table = new PortHandleTable();  // outlives the static objects
    return *table;
}

}  // namespace

int AdoptSerialPort(std::unique_ptr<SerialPort> port)
{
    PortHandleTable& table = PortHandles();
    std::lock_guard<std::mutex> guard(table.lock);
    const int handle = table.next++;
    table.ports[handle] = std::move(port);
    return handle;
}

SerialPort* SerialPortOfHandle(int handle)
{
    PortHandleTable& table = PortHandles();
    std::lock_guard<std::mutex> guard(table.lock);
    const auto found = table.ports.find(handle);
    return found == table.ports.end() ? nullptr : found->second.get();
}

bool CloseSerialPortHandle(int handle)
{
    std::unique_ptr<SerialPort> port;
    {
        PortHandleTable& table = PortHandles();
        std::lock_guard<std::mutex> guard(table.lock);
        const auto found = table.ports.find(handle);
        if (found == table.ports.end())
            return false;
        port = std::move(found->second);
        table.ports.erase(found);
    }
    return port->Close();
}

}  // namespace platform
