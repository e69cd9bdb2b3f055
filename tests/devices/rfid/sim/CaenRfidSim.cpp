// A simulated "CaenRfidLib.dll": a field of tags the test sets, tag arrays allocated with
// malloc for the caller to free, a call log of every export (one line per call, with the
// values the driver passed), armed failure codes per export and a count of the reader
// connections open.
#include "devices/rfid/caen/vendor/CaenRfidLib.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// Plays the reader library from a list of tags and a few preset values. Each export turns its
// arguments into text and passes them with its own name to one logging function, which also looks
// up an armed failure, and that code becomes the export's result. Inventories build a fresh array
// from the tag list, reads are served from one preset byte buffer, and writes reach only the log,
// so a later read does not return them. Reader handles are neither logged nor checked.
#define SIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Tag {
    std::vector<uint8_t> id;
    int32_t type;
};

std::vector<Tag> g_tags;
std::vector<uint8_t> g_readData;
std::map<std::string, int32_t> g_failures;
std::string g_log;
std::string g_lastWritten;
int32_t g_openReaders = 0;
// Grows by one with each successful connection and is not put back by the reset, so a test should
// not expect a fixed handle after the first one, 7.
int32_t g_nextHandle = 7;
// Slot 0 holds the regulation and slot 1 the LBT mode; the numbers below hold power in slot 0 and
// Q in slot 1.
uint16_t g_words[2] = {};
int32_t g_numbers[2] = {};

std::string Hex(const uint8_t* bytes, size_t count)
{
    std::string text;
    // Room for two digits and the terminator that snprintf adds.
    char pair[3];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
        text += pair;
    }
    return text;
}

// Gives the log form of the tag a caller passed; a null record is logged as "null" and so stays
// visible to the test.
std::string TagText(const CaenTagRecord* tag)
{
    return tag != nullptr ? Hex(tag->id, static_cast<size_t>(tag->idLength)) : std::string("null");
}

// The line is written before the failure lookup, so a call that is made to fail still appears in
// the log. The name must match the armed one exactly; without a match the result is 0, which means
// success here.
int32_t Call(const char* name, const std::string& details)
{
    g_log += name;
    if (!details.empty())
        g_log += " " + details;
    g_log += "\n";
    const auto failure = g_failures.find(name);
    return failure != g_failures.end() ? failure->second : 0;
}

// The wide parameter takes 32-bit unsigned values such as passwords without turning them negative:
// 4294967295 is logged as such.
std::string Number(long long value)
{
    return std::to_string(value);
}

// Hands the caller one block holding all records, which it releases with a single free. With no
// tags it gives a null array and a count of 0, so there is nothing to free.
void Report(const std::vector<const Tag*>& tags, CaenTagRecord** array, int32_t* count)
{
    *array = nullptr;
    *count = static_cast<int32_t>(tags.size());
    if (tags.empty())
        return;
    *array = static_cast<CaenTagRecord*>(std::calloc(tags.size(), sizeof(CaenTagRecord)));
    // calloc has zeroed the records, so id bytes beyond the copied ones read as 0. Each id must
    // fit the record's fixed field, since its full size is copied.
    for (size_t i = 0; i < tags.size(); ++i) {
        std::memcpy((*array)[i].id, tags[i]->id.data(), tags[i]->id.size());
        (*array)[i].idLength = static_cast<int16_t>(tags[i]->id.size());
        (*array)[i].type = tags[i]->type;
    }
}

}  // namespace

// ---- Controls of the tests ---------------------------------------------------------------
SIM_EXPORT void Sim_Reset()
{
    g_tags.clear();
    g_readData.clear();
    g_failures.clear();
    g_log.clear();
    g_lastWritten.clear();
    // Only the count goes back to zero. The preset property values are kept across a reset, so a
    // test that depends on them sets them itself.
    g_openReaders = 0;
}
// A tag in the field: its id as hexadecimal digits and its type.
SIM_EXPORT void Sim_AddTag(const char* hexId, int32_t type)
{
    Tag tag{{}, type};
    // Takes two digits at a time and drops a last unpaired one: "E004A" gives the bytes E0 and 04.
    for (size_t i = 0; hexId[i] != 0 && hexId[i + 1] != 0; i += 2)
        tag.id.push_back(static_cast<uint8_t>(std::strtoul(std::string(hexId + i, 2).c_str(), nullptr, 16)));
    g_tags.push_back(tag);
}
SIM_EXPORT void Sim_SetReadData(const uint8_t* bytes, int32_t count)
{
    g_readData.assign(bytes, bytes + count);
}
// Every later call of the export returns the code (0 clears the failure).
SIM_EXPORT void Sim_Fail(const char* exportName, int32_t code)
{
    if (code == 0)
        g_failures.erase(exportName);
    else
        g_failures[exportName] = code;
}
SIM_EXPORT const char* Sim_Log() { return g_log.c_str(); }
SIM_EXPORT void Sim_ClearLog() { g_log.clear(); }
SIM_EXPORT int32_t Sim_OpenReaders() { return g_openReaders; }
// These values feed the getters only; the driver's own set calls are logged and do not change
// them.
SIM_EXPORT void Sim_SetProperties(uint16_t regulation, int32_t power, uint16_t lbt, int32_t q)
{
    g_words[0] = regulation;
    g_numbers[0] = power;
    g_words[1] = lbt;
    g_numbers[1] = q;
}

