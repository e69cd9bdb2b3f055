// The Unitech driver: the two libraries bound at run time (the scanner-specific one by
// its registry name), registration of the redirector window for message 1037, enable and
// disable, blocking reads through the redirector's request with its event, the scan data
// taken within the length the library gives, and commands 417 to 421 with the page's
// handling of 1037.
#include "devices/scanners/UnitechScanner.h"

#include "devices/scanners/BarcodeTypes.h"
#include "devices/scanners/ScanCommands.h"
#include "devices/scanners/ScannerFrame.h"
#include "devices/scanners/Scanners.h"
#include "foundation/Conversions.h"
#include "foundation/SystemHelpers.h"
#include "pages/CMyFormDlg.h"
#include "platform/Registry.h"
#include "platform/ui/MessageQueue.h"
#include "runtime/AppState.h"
#include "runtime/MessageRedirector.h"

#include <vector>

namespace scanners {
namespace {

// Goes with result -912 wherever a method needs the bound library, or for a read the scan event,
// and finds it absent.
constexpr const char16_t* kNotInitialized = u"API not initialized!";
constexpr const char16_t* kConnectError = u"Error connecting to scanner device!";
// Divides a read's time-out into rounds and is also the pause at the end of a round: 3000 gives 30
// rounds, 250 gives 2.
constexpr uint32_t kReadStepMs = 100;
// A scan is far shorter; a larger length from the library is not trusted: the scan is
// taken up to this length.
// differs: reader-lengths-bounded
constexpr int32_t kMaximumScanBytes = 65535;

// The cast is unchecked: the function type must match the export's real signature. A missing
// export comes back as null, which the caller has to test.
template <typename Function>
Function Resolve(platform::ModuleHandle module, const char* name)
{
    return reinterpret_cast<Function>(platform::GetProcAddress(module, name));
}

}  // namespace

// The redirector holds a plain pointer to the scan event, which dies with this object. The pointer
// is withdrawn only if it is still this driver's, so another reader's request is left alone.
UnitechScanner::~UnitechScanner()
{
    if (m_redirector != nullptr && m_redirector->requestEvent == m_scanEvent.get()) {
        m_redirector->awaitedMessage = 0;
        m_redirector->requestEvent = nullptr;
    }
    FreeLibraries();
}

// Works from any state, including a half-finished load, because each handle is tested first. The
// function pointers are cleared with the handles since they point into the unloaded modules;
// ReadScanData relies on this when it tests m_getDataLength for null.
void UnitechScanner::FreeLibraries()
{
    if (m_scannerLibrary != nullptr)
        platform::FreeLibrary(m_scannerLibrary);
    if (m_usiLibrary != nullptr)
        platform::FreeLibrary(m_usiLibrary);
    m_scannerLibrary = nullptr;
    m_usiLibrary = nullptr;
    m_register = nullptr;
    m_unregister = nullptr;
    m_enableScan = nullptr;
    m_getData = nullptr;
    m_getDataLength = nullptr;
    m_readOk = nullptr;
    m_setScannerOn = nullptr;
}

// Returns an empty name for each failure: no key, no value, a value that is not text, or a failed
// read. LoadLibrary turns that into -801.
CString UnitechScanner::GetScannerLibraryName()
{
    platform::HKEY key{};
    if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Unitech America Inc.\\Scanner\\Settings",
                               platform::KEY_READ, &key) != 0)
        return CString();
    uint32_t type = 0;
    uint32_t size = 0;
    CString name;
    // The first query asks only for type and size, and the second fetches the bytes. If the value
    // grows in between, the second query fails and the name stays empty.
    if (platform::RegQueryValueEx(key, u"DLLSCANNERCONTROL", &type, nullptr, &size) == 0 &&
        (type == platform::REG_SZ || type == platform::REG_EXPAND_SZ) && size > 0) {
        std::vector<uint8_t> bytes(size + 2, 0);
        if (platform::RegQueryValueEx(key, u"DLLSCANNERCONTROL", &type, bytes.data(), &size) == 0) {
            std::u16string text;
            // Joins two bytes, low byte first, into one UTF-16 unit and stops at the first zero
            // unit, so 41 00 42 00 00 00 gives "AB". The i + 1 tests skip an odd last byte.
            for (size_t i = 0; i + 1 < size && i + 1 < bytes.size(); i += 2) {
                const char16_t unit = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
                if (unit == 0)
                    break;
                text.push_back(unit);
            }
            name = CString(text);
        }
    }
    platform::RegCloseKey(key);
    return name;
}

