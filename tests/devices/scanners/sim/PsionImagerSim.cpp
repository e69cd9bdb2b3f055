// A stand-in for PsionDLL.dll, the Psion imager library: initialisation, the data
// callback that `Sim_Scan` calls from the library's own thread, blocking reads that give
// the armed outcome, and the enabled symbology list. `Sim_` controls arm an export's next
// result and read the call log.
#include "SimSupport.h"

#include "devices/scanners/vendor/PsionDLL.h"

#include <vector>

namespace {

// The exports store what the program sets up and the controls arm what it gets back; both sides
// meet in the globals below. They are read and written under g_lock, because a scan fetches the
// context and callback on the library's own thread. Calls into g_library are made before g_lock is
// taken, so a job that needs the lock is not held up by them.
sim::Library g_library;
std::mutex g_lock;
void* g_context = nullptr;
ImagerDataCallbackFunction g_callback = nullptr;
std::vector<int32_t> g_symbologies;
std::u16string g_readText;
int32_t g_readCode = 0;
int32_t g_readResult = IMAGER_TIMEOUT;
// Holds the characters that the last read's pointer refers to. Being a separate copy, it stays
// unchanged when a test arms a new text; only the next read that gets past its armed failure
// replaces it.
std::u16string g_handedOut;

// Logs before asking for the armed failure, so a call made to fail still appears in the log. A
// non-zero result makes the exports return before they change any state.
int32_t Result(const char* name, const std::string& arguments = "")
{
    g_library.Log(std::string(name) + "(" + arguments + ")");
    return g_library.TakeFailure(name);
}

}  // namespace

SIM_EXPORT int32_t ImagerInitialize(void)
{
    return Result("ImagerInitialize");
}

SIM_EXPORT int32_t ImagerUninitialize(void)
{
    return Result("ImagerUninitialize");
}

SIM_EXPORT int32_t ImagerConnect(void* context, ImagerDataCallbackFunction callback)
{
    if (const int32_t result = Result("ImagerConnect"))
        return result;
    std::lock_guard<std::mutex> guard(g_lock);
    g_context = context;
    g_callback = callback;
    return 0;
}

SIM_EXPORT int32_t ImagerDisconnect(void)
{
    // A disconnect that is made to fail leaves the callback registered, so later scans still reach
    // it.
    if (const int32_t result = Result("ImagerDisconnect"))
        return result;
    std::lock_guard<std::mutex> guard(g_lock);
    g_context = nullptr;
    g_callback = nullptr;
    return 0;
}

SIM_EXPORT int32_t ImagerEnable(void)
{
    return Result("ImagerEnable");
}

SIM_EXPORT int32_t ImagerDisable(void)
{
    return Result("ImagerDisable");
}

SIM_EXPORT int32_t ImagerScanBarcode(const uint16_t** text, int32_t* code, int32_t flag, int32_t timeoutMs)
{
    if (const int32_t result = Result("ImagerScanBarcode", std::to_string(flag) + "," + std::to_string(timeoutMs)))
        return result;
    std::lock_guard<std::mutex> guard(g_lock);
    g_handedOut = g_readText;
    *text = reinterpret_cast<const uint16_t*>(g_handedOut.c_str());
    *code = g_readCode;
    // The armed outcome is not used up: each further read gives it again until it is armed anew or
    // reset. The text and code are written even when the result is a timeout, and timeoutMs is
    // only logged, not waited for.
    return g_readResult;
}

SIM_EXPORT int32_t ImagerSetEnabledSymbologies(const int32_t* codes, int32_t count)
{
    std::string list;
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0)
            list.push_back(',');
        list.append(std::to_string(codes[i]));
    }
    if (const int32_t result = Result("ImagerSetEnabledSymbologies", list))
        return result;
    std::lock_guard<std::mutex> guard(g_lock);
    g_symbologies.assign(codes, codes + count);
    return 0;
}

SIM_EXPORT int32_t ImagerGetEnabledSymbologies(int32_t* codes, int32_t* count)
{
    if (const int32_t result = Result("ImagerGetEnabledSymbologies"))
        return result;
    std::lock_guard<std::mutex> guard(g_lock);
    // The incoming *count is not read, so the caller's array must have room for
    // IMAGER_MAXIMUM_SYMBOLOGIES entries.
    const size_t written = std::min<size_t>(g_symbologies.size(), IMAGER_MAXIMUM_SYMBOLOGIES);
    std::copy(g_symbologies.begin(), g_symbologies.begin() + static_cast<std::ptrdiff_t>(written), codes);
    *count = static_cast<int32_t>(written);
    return 0;
}

// A scan the user triggers, handed to the data callback from the library's thread.
SIM_EXPORT void Sim_Scan(const char16_t* text, int32_t code)
{
    // The job may run after the caller's text is gone, so it carries its own copy.
    const std::u16string data(text);
    g_library.RunOnWorker([data, code] {
        void* context = nullptr;
        ImagerDataCallbackFunction callback = nullptr;
        {
            std::lock_guard<std::mutex> guard(g_lock);
            context = g_context;
            callback = g_callback;
        }
        // The lock is released by now, so the callback may itself call ImagerDisconnect, which
        // takes it. With no callback registered the scan is dropped.
        if (callback != nullptr)
            callback(context, reinterpret_cast<const uint16_t*>(data.c_str()), code);
    });
}

// What the next reads give: the result, and with 0 the text and code.
SIM_EXPORT void Sim_ArmRead(int32_t result, const char16_t* text, int32_t code)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_readResult = result;
    g_readText = text;
    g_readCode = code;
}

SIM_EXPORT int32_t Sim_Pending(void)
{
    return g_library.Pending();
}

SIM_EXPORT void Sim_Reset(void)
{
    g_library.Reset();
    std::lock_guard<std::mutex> guard(g_lock);
    g_context = nullptr;
    g_callback = nullptr;
    g_symbologies.clear();
    g_readResult = IMAGER_TIMEOUT;
    g_readText.clear();
    g_readCode = 0;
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
