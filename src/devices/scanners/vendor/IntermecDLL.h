/* The interface of IntermecDLL.dll as the Intermec scanner driver binds it: fifteen
   exports whose names begin with "I". The scan queue that the driver owns and the
   library fills from a thread of its own is the program's ScanResultQueue
   (foundation/ScanResultQueue.h), whose layout that header fixes. Texts are UTF-16
   unless said otherwise; window handles are the window layer's 64-bit handle values. */
#ifndef QCLIENT_VENDOR_INTERMECDLL_H
#define QCLIENT_VENDOR_INTERMECDLL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t (*IntermecFreeWCharPFunction)(uint16_t* text);
typedef int32_t (*IntermecFreeIntPFunction)(int32_t* values);
typedef uint16_t* (*IntermecGetMsgLastErrorBuffFunction)(uint32_t context);
typedef int32_t (*IntermecInitializeFunction)(uint32_t* context);
typedef int32_t (*IntermecUninitializeFunction)(uint32_t context);
typedef int32_t (*IntermecEnumDevicesFunction)(uint32_t context, uint16_t** first, uint16_t** second, int32_t* count,
                                               const uint16_t* separator);
typedef int32_t (*IntermecConnectFunction)(uint32_t context, int32_t useDefault, int32_t device);
typedef int32_t (*IntermecDisconnectFunction)(uint32_t context);
/* IEnable(context, scan buffer, capacity, scan length, enable value, address of the
   top-page window handle (read atomically at each post), message number, address of the
   scan queue). */
typedef int32_t (*IntermecEnableFunction)(uint32_t context, uint16_t* buffer, int32_t capacity, int32_t* length,
                                          int32_t* enableValue, const uint64_t* window, uint32_t message,
                                          void* queue);
typedef int32_t (*IntermecDisableFunction)(uint32_t context);
typedef int32_t (*IntermecScanBarcodeFunction)(uint32_t context, uint16_t* buffer, int32_t capacity, int32_t* length,
                                               int32_t* symbology, int32_t timeout, int32_t readFlag);
typedef int32_t (*IntermecSetEnabledSymbologiesFunction)(uint32_t context, const int32_t* symbologies, int32_t count);
typedef int32_t (*IntermecGetEnabledSymbologiesFunction)(uint32_t context, int32_t** symbologies, int32_t* count);
typedef int32_t (*IntermecSendConfigurationCommandFunction)(uint32_t context, const char* command, int32_t length);
typedef int32_t (*IntermecGetConfigurationCommandFunction)(uint32_t context, const char* command, int32_t length,
                                                           char* reply, int32_t replySize, int32_t* replyLength);

#ifdef __cplusplus
}
#endif

#endif
