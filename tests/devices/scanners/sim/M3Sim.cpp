// A stand-in for M3Scanner.dll or M3Imager.dll (built twice, with the export prefix
// SCAN_ or IMAGER_): the 21 entry points of the vendor's interface (vendor/M3Scanner.h)
// over records kept by name. A started read with a label queued by the test posts message
// 33118 from the library's own thread to the window the test named, through the host
// calls it handed the library. `Sim_` controls also make the label overrun the buffer,
// set the device type, arm failures and read the call log.
#include "SimHost.h"
#include "SimSupport.h"

#include "devices/scanners/vendor/M3Scanner.h"

#include <vector>

// SIM_NAME goes through SIM_CAT so that SIM_PREFIX is expanded before ## joins the parts. With the
// prefix SCAN_, SIM_ENTRY(Open) declares SCAN_Open; pasting directly would give SIM_PREFIXOpen.
#define SIM_CAT(a, b) a##b
#define SIM_NAME(a, b) SIM_CAT(a, b)
#define SIM_ENTRY(name) SIM_EXPORT int32_t SIM_NAME(SIM_PREFIX, name)
#define SIM_TEXT(a) #a
#define SIM_STRING(a) SIM_TEXT(a)

namespace {

sim::Library g_library;
// Guards the variables below. The worker thread started by Read takes it too.
std::mutex g_lock;
SimHostCalls g_host{};
uint64_t g_target = 0;
int32_t g_deviceType = 1;
std::map<std::string, std::vector<uint8_t>> g_records;
std::deque<std::u16string> g_labels;
// The label last decoded. Reading it does not clear it, so it can be fetched again until the next
// scan or Sim_Reset.
std::u16string g_ready;
bool g_overrun = false;

std::string Name(const char* entry)
{
    return std::string(SIM_STRING(SIM_PREFIX)) + entry;
}

int32_t Plain(const char* entry)
{
    g_library.Log(Name(entry) + "()");
    // The interface reports success as 1 and failure as 0, so the value of an armed code is lost
    // and only its being nonzero counts.
    return g_library.TakeFailure(Name(entry).c_str()) != 0 ? 0 : 1;
}

int32_t SetRecord(const char* entry, const uint8_t* record, size_t size)
{
    std::string bytes;
    for (size_t i = 0; i < size; ++i)
        bytes += std::to_string(record[i]) + (i + 1 < size ? "," : "");
    // Logged before the failure check, so a refused call still shows in the log while the stored
    // record stays as it was. Bytes 1, 0, 2 appear as "(1,0,2)".
    g_library.Log(Name(entry) + "(" + bytes + ")");
    if (g_library.TakeFailure(Name(entry).c_str()) != 0)
        return 0;
    std::lock_guard<std::mutex> guard(g_lock);
    // Skips "Set" in the entry name, as GetRecord skips "Get", so that SetUPCA and GetUPCA meet at
    // the key "UPCA".
    g_records[entry + 3].assign(record, record + size);
    return 1;
}

int32_t GetRecord(const char* entry, uint8_t* record, size_t size)
{
    if (g_library.TakeFailure(Name(entry).c_str()) != 0)
        return 0;
    std::lock_guard<std::mutex> guard(g_lock);
    const auto found = g_records.find(entry + 3);
    // Bytes past the stored record read as zero, and so does a whole record that was never set.
    for (size_t i = 0; i < size; ++i)
        record[i] = found != g_records.end() && i < found->second.size() ? found->second[i] : 0;
    return 1;
}

}  // namespace

SIM_ENTRY(Open)(void) { return Plain("Open"); }
SIM_ENTRY(Close)(void) { return Plain("Close"); }

SIM_ENTRY(GetDeviceType)(void)
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_deviceType;
}

SIM_ENTRY(Read)(void)
{
    g_library.Log(Name("Read") + "()");
    std::lock_guard<std::mutex> guard(g_lock);
    // With no label queued the read still starts successfully, but no message will follow.
    if (g_labels.empty())
        return 1;
    std::u16string label = g_labels.front();
    g_labels.pop_front();
    // Copied now, so a later Sim_SetHost does not redirect a read already started.
    const SimHostCalls host = g_host;
    const uint64_t target = g_target;
    // g_lock is still held here, so the worker can store its label only once Read lets go of it.
    g_library.RunOnWorker([label, host, target] {
        {
            // The label is stored and the lock released before the post, so a window that reacts
            // at once finds the label and can take the lock.
            std::lock_guard<std::mutex> inner(g_lock);
            g_ready = label;
        }
        if (host.post != nullptr)
            host.post(target, M3_SCAN_MESSAGE, 0, 0);
    });
    return 1;
}

