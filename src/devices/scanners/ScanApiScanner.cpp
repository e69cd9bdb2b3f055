// The ScanAPI driver: binding ScanAPI.dll, the library's event callback, reads that poll
// in steps of 100 ms, the symbology parameters, and commands 560 to 566 with the page's
// handling of the scan and trigger messages.
#include "devices/scanners/ScanApiScanner.h"

#include "devices/scanners/BarcodeTypes.h"
#include "devices/scanners/ScanCommands.h"
#include "devices/scanners/ScannerFrame.h"
#include "devices/scanners/Scanners.h"
#include "foundation/Conversions.h"
#include "foundation/SystemHelpers.h"
#include "pages/CMyFormDlg.h"
#include "platform/Sound.h"
#include "platform/Threads.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Messages.h"
#include "runtime/AppState.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace scanners {
namespace {

constexpr const char16_t* kLibraryName = u"ScanAPI.dll";
constexpr const char16_t* kNotInitialized = u"API not initialized!";
// RegisterWindowMessage gives the same number to each program that registers this same text, so
// the text must match the sender's exactly.
constexpr const char16_t* kTriggerMessageName = u"Dev_ScannerMsg";
// Callbacks reach the driver only through this pointer; one ScanAPI driver per process.
std::atomic<ScanApiScanner*> g_instance{nullptr};
// Callbacks running now; Close waits for them before the library is shut.
std::atomic<int> g_callbacksRunning{0};
// Longest wait for running callbacks when a driver closes.
constexpr int64_t kCallbackWaitMs = 5000;
// Also the granularity of a read's time-out, which is counted in whole steps.
constexpr uint32_t kReadStepMs = 100;
// The program's WAVE resource played after each scan.
constexpr uint32_t kScanSound = 154;

// States of m_readStatus. Read sets waiting; OnEvent moves it to data or failed, and only after
// the matching fields are written, so a reader that sees a new state finds them complete.
constexpr int32_t kReadWaiting = 0;
constexpr int32_t kReadData = 1;
constexpr int32_t kReadFailed = -1;

// Barcode type numbers that the kept symbology list holds.
bool IsKeptSymbology(int32_t n)
{
    // Decides only what GetSymbologies later gives back, not what is sent to the library: 18 or
    // 20, for example, is dropped from the kept list.
    return (n >= 1 && n <= 17) || n == 19 || (n >= 21 && n <= 23) || n == 26 || (n >= 33 && n <= 46) ||
           n == 54 || (n >= 59 && n <= 62) || (n >= 65 && n <= 68) || (n >= 71 && n <= 74) ||
           (n >= 106 && n <= 110);
}

// True only when each wanted number is present; order and duplicates in the list do not matter,
// and an empty list gives false for the groups used here.
bool HoldsAll(const std::vector<int32_t>& list, std::initializer_list<int32_t> wanted)
{
    return std::all_of(wanted.begin(), wanted.end(),
                       [&](int32_t n) { return std::find(list.begin(), list.end(), n) != list.end(); });
}

bool HoldsAny(const std::vector<int32_t>& list, std::initializer_list<int32_t> wanted)
{
    return std::any_of(wanted.begin(), wanted.end(),
                       [&](int32_t n) { return std::find(list.begin(), list.end(), n) != list.end(); });
}

// Both ends are included, so 5 to 12 accepts 5 and 12 themselves.
bool HoldsAnyInRange(const std::vector<int32_t>& list, int32_t first, int32_t last)
{
    return std::any_of(list.begin(), list.end(), [&](int32_t n) { return n >= first && n <= last; });
}

}  // namespace

ScanApiScanner::ScanApiScanner() = default;

ScanApiScanner::~ScanApiScanner()
{
    const platform::RunEndNoUnwinding noUnwinding;
    // The order matters: callbacks are cut off first, then the library is shut, and the error is
    // fetched while the function pointers still lead into the loaded module.
    if (m_library != nullptr) {
        Detach();
        if (m_unInitialize() != 0)
            FetchLibraryError();
    }
    FreeLibraryHandle();
    m_symbologies.clear();
    m_enabled = false;
}

