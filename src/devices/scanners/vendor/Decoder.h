/* The interface of decoder.dll as the decoder library scanner driver binds it: connect
   and disconnect, asynchronous decodes announced on an event, the decode result, and the
   symbology switch with its per-symbology configuration records. Shared by the driver
   and by any library that stands in for the vendor's. Every function returns 0 on
   success; events are the platform's event objects, passed as opaque pointers. */
#ifndef QCLIENT_VENDOR_DECODER_H
#define QCLIENT_VENDOR_DECODER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The symbology index that stands for every symbology. */
#define DECODER_ALL_SYMBOLOGIES 100
/* Configuration read answers besides 0. */
#define DECODER_CONFIG_NEEDS_RANGE 15
#define DECODER_CONFIG_NOT_SUPPORTED 10
/* Bits of a configuration record's flag word. */
#define DECODER_FLAG_ENABLED 0x1u
#define DECODER_FLAG_PLAIN 0x6u
#define DECODER_FLAG_ADDON2 0x80u
#define DECODER_FLAG_ADDON5 0x100u

/* A symbology's configuration: size 12, the value 1, the flag word. */
typedef struct DecoderSymbologyFlags {
    uint32_t size;
    uint32_t value;
    uint32_t flags;
} DecoderSymbologyFlags;

/* A symbology's configuration with a length range: size 20, the value 1, the flag word
   and two words the library fills and the driver writes back unchanged. */
typedef struct DecoderSymbologyRange {
    uint32_t size;
    uint32_t value;
    uint32_t flags;
    uint32_t minimum;
    uint32_t maximum;
} DecoderSymbologyRange;

#ifdef __cplusplus
static_assert(sizeof(DecoderSymbologyFlags) == 12, "the flags record is 12 bytes");
static_assert(offsetof(DecoderSymbologyFlags, flags) == 8, "its flag word at 8");
static_assert(sizeof(DecoderSymbologyRange) == 20, "the range record is 20 bytes");
static_assert(offsetof(DecoderSymbologyRange, flags) == 8, "its flag word at 8");
#endif

typedef int32_t (*DecConnectFunction)(void);
typedef int32_t (*DecDisconnectFunction)(void);
/* From now on the library sets the event whenever an asynchronous decode ends. */
typedef int32_t (*DecInitAsyncDecodeFunction)(void* event);
typedef int32_t (*DecAsyncDecodeFunction)(uint32_t timeout, uint32_t reserved);
typedef int32_t (*DecCancelAsyncDecodeFunction)(void);
/* The data bytes (no terminator) into the buffer the driver sized by
   decGetMaxMessageChars, the code identifier character, two further bytes and the byte
   count of the data. */
typedef int32_t (*DecGetAsyncDecodeResultFunction)(uint8_t* buffer, uint8_t* codeId, uint8_t* aimId,
                                                   uint8_t* aimModifier, uint16_t* length);
typedef int32_t (*DecGetMaxMessageCharsFunction)(uint16_t* count);
typedef int32_t (*DecEnableDisableSymbologyFunction)(uint32_t index, uint32_t enable);
/* The record's first word is its size, which tells the library which record it is. */
typedef int32_t (*DecReadSymbologyConfigFunction)(uint32_t which, uint32_t index, void* record);
typedef int32_t (*DecWriteSymbologyConfigFunction)(uint32_t index, void* record);

#ifdef __cplusplus
}
#endif

#endif
