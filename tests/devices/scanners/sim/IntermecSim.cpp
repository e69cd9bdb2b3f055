// A stand-in for IntermecDLL.dll: the fifteen exports of the vendor's interface. Its
// own thread runs from IEnable until IDisable or IUninitialize; enabled, it appends
// injected scans to the driver's queue from that thread and posts message 1036 with the
// entry's key to the window whose handle it reads from the address it was given,
// through the host calls the test handed it. The queue is written through this
// library's own table of the queue's layout, not through the program's headers.
// `Sim_` controls set the read's answer (with a length that may overstate it), the
// configuration reply, the enumerated devices and symbologies, and arm failures.
#include "SimHost.h"
#include "SimSupport.h"

#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

// The driver's scan queue as the library knows it: a table pointer, the first entry, the
// last entry and the lock (the runtime's mutex) that both sides take around each change.
// An entry is a pointer-sized key, the text (the runtime's UTF-16 string), the 32-bit
// symbology code and the next entry; it is made with the runtime's `new`, as the driver
// frees it with `delete`.
namespace queue_layout {
constexpr size_t kFirst = 8;
constexpr size_t kLast = 16;
constexpr size_t kLock = 24;
constexpr size_t kEntryKey = 0;
constexpr size_t kEntryText = 8;
constexpr size_t kEntryCode = 8 + sizeof(std::u16string);
constexpr size_t kEntryNext = kEntryCode + 8;
constexpr size_t kEntrySize = kEntryNext + sizeof(void*);
}  // namespace queue_layout

void AppendScan(void* queue, uintptr_t key, const std::u16string& text, int32_t symbology)
{
    using namespace queue_layout;
    auto* base = static_cast<unsigned char*>(queue);
    auto* entry = static_cast<unsigned char*>(::operator new(kEntrySize));
    std::memset(entry, 0, kEntrySize);
    std::memcpy(entry + kEntryKey, &key, sizeof key);
    new (entry + kEntryText) std::u16string(text);
    std::memcpy(entry + kEntryCode, &symbology, sizeof symbology);
    std::lock_guard<std::mutex> guard(*reinterpret_cast<std::mutex*>(base + kLock));
    unsigned char* last = nullptr;
    std::memcpy(&last, base + kLast, sizeof last);
    if (last != nullptr)
        std::memcpy(last + kEntryNext, &entry, sizeof entry);
    else
        std::memcpy(base + kFirst, &entry, sizeof entry);
    std::memcpy(base + kLast, &entry, sizeof entry);
}

sim::Library g_library;
std::mutex g_lock;
SimHostCalls g_host{};
uint32_t g_nextContext = 100;
std::u16string g_errorText = u"Intermec failure";

// IEnable's arguments.
const uint64_t* g_window = nullptr;
uint32_t g_message = 0;
void* g_queue = nullptr;

std::u16string g_readData;
int32_t g_readSymbology = 0;
int32_t g_readExtraLength = 0;
std::string g_reply;
int32_t g_replyExtraLength = 0;
std::vector<int32_t> g_enabled;

uint16_t* Copy(const std::u16string& text)
{
    auto* copy = static_cast<uint16_t*>(calloc(text.size() + 1, sizeof(uint16_t)));
    for (size_t i = 0; i < text.size(); ++i)
        copy[i] = text[i];
    return copy;
}

std::string Narrow(const uint16_t* text)
{
    std::string narrow;
    for (; text != nullptr && *text != 0; ++text)
        narrow += static_cast<char>(*text & 0x7F);
    return narrow;
}

}  // namespace

SIM_EXPORT int32_t IFreeWCharP(uint16_t* text)
{
    free(text);
    return 0;
}

SIM_EXPORT int32_t IFreeIntP(int32_t* values)
{
    free(values);
    return 0;
}

SIM_EXPORT uint16_t* IGetMsgLastErrorBuff(uint32_t)
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_errorText.empty() ? nullptr : Copy(g_errorText);
}

