// A stand-in for the scanner exports of bbappapi.dll: one client, its virtual wedge, the
// symbology parameters as a table of (parameter, sub-parameter) values, and scans that
// the library's own thread announces by posting message 1726 to the client's window.
// Every export call is logged. `Sim_` controls inject scans (with a length beyond the
// buffer if asked), set the wedge and parameters, drop an export's next result and arm
// failures.
#include "SimHost.h"
#include "SimSupport.h"

#include "devices/scanners/vendor/bbappapi.h"

#include <map>
#include <string>
#include <utility>

namespace {

// Exports and controls meet in the file-level state below. A scan starts in Sim_Scan or in an
// armed trigger pull, and PostScan hands it to the worker, which stores text and type and then
// posts the message. The client fetches the stored scan with BBBarcodeGetDecodeDataNType. Host and
// client window must both be set by the time the worker runs, or the scan is stored without a
// message. Only one scan is kept, so a later one replaces it.
sim::Library g_library;
// Guards what the worker shares with the callers: the host, the window, and the scan with its
// type.
std::mutex g_lock;
const SimHostCalls* g_host = nullptr;
uint32_t g_client = 0;
uint64_t g_window = 0;
int32_t g_wedge = 0;
std::map<std::pair<int32_t, int32_t>, uint8_t> g_parameters;
std::u16string g_scan;
uint8_t g_scanType = 0;
int32_t g_overstate = 0;
bool g_scanOnTrigger = false;

// Entries print the client in decimal, so a close of this client is logged as BBBarcodeClose(119).
constexpr uint32_t kClient = 0x77;

std::string N(int64_t value)
{
    return std::to_string(value);
}

// The entry is written before the armed failure is taken, so a call that fails still shows in the
// log. Callers treat any result other than zero as the failure code.
int32_t Logged(const std::string& entry, const char* name)
{
    g_library.Log(entry);
    return g_library.TakeFailure(name);
}

}  // namespace

SIM_EXPORT uint32_t BBBarcodeOpen(int32_t argument)
{
    // The return value is a client handle here, so an armed failure shows as 0 and its code is
    // dropped.
    if (Logged("BBBarcodeOpen(" + N(argument) + ")", "BBBarcodeOpen") != 0)
        return 0;
    g_client = kClient;
    return g_client;
}

SIM_EXPORT int32_t BBBarcodeClose(uint32_t client)
{
    return Logged("BBBarcodeClose(" + N(client) + ")", "BBBarcodeClose");
}

SIM_EXPORT int32_t BBBarcodeSetClientHandle(uint32_t client, uint64_t window)
{
    // The entry names the client only, not the window. A failure returns before the assignment, so
    // an earlier window stays registered.
    if (const int32_t code = Logged("BBBarcodeSetClientHandle(" + N(client) + ")", "BBBarcodeSetClientHandle"))
        return code;
    std::lock_guard<std::mutex> guard(g_lock);
    g_window = window;
    return 0;
}

SIM_EXPORT int32_t BBBarcodeScanEnable(uint32_t client, int32_t on)
{
    return Logged("BBBarcodeScanEnable(" + N(client) + "," + N(on) + ")", "BBBarcodeScanEnable");
}

SIM_EXPORT int32_t BBBarcodeGetVirtualWedge(uint32_t client)
{
    // The result is the wedge state itself, so no armed failure is taken here.
    g_library.Log("BBBarcodeGetVirtualWedge(" + N(client) + ")");
    return g_wedge;
}

SIM_EXPORT int32_t BBBarcodeSetVirtualWedge(uint32_t client, int32_t state)
{
    if (const int32_t code = Logged("BBBarcodeSetVirtualWedge(" + N(client) + "," + N(state) + ")",
                                    "BBBarcodeSetVirtualWedge"))
        return code;
    g_wedge = state;
    return 0;
}

SIM_EXPORT int32_t BBBarcodeUpdateSetting(uint32_t client)
{
    return Logged("BBBarcodeUpdateSetting(" + N(client) + ")", "BBBarcodeUpdateSetting");
}

SIM_EXPORT int32_t BBBarcodeGetDecodeDataNType(uint32_t client, uint16_t* buffer, uint8_t* type, int32_t size,
                                               int32_t* length)
{
    if (const int32_t code = Logged("BBBarcodeGetDecodeDataNType(" + N(client) + "," + N(size) + ")",
                                    "BBBarcodeGetDecodeDataNType"))
        return code;
    std::lock_guard<std::mutex> guard(g_lock);
    // Copies at most `size` units and adds no terminator. With "TRIGGERED" (9 units), a size of 4
    // and an overstatement of 3, 4 units are copied and the length reported is 7. The scan is not
    // used up: a second read gives it again.
    const int32_t count = std::min<int32_t>(static_cast<int32_t>(g_scan.size()), size);
    for (int32_t i = 0; i < count; ++i)
        buffer[i] = g_scan[static_cast<size_t>(i)];
    *type = g_scanType;
    *length = count + g_overstate;
    return 0;
}

