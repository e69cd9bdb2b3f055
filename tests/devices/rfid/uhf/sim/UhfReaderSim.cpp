// A simulated UHF reader library, built twice from this source: as "RFID18K6CReader.dll"
// (UHF_SIM_RFID18K6C: the RFID... exports) and as "SkyeDll.dll" (the port, tag, block,
// password and settings exports), each with only its own exports. Both keep tag memory
// per bank, a call log with one line per call and the values the caller passed, and
// results the test sets per export; the Sim_ controls set the tags in the field, the
// texts and numbers the reader reports and answers that break the records' rules.
#include "devices/rfid/uhf/vendor/UhfReaderLibraries.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#define SIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr size_t kBankBytes = 256;

struct SimTag {
    std::string id;  // hexadecimal EPC (RFID18K6C) or the id text (Skye)
    int32_t type = 0;
    int32_t length = -1;   // a record length to report instead of the EPC's (RFID18K6C)
    bool unterminated = false;  // the id fills its whole area without a zero byte (Skye)
};

std::map<int32_t, std::vector<SimTag>> g_antennas;  // RFID18K6C, by antenna
std::vector<SimTag> g_tags;                         // Skye
std::map<int32_t, int32_t> g_antennaTagCounts;      // counts to report instead of the real ones
std::map<int32_t, std::vector<uint8_t>> g_banks;
std::map<std::string, int32_t> g_results;
std::map<std::string, std::string> g_texts;
std::map<std::string, int32_t> g_numbers;
std::string g_log;
uint32_t g_status = 0;
uint32_t g_detail = 0;
int32_t g_reportedCount = -1;
int32_t g_shortRead = -1;
bool g_unterminatedTexts = false;
int32_t g_closeResult = 0;
int32_t g_destroyResult = 0;
int32_t g_calls = 0;

std::string Text(const char* text)
{
    return text != nullptr ? std::string(text) : std::string("null");
}

// Logs the call; the result the test set for the export, or the default.
int32_t Call(const char* name, const std::string& details, int32_t result)
{
    ++g_calls;
    g_log += name;
    if (!details.empty())
        g_log += " " + details;
    g_log += "\n";
    const auto set = g_results.find(name);
    return set != g_results.end() ? set->second : result;
}

std::string N(long long value)
{
    return std::to_string(value);
}

std::vector<uint8_t>& Bank(int32_t bank)
{
    std::vector<uint8_t>& bytes = g_banks[bank];
    bytes.resize(kBankBytes, 0);
    return bytes;
}

std::string Hex(const uint8_t* bytes, size_t count)
{
    std::string text;
    char pair[3];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
        text += pair;
    }
    return text;
}

std::vector<uint8_t> Bytes(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
    return bytes;
}

void Store(int32_t bank, size_t offset, const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t>& memory = Bank(bank);
    for (size_t i = 0; i < bytes.size() && offset + i < memory.size(); ++i)
        memory[offset + i] = bytes[i];
}

std::string Load(int32_t bank, size_t offset, size_t count)
{
    std::vector<uint8_t>& memory = Bank(bank);
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < count; ++i)
        bytes.push_back(offset + i < memory.size() ? memory[offset + i] : 0);
    return Hex(bytes.data(), bytes.size());
}

}  // namespace

