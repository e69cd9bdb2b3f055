// A stand-in for SCNAPI32.DLL: the 21 exports of vendor/ScnApi.h over a list of devices,
// one outstanding message-mode request and a queue of labels for the blocking read.
// `Sim_` controls add devices, inject labels (1035 posted from the library's own thread
// through the host table, offsets and lengths as the test says), set the decoder list,
// arm an export's next failure and read the call log.
#include "SimHost.h"
#include "SimSupport.h"

#include "devices/scanners/vendor/ScnApi.h"

#include <cstdlib>
#include <set>
#include <vector>

namespace {

// The scan buffers handed out and not deallocated. They are the library's own and go
// with it: a reset (a library loaded afresh) and the library's unloading free those a
// caller left behind, as a driver closing with a request outstanding does. Declared
// first, so they go only after the library's own thread has ended.
struct ScanBuffers {
    // Looking a pointer up here tells whether it is a live buffer without reading the memory
    // behind it.
    std::set<ScnScanBuffer*> live;
    bool Holds(ScnScanBuffer* buffer) const { return live.count(buffer) == 1; }
    void FreeAll()
    {
        for (ScnScanBuffer* buffer : live)
            std::free(buffer);
        // Emptying the set keeps a later reset or the destructor from freeing the same buffers
        // again.
        live.clear();
    }
    ~ScanBuffers() { FreeAll(); }
};
ScanBuffers g_buffers;
// What a request or read on a buffer the library does not hold gives.
constexpr uint32_t kUnknownBuffer = 0xA0000005u;

sim::Library g_library;
std::mutex g_lock;
SimHostCalls g_host{};

// A device's handle is its position in g_devices plus one. Its two results apply on each open or
// enable of this device, while Sim_FailNext arms an export whatever the device.
struct Device {
    std::u16string name;
    std::u16string description;
    uint32_t openResult = 0;
    uint32_t enableResult = 0;
};
std::vector<Device> g_devices;
size_t g_searchPosition = 0;  // the next device the search hands out

// The offset and length are only what the buffer will claim. The data itself is written directly
// behind the header, so a test can make the claim differ from the bytes.
struct Label {
    std::string data;
    uint32_t codeId = 0;
    uint32_t offset = SCNAPI_SCAN_HEADER_BYTES;
    uint32_t length = 0;
};
// Serves SCAN_ReadLabelWait_W alone; labels for message-mode requests wait in g_injected, and
// neither queue feeds the other.
std::deque<Label> g_waitLabels;
std::deque<Label> g_injected;  // labels waiting for a message-mode request

// A null buffer means that no request is outstanding.
struct Request {
    ScnScanBuffer* buffer = nullptr;
    uint64_t window = 0;
    uint32_t message = 0;
    uint32_t id = 0;
};
Request g_request;
// Starts at 1 so that a real request differs from the empty one, whose id is 0. A reset does not
// turn it back, so an id kept from before the reset does not match the requests that follow.
uint32_t g_nextRequest = 1;

std::string g_decoders;
uint32_t g_reportedDecoderCount = 0;  // 0: the list's own length
uint32_t g_twoDigit = 0;
uint32_t g_fiveDigit = 0;

// Keeps the low seven bits of each unit, so text outside ASCII changes: 0xE9 becomes 0x69, the
// letter i. A null pointer gives an empty string.
std::string Narrow(const uint16_t* text)
{
    std::string narrow;
    for (; text != nullptr && *text != 0; ++text)
        narrow += static_cast<char>(*text & 0x7F);
    return narrow;
}

// The room counts units including the terminator and must be at least 1, since the zero is written
// even when nothing else fits. With room 4, "SCAN" is stored as "SCA" and a zero.
void CopyUnits(uint16_t* out, size_t room, const std::u16string& text)
{
    size_t i = 0;
    for (; i + 1 < room && i < text.size(); ++i)
        out[i] = text[i];
    out[i] = 0;
}

// Callers hold g_lock and have checked that the buffer is live. The bytes are copied without a
// terminator, so the reader depends on the length reported.
void WriteLabel(ScnScanBuffer* buffer, const Label& label)
{
    const uint32_t room = SCNAPI_SCAN_DATA_BYTES;
    std::memcpy(reinterpret_cast<char*>(buffer) + SCNAPI_SCAN_HEADER_BYTES, label.data.data(),
                std::min<size_t>(label.data.size(), room));
    buffer->dataOffset = label.offset;
    buffer->dataLength = label.length;
    buffer->codeId = label.codeId;
}

// Ends the outstanding request with the first held label, if both are there.
void DeliverLabel()
{
    Request request;
    SimHostCalls host;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        request = g_request;
        host = g_host;
        // This runs both when a label is injected and when a request arrives, so whichever comes
        // second finds the other. If something is missing, the label stays queued and the request
        // stays outstanding.
        if (request.buffer == nullptr || host.post == nullptr || g_injected.empty())
            return;
        WriteLabel(request.buffer, g_injected.front());
        g_injected.pop_front();
        // Cleared before the message is posted, so one request takes one label, and a new request
        // made in answer to the message is not wiped out.
        g_request = Request{};
    }
    // Posted with g_lock released, so the host may call back into the exports. The buffer's
    // address travels as the second parameter.
    host.post(request.window, request.message, 0, static_cast<int64_t>(reinterpret_cast<uintptr_t>(request.buffer)));
}

