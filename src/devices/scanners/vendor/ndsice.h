/* The interface of ndsice.dll as the NDSI scanner driver binds it. Shared by the driver
   and by any library that stands in for the vendor's. The library calls the data callback
   on a thread of its own for every scan. */
#ifndef QCLIENT_VENDOR_NDSICE_H
#define QCLIENT_VENDOR_NDSICE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The data callback: (ignored, symbology code, data bytes, their length, the address
   handed to NDSI_InitClient). */
typedef void (*NdsiDataCallback)(int32_t reserved, int32_t symbology, const uint8_t* data, int32_t length,
                                 void* user);
/* NDSI_InitClient(0, callback, user): a client handle, 0 on failure. */
typedef uint32_t (*NdsiInitClientFunction)(int32_t reserved, NdsiDataCallback callback, void* user);
/* The others take the client handle; enable and disable give 0 on success. */
typedef int32_t (*NdsiClientFunction)(uint32_t client);

#ifdef __cplusplus
}
#endif

#endif