// ---- Controls of the tests ---------------------------------------------------------------
SIM_EXPORT void Sim_Reset()
{
    g_antennas.clear();
    g_tags.clear();
    g_antennaTagCounts.clear();
    g_banks.clear();
    g_results.clear();
    g_texts.clear();
    g_numbers.clear();
    g_log.clear();
    g_status = g_detail = 0;
    g_reportedCount = -1;
    g_shortRead = -1;
    g_unterminatedTexts = false;
    g_closeResult = g_destroyResult = 0;
    g_calls = 0;
}
SIM_EXPORT const char* Sim_Log() { return g_log.c_str(); }
SIM_EXPORT void Sim_ClearLog() { g_log.clear(); }
// The export returns the value from now on (for the RFID18K6C counts too).
SIM_EXPORT void Sim_SetResult(const char* exportName, int32_t value) { g_results[exportName] = value; }
SIM_EXPORT void Sim_ClearResult(const char* exportName) { g_results.erase(exportName); }
// The close results and the count of all export calls.
SIM_EXPORT void Sim_SetResults(int32_t close, int32_t destroy)
{
    g_closeResult = close;
    g_destroyResult = destroy;
}
SIM_EXPORT int32_t Sim_Calls() { return g_calls; }
// A tag seen by an antenna (RFID18K6C), its EPC as hexadecimal digits; length >= 0 is the
// record length reported in place of the EPC's.
SIM_EXPORT void Sim_AddAntennaTag(int32_t antenna, const char* hexEpc, int32_t length)
{
    SimTag tag;
    tag.id = hexEpc;
    tag.length = length;
    g_antennas[antenna].push_back(tag);
}
SIM_EXPORT void Sim_SetAntennaTagCount(int32_t antenna, int32_t count) { g_antennaTagCounts[antenna] = count; }
SIM_EXPORT void Sim_SetInventoryStatus(uint32_t status, uint32_t detail)
{
    g_status = status;
    g_detail = detail;
}
// A tag record (Skye): the id text and type; unterminated fills the id area to its end.
SIM_EXPORT void Sim_AddTag(const char* id, int32_t type, int32_t unterminated)
{
    SimTag tag;
    tag.id = id;
    tag.type = type;
    tag.unterminated = unterminated != 0;
    g_tags.push_back(tag);
}
// The tag count InventoryTag reports in place of the number of tags.
SIM_EXPORT void Sim_SetReportedCount(int32_t count) { g_reportedCount = count; }
SIM_EXPORT void Sim_SetMemory(int32_t bank, const char* hexBytes)
{
    Bank(bank).assign(kBankBytes, 0);
    Store(bank, 0, Bytes(hexBytes));
}
// The first count bytes of a bank as hexadecimal digits.
SIM_EXPORT const char* Sim_Memory(int32_t bank, int32_t count)
{
    static std::string text;
    text = Load(bank, 0, static_cast<size_t>(count));
    return text.c_str();
}
// The texts and numbers of the settings: "GetFrequency1", "GetFrequency2",
// "GetHopChannelSpacing", "GetLibraryVersion", "GetFWVersion"; "GetPowerLevel",
// "GetListenBeforeTalk".
SIM_EXPORT void Sim_SetText(const char* name, const char* text) { g_texts[name] = text; }
SIM_EXPORT void Sim_SetNumber(const char* name, int32_t value) { g_numbers[name] = value; }
// Texts in the 512-byte buffers fill them with no zero byte.
SIM_EXPORT void Sim_SetUnterminatedTexts(int32_t on) { g_unterminatedTexts = on != 0; }
// A Gen2 block read gives only this many digits (-1: all).
SIM_EXPORT void Sim_SetShortRead(int32_t digits) { g_shortRead = digits; }

