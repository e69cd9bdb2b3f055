// A stand-in for "RFIDAPI32.Dll": one reader whose field the test fills with tags (each
// with its identifier, signal strength, antenna and memory banks). An inventory queues
// the tags of the field that pass the pre-filter and signals the tag-read event from the
// library's own thread; `Sim_ServeTag` and `Sim_ServeNumbered` serve further reads the
// same way while an inventory runs. Reads and writes without a tag identifier answer
// through the access-end event; GPI events arrive through the GPI event. `Sim_` controls
// arm failures, set the capability tables and read the call log and the settings.
// Every record is read and filled as raw bytes at the offsets of the table below, kept
// apart from the driver's declarations so that a layout mistake on either side shows.
#include "SimHost.h"
#include "SimSupport.h"

#include <algorithm>
#include <array>
#include <deque>
#include <memory>
#include <set>
#include <vector>

namespace {

using ReaderHandle = uint32_t;

// Event types and banks the driver names.
constexpr uint32_t kEventGpi = 0;
constexpr uint32_t kEventTagRead = 1;
constexpr uint32_t kEventAccessEnd = 7;

// Byte offsets of the records' fields. Pointers take 8 bytes; a field that the reader's
// layout puts inside such a pointer follows it.
namespace at {
// Last-error record: two zero-terminated UTF-16 texts.
constexpr size_t kErrorStatusText = 20;
constexpr size_t kErrorVendorText = 540;
// Each text takes 260 two-byte units, so the status text covers bytes 20 to 539 and the vendor
// text starts directly after it at 540.
constexpr size_t kErrorTextUnits = 260;
// Pre-filter record.
constexpr size_t kFilterBank = 0;
constexpr size_t kFilterPattern = 8;
constexpr size_t kFilterBits = 16;
constexpr size_t kFilterOffset = 18;
constexpr size_t kFilterAction = 20;
constexpr size_t kFilterMatch = 24;
// Tag record (allocated here).
constexpr size_t kTagSize = 96;
constexpr size_t kTagId = 8;
constexpr size_t kTagIdLength = 16;
constexpr size_t kTagAntenna = 30;
constexpr size_t kTagPeakRssi = 64;
// The pointer takes bytes 84 to 91, which is not a multiple of 8, and the length after it ends the
// record at 92 + 4 = 96. Fields like this one are why records are accessed by byte copy and not
// through a cast pointer.
constexpr size_t kTagBankData = 84;
constexpr size_t kTagBankLength = 92;
// Read and write records.
constexpr size_t kAccessBank = 0;
constexpr size_t kAccessOffset = 4;
constexpr size_t kReadCount = 6;
constexpr size_t kReadPassword = 8;
// Read and write records agree only on bank and offset. From byte 6 on they differ: byte 8 holds
// the password of a read but the data pointer of a write.
constexpr size_t kWriteData = 8;
constexpr size_t kWriteLength = 16;
constexpr size_t kWritePassword = 20;
// Password write, lock and kill records.
constexpr size_t kNewPassword = 0;
constexpr size_t kNewPasswordLength = 8;
constexpr size_t kNewPasswordAccess = 12;
// Five 32-bit privilege words fill bytes 0 to 19, which puts the password at 20.
constexpr size_t kLockPrivileges = 0;
constexpr size_t kLockPassword = 20;
constexpr size_t kKillPassword = 0;
// Capabilities record, 1900 bytes, and its hop table entries.
constexpr size_t kCapsSize = 0;
constexpr size_t kCapsVersion = 4;
constexpr size_t kCapsReceiveCount = 8;
constexpr size_t kCapsReceive = 16;
constexpr size_t kCapsTransmitCount = 24;
constexpr size_t kCapsTransmit = 32;
constexpr size_t kCapsHopping = 40;
constexpr size_t kCapsHopTableCount = 42;
constexpr size_t kCapsHopTables = 48;
constexpr size_t kCapsFixedCount = 56;
constexpr size_t kCapsFixed = 64;
// An entry is the number (2 bytes), the count (2 bytes), a gap of 4 and the frequencies pointer at
// bytes 8 to 15.
constexpr size_t kHopTableSize = 16;
constexpr size_t kHopTableNumber = 0;
constexpr size_t kHopTableCount = 2;
constexpr size_t kHopTableFrequencies = 8;
// Singulation and GPI event records.
constexpr size_t kSingulationSession = 0;
constexpr size_t kSingulationPopulation = 4;
constexpr size_t kGpiPort = 0;
constexpr size_t kGpiState = 2;
}  // namespace at

// Copying with memcpy keeps reads valid at unaligned offsets. Value alone decides how many bytes
// are read, so it has to match the width of the field and be trivially copyable.
template <typename Value>
Value Take(const void* record, size_t offset)
{
    Value value{};
    std::memcpy(&value, static_cast<const unsigned char*>(record) + offset, sizeof(value));
    return value;
}

// Callers name Value explicitly because it sets how many bytes are overwritten: a uint16_t field
// written as an int would spill 2 bytes into its neighbour. Pointer fields use const void*, so the
// address is stored and not what it points to.
template <typename Value>
void Put(void* record, size_t offset, Value value)
{
    std::memcpy(static_cast<unsigned char*>(record) + offset, &value, sizeof(value));
}

// The identifier and banks hold raw bytes, not hex text, and may contain zero bytes. A bank number
// missing from the map reads as empty and is created by the first write to it.
struct Tag {
    std::string id;
    int8_t rssi = 0;
    uint16_t antenna = 0;
    std::map<uint32_t, std::string> banks;
};

// A tag record the library handed out, with the buffers its pointers point into.
struct Record {
    // The address of these bytes is the handle the caller holds and the key in g_records, and the
    // bytes contain pointers into the two strings below. A Record therefore must not be moved or
    // copied once it is handed out.
    std::array<unsigned char, at::kTagSize> bytes{};
    std::string id;
    std::string bank;
};

// Has to run after each change of record.bank, since assigning the string may reallocate it and
// leave the stored pointer dangling. An empty bank gives a non-null pointer with length 0. Callers
// hold g_lock.
void FillBank(Record& record)
{
    Put<const void*>(record.bytes.data(), at::kTagBankData, record.bank.data());
    Put<uint32_t>(record.bytes.data(), at::kTagBankLength, static_cast<uint32_t>(record.bank.size()));
}

// What GetReadTag hands out next: a tag seen by an inventory, or the answer of a read.
struct Read {
    std::string id;
    int8_t rssi = 0;
    uint16_t antenna = 0;
    // Stays empty for reads that come from an inventory; only RFID_Read without a tag identifier
    // fills it.
    std::string bank;
};

// The pattern is packed with the highest bit first. Both bits and offset count bits, not bytes,
// and the pattern holds (bits + 7) / 8 bytes.
struct Filter {
    std::string pattern;
    uint16_t bits = 0;
    uint16_t offset = 0;
};

struct HopTable {
    uint16_t number = 0;
    std::vector<uint32_t> frequencies;
};

constexpr ReaderHandle kReaderHandle = 0x5A;
constexpr uint32_t kFailed = 7;

sim::Library g_library;
// Guards the globals below, which the exports share with jobs on the library's thread. It is not
// recursive, and Failure takes it to store the error texts, so Call and Failure must run before an
// export locks it.
std::mutex g_lock;
SimHostCalls g_host{};
ReaderHandle g_connected = 0;
std::map<uint32_t, void*> g_events;
std::vector<Tag> g_field;
// One first-in, first-out queue for inventory tags, served tags and the answers of reads without
// an identifier. RFID_GetReadTag drains it, and RFID_PurgeTags drops whatever is left.
std::deque<Read> g_reads;
bool g_inventoryRunning = false;
std::map<uint32_t, Filter> g_filters;
// Indices start at 1 and keep rising, so the index of a deleted filter is not given out again
// before a reset.
uint32_t g_nextFilter = 1;
uint16_t g_accessSuccesses = 0;
bool g_withholdAccessEnd = false;
// Owns the records, keyed by the address of their bytes. The unique_ptr keeps that address, and
// the strings inside the record, in place while the map changes.
std::map<void*, std::unique_ptr<Record>> g_records;
// Index 0 is the status text and 1 the vendor text. They keep the last armed failure until another
// one replaces them or the state is reset; a successful call leaves them alone.
std::u16string g_errorTexts[2];
// Capabilities and settings.
std::vector<uint32_t> g_receiveSensitivities;
std::vector<uint16_t> g_transmitPowers;
bool g_hopping = false;
std::vector<HopTable> g_hopTables;
// The hop table entries handed out by the last capabilities call.
std::vector<unsigned char> g_hopEntries;
std::vector<uint32_t> g_fixedFrequencies;
// The three values are receive sensitivity, transmit power and frequency, in that order.
std::map<uint32_t, std::array<uint16_t, 3>> g_antennas;
std::map<uint32_t, std::pair<uint32_t, uint16_t>> g_singulation;
std::map<uint32_t, bool> g_gpiEnabled;
std::map<uint32_t, uint32_t> g_gpiStates;
std::map<uint32_t, bool> g_gpoStates;
// Only the latest GPI event is kept, so a second Sim_GpiEvent before RFID_GetEventData replaces
// the first.
uint16_t g_eventPort = 0;
uint8_t g_eventState = 0;

std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    // Looping with unsigned char matters: as a signed char, byte 0xE2 would be negative and the
    // shift would index before the digit table.
    for (unsigned char byte : bytes) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 15]);
    }
    return text;
}

