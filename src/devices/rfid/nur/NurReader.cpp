// The NUR reader driver: the binding of "NURAPI.dll", connection and module setup, the
// synchronous inventory, the inventory stream whose tags the notification thread carries
// to the current page (each tag stored and its OnRFIDTagFound actions run on the page's
// thread before the next one), and single-tag access with the mask selection.
#include "devices/rfid/nur/NurReader.h"

#include "foundation/Conversions.h"
#include "foundation/HexText.h"
#include "foundation/SystemHelpers.h"
#include "foundation/TextEscapes.h"
#include "platform/LastError.h"
#include "pages/SystemNotifications.h"
#include "platform/Threads.h"
#include "platform/ui/MessageQueue.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

namespace rfid {

// The driver that receives the library's notifications, null while none may. The callback is not
// given a driver object, so it finds it here; being a single pointer, it serves one reader at a
// time, the one initialised last.
std::atomic<NurReader*> NurNotificationTarget{nullptr};

// Runs on the library's notification thread. The target is loaded once, so the test and the call
// use the same pointer even when a release clears it in between. With no target the notification
// is dropped.
extern "C" void NurNotificationCallback(NurHandle, uint32_t, int32_t type, const void* data, int32_t length)
{
    if (NurReader* target = NurNotificationTarget.load())
        target->OnNotification(type, data, length);
}

namespace {

const CString kNotInitialized(u"API not initialized!");
const CString kRunning(u"Inventory is running!\r\nStop inventory first.");
constexpr int kMaxMaskBytes = 61;
// The identifier starts at byte 13 of a record and the data of an extended record at byte 78. Each
// limit is what remains of its record from there, so a length byte that claims more cannot lead a
// read past the end.
constexpr int kMaxIdentifierBytes = kNurTagRecordSize - 13;
constexpr int kMaxDataBytes = kNurTagRecordExSize - 78;
constexpr int kCustomBlockSize = 172;
// The bits are copied in at offset 44, and 44 + 128 = 172 fills the custom block exactly. A change
// to one of these numbers needs the others checked.
constexpr int kCustomBitBytes = 128;
// The longest a release waits for a tag being delivered to the page, in milliseconds; after 10
// seconds it goes on.
constexpr int64_t kDeliveryWaitMs = 10000;

// Writes the low byte first whatever the host's byte order: 0x12345678 becomes 78 56 34 12.
// Nothing is checked, so the caller ensures that offset + 4 lies within the buffer.
void Put32(uint8_t* record, int offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        record[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The inverse of Put32. Each byte is widened to uint32_t before the shift, since shifting a
// promoted int by 24 could reach its sign bit.
uint32_t Get32(const uint8_t* record, int offset)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(record[offset + i]) << (8 * i);
    return value;
}

CString MissingExport(const char* name)
{
    return CString(u"Error loading NURAPI.dll function ") + CString::FromUtf8(name) + u"!";
}

// The mask bytes of a hexadecimal text (a leading "0" for an odd length).
std::vector<uint8_t> MaskBytes(const CString& hex)
{
    // The decoded text has one character per byte, and its low bytes are the mask: "3001" gives
    // 0x30, 0x01 and "ABC" gives 0x0A, 0xBC. An empty text gives no bytes, which SelectsOneTag
    // relies on.
    const CString text = HexToText(hex, false);
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(text.GetLength()));
    for (int i = 0; i < text.GetLength(); ++i)
        bytes.push_back(static_cast<uint8_t>(text[i] & 0xFF));
    return bytes;
}

// The low byte of every character.
std::vector<uint8_t> LowBytes(const CString& text)
{
    // Here the characters themselves are the bytes, without hexadecimal decoding. A character
    // above 0xFF loses its upper part: U+20AC becomes 0xAC.
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(text.GetLength()));
    for (int i = 0; i < text.GetLength(); ++i)
        bytes.push_back(static_cast<uint8_t>(text[i] & 0xFF));
    return bytes;
}

struct Selection {
    uint8_t bank = 0;
    uint32_t address = 0;
    int32_t bits = 0;
    std::vector<uint8_t> mask;
    // An explicit null for an empty mask, because data() of an empty vector need not be null. The
    // pointer is good only while this Selection lives and its mask is unchanged, so callers keep
    // the object in a local across the library call.
    const uint8_t* Mask() const { return mask.empty() ? nullptr : mask.data(); }
};

// The inventories' selection: bank -1 selects on the identifier after its PC word, over
// all mask bytes; other banks go as given.
Selection InventorySelection(int32_t bank, const CString& mask, int32_t address, int32_t bits)
{
    Selection selection;
    selection.mask = MaskBytes(mask);
    // The given address and bit length are ignored for -1. A mask of "30001122" has 4 bytes and so
    // selects on 32 bits from bit 32 of bank 1.
    if (bank == -1) {
        selection.bank = 1;
        selection.address = 32;
        selection.bits = 8 * static_cast<int32_t>(selection.mask.size());
    } else {
        selection.bank = static_cast<uint8_t>(bank);
        selection.address = static_cast<uint32_t>(address);
        selection.bits = bits;
    }
    return selection;
}

// Tag access selection: as the inventories', the mask cut to 61 bytes and the bit
// length to the bytes kept; without select, the bank alone and no mask.
Selection AccessSelection(uint8_t select, int32_t bank, const CString& mask, int32_t address, int32_t bits)
{
    // The bits stay 0 and the mask empty, so nothing of the caller's mask, address or length
    // reaches the library.
    if (select == 0) {
        Selection selection;
        selection.bank = static_cast<uint8_t>(bank);
        return selection;
    }
    Selection selection = InventorySelection(bank, mask, address, bits);
    // Cut first and then limit the bits, since the limit is taken from the bytes that are left. A
    // 70-byte mask with 560 bits becomes 61 bytes and 488 bits, while 12 bits over a 2-byte mask
    // stay 12.
    if (selection.mask.size() > static_cast<size_t>(kMaxMaskBytes))
        selection.mask.resize(kMaxMaskBytes);
    selection.bits = std::min(selection.bits, 8 * static_cast<int32_t>(selection.mask.size()));
    return selection;
}

struct TagTexts {
    CString epc;
    int32_t rssi = 0;
    int32_t scaledRssi = 0;
    uint32_t frequency = 0;
};

// The texts of one record, its lengths bounded by the record.
TagTexts ReadRecord(const uint8_t* record, int32_t mode)
{
    TagTexts tag;
    // Both signal values are signed bytes: 0xCE is -50 and not 206. Without the cast to int8_t
    // they would come out positive.
    tag.rssi = static_cast<int8_t>(record[2]);
    tag.scaledRssi = static_cast<int8_t>(record[3]);
    tag.frequency = Get32(record, 4);
    const int identifierLength = std::min<int>(record[12], kMaxIdentifierBytes);
    tag.epc = BytesToHex(record + 13, identifierLength);
    // Only mode 2 has the extended record with separate data, and the caller must then pass a
    // buffer of kNurTagRecordExSize. The data is appended to the identifier without a separator:
    // "3001" and "ABCD" become "3001ABCD".
    if (mode == 2) {
        const int dataLength = std::min<int>(record[77], kMaxDataBytes);
        tag.epc += BytesToHex(record + 78, dataLength);
    }
    return tag;
}

}  // namespace