void ScanApiScanner::Detach()
{
    // The exchange clears the pointer only if it still names this driver, so another driver that
    // has registered since stays attached. A failed exchange overwrites its expected value, hence
    // the local copy.
    ScanApiScanner* self = this;
    g_instance.compare_exchange_strong(self, nullptr);
    // A callback that found this driver may be sending its scan to this thread's window.
    if (g_callbacksRunning.load() != 0)
        ui::WaitServingSent([] { return g_callbacksRunning.load() == 0; }, kCallbackWaitMs);
}

// Can be called repeatedly. The function pointers lead into the module, so they are cleared
// together with the handle; the other methods test only m_library before using them.
void ScanApiScanner::FreeLibraryHandle()
{
    if (m_library != nullptr)
        platform::FreeLibrary(m_library);
    m_library = nullptr;
    m_initialize = nullptr;
    m_unInitialize = nullptr;
    m_sendCommand = nullptr;
    m_getLastErrorCode = nullptr;
    m_getLastErrorText = nullptr;
}

// Returns 0, -801 when the DLL cannot be loaded or -804 when an export is missing. After either
// failure m_library is null, so later calls that need the library answer -912.
int32_t ScanApiScanner::LoadLibrary()
{
    // A repeated load starts over. Detach comes first because a callback still running would
    // return into a module that has been freed.
    if (m_library != nullptr) {
        Detach();
        FreeLibraryHandle();
    }
    m_library = platform::LoadLibrary(kLibraryName);
    if (m_library == nullptr) {
        m_lastError = CString(u"Error Loading ScanAPI.dll!\r\n") + GetLastErrorText(false);
        return -801;
    }
    // Pairs each export name with the member that receives its address. BindExports answers with
    // the index of a missing entry, or a negative number when all five were found.
    const std::array<ExportBinding, 5> bindings{{
        {"ScanAPI_Initialize", reinterpret_cast<void**>(&m_initialize)},
        {"ScanAPI_UnInitialize", reinterpret_cast<void**>(&m_unInitialize)},
        {"ScanAPI_SendCommand", reinterpret_cast<void**>(&m_sendCommand)},
        {"ScanAPI_GetLastErrorCode", reinterpret_cast<void**>(&m_getLastErrorCode)},
        {"ScanAPI_GetLastErrorText", reinterpret_cast<void**>(&m_getLastErrorText)},
    }};
    if (const int missing = BindExports(m_library, bindings); missing >= 0) {
        // The bindings are local and hold the names themselves, so the missing one can still be
        // named after the module is freed.
        FreeLibraryHandle();
        m_lastError = MissingExportText(u"ScanAPI.dll", bindings[static_cast<size_t>(missing)]);
        return -804;
    }
    m_enabled = false;
    return 0;
}

// Belongs directly after the failed call, before another library call can replace the error. It
// writes m_lastError, so OnEvent uses LibraryErrorText instead and leaves that member to the
// calling thread.
void ScanApiScanner::FetchLibraryError()
{
    m_lastError = LibraryErrorText();
}

CString ScanApiScanner::LibraryErrorText() const
{
    // One unit longer than the length given to the library. The last unit is set to zero after the
    // call, so the search for the end stops inside the buffer even if the text fills it.
    std::array<uint16_t, SCANAPI_ERROR_TEXT_LENGTH + 1> buffer{};
    m_getLastErrorText(buffer.data(), SCANAPI_ERROR_TEXT_LENGTH);
    buffer[SCANAPI_ERROR_TEXT_LENGTH] = 0;
    int length = 0;
    while (buffer[static_cast<size_t>(length)] != 0)
        ++length;
    // The number follows the text in brackets: the text "Busy" with code 5 would give "Busy(5)".
    return WideBufferToString(reinterpret_cast<const char16_t*>(buffer.data()), length) + u"(" +
           IntToString(m_getLastErrorCode()) + u")";
}

