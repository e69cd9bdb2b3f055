// A simulated "PrinterDll.dll" for the text back-end's tests: the PrnDef_ exports log
// every call (packets with their text) and answer as armed by the test controls - an
// export's n-th call failing with a given result. Built as PrinterDll.so and loaded
// through the library path like the vendor's library; SIM_WITHOUT_CLOSE builds a
// library that lacks PrnDef_Close.
#include "print/languages/PrinterDllApi.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#define SIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::mutex g_lock;
std::string g_log;
std::map<std::string, std::pair<int32_t, int32_t>> g_failures;  // export: (call number, result)
std::map<std::string, int32_t> g_calls;
PrnDefPacket g_nextPacket = 1;

// The result armed for this call of the export, or `otherwise`.
int32_t Answer(const char* name, int32_t otherwise)
{
    const int32_t call = ++g_calls[name];
    const auto found = g_failures.find(name);
    if (found != g_failures.end() && found->second.first == call)
        return found->second.second;
    return otherwise;
}

std::string Shown(const char16_t* text)
{
    std::string shown;
    for (; *text != 0; ++text) {
        if (*text == u'\r')
            shown += "\\r";
        else if (*text == u'\n')
            shown += "\\n";
        else
            shown.push_back(static_cast<char>(*text & 0xFF));
    }
    return shown;
}

}  // namespace

SIM_EXPORT int32_t PrnDef_OpenEx(int32_t mode)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_log += "OpenEx(" + std::to_string(mode) + ")\n";
    return Answer("PrnDef_OpenEx", 1);
}

SIM_EXPORT PrnDefPacket PrnDef_TextPacketAddString(const char16_t* text)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_log += "TextPacketAddString(" + Shown(text) + ")\n";
    if (Answer("PrnDef_TextPacketAddString", 1) == 0)
        return 0;
    return g_nextPacket++;
}

SIM_EXPORT int32_t PrnDef_TextPacketSend(PrnDefPacket packet)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_log += "TextPacketSend(" + std::to_string(packet) + ")\n";
    return Answer("PrnDef_TextPacketSend", 0);
}

SIM_EXPORT int32_t PrnDef_PrintAndWaitComplete(int32_t seconds)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_log += "PrintAndWaitComplete(" + std::to_string(seconds) + ")\n";
    return Answer("PrnDef_PrintAndWaitComplete", 0);
}

#ifndef SIM_WITHOUT_CLOSE
SIM_EXPORT void PrnDef_Close(void)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_log += "Close()\n";
}
#endif

// ---- Test controls ------------------------------------------------------------------------

SIM_EXPORT void PrinterDllSim_Reset(void)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_log.clear();
    g_failures.clear();
    g_calls.clear();
    g_nextPacket = 1;
}

// The export's call number `call` (from 1) returns `result`.
SIM_EXPORT void PrinterDllSim_Fail(const char* exportName, int32_t call, int32_t result)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_failures[exportName] = {call, result};
}

// Copies the call log (zero-terminated, cut to the buffer); its full length.
SIM_EXPORT int32_t PrinterDllSim_CopyLog(char* buffer, int32_t size)
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (buffer != nullptr && size > 0) {
        const size_t count = std::min(g_log.size(), static_cast<size_t>(size - 1));
        std::memcpy(buffer, g_log.data(), count);
        buffer[count] = 0;
    }
    return static_cast<int32_t>(g_log.size());
}