SIM_EXPORT int32_t BBBarcodeReleaseClientHandle(uint32_t client)
{
    {
        // The window goes before the failure is taken, so even a release that reports an error
        // ends the messages.
        std::lock_guard<std::mutex> guard(g_lock);
        g_window = 0;
    }
    return Logged("BBBarcodeReleaseClientHandle(" + N(client) + ")", "BBBarcodeReleaseClientHandle");
}

static void PostScan(int32_t type, const std::u16string& units);

SIM_EXPORT int32_t BBBarcodeSetTrigger(uint32_t client, int32_t on)
{
    const int32_t result = Logged("BBBarcodeSetTrigger(" + N(client) + "," + N(on) + ")", "BBBarcodeSetTrigger");
    // The armed scan comes with the pull, whatever the call answered.
    if (on == 1 && g_scanOnTrigger) {
        // Cleared before posting, so one arming gives one scan however often the trigger is
        // pulled.
        g_scanOnTrigger = false;
        PostScan(7, u"TRIGGERED");
    }
    return result;
}

SIM_EXPORT int32_t BBBarcodeGetParameterEx(uint32_t client, int32_t parameter, int32_t sub, uint8_t* value)
{
    g_library.Log("BBBarcodeGetParameterEx(" + N(client) + "," + N(parameter) + "," + N(sub) + ")");
    // Looks up without inserting, so reading an unset parameter gives 0 here while Sim_Parameter
    // still answers -1 for it.
    const auto found = g_parameters.find({parameter, sub});
    *value = found != g_parameters.end() ? found->second : 0;
    return 0;
}

SIM_EXPORT int32_t BBBarcodeSetParameterEx(uint32_t client, int32_t parameter, int32_t sub, int32_t value,
                                           int32_t apply)
{
    g_library.Log("BBBarcodeSetParameterEx(" + N(client) + "," + N(parameter) + "," + N(sub) + "," + N(value) + "," +
                  N(apply) + ")");
    // Only the low 8 bits are kept, while the entry above has the full number: 300 is logged as
    // 300 and stored as 44. `apply` is logged and has no other effect.
    g_parameters[{parameter, sub}] = static_cast<uint8_t>(value);
    return 0;
}

SIM_EXPORT void Sim_SetHost(const SimHostCalls* host)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_host = host;
}

SIM_EXPORT void Sim_Reset(void)
{
    // Done before g_lock is taken, which the worker's jobs take too. The host calls survive a
    // reset; the window does not, so the client has to register again.
    g_library.Reset();
    std::lock_guard<std::mutex> guard(g_lock);
    g_client = 0;
    g_window = 0;
    g_wedge = 0;
    g_parameters.clear();
    g_scan.clear();
    g_scanType = 0;
    g_overstate = 0;
    g_scanOnTrigger = false;
}

SIM_EXPORT void Sim_SetWedge(int32_t state)
{
    g_wedge = state;
}

SIM_EXPORT int32_t Sim_Wedge(void)
{
    return g_wedge;
}

SIM_EXPORT void Sim_SetParameter(int32_t parameter, int32_t sub, int32_t value)
{
    g_parameters[{parameter, sub}] = static_cast<uint8_t>(value);
}

SIM_EXPORT int32_t Sim_Parameter(int32_t parameter, int32_t sub)
{
    const auto found = g_parameters.find({parameter, sub});
    // -1 cannot be a stored value, as those are 0 to 255, so it marks a parameter that was never
    // set.
    return found != g_parameters.end() ? found->second : -1;
}

// The next scan (Latin-1 text) with the library's type code, posted from the library's
// thread to the client's window as message 1726.
SIM_EXPORT void Sim_Scan(int32_t type, const char* text)
{
    std::u16string units;
    // The cast to unsigned keeps Latin-1 letters intact: byte 0xE9 becomes unit 0x00E9, where a
    // signed char would widen to 0xFFE9.
    for (const char* at = text; *at != 0; ++at)
        units.push_back(static_cast<unsigned char>(*at));
    PostScan(type, units);
}

// The next soft trigger pull scans "TRIGGERED" with the library's type code 7.
SIM_EXPORT void Sim_ScanOnTrigger(void)
{
    g_scanOnTrigger = true;
}

static void PostScan(int32_t type, const std::u16string& units)
{
    // The text is captured by value because the job may run after the caller's string is gone.
    g_library.RunOnWorker([type, units] {
        const SimHostCalls* host = nullptr;
        uint64_t window = 0;
        {
            // Host and window are copied under the lock and used after it is released, so a window
            // handler that fetches the scan can take the lock itself.
            std::lock_guard<std::mutex> guard(g_lock);
            g_scan = units;
            g_scanType = static_cast<uint8_t>(type);
            host = g_host;
            window = g_window;
        }
        if (host != nullptr && window != 0)
            host->post(window, BB_SCAN_MESSAGE, 0, 0);
    });
}

SIM_EXPORT void Sim_OverstateLength(int32_t extra)
{
    std::lock_guard<std::mutex> guard(g_lock);
    // Stays in force for every following read until it is changed or reset.
    g_overstate = extra;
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

SIM_EXPORT int32_t Sim_Pending(void)
{
    return g_library.Pending();
}
