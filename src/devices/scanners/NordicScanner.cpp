// The Nordic ID scanner: both library contexts and the hook functions of the system
// library, the keyboard profile saved and the scan key remapped, the keyboard hook and
// its read thread (one at a time), reads started by the driver or by the user, the
// symbology settings of the two key sets, and commands 616 to 622 with the page's
// handling of 1051.
#include "devices/scanners/NordicScanner.h"

#include "devices/scanners/BarcodeTypes.h"
#include "devices/scanners/ScanCommands.h"
#include "devices/scanners/ScannerFrame.h"
#include "devices/scanners/Scanners.h"
#include "foundation/Conversions.h"
#include "foundation/SystemHelpers.h"
#include "pages/CMyFormDlg.h"
#include "platform/Threads.h"
#include "platform/Time.h"
#include "platform/ui/MessageQueue.h"
#include "runtime/AppState.h"

#include <array>
#include <cstdlib>

namespace scanners {
namespace {

constexpr const char16_t* kNotInitialized = u"API not initialized!";
constexpr const char16_t* kScanTimeout = u"Timeout waiting for scan!";
constexpr const char16_t* kReloadError = u"Error reloading keyboard!";
// CancelReadThread and RestoreKeyboard wait at most this long for the read thread; only the Join
// in Close has no limit.
constexpr uint32_t kThreadWaitMs = 5000;
constexpr int32_t kReadStepMs = 100;

// The hook callback is a plain function pointer and gets no object, so it finds the driver here.
// The constructor registers the object, and the one constructed last receives the keys.
std::atomic<NordicScanner*> g_instance{nullptr};

// The key sets of the scan engine modules.
bool IsSe955(const CString& module)
{
    // Letter case does not count. Another name, or the empty text of a module that could not be
    // read, selects the other key set.
    return module.CompareNoCase(u"Symbol SE955") == 0;
}

// EAN-13, EAN-8, UPC-A, UPC-E and UPC-E1: their type numbers and keys in both key sets.
struct EanUpcFamily {
    // Three numbers stand for one symbology: without addenda, with two digits and with five.
    // EAN-13 has 1, 5 and 9.
    int32_t plain;
    int32_t twoDigit;
    int32_t fiveDigit;
    const char16_t* se955Enable;
    // A number, not a switch: SetSymbologies writes 0 for the plain code alone, 1 for addenda
    // alone and 2 for both.
    const char16_t* se955Supplementals;
    const char16_t* otherEnable;
    // A Bool key, unlike the SE955 one: switched on, it leaves the plain code out, and the two
    // keys below choose the addenda lengths.
    const char16_t* otherAddendaOnly;
    const char16_t* otherTwoDigit;
    const char16_t* otherFiveDigit;
};

// The values index kFamilies and the plainApplied array, so their order must match the rows.
// GetSymbologies also loops from kEan13 to kUpcE and handles kUpcE1 separately, so a family placed
// between those two would not be read back.
enum Family { kEan13, kEan8, kUpcA, kUpcE, kUpcE1, kFamilyCount };

// In the other key set UPC-E and UPC-E1 differ only in their enable key. They share the three
// addenda keys, so a write for one also shows when the other is read back.
constexpr std::array<EanUpcFamily, kFamilyCount> kFamilies{{
    {1, 5, 9, u"Code.EAN-13.Enable", u"Code.EAN-13.DecodeSupplementals", u"Code.EAN-13.Enable",
     u"Code.EAN-13.AddendaOnly", u"Code.EAN-13.Addenda2Digit", u"Code.EAN-13.Addenda5Digit"},
    {2, 6, 10, u"Code.EAN-8.Enable", u"Code.EAN-8.DecodeSupplementals", u"Code.EAN-8.Enable",
     u"Code.EAN-8.AddendaOnly", u"Code.EAN-8.Addenda2Digit", u"Code.EAN-8.Addenda5Digit"},
    {3, 7, 11, u"Code.UPC-A.Enable", u"Code.UPC-A.Supplementals", u"Code.UPC-A.Enable", u"Code.UPC-A.AddendaOnly",
     u"Code.UPC-A.Addenda2Digit", u"Code.UPC-A.Addenda5Digit"},
    {4, 8, 12, u"Code.UPC-E0.Enable", u"Code.UPC-E0.Supplementals", u"Code.UPC-E.EnableE0",
     u"Code.UPC-E.AddendaOnly", u"Code.UPC-E.Addenda2Digit", u"Code.UPC-E.Addenda5Digit"},
    {108, 109, 110, u"Code.UPC-E1.Enable", u"Code.UPC-E1.Supplementals", u"Code.UPC-E.EnableE1",
     u"Code.UPC-E.AddendaOnly", u"Code.UPC-E.Addenda2Digit", u"Code.UPC-E.Addenda5Digit"},
}};

// The supplementals key the SE955 set reads back (UPC-E and UPC-E1 share one).
const char16_t* Se955SupplementalsReadKey(int family)
{
    return family == kUpcE || family == kUpcE1 ? u"Code.UPC-E.Supplementals" : kFamilies[family].se955Supplementals;
}

// Symbologies switched by one Bool key: SE955 key and the other set's key, in the order
// they are read back.
struct SingleKey {
    int32_t type;
    const char16_t* se955;
    const char16_t* other;
};

// In the other key set 37, 38 and 39 share Code.RSS.Enable: setting one of them makes
// GetSymbologies list all three.
constexpr SingleKey kSingleKeys[] = {
    {13, u"Code.Code39.Enable", u"Code.Code39.Enable"},
    {15, u"Code.Interleaved25.Enable", u"Code.Interleaved25.Enable"},
    {16, u"Code.Discrete25.Enable", u"Code.Discrete25.Enable"},
    {17, u"Code.Matrix2of5.Enable", u"Code.Matrix2of5.Enable"},
    {19, u"Code.Codabar.Enable", u"Code.Codabar.Enable"},
    {21, u"Code.MSI.Enable", u"Code.MSI.Enable"},
    {23, u"Code.Code128.Enable", u"Code.Code128.Enable"},
    {25, u"Code.Code93.Enable", u"Code.Code93.Enable"},
    {26, u"Code.Code11.Enable", u"Code.Code11.Enable"},
    {28, u"Code.Code49.Enable", u"Code.Code49.Enable"},
    {31, u"Code.Codablock.Enable", u"Code.Codablock.Enable"},
    {34, u"Code.UccEan128.Enable", u"Code.UccEan128.Enable"},
    {33, u"Code.PDF417.Enable", u"Code.PDF417.Enable"},
    {35, u"Code.ISBT128.Enable", u"Code.ISBT128.Enable"},
    {36, u"Code.MicroPDF.Enable", u"Code.MicroPDF.Enable"},
    {37, u"Code.RSS14.Enable", u"Code.RSS.Enable"},
    {38, u"Code.RSSLimited.Enable", u"Code.RSS.Enable"},
    {39, u"Code.RSSExpanded.Enable", u"Code.RSS.Enable"},
    {40, u"Code.Datamatrix.Enable", u"Code.Datamatrix.Enable"},
    {41, u"Code.QR.Enable", u"Code.QR.Enable"},
    {42, u"Code.Maxicode.Enable", u"Code.Maxicode.Enable"},
    {60, u"Code.BooklandEAN.Enable", u"Code.BooklandEAN.Enable"},
    {61, u"Code.Postnet.Enable", u"Code.Postnet.Enable"},
    {62, u"Code.Planet.Enable", u"Code.Planet.Enable"},
    {63, u"Code.BPO.Enable", u"Code.BPO.Enable"},
    {64, u"Code.Canpost.Enable", u"Code.Canpost.Enable"},
    {65, u"Code.Auspost.Enable", u"Code.Auspost.Enable"},
    {66, u"Code.Japost.Enable", u"Code.Japost.Enable"},
    {67, u"Code.Dutchpost.Enable", u"Code.Dutchpost.Enable"},
    {71, u"Code.TriopticCode39.Enable", u"Code.TriopticCode39.Enable"},
    {74, u"Code.Aztec.Enable", u"Code.Aztec.Enable"},
    {101, u"Code.IATA25.Enable", u"Code.IATA25.Enable"},
    // Set only, never read back.
    {103, u"Code.Code32.Enable", u"Code.Code32.Enable"},
};
constexpr int32_t kCode39 = 13;
constexpr int32_t kNotReadBack = 103;

}  // namespace

NordicScanner::NordicScanner()
{
    g_instance.store(this);
}

// RestoreKeyboard comes first because it loads the saved profile through the keyboard context,
// which Close gives up.
NordicScanner::~NordicScanner()
{
    const platform::RunEndNoUnwinding noUnwinding;
    RestoreKeyboard();
    Close();
    NordicScanner* self = this;
    // Clears the registration only if it still points to this object, so a driver constructed
    // later keeps its own. The exchange overwrites its first argument on a mismatch, hence the
    // copy in self.
    g_instance.compare_exchange_strong(self, nullptr);
}

CString NordicScanner::LastData() const
{
    // The read thread replaces the text while other threads ask for it, so the copy is made under
    // the lock.
    std::lock_guard<std::mutex> guard(m_lastScanLock);
    return m_lastData;
}

int32_t NordicScanner::LastType() const
{
    std::lock_guard<std::mutex> guard(m_lastScanLock);
    return m_lastType;
}

int32_t NordicScanner::NotOpen()
{
    m_lastError = kNotInitialized;
    return -912;
}

// Opens the two contexts first and then the system library with its hook functions. Each failing
// step gives back what the steps before it opened, so the caller has nothing to close after an
// error.
int32_t NordicScanner::Open()
{
    // A connect over a connected scanner first gives the keyboard its saved profile back,
    // so that the profile saved again is the original one and not the remapped keys.
    // differs: nordic-second-connect-restores
    if (IsOpen() && m_keyboardRemapped)
        RestoreKeyboard();
    Close();
    const auto openContext = [this](std::unique_ptr<NordicIdApi>& api, const char16_t* modules) {
        api = std::make_unique<NordicIdApi>();
        const int32_t result = api->Load(kNordicLibraryName, modules);
        if (result == 0)
            return true;
        // The text is built from the result of Load before the object that gave it is dropped.
        m_lastError = CString(u"Error initializing API!\r\n") + IntToString(result);
        // A context that did not open leaves its library loaded; give it back.
        api->Uninitialize();
        api.reset();
        return false;
    };
    if (!openContext(m_scannerApi, u"Scanner"))
        return -908;
    if (!openContext(m_keyboardApi, u"Keyboard")) {
        m_scannerApi->Uninitialize();
        m_scannerApi.reset();
        return -908;
    }
    const auto closeContexts = [this] {
        m_keyboardApi->Uninitialize();
        m_keyboardApi.reset();
        m_scannerApi->Uninitialize();
        m_scannerApi.reset();
    };
    m_systemLibrary = platform::LoadLibrary(u"coredll.dll");
    if (m_systemLibrary == nullptr) {
        // The system's error text is fetched before closeContexts, whose calls could replace the
        // last error.
        m_lastError = CString(u"Error Loading DLL!\r\n") + GetLastErrorText(false);
        closeContexts();
        return -801;
    }
    const std::array<ExportBinding, 3> hooks{{
        {"SetWindowsHookExW", reinterpret_cast<void**>(&m_setHook)},
        {"CallNextHookEx", reinterpret_cast<void**>(&m_nextHook)},
        {"UnhookWindowsHookEx", reinterpret_cast<void**>(&m_removeHook)},
    }};
    // The index of the first name that could not be resolved, which also picks the entry for the
    // error text; a negative number means that all three were found.
    const int missing = BindExports(m_systemLibrary, hooks);
    if (missing >= 0) {
        platform::FreeLibrary(m_systemLibrary);
        m_systemLibrary = nullptr;
        m_lastError = MissingExportText(u"coredll.dll", hooks[static_cast<size_t>(missing)]);
        closeContexts();
        return -804;
    }
    return 0;
}

// Needs a successful Open. The order is fixed: save the profile, remap the key, reload the
// keyboard, then install the hook, so that each failure can go back to the saved profile.
int32_t NordicScanner::HookScanKey(ui::HWND messageWindow, ui::UINT message)
{
    if (!IsOpen())
        return NotOpen();
    // The window and message are stored before the hook exists, since the first key press may
    // start a thread that sends to them.
    m_messageWindow.store(messageWindow.Value());
    m_message.store(message);
    m_readInProgress.store(false);
    m_hookSuspended.store(false);
    // While the keys are still remapped from an earlier connect, the saved profile holds
    // the original keyboard and is kept.
    // differs: nordic-second-connect-restores
    if (!m_keyboardRemapped && m_keyboardApi->SaveProfile(kNordicProfileName) != 0) {
        m_lastError = u"Error saving keyboard profile!";
        return -915;
    }
    if (m_keyboardApi->SetValue(u"SpecialKey.Scan.All.VK", kNordicValueDword, IntToString(kNordicScanKey)) != 0) {
        m_lastError = u"Error configuring scanner key!";
        m_keyboardApi->LoadProfile(kNordicProfileName);
        return -915;
    }
    if (m_keyboardApi->SetValue(u"Keyboard.Reload", kNordicValueDword, u"1") != 0) {
        m_lastError = kReloadError;
        m_keyboardApi->LoadProfile(kNordicProfileName);
        return -915;
    }
    // From here on the saved profile is the only copy of the original keys. The flag stops a
    // second save from overwriting it and tells RestoreKeyboard that there is something to load.
    m_keyboardRemapped = true;
    m_hook = m_setHook(ui::WH_KEYBOARD_LL, TriggerKeyHookProc, nullptr, 0);
    if (m_hook == nullptr) {
        // The error text is taken before the profile calls below, which could change the system's
        // last error.
        m_lastError = CString(u"Error creating keyboard hook for trigger key detection!\r\n") + GetLastErrorText(false);
        // The flag is cleared only when both the load and the reload succeed; otherwise it stays
        // set and a later RestoreKeyboard tries again.
        if (m_keyboardApi->LoadProfile(kNordicProfileName) == 0 &&
            m_keyboardApi->SetValue(u"Keyboard.Reload", kNordicValueDword, u"1") == 0)
            m_keyboardRemapped = false;
        return -1;
    }
    return 0;
}

// Gives true when the thread has ended or is only delivering its scan to the calling thread, false
// when it still runs after the wait. A caller that needs it gone must therefore check IsRunning as
// well.
bool NordicScanner::CancelReadThread(bool markCancelled)
{
    // The flag is set before the library is told to stop: the scan call in OnScanKey may return at
    // once, and the thread then checks the flag to drop the scan.
    if (markCancelled)
        m_scanCancelled.store(true);
    // The cancel is sent from the calling thread while the read thread may still be inside its
    // Scanner.Scan call on the same context.
    if (m_scannerApi != nullptr)
        m_scannerApi->SetValue(u"Scanner.CancelScan", kNordicValueBool, u"1");
    return WaitForReadThread();
}

bool NordicScanner::WaitForReadThread()
{
    if (!m_readThread.Joinable())
        return true;
    // Called while this thread handles the read thread's scan message: the thread is done
    // with the library and ends once the handling returns; waiting here would only stall.
    if (m_delivering.load() && ui::InSendMessage())
        return true;
    // The thread may be sending its scan to this thread: serve it meanwhile.
    ui::WaitServingSent([this] { return !m_readThread.IsRunning(); }, kThreadWaitMs);
    if (m_readThread.IsRunning())
        return false;
    m_readThread.Join();
    return true;
}

bool NordicScanner::ReadThreadUsesLibrary() const
{
    // While m_delivering is set the thread has made its last library call and is only waiting in
    // SendMessage, so the context may go before the thread does.
    return m_readThread.IsRunning() && !m_delivering.load();
}

void NordicScanner::RemoveHook()
{
    // Needs the function taken from the system library, so Close calls this before it frees that
    // library. A second call finds no hook and does nothing.
    if (m_hook != nullptr && m_removeHook != nullptr)
        m_removeHook(m_hook);
    m_hook = nullptr;
}

// Stops a running scan, removes the hook and then puts the saved keys back. With nothing remapped
// it still does the first two and gives 0.
int32_t NordicScanner::RestoreKeyboard()
{
    if (!IsOpen())
        return NotOpen();
    if (m_readThread.Joinable()) {
        m_scannerApi->SetValue(u"Scanner.CancelScan", kNordicValueBool, u"1");
        WaitForReadThread();
    }
    RemoveHook();
    if (!m_keyboardRemapped)
        return 0;
    if (m_keyboardApi->LoadProfile(kNordicProfileName) != 0) {
        m_lastError = u"Error loading keyboard profile!";
        return -915;
    }
    if (m_keyboardApi->SetValue(u"Keyboard.Reload", kNordicValueDword, u"1") != 0) {
        m_lastError = kReloadError;
        return -915;
    }
    // Reached only after the profile was loaded and the keyboard reloaded. An earlier return
    // leaves the flag set, so the call can be repeated.
    m_keyboardRemapped = false;
    return 0;
}

// Does not load the keyboard profile: callers that want the original keys back call
// RestoreKeyboard first. m_keyboardRemapped outlives the close, so a later HookScanKey still keeps
// the saved profile.
int32_t NordicScanner::Close()
{
    RemoveHook();
    // The read thread uses the scanner context: it ends before the context goes.
    if (m_readThread.Joinable() && !CancelReadThread(true) && ReadThreadUsesLibrary()) {
        if (m_scannerApi != nullptr)
            m_scannerApi->SetValue(u"Scanner.CancelScan", kNordicValueBool, u"1");
        // The limited wait has run out with the thread still in a library call. Freeing the
        // context under it would pull the library away from running code, so this wait has no
        // limit.
        m_readThread.Join();
    }
    if (m_systemLibrary != nullptr)
        platform::FreeLibrary(m_systemLibrary);
    m_systemLibrary = nullptr;
    // The three pointers lead into the library just freed; OnTriggerKey and RemoveHook test theirs
    // for null before calling.
    m_setHook = nullptr;
    m_nextHook = nullptr;
    m_removeHook = nullptr;
    if (m_keyboardApi != nullptr) {
        m_keyboardApi->Uninitialize();
        m_keyboardApi.reset();
    }
    if (m_scannerApi != nullptr) {
        m_scannerApi->Uninitialize();
        m_scannerApi.reset();
    }
    return 0;
}

int32_t NordicScanner::SetFlag(bool on)
{
    if (!IsOpen())
        return NotOpen();
    // Only decides whether a key press starts a scan. The hook stays installed, and a scan already
    // running goes on.
    m_triggerEnabled.store(on);
    return 0;
}

ui::LRESULT NordicScanner::TriggerKeyHookProc(int code, ui::WPARAM message, ui::LPARAM keyRecord)
{
    NordicScanner* instance = g_instance.load();
    return instance != nullptr ? instance->OnTriggerKey(code, message, keyRecord) : 0;
}

// Starts a scan when the scan key goes down and cancels it when the key comes up, so a scan lasts
// no longer than the key is held. A release cancels even while the trigger is disabled.
ui::LRESULT NordicScanner::OnTriggerKey(int code, ui::WPARAM message, ui::LPARAM keyRecord)
{
    const auto* key = reinterpret_cast<const ui::KBDLLHOOKSTRUCT*>(keyRecord);
    if (m_scannerApi != nullptr && !m_hookSuspended.load() && key != nullptr && key->vkCode == kNordicScanKey) {
        if (message == ui::WM_KEYDOWN && m_triggerEnabled.load()) {
            // One read thread at a time: a new press ends the one before it first. A key
            // held down repeats its press; that goes on with the running scan.
            // A press while the page handles the previous scan on this thread starts
            // nothing: that thread cannot end before the handling does.
            // differs: nordic-one-scan-per-press
            const bool repeat = m_scanKeyHeld && m_readThread.IsRunning();
            m_scanKeyHeld = true;
            // IsRunning is asked again after the cancel because CancelReadThread also gives true
            // for a thread that is still delivering its scan.
            if (!repeat && (!m_readThread.IsRunning() || CancelReadThread(true)) && !m_readThread.IsRunning()) {
                // Cleared only once no read thread runs; earlier, the old thread could miss its
                // own cancel and deliver its scan.
                m_scanCancelled.store(false);
                m_readThread.Start([this](std::stop_token) {
                    std::srand(platform::GetTickCount());
                    OnScanKey();
                });
            }
        } else if (message == ui::WM_KEYUP) {
            m_scanKeyHeld = false;
            CancelReadThread(true);
        }
    }
    // Each event is passed on, the scan key included, so other hooks still see it.
    return m_nextHook != nullptr ? m_nextHook(m_hook, code, message, keyRecord) : 0;
}

// Fetches the text and symbology of the scan just made. Without a text it gives false and the
// previous scan stays; without an identifier the scan still counts, with type 0.
bool NordicScanner::TakeScanResult()
{
    CString data;
    if (m_scannerApi->GetValue(u"Scanner.ScanResultString", kNordicValueString, data) != 0)
        return false;
    CString aim;
    int32_t type = 0;
    if (m_scannerApi->GetValue(u"Scanner.ScanAIMSI", kNordicValueString, aim) == 0) {
        // An AIM identifier is a bracket, a code letter and a modifier: "]E0" gives the letter E
        // and the modifier 0. A shorter text gives zero characters for what it lacks.
        const char16_t letter = aim.GetLength() > 1 ? aim[1] : u'\0';
        const char16_t modifier = aim.GetLength() > 2 ? aim[2] : u'\0';
        type = MapAimSymbology(letter, modifier);
    }
    // Taken only after the library calls, so LastData and LastType never wait for the library.
    std::lock_guard<std::mutex> guard(m_lastScanLock);
    m_lastData = data;
    m_lastType = type;
    return true;
}

// The body of the read thread. Setting Scanner.Scan returns when the scan is over, so the result
// can be fetched straight after it.
void NordicScanner::OnScanKey()
{
    if (m_scanCancelled.load())
        return;
    // The flag is tested again because the key may have been released during the scan; a late
    // result is then dropped.
    if (m_scannerApi->SetValue(u"Scanner.Scan", kNordicValueDword, u"2") != 0 || m_scanCancelled.load())
        return;
    if (!TakeScanResult())
        return;
    // A waiting read takes the scan; otherwise the page does.
    if (m_readInProgress.load()) {
        m_dataReady.store(true);
        return;
    }
    m_dataReady.store(true);
    // Set before the send, because the page's handling may close the scanner or cancel the thread.
    // WaitForReadThread then sees that it is being called from inside this delivery and does not
    // wait for it.
    m_delivering.store(true);
    ui::SendMessage(ui::HWND::FromValue(m_messageWindow.load()), m_message.load(), 0, 0);
    m_delivering.store(false);
}

// With driverStarts the scan runs on the calling thread and the scan key is ignored. Otherwise the
// call waits for the user to press the key and takes the scan from the read thread. Both ways put
// the trigger setting back; data and type are written only on success.
int32_t NordicScanner::Read(int32_t timeoutMs, bool driverStarts, CString* data, int32_t* type)
{
    if (!IsOpen())
        return NotOpen();
    const bool wasEnabled = m_triggerEnabled.load();
    m_triggerEnabled.store(!driverStarts);
    m_readInProgress.store(true);
    const auto end = [&] {
        m_hookSuspended.store(false);
        m_readInProgress.store(false);
        m_triggerEnabled.store(wasEnabled);
    };
    if (driverStarts) {
        m_hookSuspended.store(true);
        // A scan begun by the key is ended first, so that its result is not mixed with the one
        // started here.
        CancelReadThread(true);
        CString keptTimeout;
        const bool timeoutKnown = m_scannerApi->GetValue(u"Scanner.Timeout", kNordicValueDword, keptTimeout) == 0;
        // The library gets whole seconds, rounded down: 2500 ms becomes 2, and anything under 1000
        // ms becomes 0.
        m_scannerApi->SetValue(u"Scanner.Timeout", kNordicValueDword, IntToString(timeoutMs / 1000));
        m_scanCancelled.store(false);
        int32_t result = 0;
        if (m_scannerApi->SetValue(u"Scanner.Scan", kNordicValueDword, u"2") != 0) {
            m_lastError = kScanTimeout;
            result = -903;
        } else if (!TakeScanResult()) {
            m_lastError = u"Error retrieving scan result!";
            result = -915;
        } else {
            *data = LastData();
            *type = LastType();
        }
        // The library's own time-out goes back only when it could be read.
        // differs: nordic-timeout-restored-when-read
        if (timeoutKnown)
            m_scannerApi->SetValue(u"Scanner.Timeout", kNordicValueDword, keptTimeout);
        end();
        return result;
    }
    // A flag left from an earlier scan would end the wait at once and return old data.
    m_dataReady.store(false);
    // The wait is cut to whole steps: 250 ms gives 2 steps, that is 200 ms. Below 100 ms there is
    // no wait and only the flag is checked.
    const int32_t steps = timeoutMs / kReadStepMs;
    // The hook runs on this thread and the read thread may send to it: both are served.
    if (steps > 0)
        ui::WaitServingSent([this] { return m_dataReady.load(); }, static_cast<int64_t>(steps) * kReadStepMs);
    end();
    if (m_dataReady.load()) {
        *data = LastData();
        *type = LastType();
        return 0;
    }
    // The user may still hold the key with a scan running; it is ended so that it does not reach
    // the page after this read has failed.
    CancelReadThread(true);
    m_lastError = kScanTimeout;
    return -903;
}

// Applies the types one by one in list order. An addenda type looks at whether its plain type came
// before it, so the plain type belongs first: 1, 5 rather than 5, 1.
int32_t NordicScanner::SetSymbologies(const std::vector<int32_t>& types)
{
    if (!IsOpen())
        return NotOpen();
    NordicIdApi& api = *m_scannerApi;
    api.SetValue(u"Codes.Enable", kNordicValueBool, u"0");
    CString module;
    api.GetValue(u"Scanner.Module", kNordicValueString, module);
    const bool se955 = IsSe955(module);
    // Marks the plain types met so far in this list, even when their write failed.
    std::array<bool, kFamilyCount> plainApplied{};
    const auto setBool = [&api](const char16_t* key) { return api.SetValue(key, kNordicValueBool, u"1") == 0; };

    // Whether the type was applied; false when unknown or the deciding write failed.
    const auto apply = [&](int32_t type) {
        for (int family = 0; family < kFamilyCount; ++family) {
            const EanUpcFamily& row = kFamilies[family];
            if (type == row.plain) {
                plainApplied[family] = true;
                if (se955) {
                    api.SetValue(row.se955Supplementals, kNordicValueDword, u"0");
                    return setBool(row.se955Enable);
                }
                api.SetValue(row.otherAddendaOnly, kNordicValueBool, u"0");
                return setBool(row.otherEnable);
            }
            if (type != row.twoDigit && type != row.fiveDigit)
                continue;
            // Addenda need the symbology itself enabled; a plain type earlier in the list has
            // already tried that.
            if (!plainApplied[family] && !setBool(se955 ? row.se955Enable : row.otherEnable))
                return false;
            // For 1 then 5 the key is first 0 and then 2; for 5 alone it is 1. The two-digit and
            // five-digit types write the same value, so this set does not tell them apart.
            if (se955)
                return api.SetValue(row.se955Supplementals, kNordicValueDword, plainApplied[family] ? u"2" : u"1") == 0;
            const bool addendaState = type == kFamilies[kUpcE1].twoDigit ? plainApplied[kUpcE] : plainApplied[family];
            if (!addendaState && !setBool(row.otherAddendaOnly))
                return false;
            return setBool(type == row.twoDigit ? row.otherTwoDigit : row.otherFiveDigit);
        }
        // Handled before the table, which also lists it for reading back, because it needs a
        // second key. FullAscii is not written when the enable fails.
        if (type == kCode39)
            return setBool(u"Code.Code39.Enable") && setBool(u"Code.Code39.FullAscii");
        for (const SingleKey& single : kSingleKeys)
            if (single.type == type)
                return setBool(se955 ? single.se955 : single.other);
        return false;
    };

    CString failures;
    for (int32_t type : types)
        if (!apply(type))
            failures += IntToString(type) + u",";
    if (failures.IsEmpty())
        return 0;
    // Types that worked stay applied; the text names only the others. Failures of 5 and 9 collect
    // as "5,9," and lose the last comma, giving "(5,9)".
    m_lastError = CString(u"Error enabling symbologies(") + failures.Left(failures.GetLength() - 1) + u")!";
    return -905;
}

int32_t NordicScanner::GetSymbologies(std::vector<int32_t>& types)
{
    // Emptied before the open check, so a closed scanner leaves no old numbers in the caller's
    // list.
    types.clear();
    if (!IsOpen())
        return NotOpen();
    NordicIdApi& api = *m_scannerApi;
    CString module;
    api.GetValue(u"Scanner.Module", kNordicValueString, module);
    const bool se955 = IsSe955(module);
    // A key that cannot be read gives the empty text, which is neither "0" nor "1".
    const auto read = [&api](const char16_t* key, int32_t type) {
        CString value;
        api.GetValue(key, type, value);
        return value;
    };
    // Anything but "0" counts as on, including the empty text of a key that could not be read.
    const auto on = [&](const char16_t* key) { return read(key, kNordicValueBool) != u"0"; };
    const auto family = [&](int index) {
        const EanUpcFamily& row = kFamilies[index];
        if (!on(se955 ? row.se955Enable : row.otherEnable))
            return;
        if (se955) {
            // For EAN-13 "0" gives 1, "1" gives 5 and 9, and "2" gives all three. An unreadable
            // key also gives all three.
            const CString supplementals = read(Se955SupplementalsReadKey(index), kNordicValueDword);
            if (supplementals != u"1")
                types.push_back(row.plain);
            if (supplementals != u"0") {
                types.push_back(row.twoDigit);
                types.push_back(row.fiveDigit);
            }
            return;
        }
        if (read(row.otherAddendaOnly, kNordicValueBool) != u"1")
            types.push_back(row.plain);
        // The addenda keys must read exactly "1", so here an unreadable key adds nothing.
        if (read(row.otherTwoDigit, kNordicValueBool) == u"1")
            types.push_back(row.twoDigit);
        if (read(row.otherFiveDigit, kNordicValueBool) == u"1")
            types.push_back(row.fiveDigit);
    };
    for (int index = kEan13; index <= kUpcE; ++index)
        family(index);
    for (const SingleKey& single : kSingleKeys)
        if (single.type != kNotReadBack && on(se955 ? single.se955 : single.other))
            types.push_back(single.type);
    family(kUpcE1);
    // Cuts from the end, so the UPC-E1 types, added last, are the first to go.
    if (types.size() > kMaximumSymbologies)
        types.resize(kMaximumSymbologies);
    return 0;
}

int32_t CmdScannerConnectNordicId(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    NordicScanner& driver = GetScannerDrivers(page).nordicId;
    if (!Succeeded(args, driver.Open(), driver.LastError(), u"1.2350"))
        return 0;
    const ui::HWND window = RedirectorWindow(page);
    return FinishConnectCommand(args, driver.HookScanKey(window, kNordicScanMessage), driver.LastError(), u"1.2351",
                                [&] { driver.Close(); });
}

int32_t CmdScannerCloseNordicId(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    NordicScanner& driver = GetScannerDrivers(page).nordicId;
    // When the keyboard cannot be restored the command ends without closing, so the contexts stay
    // open and it can be tried again.
    if (!Succeeded(args, driver.RestoreKeyboard(), driver.LastError(), u"1.2352"))
        return 0;
    driver.Close();
    ReportSuccess(args);
    return 0;
}

int32_t CmdScannerEnableNordicId(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    NordicScanner& driver = GetScannerDrivers(page).nordicId;
    return EnableScanCommand(page, args, driver.LastError(), u"1.2354", [&](const CString& data, const CString& type) {
        // The references are set before the trigger is enabled, so the first scan already has its
        // places to go.
        driver.SetReferences(data, type);
        return driver.SetFlag(true);
    });
}

int32_t CmdScannerDisableNordicId(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    NordicScanner& driver = GetScannerDrivers(page).nordicId;
    return FinishScanCommand(args, driver.SetFlag(false), driver.LastError(), u"1.2355");
}

int32_t CmdScannerReadNordicId(CMyFormDlg* page, CommandArgs args)
{
    return DriverReadCommand(page, args, &ScannerDrivers::nordicId, u"1.2356");
}

int32_t CmdScannerSetSymbologiesNordicId(CMyFormDlg* page, CommandArgs args)
{
    return DriverSetSymbologiesCommand(page, args, &ScannerDrivers::nordicId,
                                       SymbologyListField::AfterReference, u"1.2357");
}

int32_t CmdScannerGetSymbologiesNordicId(CMyFormDlg* page, CommandArgs args)
{
    return DriverGetSymbologiesCommand(page, args, &ScannerDrivers::nordicId, SymbologyZeros::Kept, u"1.2358");
}

// Handles the message sent by OnScanKey, whose thread stays blocked in SendMessage until this
// returns.
void HandleNordicScanMessage(CMyFormDlg& page, ui::WPARAM, ui::LPARAM)
{
    ScannerDrivers* drivers = page.appState != nullptr ? FindScannerDrivers(*page.appState) : nullptr;
    if (drivers == nullptr)
        return;
    NordicScanner& driver = drivers->nordicId;
    const CString dataReference = driver.DataReference();
    const CString typeReference = driver.TypeReference();
    StoreScannedText(page, dataReference, driver.LastData());
    StoreScannedNumber(page, typeReference, UIntToString(static_cast<uint32_t>(driver.LastType())));
    // Raised last, so the page's own handling finds the text and the type already stored.
    page.RaiseOnScanned();
}

}  // namespace scanners
