/* The interface of ScanAPI.dll as the ScanAPI scanner driver binds it: the exports,
   looked up by name, and the event callback through which the library reports scans
   from a thread of its own. Shared by the driver and by any library that stands in for
   the vendor's. Texts are zero-terminated UTF-16; window handles travel as the window
   layer's 64-bit handle values. */
#ifndef QCLIENT_VENDOR_SCANAPI_H
#define QCLIENT_VENDOR_SCANAPI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Event types of the callback. */
#define SCANAPI_EVENT_TEXT 1          /* data: UTF-16 text; parameter: symbology code */
#define SCANAPI_EVENT_TIMEOUT 2
#define SCANAPI_EVENT_WRONG_MESSAGE 10
#define SCANAPI_EVENT_BYTES 11        /* data: bytes; parameter bits 8-23 length, 0-7 symbology */

/* Commands of ScanAPI_SendCommand. */
#define SCANAPI_COMMAND_START 1
#define SCANAPI_COMMAND_STOP 2
#define SCANAPI_COMMAND_ENABLE 9

/* Units the error text buffer holds, not counting the terminator. */
#define SCANAPI_ERROR_TEXT_LENGTH 280

typedef int32_t (*ScanApiEventCallback)(int32_t eventType, int32_t parameter, const void* data);

/* ScanAPI_Initialize(callback, window, message, address of the driver pointer). */
typedef int32_t (*ScanApiInitializeFunction)(ScanApiEventCallback callback, uint64_t window, uint32_t message,
                                             void** driverSlot);
typedef int32_t (*ScanApiUnInitializeFunction)(void);
typedef int32_t (*ScanApiSendCommandFunction)(int32_t command, int32_t value, int32_t reserved);
typedef int32_t (*ScanApiGetLastErrorCodeFunction)(void);
/* Writes at most `length` units and a terminator. */
typedef int32_t (*ScanApiGetLastErrorTextFunction)(uint16_t* buffer, int32_t length);

#ifdef __cplusplus
}
#endif

#endif
