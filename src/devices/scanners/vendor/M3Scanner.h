/* The interface of M3Scanner.dll (exports "SCAN_...") and M3Imager.dll (exports
   "IMAGER_...") as the M3 scanner driver binds them: 21 entry points of the same shapes
   in both libraries, and the byte records they exchange. A decoded barcode is announced
   by message 33118 to the application's message window. Shared by the driver and by any
   library that stands in for the vendor's. Texts are zero-terminated UTF-16. */
#ifndef QCLIENT_VENDOR_M3SCANNER_H
#define QCLIENT_VENDOR_M3SCANNER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define M3_SCAN_MESSAGE 33118
#define M3_ENTRY_POINTS 21
/* Bytes of each of the two scan data buffers. */
#define M3_SCAN_BUFFER_BYTES 2048
/* Bytes of the option record; the notification byte is 3 (scanner) or 2 (imager). */
#define M3_OPTION_RECORD_BYTES 20
#define M3_SCANNER_NOTIFY_BYTE 3
#define M3_IMAGER_NOTIFY_BYTE 2
/* Bytes of the symbology enable records. */
#define M3_SCANNER_ENABLE_BYTES 14
#define M3_IMAGER_ENABLE_BYTES 47

/* Entry points 1 to 5 (open, close, device type, read, cancel). */
typedef int32_t (*M3PlainFunction)(void);
/* Entry point 6: two buffers of M3_SCAN_BUFFER_BYTES; the second receives the text. */
typedef int32_t (*M3GetScanDataFunction)(uint16_t* first, uint16_t* second);
/* Entry points 7 to 21: one record each. */
typedef int32_t (*M3RecordFunction)(uint8_t* record);

#ifdef __cplusplus
}
#endif

#endif
