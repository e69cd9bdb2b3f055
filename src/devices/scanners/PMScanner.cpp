// The PM decode driver: PM_DecodeApi.dll bound at run time, the engine settings saved
// and changed at initialisation and restored at the end, the result message taken from
// the decode result record (the label text bounded by the record), reads that pump the
// result message in passes of 100 ms, the symbologies through the per-symbology enabled
// property with the module type's support table, and commands 581 to 587.
#include "devices/scanners/PMScanner.h"

#include "devices/scanners/ScanCommands.h"
#include "devices/scanners/Scanners.h"
#include "foundation/Conversions.h"
#include "foundation/SystemHelpers.h"
#include "pages/CMyFormDlg.h"
#include "platform/Clock.h"
#include "platform/ui/MessageQueue.h"
#include "runtime/AppState.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace scanners {
namespace {

// Goes with -912 wherever a method finds m_library null. That check comes before any library call
// because the bound function pointers keep their old values after the library is freed.
constexpr const char16_t* kNotInitialized = u"API not initialized!";
// Length of one waiting pass in Read, and also the pause between the two soft trigger writes and
// after each symbology write.
constexpr int32_t kStepMs = 100;
constexpr int32_t kLastIndex = 68;
// Upper end of the barcode type numbers SetSymbologies walks. The largest number in kProgramTypes
// is 108, so each mapped symbology is reached.
constexpr int32_t kLastProgramType = 128;

// Barcode type number of each PM symbology index 0 to 68.
constexpr std::array<int32_t, kLastIndex + 1> kProgramTypes = {
    0,   -1,  -2,  74,  65,  60,  63,  64,  68,  -9,  19,  30,  26,  23,  24,  103, 13,  28,  25,  -19, 102, 40,  16,
    67,  34,  1,   2,   37,  38,  39,  -30, 101, -32, 15,  35,  66,  69,  17,  42,  -39, 36,  107, 21,  -43, -44, 33,
    22,  -47, -48, 41,  -50, -51, 27,  70,  71,  106, 3,   4,   108, 62,  61,  -61, -62, -63, -64, -65, 76,  79,  75};

// The symbology indices each module type supports, as ranges; a module type without a
// row supports them all.
struct IndexRange {
    // Both ends belong to the range; a signed byte is enough because the indices stop at 68.
    int8_t first;
    int8_t last;
};
// One row can serve two module types, such as 4 and 5; a row for a single type repeats it in
// alsoType, as 8 and 8 do. Slots a row does not fill are zero, which ModuleSupports takes as
// unused.
struct ModuleRow {
    int32_t type;
    int32_t alsoType;
    std::array<IndexRange, 16> ranges;
};

// clang-format off
constexpr ModuleRow kModules[] = {
    {4, 5, {{{3, 4}, {6, 8}, {10, 21}, {23, 26}, {31, 38}, {40, 40}, {42, 42}, {44, 47}, {49, 50}, {52, 54}, {56, 65}}}},
    {7, 9, {{{5, 5}, {9, 10}, {12, 13}, {16, 16}, {18, 18}, {20, 20}, {22, 22}, {24, 29}, {33, 34}, {37, 37}, {42, 42},
             {54, 54}, {56, 58}}}},
    {8, 8, {{{3, 5}, {9, 10}, {12, 13}, {16, 16}, {18, 29}, {33, 38}, {40, 42}, {45, 45}, {48, 49}, {54, 61}}}},
    {10, 10, {{{8, 8}, {10, 10}, {12, 13}, {16, 16}, {18, 18}, {24, 29}, {31, 31}, {33, 33}, {37, 37}, {42, 43}, {46, 46},
               {50, 50}, {52, 52}, {54, 54}, {56, 57}}}},
    {11, 12, {{{3, 4}, {6, 8}, {10, 13}, {15, 16}, {18, 21}, {23, 26}, {31, 38}, {40, 40}, {42, 42}, {44, 45}, {49, 50},
               {52, 54}, {56, 62}, {64, 64}}}},
    {13, 13, {{{5, 5}, {9, 10}, {12, 13}, {16, 16}, {18, 18}, {22, 22}, {24, 29}, {33, 34}, {37, 37}, {42, 42}, {46, 46},
               {54, 54}, {56, 58}}}},
    {14, 14, {{{5, 5}, {9, 10}, {12, 13}, {16, 16}, {18, 18}, {20, 20}, {22, 22}, {24, 29}, {33, 34}, {36, 37}, {42, 42},
               {54, 54}, {56, 58}}}},
    {15, 15, {{{3, 4}, {6, 7}, {10, 13}, {16, 16}, {18, 19}, {21, 21}, {23, 29}, {33, 35}, {37, 38}, {42, 42}, {45, 46},
               {49, 49}, {51, 53}, {56, 57}, {59, 60}, {66, 68}}}},
};
// clang-format on

}  // namespace