SIM_ENTRY(ReadCancel)(void)
{
    g_library.Log(Name("ReadCancel") + "()");
    return 1;
}

SIM_ENTRY(GetScanData)(uint16_t* first, uint16_t* second)
{
    (void)first;
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_ready.empty())
        return 0;
    // The buffer size is given in bytes, while labels are counted in 16-bit units.
    const size_t units = M3_SCAN_BUFFER_BYTES / 2;
    if (g_overrun) {
        // Every unit written, no terminator.
        for (size_t i = 0; i < units; ++i)
            second[i] = g_ready[i % g_ready.size()];
    } else {
        // One unit is kept for the terminator, so a longer label is cut to units - 1.
        const size_t count = std::min(g_ready.size(), units - 1);
        for (size_t i = 0; i < count; ++i)
            second[i] = g_ready[i];
        second[count] = 0;
    }
    return 1;
}

// Defines a Set and Get pair sharing one record size. SIM_RECORD(EAN13, 4) with the prefix SCAN_
// gives SCAN_SetEAN13 and SCAN_GetEAN13, both on the key "EAN13".
#define SIM_RECORD(name, size)                                                                                      \
    SIM_ENTRY(SIM_CAT(Set, name))(uint8_t* record) { return SetRecord("Set" #name, record, size); }                 \
    SIM_ENTRY(SIM_CAT(Get, name))(uint8_t* record) { return GetRecord("Get" #name, record, size); }

SIM_ENTRY(SetSymbologyDefault)(uint8_t*) { return 1; }
SIM_RECORD(Option, M3_OPTION_RECORD_BYTES)
#ifdef SIM_IMAGER
SIM_RECORD(Symbology, M3_IMAGER_ENABLE_BYTES)
SIM_RECORD(UPCA, 4)
SIM_RECORD(UPCE, 4)
SIM_RECORD(EAN13, 3)
SIM_RECORD(EAN8, 3)
SIM_RECORD(CODE39, 20)
#else
SIM_RECORD(Symbology, M3_SCANNER_ENABLE_BYTES)
SIM_RECORD(UPCA, 5)
SIM_RECORD(EAN13, 4)
SIM_RECORD(GS1, 3)
SIM_RECORD(CODE25, 20)
SIM_RECORD(CODE39, 20)
#endif

// ---- Controls -------------------------------------------------------------------------

SIM_EXPORT void Sim_Reset(void)
{
    // Called before g_lock is taken, because a worker still running needs that lock to finish. The
    // host calls survive a reset; only the target is zeroed.
    g_library.Reset();
    std::lock_guard<std::mutex> guard(g_lock);
    g_target = 0;
    g_deviceType = 1;
    g_records.clear();
    g_labels.clear();
    g_ready.clear();
    g_overrun = false;
}

SIM_EXPORT void Sim_SetHost(const SimHostCalls* host, uint64_t target)
{
    std::lock_guard<std::mutex> guard(g_lock);
    // A null host leaves no post call, so reads still store their label but send nothing.
    g_host = host != nullptr ? *host : SimHostCalls{};
    g_target = target;
}

// The next started read decodes this label.
SIM_EXPORT void Sim_QueueLabel(const uint16_t* text, uint32_t length)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_labels.emplace_back(text, text + length);
}

SIM_EXPORT void Sim_Overrun(int32_t on)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_overrun = on != 0;
}

SIM_EXPORT void Sim_SetDeviceType(int32_t type)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_deviceType = type;
}

// A record's bytes as the library holds them ("UPCA", "Symbology", ...); its size.
SIM_EXPORT int32_t Sim_Record(const char* name, uint8_t* bytes, int32_t size)
{
    std::lock_guard<std::mutex> guard(g_lock);
    const auto found = g_records.find(name);
    if (found == g_records.end())
        return 0;
    // Copies no more than the caller's size, yet the full record size is returned, so a result
    // above `size` means the copy was cut.
    for (int32_t i = 0; i < size && i < static_cast<int32_t>(found->second.size()); ++i)
        bytes[i] = found->second[static_cast<size_t>(i)];
    return static_cast<int32_t>(found->second.size());
}

SIM_EXPORT int32_t Sim_Pending(void)
{
    return g_library.Pending();
}

SIM_EXPORT void Sim_FailNext(const char* exportName, int32_t code)
{
    // The name must carry the export prefix, as in "SCAN_Open", because Name() adds it before
    // looking for a failure.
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
