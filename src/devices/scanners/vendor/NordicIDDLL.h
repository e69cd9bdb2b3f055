/* The interface of NordicIDDLL.dll, the Nordic ID terminals' hardware library, as the
   program's binding resolves it: a context opened for a list of modules, typed named
   settings, named commands, keyboard profiles and RFID tag functions. Every function
   returns 0 on success and takes a reserved 0 first; texts are zero-terminated UTF-16.
   Shared by the binding and by any library that stands in for the vendor's. */
#ifndef QCLIENT_VENDOR_NORDICIDDLL_H
#define QCLIENT_VENDOR_NORDICIDDLL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t NidContext;

/* IInitialize(0, out context, modules such as "Scanner" or "Keyboard"). */
typedef int32_t (*NidInitializeFunction)(int32_t reserved, NidContext* context, const uint16_t* modules);
typedef int32_t (*NidUninitializeFunction)(int32_t reserved, NidContext context);
/* Give back a text or a byte block the library allocated. */
typedef int32_t (*NidFreeMemoryTFunction)(int32_t reserved, uint16_t* text);
typedef int32_t (*NidFreeMemoryBFunction)(int32_t reserved, uint8_t* block);
/* IRFIDSelectTagType(0, context, tag type name). */
typedef int32_t (*NidRfidSelectTagTypeFunction)(int32_t reserved, NidContext context, const uint16_t* tagType);
/* IRFIDGetTagIDList(0, context, out first list or null, out second list or null, out count). */
typedef int32_t (*NidRfidGetTagIdListFunction)(int32_t reserved, NidContext context, uint16_t** first,
                                               uint16_t** second, int32_t* count);
typedef int32_t (*NidRfidSelectTagFunction)(int32_t reserved, NidContext context, int32_t number,
                                            const uint16_t* tagId);
typedef int32_t (*NidRfidReadTagFunction)(int32_t reserved, NidContext context, int32_t first, int32_t second,
                                          int32_t third, uint8_t** block, uint32_t* length);
typedef int32_t (*NidRfidWriteTagFunction)(int32_t reserved, NidContext context, int32_t first, int32_t second,
                                           const uint8_t* data, uint32_t length);
/* Bin and String values: buffer and in/out size (room on entry, count on exit). */
typedef int32_t (*NidGetValueBinFunction)(int32_t reserved, NidContext context, const uint16_t* key, uint8_t* buffer,
                                          uint32_t* size);
typedef int32_t (*NidSetValueBinFunction)(int32_t reserved, NidContext context, const uint16_t* key,
                                          const uint8_t* bytes, uint32_t count);
typedef int32_t (*NidGetValueStringFunction)(int32_t reserved, NidContext context, const uint16_t* key,
                                             uint16_t* buffer, uint32_t* size);
typedef int32_t (*NidSetValueStringFunction)(int32_t reserved, NidContext context, const uint16_t* key,
                                             const uint16_t* value);
/* DWORD, Int and Bool values travel as 32-bit integers. */
typedef int32_t (*NidGetValueIntegerFunction)(int32_t reserved, NidContext context, const uint16_t* key,
                                              int32_t* value);
typedef int32_t (*NidSetValueIntegerFunction)(int32_t reserved, NidContext context, const uint16_t* key,
                                              int32_t value);
typedef int32_t (*NidExecuteFunction)(int32_t reserved, NidContext context, const uint16_t* path);
typedef int32_t (*NidProfileFunction)(int32_t reserved, NidContext context, const uint16_t* name);

#ifdef __cplusplus
}
#endif

#endif