// Finds the export's armed failure and logs the call.
uint32_t Call(const char* name, const std::string& arguments)
{
    g_library.Log(std::string(name) + "(" + arguments + ")");
    // Failures are armed as signed numbers; the cast keeps the bits, so -1610612733 becomes
    // 0xA0000003. Zero means that the call goes ahead.
    return static_cast<uint32_t>(g_library.TakeFailure(name));
}

}  // namespace

SIM_EXPORT uint32_t SCAN_FindFirst_W(ScnDeviceSearch* record, uint32_t* search)
{
    if (const uint32_t code = Call("SCAN_FindFirst_W", std::to_string(record->allocated) + "," +
                                                           std::to_string(record->used)))
        return code;
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_devices.empty())
        return SCNAPI_NO_MORE_ITEMS;
    *search = 1;
    // The first device is handed out here, so the search goes on at index 1. With two devices,
    // SCAN_FindNext_W gives the second, moves to 2 and then reports no more items. There is one
    // position for all searches: another SCAN_FindFirst_W starts it over, and the search handle is
    // not checked.
    g_searchPosition = 1;
    CopyUnits(record->name, std::size(record->name), g_devices[0].name);
    CopyUnits(record->description, std::size(record->description), g_devices[0].description);
    return 0;
}

SIM_EXPORT uint32_t SCAN_FindNext_W(ScnDeviceSearch* record, uint32_t search)
{
    if (const uint32_t code = Call("SCAN_FindNext_W", std::to_string(search)))
        return code;
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_searchPosition >= g_devices.size())
        return SCNAPI_NO_MORE_ITEMS;
    CopyUnits(record->name, std::size(record->name), g_devices[g_searchPosition].name);
    CopyUnits(record->description, std::size(record->description), g_devices[g_searchPosition].description);
    ++g_searchPosition;
    return 0;
}

SIM_EXPORT uint32_t SCAN_FindClose(uint32_t search)
{
    return Call("SCAN_FindClose", std::to_string(search));
}

SIM_EXPORT uint32_t SCAN_Open(const uint16_t* name, uint32_t* device)
{
    const std::string narrow = Narrow(name);
    if (const uint32_t code = Call("SCAN_Open", narrow))
        return code;
    std::lock_guard<std::mutex> guard(g_lock);
    for (size_t i = 0; i < g_devices.size(); ++i) {
        std::string candidate;
        for (char16_t unit : g_devices[i].name)
            candidate += static_cast<char>(unit);
        if (candidate == narrow) {
            // The device's own failure is returned before the handle is written. If two devices
            // share a name, the first one added decides.
            if (g_devices[i].openResult != 0)
                return g_devices[i].openResult;
            *device = static_cast<uint32_t>(i + 1);
            return 0;
        }
    }
    return 0xA0000003u;
}

SIM_EXPORT uint32_t SCAN_Enable(uint32_t device)
{
    if (const uint32_t code = Call("SCAN_Enable", std::to_string(device)))
        return code;
    std::lock_guard<std::mutex> guard(g_lock);
    // Handles run from 1 to the number of devices: with two devices, 2 reads index 1, while 0 and
    // 3 give the error. Whether the device was opened is not tracked.
    return device >= 1 && device <= g_devices.size() ? g_devices[device - 1].enableResult : 0xA0000004u;
}

SIM_EXPORT uint32_t SCAN_Disable(uint32_t device)
{
    return Call("SCAN_Disable", std::to_string(device));
}

SIM_EXPORT uint32_t SCAN_Close(uint32_t device)
{
    return Call("SCAN_Close", std::to_string(device));
}

SIM_EXPORT uint32_t SCAN_GetScanParameters_W(uint32_t device, ScnScanParameters* record)
{
    // The record is only logged, not filled in, so the caller keeps the values it passed.
    return Call("SCAN_GetScanParameters_W", std::to_string(device) + "," + std::to_string(record->allocated) + "," +
                                                std::to_string(record->used));
}

