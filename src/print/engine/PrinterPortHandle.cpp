// A printer port opened by name: a name that the device settings map to a host tty is a
// serial port with its line settings; any other name is an existing file or device,
// written at its start without a line.
#include "print/engine/PrinterPortHandle.h"

#include "foundation/SystemHelpers.h"
#include "platform/DeviceSettings.h"
#include "platform/FileSystem.h"
#include "platform/LastError.h"

namespace {

// The port's own reason for a failure, with the last error's number after it.
CString SerialReason(const platform::SerialPort& port)
{
    CString text = port.ErrorText();
    if (text.IsEmpty())
        return GetLastErrorText();
    if (text.Right(2) != u"\r\n")
        text += u"\r\n";
    text.AppendFormat(u"(%u)", platform::GetLastError());
    return text;
}

}  // namespace

bool PrinterPortHandle::Open(const CString& name)
{
    Close();
    m_errorText.Empty();
    if (!platform::GetDeviceSetting(platform::kSerialPortsSection, name).IsEmpty()) {
        if (m_serial.Open(name))
            return true;
        m_errorText = SerialReason(m_serial);
        return false;
    }
    // Existing only: a name that is no file is not created.
    m_file = platform::OpenFile(name, u"r+b");
    if (m_file != nullptr)
        return true;
    m_errorText = GetLastErrorText();
    return false;
}

bool PrinterPortHandle::Close()
{
    if (m_serial.IsOpen())
        return m_serial.Close();
    if (m_file == nullptr)
        return false;
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    return closed;
}

bool PrinterPortHandle::Configure(const platform::SerialLineSettings& settings)
{
    if (!m_serial.IsOpen())
        return true;
    if (m_serial.Configure(settings))
        return true;
    m_errorText = SerialReason(m_serial);
    return false;
}

bool PrinterPortHandle::RaiseModemLines()
{
    if (!m_serial.IsOpen())
        return true;
    // A port without modem lines (a pseudo terminal) still prints.
    const bool dtr = m_serial.SetDtr(true);
    const bool rts = m_serial.SetRts(true);
    return dtr && rts;
}

int PrinterPortHandle::Write(const void* data, size_t size)
{
    if (m_serial.IsOpen()) {
        const int written = m_serial.Write(data, size);
        if (written < 0)
            m_errorText = GetLastErrorText();
        return written;
    }
    if (m_file == nullptr)
        return -1;
    const size_t written = std::fwrite(data, 1, size, m_file);
    if (written != size || std::fflush(m_file) != 0) {
        platform::SetLastErrorFromErrno();
        m_errorText = GetLastErrorText();
        return -1;
    }
    return static_cast<int>(written);
}
