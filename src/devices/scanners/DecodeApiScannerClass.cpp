// The DecodeAPI driver in the scanner-class interface of sedapi.dll: the twenty members
// bound by their decorated names, the DLScanner and DLScannerSetup objects in blocks the
// driver owns, the label message and label events, the symbologies as reader parameters
// per reader identifier, and the label identifiers' barcode type numbers. Loading, the
// commands and the page's side are DecodeApiScanner.cpp.
#include "devices/scanners/DecodeApiScanner.h"

#include "devices/scanners/ScannerFrame.h"
#include "foundation/Conversions.h"
#include "foundation/SystemHelpers.h"
#include "platform/Threads.h"

#include <algorithm>
#include <initializer_list>
#include <span>

namespace scanners {
namespace {

constexpr const char16_t* kNotInitialized = u"API not initialized!";
// Reader parameters the driver switches off while it holds the scanner.
constexpr uint32_t kHeldParameter7 = 0x4000007;
constexpr uint32_t kHeldParameter9 = 0x4000009;
// A label longer than this is not taken (no scanner reads one).
constexpr uint32_t kLongestLabel = 0x10000;

// A reader parameter and the barcode type numbers it stands for; a base parameter
// (base not 0) stands for one UPC/EAN family: base, base + 4 (two-digit add-on) and
// base + 8 (five-digit add-on).
struct ReaderParameter {
    // The reader's own parameter number; SetScannerClassSymbologies writes it as 1 or 0 and
    // GetScannerClassSymbologies reads it back.
    uint32_t parameter;
    // Asking for one of these numbers switches the parameter on, and outside the UPC/EAN families
    // a parameter that is on reports all of them. With {9, {13, 29, 70}}, setting only 29 reads
    // back as 13, 29 and 70.
    std::initializer_list<int32_t> numbers;
    // Stays 0 for an ordinary parameter. Otherwise it is 1 to 4 and also indexes baseValues in
    // GetScannerClassSymbologies, so a larger base needs a larger array there.
    int32_t base = 0;
};

// Rows are written and read in table order. The row for 46 has no numbers, so a set always writes
// 0 to it and a get never reports anything for it. Numbers may repeat between rows: 13 switches on
// both 9 and 12.
constexpr ReaderParameter kReader0[] = {
    {9, {13, 29, 70}}, {12, {13}}, {22, {15}}, {25, {15}}, {28, {17}}, {31, {22}}, {37, {19}}, {46, {}},
    {49, {34}}, {55, {26}}, {61, {25}}, {67, {21}}, {75, {3, 7, 11}, 3}, {79, {4, 8, 12}, 4},
    {83, {2, 6, 10}, 2}, {87, {1, 5, 9}, 1}, {95, {37}}, {96, {37}}, {97, {38}}, {98, {39}}, {101, {39}},
};
// Reader 0's add-on parameters: two-digit, five-digit, and add-ons optional.
constexpr uint32_t kReader0TwoDigit = 72;
constexpr uint32_t kReader0FiveDigit = 73;
// Matters only while an add-on parameter is on: nonzero then means that labels without the add-on
// are read as well.
constexpr uint32_t kReader0Optional = 74;

// This reader has no separate add-on parameters; its add-on handling is the single mode parameter
// given in FindReader.
constexpr ReaderParameter kReader10000004[] = {
    {0x3000000, {13, 29, 70}}, {0x3000001, {3, 7, 11}, 3}, {0x3000002, {4, 8, 12}, 4}, {0x3000003, {1, 5, 9}, 1},
    {0x3000004, {2, 6, 10}, 2}, {0x3000005, {16}}, {0x3000006, {15}}, {0x3000007, {19}}, {0x3000008, {23}},
    {0x3000009, {25}}, {0x300000A, {26}}, {0x300000B, {21}}, {0x300000C, {108}}, {0x300000D, {71}},
    {0x300000E, {34}}, {0x300000F, {33}}, {0x3000011, {13}}, {0x3000053, {60}}, {0x3000054, {35}},
    {0x3000055, {102}}, {0x30000E3, {36}}, {0x3000107, {37}}, {0x3000108, {38}}, {0x3000109, {39}},
    {0x300010B, {68}}, {0x3000110, {73}}, {0x3000111, {17}},
};

// Two rows carry 19, so asking for it switches on both, and AddOnce keeps it from being reported
// twice when both are on.
constexpr ReaderParameter kReader15[] = {
    {0x1000009, {13, 29, 70}}, {0x100000F, {13}}, {0x1000010, {19}}, {0x1000015, {23}}, {0x1000019, {15}},
    {0x1000021, {25}}, {0x100002A, {33}}, {0x100002B, {36}}, {0x100002C, {40}}, {0x1000031, {41}},
    {0x1000039, {74}}, {0x100003B, {21}}, {0x1000040, {34}}, {0x1000044, {30}}, {0x1000048, {31}},
    {0x100004C, {32}}, {0x1000050, {104}}, {0x1000056, {37}}, {0x1000057, {38}}, {0x1000058, {39}},
    {0x1000059, {3, 7, 11}, 3}, {0x100005A, {4, 8, 12}, 4}, {0x100005B, {2, 6, 10}, 2}, {0x100005C, {1, 5, 9}, 1},
    {0x1000063, {60}}, {0x1000064, {73}}, {0x1000066, {42}}, {0x1000067, {61}}, {0x1000068, {62}},
    {0x1000069, {106}}, {0x100006A, {66}}, {0x100006B, {65}}, {0x100006C, {67}}, {0x1000071, {71}},
    {0x1000075, {35}}, {0x100007A, {107}}, {0x100007D, {16}}, {0x1000080, {17}}, {0x1000092, {26}},
    {0x1000099, {19}}, {0x100009E, {59}}, {0x100009F, {46, 54}}, {0x10000A9, {102}},
};

// Ties a reader identifier to its parameter table and to the way it handles add-ons.
struct Reader {
    int32_t identifier;
    // A view of one of the constant tables above, which live as long as the program, so nothing is
    // copied or owned.
    std::span<const ReaderParameter> parameters;
    // The parameter that holds add-on mode 0, 1 or 2. Zero means the reader has none and uses the
    // three kReader0 add-on parameters instead, so a new reader entered with 0 here must
    // understand 72, 73 and 74.
    uint32_t modeParameter;
};

// Gives null for an identifier that is not listed; both symbology methods turn that into error
// -905 before they touch a parameter.
const Reader* FindReader(int32_t identifier)
{
    // Static, because the caller keeps a pointer into this array after the function returns.
    static const Reader readers[] = {
        {0, kReader0, 0},
        {0x10000004, kReader10000004, 0x3000010},
        {15, kReader15, 0x100001F},
    };
    for (const Reader& reader : readers)
        if (reader.identifier == identifier)
            return &reader;
    return nullptr;
}

// The order in which the base parameters' families are reported.
constexpr int32_t kBaseOrder[] = {3, 4, 2, 1};
// The UPC/EAN numbers with an add-on, and the plain ones.
constexpr int32_t kWithAddOn[] = {5, 6, 7, 8, 9, 10, 11, 12, 109, 110};
// 109 and 110 stand in no parameter table, so asking for them changes only the add-on settings and
// switches no family on.
constexpr int32_t kTwoDigitAddOn[] = {5, 6, 7, 8, 109};
constexpr int32_t kFiveDigitAddOn[] = {9, 10, 11, 12, 110};
constexpr int32_t kPlain[] = {1, 2, 3, 4, 108};

// True when at least one number of the second list is in the first. An empty second list gives
// false, which is what keeps a parameter without numbers off.
bool Lists(const std::vector<int32_t>& numbers, std::span<const int32_t> any)
{
    return std::any_of(any.begin(), any.end(), [&](int32_t number) {
        return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
    });
}

// Adds a number once, while the list has room.
void AddOnce(std::vector<int32_t>& numbers, int32_t number)
{
    constexpr size_t kRoom = 128;
    // Once 128 numbers are held, further ones are dropped silently. The order of first insertion
    // is kept.
    if (numbers.size() < kRoom && std::find(numbers.begin(), numbers.end(), number) == numbers.end())
        numbers.push_back(number);
}

}  // namespace

// Returns 0, -801 when the library does not load, or -804 when a member is not found; the text
// goes to m_lastError. The other scanner-class methods call through m_sedApi without checking its
// pointers, so they depend on this having returned 0.
int32_t DecodeApiScanner::LoadScannerClassLibrary()
{
    m_decodeLibrary = platform::LoadLibrary(u"sedapi.dll");
    if (m_decodeLibrary == nullptr) {
        m_lastError = CString(u"Error Loading dl_api.dll!\r\n") + GetLastErrorText(false);
        return -801;
    }
    // Slot i receives the export kSedApiExports[i], so the order here must match that table
    // exactly. Two swapped entries would still compile and bind, and then call the wrong member
    // with the wrong signature.
    void** const slots[] = {
        reinterpret_cast<void**>(&m_sedApi.scannerConstruct),
        reinterpret_cast<void**>(&m_sedApi.scannerDestroy),
        reinterpret_cast<void**>(&m_sedApi.init),
        reinterpret_cast<void**>(&m_sedApi.deinit),
        reinterpret_cast<void**>(&m_sedApi.scanEnable),
        reinterpret_cast<void**>(&m_sedApi.scanDisable),
        reinterpret_cast<void**>(&m_sedApi.registerLabelMessage),
        reinterpret_cast<void**>(&m_sedApi.deregisterLabelMessage),
        reinterpret_cast<void**>(&m_sedApi.getLabelTextLength),
        reinterpret_cast<void**>(&m_sedApi.getLabelText),
        reinterpret_cast<void**>(&m_sedApi.getIdentifier),
        reinterpret_cast<void**>(&m_sedApi.registerLabelEvent),
        reinterpret_cast<void**>(&m_sedApi.deregisterLabelEvent),
        reinterpret_cast<void**>(&m_sedApi.pressSoftTrigger),
        reinterpret_cast<void**>(&m_sedApi.releaseSoftTrigger),
        reinterpret_cast<void**>(&m_sedApi.setupConstruct),
        reinterpret_cast<void**>(&m_sedApi.setupDestroy),
        reinterpret_cast<void**>(&m_sedApi.getReaderIdentifier),
        reinterpret_cast<void**>(&m_sedApi.getParameter),
        reinterpret_cast<void**>(&m_sedApi.setParameter),
    };
    // Catches a missing or extra slot at compile time, but not a wrong order.
    static_assert(std::size(slots) == kSedApiExportCount, "one slot per member");
    std::array<ExportBinding, kSedApiExportCount> bindings{};
    for (size_t i = 0; i < kSedApiExportCount; ++i)
        bindings[i] = ExportBinding{kSedApiExports[i].decorated, slots[i]};
    // The result is the index of an export that could not be bound, used here to name the member
    // in the error text; a negative result means that all were bound.
    if (const int missing = BindExports(m_decodeLibrary, bindings); missing >= 0) {
        m_lastError = CString(u"Error loading DecodeAPI.DLL function ") +
                      CString::FromUtf8(kSedApiExports[static_cast<size_t>(missing)].member) + u"!";
        return -804;
    }
    return 0;
}

// Builds the scanner object first and the setup object second, notes the reader identifier that
// picks the symbology table, and leaves scanning disabled with no window registered. Starting with
// a close makes a repeated open restore and destroy the previous objects first.
int32_t DecodeApiScanner::OpenScannerClass()
{
    CloseScannerClass();
    // The block is plain zero-filled storage; the library's constructor builds the object inside
    // it. Freeing the block runs no vendor destructor, so scannerDestroy has to be called before
    // the block is reset.
    m_scanner = std::make_unique<std::max_align_t[]>(kSedApiObjectBlock / sizeof(std::max_align_t));
    m_sedApi.scannerConstruct(Scanner());
    if (!m_sedApi.init(Scanner())) {
        // The scanner object stays until the next close, which deinitialises it.
        m_lastError = u"Error initializing Scanner API!";
        return -910;
    }
    m_setup = std::make_unique<std::max_align_t[]>(kSedApiObjectBlock / sizeof(std::max_align_t));
    m_sedApi.setupConstruct(Setup());
    m_readerIdentifier = m_sedApi.getReaderIdentifier(Setup());
    // The value found is kept for CloseScannerClass to put back. A parameter that is already 0 is
    // not written, here or at close, so 0 in the saved field also means that there is nothing to
    // restore.
    m_savedParameter7 = m_sedApi.getParameter(Setup(), kHeldParameter7);
    if (m_savedParameter7 != 0)
        m_sedApi.setParameter(Setup(), kHeldParameter7, 0);
    m_savedParameter9 = m_sedApi.getParameter(Setup(), kHeldParameter9);
    if (m_savedParameter9 != 0)
        m_sedApi.setParameter(Setup(), kHeldParameter9, 0);
    m_sedApi.scanDisable(Scanner());
    m_eventWindow = ui::HWND();
    m_enabled = false;
    return 0;
}

int32_t DecodeApiScanner::EnableScannerClass(ui::HWND window)
{
    // No vendor member is called on an object that does not exist (before an open, or
    // after one whose scanner did not initialise and has no setup object).
    // differs: scanner-class-objects-required
    if (m_scanner == nullptr) {
        m_lastError = kNotInitialized;
        return -912;
    }
    m_sedApi.scanEnable(Scanner());
    // Enabling again for the same window keeps the existing registration. For another window the
    // old registration is removed first, so that one registration exists at a time.
    if (m_eventWindow != window) {
        if (m_eventWindow)
            m_sedApi.deregisterLabelMessage(Scanner());
        m_sedApi.registerLabelMessage(Scanner(), window.Value(), kDecodeApiScanMessage);
    }
    m_eventWindow = window;
    m_enabled = true;
    return 0;
}

// Puts the held reader parameters back, then takes both objects down, setup before scanner. Each
// part is skipped when its object is null, so this may be called twice, before an open, or after
// an open whose init failed and left only a scanner.
void DecodeApiScanner::CloseScannerClass()
{
    if (m_setup != nullptr) {
        if (m_savedParameter9 != 0)
            m_sedApi.setParameter(Setup(), kHeldParameter9, m_savedParameter9);
        // The value found at open also decides the state the scanner is left in: 0 leaves it
        // disabled, anything else is written back and scanning is enabled again. This has to
        // happen while both objects still exist.
        if (m_savedParameter7 == 0) {
            if (m_scanner != nullptr)
                m_sedApi.scanDisable(Scanner());
        } else {
            m_sedApi.setParameter(Setup(), kHeldParameter7, m_savedParameter7);
            if (m_scanner != nullptr)
                m_sedApi.scanEnable(Scanner());
        }
        m_sedApi.setupDestroy(Setup());
        m_setup.reset();
    }
    if (m_scanner != nullptr) {
        // The label message is deregistered before deinit, while the scanner object can still take
        // the call. Clearing the window makes the next enable register afresh.
        if (m_eventWindow) {
            m_sedApi.deregisterLabelMessage(Scanner());
            m_eventWindow = ui::HWND();
        }
        m_sedApi.deinit(Scanner());
        m_sedApi.scannerDestroy(Scanner());
        m_scanner.reset();
    }
}

// Waits for one label through an event rather than the window message, then takes its text with
// TakeLabel. Returns 0, -912 without a scanner object, or -903 when the wait does not end with a
// label.
int32_t DecodeApiScanner::ReadScannerClass(CString& data, CString& type, int32_t timeoutMs, bool softTrigger)
{
    // differs: scanner-class-objects-required
    if (m_scanner == nullptr) {
        m_lastError = kNotInitialized;
        return -912;
    }
    // Event delivery is suspended for the read; a scanner not enabled is enabled for it.
    if (m_eventWindow)
        m_sedApi.deregisterLabelMessage(Scanner());
    // m_enabled itself is not changed, so the same test after the wait tells whether scanning has
    // to be switched off again.
    if (!m_enabled)
        m_sedApi.scanEnable(Scanner());
    const std::shared_ptr<platform::Event> label = platform::CreateEvent(true, false, CString());
    // The library gets a bare pointer to the event, so the event has to outlive the registration;
    // it is held in this scope until after deregisterLabelEvent.
    m_sedApi.registerLabelEvent(Scanner(), label.get());
    if (softTrigger)
        m_sedApi.pressSoftTrigger(Scanner());
    // A negative timeout is raised to 0, so it only polls. Cast directly, -1 would become
    // 0xFFFFFFFF, the largest wait value.
    const uint32_t waited =
        platform::WaitForSingleObjectUnlessStopped(*label, static_cast<uint32_t>(std::max(timeoutMs, 0)));
    if (softTrigger)
        m_sedApi.releaseSoftTrigger(Scanner());
    m_sedApi.deregisterLabelEvent(Scanner());
    // A scanner that was not enabled goes back to disabled and its window is forgotten, because
    // its message registration was removed above; the next enable then registers again. An enabled
    // scanner gets its registration back for the same window.
    if (!m_enabled) {
        m_sedApi.scanDisable(Scanner());
        m_eventWindow = ui::HWND();
    } else if (m_eventWindow) {
        m_sedApi.registerLabelMessage(Scanner(), m_eventWindow.Value(), kDecodeApiScanMessage);
    }
    // Tested only after the trigger, event and registration are restored, so a failed read leaves
    // the same state as a successful one. A wait broken off by a stop also ends here, with the
    // timeout text.
    if (waited != platform::kWaitObject0) {
        m_lastError = u"Timeout waiting for scan!";
        return -903;
    }
    return TakeLabel(data, type);
}

// Fetches the current label from the scanner object: text into data, barcode type number as text
// into type. On an error both are left as they were.
int32_t DecodeApiScanner::TakeLabel(CString& data, CString& type)
{
    // differs: scanner-class-objects-required
    if (m_scanner == nullptr) {
        m_lastError = kNotInitialized;
        return -912;
    }

    // The length comes from the library and sizes the buffer below, so it is checked before
    // anything is allocated. A label of exactly 0x10000 characters is still taken.
    const uint32_t length = m_sedApi.getLabelTextLength(Scanner());
    // differs: reader-lengths-bounded
    if (length > kLongestLabel) {
        m_lastError = u"Error reading decoded string!";
        return -903;
    }
    data = CString();
    if (length != 0) {
        // One element more than the label, so that a terminator fits whether or not the library
        // writes one.
        std::vector<uint16_t> buffer(static_cast<size_t>(length) + 1, 0);
        m_sedApi.getLabelText(Scanner(), buffer.data(), length);
        buffer[length] = 0;
        // The text ends at the first zero, even when that comes before the reported length. The
        // terminator set above guarantees that one is found.
        const auto end = std::find(buffer.begin(), buffer.end(), 0);
        data = WideBufferToString(reinterpret_cast<const char16_t*>(buffer.data()),
                                  static_cast<int>(end - buffer.begin()));
    }
    // Removes one trailing CR LF pair: "123\r\n" becomes "123" and a bare "\r\n" becomes empty. A
    // lone CR or LF stays, and the length test keeps the indexes from going negative.
    if (data.GetLength() >= 2 && data[data.GetLength() - 2] == u'\r' && data[data.GetLength() - 1] == u'\n')
        data = data.Left(data.GetLength() - 2);
    // The type follows MapDlIdentifier: identifier 516 gives 13, 266 gives -266, and an unlisted
    // one gives 0.
    type = IntToString(MapDlIdentifier(m_sedApi.getIdentifier(Scanner())));
    return 0;
}

// The list is the complete wanted set: each parameter in the reader's table is written, so a
// symbology that is not listed is switched off and an empty list switches the whole table off.
int32_t DecodeApiScanner::SetScannerClassSymbologies(const std::vector<int32_t>& numbers)
{
    // differs: scanner-class-objects-required
    if (m_setup == nullptr) {
        m_lastError = kNotInitialized;
        return -912;
    }
    const Reader* reader = FindReader(m_readerIdentifier);
    if (reader == nullptr) {
        m_lastError = u"Unknown scanner type detected (" + IntToString(m_readerIdentifier) + u")!";
        return -905;
    }
    for (const ReaderParameter& parameter : reader->parameters) {
        const bool on = Lists(numbers, std::span<const int32_t>(parameter.numbers.begin(), parameter.numbers.size()));
        m_sedApi.setParameter(Setup(), parameter.parameter, on ? 1 : 0);
    }
    // Add-on handling is one setting for the whole reader, not one per family. With a mode
    // parameter, {3, 8} switches on families 3 and 4 in mode 2, which reads back as 3, 7, 11, 4,
    // 8, 12.
    const bool plain = Lists(numbers, kPlain);
    if (reader->modeParameter != 0) {
        // No add-on numbers give 0, add-ons together with a plain number give 2, add-ons alone
        // give 1. So {3} is 0, {7} is 1 and {3, 7} is 2.
        const uint32_t mode = !Lists(numbers, kWithAddOn) ? 0 : plain ? 2 : 1;
        m_sedApi.setParameter(Setup(), reader->modeParameter, mode);
    } else {
        const bool twoDigit = Lists(numbers, kTwoDigitAddOn);
        const bool fiveDigit = Lists(numbers, kFiveDigitAddOn);
        m_sedApi.setParameter(Setup(), kReader0TwoDigit, twoDigit ? 1 : 0);
        m_sedApi.setParameter(Setup(), kReader0FiveDigit, fiveDigit ? 1 : 0);
        // Without a plain number the add-on becomes compulsory: {7} sets 72 to 1 and 74 to 0,
        // while {3, 7} sets both to 1. With plain numbers only, 74 is left as it is, since it has
        // no effect on the result while 72 and 73 are 0.
        if (!plain)
            m_sedApi.setParameter(Setup(), kReader0Optional, 0);
        else if (twoDigit || fiveDigit)
            m_sedApi.setParameter(Setup(), kReader0Optional, 1);
    }
    return 0;
}

// Rebuilds the number list from the reader's current parameters, the reverse of
// SetScannerClassSymbologies. Ordinary numbers come first in table order, then the UPC/EAN
// families in kBaseOrder.
int32_t DecodeApiScanner::GetScannerClassSymbologies(std::vector<int32_t>& numbers)
{
    // differs: scanner-class-objects-required
    if (m_setup == nullptr) {
        m_lastError = kNotInitialized;
        return -912;
    }
    const Reader* reader = FindReader(m_readerIdentifier);
    if (reader == nullptr) {
        m_lastError = u"Unknown scanner type detected (" + IntToString(m_readerIdentifier) + u")!";
        return -905;
    }
    // Cleared only after the checks, so the caller's list is unchanged when an error is returned.
    numbers.clear();
    // The value of each base parameter, by its family.
    std::array<uint32_t, 5> baseValues{};
    for (const ReaderParameter& parameter : reader->parameters) {
        const uint32_t value = m_sedApi.getParameter(Setup(), parameter.parameter);
        // A family cannot be reported yet, because which of its three numbers apply depends on the
        // add-on settings read after this loop.
        if (parameter.base != 0)
            baseValues[static_cast<size_t>(parameter.base)] = value;
        else if (value != 0)
            for (int32_t number : parameter.numbers)
                AddOnce(numbers, number);
    }
    if (reader->modeParameter != 0) {
        const uint32_t mode = m_sedApi.getParameter(Setup(), reader->modeParameter);
        for (int32_t base : kBaseOrder) {
            // A family counts as on only at exactly 1, whereas an ordinary parameter counts at any
            // nonzero value.
            if (baseValues[static_cast<size_t>(base)] != 1)
                continue;
            // For family 3, mode 0 reports 3, mode 1 reports 7 and 11, and mode 2 reports 3, 7 and
            // 11. An unexpected mode is treated like 0.
            if (mode != 1)
                AddOnce(numbers, base);
            if (mode == 1 || mode == 2) {
                AddOnce(numbers, base + 4);
                AddOnce(numbers, base + 8);
            }
        }
    } else {
        // With family 3 on and 72 set, 74 at 0 reports only 7, and 74 at 1 reports 3 and 7.
        const uint32_t optional = m_sedApi.getParameter(Setup(), kReader0Optional);
        const uint32_t twoDigit = m_sedApi.getParameter(Setup(), kReader0TwoDigit);
        const uint32_t fiveDigit = m_sedApi.getParameter(Setup(), kReader0FiveDigit);
        for (int32_t base : kBaseOrder) {
            if (baseValues[static_cast<size_t>(base)] != 1)
                continue;
            // The plain symbology reads when no add-on is required: no add-on is on, or
            // add-ons are optional.
            if ((twoDigit == 0 && fiveDigit == 0) || optional != 0)
                AddOnce(numbers, base);
            if (twoDigit != 0)
                AddOnce(numbers, base + 4);
            if (fiveDigit != 0)
                AddOnce(numbers, base + 8);
        }
    }
    return 0;
}

// Looks the identifier up in two separate lists, so a caller can tell a known label kind without a
// number (negative) from an unknown one (0).
int32_t DecodeApiScanner::MapDlIdentifier(int32_t identifier)
{
    struct Pair {
        int32_t identifier;
        int32_t number;
    };
    // Several identifiers may share a number, as 1, 3 and 7 all give 15, so the mapping cannot be
    // reversed.
    static constexpr Pair kNumbered[] = {
        {1, 15}, {3, 15}, {7, 15}, {4, 17}, {6, 101}, {257, 2}, {258, 1}, {260, 3}, {264, 4}, {265, 108},
        {267, 60}, {273, 6}, {274, 5}, {276, 7}, {280, 8}, {282, 109}, {289, 10}, {290, 9}, {292, 11}, {296, 12},
        {298, 110}, {513, 29}, {514, 103}, {516, 13}, {520, 13}, {521, 71}, {769, 19}, {1024, 21}, {1281, 22},
        {1536, 26}, {2049, 23}, {2050, 34}, {2052, 35}, {2053, 35}, {2304, 25}, {2560, 24}, {2816, 27},
        {3328, 28}, {3585, 31}, {3586, 32}, {3840, 30}, {8192, 33}, {8193, 36}, {8194, 42}, {8195, 40},
        {8196, 41}, {8448, 102}, {8451, 61}, {8452, 62}, {8453, 64}, {8454, 106}, {8455, 66}, {8456, 65},
        {8705, 67}, {8706, 104}, {8707, 105}, {8801, 37}, {8803, 38}, {8804, 39}, {8807, 74}, {8810, 107},
        {8811, 73}, {8813, 68}, {8814, 46}, {8815, 47}, {8816, 48}, {8817, 45}, {8818, 44}, {8819, 43},
        {8820, 49}, {8821, 50}, {8822, 59}, {8823, 70}, {8824, 54}, {8825, 55}, {8826, 56}, {8827, 53},
        {8828, 52}, {8829, 51}, {8830, 57}, {8831, 58}, {8838, 69},
    };
    // An identifier given a number later belongs in kNumbered, which is searched first; its entry
    // here would then have no effect.
    static constexpr int32_t kKnownWithoutNumber[] = {
        2, 5, 266, 770, 772, 773, 1282, 1792, 3072, 4097, 4098, 4100, 4608, 4864, 8449, 8802, 8805, 8806,
        8808, 8809, 8812, 8832, 8833, 8834, 8835, 8836, 8837, 8839, 8840, 8841, 8842,
    };
    for (const Pair& pair : kNumbered)
        if (pair.identifier == identifier)
            return pair.number;
    if (std::find(std::begin(kKnownWithoutNumber), std::end(kKnownWithoutNumber), identifier) !=
        std::end(kKnownWithoutNumber))
        return -identifier;
    return 0;
}

}  // namespace scanners
