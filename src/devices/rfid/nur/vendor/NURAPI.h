/* The exports of the NUR reader module library "NURAPI.dll" as the runtime calls them.
   Every export but NurApiCreate returns a 32-bit library result, 0 on success. Records
   (tag data, module setup, inventory response, notification data) are byte layouts that
   the driver reads and fills at fixed offsets, all integers little-endian. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque to the callers: only the library knows what it points to. One value from the create
   export is passed as the first argument of the other calls, the error text lookup excepted. */
typedef void* NurHandle;

/* Notification types the driver reacts to, and their data. */
enum { NUR_NOTIFICATION_HOPEVENT = 10, NUR_NOTIFICATION_INVENTORYSTREAM = 11, NUR_NOTIFICATION_INVENTORYEX = 12 };

/* Carries no user pointer, so a callback has only the handle to find out which driver the event
   belongs to. The type says how data is to be read, and length bounds it in bytes. */
typedef void (*NurNotificationFunction)(NurHandle handle, uint32_t timestamp, int32_t type, const void* data,
                                        int32_t length);

/* The one export that yields a handle instead of a result, so a failure here has no result code to
   look up. */
typedef NurHandle (*NurApiCreateFunction)(void);
typedef int32_t (*NurApiFreeFunction)(NurHandle handle);
typedef int32_t (*NurApiConnectIntegratedReaderFunction)(NurHandle handle);
/* The port is a number, not a device name such as COM3. */
typedef int32_t (*NurApiConnectSerialPortFunction)(NurHandle handle, int32_t port, int32_t baudRate);
/* The address is 16-bit text, unlike the narrow characters the error text lookup fills in. */
typedef int32_t (*NurApiConnectSocketFunction)(NurHandle handle, const char16_t* address, int32_t port);
typedef int32_t (*NurApiSetUsbAutoConnectFunction)(NurHandle handle, int32_t on);
typedef int32_t (*NurApiDisconnectFunction)(NurHandle handle);
/* Follows the common result convention, so 0 means connected; testing the result as a truth value
   would turn the answer round. */
typedef int32_t (*NurApiIsConnectedFunction)(NurHandle handle);
typedef int32_t (*NurApiInventoryFunction)(NurHandle handle, int32_t rounds, int32_t q, int32_t session,
                                           void* response);
/* Has no response record, unlike the single inventory: what a running stream finds arrives through
   the notification callback, which therefore has to be set before the start. */
typedef int32_t (*NurApiStartInventoryStreamFunction)(NurHandle handle, int32_t rounds, int32_t q, int32_t session);
typedef int32_t (*NurApiStopInventoryStreamFunction)(NurHandle handle);
/* The position counts 16-bit words but the amount counts bytes: word address 2 with byteCount 4
   covers words 2 and 3. The buffer must hold byteCount bytes. */
typedef int32_t (*NurApiReadTag32Function)(NurHandle handle, uint32_t password, int32_t secured, uint8_t bank,
                                           uint32_t wordAddress, int32_t byteCount, uint8_t* buffer);
/* The select arguments pick the tag and the later bank, address and count pick the memory to read,
   so the two banks may differ. The mask length is in bits: 96 selectBits need 12 mask bytes. */
typedef int32_t (*NurApiReadSingulatedTag32Function)(NurHandle handle, uint32_t password, int32_t secured,
                                                     uint8_t selectBank, uint32_t selectAddress, int32_t selectBits,
                                                     const uint8_t* mask, uint8_t bank, uint32_t wordAddress,
                                                     int32_t byteCount, uint8_t* buffer);
typedef int32_t (*NurApiWriteTag32Function)(NurHandle handle, uint32_t password, int32_t secured, uint8_t bank,
                                            uint32_t wordAddress, int32_t byteCount, const uint8_t* bytes);
typedef int32_t (*NurApiWriteSingulatedTag32Function)(NurHandle handle, uint32_t password, int32_t secured,
                                                      uint8_t selectBank, uint32_t selectAddress, int32_t selectBits,
                                                      const uint8_t* mask, uint8_t bank, uint32_t wordAddress,
                                                      int32_t byteCount, const uint8_t* bytes);
