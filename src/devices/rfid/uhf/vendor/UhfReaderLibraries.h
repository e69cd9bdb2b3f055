/* The exports of the two UHF reader libraries, "RFID18K6CReader.dll" and "SkyeDll.dll",
   that the UHF reader commands bind by name each time they run, with the records the
   libraries fill (only the fields the commands read are named). Every text goes to a
   library as a zero-terminated 8-bit buffer; "SkyeDll.dll" returns its texts in 512-byte
   caller buffers. Shared by the commands and by any library that stands in for these. */
#ifndef QCLIENT_VENDOR_UHFREADERLIBRARIES_H
#define QCLIENT_VENDOR_UHFREADERLIBRARIES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define UHF_TEXT_BUFFER_BYTES 512
#define UHF_CREATE_BUFFER_BYTES 32
#define UHF_ACCESS_DATA_MAX_LENGTH 328
#define UHF_ACCESS_DATA_EPC_OFFSET 6
#define UHF_TAG_ID_BYTES 52

/* "RFID18K6CReader.dll": the inventory's result (40 bytes); both status words are 0
   after a successful inventory. */
typedef struct UhfInventoryResult {
    uint8_t reserved[28];
    uint32_t status;
    uint32_t detail;
    uint16_t antennaCount;
    uint16_t unused;
} UhfInventoryResult;

/* One antenna after an inventory (20 bytes): how many tags it holds. */
typedef struct UhfAntennaStatus {
    uint8_t reserved[18];
    uint16_t tagCount;
} UhfAntennaStatus;

/* One tag of an antenna (330 bytes): the length counts the EPC bytes from offset 6 and
   four more, at most 328. */
typedef struct UhfAccessData {
    uint16_t length;
    uint8_t reserved[4];
    uint8_t epc[330 - UHF_ACCESS_DATA_EPC_OFFSET];
} UhfAccessData;

/* "SkyeDll.dll": one tag of an inventory (56 bytes): the id as a zero-terminated 8-bit
   text and the tag type. */
typedef struct UhfTagRecord {
    char id[UHF_TAG_ID_BYTES];
    int32_t type;
} UhfTagRecord;

/* ---- "RFID18K6CReader.dll": 0 for success unless said otherwise --------------------- */
typedef int32_t (*UhfRfidCreateFn)(void* buffer32);
typedef int32_t (*UhfRfidOpenFn)(int32_t zero);
typedef int32_t (*UhfRfidSetOperationModeFn)(int32_t mode);
typedef int32_t (*UhfRfidCloseFn)(int32_t zero);
typedef int32_t (*UhfRfidDestroyFn)(int32_t zero);
typedef int32_t (*UhfRfidInventoryFn)(int32_t word1, int32_t word2, int32_t word3, UhfInventoryResult* result,
                                      int32_t mode, int32_t timeout);
typedef int32_t (*UhfRfidGetAntennaStatusFn)(int32_t antenna, UhfAntennaStatus* status);
/* Nonzero when the record was filled. */
typedef int32_t (*UhfRfidGetAccessDataFn)(int32_t antenna, int32_t tag, UhfAccessData* data);
typedef int32_t (*UhfRfidCancelOperationFn)(void);
typedef int32_t (*UhfRfidSelectEpcFn)(const char* epc);
typedef int32_t (*UhfRfidDeselectEpcFn)(void);
/* The number of bytes read. */
typedef int32_t (*UhfRfidTagReadFileFn)(int32_t bank, int32_t offset, uint8_t* buffer, int32_t length,
                                        uint32_t password);
/* The number of bytes written. */
typedef int32_t (*UhfRfidTagBlockWriteFn)(int32_t bank, uint32_t password, uint16_t start, int32_t digits,
                                          const char* hexData);

/* ---- "SkyeDll.dll": nonzero for success --------------------------------------------- */
typedef int32_t (*UhfSkyeOpenPortFn)(int32_t port, int32_t baudRate);
typedef int32_t (*UhfSkyeClosePortFn)(void);
typedef int32_t (*UhfSkyeInventoryTagFn)(int32_t* count);
typedef int32_t (*UhfSkyeGetTagsFn)(UhfTagRecord* records);
typedef int32_t (*UhfSkyeReadGen2BlockFn)(const char* address, int32_t words, char* buffer);
typedef int32_t (*UhfSkyeWriteGen2BlockFn)(const char* address, int32_t words, const char* hexData);
typedef int32_t (*UhfSkyeReadIsoBlockFn)(const char* startBlock, int32_t blocks, const char* tagId, char* buffer);
typedef int32_t (*UhfSkyeWriteIsoBlockFn)(const char* startBlock, int32_t bytes, const char* tagId,
                                          const char* hexData);
typedef int32_t (*UhfSkyeSendAccessPassFn)(const char* password);
typedef int32_t (*UhfSkyeGetNumberFn)(int32_t* value);
typedef int32_t (*UhfSkyeGetFrequencyFn)(int32_t variant, char* buffer);
typedef int32_t (*UhfSkyeGetTextFn)(char* buffer);
typedef int32_t (*UhfSkyeSetNumberFn)(int32_t value, int32_t flag);
typedef int32_t (*UhfSkyeSetFrequencyFn)(int32_t variant, const char* value, int32_t flag);
typedef int32_t (*UhfSkyeSetTextFn)(const char* value, int32_t flag);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(UhfInventoryResult) == 40, "UhfInventoryResult is 40 bytes");
static_assert(sizeof(UhfAntennaStatus) == 20, "UhfAntennaStatus is 20 bytes");
static_assert(sizeof(UhfAccessData) == 330, "UhfAccessData is 330 bytes");
static_assert(sizeof(UhfTagRecord) == 56, "UhfTagRecord is 56 bytes");
#endif

#endif
