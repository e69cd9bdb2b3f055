/* The exports of the RFIDJet reader library "RFIDJetDLL.dll" as the runtime calls them.
   Every export takes 0 first and returns a signed 32-bit result. A text the library
   fills is the caller's text object: the library hands it its text through `assign`. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct RfidJetText {
    void* owner;
    void (*assign)(void* owner, const char16_t* text, int32_t length);
} RfidJetText;

typedef int32_t (*ISetLabelTypeFunction)(int32_t zero, int32_t labelType);
typedef int32_t (*IReadIdFromTAGFunction)(int32_t zero, RfidJetText* text);
typedef int32_t (*IReadTextFromTAGFunction)(int32_t zero, int32_t addressingMode, int32_t address, int32_t count,
                                            RfidJetText* text);
typedef int32_t (*IWriteTextToTAGFunction)(int32_t zero, const char16_t* data, int32_t first, int32_t second);

#ifdef __cplusplus
}
#endif