// Carries both the driver's commands and the symbology parameters, which share one number space in
// the library call. Zero means success.
int32_t ScanApiScanner::Send(int32_t command, int32_t value)
{
    return m_sendCommand(command, value, 0);
}

int32_t ScanApiScanner::Open(ui::HWND window, ui::UINT message)
{
    m_enabled = false;
    m_eventWindow = window;
    m_eventMessage = message;
    if (m_library == nullptr) {
        m_lastError = kNotInitialized;
        return -912;
    }
    // The instance, window and message are all in place before the library is initialised, because
    // its first callback may arrive before m_initialize returns.
    g_instance.store(this);
    m_driverSlot = this;
    if (m_initialize(&ScanApiScanner::EventCallback, window.Value(), message, &m_driverSlot) != 0) {
        FetchLibraryError();
        return -910;
    }
    // A newly opened library has had no list set through this driver, so GetSymbologies answers
    // with an empty list until SetSymbologies succeeds.
    m_symbologies.clear();
    // Registered once and kept across later opens. Until then the number is 0, which Read and
    // FilterScanApiTrigger take as no trigger message.
    if (m_triggerMessage.load() == 0)
        m_triggerMessage = ui::RegisterWindowMessage(kTriggerMessageName);
    return 0;
}

// Shuts the library but keeps the DLL loaded and bound, so Open can follow without another
// LoadLibrary. Returns -912 when nothing is loaded and -911 when the library refuses.
int32_t ScanApiScanner::Close()
{
    if (m_library == nullptr) {
        m_lastError = kNotInitialized;
        return -912;
    }
    // No callback may be running into this driver while the library shuts its thread down;
    // a library that refuses to shut stays initialised and keeps calling back, so the
    // driver is attached again and its scans still arrive.
    Detach();
    if (m_unInitialize() != 0) {
        g_instance.store(this);
        FetchLibraryError();
        return -911;
    }
    m_enabled = false;
    return 0;
}

// Only detaches and frees the DLL, without shutting the library as Close does. Calling it with
// nothing loaded does no harm and also gives 0.
int32_t ScanApiScanner::Unload()
{
    if (m_library != nullptr) {
        Detach();
        FreeLibraryHandle();
    }
    m_enabled = false;
    return 0;
}

int32_t ScanApiScanner::Enable(const CString& dataReference, const CString& typeReference)
{
    if (m_library == nullptr) {
        m_lastError = kNotInitialized;
        return -912;
    }
    if (Send(SCANAPI_COMMAND_ENABLE, 1) != 0) {
        FetchLibraryError();
        return -905;
    }
    // The references change only once the library has accepted the command, so a failed Enable
    // leaves the earlier pair and the enabled state as they were.
    m_dataReference = dataReference;
    m_typeReference = typeReference;
    m_enabled = true;
    return 0;
}

int32_t ScanApiScanner::Disable()
{
    if (m_library == nullptr) {
        m_lastError = kNotInitialized;
        return -912;
    }
    if (Send(SCANAPI_COMMAND_ENABLE, 0) != 0) {
        FetchLibraryError();
        return -905;
    }
    m_enabled = false;
    return 0;
}

int32_t ScanApiScanner::EventCallback(int32_t eventType, int32_t parameter, const void* data)
{
    // Counted before the pointer is read, while Detach clears the pointer before it reads the
    // count. So either this callback finds null and drops the event, or Detach sees the count and
    // waits. Swapping the two lines would let a callback slip into a driver that is being closed.
    ++g_callbacksRunning;
    if (ScanApiScanner* driver = g_instance.load())
        driver->OnEvent(eventType, parameter, data);
    --g_callbacksRunning;
    return 0;
}

