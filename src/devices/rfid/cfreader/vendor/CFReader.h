/* The exports of the serial HF reader libraries "CFReader.dll" and "CFReaderACG.dll" as
   the runtime calls them. Both offer the same exports; the ACG library has one more,
   AbortContinuousRead. Texts are 8-bit and zero-terminated; the library writes port names
   and answers into buffers the caller provides. Exports no command calls are looked up
   all the same and kept as untyped entry points. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Handed to OpenComm when the baud rate is given. */
typedef struct CfReaderPortSettings {
    uint32_t baudRate; /* 9600, 19200, 38400 or 57600 */
    uint8_t reserved;  /* always 0 */
} CfReaderPortSettings;

/* The ACG library's eight-byte reader configuration. */
typedef struct CfReaderConfig {
    uint8_t bytes[8];
} CfReaderConfig;

typedef int32_t (*CfReaderUncalledFunction)(void);
typedef int32_t (*DetectSerialPortFunction)(char* portName);
typedef int32_t (*OpenCommFunction)(const char* portName, int32_t automaticBaud, const CfReaderPortSettings* settings);
typedef int32_t (*CloseCommFunction)(void);
typedef int32_t (*EmptyCommRcvBufferFunction)(void);
typedef int32_t (*SetCommContRcvFunction)(int32_t on);
typedef int32_t (*SetCommTimeoutFunction)(int32_t timeout);
typedef int32_t (*DetectReaderFunction)(void);
typedef int32_t (*OpenReaderFunction)(uint8_t readerType, int32_t zero);
typedef int32_t (*CloseReaderFunction)(void);
typedef int32_t (*SendCommandFunction)(const char* command, const char* parameters);
typedef int32_t (*GetDataFunction)(char* answer);
typedef int32_t (*SetReaderConfigFunction)(const CfReaderConfig* config, int32_t zero);
typedef CfReaderConfig (*GetReaderConfigFunction)(void);
typedef int32_t (*AbortContinuousReadFunction)(void);

#ifdef __cplusplus
}
#endif