// Also works for a reader that was never initialised: Disconnect stops at BoundTest, and
// ReleaseBinding passes over the null handles.
NurReader::~NurReader()
{
    const platform::RunEndNoUnwinding noUnwinding;
    Close();
}

// Returns the code so that a caller can fail in one statement. The text stays until the next
// failure and is not cleared by a success, so it has a meaning only next to a nonzero result.
int32_t NurReader::Fail(int32_t code, const CString& text)
{
    errorText = text;
    return code;
}

// Leaves errorText alone, so callers can build their message around it. It calls into the library
// and must therefore run before the library is freed. Empty before a first binding.
CString NurReader::GetErrorText(int32_t code)
{
    if (pGetErrorMessage == nullptr)
        return CString();
    std::vector<char> buffer(2048, 0);
    // The returned length is clamped to the buffer, so a negative or excessive answer cannot make
    // the conversion read outside it. The library is told 1024, half of what is allocated.
    const int32_t written = std::clamp<int32_t>(pGetErrorMessage(code, buffer.data(), 1024), 0, 2048);
    return MultiByteToString(buffer.data(), written, 0);
}

int32_t NurReader::BoundTest()
{
    // A null module or handle is how every release and failed initialise marks the driver as
    // unusable. The entry points may still hold old addresses then, so this test has to come
    // before any call through them.
    if (module == nullptr || apiHandle == nullptr)
        return Fail(-909, kNotInitialized);
    return 0;
}

int32_t NurReader::ConnectedTest()
{
    // Uses the handle untested, so BoundTest must have passed first. The library answers 0 for
    // connected; any other result becomes -912 with the library's text on the second line.
    const int32_t result = pIsConnected(apiHandle);
    if (result != 0)
        return Fail(-912, CString(u"Not connected to reader!\r\n") + GetErrorText(result));
    return 0;
}

// The common gate of the synchronous inventory, tag access and module setup. The stream is tested
// before the connection, so a busy reader is answered with the request to stop the inventory and
// the module is not asked.
int32_t NurReader::ReadyForAccess()
{
    if (const int32_t result = BoundTest(); result != 0)
        return result;
    if (inventoryRunning.load() != 0)
        return Fail(-915, kRunning);
    return ConnectedTest();
}

void NurReader::ReleaseBinding()
{
    // Notifications stop reaching the driver first; a tag on its way to the page is
    // withdrawn and its send served, so the library's thread is never left waiting on us.
    NurNotificationTarget.store(nullptr);
    // Marks the tag now on its way as withdrawn before the wait below.
    WithdrawStreamTags();
    // Released from OnRFIDTagFound itself (a disconnect among the event's actions): the
    // library's thread waits for this very handler, so it is let go before we wait on it.
    if (delivering.load() && ui::InSendMessage())
        ui::ReplyMessage(0);
    // Sent messages are served while waiting: the notification thread may be inside SendMessage to
    // this very thread, and a plain wait would block both until the time runs out.
    ui::WaitServingSent([this] { return !delivering.load(); }, kDeliveryWaitMs);
    // The handle goes before the module because pFree is code inside that library. Both are set to
    // null, so a second release does nothing and BoundTest refuses from here on.
    if (apiHandle != nullptr) {
        pFree(apiHandle);
        apiHandle = nullptr;
    }
    if (module != nullptr) {
        platform::FreeLibrary(module);
        module = nullptr;
    }
    NurNotificationTarget.store(nullptr);
}

void NurReader::WithdrawStreamTags()
{
    // The flag is replaced and not reset. A notification under way keeps the old one through its
    // shared pointer and continues to see true, while a stream started later takes the new one
    // with false. The lock makes the swap and OnNotification's copy exclude each other.
    std::lock_guard<std::mutex> guard(streamLock);
    streamWithdrawn->store(true);
    streamWithdrawn = std::make_shared<std::atomic<bool>>(false);
}

// ---- Binding and connection ----------------------------------------------------------

