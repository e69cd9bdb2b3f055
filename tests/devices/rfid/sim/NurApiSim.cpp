// A simulated "NURAPI.dll": a field of tags with their memory banks, the library's tag
// storage that inventories and the stream fill, the module setup record, and the
// notification callback called from the library's own thread (stream tags, stream end,
// frequency hops). Every export call is logged with its arguments; Sim_ controls let the
// tests place tags, arm failures and drive the stream.
#include "devices/rfid/nur/vendor/NURAPI.h"
#include "devices/scanners/sim/SimSupport.h"

#include <array>
#include <cstdio>
#include <vector>

namespace {

// One simulated tag. The epc bytes stand for bank 1 when BankBytes, Write and Sim_GetBank use that
// bank; other banks are looked up in the map, where a missing entry means the tag has no contents
// for that bank.
struct Tag {
    std::vector<uint8_t> epc;
    int8_t rssi = 0;
    int8_t scaledRssi = 0;
    uint32_t frequency = 0;
    std::map<int, std::vector<uint8_t>> banks;
};

sim::Library g_library;
// Guards the field, the storage, the setup record and the connection and stream flags, which the
// worker's jobs share with the exports. It is not recursive, so it must be released before the
// notification callback runs: the callback may call an export that locks it again.
std::mutex g_lock;
std::vector<Tag> g_field;
// The same index can appear more than once, because inventories append without looking for
// duplicates. The indexes stay valid because the field only grows until Sim_Reset, which clears
// both lists together.
std::vector<size_t> g_storage;  // indexes into the field, in the order reported
// Fields are 32-bit little-endian values found by byte offset, read with Get32 and written with
// Put32.
std::array<uint8_t, 120> g_setup{};
NurNotificationFunction g_callback = nullptr;
bool g_connected = false;
bool g_streaming = false;
bool g_logging = true;
// The inventory-read as set: on, data only, bank, word address, word count.
int32_t g_readOn = 0, g_readDataOnly = 0, g_readBank = 0, g_readWord = 0, g_readWords = 0;
int g_handleStorage = 0;
// Only the address matters: it gives the driver a handle that is not null. The exports ignore the
// handle they are passed, so there is a single simulated module.
NurHandle const kHandle = &g_handleStorage;

// Two upper-case digits per byte. A null pointer or a count of zero or less gives an empty string,
// so callers can log optional masks without a check of their own.
std::string Hex(const uint8_t* bytes, int32_t count)
{
    std::string text;
    char pair[3];
    for (int32_t i = 0; bytes != nullptr && i < count; ++i) {
        std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
        text += pair;
    }
    return text;
}

// Reads two digits at a time: "E20034" gives E2, 00, 34. An odd last digit is dropped ("E20" gives
// only E2), and a pair that does not parse becomes 0 because value is reset for each one.
std::vector<uint8_t> FromHex(const char* hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; hex[i] != 0 && hex[i + 1] != 0; i += 2) {
        unsigned value = 0;
        std::sscanf(hex + i, "%2x", &value);
        bytes.push_back(static_cast<uint8_t>(value));
    }
    return bytes;
}

// Joins the arguments from left to right with commas. The comma depends on whether text is still
// empty, so an empty first argument leaves no comma behind it: "" and "7" give "7", while "7" and
// "" give "7,".
template <typename... Args>
std::string Join(Args... args)
{
    std::string text;
    ((text += (text.empty() ? "" : ","), text += args), ...);
    return text;
}

// The 64-bit parameter holds both signed and unsigned 32-bit arguments without change: -1 is
// logged as -1 and 0xFFFFFFFF as 4294967295.
std::string N(int64_t value) { return std::to_string(value); }

// Logs the call and gives its armed failure (0 when none).
int32_t Call(const char* name, const std::string& arguments = {})
{
    // Switching the log off hides only the entry. The armed failure below is still taken, so a
    // test's failures work the same with logging off.
    if (g_logging)
        g_library.Log(std::string(name) + "(" + arguments + ")");
    return g_library.TakeFailure(name);
}

