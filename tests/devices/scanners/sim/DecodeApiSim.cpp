// A stand-in for DecodeAPI.DLL in the decode-device interface (vendor/DecodeAPI.h): the
// decoder slots, message requests answered by posting message 1039 from the library's
// own thread through the host calls the test handed it, event requests answered by
// setting event 1, the decoded strings, and the decoder parameter table. `Sim_` controls
// inject a decoded text, overstate the length the library reports, set the slots and
// the supported parameters, arm failures, and read the call log.
#include "SimHost.h"
#include "SimSupport.h"

#include "devices/scanners/vendor/DecodeAPI.h"

#include <vector>

namespace {

sim::Library g_library;
std::mutex g_lock;
SimHostCalls g_host{};
uint32_t g_slots[DECODEAPI_DEVICE_SLOTS] = {0, 1, 2, 3};
int32_t g_nextRequest = 10;

struct MessageRequest {
    int32_t id = -1;
    uint64_t window = 0;
    uint32_t message = 0;
};
MessageRequest g_messageRequest;
int32_t g_eventRequest = -1;
void* g_decodedEvent = nullptr;

struct Decoded {
    std::u16string text;
    uint32_t symbology = 0;
};
std::map<int32_t, std::deque<Decoded>> g_decoded;  // by request, in the order decoded
Decoded g_pendingRead;                 // answers the next event request
bool g_hasPendingRead = false;
uint32_t g_overstate = 0;              // added to the length the strings report
std::map<uint32_t, int32_t> g_params;  // identifier to value; missing: not supported

}  // namespace

SIM_EXPORT int32_t DecodeEnumDevices(uint32_t slots[DECODEAPI_DEVICE_SLOTS])
{
    g_library.Log("DecodeEnumDevices()");
    if (g_library.TakeFailure("DecodeEnumDevices") != 0)
        return 0;
    std::lock_guard<std::mutex> guard(g_lock);
    for (int i = 0; i < DECODEAPI_DEVICE_SLOTS; ++i)
        slots[i] = g_slots[i];
    return 1;
}

SIM_EXPORT int32_t DecodeCancelRequest(uint32_t, int32_t request)
{
    g_library.Log("DecodeCancelRequest(" + std::to_string(request) + ")");
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_messageRequest.id == request)
        g_messageRequest = MessageRequest{};
    if (g_eventRequest == request) {
        g_eventRequest = -1;
        g_decodedEvent = nullptr;
    }
    return 1;
}

SIM_EXPORT int32_t DecodePostRequestMsgEx(uint32_t device, uint32_t kind, uint64_t window, uint32_t message,
                                          uint32_t message2)
{
    g_library.Log("DecodePostRequestMsgEx(" + std::to_string(device != 0) + "," + std::to_string(kind) + "," +
                  std::to_string(message) + "," + std::to_string(message2) + ")");
    if (g_library.TakeFailure("DecodePostRequestMsgEx") != 0)
        return -1;
    std::lock_guard<std::mutex> guard(g_lock);
    g_messageRequest = MessageRequest{++g_nextRequest, window, message};
    return g_messageRequest.id;
}

SIM_EXPORT int32_t DecodePostRequestEventEx(uint32_t, uint32_t kind, void* event1, void*)
{
    g_library.Log("DecodePostRequestEventEx(" + std::to_string(kind) + ")");
    std::lock_guard<std::mutex> guard(g_lock);
    g_eventRequest = ++g_nextRequest;
    g_decodedEvent = event1;
    if (g_hasPendingRead) {
        g_decoded[g_eventRequest].push_back(g_pendingRead);
        g_hasPendingRead = false;
        const SimHostCalls host = g_host;
        void* event = event1;
        g_library.RunOnWorker([host, event] {
            if (host.setEvent != nullptr)
                host.setEvent(event);
        });
    }
    return g_eventRequest;
}

SIM_EXPORT int32_t DecodeSoftTrigger(uint32_t, uint32_t mode, int32_t timeout)
{
    g_library.Log("DecodeSoftTrigger(" + std::to_string(mode) + "," + std::to_string(timeout) + ")");
    return 1;
}

