// A stand-in for ScanAPI.dll: the five exports of the vendor's interface (vendor/ScanAPI.h)
// and `Sim_` controls with which a test injects scans and library events on the
// library's own thread, arms an export's next failure, sets the error text and code, has
// a command answered by a scan, and reads the call log.
#include "SimSupport.h"

#include "devices/scanners/vendor/ScanAPI.h"

#include <atomic>
#include <vector>

namespace {

sim::Library g_library;
std::mutex g_stateLock;
ScanApiEventCallback g_callback = nullptr;
std::u16string g_errorText = u"ScanAPI failure";
int32_t g_errorCode = 0;
bool g_initialized = false;

struct Scan {
    int32_t type = 0;
    int32_t parameter = 0;
    std::vector<uint8_t> data;
    bool onThread = false;
};
std::map<int32_t, Scan> g_answers;  // by command number

void Deliver(const Scan& scan)
{
    ScanApiEventCallback callback;
    {
        std::lock_guard<std::mutex> guard(g_stateLock);
        callback = g_callback;
    }
    if (callback != nullptr)
        callback(scan.type, scan.parameter, scan.data.empty() ? nullptr : scan.data.data());
}

int32_t Fail(const char* exportName)
{
    const int32_t code = g_library.TakeFailure(exportName);
    if (code != 0) {
        std::lock_guard<std::mutex> guard(g_stateLock);
        g_errorCode = code;
    }
    return code;
}

Scan MakeScan(int32_t type, int32_t parameter, const void* data, int32_t size, int32_t onThread)
{
    Scan scan;
    scan.type = type;
    scan.parameter = parameter;
    if (data != nullptr && size > 0)
        scan.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    scan.onThread = onThread != 0;
    return scan;
}

}  // namespace

SIM_EXPORT int32_t ScanAPI_Initialize(ScanApiEventCallback callback, uint64_t window, uint32_t message,
                                      void** driverSlot)
{
    g_library.Log("ScanAPI_Initialize(" + std::to_string(window) + "," + std::to_string(message) + "," +
                  (driverSlot != nullptr && *driverSlot != nullptr ? "slot" : "null") + ")");
    if (const int32_t code = Fail("ScanAPI_Initialize"))
        return code;
    std::lock_guard<std::mutex> guard(g_stateLock);
    g_callback = callback;
    g_initialized = true;
    return 0;
}

SIM_EXPORT int32_t ScanAPI_UnInitialize(void)
{
    g_library.Log("ScanAPI_UnInitialize()");
    if (const int32_t code = Fail("ScanAPI_UnInitialize"))
        return code;
    g_library.StopWorker();
    std::lock_guard<std::mutex> guard(g_stateLock);
    g_initialized = false;
    return 0;
}

SIM_EXPORT int32_t ScanAPI_SendCommand(int32_t command, int32_t value, int32_t reserved)
{
    g_library.Log("ScanAPI_SendCommand(" + std::to_string(command) + "," + std::to_string(value) + "," +
                  std::to_string(reserved) + ")");
    if (const int32_t code = Fail("ScanAPI_SendCommand"))
        return code;
    Scan answer;
    bool answered = false;
    {
        std::lock_guard<std::mutex> guard(g_stateLock);
        const auto found = g_answers.find(command);
        if (found != g_answers.end()) {
            answer = found->second;
            answered = true;
        }
    }
    if (answered) {
        if (answer.onThread)
            g_library.RunOnWorker([answer] { Deliver(answer); });
        else
            Deliver(answer);
    }
    return 0;
}

SIM_EXPORT int32_t ScanAPI_GetLastErrorCode(void)
{
    std::lock_guard<std::mutex> guard(g_stateLock);
    return g_errorCode;
}

SIM_EXPORT int32_t ScanAPI_GetLastErrorText(uint16_t* buffer, int32_t length)
{
    std::lock_guard<std::mutex> guard(g_stateLock);
    int32_t i = 0;
    for (; i < length && i < static_cast<int32_t>(g_errorText.size()); ++i)
        buffer[i] = g_errorText[static_cast<size_t>(i)];
    // An over-long text is written without its terminator, up to the length given.
    if (i < length)
        buffer[i] = 0;
    return 0;
}

// ---- Controls -------------------------------------------------------------------------

SIM_EXPORT void Sim_Reset(void)
{
    g_library.Reset();
    std::lock_guard<std::mutex> guard(g_stateLock);
    g_callback = nullptr;
    g_initialized = false;
    g_errorText = u"ScanAPI failure";
    g_errorCode = 0;
    g_answers.clear();
}

SIM_EXPORT int32_t Sim_IsInitialized(void)
{
    std::lock_guard<std::mutex> guard(g_stateLock);
    return g_initialized ? 1 : 0;
}

// Delivers an event on the library's thread (returns at once); Sim_Pending tells when
// it has been handled.
SIM_EXPORT void Sim_InjectEvent(int32_t type, int32_t parameter, const void* data, int32_t size)
{
    const Scan scan = MakeScan(type, parameter, data, size, 1);
    g_library.RunOnWorker([scan] { Deliver(scan); });
}

SIM_EXPORT int32_t Sim_Pending(void)
{
    return g_library.Pending();
}

// The command's later calls are answered by the event, delivered within the call or on
// the library's thread.
SIM_EXPORT void Sim_AnswerCommand(int32_t command, int32_t type, int32_t parameter, const void* data, int32_t size,
                                  int32_t onThread)
{
    std::lock_guard<std::mutex> guard(g_stateLock);
    g_answers[command] = MakeScan(type, parameter, data, size, onThread);
}

SIM_EXPORT void Sim_FailNext(const char* exportName, int32_t code)
{
    g_library.FailNext(exportName, code);
}

SIM_EXPORT void Sim_SetError(const uint16_t* text, int32_t code)
{
    std::lock_guard<std::mutex> guard(g_stateLock);
    g_errorText.clear();
    for (const uint16_t* unit = text; unit != nullptr && *unit != 0; ++unit)
        g_errorText += static_cast<char16_t>(*unit);
    g_errorCode = code;
}

SIM_EXPORT int32_t Sim_CallLog(char* buffer, int32_t size)
{
    return g_library.CopyLog(buffer, size);
}

SIM_EXPORT void Sim_ClearLog(void)
{
    g_library.ClearLog();
}