#ifdef UHF_SIM_RFID18K6C
// ---- "RFID18K6CReader.dll" -----------------------------------------------------------------
SIM_EXPORT int32_t RFIDCreate(void* buffer)
{
    if (buffer != nullptr)
        std::memset(buffer, 0x5A, UHF_CREATE_BUFFER_BYTES);  // all 32 bytes are the library's
    return Call("RFIDCreate", buffer != nullptr ? "buffer" : "null", 0);
}
SIM_EXPORT int32_t RFIDOpen(int32_t zero) { return Call("RFIDOpen", N(zero), 0); }
SIM_EXPORT int32_t RFIDSetOperationMode(int32_t mode) { return Call("RFIDSetOperationMode", N(mode), 0); }
SIM_EXPORT int32_t RFIDClose(int32_t zero)
{
    Call("RFIDClose", N(zero), 0);
    return g_closeResult;
}
SIM_EXPORT int32_t RFIDDestroy(int32_t zero)
{
    Call("RFIDDestroy", N(zero), 0);
    return g_destroyResult;
}
SIM_EXPORT int32_t RFIDInventory(int32_t word1, int32_t word2, int32_t word3, UhfInventoryResult* result,
                                 int32_t mode, int32_t timeout)
{
    bool cleared = true;
    for (size_t i = 0; i < sizeof *result; ++i)
        cleared = cleared && reinterpret_cast<const uint8_t*>(result)[i] == 0;
    result->status = g_status;
    result->detail = g_detail;
    int32_t antennas = 0;
    for (const auto& [antenna, tags] : g_antennas)
        antennas = antenna + 1 > antennas ? antenna + 1 : antennas;
    for (const auto& [antenna, count] : g_antennaTagCounts)
        antennas = antenna + 1 > antennas ? antenna + 1 : antennas;
    result->antennaCount = static_cast<uint16_t>(antennas);
    return Call("RFIDInventory", N(word1) + " " + N(word2) + " " + N(word3) + (cleared ? " cleared " : " dirty ") +
                                     N(mode) + " " + N(timeout),
                0);
}
SIM_EXPORT int32_t RFIDGetAntennaStatus(int32_t antenna, UhfAntennaStatus* status)
{
    const auto set = g_antennaTagCounts.find(antenna);
    status->tagCount = static_cast<uint16_t>(set != g_antennaTagCounts.end() ? set->second
                                                                              : g_antennas[antenna].size());
    return Call("RFIDGetAntennaStatus", N(antenna), 0);
}
SIM_EXPORT int32_t RFIDGetAccessData(int32_t antenna, int32_t tag, UhfAccessData* data)
{
    const std::vector<SimTag>& tags = g_antennas[antenna];
    if (tag < 0 || static_cast<size_t>(tag) >= tags.size())
        return Call("RFIDGetAccessData", N(antenna) + " " + N(tag), 0);
    const std::vector<uint8_t> epc = Bytes(tags[tag].id);
    std::memcpy(data->epc, epc.data(), epc.size() < sizeof data->epc ? epc.size() : sizeof data->epc);
    const int32_t length = tags[tag].length >= 0 ? tags[tag].length : static_cast<int32_t>(epc.size()) + 4;
    data->length = static_cast<uint16_t>(length);
    return Call("RFIDGetAccessData", N(antenna) + " " + N(tag), 1);
}
SIM_EXPORT int32_t RFIDCancelOperation() { return Call("RFIDCancelOperation", "", 0); }
SIM_EXPORT int32_t RFIDSelectEPC(const char* epc) { return Call("RFIDSelectEPC", Text(epc), 0); }
SIM_EXPORT int32_t RFIDDeselectEPC() { return Call("RFIDDeselectEPC", "", 0); }
SIM_EXPORT int32_t RFIDTagReadFile(int32_t bank, int32_t offset, uint8_t* buffer, int32_t length, uint32_t password)
{
    const std::vector<uint8_t> bytes = Bytes(Load(bank, static_cast<size_t>(offset), static_cast<size_t>(length)));
    std::memcpy(buffer, bytes.data(), bytes.size());
    return Call("RFIDTagReadFile", N(bank) + " " + N(offset) + " " + N(length) + " " + N(password), length);
}
SIM_EXPORT int32_t RFIDTagBlockWrite(int32_t bank, uint32_t password, uint16_t start, int32_t digits,
                                     const char* hexData)
{
    const std::string hex = Text(hexData);
    Store(bank, static_cast<size_t>(start) * 2, Bytes(hex));
    return Call("RFIDTagBlockWrite", N(bank) + " " + N(password) + " " + N(start) + " " + N(digits) + " " + hex,
                digits / 2);
}
#else
// ---- "SkyeDll.dll" -----------------------------------------------------------------------
namespace {

// A text into a caller's 512-byte buffer: zero-terminated, or every byte filled with no
// zero byte when the test asks for texts that break the rule.
void Fill(char* buffer, const std::string& text)
{
    if (g_unterminatedTexts) {
        std::memset(buffer, 'A', UHF_TEXT_BUFFER_BYTES);
        return;
    }
    std::snprintf(buffer, UHF_TEXT_BUFFER_BYTES, "%s", text.c_str());
}

// The bank and byte offset of a Gen2 address text: the last three digits are the word.
bool Address(const char* address, int32_t& bank, size_t& offset)
{
    const std::string text = Text(address);
    if (text.size() < 4)
        return false;
    bank = std::atoi(text.substr(0, text.size() - 3).c_str());
    offset = static_cast<size_t>(std::atoi(text.substr(text.size() - 3).c_str())) * 2;
    return true;
}

}  // namespace

