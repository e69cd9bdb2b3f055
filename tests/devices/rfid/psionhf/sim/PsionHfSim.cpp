// A simulated HF module library, built as "PSION_HF_TagSys_Interface.dll" and (with
// PSION_HF_SIM_WAP4) as "PSION_HF_WAP4_Interface.dll": a field of tags the test sets, a
// tag memory that reads and writes use, a response the test sets for the tag information
// and the command pass-through, armed failures per export with the text the library then
// gives as its last error, and a call log of every export with the values it was passed.
#include "devices/rfid/psionhf/vendor/PsionHfInterface.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#define SIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr size_t kMemoryBytes = 8192;

std::vector<std::vector<uint8_t>> g_tags;
std::vector<uint8_t> g_memory(kMemoryBytes, 0);
std::vector<uint8_t> g_response;
// What the library reports instead of the response's own length or the number of tags.
constexpr int32_t kOwn = INT32_MIN;
int32_t g_reportedLength = kOwn;
int32_t g_reportedCount = kOwn;
int32_t g_numbers[3] = {};
std::map<std::string, std::u16string> g_failures;
std::u16string g_lastError;
std::string g_log;
int32_t g_connected = 0;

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

std::vector<uint8_t> Bytes(const char* hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; hex != nullptr && hex[i] != '\0' && hex[i + 1] != '\0'; i += 2) {
        const char pair[3] = {hex[i], hex[i + 1], '\0'};
        bytes.push_back(static_cast<uint8_t>(std::strtoul(pair, nullptr, 16)));
    }
    return bytes;
}

// An identifier as the log shows it: "null", or its bytes (8 for the TagSys library,
// which takes no length).
std::string Id(const uint8_t* id, int32_t length)
{
    if (id == nullptr)
        return "null";
    return Hex(id, static_cast<size_t>(std::max(length, 0)));
}

[[maybe_unused]] std::string Pointer(const void* pointer)
{
    return pointer != nullptr ? "set" : "null";
}

// Logs the call; 0 when the test armed a failure of this export (its text becomes the
// last error), 1 otherwise.
int32_t Call(const char* name, const std::string& details)
{
    g_log += name;
    if (!details.empty())
        g_log += " " + details;
    g_log += "\n";
    const auto failure = g_failures.find(name);
    if (failure == g_failures.end())
        return 1;
    g_lastError = failure->second;
    return 0;
}

std::u16string Wide(const char* text)
{
    std::u16string wide;
    for (size_t i = 0; text != nullptr && text[i] != '\0'; ++i)
        wide += static_cast<char16_t>(static_cast<uint8_t>(text[i]));
    return wide;
}

// The reported length, and the bytes of the response that fit the caller's buffer.
int32_t Respond(uint8_t* buffer, size_t capacity)
{
    if (buffer != nullptr)
        std::memcpy(buffer, g_response.data(), std::min(capacity, g_response.size()));
    return g_reportedLength != kOwn ? g_reportedLength : static_cast<int32_t>(g_response.size());
}

int32_t TagList(const char* name, int32_t a, int32_t b, const char* selector, uint8_t** ids, int32_t* count)
{
    if (Call(name, std::to_string(a) + " " + std::to_string(b) + " [" + (selector ? selector : "null") + "]") == 0)
        return 0;
    const size_t written = std::min<size_t>(g_tags.size(), PSION_HF_TAG_LIST_SIZE);
    for (size_t i = 0; i < written; ++i)
        std::memcpy(ids[i], g_tags[i].data(), PSION_HF_TAG_ID_BYTES);
    *count = g_reportedCount != kOwn ? g_reportedCount : static_cast<int32_t>(g_tags.size());
    return 1;
}

int32_t Read(const std::string& line, const char* name, int32_t start, int32_t length, uint8_t* data)
{
    if (Call(name, line) == 0)
        return 0;
    if (start < 0 || length < 0 || static_cast<size_t>(start) + static_cast<size_t>(length) > kMemoryBytes) {
        g_lastError = u"Address out of range";
        return 0;
    }
    std::memcpy(data, g_memory.data() + start, static_cast<size_t>(length));
    return 1;
}

