// The AsciiCE component as this runtime hosts it: the port code names one of the device's
// serial ports (COM1 to COM9, or the infrared port "IR:" for code 3), mapped to a host
// tty by the device settings; the speed code picks the line speed; texts are written in
// the system code page. The program installs it at start-up; tests install their own.
#include "print/engine/PrinterComponents.h"

#include "platform/CodePage.h"
#include "platform/SerialPort.h"

namespace {

constexpr uint32_t kWriteTimeoutMs = 30000;

// The device port of a port code; empty for a code that names none.
CString PortOfCode(int portCode)
{
    if (portCode == 3)
        return u"IR:";
    for (int number = 1; number <= 9; ++number)
        if (ComponentPortCode(number) == portCode)
            return platform::SerialPortDeviceName(number);
    return CString();
}

int SpeedOfCode(int speedCode)
{
    switch (speedCode) {
    case 2: return 19200;
    case 3: return 38400;
    case 4: return 57600;
    case 5: return 115200;
    default: return 9600;
    }
}

class HostAsciiCe final : public AsciiCeComponent {
public:
    bool OpenPort(int portCode, int speedCode, int /*flags*/) override
    {
        m_port.Close();
        const CString name = PortOfCode(portCode);
        if (name.IsEmpty() || !m_port.Open(name))
            return false;
        platform::SerialLineSettings line;
        line.baudRate = SpeedOfCode(speedCode);
        line.dataBits = 8;
        line.stopBits = 1;
        if (!m_port.Configure(line)) {
            m_port.Close();
            return false;
        }
        m_port.SetWriteTimeout(kWriteTimeoutMs);
        return true;
    }
    void ClosePort() override { m_port.Close(); }
    bool WriteText(const CString& text) override
    {
        if (!m_port.IsOpen())
            return false;
        const std::string bytes = platform::StringToAnsi(text);
        return m_port.Write(bytes.data(), bytes.size()) == static_cast<int>(bytes.size());
    }

private:
    platform::SerialPort m_port;
};

}  // namespace

std::unique_ptr<AsciiCeComponent> CreateHostAsciiCe()
{
    return std::make_unique<HostAsciiCe>();
}

void InstallHostAsciiCe()
{
    SetAsciiCeFactory(CreateHostAsciiCe);
}
