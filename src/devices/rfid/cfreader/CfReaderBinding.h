// The bindings of the serial HF reader libraries: RfidReaderDll for "CFReader.dll" and
// RfidReaderAcgDll for "CFReaderACG.dll" (one export more). A binding holds the module and
// one entry point per export, exchanges command texts with the reader through bounded
// 8-bit buffers and closes reader, port and library as the application state's holder.
#pragma once

#include "devices/rfid/cfreader/vendor/CFReader.h"
#include "platform/CString.h"
#include "platform/Library.h"
#include "runtime/AppState.h"

#include <cstddef>

namespace rfid {

// How one command exchange ended.
enum class CfExchange {
    Answered,
    TooLong,        // a text does not fit the library's buffer; nothing was sent
    SendFailed,     // SendCommand gave 0
    ReceiveFailed,  // GetData gave 0, or its answer was not terminated within the buffer
};

class RfidReaderDll : public HeldConnection {
public:
    RfidReaderDll();
    ~RfidReaderDll() override;
    RfidReaderDll(const RfidReaderDll&) = delete;
    RfidReaderDll& operator=(const RfidReaderDll&) = delete;

    // Loads the library and resolves every export: the empty text, or the message of the
    // first failure (the library then stays loaded until Unload).
    CString Load();
    // Frees the library when it is loaded.
    void Unload();
    // The system's message for the thread's last error, without its number.
    static CString GetErrorText();
    // The closing sequence: CloseReader, CloseComm, then the library is freed.
    void Close() override;

    // The size of every 8-bit buffer handed to the library (port, command, parameter,
    // answer), the terminating zero included.
    std::size_t BufferSize() const { return m_bufferSize; }
    // Whether a text fits a buffer with its terminating zero.
    bool Fits(const CString& text) const;

    // EmptyCommRcvBuffer, SendCommand(command, parameters), GetData: the answer as text.
    CfExchange Exchange(const CString& command, const CString& parameters, CString& answer);
    // SendCommand alone (the caller empties the receive buffer as it needs).
    CfExchange Send(const CString& command, const CString& parameters);
    // GetData alone: the next answer, without emptying or sending. An answer the library
    // left without a zero byte within the buffer is not taken (ReceiveFailed).
    CfExchange Receive(CString& answer);

    platform::ModuleHandle module = nullptr;
    DetectSerialPortFunction DetectSerialPort = nullptr;
    OpenCommFunction OpenComm = nullptr;
    CloseCommFunction CloseComm = nullptr;
    EmptyCommRcvBufferFunction EmptyCommRcvBuffer = nullptr;
    CfReaderUncalledFunction SetCommProtocol = nullptr;
    CfReaderUncalledFunction GetCommProtocol = nullptr;
    CfReaderUncalledFunction SetCommBaudRate = nullptr;
    CfReaderUncalledFunction GetCommBaudRate = nullptr;
    SetCommContRcvFunction SetCommContRcv = nullptr;
    CfReaderUncalledFunction GetCommContRcv = nullptr;
    SetCommTimeoutFunction SetCommTimeout = nullptr;
    CfReaderUncalledFunction GetCommTimeout = nullptr;
    CfReaderUncalledFunction GetResumeState = nullptr;
    DetectReaderFunction DetectReader = nullptr;
    OpenReaderFunction OpenReader = nullptr;
    CloseReaderFunction CloseReader = nullptr;
    CfReaderUncalledFunction ResetReader = nullptr;
    SendCommandFunction SendCommand = nullptr;
    GetDataFunction GetData = nullptr;
    CfReaderUncalledFunction SendCommandGetData = nullptr;
    CfReaderUncalledFunction GetDataTimeout = nullptr;
    CfReaderUncalledFunction SendCommandGetDataTimeout = nullptr;
    SetReaderConfigFunction SetReaderConfig = nullptr;
    GetReaderConfigFunction GetReaderConfig = nullptr;
    CfReaderUncalledFunction GetReaderType = nullptr;
    CfReaderUncalledFunction GetStationID = nullptr;
    CfReaderUncalledFunction IsCommandAvailable = nullptr;
    CfReaderUncalledFunction GetDeviceID = nullptr;
    CfReaderUncalledFunction SetBroadcast = nullptr;
    CfReaderUncalledFunction GetBroadcast = nullptr;
    CfReaderUncalledFunction GetDLLVersion = nullptr;

protected:
    RfidReaderDll(const char16_t* libraryName, std::size_t bufferSize);
    // Load with the library's further exports, resolved after the common ones.
    CString LoadWithExtra(void** extraSlot, const char* extraName);

private:
    const char16_t* m_libraryName;
    std::size_t m_bufferSize;
};

class RfidReaderAcgDll : public RfidReaderDll {
public:
    RfidReaderAcgDll();
    CString Load();

    AbortContinuousReadFunction AbortContinuousRead = nullptr;
};

// The binding an application state holds for each family; null while no reader is open
// (or the slot holds something else).
RfidReaderDll* CfReaderOf(AppState& state);
RfidReaderAcgDll* AcgReaderOf(AppState& state);

}  // namespace rfid
