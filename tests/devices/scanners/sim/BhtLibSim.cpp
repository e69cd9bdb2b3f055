// A stand-in for BHTLib.dll: the five exports of the vendor's interface (vendor/BHTLib.h)
// over a queue of barcodes that a test fills with `Sim_QueueBar`; the event wait reports
// the next barcode, bar information and data hand it over. `Sim_` controls also arm an
// export's next failure, make the data call report more characters than it was given
// room for, and read the call log.
#include "SimSupport.h"

#include "devices/scanners/vendor/BHTLib.h"

#include <chrono>
#include <vector>

namespace {

sim::Library g_library;
std::mutex g_lock;
std::condition_variable g_barQueued;

struct Bar {
    uint32_t letter = 0;
    std::vector<uint16_t> identifier;  // all 16 units as the record carries them
    std::vector<uint16_t> data;
    uint32_t reportedLength = 0;
};
std::deque<Bar> g_held;      // queued at the next enable
std::deque<Bar> g_queued;    // not yet announced by the event wait
std::deque<Bar> g_announced; // announced, waiting for their bar information
Bar g_current;               // the barcode whose data the next read delivers
uint32_t g_deliveredExtra = 0;
// Each wait returns after this long at most (a time-out), so a stopping thread ends soon.
constexpr auto kLongestWait = std::chrono::milliseconds(50);
// While held, a wait ignores its limit until released; the guard ends it at the latest
// after this long, so that a test of a driver that would wait for ever still ends.
bool g_holdWaits = false;
bool g_holdGuardEnded = false;
int32_t g_waitsHeld = 0;
std::condition_variable g_holdChanged;
constexpr auto kHoldGuard = std::chrono::seconds(120);

std::string Narrow(const uint16_t* text)
{
    std::string narrow;
    for (; text != nullptr && *text != 0; ++text)
        narrow += static_cast<char>(*text & 0x7F);
    return narrow;
}

}  // namespace

SIM_EXPORT int32_t BHT_EnableBar(const uint16_t* readMode, const uint16_t* configuration)
{
    g_library.Log("BHT_EnableBar(" + Narrow(readMode) + "," + Narrow(configuration) + ")");
    if (const int32_t code = g_library.TakeFailure("BHT_EnableBar"))
        return code;
    std::lock_guard<std::mutex> guard(g_lock);
    while (!g_held.empty()) {
        g_queued.push_back(std::move(g_held.front()));
        g_held.pop_front();
    }
    g_barQueued.notify_all();
    return 0;
}

SIM_EXPORT int32_t BHT_DisableBar(void)
{
    g_library.Log("BHT_DisableBar()");
    return g_library.TakeFailure("BHT_DisableBar");
}

SIM_EXPORT int32_t BHT_WaitEvent(int32_t kind, int32_t mask, int32_t timeoutMs, uint32_t* event)
{
    if (kind != 1 || mask != 8 || timeoutMs != 2000 || event == nullptr)
        g_library.Log("BHT_WaitEvent(unexpected arguments)");
    std::unique_lock<std::mutex> guard(g_lock);
    if (g_holdWaits) {
        ++g_waitsHeld;
        g_holdChanged.notify_all();
        if (!g_holdChanged.wait_for(guard, kHoldGuard, [] { return !g_holdWaits; }))
            g_holdGuardEnded = true;
        --g_waitsHeld;
        g_holdChanged.notify_all();
        return 1;  // the time-out, however late
    }
    if (!g_barQueued.wait_for(guard, kLongestWait, [] { return !g_queued.empty(); }))
        return 1;  // time-out
    g_announced.push_back(std::move(g_queued.front()));
    g_queued.pop_front();
    *event = BHT_EVENT_BARCODE;
    return 0;
}

SIM_EXPORT int32_t BHT_GetBarInfo(BhtBarInfo* info, uint32_t* count)
{
    g_library.Log("BHT_GetBarInfo(" + std::to_string(count != nullptr ? *count : 0) + ")");
    if (const int32_t code = g_library.TakeFailure("BHT_GetBarInfo"))
        return code;
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_announced.empty())
        return 2;
    g_current = std::move(g_announced.front());
    g_announced.pop_front();
    info->codeLetter = g_current.letter;
    info->dataLength = g_current.reportedLength;
    for (size_t i = 0; i < BHT_IDENTIFIER_UNITS; ++i)
        info->identifier[i] = g_current.identifier[i];
    return 0;
}

SIM_EXPORT int32_t BHT_ReadBar(uint16_t* buffer, uint32_t length, uint32_t* delivered)
{
    g_library.Log("BHT_ReadBar(" + std::to_string(length) + ")");
    if (const int32_t code = g_library.TakeFailure("BHT_ReadBar"))
        return code;
    std::lock_guard<std::mutex> guard(g_lock);
    const uint32_t count = std::min<uint32_t>(length, static_cast<uint32_t>(g_current.data.size()));
    for (uint32_t i = 0; i < count; ++i)
        buffer[i] = g_current.data[i];
    *delivered = count + g_deliveredExtra;
    return 0;
}

// ---- Controls -------------------------------------------------------------------------

SIM_EXPORT void Sim_Reset(void)
{
    g_library.Reset();
    std::lock_guard<std::mutex> guard(g_lock);
    g_held.clear();
    g_queued.clear();
    g_announced.clear();
    g_current = Bar{};
    g_deliveredExtra = 0;
    g_holdWaits = false;
    g_holdGuardEnded = false;
    g_holdChanged.notify_all();
}

// Held (1), the event wait ignores its limit until released (0).
SIM_EXPORT void Sim_HoldWaits(int32_t hold)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_holdWaits = hold != 0;
    g_holdChanged.notify_all();
}

// Waits up to the time-out until `count` waits are held; 1 when they are.
SIM_EXPORT int32_t Sim_AwaitWaitsHeld(int32_t count, int32_t timeoutMs)
{
    std::unique_lock<std::mutex> guard(g_lock);
    return g_holdChanged.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                  [count] { return g_waitsHeld == count; })
               ? 1
               : 0;
}

// 1 when a held wait was ended by the guard, not released.
SIM_EXPORT int32_t Sim_HoldGuardEnded(void)
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_holdGuardEnded ? 1 : 0;
}

// Queues a barcode: its code letter, identifier (16 units, as the record carries them),
// data, and the data length the record reports; held until the next enable when asked.
SIM_EXPORT void Sim_QueueBar(uint32_t letter, const uint16_t* identifier, const uint16_t* data, uint32_t dataLength,
                             uint32_t reportedLength, int32_t atNextEnable)
{
    Bar bar;
    bar.letter = letter;
    bar.identifier.assign(identifier, identifier + BHT_IDENTIFIER_UNITS);
    bar.data.assign(data, data + dataLength);
    bar.reportedLength = reportedLength;
    std::lock_guard<std::mutex> guard(g_lock);
    (atNextEnable != 0 ? g_held : g_queued).push_back(std::move(bar));
    g_barQueued.notify_all();
}

// Barcodes queued or announced and not yet taken.
SIM_EXPORT int32_t Sim_Pending(void)
{
    std::lock_guard<std::mutex> guard(g_lock);
    return static_cast<int32_t>(g_held.size() + g_queued.size() + g_announced.size());
}

// The data call reports this many characters more than it delivered.
SIM_EXPORT void Sim_OverstateDelivered(uint32_t extra)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_deliveredExtra = extra;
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