// Starts from a released state, so it can be called again while loaded. It succeeds only with both
// libraries loaded and all functions bound; each failure releases what was loaded, so a set
// m_usiLibrary is enough for the other methods to test. A missing name or library gives -801, a
// missing function -804.
int32_t UnitechScanner::LoadLibrary()
{
    FreeLibraries();
    const CString scannerName = GetScannerLibraryName();
    if (scannerName.IsEmpty()) {
        m_lastError = u"Error retrieving scanner specific DLL name from registry!";
        return -801;
    }
    m_usiLibrary = platform::LoadLibrary(u"USI.DLL");
    if (m_usiLibrary == nullptr) {
        m_lastError = CString(u"Error Loading DLL!\r\n") + GetLastErrorText(false);
        return -801;
    }
    const ExportBinding bindings[] = {
        {"USI_Register", reinterpret_cast<void**>(&m_register)},
        {"USI_Unregister", reinterpret_cast<void**>(&m_unregister)},
        {"USI_EnableScan", reinterpret_cast<void**>(&m_enableScan)},
        {"USI_GetData", reinterpret_cast<void**>(&m_getData)},
        {"USI_GetDataLength", reinterpret_cast<void**>(&m_getDataLength)},
        {"USI_ReadOK", reinterpret_cast<void**>(&m_readOk)},
    };
    // BindExports gives the index of the first binding it could not resolve, or a negative number
    // when all are bound; the index then names the function in the error text.
    if (const int missing = BindExports(m_usiLibrary, bindings); missing >= 0) {
        FreeLibraries();
        m_lastError = MissingExportText(u"USI.dll", bindings[static_cast<size_t>(missing)]);
        return -804;
    }
    m_scannerLibrary = platform::LoadLibrary(scannerName);
    if (m_scannerLibrary == nullptr) {
        // The system's error text is taken before the libraries are freed, because later system
        // calls can replace the thread's last error.
        m_lastError = CString(u"Error Loading scanner specific DLL!\r\n") + GetLastErrorText(false);
        FreeLibraries();
        return -801;
    }
    m_setScannerOn = Resolve<SetScannerOnFunction>(m_scannerLibrary, "SetScannerOn");
    if (m_setScannerOn == nullptr) {
        FreeLibraries();
        m_lastError = CString(u"Error loading ") + scannerName + u" function SetScannerOn!";
        return -804;
    }
    return 0;
}

// Needs a successful LoadLibrary. Registration comes first, then the event, then the hand-over to
// the redirector, so a failure at either of the first two steps leaves the redirector untouched. A
// null redirector registers window 0.
int32_t UnitechScanner::Connect(CTopWindowMessageRedirector* redirector, ui::UINT message)
{
    if (m_usiLibrary == nullptr) {
        m_lastError = kNotInitialized;
        return -912;
    }
    const uintptr_t window = redirector != nullptr ? static_cast<uintptr_t>(redirector->GetSafeHwnd().Value()) : 0;
    if (m_register(window, message) == 0) {
        m_lastError = kConnectError;
        return -910;
    }
    m_scanEvent = platform::CreateEvent(false, false, kUnitechScanEventName);
    if (m_scanEvent == nullptr) {
        m_lastError = u"Error creating event for scan signalling!";
        // Undoes the registration just made, so that a failed connect leaves no window registered.
        m_unregister();
        return -910;
    }
    m_scanMessage = message;
    m_redirector = redirector;
    if (m_redirector != nullptr) {
        // The event is attached but no message is awaited yet; ReadBarcode sets the awaited
        // message for the length of one read. Scans outside a read therefore go the normal way to
        // the page.
        m_redirector->awaitedMessage = 0;
        m_redirector->awaitedParameter = USI_SCAN_PARAMETER;
        m_redirector->requestEvent = m_scanEvent.get();
    }
    // A new connection starts with scanning off, and m_enabled has to agree, because ReadBarcode
    // and EndRead use it to decide whether to switch scanning themselves.
    m_enableScan(0);
    m_enabled = false;
    return 0;
}

// Withdraws the event from the redirector before destroying it, as the redirector keeps only a
// plain pointer. This happens even when the library is not loaded and the result is -912. The
// libraries stay loaded until Unload, but reads are refused from here on because the event is
// gone.
int32_t UnitechScanner::Close()
{
    if (m_redirector != nullptr) {
        m_redirector->awaitedMessage = 0;
        if (m_redirector->requestEvent == m_scanEvent.get())
            m_redirector->requestEvent = nullptr;
    }
    m_redirector = nullptr;
    m_scanEvent.reset();
    if (m_usiLibrary == nullptr) {
        m_lastError = kNotInitialized;
        return -912;
    }
    m_unregister();
    return 0;
}

