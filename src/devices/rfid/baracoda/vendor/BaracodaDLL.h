/* The exports of the Baracoda reader library "BaracodaDLL.dll" that the reader commands
   call. Every export takes 0 first and returns a signed 32-bit result, 0 on success.
   Texts are zero-terminated 8-bit texts in the system code page. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The size of each text buffer of the device inquiry, its zero byte included. */
#define BARACODA_INQUIRY_TEXT_BYTES 2000

typedef int32_t (*IGetDeviceListFunction)(int32_t zero, char* first, char* second, int32_t* count, int32_t inquiry);
typedef int32_t (*IConnectDeviceFunction)(int32_t zero, const char* address, int32_t first, int32_t second);
typedef int32_t (*ISendAcknowledgementFunction)(int32_t zero, int32_t flag);
typedef int32_t (*IReadTagDataFunction)(int32_t zero, int32_t* tagType, char* data, int32_t address, int32_t* count);
typedef int32_t (*IWriteTagDataFunction)(int32_t zero, int32_t tagType, const char* data, int32_t address,
                                         int32_t length);

#ifdef __cplusplus
}
#endif
