// A simulated UHF reader library, built twice: as "RFID18K6CReader.dll" (RFIDClose and
// RFIDDestroy) and as "SkyeDll.dll" (ClosePort). The answers are set through Sim_
// controls; each export counts its calls.
#include <cstdint>

#define SIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

int32_t g_closeResult = 0;
int32_t g_destroyResult = 0;
int32_t g_calls = 0;

}  // namespace

SIM_EXPORT void Sim_SetResults(int32_t close, int32_t destroy)
{
    g_closeResult = close;
    g_destroyResult = destroy;
}
SIM_EXPORT int32_t Sim_Calls() { return g_calls; }

#ifdef UHF_SIM_RFID18K6C
SIM_EXPORT int32_t RFIDClose(int32_t)
{
    ++g_calls;
    return g_closeResult;
}
SIM_EXPORT int32_t RFIDDestroy(int32_t)
{
    ++g_calls;
    return g_destroyResult;
}
#else
SIM_EXPORT int32_t ClosePort()
{
    ++g_calls;
    return 0;
}
#endif