// Decodes an event into text and type, then takes one of two ways: a pending Read gets the result
// through the locked fields and m_readStatus, otherwise the scan is sent to the window given to
// Open. Events that carry no scan matter only to a pending Read and are dropped outside one.
void ScanApiScanner::OnEvent(int32_t eventType, int32_t parameter, const void* data)
{
    CString text;
    int32_t code = 0;
    // Here the data is 16-bit text ended by a zero unit, and the whole parameter is the symbology
    // code. Null data still delivers a scan, with empty text.
    if (eventType == SCANAPI_EVENT_TEXT) {
        if (data != nullptr) {
            const auto* units = static_cast<const char16_t*>(data);
            int length = 0;
            while (units[length] != 0)
                ++length;
            text = WideBufferToString(units, length);
        }
        code = parameter;
    } else if (eventType == SCANAPI_EVENT_BYTES) {
        // The parameter packs two values: bits 0 to 7 hold the code and bits 8 to 23 the byte
        // count. 0x0D03, for example, means 13 bytes with code 3. The count is needed because
        // these bytes are not searched for a terminator.
        const int length = static_cast<int>((static_cast<uint32_t>(parameter) >> 8) & 0xFFFF);
        if (data != nullptr && length > 0)
            text = MultiByteToString(static_cast<const char*>(data), length, 0);
        code = parameter & 0xFF;
    } else {
        if (m_readPending.load()) {
            {
                // Fetched before the lock is taken, so the lock is never held during a call into
                // the library.
                const CString library = LibraryErrorText();
                std::lock_guard<std::mutex> guard(m_readLock);
                if (eventType == SCANAPI_EVENT_WRONG_MESSAGE)
                    m_readError = CString(u"Scanner has received the wrong message!\r\n") + library;
                else if (eventType == SCANAPI_EVENT_TIMEOUT)
                    m_readError = CString(u"Scanner timeout!\r\n") + library;
                else
                    m_readError = library;
            }
            m_readStatus = kReadFailed;
        }
        return;
    }
    const int32_t type = MapScanApiSymbology(code);
    // During a read the scan goes to Read alone and the page gets no message. A second scan that
    // arrives before Read wakes replaces the first.
    if (m_readPending.load()) {
        {
            std::lock_guard<std::mutex> guard(m_readLock);
            m_readData = text;
            m_readType = type;
        }
        // Set after the lock is released and the fields are filled; Read polls this value without
        // the lock and copies the fields as soon as it changes.
        m_readStatus = kReadData;
        platform::PlaySoundResource(kScanSound, true);
        return;
    }
    // Sent, so the text lives on this stack until the page has stored it.
    m_delivering.store(&text);
    // The send blocks this thread until the window's handler returns or replies, which keeps the
    // local text alive meanwhile. The type passes through uint32_t here and again in
    // HandleScanApiScanMessage, so both ends see the same 32 bits.
    ui::SendMessage(m_eventWindow, m_eventMessage, static_cast<ui::WPARAM>(static_cast<uint32_t>(type)),
                    reinterpret_cast<ui::LPARAM>(&text));
    // From here on the address is stale, and TakeScanText refuses a message that still carries it.
    m_delivering.store(nullptr);
    platform::PlaySoundResource(kScanSound, true);
}

// The message's lParam is only compared with the address being delivered, never followed. A
// message that did not come from a running delivery therefore gives false and leaves text
// unchanged.
bool ScanApiScanner::TakeScanText(ui::LPARAM lParam, CString& text) const
{
    const CString* delivering = m_delivering.load();
    if (delivering == nullptr || reinterpret_cast<ui::LPARAM>(delivering) != lParam)
        return false;
    text = *delivering;
    return true;
}

// 1 starts and 0 stops the scan; other values are ignored, as are trigger messages while the
// scanner is disabled.
void ScanApiScanner::OnTriggerMessage(ui::WPARAM wParam)
{
    if (m_library == nullptr || !m_enabled.load())
        return;
    if (wParam == 1)
        Send(SCANAPI_COMMAND_START, 0);
    else if (wParam == 0)
        Send(SCANAPI_COMMAND_STOP, 0);
}

