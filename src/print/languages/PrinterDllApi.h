/* The exports of the mobile printer's vendor library "PrinterDll.dll" as the text
   back-end calls them: open the printer, make a text packet of a UTF-16 text, send it,
   print and wait, close. Plain C, shared by the back-end and the simulated library of
   the tests, so both agree on every signature. */
#ifndef QCLIENT_PRINTER_DLL_API_H
#define QCLIENT_PRINTER_DLL_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A text packet made by the library; 0 when it could not be made. */
typedef uintptr_t PrnDefPacket;

/* Non-zero when the printer is open. */
typedef int32_t (*PrnDef_OpenEx_Fn)(int32_t mode);
/* A packet holding a zero-terminated UTF-16 text. */
typedef PrnDefPacket (*PrnDef_TextPacketAddString_Fn)(const char16_t* text);
/* 0 when the packet was sent, else the library's error code. */
typedef int32_t (*PrnDef_TextPacketSend_Fn)(PrnDefPacket packet);
/* 0 when everything sent was printed within the seconds given, else an error code. */
typedef int32_t (*PrnDef_PrintAndWaitComplete_Fn)(int32_t seconds);
typedef void (*PrnDef_Close_Fn)(void);

#ifdef __cplusplus
}
#endif

#endif
