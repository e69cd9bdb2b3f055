/* The interface of DeviceApi.DLL and DecodeAPI.DLL as the DecodeAPI scanner driver binds
   them in the decode-device interface: the terminal model and trigger types, and the
   decode requests on an opened decoding device ("DCDn:"), answered by a posted message
   or by events. Shared by the driver and by any library that stands in for the
   vendor's. Texts are UTF-16; window handles are the window layer's 64-bit handle
   values; events are the platform's event objects, passed as opaque pointers. */
#ifndef QCLIENT_VENDOR_DECODEAPI_H
#define QCLIENT_VENDOR_DECODEAPI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The model whose scanner is served by the scanner-class interface of sedapi.dll. */
#define DECODEAPI_SCANNER_CLASS_MODEL 14
#define DECODEAPI_DEVICE_SLOTS 9
#define DECODEAPI_REQUEST_KIND 0x101
#define DECODEAPI_SOFT_TRIGGER_MODE 0x1000

/* One decoder parameter: identifier and value (1 on, 0 off, -1 not supported). */
typedef struct DecoderParam {
    uint32_t identifier;
    int32_t value;
} DecoderParam;

#ifdef __cplusplus
static_assert(sizeof(DecoderParam) == 8, "a decoder parameter is 8 bytes");
static_assert(offsetof(DecoderParam, value) == 4, "its value at 4");
#endif

typedef int32_t (*DeviceGetModelFunction)(void);
typedef int32_t (*DeviceSetTriggerTypeFunction)(uint32_t mask, uint32_t type);
/* Nonzero on success, as are DecodeReadString, DecodeSetParams and DecodeGetParams. */
typedef int32_t (*DecodeEnumDevicesFunction)(uint32_t slots[DECODEAPI_DEVICE_SLOTS]);
typedef int32_t (*DecodeCancelRequestFunction)(uint32_t device, int32_t request);
/* Posts `message` to the window for the decoded text: first parameter the text's length
   in bytes with its terminator, second the request identifier. -1 on failure. */
typedef int32_t (*DecodePostRequestMsgExFunction)(uint32_t device, uint32_t kind, uint64_t window, uint32_t message,
                                                  uint32_t message2);
/* Sets event 1 for a decoded text (event 2 for anything else). */
typedef int32_t (*DecodePostRequestEventExFunction)(uint32_t device, uint32_t kind, void* event1, void* event2);
typedef int32_t (*DecodeSoftTriggerFunction)(uint32_t device, uint32_t mode, int32_t timeout);
/* With a null buffer and capacity 0 only the length (in characters) is reported. */
typedef int32_t (*DecodeReadStringFunction)(uint32_t device, int32_t request, uint32_t* length, uint16_t* buffer,
                                            uint32_t capacity, uint32_t* symbology);
typedef int32_t (*DecodeSetParamsFunction)(DecoderParam* table, uint32_t count);
typedef int32_t (*DecodeGetParamsFunction)(DecoderParam* table, uint32_t count);

#ifdef __cplusplus
}
#endif

#endif
