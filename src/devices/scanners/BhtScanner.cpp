// The BHT driver: binding BHTLib.dll, the decoding thread, the barcode taken from the
// library with its type, blocking reads in steps of 100 ms, the configuration string of
// a symbology list, and commands 523 to 529 with the page's handling of message 1044.
#include "devices/scanners/BhtScanner.h"

#include "devices/scanners/ScanCommands.h"
#include "devices/scanners/ScannerFrame.h"
#include "devices/scanners/Scanners.h"
#include "foundation/Conversions.h"
#include "foundation/SystemHelpers.h"
#include "pages/CMyFormDlg.h"
#include "platform/LastError.h"
#include "platform/Threads.h"
#include "platform/ui/MessageQueue.h"
#include "runtime/AppState.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace scanners {
namespace {

constexpr const char16_t* kNotInitialized = u"API not initialized!";
constexpr int32_t kWaitLimitMs = 2000;
constexpr uint32_t kThreadWaitMs = 5000;
constexpr uint32_t kReadStepMs = 100;

const std::vector<int32_t> kDefaultSymbologies{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 19, 23, 25, 37, 38, 39};

// A zero-terminated UTF-16 copy of a text.
std::vector<uint16_t> Units(const CString& text)
{
    std::vector<uint16_t> units(text.Str().begin(), text.Str().end());
    units.push_back(0);
    return units;
}

bool Holds(const std::vector<int32_t>& list, int32_t n)
{
    return std::find(list.begin(), list.end(), n) != list.end();
}

bool HoldsAny(const std::vector<int32_t>& list, const std::vector<int32_t>& wanted)
{
    return std::any_of(wanted.begin(), wanted.end(), [&](int32_t n) { return Holds(list, n); });
}

bool HoldsAll(const std::vector<int32_t>& list, std::initializer_list<int32_t> wanted)
{
    return std::all_of(wanted.begin(), wanted.end(), [&](int32_t n) { return Holds(list, n); });
}

}  // namespace

CString BuildBhtConfiguration(const std::vector<int32_t>& list)
{
    std::vector<CString> entries;
    struct Family {
        const char16_t* letter;
        std::vector<int32_t> plain;
        std::vector<int32_t> two;
        std::vector<int32_t> five;
    };
    const Family families[] = {
        {u"A", {1, 3}, {5, 7}, {9, 11}},
        {u"B", {2}, {6}, {10}},
        {u"C", {4}, {8}, {12}},
    };
    if (HoldsAll(list, {1, 2, 3, 4})) {
        const bool allTwo = HoldsAll(list, {5, 6, 7, 8});
        const bool allFive = HoldsAll(list, {9, 10, 11, 12});
        const auto addTwo = [&] {
            for (const Family& family : families)
                if (HoldsAny(list, family.two))
                    entries.push_back(CString(u"A:") + family.letter + u"S2");
        };
        const auto addFive = [&] {
            for (const Family& family : families)
                if (HoldsAny(list, family.five))
                    entries.push_back(CString(u"A:") + family.letter + u"S5");
        };
        if (allTwo && allFive) {
            entries.push_back(u"A:S");
        } else if (allTwo) {
            entries.push_back(u"A:S2");
            addFive();
        } else if (allFive) {
            entries.push_back(u"A:S5");
            addTwo();
        } else {
            addTwo();
            addFive();
            for (const Family& family : families)
                if (!HoldsAny(list, family.two) && !HoldsAny(list, family.five))
                    entries.push_back(CString(u"A:") + family.letter);
        }
    } else {
        for (const Family& family : families) {
            const bool n = HoldsAny(list, family.plain);
            const bool t = HoldsAny(list, family.two);
            const bool f = HoldsAny(list, family.five);
            if (!n && !t && !f)
                continue;
            const char16_t* suffix = n && t && f ? u"S"
                                     : n && t    ? u"S2"
                                     : n && f    ? u"S5"
                                     : t && f    ? u"SO"
                                     : t         ? u"SO2"
                                     : f         ? u"SO5"
                                                 : u"";
            entries.push_back(CString(u"A:") + family.letter + suffix);
        }
    }
    const std::pair<const char16_t*, std::vector<int32_t>> groups[] = {
        {u"M", {13}}, {u"I", {15}}, {u"H", {16}}, {u"N", {19}}, {u"P", {21}},
        {u"K", {23, 35}}, {u"L", {25}}, {u"Y", {33, 104, 105}},
    };
    for (const auto& [entry, types] : groups)
        if (HoldsAny(list, types))
            entries.push_back(entry);
    if (HoldsAll(list, {37, 38, 39})) {
        entries.push_back(u"R");
    } else {
        if (Holds(list, 37))
            entries.push_back(u"R:S");
        if (Holds(list, 38))
            entries.push_back(u"R:L");
        if (Holds(list, 39))
            entries.push_back(u"R:E");
    }
    if (Holds(list, 40))
        entries.push_back(u"Z");
    if (Holds(list, 42))
        entries.push_back(u"X");
    if (HoldsAny(list, {47, 48, 49, 50, 55, 56, 57, 58}))
        entries.push_back(u"V");
    if (Holds(list, 41) && Holds(list, 107))
        entries.push_back(u"Q,G");
    else if (Holds(list, 41))
        entries.push_back(u"Q:M,Q:L,G");
    else if (Holds(list, 107))
        entries.push_back(u"Q:S");
    CString joined;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i > 0)
            joined += u",";
        joined += entries[i];
    }
    return joined;
}

