// A simulated "ril.dll": requests are accepted and answered from the library's own
// thread, through the result callback, with the cell and operator records the test set
// through Sim_ controls; an answer may carry no data or never come. Deinitialising joins
// the thread, after which no callback runs.
#include "devices/links/vendor/RadioInterface.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#define SIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// How a request is answered.
// kBeforeReturn: with data, from the library's thread, before the request call returns
// (for tests whose clock does not wait for the thread).
enum Answer : int32_t { kWithData = 0, kWithoutData = 1, kNever = 2, kBeforeReturn = 3 };

std::mutex g_lock;
int32_t g_initializeResult = 0;
int32_t g_cellCallResult = 0;
int32_t g_operatorCallResult = 0;
int32_t g_deinitializeResult = 0;
int32_t g_cellAnswer = kWithData;
int32_t g_operatorAnswer = kWithData;
RILCELLTOWERINFO g_cell{};
RILOPERATORNAMES g_operator{};
std::atomic<int32_t> g_operatorRequests{0};
std::atomic<int32_t> g_openHandles{0};

RILRESULTCALLBACK g_callback = nullptr;
uintptr_t g_parameter = 0;
std::thread g_worker;

void Join()
{
    if (g_worker.joinable())
        g_worker.join();
}

// Answers on the library's thread a moment after the request.
template <typename Record>
void AnswerLater(int32_t answer, const Record& record)
{
    Join();
    if (answer == kNever)
        return;
    const RILRESULTCALLBACK callback = g_callback;
    const uintptr_t parameter = g_parameter;
    g_worker = std::thread([=] {
        if (answer != kBeforeReturn)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (answer == kWithoutData)
            callback(1, 1, nullptr, 0, parameter);
        else
            callback(1, 1, &record, sizeof record, parameter);
    });
    if (answer == kBeforeReturn)
        Join();
}

}  // namespace

SIM_EXPORT void Sim_SetResults(int32_t initialize, int32_t cellCall, int32_t operatorCall, int32_t deinitialize)
{
    std::lock_guard guard(g_lock);
    g_initializeResult = initialize;
    g_cellCallResult = cellCall;
    g_operatorCallResult = operatorCall;
    g_deinitializeResult = deinitialize;
}
SIM_EXPORT void Sim_SetAnswers(int32_t cell, int32_t operatorAnswer)
{
    std::lock_guard guard(g_lock);
    g_cellAnswer = cell;
    g_operatorAnswer = operatorAnswer;
}
// The cell values: flags of dwParams, then country, network, area, cell, base station,
// GPRS cell and GPRS base station.
SIM_EXPORT void Sim_SetCell(uint32_t params, const int32_t* values)
{
    std::lock_guard guard(g_lock);
    g_cell = RILCELLTOWERINFO{};
    g_cell.cbSize = sizeof g_cell;
    g_cell.dwParams = params;
    g_cell.dwMobileCountryCode = static_cast<uint32_t>(values[0]);
    g_cell.dwMobileNetworkCode = static_cast<uint32_t>(values[1]);
    g_cell.dwLocationAreaCode = static_cast<uint32_t>(values[2]);
    g_cell.dwCellID = static_cast<uint32_t>(values[3]);
    g_cell.dwBaseStationID = static_cast<uint32_t>(values[4]);
    g_cell.dwGPRSCellID = static_cast<uint32_t>(values[5]);
    g_cell.dwGPRSBaseStationID = static_cast<uint32_t>(values[6]);
}
SIM_EXPORT void Sim_SetOperator(const char* numericName)
{
    std::lock_guard guard(g_lock);
    g_operator = RILOPERATORNAMES{};
    g_operator.cbSize = sizeof g_operator;
    std::strncpy(g_operator.szNumName, numericName, sizeof g_operator.szNumName - 1);
}
SIM_EXPORT int32_t Sim_OperatorRequests() { return g_operatorRequests.load(); }
SIM_EXPORT int32_t Sim_OpenHandles() { return g_openHandles.load(); }
SIM_EXPORT void Sim_Reset()
{
    std::lock_guard guard(g_lock);
    Join();
    g_initializeResult = g_cellCallResult = g_operatorCallResult = g_deinitializeResult = 0;
    g_cellAnswer = g_operatorAnswer = kWithData;
    g_cell = RILCELLTOWERINFO{};
    g_operator = RILOPERATORNAMES{};
    g_operatorRequests = 0;
    g_openHandles = 0;
}

SIM_EXPORT int32_t RIL_Initialize(uint32_t, RILRESULTCALLBACK result, RILNOTIFYCALLBACK, uint32_t, uintptr_t parameter,
                                  HRIL* handle)
{
    std::lock_guard guard(g_lock);
    if (g_initializeResult != 0)
        return g_initializeResult;
    g_callback = result;
    g_parameter = parameter;
    *handle = 1;
    ++g_openHandles;
    return 0;
}

SIM_EXPORT int32_t RIL_GetCellTowerInfo(HRIL)
{
    std::lock_guard guard(g_lock);
    if (g_cellCallResult < 0)
        return g_cellCallResult;
    AnswerLater(g_cellAnswer, g_cell);
    return 1;
}

SIM_EXPORT int32_t RIL_GetCurrentOperator(HRIL, uint32_t format)
{
    std::lock_guard guard(g_lock);
    ++g_operatorRequests;
    if (g_operatorCallResult < 0 || format != RIL_OPFORMAT_NUM)
        return g_operatorCallResult < 0 ? g_operatorCallResult : -1;
    AnswerLater(g_operatorAnswer, g_operator);
    return 2;
}

SIM_EXPORT int32_t RIL_Deinitialize(HRIL)
{
    std::lock_guard guard(g_lock);
    Join();
    --g_openHandles;
    return g_deinitializeResult;
}
