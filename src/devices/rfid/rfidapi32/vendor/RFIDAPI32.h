/* The exports of the network reader library "RFIDAPI32.Dll" that the reader driver binds,
   with the records they exchange. Every export that reports an outcome returns 0 on
   success. The records are laid out as the C structures below declare them; the tag
   record is allocated and freed by the library. Shared by the driver and by any library
   that stands in for the vendor's. */
#ifndef QCLIENT_VENDOR_RFIDAPI32_H
#define QCLIENT_VENDOR_RFIDAPI32_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t RfidReaderHandle;

/* Connection results of RFID_ConnectW besides 0. */
#define RFID_CONNECTION_EXISTS 101
#define RFID_HOST_NOT_RESOLVED 102

/* Event types of RFID_RegisterEventNotification. */
#define RFID_EVENT_GPI 0
#define RFID_EVENT_TAG_READ 1
#define RFID_EVENT_ACCESS_END 7

/* The memory banks of the Gen2 air interface. */
#define RFID_BANK_RESERVED 0
#define RFID_BANK_EPC 1
#define RFID_BANK_TID 2
#define RFID_BANK_USER 3

typedef struct RfidLastErrorInfo {
    uint8_t reserved[20];
    uint16_t statusText[260];  /* zero-terminated */
    uint16_t vendorText[260];  /* zero-terminated */
} RfidLastErrorInfo;

typedef struct RfidPreFilter {
    uint32_t memoryBank;
    const uint8_t* pattern;
    uint16_t patternBitCount;
    uint16_t bitOffset;
    uint32_t filterAction;
    uint32_t filterMatch;
} RfidPreFilter;

typedef struct RfidTagData {
    uint32_t structSize;
    uint32_t reserved;
    uint8_t* tagId;
    uint32_t tagIdLength;
    uint16_t reserved2;
    uint16_t antennaId;
    int8_t peakRssi;
    uint8_t reserved3[7];
    uint8_t* memoryBankData;
    uint32_t memoryBankDataLength;
} RfidTagData;

typedef struct RfidReadAccess {
    uint32_t memoryBank;
    uint16_t byteOffset;
    uint16_t byteCount;
    uint32_t accessPassword;
} RfidReadAccess;

typedef struct RfidWriteAccess {
    uint32_t memoryBank;
    uint16_t byteOffset;
    const uint8_t* data;
    uint16_t dataLength;
    uint32_t accessPassword;
} RfidWriteAccess;

typedef struct RfidPasswordWrite {
    const uint8_t* password;  /* the 32-bit value as it lies in memory */
    uint16_t length;          /* 4 */
    uint32_t accessPassword;
    uint8_t reserved[12];
} RfidPasswordWrite;

typedef struct RfidLockAccess {
    uint32_t privileges[5];  /* kill password, access password, EPC, TID, user bank */
    uint32_t accessPassword;
    uint8_t reserved[16];
} RfidLockAccess;

typedef struct RfidKillAccess {
    uint32_t killPassword;
    uint8_t reserved[16];
} RfidKillAccess;

typedef struct RfidHopTable {
    uint16_t tableNumber;
    uint16_t frequencyCount;
    const uint32_t* frequencies;
} RfidHopTable;

typedef struct RfidReaderCaps {
    uint32_t structSize;  /* sizeof(RfidReaderCaps) on entry */
    uint32_t version;     /* 8 on entry */
    uint16_t receiveSensitivityCount;
    const uint32_t* receiveSensitivities;
    uint16_t transmitPowerCount;
    const uint16_t* transmitPowers;
    uint8_t hopping;
    uint16_t hopTableCount;
    const RfidHopTable* hopTables;
    uint16_t fixedFrequencyCount;
    const uint32_t* fixedFrequencies;
    uint8_t reserved[1024];
} RfidReaderCaps;

typedef struct RfidSingulationControl {
    uint32_t session;
    uint16_t tagPopulation;
    uint16_t reserved;
    uint32_t reserved2[4];
} RfidSingulationControl;

typedef struct RfidGpiEventData {
    uint16_t port;
    uint8_t state;
    uint8_t reserved[5];
} RfidGpiEventData;

typedef uint32_t (*RFID_GetLastErrorInfoW_t)(RfidReaderHandle reader, RfidLastErrorInfo* info);
typedef uint32_t (*RFID_ConnectW_t)(RfidReaderHandle* reader, const uint16_t* host, uint32_t port, uint32_t flags,
                                    void* reserved);