int32_t MapBhtSymbology(uint32_t codeLetter, const CString& identifier)
{
    switch (static_cast<char>(codeLetter & 0xFF)) {
    case 'A':
        if (identifier == u"]E3")
            return 5;
        if (identifier == u"]X0")
            return 3;
        if (identifier == u"]X3")
            return 7;
        return 1;
    case 'B':
        if (identifier == u"]E5")
            return 6;
        if (identifier == u"]E6")
            return 10;
        return 2;
    case 'C': return identifier == u"]X3" ? 8 : 4;
    case 'H': return 16;
    case 'I': return 15;
    case 'K': return 23;
    case 'L': return 25;
    case 'M': return 13;
    case 'N': return 19;
    case 'P': return 21;
    case 'Q': return identifier.Left(2) != u"]Q" && identifier == u"Q(*2)" ? 107 : 41;
    case 'R': return 37;
    case 'W': return 34;
    case 'X': return 42;
    case 'Y': return 33;
    case 'Z': return 40;
    default: return 0;
    }
}

namespace {

// Barcodes longer than this are refused rather than given a buffer.
// differs: reader-lengths-bounded
constexpr uint32_t kLongestBhtData = 0x10000;

// The units of the record's identifier before its end; -1 when it has none in its field.
int IdentifierLength(const BhtBarInfo& info)
{
    int length = 0;
    while (length < BHT_IDENTIFIER_UNITS && info.identifier[length] != 0)
        ++length;
    return length < BHT_IDENTIFIER_UNITS ? length : -1;
}

bool IsUsableRecord(const BhtBarInfo& info)
{
    return IdentifierLength(info) >= 0 && info.dataLength <= kLongestBhtData;
}

}  // namespace

bool DecodeBhtBar(const BhtBarInfo& info, const uint16_t* data, uint32_t delivered, CString& text, int32_t& type)
{
    const int identifierLength = IdentifierLength(info);
    if (!IsUsableRecord(info) || delivered > info.dataLength)
        return false;
    const CString identifier =
        WideBufferToString(reinterpret_cast<const char16_t*>(info.identifier), identifierLength);
    type = MapBhtSymbology(info.codeLetter, identifier);
    text = info.dataLength == 0 ? CString()
                                : WideBufferToString(reinterpret_cast<const char16_t*>(data), static_cast<int>(delivered));
    return true;
}

BhtScanner::BhtScanner()
{
    m_symbologies.reserve(kMaximumSymbologies);
}

BhtScanner::~BhtScanner()
{
    const platform::RunEndNoUnwinding noUnwinding;
    Unload();
    StopDecodingThread();
}

void BhtScanner::SetVendorError(int32_t code)
{
    m_lastError = platform::GetSystemMessage(static_cast<uint32_t>(code)) + u"(" +
                  UIntToString(static_cast<uint32_t>(code)) + u")";
}

void BhtScanner::FreeLibraryHandle()
{
    if (m_library != nullptr)
        platform::FreeLibrary(m_library);
    m_library = nullptr;
    m_enableBar = nullptr;
    m_disableBar = nullptr;
    m_readBar = nullptr;
    m_getBarInfo = nullptr;
    m_waitEvent = nullptr;
}

