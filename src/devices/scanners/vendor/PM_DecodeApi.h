/* The interface of PM_DecodeApi.dll as the PM decode scanner driver binds it. Shared by
   the driver and by any library that stands in for the vendor's. Every function gives
   non-zero on success and 0 on failure. */
#ifndef QCLIENT_VENDOR_PM_DECODEAPI_H
#define QCLIENT_VENDOR_PM_DECODEAPI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The message the library posts to the result window for each decoded label. */
#define PM_RESULT_MESSAGE 31607

/* Properties. */
#define PM_PROPERTY_MODULE_TYPE 0x20001
#define PM_PROPERTY_SCANNER_ENABLED 0x30003
#define PM_PROPERTY_RESULT_TARGET 0x30004
#define PM_PROPERTY_RESULT_TYPE 0x30005
#define PM_PROPERTY_DECODE_RESULT 0x30007
#define PM_PROPERTY_TRIGGER_MODE 0x3000D
#define PM_PROPERTY_SOFT_TRIGGER 0x3000F
#define PM_PROPERTY_BEEP 0x3001C
/* The symbology property that holds the enabled state. */
#define PM_SYMBOLOGY_ENABLED 2

/* The decode result record: its size, the 32-bit symbology index and the zero-terminated
   UTF-16 label text, at these byte offsets (little-endian). */
#define PM_RESULT_RECORD_SIZE 8860
#define PM_RESULT_INDEX_OFFSET 1044
#define PM_RESULT_TEXT_OFFSET 1056

typedef int32_t (*DecodeApiInitFunction)(void);
/* DecodeApiGet(property, buffer, its size, 0, value): a property into the value, or the
   decode result record into the buffer. */
typedef int32_t (*DecodeApiGetFunction)(uint32_t property, void* buffer, int32_t size, int32_t reserved,
                                        int32_t* value);
/* DecodeApiSet(property, 0, 0, value); the result target takes a window handle value. */
typedef int32_t (*DecodeApiSetFunction)(uint32_t property, void* buffer, int32_t size, uint64_t value);
/* aDecodeGetSymProp(index, property, 0, 0, value), aDecodeSetSymProp(index, property, 0, value). */
typedef int32_t (*DecodeGetSymPropFunction)(int32_t index, int32_t property, void* buffer, int32_t size,
                                            int32_t* value);
typedef int32_t (*DecodeSetSymPropFunction)(int32_t index, int32_t property, void* buffer, int32_t value);

#ifdef __cplusplus
}
#endif

#endif