/* Takes the new identifier with its own length and no bank or word address, unlike the general
   write; the mask still describes the tag as it is before the write. */
typedef int32_t (*NurApiWriteEPCFunction)(NurHandle handle, uint32_t password, int32_t secured, uint8_t selectBank,
                                          uint32_t selectAddress, int32_t selectBits, const uint8_t* mask,
                                          const uint8_t* identifier, int32_t identifierLength);
/* Two passwords of the same type travel in one call: the first gives access to the tag, the last
   is the one to be stored. Swapping them compiles without a warning. */
typedef int32_t (*NurApiSetPasswordFunction)(NurHandle handle, uint32_t password, int32_t secured, uint8_t selectBank,
                                             uint32_t selectAddress, int32_t selectBits, const uint8_t* mask,
                                             uint32_t newPassword);
/* Has no secured flag, unlike the reads and writes, so the password goes in directly before the
   select arguments. */
typedef int32_t (*NurApiSetLockFunction)(NurHandle handle, uint32_t password, uint8_t selectBank,
                                         uint32_t selectAddress, int32_t selectBits, const uint8_t* mask,
                                         uint32_t lockMask, uint32_t action);
typedef int32_t (*NurApiKillTagFunction)(NurHandle handle, uint32_t password, uint8_t selectBank,
                                         uint32_t selectAddress, int32_t selectBits, const uint8_t* mask);
/* The mask selects which settings of the record the call concerns, and size tells the library how
   long the caller's record is. */
typedef int32_t (*NurApiModuleSetupFunction)(NurHandle handle, uint32_t mask, void* setup, int32_t size);
/* Needs no handle, so a result can be put into words even when no reader object exists. The caller
   owns the buffer and gives its size. */
typedef int32_t (*NurApiGetErrorMessageFunction)(int32_t code, char* buffer, int32_t size);
typedef int32_t (*NurApiClearTagsFunction)(NurHandle handle);
typedef int32_t (*NurApiFetchTagsFunction)(NurHandle handle, int32_t includeMeta, int32_t* count);
/* No size is passed, so the record must be at least as long as the library's layout; the Ex
   variant below takes the size as an argument. */
typedef int32_t (*NurApiGetTagDataFunction)(NurHandle handle, int32_t index, void* record);
typedef int32_t (*NurApiSetNotificationCallbackFunction)(NurHandle handle, NurNotificationFunction callback);
typedef int32_t (*NurApiInventorySelect32Function)(NurHandle handle, int32_t rounds, int32_t q, int32_t session,
                                                   int32_t invert, uint8_t selectBank, uint32_t selectAddress,
                                                   int32_t selectBits, const uint8_t* mask, void* response);
typedef int32_t (*NurApiStartInventorySelectStreamFunction)(NurHandle handle, int32_t rounds, int32_t q,
                                                            int32_t session, int32_t invert, uint8_t selectBank,
                                                            uint32_t selectAddress, int32_t selectBits,
                                                            const uint8_t* mask);
typedef int32_t (*NurApiSetExtCarrierFunction)(NurHandle handle, int32_t on);
typedef int32_t (*NurApiCustomExchange32Function)(NurHandle handle, uint32_t password, int32_t secured,
                                                  const void* parameters, uint8_t* response, uint32_t* responseLength);
/* Here the amount is in words, not bytes, and the bank is a 32-bit integer instead of the single
   byte used by the tag reads. */
typedef int32_t (*NurApiInventoryReadFunction)(NurHandle handle, int32_t on, int32_t dataOnly, int32_t bank,
                                               uint32_t wordAddress, int32_t wordCount);
typedef int32_t (*NurApiInventoryReadCtlFunction)(NurHandle handle, int32_t on);
typedef int32_t (*NurApiGetTagDataExFunction)(NurHandle handle, int32_t index, void* record, int32_t size);

#ifdef __cplusplus
}
#endif
