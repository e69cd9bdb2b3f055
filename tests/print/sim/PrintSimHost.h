/* The host calls a simulated printer library reaches the device through: the test hands
   the library this table (Sim_SetHost), as the device gives a real library its system
   calls. Paths are device paths; bitmaps are the window layer's bitmap handles; devices
   are handles of the platform's driver host. */
#ifndef QCLIENT_PRINT_SIM_HOST_H
#define QCLIENT_PRINT_SIM_HOST_H

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PrintSimHostCalls {
    /* The host path of a device path, zero-terminated in the buffer; its length, or -1
       when it does not fit. */
    int32_t (*resolvePath)(const char16_t* devicePath, char* hostPath, int32_t size);
    /* The size of a bitmap and, when `pixels` is not null, its pixels as 0x00RRGGBB row by
       row (count entries at most); 0 for a handle that is no bitmap. */
    int32_t (*bitmapPixels)(void* bitmap, int32_t* width, int32_t* height, uint32_t* pixels, int32_t count);
    /* One control call on an open device handle; non-zero on success. */
    int32_t (*deviceIoControl)(uint32_t device, uint32_t code, const void* input, uint32_t size);
} PrintSimHostCalls;

/* The control codes the simulated tvout.dll sends to "PNT1:". */
#define PRINT_SIM_PNT_INIT 0x2201   /* input: the width as a 32-bit value */
#define PRINT_SIM_PNT_IMAGE 0x2202  /* input: width, height (32-bit each), then the rows as a PBM raster */
#define PRINT_SIM_PNT_DEINIT 0x2203

#ifdef __cplusplus
}
#endif

#endif