PMScanner::~PMScanner()
{
    FreeLibrary();
}

// Clearing m_library makes a second call harmless and is what the other methods test before they
// use a bound function.
void PMScanner::FreeLibrary()
{
    if (m_library != nullptr)
        platform::FreeLibrary(m_library);
    m_library = nullptr;
}

int32_t PMScanner::SymbologyToProgramType(int32_t index)
{
    // The range check keeps the table access in bounds: index 25 gives 1, index 1 gives the
    // negated -1, and index 69 gives 0.
    if (index < 0 || index > kLastIndex)
        return 0;
    return kProgramTypes[static_cast<size_t>(index)];
}

bool PMScanner::ModuleSupports(int32_t moduleType, int32_t index)
{
    for (const ModuleRow& row : kModules) {
        if (row.type != moduleType && row.alsoType != moduleType)
            continue;
        // An unfilled slot is {0, 0} and would match index 0, so slots whose last is 0 are passed
        // over. For module type 4, index 25 falls in {23, 26} and is supported, while index 5 lies
        // between {3, 4} and {6, 8} and is not.
        for (const IndexRange& range : row.ranges)
            if (range.last != 0 && index >= range.first && index <= range.last)
                return true;
        // The first row naming the module type decides; only a type without a row reaches the true
        // below.
        return false;
    }
    return true;
}

int32_t PMScanner::ProgramTypeToSymbology(int32_t number) const
{
    // Negative numbers stand for unmapped indices in the table, so they are refused here and
    // cannot be searched for.
    if (number <= 0)
        return 0;
    // Each positive number stands once in the table, so the first match is the only one. Number 74
    // is found at index 3: module type 4 supports it and gets 3, module type 7 does not and gets
    // 0.
    for (int32_t index = 1; index <= kLastIndex; ++index)
        if (kProgramTypes[static_cast<size_t>(index)] == number)
            return ModuleSupports(m_moduleType, index) ? index : 0;
    return 0;
}

// Has to succeed before Init, since it fills the function pointers the other methods call. A
// library from an earlier connect is freed first, so connecting twice does not keep two handles.
int32_t PMScanner::LoadLibrary()
{
    FreeLibrary();
    m_library = platform::LoadLibrary(u"PM_DecodeApi.dll");
    if (m_library == nullptr)
        return Fail(-801, CString(u"Error Loading PM_DecodeApi.dll!\r\n") + GetLastErrorText(false));
    const ExportBinding bindings[] = {
        {"DecodeApiInit", reinterpret_cast<void**>(&m_init)},
        {"DecodeApiDeinit", reinterpret_cast<void**>(&m_deinit)},
        {"DecodeApiSet", reinterpret_cast<void**>(&m_set)},
        {"DecodeApiGet", reinterpret_cast<void**>(&m_get)},
        {"aDecodeSetSymProp", reinterpret_cast<void**>(&m_setSymProp)},
        {"aDecodeGetSymProp", reinterpret_cast<void**>(&m_getSymProp)},
    };
    // BindExports gives the position of a missing export, or a negative value when all were found.
    // A partly bound library is freed at once, so a non-null m_library means that all six
    // functions are there.
    if (const int missing = BindExports(m_library, bindings); missing >= 0) {
        FreeLibrary();
        return Fail(-804, MissingExportText(u"PM_DecodeApi.dll", bindings[static_cast<size_t>(missing)]));
    }
    return 0;
}

int32_t PMScanner::Unload()
{
    FreeLibrary();
    return 0;
}

bool PMScanner::GetProperty(uint32_t property, int32_t& value)
{
    // Single numbers come back through the last argument, with no buffer given; ReadScanData uses
    // the same function the other way round, with a buffer and no number.
    return m_get(property, nullptr, 0, 0, &value) != 0;
}

bool PMScanner::SetProperty(uint32_t property, uint64_t value)
{
    return m_set(property, nullptr, 0, value) != 0;
}

// For failures after m_init has succeeded: the engine is ended again, and the zero message number
// makes HandlePMResultMessage pass over result messages.
int32_t PMScanner::InitFailure(const char16_t* text)
{
    m_deinit();
    m_resultMessage = 0;
    return Fail(-905, text);
}