int32_t UnitechScanner::Unload()
{
    FreeLibraries();
    return 0;
}

// The enabled state changes only when the library accepts the call, so after a failure it still
// describes the last accepted setting.
int32_t UnitechScanner::EnableScan(bool enable)
{
    if (m_usiLibrary == nullptr) {
        m_lastError = kNotInitialized;
        return -912;
    }
    if (m_enableScan(enable ? 1 : 0) == 0) {
        m_lastError = kConnectError;
        return -915;
    }
    m_enabled = enable;
    return 0;
}

// Shared by the blocking read and the message handler; the result stays in m_scanData and
// m_scanType for the caller to collect.
int32_t UnitechScanner::ReadScanData()
{
    if (m_getDataLength == nullptr)
        return 0;
    const int32_t length = m_getDataLength();
    if (length <= 0)
        return 0;
    // The buffer holds what the library says it gives; no more is read from it.
    const int32_t taken = length < kMaximumScanBytes ? length : kMaximumScanBytes;
    // One zero byte more than the length passed to the library, so the bytes stay terminated even
    // when the scan fills the whole length.
    std::vector<uint8_t> buffer(static_cast<size_t>(taken) + 1, 0);
    int32_t code = 0;
    m_getData(buffer.data(), taken, &code);
    std::u16string text;
    text.reserve(static_cast<size_t>(taken));
    // Each byte becomes one character of the same value, with no code page applied: byte E9
    // becomes U+00E9. Zero bytes inside the scan do not end the loop.
    for (int32_t i = 0; i < taken; ++i)
        text.push_back(static_cast<char16_t>(buffer[static_cast<size_t>(i)]));
    m_scanData = CString(text);
    m_scanType = MapUnitechSymbology(code);
    // Called only after the data and the code have been copied out and converted.
    m_readOk();
    return 0;
}

// Restores the state from before the read. Scanning is switched off only if the read had switched
// it on itself; a scanner enabled through EnableScan keeps scanning. Both the successful and the
// failed ends of the wait loop pass through here.
void UnitechScanner::EndRead(bool softTrigger)
{
    if (m_redirector != nullptr)
        m_redirector->awaitedMessage = 0;
    if (softTrigger)
        m_setScannerOn(0);
    if (!m_enabled)
        m_enableScan(0);
}

// Waits on the calling thread while the redirector turns the scan message into the event. Either
// output pointer may be null. The result is 0 with a scan, -912 when not connected, -915 when
// scanning cannot be switched on, and -903 for a time-out, a stopped page or a failed wait.
int32_t UnitechScanner::ReadBarcode(int32_t timeoutMs, bool softTrigger, CString* data, int32_t* type)
{
    if (m_usiLibrary == nullptr || m_scanEvent == nullptr) {
        m_lastError = kNotInitialized;
        return -912;
    }
    // The event is cleared before the redirector starts awaiting and before scanning goes on.
    // Clearing it later could lose a quick scan, and not clearing it would let a signal left from
    // an earlier read pass as a new one.
    m_scanEvent->Reset();
    if (m_redirector != nullptr)
        m_redirector->awaitedMessage = m_scanMessage;
    if (!m_enabled && m_enableScan(1) == 0) {
        // The trigger has not been touched yet, so only the awaited message needs undoing here and
        // EndRead is not called.
        if (m_redirector != nullptr)
            m_redirector->awaitedMessage = 0;
        m_lastError = kConnectError;
        return -915;
    }
    if (softTrigger)
        m_setScannerOn(1);
    // Whole division, so a remainder is dropped, and a time-out under 100 gives no rounds and ends
    // as timed out.
    const int32_t rounds = timeoutMs / static_cast<int32_t>(kReadStepMs);
    const ui::HWND window = m_redirector != nullptr ? m_redirector->GetSafeHwnd() : ui::HWND();
    bool got = false;
    for (int32_t round = 0; round < rounds && !got; ++round) {
        const uint32_t waited =
            platform::WaitForSingleObjectUnlessStopped(*m_scanEvent, static_cast<uint32_t>(rounds));
        if (waited == platform::kWaitObject0) {
            got = true;
            break;
        }
        // A set whose page ends stops waiting, as the time-out would.
        if (waited == platform::kWaitStopped)
            break;
        if (waited != platform::kWaitTimeout) {
            // EndRead runs before the error text is set, as at the other exits, so its library
            // calls cannot come between the text and the return.
            EndRead(softTrigger);
            m_lastError = u"Error waiting for scan event!";
            return -903;
        }
        // A scan message waiting for the redirector window reaches it here and sets the event.
        ui::MSG msg;
        // Only messages for the redirector window are taken, so other windows' input stays queued
        // during the read. WM_QUIT is the exception: PeekMessage returns it whatever the window
        // filter, which is why it is posted again. Without a window nothing is pumped.
        while (window != nullptr && ui::PeekMessage(&msg, window, 0, 0, ui::PM_REMOVE)) {
            if (msg.message == ui::WM_QUIT) {
                ui::PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop that owns the run
                break;
            }
            ui::TranslateMessage(&msg);
            ui::DispatchMessage(&msg);
        }
        // Dispatching may just have set the event, so it is tested without waiting; a scan then
        // ends the loop without the pause.
        if (platform::WaitForSingleObject(*m_scanEvent, 0) == platform::kWaitObject0)
            got = true;
        else if (platform::SleepUnlessThreadStopped(kReadStepMs))
            break;
    }
    if (got) {
        if (m_redirector != nullptr)
            m_redirector->awaitedMessage = 0;
        // Fetches the scan while the library is still enabled; EndRead may switch scanning off and
        // therefore comes after the copies.
        ReadScanData();
        if (data != nullptr)
            *data = m_scanData;
        if (type != nullptr)
            *type = m_scanType;
        EndRead(softTrigger);
        return 0;
    }
    EndRead(softTrigger);
    m_lastError = u"Timeout waiting for scan!";
    return -903;
}

