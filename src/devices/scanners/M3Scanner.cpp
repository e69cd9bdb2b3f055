// The M3 driver: the two libraries' descriptions (export names, symbology enable bytes,
// per-symbology records and the order symbologies are reported in), the engine that
// works either library, the driver with its blocking read and hot-key trigger, and
// commands 494 to 500 with the page's handling of message 33118.
#include "devices/scanners/M3Scanner.h"

#include "devices/scanners/BarcodeTypes.h"
#include "devices/scanners/ScanCommands.h"
#include "devices/scanners/ScannerFrame.h"
#include "devices/scanners/Scanners.h"
#include "foundation/Conversions.h"
#include "foundation/SystemHelpers.h"
#include "pages/CMyFormDlg.h"
#include "platform/Threads.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "runtime/AppState.h"

#include <algorithm>
#include <cstring>

namespace scanners {

namespace {

constexpr const char16_t* kNotInitialized = u"API not initialized!";
constexpr ui::UINT kModKeyUp = 0x1000;
constexpr ui::UINT kVirtualKeyF14 = 0x7D;
constexpr ui::UINT kVirtualKeyF22 = 0x85;
// Open gives the first id the device's trigger key and the other two key 0; Close removes all
// three, so an id added here must also be registered in Open.
constexpr int kHotKeys[] = {273, 274, 275};
// One wait step of M3Scanner::Read, and also the pause after a cancelled read and after a failed
// Open.
constexpr uint32_t kStepMs = 100;
// Entry point positions (0-based).
enum Entry { kOpen, kClose, kGetDeviceType, kRead, kReadCancel, kGetScanData, kSetSymbologyDefault, kSetOption,
             kGetOption, kSetSymbology, kGetSymbology };

using Values = std::vector<int32_t>;

// True when at least one of the wanted values is in the list. The record setters store the result
// straight into a byte, so it becomes 1 or 0.
bool Listed(const Values& list, std::initializer_list<int32_t> wanted)
{
    return std::any_of(wanted.begin(), wanted.end(),
                       [&](int32_t n) { return std::find(list.begin(), list.end(), n) != list.end(); });
}

}  // namespace

// A per-symbology record: its setter and getter, size, enable byte and how a list
// changes it.
struct M3Record {
    // Both entries are positions in the description's export list, from 11 upward; the first
    // eleven positions are shared by both libraries and named by Entry.
    int setEntry;
    int getEntry;
    // Bytes of the buffer handed to getter and setter. The library fills it through a bare
    // pointer, so a size smaller than the library's own record would let it write past the end.
    size_t size;
    // Index into the enable record. The record is fetched only when this byte is on, so a
    // symbology that is off keeps its settings untouched.
    int enableByte;
    // Changes a record that was just read from the library, so bytes it does not assign keep their
    // current setting. It receives the whole list because it runs once per record, not once per
    // value.
    void (*apply)(uint8_t* record, const Values& list);
};

// A value the get operation reports: its enable byte and, when given, the record and the
// record bytes of which one must be set.
struct M3Reported {
    int32_t value;
    int enableByte;
    int record;  // position in the records, -1 for none
    // One nonzero byte among these is enough to report the value. They are indexes into the record
    // and must stay below its size.
    std::vector<int> recordBytes;
};

// Everything that differs between the two libraries, so that M3Engine needs no branch on which one
// it works. The first eleven exports must follow the order of Entry; the remaining ones are
// reached only through the positions in the records.
struct M3LibraryDescription {
    const char16_t* name;
    std::array<const char*, M3_ENTRY_POINTS> exports;
    // Index of the option byte that Open makes sure is set before the reader is used.
    int notifyByte;
    size_t enableBytes;
    std::vector<std::pair<int, Values>> enableTable;  // byte, the values that set it
    std::vector<M3Record> records;                     // in write order
    std::vector<M3Reported> reported;
};

namespace {

// In both libraries each of these values turns on two enable bytes, the general one it shares with
// 23 and one of its own: 38 sets bytes 5 and 12 in M3Scanner.dll, and bytes 3 and 44 in
// M3Imager.dll.
const Values kGs1Values{34, 37, 38, 39, 43, 44, 45, 46, 51, 52, 53, 54, 59};

Values Join(Values first, const Values& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Built on the first call and kept for the rest of the program. An example of how the tables work
// together: the list {1, 5} sets enable byte 2 and selects record 1, whose byte 1 becomes 0 and
// byte 3 becomes 1. If the library hands those bytes back, the get operation reports 1, 5 and 9,
// because 5 and 9 share record byte 3, while 60 is left out.
const M3LibraryDescription& ScannerLibrary()
{
    static const M3LibraryDescription description{
        u"M3Scanner.dll",
        {"SCAN_Open", "SCAN_Close", "SCAN_GetDeviceType", "SCAN_Read", "SCAN_ReadCancel", "SCAN_GetScanData",
         "SCAN_SetSymbologyDefault", "SCAN_SetOption", "SCAN_GetOption", "SCAN_SetSymbology", "SCAN_GetSymbology",
         "SCAN_SetUPCA", "SCAN_GetUPCA", "SCAN_SetEAN13", "SCAN_GetEAN13", "SCAN_SetGS1", "SCAN_GetGS1",
         "SCAN_SetCODE25", "SCAN_GetCODE25", "SCAN_SetCODE39", "SCAN_GetCODE39"},
        M3_SCANNER_NOTIFY_BYTE,
        M3_SCANNER_ENABLE_BYTES,
        {{0, {3, 7, 11, 49, 57}}, {1, {4, 8, 12, 50, 58, 108, 109, 110}}, {2, {1, 5, 9, 47, 55, 60}},
         {3, {2, 6, 10, 48, 56}}, {4, {13, 29}}, {5, Join({23, 35, 72, 73}, kGs1Values)}, {6, {25}}, {7, {26}},
         {8, {15, 16, 17, 68, 101}}, {9, {19}}, {10, {69}}, {11, {21}}, {12, kGs1Values}, {13, {27}}},
        {
            {11, 12, 5, 0, [](uint8_t* r, const Values& l) { r[0] = 1; r[4] = Listed(l, {7, 11}); }},
            {13, 14, 4, 2,
             [](uint8_t* r, const Values& l) {
                 // The main flag can be set without a test, since the record is only touched when
                 // some listed value has turned its enable byte on.
                 r[0] = 1;
                 r[1] = Listed(l, {60});
                 r[3] = Listed(l, {5, 9});
             }},
            {17, 18, 20, 8,
             [](uint8_t* r, const Values& l) {
                 // Clears the seven flags that are then set from the list; bytes 7 to 19 keep what
                 // the library returned.
                 for (int i = 0; i <= 6; ++i)
                     r[i] = 0;
                 // One value drives three flags here, and the reported table accepts any of the
                 // same three, so 15 is still reported when only one of them is on.
                 if (Listed(l, {15}))
                     r[0] = r[2] = r[5] = 1;
                 r[1] = Listed(l, {16});
                 r[3] = Listed(l, {17});
                 r[4] = Listed(l, {68});
                 r[6] = Listed(l, {101});
             }},
            {15, 16, 3, 12,
             [](uint8_t* r, const Values& l) {
                 // A list with 38 but none of 39, 45 and 53 gives the bytes 1, 1, 0. The get
                 // operation then reports 34 for the enable byte and 38 for record byte 1, but not
                 // 39.
                 r[0] = 1;
                 r[1] = Listed(l, {38, 44, 52});
                 r[2] = Listed(l, {39, 45, 53});
             }},
            {19, 20, 20, 4,
             [](uint8_t* r, const Values&) {
                 r[0] = 1;
                 // Stored as a 32-bit number in bytes 4 to 7. The copy avoids writing through a
                 // cast pointer into a byte buffer, which need not be aligned for it.
                 const uint32_t four = 4;
                 std::memcpy(r + 4, &four, sizeof four);
             }},
        },
        {{3, 0, -1, {}},   {7, 0, 0, {4}},   {11, 0, 0, {4}},    {4, 1, -1, {}},   {1, 2, -1, {}},
         {5, 2, 1, {3}},   {9, 2, 1, {3}},   {60, 2, 1, {1}},    {2, 3, -1, {}},   {13, 4, -1, {}},
         {23, 5, -1, {}},  {25, 6, -1, {}},  {26, 7, -1, {}},    {15, 8, 2, {0, 2, 5}}, {16, 8, 2, {1}},
         {17, 8, 2, {3}},  {68, 8, 2, {4}},  {101, 8, 2, {6}},   {19, 9, -1, {}},  {69, 10, -1, {}},
         {21, 11, -1, {}}, {34, 12, -1, {}}, {38, 12, 3, {1}},   {39, 12, 3, {2}}, {27, 13, -1, {}}},
    };
    return description;
}

// Positions from 11 on mean other exports than in ScannerLibrary: 13 and 14 are the EAN13 pair
// there and the UPCE pair here. Records therefore cannot be copied from one description to the
// other. Enable bytes that no row names, such as 7 and 14, are written as 0 by every
// SetSymbologies.
const M3LibraryDescription& ImagerLibrary()
{
    static const M3LibraryDescription description{
        u"M3Imager.dll",
        {"IMAGER_Open", "IMAGER_Close", "IMAGER_GetDeviceType", "IMAGER_Read", "IMAGER_ReadCancel",
         "IMAGER_GetScanData", "IMAGER_SetSymbologyDefault", "IMAGER_SetOption", "IMAGER_GetOption",
         "IMAGER_SetSymbology", "IMAGER_GetSymbology", "IMAGER_SetUPCA", "IMAGER_GetUPCA", "IMAGER_SetUPCE",
         "IMAGER_GetUPCE", "IMAGER_SetEAN13", "IMAGER_GetEAN13", "IMAGER_SetEAN8", "IMAGER_GetEAN8",
         "IMAGER_SetCODE39", "IMAGER_GetCODE39"},
        M3_IMAGER_NOTIFY_BYTE,
        M3_IMAGER_ENABLE_BYTES,
        {{0, {74}},  {1, {19}},  {2, {26}},  {3, Join({23, 35, 72, 73}, kGs1Values)}, {4, {13, 29}}, {5, {28}},
         {6, {25}},  {8, {40}},  {9, {2, 6, 10, 48, 56}}, {10, {1, 5, 9, 47, 55, 60}}, {11, {15}}, {12, {42}},
         {13, {36}}, {15, {33}}, {16, {61}}, {17, {41}}, {19, {3, 7, 11, 49, 57}},
         {20, {4, 8, 12, 50, 58, 108, 109, 110}}, {22, {63}}, {23, {64}}, {24, {65}}, {25, {101}},
         {26, {30, 31, 32}}, {27, {66}}, {28, {62}}, {29, {67}}, {30, {21}}, {31, {70}}, {32, {16}}, {33, {17}},
         {34, {22}}, {35, {68}}, {36, {69}}, {37, {27}}, {38, {24}}, {40, {102}}, {44, kGs1Values}},
        {
            {11, 12, 4, 19, [](uint8_t* r, const Values& l) { r[0] = 1; r[3] = Listed(l, {7, 11}); }},
            {13, 14, 4, 20, [](uint8_t* r, const Values& l) { r[0] = 1; r[3] = Listed(l, {8, 12}); }},
            {15, 16, 3, 10, [](uint8_t* r, const Values& l) { r[0] = 1; r[2] = Listed(l, {5, 9}); }},
            {17, 18, 3, 9, [](uint8_t* r, const Values& l) { r[0] = 1; r[2] = Listed(l, {6, 10}); }},
            {19, 20, 20, 4, [](uint8_t* r, const Values&) { r[0] = 1; r[10] = 1; }},
        },
        {{3, 19, -1, {}},  {7, 19, 0, {3}},   {11, 19, 0, {3}},  {4, 20, -1, {}},   {8, 20, 1, {3}},
         {12, 20, 1, {3}}, {1, 10, -1, {}},   {5, 10, 2, {2}},   {9, 10, 2, {2}},   {2, 9, -1, {}},
         {6, 9, 3, {2}},   {10, 9, 3, {2}},   {13, 4, -1, {}},   {28, 5, -1, {}},   {23, 3, -1, {}},
         {25, 6, -1, {}},  {26, 2, -1, {}},   {15, 11, -1, {}},  {101, 25, -1, {}}, {16, 32, -1, {}},
         {17, 33, -1, {}}, {19, 1, -1, {}},   {69, 36, -1, {}},  {21, 30, -1, {}},  {34, 44, -1, {}},
         {27, 37, -1, {}}, {74, 0, -1, {}},   {40, 8, -1, {}},   {42, 12, -1, {}},  {36, 13, -1, {}},
         {33, 15, -1, {}}, {61, 16, -1, {}},  {41, 17, -1, {}},  {35, 21, -1, {}},  {63, 22, -1, {}},
         {64, 23, -1, {}}, {65, 24, -1, {}},  {30, 26, -1, {}},  {31, 26, -1, {}},  {32, 26, -1, {}},
         {66, 27, -1, {}}, {62, 28, -1, {}},  {67, 29, -1, {}},  {70, 31, -1, {}},  {68, 35, -1, {}},
         {22, 34, -1, {}}, {24, 38, -1, {}},  {102, 40, -1, {}}},
    };
    return description;
}

}  // namespace

// ---- The engine -------------------------------------------------------------------------

M3Engine::M3Engine(const M3LibraryDescription& description, ui::HWND* ownerWindow)
    : m_description(description), m_ownerWindow(ownerWindow)
{
}

// The engine gets the address of the window handle, not its value, because its destructor needs
// the handle as it is at that moment. The pointed-to variable must outlive the engine.
M3ScanEngine::M3ScanEngine(ui::HWND* ownerWindow) : M3Engine(ScannerLibrary(), ownerWindow) {}
M3ImagerEngine::M3ImagerEngine(ui::HWND* ownerWindow) : M3Engine(ImagerLibrary(), ownerWindow) {}

// Closes the reader only while the library is still loaded. Callers that have already closed it,
// or whose Open failed, call Unload first so that this does nothing.
M3Engine::~M3Engine()
{
    if (m_library != nullptr) {
        Close(m_ownerWindow != nullptr ? *m_ownerWindow : ui::HWND());
        Unload();
    }
}

// Calls an export that takes no arguments. The table is not checked here: callers test m_library
// first, and LoadLibrary leaves it set only when every entry was found.
int32_t M3Engine::Plain(int index) const
{
    return reinterpret_cast<M3PlainFunction>(m_entries[static_cast<size_t>(index)])();
}

// Hands the caller's buffer to the library, which reads or fills it depending on the entry. The
// callers treat 0 as failure, the reverse of this class's own results, where 0 is success.
int32_t M3Engine::Record(int index, uint8_t* record) const
{
    return reinterpret_cast<M3RecordFunction>(m_entries[static_cast<size_t>(index)])(record);
}

int32_t M3Engine::LoadLibrary()
{
    // Releases a library from an earlier load, whose handle would otherwise be overwritten and
    // never freed.
    Unload();
    const CString name = m_description.name;
    m_library = platform::LoadLibrary(name);
    if (m_library == nullptr) {
        m_lastError = CString(u"Error Loading ") + name + u" DLL!\r\n" + GetLastErrorText(false);
        return -801;
    }
    for (size_t i = 0; i < m_entries.size(); ++i) {
        m_entries[i] = platform::GetProcAddress(m_library, m_description.exports[i]);
        if (m_entries[i] == nullptr) {
            // One missing export gives up the whole library, so a non-null m_library guarantees a
            // complete table.
            Unload();
            m_lastError = CString(u"Error loading ") + name + u" function " +
                          CString::FromUtf8(m_description.exports[i]) + u"!";
            return -804;
        }
    }
    // Success does not clear m_lastError here or in the other engine methods, so the text belongs
    // to a result only when that result is nonzero.
    return 0;
}

// Can be called repeatedly, and also with nothing loaded. It neither closes the reader nor removes
// the hot keys; Close must run before it, since afterwards the entries are gone.
int32_t M3Engine::Unload()
{
    if (m_library != nullptr)
        platform::FreeLibrary(m_library);
    m_library = nullptr;
    m_entries.fill(nullptr);
    return 0;
}

int32_t M3Engine::Open(ui::HWND window)
{
    if (m_library == nullptr) {
        m_lastError = kNotInitialized;
        return -912;
    }
    if (Plain(kOpen) == 0) {
        m_lastError = u"Error connecting to reader!";
        return -910;
    }
    // The current options are read first and go back with one byte changed, so the reader's other
    // settings survive.
    std::array<uint8_t, M3_OPTION_RECORD_BYTES> options{};
    if (Record(kGetOption, options.data()) == 0) {
        // From here on the reader is open, so each failure closes it again before returning; the
        // caller then only has to unload.
        Plain(kClose);
        m_lastError = u"Error retrieveing reader configuration!";
        return -905;
    }
    const auto notify = static_cast<size_t>(m_description.notifyByte);
    // Written only when the byte is off, which spares a reader that is already set up the write
    // and its possible failure.
    if (options[notify] == 0) {
        options[notify] = 1;
        if (Record(kSetOption, options.data()) == 0) {
            Plain(kClose);
            m_lastError = u"Error setting reader configuration!";
            return -905;
        }
    }
    m_deviceType = Plain(kGetDeviceType);
    // Selects the trigger key by device type: type 6 registers F22, type 5 falls through to F14. A
    // type that is not listed, including a 0 result, also gets F14.
    const bool f22 = m_deviceType == 4 || m_deviceType == 6 || m_deviceType == 7 || m_deviceType == 8 ||
                     m_deviceType == 10;
    // The modifier asks Windows CE to send the hot key message for the release as well as the
    // press, which is what lets letting go of the trigger cancel a read.
    ui::RegisterHotKey(window, kHotKeys[0], kModKeyUp, f22 ? kVirtualKeyF22 : kVirtualKeyF14);
    ui::RegisterHotKey(window, kHotKeys[1], kModKeyUp, 0);
    ui::RegisterHotKey(window, kHotKeys[2], kModKeyUp, 0);
    return 0;
}

// The window must be the one given to Open, because Windows identifies a hot key by its window and
// id together. The keys go first, so they are released even when the library then reports that it
// could not close.
int32_t M3Engine::Close(ui::HWND window)
{
    if (m_library == nullptr) {
        m_lastError = kNotInitialized;
        return -912;
    }
    for (int id : kHotKeys)
        ui::UnregisterHotKey(window, id);
    if (Plain(kClose) == 0) {
        m_lastError = u"Error closing scanner device!";
        return -911;
    }
    return 0;
}

void M3Engine::StartRead()
{
    if (m_library != nullptr)
        Plain(kRead);
}

void M3Engine::CancelRead()
{
    if (m_library != nullptr)
        Plain(kReadCancel);
}

// The library fills two text buffers and only the second is passed on; the first exists because
// the call requires it. With no library loaded the caller's vector is left as it was, so its
// contents count only after a true result.
bool M3Engine::GetScanData(std::vector<uint16_t>& second)
{
    if (m_library == nullptr)
        return false;
    std::vector<uint16_t> first(M3_SCAN_BUFFER_BYTES / 2, 0);
    second.assign(M3_SCAN_BUFFER_BYTES / 2, 0);
    const int32_t result =
        reinterpret_cast<M3GetScanDataFunction>(m_entries[kGetScanData])(first.data(), second.data());
    return result != 0;
}

// Makes the list the complete set of enabled symbologies: the enable bytes start at 0, so whatever
// is not listed is turned off, and an empty list turns everything off. Values that no row of the
// table knows are ignored without an error.
int32_t M3Engine::SetSymbologies(const Values& list)
{
    if (m_library == nullptr) {
        m_lastError = kNotInitialized;
        return -912;
    }
    std::vector<uint8_t> enable(m_description.enableBytes, 0);
    const size_t recordCount = m_description.records.size();
    std::vector<std::vector<uint8_t>> records(recordCount);
    // Several values can lead to the same record, as 5, 9 and 60 do in M3Scanner.dll. This lets it
    // be fetched once, and a getter that failed is not tried again.
    std::vector<bool> looked(recordCount, false);
    std::vector<bool> read(recordCount, false);
    for (int32_t value : list) {
        for (const auto& [byte, values] : m_description.enableTable) {
            if (std::find(values.begin(), values.end(), value) == values.end())
                continue;
            enable[static_cast<size_t>(byte)] = 1;
            for (size_t r = 0; r < recordCount; ++r) {
                const M3Record& record = m_description.records[r];
                if (record.enableByte != byte || looked[r])
                    continue;
                looked[r] = true;
                records[r].assign(record.size, 0);
                read[r] = Record(record.getEntry, records[r].data()) != 0;
            }
        }
    }
    // Waits until the whole list has been seen. Records that could not be read are skipped here
    // and below, since writing them would replace unknown settings with zeros; that alone does not
    // fail the call.
    for (size_t r = 0; r < recordCount; ++r)
        if (read[r])
            m_description.records[r].apply(records[r].data(), list);
    // The enable bytes are written before the records, and the first failed write stops the rest.
    // What was written up to then stays in effect, so after -905 the reader may hold part of the
    // new setup.
    bool written = Record(kSetSymbology, enable.data()) != 0;
    for (size_t r = 0; r < recordCount && written; ++r)
        if (read[r])
            written = Record(m_description.records[r].setEntry, records[r].data()) != 0;
    if (!written) {
        m_lastError = u"Error writing symbology configuration!";
        return -905;
    }
    return 0;
}

// Turns the library's enable bytes and records back into numbers, in the order of the reported
// table. The caller's vector is cleared only after the enable bytes were read, so on an error it
// keeps its old contents.
int32_t M3Engine::GetSymbologies(Values& numbers)
{
    if (m_library == nullptr) {
        m_lastError = kNotInitialized;
        return -912;
    }
    std::vector<uint8_t> enable(m_description.enableBytes, 0);
    if (Record(kGetSymbology, enable.data()) == 0) {
        m_lastError = u"Error reading symbology configuration!";
        return -905;
    }
    const size_t recordCount = m_description.records.size();
    std::vector<std::vector<uint8_t>> records(recordCount);
    std::vector<bool> read(recordCount, false);
    for (size_t r = 0; r < recordCount; ++r) {
        const M3Record& record = m_description.records[r];
        // A record whose enable byte is off stays empty and unread; the test of read[r] below
        // keeps it from being indexed.
        if (enable[static_cast<size_t>(record.enableByte)] == 0)
            continue;
        records[r].assign(record.size, 0);
        read[r] = Record(record.getEntry, records[r].data()) != 0;
    }
    numbers.clear();
    for (const M3Reported& reported : m_description.reported) {
        if (enable[static_cast<size_t>(reported.enableByte)] == 0)
            continue;
        if (reported.record >= 0) {
            const auto r = static_cast<size_t>(reported.record);
            if (!read[r] || std::none_of(reported.recordBytes.begin(), reported.recordBytes.end(),
                                         [&](int b) { return records[r][static_cast<size_t>(b)] != 0; }))
                continue;
        }
        // Numbers beyond the maximum are dropped silently, so the order of the reported table
        // decides which ones survive.
        if (std::find(numbers.begin(), numbers.end(), reported.value) == numbers.end() &&
            numbers.size() < kMaximumSymbologies)
            numbers.push_back(reported.value);
    }
    return 0;
}

// ---- The driver -------------------------------------------------------------------------

M3Scanner::~M3Scanner()
{
    // The callbacks hold a pointer to this driver and must go before it does. The attached state
    // is written here, so it has to be alive at this point.
    if (m_hotKeys != nullptr) {
        m_hotKeys->enabled = false;
        m_hotKeys->startScan = nullptr;
        m_hotKeys->stopScan = nullptr;
    }
    // The engines' destructors read m_window through the pointer they were given, so they are
    // destroyed here, while the members still exist.
    m_scanEngine.reset();
    m_imagerEngine.reset();
}

// Connects the driver to the state shared with the hot key handling. The current enabled flag is
// carried over, so attaching after a successful SetEnabled keeps the trigger working.
void M3Scanner::AttachHotKeys(HotKeyScannerState* hotKeys)
{
    m_hotKeys = hotKeys;
    if (m_hotKeys == nullptr)
        return;
    m_hotKeys->enabled = m_enabled;
    m_hotKeys->triggerPressed = false;
    m_hotKeys->triggerMode = 0;
    m_hotKeys->hold = false;
    m_hotKeys->startScan = [this] { TriggerPressed(); };
    m_hotKeys->stopScan = [this] { TriggerReleased(); };
}

// The shared state's flag counts once one is attached; m_enabled serves before that.
// SetEnabledFlag writes both, so they agree after each change made through the driver.
bool M3Scanner::IsEnabled() const
{
    return m_hotKeys != nullptr ? m_hotKeys->enabled : m_enabled;
}

void M3Scanner::SetEnabledFlag(bool enabled)
{
    m_enabled = enabled;
    if (m_hotKeys != nullptr)
        m_hotKeys->enabled = enabled;
}

// The engine in use, or null when none is connected. Callers must fetch it again after dispatching
// messages, because a handler may have closed or replaced it.
M3Engine* M3Scanner::Active() const
{
    if (m_activeEngine == 1)
        return m_scanEngine.get();
    if (m_activeEngine == 2)
        return m_imagerEngine.get();
    return nullptr;
}

// Tries M3Scanner.dll first and M3Imager.dll only when that cannot be loaded or opened. If both
// fail, the result and text are those of the first library. If the imager succeeds the result is
// 0, although LastError still holds the first library's message.
int32_t M3Scanner::Connect(ui::HWND window)
{
    m_window = window;
    SetEnabledFlag(false);
    m_scanEngine.reset();
    m_imagerEngine.reset();
    m_activeEngine = 0;
    auto scanner = std::make_unique<M3ScanEngine>(&m_window);
    int32_t result = scanner->LoadLibrary();
    if (result != 0) {
        m_lastError = scanner->LastError();
    } else {
        result = scanner->Open(window);
        if (result == 0) {
            m_scanEngine = std::move(scanner);
            m_activeEngine = 1;
            return 0;
        }
        m_lastError = scanner->LastError();
        platform::Sleep(kStepMs);
        // Unloading before the engine is destroyed keeps its destructor from closing a reader that
        // Open has left closed.
        scanner->Unload();
    }
    scanner.reset();
    auto imager = std::make_unique<M3ImagerEngine>(&m_window);
    if (imager->LoadLibrary() == 0) {
        if (imager->Open(window) == 0) {
            m_imagerEngine = std::move(imager);
            m_activeEngine = 2;
            return 0;
        }
        platform::Sleep(kStepMs);
        imager->Unload();
    }
    return result;
}

// Closes the reader but keeps the engine and its library loaded; Unload lets go of those. The
// trigger is disabled even when closing fails. With no engine the result is 0.
int32_t M3Scanner::Close()
{
    int32_t result = 0;
    if (M3Engine* engine = Active()) {
        result = engine->Close(m_window);
        m_lastError = engine->LastError();
    }
    SetEnabledFlag(false);
    return result;
}

int32_t M3Scanner::Unload()
{
    if (M3Engine* engine = Active()) {
        engine->Unload();
        // The text is copied before the reset below destroys the engine that holds it.
        m_lastError = engine->LastError();
        if (m_activeEngine == 1)
            m_scanEngine.reset();
        else
            m_imagerEngine.reset();
    }
    // No engine is active any more: a scan message that arrives late raises nothing (the
    // handheld kept the number and raised OnScanned again with the last barcode).
    // differs: m3-late-scan-after-close
    m_activeEngine = 0;
    SetEnabledFlag(false);
    return 0;
}

// Only sets the flag; the library is not called. Without a connected engine both enabling and
// disabling answer -912.
int32_t M3Scanner::SetEnabled(bool enabled)
{
    if (Active() == nullptr) {
        m_lastError = kNotInitialized;
        return -912;
    }
    SetEnabledFlag(enabled);
    return 0;
}

// Starts a read and returns at once. The barcode comes later as a window message, which
// HandleM3ScanMessage answers by calling ReadScanData.
void M3Scanner::TriggerPressed()
{
    if (M3Engine* engine = Active())
        engine->StartRead();
}

void M3Scanner::TriggerReleased()
{
    if (M3Engine* engine = Active())
        engine->CancelRead();
}

// Fetches the last scan into m_scannedData and m_scannedType, splitting off a leading AIM
// identifier. For "]C1ABC" the type is mapped from C and 1 and the data is "ABC"; text without the
// bracket is kept whole with type 0.
void M3Scanner::ReadScanData()
{
    M3Engine* engine = Active();
    if (engine == nullptr)
        return;
    std::vector<uint16_t> second;
    if (engine->GetScanData(second)) {
        // The text ends inside the buffer the library was given; an unterminated one is cut there.
        second.back() = 0;
        size_t length = 0;
        while (second[length] != 0)
            ++length;
        CString text = WideBufferToString(reinterpret_cast<const char16_t*>(second.data()), static_cast<int>(length));
        // An identifier cut short by the text's end takes the end as its modifier.
        if (text.GetLength() >= 2 && text[0] == u']') {
            m_scannedType = MapAimSymbology(text[1], text.GetLength() >= 3 ? text[2] : u'\0');
            // The limit covers a text of just two characters, such as "]C", which leaves empty
            // data.
            m_scannedData = text.Mid(std::min(3, text.GetLength()));
        } else {
            m_scannedType = 0;
            m_scannedData = text;
        }
    } else {
        // A failed fetch counts as an empty scan of type 0. It still sets m_received below, so a
        // waiting Read ends with 0 and empty data rather than timing out.
        m_scannedData.Empty();
        m_scannedType = 0;
    }
    if (m_reading)
        m_received = true;
}

// Waits for one scan while keeping the window's messages moving, since the scan itself arrives as
// a message. With softTrigger the read is started here and the hot key trigger is off; without it
// the trigger is enabled and the user starts the scan. The earlier enabled state is restored
// either way.
int32_t M3Scanner::Read(int32_t timeoutMs, bool softTrigger, CString* data, int32_t* type)
{
    M3Engine* engine = Active();
    if (engine == nullptr) {
        m_lastError = kNotInitialized;
        return -912;
    }
    const bool wasEnabled = IsEnabled();
    // Set before any message is dispatched: it makes ReadScanData record the arrival, and keeps
    // HandleM3ScanMessage from also posting the scan to the page.
    m_reading = true;
    SetEnabledFlag(!softTrigger);
    m_received = false;
    if (softTrigger) {
        // Ends a read that may still be running, so that the one started below is a fresh one.
        engine->CancelRead();
        platform::Sleep(kStepMs);
        engine->StartRead();
    }
    // Whole steps only: 1050 gives ten waits of 100 ms, and anything below 100 gives none and goes
    // straight to the time-out.
    for (int32_t step = 0; step < timeoutMs / static_cast<int32_t>(kStepMs); ++step) {
        if (m_received)
            break;
        PumpWindowMessages(m_window);
        // Checked again because the scan usually arrives during the dispatch just above; this
        // saves a needless wait.
        if (m_received)
            break;
        // A set whose page ends stops waiting, as the time-out would.
        if (platform::SleepUnlessThreadStopped(kStepMs))
            break;
    }
    SetEnabledFlag(wasEnabled);
    m_reading = false;
    if (m_received) {
        // Either output may be null when the caller does not want it.
        if (data != nullptr)
            *data = m_scannedData;
        if (type != nullptr)
            *type = m_scannedType;
        return 0;
    }
    // The engine may have gone while messages were dispatched.
    if (M3Engine* still = Active())
        still->CancelRead();
    m_lastError = u"Timeout waiting for scan!";
    return -903;
}

// With no engine this does nothing and answers 0, whereas GetSymbologies answers -912.
int32_t M3Scanner::SetSymbologies(const Values& numbers)
{
    M3Engine* engine = Active();
    if (engine == nullptr)
        return 0;
    const int32_t result = engine->SetSymbologies(numbers);
    m_lastError = engine->LastError();
    return result;
}

int32_t M3Scanner::GetSymbologies(Values& numbers)
{
    M3Engine* engine = Active();
    if (engine == nullptr) {
        m_lastError = kNotInitialized;
        return -912;
    }
    const int32_t result = engine->GetSymbologies(numbers);
    m_lastError = engine->LastError();
    return result;
}

// ---- Commands -------------------------------------------------------------------------

int32_t CmdScannerConnectM3(CMyFormDlg* page, CommandArgs args)
{
    // The drivers are looked up through the page, so a page without application state is turned
    // away first with 0.
    if (!HasApplicationState(page))
        return 0;
    M3Scanner& driver = GetScannerDrivers(page).m3;
    const ui::HWND window = RedirectorWindow(page);
    return FinishScanCommand(args, driver.Connect(window), driver.LastError(), u"1.1909");
}

int32_t CmdScannerCloseM3(CMyFormDlg* page, CommandArgs args)
{
    return DriverCloseCommand(page, args, &ScannerDrivers::m3, u"1.1910");
}

int32_t CmdScannerEnableM3(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    M3Scanner& driver = GetScannerDrivers(page).m3;
    return EnableScanCommand(page, args, driver.LastError(), u"1.1912", [&](const CString& data, const CString& type) {
        // The targets are stored before the driver is enabled, so they are in place for the first
        // scan. They stay stored even when SetEnabled answers -912.
        page->appState->scanDataTarget = data;
        page->appState->scanTypeTarget = type;
        return driver.SetEnabled(true);
    });
}

int32_t CmdScannerDisableM3(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    M3Scanner& driver = GetScannerDrivers(page).m3;
    return FinishScanCommand(args, driver.SetEnabled(false), driver.LastError(), u"1.1913");
}

int32_t CmdScannerReadM3(CMyFormDlg* page, CommandArgs args)
{
    return DriverReadCommand(page, args, &ScannerDrivers::m3, u"1.1914");
}

int32_t CmdScannerSetSymbologiesM3(CMyFormDlg* page, CommandArgs args)
{
    return DriverSetSymbologiesCommand(page, args, &ScannerDrivers::m3, SymbologyListField::AfterReference, u"1.1915");
}

int32_t CmdScannerGetSymbologiesM3(CMyFormDlg* page, CommandArgs args)
{
    return DriverGetSymbologiesCommand(page, args, &ScannerDrivers::m3, SymbologyZeros::LeftOut, u"1.1916");
}

// Returns false when the page has no drivers or no engine is active, and true once the message has
// been used. It fetches the scan in every other case, then leaves it in the driver for a waiting
// Read or posts it on to the page.
bool HandleM3ScanMessage(CMyFormDlg& page, ui::WPARAM, ui::LPARAM)
{
    ScannerDrivers* drivers = page.appState != nullptr ? FindScannerDrivers(*page.appState) : nullptr;
    if (drivers == nullptr || drivers->m3.ActiveEngineNumber() == 0)
        return false;
    M3Scanner& driver = drivers->m3;
    driver.ReadScanData();
    // The text travels as an owned copy, so a later scan that overwrites the driver's fields
    // cannot change it. The type passes through an unsigned 32-bit value, so a negative one is not
    // widened with sign bits in the pointer-sized parameter.
    if (!driver.IsReading())
        ui::PostMessageWithPayload(driver.MessageWindow(), kM3ScanDataMessage,
                                   std::make_unique<CString>(driver.ScannedData()), 0,
                                   static_cast<uintptr_t>(static_cast<uint32_t>(driver.ScannedType())));
    return true;
}

}  // namespace scanners