SIM_EXPORT int32_t OpenPort(int32_t port, int32_t baudRate) { return Call("OpenPort", N(port) + " " + N(baudRate), 1); }
SIM_EXPORT int32_t ClosePort()
{
    Call("ClosePort", "", 0);
    return 0;
}
SIM_EXPORT int32_t InventoryTag(int32_t* count)
{
    *count = g_reportedCount >= 0 || g_reportedCount < -1 ? g_reportedCount : static_cast<int32_t>(g_tags.size());
    return Call("InventoryTag", "", 1);
}
SIM_EXPORT int32_t GetTags(UhfTagRecord* records)
{
    // As many records as InventoryTag reported, and no more than the field holds.
    size_t count = g_tags.size();
    if (g_reportedCount >= 0 && static_cast<size_t>(g_reportedCount) < count)
        count = static_cast<size_t>(g_reportedCount);
    for (size_t i = 0; i < count; ++i) {
        UhfTagRecord& record = records[i];
        std::memset(&record, 0, sizeof record);
        if (g_tags[i].unterminated)
            std::memset(record.id, g_tags[i].id.empty() ? 'F' : g_tags[i].id[0], sizeof record.id);
        else
            std::snprintf(record.id, sizeof record.id, "%s", g_tags[i].id.c_str());
        record.type = g_tags[i].type;
    }
    return Call("GetTags", N(static_cast<long long>(count)), 1);
}
SIM_EXPORT int32_t ReadGen2Block(const char* address, int32_t words, char* buffer)
{
    int32_t bank = 0;
    size_t offset = 0;
    std::string hex;
    if (Address(address, bank, offset) && words > 0)
        hex = Load(bank, offset, static_cast<size_t>(words) * 2);
    if (g_shortRead >= 0 && hex.size() > static_cast<size_t>(g_shortRead))
        hex.resize(static_cast<size_t>(g_shortRead));
    if (g_unterminatedTexts)
        Fill(buffer, hex);
    else
        std::memcpy(buffer, hex.c_str(), hex.size() + 1);  // the caller's buffer holds every digit
    return Call("ReadGen2Block", Text(address) + " " + N(words), 1);
}
SIM_EXPORT int32_t WriteGen2Block(const char* address, int32_t words, const char* hexData)
{
    const int32_t result = Call("WriteGen2Block", Text(address) + " " + N(words) + " " + Text(hexData), 1);
    int32_t bank = 0;
    size_t offset = 0;
    if (result != 0 && Address(address, bank, offset))
        Store(bank, offset, Bytes(Text(hexData)));
    return result;
}
// ISO 18000-6B memory is bank 6 of the simulation, one byte a block.
SIM_EXPORT int32_t ReadISO180006BBlock(const char* startBlock, int32_t blocks, const char* tagId, char* buffer)
{
    Fill(buffer, Load(6, static_cast<size_t>(std::atoi(Text(startBlock).c_str())), static_cast<size_t>(blocks)));
    return Call("ReadISO180006BBlock", Text(startBlock) + " " + N(blocks) + " " + Text(tagId), 1);
}
SIM_EXPORT int32_t WriteISO180006BBlock(const char* startBlock, int32_t bytes, const char* tagId, const char* hexData)
{
    const int32_t result =
        Call("WriteISO180006BBlock", Text(startBlock) + " " + N(bytes) + " " + Text(tagId) + " " + Text(hexData), 1);
    if (result != 0)
        Store(6, static_cast<size_t>(std::atoi(Text(startBlock).c_str())), Bytes(Text(hexData)));
    return result;
}
SIM_EXPORT int32_t SendAccessPass(const char* password) { return Call("SendAccessPass", Text(password), 1); }
SIM_EXPORT int32_t GetPowerLevel(int32_t* value)
{
    *value = g_numbers["GetPowerLevel"];
    return Call("GetPowerLevel", "", 1);
}
SIM_EXPORT int32_t GetListenBeforeTalk(int32_t* value)
{
    *value = g_numbers["GetListenBeforeTalk"];
    return Call("GetListenBeforeTalk", "", 1);
}
SIM_EXPORT int32_t GetFrequency(int32_t variant, char* buffer)
{
    Fill(buffer, g_texts["GetFrequency" + N(variant)]);
    return Call("GetFrequency", N(variant), 1);
}
SIM_EXPORT int32_t GetHopChannelSpacing(char* buffer)
{
    Fill(buffer, g_texts["GetHopChannelSpacing"]);
    return Call("GetHopChannelSpacing", "", 1);
}
SIM_EXPORT int32_t GetLibraryVersion(char* buffer)
{
    Fill(buffer, g_texts["GetLibraryVersion"]);
    return Call("GetLibraryVersion", "", 1);
}
SIM_EXPORT int32_t GetFWVersion(char* buffer)
{
    Fill(buffer, g_texts["GetFWVersion"]);
    return Call("GetFWVersion", "", 1);
}
SIM_EXPORT int32_t SetPowerLevel(int32_t level, int32_t flag)
{
    return Call("SetPowerLevel", N(level) + " " + N(flag), 1);
}
SIM_EXPORT int32_t SetFrequency(int32_t variant, const char* value, int32_t flag)
{
    return Call("SetFrequency", N(variant) + " " + Text(value) + " " + N(flag), 1);
}
SIM_EXPORT int32_t SetHopChannelSpacing(const char* value, int32_t flag)
{
    return Call("SetHopChannelSpacing", Text(value) + " " + N(flag), 1);
}
SIM_EXPORT int32_t SetListenBeforeTalk(int32_t value, int32_t flag)
{
    return Call("SetListenBeforeTalk", N(value) + " " + N(flag), 1);
}
#endif