// Null gives an empty string, and an odd last digit is dropped: "E28" yields the single byte 0xE2.
// The text has to be plain hex digits, as std::stoi throws when a pair does not start with a
// number.
std::string Bytes(const char* hex)
{
    std::string bytes;
    const std::string text = hex != nullptr ? hex : "";
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Reads up to the zero unit; null gives an empty string. Units of 128 and above become '?', which
// keeps the call log ASCII.
std::string Narrow(const uint16_t* text)
{
    std::string value;
    for (; text != nullptr && *text != 0; ++text)
        value.push_back(*text < 128 ? static_cast<char>(*text) : '?');
    return value;
}

// An armed failure of the export (its code, and the library's error texts), else 0.
uint32_t Failure(const char* name)
{
    // Taking the failure uses it up. With code 5 armed for RFID_Lock, the texts become "RFID_Lock
    // failed" and "code 5".
    const int32_t code = g_library.TakeFailure(name);
    if (code != 0) {
        std::lock_guard<std::mutex> guard(g_lock);
        const std::string text = std::string(name) + " failed";
        g_errorTexts[0] = std::u16string(text.begin(), text.end());
        const std::string number = "code " + std::to_string(code);
        g_errorTexts[1] = std::u16string(number.begin(), number.end());
    }
    return static_cast<uint32_t>(code);
}

// Logs before it looks for an armed failure, so failed calls show up in the log too. Most exports
// return on a nonzero result before they change state or fill their outputs.
uint32_t Call(const char* name, const std::string& arguments)
{
    g_library.Log(std::string(name) + "(" + arguments + ")");
    return Failure(name);
}

// Signals the registered event of the type from the library's own thread.
void Signal(uint32_t type)
{
    // The event is looked up when the job runs and not when it is queued, so an event deregistered
    // in between is not set. The job locks g_lock itself, which lets callers that hold the lock
    // queue it.
    g_library.RunOnWorker([type] {
        std::lock_guard<std::mutex> guard(g_lock);
        const auto found = g_events.find(type);
        if (found != g_events.end() && g_host.setEvent != nullptr)
            g_host.setEvent(found->second);
    });
}

// A tag has to match all filters, and with none set it passes. Only pattern, bit count and offset
// take part; the bank, action, match and antenna given to RFID_AddPreFilter are just logged.
bool Passes(const Tag& tag)
{
    for (const auto& [index, filter] : g_filters) {
        // The pattern's bits at the offset past the 32 bits before the identifier.
        const int start = static_cast<int>(filter.offset) - 32;
        for (int bit = 0; bit < filter.bits; ++bit) {
            const int at = start + bit;
            // A filter reaching before the identifier or past its end rejects the tag: offset 16
            // starts at bit -16. The test for negative values must come first, because -7 / 8
            // truncates to 0 and would look like a valid byte.
            if (at < 0 || static_cast<size_t>(at / 8) >= tag.id.size())
                return false;
            // Bits count from the highest of each byte: bit 0 is byte 0 shifted by 7, bit 9 is
            // byte 1 shifted by 6. With offset 40 the identifier side starts at bit 8, its second
            // byte.
            const int wanted = (static_cast<unsigned char>(filter.pattern[static_cast<size_t>(bit / 8)]) >> (7 - bit % 8)) & 1;
            const int have = (static_cast<unsigned char>(tag.id[static_cast<size_t>(at / 8)]) >> (7 - at % 8)) & 1;
            if (wanted != have)
                return false;
        }
    }
    return true;
}

// Returns the first match, so the banks of a later tag with the same identifier cannot be reached
// this way. An empty identifier finds a tag without one. The pointer holds only while g_lock is
// held and g_field does not grow.
Tag* FindTag(const std::string& id)
{
    for (Tag& tag : g_field)
        if (tag.id == id)
            return &tag;
    return nullptr;
}

// The caller holds g_lock. g_records and g_host are not touched: records handed out before a reset
// can still be given back and still count in Sim_Outstanding, and the host calls stay set.
void ResetState()
{
    g_connected = 0;
    g_events.clear();
    g_field.clear();
    g_reads.clear();
    g_inventoryRunning = false;
    g_filters.clear();
    g_nextFilter = 1;
    g_accessSuccesses = 0;
    g_withholdAccessEnd = false;
    g_errorTexts[0] = u"";
    g_errorTexts[1] = u"";
    g_receiveSensitivities.clear();
    g_transmitPowers.clear();
    g_hopping = false;
    g_hopTables.clear();
    g_hopEntries.clear();
    g_fixedFrequencies.clear();
    g_antennas.clear();
    g_singulation.clear();
    g_gpiEnabled.clear();
    g_gpiStates.clear();
    g_gpoStates.clear();
    g_eventPort = 0;
    g_eventState = 0;
}

}  // namespace

