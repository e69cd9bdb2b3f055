// The printer ports: the job's output buffer goes to the printer over the connection
// that the profile names - a TCP socket, a Bluetooth serial socket, the AsciiCE
// component or a port opened by name (a COM port mapped to a host tty, or a file) - in
// chunks with a pause after each. Opening is tried four times, 3 s apart; every wait
// goes through the platform's clock and keeps the device awake. The buffer can also be
// written to an output file instead.
#include "print/engine/PrintContext.h"

#include "foundation/Conversions.h"
#include "foundation/SystemHelpers.h"
#include "foundation/TextEscapes.h"
#include "platform/BluetoothSockets.h"
#include "platform/CodePage.h"
#include "platform/Device.h"
#include "platform/FileSystem.h"
#include "platform/SerialPort.h"
#include "platform/SocketAddresses.h"
#include "platform/WholeFile.h"
#include "print/engine/PrintMessages.h"
#include "runtime/PrinterProfile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kAsciiCePortCode = 3;
constexpr uint32_t kOpenRetryWaitMs = 3000;
constexpr int kConnectAttempts = 5;  // 1.1 s each
constexpr uint32_t kReadTotalConstantMs = 10000;
constexpr uint32_t kWriteTotalConstantMs = 10000;
constexpr uint32_t kWriteMsPerByte = 10;

enum ConnectionKind { kAsciiCeKind = 1, kTcpKind = 4, kBluetoothKind = 5 };

bool IsSocketKind(int kind)
{
    return kind == kTcpKind || kind == kBluetoothKind;
}

int BaudRate(int code)
{
    static constexpr int kRates[] = {1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600, 115200};
    return code >= 1 && code <= 9 ? kRates[code - 1] : 0;
}

// Four dot-separated parts, each non-empty, all digits, 0 to 255.
bool ParseDottedAddress(const CString& text, uint32_t& address)
{
    uint32_t value = 0;
    int parts = 0;
    int digits = 0;
    int part = 0;
    for (char16_t unit : text.View()) {
        if (unit == u'.') {
            if (digits == 0 || ++parts > 3)
                return false;
            value = (value << 8) | static_cast<uint32_t>(part);
            digits = 0;
            part = 0;
            continue;
        }
        if (unit < u'0' || unit > u'9' || ++digits > 3)
            return false;
        part = part * 10 + (unit - u'0');
        if (part > 255)
            return false;
    }
    if (digits == 0 || parts != 3)
        return false;
    address = htonl((value << 8) | static_cast<uint32_t>(part));
    return true;
}

std::string Narrow(const CString& text)
{
    std::string bytes;
    for (char16_t unit : text.View())
        bytes.push_back(static_cast<char>(unit & 0xFF));
    return bytes;
}

}  // namespace