SIM_EXPORT uint32_t SCAN_SetScanParameters_W(uint32_t device, ScnScanParameters* record)
{
    return Call("SCAN_SetScanParameters_W", std::to_string(device) + ",12=" + std::to_string(record->acceptAll));
}

SIM_EXPORT ScnScanBuffer* SCAN_AllocateBuffer_W(uint32_t text, uint32_t size)
{
    // This export returns a pointer, so whichever failure code is armed shows up as null.
    if (Call("SCAN_AllocateBuffer_W", std::to_string(text) + "," + std::to_string(size)) != 0)
        return nullptr;
    // The size asked for covers the data alone; the header is added to it, and allocated reports
    // the sum. The memory starts zeroed.
    auto* buffer = static_cast<ScnScanBuffer*>(std::calloc(1, SCNAPI_SCAN_HEADER_BYTES + size));
    buffer->allocated = SCNAPI_SCAN_HEADER_BYTES + size;
    std::lock_guard<std::mutex> guard(g_lock);
    g_buffers.live.insert(buffer);
    return buffer;
}

SIM_EXPORT uint32_t SCAN_DeallocateBuffer_W(ScnScanBuffer* buffer)
{
    std::lock_guard<std::mutex> guard(g_lock);
    // Only a buffer still in the set is freed, so a second deallocation, or a pointer from
    // elsewhere, is logged as unknown and its memory is left alone.
    const bool known = g_buffers.live.erase(buffer) == 1;
    if (known)
        std::free(buffer);
    // Drops a request that still points to this buffer; otherwise the next label would be written
    // into freed memory.
    if (g_request.buffer == buffer)
        g_request = Request{};
    g_library.Log(std::string("SCAN_DeallocateBuffer_W(") + (known ? "buffer" : "unknown") + ")");
    // The armed failure is taken last here, so it changes only the result: the buffer has been
    // released by then.
    return static_cast<uint32_t>(g_library.TakeFailure("SCAN_DeallocateBuffer_W"));
}

SIM_EXPORT uint32_t SCAN_ReadLabelMsg_W(uint32_t device, ScnScanBuffer* buffer, uint64_t window, uint32_t message,
                                        uint32_t timeout, uint32_t* request)
{
    if (const uint32_t code = Call("SCAN_ReadLabelMsg_W", std::to_string(device) + "," + std::to_string(message) +
                                                              "," + std::to_string(timeout)))
        return code;
    std::lock_guard<std::mutex> guard(g_lock);
    // The label is written later on another thread, so a buffer that is not live is refused now.
    if (!g_buffers.Holds(buffer))
        return kUnknownBuffer;
    // Replaces a request still outstanding without posting anything for it; the earlier buffer
    // stays allocated.
    g_request = Request{buffer, window, message, g_nextRequest++};
    *request = g_request.id;
    // Labels injected earlier are delivered now. DeliverLabel must first get g_lock, which is held
    // until this call returns, so the caller's request id is written before the message can be
    // posted.
    if (!g_injected.empty())
        g_library.RunOnWorker(DeliverLabel);
    return 0;
}

SIM_EXPORT uint32_t SCAN_CancelRead(uint32_t device, uint32_t request)
{
    if (const uint32_t code = Call("SCAN_CancelRead", std::to_string(device)))
        return code;
    std::lock_guard<std::mutex> guard(g_lock);
    // An id that is no longer outstanding changes nothing and still gives 0. A cancelled request
    // posts no message, and its buffer remains the caller's to deallocate.
    if (g_request.id == request)
        g_request = Request{};
    return 0;
}

SIM_EXPORT uint32_t SCAN_ReadLabelWait_W(uint32_t device, ScnScanBuffer* buffer, uint32_t timeout)
{
    if (const uint32_t code = Call("SCAN_ReadLabelWait_W", std::to_string(device) + "," + std::to_string(timeout)))
        return code;
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_buffers.Holds(buffer))
        return kUnknownBuffer;
    // The read does not wait: with no label queued it reports the timeout at once, and the timeout
    // argument is only logged.
    if (g_waitLabels.empty())
        return SCNAPI_READ_TIMEOUT;
    WriteLabel(buffer, g_waitLabels.front());
    g_waitLabels.pop_front();
    return 0;
}

SIM_EXPORT uint32_t SCAN_SetSoftTrigger(uint32_t device, uint32_t* value)
{
    return Call("SCAN_SetSoftTrigger", std::to_string(device) + "," + std::to_string(*value));
}