// ---- Connection and events -----------------------------------------------------------------

SIM_EXPORT uint32_t RFID_GetLastErrorInfoW(ReaderHandle, void* info)
{
    std::lock_guard<std::mutex> guard(g_lock);
    for (size_t i = 0; i < 2; ++i) {
        const size_t start = i == 0 ? at::kErrorStatusText : at::kErrorVendorText;
        const std::u16string& text = g_errorTexts[i];
        // At most 259 units are copied, leaving the last of the 260 for the terminator. Only the
        // text's own units are written, so the terminating zero comes from a record the caller
        // cleared beforehand.
        for (size_t c = 0; c < text.size() && c + 1 < at::kErrorTextUnits; ++c)
            Put<uint16_t>(info, start + 2 * c, static_cast<uint16_t>(text[c]));
    }
    return 0;
}

SIM_EXPORT uint32_t RFID_ConnectW(ReaderHandle* reader, const uint16_t* host, uint32_t port, uint32_t flags,
                                  void*)
{
    if (const uint32_t code = Call("RFID_ConnectW", (host != nullptr ? Narrow(host) : std::string("null")) + "," +
                                                        std::to_string(port) + "," + std::to_string(flags)))
        return code;
    std::lock_guard<std::mutex> guard(g_lock);
    g_connected = kReaderHandle;
    *reader = kReaderHandle;
    return 0;
}

SIM_EXPORT uint32_t RFID_Disconnect(ReaderHandle reader)
{
    // The result is ignored: an armed failure is used up and sets the error texts, yet the
    // disconnect still happens. RFID_DeregisterEventNotification and RFID_DeletePreFilter work the
    // same way.
    Call("RFID_Disconnect", std::to_string(reader));
    std::lock_guard<std::mutex> guard(g_lock);
    // From here the reader's handle no longer matches, so RFID_GetReadTag refuses it even if reads
    // are still queued. Filters, registered events and the queue itself are kept.
    g_connected = 0;
    g_inventoryRunning = false;
    return 0;
}

SIM_EXPORT uint32_t RFID_RegisterEventNotification(ReaderHandle, uint32_t type, void* event)
{
    if (const uint32_t code = Call("RFID_RegisterEventNotification", std::to_string(type)))
        return code;
    std::lock_guard<std::mutex> guard(g_lock);
    // One event per type: registering a type again replaces the earlier handle.
    g_events[type] = event;
    return 0;
}

SIM_EXPORT uint32_t RFID_DeregisterEventNotification(ReaderHandle, uint32_t type)
{
    Call("RFID_DeregisterEventNotification", std::to_string(type));
    std::lock_guard<std::mutex> guard(g_lock);
    // Jobs set events while holding g_lock, so once this returns the handle is no longer used for
    // this type and the caller may close it.
    g_events.erase(type);
    return 0;
}

// ---- Inventory --------------------------------------------------------------------------------

SIM_EXPORT uint32_t RFID_PurgeTags(ReaderHandle, uint32_t)
{
    // Logged directly and not through Call, so a failure armed for this export is never taken.
    // RFID_DeallocateTag does the same.
    g_library.Log("RFID_PurgeTags()");
    std::lock_guard<std::mutex> guard(g_lock);
    g_reads.clear();
    return 0;
}