int32_t NurReader::Initialize(AppState* ownerState)
{
    // Kept for the notification thread, which looks up the page's window through it.
    owner = ownerState;
    // An earlier binding is closed while the entry points still belong to its library; the loop
    // below overwrites them.
    if (module != nullptr) {
        Disconnect();
        ReleaseBinding();
    }
    module = platform::LoadLibrary(u"NURAPI.dll");
    if (module == nullptr)
        return Fail(-801, CString(u"Error Loading DLL!\r\n") + GetLastErrorText());
    // One row per export: the member to fill and whether the driver can do without it. Optional
    // ones stay null when the library lacks them, so their users test them before calling; a new
    // optional export needs the same test.
    struct Binding {
        const char* name;
        void** slot;
        bool required;
    };
    const Binding bindings[] = {
        {"NurApiCreate", reinterpret_cast<void**>(&pCreate), true},
        {"NurApiFree", reinterpret_cast<void**>(&pFree), true},
        {"NurApiConnectIntegratedReader", reinterpret_cast<void**>(&pConnectIntegratedReader), true},
        {"NurApiConnectSerialPort", reinterpret_cast<void**>(&pConnectSerialPort), true},
        {"NurApiConnectSocket", reinterpret_cast<void**>(&pConnectSocket), true},
        {"NurApiSetUsbAutoConnect", reinterpret_cast<void**>(&pSetUsbAutoConnect), true},
        {"NurApiDisconnect", reinterpret_cast<void**>(&pDisconnect), true},
        {"NurApiIsConnected", reinterpret_cast<void**>(&pIsConnected), true},
        {"NurApiInventory", reinterpret_cast<void**>(&pInventory), true},
        {"NurApiInventoryEx", &pInventoryEx, true},
        {"NurApiStartInventoryStream", reinterpret_cast<void**>(&pStartInventoryStream), true},
        {"NurApiStopInventoryStream", reinterpret_cast<void**>(&pStopInventoryStream), true},
        {"NurApiStartInventoryEx", &pStartInventoryEx, true},
        {"NurApiStopInventoryEx", &pStopInventoryEx, true},
        {"NurApiReadTag32", reinterpret_cast<void**>(&pReadTag32), true},
        {"NurApiReadSingulatedTag32", reinterpret_cast<void**>(&pReadSingulatedTag32), true},
        {"NurApiWriteTag32", reinterpret_cast<void**>(&pWriteTag32), true},
        {"NurApiWriteSingulatedTag32", reinterpret_cast<void**>(&pWriteSingulatedTag32), true},
        {"NurApiWriteEPC", reinterpret_cast<void**>(&pWriteEPC), true},
        {"NurApiSetAccessPassword", reinterpret_cast<void**>(&pSetAccessPassword), true},
        {"NurApiSetKillPassword", reinterpret_cast<void**>(&pSetKillPassword), true},
        {"NurApiSetLock", reinterpret_cast<void**>(&pSetLock), true},
        {"NurApiKillTag", reinterpret_cast<void**>(&pKillTag), true},
        {"NurApiGetModuleSetup", reinterpret_cast<void**>(&pGetModuleSetup), true},
        {"NurApiSetModuleSetup", reinterpret_cast<void**>(&pSetModuleSetup), true},
        {"NurApiGetErrorMessage", reinterpret_cast<void**>(&pGetErrorMessage), true},
        {"NurApiClearTags", reinterpret_cast<void**>(&pClearTags), true},
        {"NurApiFetchTags", reinterpret_cast<void**>(&pFetchTags), true},
        {"NurApiGetTagData", reinterpret_cast<void**>(&pGetTagData), true},
        {"NurApiSetNotificationCallback", reinterpret_cast<void**>(&pSetNotificationCallback), true},
        {"NurApiInventorySelect32", reinterpret_cast<void**>(&pInventorySelect32), true},
        {"NurApiStartInventorySelectStream", reinterpret_cast<void**>(&pStartInventorySelectStream), true},
        {"NurApiSetExtCarrier", reinterpret_cast<void**>(&pSetExtCarrier), false},
        {"NurApiCustomExchange32", reinterpret_cast<void**>(&pCustomExchange32), false},
        {"NurApiAddDWBitsToBuffer", &pAddDWBitsToBuffer, true},
        {"NurApiAddEBV32", &pAddEBV32, true},
        {"NurApiInventoryRead", reinterpret_cast<void**>(&pInventoryRead), false},
        {"NurApiInventoryReadCtl", reinterpret_cast<void**>(&pInventoryReadCtl), false},
        {"NurApiGetTagDataEx", reinterpret_cast<void**>(&pGetTagDataEx), false},
    };
    for (const Binding& binding : bindings) {
        *binding.slot = platform::GetProcAddress(module, binding.name);
        // The first missing required export gives the library back and names itself in the
        // message. The null module then makes BoundTest refuse, although some entry points are
        // already filled.
        if (*binding.slot == nullptr && binding.required) {
            platform::FreeLibrary(module);
            module = nullptr;
            NurNotificationTarget.store(nullptr);
            return Fail(-804, MissingExport(binding.name));
        }
    }
    apiHandle = pCreate();
    if (apiHandle == nullptr) {
        platform::FreeLibrary(module);
        module = nullptr;
        NurNotificationTarget.store(nullptr);
        return Fail(-908, u"Error loading Initializing NUR API!");
    }
    // Forgets the frequency of an earlier connection, so ReadData reports 0 until this one has
    // announced a hop.
    hopFrequency.store(0);
    // Set before the callback is registered, so that a notification arriving during the
    // registration already finds its driver.
    NurNotificationTarget.store(this);
    if (const int32_t result = pSetNotificationCallback(apiHandle, NurNotificationCallback); result != 0) {
        // The message is fetched while the library is still loaded; after the two frees below
        // GetErrorText could no longer call it.
        const CString text = CString(u"Error setting notification callback!\r\n") + GetErrorText(result);
        // No notification may reach a driver whose library is gone.
        NurNotificationTarget.store(nullptr);
        pFree(apiHandle);
        apiHandle = nullptr;
        platform::FreeLibrary(module);
        module = nullptr;
        return Fail(-905, text);
    }
    inventoryRunning.store(0);
    return 0;
}

int32_t NurReader::Connect(int32_t type, CString address, int32_t port)
{
    if (const int32_t result = BoundTest(); result != 0)
        return result;
    int32_t result = 0;
    // The address is used only by type 2, the port by types 2 and 3. Any number other than 1, 2
    // and 3 takes the integrated reader.
    switch (type) {
    case 1: result = pSetUsbAutoConnect(apiHandle, 1); break;
    case 2: {
        // The wide copy has to stay alive through the call, so it is held in a local of this case.
        const std::unique_ptr<char16_t[]> host = StringToWideBuffer(address);
        result = pConnectSocket(apiHandle, host.get(), port);
        break;
    }
    case 3: result = pConnectSerialPort(apiHandle, port, 115200); break;
    default: result = pConnectIntegratedReader(apiHandle); break;
    }
    if (result != 0)
        return FailLibrary(-910, result);
    // The module reports its frequency hops from now on.
    std::array<uint8_t, kNurSetupSize> setup{};
    // Read, change, write back: the full setup is fetched so that only the lowest bit of the word
    // at offset 48 changes and its other bits keep their values, for example 0x6 becomes 0x7.
    // OnNotification depends on these hop reports for the frequency that ReadData returns.
    pGetModuleSetup(apiHandle, kNurAllSetupFields, setup.data(), kNurSetupSize);
    Put32(setup.data(), 48, Get32(setup.data(), 48) | 1u);
    pSetModuleSetup(apiHandle, kNurAllSetupFields, setup.data(), kNurSetupSize);
    return 0;
}

