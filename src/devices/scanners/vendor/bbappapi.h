/* The scanner interface of bbappapi.dll (its "BBBarcode" exports) as the bbappapi scanner
   driver binds it. Shared by the driver and by any library that stands in for the
   vendor's. Results are 0 for success unless said otherwise. */
#ifndef QCLIENT_VENDOR_BBAPPAPI_H
#define QCLIENT_VENDOR_BBAPPAPI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The message the library posts to the client's window for each scan. */
#define BB_SCAN_MESSAGE 1726

/* BBBarcodeOpen(1): the client handle, 0 on failure. */
typedef uint32_t (*BBBarcodeOpenFunction)(int32_t);
/* Close, GetVirtualWedge (the state), ReleaseClientHandle, UpdateSetting. */
typedef int32_t (*BBBarcodeClientFunction)(uint32_t client);
/* ScanEnable, SetVirtualWedge, SetTrigger: (client, value). */
typedef int32_t (*BBBarcodeValueFunction)(uint32_t client, int32_t value);
/* SetClientHandle(client, window handle value). */
typedef int32_t (*BBBarcodeSetClientHandleFunction)(uint32_t client, uint64_t window);
/* GetDecodeDataNType(client, buffer of UTF-16 units, type, buffer size in units, length). */
typedef int32_t (*BBBarcodeGetDecodeDataNTypeFunction)(uint32_t client, uint16_t* buffer, uint8_t* type, int32_t size,
                                                       int32_t* length);
/* GetParameterEx(client, parameter, sub-parameter, value). */
typedef int32_t (*BBBarcodeGetParameterExFunction)(uint32_t client, int32_t parameter, int32_t sub, uint8_t* value);
/* SetParameterEx(client, parameter, sub-parameter, value, 1). */
typedef int32_t (*BBBarcodeSetParameterExFunction)(uint32_t client, int32_t parameter, int32_t sub, int32_t value,
                                                   int32_t apply);

#ifdef __cplusplus
}
#endif

#endif