int32_t Write(const std::string& line, const char* name, int32_t start, int32_t length, const uint8_t* data)
{
    if (Call(name, line) == 0)
        return 0;
    if (start < 0 || length < 0 || static_cast<size_t>(start) + static_cast<size_t>(length) > kMemoryBytes) {
        g_lastError = u"Address out of range";
        return 0;
    }
    std::memcpy(g_memory.data() + start, data, static_cast<size_t>(length));
    return 1;
}

}  // namespace

// ---- Controls of the tests ---------------------------------------------------------------

SIM_EXPORT void Sim_Reset()
{
    g_tags.clear();
    std::fill(g_memory.begin(), g_memory.end(), 0);
    g_response.clear();
    g_reportedLength = kOwn;
    g_reportedCount = kOwn;
    std::fill(std::begin(g_numbers), std::end(g_numbers), 0);
    g_failures.clear();
    g_lastError.clear();
    g_log.clear();
    g_connected = 0;
}
SIM_EXPORT const char* Sim_Log()
{
    return g_log.c_str();
}
SIM_EXPORT void Sim_ClearLog()
{
    g_log.clear();
}
// A tag of the field: 16 hexadecimal digits.
SIM_EXPORT void Sim_AddTag(const char* hex)
{
    std::vector<uint8_t> id = Bytes(hex);
    id.resize(PSION_HF_TAG_ID_BYTES, 0);
    g_tags.push_back(id);
}
// The count the tag list reports (INT32_MIN: the number of tags); buffers are written for at
// most 16 tags whatever the count.
SIM_EXPORT void Sim_SetReportedCount(int32_t count)
{
    g_reportedCount = count;
}
// The response of the tag information and of the command pass-through, and the length
// reported with it (INT32_MIN: its own).
SIM_EXPORT void Sim_SetResponse(const char* hex, int32_t reportedLength)
{
    g_response = Bytes(hex);
    g_reportedLength = reportedLength;
}
SIM_EXPORT void Sim_SetNumbers(int32_t x, int32_t y, int32_t z)
{
    g_numbers[0] = x;
    g_numbers[1] = y;
    g_numbers[2] = z;
}
SIM_EXPORT void Sim_SetMemory(int32_t start, const char* hex)
{
    const std::vector<uint8_t> bytes = Bytes(hex);
    std::copy(bytes.begin(), bytes.end(), g_memory.begin() + start);
}
SIM_EXPORT const char* Sim_Memory(int32_t start, int32_t length)
{
    static std::string text;
    text = Hex(g_memory.data() + start, static_cast<size_t>(length));
    return text.c_str();
}
// The export fails from now on; the library's last error is then the text.
SIM_EXPORT void Sim_Fail(const char* name, const char* errorText)
{
    g_failures[name] = Wide(errorText);
}
SIM_EXPORT int32_t Sim_Connected()
{
    return g_connected;
}

// ---- Exports of both libraries -----------------------------------------------------------

SIM_EXPORT int32_t IConnect()
{
    if (Call("IConnect", "") == 0)
        return 0;
    g_connected = 1;
    return 1;
}
SIM_EXPORT void IDisconnect()
{
    Call("IDisconnect", "");
    g_connected = 0;
}
SIM_EXPORT const char16_t* IGetLastErrorMsg()
{
    return g_lastError.c_str();
}

#ifndef PSION_HF_SIM_WAP4

// ---- PSION_HF_TagSys_Interface.dll -----------------------------------------------------------

