// A stand-in for decoder.dll: the ten exports of the vendor's interface (vendor/Decoder.h)
// over a queue of results that a test fills with `Sim_QueueResult`. Each asynchronous
// decode takes the next result and announces it by setting the driver's event from the
// library's own thread. A table of symbologies answers the configuration records (some
// need the range record, some are not supported). `Sim_` controls also set the largest
// message, overstate a result's length, arm an export's next failure and read the log.
#include "SimHost.h"
#include "SimSupport.h"

#include "devices/scanners/vendor/Decoder.h"

#include <cstdio>
#include <vector>

namespace {

sim::Library g_library;
std::mutex g_lock;
SimHostCalls g_host{};
void* g_event = nullptr;

struct Result {
    uint8_t codeId = 0;
    std::string data;
    uint16_t reportedLength = 0;
};
std::deque<Result> g_queued;
Result g_current;
int32_t g_maxChars = 64;  // negative: decGetMaxMessageChars fails

constexpr uint32_t kIndexes = 44;
struct Symbology {
    uint32_t flags = 0;
    bool supported = true;
    bool needsRange = false;
};
Symbology g_symbologies[kIndexes];

void ResetSymbologies()
{
    for (Symbology& symbology : g_symbologies)
        symbology = Symbology{};
    g_symbologies[6].needsRange = true;   // Code 39 has a length range
    g_symbologies[13].supported = false;  // one the scanner does not know
}

}  // namespace

SIM_EXPORT int32_t decConnect(void)
{
    g_library.Log("decConnect()");
    return g_library.TakeFailure("decConnect");
}

SIM_EXPORT int32_t decDisconnect(void)
{
    g_library.Log("decDisconnect()");
    g_library.StopWorker();  // an announcement under way reaches the event first
    std::lock_guard<std::mutex> guard(g_lock);
    g_event = nullptr;
    return g_library.TakeFailure("decDisconnect");
}

SIM_EXPORT int32_t decInitAsyncDecode(void* event)
{
    g_library.Log("decInitAsyncDecode()");
    if (const int32_t code = g_library.TakeFailure("decInitAsyncDecode"))
        return code;
    std::lock_guard<std::mutex> guard(g_lock);
    g_event = event;
    return 0;
}

SIM_EXPORT int32_t decAsyncDecode(uint32_t timeout, uint32_t reserved)
{
    g_library.Log("decAsyncDecode(" + std::to_string(timeout) + "," + std::to_string(reserved) + ")");
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_queued.empty() || g_event == nullptr)
        return 0;  // decodes until cancelled
    g_current = g_queued.front();
    g_queued.pop_front();
    void* event = g_event;
    g_library.RunOnWorker([event] {
        if (g_host.setEvent != nullptr)
            g_host.setEvent(event);
    });
    return 0;
}

SIM_EXPORT int32_t decCancelAsyncDecode(void)
{
    g_library.Log("decCancelAsyncDecode()");
    return 0;
}

SIM_EXPORT int32_t decGetAsyncDecodeResult(uint8_t* buffer, uint8_t* codeId, uint8_t* aimId, uint8_t* aimModifier,
                                           uint16_t* length)
{
    g_library.Log("decGetAsyncDecodeResult()");
    if (const int32_t code = g_library.TakeFailure("decGetAsyncDecodeResult"))
        return code;
    std::lock_guard<std::mutex> guard(g_lock);
    // Never more than the buffer the driver sized by the largest message.
    const size_t room = g_maxChars >= 0 ? static_cast<size_t>(g_maxChars) : 4096;
    const size_t count = std::min(g_current.data.size(), room);
    std::memcpy(buffer, g_current.data.data(), count);
    *codeId = g_current.codeId;
    *aimId = 'A';
    *aimModifier = '0';
    *length = g_current.reportedLength;
    return 0;
}

SIM_EXPORT int32_t decGetMaxMessageChars(uint16_t* count)
{
    g_library.Log("decGetMaxMessageChars()");
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_maxChars < 0)
        return 1;
    *count = static_cast<uint16_t>(g_maxChars);
    return 0;
}

