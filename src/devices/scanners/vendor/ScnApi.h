/* The interface of SCNAPI32.DLL (scanning) and RCMAPI32.DLL (resource coordinator: the
   trigger message) as the SCNAPI scanner driver binds them. Shared by the driver and by
   any library that stands in for the vendor's. Records are little-endian and begin with
   their allocated and used sizes; texts are UTF-16; window handles are the window
   layer's 64-bit values; a result 0 is success, any other the vendor's error code. */
#ifndef QCLIENT_VENDOR_SCNAPI_H
#define QCLIENT_VENDOR_SCNAPI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SCNAPI_NO_MORE_ITEMS 0xA0000028u
#define SCNAPI_READ_TIMEOUT 0xA000001Eu
/* Label data bytes a scan buffer has room for, and the header before them. */
#define SCNAPI_SCAN_DATA_BYTES 8192u
#define SCNAPI_SCAN_HEADER_BYTES 40u
#define SCNAPI_MAX_DECODERS 128u

typedef struct ScnDeviceSearch { /* 1080 bytes */
    uint32_t allocated;
    uint32_t used;
    uint16_t name[12];          /* byte 8 */
    uint16_t description[524];  /* byte 32 */
} ScnDeviceSearch;

typedef struct ScnScanParameters { /* 3744 bytes */
    uint32_t allocated;
    uint32_t used;
    uint32_t reserved;
    uint32_t acceptAll;  /* byte 12 */
    uint8_t rest[3728];
} ScnScanParameters;

typedef struct ScnDecoderParameters { /* 100 bytes */
    uint32_t allocated;
    uint32_t used;
    uint8_t decoder; /* byte 8 */
    uint8_t pad[3];
    uint32_t lengthOne; /* byte 12 */
    uint32_t lengthTwo; /* byte 16 */
    uint32_t switchOn;  /* byte 20 */
    uint8_t rest[76];
} ScnDecoderParameters;

typedef struct ScnEnabledDecoders { /* 140 bytes */
    uint32_t allocated;
    uint32_t used;
    uint32_t count;    /* byte 8 */
    uint8_t ids[128];  /* byte 12 */
} ScnEnabledDecoders;

typedef struct ScnUpcEanParameters { /* 52 bytes */
    uint32_t allocated;
    uint32_t used;
    uint32_t reserved;
    uint32_t twoDigitAddOn;  /* byte 12 */
    uint32_t fiveDigitAddOn; /* byte 16 */
    uint8_t rest[32];
} ScnUpcEanParameters;

/* The head of a scan buffer; the label data lies at dataOffset from its start. */
typedef struct ScnScanBuffer {
    uint32_t allocated;
    uint32_t used;
    uint32_t reserved;
    uint32_t dataOffset; /* byte 12 */
    uint32_t dataLength; /* byte 16 */
    uint32_t reserved2[3];
    uint32_t codeId;     /* byte 32 */
    uint32_t reserved3;
} ScnScanBuffer;

#ifdef __cplusplus
static_assert(sizeof(ScnDeviceSearch) == 1080, "device search record");
static_assert(offsetof(ScnDeviceSearch, description) == 32, "description at 32");
static_assert(sizeof(ScnScanParameters) == 3744, "scan parameters");
static_assert(offsetof(ScnScanParameters, acceptAll) == 12, "word at 12");
static_assert(sizeof(ScnDecoderParameters) == 100, "decoder parameters");
static_assert(offsetof(ScnDecoderParameters, switchOn) == 20, "word at 20");
static_assert(sizeof(ScnEnabledDecoders) == 140, "enabled decoders");
static_assert(offsetof(ScnEnabledDecoders, ids) == 12, "ids at 12");
static_assert(sizeof(ScnUpcEanParameters) == 52, "UPC/EAN parameters");
static_assert(offsetof(ScnUpcEanParameters, fiveDigitAddOn) == 16, "word at 16");
static_assert(sizeof(ScnScanBuffer) == SCNAPI_SCAN_HEADER_BYTES, "scan buffer head");
static_assert(offsetof(ScnScanBuffer, codeId) == 32, "code identifier at 32");
#endif

typedef uint32_t (*ScnFindFirstFunction)(ScnDeviceSearch* record, uint32_t* search);
typedef uint32_t (*ScnFindNextFunction)(ScnDeviceSearch* record, uint32_t search);
typedef uint32_t (*ScnFindCloseFunction)(uint32_t search);
typedef uint32_t (*ScnOpenFunction)(const uint16_t* name, uint32_t* device);
typedef uint32_t (*ScnDeviceFunction)(uint32_t device);
typedef uint32_t (*ScnScanParametersFunction)(uint32_t device, ScnScanParameters* record);
typedef uint32_t (*ScnReadLabelWaitFunction)(uint32_t device, ScnScanBuffer* buffer, uint32_t timeout);
typedef uint32_t (*ScnReadLabelMsgFunction)(uint32_t device, ScnScanBuffer* buffer, uint64_t window,
                                            uint32_t message, uint32_t timeout, uint32_t* request);
typedef uint32_t (*ScnCancelReadFunction)(uint32_t device, uint32_t request);
typedef uint32_t (*ScnSoftTriggerFunction)(uint32_t device, uint32_t* value);
typedef ScnScanBuffer* (*ScnAllocateBufferFunction)(uint32_t text, uint32_t size);
typedef uint32_t (*ScnDeallocateBufferFunction)(ScnScanBuffer* buffer);
typedef uint32_t (*ScnEnabledDecodersFunction)(uint32_t device, ScnEnabledDecoders* record);
typedef uint32_t (*ScnDecoderParamsFunction)(uint32_t device, const uint8_t* decoder, ScnDecoderParameters* record);
typedef uint32_t (*ScnUpcEanFunction)(uint32_t device, ScnUpcEanParameters* record);

typedef uint32_t (*RcmOpenFunction)(void);
typedef uint32_t (*RcmCloseFunction)(void);
typedef uint32_t (*RcmRegisterTriggerMessageFunction)(uint32_t triggers, uint32_t flags, uint64_t window,
                                                      uint32_t message, uint32_t* trigger);
typedef uint32_t (*RcmDeregisterTriggerFunction)(uint32_t trigger);

#ifdef __cplusplus
}
#endif

#endif