SIM_EXPORT int32_t ISetTagISO15693(int32_t v1, int32_t v2, int32_t v3, int32_t v4, int32_t v5, uint8_t v6,
                                   int32_t v7, int32_t v8)
{
    std::string line;
    for (long long value : {static_cast<long long>(v1), static_cast<long long>(v2), static_cast<long long>(v3),
                            static_cast<long long>(v4), static_cast<long long>(v5), static_cast<long long>(v6),
                            static_cast<long long>(v7), static_cast<long long>(v8)})
        line += (line.empty() ? "" : " ") + std::to_string(value);
    return Call("ISetTagISO15693", line);
}
SIM_EXPORT int32_t IGetTagListISO15693(int32_t a, int32_t b, const char* selector, uint8_t** ids, int32_t* count)
{
    return TagList("IGetTagListISO15693", a, b, selector, ids, count);
}
SIM_EXPORT int32_t IGetSystemInfoISO15693(const uint8_t* id, int32_t* responseLength, uint8_t* response)
{
    if (Call("IGetSystemInfoISO15693", "id=" + Id(id, PSION_HF_TAG_ID_BYTES)) == 0)
        return 0;
    *responseLength = Respond(response, PSION_HF_INFO_BYTES);
    return 1;
}
SIM_EXPORT int32_t IReadTagISO15693(int32_t start, int32_t length, uint8_t* data, const uint8_t* id)
{
    return Read(std::to_string(start) + " " + std::to_string(length) + " id=" + Id(id, PSION_HF_TAG_ID_BYTES),
                "IReadTagISO15693", start, length, data);
}
SIM_EXPORT int32_t IWriteTagISO15693(int32_t start, int32_t length, const uint8_t* data, const uint8_t* id)
{
    return Write(std::to_string(start) + " " + std::to_string(length) + " data=" +
                     Hex(data, static_cast<size_t>(std::max(length, 0))) + " id=" + Id(id, PSION_HF_TAG_ID_BYTES),
                 "IWriteTagISO15693", start, length, data);
}

#else

// ---- PSION_HF_WAP4_Interface.dll -------------------------------------------------------------

SIM_EXPORT int32_t IGetTagList(int32_t a, int32_t b, const char* selector, uint8_t** ids, int32_t* count)
{
    return TagList("IGetTagList", a, b, selector, ids, count);
}
SIM_EXPORT int32_t IGetTagInfo(int32_t* x, int32_t* y, uint8_t* response, int32_t* responseLength,
                               const uint8_t* id, int32_t idLength, int32_t* z)
{
    if (Call("IGetTagInfo", "x=" + Pointer(x) + " y=" + Pointer(y) + " response=" + Pointer(response) +
                                " id=" + Id(id, idLength) + " " + std::to_string(idLength) + " z=" + Pointer(z)) ==
        0)
        return 0;
    *responseLength = Respond(response, PSION_HF_INFO_BYTES);
    if (x != nullptr)
        *x = g_numbers[0];
    if (y != nullptr)
        *y = g_numbers[1];
    if (z != nullptr)
        *z = g_numbers[2];
    return 1;
}
SIM_EXPORT int32_t IReadTag(int32_t start, int32_t length, uint8_t* data, const uint8_t* id, int32_t idLength)
{
    return Read(std::to_string(start) + " " + std::to_string(length) + " id=" + Id(id, idLength) + " " +
                    std::to_string(idLength),
                "IReadTag", start, length, data);
}
SIM_EXPORT int32_t IWriteTag(int32_t start, int32_t length, const uint8_t* data, const uint8_t* id, int32_t idLength)
{
    return Write(std::to_string(start) + " " + std::to_string(length) + " data=" +
                     Hex(data, static_cast<size_t>(std::max(length, 0))) + " id=" + Id(id, idLength) + " " +
                     std::to_string(idLength),
                 "IWriteTag", start, length, data);
}
SIM_EXPORT int32_t IExecuteCommand(const char* command, int32_t length, uint8_t* response, int32_t* responseLength)
{
    const std::string line = "[" + Hex(reinterpret_cast<const uint8_t*>(command), static_cast<size_t>(length)) +
                             "] " + std::to_string(length) + " response=" + std::to_string(*responseLength);
    if (Call("IExecuteCommand", line) == 0)
        return 0;
    *responseLength = Respond(response, PSION_HF_COMMAND_RESPONSE_BYTES);
    return 1;
}

#endif