SIM_EXPORT int32_t decEnableDisableSymbology(uint32_t index, uint32_t enable)
{
    g_library.Log("decEnableDisableSymbology(" + std::to_string(index) + "," + std::to_string(enable) + ")");
    if (const int32_t code = g_library.TakeFailure("decEnableDisableSymbology"))
        return code;
    std::lock_guard<std::mutex> guard(g_lock);
    for (uint32_t i = 0; i < kIndexes; ++i) {
        if (index != DECODER_ALL_SYMBOLOGIES && i != index)
            continue;
        if (enable)
            g_symbologies[i].flags |= DECODER_FLAG_ENABLED;
        else
            g_symbologies[i].flags &= ~DECODER_FLAG_ENABLED;
    }
    return 0;
}

SIM_EXPORT int32_t decReadSymbologyConfig(uint32_t which, uint32_t index, void* record)
{
    auto* words = static_cast<uint32_t*>(record);
    g_library.Log("decReadSymbologyConfig(" + std::to_string(which) + "," + std::to_string(index) + "," +
                  std::to_string(words[0]) + ")");
    if (const int32_t code = g_library.TakeFailure("decReadSymbologyConfig"))
        return code;
    std::lock_guard<std::mutex> guard(g_lock);
    if (index >= kIndexes || !g_symbologies[index].supported)
        return DECODER_CONFIG_NOT_SUPPORTED;
    const bool range = words[0] == sizeof(DecoderSymbologyRange);
    if (g_symbologies[index].needsRange != range)
        return DECODER_CONFIG_NEEDS_RANGE;
    words[2] = g_symbologies[index].flags;
    if (range) {
        words[3] = 4;
        words[4] = 48;
    }
    return 0;
}

SIM_EXPORT int32_t decWriteSymbologyConfig(uint32_t index, void* record)
{
    const auto* words = static_cast<const uint32_t*>(record);
    char entry[128];
    if (words[0] == sizeof(DecoderSymbologyRange))
        std::snprintf(entry, sizeof entry, "decWriteSymbologyConfig(%u,%u,%x,%u,%u)", index, words[0], words[2],
                      words[3], words[4]);
    else
        std::snprintf(entry, sizeof entry, "decWriteSymbologyConfig(%u,%u,%x)", index, words[0], words[2]);
    g_library.Log(entry);
    std::lock_guard<std::mutex> guard(g_lock);
    if (index < kIndexes)  // the enabled bit is the switch's, not the record's
        g_symbologies[index].flags =
            (words[2] & ~DECODER_FLAG_ENABLED) | (g_symbologies[index].flags & DECODER_FLAG_ENABLED);
    return 0;
}

// ---- Controls of the tests ------------------------------------------------------------

SIM_EXPORT void Sim_Reset(void)
{
    g_library.Reset();
    std::lock_guard<std::mutex> guard(g_lock);
    g_queued.clear();
    g_current = Result{};
    g_maxChars = 64;
    ResetSymbologies();
}

SIM_EXPORT void Sim_SetHost(const SimHostCalls* host)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_host = host != nullptr ? *host : SimHostCalls{};
}

// The result the next decode delivers; `overstate` is added to the length it reports.
SIM_EXPORT void Sim_QueueResult(uint8_t codeId, const char* data, int32_t overstate)
{
    std::lock_guard<std::mutex> guard(g_lock);
    Result result;
    result.codeId = codeId;
    result.data = data;
    result.reportedLength = static_cast<uint16_t>(result.data.size() + static_cast<size_t>(overstate));
    g_queued.push_back(std::move(result));
}

SIM_EXPORT void Sim_SetMaxChars(int32_t count)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_maxChars = count;
}

// The flag word the library keeps for a symbology index.
SIM_EXPORT uint32_t Sim_SymbologyFlags(uint32_t index)
{
    std::lock_guard<std::mutex> guard(g_lock);
    return index < kIndexes ? g_symbologies[index].flags : 0;
}

SIM_EXPORT int32_t Sim_Pending(void)
{
    return g_library.Pending();
}

SIM_EXPORT void Sim_FailNext(const char* exportName, int32_t code)
{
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