int32_t BhtScanner::LoadLibrary()
{
    // A second connect while open: the open connection goes first (its thread too).
    Unload();
    StopDecodingThread();
    m_library = platform::LoadLibrary(u"BHTLib.dll");
    if (m_library == nullptr) {
        m_lastError = CString(u"Error Loading BHTLib.dll!\r\n") + GetLastErrorText(false);
        return -801;
    }
    const std::array<ExportBinding, 5> bindings{{
        {"BHT_EnableBar", reinterpret_cast<void**>(&m_enableBar)},
        {"BHT_DisableBar", reinterpret_cast<void**>(&m_disableBar)},
        {"BHT_WaitEvent", reinterpret_cast<void**>(&m_waitEvent)},
        {"BHT_ReadBar", reinterpret_cast<void**>(&m_readBar)},
        {"BHT_GetBarInfo", reinterpret_cast<void**>(&m_getBarInfo)},
    }};
    if (const int missing = BindExports(m_library, bindings); missing >= 0) {
        FreeLibraryHandle();
        m_lastError = MissingExportText(u"BHTLib.dll", bindings[static_cast<size_t>(missing)]);
        return -804;
    }
    m_enabled = false;
    m_state->reading = false;
    return 0;
}

void BhtScanner::DecodingThread(const DecodingState& state, BhtWaitEventFunction waitEvent, std::stop_token stop)
{
    while (!state.stop.load() && !stop.stop_requested()) {
        uint32_t event = 0;
        if (waitEvent(1, 8, kWaitLimitMs, &event) != 0)
            continue;
        if (state.stop.load() || stop.stop_requested())
            return;
        if ((event & BHT_EVENT_BARCODE) == 0)
            continue;
        const ui::HWND window = ui::HWND::FromValue(state.window.load());
        if (state.reading.load())
            ui::PostMessage(window, state.message.load(), 0, 0);
        else
            ui::SendMessage(window, state.message.load(), 0, 0);
    }
}

void BhtScanner::StopDecodingThread()
{
    if (!m_thread.Joinable())
        return;
    m_state->stop = true;
    m_thread.RequestStop();
    // The thread may be sending its message to this thread's window meanwhile.
    ui::WaitServingSent([this] { return !m_thread.IsRunning(); }, kThreadWaitMs);
    if (m_thread.IsRunning()) {
        // The library's wait ignores its limit: the thread is left to end on its own, with
        // its state and its own reference of the library; a next thread gets new state.
        m_thread.Detach();
        auto fresh = std::make_shared<DecodingState>();
        fresh->reading = m_state->reading.load();
        fresh->window = m_state->window.load();
        fresh->message = m_state->message.load();
        m_state = std::move(fresh);
        return;
    }
    m_thread.Join();
}

int32_t BhtScanner::Open(ui::HWND window, ui::UINT message)
{
    m_enabled = false;
    m_state->reading = false;
    m_state->window = window.Value();
    m_state->message = message;
    if (m_library == nullptr) {
        m_lastError = kNotInitialized;
        return -912;
    }
    StopDecodingThread();
    m_state->stop = false;
    // The thread owns what it uses: the state, the wait function and a reference of the
    // library that keeps its code loaded until the thread has ended.
    const platform::ModuleHandle library = platform::AddLibraryReference(m_library);
    const std::shared_ptr<const DecodingState> state = m_state;
    const BhtWaitEventFunction waitEvent = m_waitEvent;
    if (library == nullptr || !m_thread.Start([state, waitEvent, library](std::stop_token stop) {
            DecodingThread(*state, waitEvent, stop);
            platform::FreeLibrary(library);
        })) {
        if (library != nullptr)
            platform::FreeLibrary(library);
        m_lastError = u"Error creating scanner decoding thread!";
        return -1;
    }
    m_configuration = kBhtDefaultConfiguration;
    m_symbologies = kDefaultSymbologies;
    return 0;
}

int32_t BhtScanner::Close()
{
    StopDecodingThread();
    if (m_library == nullptr) {
        m_lastError = kNotInitialized;
        return -912;
    }
    m_enabled = false;
    return 0;
}