// Loads the libraries again on each connect, which replaces earlier bindings, and only then
// registers the window. The cleanup passed along unloads the libraries, as Connect itself leaves
// them loaded when it fails.
int32_t CmdScannerConnectUnitech(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    UnitechScanner& driver = GetScannerDrivers(page).unitech;
    if (!Succeeded(args, driver.LoadLibrary(), driver.LastError(), u"1.1468"))
        return 0;
    return FinishConnectCommand(args, driver.Connect(page->appState->redirector.get(), kUnitechScanMessage),
                                driver.LastError(), u"1.1469", [&] { driver.Unload(); });
}

int32_t CmdScannerCloseUnitech(CMyFormDlg* page, CommandArgs args)
{
    return DriverCloseCommand(page, args, &ScannerDrivers::unitech, u"1.1470", u"1.1471");
}

int32_t CmdScannerEnableUnitech(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    UnitechScanner& driver = GetScannerDrivers(page).unitech;
    return EnableScanCommand(page, args, driver.LastError(), u"1.1472", [&](const CString& data, const CString& type) {
        // The target references are set before scanning goes on, so that the first scan message
        // already finds where to store its data and type.
        driver.SetReferences(data, type);
        return driver.EnableScan(true);
    });
}

// Only scanning stops: the registration, the event and the stored references remain, so a blocking
// read still works and switches scanning on for its own duration.
int32_t CmdScannerDisableUnitech(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    UnitechScanner& driver = GetScannerDrivers(page).unitech;
    return FinishScanCommand(args, driver.EnableScan(false), driver.LastError(), u"1.1473");
}

int32_t CmdScannerReadUnitech(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    UnitechScanner& driver = GetScannerDrivers(page).unitech;
    return ReadScanCommand<uint32_t>(page, args, driver.LastError(), u"1.1474",
                                     [&](int32_t timeout, bool softTrigger, CString& data, uint32_t& type) {
                                         // The driver reports the type as a signed number while
                                         // the shared read command stores an unsigned one, so it
                                         // passes through a local variable.
                                         int32_t number = 0;
                                         const int32_t result =
                                             driver.ReadBarcode(timeout, softTrigger, &data, &number);
                                         type = static_cast<uint32_t>(number);
                                         return result;
                                     });
}

// Handles scans that no blocking read is awaiting. Messages with another parameter are ignored, as
// are those that arrive after the libraries were unloaded, when there is nothing to fetch the data
// with.
void HandleUnitechScanMessage(CMyFormDlg& page, ui::WPARAM wParam, ui::LPARAM)
{
    if (wParam != USI_SCAN_PARAMETER)
        return;
    ScannerDrivers* drivers = page.appState != nullptr ? FindScannerDrivers(*page.appState) : nullptr;
    if (drivers == nullptr || !drivers->unitech.IsLoaded())
        return;
    UnitechScanner& driver = drivers->unitech;
    driver.ReadScanData();
    // Both references are copied before the first store, so storing the data cannot change where
    // the type goes.
    const CString dataReference = driver.DataReference();
    const CString typeReference = driver.TypeReference();
    StoreScannedText(page, dataReference, driver.ScanData());
    StoreScannedNumber(page, typeReference, UIntToString(static_cast<uint32_t>(driver.ScanType())));
    page.RaiseOnScanned();
}

}  // namespace scanners