// Queues the field as it is now; a tag added later waits for the next inventory or a Sim_Serve
// call. One signal covers the whole batch, so the caller fetches until RFID_GetReadTag reports
// failure. When no tag passes the filters, the inventory still runs but no event is set.
SIM_EXPORT uint32_t RFID_PerformInventory(ReaderHandle, void*, void*, void*, void*)
{
    if (const uint32_t code = Call("RFID_PerformInventory", ""))
        return code;
    bool any = false;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_inventoryRunning = true;
        for (const Tag& tag : g_field)
            if (Passes(tag)) {
                g_reads.push_back(Read{tag.id, tag.rssi, tag.antenna, {}});
                any = true;
            }
    }
    if (any)
        Signal(kEventTagRead);
    return 0;
}

SIM_EXPORT uint32_t RFID_StopInventory(ReaderHandle)
{
    if (const uint32_t code = Call("RFID_StopInventory", ""))
        return code;
    std::lock_guard<std::mutex> guard(g_lock);
    // Reads already queued stay available. Sim_ServeTag and Sim_ServeNumbered test this flag on
    // the library's thread and add nothing more once it is false.
    g_inventoryRunning = false;
    return 0;
}

SIM_EXPORT void* RFID_AllocateTag(ReaderHandle)
{
    if (Call("RFID_AllocateTag", "") != 0)
        return nullptr;
    auto record = std::make_unique<Record>();
    Put<uint32_t>(record->bytes.data(), 0, static_cast<uint32_t>(at::kTagSize));
    // Taken before the unique_ptr is moved into the map. The move changes the owner but not the
    // record's address, so the pointer stays valid as key and handle.
    void* bytes = record->bytes.data();
    std::lock_guard<std::mutex> guard(g_lock);
    g_records[bytes] = std::move(record);
    return bytes;
}

SIM_EXPORT uint32_t RFID_DeallocateTag(ReaderHandle, void* tag)
{
    g_library.Log("RFID_DeallocateTag()");
    std::lock_guard<std::mutex> guard(g_lock);
    // An unknown record, or one given back twice, returns kFailed. Erasing also frees the
    // identifier and bank buffers the record pointed to.
    return g_records.erase(tag) == 0 ? kFailed : 0;
}

// Not logged: inventories fetch thousands of records.
SIM_EXPORT uint32_t RFID_GetReadTag(ReaderHandle reader, void* tag)
{
    std::lock_guard<std::mutex> guard(g_lock);
    const auto found = g_records.find(tag);
    // The tag pointer serves only as a lookup key here, so an unknown one is refused without being
    // dereferenced. A refused call leaves the queue as it was.
    if (reader != g_connected || g_reads.empty() || found == g_records.end())
        return kFailed;
    Record& record = *found->second;
    const Read read = std::move(g_reads.front());
    g_reads.pop_front();
    // The strings are assigned before their addresses go into the record, as assignment may
    // reallocate them. The caller can use those pointers until the record is filled again or
    // deallocated.
    record.id = read.id;
    record.bank = read.bank;
    unsigned char* bytes = record.bytes.data();
    // A read without an identifier is shown as a null pointer with length 0, not as a pointer to
    // an empty buffer.
    Put<const void*>(bytes, at::kTagId, record.id.empty() ? nullptr : record.id.data());
    Put<uint32_t>(bytes, at::kTagIdLength, static_cast<uint32_t>(record.id.size()));
    Put<int8_t>(bytes, at::kTagPeakRssi, read.rssi);
    Put<uint16_t>(bytes, at::kTagAntenna, read.antenna);
    FillBank(record);
    return 0;
}

SIM_EXPORT uint32_t RFID_AddPreFilter(ReaderHandle, uint32_t antenna, const void* filter, uint32_t* index)
{
    const auto bits = Take<uint16_t>(filter, at::kFilterBits);
    const auto offset = Take<uint16_t>(filter, at::kFilterOffset);
    // The bit count rounds up to whole bytes: 12 bits take (12 + 7) / 8 = 2. The pattern is
    // copied, so the caller's buffer is not needed after the call.
    const std::string pattern(Take<const char*>(filter, at::kFilterPattern), (bits + 7) / 8);
    if (const uint32_t code =
            Call("RFID_AddPreFilter", std::to_string(antenna) + ",bank " +
                                          std::to_string(Take<uint32_t>(filter, at::kFilterBank)) + "," +
                                          Hex(pattern) + ",bits " + std::to_string(bits) + ",offset " +
                                          std::to_string(offset) + "," +
                                          std::to_string(Take<uint32_t>(filter, at::kFilterAction)) + "," +
                                          std::to_string(Take<uint32_t>(filter, at::kFilterMatch))))
        return code;
    std::lock_guard<std::mutex> guard(g_lock);
    *index = g_nextFilter++;
    g_filters[*index] = Filter{pattern, bits, offset};
    return 0;
}

SIM_EXPORT uint32_t RFID_DeletePreFilter(ReaderHandle, uint32_t antenna, uint32_t index)
{
    Call("RFID_DeletePreFilter", std::to_string(antenna) + "," + std::to_string(index));
    std::lock_guard<std::mutex> guard(g_lock);
    g_filters.erase(index);
    return 0;
}

// ---- Tag access -------------------------------------------------------------------------------