int32_t NurReader::IsConnected(uint8_t& connected)
{
    if (const int32_t result = BoundTest(); result != 0)
        return result;
    // Any library result but 0 means not connected and is no failure of this call. When nothing is
    // bound, the output is left untouched.
    connected = pIsConnected(apiHandle) == 0 ? 1 : 0;
    return 0;
}

namespace {

// Where a setting lies in the setup block, and the bit that names it in the mask passed with the
// block. The two must stay paired, since the mask tells the library which offsets count.
struct SetupField {
    int offset;
    uint32_t bit;
};
// In the operations' argument order: region, link frequency, TX level, TX modulation,
// RX decoding, antenna.
constexpr SetupField kSetupFields[6] = {{16, 0x10}, {0, 0x1}, {8, 0x4}, {12, 0x8}, {4, 0x2}, {44, 0x800}};

}  // namespace

int32_t NurReader::ModuleSetup(int32_t* region, int32_t* linkFrequency, int32_t* txLevel, int32_t* txModulation,
                               int32_t* rxDecoding, int32_t* antenna)
{
    if (const int32_t result = ReadyForAccess(); result != 0)
        return result;
    int32_t* outputs[6] = {region, linkFrequency, txLevel, txModulation, rxDecoding, antenna};
    uint32_t mask = 0;
    // Only the requested settings enter the mask: region and antenna give 0x10 | 0x800 = 0x810.
    for (int i = 0; i < 6; ++i)
        if (outputs[i] != nullptr)
            mask |= kSetupFields[i].bit;
    std::array<uint8_t, kNurSetupSize> setup{};
    if (const int32_t result = pGetModuleSetup(apiHandle, mask, setup.data(), kNurSetupSize); result != 0)
        return FailLibrary(-905, result);
    // Runs only after the library succeeded, so a failed call changes none of the caller's values.
    for (int i = 0; i < 6; ++i)
        if (outputs[i] != nullptr)
            *outputs[i] = static_cast<int32_t>(Get32(setup.data(), kSetupFields[i].offset));
    return 0;
}

int32_t NurReader::SetModuleSetup(const int32_t* region, const int32_t* linkFrequency, const int32_t* txLevel,
                                  const int32_t* txModulation, const int32_t* rxDecoding, const int32_t* antenna)
{
    if (const int32_t result = ReadyForAccess(); result != 0)
        return result;
    const int32_t* inputs[6] = {region, linkFrequency, txLevel, txModulation, rxDecoding, antenna};
    uint32_t mask = 0;
    std::array<uint8_t, kNurSetupSize> setup{};
    // Settings without an input stay 0 in the block, but their mask bit is not set either. With
    // only a TX level of 3 the mask is 0x4 and bytes 8 to 11 are 03 00 00 00.
    for (int i = 0; i < 6; ++i)
        if (inputs[i] != nullptr) {
            mask |= kSetupFields[i].bit;
            Put32(setup.data(), kSetupFields[i].offset, static_cast<uint32_t>(*inputs[i]));
        }
    if (const int32_t result = pSetModuleSetup(apiHandle, mask, setup.data(), kNurSetupSize); result != 0)
        return FailLibrary(-905, result);
    return 0;
}

int32_t NurReader::Disconnect()
{
    // The stream is stopped while the connection still exists, since StopInventoryStream needs it.
    // Its result is not used: a stream that would not stop does not keep the reader from
    // disconnecting.
    if (inventoryRunning.load() != 0)
        StopInventoryStream();
    if (const int32_t result = BoundTest(); result != 0)
        return result;
    if (const int32_t result = pDisconnect(apiHandle); result != 0)
        return FailLibrary(-911, result);
    // Takes back what Connect switched on for type 1; for the other types it is simply switched
    // off again. It is reached only when the disconnect succeeded.
    pSetUsbAutoConnect(apiHandle, 0);
    return 0;
}

void NurReader::Close()
{
    // Disconnecting needs the bound library, so it comes first. Its result is lost here; a caller
    // that wants to report it calls Disconnect itself beforehand.
    Disconnect();
    ReleaseBinding();
}

// ---- Inventories ---------------------------------------------------------------------------

int32_t NurReader::SetUpInventoryRead(int32_t readType, int32_t readAddress, int32_t readLength, int32_t& mode)
{
    int32_t bank = 0;
    int32_t dataOnly = 0;
    // Types 0 to 3 read that bank and return its data alone (mode 1); 10 to 13 read bank 0 to 3
    // together with the identifier (mode 2). So 2 and 12 both read bank 2. Any other value, such
    // as the -1 of an empty field, means no read: mode 0 and success without a library call.
    if (readType >= 0 && readType <= 3) {
        bank = readType;
        dataOnly = 1;
        mode = 1;
    } else if (readType >= 10 && readType <= 13) {
        bank = readType - 10;
        mode = 2;
    } else {
        mode = 0;
        return 0;
    }
    // The switch-off and the extended record are bound without a test: both are needed
    // before the read is switched on.
    const char* missing = pInventoryRead == nullptr      ? "NurApiInventoryRead"
                          : pInventoryReadCtl == nullptr ? "NurApiInventoryReadCtl"
                          : mode == 2 && pGetTagDataEx == nullptr ? "NurApiGetTagDataEx"
                                                                  : nullptr;
    // On each failure the mode goes back to 0, because callers take a nonzero mode to mean that a
    // read is on and must be switched off.
    if (missing != nullptr) {
        mode = 0;
        return Fail(-804, MissingExport(missing));
    }
    // The library counts in 16-bit words, the caller in bytes: address 4 and length 12 become word
    // 2 and 6 words. An odd number is rounded down.
    if (const int32_t result =
            pInventoryRead(apiHandle, 1, dataOnly, bank, static_cast<uint32_t>(readAddress / 2), readLength / 2);
        result != 0) {
        mode = 0;
        return FailLibrary(-905, result);
    }
    return 0;
}

