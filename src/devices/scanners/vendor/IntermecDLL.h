/* The interface of IntermecDLL.dll as the Intermec scanner driver binds it: fifteen
   exports whose names begin with "I", and the scan queue that the driver owns and the
   library fills from a thread of its own. The queue's records are made and freed only by
   the functions below, and both sides take the queue's lock around every change, so
   neither depends on the other's allocator or timing. Texts are UTF-16 unless said
   otherwise; window handles are the window layer's 64-bit handle values. */
#ifndef QCLIENT_VENDOR_INTERMECDLL_H
#define QCLIENT_VENDOR_INTERMECDLL_H

#include <pthread.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One scan waiting in the queue: key (also the first parameter of the scan message),
   data, the library's symbology number, next record. */
typedef struct IntermecScanRecord {
    uint32_t key;
    uint16_t* data;
    uint32_t dataLength; /* units of data */
    int32_t symbology;
    struct IntermecScanRecord* next;
} IntermecScanRecord;

typedef struct IntermecScanQueue {
    IntermecScanRecord* head;
    IntermecScanRecord* tail;
    pthread_mutex_t lock;
} IntermecScanQueue;

static inline IntermecScanRecord* IntermecMakeScanRecord(uint32_t key, const uint16_t* data, uint32_t length,
                                                         int32_t symbology)
{
    IntermecScanRecord* record = (IntermecScanRecord*)calloc(1, sizeof(IntermecScanRecord));
    if (record == NULL)
        return NULL;
    record->data = (uint16_t*)calloc(length + 1, sizeof(uint16_t));
    if (record->data == NULL) {
        free(record);
        return NULL;
    }
    if (length > 0)
        memcpy(record->data, data, length * sizeof(uint16_t));
    record->key = key;
    record->dataLength = length;
    record->symbology = symbology;
    return record;
}

static inline void IntermecFreeScanRecord(IntermecScanRecord* record)
{
    if (record != NULL) {
        free(record->data);
        free(record);
    }
}

/* Links a record at the tail, under the queue's lock. */
static inline void IntermecAppendScanRecord(IntermecScanQueue* queue, IntermecScanRecord* record)
{
    pthread_mutex_lock(&queue->lock);
    record->next = NULL;
    if (queue->tail != NULL)
        queue->tail->next = record;
    else
        queue->head = record;
    queue->tail = record;
    pthread_mutex_unlock(&queue->lock);
}

typedef int32_t (*IntermecFreeWCharPFunction)(uint16_t* text);
typedef int32_t (*IntermecFreeIntPFunction)(int32_t* values);
typedef uint16_t* (*IntermecGetMsgLastErrorBuffFunction)(uint32_t context);
typedef int32_t (*IntermecInitializeFunction)(uint32_t* context);
typedef int32_t (*IntermecUninitializeFunction)(uint32_t context);
typedef int32_t (*IntermecEnumDevicesFunction)(uint32_t context, uint16_t** first, uint16_t** second, int32_t* count,
                                               const uint16_t* separator);
typedef int32_t (*IntermecConnectFunction)(uint32_t context, int32_t useDefault, int32_t device);
typedef int32_t (*IntermecDisconnectFunction)(uint32_t context);
/* IEnable(context, scan buffer, capacity, scan length, enable value, address of the
   top-page window handle (read atomically at each post), message number, scan queue). */
typedef int32_t (*IntermecEnableFunction)(uint32_t context, uint16_t* buffer, int32_t capacity, int32_t* length,
                                          int32_t* enableValue, const uint64_t* window, uint32_t message,
                                          IntermecScanQueue* queue);
typedef int32_t (*IntermecDisableFunction)(uint32_t context);
typedef int32_t (*IntermecScanBarcodeFunction)(uint32_t context, uint16_t* buffer, int32_t capacity, int32_t* length,
                                               int32_t* symbology, int32_t timeout, int32_t readFlag);
typedef int32_t (*IntermecSetEnabledSymbologiesFunction)(uint32_t context, const int32_t* symbologies, int32_t count);
typedef int32_t (*IntermecGetEnabledSymbologiesFunction)(uint32_t context, int32_t** symbologies, int32_t* count);
typedef int32_t (*IntermecSendConfigurationCommandFunction)(uint32_t context, const char* command, int32_t length);
typedef int32_t (*IntermecGetConfigurationCommandFunction)(uint32_t context, const char* command, int32_t length,
                                                           char* reply, int32_t replySize, int32_t* replyLength);

#ifdef __cplusplus
}
#endif

#endif
