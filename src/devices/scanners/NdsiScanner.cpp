// The NDSI driver: ndsice.dll bound at run time, the client opened with the data
// callback, reading enabled and disabled, reads that wait for the callback in steps of
// 100 ms, scans outside a read sent to the redirector window as message 1048, and
// commands 588 to 594 with the page's handling of 1048.
#include "devices/scanners/NdsiScanner.h"

#include "devices/scanners/ScanCommands.h"
#include "devices/scanners/Scanners.h"
#include "foundation/Conversions.h"
#include "foundation/SystemHelpers.h"
#include "pages/CMyFormDlg.h"
#include "platform/ui/MessageQueue.h"
#include "runtime/AppState.h"
#include "runtime/MessageRedirector.h"

namespace scanners {
namespace {

constexpr const char16_t* kNotInitialized = u"API not initialized!";
constexpr int32_t kReadStepMs = 100;
// A scan is far shorter; a longer count from the library is not trusted.
// A scan is taken up to this length, whatever length the library gives.
// differs: reader-lengths-bounded
constexpr int32_t kMaximumScanBytes = 65535;

}  // namespace

// A client still open is closed first: the library must not call back into a driver
// that is gone, nor run a thread in a library that is unloaded.
NdsiScanner::~NdsiScanner()
{
    // differs: ndsi-released-at-end
    Unload();
}

void NdsiScanner::FreeLibrary()
{
    if (m_library != nullptr)
        platform::FreeLibrary(m_library);
    m_library = nullptr;
}

int32_t NdsiScanner::LoadLibrary()
{
    FreeLibrary();
    m_library = platform::LoadLibrary(u"ndsice.dll");
    if (m_library == nullptr)
        return Fail(-801, CString(u"Error Loading ndsice.dll!\r\n") + GetLastErrorText(false));
    const ExportBinding bindings[] = {
        {"NDSI_InitClient", reinterpret_cast<void**>(&m_initClient)},
        {"NDSI_CloseClient", reinterpret_cast<void**>(&m_closeClient)},
        {"NDSI_EnableRead", reinterpret_cast<void**>(&m_enableRead)},
        {"NDSI_DisableRead", reinterpret_cast<void**>(&m_disableRead)},
        {"NDSI_StartRead", reinterpret_cast<void**>(&m_startRead)},
        {"NDSI_StopRead", reinterpret_cast<void**>(&m_stopRead)},
    };
    if (const int missing = BindExports(m_library, bindings); missing >= 0) {
        FreeLibrary();
        return Fail(-804, MissingExportText(u"ndsice.dll", bindings[static_cast<size_t>(missing)]));
    }
    return 0;
}

int32_t NdsiScanner::Init(ui::HWND window)
{
    if (m_library == nullptr)
        return Fail(-912, kNotInitialized);
    // The callback may come as soon as the client is open: its window is there first.
    m_eventWindow.store(window.Value());
    m_client = m_initClient(0, &NdsiScanner::DataCallback, this);
    if (m_client == 0)
        return Fail(-910, u"Error initializing NDSI API!");
    m_disableRead(m_client);
    return 0;
}

int32_t NdsiScanner::Disconnect()
{
    if (m_library == nullptr)
        return Fail(-912, kNotInitialized);
    if (m_client != 0) {
        m_enableRead(m_client);
        m_closeClient(m_client);
        m_client = 0;
    }
    return 0;
}

int32_t NdsiScanner::Unload()
{
    if (m_library != nullptr) {
        if (m_client != 0)
            m_closeClient(m_client);
        m_client = 0;
        FreeLibrary();
    }
    return 0;
}

int32_t NdsiScanner::Enable()
{
    if (m_library == nullptr || m_client == 0)
        return Fail(-912, kNotInitialized);
    if (m_enableRead(m_client) != 0)
        return Fail(-905, u"Error enabling scanner!");
    m_enabled = true;
    return 0;
}

int32_t NdsiScanner::Disable()
{
    if (m_library == nullptr || m_client == 0)
        return Fail(-912, kNotInitialized);
    if (m_disableRead(m_client) != 0)
        return Fail(-905, u"Error disabling scanner!");
    m_enabled = false;
    return 0;
}

void NdsiScanner::DataCallback(int32_t, int32_t symbology, const uint8_t* data, int32_t length, void* user)
{
    if (user != nullptr)
        static_cast<NdsiScanner*>(user)->OnScan(symbology, data, length);
}

void NdsiScanner::OnScan(int32_t symbology, const uint8_t* data, int32_t length)
{
    const int32_t count = data == nullptr || length < 0 ? 0 : std::min(length, kMaximumScanBytes);
    const CString text = MultiByteToString(reinterpret_cast<const char*>(data), count, 0);
    if (m_readPending.load()) {
        {
            std::lock_guard<std::mutex> guard(m_readLock);
            m_readData = text;
            m_readType = symbology;
        }
        m_readDone.store(true);
        return;
    }
    // The text lives for the duration of the send only.
    ui::SendMessage(ui::HWND::FromValue(m_eventWindow.load()), kNdsiScanMessage,
                    reinterpret_cast<ui::WPARAM>(&text), static_cast<ui::LPARAM>(symbology));
}

int32_t NdsiScanner::Read(int32_t timeoutMs, bool softTrigger, CString* data, int32_t* symbology)
{
    if (m_library == nullptr || m_client == 0)
        return Fail(-912, kNotInitialized);
    // Cleared before the read is announced and triggered: the library may call back
    // from its own thread while the trigger call is still running.
    // differs: ndsi-read-keeps-early-scan
    m_readDone.store(false);
    m_readPending.store(true);
    if (!m_enabled && m_enableRead(m_client) != 0) {
        m_readPending.store(false);
        return Fail(-905, u"Error enabling scanner!");
    }
    if (softTrigger)
        m_startRead(m_client);
    // Sleeps serve messages sent to this thread, so a sender is never held up.
    for (int32_t round = timeoutMs / kReadStepMs; round > 0 && !m_readDone.load(); --round)
        ui::WaitServingSent([this] { return m_readDone.load(); }, kReadStepMs);
    if (!m_enabled && m_disableRead(m_client) != 0) {
        m_readPending.store(false);
        return Fail(-905, u"Error disabling scanner!");
    }
    m_readPending.store(false);
    if (m_readDone.load()) {
        std::lock_guard<std::mutex> guard(m_readLock);
        if (data != nullptr)
            *data = m_readData;
        if (symbology != nullptr)
            *symbology = m_readType;
        return 0;
    }
    m_stopRead(m_client);
    return Fail(-903, u"Timeout waiting for scan!");
}

int32_t NdsiScanner::SetSymbologies(const std::vector<int32_t>&)
{
    if (m_library == nullptr || m_client == 0)
        return Fail(-912, kNotInitialized);
    return Fail(-917, u"Function not supported by this API!");
}

int32_t NdsiScanner::GetSymbologies(std::vector<int32_t>& numbers)
{
    numbers.clear();
    if (m_library == nullptr || m_client == 0)
        return Fail(-912, kNotInitialized);
    return Fail(-917, u"Function not supported by this API!");
}

int32_t CmdScannerConnectNdsi(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    NdsiScanner& driver = GetScannerDrivers(page).ndsi;
    if (!Succeeded(args, driver.LoadLibrary(), driver.LastError(), u"1.2223"))
        return 0;
    const int32_t result = driver.Init(RedirectorWindow(page));
    if (result != 0) {
        driver.Unload();
        ReportFailure(args, result, driver.LastError(), u"1.2224");
        return 0;
    }
    ReportSuccess(args);
    return 0;
}

int32_t CmdScannerCloseNdsi(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    NdsiScanner& driver = GetScannerDrivers(page).ndsi;
    if (!Succeeded(args, driver.Disconnect(), driver.LastError(), u"1.2225"))
        return 0;
    return FinishScanCommand(args, driver.Unload(), driver.LastError(), u"1.2226");
}

int32_t CmdScannerEnableNdsi(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    NdsiScanner& driver = GetScannerDrivers(page).ndsi;
    return EnableScanCommand(page, args, driver.LastError(), u"1.2227", [&](const CString& data, const CString& type) {
        driver.SetReferences(data, type);
        return driver.Enable();
    });
}

int32_t CmdScannerDisableNdsi(CMyFormDlg* page, CommandArgs args)
{
    return DriverDisableCommand(page, args, &ScannerDrivers::ndsi, u"1.2228");
}

int32_t CmdScannerReadNdsi(CMyFormDlg* page, CommandArgs args)
{
    return DriverReadCommand(page, args, &ScannerDrivers::ndsi, u"1.2229");
}

int32_t CmdScannerSetSymbologiesNdsi(CMyFormDlg* page, CommandArgs args)
{
    return DriverSetSymbologiesCommand(page, args, &ScannerDrivers::ndsi,
                                       SymbologyListField::AfterReference, u"1.2230");
}

int32_t CmdScannerGetSymbologiesNdsi(CMyFormDlg* page, CommandArgs args)
{
    return DriverGetSymbologiesCommand(page, args, &ScannerDrivers::ndsi, SymbologyZeros::LeftOut, u"1.2231");
}

bool HandleNdsiScanMessage(CMyFormDlg& page, ui::WPARAM wParam, ui::LPARAM lParam)
{
    ScannerDrivers* drivers = page.appState != nullptr ? FindScannerDrivers(*page.appState) : nullptr;
    if (drivers == nullptr)
        return true;
    const auto* text = reinterpret_cast<const CString*>(wParam);
    DeliverScan(page, drivers->ndsi, text != nullptr ? *text : CString(),
                IntToString(static_cast<int32_t>(lParam)));
    return true;
}

}  // namespace scanners