SIM_EXPORT int32_t DecodeReadString(uint32_t, int32_t request, uint32_t* length, uint16_t* buffer, uint32_t capacity,
                                    uint32_t* symbology)
{
    g_library.Log("DecodeReadString(" + std::to_string(buffer != nullptr) + "," + std::to_string(capacity) + ")");
    if (g_library.TakeFailure("DecodeReadString") != 0)
        return 0;
    std::lock_guard<std::mutex> guard(g_lock);
    const auto found = g_decoded.find(request);
    if (found == g_decoded.end() || found->second.empty())
        return 0;
    const Decoded decoded = found->second.front();
    // The length is the whole text's, also when the buffer holds less of it.
    const uint32_t count = std::min<uint32_t>(capacity, static_cast<uint32_t>(decoded.text.size()));
    for (uint32_t i = 0; buffer != nullptr && i < count; ++i)
        buffer[i] = decoded.text[i];
    *length = static_cast<uint32_t>(decoded.text.size()) + g_overstate;
    *symbology = decoded.symbology;
    if (buffer != nullptr)
        found->second.pop_front();
    return 1;
}

SIM_EXPORT int32_t DecodeGetParams(DecoderParam* table, uint32_t count)
{
    g_library.Log("DecodeGetParams(" + std::to_string(count) + ")");
    if (g_library.TakeFailure("DecodeGetParams") != 0)
        return 0;
    std::lock_guard<std::mutex> guard(g_lock);
    for (uint32_t i = 0; i < count; ++i) {
        const auto found = g_params.find(table[i].identifier);
        table[i].value = found == g_params.end() ? -1 : found->second;
    }
    return 1;
}

SIM_EXPORT int32_t DecodeSetParams(DecoderParam* table, uint32_t count)
{
    std::string entries;
    for (uint32_t i = 0; i < count; ++i)
        if (table[i].value == 1)
            entries += (entries.empty() ? "" : ",") + std::to_string(table[i].identifier);
    g_library.Log("DecodeSetParams(" + std::to_string(count) + ";" + entries + ")");
    if (g_library.TakeFailure("DecodeSetParams") != 0)
        return 0;
    std::lock_guard<std::mutex> guard(g_lock);
    for (uint32_t i = 0; i < count; ++i)
        g_params[table[i].identifier] = table[i].value;
    return 1;
}

// ---- Controls -------------------------------------------------------------------------

SIM_EXPORT void Sim_Reset(void)
{
    g_library.Reset();
    std::lock_guard<std::mutex> guard(g_lock);
    g_nextRequest = 10;
    const uint32_t slots[DECODEAPI_DEVICE_SLOTS] = {0, 1, 2, 3};
    std::copy(std::begin(slots), std::end(slots), g_slots);
    g_messageRequest = MessageRequest{};
    g_eventRequest = -1;
    g_decodedEvent = nullptr;
    g_decoded.clear();
    g_hasPendingRead = false;
    g_overstate = 0;
    g_params.clear();
}

SIM_EXPORT void Sim_SetHost(const SimHostCalls* host)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_host = host != nullptr ? *host : SimHostCalls{};
}

SIM_EXPORT void Sim_SetSlots(const uint32_t* slots)
{
    std::lock_guard<std::mutex> guard(g_lock);
    std::copy(slots, slots + DECODEAPI_DEVICE_SLOTS, g_slots);
}

// A parameter the decoder supports, with its value.
SIM_EXPORT void Sim_SetParam(uint32_t identifier, int32_t value)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_params[identifier] = value;
}

SIM_EXPORT int32_t Sim_GetParam(uint32_t identifier)
{
    std::lock_guard<std::mutex> guard(g_lock);
    const auto found = g_params.find(identifier);
    return found == g_params.end() ? -1 : found->second;
}

// The reported lengths are this much longer than what was delivered.
SIM_EXPORT void Sim_Overstate(uint32_t extra)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_overstate = extra;
}

// A decoded text for the message request, posted from the library's own thread with the
// given first parameter (0: the text's length in bytes with its terminator).
SIM_EXPORT void Sim_InjectDecoded(const uint16_t* text, uint32_t length, uint32_t symbology, uint32_t firstParameter)
{
    Decoded decoded{std::u16string(text, text + length), symbology};
    g_library.RunOnWorker([decoded, firstParameter] {
        MessageRequest request;
        SimHostCalls host;
        {
            std::lock_guard<std::mutex> guard(g_lock);
            request = g_messageRequest;
            host = g_host;
            if (request.id == -1 || host.post == nullptr)
                return;
            g_decoded[request.id].push_back(decoded);
        }
        const uint32_t bytes =
            firstParameter != 0 ? firstParameter : static_cast<uint32_t>((decoded.text.size() + 1) * 2);
        host.post(request.window, request.message, bytes, request.id);
    });
}

// The decoded text the next event request is answered with.
SIM_EXPORT void Sim_AnswerRead(const uint16_t* text, uint32_t length, uint32_t symbology)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_pendingRead = Decoded{std::u16string(text, text + length), symbology};
    g_hasPendingRead = true;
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
