/* The exports of the two HF module libraries "PSION_HF_TagSys_Interface.dll" (ISO 15693
   tags) and "PSION_HF_WAP4_Interface.dll" that the HF module drivers bind. Every export
   but IDisconnect and IGetLastErrorMsg returns a value that is not 0 on success and 0 on
   failure. IGetLastErrorMsg gives the library's last error text as a zero-terminated
   UTF-16 text that the library keeps (null reads as no text). Shared by the drivers and
   by any library that stands in for the vendor's. */
#ifndef QCLIENT_VENDOR_PSIONHFINTERFACE_H
#define QCLIENT_VENDOR_PSIONHFINTERFACE_H

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The identifier array of a tag list: this many buffers of this many bytes. */
#define PSION_HF_TAG_LIST_SIZE 16
#define PSION_HF_TAG_ID_BYTES 8
/* The response buffer of the tag information and of the command pass-through. */
#define PSION_HF_INFO_BYTES 32
#define PSION_HF_COMMAND_RESPONSE_BYTES 512

/* Both libraries. */
typedef int32_t (*PsionHfConnectFn)(void);
typedef void (*PsionHfDisconnectFn)(void);
typedef const char16_t* (*PsionHfLastErrorFn)(void);

/* PSION_HF_TagSys_Interface.dll. The sixth configuration value is a truth value. */
typedef int32_t (*PsionHfSetTagFn)(int32_t v1, int32_t v2, int32_t v3, int32_t v4, int32_t v5, uint8_t v6,
                                   int32_t v7, int32_t v8);
typedef int32_t (*PsionHfTagListFn)(int32_t a, int32_t b, const char* selector, uint8_t** ids, int32_t* count);
typedef int32_t (*PsionHfSystemInfoFn)(const uint8_t* id, int32_t* responseLength, uint8_t* response);
typedef int32_t (*PsionHfReadTagSysFn)(int32_t start, int32_t length, uint8_t* data, const uint8_t* id);
typedef int32_t (*PsionHfWriteTagSysFn)(int32_t start, int32_t length, const uint8_t* data, const uint8_t* id);

/* PSION_HF_WAP4_Interface.dll: the tag list as above, and the identifier's length in bytes
   beside every identifier. */
typedef int32_t (*PsionHfTagInfoFn)(int32_t* x, int32_t* y, uint8_t* response, int32_t* responseLength,
                                    const uint8_t* id, int32_t idLength, int32_t* z);
typedef int32_t (*PsionHfReadWap4Fn)(int32_t start, int32_t length, uint8_t* data, const uint8_t* id,
                                     int32_t idLength);
typedef int32_t (*PsionHfWriteWap4Fn)(int32_t start, int32_t length, const uint8_t* data, const uint8_t* id,
                                      int32_t idLength);
typedef int32_t (*PsionHfExecuteFn)(const char* command, int32_t length, uint8_t* response, int32_t* responseLength);

#ifdef __cplusplus
}
#endif

#endif