int32_t NurReader::InventoryReadOff()
{
    // Without this export no read can be on, since SetUpInventoryRead requires it before switching
    // one on, so there is nothing to do.
    if (pInventoryReadCtl == nullptr)
        return 0;
    return pInventoryReadCtl(apiHandle, 0);
}

int32_t NurReader::Inventory(CString& identifiers, CString separator, int32_t& count, int32_t q, int32_t session,
                             int32_t rounds, uint8_t select, int32_t selectBank, CString mask, int32_t maskAddress,
                             int32_t maskBits, int32_t readType, int32_t readAddress, int32_t readLength,
                             CString* rssiList, CString* scaledRssiList, CString* frequencyList)
{
    if (const int32_t result = ReadyForAccess(); result != 0)
        return result;
    // Empties the library's tag storage first, so that the indices read below run over this
    // inventory's tags only.
    if (const int32_t result = pClearTags(apiHandle); result != 0)
        return Fail(-915, CString(u"Error clearing tags!\r\n") + GetErrorText(result));
    int32_t mode = 0;
    if (const int32_t result = SetUpInventoryRead(readType, readAddress, readLength, mode); result != 0)
        return result;
    // Used on the failure paths after the read was set up. It drops its own result so that the
    // first failure is the one reported; the error text is fetched before it because it makes
    // another library call.
    const auto off = [&] {
        if (mode != 0)
            InventoryReadOff();
    };
    std::array<uint8_t, 64> response{};
    int32_t result = 0;
    if (select != 0) {
        const Selection selection = InventorySelection(selectBank, mask, maskAddress, maskBits);
        result = pInventorySelect32(apiHandle, rounds, q, session, 0, selection.bank, selection.address,
                                    selection.bits, selection.Mask(), response.data());
    } else {
        result = pInventory(apiHandle, rounds, q, session, response.data());
    }
    if (result != 0) {
        const CString text = GetErrorText(result);
        off();
        return Fail(-903, text);
    }
    // Cleared only once the inventory has run, so earlier failures leave the caller's values as
    // they were. The three optional lists are not cleared but appended to, so the caller passes
    // them empty.
    identifiers = CString();
    count = 0;
    // When the first two words of the response add up to 0, the call ends as a success with an
    // empty list and count 0, without a fetch. The read still has to be switched off on this path.
    if (Get32(response.data(), 0) + Get32(response.data(), 4) == 0) {
        if (mode != 0)
            if (const int32_t offResult = InventoryReadOff(); offResult != 0)
                return FailLibrary(-915, offResult);
        return 0;
    }
    const bool extras = rssiList != nullptr || scaledRssiList != nullptr || frequencyList != nullptr;
    if (const int32_t fetched = pFetchTags(apiHandle, extras ? 1 : 0, &count); fetched != 0) {
        const CString text = CString(u"Error fetching invetoried tags!\r\n") + GetErrorText(fetched);
        off();
        return Fail(-915, text);
    }
    for (int32_t index = 0; index < count; ++index) {
        std::array<uint8_t, kNurTagRecordExSize> record{};
        // The mode set up above decides the record: only the extended one carries the data that
        // ReadRecord takes from byte 77 on.
        const int32_t got = mode == 2 ? pGetTagDataEx(apiHandle, index, record.data(), kNurTagRecordExSize)
                                      : pGetTagData(apiHandle, index, record.data());
        if (got != 0) {
            const CString text = CString(u"Error retrieving invetoried tag data!\r\n") + GetErrorText(got);
            off();
            return Fail(-915, text);
        }
        const TagTexts tag = ReadRecord(record.data(), mode);
        // A separator goes before every entry but the first, in all lists alike, so three tags
        // give two separators and entry n belongs to the same tag everywhere. An empty identifier
        // still keeps its place.
        if (index > 0) {
            identifiers += separator;
            for (CString* list : {rssiList, scaledRssiList, frequencyList})
                if (list != nullptr)
                    *list += separator;
        }
        identifiers += tag.epc;
        if (rssiList != nullptr)
            *rssiList += IntToString(tag.rssi);
        if (scaledRssiList != nullptr)
            *scaledRssiList += IntToString(tag.scaledRssi);
        if (frequencyList != nullptr)
            *frequencyList += UIntToString(tag.frequency);
    }
    // A read that cannot be switched off fails the call, even though the lists are already
    // complete.
    if (mode != 0)
        if (const int32_t offResult = InventoryReadOff(); offResult != 0)
            return FailLibrary(-915, offResult);
    return 0;
}

