// The CFReader and ACG library bindings: loading by file name with every export resolved in
// the libraries' binding order, the closing sequence, and the command exchange over 8-bit
// buffers of the family's size. Answers are read up to their zero byte and never beyond the
// buffer; one that leaves no zero byte in it counts as not received.
#include "devices/rfid/cfreader/CfReaderBinding.h"

#include "devices/scanners/ScannerFrame.h"
#include "foundation/Conversions.h"
#include "platform/LastError.h"

#include <cstring>
#include <vector>

namespace rfid {
namespace {

// One byte of each buffer is kept for the closing zero, so the longest text is 255 characters here
// and 515 for the ACG library.
constexpr std::size_t kCfReaderBuffer = 256;
constexpr std::size_t kAcgBuffer = 516;

// A zeroed buffer holding the text's low bytes and a zero byte.
std::vector<char> NarrowBuffer(const CString& text, std::size_t size)
{
    std::vector<char> buffer(size, '\0');
    const std::unique_ptr<char[]> narrow = StringToNarrow(text);
    // At most size - 1 bytes are copied over the zeroed buffer, so the last byte stays zero and
    // the library always gets a terminated text. Longer text would be cut silently here, which is
    // why the senders check the length first.
    std::memcpy(buffer.data(), narrow.get(), std::min(size - 1, std::strlen(narrow.get())));
    return buffer;
}

}  // namespace

RfidReaderDll::RfidReaderDll() : RfidReaderDll(u"CFReader.dll", kCfReaderBuffer) {}

RfidReaderDll::RfidReaderDll(const char16_t* libraryName, std::size_t bufferSize)
    : m_libraryName(libraryName), m_bufferSize(bufferSize)
{
}

RfidReaderDll::~RfidReaderDll()
{
    // Destruction only frees the library; CloseReader and CloseComm are called by Close alone, so
    // an open reader has to go through Close before the object is destroyed.
    Unload();
}

CString RfidReaderDll::GetErrorText()
{
    // The system keeps one last error per thread and later calls may replace it, so this has to
    // run right after the call that failed.
    return platform::GetSystemMessage(platform::GetLastError());
}

CString RfidReaderDll::Load()
{
    return LoadWithExtra(nullptr, nullptr);
}

CString RfidReaderDll::LoadWithExtra(void** extraSlot, const char* extraName)
{
    // The handle is stored before the exports are resolved. When one of them is missing, the error
    // text is returned with the library still loaded, and Unload or the destructor frees it.
    module = platform::LoadLibrary(CString(m_libraryName));
    if (module == nullptr)
        return CString(u"Error loading ") + m_libraryName + u"!\r\n" + GetErrorText();
    // Each entry pairs an export's name with the address of the member pointer that receives it.
    // The two must match in signature as well, because the casts hide any mismatch from the
    // compiler.
    std::vector<scanners::ExportBinding> exports = {
        {"DetectSerialPort", reinterpret_cast<void**>(&DetectSerialPort)},
        {"OpenComm", reinterpret_cast<void**>(&OpenComm)},
        {"CloseComm", reinterpret_cast<void**>(&CloseComm)},
        {"EmptyCommRcvBuffer", reinterpret_cast<void**>(&EmptyCommRcvBuffer)},
        {"SetCommProtocol", reinterpret_cast<void**>(&SetCommProtocol)},
        {"GetCommProtocol", reinterpret_cast<void**>(&GetCommProtocol)},
        {"SetCommBaudRate", reinterpret_cast<void**>(&SetCommBaudRate)},
        {"GetCommBaudRate", reinterpret_cast<void**>(&GetCommBaudRate)},
        {"SetCommContRcv", reinterpret_cast<void**>(&SetCommContRcv)},
        {"GetCommContRcv", reinterpret_cast<void**>(&GetCommContRcv)},
        {"SetCommTimeout", reinterpret_cast<void**>(&SetCommTimeout)},
        {"GetCommTimeout", reinterpret_cast<void**>(&GetCommTimeout)},
        {"GetResumeState", reinterpret_cast<void**>(&GetResumeState)},
        {"DetectReader", reinterpret_cast<void**>(&DetectReader)},
        {"OpenReader", reinterpret_cast<void**>(&OpenReader)},
        {"CloseReader", reinterpret_cast<void**>(&CloseReader)},
        {"ResetReader", reinterpret_cast<void**>(&ResetReader)},
        {"SendCommand", reinterpret_cast<void**>(&SendCommand)},
        {"GetData", reinterpret_cast<void**>(&GetData)},
        {"SendCommandGetData", reinterpret_cast<void**>(&SendCommandGetData)},
        {"GetDataTimeout", reinterpret_cast<void**>(&GetDataTimeout)},
        {"SendCommandGetDataTimeout", reinterpret_cast<void**>(&SendCommandGetDataTimeout)},
        {"GetReaderType", reinterpret_cast<void**>(&GetReaderType)},
        {"SetReaderConfig", reinterpret_cast<void**>(&SetReaderConfig)},
        {"GetReaderConfig", reinterpret_cast<void**>(&GetReaderConfig)},
        {"GetDeviceID", reinterpret_cast<void**>(&GetDeviceID)},
        {"SetBroadcast", reinterpret_cast<void**>(&SetBroadcast)},
        {"GetBroadcast", reinterpret_cast<void**>(&GetBroadcast)},
        {"GetStationID", reinterpret_cast<void**>(&GetStationID)},
        {"IsCommandAvailable", reinterpret_cast<void**>(&IsCommandAvailable)},
        {"GetDLLVersion", reinterpret_cast<void**>(&GetDLLVersion)},
    };
    // The extra export goes to the end, so the shared ones keep their positions and the index
    // returned by the binding still finds the right name.
    if (extraSlot != nullptr)
        exports.push_back({extraName, extraSlot});
    // A result of zero or more is the position in the list of the export that could not be
    // resolved; a negative one means that all were bound.
    const int missing = scanners::BindExports(module, exports);
    if (missing >= 0)
        return CString(u"Error loading function '") + CString::FromUtf8(exports[static_cast<size_t>(missing)].name) +
               u"'!\r\n" + GetErrorText();
    return CString();
}

void RfidReaderDll::Unload()
{
    if (module != nullptr)
        platform::FreeLibrary(module);
    // Clearing the handle lets Unload run again without a second release, as happens when the
    // destructor follows Close. The export pointers keep their old values, so the handle is what
    // tells whether they may still be called.
    module = nullptr;
}

void RfidReaderDll::Close()
{
    // Only a binding whose library was fully resolved reaches an open reader.
    if (module != nullptr && CloseReader != nullptr && CloseComm != nullptr) {
        // The reader is closed while its port is still open, and both calls come before Unload
        // because their code lives in the library.
        CloseReader();
        CloseComm();
    }
    Unload();
}

bool RfidReaderDll::Fits(const CString& text) const
{
    // The comparison is strict to leave room for the zero byte: with a buffer of 256, a text of
    // 255 characters fits and one of 256 does not.
    return static_cast<std::size_t>(text.GetLength()) < m_bufferSize;
}

CfExchange RfidReaderDll::Send(const CString& command, const CString& parameters)
{
    // Both texts are checked before anything is sent, so TooLong means that the reader received
    // nothing.
    if (!Fits(command) || !Fits(parameters))
        return CfExchange::TooLong;
    const std::vector<char> commandBuffer = NarrowBuffer(command, m_bufferSize);
    const std::vector<char> parameterBuffer = NarrowBuffer(parameters, m_bufferSize);
    // The library reports success with a non-zero value. Answered here only says that the command
    // went out; the answer itself still has to be fetched with Receive.
    return SendCommand(commandBuffer.data(), parameterBuffer.data()) != 0 ? CfExchange::Answered
                                                                           : CfExchange::SendFailed;
}

CfExchange RfidReaderDll::Receive(CString& answer)
{
    std::vector<char> buffer(m_bufferSize, '\0');
    if (GetData(buffer.data()) == 0)
        return CfExchange::ReceiveFailed;
    // An answer that fills the buffer without its zero byte is no answer line.
    // differs: reader-lengths-bounded
    const std::size_t length = strnlen(buffer.data(), buffer.size());
    if (length == buffer.size())
        return CfExchange::ReceiveFailed;
    // The caller's text is assigned only on this path, so after ReceiveFailed it still holds its
    // earlier value.
    answer = MultiByteToString(buffer.data(), static_cast<int>(length), 1);
    return CfExchange::Answered;
}

CfExchange RfidReaderDll::Exchange(const CString& command, const CString& parameters, CString& answer)
{
    // The check Send makes is repeated here so that a text that is too long is refused before the
    // receive buffer is emptied.
    if (!Fits(command) || !Fits(parameters))
        return CfExchange::TooLong;
    // Emptying comes before sending: leftovers of an earlier exchange could otherwise be taken for
    // this command's answer, and emptying after the send could discard the real one.
    EmptyCommRcvBuffer();
    const CfExchange sent = Send(command, parameters);
    return sent == CfExchange::Answered ? Receive(answer) : sent;
}

RfidReaderAcgDll::RfidReaderAcgDll() : RfidReaderDll(u"CFReaderACG.dll", kAcgBuffer) {}

CString RfidReaderAcgDll::Load()
{
    // The ACG binding needs every shared export and this one too; if it alone is missing, the load
    // still ends with an error text.
    return LoadWithExtra(reinterpret_cast<void**>(&AbortContinuousRead), "AbortContinuousRead");
}

RfidReaderDll* CfReaderOf(AppState& state)
{
    // The state keeps ownership. The result is null when the slot is empty or holds another kind
    // of object, so callers must test it before use.
    return dynamic_cast<RfidReaderDll*>(state.rfidReaderDll.get());
}

RfidReaderAcgDll* AcgReaderOf(AppState& state)
{
    // The ACG binding has its own slot in the state, so both families can be held side by side.
    return dynamic_cast<RfidReaderAcgDll*>(state.rfidReaderAcgDll.get());
}

}  // namespace rfid
