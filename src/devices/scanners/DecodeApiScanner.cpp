// The DecodeAPI driver: loading (the terminal's model chooses the interface), the
// decode-device interface (the decoding device, message and event requests, the decoder
// parameter table of the symbologies), and commands 472 to 478 with the page's handling
// of message 1039. The scanner-class interface is DecodeApiScannerClass.cpp.
#include "devices/scanners/DecodeApiScanner.h"

#include "devices/scanners/BarcodeTypes.h"
#include "devices/scanners/ScanCommands.h"
#include "devices/scanners/ScannerFrame.h"
#include "devices/scanners/Scanners.h"
#include "foundation/Conversions.h"
#include "foundation/SystemHelpers.h"
#include "pages/CMyFormDlg.h"
#include "platform/Threads.h"
#include "runtime/AppState.h"

#include <algorithm>

namespace scanners {
namespace {

constexpr const char16_t* kNotInitialized = u"API not initialized!";
// One bit for each trigger that SetTriggerTypes sets; each needs its own library call.
constexpr uint32_t kTriggerMasks[] = {0x10000, 0x20000, 0x40000, 0x80000};
// Trigger type that Enable sets; Disable sets 0.
constexpr uint32_t kTriggerEnabled = 0x1000;

// The position in this array is the entry number that EntriesOf and ReportedNumbers use, so
// reordering it would change what each barcode type number means. Number 19, for example, uses
// entry 0, which is identifier 0x300.
constexpr std::array<uint32_t, kDecoderParamCount> kParamIdentifiers = {
    0x300, 0x100, 0x105, 0x110, 0x108, 0x400, 0x408, 0x40C, 0x40F, 0x510, 0x514, 0x515,
    0x518, 0x500, 0x508, 0x51C, 0x51D, 0x210, 0x200, 0x208, 0x608, 0x800, 0x808, 0x810,
    0xB18, 0xB00, 0xA10, 0xB08, 0xA00, 0xA08, 0xB10, 0x910, 0x911, 0x915, 0x917, 0x918,
};

// The table entries a barcode type number switches on.
std::vector<int> EntriesOf(int32_t number)
{
    // Several numbers may share an entry, and some need two: 5 gives entries 9 and 15, identifiers
    // 0x510 and 0x51C. An unknown number gives an empty list, so SetSymbologies passes over it.
    switch (number) {
    case 0: case 1: case 47: case 55: return {9};
    case 2: case 48: case 56: return {12};
    case 3: case 49: case 57: return {13};
    case 4: case 50: case 58: case 108: return {14};
    case 5: return {9, 15};
    case 6: return {12, 15};
    case 7: return {13, 15};
    case 8: case 109: return {14, 15};
    case 9: return {9, 16};
    case 10: return {12, 16};
    case 11: return {13, 16};
    case 12: case 110: return {14, 16};
    case 13: case 29: return {1, 2};
    case 15: return {17};
    case 16: return {18};
    case 17: return {19};
    case 19: return {0};
    case 21: return {20};
    case 23: case 35: case 46: case 54: case 59: return {6};
    case 25: return {5};
    case 33: return {28};
    case 34: return {6, 7};
    case 36: return {29};
    case 37: case 43: case 51: return {21};
    case 38: case 44: case 52: return {22};
    case 39: case 45: case 53: return {23};
    case 40: return {25};
    case 41: return {30};
    case 42: return {27};
    case 60: return {9, 10};
    case 61: return {31};
    case 62: return {32};
    case 65: return {34};
    case 71: return {4};
    case 73: return {9, 11};
    case 74: return {24};
    case 103: return {3};
    case 106: return {33};
    default: return {};
    }
}

// The numbers a read table reports, in order, with the entries each needs on.
struct Reported {
    int32_t number;
    std::vector<int> entries;
};
const std::vector<Reported>& ReportedNumbers()
{
    // Built once, on the first call. It is not the exact reverse of EntriesOf: setting 34 switches
    // on entries 6 and 7, and since 23 needs only entry 6, a later read reports both 23 and 34.
    static const std::vector<Reported> reported = {
        {1, {9}}, {2, {12}}, {3, {13}}, {4, {14}}, {5, {9, 15}}, {6, {12, 15}}, {7, {13, 15}}, {8, {14, 15}},
        {9, {9, 16}}, {10, {12, 16}}, {11, {13, 16}}, {12, {14, 16}}, {13, {1}}, {15, {17}}, {16, {18}},
        {17, {19}}, {19, {0}}, {21, {20}}, {23, {6}}, {25, {5}}, {33, {28}}, {34, {7}}, {36, {29}}, {37, {21}},
        {38, {22}}, {39, {23}}, {40, {25}}, {41, {30}}, {42, {27}}, {60, {9, 10}}, {61, {31}}, {62, {32}},
        {65, {34}}, {71, {4}}, {73, {9, 11}}, {74, {24}}, {103, {3}}, {106, {33}},
    };
    return reported;
}

// Every request to the decoder starts from this table: the identifiers are filled in, and
// m_getParams then supplies the values.
std::array<DecoderParam, kDecoderParamCount> EmptyTable()
{
    std::array<DecoderParam, kDecoderParamCount> table{};
    for (size_t i = 0; i < kDecoderParamCount; ++i)
        table[i] = DecoderParam{kParamIdentifiers[i], 0};
    return table;
}

}  // namespace

DecodeApiScanner::~DecodeApiScanner()
{
    const platform::RunEndNoUnwinding noUnwinding;
    // Close calls into the library and so has to come before Unload. When nothing is loaded it
    // only sets the error text and returns.
    Close();
    Unload();
}

// Clears the handles after freeing them, so a second call does nothing. A null m_decodeLibrary is
// also how Open, Read and the others know that nothing is loaded; the function pointers keep their
// old values and must not be used without that test.
void DecodeApiScanner::FreeLibraries()
{
    if (m_decodeLibrary != nullptr)
        platform::FreeLibrary(m_decodeLibrary);
    if (m_deviceLibrary != nullptr)
        platform::FreeLibrary(m_deviceLibrary);
    m_decodeLibrary = nullptr;
    m_deviceLibrary = nullptr;
}

int32_t DecodeApiScanner::LoadLibrary()
{
    // A reload closes the device first, while the old function pointers and the old m_scannerClass
    // still match the loaded library.
    if (m_decodeLibrary != nullptr)
        Close();
    FreeLibraries();
    m_deviceLibrary = platform::LoadLibrary(u"DeviceApi.DLL");
    if (m_deviceLibrary == nullptr) {
        m_lastError = CString(u"Error Loading DeviceApi.DLL!\r\n") + GetLastErrorText(false);
        return -801;
    }
    m_getModel = reinterpret_cast<DeviceGetModelFunction>(platform::GetProcAddress(m_deviceLibrary, "DeviceGetModel"));
    if (m_getModel == nullptr) {
        FreeLibraries();
        m_lastError = u"Error loading DeviceApi.DLL function DeviceGetModel!";
        return -804;
    }
    // Decided again at each load. From here on this flag sends the public methods either to the
    // scanner-class code or to the decode-device code below.
    m_scannerClass = m_getModel() == DECODEAPI_SCANNER_CLASS_MODEL;
    const int32_t result = m_scannerClass ? LoadScannerClassLibrary() : LoadDecodeLibrary();
    // A loader may fail after m_decodeLibrary was set. Freeing both libraries here makes the
    // handle null again, so a half-bound driver does not pass for a loaded one.
    if (result != 0)
        FreeLibraries();
    return result;
}

// Leaves the libraries loaded when it fails; LoadLibrary, its caller, frees them.
int32_t DecodeApiScanner::LoadDecodeLibrary()
{
    m_decodeLibrary = platform::LoadLibrary(u"DecodeAPI.DLL");
    if (m_decodeLibrary == nullptr) {
        m_lastError = CString(u"Error Loading DecodeAPI.DLL!\r\n") + GetLastErrorText(false);
        return -801;
    }
    // This function comes from DeviceApi.DLL, so it is bound apart from the table below, which is
    // for DecodeAPI.DLL alone.
    m_setTriggerType = reinterpret_cast<DeviceSetTriggerTypeFunction>(
        platform::GetProcAddress(m_deviceLibrary, "DeviceSetTriggerType"));
    if (m_setTriggerType == nullptr) {
        m_lastError = u"Error loading DeviceApi.DLL function DeviceSetTriggerType!";
        return -804;
    }
    // Pairs each export name with the member that receives its address. The names have to be
    // spelled as the library exports them.
    const std::array<ExportBinding, 8> bindings{{
        {"DecodeEnumDevices", reinterpret_cast<void**>(&m_enumDevices)},
        {"DecodeCancelRequest", reinterpret_cast<void**>(&m_cancelRequest)},
        {"DecodePostRequestMsgEx", reinterpret_cast<void**>(&m_postRequestMsg)},
        {"DecodePostRequestEventEx", reinterpret_cast<void**>(&m_postRequestEvent)},
        {"DecodeSoftTrigger", reinterpret_cast<void**>(&m_softTrigger)},
        {"DecodeReadString", reinterpret_cast<void**>(&m_readString)},
        {"DecodeSetParams", reinterpret_cast<void**>(&m_setParams)},
        {"DecodeGetParams", reinterpret_cast<void**>(&m_getParams)},
    }};
    // A result of zero or more is the index of an export that was not found, and it picks the name
    // for the message.
    if (const int missing = BindExports(m_decodeLibrary, bindings); missing >= 0) {
        m_lastError = MissingExportText(u"DecodeAPI.DLL", bindings[static_cast<size_t>(missing)]);
        return -804;
    }
    return 0;
}

int32_t DecodeApiScanner::Open()
{
    if (m_decodeLibrary == nullptr) {
        m_lastError = kNotInitialized;
        return -912;
    }
    if (m_scannerClass)
        return OpenScannerClass();
    uint32_t slots[DECODEAPI_DEVICE_SLOTS] = {};
    // Zero from the library means the enumeration failed, which is told apart from an enumeration
    // that finds no usable device.
    if (m_enumDevices(slots) == 0) {
        m_lastError = u"Unable to enumerate decoding devices!";
        return -915;
    }
    int found = -1;
    // Takes the first slot with both low bits set, so 3 and 7 match while 1 and 2 do not. The test
    // on found ends the loop at the first match.
    for (int i = 0; i < DECODEAPI_DEVICE_SLOTS && found < 0; ++i)
        if ((slots[i] & 3) == 3)
            found = i;
    if (found < 0) {
        m_lastError = u"No barcode scanning decoder found!";
        return -910;
    }
    // A device opened earlier is closed only once a new one has been found; the failures above
    // leave it open.
    if (m_device != 0)
        Close();
    // Slots count from 0 and device names from 1: slot 0 opens "DCD1:".
    m_device = platform::OpenDevice(CString(u"DCD") + IntToString(found + 1) + u":",
                                    platform::kGenericRead | platform::kGenericWrite, 0);
    if (m_device == 0) {
        m_lastError = u"Can't open decoding device!";
        return -910;
    }
    // A newly opened device has no request pending, and -1 is the value by which
    // CancelMessageRequest knows that.
    m_messageRequest = -1;
    m_enabled = false;
    return 0;
}

void DecodeApiScanner::SetTriggerTypes(uint32_t type)
{
    for (uint32_t mask : kTriggerMasks)
        m_setTriggerType(mask, type);
}

// Setting the number back to -1 makes a second call harmless: a request is cancelled at most once.
void DecodeApiScanner::CancelMessageRequest()
{
    if (m_messageRequest != -1)
        m_cancelRequest(m_device, m_messageRequest);
    m_messageRequest = -1;
}

// Uses the window kept in m_eventWindow, so Enable must have set it. The same message number is
// passed for both message parameters. A failed post leaves -1 in m_messageRequest, so there is
// nothing to cancel later.
int32_t DecodeApiScanner::PostMessageRequest()
{
    m_messageRequest = m_postRequestMsg(m_device, DECODEAPI_REQUEST_KIND, m_eventWindow.Value(),
                                        kDecodeApiScanMessage, kDecodeApiScanMessage);
    if (m_messageRequest == -1) {
        m_lastError = u"Error posting request for decode message!";
        return -915;
    }
    return 0;
}

int32_t DecodeApiScanner::Enable(ui::HWND window)
{
    if (m_decodeLibrary == nullptr) {
        m_lastError = kNotInitialized;
        return -912;
    }
    if (m_scannerClass)
        return EnableScannerClass(window);
    SetTriggerTypes(kTriggerEnabled);
    // Enabling twice must not leave two requests pending, so an earlier one is withdrawn before
    // the new one is posted.
    CancelMessageRequest();
    // Kept because Read and SetSymbologies withdraw the request for a while and then post it again
    // to this window.
    m_eventWindow = window;
    // A nonzero result is a failure and returns before m_enabled is set.
    if (const int32_t result = PostMessageRequest())
        return result;
    m_enabled = true;
    return 0;
}

int32_t DecodeApiScanner::Disable()
{
    if (m_decodeLibrary == nullptr) {
        m_lastError = kNotInitialized;
        return -912;
    }
    if (m_scannerClass) {
        // differs: scanner-class-objects-required
        if (m_scanner == nullptr) {
            m_lastError = kNotInitialized;
            return -912;
        }
        m_sedApi.scanDisable(Scanner());
        m_enabled = false;
        return 0;
    }
    // The device itself stays open, so Enable can follow without another Open.
    CancelMessageRequest();
    SetTriggerTypes(0);
    m_enabled = false;
    return 0;
}

int32_t DecodeApiScanner::Close()
{
    if (m_decodeLibrary == nullptr) {
        m_lastError = kNotInitialized;
        return -912;
    }
    if (m_scannerClass) {
        CloseScannerClass();
        return 0;
    }
    if (m_device != 0) {
        // Cancelling needs the device handle, so it has to come before CloseDevice.
        CancelMessageRequest();
        platform::CloseDevice(m_device);
        m_device = 0;
    }
    return 0;
}

int32_t DecodeApiScanner::Unload()
{
    // Objects still held go first: their code leaves with the library.
    if (m_scannerClass && m_decodeLibrary != nullptr)
        CloseScannerClass();
    // For the decode-device interface nothing is closed here, so Close has to be called first, as
    // the destructor does.
    FreeLibraries();
    return 0;
}

int32_t DecodeApiScanner::Read(CString& data, CString& type, int32_t timeoutMs, bool softTrigger)
{
    if (m_decodeLibrary == nullptr) {
        m_lastError = kNotInitialized;
        return -912;
    }
    if (m_scannerClass)
        return ReadScannerClass(data, type, timeoutMs, softTrigger);
    // While enabled, a message request is pending. It is withdrawn so that this read's own event
    // request gets the barcode; it is posted again at the end.
    if (m_enabled)
        CancelMessageRequest();
    // Both events start unset. They are named locals because the library holds pointers to them
    // until the request is cancelled below.
    const std::shared_ptr<platform::Event> decoded = platform::CreateEvent(false, false, CString());
    const std::shared_ptr<platform::Event> other = platform::CreateEvent(false, false, CString());
    const int32_t request =
        m_postRequestEvent(m_device, DECODEAPI_REQUEST_KIND, decoded.get(), other.get());
    // Triggered only after the request is posted, so that a quick decode already finds someone
    // waiting.
    if (softTrigger)
        m_softTrigger(m_device, DECODEAPI_SOFT_TRIGGER_MODE, timeoutMs);
    platform::WaitableObject* events[] = {decoded.get(), other.get()};
    // The wait ends with either event. A negative timeout is raised to 0, since as an unsigned
    // number it would become a wait of many days.
    const uint32_t waited =
        platform::WaitForMultipleObjectsUnlessStopped(events, false, static_cast<uint32_t>(std::max(timeoutMs, 0)));
    int32_t result = 0;
    // Only the first event means a barcode. The other event, an expired wait and a stopped run all
    // end as -916.
    if (waited != platform::kWaitObject0) {
        m_lastError = u"Timeout scanning!";
        result = -916;
    } else {
        uint32_t length = 0;
        uint32_t symbology = 0;
        // Called with no buffer, this asks only for the length; the second call below fetches the
        // text.
        m_readString(m_device, request, &length, nullptr, 0, &symbology);
        // The size is capped before the length is checked. A reported length of 0x20000 makes a
        // buffer of 0x10001 characters, and the test below then refuses it before the second call
        // is made.
        std::vector<uint16_t> buffer(static_cast<size_t>(std::min<uint32_t>(length, 0x10000)) + 1);
        uint32_t delivered = 0;
        // A text the library cannot give, or longer than any scan, is a failed read.
        // differs: reader-lengths-bounded
        if (length > 0x10000 ||
            m_readString(m_device, request, &delivered, buffer.data(), length, &symbology) == 0 ||
            delivered > length) {
            m_lastError = u"Error reading decoded string!";
            result = -903;
        } else {
            // Uses the length from the second call, already checked against the buffer, and not
            // the length first announced.
            data = WideBufferToString(reinterpret_cast<const char16_t*>(buffer.data()), static_cast<int>(delivered));
            type = IntToString(MapDecodeApiSymbology(static_cast<int32_t>(symbology)));
        }
    }
    // Runs after success and failure alike, and before the two events go out of scope, so no
    // request is left pointing at them.
    m_cancelRequest(m_device, request);
    // Gives the page its scan messages back; m_eventWindow still holds the window from Enable.
    if (m_enabled)
        PostMessageRequest();
    return result;
}

int32_t DecodeApiScanner::TakeScannedData(uint32_t firstParameter, int32_t secondParameter, CString& data,
                                          CString& type)
{
    if (m_decodeLibrary == nullptr) {
        m_lastError = kNotInitialized;
        return -912;
    }
    if (m_scannerClass)
        return TakeLabel(data, type);
    // The first parameter is the text's length in bytes with its terminator: below 2
    // there is no room for a text, and a length beyond any scan is not trusted.
    // differs: reader-lengths-bounded
    if (firstParameter < 2 || firstParameter > 0x20000) {
        m_lastError = u"Error reading decoded string!";
        return -903;
    }
    // The length in bytes becomes 16-bit units, less the terminator: 22 bytes give a buffer of 11
    // units and a capacity of 10. The lowest accepted value, 2, gives one unit and a capacity of
    // 0.
    const uint32_t capacity = firstParameter / 2 - 1;
    std::vector<uint16_t> buffer(firstParameter / 2);
    uint32_t length = 0;
    uint32_t symbology = 0;
    // The second message parameter serves as the request number, as request does in Read. A length
    // beyond the capacity counts as failure, because the conversion below would otherwise run past
    // the buffer.
    if (m_readString(m_device, secondParameter, &length, buffer.data(), capacity, &symbology) == 0 ||
        length > capacity) {
        m_lastError = u"Error reading decoded string!";
        return -903;
    }
    data = WideBufferToString(reinterpret_cast<const char16_t*>(buffer.data()), static_cast<int>(length));
    // The library's own symbology code is translated to the runtime's type number before it is
    // passed on as text.
    type = IntToString(MapDecodeApiSymbology(static_cast<int32_t>(symbology)));
    return 0;
}

int32_t DecodeApiScanner::SetSymbologies(const std::vector<int32_t>& numbers)
{
    if (m_decodeLibrary == nullptr) {
        m_lastError = kNotInitialized;
        return -912;
    }
    if (m_scannerClass)
        return SetScannerClassSymbologies(numbers);
    // No scan message is requested while the decoder's parameters change; the request is posted
    // again below, whether or not the change succeeded.
    if (m_enabled)
        CancelMessageRequest();
    int32_t result = 0;
    std::array<DecoderParam, kDecoderParamCount> table = EmptyTable();
    // Read first to learn which entries the decoder does not support: it reports these with the
    // value -1.
    if (m_getParams(table.data(), kDecoderParamCount) == 0) {
        m_lastError = u"Error getting enabled decoders!";
        result = -905;
    } else {
        // Clears every supported entry, so the list replaces the old selection and does not add to
        // it. An empty list switches all of them off.
        for (DecoderParam& entry : table)
            if (entry.value != -1)
                entry.value = 0;
        // A listed number switches its entries on even where the decoder reported them
        // as not supported: the decoder is then asked for them all the same.
        for (int32_t number : numbers)
            for (int entry : EntriesOf(number))
                table[static_cast<size_t>(entry)].value = 1;
        // Entries still at -1 are left out of the call. Those at 0 are sent along, since that is
        // what switches a decoder off.
        std::vector<DecoderParam> supported;
        for (const DecoderParam& entry : table)
            if (entry.value != -1)
                supported.push_back(entry);
        if (m_setParams(supported.data(), static_cast<uint32_t>(supported.size())) == 0) {
            m_lastError = u"Error setting enabled decoders!";
            result = -905;
        }
    }
    if (m_enabled)
        PostMessageRequest();
    return result;
}

int32_t DecodeApiScanner::GetSymbologies(std::vector<int32_t>& numbers)
{
    if (m_decodeLibrary == nullptr) {
        m_lastError = kNotInitialized;
        return -912;
    }
    if (m_scannerClass)
        return GetScannerClassSymbologies(numbers);
    std::array<DecoderParam, kDecoderParamCount> table = EmptyTable();
    if (m_getParams(table.data(), kDecoderParamCount) == 0) {
        m_lastError = u"Error getting enabled decoders!";
        return -905;
    }
    // Emptied only after the decoder has answered, so a failure leaves the caller's list as it
    // was.
    numbers.clear();
    // A number is reported when all its entries are exactly 1, so an unsupported entry, at -1,
    // rules it out. With entries 9 and 15 on and the rest off, the result is 1 and 5.
    for (const Reported& reported : ReportedNumbers())
        if (std::all_of(reported.entries.begin(), reported.entries.end(),
                        [&](int entry) { return table[static_cast<size_t>(entry)].value == 1; }))
            numbers.push_back(reported.number);
    int count = static_cast<int>(numbers.size());
    // Works in place and lowers count, so the vector has to be cut to the new count afterwards.
    RemoveDuplicateValues(numbers.data(), count);
    numbers.resize(static_cast<size_t>(count));
    return 0;
}

// ---- Commands -------------------------------------------------------------------------

int32_t CmdScannerConnectDecodeApi(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    DecodeApiScanner& driver = GetScannerDrivers(page).decodeApi;
    // Open is tried only after the libraries have loaded; each step reports its failure with a
    // location of its own.
    if (!Succeeded(args, driver.LoadLibrary(), driver.LastError(), u"1.1403"))
        return 0;
    return FinishScanCommand(args, driver.Open(), driver.LastError(), u"1.1404");
}

int32_t CmdScannerCloseDecodeApi(CMyFormDlg* page, CommandArgs args)
{
    return DriverCloseCommand(page, args, &ScannerDrivers::decodeApi, u"1.1405", u"1.1406");
}

int32_t CmdScannerEnableDecodeApi(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    DecodeApiScanner& driver = GetScannerDrivers(page).decodeApi;
    return EnableScanCommand(page, args, driver.LastError(), u"1.1407", [&](const CString& data, const CString& type) {
        // The references are stored before the driver is enabled, because a scan may arrive as
        // soon as the request is posted and has to find where its data goes.
        driver.SetReferences(data, type);
        const ui::HWND window = RedirectorWindow(page);
        return driver.Enable(window);
    });
}

int32_t CmdScannerDisableDecodeApi(CMyFormDlg* page, CommandArgs args)
{
    return DriverDisableCommand(page, args, &ScannerDrivers::decodeApi, u"1.1408");
}

int32_t CmdScannerReadDecodeApi(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    DecodeApiScanner& driver = GetScannerDrivers(page).decodeApi;
    // The lambda only reorders the arguments: the shared command passes the timeout and trigger
    // first, while Read takes the two texts first.
    return ReadScanCommand<CString>(page, args, driver.LastError(), u"1.1409",
                                    [&](int32_t timeout, bool softTrigger, CString& data, CString& type) {
                                        return driver.Read(data, type, timeout, softTrigger);
                                    });
}

int32_t CmdScannerSetSymbologiesDecodeApi(CMyFormDlg* page, CommandArgs args)
{
    return DriverSetSymbologiesCommand(page, args, &ScannerDrivers::decodeApi, SymbologyListField::First, u"1.1410",
                                       SymbologyCodes::LowByte);
}

int32_t CmdScannerGetSymbologiesDecodeApi(CMyFormDlg* page, CommandArgs args)
{
    return DriverGetSymbologiesCommand(page, args, &ScannerDrivers::decodeApi, SymbologyZeros::LeftOut, u"1.1411");
}

// Receives the message that PostMessageRequest asked for: wParam carries the text's length in
// bytes and lParam the request number. The scanner-class interface uses neither and fetches the
// label itself.
void HandleDecodeApiScanMessage(CMyFormDlg& page, ui::WPARAM wParam, ui::LPARAM lParam)
{
    // A message may arrive when the page has no application state or no drivers; it is then
    // dropped.
    ScannerDrivers* drivers = page.appState != nullptr ? FindScannerDrivers(*page.appState) : nullptr;
    if (drivers == nullptr)
        return;
    DecodeApiScanner& driver = drivers->decodeApi;
    CString data;
    CString type;
    // A failed fetch delivers nothing to the page; the reason stays in the driver's last error.
    if (driver.TakeScannedData(static_cast<uint32_t>(wParam), static_cast<int32_t>(lParam), data, type) != 0)
        return;
    DeliverScan(page, driver, data, type);
}

}  // namespace scanners