int32_t NurReader::StartInventoryStream(CString epc, int32_t q, int32_t session, int32_t rounds, uint8_t select,
                                        int32_t selectBank, CString mask, int32_t maskAddress, int32_t maskBits,
                                        int32_t readType, int32_t readAddress, int32_t readLength, CString rssi,
                                        CString scaledRssi, CString frequency)
{
    // Tests one by one and not through ReadyForAccess, which would refuse while a stream runs;
    // here a running stream is stopped and replaced.
    if (const int32_t result = BoundTest(); result != 0)
        return result;
    if (const int32_t result = ConnectedTest(); result != 0)
        return result;
    if (inventoryRunning.load() != 0)
        StopInventoryStream();
    {
        // Stored under the lock because the notification thread uses them later: OnNotification
        // copies the targets, and RestartInventoryStream starts the next run from the other
        // values.
        std::lock_guard<std::mutex> guard(streamLock);
        epcTarget = epc;
        rssiTarget = rssi;
        scaledRssiTarget = scaledRssi;
        frequencyTarget = frequency;
        streamQ = q;
        streamSession = session;
        streamRounds = rounds;
        streamSelect = select;
        streamSelectBank = selectBank;
        streamMask = mask;
        streamMaskAddress = maskAddress;
        streamMaskBits = maskBits;
        streamReadType = readType;
        streamReadAddress = readAddress;
        streamReadLength = readLength;
    }
    // The tags of an earlier stream still on their way are withdrawn.
    WithdrawStreamTags();
    // Clearing the library's storage and setting nextTagIndex to 0 belong together: the index
    // counts the tags already taken from that storage.
    if (const int32_t result = pClearTags(apiHandle); result != 0)
        return Fail(-915, CString(u"Error clearing tags!\r\n") + GetErrorText(result));
    nextTagIndex.store(0);
    streamReadMode.store(0);
    int32_t mode = 0;
    if (const int32_t result = SetUpInventoryRead(readType, readAddress, readLength, mode); result != 0)
        return result;
    // Published before the stream starts, as the first notification may arrive at once and picks
    // the record kind by it.
    streamReadMode.store(mode);
    int32_t result = 0;
    if (select != 0) {
        const Selection selection = InventorySelection(selectBank, mask, maskAddress, maskBits);
        result = pStartInventorySelectStream(apiHandle, rounds, q, session, 0, selection.bank, selection.address,
                                             selection.bits, selection.Mask());
    } else {
        result = pStartInventoryStream(apiHandle, rounds, q, session);
    }
    // The text is taken before the read is switched off, and the mode returns to 0 so that a later
    // stop does not switch it off again.
    if (result != 0) {
        const CString text = GetErrorText(result);
        if (streamReadMode.load() != 0)
            InventoryReadOff();
        streamReadMode.store(0);
        return Fail(-903, text);
    }
    inventoryRunning.store(1);
    return 0;
}

int32_t NurReader::StopInventoryStream()
{
    if (const int32_t result = BoundTest(); result != 0)
        return result;
    if (const int32_t result = ConnectedTest(); result != 0)
        return result;
    // Cleared before the library is told to stop: a notification that reports the end of a run in
    // the meantime then sees no running inventory and does not restart it.
    inventoryRunning.store(0);
    if (const int32_t result = pStopInventoryStream(apiHandle); result != 0)
        return FailLibrary(-915, result);
    // Takes the mode and clears it in one step, so the read is switched off only once even if the
    // stop is called again.
    if (streamReadMode.exchange(0) != 0)
        if (const int32_t result = InventoryReadOff(); result != 0)
            return FailLibrary(-915, result);
    return 0;
}

int32_t NurReader::RestartInventoryStream()
{
    if (const int32_t result = BoundTest(); result != 0)
        return result;
    if (const int32_t result = ConnectedTest(); result != 0)
        return result;
    // Held while the stored settings are read and the stream is started with them. The mutex is
    // not recursive, so neither a caller nor anything called in this stretch may take it as well.
    std::unique_lock<std::mutex> guard(streamLock);
    int32_t mode = 0;
    // Neither the tag storage nor nextTagIndex is reset on a restart, so the numbering goes on and
    // tags already delivered are not sent again.
    if (const int32_t result = SetUpInventoryRead(streamReadType, streamReadAddress, streamReadLength, mode);
        result != 0)
        return result;
    streamReadMode.store(mode);
    int32_t result = 0;
    if (streamSelect != 0) {
        // Writes the -1 form out once, with the same values InventorySelection would derive, so
        // later restarts take the general path: a 4-byte mask is stored as bank 1, address 32, 32
        // bits.
        if (streamSelectBank == -1) {
            streamSelectBank = 1;
            streamMaskAddress = 32;
            streamMaskBits = 8 * static_cast<int32_t>(MaskBytes(streamMask).size());
        }
        const Selection selection =
            InventorySelection(streamSelectBank, streamMask, streamMaskAddress, streamMaskBits);
        result = pStartInventorySelectStream(apiHandle, streamRounds, streamQ, streamSession, 0, selection.bank,
                                             selection.address, selection.bits, selection.Mask());
    } else {
        result = pStartInventoryStream(apiHandle, streamRounds, streamQ, streamSession);
    }
    guard.unlock();
    if (result != 0) {
        const CString text = GetErrorText(result);
        if (streamReadMode.load() != 0)
            InventoryReadOff();
        streamReadMode.store(0);
        return Fail(-903, text);
    }
    inventoryRunning.store(1);
    return 0;
}

void NurReader::OnNotification(int32_t type, const void* data, int32_t length)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    // A hop carries the new frequency in bytes 4 to 7. It is only remembered here, and ReadData
    // hands it out after its next successful read.
    if (type == NUR_NOTIFICATION_HOPEVENT) {
        if (bytes != nullptr && length >= 8)
            hopFrequency.store(Get32(bytes, 4));
        return;
    }
    if (type != NUR_NOTIFICATION_INVENTORYSTREAM && type != NUR_NOTIFICATION_INVENTORYEX)
        return;
    if (bytes == nullptr || length < 8 || apiHandle == nullptr)
        return;
    // The first word is the number of new tags to fetch, and a nonzero second word says that the
    // run has ended and needs a restart to go on.
    const uint32_t added = Get32(bytes, 0);
    const bool ended = Get32(bytes, 4) != 0;
    RfidTagValues values;
    std::shared_ptr<std::atomic<bool>> withdrawn;
    {
        // Copied so that the lock is free again before any tag is sent: the page's actions may
        // start another stream, which takes this lock. The shared pointer copy keeps the flag
        // alive for as long as values points to it.
        std::lock_guard<std::mutex> guard(streamLock);
        values.tagIdTarget = epcTarget;
        values.rssiTarget = rssiTarget;
        values.scaledRssiTarget = scaledRssiTarget;
        values.frequencyTarget = frequencyTarget;
        withdrawn = streamWithdrawn;
    }
    values.withdrawn = withdrawn.get();
    const int32_t mode = streamReadMode.load();
    // Marked as delivering before the target is tested: a release that clears the target
    // and then waits for the mark to drop never frees the library under a tag on its way.
    struct DeliveringMark {
        std::atomic<bool>& flag;
        explicit DeliveringMark(std::atomic<bool>& f) : flag(f) { flag.store(true); }
        ~DeliveringMark() { flag.store(false); }
    };
    // The mark is set and dropped for each tag in turn, so a waiting release gets its chance after
    // the current tag. It then finds the target changed on the next round and the loop returns
    // without touching the library.
    for (uint32_t i = 0; i < added; ++i) {
        const DeliveringMark mark(delivering);
        if (NurNotificationTarget.load() != this)
            return;
        std::array<uint8_t, kNurTagRecordExSize> record{};
        const int32_t index = nextTagIndex.load();
        const int32_t got = mode == 2 && pGetTagDataEx != nullptr
                                ? pGetTagDataEx(apiHandle, index, record.data(), kNurTagRecordExSize)
                                : pGetTagData(apiHandle, index, record.data());
        // Ends the loop but not the function, so a run that has ended is still restarted below.
        if (got != 0)
            break;
        // Advanced before the delivery, so the tag counts as taken whatever its actions do, and
        // the next notification begins behind it.
        nextTagIndex.store(index + 1);
        const uint64_t window = owner != nullptr ? owner->watchedPageWindow.load() : 0;
        // Without a watched page the tag is dropped, not kept for later: its index has already
        // been passed.
        if (window == 0)
            continue;
        const TagTexts tag = ReadRecord(record.data(), mode);
        values.tagId = tag.epc;
        values.rssi = IntToString(tag.rssi);
        values.scaledRssi = IntToString(tag.scaledRssi);
        values.frequency = UIntToString(tag.frequency);
        // The page stores the values on its own thread and runs OnRFIDTagFound before the
        // send returns, so the next tag follows that tag's actions.
        ui::SendMessage(ui::HWND::FromValue(window), kRfidTagFoundMessage, reinterpret_cast<ui::WPARAM>(&values),
                        kRfidTagValuesMarker);
    }
    // differs: nur-failed-restart-ends-stream
    if (inventoryRunning.load() != 0 && ended)
        if (RestartInventoryStream() != 0)
            inventoryRunning.store(0);  // no stream runs; the failure's text stays
}

