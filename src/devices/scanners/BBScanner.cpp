// The bbappapi driver: bbappapi.dll bound at run time, the vendor's scanner program
// window closed before the open, the virtual wedge switched off while the program holds
// the scanner and restored at close, scans fetched into the driver's buffer of 2,048
// units, reads that take message 1726 from the queue, the symbology parameters, and
// commands 502 to 508 with the page's handling of 1726.
#include "devices/scanners/BBScanner.h"

#include "devices/scanners/BarcodeTypes.h"
#include "devices/scanners/ScanCommands.h"
#include "devices/scanners/Scanners.h"
#include "foundation/Conversions.h"
#include "foundation/SystemHelpers.h"
#include "pages/CMyFormDlg.h"
#include "platform/Clock.h"
#include "platform/DeviceSettings.h"
#include "platform/Sound.h"
#include "platform/ui/Messages.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Window.h"
#include "runtime/AppState.h"

#include <algorithm>
#include <array>

namespace scanners {
namespace {

// Runs a scanner through library functions bound at run time. Loading binds them, the open yields
// a client handle that the later calls pass on, and the enable ties a window to that handle, after
// which scans are announced by message. The blocking read and the page's message handler both end
// in the same fetch, which turns the library's buffer and code into a text and a type number. The
// methods test only that the library is loaded, so callers must keep the order load, open, enable,
// and close before unloading.
constexpr const char16_t* kNotInitialized = u"API not initialized!";
constexpr const char16_t* kScanSound = u"\\Windows\\barcode.wav";
// Both the pause between two looks at the queue and the divisor that turns a time-out into rounds:
// 2,500 ms gives 25.
constexpr int32_t kReadStepMs = 100;

// One symbology parameter: (parameter, sub-parameter) = value.
struct Parameter {
    int8_t parameter;
    int8_t sub;
    // Signed because a negative value marks an unused slot that is not written.
    int8_t value;
};

// A row of the symbology table: the barcode type numbers that switch it on, what is
// written when one of them is listed and when none is, and the parameter read back with
// the number it reports.
struct SymbologyRow {
    // Unused places are filled with 0, so 0 cannot serve as a barcode type number here.
    std::array<uint8_t, 3> numbers;
    std::array<Parameter, 3> listed;
    // Rows for a variant switch off only their own sub-parameter. Row 5 writes (21, 36) = 0 and
    // leaves (21, 0) to row 1, because clearing it would switch off type 1 as well.
    std::array<Parameter, 3> notListed;
    // Only the parameter and sub-parameter are used; the value part is ignored.
    Parameter readBack;
    // A row with several numbers reports just one: 30, 31 and 32 share a parameter and all read
    // back as 30.
    int32_t reported;
};

// Fills the slots a row does not need; SetSymbologies skips it by its value of -1.
constexpr Parameter kNone{0, 0, -1};

// clang-format off
constexpr SymbologyRow kSymbologies[] = {
    {{1}, {{{21, 0, 1}, kNone, kNone}}, {{{21, 0, 0}, kNone, kNone}}, {21, 0, 0}, 1},
    {{2}, {{{20, 0, 1}, kNone, kNone}}, {{{20, 0, 0}, kNone, kNone}}, {20, 0, 0}, 2},
    {{3}, {{{17, 0, 1}, kNone, kNone}}, {{{17, 0, 0}, kNone, kNone}}, {17, 0, 0}, 3},
    {{4}, {{{18, 0, 1}, kNone, kNone}}, {{{18, 0, 0}, kNone, kNone}}, {18, 0, 0}, 4},
    {{5}, {{{21, 0, 1}, {21, 36, 1}, kNone}}, {{{21, 36, 0}, kNone, kNone}}, {21, 36, 0}, 5},
    {{6}, {{{20, 0, 1}, {20, 36, 1}, kNone}}, {{{20, 36, 0}, kNone, kNone}}, {20, 36, 0}, 6},
    {{7}, {{{17, 0, 1}, {17, 36, 1}, kNone}}, {{{17, 36, 0}, kNone, kNone}}, {17, 36, 0}, 7},
    {{8}, {{{18, 0, 1}, {18, 36, 1}, kNone}}, {{{18, 36, 0}, kNone, kNone}}, {18, 36, 0}, 8},
    {{9}, {{{21, 0, 1}, {21, 37, 1}, kNone}}, {{{21, 37, 0}, kNone, kNone}}, {21, 37, 0}, 9},
    {{10}, {{{20, 0, 1}, {20, 37, 1}, kNone}}, {{{20, 37, 0}, kNone, kNone}}, {20, 37, 0}, 10},
    {{11}, {{{17, 0, 1}, {17, 37, 1}, kNone}}, {{{17, 37, 0}, kNone, kNone}}, {17, 37, 0}, 11},
    {{12}, {{{18, 0, 1}, {18, 37, 1}, kNone}}, {{{18, 37, 0}, kNone, kNone}}, {18, 37, 0}, 12},
    {{13, 29}, {{{24, 0, 1}, {24, 17, 1}, kNone}}, {{{24, 0, 0}, kNone, kNone}}, {24, 0, 0}, 13},
    {{15}, {{{27, 0, 1}, {28, 0, 1}, {62, 0, 1}}}, {{{27, 0, 0}, {28, 0, 0}, {62, 0, 0}}}, {27, 0, 0}, 15},
    {{16}, {{{64, 0, 1}, kNone, kNone}}, {{{64, 0, 0}, kNone, kNone}}, {64, 0, 0}, 16},
    {{17}, {{{39, 0, 1}, kNone, kNone}}, {{{39, 0, 0}, kNone, kNone}}, {39, 0, 0}, 17},
    {{19}, {{{29, 0, 1}, kNone, kNone}}, {{{29, 0, 0}, kNone, kNone}}, {29, 0, 0}, 19},
    {{21}, {{{32, 0, 1}, kNone, kNone}}, {{{32, 0, 0}, kNone, kNone}}, {32, 0, 0}, 21},
    {{22}, {{{47, 0, 1}, kNone, kNone}}, {{{47, 0, 0}, kNone, kNone}}, {47, 0, 0}, 22},
    {{23, 34}, {{{26, 0, 1}, kNone, kNone}}, {{{26, 0, 0}, kNone, kNone}}, {26, 0, 0}, 23},
    {{24}, {{{63, 0, 1}, kNone, kNone}}, {{{63, 0, 0}, kNone, kNone}}, {63, 0, 0}, 24},
    {{25}, {{{25, 0, 1}, kNone, kNone}}, {{{25, 0, 0}, kNone, kNone}}, {25, 0, 0}, 25},
    {{26}, {{{31, 0, 1}, kNone, kNone}}, {{{31, 0, 0}, kNone, kNone}}, {31, 0, 0}, 26},
    {{27}, {{{38, 0, 1}, kNone, kNone}}, {{{38, 0, 0}, kNone, kNone}}, {38, 0, 0}, 27},
    {{28}, {{{58, 0, 1}, kNone, kNone}}, {{{58, 0, 0}, kNone, kNone}}, {58, 0, 0}, 28},
    {{30, 31, 32}, {{{59, 0, 1}, kNone, kNone}}, {{{59, 0, 0}, kNone, kNone}}, {59, 0, 0}, 30},
    {{33}, {{{35, 0, 1}, kNone, kNone}}, {{{35, 0, 0}, kNone, kNone}}, {35, 0, 0}, 33},
    {{35}, {{{36, 0, 1}, kNone, kNone}}, {{{36, 0, 0}, kNone, kNone}}, {36, 0, 0}, 35},
    {{36}, {{{44, 0, 1}, kNone, kNone}}, {{{44, 0, 0}, kNone, kNone}}, {44, 0, 0}, 36},
    {{37}, {{{69, 0, 1}, kNone, kNone}}, {{{69, 0, 0}, kNone, kNone}}, {69, 0, 0}, 37},
    {{38}, {{{70, 0, 1}, kNone, kNone}}, {{{70, 0, 0}, kNone, kNone}}, {70, 0, 0}, 38},
    {{39}, {{{71, 0, 1}, kNone, kNone}}, {{{71, 0, 0}, kNone, kNone}}, {71, 0, 0}, 39},
    {{40}, {{{41, 0, 1}, kNone, kNone}}, {{{41, 0, 0}, kNone, kNone}}, {41, 0, 0}, 40},
    {{41}, {{{45, 0, 1}, kNone, kNone}}, {{{45, 0, 0}, kNone, kNone}}, {45, 0, 0}, 41},
    {{42}, {{{42, 0, 1}, kNone, kNone}}, {{{42, 0, 0}, kNone, kNone}}, {42, 0, 0}, 42},
    {{61}, {{{55, 0, 1}, kNone, kNone}}, {{{55, 0, 0}, kNone, kNone}}, {55, 0, 0}, 61},
    {{62}, {{{60, 0, 1}, kNone, kNone}}, {{{60, 0, 0}, kNone, kNone}}, {60, 0, 0}, 62},
    {{64}, {{{53, 0, 1}, kNone, kNone}}, {{{53, 0, 0}, kNone, kNone}}, {53, 0, 0}, 64},
    {{65}, {{{51, 0, 1}, kNone, kNone}}, {{{51, 0, 0}, kNone, kNone}}, {51, 0, 0}, 65},
    {{66}, {{{50, 0, 1}, kNone, kNone}}, {{{50, 0, 0}, kNone, kNone}}, {50, 0, 0}, 66},
    {{67}, {{{54, 0, 1}, kNone, kNone}}, {{{54, 0, 0}, kNone, kNone}}, {54, 0, 0}, 67},
    {{68}, {{{33, 0, 1}, kNone, kNone}}, {{{33, 0, 0}, kNone, kNone}}, {33, 0, 0}, 68},
    {{69}, {{{30, 0, 1}, kNone, kNone}}, {{{30, 0, 0}, kNone, kNone}}, {30, 0, 0}, 69},
    {{70}, {{{61, 0, 1}, kNone, kNone}}, {{{61, 0, 0}, kNone, kNone}}, {61, 0, 0}, 70},
    {{71}, {{{46, 0, 1}, kNone, kNone}}, {{{46, 0, 0}, kNone, kNone}}, {46, 0, 0}, 71},
    {{74}, {{{43, 0, 1}, kNone, kNone}}, {{{43, 0, 0}, kNone, kNone}}, {43, 0, 0}, 74},
    {{101}, {{{37, 0, 1}, kNone, kNone}}, {{{37, 0, 0}, kNone, kNone}}, {37, 0, 0}, 101},
    {{102}, {{{23, 0, 1}, kNone, kNone}}, {{{23, 0, 0}, kNone, kNone}}, {23, 0, 0}, 102},
    {{103}, {{{48, 0, 1}, kNone, kNone}}, {{{48, 0, 0}, kNone, kNone}}, {48, 0, 0}, 103},
    {{106}, {{{52, 0, 1}, kNone, kNone}}, {{{52, 0, 0}, kNone, kNone}}, {52, 0, 0}, 106},
    {{108}, {{{19, 0, 1}, kNone, kNone}}, {{{19, 0, 0}, kNone, kNone}}, {19, 0, 0}, 108},
    {{109}, {{{19, 0, 1}, {19, 36, 1}, kNone}}, {{{19, 36, 0}, kNone, kNone}}, {19, 36, 0}, 109},
    {{110}, {{{19, 0, 1}, {19, 37, 1}, kNone}}, {{{19, 37, 0}, kNone, kNone}}, {19, 37, 0}, 110},
};
// clang-format on

}  // namespace

CString BBBlockingWindowTitle()
{
    return platform::GetDeviceSetting(u"Scanner", u"BBBlockingWindow", u"BarcodeApp");
}

BBScanner::~BBScanner()
{
    // Only unloads the library. The wedge is put back by Close, which has to run before this.
    FreeLibrary();
}

void BBScanner::FreeLibrary()
{
    if (m_library != nullptr)
        platform::FreeLibrary(m_library);
    // The null handle is what the other methods test. The function pointers keep their old values,
    // so none of them may be called before that test. It also lets Unload be followed by the
    // destructor without a second release.
    m_library = nullptr;
}

int32_t BBScanner::LoadLibrary()
{
    // Drops the library of an earlier connect, so that repeated connects do not pile up references
    // to it.
    FreeLibrary();
    m_library = platform::LoadLibrary(u"bbappapi.dll");
    if (m_library == nullptr)
        return Fail(-801, CString(u"Error Loading DLL!\r\n") + GetLastErrorText(false));
    // These exports are required: one missing fails the whole load. BindExports gives the index of
    // the missing entry, or a negative number when all were found, and the index picks the name
    // for the error text.
    const ExportBinding bindings[] = {
        {"BBBarcodeOpen", reinterpret_cast<void**>(&m_open)},
        {"BBBarcodeClose", reinterpret_cast<void**>(&m_close)},
        {"BBBarcodeSetClientHandle", reinterpret_cast<void**>(&m_setClientHandle)},
        {"BBBarcodeScanEnable", reinterpret_cast<void**>(&m_scanEnable)},
        {"BBBarcodeGetVirtualWedge", reinterpret_cast<void**>(&m_getVirtualWedge)},
        {"BBBarcodeSetVirtualWedge", reinterpret_cast<void**>(&m_setVirtualWedge)},
        {"BBBarcodeGetDecodeDataNType", reinterpret_cast<void**>(&m_getDecodeDataNType)},
        {"BBBarcodeReleaseClientHandle", reinterpret_cast<void**>(&m_releaseClientHandle)},
        {"BBBarcodeSetTrigger", reinterpret_cast<void**>(&m_setTrigger)},
        {"BBBarcodeGetParameterEx", reinterpret_cast<void**>(&m_getParameterEx)},
        {"BBBarcodeSetParameterEx", reinterpret_cast<void**>(&m_setParameterEx)},
    };
    if (const int missing = BindExports(m_library, bindings); missing >= 0) {
        // Released before returning, so that IsLoaded stays false and later calls answer -912
        // instead of using a half-bound library.
        FreeLibrary();
        return Fail(-804, MissingExportText(u"bbappapi.dll", bindings[static_cast<size_t>(missing)]));
    }
    // Bound outside the list because it is optional. It may be null, and the places that call it
    // test it first.
    m_updateSetting = reinterpret_cast<BBBarcodeClientFunction>(platform::GetProcAddress(m_library, "BBBarcodeUpdateSetting"));
    m_scanBuffer.assign(static_cast<size_t>(kBBScanBufferUnits), 0);
    return 0;
}

int32_t BBScanner::Unload()
{
    FreeLibrary();
    // Clearing alone would keep the capacity; the shrink asks for the memory to be given back.
    // FetchScan sizes the buffer again if it is needed.
    m_scanBuffer.clear();
    m_scanBuffer.shrink_to_fit();
    return 0;
}

int32_t BBScanner::Open(const CString& blockingWindow)
{
    if (m_library == nullptr)
        return Fail(-912, kNotInitialized);
    // The vendor's scanner program holds the scanner while it runs. A window of this
    // program (any window of its UI thread, a page among them) is never closed.
    // differs: bb-own-window-kept
    if (!blockingWindow.IsEmpty()) {
        // The null class name means the window is found by its title alone. SendMessage returns
        // only after the window has handled WM_CLOSE, so the open below does not run ahead of it.
        const ui::HWND window = ui::FindWindow(nullptr, &blockingWindow);
        if (window && ui::GetWindowThreadId(window) != ui::GetCurrentThreadId())
            ui::SendMessage(window, ui::WM_CLOSE, 0, 0);
    }
    m_client = m_open(1);
    if (m_client == 0)
        return Fail(-910, u"Error opening scanner device!");
    // Kept for Close, which writes this same value back. A state of 0 means the wedge was already
    // off, and then neither the open nor the close touches it.
    m_wedgeState = m_getVirtualWedge(m_client);
    if (m_wedgeState != 0) {
        if (m_setVirtualWedge(m_client, 0) != 0)
            return Fail(-905, u"Error disabling virtual wedge!");
        if (m_updateSetting != nullptr)
            m_updateSetting(m_client);
    }
    // An opened scanner stays off until Enable. The flag is set to match, since Read and
    // SetSymbologies decide by it whether to switch the scanner on or off around their work.
    m_scanEnable(m_client, 0);
    m_enabled = false;
    return 0;
}

int32_t BBScanner::Close()
{
    if (m_library == nullptr)
        return Fail(-912, kNotInitialized);
    // The wedge is restored before the client is closed, because the call needs the open handle.
    if (m_wedgeState != 0) {
        m_setVirtualWedge(m_client, m_wedgeState);
        if (m_updateSetting != nullptr)
            m_updateSetting(m_client);
    }
    // Without a client there is nothing to close, so closing after a failed open counts as
    // success.
    if (m_client == 0)
        return 0;
    if (const int32_t r = m_close(m_client); r != 0)
        return Fail(-905, u"Error closing scanner device (" + UIntToString(static_cast<uint32_t>(r)) + u")!");
    return 0;
}

int32_t BBScanner::Enable(ui::HWND window)
{
    if (m_library == nullptr)
        return Fail(-912, kNotInitialized);
    // The window is set before scanning is switched on, so that the first scan already has a place
    // to be announced.
    if (m_setClientHandle(m_client, window.Value()) != 0)
        return Fail(-905, u"Error setting window for scan message!");
    if (m_scanEnable(m_client, 1) != 0)
        return Fail(-915, u"Error enabling scanner!");
    m_enabled = true;
    // Remembered only after both calls succeeded. Read and SetSymbologies use it to enable the
    // scanner again without being given a window.
    m_scanWindow = window;
    return 0;
}

int32_t BBScanner::Disable()
{
    if (m_library == nullptr)
        return Fail(-912, kNotInitialized);
    if (m_scanEnable(m_client, 0) != 0) {
        // The flag drops on failure too, so the next Read enables the scanner anew rather than
        // relying on a state that is not known.
        m_enabled = false;
        return Fail(-915, u"Error disabling scanner!");
    }
    m_setTrigger(m_client, 0);
    // The library lets go of the window, but m_scanWindow stays set for a later temporary enable.
    m_releaseClientHandle(m_client);
    m_enabled = false;
    return 0;
}

// On failure the outputs become an empty text and "0", and the result is -903 without a call to
// Fail, so no new error text is set here.
int32_t BBScanner::FetchScan(CString* data, CString* type)
{
    uint8_t code = 0;
    int32_t length = 0;
    // The library is told it may fill 2,048 units, so the buffer must have that size before the
    // call, even after Unload has emptied it.
    if (m_scanBuffer.size() != static_cast<size_t>(kBBScanBufferUnits))
        m_scanBuffer.assign(static_cast<size_t>(kBBScanBufferUnits), 0);
    if (m_getDecodeDataNType(m_client, m_scanBuffer.data(), &code, kBBScanBufferUnits, &length) != 0) {
        *data = CString();
        *type = u"0";
        return -903;
    }
    // The asynchronous flag lets the sound start without holding up the scan.
    platform::PlaySoundW(kScanSound, nullptr, platform::SND_FILENAME | platform::SND_ASYNC);
    // The library's length never reaches past the buffer it was given.
    // differs: reader-lengths-bounded
    const int32_t units = std::clamp(length, 0, kBBScanBufferUnits);
    *data = WideBufferToString(reinterpret_cast<const char16_t*>(m_scanBuffer.data()), units);
    *type = UIntToString(static_cast<uint32_t>(MapBBSymbology(code)));
    return 0;
}

int32_t BBScanner::ReadScanData(CString* data, CString* type)
{
    if (m_library == nullptr)
        return Fail(-912, kNotInitialized);
    return FetchScan(data, type);
}

int32_t BBScanner::Read(CString* data, CString* type, int32_t timeoutMs, bool softTrigger)
{
    if (m_library == nullptr)
        return Fail(-912, kNotInitialized);
    // The read leaves the scanner as it found it: one that was off is switched on for the wait and
    // off again afterwards. It uses the window of the last successful Enable; without one the loop
    // cannot see a message and runs to the time-out.
    const bool wasEnabled = m_enabled;
    if (!wasEnabled)
        Enable(m_scanWindow);
    int32_t result = 0;
    if (softTrigger) {
        // A failed trigger does not end the read. A scan that still arrives fills data and type
        // while the result stays -915, and a time-out replaces it with -916.
        if (const int32_t r = m_setTrigger(m_client, 1); r != 0)
            result = Fail(-915, u"Error enabling soft trigger (" + UIntToString(static_cast<uint32_t>(r)) + u")!");
    }
    bool found = false;
    // Whole steps only: 250 ms gives two rounds, and anything below 100 ms gives none, so the read
    // times out without looking at the queue. A round that finds the message does not sleep.
    for (int32_t round = timeoutMs / kReadStepMs; round > 0 && !found; --round) {
        ui::MSG msg;
        // Only message 1726 for this window is taken, so other messages stay queued. Removing it
        // keeps the page's handler from fetching the same scan a second time.
        if (m_scanWindow && ui::PeekMessage(&msg, m_scanWindow, kBBScanMessage, kBBScanMessage, ui::PM_REMOVE))
            found = true;
        else if (platform::SleepUnlessThreadStopped(kReadStepMs))
            break;  // a set whose page ends stops waiting, as the time-out would
    }
    if (found) {
        if (FetchScan(data, type) != 0)
            result = -903;
    } else {
        // On a time-out data and type are left as the caller passed them.
        result = Fail(-916, u"Timeout scanning!");
    }
    // Switched off after success, time-out and failure alike, and before a possible Disable.
    if (softTrigger)
        m_setTrigger(m_client, 0);
    // A failing disable changes the error text, never the result.
    if (!wasEnabled)
        Disable();
    return result;
}

int32_t BBScanner::SetSymbologies(const std::vector<int32_t>& numbers)
{
    if (m_library == nullptr)
        return Fail(-912, kNotInitialized);
    // The parameters are written while the scanner is off; one that was on is switched back on at
    // the end.
    const bool wasEnabled = m_enabled;
    if (wasEnabled)
        Disable();
    // The table order matters, because variant rows switch their base on again after its own row
    // switched it off. For the list {5}, row 1 writes (21, 0) = 0, row 5 then writes (21, 0) = 1
    // and (21, 36) = 1, and row 9 writes (21, 37) = 0. With row 5 ahead of row 1 the base would
    // end up off.
    for (const SymbologyRow& row : kSymbologies) {
        bool listed = false;
        // One listed number is enough, so 29 alone switches on the row of 13. The test for 0 keeps
        // a zero in the caller's list from matching the unused places.
        for (uint8_t number : row.numbers)
            listed = listed || (number != 0 && std::find(numbers.begin(), numbers.end(), number) != numbers.end());
        for (const Parameter& write : listed ? row.listed : row.notListed)
            if (write.value >= 0)
                m_setParameterEx(m_client, write.parameter, write.sub, write.value, 1);
    }
    // The outcome of switching back on becomes the result of the whole call.
    if (wasEnabled)
        return Enable(m_scanWindow);
    return 0;
}

int32_t BBScanner::GetSymbologies(std::vector<int32_t>& numbers)
{
    // Emptied before the check, so a failing call never leaves old numbers in the list.
    numbers.clear();
    if (m_library == nullptr)
        return Fail(-912, kNotInitialized);
    for (const SymbologyRow& row : kSymbologies) {
        // Preset to 0, so a parameter the library does not fill counts as off.
        uint8_t value = 0;
        m_getParameterEx(m_client, row.readBack.parameter, row.readBack.sub, &value);
        // The list can differ from the one that was set: after setting {5} it holds 1 and 5, since
        // the variant also needs its base, and 29 comes back as 13.
        if (value != 0)
            numbers.push_back(row.reported);
    }
    return 0;
}

int32_t CmdScannerConnectBB(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    BBScanner& driver = GetScannerDrivers(page).bb;
    // Load and open report under separate positions, and the open is not tried when the load
    // failed.
    if (!Succeeded(args, driver.LoadLibrary(), driver.LastError(), u"1.1403"))
        return 0;
    return FinishScanCommand(args, driver.Open(BBBlockingWindowTitle()), driver.LastError(), u"1.1404");
}

int32_t CmdScannerCloseBB(CMyFormDlg* page, CommandArgs args)
{
    return DriverCloseCommand(page, args, &ScannerDrivers::bb, u"1.1405");
}

int32_t CmdScannerEnableBB(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    BBScanner& driver = GetScannerDrivers(page).bb;
    return EnableScanCommand(page, args, driver.LastError(), u"1.1407", [&](const CString& data, const CString& type) {
        // The references are stored before the enable, because a scan may be announced as soon as
        // the scanner is on.
        driver.SetReferences(data, type);
        return driver.Enable(RedirectorWindow(page));
    });
}

int32_t CmdScannerDisableBB(CMyFormDlg* page, CommandArgs args)
{
    return DriverDisableCommand(page, args, &ScannerDrivers::bb, u"1.1408");
}

int32_t CmdScannerReadBB(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    BBScanner& driver = GetScannerDrivers(page).bb;
    return ReadScanCommand<CString>(page, args, driver.LastError(), u"1.1409",
                                    [&](int32_t timeout, bool softTrigger, CString& data, CString& type) {
                                        return driver.Read(&data, &type, timeout, softTrigger);
                                    });
}

int32_t CmdScannerSetSymbologiesBB(CMyFormDlg* page, CommandArgs args)
{
    return DriverSetSymbologiesCommand(page, args, &ScannerDrivers::bb, SymbologyListField::AfterReference, u"1.1410",
                                       SymbologyCodes::LowByte);
}

int32_t CmdScannerGetSymbologiesBB(CMyFormDlg* page, CommandArgs args)
{
    return DriverGetSymbologiesCommand(page, args, &ScannerDrivers::bb, SymbologyZeros::LeftOut, u"1.1411");
}

bool HandleBBScanMessage(CMyFormDlg& page, ui::WPARAM, ui::LPARAM)
{
    // Returns true on every path, also when there are no drivers or the fetch failed; in those
    // cases nothing is delivered to the page.
    ScannerDrivers* drivers = page.appState != nullptr ? FindScannerDrivers(*page.appState) : nullptr;
    if (drivers == nullptr)
        return true;
    CString data;
    CString type;
    if (drivers->bb.ReadScanData(&data, &type) == 0)
        DeliverScan(page, drivers->bb, data, type);
    return true;
}

}  // namespace scanners