typedef uint32_t (*RFID_Disconnect_t)(RfidReaderHandle reader);
typedef uint32_t (*RFID_RegisterEventNotification_t)(RfidReaderHandle reader, uint32_t eventType, void* event);
typedef uint32_t (*RFID_DeregisterEventNotification_t)(RfidReaderHandle reader, uint32_t eventType);
typedef uint32_t (*RFID_PurgeTags_t)(RfidReaderHandle reader, uint32_t flags);
typedef uint32_t (*RFID_PerformInventory_t)(RfidReaderHandle reader, void* first, void* second, void* third,
                                            void* fourth);
typedef uint32_t (*RFID_StopInventory_t)(RfidReaderHandle reader);
typedef RfidTagData* (*RFID_AllocateTag_t)(RfidReaderHandle reader);
typedef uint32_t (*RFID_DeallocateTag_t)(RfidReaderHandle reader, RfidTagData* tag);
typedef uint32_t (*RFID_GetReadTag_t)(RfidReaderHandle reader, RfidTagData* tag);
typedef uint32_t (*RFID_AddPreFilter_t)(RfidReaderHandle reader, uint32_t antenna, const RfidPreFilter* filter,
                                        uint32_t* index);
typedef uint32_t (*RFID_DeletePreFilter_t)(RfidReaderHandle reader, uint32_t antenna, uint32_t index);
typedef uint32_t (*RFID_Read_t)(RfidReaderHandle reader, const uint8_t* tagId, uint32_t tagIdLength,
                                const RfidReadAccess* access, void* first, void* second, RfidTagData* tag,
                                void* third);
typedef uint32_t (*RFID_GetLastAccessResult_t)(RfidReaderHandle reader, uint16_t* successCount,
                                               uint16_t* failureCount);
typedef uint32_t (*RFID_Write_t)(RfidReaderHandle reader, const uint8_t* tagId, uint32_t tagIdLength,
                                 const RfidWriteAccess* access, void* first, void* second, void* third);
typedef uint32_t (*RFID_WritePassword_t)(RfidReaderHandle reader, const uint8_t* tagId, uint32_t tagIdLength,
                                         const RfidPasswordWrite* access, void* first, void* second);
typedef uint32_t (*RFID_Lock_t)(RfidReaderHandle reader, const uint8_t* tagId, uint32_t tagIdLength,
                                const RfidLockAccess* access, void* first, void* second, void* third);
typedef uint32_t (*RFID_Kill_t)(RfidReaderHandle reader, const uint8_t* tagId, uint32_t tagIdLength,
                                const RfidKillAccess* access, void* first, void* second, void* third);
typedef uint32_t (*RFID_GetReaderCapsW_t)(RfidReaderHandle reader, RfidReaderCaps* caps);
typedef uint32_t (*RFID_GetAntennaConfig_t)(RfidReaderHandle reader, uint32_t antenna, uint16_t* receiveSensitivity,
                                            uint16_t* transmitPower, uint16_t* frequency);
typedef uint32_t (*RFID_SetAntennaConfig_t)(RfidReaderHandle reader, uint32_t antenna, uint16_t receiveSensitivity,
                                            uint16_t transmitPower, uint16_t frequency);
typedef uint32_t (*RFID_GetSingulationControl_t)(RfidReaderHandle reader, uint32_t antenna,
                                                 RfidSingulationControl* control);
typedef uint32_t (*RFID_SetSingulationControl_t)(RfidReaderHandle reader, uint32_t antenna,
                                                 const RfidSingulationControl* control);
typedef uint32_t (*RFID_EnableGPIPort_t)(RfidReaderHandle reader, uint32_t port, uint8_t enable);
typedef uint32_t (*RFID_GetGPIState_t)(RfidReaderHandle reader, uint32_t port, uint8_t* enabled, uint32_t* state);
typedef uint32_t (*RFID_SetGPOState_t)(RfidReaderHandle reader, uint32_t port, uint8_t on);
typedef uint32_t (*RFID_GetGPOState_t)(RfidReaderHandle reader, uint32_t port, uint8_t* on);
typedef uint32_t (*RFID_GetEventData_t)(RfidReaderHandle reader, uint32_t reserved, RfidGpiEventData* data);

#ifdef __cplusplus
}
#endif

#endif
