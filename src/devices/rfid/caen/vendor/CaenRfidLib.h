/* The exports of the UHF reader library "CaenRfidLib.dll" that the CAEN reader driver
   binds, with the tag record they exchange. Every export returns 0 on success and a
   library code otherwise. The inventory's tag array is allocated by the library with
   malloc and released by the caller with free. Shared by the driver and by any library
   that stands in for the vendor's. */
#ifndef QCLIENT_VENDOR_CAENRFIDLIB_H
#define QCLIENT_VENDOR_CAENRFIDLIB_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Tag types of the record. */
#define CAEN_TAG_GENERIC 0
#define CAEN_TAG_C1G2 3
#define CAEN_TAG_ID_BYTES 64

/* One tag as the inventory reports it (108 bytes). */
typedef struct CaenTagRecord {
    uint8_t id[CAEN_TAG_ID_BYTES];
    int16_t idLength;
    uint8_t unused[38];
    int32_t type;
} CaenTagRecord;

typedef int32_t (*CaenInitFn)(int32_t connectionType, const char* address, int32_t* readerHandle, int32_t* protocol);
typedef int32_t (*CaenEndFn)(int32_t readerHandle);
typedef int32_t (*CaenInventoryFn)(int32_t readerHandle, const char* source, CaenTagRecord** tags, int32_t* count);
typedef int32_t (*CaenFilteredInventoryFn)(int32_t readerHandle, const char* source, const uint8_t* mask,
                                           uint8_t maskBits, uint8_t maskPosition, CaenTagRecord** tags,
                                           int32_t* count);
typedef int32_t (*CaenReadC1G2Fn)(int32_t readerHandle, CaenTagRecord* tag, uint16_t bank, int32_t address,
                                  int32_t length, uint8_t* buffer);
typedef int32_t (*CaenSecureReadC1G2Fn)(int32_t readerHandle, CaenTagRecord* tag, uint16_t bank, int32_t address,
                                        int32_t length, uint32_t password, uint8_t* buffer);
typedef int32_t (*CaenReadFn)(int32_t readerHandle, CaenTagRecord* tag, int32_t address, int32_t length,
                              uint8_t* buffer);
typedef int32_t (*CaenWriteC1G2Fn)(int32_t readerHandle, CaenTagRecord* tag, uint16_t bank, int32_t address,
                                   int32_t length, const uint8_t* data);
typedef int32_t (*CaenSecureWriteC1G2Fn)(int32_t readerHandle, CaenTagRecord* tag, uint16_t bank, int32_t address,
                                         int32_t length, const uint8_t* data, uint32_t password);
typedef int32_t (*CaenWriteFn)(int32_t readerHandle, CaenTagRecord* tag, int32_t address, int32_t length,
                               const uint8_t* data);
typedef int32_t (*CaenGetWordFn)(int32_t readerHandle, uint16_t* value);
typedef int32_t (*CaenSetWordFn)(int32_t readerHandle, uint16_t value);
typedef int32_t (*CaenGetIntFn)(int32_t readerHandle, int32_t* value);
typedef int32_t (*CaenSetIntFn)(int32_t readerHandle, int32_t value);
typedef int32_t (*CaenLockFn)(int32_t readerHandle, CaenTagRecord* tag, uint32_t payload);
typedef int32_t (*CaenSecureLockFn)(int32_t readerHandle, CaenTagRecord* tag, uint32_t payload, uint32_t password);
typedef int32_t (*CaenKillFn)(int32_t readerHandle, CaenTagRecord* tag, uint32_t password);

#ifdef __cplusplus
}
#endif

#endif