SIM_EXPORT uint32_t RFID_Read(ReaderHandle, const uint8_t* tagId, uint32_t tagIdLength, const void* access, void*,
                              void*, void* tag, void*)
{
    const std::string id = tagId != nullptr ? std::string(reinterpret_cast<const char*>(tagId), tagIdLength) : "";
    const auto memoryBank = Take<uint32_t>(access, at::kAccessBank);
    const auto byteOffset = Take<uint16_t>(access, at::kAccessOffset);
    const auto byteCount = Take<uint16_t>(access, at::kReadCount);
    if (const uint32_t code = Call("RFID_Read", (tagId != nullptr ? Hex(id) : std::string("null")) + "/" +
                                                    std::to_string(tagIdLength) + ",bank " +
                                                    std::to_string(memoryBank) + "," + std::to_string(byteOffset) +
                                                    "," + std::to_string(byteCount) + ",password " +
                                                    std::to_string(Take<uint32_t>(access, at::kReadPassword))))
        return code;
    // Clips to the bank's end: from a 12-byte bank, offset 8 and count 8 return 4 bytes, and
    // offset 12 returns none. The comparison is needed because substr throws when the offset lies
    // beyond the size. A bank the tag lacks also gives an empty result.
    const auto slice = [memoryBank, byteOffset, byteCount](const Tag& found) {
        const auto bank = found.banks.find(memoryBank);
        const std::string data = bank != found.banks.end() ? bank->second : std::string();
        return byteOffset < data.size() ? data.substr(byteOffset, byteCount) : std::string();
    };
    std::lock_guard<std::mutex> guard(g_lock);
    // With an identifier the answer is immediate: the bank goes straight into the caller's record,
    // with no queue entry, event or change to the success count. The record's identifier, signal
    // strength and antenna fields are left as they were.
    if (tagId != nullptr) {
        const Tag* found = FindTag(id);
        const auto record = g_records.find(tag);
        if (found == nullptr || record == g_records.end())
            return kFailed;
        record->second->bank = slice(*found);
        FillBank(*record->second);
        return 0;
    }
    // Without an identifier each tag of the field answers, whatever the pre-filters say. A tag
    // lacking the bank still counts as a success and queues an empty answer.
    g_accessSuccesses = 0;
    for (const Tag& found : g_field) {
        g_reads.push_back(Read{found.id, found.rssi, found.antenna, slice(found)});
        ++g_accessSuccesses;
    }
    // Queued with g_lock still held; the job cannot set the event until this function returns and
    // releases the lock. When the event is withheld, the answers and the count are in place all
    // the same, so a caller sees only the missing signal.
    if (!g_withholdAccessEnd)
        Signal(kEventAccessEnd);
    return 0;
}

SIM_EXPORT uint32_t RFID_GetLastAccessResult(ReaderHandle, uint16_t* successes, uint16_t* failures)
{
    if (const uint32_t code = Call("RFID_GetLastAccessResult", ""))
        return code;
    // Reports the count of the last read or write made without an identifier, with failures fixed
    // at 0. Access to a single tag does not update it.
    std::lock_guard<std::mutex> guard(g_lock);
    *successes = g_accessSuccesses;
    *failures = 0;
    return 0;
}

SIM_EXPORT uint32_t RFID_Write(ReaderHandle, const uint8_t* tagId, uint32_t tagIdLength, const void* access, void*,
                               void*, void*)
{
    const std::string id = tagId != nullptr ? std::string(reinterpret_cast<const char*>(tagId), tagIdLength) : "";
    const auto memoryBank = Take<uint32_t>(access, at::kAccessBank);
    const auto byteOffset = Take<uint16_t>(access, at::kAccessOffset);
    const auto dataLength = Take<uint16_t>(access, at::kWriteLength);
    const std::string data(Take<const char*>(access, at::kWriteData), dataLength);
    if (const uint32_t code =
            Call("RFID_Write", (tagId != nullptr ? Hex(id) : std::string("null")) + ",bank " +
                                   std::to_string(memoryBank) + "," + std::to_string(byteOffset) + "," + Hex(data) +
                                   "/" + std::to_string(dataLength) + ",password " +
                                   std::to_string(Take<uint32_t>(access, at::kWritePassword))))
        return code;
    // Creates the bank if the tag lacks it and grows it with zeros as needed. Writing 2 bytes at
    // offset 6 of a 4-byte bank resizes it to 8, with bytes 4 and 5 zero; a write inside the bank
    // keeps its size.
    const auto write = [memoryBank, byteOffset, &data](Tag& found) {
        std::string& bank = found.banks[memoryBank];
        if (bank.size() < byteOffset + data.size())
            bank.resize(byteOffset + data.size(), '\0');
        bank.replace(byteOffset, data.size(), data);
    };
    std::lock_guard<std::mutex> guard(g_lock);
    if (tagId != nullptr) {
        Tag* found = FindTag(id);
        if (found == nullptr)
            return kFailed;
        write(*found);
        return 0;
    }
    g_accessSuccesses = 0;
    for (Tag& found : g_field) {
        write(found);
        ++g_accessSuccesses;
    }
    if (!g_withholdAccessEnd)
        Signal(kEventAccessEnd);
    return 0;
}

namespace {
// Only logs the request; no tag changes, and the tag need not be in the field. tagId must not be
// null, because the identifier is built from it without a test.
uint32_t WritePassword(const char* name, const uint8_t* tagId, uint32_t tagIdLength, const void* record)
{
    // Two steps: the record holds a pointer to the new password, and the outer Take reads the 4
    // bytes it points to. The length field is logged but does not limit this read.
    const auto value = Take<uint32_t>(Take<const void*>(record, at::kNewPassword), 0);
    return Call(name, Hex(std::string(reinterpret_cast<const char*>(tagId), tagIdLength)) + ",new " +
                          std::to_string(value) + "/" +
                          std::to_string(Take<uint16_t>(record, at::kNewPasswordLength)) + ",password " +
                          std::to_string(Take<uint32_t>(record, at::kNewPasswordAccess)));
}
}  // namespace

SIM_EXPORT uint32_t RFID_WriteAccessPassword(ReaderHandle, const uint8_t* tagId, uint32_t tagIdLength,
                                             const void* record, void*, void*)
{
    return WritePassword("RFID_WriteAccessPassword", tagId, tagIdLength, record);
}

SIM_EXPORT uint32_t RFID_WriteKillPassword(ReaderHandle, const uint8_t* tagId, uint32_t tagIdLength,
                                           const void* record, void*, void*)
{
    return WritePassword("RFID_WriteKillPassword", tagId, tagIdLength, record);
}