// Each setting is read into its m_saved member before it is changed, because Deinit writes those
// members back. A setting is written only when it differs from the wanted value. The steps stop at
// the first failure.
int32_t PMScanner::Init(ui::HWND window)
{
    if (m_library == nullptr)
        return Fail(-912, kNotInitialized);
    if (m_init() == 0)
        return Fail(-910, u"Error initializing decode API!");
    // A message number other than 0 marks the driver as initialised, for Read and for
    // HandlePMResultMessage alike.
    m_resultMessage = PM_RESULT_MESSAGE;
    m_resultWindow = window;
    if (!GetProperty(PM_PROPERTY_MODULE_TYPE, m_moduleType))
        return InitFailure(u"Error getting module type!");
    if (m_moduleType == 0)
        return InitFailure(u"No scanner module type available!");
    if (!GetProperty(PM_PROPERTY_SCANNER_ENABLED, m_savedScannerState))
        return InitFailure(u"Error getting result type!");
    // The scanner is off while the result target, result type, trigger mode and beep are set up;
    // it stays off until Enable or a Read turns it on.
    if (m_savedScannerState != 0 && !SetProperty(PM_PROPERTY_SCANNER_ENABLED, 0))
        return InitFailure(u"Error disabling scanner!");
    m_enabled = false;
    if (!SetProperty(PM_PROPERTY_RESULT_TARGET, window.Value()))
        return InitFailure(u"Error setting result target!");
    if (!GetProperty(PM_PROPERTY_RESULT_TYPE, m_savedResultType))
        return InitFailure(u"Error getting result type!");
    if (m_savedResultType != 0 && !SetProperty(PM_PROPERTY_RESULT_TYPE, 0))
        return InitFailure(u"Error setting result type!");
    if (!GetProperty(PM_PROPERTY_TRIGGER_MODE, m_savedTriggerMode))
        return InitFailure(u"Error getting trigger mode!");
    if (m_savedTriggerMode != 0 && !SetProperty(PM_PROPERTY_TRIGGER_MODE, 0))
        return InitFailure(u"Error setting trigger mode!");
    if (!GetProperty(PM_PROPERTY_BEEP, m_savedBeep))
        return InitFailure(u"Error getting beep state!");
    if (m_savedBeep == 0 && !SetProperty(PM_PROPERTY_BEEP, 1))
        return InitFailure(u"Error setting beep state!");
    return 0;
}

// Needs the values saved by a completed Init. The results of the four writes are not looked at, so
// one refused setting does not keep the others from being restored or the engine from being ended.
int32_t PMScanner::Deinit()
{
    if (m_library == nullptr)
        return Fail(-912, kNotInitialized);
    // The cast to 32 bits comes before the widening to the 64-bit parameter, so a saved -1 is
    // handed over as 0xFFFFFFFF and not with its sign extended.
    SetProperty(PM_PROPERTY_TRIGGER_MODE, static_cast<uint32_t>(m_savedTriggerMode));
    SetProperty(PM_PROPERTY_RESULT_TYPE, static_cast<uint32_t>(m_savedResultType));
    SetProperty(PM_PROPERTY_BEEP, static_cast<uint32_t>(m_savedBeep));
    SetProperty(PM_PROPERTY_SCANNER_ENABLED, static_cast<uint32_t>(m_savedScannerState));
    m_resultMessage = 0;
    if (m_deinit() == 0)
        return Fail(-911, u"Error deinitializing decode API!");
    return 0;
}

int32_t PMScanner::Enable()
{
    if (m_library == nullptr)
        return Fail(-912, kNotInitialized);
    if (!SetProperty(PM_PROPERTY_SCANNER_ENABLED, 1))
        return Fail(-905, u"Error enabling scanner!");
    // Set only after the library accepted the change, because Read goes by this flag when it
    // decides whether to switch the scanner on and off itself.
    m_enabled = true;
    return 0;
}

int32_t PMScanner::Disable()
{
    if (m_library == nullptr)
        return Fail(-912, kNotInitialized);
    if (!SetProperty(PM_PROPERTY_SCANNER_ENABLED, 0))
        return Fail(-905, u"Error disabling scanner!");
    m_enabled = false;
    return 0;
}

