/* The interface of BHTLib.dll as the BHT scanner driver binds it: the reader's enable,
   disable and event wait, and the bar information and data of the barcode that is
   ready. Shared by the driver and by any library that stands in for the vendor's. Texts
   are UTF-16; every function returns 0 on success, else the vendor's error code. */
#ifndef QCLIENT_VENDOR_BHTLIB_H
#define QCLIENT_VENDOR_BHTLIB_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The bit of the event word that tells a barcode is ready. */
#define BHT_EVENT_BARCODE 8
/* Units of the identifier, its terminator included. */
#define BHT_IDENTIFIER_UNITS 16

/* The bar information record (40 bytes, little-endian). */
typedef struct BhtBarInfo {
    uint32_t codeLetter;                        /* low byte: the symbology's code letter */
    uint32_t dataLength;                        /* data units BHT_ReadBar delivers at most */
    uint16_t identifier[BHT_IDENTIFIER_UNITS];  /* zero-terminated, e.g. "]E0" */
} BhtBarInfo;

#ifdef __cplusplus
static_assert(sizeof(BhtBarInfo) == 40, "the bar information record is 40 bytes");
static_assert(offsetof(BhtBarInfo, dataLength) == 4, "data length at 4");
static_assert(offsetof(BhtBarInfo, identifier) == 8, "identifier at 8");
#endif

typedef int32_t (*BhtEnableBarFunction)(const uint16_t* readMode, const uint16_t* configuration);
typedef int32_t (*BhtDisableBarFunction)(void);
/* BHT_WaitEvent(1, 8, wait limit in ms, event word). */
typedef int32_t (*BhtWaitEventFunction)(int32_t kind, int32_t mask, int32_t timeoutMs, uint32_t* event);
/* BHT_GetBarInfo(record, count word preset to 1). */
typedef int32_t (*BhtGetBarInfoFunction)(BhtBarInfo* info, uint32_t* count);
/* BHT_ReadBar(buffer, its length in units, units delivered). */
typedef int32_t (*BhtReadBarFunction)(uint16_t* buffer, uint32_t length, uint32_t* delivered);

#ifdef __cplusplus
}
#endif

#endif