// ---- Tag access ----------------------------------------------------------------------------

int32_t NurReader::ReadData(int32_t bank, int32_t address, int32_t byteCount, CString& data, CString password,
                            uint8_t select, int32_t selectBank, CString mask, int32_t maskAddress, int32_t maskBits,
                            uint8_t custom, CString customBits, int32_t customBitCount, uint32_t* frequency)
{
    if (const int32_t result = ReadyForAccess(); result != 0)
        return result;
    data = CString();
    // A count of 0 or less is a success with empty data. The frequency output is not written, and
    // no password or custom command is sent.
    if (byteCount <= 0)
        return 0;
    const uint32_t passwordValue = StringToLong(password);
    // An empty password means access without one. A written "0" is not empty: it is sent as the
    // value 0 with the secured mark set.
    const int32_t secured = password.IsEmpty() ? 0 : 1;
    if (custom != 0) {
        std::array<uint8_t, kCustomBlockSize> block{};
        // The bit count is stored as 16 bits, low byte first: 300 becomes 2C 01.
        block[0] = static_cast<uint8_t>(customBitCount);
        block[1] = static_cast<uint8_t>(customBitCount >> 8);
        Put32(block.data(), 4, 20);
        Put32(block.data(), 8, 1);
        Put32(block.data(), 20, 1);
        const std::vector<uint8_t> bits = LowBytes(customBits);
        // At most 128 bytes are copied, as many as fit behind offset 44; shorter input leaves
        // zeros after it.
        std::copy_n(bits.begin(), std::min<size_t>(bits.size(), kCustomBitBytes), block.begin() + 44);
        // Both optional exports are tested before the carrier is switched on, so a library without
        // them fails with nothing to undo.
        if (pSetExtCarrier == nullptr)
            return Fail(-804, MissingExport("NurApiSetExtCarrier"));
        if (pCustomExchange32 == nullptr)
            return Fail(-804, MissingExport("NurApiCustomExchange32"));
        // The carrier stays on from here over the custom command and the read that follows. Each
        // later way out has to switch it off again, and a new return added below needs to do the
        // same.
        if (const int32_t result = pSetExtCarrier(apiHandle, 1); result != 0)
            return FailLibrary(-915, result);
        std::vector<uint8_t> response(1024, 0);
        uint32_t responseLength = 1024;
        if (const int32_t result =
                pCustomExchange32(apiHandle, passwordValue, secured, block.data(), response.data(), &responseLength);
            result != 0) {
            const CString text = GetErrorText(result);
            pSetExtCarrier(apiHandle, 0);
            return Fail(-915, text);
        }
    }
    // The count is the caller's, as the library takes it: a buffer the system cannot give
    // fails as a refused read does.
    std::vector<uint8_t> buffer;
    try {
        buffer.resize(static_cast<size_t>(byteCount));
    } catch (const std::bad_alloc&) {
        // The allocation sets no system error itself, so it is set here to let GetLastErrorText
        // give the message.
        platform::SetLastError(platform::kErrorNotEnoughMemory);
        const CString text = GetLastErrorText();
        if (custom != 0)
            pSetExtCarrier(apiHandle, 0);
        return Fail(-903, text);
    }
    int32_t result = 0;
    // From bytes to words: 6 and 7 both give word 3. The byte count is passed on unchanged.
    const uint32_t wordAddress = static_cast<uint32_t>(address / 2);
    if (select != 0) {
        const Selection selection = AccessSelection(select, selectBank, mask, maskAddress, maskBits);
        result = pReadSingulatedTag32(apiHandle, passwordValue, secured, selection.bank, selection.address,
                                      selection.bits, selection.Mask(), static_cast<uint8_t>(bank), wordAddress,
                                      byteCount, buffer.data());
    } else {
        result = pReadTag32(apiHandle, passwordValue, secured, static_cast<uint8_t>(bank), wordAddress, byteCount,
                            buffer.data());
    }
    if (result != 0) {
        const CString text = GetErrorText(result);
        if (custom != 0)
            pSetExtCarrier(apiHandle, 0);
        return Fail(-903, text);
    }
    // The frequency of the last hop notification, not a value returned by the read itself.
    if (frequency != nullptr)
        *frequency = hopFrequency.load();
    data = MultiByteToString(reinterpret_cast<const char*>(buffer.data()), byteCount, 0);
    // The data is already set at this point, yet a carrier that cannot be switched off makes the
    // call fail, and the command then stores nothing.
    if (custom != 0)
        if (const int32_t off = pSetExtCarrier(apiHandle, 0); off != 0)
            return FailLibrary(-915, off);
    return 0;
}