// Waits on the calling thread by pumping the result message itself: the dispatched message comes
// back through the page to ReadScanData, which fills m_readData and sets m_readArrived. A scanner
// that was disabled is enabled just for this read.
int32_t PMScanner::Read(int32_t timeoutMs, bool softTrigger, CString* data, int32_t* type)
{
    if (m_library == nullptr)
        return Fail(-912, kNotInitialized);
    // From here a label is kept for this read and not stored on the page, so each way out has to
    // clear the flag again.
    m_readWaiting = true;
    if (!m_enabled && !SetProperty(PM_PROPERTY_SCANNER_ENABLED, 1)) {
        m_readWaiting = false;
        return Fail(-905, u"Error enabling scanner!");
    }
    if (softTrigger) {
        // A successful read leaves the property at 1, so it is first set to 0 and, after a pause,
        // to 1; the library then sees a change each time.
        SetProperty(PM_PROPERTY_SOFT_TRIGGER, 0);
        platform::Sleep(kStepMs);
        SetProperty(PM_PROPERTY_SOFT_TRIGGER, 1);
    }
    m_readArrived = false;
    // The time-out is counted in whole passes: 250 ms gives 2 passes, and a value below 100 gives
    // none and ends as a time-out. Each pass takes at most one message and then sleeps, also when
    // that message brought the label.
    for (int32_t pass = timeoutMs / kStepMs; pass > 0 && !m_readArrived; --pass) {
        ui::MSG msg;
        // The filter lets only the result message through; other messages stay queued, so no other
        // page work starts inside the read.
        if (m_resultWindow && m_resultMessage != 0 &&
            ui::PeekMessage(&msg, m_resultWindow, m_resultMessage, m_resultMessage, ui::PM_REMOVE)) {
            ui::TranslateMessage(&msg);
            ui::DispatchMessage(&msg);
        }
        // A set whose page ends stops waiting, as the time-out would.
        if (platform::SleepUnlessThreadStopped(kStepMs))
            break;
    }
    // Puts back the disabled state the read began with. A failure here is returned even when a
    // label has arrived, and the caller's data and type are then left as they were.
    if (!m_enabled && !SetProperty(PM_PROPERTY_SCANNER_ENABLED, 0)) {
        m_readWaiting = false;
        return Fail(-905, u"Error disabling scanner!");
    }
    m_readWaiting = false;
    if (m_readArrived) {
        if (data != nullptr)
            *data = m_readData;
        if (type != nullptr)
            *type = m_readType;
        return 0;
    }
    // Ends a soft trigger that brought no label. It is written whether or not this read set the
    // trigger.
    SetProperty(PM_PROPERTY_SOFT_TRIGGER, 0);
    return Fail(-903, u"Timeout waiting for scan!");
}

void PMScanner::ReadScanData(ui::WPARAM, ui::LPARAM lParam, CMyFormDlg& page)
{
    if (lParam != 0 || m_library == nullptr)
        return;
    // The record starts zeroed, so if the library writes nothing it reads as index 0 and an empty
    // text.
    std::vector<uint8_t> record(PM_RESULT_RECORD_SIZE, 0);
    m_get(PM_PROPERTY_DECODE_RESULT, record.data(), PM_RESULT_RECORD_SIZE, 0, nullptr);
    int32_t index = 0;
    // Copied byte by byte, so the offset in the record need not be aligned for an int32_t.
    std::memcpy(&index, record.data() + PM_RESULT_INDEX_OFFSET, sizeof index);
    // The text ends at its zero unit, or at the record's end when the library wrote none.
    std::u16string text;
    for (size_t at = PM_RESULT_TEXT_OFFSET; at + 1 < record.size(); at += 2) {
        // Two bytes make one UTF-16 unit, low byte first: 0x41 and 0x00 give 0x0041.
        const char16_t unit = static_cast<char16_t>(record[at] | (record[at + 1] << 8));
        if (unit == 0)
            break;
        text.push_back(unit);
    }
    const int32_t programType = SymbologyToProgramType(index);
    // Set while Read is pumping messages on this same call path, so the label goes to the driver's
    // members and Read hands it on after the dispatch returns.
    if (m_readWaiting) {
        m_readData = CString(text);
        m_readType = programType;
        m_readArrived = true;
        return;
    }
    DeliverScan(page, *this, CString(text), IntToString(programType));
}

// Makes the enabled set equal to the list: what is listed is switched on, the other symbologies
// the module supports are switched off. It goes on after a failure and returns the last one.
int32_t PMScanner::SetSymbologies(const std::vector<int32_t>& numbers)
{
    if (m_library == nullptr)
        return Fail(-912, kNotInitialized);
    int32_t result = 0;
    for (int32_t number = 1; number <= kLastProgramType; ++number) {
        const int32_t index = ProgramTypeToSymbology(number);
        // A listed number the module type does not support is skipped without an error.
        // Symbologies with a negated table entry are not reached either and keep their state.
        if (index == 0)
            continue;
        const bool wanted = std::find(numbers.begin(), numbers.end(), number) != numbers.end();
        int32_t current = 0;
        bool enabled = false;
        if (m_getSymProp(index, PM_SYMBOLOGY_ENABLED, nullptr, 0, &current) == 0) {
            result = Fail(-905, u"Error getting symbology (" + IntToString(number) + u") enabled state!");
            // When the state can't be read it is taken as the opposite of the wanted one, so the
            // write below is still tried.
            enabled = !wanted;
        } else {
            enabled = current != 0;
        }
        if (enabled == wanted)
            continue;
        const int32_t written = m_setSymProp(index, PM_SYMBOLOGY_ENABLED, nullptr, wanted ? 1 : 0);
        // The pause follows each write, so a call that changes 10 symbologies takes at least a
        // second.
        platform::Sleep(kStepMs);
        if (written == 0)
            result = Fail(-905, CString(u"Error ") + (wanted ? u"enabling" : u"disabling") + u" symbology (" +
                                    IntToString(number) + u")!");
    }
    return result;
}

