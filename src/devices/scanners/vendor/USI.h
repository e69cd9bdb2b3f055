/* The interface of USI.DLL, the Unitech scanner service, as the Unitech driver binds
   it, and the soft trigger of the scanner-specific library whose name the vendor's
   registry settings give. Shared by the driver and by any library that stands in for
   the vendor's. Every function returning int32_t gives non-zero on success. */
#ifndef QCLIENT_VENDOR_USI_H
#define QCLIENT_VENDOR_USI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The first parameter of the scan message the library sends after a scan. */
#define USI_SCAN_PARAMETER 5

/* USI_Register(window handle value, message number). */
typedef int32_t (*UsiRegisterFunction)(uintptr_t window, uint32_t message);
typedef void (*UsiUnregisterFunction)(void);
typedef int32_t (*UsiEnableScanFunction)(int32_t enable);
/* Length in bytes of the pending scan; 0 or less for none. */
typedef int32_t (*UsiGetDataLengthFunction)(void);
/* USI_GetData(buffer, its length in bytes, symbology code). */
typedef int32_t (*UsiGetDataFunction)(uint8_t* buffer, int32_t length, int32_t* code);
typedef void (*UsiReadOkFunction)(void);
/* SetScannerOn(1 pressed, 0 released), of the scanner-specific library. */
typedef int32_t (*SetScannerOnFunction)(int32_t on);

#ifdef __cplusplus
}
#endif

#endif