// Waits for one scan and then puts the enabled state back as it found it. Returns 0, -912 when
// nothing is loaded, -905 when a command fails, -916 when no scan came in time and -903 when the
// library reported a failure. Both data and type may be null.
int32_t ScanApiScanner::Read(int32_t timeoutMs, bool softTrigger, CString* data, int32_t* type, ui::HWND window)
{
    if (m_library == nullptr) {
        m_lastError = kNotInitialized;
        return -912;
    }
    // Reset before m_readPending is raised: the other way round, a scan arriving between the two
    // lines would be overwritten with waiting and lost.
    m_readStatus = kReadWaiting;
    m_readPending = true;
    const bool wasEnabled = m_enabled.load();
    // Clears the pending flag on the way out; left set, it would make OnEvent keep later scans for
    // a read that no longer exists.
    const auto fail = [this](int32_t code) {
        m_readPending = false;
        FetchLibraryError();
        return code;
    };
    // A soft trigger enables the library without setting m_enabled, so trigger messages stay
    // ignored and the end of the read can tell that it must disable again.
    if (softTrigger) {
        if (!wasEnabled && Send(SCANAPI_COMMAND_ENABLE, 1) != 0)
            return fail(-905);
        if (Send(SCANAPI_COMMAND_START, 0) != 0) {
            m_readPending = false;
            // Fetched before the disable below, which could replace the library's last error with
            // its own.
            FetchLibraryError();
            if (!m_enabled.load())
                Send(SCANAPI_COMMAND_ENABLE, 0);
            return -905;
        }
    } else if (!wasEnabled) {
        if (Send(SCANAPI_COMMAND_ENABLE, 1) != 0)
            return fail(-905);
        // Needed for the loop below, which acts on trigger messages only while m_enabled is set.
        m_enabled = true;
    }
    int64_t elapsed = 0;
    while (m_readStatus.load() == kReadWaiting) {
        const ui::UINT trigger = m_triggerMessage.load();
        ui::MSG msg;
        // With the trigger number as both lowest and highest message, other messages stay in the
        // queue. At most one trigger message is taken per step, so a press and its release are
        // handled in successive steps.
        if (!softTrigger && trigger != 0 && ui::PeekMessage(&msg, window, trigger, trigger, ui::PM_REMOVE)) {
            ui::TranslateMessage(&msg);
            if (m_enabled.load()) {
                if (msg.wParam == 1)
                    Send(SCANAPI_COMMAND_START, 0);
                else if (msg.wParam == 0)
                    Send(SCANAPI_COMMAND_STOP, 0);
            }
        }
        // A set whose page ends stops waiting, as the time-out would.
        if (platform::SleepUnlessThreadStopped(kReadStepMs))
            break;
        elapsed += kReadStepMs;
        // Counts steps, not clock time, and tests after the sleep: 250 ms ends after the third
        // step at 300, and a time-out of 0 or less still waits one step.
        if (elapsed >= timeoutMs)
            break;
    }
    // Read once, so the copy below and the return value rest on the same state. A scan that came
    // during the last step still counts, even though the loop ended on the time-out.
    const int32_t status = m_readStatus.load();
    if (status == kReadData) {
        std::lock_guard<std::mutex> guard(m_readLock);
        if (data != nullptr)
            *data = m_readData;
        if (type != nullptr)
            *type = m_readType;
    }
    // Undoes just what this read switched on. A disable that fails gives -905 even if a scan has
    // already been copied to the caller.
    if (softTrigger) {
        Send(SCANAPI_COMMAND_STOP, 0);
        if (!m_enabled.load() && Send(SCANAPI_COMMAND_ENABLE, 0) != 0)
            return fail(-905);
    } else if (!wasEnabled) {
        if (Send(SCANAPI_COMMAND_ENABLE, 0) != 0)
            return fail(-905);
        m_enabled = false;
    }
    // Lowered only after the scanner is stopped or disabled, so a late scan up to this point is
    // not sent to the page as a separate one.
    m_readPending = false;
    if (status == kReadWaiting) {
        m_lastError = u"Timeout reading barcode!";
        return -916;
    }
    if (status == kReadFailed) {
        std::lock_guard<std::mutex> guard(m_readLock);
        m_lastError = m_readError;
        return -903;
    }
    return 0;
}

