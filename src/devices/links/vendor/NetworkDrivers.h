/* The two network drivers the Wi-Fi signal command asks: the network driver interface
   "NDS0:" lists the adapter names, the user-mode protocol driver "UIO1:" answers an
   object query for one adapter. Control codes and records as the drivers define them. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* No input; the output is UTF-16 names, each zero-terminated, ended by an empty name. */
#define IOCTL_NDIS_GET_ADAPTER_NAMES 0x0017003A
/* The NDISUIO_QUERY_OID record as input and output. */
#define IOCTL_NDISUIO_QUERY_OID_VALUE 0x00120804
/* The received signal strength in dBm, a signed 32-bit value. */
#define OID_802_11_RSSI 0x0D010206

typedef struct NDISUIO_QUERY_OID {
    uint32_t Oid;
    const char16_t* ptcDeviceName; /* the adapter, zero-terminated */
    int32_t Data;                  /* the answer */
} NDISUIO_QUERY_OID;

#ifdef __cplusplus
}
#endif