int PrintContext::ConnectPrinterSocket()
{
    const PrinterProfile& profile = Profile();
    if (profile.connectionType == kBluetoothKind) {
        // The serial-port service of the device whose address the server text holds,
        // written with or without ":" or "-" between the byte pairs.
        CString digits = profile.serverText;
        digits.Remove(u':');
        digits.Remove(u'-');
        portSocket = platform::CreateBluetoothSocket();
        if (portSocket == platform::kInvalidSocket)
            return 0;
        if (platform::ConnectBluetoothSocket(portSocket, static_cast<uint64_t>(HexToInt64(digits))) != 0) {
            platform::CloseSocket(portSocket);
            portSocket = platform::kInvalidSocket;
            return 0;
        }
        return 1;
    }
    portSocket = platform::CreateTcpSocket();
    if (portSocket == platform::kInvalidSocket)
        return 0;
    uint32_t address = 0;
    if (!ParseDottedAddress(profile.serverText, address) &&
        !platform::LookUpIpv4Host(Narrow(profile.serverText), address)) {
        platform::CloseSocket(portSocket);
        portSocket = platform::kInvalidSocket;
        return 0;
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = address;
    target.sin_port = htons(static_cast<uint16_t>(StringToInt(profile.portText)));
    // A connect that the peer never answers ends after a few seconds, not the system's
    // minutes.
    if (ConnectWithTimeout(&portSocket, reinterpret_cast<const sockaddr*>(&target), sizeof target, false,
                           kConnectAttempts) != 0) {
        platform::CloseSocket(portSocket);
        portSocket = platform::kInvalidSocket;
        return 0;
    }
    return 1;
}

// differs: printer-socket-sends-whole
int PrintContext::SendTextToSocket(const CString& text)
{
    const std::string bytes = Narrow(text);
    if (portSocket == platform::kInvalidSocket)
        return 0;
    return platform::SendAll(portSocket, bytes.data(), bytes.size()) == static_cast<int>(bytes.size()) ? 1 : 0;
}

int PrintContext::OpenPrinterPort(const CString& name, CString& error)
{
    const PrinterProfile& profile = Profile();
    if (IsSocketKind(profile.connectionType))
        return ConnectPrinterSocket();
    ClosePrinterPort();
    if (!portHandle.Open(name)) {
        error = portHandle.ErrorText();
        return 0;
    }
    platform::SerialLineSettings line;
    line.baudRate = BaudRate(profile.baudRateCode);
    line.dataBits = profile.dataBitsCode == 1 ? 7 : profile.dataBitsCode == 2 ? 8 : 0;
    line.parity = profile.parityCode == 2   ? platform::SerialParity::Even
                  : profile.parityCode == 3 ? platform::SerialParity::Odd
                                            : platform::SerialParity::None;
    line.stopBits = profile.stopBitsCode == 1 ? 1 : profile.stopBitsCode == 2 ? 2 : 0;
    if (!portHandle.Configure(line)) {
        error = portHandle.ErrorText();
        ClosePrinterPort();
        return 0;
    }
    if (portHandle.IsSerial())
        portHandle.Serial().SetReadTimeout(kReadTotalConstantMs);
    portHandle.RaiseModemLines();
    return 1;
}

int PrintContext::WritePrinterPort(const void* bytes, int count, CString& error)
{
    if (count < 1)
        return 1;
    portHandle.SetWriteTimeout(kWriteTotalConstantMs + kWriteMsPerByte * static_cast<uint32_t>(count));
    if (portHandle.Write(bytes, static_cast<size_t>(count)) == count)
        return 1;
    error = portHandle.ErrorText();
    if (error.IsEmpty())
        error = GetLastErrorText();
    return 0;
}

bool PrintContext::TryOpenPort(int kind, int baudCode, CString& error)
{
    if (kind == kAsciiCeKind) {
        if (!asciiCe->OpenPort(kAsciiCePortCode, baudCode, 0)) {
            asciiCe->ClosePort();
            return false;
        }
        return true;
    }
    if (IsSocketKind(kind))
        return ConnectPrinterSocket() == 1;
    const PrinterProfile& profile = Profile();
    CString name = profile.portName;
    if (name.IsEmpty())
        name = platform::SerialPortDeviceName(profile.portNumber);
    error.Empty();
    return OpenPrinterPort(name, error) == 1;
}

void PrintContext::ClosePortOfKind(int kind)
{
    if (IsSocketKind(kind)) {
        if (portSocket != platform::kInvalidSocket) {
            platform::ShutdownSocket(portSocket, true);
            platform::ShutdownSocket(portSocket, false);
            platform::CloseSocket(portSocket);
            portSocket = platform::kInvalidSocket;
        }
    } else if (kind == kAsciiCeKind) {
        if (asciiCe) {
            asciiCe->ClosePort();
            asciiCe.reset();
        }
    } else {
        ClosePrinterPort();
    }
}

int PrintContext::SendChunk(int kind, const unsigned char* bytes, int count)
{
    if (IsSocketKind(kind)) {
        // A chunk the socket takes in parts goes on until it is all sent; only a real
        // failure ends the job.
        // differs: printer-socket-sends-whole
        if (platform::SendAll(portSocket, bytes, static_cast<size_t>(count)) != count) {
            AddError(198, PrintMessage(*this, 21));
            ClosePortOfKind(kind);
            return 0;
        }
        return 1;
    }
    if (kind == kAsciiCeKind) {
        // A chunk the component refuses was not printed: the job ends.
        // differs: printer-port-refused-chunk
        if (!asciiCe->WriteText(platform::AnsiToString(
                std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count))))) {
            AddError(kErrorAsciiCeWrite, PrintMessage(*this, 21));
            ClosePortOfKind(kind);
            return 0;
        }
        return 1;
    }
    CString error;
    if (WritePrinterPort(bytes, count, error) == 0) {
        AddError(602, PrintMessage(*this, 21) + u"\r\n" + error);
        ClosePrinterPort();
        return 0;
    }
    return 1;
}

bool PrintContext::WriteOutputFile(const CString& path, int openCode, int writeCode)
{
    // The output goes beside the file it replaces, which stays as it was on a failure.
    // differs: whole-files
    platform::WholeFile file;
    if (!file.Create(path)) {
        AddError(openCode, u"Unable to open output file!");
        return false;
    }
    const size_t length = static_cast<size_t>(outputLength);
    const bool written = std::fwrite(outputBuffer.data(), 1, length, file.Stream()) == length;
    if (!written || !file.Commit()) {
        AddError(writeCode, u"Unable to write to output file!");
        return false;
    }
    return true;
}

int PrintContext::SendToPrinter(int chunkSize, int pause)
{
    const PrinterProfile& profile = Profile();
    const int kind = profile.connectionType;
    const int baudCode = AsciiCeSpeedCode(profile.baudRateCode);
    CString lastError;
    for (int attempt = 0;; ++attempt) {
        if (kind == kAsciiCeKind) {
            asciiCe = CreateAsciiCe();
            if (!asciiCe) {
                AddError(600, u"AsciiCE will be unavailable.\nAsciiCE not found...");
                return 0;
            }
        }
        if (TryOpenPort(kind, baudCode, lastError))
            break;
        // A set whose page ends tries no more: the port counts as not opened.
        if (attempt < openAttempts) {
            platform::KeepDeviceActive();
            if (!platform::SleepUnlessThreadStopped(kOpenRetryWaitMs))
                continue;
        }
        if (IsSocketKind(kind))
            AddError(195, PrintMessage(*this, 15));
        else if (kind == kAsciiCeKind)
            AddError(197, u"Unable to establish connection!");
        else
            AddError(601, PrintMessage(*this, 15) + u"\r\n" + lastError);
        return 0;
    }

    // A chunk size below 1 would never advance.
    const int chunk = std::max(chunkSize, 1);
    for (int position = 0; position < outputLength;) {
        const int count = std::min(chunk, outputLength - position);
        if (SendChunk(kind, outputBuffer.data() + position, count) == 0)
            return 0;
        platform::KeepDeviceActive();
        platform::Sleep(static_cast<uint32_t>(pause > 0 ? pause : 10));
        position += count;
    }
    platform::Sleep(static_cast<uint32_t>(pause > 0 ? std::max(profile.waitTime, 0) : 1000));
    ClosePortOfKind(kind);
    return 1;
}