// Lowest byte first: 78 56 34 12 reads as 0x12345678. The top byte is widened to unsigned before
// the shift, so a value of 0x80 or more does not shift into the sign bit of an int.
uint32_t Get32(const uint8_t* bytes) { return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24; }
void Put32(uint8_t* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

std::vector<uint8_t> BankBytes(const Tag& tag, int bank, uint32_t byteAddress, int32_t count)
{
    // Starts as count zero bytes, so whatever the bank cannot supply reads as zero. A negative
    // count gives an empty result.
    std::vector<uint8_t> bytes(static_cast<size_t>(std::max(count, 0)), 0);
    // For a bank the tag lacks, the zeroed result serves as its own source, and the loop below
    // then copies zeros onto themselves.
    const std::vector<uint8_t>& source = bank == 1 ? tag.epc : tag.banks.count(bank) ? tag.banks.at(bank) : bytes;
    // Stops at the end of the bank. With a 4-byte bank, address 2 and count 4, bytes 2 and 3 are
    // copied and the last two stay zero.
    for (int32_t i = 0; i < count && byteAddress + i < source.size(); ++i)
        bytes[static_cast<size_t>(i)] = source[byteAddress + static_cast<size_t>(i)];
    return bytes;
}

// Whether the tag matches a selection on its identifier (bank 1 from bit 32); other
// selections match every tag.
bool Matches(const Tag& tag, uint8_t bank, uint32_t address, int32_t bits, const uint8_t* mask)
{
    if (bank != 1 || address != 32 || mask == nullptr)
        return true;
    // Bits are compared from the highest of each byte down, as the mask is packed: bit 10 is in
    // byte 1 at shift 5. Zero bits match every tag.
    for (int32_t bit = 0; bit < bits; ++bit) {
        const int byte = bit / 8;
        const int shift = 7 - bit % 8;
        // The length test must come first, since it keeps epc from being indexed past its end. A
        // mask longer than the identifier therefore does not match.
        if (static_cast<size_t>(byte) >= tag.epc.size() || ((tag.epc[byte] >> shift) & 1) != ((mask[byte] >> shift) & 1))
            return false;
    }
    return true;
}

// The first tag the selection matches; null when none answers.
Tag* Answering(uint8_t bank, uint32_t address, int32_t bits, const uint8_t* mask)
{
    // Tags are tried in the order they were added, so the earliest match answers. The pointer
    // refers into g_field and holds only while the caller keeps g_lock, because adding a tag may
    // move the elements.
    for (Tag& tag : g_field)
        if (Matches(tag, bank, address, bits, mask))
            return &tag;
    return nullptr;
}

// Writes the tag record by byte offset: signal values at 2 and 3, frequency at 4 to 7, identifier
// length at 12 and its bytes from 13. Extended records also carry a data length at 77 and data
// from 78, so an identifier may take at most 64 bytes (13 + 64 = 77) before it runs into them.
// Bytes not named here keep what the caller had in them.
void FillRecord(const Tag& tag, uint8_t* record, bool extended)
{
    record[2] = static_cast<uint8_t>(tag.rssi);
    record[3] = static_cast<uint8_t>(tag.scaledRssi);
    Put32(record + 4, tag.frequency);
    std::vector<uint8_t> identifier = tag.epc;
    // In data-only mode the bank data takes the place of the identifier. Word 2 with 4 words gives
    // bytes 4 to 11 of the bank and a length of 8.
    if (g_readOn != 0 && g_readDataOnly != 0)
        identifier = BankBytes(tag, g_readBank, static_cast<uint32_t>(g_readWord * 2), g_readWords * 2);
    record[12] = static_cast<uint8_t>(identifier.size());
    std::copy(identifier.begin(), identifier.end(), record + 13);
    // Data-only mode does not matter here: an extended record gets the data block whenever the
    // inventory-read is on. The caller's smallest buffer of 148 bytes leaves room for 70 data
    // bytes after offset 78.
    if (extended && g_readOn != 0) {
        const std::vector<uint8_t> data = BankBytes(tag, g_readBank, static_cast<uint32_t>(g_readWord * 2), g_readWords * 2);
        record[77] = static_cast<uint8_t>(data.size());
        std::copy(data.begin(), data.end(), record + 78);
    }
}

}  // namespace

// ---- Controls of the tests ---------------------------------------------------------------------

