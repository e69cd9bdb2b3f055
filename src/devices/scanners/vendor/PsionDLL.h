/* The interface of PsionDLL.dll, the Psion imager library, as the Psion driver binds
   it: nine plain functions, each returning 0 on success. Texts are zero-terminated UTF-16;
   the text ImagerScanBarcode hands out stays valid until the library's next call, and the
   one the data callback receives until the callback returns. The callback runs on a
   thread of the library. Shared by the driver and by any library that stands in for the
   vendor's. */
#ifndef QCLIENT_VENDOR_PSIONDLL_H
#define QCLIENT_VENDOR_PSIONDLL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The number of symbology codes ImagerGetEnabledSymbologies may write. */
#define IMAGER_MAXIMUM_SYMBOLOGIES 128
/* ImagerScanBarcode's result when no barcode came within the time-out. */
#define IMAGER_TIMEOUT (-1)

/* ImagerDataCallback(context given to ImagerConnect, text, symbology code). */
typedef void (*ImagerDataCallbackFunction)(void* context, const uint16_t* text, int32_t code);

typedef int32_t (*ImagerInitializeFunction)(void);
typedef int32_t (*ImagerUninitializeFunction)(void);
typedef int32_t (*ImagerConnectFunction)(void* context, ImagerDataCallbackFunction callback);
typedef int32_t (*ImagerDisconnectFunction)(void);
typedef int32_t (*ImagerEnableFunction)(void);
typedef int32_t (*ImagerDisableFunction)(void);
/* ImagerScanBarcode(out text, out symbology code, flag, time-out in milliseconds). */
typedef int32_t (*ImagerScanBarcodeFunction)(const uint16_t** text, int32_t* code, int32_t flag, int32_t timeoutMs);
typedef int32_t (*ImagerSetEnabledSymbologiesFunction)(const int32_t* codes, int32_t count);
/* Writes at most IMAGER_MAXIMUM_SYMBOLOGIES codes and their count. */
typedef int32_t (*ImagerGetEnabledSymbologiesFunction)(int32_t* codes, int32_t* count);

#ifdef __cplusplus
}
#endif

#endif