SIM_EXPORT uint32_t SCAN_SetEnabledDecoders(uint32_t device, ScnEnabledDecoders* record)
{
    // The ids are bytes without a terminator, so the count sets the length. It is capped at 128: a
    // record claiming 200 is read as 128.
    std::string ids(reinterpret_cast<const char*>(record->ids), std::min<uint32_t>(record->count, 128));
    if (const uint32_t code = Call("SCAN_SetEnabledDecoders", std::to_string(device) + "," + ids))
        return code;
    std::lock_guard<std::mutex> guard(g_lock);
    g_decoders = ids;
    return 0;
}

SIM_EXPORT uint32_t SCAN_GetEnabledDecoders(uint32_t device, ScnEnabledDecoders* record)
{
    if (const uint32_t code = Call("SCAN_GetEnabledDecoders", std::to_string(device)))
        return code;
    std::lock_guard<std::mutex> guard(g_lock);
    const size_t count = std::min<size_t>(g_decoders.size(), sizeof(record->ids));
    std::memcpy(record->ids, g_decoders.data(), count);
    // The claimed count may differ from the bytes copied. With three decoders and a reported count
    // of 500, three ids are written and the record says 500, which shows how a caller copes with a
    // count beyond its array.
    record->count = g_reportedDecoderCount != 0 ? g_reportedDecoderCount : static_cast<uint32_t>(count);
    return 0;
}

SIM_EXPORT uint32_t SCAN_SetDecoderParams(uint32_t device, const uint8_t* decoder, ScnDecoderParameters* record)
{
    // Nothing is stored; the log is the only trace of these values, and SCAN_GetDecoderParams does
    // not give them back.
    return Call("SCAN_SetDecoderParams", std::to_string(device) + "," + static_cast<char>(decoder[0]) + ",used=" +
                                             std::to_string(record->used) + ",12=" + std::to_string(record->lengthOne) +
                                             ",16=" + std::to_string(record->lengthTwo) +
                                             ",20=" + std::to_string(record->switchOn));
}

SIM_EXPORT uint32_t SCAN_GetDecoderParams(uint32_t device, const uint8_t* decoder, ScnDecoderParameters* record)
{
    if (const uint32_t code = Call("SCAN_GetDecoderParams", std::to_string(device) + "," +
                                                                static_cast<char>(decoder[0]) +
                                                                ",used=" + std::to_string(record->used)))
        return code;
    record->decoder = decoder[0];
    // The lengths are fixed at 4 and 55 for each decoder, and the fields not assigned here keep
    // what the caller put in them.
    record->lengthOne = 4;
    record->lengthTwo = 55;
    return 0;
}

SIM_EXPORT uint32_t SCAN_SetUPCEANParams(uint32_t device, ScnUpcEanParameters* record)
{
    if (const uint32_t code = Call("SCAN_SetUPCEANParams", std::to_string(device) + "," +
                                                               std::to_string(record->twoDigitAddOn) + "," +
                                                               std::to_string(record->fiveDigitAddOn)))
        return code;
    std::lock_guard<std::mutex> guard(g_lock);
    // Kept for SCAN_GetUPCEANParams; Sim_SetDecoders overwrites the same two values.
    g_twoDigit = record->twoDigitAddOn;
    g_fiveDigit = record->fiveDigitAddOn;
    return 0;
}

SIM_EXPORT uint32_t SCAN_GetUPCEANParams(uint32_t device, ScnUpcEanParameters* record)
{
    if (const uint32_t code = Call("SCAN_GetUPCEANParams", std::to_string(device)))
        return code;
    std::lock_guard<std::mutex> guard(g_lock);
    record->twoDigitAddOn = g_twoDigit;
    record->fiveDigitAddOn = g_fiveDigit;
    return 0;
}

// ---- Controls -------------------------------------------------------------------------

SIM_EXPORT void Sim_Reset(void)
{
    // Comes before g_lock is taken, because a job on the library's thread may need that lock to
    // finish.
    g_library.Reset();
    std::lock_guard<std::mutex> guard(g_lock);
    g_devices.clear();
    g_waitLabels.clear();
    g_injected.clear();
    g_request = Request{};
    // The request is dropped first, under the same lock, so no delivery can find a buffer that is
    // freed here. The host table and the request counter outlast the reset.
    g_buffers.FreeAll();
    g_decoders.clear();
    g_reportedDecoderCount = 0;
    g_twoDigit = 0;
    g_fiveDigit = 0;
}