SIM_EXPORT uint32_t RFID_Lock(ReaderHandle, const uint8_t* tagId, uint32_t tagIdLength, const void* record, void*,
                              void*, void*)
{
    std::string privileges;
    // The five words are joined without separators, so 0, 1, 2, 0, 0 is logged as "01200".
    for (size_t slot = 0; slot < 5; ++slot)
        privileges += std::to_string(Take<uint32_t>(record, at::kLockPrivileges + 4 * slot));
    return Call("RFID_Lock", Hex(std::string(reinterpret_cast<const char*>(tagId), tagIdLength)) + "," + privileges +
                                 ",password " + std::to_string(Take<uint32_t>(record, at::kLockPassword)));
}

// The tag stays in the field afterwards and still answers inventories and reads.
SIM_EXPORT uint32_t RFID_Kill(ReaderHandle, const uint8_t* tagId, uint32_t tagIdLength, const void* record, void*,
                              void*, void*)
{
    return Call("RFID_Kill", Hex(std::string(reinterpret_cast<const char*>(tagId), tagIdLength)) + ",password " +
                                 std::to_string(Take<uint32_t>(record, at::kKillPassword)));
}

// ---- Settings ---------------------------------------------------------------------------------

// The record's size word and version as given ("size,version") are logged; the whole
// record of 1900 bytes is written to, as a library that clears it first would.
SIM_EXPORT uint32_t RFID_GetReaderCapsW(ReaderHandle, void* caps)
{
    const auto size = Take<uint32_t>(caps, at::kCapsSize);
    if (const uint32_t code = Call("RFID_GetReaderCapsW", std::to_string(size) + "," +
                                                              std::to_string(Take<uint32_t>(caps, at::kCapsVersion))))
        return code;
    std::lock_guard<std::mutex> guard(g_lock);
    // Keeps the size and version words and clears the rest, 1892 bytes for a size of 1900. The
    // test stops size - 8 from wrapping to a huge count. The fields below are written whatever the
    // size says, so the record must have room up to byte 72.
    if (size > 8)
        std::memset(static_cast<unsigned char*>(caps) + 8, 0, size - 8);
    Put<uint16_t>(caps, at::kCapsReceiveCount, static_cast<uint16_t>(g_receiveSensitivities.size()));
    // The record points into the library's own tables and holds no copy. These pointers last until
    // Sim_SetCaps or Sim_Reset changes the tables.
    Put<const void*>(caps, at::kCapsReceive, g_receiveSensitivities.data());
    Put<uint16_t>(caps, at::kCapsTransmitCount, static_cast<uint16_t>(g_transmitPowers.size()));
    Put<const void*>(caps, at::kCapsTransmit, g_transmitPowers.data());
    Put<uint8_t>(caps, at::kCapsHopping, g_hopping ? 1 : 0);
    // Rebuilt on each call, so the hop table pointer from an earlier call may no longer be valid.
    // The vector gets its full size before the loop and keeps its address while the entries are
    // filled.
    g_hopEntries.assign(g_hopTables.size() * at::kHopTableSize, 0);
    for (size_t t = 0; t < g_hopTables.size(); ++t) {
        unsigned char* entry = g_hopEntries.data() + t * at::kHopTableSize;
        Put<uint16_t>(entry, at::kHopTableNumber, g_hopTables[t].number);
        Put<uint16_t>(entry, at::kHopTableCount, static_cast<uint16_t>(g_hopTables[t].frequencies.size()));
        Put<const void*>(entry, at::kHopTableFrequencies, g_hopTables[t].frequencies.data());
    }
    Put<uint16_t>(caps, at::kCapsHopTableCount, static_cast<uint16_t>(g_hopTables.size()));
    Put<const void*>(caps, at::kCapsHopTables, g_hopEntries.data());
    Put<uint16_t>(caps, at::kCapsFixedCount, static_cast<uint16_t>(g_fixedFrequencies.size()));
    Put<const void*>(caps, at::kCapsFixed, g_fixedFrequencies.data());
    return 0;
}

SIM_EXPORT uint32_t RFID_GetAntennaConfig(ReaderHandle, uint32_t antenna, uint16_t* receiveSensitivity,
                                          uint16_t* transmitPower, uint16_t* frequency)
{
    if (const uint32_t code = Call("RFID_GetAntennaConfig", std::to_string(antenna)))
        return code;
    std::lock_guard<std::mutex> guard(g_lock);
    // An antenna that was never set gets an entry of zeros here, so it reads as 0, 0, 0 and not as
    // an error.
    const std::array<uint16_t, 3> values = g_antennas[antenna];
    *receiveSensitivity = values[0];
    *transmitPower = values[1];
    *frequency = values[2];
    return 0;
}

SIM_EXPORT uint32_t RFID_SetAntennaConfig(ReaderHandle, uint32_t antenna, uint16_t receiveSensitivity,
                                          uint16_t transmitPower, uint16_t frequency)
{
    if (const uint32_t code = Call("RFID_SetAntennaConfig", std::to_string(antenna) + "," +
                                                                std::to_string(receiveSensitivity) + "," +
                                                                std::to_string(transmitPower) + "," +
                                                                std::to_string(frequency)))
        return code;
    std::lock_guard<std::mutex> guard(g_lock);
    // Stored as given, without a check against the capability tables, and replaces what
    // Sim_SetAntenna put there.
    g_antennas[antenna] = {receiveSensitivity, transmitPower, frequency};
    return 0;
}

SIM_EXPORT uint32_t RFID_GetSingulationControl(ReaderHandle, uint32_t antenna, void* control)
{
    if (const uint32_t code = Call("RFID_GetSingulationControl", std::to_string(antenna)))
        return code;
    std::lock_guard<std::mutex> guard(g_lock);
    Put<uint32_t>(control, at::kSingulationSession, g_singulation[antenna].first);
    Put<uint16_t>(control, at::kSingulationPopulation, g_singulation[antenna].second);
    return 0;
}

