// The decoder library driver: binding decoder.dll and the hook functions of the system
// library, the trigger-key hook, the decode thread, reads polled in steps of 100 ms, the
// symbology switch with its configuration records, and commands 422 to 428 with the
// page's handling of message 1038.
#include "devices/scanners/DecoderScanner.h"

#include "devices/scanners/BarcodeTypes.h"
#include "devices/scanners/ScanCommands.h"
#include "devices/scanners/ScannerFrame.h"
#include "devices/scanners/Scanners.h"
#include "foundation/Conversions.h"
#include "foundation/SystemHelpers.h"
#include "pages/CMyFormDlg.h"
#include "platform/Sound.h"
#include "platform/Threads.h"
#include "platform/Time.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Messages.h"
#include "runtime/AppState.h"

#include <array>
#include <cstdlib>

namespace scanners {
namespace {

// Drives a barcode decoder library from three sides: a keyboard hook that starts and cancels
// decodes, a decode thread that collects results, and the page's commands. LoadLibrary binds the
// function pointers, Open connects and sets up event, hook and thread, Close takes these down in
// reverse, and Unload releases the libraries. A key press calls m_asyncDecode, the event handed to
// the library wakes DecodeLoop, and the result is kept in m_lastData and m_lastType under
// m_lastLock. From there it reaches the page through a sent message, or Read, which polls
// m_dataReady while m_readInProgress holds that message back.
constexpr const char16_t* kNotInitialized = u"API not initialized!";
// Longest time DecodeLoop sleeps on a quiet event before it looks at the stop flags again.
constexpr uint32_t kDecodeWaitMs = 2000;
constexpr uint32_t kThreadWaitMs = 5000;
// Serves twice in Read: as the length of one polling step and as the pause between cancelling an
// old decode and starting a new one.
constexpr uint32_t kReadStepMs = 100;
constexpr uint32_t kDecodeTimeout = 2000000000;
// Buffer size for DecodeLoop when the library does not report its own maximum.
constexpr uint16_t kDefaultBufferSize = 4096;
constexpr uint32_t kTriggerKeys[] = {0x2A, 0xC1};
constexpr uint32_t kScanSound = 154;

bool IsTriggerKey(uint32_t virtualKey)
{
    return virtualKey == kTriggerKeys[0] || virtualKey == kTriggerKeys[1];
}

}  // namespace

std::atomic<DecoderScanner*> DecoderScanner::s_instance{nullptr};

DecoderScanner::DecoderScanner()
{
    // The hook procedure is static and gets no context argument, so it finds its driver through
    // this pointer. The instance constructed or opened last holds it.
    s_instance = this;
}

DecoderScanner::~DecoderScanner()
{
    const platform::RunEndNoUnwinding noUnwinding;
    // The thread goes first, because it calls into the decoder library and waits on the event,
    // both of which are released below.
    StopDecodeThread();
    if (m_library != nullptr)
        platform::FreeLibrary(m_library);  // without disconnecting, as the device does
    m_library = nullptr;
    m_decodeEvent.reset();
    // Has to come before m_systemLibrary is freed, since m_removeHook points into that library.
    RemoveHook();
    if (m_systemLibrary != nullptr)
        platform::FreeLibrary(m_systemLibrary);
    m_systemLibrary = nullptr;
    DecoderScanner* self = this;
    // Cleared only if it still points here; another instance that has registered itself since
    // keeps its place.
    s_instance.compare_exchange_strong(self, nullptr);
}

CString DecoderScanner::LastData() const
{
    std::lock_guard<std::mutex> guard(m_lastLock);
    return m_lastData;
}

int32_t DecoderScanner::LastType() const
{
    std::lock_guard<std::mutex> guard(m_lastLock);
    return m_lastType;
}

// Releases whichever of the two libraries is loaded and may be called with neither. The bound
// function pointers keep their old values, so a null m_library is the sign that they must not be
// called; the public methods that use them test it first.
void DecoderScanner::FreeLibraries()
{
    if (m_library != nullptr)
        platform::FreeLibrary(m_library);
    if (m_systemLibrary != nullptr)
        platform::FreeLibrary(m_systemLibrary);
    m_library = nullptr;
    m_systemLibrary = nullptr;
}

// Returns 0 with both libraries loaded and their functions bound, -801 when a library does not
// load and -804 when an export is missing. A failure releases whatever was loaded by then, so
// m_library is null after it.
int32_t DecoderScanner::LoadLibrary()
{
    // A second connect while open closes the open connection first: its thread, hook and
    // event go, and the libraries are released before they are loaded again.
    if (IsOpen() || m_hook.load() != nullptr)
        Close();
    FreeLibraries();
    m_library = platform::LoadLibrary(u"decoder.DLL");
    if (m_library == nullptr) {
        m_lastError = CString(u"Error Loading DLL!\r\n") + GetLastErrorText(false);
        return -801;
    }
    // Pairs each export name with the pointer it fills. BindExports answers with the index of a
    // missing entry, which also picks the name for the error text, or with a negative number when
    // nothing is missing.
    const std::array<ExportBinding, 10> bindings{{
        {"decConnect", reinterpret_cast<void**>(&m_connect)},
        {"decDisconnect", reinterpret_cast<void**>(&m_disconnect)},
        {"decInitAsyncDecode", reinterpret_cast<void**>(&m_initAsyncDecode)},
        {"decAsyncDecode", reinterpret_cast<void**>(&m_asyncDecode)},
        {"decCancelAsyncDecode", reinterpret_cast<void**>(&m_cancelAsyncDecode)},
        {"decGetAsyncDecodeResult", reinterpret_cast<void**>(&m_getAsyncDecodeResult)},
        {"decGetMaxMessageChars", reinterpret_cast<void**>(&m_getMaxMessageChars)},
        {"decEnableDisableSymbology", reinterpret_cast<void**>(&m_enableDisableSymbology)},
        {"decReadSymbologyConfig", reinterpret_cast<void**>(&m_readSymbologyConfig)},
        {"decWriteSymbologyConfig", reinterpret_cast<void**>(&m_writeSymbologyConfig)},
    }};
    if (const int missing = BindExports(m_library, bindings); missing >= 0) {
        FreeLibraries();
        m_lastError = MissingExportText(u"decoder.dll", bindings[static_cast<size_t>(missing)]);
        return -804;
    }
    m_systemLibrary = platform::LoadLibrary(u"coredll.dll");
    if (m_systemLibrary == nullptr) {
        // The system's error text is fetched before FreeLibraries, whose own calls could replace
        // the last error.
        m_lastError = CString(u"Error Loading DLL!\r\n") + GetLastErrorText(false);
        FreeLibraries();
        return -801;
    }
    const std::array<ExportBinding, 3> hookBindings{{
        {"SetWindowsHookExW", reinterpret_cast<void**>(&m_setHook)},
        {"CallNextHookEx", reinterpret_cast<void**>(&m_nextHook)},
        {"UnhookWindowsHookEx", reinterpret_cast<void**>(&m_removeHook)},
    }};
    if (const int missing = BindExports(m_systemLibrary, hookBindings); missing >= 0) {
        FreeLibraries();
        m_lastError = MissingExportText(u"coredll.dll", hookBindings[static_cast<size_t>(missing)]);
        return -804;
    }
    // A fresh load starts with the trigger off: key presses start no decode until
    // SetEnabled(true), or for the length of a Read that leaves the start to the trigger.
    m_triggerEnabled = false;
    return 0;
}

int32_t DecoderScanner::Unload()
{
    FreeLibraries();
    return 0;
}

void DecoderScanner::RemoveHook()
{
    // The exchange hands the hook to one caller only, so Close followed by the destructor does not
    // remove the same hook twice.
    const ui::HHOOK hook = m_hook.exchange(nullptr);
    if (hook != nullptr && m_removeHook != nullptr)
        m_removeHook(hook);
}

// Asks the decode thread to end, wakes it and joins it; without a started thread it does nothing.
// It must run while the event and the decoder library still exist, as the thread uses both up to
// its end.
void DecoderScanner::StopDecodeThread()
{
    if (!m_thread.Joinable())
        return;
    m_stop = true;
    m_thread.RequestStop();
    if (m_decodeEvent)
        m_decodeEvent->Set();  // the thread notices the stop at once
    // The thread may be sending its message to this thread's window meanwhile.
    ui::WaitServingSent([this] { return !m_thread.IsRunning(); }, kThreadWaitMs);
    m_thread.Join();
}

// Needs LoadLibrary first. Each step that fails undoes the steps before it, and the library is
// disconnected before the event it may hold is released. The results are -912 not loaded, -910
// connect refused, -905 asynchronous decoding refused, and -1 for event, hook or thread.
int32_t DecoderScanner::Open(ui::HWND window, ui::UINT message)
{
    if (m_library == nullptr) {
        m_lastError = kNotInitialized;
        return -912;
    }
    m_readInProgress = false;
    m_hookSuspended = false;
    m_window = window.Value();
    m_message = message;
    if (const int32_t result = m_connect()) {
        m_lastError = u"Error opening scanner device (" + IntToString(result) + u")!";
        return -910;
    }
    // A manual-reset event, initially not signalled: it stays set until DecodeLoop resets it after
    // handling the result.
    m_decodeEvent = platform::CreateEvent(true, false, CString());
    if (!m_decodeEvent) {
        m_lastError = CString(u"Error creating event for scanner device!\r\n") + GetLastErrorText(false);
        m_disconnect();
        return -1;
    }
    if (const int32_t result = m_initAsyncDecode(m_decodeEvent.get())) {
        m_lastError = u"Error initializing scanner async decode (" + IntToString(result) + u")!";
        m_disconnect();
        m_decodeEvent.reset();
        return -905;
    }
    // Set again here because Close clears it, and before the hook is installed, so that the first
    // key event already finds the driver.
    s_instance = this;
    // Thread id 0 makes the hook see keys whatever window has the focus.
    m_hook = m_setHook(ui::WH_KEYBOARD_LL, &DecoderScanner::TriggerKeyHookProc, nullptr, 0);
    if (m_hook.load() == nullptr) {
        m_lastError = CString(u"Error creating keyboard hook for trigger key detection!\r\n") + GetLastErrorText(false);
        m_disconnect();
        m_decodeEvent.reset();
        return -1;
    }
    // Still true from an earlier Close; left so, the new thread would end at its first look at the
    // loop condition.
    m_stop = false;
    // Reset before the thread starts, so that a decode the trigger starts at once is not
    // lost to a reset on the thread.
    m_decodeEvent->Reset();
    if (!m_thread.Start([this](std::stop_token stop) {
            std::srand(platform::GetTickCount());
            DecodeLoop(stop);
        })) {
        m_lastError = u"Error creating scanner decoding thread!";
        m_disconnect();
        m_decodeEvent.reset();
        RemoveHook();
        return -1;
    }
    return 0;
}

// Takes down what Open built: the thread first, since it calls the library, then the hook, which
// could start another decode, then the connection. The library stays loaded. A failing disconnect
// gives -911, but thread, hook and event are gone by then all the same.
int32_t DecoderScanner::Close()
{
    if (m_library == nullptr) {
        m_lastError = kNotInitialized;
        return -912;
    }
    StopDecodeThread();
    RemoveHook();
    // A key event that still reaches the hook procedure finds no driver.
    DecoderScanner* self = this;
    s_instance.compare_exchange_strong(self, nullptr);
    const int32_t result = m_disconnect();
    // The library was given the event: it goes once the library has let go of it.
    m_decodeEvent.reset();
    if (result != 0) {
        m_lastError = u"Error closing scanner device (" + IntToString(result) + u")!";
        return -911;
    }
    return 0;
}

// Only sets the flag that OnTriggerKey looks at on a key press; nothing is sent to the library,
// and a decode already running goes on.
int32_t DecoderScanner::SetEnabled(bool on)
{
    if (m_library == nullptr) {
        m_lastError = kNotInitialized;
        return -912;
    }
    m_triggerEnabled = on;
    return 0;
}

ui::LRESULT DecoderScanner::TriggerKeyHookProc(int code, ui::WPARAM message, ui::LPARAM keyRecord)
{
    // Loaded once, so that the test and the call use the same pointer even if Close clears it in
    // between.
    DecoderScanner* driver = s_instance.load();
    return driver != nullptr ? driver->OnTriggerKey(code, message, keyRecord) : 0;
}

// Key down starts a decode if the trigger is enabled; key up cancels whether it is enabled or not,
// so a decode still ends on release when the trigger was disabled while the key was held. During a
// read the driver started itself, m_hookSuspended keeps both away from the library.
ui::LRESULT DecoderScanner::OnTriggerKey(int code, ui::WPARAM message, ui::LPARAM keyRecord)
{
    const auto* key = reinterpret_cast<const ui::KBDLLHOOKSTRUCT*>(keyRecord);
    if (!m_hookSuspended.load() && key != nullptr && IsTriggerKey(key->vkCode) && m_library != nullptr) {
        if (message == ui::WM_KEYDOWN) {
            if (m_triggerEnabled.load()) {
                // Cleared before the decode starts, because DecodeLoop throws away results while
                // it is set and the first one may come at once.
                m_decodeCancelled = false;
                m_asyncDecode(kDecodeTimeout, 0);
            }
        } else if (message == ui::WM_KEYUP) {
            // Set before the cancel call, so that an event signalled by the cancelling, or a late
            // result, is dropped by DecodeLoop.
            m_decodeCancelled = true;
            m_cancelAsyncDecode();
        }
    }
    // The key always travels on to the next hook and the focused window.
    return m_nextHook != nullptr ? m_nextHook(m_hook.load(), code, message, keyRecord) : 0;
}

// Runs on the decode thread: waits for the event, fetches the result, publishes it and tells the
// page unless a Read is waiting for it. The event is reset at the end of each round, also when the
// result was dropped or refused; otherwise the next wait would return at once.
void DecoderScanner::DecodeLoop(std::stop_token stop)
{
    uint16_t count = 0;
    const uint16_t size = m_getMaxMessageChars(&count) == 0 ? count : kDefaultBufferSize;
    // One byte more than the size the length is checked against: with 4096, a length of 4096 is
    // accepted and 4097 is refused.
    std::vector<uint8_t> buffer(static_cast<size_t>(size) + 1);
    platform::Event& event = *m_decodeEvent;
    while (!m_stop.load() && !stop.stop_requested()) {
        if (platform::WaitForSingleObject(event, kDecodeWaitMs) != platform::kWaitObject0)
            continue;
        // StopDecodeThread sets the event too, so a wake-up may mean the end and not a result.
        if (m_stop.load() || stop.stop_requested())
            break;
        if (!m_decodeCancelled.load()) {
            uint8_t codeId = 0;
            uint8_t aimId = 0;
            uint8_t aimModifier = 0;
            uint16_t length = 0;
            const int32_t result = m_getAsyncDecodeResult(buffer.data(), &codeId, &aimId, &aimModifier, &length);
            // A length beyond the buffer the library was given is refused, never read: it
            // counts as no result.
            // differs: reader-lengths-bounded
            if (result == 0 && length <= size) {
                {
                    // Data and type change under one lock, and the lock is released before the
                    // message is sent; the page's handler takes the same lock and would otherwise
                    // block against this thread.
                    std::lock_guard<std::mutex> guard(m_lastLock);
                    m_lastData = MultiByteToString(reinterpret_cast<const char*>(buffer.data()), length, 0);
                    m_lastType = MapDecoderSymbology(codeId);
                }
                // Raised after the result is stored, because Read copies the result as soon as it
                // sees this flag.
                m_dataReady = true;
                platform::PlaySoundResource(kScanSound, true);
                // A waiting Read takes the result itself, so the page is not told of it as well.
                // Otherwise the send blocks this thread until the page's handler replies.
                if (!m_readInProgress.load())
                    ui::SendMessage(ui::HWND::FromValue(m_window.load()), m_message.load(), 0, 0);
            } else {
                // A failed fetch leaves an empty text and type 0 in place of the previous scan.
                // m_dataReady is not raised, so a waiting Read goes on until its time-out.
                std::lock_guard<std::mutex> guard(m_lastLock);
                m_lastData = CString();
                m_lastType = 0;
            }
        }
        event.Reset();
    }
}

// Waits for one result on the calling thread, returning 0 with data and type filled or -903 after
// the time-out. With driverStarts the driver starts the decode itself and ignores the trigger key;
// without it the user has to press the trigger, which is enabled for this read even if it was off
// before. The previous trigger setting is restored in either case.
int32_t DecoderScanner::Read(int32_t timeoutMs, bool driverStarts, CString& data, int32_t& type)
{
    if (m_library == nullptr) {
        m_lastError = kNotInitialized;
        return -912;
    }
    const bool wasEnabled = m_triggerEnabled.load();
    m_triggerEnabled = !driverStarts;
    m_readInProgress = true;
    if (driverStarts) {
        m_hookSuspended = true;
        // Ends a decode the trigger may have left running. What it still delivers during the pause
        // is dropped by DecodeLoop, so that it does not pass for the answer to this read.
        m_decodeCancelled = true;
        m_cancelAsyncDecode();
        platform::Sleep(kReadStepMs);
        m_decodeCancelled = false;
        m_asyncDecode(kDecodeTimeout, 0);
    }
    m_dataReady = false;
    const ui::HWND window = ui::HWND::FromValue(m_window.load());
    // Whole steps only: 2550 ms gives 25 steps, about 2.5 seconds, and a time-out below 100 ms
    // gives none.
    const int32_t steps = timeoutMs / static_cast<int32_t>(kReadStepMs);
    for (int32_t step = 0; step < steps && !m_dataReady.load(); ++step) {
        // Peeking serves the keyboard hook and what other threads send to this one.
        ui::MSG msg;
        ui::PeekMessage(&msg, window, 0, 0, ui::PM_NOREMOVE);
        if (m_dataReady.load())
            break;
        // A set whose page ends stops waiting, as the time-out would.
        if (platform::SleepUnlessThreadStopped(kReadStepMs))
            break;
    }
    m_hookSuspended = false;
    m_readInProgress = false;
    m_triggerEnabled = wasEnabled;
    if (!m_dataReady.load()) {
        // Without this the decode could go on after the read has given up, and its late result
        // would be sent to the page as a scan.
        m_decodeCancelled = true;
        m_cancelAsyncDecode();
        m_lastError = u"Timeout waiting for scan!";
        return -903;
    }
    // One lock for both, so that data and type belong to the same scan.
    std::lock_guard<std::mutex> guard(m_lastLock);
    data = m_lastData;
    type = m_lastType;
    return 0;
}

// Replaces the enabled set: everything is switched off, then the mapped symbologies are switched
// on, then add-on flags are written to the configuration records. A failure while switching
// returns -905 and leaves the set as far as it had got.
int32_t DecoderScanner::SetSymbologies(const std::vector<int32_t>& types)
{
    if (m_library == nullptr) {
        m_lastError = kNotInitialized;
        return -912;
    }
    std::vector<int32_t> indexes;
    for (const int32_t type : types) {
        // Types without a counterpart map to a negative index and are skipped; types that share an
        // index are switched on once.
        const int32_t index = MapSymbologyToDecoder(type);
        if (index >= 0 && !ListContains(indexes.data(), static_cast<int>(indexes.size()), index))
            indexes.push_back(index);
    }
    if (const int32_t result = m_enableDisableSymbology(DECODER_ALL_SYMBOLOGIES, 0)) {
        m_lastError = u"Error disabling all symbologies(" + IntToString(result) + u")!";
        return -905;
    }
    for (const int32_t index : indexes) {
        if (const int32_t result = m_enableDisableSymbology(static_cast<uint32_t>(index), 1)) {
            m_lastError = u"Error enabling symbology(" + IntToString(result) + u")!";
            return -905;
        }
    }
    // Types 1 to 12 are three variants of four base symbologies: plain, with flag ADDON2 and with
    // flag ADDON5. Type 6 gives base 2 with ADDON2, type 9 gives base 1 with ADDON5, and type 13
    // has no variant flag and is skipped.
    for (const int32_t type : types) {
        int32_t base = 0;
        uint32_t bits = 0;
        if (type >= 1 && type <= 4) {
            base = type;
            bits = DECODER_FLAG_PLAIN;
        } else if (type >= 5 && type <= 8) {
            base = type - 4;
            bits = DECODER_FLAG_ADDON2;
        } else if (type >= 9 && type <= 12) {
            base = type - 8;
            bits = DECODER_FLAG_ADDON5;
        } else {
            continue;
        }
        const auto index = static_cast<uint32_t>(MapSymbologyToDecoder(base));
        // The record carries its own size, so the library can tell the short form from the one
        // with a range.
        DecoderSymbologyFlags flags{sizeof(DecoderSymbologyFlags), 1, 0};
        const int32_t result = m_readSymbologyConfig(1, index, &flags);
        if (result == 0) {
            // Added to the flags just read, so that variants of one base in the same list add up
            // and other settings stay.
            flags.flags |= bits;
            m_writeSymbologyConfig(index, &flags);
        } else if (result == DECODER_CONFIG_NEEDS_RANGE) {
            // This symbology's record has range fields as well; it is read again in the long form,
            // so that the write returns the range unchanged.
            DecoderSymbologyRange range{sizeof(DecoderSymbologyRange), 1, 0, 0, 0};
            if (m_readSymbologyConfig(1, index, &range) == 0) {
                range.flags |= bits;
                m_writeSymbologyConfig(index, &range);
            }
        }
    }
    return 0;
}

// Asks for the configuration of each type that has a decoder index and lists those whose enabled
// flag is set, in rising order of type. Types that share an index are all listed.
int32_t DecoderScanner::GetSymbologies(std::vector<int32_t>& types)
{
    if (m_library == nullptr) {
        m_lastError = kNotInitialized;
        return -912;
    }
    // Collected apart and moved out at the end, so that an error leaves the caller's list as it
    // was.
    std::vector<int32_t> found;
    found.reserve(kMaximumSymbologies);
    for (int32_t type = 1; type <= static_cast<int32_t>(kMaximumSymbologies); ++type) {
        const int32_t index = MapSymbologyToDecoder(type);
        if (index < 0)
            continue;
        DecoderSymbologyFlags flags{sizeof(DecoderSymbologyFlags), 1, 0};
        int32_t result = m_readSymbologyConfig(1, static_cast<uint32_t>(index), &flags);
        uint32_t flagWord = flags.flags;
        if (result == DECODER_CONFIG_NEEDS_RANGE) {
            DecoderSymbologyRange range{sizeof(DecoderSymbologyRange), 1, 0, 0, 0};
            result = m_readSymbologyConfig(1, static_cast<uint32_t>(index), &range);
            flagWord = range.flags;
        }
        // A symbology this decoder does not have is no error; it is left out of the list.
        if (result == DECODER_CONFIG_NOT_SUPPORTED)
            continue;
        if (result != 0) {
            m_lastError = u"Error reading symbology configuration(" + IntToString(result) + u")!";
            return -905;
        }
        if (flagWord & DECODER_FLAG_ENABLED)
            found.push_back(type);
    }
    types = std::move(found);
    return 0;
}

// ---- Commands -------------------------------------------------------------------------

int32_t CmdScannerConnectDecoder(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    DecoderScanner& driver = GetScannerDrivers(page).decoder;
    // Loading and opening report under different numbers, and a failed load ends the command
    // before Open is tried.
    if (!Succeeded(args, driver.LoadLibrary(), driver.LastError(), u"1.1475"))
        return 0;
    const ui::HWND window = RedirectorWindow(page);
    return FinishConnectCommand(args, driver.Open(window, kDecoderScanMessage), driver.LastError(), u"1.1476",
                                [&] { driver.Unload(); });
}

int32_t CmdScannerCloseDecoder(CMyFormDlg* page, CommandArgs args)
{
    return DriverCloseCommand(page, args, &ScannerDrivers::decoder, u"1.1477");
}

int32_t CmdScannerEnableDecoder(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    DecoderScanner& driver = GetScannerDrivers(page).decoder;
    return EnableScanCommand(page, args, driver.LastError(), u"1.1479", [&](const CString& data, const CString& type) {
        // The references are set before the trigger is enabled, so that a scan following at once
        // finds where its data and type belong.
        driver.SetReferences(data, type);
        return driver.SetEnabled(true);
    });
}

int32_t CmdScannerDisableDecoder(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    DecoderScanner& driver = GetScannerDrivers(page).decoder;
    return FinishScanCommand(args, driver.SetEnabled(false), driver.LastError(), u"1.1480");
}

int32_t CmdScannerReadDecoder(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    DecoderScanner& driver = GetScannerDrivers(page).decoder;
    return ReadScanCommand<int32_t>(page, args, driver.LastError(), u"1.1481",
                                    [&](int32_t timeout, bool driverStarts, CString& data, int32_t& type) {
                                        return driver.Read(timeout, driverStarts, data, type);
                                    });
}

int32_t CmdScannerSetSymbologiesDecoder(CMyFormDlg* page, CommandArgs args)
{
    return DriverSetSymbologiesCommand(page, args, &ScannerDrivers::decoder,
                                       SymbologyListField::AfterReference, u"1.1482");
}

int32_t CmdScannerGetSymbologiesDecoder(CMyFormDlg* page, CommandArgs args)
{
    return DriverGetSymbologiesCommand(page, args, &ScannerDrivers::decoder, SymbologyZeros::Kept, u"1.1483");
}

// Runs on the page's thread while the decode thread waits inside SendMessage. A page without
// application state or scanner drivers ignores the message.
void HandleDecoderScanMessage(CMyFormDlg& page, ui::WPARAM, ui::LPARAM)
{
    ScannerDrivers* drivers = page.appState != nullptr ? FindScannerDrivers(*page.appState) : nullptr;
    if (drivers == nullptr)
        return;
    DecoderScanner& driver = drivers->decoder;
    // Both are copied before the reply: until then the decode thread is held in its send and
    // cannot replace them, so they belong to the same scan.
    const CString data = driver.LastData();
    const int32_t type = driver.LastType();
    // Taken: the decode thread may go on. OnScanned's actions may close the scanner,
    // which waits for that thread.
    ui::ReplyMessage(0);
    DeliverScan(page, driver, data, UIntToString(static_cast<uint32_t>(type)));
}

}  // namespace scanners