// Sends a value for each parameter in the table, so a symbology missing from the list is switched
// off and an empty list switches them all off.
int32_t ScanApiScanner::SetSymbologies(const std::vector<int32_t>& list)
{
    if (m_library == nullptr) {
        m_lastError = kNotInitialized;
        return -912;
    }
    // 0 when the list has none of 5 to 12, 109 or 110; 1 when it has one of those but none of 1 to
    // 4 or 108; 2 when it has both kinds. So {1} gives 0, {5} gives 1 and {1, 5} gives 2.
    const int32_t addOn = !HoldsAnyInRange(list, 5, 12) && !HoldsAny(list, {109, 110}) ? 0
                          : !HoldsAnyInRange(list, 1, 4) && !HoldsAny(list, {108})  ? 1
                                                                                     : 2;
    // The first rows need their whole group: {1, 5} leaves parameter 24 at 0, and {1, 5, 9} sets
    // it to 1. In the later rows one number is enough, and 13 switches two parameters, 27 and 29.
    const std::pair<int32_t, int32_t> parameters[] = {
        {24, HoldsAll(list, {1, 5, 9})},
        {23, HoldsAll(list, {2, 6, 10})},
        {20, HoldsAll(list, {3, 7, 11})},
        {21, HoldsAll(list, {4, 8, 12})},
        {22, HoldsAll(list, {108, 109, 110})},
        {42, addOn},
        {25, HoldsAny(list, {60})},
        {26, HoldsAny(list, {23, 34, 35, 46, 54, 59, 72, 73})},
        {27, HoldsAny(list, {13})},
        {29, HoldsAny(list, {13})},
        {28, HoldsAny(list, {71})},
        {33, HoldsAny(list, {15})},
        {35, HoldsAny(list, {16})},
        {37, HoldsAny(list, {19})},
        {39, HoldsAny(list, {21, 22})},
        {101, HoldsAny(list, {26})},
        {110, HoldsAny(list, {37})},
        {111, HoldsAny(list, {38})},
        {112, HoldsAny(list, {39})},
        {150, HoldsAny(list, {61})},
        {151, HoldsAny(list, {62})},
        {153, HoldsAny(list, {106})},
        {155, HoldsAny(list, {66})},
        {156, HoldsAny(list, {65})},
        {157, HoldsAny(list, {67})},
        {170, HoldsAny(list, {33})},
        {171, HoldsAny(list, {36})},
        {173, HoldsAny(list, {40})},
        {174, HoldsAny(list, {42})},
        {175, HoldsAny(list, {41})},
        {211, HoldsAny(list, {68})},
        {212, HoldsAny(list, {17})},
        {222, HoldsAny(list, {107})},
        {223, HoldsAny(list, {74})},
    };
    // The first refusal ends the loop. Parameters already sent stay in force, while the kept list
    // still holds the previous set.
    for (const auto& [parameter, value] : parameters) {
        if (Send(parameter, value) != 0) {
            FetchLibraryError();
            return -905;
        }
    }
    // Keeps the caller's order and any duplicates: {13, 18, 13} is kept as {13, 13}.
    m_symbologies.clear();
    for (int32_t number : list)
        if (IsKeptSymbology(number))
            m_symbologies.push_back(number);
    return 0;
}

int32_t ScanApiScanner::GetSymbologies(std::vector<int32_t>& numbers)
{
    if (m_library == nullptr) {
        m_lastError = kNotInitialized;
        return -912;
    }
    // Answers from the list kept by the last successful SetSymbologies; the library itself is not
    // asked.
    numbers = m_symbologies;
    return 0;
}