SIM_EXPORT uint32_t RFID_SetSingulationControl(ReaderHandle, uint32_t antenna, const void* control)
{
    const auto session = Take<uint32_t>(control, at::kSingulationSession);
    const auto population = Take<uint16_t>(control, at::kSingulationPopulation);
    if (const uint32_t code = Call("RFID_SetSingulationControl", std::to_string(antenna) + "," +
                                                                     std::to_string(session) + "," +
                                                                     std::to_string(population)))
        return code;
    std::lock_guard<std::mutex> guard(g_lock);
    g_singulation[antenna] = {session, population};
    return 0;
}

// ---- GPI and GPO ------------------------------------------------------------------------------

SIM_EXPORT uint32_t RFID_EnableGPIPort(ReaderHandle, uint32_t port, uint8_t enable)
{
    if (const uint32_t code = Call("RFID_EnableGPIPort", std::to_string(port) + "," + std::to_string(enable)))
        return code;
    std::lock_guard<std::mutex> guard(g_lock);
    g_gpiEnabled[port] = enable != 0;
    return 0;
}

SIM_EXPORT uint32_t RFID_GetGPIState(ReaderHandle, uint32_t port, uint8_t* enabled, uint32_t* state)
{
    if (const uint32_t code = Call("RFID_GetGPIState", std::to_string(port)))
        return code;
    std::lock_guard<std::mutex> guard(g_lock);
    *enabled = g_gpiEnabled[port] ? 1 : 0;
    *state = g_gpiStates[port];
    return 0;
}

SIM_EXPORT uint32_t RFID_SetGPOState(ReaderHandle, uint32_t port, uint8_t on)
{
    if (const uint32_t code = Call("RFID_SetGPOState", std::to_string(port) + "," + std::to_string(on)))
        return code;
    std::lock_guard<std::mutex> guard(g_lock);
    g_gpoStates[port] = on != 0;
    return 0;
}

// A port that is on reports 2, not the 1 a caller may have passed to RFID_SetGPOState; one that is
// off or was never set reports 0.
SIM_EXPORT uint32_t RFID_GetGPOState(ReaderHandle, uint32_t port, uint8_t* on)
{
    if (const uint32_t code = Call("RFID_GetGPOState", std::to_string(port)))
        return code;
    std::lock_guard<std::mutex> guard(g_lock);
    *on = g_gpoStates[port] ? 2 : 0;
    return 0;
}

// The event type argument is ignored: the data is that of the last Sim_GpiEvent, or zeros if there
// was none since the reset.
SIM_EXPORT uint32_t RFID_GetEventData(ReaderHandle, uint32_t, void* data)
{
    if (const uint32_t code = Call("RFID_GetEventData", ""))
        return code;
    std::lock_guard<std::mutex> guard(g_lock);
    Put<uint16_t>(data, at::kGpiPort, g_eventPort);
    Put<uint8_t>(data, at::kGpiState, g_eventState);
    return 0;
}

// ---- Controls ---------------------------------------------------------------------------------

SIM_EXPORT void Sim_Reset(void)
{
    // Runs before g_lock is taken because jobs on the library's thread lock it too; if this call
    // waited for such a job while holding the lock, neither could go on.
    g_library.Reset();
    std::lock_guard<std::mutex> guard(g_lock);
    ResetState();
}

SIM_EXPORT void Sim_SetHost(const SimHostCalls* host)
{
    std::lock_guard<std::mutex> guard(g_lock);
    // Null clears the host calls. Events are then skipped without an error, since setEvent is
    // tested before each use.
    g_host = host != nullptr ? *host : SimHostCalls{};
}

// A tag in the field, in order; the same identifier twice is a tag read twice, a null
// identifier a record without one.
SIM_EXPORT void Sim_AddTag(const char* hexId, int32_t rssi, int32_t antenna)
{
    std::lock_guard<std::mutex> guard(g_lock);
    Tag tag;
    tag.id = Bytes(hexId);
    // Narrowed to a signed byte, so the strength has to lie between -128 and 127 to arrive
    // unchanged.
    tag.rssi = static_cast<int8_t>(rssi);
    tag.antenna = static_cast<uint16_t>(antenna);
    g_field.push_back(tag);
}

SIM_EXPORT void Sim_SetBank(const char* hexId, uint32_t bank, const char* bytes, int32_t count)
{
    std::lock_guard<std::mutex> guard(g_lock);
    // An unknown tag is ignored. The bank is replaced as a whole, and the explicit count lets the
    // data contain zero bytes.
    if (Tag* found = FindTag(Bytes(hexId)))
        found->banks[bank] = std::string(bytes, static_cast<size_t>(count));
}

// The bank's bytes copied into the buffer; their count.
SIM_EXPORT int32_t Sim_GetBank(const char* hexId, uint32_t bank, char* buffer, int32_t size)
{
    std::lock_guard<std::mutex> guard(g_lock);
    const Tag* found = FindTag(Bytes(hexId));
    if (found == nullptr || found->banks.count(bank) == 0)
        return 0;
    const std::string& data = found->banks.at(bank);
    // Copies no more than the buffer holds but returns the full size: a 12-byte bank and a buffer
    // of 8 copy 8 bytes and return 12. No terminator is added.
    std::memcpy(buffer, data.data(), std::min(data.size(), static_cast<size_t>(size)));
    return static_cast<int32_t>(data.size());
}

// A read of the tag served from the library's thread while an inventory runs (a hexId of
// null serves a record without identifier).
SIM_EXPORT void Sim_ServeTag(const char* hexId, int32_t rssi, int32_t antenna)
{
    // Converted on the caller's thread so the job owns its copy and does not depend on hexId still
    // being valid when it runs.
    const std::string id = hexId != nullptr ? Bytes(hexId) : std::string();
    g_library.RunOnWorker([id, rssi, antenna] {
        {
            std::lock_guard<std::mutex> guard(g_lock);
            if (!g_inventoryRunning)
                return;
            g_reads.push_back(Read{id, static_cast<int8_t>(rssi), static_cast<uint16_t>(antenna), {}});
        }
        // Called after the inner scope has released g_lock, with the read already queued, so a
        // caller woken by the event finds it. The pre-filters are not applied to served tags.
        Signal(kEventTagRead);
    });
}

