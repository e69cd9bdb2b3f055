// The Intermec driver: binding IntermecDLL.dll, its calls with the library's error text
// on failure, reads into the driver's scan buffer, symbology and configuration commands,
// and commands 389 to 398 with the page's handling of message 1036.
#include "devices/scanners/IntermecScanner.h"

#include "devices/scanners/BarcodeTypes.h"
#include "devices/scanners/ScanCommands.h"
#include "devices/scanners/ScannerFrame.h"
#include "devices/scanners/Scanners.h"
#include "foundation/Conversions.h"
#include "pages/CMyFormDlg.h"
#include "platform/LastError.h"
#include "runtime/AppState.h"

#include <array>

namespace scanners {
namespace {

// Wraps the functions of IntermecDLL.dll around one library context, m_context, which LoadLibrary
// creates and Unload gives up. The usual order is LoadLibrary, Connect, Enable, then Disable,
// Disconnect and Unload. Scans arrive in two ways: Read waits inside the library call and takes
// the result from m_scanBuffer, while after Enable the library fills m_queue and posts a message,
// whose handler pops the entry by its key and raises OnScanned. Failures of the library's calls
// mostly pass through LibraryFailure, which fetches the text for m_lastError.
constexpr int32_t kNotInitializedCode = 1;
// The library answered with a length beyond the buffer it was given.
constexpr int32_t kRefusedAnswerCode = 1016;
constexpr const char16_t* kNotInitialized = u"Not initialized!";

// A zero-terminated UTF-16 text of the library (null gives the empty text).
CString LibraryText(const uint16_t* text)
{
    if (text == nullptr)
        return CString();
    int length = 0;
    // Counts UTF-16 units up to the terminator, so the text must be terminated; an empty one gives
    // length 0.
    while (text[length] != 0)
        ++length;
    return WideBufferToString(reinterpret_cast<const char16_t*>(text), length);
}

// Keeps the low byte of each UTF-16 unit: U+0041 becomes 0x41, while U+20AC becomes 0xAC. One unit
// gives one byte, so the text's length is also the byte count, which the configuration commands
// rely on.
std::string Narrow(const CString& text)
{
    std::string bytes;
    for (char16_t unit : text.Str())
        bytes.push_back(static_cast<char>(unit & 0xFF));
    return bytes;
}

}  // namespace

// Releases the library without uninitialising the context; that is done by Unload.
IntermecScanner::~IntermecScanner()
{
    FreeLibraryHandle();
    m_queue.Clear();
}

// May be called with nothing loaded. The null it leaves in m_library is what the other methods
// test before they use a bound pointer.
void IntermecScanner::FreeLibraryHandle()
{
    if (m_library != nullptr)
        platform::FreeLibrary(m_library);
    m_library = nullptr;
}

// Puts the library's text for its last error into m_lastError and passes the code through, so that
// callers can return it directly. The text belongs to the library and goes back through its own
// free function. The library must still be loaded here.
int32_t IntermecScanner::LibraryFailure(int32_t result)
{
    uint16_t* text = m_getMsgLastErrorBuff(m_context);
    m_lastError = LibraryText(text);
    if (text != nullptr)
        m_freeWCharP(text);
    return result;
}

// Loads the library, binds its functions and creates the context, in that order, as each step
// needs the one before. It returns 0, 1000 when the library does not load, 1001 and up for a
// missing export, or the library's own code when initialising fails.
int32_t IntermecScanner::LoadLibrary()
{
    // A second connect loads and initialises again without closing the earlier context,
    // which may still be connected and enabled, writing into this driver's buffer and
    // queue from the library's own thread. Its load is kept (never freed), so the library
    // stays mapped while that context may run.
    m_library = platform::LoadLibrary(u"IntermecDLL.dll");
    if (m_library == nullptr) {
        m_lastError = CString(u"Error Loading DLL!\r\n") + platform::GetSystemMessage(platform::GetLastError());
        return 1000;
    }
    const std::array<ExportBinding, 15> bindings{{
        {"IFreeWCharP", reinterpret_cast<void**>(&m_freeWCharP)},
        {"IFreeIntP", reinterpret_cast<void**>(&m_freeIntP)},
        {"IGetMsgLastErrorBuff", reinterpret_cast<void**>(&m_getMsgLastErrorBuff)},
        {"IInitialize", reinterpret_cast<void**>(&m_initialize)},
        {"IUninitialize", reinterpret_cast<void**>(&m_uninitialize)},
        {"IEnumDevices", reinterpret_cast<void**>(&m_enumDevices)},
        {"IConnect", reinterpret_cast<void**>(&m_connect)},
        {"IDisconnect", reinterpret_cast<void**>(&m_disconnect)},
        {"IEnable", reinterpret_cast<void**>(&m_enable)},
        {"IDisable", reinterpret_cast<void**>(&m_disable)},
        {"IScanBarcode", reinterpret_cast<void**>(&m_scanBarcode)},
        {"ISetEnabledSymbologies", reinterpret_cast<void**>(&m_setEnabledSymbologies)},
        {"IGetEnabledSymbologies", reinterpret_cast<void**>(&m_getEnabledSymbologies)},
        {"ISendConfigurationCommand", reinterpret_cast<void**>(&m_sendConfigurationCommand)},
        {"IGetConfigurationCommand", reinterpret_cast<void**>(&m_getConfigurationCommand)},
    }};
    // BindExports gives the index of the missing entry, or a negative number when the whole table
    // was bound.
    if (const int missing = BindExports(m_library, bindings); missing >= 0) {
        FreeLibraryHandle();
        // Adding 1 to the name skips its leading I, so a missing IConnect is reported as Connect.
        m_lastError = CString(u"Error loading function ") +
                      CString::FromUtf8(bindings[static_cast<size_t>(missing)].name + 1) + u" from IntermecDLL.dll";
        // With 15 entries the index runs from 0 to 14 and the code from 1001 to 1015, between 1000
        // for a failed load and 1016 for a refused answer.
        return 1001 + missing;
    }
    // Fills m_context, which the scanner calls below hand back to the library as their first
    // argument.
    if (const int32_t result = m_initialize(&m_context)) {
        m_lastError = u"Error initializing scanner API!";
        return result;
    }
    return 0;
}

// Gives up the context and then the library. The library is released even if uninitialising fails,
// and that failure is still returned. With nothing loaded it returns 0.
int32_t IntermecScanner::Unload()
{
    if (m_library == nullptr)
        return 0;
    const int32_t result = m_uninitialize(m_context);
    // The error text has to be fetched before the library is freed, because the functions that
    // read and release it live there.
    if (result != 0)
        LibraryFailure(result);
    FreeLibraryHandle();
    return result;
}

// Works with or without a connection: if the library is not loaded, it is loaded for this one call
// and unloaded again. The two texts are changed only on success.
int32_t IntermecScanner::EnumDevices(CString& first, CString& second, int32_t& count, const CString& separator)
{
    const bool wasLoaded = m_library != nullptr;
    if (!wasLoaded)
        if (const int32_t result = LoadLibrary())
            return result;
    // The library expects a zero-terminated text, so the separator is copied and given its
    // terminator; an empty separator becomes the terminator alone.
    std::vector<uint16_t> separatorUnits(separator.Str().begin(), separator.Str().end());
    separatorUnits.push_back(0);
    uint16_t* firstText = nullptr;
    uint16_t* secondText = nullptr;
    const int32_t result = m_enumDevices(m_context, &firstText, &secondText, &count, separatorUnits.data());
    if (result == 0) {
        // Both texts are taken over before the library's memory is freed below; a null pointer
        // gives an empty text.
        first = LibraryText(firstText);
        second = LibraryText(secondText);
        if (firstText != nullptr)
            m_freeWCharP(firstText);
        if (secondText != nullptr)
            m_freeWCharP(secondText);
    } else {
        LibraryFailure(result);
    }
    // Comes after the texts are freed and the error text is read, since both need the loaded
    // library. A library that was loaded on entry stays loaded.
    if (!wasLoaded)
        Unload();
    return result;
}

// device is passed on together with the flag for the default device. Without a loaded library this
// returns 0 and does nothing, unlike Enable or Read, which report that the driver is not
// initialised.
int32_t IntermecScanner::Connect(bool useDefault, int32_t device)
{
    if (m_library == nullptr)
        return 0;
    const int32_t result = m_connect(m_context, useDefault ? 1 : 0, device);
    return result != 0 ? LibraryFailure(result) : 0;
}

// Returns 0 without a loaded library, so closing a scanner that was never connected counts as
// success.
int32_t IntermecScanner::Disconnect()
{
    if (m_library == nullptr)
        return 0;
    const int32_t result = m_disconnect(m_context);
    return result != 0 ? LibraryFailure(result) : 0;
}

// Turns on background scanning. The library is handed the addresses of the scan buffer, its
// length, m_enableValue, the window handle and the queue, so these must stay in place for as long
// as it scans.
int32_t IntermecScanner::Enable(const std::atomic<uint64_t>* window, ui::UINT message)
{
    if (m_library == nullptr) {
        m_lastError = kNotInitialized;
        return kNotInitializedCode;
    }
    // Drops entries left from an earlier enabling, so that they are not delivered as new scans.
    m_queue.Clear();
    // Sized once and then left alone: resizing could move the memory whose address the library
    // holds. It has one unit more than the capacity the library is told.
    if (m_scanBuffer.empty())
        m_scanBuffer.resize(kIntermecCapacity + 1);
    // The handle is passed by address and read there as a plain 64-bit number, which works only if
    // the atomic adds nothing to its size.
    static_assert(sizeof(std::atomic<uint64_t>) == sizeof(uint64_t), "the library reads the handle as 64 bits");
    const int32_t result =
        m_enable(m_context, m_scanBuffer.data(), kIntermecCapacity, &m_scanLength, &m_enableValue,
                 reinterpret_cast<const uint64_t*>(window), message, &m_queue);
    return result != 0 ? LibraryFailure(result) : 0;
}

// Stops the background scanning but keeps connection, context and buffer, so Enable can follow
// without a new connect.
int32_t IntermecScanner::Disable()
{
    if (m_library == nullptr) {
        m_lastError = kNotInitialized;
        return kNotInitializedCode;
    }
    const int32_t result = m_disable(m_context);
    return result != 0 ? LibraryFailure(result) : 0;
}

// Waits inside the library for one scan, at most as timeout allows, and returns it in data and
// type. Both are left alone on failure. It shares m_scanBuffer and m_scanLength with the
// background scanning that Enable starts.
int32_t IntermecScanner::Read(CString& data, int32_t& type, int32_t timeout, bool readFlag)
{
    if (m_library == nullptr) {
        m_lastError = kNotInitialized;
        return kNotInitializedCode;
    }
    // Needed when a read comes before the first Enable; otherwise the buffer made there is used
    // again.
    if (m_scanBuffer.empty())
        m_scanBuffer.resize(kIntermecCapacity + 1);
    int32_t symbology = 0;
    const int32_t result = m_scanBarcode(m_context, m_scanBuffer.data(), kIntermecCapacity, &m_scanLength,
                                         &symbology, timeout, readFlag ? 1 : 0);
    if (result != 0)
        return LibraryFailure(result);
    // A length outside the buffer the library was given is refused, never read.
    if (m_scanLength < 0 || m_scanLength > kIntermecCapacity) {
        // differs: reader-values-refused
        m_lastError = u"Error reading barcode!";
        return kRefusedAnswerCode;
    }
    // The length counts UTF-16 units, not bytes, and may equal the full capacity.
    data = WideBufferToString(reinterpret_cast<const char16_t*>(m_scanBuffer.data()), m_scanLength);
    type = MapIntermecSymbology(symbology);
    return 0;
}

// The list is taken by value, so the numbers can be translated in place without changing the
// caller's. The length stays the same: nothing is filtered out or merged before the library gets
// it.
int32_t IntermecScanner::SetSymbologies(std::vector<int32_t> numbers)
{
    if (m_library == nullptr) {
        m_lastError = kNotInitialized;
        return kNotInitializedCode;
    }
    for (int32_t& number : numbers)
        number = MapSymbologyToIntermec(number);
    const int32_t result =
        m_setEnabledSymbologies(m_context, numbers.data(), static_cast<int32_t>(numbers.size()));
    return result != 0 ? LibraryFailure(result) : 0;
}

// Asks the library for an array it allocates itself, translates each entry to the page's numbering
// and gives the array back. The caller's list is replaced only after the call succeeded.
int32_t IntermecScanner::GetSymbologies(std::vector<int32_t>& numbers)
{
    if (m_library == nullptr) {
        m_lastError = kNotInitialized;
        return kNotInitializedCode;
    }
    int32_t* values = nullptr;
    int32_t count = 0;
    const int32_t result = m_getEnabledSymbologies(m_context, &values, &count);
    if (result != 0)
        return LibraryFailure(result);
    numbers.clear();
    // A null array yields an empty list whatever the count says.
    for (int32_t i = 0; values != nullptr && i < count; ++i)
        numbers.push_back(MapIntermecSymbology(values[i]));
    // Memory from the library goes back through the library's own function, since its heap need
    // not be the program's.
    if (values != nullptr)
        m_freeIntP(values);
    return 0;
}

int32_t IntermecScanner::SendConfigurationCommand(const CString& command)
{
    if (m_library == nullptr) {
        m_lastError = kNotInitialized;
        return kNotInitializedCode;
    }
    const std::string bytes = Narrow(command);
    // The length is that of the wide text, which fits because Narrow makes one byte of each unit;
    // the terminator is not counted.
    const int32_t result =
        m_sendConfigurationCommand(m_context, bytes.c_str(), static_cast<int32_t>(command.GetLength()));
    return result != 0 ? LibraryFailure(result) : 0;
}

// Sends a configuration command and returns the library's answer to it. reply is changed only on
// success.
int32_t IntermecScanner::GetConfigurationCommand(const CString& command, CString& reply)
{
    if (m_library == nullptr) {
        m_lastError = kNotInitialized;
        return kNotInitializedCode;
    }
    const std::string bytes = Narrow(command);
    // The room for the answer grows with the command: a command of 5 characters gives 15 bytes, so
    // an answer of 15 is accepted and one of 16 is refused.
    const int32_t size = command.GetLength() + 10;
    std::vector<char> buffer(static_cast<size_t>(size));
    int32_t length = 0;
    const int32_t result = m_getConfigurationCommand(m_context, bytes.c_str(), command.GetLength(), buffer.data(),
                                                     size, &length);
    if (result != 0)
        return LibraryFailure(result);
    // A reply longer than the buffer the library was given is refused, never read.
    if (length < 0 || length > size) {
        // differs: reader-values-refused
        m_lastError = u"Error reading configuration reply!";
        return kRefusedAnswerCode;
    }
    // Converted by length, so the reply needs no terminator and may fill the buffer to its last
    // byte.
    reply = MultiByteToString(buffer.data(), length, 0);
    return 0;
}

// Takes the scan with the given key from the queue that the library fills. Returns 1 when the
// entry was found, or 0 with type set to 0 when it was not.
int32_t IntermecScanner::ReadScanData(CString& data, int32_t& type, std::uintptr_t key)
{
    int32_t code = 0;
    if (!m_queue.Pop(data, code, key, true)) {
        type = 0;
        return 0;
    }
    type = MapIntermecSymbology(code);
    return 1;
}

// ---- Commands -------------------------------------------------------------------------

int32_t CmdScannerEnumDevicesIntermec(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    // The fields are taken one after another, so the order of these four reads is the order of the
    // command's arguments.
    ScannerFields fields(page, args);
    const CString firstReference = fields.Reference();
    const CString secondReference = fields.Reference();
    const CString countReference = fields.Reference();
    const CString separator = fields.Separator();
    IntermecScanner& driver = GetScannerDrivers(page).intermec;
    CString first;
    CString second;
    int32_t count = 0;
    // A failure ends the command here, before the stores, so the page's three variables keep their
    // values.
    if (!Succeeded(args, driver.EnumDevices(first, second, count, separator), driver.LastError(), u"1.1420"))
        return 0;
    StoreText(page, firstReference, first, args);
    StoreText(page, secondReference, second, args);
    StoreNumber(page, countReference, IntToString(count), args);
    ReportSuccess(args);
    return 0;
}

int32_t CmdScannerConnectIntermec(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    const CString device = fields.Text();
    IntermecScanner& driver = GetScannerDrivers(page).intermec;
    // The library must be loaded and the context created before Connect; if this fails, no
    // connection is tried.
    if (!Succeeded(args, driver.LoadLibrary(), driver.LastError(), u"1.1421"))
        return 0;
    // An empty field selects the default device and passes 0 as its number; the field 2 selects
    // device 2.
    const bool useDefault = device.IsEmpty();
    const int32_t number = useDefault ? 0 : static_cast<int32_t>(StringToLong(device));
    return FinishScanCommand(args, driver.Connect(useDefault, number), driver.LastError(), u"1.1422");
}

int32_t CmdScannerCloseIntermec(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    IntermecScanner& driver = GetScannerDrivers(page).intermec;
    // If disconnecting fails, the command stops with the library still loaded and the context
    // alive, so that closing can be tried again.
    if (!Succeeded(args, driver.Disconnect(), driver.LastError(), u"1.1423"))
        return 0;
    return FinishScanCommand(args, driver.Unload(), driver.LastError(), u"1.1424");
}

int32_t CmdScannerEnableIntermec(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    IntermecScanner& driver = GetScannerDrivers(page).intermec;
    return EnableScanCommand(page, args, driver.LastError(), u"1.1425", [&](const CString& data, const CString& type) {
        ScannerDrivers& drivers = GetScannerDrivers(*page->appState);
        // The references are set before Enable, because a scan may arrive as soon as the library
        // is enabled and its handler looks them up here.
        drivers.intermecDataReference = data;
        drivers.intermecTypeReference = type;
        // Passes the address of the application state's window handle and not its present value,
        // so the library can follow a change of the watched page.
        return driver.Enable(&page->appState->watchedPageWindow, kIntermecScanMessage);
    });
}

int32_t CmdScannerDisableIntermec(CMyFormDlg* page, CommandArgs args)
{
    return DriverDisableCommand(page, args, &ScannerDrivers::intermec, u"1.1426");
}

int32_t CmdScannerReadIntermec(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    IntermecScanner& driver = GetScannerDrivers(page).intermec;
    return ReadScanCommand<int32_t>(page, args, driver.LastError(), u"1.1427",
                                    [&](int32_t timeout, bool readFlag, CString& data, int32_t& type) {
                                        // The driver takes its results first and its settings
                                        // last, the reverse of the order in which ReadScanCommand
                                        // supplies them.
                                        return driver.Read(data, type, timeout, readFlag);
                                    });
}

int32_t CmdScannerSetSymbologiesIntermec(CMyFormDlg* page, CommandArgs args)
{
    return DriverSetSymbologiesCommand(page, args, &ScannerDrivers::intermec,
                                       SymbologyListField::AfterReference, u"1.1428");
}

int32_t CmdScannerGetSymbologiesIntermec(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    const CString listReference = fields.Reference();
    const CString countReference = fields.Reference();
    // Decoded once, where the list is joined.
    const CString separator = fields.Text();
    IntermecScanner& driver = GetScannerDrivers(page).intermec;
    std::vector<int32_t> numbers;
    // The list and count are stored only after this succeeds; on failure the page's variables stay
    // as they were.
    if (!Succeeded(args, driver.GetSymbologies(numbers), driver.LastError(), u"1.1429"))
        return 0;
    StoreSymbologyList(page, args, listReference, countReference, separator, numbers);
    ReportSuccess(args);
    return 0;
}

int32_t CmdScannerSendConfigIntermec(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    const CString command = fields.Text();
    IntermecScanner& driver = GetScannerDrivers(page).intermec;
    // Only success or failure is reported; an answer from the scanner needs the command that also
    // takes a reply reference.
    return FinishScanCommand(args, driver.SendConfigurationCommand(command), driver.LastError(), u"1.1430");
}

int32_t CmdScannerGetConfigIntermec(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    const CString command = fields.Text();
    const CString replyReference = fields.Reference();
    IntermecScanner& driver = GetScannerDrivers(page).intermec;
    CString reply;
    // On failure, a refused reply included, the command ends before the store and the page's
    // variable is not touched.
    if (!Succeeded(args, driver.GetConfigurationCommand(command, reply), driver.LastError(), u"1.2023"))
        return 0;
    StoreText(page, replyReference, reply, args);
    ReportSuccess(args);
    return 0;
}

// Runs on the page's side for a background scan: fetches the queued entry, stores data and type in
// the page's variables and then raises OnScanned, so that its actions already see the new values.
void HandleIntermecScanMessage(CMyFormDlg& page, ui::WPARAM wParam, ui::LPARAM)
{
    ScannerDrivers* drivers = page.appState != nullptr ? FindScannerDrivers(*page.appState) : nullptr;
    if (drivers == nullptr)
        return;
    CString data;
    int32_t type = 0;
    // wParam carries the key of the queue entry, so each message picks its own scan even when
    // several are waiting. Without a match, the type is 0.
    drivers->intermec.ReadScanData(data, type, static_cast<std::uintptr_t>(wParam));
    // Both references are copied before the first store, so the pair stays the same whatever that
    // store sets off.
    const CString dataReference = drivers->intermecDataReference;
    const CString typeReference = drivers->intermecTypeReference;
    StoreScannedText(page, dataReference, data);
    StoreScannedNumber(page, typeReference, UIntToString(static_cast<uint32_t>(type)));
    page.RaiseOnScanned();
}

}  // namespace scanners