SIM_EXPORT int32_t IInitialize(uint32_t* context)
{
    g_library.Log("IInitialize()");
    if (const int32_t code = g_library.TakeFailure("IInitialize"))
        return code;
    std::lock_guard<std::mutex> guard(g_lock);
    *context = ++g_nextContext;
    return 0;
}

SIM_EXPORT int32_t IUninitialize(uint32_t context)
{
    g_library.Log("IUninitialize(" + std::to_string(context) + ")");
    g_library.StopWorker();
    return g_library.TakeFailure("IUninitialize");
}

SIM_EXPORT int32_t IEnumDevices(uint32_t, uint16_t** first, uint16_t** second, int32_t* count,
                                const uint16_t* separator)
{
    g_library.Log("IEnumDevices(" + Narrow(separator) + ")");
    if (const int32_t code = g_library.TakeFailure("IEnumDevices"))
        return code;
    const std::string between = Narrow(separator);
    std::u16string names = u"SR61";
    for (char c : between)
        names += static_cast<char16_t>(c);
    names += u"EA11";
    *first = Copy(names);
    *second = Copy(u"0" + std::u16string(between.begin(), between.end()) + u"1");
    *count = 2;
    return 0;
}

SIM_EXPORT int32_t IConnect(uint32_t, int32_t useDefault, int32_t device)
{
    g_library.Log("IConnect(" + std::to_string(useDefault) + "," + std::to_string(device) + ")");
    return g_library.TakeFailure("IConnect");
}

SIM_EXPORT int32_t IDisconnect(uint32_t)
{
    g_library.Log("IDisconnect()");
    return g_library.TakeFailure("IDisconnect");
}

SIM_EXPORT int32_t IEnable(uint32_t, uint16_t* buffer, int32_t capacity, int32_t* length, int32_t* enableValue,
                           const uint64_t* window, uint32_t message, void* queue)
{
    g_library.Log("IEnable(" + std::to_string(capacity) + "," + std::to_string(message) + ")");
    if (buffer == nullptr || length == nullptr || enableValue == nullptr)
        g_library.Log("IEnable(missing argument)");
    if (const int32_t code = g_library.TakeFailure("IEnable"))
        return code;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_window = window;
        g_message = message;
        g_queue = queue;
    }
    // The library's reading thread runs from the enable until a disable or uninitialise.
    g_library.RunOnWorker([] {});
    return 0;
}

SIM_EXPORT int32_t IDisable(uint32_t)
{
    g_library.Log("IDisable()");
    g_library.StopWorker();
    std::lock_guard<std::mutex> guard(g_lock);
    g_queue = nullptr;
    return g_library.TakeFailure("IDisable");
}

SIM_EXPORT int32_t IScanBarcode(uint32_t, uint16_t* buffer, int32_t capacity, int32_t* length, int32_t* symbology,
                                int32_t timeout, int32_t readFlag)
{
    g_library.Log("IScanBarcode(" + std::to_string(capacity) + "," + std::to_string(timeout) + "," +
                  std::to_string(readFlag) + ")");
    if (const int32_t code = g_library.TakeFailure("IScanBarcode"))
        return code;
    std::lock_guard<std::mutex> guard(g_lock);
    const size_t count = std::min(g_readData.size(), static_cast<size_t>(capacity));
    for (size_t i = 0; i < count; ++i)
        buffer[i] = g_readData[i];
    *length = static_cast<int32_t>(count) + g_readExtraLength;
    *symbology = g_readSymbology;
    return 0;
}

SIM_EXPORT int32_t ISetEnabledSymbologies(uint32_t, const int32_t* symbologies, int32_t count)
{
    std::string list;
    for (int32_t i = 0; i < count; ++i)
        list += (i > 0 ? "," : "") + std::to_string(symbologies[i]);
    g_library.Log("ISetEnabledSymbologies(" + list + ";" + std::to_string(count) + ")");
    if (const int32_t code = g_library.TakeFailure("ISetEnabledSymbologies"))
        return code;
    std::lock_guard<std::mutex> guard(g_lock);
    g_enabled.assign(symbologies, symbologies + count);
    return 0;
}