// `count` reads of distinct tags numbered from `first` (identifiers of `idBytes` bytes,
// big-endian), served from the library's thread in batches of `batch`.
SIM_EXPORT void Sim_ServeNumbered(int32_t first, int32_t count, int32_t idBytes, int32_t batch)
{
    g_library.RunOnWorker([first, count, idBytes, batch] {
        // batch is the loop's step and must be above 0, or start would never advance. The running
        // flag is tested once per batch, so stopping the inventory ends the series between batches
        // and never inside one.
        for (int32_t start = 0; start < count; start += batch) {
            {
                std::lock_guard<std::mutex> guard(g_lock);
                if (!g_inventoryRunning)
                    return;
                // The last batch may be short: a count of 10 with a batch of 4 gives 4, 4 and 2
                // reads.
                for (int32_t n = start; n < std::min(count, start + batch); ++n) {
                    std::string id(static_cast<size_t>(idBytes), '\0');
                    uint32_t value = static_cast<uint32_t>(first + n);
                    // Fills from the last byte backwards: 300 in 4 bytes becomes 00 00 01 2C. With
                    // too few bytes the high part is lost, so 300 in 1 byte is 2C, the same as 44,
                    // and the tags are no longer distinct.
                    for (int32_t i = idBytes - 1; i >= 0 && value != 0; --i, value >>= 8)
                        id[static_cast<size_t>(i)] = static_cast<char>(value & 0xFF);
                    g_reads.push_back(Read{id, -40, 1, {}});
                }
                // Sets the event directly because this code already runs on the library's thread
                // with g_lock held. Signal would queue a separate job, while this gives one signal
                // for each batch as it is added.
                const auto found = g_events.find(kEventTagRead);
                if (found != g_events.end() && g_host.setEvent != nullptr)
                    g_host.setEvent(found->second);
            }
        }
    });
}

SIM_EXPORT void Sim_WithholdAccessEnd(int32_t withhold)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_withholdAccessEnd = withhold != 0;
}

// The capability tables: hop tables as `tableCounts` frequencies each, taken in order
// from `frequencies`.
SIM_EXPORT void Sim_SetCaps(const uint32_t* receive, int32_t receiveCount, const uint16_t* transmit,
                            int32_t transmitCount, int32_t hopping, const uint32_t* frequencies,
                            const int32_t* tableCounts, int32_t tables, const uint32_t* fixed, int32_t fixedCount)
{
    // Copies all arrays, so the caller may free them afterwards. Pointers from an earlier
    // RFID_GetReaderCapsW must not be used after this.
    std::lock_guard<std::mutex> guard(g_lock);
    g_receiveSensitivities.assign(receive, receive + receiveCount);
    g_transmitPowers.assign(transmit, transmit + transmitCount);
    g_hopping = hopping != 0;
    g_hopTables.clear();
    for (int32_t t = 0; t < tables; ++t) {
        // Tables are numbered from 1. With tableCounts of 3 and 2, table 1 takes frequencies 0 to
        // 2 and table 2 takes 3 and 4, as the pointer moves on by each count.
        g_hopTables.push_back(HopTable{static_cast<uint16_t>(t + 1),
                                       std::vector<uint32_t>(frequencies, frequencies + tableCounts[t])});
        frequencies += tableCounts[t];
    }
    g_fixedFrequencies.assign(fixed, fixed + fixedCount);
}

SIM_EXPORT void Sim_SetAntenna(uint32_t antenna, uint16_t receive, uint16_t transmit, uint16_t frequency)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_antennas[antenna] = {receive, transmit, frequency};
}

SIM_EXPORT void Sim_SetSingulation(uint32_t antenna, uint32_t session, uint16_t population)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_singulation[antenna] = {session, population};
}

SIM_EXPORT void Sim_SetGpiState(uint32_t port, uint32_t state)
{
    std::lock_guard<std::mutex> guard(g_lock);
    // Changes only what RFID_GetGPIState reports; no event is signalled. Sim_GpiEvent in turn
    // leaves this state alone.
    g_gpiStates[port] = state;
}

// A GPI event of the port, signalled from the library's thread.
SIM_EXPORT void Sim_GpiEvent(uint16_t port, uint8_t state)
{
    {
        // The data is stored before the event is signalled, so a caller woken by it reads the new
        // values. Whether the port was enabled is not checked.
        std::lock_guard<std::mutex> guard(g_lock);
        g_eventPort = port;
        g_eventState = state;
    }
    Signal(kEventGpi);
}

// Tag records handed out and not given back.
SIM_EXPORT int32_t Sim_Outstanding(void)
{
    std::lock_guard<std::mutex> guard(g_lock);
    return static_cast<int32_t>(g_records.size());
}

SIM_EXPORT int32_t Sim_Connected(void)
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_connected != 0 ? 1 : 0;
}

SIM_EXPORT int32_t Sim_Registered(uint32_t type)
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_events.count(type) != 0 ? 1 : 0;
}

SIM_EXPORT int32_t Sim_Pending(void)
{
    return g_library.Pending();
}

SIM_EXPORT void Sim_FailNext(const char* exportName, int32_t code)
{
    // Takes effect at the next call of the named export that goes through Call. RFID_GetReadTag,
    // RFID_GetLastErrorInfoW, RFID_PurgeTags and RFID_DeallocateTag do not, so arming them has no
    // effect.
    g_library.FailNext(exportName, code);
}

SIM_EXPORT int32_t Sim_CallLog(char* buffer, int32_t size)
{
    return g_library.CopyLog(buffer, size);
}

SIM_EXPORT void Sim_ClearLog(void)
{
    g_library.ClearLog();
}