int32_t NurReader::WriteData(int32_t bank, int32_t address, CString data, CString password, uint8_t select,
                             int32_t selectBank, CString mask, int32_t maskAddress, int32_t maskBits)
{
    if (const int32_t result = ReadyForAccess(); result != 0)
        return result;
    // One byte per character, so the count passed below is the length of the text: "AB" writes
    // 0x41, 0x42 with count 2.
    const std::vector<uint8_t> bytes = LowBytes(data);
    const uint32_t passwordValue = StringToLong(password);
    const int32_t secured = password.IsEmpty() ? 0 : 1;
    const uint32_t wordAddress = static_cast<uint32_t>(address / 2);
    const int32_t count = static_cast<int32_t>(bytes.size());
    int32_t result = 0;
    if (select != 0) {
        const Selection selection = AccessSelection(select, selectBank, mask, maskAddress, maskBits);
        // With a selection, bank -1 stands for the identifier, which the library writes through a
        // call of its own that takes no word address.
        if (bank == -1)
            result = pWriteEPC(apiHandle, passwordValue, secured, selection.bank, selection.address, selection.bits,
                               selection.Mask(), bytes.data(), count);
        else
            result = pWriteSingulatedTag32(apiHandle, passwordValue, secured, selection.bank, selection.address,
                                           selection.bits, selection.Mask(), static_cast<uint8_t>(bank), wordAddress,
                                           count, bytes.data());
    } else {
        result = pWriteTag32(apiHandle, passwordValue, secured, static_cast<uint8_t>(bank), wordAddress, count,
                             bytes.data());
    }
    if (result != 0)
        return FailLibrary(-904, result);
    return 0;
}

int32_t NurReader::SetPasswords(CString password, CString newAccess, CString newKill, uint8_t select,
                                int32_t selectBank, CString mask, int32_t maskAddress, int32_t maskBits)
{
    if (const int32_t result = ReadyForAccess(); result != 0)
        return result;
    // Used for both writes, so they address the same tag. With select 0 it holds the bank alone
    // and no mask.
    const Selection selection = AccessSelection(select, selectBank, mask, maskAddress, maskBits);
    const uint32_t passwordValue = StringToLong(password);
    const int32_t secured = password.IsEmpty() ? 0 : 1;
    // Empty means leave unchanged. The two writes are separate library calls: a failure here
    // returns before the kill password is tried, and an access password already written is not
    // taken back if the second one fails.
    if (!newAccess.IsEmpty())
        if (const int32_t result = pSetAccessPassword(apiHandle, passwordValue, secured, selection.bank,
                                                      selection.address, selection.bits, selection.Mask(),
                                                      StringToLong(newAccess));
            result != 0)
            return FailLibrary(-904, result);
    if (!newKill.IsEmpty())
        if (const int32_t result = pSetKillPassword(apiHandle, passwordValue, secured, selection.bank,
                                                    selection.address, selection.bits, selection.Mask(),
                                                    StringToLong(newKill));
            result != 0)
            return FailLibrary(-904, result);
    return 0;
}

namespace {

// Lock and kill cannot be undone: they act only on a tag the mask selects.
bool SelectsOneTag(uint8_t select, const CString& mask) { return select != 0 && !MaskBytes(mask).empty(); }

// differs: reader-values-refused
const CString kNoSelection(u"No tag selected!\r\nLock and kill need a selection mask.");

}  // namespace

int32_t NurReader::LockTag(CString password, int32_t memory, int32_t action, uint8_t select, int32_t selectBank,
                           CString mask, int32_t maskAddress, int32_t maskBits)
{
    if (const int32_t result = ReadyForAccess(); result != 0)
        return result;
    uint32_t lockMask = 0;
    // Each accepted memory number maps to a single bit: 1 to 4, 2 to 2, 3 to 1, -1 to 16 and -2 to
    // 8. One call therefore locks one area, and an unknown number is refused before the selection
    // is even looked at.
    switch (memory) {
    case 1: lockMask = 4; break;
    case 2: lockMask = 2; break;
    case 3: lockMask = 1; break;
    case -1: lockMask = 16; break;
    case -2: lockMask = 8; break;
    default: return Fail(-912, u"Invalid memory bank!");
    }
    // Tests the caller's mask before AccessSelection is built. Because it has at least one byte
    // here, the mask pointer passed to the library is not null.
    if (!SelectsOneTag(select, mask))
        return Fail(-905, kNoSelection);
    const Selection selection = AccessSelection(select, selectBank, mask, maskAddress, maskBits);
    if (const int32_t result = pSetLock(apiHandle, StringToLong(password), selection.bank, selection.address,
                                        selection.bits, selection.Mask(), lockMask, static_cast<uint32_t>(action));
        result != 0)
        return FailLibrary(-904, result);
    return 0;
}

int32_t NurReader::KillTag(CString password, uint8_t select, int32_t selectBank, CString mask, int32_t maskAddress,
                           int32_t maskBits)
{
    if (const int32_t result = ReadyForAccess(); result != 0)
        return result;
    // Stands before the library call because a kill is final. Both conditions are needed: a mask
    // without select would be dropped by AccessSelection, and select without mask bytes would name
    // no tag.
    if (!SelectsOneTag(select, mask))
        return Fail(-905, kNoSelection);
    const Selection selection = AccessSelection(select, selectBank, mask, maskAddress, maskBits);
    if (const int32_t result = pKillTag(apiHandle, StringToLong(password), selection.bank, selection.address,
                                        selection.bits, selection.Mask());
        result != 0)
        return FailLibrary(-904, result);
    return 0;
}

NurReader& GetNurReader(AppState& state)
{
    // Created on first use and then kept by the state, so the commands share one reader with its
    // connection and stream. The cast relies on nothing but a NurReader being stored in this
    // member.
    if (state.nurReader == nullptr)
        state.nurReader = std::make_unique<NurReader>();
    return static_cast<NurReader&>(*state.nurReader);
}

}  // namespace rfid
