// A stand-in for PM_DecodeApi.dll: the engine's properties (module type, scanner state,
// result target and type, trigger mode, soft trigger, beep), the per-symbology enabled
// states, and labels that the library's own thread announces by posting the result
// message to the result target. Every call is logged with its property in hexadecimal.
// `Sim_` controls set properties and states, inject labels (a text without terminator
// fills the record to its end if asked) and make a property's get or set fail.
#include "SimHost.h"
#include "SimSupport.h"

#include "devices/scanners/vendor/PM_DecodeApi.h"

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

sim::Library g_library;
std::mutex g_lock;
const SimHostCalls* g_host = nullptr;
std::map<uint32_t, int64_t> g_properties;
std::map<int32_t, int32_t> g_symbologies;
std::set<std::string> g_failing;
std::vector<uint8_t> g_record(PM_RESULT_RECORD_SIZE, 0);

std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

std::string N(int64_t value)
{
    return std::to_string(value);
}

bool Failing(const std::string& key)
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_failing.count(key) != 0;
}

void Defaults()
{
    g_properties = {{PM_PROPERTY_MODULE_TYPE, 7}, {PM_PROPERTY_SCANNER_ENABLED, 1}, {PM_PROPERTY_RESULT_TYPE, 2},
                    {PM_PROPERTY_TRIGGER_MODE, 3}, {PM_PROPERTY_BEEP, 0}};
    g_symbologies.clear();
    g_failing.clear();
    g_record.assign(PM_RESULT_RECORD_SIZE, 0);
}

// The engine as the library finds it when loaded.
const bool g_defaults = (Defaults(), true);

}  // namespace

SIM_EXPORT int32_t DecodeApiInit(void)
{
    g_library.Log("DecodeApiInit()");
    return Failing("Init") ? 0 : 1;
}

SIM_EXPORT int32_t DecodeApiDeinit(void)
{
    g_library.Log("DecodeApiDeinit()");
    return Failing("Deinit") ? 0 : 1;
}

SIM_EXPORT int32_t DecodeApiGet(uint32_t property, void* buffer, int32_t size, int32_t, int32_t* value)
{
    if (property == PM_PROPERTY_DECODE_RESULT) {
        g_library.Log("DecodeApiGet(" + Hex(property) + "," + N(size) + ")");
        std::lock_guard<std::mutex> guard(g_lock);
        std::memcpy(buffer, g_record.data(), std::min<size_t>(static_cast<size_t>(size), g_record.size()));
        return 1;
    }
    g_library.Log("DecodeApiGet(" + Hex(property) + ")");
    if (Failing("Get" + Hex(property)))
        return 0;
    std::lock_guard<std::mutex> guard(g_lock);
    *value = static_cast<int32_t>(g_properties[property]);
    return 1;
}

SIM_EXPORT int32_t DecodeApiSet(uint32_t property, void*, int32_t, uint64_t value)
{
    g_library.Log("DecodeApiSet(" + Hex(property) + "," +
                  (property == PM_PROPERTY_RESULT_TARGET ? std::string("window") : N(static_cast<int64_t>(value))) +
                  ")");
    if (Failing("Set" + Hex(property)))
        return 0;
    std::lock_guard<std::mutex> guard(g_lock);
    g_properties[property] = static_cast<int64_t>(value);
    return 1;
}

SIM_EXPORT int32_t aDecodeGetSymProp(int32_t index, int32_t property, void*, int32_t, int32_t* value)
{
    if (Failing("GetSym" + N(index)))
        return 0;
    std::lock_guard<std::mutex> guard(g_lock);
    *value = property == PM_SYMBOLOGY_ENABLED ? g_symbologies[index] : 0;
    return 1;
}

SIM_EXPORT int32_t aDecodeSetSymProp(int32_t index, int32_t property, void*, int32_t value)
{
    g_library.Log("aDecodeSetSymProp(" + N(index) + "," + N(property) + "," + N(value) + ")");
    if (Failing("SetSym" + N(index)))
        return 0;
    std::lock_guard<std::mutex> guard(g_lock);
    g_symbologies[index] = value;
    return 1;
}

SIM_EXPORT void Sim_SetHost(const SimHostCalls* host)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_host = host;
}

SIM_EXPORT void Sim_Reset(void)
{
    g_library.Reset();
    std::lock_guard<std::mutex> guard(g_lock);
    Defaults();
}

SIM_EXPORT void Sim_SetProperty(uint32_t property, int32_t value)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_properties[property] = value;
}

SIM_EXPORT int32_t Sim_Property(uint32_t property)
{
    std::lock_guard<std::mutex> guard(g_lock);
    return static_cast<int32_t>(g_properties[property]);
}

SIM_EXPORT void Sim_SetSymbology(int32_t index, int32_t enabled)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_symbologies[index] = enabled;
}

SIM_EXPORT int32_t Sim_Symbology(int32_t index)
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_symbologies[index];
}

// "Init", "Deinit", "Get0x30005", "Set0x3001C", "GetSym16", "SetSym25" ... fail from now on.
SIM_EXPORT void Sim_Fail(const char* key)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_failing.insert(key);
}

// A label of the symbology index (Latin-1 text; `terminated` 0 fills the record's text
// area to its end with the text repeated and no zero unit), posted from the library's
// thread with the given second parameter.
SIM_EXPORT void Sim_Label(int32_t index, const char* text, int32_t terminated, int64_t lParam)
{
    const std::string label = text;
    g_library.RunOnWorker([index, label, terminated, lParam] {
        const SimHostCalls* host = nullptr;
        uint64_t window = 0;
        {
            std::lock_guard<std::mutex> guard(g_lock);
            g_record.assign(PM_RESULT_RECORD_SIZE, 0);
            std::memcpy(g_record.data() + PM_RESULT_INDEX_OFFSET, &index, sizeof index);
            size_t at = PM_RESULT_TEXT_OFFSET;
            for (size_t i = 0; at + 1 < g_record.size() && (terminated == 0 || i < label.size()); ++i, at += 2)
                g_record[at] = static_cast<uint8_t>(label[i % label.size()]);
            host = g_host;
            window = static_cast<uint64_t>(g_properties[PM_PROPERTY_RESULT_TARGET]);
        }
        if (host != nullptr && window != 0)
            host->post(window, PM_RESULT_MESSAGE, 0, lParam);
    });
}

SIM_EXPORT int32_t Sim_CallLog(char* buffer, int32_t size)
{
    return g_library.CopyLog(buffer, size);
}

SIM_EXPORT void Sim_ClearLog(void)
{
    g_library.ClearLog();
}

SIM_EXPORT int32_t Sim_Pending(void)
{
    return g_library.Pending();
}

SIM_EXPORT void Sim_FailNext(const char* exportName, int32_t code)
{
    g_library.FailNext(exportName, code);
}