int32_t BhtScanner::Unload()
{
    if (m_library != nullptr) {
        StopDecodingThread();
        m_enabled = false;
        FreeLibraryHandle();
    }
    return 0;
}

int32_t BhtScanner::EnableBar(const char16_t* mode, const CString& configuration)
{
    const std::vector<uint16_t> modeUnits = Units(mode);
    const std::vector<uint16_t> configurationUnits = Units(configuration);
    return m_enableBar(modeUnits.data(), configurationUnits.data());
}

int32_t BhtScanner::Enable(const CString& dataReference, const CString& typeReference)
{
    if (m_library == nullptr) {
        m_lastError = kNotInitialized;
        return -912;
    }
    if (const int32_t code = EnableBar(u"FB", m_configuration)) {
        SetVendorError(code);
        return -905;
    }
    m_dataReference = dataReference;
    m_typeReference = typeReference;
    m_enabled = true;
    return 0;
}

int32_t BhtScanner::Disable()
{
    if (m_library == nullptr) {
        m_lastError = kNotInitialized;
        return -912;
    }
    if (const int32_t code = m_disableBar()) {
        SetVendorError(code);
        return -905;
    }
    m_enabled = false;
    return 0;
}

int32_t BhtScanner::ReadScanData()
{
    if (m_library == nullptr) {
        m_lastError = kNotInitialized;
        return -912;
    }
    BhtBarInfo info{};
    uint32_t count = 1;
    if (const int32_t code = m_getBarInfo(&info, &count)) {
        SetVendorError(code);
        return -903;
    }
    // A record whose identifier has no end in its field, or whose length no scan has.
    // differs: reader-lengths-bounded
    if (!IsUsableRecord(info)) {
        m_lastError = u"Unable to get barcode data!";
        return -903;
    }
    std::vector<uint16_t> buffer(info.dataLength);
    uint32_t delivered = 0;
    if (info.dataLength > 0) {
        if (const int32_t code = m_readBar(buffer.data(), info.dataLength, &delivered)) {
            SetVendorError(code);
            return -903;
        }
    }
    m_scannedType = 0;
    // differs: reader-lengths-bounded
    if (!DecodeBhtBar(info, buffer.data(), delivered, m_scannedData, m_scannedType)) {
        m_lastError = u"Unable to get barcode data!";
        return -903;
    }
    return 0;
}

int32_t BhtScanner::Read(int32_t timeoutMs, bool cbMode, CString* data, int32_t* type)
{
    if (m_library == nullptr) {
        m_lastError = kNotInitialized;
        return -912;
    }
    m_state->reading = true;
    const auto vendorFailure = [this](int32_t code) {
        SetVendorError(code);
        m_state->reading = false;
        return -905;
    };
    if (!cbMode) {
        if (!m_enabled)
            if (const int32_t code = EnableBar(u"FB", m_configuration))
                return vendorFailure(code);
    } else {
        if (m_enabled)
            if (const int32_t code = m_disableBar())
                return vendorFailure(code);
        if (const int32_t code = EnableBar(u"CB", m_configuration))
            return vendorFailure(code);
    }
    const ui::HWND window = ui::HWND::FromValue(m_state->window.load());
    bool got = false;
    int64_t elapsed = 0;
    for (;;) {
        ui::MSG msg;
        if (ui::PeekMessage(&msg, window, m_state->message.load(), m_state->message.load(), ui::PM_REMOVE)) {
            ui::TranslateMessage(&msg);
            ui::DispatchMessage(&msg);
            got = true;
            break;
        }
        // A set whose page ends stops waiting, as the time-out would.
        if (platform::SleepUnlessThreadStopped(kReadStepMs))
            break;
        elapsed += kReadStepMs;
        if (elapsed >= timeoutMs)
            break;
    }
    int32_t result = 0;
    if (got) {
        result = ReadScanData();
        if (result == 0) {
            if (data != nullptr)
                *data = m_scannedData;
            if (type != nullptr)
                *type = m_scannedType;
        }
    }
    if (!cbMode) {
        if (!m_enabled)
            if (const int32_t code = m_disableBar())
                return vendorFailure(code);
    } else {
        if (const int32_t code = m_disableBar())
            return vendorFailure(code);
        if (m_enabled)
            if (const int32_t code = EnableBar(u"FB", m_configuration))
                return vendorFailure(code);
    }
    m_state->reading = false;
    if (!got) {
        m_lastError = u"Timeout reading barcode!";
        return -916;
    }
    return result;
}