SIM_EXPORT void Sim_Reset()
{
    // Done before g_lock is taken, because worker jobs lock it themselves and must not be waited
    // for while it is held.
    g_library.Reset();
    std::lock_guard<std::mutex> guard(g_lock);
    g_field.clear();
    g_storage.clear();
    g_setup.fill(0);
    g_callback = nullptr;
    g_connected = false;
    g_streaming = false;
    g_logging = true;
    // The other inventory-read settings can stay as they are, since FillRecord looks at them only
    // while this one is not 0.
    g_readOn = 0;
}
SIM_EXPORT int32_t Sim_CallLog(char* buffer, int32_t size) { return g_library.CopyLog(buffer, size); }
SIM_EXPORT void Sim_ClearLog() { g_library.ClearLog(); }
SIM_EXPORT void Sim_FailNext(const char* name, int32_t code) { g_library.FailNext(name, code); }
SIM_EXPORT int32_t Sim_Pending() { return g_library.Pending(); }
SIM_EXPORT void Sim_SetLogging(int32_t on) { g_logging = on != 0; }
SIM_EXPORT void Sim_SetConnected(int32_t connected)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_connected = connected != 0;
}
SIM_EXPORT int32_t Sim_Streaming()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_streaming ? 1 : 0;
}
// A tag in the field: its identifier in hexadecimal and its values.
SIM_EXPORT void Sim_AddTag(const char* epcHex, int32_t rssi, int32_t scaledRssi, uint32_t frequency)
{
    std::lock_guard<std::mutex> guard(g_lock);
    Tag tag;
    tag.epc = FromHex(epcHex);
    tag.rssi = static_cast<int8_t>(rssi);
    tag.scaledRssi = static_cast<int8_t>(scaledRssi);
    tag.frequency = frequency;
    g_field.push_back(std::move(tag));
}
// tagIndex counts tags in the order of Sim_AddTag, from 0; an index with no tag makes at() throw.
// The new bytes replace the whole bank, including its length.
SIM_EXPORT void Sim_SetBank(int32_t tagIndex, int32_t bank, const uint8_t* bytes, int32_t count)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_field.at(static_cast<size_t>(tagIndex)).banks[bank] = std::vector<uint8_t>(bytes, bytes + count);
}
SIM_EXPORT int32_t Sim_GetBank(int32_t tagIndex, int32_t bank, uint8_t* bytes, int32_t size)
{
    std::lock_guard<std::mutex> guard(g_lock);
    const Tag& tag = g_field.at(static_cast<size_t>(tagIndex));
    const std::vector<uint8_t> data = bank == 1 ? tag.epc : tag.banks.count(bank) ? tag.banks.at(bank) : std::vector<uint8_t>();
    std::copy_n(data.begin(), std::min<size_t>(data.size(), static_cast<size_t>(size)), bytes);
    // The full length is returned even when fewer bytes fitted, so a test can see that its buffer
    // was short: 8 bytes with a size of 4 copies 4 and returns 8.
    return static_cast<int32_t>(data.size());
}
// The offset is in bytes and is not checked. All four bytes must lie inside the 120-byte record,
// so 116 is the largest usable value.
SIM_EXPORT uint32_t Sim_SetupField(int32_t offset)
{
    std::lock_guard<std::mutex> guard(g_lock);
    return Get32(g_setup.data() + offset);
}
SIM_EXPORT void Sim_SetSetupField(int32_t offset, uint32_t value)
{
    std::lock_guard<std::mutex> guard(g_lock);
    Put32(g_setup.data() + offset, value);
}
// On the library's thread: `count` tags of the field (taken in turn) join the storage and
// the stream notification reports them; `ended` says the module ended the stream.
SIM_EXPORT void Sim_StreamTags(int32_t count, int32_t ended, int32_t type)
{
    g_library.RunOnWorker([count, ended, type] {
        NurNotificationFunction callback = nullptr;
        {
            std::lock_guard<std::mutex> guard(g_lock);
            // The storage size picks the next tag, so turns carry on from one call to the next.
            // With 3 tags in the field and 2 entries stored, a count of 3 adds indexes 2, 0 and 1.
            // An empty field adds nothing, though the notification still carries the count.
            for (int32_t i = 0; i < count && !g_field.empty(); ++i)
                g_storage.push_back(g_storage.size() % g_field.size());
            if (ended != 0)
                g_streaming = false;
            // Copied under the lock and called after it is released, so the callback can fetch or
            // clear the stored tags without a deadlock. The tags are already in storage by then.
            callback = g_callback;
        }
        // The notification data is two little-endian 32-bit values: the count, then the ended
        // flag.
        uint8_t data[8];
        Put32(data, static_cast<uint32_t>(count));
        Put32(data + 4, static_cast<uint32_t>(ended));
        if (callback != nullptr)
            callback(kHandle, 1, type, data, 8);
    });
}
SIM_EXPORT void Sim_Hop(uint32_t frequency)
{
    g_library.RunOnWorker([frequency] {
        NurNotificationFunction callback = nullptr;
        {
            std::lock_guard<std::mutex> guard(g_lock);
            callback = g_callback;
        }
        // Same two-value layout as the stream data, with the first value left at 0 and the
        // frequency in the second.
        uint8_t data[8] = {};
        Put32(data + 4, frequency);
        if (callback != nullptr)
            callback(kHandle, 1, NUR_NOTIFICATION_HOPEVENT, data, 8);
    });
}