// ---- Commands -------------------------------------------------------------------------

int32_t CmdScannerConnectScanApi(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    ScanApiScanner& driver = GetScannerDrivers(page).scanApi;
    if (!Succeeded(args, driver.LoadLibrary(), driver.LastError(), u"1.2120"))
        return 0;
    // Open stores this window and message, and OnEvent later sends there each scan that no read is
    // waiting for.
    const ui::HWND window = RedirectorWindow(page);
    return FinishConnectCommand(args, driver.Open(window, kScanApiScanMessage), driver.LastError(), u"1.2121",
                                [&] { driver.Unload(); });
}

int32_t CmdScannerCloseScanApi(CMyFormDlg* page, CommandArgs args)
{
    return DriverCloseCommand(page, args, &ScannerDrivers::scanApi, u"1.2122", u"1.2123");
}

int32_t CmdScannerEnableScanApi(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    ScanApiScanner& driver = GetScannerDrivers(page).scanApi;
    return EnableScanCommand(page, args, driver.LastError(), u"1.2124", [&](const CString& data, const CString& type) {
        return driver.Enable(data, type);
    });
}

int32_t CmdScannerDisableScanApi(CMyFormDlg* page, CommandArgs args)
{
    return DriverDisableCommand(page, args, &ScannerDrivers::scanApi, u"1.2125");
}

int32_t CmdScannerReadScanApi(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    ScanApiScanner& driver = GetScannerDrivers(page).scanApi;
    return ReadScanCommand<int32_t>(page, args, driver.LastError(), u"1.2126",
                                    [&](int32_t timeout, bool softTrigger, CString& data, int32_t& type) {
                                        // Read looks for trigger messages on the page's own
                                        // window, not on the redirector window that receives the
                                        // scans.
                                        return driver.Read(timeout, softTrigger, &data, &type, page->GetSafeHwnd());
                                    });
}

int32_t CmdScannerSetSymbologiesScanApi(CMyFormDlg* page, CommandArgs args)
{
    return DriverSetSymbologiesCommand(page, args, &ScannerDrivers::scanApi,
                                       SymbologyListField::AfterReference, u"1.2127");
}

int32_t CmdScannerGetSymbologiesScanApi(CMyFormDlg* page, CommandArgs args)
{
    return DriverGetSymbologiesCommand(page, args, &ScannerDrivers::scanApi, SymbologyZeros::Kept, u"1.2128");
}

// ---- The page's side --------------------------------------------------------------------

void HandleScanApiScanMessage(CMyFormDlg& page, ui::WPARAM wParam, ui::LPARAM lParam)
{
    // Only looks the drivers up. A page without state or without drivers ignores the message.
    ScannerDrivers* drivers = page.appState != nullptr ? FindScannerDrivers(*page.appState) : nullptr;
    CString text;
    if (drivers == nullptr || !drivers->scanApi.TakeScanText(lParam, text))
        return;  // not a scan of the driver
    // The text is copied: the library's thread may go on. OnScanned's actions may close
    // the scanner, which waits for that thread.
    ui::ReplyMessage(0);
    // The type reaches the page as unsigned decimal text.
    DeliverScan(page, drivers->scanApi, text, UIntToString(static_cast<uint32_t>(wParam)));
}

// Serves trigger messages that pass through the page's message handling; while a
// hardware-triggered Read waits, it takes them from the queue itself.
void FilterScanApiTrigger(CMyFormDlg& page, const ui::MSG& msg)
{
    if (page.appState == nullptr)
        return;
    ScannerDrivers* drivers = FindScannerDrivers(*page.appState);
    if (drivers == nullptr)
        return;
    const ui::UINT trigger = drivers->scanApi.TriggerMessage();
    // The test for 0 is needed because a message numbered 0 would otherwise match before the
    // trigger message is registered.
    if (trigger != 0 && msg.message == trigger)
        drivers->scanApi.OnTriggerMessage(msg.wParam);
}

}  // namespace scanners