SIM_EXPORT void Sim_SetHost(const SimHostCalls* host)
{
    std::lock_guard<std::mutex> guard(g_lock);
    // The table is copied, so the caller need not keep its own. Null leaves an empty table: labels
    // and requests are then held, and setting a host later does not deliver them until a label is
    // injected or a read is requested.
    g_host = host != nullptr ? *host : SimHostCalls{};
}

// A scanning device: its name, description and the results its open and enable give.
SIM_EXPORT void Sim_AddDevice(const char* name, const char* description, uint32_t openResult, uint32_t enableResult)
{
    Device device;
    for (const char* c = name; *c != 0; ++c)
        device.name += static_cast<char16_t>(*c);
    for (const char* c = description; *c != 0; ++c)
        device.description += static_cast<char16_t>(*c);
    device.openResult = openResult;
    device.enableResult = enableResult;
    // The order of adding fixes both the search order and the handles: the third device added
    // opens as 3.
    std::lock_guard<std::mutex> guard(g_lock);
    g_devices.push_back(device);
}

// A label read: held until a message-mode request is outstanding, then, on the library's
// thread, it ends that request (1035 with status 0 and the buffer); `length` is what the
// buffer reports (UINT32_MAX: the data's own), `offset` where it says the data lies.
SIM_EXPORT void Sim_InjectLabel(const char* data, uint32_t codeId, uint32_t offset, uint32_t length)
{
    {
        std::lock_guard<std::mutex> guard(g_lock);
        // For "ABC", a length of UINT32_MAX reports 3, while a length of 10 reports 10 although
        // only three bytes are written.
        g_injected.push_back(
            Label{data, codeId, offset, length == UINT32_MAX ? static_cast<uint32_t>(std::strlen(data)) : length});
    }
    // The label is queued before the job starts, so the job finds it. With no request outstanding
    // the job does nothing, and SCAN_ReadLabelMsg_W starts another.
    g_library.RunOnWorker(DeliverLabel);
}

// Ends the outstanding request with a status other than a label read.
SIM_EXPORT void Sim_EndRequest(uint32_t status)
{
    g_library.RunOnWorker([status] {
        Request request;
        SimHostCalls host;
        {
            std::lock_guard<std::mutex> guard(g_lock);
            request = g_request;
            host = g_host;
            // Unlike a label, a status is not held: without an outstanding request it is lost.
            // Queued labels and the buffer's contents stay as they are.
            if (request.buffer == nullptr || host.post == nullptr)
                return;
            g_request = Request{};
        }
        host.post(request.window, request.message, status,
                  static_cast<int64_t>(reinterpret_cast<uintptr_t>(request.buffer)));
    });
}

// A label the next blocking read returns (same arguments as Sim_InjectLabel).
SIM_EXPORT void Sim_QueueReadLabel(const char* data, uint32_t codeId, uint32_t offset, uint32_t length)
{
    std::lock_guard<std::mutex> guard(g_lock);
    // No job is started, since the blocking read takes the label from the queue itself.
    g_waitLabels.push_back(
        Label{data, codeId, offset, length == UINT32_MAX ? static_cast<uint32_t>(std::strlen(data)) : length});
}

// Whether a message-mode request is outstanding.
SIM_EXPORT int32_t Sim_RequestOutstanding(void)
{
    std::lock_guard<std::mutex> guard(g_lock);
    // The request is cleared before its message is posted, so 0 can be seen shortly before the
    // host receives that message.
    return g_request.buffer != nullptr ? 1 : 0;
}

// Buffers allocated and not freed.
SIM_EXPORT int32_t Sim_LiveBuffers(void)
{
    std::lock_guard<std::mutex> guard(g_lock);
    // A buffer whose request has ended or been cancelled still counts until it is deallocated or
    // the library is reset.
    return static_cast<int32_t>(g_buffers.live.size());
}

// The decoder list and add-on switches the library reports; `reportedCount` (0: the
// list's length) is the count the record claims.
SIM_EXPORT void Sim_SetDecoders(const char* ids, uint32_t reportedCount, uint32_t twoDigit, uint32_t fiveDigit)
{
    std::lock_guard<std::mutex> guard(g_lock);
    // Replaces the list that SCAN_SetEnabledDecoders stored, and a later call of that export
    // replaces this one in turn.
    g_decoders = ids;
    g_reportedDecoderCount = reportedCount;
    g_twoDigit = twoDigit;
    g_fiveDigit = fiveDigit;
}

SIM_EXPORT int32_t Sim_Pending(void)
{
    return g_library.Pending();
}

SIM_EXPORT void Sim_FailNext(const char* exportName, int32_t code)
{
    // The name must be spelled as the export passes it when it asks for its failure, for example
    // "SCAN_Open".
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
