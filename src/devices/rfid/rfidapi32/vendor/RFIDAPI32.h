/* The exports of the network reader library "RFIDAPI32.Dll" that the reader driver binds,
   with the records they exchange. Every export that reports an outcome returns 0 on
   success. The tag record is allocated and freed by the library; the driver fills the
   other records. */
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

/* The records follow the library's byte layout: every field at its fixed offset, checked
   below. Pointers are 8 bytes; where the layout puts one at an offset that is not a
   multiple of 8 (the memory bank data of the tag record), the record is packed. Where a
   pointer takes the bytes that a 4-byte pointer left to the next field (the identifier's
   count in the tag record, the data length of the write record, the length of the
   password write record, the entries of the hop tables), that field follows the pointer. */
#define RFID_PACKED __attribute__((packed))

typedef struct RfidLastErrorInfo {
    uint8_t reserved[20];
    uint16_t statusText[260];  /* at 20, zero-terminated */
    uint16_t vendorText[260];  /* at 540, zero-terminated */
} RfidLastErrorInfo;

typedef struct RfidPreFilter {
    uint32_t memoryBank;
    uint32_t reserved;
    const uint8_t* pattern;
    uint16_t patternBitCount;
    uint16_t bitOffset;
    uint32_t filterAction;
    uint32_t filterMatch;
    uint32_t reserved2;
} RfidPreFilter;

/* Allocated and filled by the library. */
typedef struct RFID_PACKED RfidTagData {
    uint32_t structSize;
    uint32_t reserved;
    uint8_t* tagId;               /* at 8 */
    uint32_t tagIdLength;         /* at 16, after the 8-byte pointer */
    uint8_t reserved2[10];
    uint16_t antennaId;           /* at 30 */
    uint8_t reserved3[32];
    int8_t peakRssi;              /* at 64 */
    uint8_t reserved4[19];
    uint8_t* memoryBankData;      /* at 84 */
    uint32_t memoryBankDataLength; /* at 92 */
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
    uint16_t reserved;
    const uint8_t* data;      /* at 8 */
    uint16_t dataLength;      /* at 16, after the 8-byte pointer */
    uint16_t reserved2;
    uint32_t accessPassword;  /* at 20 */
} RfidWriteAccess;

typedef struct RFID_PACKED RfidPasswordWrite {
    const uint8_t* password;  /* the 32-bit value as it lies in memory */
    uint16_t length;          /* 4, at 8 after the 8-byte pointer */
    uint16_t reserved;
    uint32_t accessPassword;  /* at 12 */
    uint8_t reserved2[12];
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
    uint32_t reserved;
    const uint32_t* frequencies;  /* at 8 */
} RfidHopTable;

#define RFID_CAPS_SIZE 1900
#define RFID_CAPS_VERSION 8

typedef struct RFID_PACKED RfidReaderCaps {
    uint32_t structSize;  /* RFID_CAPS_SIZE on entry */
    uint32_t version;     /* RFID_CAPS_VERSION on entry */
    uint16_t receiveSensitivityCount;
    uint8_t reserved[6];
    const uint32_t* receiveSensitivities;
    uint16_t transmitPowerCount;
    uint8_t reserved2[6];
    const uint16_t* transmitPowers;
    uint8_t hopping;
    uint8_t reserved3;
    uint16_t hopTableCount;
    uint8_t reserved4[4];
    const RfidHopTable* hopTables;
    uint16_t fixedFrequencyCount;
    uint8_t reserved5[6];
    const uint32_t* fixedFrequencies;
    uint8_t reserved6[RFID_CAPS_SIZE - 72];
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

#ifdef __cplusplus
#include <cstddef>
static_assert(sizeof(RfidLastErrorInfo) == 1060 && offsetof(RfidLastErrorInfo, statusText) == 20 &&
              offsetof(RfidLastErrorInfo, vendorText) == 540);
static_assert(offsetof(RfidPreFilter, memoryBank) == 0 && offsetof(RfidPreFilter, pattern) == 8 &&
              offsetof(RfidPreFilter, patternBitCount) == 16 && offsetof(RfidPreFilter, bitOffset) == 18 &&
              offsetof(RfidPreFilter, filterAction) == 20 && offsetof(RfidPreFilter, filterMatch) == 24);
static_assert(offsetof(RfidTagData, tagId) == 8 && offsetof(RfidTagData, tagIdLength) == 16 &&
              offsetof(RfidTagData, antennaId) == 30 && offsetof(RfidTagData, peakRssi) == 64 &&
              offsetof(RfidTagData, memoryBankData) == 84 && offsetof(RfidTagData, memoryBankDataLength) == 92);
static_assert(offsetof(RfidReadAccess, memoryBank) == 0 && offsetof(RfidReadAccess, byteOffset) == 4 &&
              offsetof(RfidReadAccess, byteCount) == 6 && offsetof(RfidReadAccess, accessPassword) == 8);
static_assert(offsetof(RfidWriteAccess, memoryBank) == 0 && offsetof(RfidWriteAccess, byteOffset) == 4 &&
              offsetof(RfidWriteAccess, data) == 8 && offsetof(RfidWriteAccess, dataLength) == 16 &&
              offsetof(RfidWriteAccess, accessPassword) == 20);
static_assert(sizeof(RfidPasswordWrite) == 28 && offsetof(RfidPasswordWrite, password) == 0 &&
              offsetof(RfidPasswordWrite, length) == 8 && offsetof(RfidPasswordWrite, accessPassword) == 12);
static_assert(sizeof(RfidLockAccess) == 40 && offsetof(RfidLockAccess, privileges) == 0 &&
              offsetof(RfidLockAccess, accessPassword) == 20);
static_assert(sizeof(RfidKillAccess) == 20 && offsetof(RfidKillAccess, killPassword) == 0);
static_assert(sizeof(RfidHopTable) == 16 && offsetof(RfidHopTable, tableNumber) == 0 &&
              offsetof(RfidHopTable, frequencyCount) == 2 && offsetof(RfidHopTable, frequencies) == 8);
static_assert(sizeof(RfidReaderCaps) == RFID_CAPS_SIZE && offsetof(RfidReaderCaps, structSize) == 0 &&
              offsetof(RfidReaderCaps, version) == 4 && offsetof(RfidReaderCaps, receiveSensitivityCount) == 8 &&
              offsetof(RfidReaderCaps, receiveSensitivities) == 16 &&
              offsetof(RfidReaderCaps, transmitPowerCount) == 24 && offsetof(RfidReaderCaps, transmitPowers) == 32 &&
              offsetof(RfidReaderCaps, hopping) == 40 && offsetof(RfidReaderCaps, hopTableCount) == 42 &&
              offsetof(RfidReaderCaps, hopTables) == 48 && offsetof(RfidReaderCaps, fixedFrequencyCount) == 56 &&
              offsetof(RfidReaderCaps, fixedFrequencies) == 64);
static_assert(offsetof(RfidSingulationControl, session) == 0 && offsetof(RfidSingulationControl, tagPopulation) == 4);
static_assert(offsetof(RfidGpiEventData, port) == 0 && offsetof(RfidGpiEventData, state) == 2);
#endif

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