// ---- The library's exports -------------------------------------------------------------------
SIM_EXPORT int32_t CAENRFID_Init(int32_t connectionType, const char* address, int32_t* readerHandle, int32_t* protocol)
{
    const int32_t code = Call("CAENRFID_Init", Number(connectionType) + " [" + address + "]");
    // Handle and protocol are written on success alone, so after an armed failure the caller's
    // variables keep what they held.
    if (code == 0) {
        *readerHandle = g_nextHandle++;
        *protocol = 1;
        ++g_openReaders;
    }
    return code;
}
SIM_EXPORT int32_t CAENRFID_End(int32_t readerHandle)
{
    (void)readerHandle;
    // An armed failure leaves the reader counted as open, which lets a test tell a failed close
    // from a completed one.
    const int32_t code = Call("CAENRFID_End", "");
    if (code == 0)
        --g_openReaders;
    return code;
}
SIM_EXPORT int32_t CAENRFID_InventoryTag(int32_t, const char* source, CaenTagRecord** tags, int32_t* count)
{
    // On failure the array pointer and count are left untouched, so the caller must not free or
    // read them.
    const int32_t code = Call("CAENRFID_InventoryTag", source);
    if (code != 0)
        return code;
    // The pointers refer to elements of the tag list, which stays unchanged until the records have
    // been copied.
    std::vector<const Tag*> found;
    for (const Tag& tag : g_tags)
        found.push_back(&tag);
    Report(found, tags, count);
    return 0;
}
SIM_EXPORT int32_t CAENRFID_FilteredInventoryTag(int32_t, const char* source, const uint8_t* mask, uint8_t maskBits,
                                                 uint8_t maskPosition, CaenTagRecord** tags, int32_t* count)
{
    // Rounded up so that the log shows a partly used last byte too: 12 bits give 2 bytes, although
    // the comparison below uses only 12 / 8 = 1. The mask position is logged but does not affect
    // the match.
    const size_t maskBytes = (maskBits + 7u) / 8u;
    const int32_t code = Call("CAENRFID_FilteredInventoryTag", std::string(source) + " " + Hex(mask, maskBytes) +
                                                                   " bits " + Number(maskBits) + " at " +
                                                                   Number(maskPosition));
    if (code != 0)
        return code;
    // Whole mask bytes compared from the id's first byte.
    std::vector<const Tag*> found;
    for (const Tag& tag : g_tags) {
        // The size check comes first so that memcmp never reads past a short id. A mask below 8
        // bits compares zero bytes and therefore matches every tag.
        if (tag.id.size() >= maskBits / 8u && std::memcmp(tag.id.data(), mask, maskBits / 8u) == 0)
            found.push_back(&tag);
    }
    Report(found, tags, count);
    return 0;
}

namespace {

// Shared by the read exports. The buffer must hold the requested length, and it is left untouched
// when a failure is armed.
int32_t ReadInto(const char* name, const std::string& details, int32_t length, uint8_t* buffer)
{
    const int32_t code = Call(name, details);
    if (code == 0) {
        // Bytes beyond the preset data are filled with 0: a read of 4 with the data AB 01 gives AB
        // 01 00 00. Reading starts at the first preset byte whatever the address, which is only
        // logged.
        for (int32_t i = 0; i < length; ++i)
            buffer[i] = i < static_cast<int32_t>(g_readData.size()) ? g_readData[i] : 0;
    }
    return code;
}

// The data is put in the log line even when the call is armed to fail. Bytes AB 01 for address 4
// end the line with "at 4 data AB01".
int32_t Written(const char* name, const std::string& details, const uint8_t* data, int32_t length)
{
    g_lastWritten = Hex(data, static_cast<size_t>(length));
    return Call(name, details + " data " + g_lastWritten);
}

}  // namespace