int32_t BhtScanner::SetSymbologies(const std::vector<int32_t>& numbers)
{
    if (m_library == nullptr) {
        m_lastError = kNotInitialized;
        return -912;
    }
    const CString configuration = BuildBhtConfiguration(numbers);
    if (m_enabled) {
        if (const int32_t code = m_disableBar()) {
            SetVendorError(code);
            return -905;
        }
        if (const int32_t code = EnableBar(u"FB", configuration)) {
            SetVendorError(code);
            EnableBar(u"FB", m_configuration);
            return -905;
        }
    } else {
        if (const int32_t code = EnableBar(u"FB", configuration)) {
            SetVendorError(code);
            return -905;
        }
        if (const int32_t code = m_disableBar()) {
            SetVendorError(code);
            return -905;
        }
    }
    m_configuration = configuration;
    m_symbologies = numbers;
    return 0;
}

int32_t BhtScanner::GetSymbologies(std::vector<int32_t>& numbers)
{
    if (m_library == nullptr) {
        m_lastError = kNotInitialized;
        return -912;
    }
    numbers = m_symbologies;
    return 0;
}

// ---- Commands -------------------------------------------------------------------------

int32_t CmdScannerConnectBht(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    BhtScanner& driver = GetScannerDrivers(page).bht;
    if (!Succeeded(args, driver.LoadLibrary(), driver.LastError(), u"1.1998"))
        return 0;
    const ui::HWND window = RedirectorWindow(page);
    return FinishConnectCommand(args, driver.Open(window, kBhtScanMessage), driver.LastError(), u"1.1999",
                                [&] { driver.Unload(); });
}

int32_t CmdScannerCloseBht(CMyFormDlg* page, CommandArgs args)
{
    return DriverCloseCommand(page, args, &ScannerDrivers::bht, u"1.2000");
}

int32_t CmdScannerEnableBht(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    BhtScanner& driver = GetScannerDrivers(page).bht;
    return EnableScanCommand(page, args, driver.LastError(), u"1.2002", [&](const CString& data, const CString& type) {
        return driver.Enable(data, type);
    });
}

int32_t CmdScannerDisableBht(CMyFormDlg* page, CommandArgs args)
{
    return DriverDisableCommand(page, args, &ScannerDrivers::bht, u"1.2003");
}

int32_t CmdScannerReadBht(CMyFormDlg* page, CommandArgs args)
{
    return DriverReadCommand(page, args, &ScannerDrivers::bht, u"1.2004");
}

int32_t CmdScannerSetSymbologiesBht(CMyFormDlg* page, CommandArgs args)
{
    return DriverSetSymbologiesCommand(page, args, &ScannerDrivers::bht, SymbologyListField::AfterReference, u"1.2005");
}

int32_t CmdScannerGetSymbologiesBht(CMyFormDlg* page, CommandArgs args)
{
    return DriverGetSymbologiesCommand(page, args, &ScannerDrivers::bht, SymbologyZeros::LeftOut, u"1.2006");
}

void HandleBhtScanMessage(CMyFormDlg& page, ui::WPARAM, ui::LPARAM)
{
    ScannerDrivers* drivers = page.appState != nullptr ? FindScannerDrivers(*page.appState) : nullptr;
    if (drivers == nullptr)
        return;
    BhtScanner& driver = drivers->bht;
    if (driver.IsReading())
        return;
    const bool taken = driver.ReadScanData() == 0;
    // The barcode is taken: the decoding thread may go on. OnScanned's actions may close
    // the scanner, which waits for that thread.
    ui::ReplyMessage(0);
    const CString dataReference = driver.DataReference();
    const CString typeReference = driver.TypeReference();
    if (taken) {
        StoreScannedText(page, dataReference, driver.ScannedData());
        StoreScannedNumber(page, typeReference, UIntToString(static_cast<uint32_t>(driver.ScannedType())));
    } else {
        StoreScannedText(page, dataReference, u"Unable to get barcode data!");
        StoreScannedNumber(page, typeReference, u"-1");
    }
    page.RaiseOnScanned();
}

}  // namespace scanners
