// The Psion driver: the imager library or the scanner SDK bound at load (the SDK by its
// decorated export names, its setting functions for 16-bit or wchar_t names), the
// receiver and the imager callback that complete a read or send the scan to the page
// with message 1041, the SDK's soft scan with its time-out setting, symbologies and
// integer settings, and commands 382 to 388 with the symbology commands of kind 3.
#include "devices/scanners/PsionScanner.h"

#include "devices/scanners/BarcodeTypes.h"
#include "devices/scanners/ScanCommands.h"
#include "devices/scanners/ScannerFrame.h"
#include "devices/scanners/Scanners.h"
#include "foundation/Conversions.h"
#include "foundation/NumberFormat.h"
#include "foundation/SystemHelpers.h"
#include "pages/CMyFormDlg.h"
#include "platform/Device.h"
#include "platform/Threads.h"
#include "platform/ui/MessageQueue.h"
#include "runtime/AppState.h"

#include <array>
#include <cmath>

namespace scanners {
namespace {

// Goes with -912 through NotLoaded. The next text goes with -917 for calls the loaded library has
// no counterpart for, and the two after it with -915.
constexpr const char16_t* kNotInitialized = u"API not initialized!";
constexpr const char16_t* kNotSupported = u"Function not supported!";
constexpr const char16_t* kEnableError = u"Error enabling scanner!";
constexpr const char16_t* kDisableError = u"Error disabling scanner!";
constexpr int32_t kReadStepMs = 100;

// The read's status values.
constexpr int32_t kWaiting = 0;
// The receiver methods write these values from the library's thread: Deliver stores 1,
// OnScanFailed 2 or 3. Read resets the status to 0 before each scan and waits for it to change.
constexpr int32_t kDataReady = 1;
constexpr int32_t kTimedOut = 2;
constexpr int32_t kFailed = 3;
// The SDK's failure code of a scan that timed out.
constexpr int32_t kSdkScanTimeout = 5;

// The context is the driver object that Open passed to m_imagerConnect, handed back with each
// scan.
void ImagerDataCallback(void* context, const uint16_t* text, int32_t code)
{
    if (context != nullptr)
        static_cast<PsionScanner*>(context)->OnImagerData(CString(reinterpret_cast<const char16_t*>(text)), code);
}

// Runs an SDK call that may throw: false when it did.
template <typename Call>
bool Guarded(Call call)
{
    // No exception leaves this function, so callers turn false into their own error code. What the
    // call had assigned before the throw stays assigned.
    try {
        call();
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

PsionScanner::~PsionScanner()
{
    const platform::RunEndNoUnwinding noUnwinding;
    // The libraries call this object from their own threads: take it back from them first.
    // differs: psion-released-at-end
    if (m_registered) {
        if (UsesImager())
            m_imagerDisconnect();
        else if (m_sdkLibrary != nullptr)
            Guarded([this] { m_deregister(this); });
    }
    // Comes after the deregistration, because m_deregister is code inside the library that is
    // unloaded here.
    FreeSdk();
}

// The answer of the SDK branches when no SDK is loaded; it sets the text and the code together.
int32_t PsionScanner::NotLoaded()
{
    m_lastError = kNotInitialized;
    return -912;
}

// Only the SDK handle is released. Its bound pointers keep their old values, so m_sdkLibrary has
// to be tested before they are called.
void PsionScanner::FreeSdk()
{
    if (m_sdkLibrary != nullptr)
        platform::FreeLibrary(m_sdkLibrary);
    m_sdkLibrary = nullptr;
}

// m_imagerLibrary is set as the last step, after all nine functions are bound and the imager has
// been initialised. Until then it stays null, so a library that is present but finds no imager
// does not count as loaded.
int32_t PsionScanner::LoadImager()
{
    m_imagerLibrary = nullptr;
    platform::ModuleHandle library = platform::LoadLibrary(u"PsionDLL.dll");
    if (library == nullptr) {
        m_lastError = CString(u"Error Loading DLL!\r\n") + GetLastErrorText(false);
        return -801;
    }
    const std::array<ExportBinding, 9> exports{{
        {"ImagerInitialize", reinterpret_cast<void**>(&m_imagerInitialize)},
        {"ImagerUninitialize", reinterpret_cast<void**>(&m_imagerUninitialize)},
        {"ImagerConnect", reinterpret_cast<void**>(&m_imagerConnect)},
        {"ImagerDisconnect", reinterpret_cast<void**>(&m_imagerDisconnect)},
        {"ImagerEnable", reinterpret_cast<void**>(&m_imagerEnable)},
        {"ImagerDisable", reinterpret_cast<void**>(&m_imagerDisable)},
        {"ImagerScanBarcode", reinterpret_cast<void**>(&m_imagerScanBarcode)},
        {"ImagerSetEnabledSymbologies", reinterpret_cast<void**>(&m_imagerSetSymbologies)},
        {"ImagerGetEnabledSymbologies", reinterpret_cast<void**>(&m_imagerGetSymbologies)},
    }};
    const int missing = BindExports(library, exports);
    if (missing >= 0) {
        m_lastError = MissingExportText(u"PsionDLL.dll", exports[static_cast<size_t>(missing)]);
        return -804;
    }
    if (m_imagerInitialize() != 0) {
        m_lastError = u"Error initializing imager API or no imager found!";
        return -910;
    }
    m_imagerLibrary = library;
    return 0;
}

// Tries the imager library first and takes any failure there as a reason to go on to the SDK, so
// the codes returned to the caller come from the SDK part. The device check is made only on that
// second way.
int32_t PsionScanner::LoadLibrary(bool deviceCheck)
{
    // The imager library is kept loaded once tried: it is never freed.
    if (LoadImager() == 0)
        return 0;
    FreeSdk();
    if (deviceCheck) {
        // Upper case makes the search independent of how the device writes its name: "Psion" and
        // "PSION" both match.
        CString oem = platform::GetOemInfo().Left(1023);
        oem.MakeUpper();
        if (oem.Find(u"PSION") < 0) {
            m_lastError = u"Error validating PSION device!";
            return -801;
        }
    }
    // Two library names are tried in turn; the error text below therefore belongs to the second
    // attempt.
    m_sdkLibrary = platform::LoadLibrary(u"MdsdkCpp2005.dll");
    if (m_sdkLibrary == nullptr)
        m_sdkLibrary = platform::LoadLibrary(u"PtxSdkCpp.dll");
    if (m_sdkLibrary == nullptr) {
        m_lastError = CString(u"Error Loading DLL!\r\n") + GetLastErrorText(false);
        return -801;
    }
    struct SdkExport {
        const char* shortName;
        void** slot;
        const char* name;
        const char* wideName;  // the wchar_t form, tried when the first is missing
    };
    // Only the two setting functions have a second name. For the other exports a missing first
    // name ends the load.
    const SdkExport exports[] = {
        {"ScannerSupported", reinterpret_cast<void**>(&m_scannerSupported), kPsionSdkScannerSupported, nullptr},
        {"Scan", reinterpret_cast<void**>(&m_scan), kPsionSdkScan, nullptr},
        {"RegisterWithScanner", reinterpret_cast<void**>(&m_register), kPsionSdkRegisterWithScanner, nullptr},
        {"DeregisterWithScanner", reinterpret_cast<void**>(&m_deregister), kPsionSdkDeregisterWithScanner, nullptr},
        {"InternalScannerPresent", reinterpret_cast<void**>(&m_internalPresent), kPsionSdkInternalScannerPresent,
         nullptr},
        {"ExternalScannerPresent", reinterpret_cast<void**>(&m_externalPresent), kPsionSdkExternalScannerPresent,
         nullptr},
        {"ScannerEnabled", reinterpret_cast<void**>(&m_scannerEnabledQuery), kPsionSdkScannerEnabled, nullptr},
        {"SetScannerEnabled", reinterpret_cast<void**>(&m_setScannerEnabled), kPsionSdkSetScannerEnabled, nullptr},
        {"GetIntegerSetting", reinterpret_cast<void**>(&m_getSetting16), kPsionSdkGetIntegerSetting16,
         kPsionSdkGetIntegerSettingWide},
        {"ApplySettingChanges", reinterpret_cast<void**>(&m_applySettings), kPsionSdkApplySettingChanges, nullptr},
        {"SetIntegerSetting", reinterpret_cast<void**>(&m_setSetting16), kPsionSdkSetIntegerSetting16,
         kPsionSdkSetIntegerSettingWide},
    };
    // Cleared first, so that a pointer from an SDK loaded earlier is not left standing when this
    // one offers the 16-bit form.
    m_getSettingWide = nullptr;
    m_setSettingWide = nullptr;
    for (const SdkExport& entry : exports) {
        *entry.slot = platform::GetProcAddress(m_sdkLibrary, entry.name);
        // If only the wchar_t form exists, its address goes to the wide member and the 16-bit slot
        // stays null. GetSetting and SetSetting choose between the two by that null.
        if (*entry.slot == nullptr && entry.wideName != nullptr) {
            void* wide = platform::GetProcAddress(m_sdkLibrary, entry.wideName);
            // The slot's address tells which of the two setting functions the entry is for.
            if (entry.slot == reinterpret_cast<void**>(&m_getSetting16))
                m_getSettingWide = reinterpret_cast<GetSettingWideFunction>(wide);
            else
                m_setSettingWide = reinterpret_cast<SetSettingWideFunction>(wide);
            if (wide != nullptr)
                continue;
        }
        if (*entry.slot == nullptr) {
            // One missing function gives up the whole SDK, so a non-null m_sdkLibrary after
            // loading means that each function can be called in one of its forms.
            FreeSdk();
            m_lastError = CString(u"Error loading PtxSdkCpp.dll function ") + entry.shortName + u"!";
            return -804;
        }
    }
    return 0;
}

// Needs a loaded SDK: LoadLibrary succeeds only with one of the two forms bound, so the wide one
// is called without a test. It may throw and is therefore called inside Guarded.
int PsionScanner::GetSetting(const CString& name)
{
    if (m_getSetting16 != nullptr)
        return m_getSetting16(name.Str());
    return m_getSettingWide(std::wstring(name.Str().begin(), name.Str().end()));
}

// Hands the value to the SDK only; m_applySettings is a separate step which the callers take when
// they want it. Like GetSetting, it is called inside Guarded.
void PsionScanner::SetSetting(const CString& name, int value)
{
    if (m_setSetting16 != nullptr)
        m_setSetting16(name.Str(), value);
    else
        m_setSettingWide(std::wstring(name.Str().begin(), name.Str().end()), value);
}

int32_t PsionScanner::Open(ui::HWND eventWindow)
{
    // Stored before registering, because a scan can come in from the library's thread as soon as
    // the registration stands, and Deliver sends it to this window.
    m_eventWindow.store(eventWindow.Value());
    if (UsesImager()) {
        const int32_t result = m_imagerConnect(this, ImagerDataCallback);
        m_registered = result == 0;
        return result;
    }
    if (m_sdkLibrary == nullptr)
        return NotLoaded();
    bool supported = false;
    // The flag starts as false, so a call that throws and a scanner that is not supported end the
    // same way.
    if (!Guarded([&] { supported = m_scannerSupported(); }) || !supported) {
        m_lastError = u"Scanning not supported or no scanner present!";
        return -910;
    }
    bool internal = false;
    bool external = false;
    // Either scanner is enough. If one of the two queries throws, the open fails, even when the
    // other had found a scanner.
    if (!Guarded([&] {
            internal = m_internalPresent();
            external = m_externalPresent();
        }) ||
        (!internal && !external)) {
        m_lastError = u"No scanner present!";
        return -910;
    }
    if (!Guarded([this] { m_register(this); })) {
        m_lastError = u"Error registering scanner handler!";
        return -910;
    }
    m_registered = true;
    // A failed query does not fail the open. The scanner is taken as disabled, so Read will switch
    // it on for itself.
    if (!Guarded([this] { m_scannerEnabled = m_scannerEnabledQuery(); }))
        m_scannerEnabled = false;
    // -1 equals no time-out of zero or more, so after a failed query the first Read writes the
    // setting.
    if (!Guarded([this] { m_softScanTimeout = GetSetting(kPsionSoftScanTimeout); }))
        m_softScanTimeout = -1;
    return 0;
}

int32_t PsionScanner::Close()
{
    if (UsesImager()) {
        const int32_t result = m_imagerDisconnect();
        // Cleared only on success, so after a failed disconnect the destructor tries once more.
        if (result == 0)
            m_registered = false;
        return result;
    }
    if (m_sdkLibrary == nullptr)
        return NotLoaded();
    if (!Guarded([this] { m_deregister(this); })) {
        m_lastError = u"Error deregistering scanner handler!";
        return -910;
    }
    // Reached only when the SDK let go of this object; after an exception the flag stays set for
    // the destructor.
    m_registered = false;
    return 0;
}

int32_t PsionScanner::Unload()
{
    if (UsesImager()) {
        const int32_t result = m_imagerUninitialize();
        // Forgotten whatever the result was. The module itself stays loaded, and the next
        // LoadImager binds and initialises it anew.
        m_imagerLibrary = nullptr;
        return result;
    }
    FreeSdk();
    return 0;
}

int32_t PsionScanner::Enable()
{
    if (UsesImager())
        return m_imagerEnable();
    if (m_sdkLibrary == nullptr)
        return NotLoaded();
    if (!Guarded([this] { m_setScannerEnabled(true); })) {
        m_lastError = kEnableError;
        return -915;
    }
    // Changed only after the SDK call went through, because Read uses it to decide whether it has
    // to enable the scanner and disable it afterwards. The imager branch keeps no such state.
    m_scannerEnabled = true;
    return 0;
}

int32_t PsionScanner::Disable()
{
    if (UsesImager())
        return m_imagerDisable();
    if (m_sdkLibrary == nullptr)
        return NotLoaded();
    if (!Guarded([this] { m_setScannerEnabled(false); })) {
        m_lastError = kDisableError;
        return -915;
    }
    m_scannerEnabled = false;
    return 0;
}

// The imager scans within one blocking call. The SDK only starts a scan, and its receiver reports
// the outcome through m_readStatus while this thread waits. Both pointers must be valid, as they
// are written without a test; `flag` is used by the imager only.
int32_t PsionScanner::Read(CString* data, CString* type, int32_t timeoutMs, bool flag)
{
    if (UsesImager()) {
        const uint16_t* text = nullptr;
        int32_t code = 0;
        const int32_t result = m_imagerScanBarcode(&text, &code, flag ? 1 : 0, timeoutMs);
        if (result == 0) {
            *data = CString(reinterpret_cast<const char16_t*>(text));
            *type = IntToString(code);
            return 0;
        }
        // Both libraries' outcomes are brought to the same codes: -916 for a time-out and -903 for
        // any other failure.
        m_lastError = result == IMAGER_TIMEOUT ? u"Timeout reading barcode!" : u"Unable to read barcode!";
        return result == IMAGER_TIMEOUT ? -916 : -903;
    }
    if (m_sdkLibrary == nullptr)
        return NotLoaded();
    // The SDK's setting is in whole seconds: 5000 ms gives 5 and 2600 ms gives 3. The waiting loop
    // below still counts with the milliseconds.
    const int32_t seconds = static_cast<int32_t>(RoundToDecimals(timeoutMs * 0.001, 0));
    if (seconds != m_softScanTimeout) {
        if (!Guarded([&] {
                SetSetting(kPsionSoftScanTimeout, seconds);
                m_applySettings();
            })) {
            m_lastError = u"Error setting scanner properties!";
            return -910;
        }
        // Remembered only after the change was applied, so a failed attempt is repeated by the
        // next Read, while an unchanged time-out costs no SDK call.
        m_softScanTimeout = seconds;
    }
    const bool wasEnabled = m_scannerEnabled;
    if (!wasEnabled && !Guarded([this] { m_setScannerEnabled(true); })) {
        m_lastError = kEnableError;
        return -915;
    }
    // Both values are set before the scan starts. Set later, a quick scan could go to the page as
    // a message, or its status could be wiped out by the reset.
    m_deliverByMessage.store(false);
    m_readStatus.store(kWaiting);
    // Counting from -100 gives the loop one step more than the time-out: 1000 ms allows 11 steps,
    // up to about 1100 ms, so the SDK's own time-out has some room to be reported first. If the
    // start throws, the status stays at waiting and the read ends with -903.
    if (Guarded([this] { m_scan(); })) {
        // The receiver runs on the library's thread; messages sent to this one meanwhile
        // are served, so a scan that was on its way to the page does not hold it up.
        for (int32_t elapsed = -kReadStepMs; m_readStatus.load() == kWaiting && elapsed < timeoutMs;
             elapsed += kReadStepMs)
            ui::WaitServingSent([this] { return m_readStatus.load() != kWaiting; }, kReadStepMs);
    }
    // From here scans go to the page again. The status is read after the switch, so a scan that
    // was completed for this read just before it still counts.
    m_deliverByMessage.store(true);
    const int32_t status = m_readStatus.load();
    if (status == kDataReady) {
        // Deliver writes the data and type from the library's thread under the same lock.
        std::lock_guard<std::mutex> guard(m_scanLock);
        *data = m_data;
        *type = IntToString(m_type);
    }
    // Puts back the state found at the start. A failure gives -915 even after a good scan, though
    // the data and type have been filled in by then.
    if (!wasEnabled && !Guarded([this] { m_setScannerEnabled(false); })) {
        m_lastError = kDisableError;
        return -915;
    }
    if (status == kDataReady)
        return 0;
    m_lastError = status == kTimedOut ? u"Timeout reading barcode!" : u"Unable to read barcode!";
    return status == kTimedOut ? -916 : -903;
}

int32_t PsionScanner::SetSymbologies(const std::vector<int32_t>& codes)
{
    // Only the imager takes a list; the SDK branch answers -917. An empty list is passed on with a
    // count of 0.
    if (UsesImager())
        return m_imagerSetSymbologies(codes.data(), static_cast<int32_t>(codes.size()));
    if (m_sdkLibrary == nullptr)
        return NotLoaded();
    m_lastError = kNotSupported;
    return -917;
}

int32_t PsionScanner::GetSymbologies(std::vector<int32_t>& codes)
{
    codes.clear();
    if (UsesImager()) {
        // The library is given no size for the array, so it gets room for the maximum number of
        // symbologies.
        std::vector<int32_t> room(IMAGER_MAXIMUM_SYMBOLOGIES, 0);
        int32_t count = 0;
        const int32_t result = m_imagerGetSymbologies(room.data(), &count);
        if (result != 0)
            return result;
        // differs: reader-lengths-bounded
        // Never more than the room the library was given.
        const int32_t taken = std::clamp<int32_t>(count, 0, IMAGER_MAXIMUM_SYMBOLOGIES);
        codes.assign(room.begin(), room.begin() + taken);
        return 0;
    }
    if (m_sdkLibrary == nullptr)
        return NotLoaded();
    // With the SDK the list is empty and the call still succeeds, unlike SetSymbologies.
    return 0;
}

int32_t PsionScanner::SetProperty(const CString& name, int32_t value, bool apply)
{
    if (UsesImager()) {
        m_lastError = kNotSupported;
        return -917;
    }
    if (m_sdkLibrary == nullptr)
        return NotLoaded();
    if (!Guarded([&] {
            SetSetting(name, value);
            // Without apply the value is only handed over, so several settings can be set and then
            // applied together with the last one.
            if (apply)
                m_applySettings();
        })) {
        m_lastError = u"Error setting property!";
        return -905;
    }
    return 0;
}

int32_t PsionScanner::GetProperty(const CString& name, int32_t& value)
{
    if (UsesImager()) {
        m_lastError = kNotSupported;
        return -917;
    }
    if (m_sdkLibrary == nullptr)
        return NotLoaded();
    // When the SDK throws, `value` keeps what the caller had put in it.
    if (!Guarded([&] { value = GetSetting(name); })) {
        m_lastError = u"Error reading property!";
        return -905;
    }
    return 0;
}

void PsionScanner::OnScannedData(const PsionTeklogix::Scanner::ScanResult* result)
{
    // A report without a good result is dropped and the status stays as it is, so a waiting Read
    // goes on waiting.
    if (result == nullptr || result->result != 0)
        return;
    Deliver(CString(result->text), MapPsionSymbology(result->symbology));
}

// A missing failure record counts as a plain failure, and only code 5 as a time-out. Outside a
// read the stored value has no effect, since Read resets it before it scans.
void PsionScanner::OnScanFailed(const PsionTeklogix::Scanner::ScanFailure* failure)
{
    m_readStatus.store(failure != nullptr && failure->code == kSdkScanTimeout ? kTimedOut : kFailed);
}

void PsionScanner::OnImagerData(const CString& text, int32_t code)
{
    // The imager's code is passed on as it comes, whereas OnScannedData maps the SDK's symbology
    // first.
    Deliver(text, code);
}

void PsionScanner::Deliver(const CString& data, int32_t type)
{
    {
        // Held only for the two assignments. If it were still held during the send below, the
        // page's thread could stand waiting for it in Read while this thread waits for the page.
        std::lock_guard<std::mutex> guard(m_scanLock);
        m_data = data;
        m_type = type;
    }
    // False only while an SDK Read is waiting. The status is set after the data, so Read finds the
    // complete scan once it sees the change.
    if (!m_deliverByMessage.load()) {
        m_readStatus.store(kDataReady);
        return;
    }
    // The page, on its own thread, stores the scan this message carries and raises
    // OnScanned; this thread waits until it has.
    // differs: psion-scan-stored-by-page
    PsionScan scan{data, type};
    // The message carries the address of a local variable, which works because SendMessage returns
    // only after the window has handled it. A posted message would find the scan gone.
    ui::SendMessage(ui::HWND::FromValue(m_eventWindow.load()), kPsionScanMessageNumber, 0,
                    reinterpret_cast<ui::LPARAM>(&scan));
}

int32_t CmdScannerConnectPsion(CMyFormDlg* page, CommandArgs args, bool deviceCheck)
{
    if (!HasApplicationState(page))
        return 0;
    PsionScanner& driver = GetScannerDrivers(page).psion;
    // Loading and opening report different error numbers, so the page can tell a missing library
    // from a missing scanner.
    if (!Succeeded(args, driver.LoadLibrary(deviceCheck), driver.LastError(), u"1.1412"))
        return 0;
    const ui::HWND window = RedirectorWindow(page);
    return FinishScanCommand(args, driver.Open(window), driver.LastError(), u"1.1413");
}

int32_t CmdScannerConnectPsionChecked(CMyFormDlg* page, CommandArgs args)
{
    return CmdScannerConnectPsion(page, std::move(args), true);
}

int32_t CmdScannerConnectPsionCall(CMyFormDlg* page, CommandArgs args, const CommandCall& call)
{
    // The call's number decides about the device check: 0 leaves it out, any other value asks for
    // it.
    return CmdScannerConnectPsion(page, std::move(args), call.number != 0);
}

int32_t CmdScannerClosePsion(CMyFormDlg* page, CommandArgs args)
{
    return DriverCloseCommand(page, args, &ScannerDrivers::psion, u"1.1414", u"1.1415");
}

int32_t CmdScannerEnablePsion(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    PsionScanner& driver = GetScannerDrivers(page).psion;
    return EnableScanCommand(page, args, driver.LastError(), u"1.1416", [&](const CString& data, const CString& type) {
        // Set before the scanner is enabled, so that a scan coming in right away has its
        // references.
        driver.SetReferences(data, type);
        return driver.Enable();
    });
}

int32_t CmdScannerDisablePsion(CMyFormDlg* page, CommandArgs args)
{
    return DriverDisableCommand(page, args, &ScannerDrivers::psion, u"1.1417");
}

int32_t CmdScannerReadPsion(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    PsionScanner& driver = GetScannerDrivers(page).psion;
    // Read gives the type as text here, hence the CString form of the shared command.
    return ReadScanCommand<CString>(page, args, driver.LastError(), u"1.1418",
                                    [&](int32_t timeout, bool flag, CString& data, CString& type) {
                                        return driver.Read(&data, &type, timeout, flag);
                                    });
}

int32_t CmdScannerSetPropertyPsion(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    // The fields are taken in the order they stand in the command: name, value, then the apply
    // mark, of which only 1 means yes. These lines can't change places.
    const CString name = fields.Text();
    const int32_t value = fields.Number();
    const bool apply = fields.Number() == 1;
    PsionScanner& driver = GetScannerDrivers(page).psion;
    return FinishScanCommand(args, driver.SetProperty(name, value, apply), driver.LastError(), u"1.1419");
}

int32_t CmdScannerGetPropertyPsion(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    const CString name = fields.Text();
    const CString valueReference = fields.Reference();
    PsionScanner& driver = GetScannerDrivers(page).psion;
    int32_t value = 0;
    // On failure nothing is written to the page's reference; the value is stored only after a
    // successful query.
    if (!Succeeded(args, driver.GetProperty(name, value), driver.LastError(), u"1.1420"))
        return 0;
    StoreNumber(page, valueReference, IntToString(value), args);
    ReportSuccess(args);
    return 0;
}

int32_t CmdScannerSetSymbologiesPsion(CMyFormDlg* page, CommandArgs args)
{
    return DriverSetSymbologiesCommand(page, args, &ScannerDrivers::psion, SymbologyListField::First, u"1.1924");
}

int32_t CmdScannerGetSymbologiesPsion(CMyFormDlg* page, CommandArgs args)
{
    return DriverGetSymbologiesCommand(page, args, &ScannerDrivers::psion, SymbologyZeros::LeftOut, u"1.1925");
}

void HandlePsionScanMessage(CMyFormDlg& page, ui::WPARAM, ui::LPARAM lParam)
{
    // The scan belongs to Deliver's waiting thread and is valid only until this handler returns,
    // so its address must not be kept.
    const auto* scan = reinterpret_cast<const PsionScan*>(lParam);
    ScannerDrivers* drivers = page.appState != nullptr ? FindScannerDrivers(*page.appState) : nullptr;
    if (scan != nullptr && drivers != nullptr)
        DeliverScan(page, drivers->psion, scan->data, IntToString(scan->type));
    else
        page.RaiseOnScanned();  // nothing to store, OnScanned all the same
}

}  // namespace scanners
