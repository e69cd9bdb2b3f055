// A printer port opened by name: a serial port when the device settings map the name to
// a host tty, otherwise an existing file or device of the device's file system. The
// print context owns one; opening, configuring and the send loop are the port code's.
#pragma once

#include "platform/CString.h"
#include "platform/SerialPort.h"
#include "platform/Threads.h"

#include <cstddef>
#include <cstdio>

class PrinterPortHandle {
public:
    PrinterPortHandle() = default;
    ~PrinterPortHandle() { const platform::RunEndNoUnwinding noUnwinding; Close(); }
    PrinterPortHandle(const PrinterPortHandle&) = delete;
    PrinterPortHandle& operator=(const PrinterPortHandle&) = delete;

    // Opens the name for reading and writing (existing only). False with ErrorText().
    bool Open(const CString& name);
    bool IsOpen() const { return m_serial.IsOpen() || m_file != nullptr; }
    bool IsSerial() const { return m_serial.IsOpen(); }
    // False when nothing was open or closing failed.
    bool Close();
    // A serial port's line; a file has none and takes any setting.
    bool Configure(const platform::SerialLineSettings& settings);
    bool RaiseModemLines();
    void SetWriteTimeout(uint32_t milliseconds) { m_serial.SetWriteTimeout(milliseconds); }
    // The count written, -1 on error.
    int Write(const void* data, size_t size);

    const CString& ErrorText() const { return m_errorText; }
    platform::SerialPort& Serial() { return m_serial; }

private:
    platform::SerialPort m_serial;
    FILE* m_file = nullptr;
    CString m_errorText;
};