SIM_EXPORT int32_t IGetEnabledSymbologies(uint32_t, int32_t** symbologies, int32_t* count)
{
    g_library.Log("IGetEnabledSymbologies()");
    if (const int32_t code = g_library.TakeFailure("IGetEnabledSymbologies"))
        return code;
    std::lock_guard<std::mutex> guard(g_lock);
    *symbologies = static_cast<int32_t*>(calloc(g_enabled.size() + 1, sizeof(int32_t)));
    for (size_t i = 0; i < g_enabled.size(); ++i)
        (*symbologies)[i] = g_enabled[i];
    *count = static_cast<int32_t>(g_enabled.size());
    return 0;
}

SIM_EXPORT int32_t ISendConfigurationCommand(uint32_t, const char* command, int32_t length)
{
    g_library.Log("ISendConfigurationCommand(" + std::string(command) + "," + std::to_string(length) + ")");
    return g_library.TakeFailure("ISendConfigurationCommand");
}

SIM_EXPORT int32_t IGetConfigurationCommand(uint32_t, const char* command, int32_t length, char* reply,
                                            int32_t replySize, int32_t* replyLength)
{
    g_library.Log("IGetConfigurationCommand(" + std::string(command) + "," + std::to_string(length) + "," +
                  std::to_string(replySize) + ")");
    if (const int32_t code = g_library.TakeFailure("IGetConfigurationCommand"))
        return code;
    std::lock_guard<std::mutex> guard(g_lock);
    const size_t count = std::min(g_reply.size(), static_cast<size_t>(replySize));
    memcpy(reply, g_reply.data(), count);
    *replyLength = static_cast<int32_t>(count) + g_replyExtraLength;
    return 0;
}

// ---- Controls -------------------------------------------------------------------------

SIM_EXPORT void Sim_Reset(void)
{
    g_library.Reset();
    std::lock_guard<std::mutex> guard(g_lock);
    g_window = nullptr;
    g_message = 0;
    g_queue = nullptr;
    g_errorText = u"Intermec failure";
    g_readData.clear();
    g_readSymbology = 0;
    g_readExtraLength = 0;
    g_reply.clear();
    g_replyExtraLength = 0;
    g_enabled.clear();
}

SIM_EXPORT void Sim_SetHost(const SimHostCalls* host)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_host = host != nullptr ? *host : SimHostCalls{};
}

// A scan while enabled: appended to the driver's queue and announced from the library's
// own thread.
SIM_EXPORT void Sim_InjectScan(uint32_t key, const uint16_t* data, uint32_t length, int32_t symbology)
{
    std::vector<uint16_t> units(data, data + length);
    g_library.RunOnWorker([key, units, symbology] {
        void* queue;
        const uint64_t* window;
        uint32_t message;
        SimHostCalls host;
        {
            std::lock_guard<std::mutex> guard(g_lock);
            queue = g_queue;
            window = g_window;
            message = g_message;
            host = g_host;
        }
        if (queue == nullptr || window == nullptr || host.post == nullptr)
            return;
        AppendScan(queue, key, std::u16string(units.begin(), units.end()), symbology);
        host.post(__atomic_load_n(window, __ATOMIC_SEQ_CST), message, key, 0);
    });
}

SIM_EXPORT int32_t Sim_Pending(void)
{
    return g_library.Pending();
}

SIM_EXPORT void Sim_SetRead(const uint16_t* data, uint32_t length, int32_t symbology, int32_t extraLength)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_readData.assign(data, data + length);
    g_readSymbology = symbology;
    g_readExtraLength = extraLength;
}

SIM_EXPORT void Sim_SetReply(const char* reply, int32_t extraLength)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_reply = reply;
    g_replyExtraLength = extraLength;
}

SIM_EXPORT void Sim_SetErrorText(const uint16_t* text)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_errorText.clear();
    for (; text != nullptr && *text != 0; ++text)
        g_errorText += static_cast<char16_t>(*text);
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