// ---- The library's exports ----------------------------------------------------------------------

SIM_EXPORT NurHandle NurApiCreate() { return Call("NurApiCreate") != 0 ? nullptr : kHandle; }
SIM_EXPORT int32_t NurApiFree(NurHandle)
{
    // Comes before the lock for the jobs' sake: one that is still running may need g_lock to
    // finish, so waiting for it with the lock held would never end.
    g_library.StopWorker();
    std::lock_guard<std::mutex> guard(g_lock);
    g_callback = nullptr;
    g_streaming = false;
    return Call("NurApiFree");
}
// Returns the number of characters written and adds no zero byte, so the caller must use the
// count. Code 5 gives "NUR error 5" and 11; a smaller buffer gets the text cut to its size.
SIM_EXPORT int32_t NurApiGetErrorMessage(int32_t code, char* buffer, int32_t size)
{
    const std::string text = "NUR error " + std::to_string(code);
    const int32_t count = std::min<int32_t>(static_cast<int32_t>(text.size()), size);
    std::memcpy(buffer, text.data(), static_cast<size_t>(count));
    return count;
}
SIM_EXPORT int32_t NurApiSetNotificationCallback(NurHandle, NurNotificationFunction callback)
{
    const int32_t result = Call("NurApiSetNotificationCallback");
    // An armed failure leaves the earlier callback in place. Passing null on success removes it,
    // and later stream and hop jobs then notify nobody.
    if (result == 0) {
        std::lock_guard<std::mutex> guard(g_lock);
        g_callback = callback;
    }
    return result;
}
// Shared end of the connecting exports. It takes the result of Call, so the call is already logged
// and its failure taken; a failure leaves the connection state as it was.
static int32_t Connected(int32_t result)
{
    if (result == 0) {
        std::lock_guard<std::mutex> guard(g_lock);
        g_connected = true;
    }
    return result;
}
SIM_EXPORT int32_t NurApiSetUsbAutoConnect(NurHandle, int32_t on)
{
    const int32_t result = Call("NurApiSetUsbAutoConnect", N(on));
    // Turning auto-connect on counts as connecting at once. Turning it off leaves an existing
    // connection alone.
    return on != 0 ? Connected(result) : result;
}
SIM_EXPORT int32_t NurApiConnectSocket(NurHandle, const char16_t* address, int32_t port)
{
    std::string host;
    // Each UTF-16 unit is cut to one char, which keeps ASCII host names and addresses intact for
    // the log. A null address logs as an empty host.
    for (const char16_t* unit = address; unit != nullptr && *unit != 0; ++unit)
        host += static_cast<char>(*unit);
    return Connected(Call("NurApiConnectSocket", Join(host, N(port))));
}
SIM_EXPORT int32_t NurApiConnectSerialPort(NurHandle, int32_t port, int32_t baud)
{
    return Connected(Call("NurApiConnectSerialPort", Join(N(port), N(baud))));
}
SIM_EXPORT int32_t NurApiConnectIntegratedReader(NurHandle) { return Connected(Call("NurApiConnectIntegratedReader")); }
SIM_EXPORT int32_t NurApiDisconnect(NurHandle)
{
    const int32_t result = Call("NurApiDisconnect");
    if (result == 0) {
        std::lock_guard<std::mutex> guard(g_lock);
        g_connected = false;
    }
    return result;
}
SIM_EXPORT int32_t NurApiIsConnected(NurHandle)
{
    // Takes the failure directly instead of through Call, so repeated connection checks do not
    // fill the log.
    if (const int32_t result = g_library.TakeFailure("NurApiIsConnected"); result != 0)
        return result;
    std::lock_guard<std::mutex> guard(g_lock);
    // Zero means connected here; the nonzero code is an error result, not a count or a flag.
    return g_connected ? 0 : 0x1004;
}
SIM_EXPORT int32_t NurApiGetModuleSetup(NurHandle, uint32_t mask, void* setup, int32_t size)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", mask);
    if (const int32_t result = Call("NurApiGetModuleSetup", Join(std::string(text), N(size))); result != 0)
        return result;
    std::lock_guard<std::mutex> guard(g_lock);
    // The mask is only logged. The record is copied from its start whatever the mask says, up to
    // the smaller of size and 120 bytes.
    std::memcpy(setup, g_setup.data(), std::min<size_t>(static_cast<size_t>(size), g_setup.size()));
    return 0;
}
SIM_EXPORT int32_t NurApiSetModuleSetup(NurHandle, uint32_t mask, const void* setup, int32_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(setup);
    std::string fields;
    // Runs parallel to bits: entry i gives the byte offset of the field that mask bit i selects,
    // for example 0x4 for offset 8 and 0x800 for offset 44. A new field needs an entry in both
    // tables and a higher limit in both loops.
    const int offsets[] = {0, 4, 8, 12, 16, 44, 48};
    const uint32_t bits[] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x800, 0x1000};
    // Logs only the selected fields as offset=value. Mask 0x5 with values 3 and 9 and a size of
    // 120 is logged as "0x5,0=3,8=9,120".
    for (int i = 0; i < 7; ++i)
        if (mask == 0x1FFFFFF || (mask & bits[i]) != 0)
            fields += "," + N(offsets[i]) + "=" + N(Get32(bytes + offsets[i]));
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", mask);
    if (const int32_t result = Call("NurApiSetModuleSetup", std::string(text) + fields + "," + N(size)); result != 0)
        return result;
    std::lock_guard<std::mutex> guard(g_lock);
    // Reached only when no failure was armed, so a failed call changes nothing. Fields outside the
    // mask keep their stored values, as a partial setup write must not reset the others.
    for (int i = 0; i < 7; ++i)
        if (mask == 0x1FFFFFF || (mask & bits[i]) != 0)
            std::memcpy(g_setup.data() + offsets[i], bytes + offsets[i], 4);
    return 0;
}
SIM_EXPORT int32_t NurApiClearTags(NurHandle)
{
    const int32_t result = Call("NurApiClearTags");
    if (result == 0) {
        std::lock_guard<std::mutex> guard(g_lock);
        g_storage.clear();
    }
    return result;
}
SIM_EXPORT int32_t NurApiInventoryRead(NurHandle, int32_t on, int32_t dataOnly, int32_t bank, uint32_t word,
                                       int32_t words)
{
    const int32_t result = Call("NurApiInventoryRead", Join(N(on), N(dataOnly), N(bank), N(word), N(words)));
    if (result == 0) {
        std::lock_guard<std::mutex> guard(g_lock);
        g_readOn = on;
        g_readDataOnly = dataOnly;
        g_readBank = bank;
        g_readWord = static_cast<int32_t>(word);
        g_readWords = words;
    }
    return result;
}
// Changes only the switch. The bank, word address and word count stay as NurApiInventoryRead last
// set them.
SIM_EXPORT int32_t NurApiInventoryReadCtl(NurHandle, int32_t on)
{
    const int32_t result = Call("NurApiInventoryReadCtl", N(on));
    if (result == 0) {
        std::lock_guard<std::mutex> guard(g_lock);
        g_readOn = on;
    }
    return result;
}
// Shared body of both inventories. Matching tags are appended to the storage, which is not cleared
// first: with 3 tags in the field, two inventories without NurApiClearTags between them leave 6
// entries.
static int32_t Inventory(int32_t result, uint8_t bank, uint32_t address, int32_t bits, const uint8_t* mask,
                         void* response)
{
    if (result != 0)
        return result;
    std::lock_guard<std::mutex> guard(g_lock);
    for (size_t i = 0; i < g_field.size(); ++i)
        if (Matches(g_field[i], bank, address, bits, mask))
            g_storage.push_back(i);
    auto* bytes = static_cast<uint8_t*>(response);
    // Both values of the response are the storage total, including entries from earlier
    // inventories and from the stream.
    Put32(bytes, static_cast<uint32_t>(g_storage.size()));
    Put32(bytes + 4, static_cast<uint32_t>(g_storage.size()));
    return 0;
}
SIM_EXPORT int32_t NurApiInventory(NurHandle, int32_t rounds, int32_t q, int32_t session, void* response)
{
    // Bank 0 with a null mask makes Matches accept every tag, so the whole field is stored.
    return Inventory(Call("NurApiInventory", Join(N(rounds), N(q), N(session))), 0, 0, 0, nullptr, response);
}
SIM_EXPORT int32_t NurApiInventorySelect32(NurHandle, int32_t rounds, int32_t q, int32_t session, int32_t invert,
                                           uint8_t bank, uint32_t address, int32_t bits, const uint8_t* mask,
                                           void* response)
{
    // The bit count is rounded up to whole bytes for the log, so 12 bits show 2 mask bytes. The
    // invert argument is logged but plays no part in the matching.
    const int32_t result = Call("NurApiInventorySelect32", Join(N(rounds), N(q), N(session), N(invert), N(bank),
                                                                N(address), N(bits), Hex(mask, (bits + 7) / 8)));
    return Inventory(result, bank, address, bits, mask, response);
}
SIM_EXPORT int32_t NurApiFetchTags(NurHandle, int32_t meta, int32_t* count)
{
    if (const int32_t result = Call("NurApiFetchTags", N(meta)); result != 0)
        return result;
    std::lock_guard<std::mutex> guard(g_lock);
    *count = static_cast<int32_t>(g_storage.size());
    return 0;
}
// Looks up an entry by its position in the storage, not in the field. The negative test comes
// before the cast, which would otherwise turn -1 into a huge index. Past the end gives 0x20, the
// code the tag reads also return when no tag answers.
static int32_t TagData(int32_t result, int32_t index, void* record, bool extended)
{
    if (result != 0)
        return result;
    std::lock_guard<std::mutex> guard(g_lock);
    if (index < 0 || static_cast<size_t>(index) >= g_storage.size())
        return 0x20;
    FillRecord(g_field[g_storage[static_cast<size_t>(index)]], static_cast<uint8_t*>(record), extended);
    return 0;
}
SIM_EXPORT int32_t NurApiGetTagData(NurHandle, int32_t index, void* record)
{
    // Not logged, since a driver fetches tags one by one and each would add an entry. Armed
    // failures still apply.
    return TagData(g_library.TakeFailure("NurApiGetTagData"), index, record, false);
}
SIM_EXPORT int32_t NurApiGetTagDataEx(NurHandle, int32_t index, void* record, int32_t size)
{
    // Checked before the failure is taken, so a call with a short buffer leaves an armed failure
    // waiting for the next call.
    if (size < 148)
        return 5;
    return TagData(g_library.TakeFailure("NurApiGetTagDataEx"), index, record, true);
}
// Only raises the flag that Sim_Streaming reports. No tags arrive by themselves: the test sends
// them with Sim_StreamTags.
static int32_t Streaming(int32_t result)
{
    if (result == 0) {
        std::lock_guard<std::mutex> guard(g_lock);
        g_streaming = true;
    }
    return result;
}
SIM_EXPORT int32_t NurApiStartInventoryStream(NurHandle, int32_t rounds, int32_t q, int32_t session)
{
    return Streaming(Call("NurApiStartInventoryStream", Join(N(rounds), N(q), N(session))));
}
SIM_EXPORT int32_t NurApiStartInventorySelectStream(NurHandle, int32_t rounds, int32_t q, int32_t session,
                                                    int32_t invert, uint8_t bank, uint32_t address, int32_t bits,
                                                    const uint8_t* mask)
{
    return Streaming(Call("NurApiStartInventorySelectStream", Join(N(rounds), N(q), N(session), N(invert), N(bank),
                                                                   N(address), N(bits), Hex(mask, (bits + 7) / 8))));
}
SIM_EXPORT int32_t NurApiStopInventoryStream(NurHandle)
{
    const int32_t result = Call("NurApiStopInventoryStream");
    std::lock_guard<std::mutex> guard(g_lock);
    // Cleared even when a failure was armed, unlike the start calls, which change the flag only on
    // success.
    g_streaming = false;
    return result;
}
// Writes a null mask as "null", which sets it apart from a mask of zero bits, logged as an empty
// string. Bank 1, address 32, 12 bits and mask 30 08 give "1,32,12,3008".
static std::string Selection(uint8_t bank, uint32_t address, int32_t bits, const uint8_t* mask)
{
    return Join(N(bank), N(address), N(bits), mask == nullptr ? std::string("null") : Hex(mask, (bits + 7) / 8));
}
SIM_EXPORT int32_t NurApiReadTag32(NurHandle, uint32_t password, int32_t secured, uint8_t bank, uint32_t word,
                                   int32_t count, uint8_t* buffer)
{
    if (const int32_t result =
            Call("NurApiReadTag32", Join(N(password), N(secured), N(bank), N(word), N(count)));
        result != 0)
        return result;
    std::lock_guard<std::mutex> guard(g_lock);
    // These arguments match any tag, so an unselected read goes to the first tag in the field.
    Tag* tag = Answering(0, 0, 0, nullptr);
    if (tag == nullptr)
        return 0x20;
    // The address is in words of two bytes but the count is in bytes: word 2 with count 4 reads
    // bytes 4 to 7. The buffer must hold count bytes, since a short bank is filled up with zeros.
    const std::vector<uint8_t> bytes = BankBytes(*tag, bank, word * 2, count);
    std::copy(bytes.begin(), bytes.end(), buffer);
    return 0;
}
SIM_EXPORT int32_t NurApiReadSingulatedTag32(NurHandle, uint32_t password, int32_t secured, uint8_t selectBank,
                                             uint32_t selectAddress, int32_t selectBits, const uint8_t* mask,
                                             uint8_t bank, uint32_t word, int32_t count, uint8_t* buffer)
{
    if (const int32_t result = Call("NurApiReadSingulatedTag32",
                                    Join(N(password), N(secured), Selection(selectBank, selectAddress, selectBits, mask),
                                         N(bank), N(word), N(count)));
        result != 0)
        return result;
    std::lock_guard<std::mutex> guard(g_lock);
    // Only the selection decides which tag is read. The password and the secured flag are logged
    // and not compared with anything.
    Tag* tag = Answering(selectBank, selectAddress, selectBits, mask);
    if (tag == nullptr)
        return 0x20;
    const std::vector<uint8_t> bytes = BankBytes(*tag, bank, word * 2, count);
    std::copy(bytes.begin(), bytes.end(), buffer);
    return 0;
}
// Callers hold g_lock, which keeps the tag pointer valid. A null tag means that nothing is
// written.
static void Write(Tag* tag, uint8_t bank, uint32_t word, int32_t count, const uint8_t* bytes)
{
    if (tag == nullptr)
        return;
    // Writing to a bank the tag does not have creates it empty, and the resize below then gives it
    // its length.
    std::vector<uint8_t>& target = bank == 1 ? tag->epc : tag->banks[bank];
    // The bank grows to fit the write but never shrinks. Writing 4 bytes at word 2 needs 8 bytes,
    // so a 2-byte bank is extended to 8, with zeros in the gap at bytes 2 and 3.
    const size_t end = word * 2 + static_cast<size_t>(count);
    if (target.size() < end)
        target.resize(end, 0);
    std::copy(bytes, bytes + count, target.begin() + word * 2);
}
SIM_EXPORT int32_t NurApiWriteTag32(NurHandle, uint32_t password, int32_t secured, uint8_t bank, uint32_t word,
                                    int32_t count, const uint8_t* bytes)
{
    if (const int32_t result = Call("NurApiWriteTag32",
                                    Join(N(password), N(secured), N(bank), N(word), N(count), Hex(bytes, count)));
        result != 0)
        return result;
    std::lock_guard<std::mutex> guard(g_lock);
    Write(Answering(0, 0, 0, nullptr), bank, word, count, bytes);
    return 0;
}
SIM_EXPORT int32_t NurApiWriteSingulatedTag32(NurHandle, uint32_t password, int32_t secured, uint8_t selectBank,
                                              uint32_t selectAddress, int32_t selectBits, const uint8_t* mask,
                                              uint8_t bank, uint32_t word, int32_t count, const uint8_t* bytes)
{
    if (const int32_t result =
            Call("NurApiWriteSingulatedTag32", Join(N(password), N(secured),
                                                    Selection(selectBank, selectAddress, selectBits, mask), N(bank),
                                                    N(word), N(count), Hex(bytes, count)));
        result != 0)
        return result;
    std::lock_guard<std::mutex> guard(g_lock);
    Write(Answering(selectBank, selectAddress, selectBits, mask), bank, word, count, bytes);
    return 0;
}
SIM_EXPORT int32_t NurApiWriteEPC(NurHandle, uint32_t password, int32_t secured, uint8_t selectBank,
                                  uint32_t selectAddress, int32_t selectBits, const uint8_t* mask,
                                  const uint8_t* identifier, int32_t length)
{
    if (const int32_t result =
            Call("NurApiWriteEPC", Join(N(password), N(secured), Selection(selectBank, selectAddress, selectBits, mask),
                                        Hex(identifier, length), N(length)));
        result != 0)
        return result;
    std::lock_guard<std::mutex> guard(g_lock);
    if (Tag* tag = Answering(selectBank, selectAddress, selectBits, mask))
        tag->epc.assign(identifier, identifier + length);
    return 0;
}
// The password, lock and kill exports only log their arguments and give the armed failure or 0.
// The field stays as it was, so a tag still answers after NurApiKillTag, and tests check these
// calls through the log.
SIM_EXPORT int32_t NurApiSetAccessPassword(NurHandle, uint32_t password, int32_t secured, uint8_t selectBank,
                                           uint32_t selectAddress, int32_t selectBits, const uint8_t* mask,
                                           uint32_t newPassword)
{
    return Call("NurApiSetAccessPassword", Join(N(password), N(secured),
                                                Selection(selectBank, selectAddress, selectBits, mask), N(newPassword)));
}
SIM_EXPORT int32_t NurApiSetKillPassword(NurHandle, uint32_t password, int32_t secured, uint8_t selectBank,
                                         uint32_t selectAddress, int32_t selectBits, const uint8_t* mask,
                                         uint32_t newPassword)
{
    return Call("NurApiSetKillPassword", Join(N(password), N(secured),
                                              Selection(selectBank, selectAddress, selectBits, mask), N(newPassword)));
}
SIM_EXPORT int32_t NurApiSetLock(NurHandle, uint32_t password, uint8_t selectBank, uint32_t selectAddress,
                                 int32_t selectBits, const uint8_t* mask, uint32_t lockMask, uint32_t action)
{
    return Call("NurApiSetLock", Join(N(password), Selection(selectBank, selectAddress, selectBits, mask),
                                      N(lockMask), N(action)));
}
SIM_EXPORT int32_t NurApiKillTag(NurHandle, uint32_t password, uint8_t selectBank, uint32_t selectAddress,
                                 int32_t selectBits, const uint8_t* mask)
{
    return Call("NurApiKillTag", Join(N(password), Selection(selectBank, selectAddress, selectBits, mask)));
}
SIM_EXPORT int32_t NurApiSetExtCarrier(NurHandle, int32_t on) { return Call("NurApiSetExtCarrier", N(on)); }
SIM_EXPORT int32_t NurApiCustomExchange32(NurHandle, uint32_t password, int32_t secured, const void* parameters,
                                          uint8_t* response, uint32_t* responseLength)
{
    const auto* block = static_cast<const uint8_t*>(parameters);
    // The bit count is a 16-bit little-endian value at the start of the block: 28 00 gives 40. The
    // log also reads up to byte 47, so parameters must point to at least 48 bytes, and
    // responseLength must not be null. Neither the response nor its length is changed.
    const int32_t bitCount = block[0] | block[1] << 8;
    (void)response;
    return Call("NurApiCustomExchange32",
                Join(N(password), N(secured), N(bitCount), N(Get32(block + 4)), N(Get32(block + 8)),
                     N(Get32(block + 20)), Hex(block + 44, 4), N(*responseLength)));
}
// Bound by the driver but not called.
SIM_EXPORT int32_t NurApiInventoryEx(NurHandle) { return Call("NurApiInventoryEx"); }
SIM_EXPORT int32_t NurApiStartInventoryEx(NurHandle) { return Call("NurApiStartInventoryEx"); }
SIM_EXPORT int32_t NurApiStopInventoryEx(NurHandle) { return Call("NurApiStopInventoryEx"); }
SIM_EXPORT int32_t NurApiAddDWBitsToBuffer(NurHandle) { return Call("NurApiAddDWBitsToBuffer"); }
SIM_EXPORT int32_t NurApiAddEBV32(NurHandle) { return Call("NurApiAddEBV32"); }