int32_t PMScanner::GetSymbologies(std::vector<int32_t>& numbers)
{
    numbers.clear();
    if (m_library == nullptr)
        return Fail(-912, kNotInitialized);
    // Asks for each index from 1 to 68 without regard to the module type, and one failed query
    // empties the list and ends the call.
    for (int32_t index = 1; index <= kLastIndex; ++index) {
        int32_t state = 0;
        if (m_getSymProp(index, PM_SYMBOLOGY_ENABLED, nullptr, 0, &state) == 0) {
            numbers.clear();
            return Fail(-905, u"Error getting symbology (" + IntToString(SymbologyToProgramType(index)) +
                                  u") enabled state!");
        }
        const int32_t number = SymbologyToProgramType(index);
        // Enabled symbologies without a barcode type number are left out. The table holds 50
        // positive numbers, so the limit of 128 is not reached.
        if (state != 0 && number > 0 && numbers.size() < static_cast<size_t>(kLastProgramType))
            numbers.push_back(number);
    }
    return 0;
}

int32_t CmdScannerConnectPM(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    PMScanner& driver = GetScannerDrivers(page).pm;
    if (!Succeeded(args, driver.LoadLibrary(), driver.LastError(), u"1.2188"))
        return 0;
    // After a failed Init the library is unloaded again, so later commands end with -912 and do
    // not call into an engine that is not running.
    if (!Succeeded(args, driver.Init(RedirectorWindow(page)), driver.LastError(), u"1.2189")) {
        driver.Unload();
        return 0;
    }
    ReportSuccess(args);
    return 0;
}

int32_t CmdScannerClosePM(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    PMScanner& driver = GetScannerDrivers(page).pm;
    // When Deinit fails the library stays loaded, so the close command can be given again.
    if (!Succeeded(args, driver.Deinit(), driver.LastError(), u"1.2190"))
        return 0;
    driver.Unload();
    ReportSuccess(args);
    return 0;
}

int32_t CmdScannerEnablePM(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    PMScanner& driver = GetScannerDrivers(page).pm;
    return EnableScanCommand(page, args, driver.LastError(), u"1.2192", [&](const CString& data, const CString& type) {
        // The references are set before the scanner is switched on, so the first label already
        // finds where it is to be stored.
        driver.SetReferences(data, type);
        return driver.Enable();
    });
}

int32_t CmdScannerDisablePM(CMyFormDlg* page, CommandArgs args)
{
    return DriverDisableCommand(page, args, &ScannerDrivers::pm, u"1.2193");
}

int32_t CmdScannerReadPM(CMyFormDlg* page, CommandArgs args)
{
    return DriverReadCommand(page, args, &ScannerDrivers::pm, u"1.2194");
}

int32_t CmdScannerSetSymbologiesPM(CMyFormDlg* page, CommandArgs args)
{
    return DriverSetSymbologiesCommand(page, args, &ScannerDrivers::pm, SymbologyListField::AfterReference, u"1.2195");
}

int32_t CmdScannerGetSymbologiesPM(CMyFormDlg* page, CommandArgs args)
{
    return DriverGetSymbologiesCommand(page, args, &ScannerDrivers::pm, SymbologyZeros::LeftOut, u"1.2196");
}

void HandlePMResultMessage(CMyFormDlg& page, ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam)
{
    // The drivers are looked up with Find and may be absent. The test for 0 matters because a
    // window message can itself be number 0, which would otherwise match a driver that is not
    // initialised.
    ScannerDrivers* drivers = page.appState != nullptr ? FindScannerDrivers(*page.appState) : nullptr;
    if (drivers == nullptr || drivers->pm.ResultMessage() == 0 || message != drivers->pm.ResultMessage())
        return;
    drivers->pm.ReadScanData(wParam, lParam, page);
}

}  // namespace scanners
