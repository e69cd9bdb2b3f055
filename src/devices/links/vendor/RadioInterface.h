/* The exports of the phone radio interface library "ril.dll" that the cell information
   command calls, and the two answer records it reads. Results are signed 32-bit values:
   negative for a failure; a request that is accepted answers later, on the library's own
   thread, through the result callback with the parameter given at initialisation. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uintptr_t HRIL;

typedef void (*RILRESULTCALLBACK)(uint32_t code, int32_t commandId, const void* data, uint32_t size,
                                  uintptr_t parameter);
typedef void (*RILNOTIFYCALLBACK)(uint32_t code, const void* data, uint32_t size, uintptr_t parameter);

/* 0: the handle is open; 1: the radio is not present yet; anything else: failure. */
typedef int32_t (*RIL_InitializeFunction)(uint32_t index, RILRESULTCALLBACK result, RILNOTIFYCALLBACK notify,
                                          uint32_t notificationClasses, uintptr_t parameter, HRIL* handle);
typedef int32_t (*RIL_GetCellTowerInfoFunction)(HRIL handle);
typedef int32_t (*RIL_GetCurrentOperatorFunction)(HRIL handle, uint32_t format);
/* 0: the handle is closed and no callback runs any more. */
typedef int32_t (*RIL_DeinitializeFunction)(HRIL handle);

#define RIL_OPFORMAT_NUM 3

/* Flags of dwParams: which values an answer carries. */
#define RIL_PARAM_CTI_MOBILECOUNTRYCODE 0x00000001
#define RIL_PARAM_CTI_MOBILENETWORKCODE 0x00000002
#define RIL_PARAM_CTI_LOCATIONAREACODE 0x00000004
#define RIL_PARAM_CTI_CELLID 0x00000008
#define RIL_PARAM_CTI_BASESTATIONID 0x00000010
#define RIL_PARAM_CTI_GPRSCELLID 0x00004000
#define RIL_PARAM_CTI_GPRSBASESTATIONID 0x00008000

typedef struct RILCELLTOWERINFO {
    uint32_t cbSize;
    uint32_t dwParams;
    uint32_t dwMobileCountryCode;
    uint32_t dwMobileNetworkCode;
    uint32_t dwLocationAreaCode;
    uint32_t dwCellID;
    uint32_t dwBaseStationID;
    uint32_t dwBroadcastControlChannel;
    uint32_t dwRxLevel;
    uint32_t dwRxLevelFull;
    uint32_t dwRxLevelSub;
    uint32_t dwRxQuality;
    uint32_t dwRxQualityFull;
    uint32_t dwRxQualitySub;
    uint32_t dwIdleTimeSlot;
    uint32_t dwTimingAdvance;
    uint32_t dwGPRSCellID;
    uint32_t dwGPRSBaseStationID;
    uint32_t dwNumBCCH;
    uint8_t rgbBCCH[48];
    uint8_t rgbNMR[16];
} RILCELLTOWERINFO;

typedef struct RILOPERATORNAMES {
    uint32_t cbSize;
    uint32_t dwParams;
    char szLongName[32];
    char szShortName[16];
    char szNumName[16];
    char szCountryCode[8];
} RILOPERATORNAMES;

#ifdef __cplusplus
}
#endif