SIM_EXPORT int32_t CAENRFID_Read_C1G2(int32_t, CaenTagRecord* tag, uint16_t bank, int32_t address, int32_t length,
                                      uint8_t* buffer)
{
    return ReadInto("CAENRFID_Read_C1G2",
                    TagText(tag) + " bank " + Number(bank) + " at " + Number(address) + " length " + Number(length),
                    length, buffer);
}
SIM_EXPORT int32_t CAENRFID_SecureRead_C1G2(int32_t, CaenTagRecord* tag, uint16_t bank, int32_t address,
                                            int32_t length, uint32_t password, uint8_t* buffer)
{
    return ReadInto("CAENRFID_SecureRead_C1G2",
                    TagText(tag) + " bank " + Number(bank) + " at " + Number(address) + " length " + Number(length) +
                        " password " + Number(password),
                    length, buffer);
}
SIM_EXPORT int32_t CAENRFID_Read(int32_t, CaenTagRecord* tag, int32_t address, int32_t length, uint8_t* buffer)
{
    return ReadInto("CAENRFID_Read", TagText(tag) + " at " + Number(address) + " length " + Number(length), length,
                    buffer);
}
SIM_EXPORT int32_t CAENRFID_Write_C1G2(int32_t, CaenTagRecord* tag, uint16_t bank, int32_t address, int32_t length,
                                       const uint8_t* data)
{
    return Written("CAENRFID_Write_C1G2", TagText(tag) + " bank " + Number(bank) + " at " + Number(address), data,
                   length);
}
SIM_EXPORT int32_t CAENRFID_SecureWrite_C1G2(int32_t, CaenTagRecord* tag, uint16_t bank, int32_t address,
                                             int32_t length, const uint8_t* data, uint32_t password)
{
    return Written("CAENRFID_SecureWrite_C1G2",
                   TagText(tag) + " bank " + Number(bank) + " at " + Number(address) + " password " + Number(password),
                   data, length);
}
SIM_EXPORT int32_t CAENRFID_Write(int32_t, CaenTagRecord* tag, int32_t address, int32_t length, const uint8_t* data)
{
    return Written("CAENRFID_Write", TagText(tag) + " at " + Number(address), data, length);
}
// Like the other getters, stores the preset value before the failure lookup, so the output is
// written even when an error code is returned.
SIM_EXPORT int32_t CAENRFID_GetRFRegulation(int32_t, uint16_t* value)
{
    *value = g_words[0];
    return Call("CAENRFID_GetRFRegulation", "");
}
SIM_EXPORT int32_t CAENRFID_SetRFRegulation(int32_t, uint16_t value)
{
    return Call("CAENRFID_SetRFRegulation", Number(value));
}
SIM_EXPORT int32_t CAENRFID_GetPower(int32_t, int32_t* value)
{
    *value = g_numbers[0];
    return Call("CAENRFID_GetPower", "");
}
SIM_EXPORT int32_t CAENRFID_SetPower(int32_t, int32_t value)
{
    return Call("CAENRFID_SetPower", Number(value));
}
SIM_EXPORT int32_t CAENRFID_GetLBTMode(int32_t, uint16_t* value)
{
    *value = g_words[1];
    return Call("CAENRFID_GetLBTMode", "");
}
SIM_EXPORT int32_t CAENRFID_SetLBTMode(int32_t, uint16_t value)
{
    return Call("CAENRFID_SetLBTMode", Number(value));
}
SIM_EXPORT int32_t CAENRFID_GetQ_C1G2(int32_t, int32_t* value)
{
    *value = g_numbers[1];
    return Call("CAENRFID_GetQ_C1G2", "");
}
SIM_EXPORT int32_t CAENRFID_SetQ_C1G2(int32_t, int32_t value)
{
    return Call("CAENRFID_SetQ_C1G2", Number(value));
}
SIM_EXPORT int32_t CAENRFID_Lock_C1G2(int32_t, CaenTagRecord* tag, uint32_t payload)
{
    char hex[16];
    // Pads to at least five digits, so 3 is logged as 0x00003. A larger payload prints in full,
    // and its longest form of 10 characters plus terminator fits the array.
    std::snprintf(hex, sizeof hex, "0x%05X", payload);
    return Call("CAENRFID_Lock_C1G2", TagText(tag) + " " + hex);
}
SIM_EXPORT int32_t CAENRFID_SecureLock_C1G2(int32_t, CaenTagRecord* tag, uint32_t payload, uint32_t password)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%05X", payload);
    return Call("CAENRFID_SecureLock_C1G2", TagText(tag) + " " + hex + " password " + Number(password));
}
// The tag stays in the field after a successful call, so later inventories still report it.
SIM_EXPORT int32_t CAENRFID_KillTag_C1G2(int32_t, CaenTagRecord* tag, uint32_t password)
{
    return Call("CAENRFID_KillTag_C1G2", TagText(tag) + " password " + Number(password));
}
