/* The records that the test vendor library and the native call tests share: the same
   fields once with the host's natural alignment and once packed without padding. The
   window field is a handle and the counter a by-reference field: both take pointer size.
   The tests' record entries list these fields in this order, with a field of code 0
   between `small` and `text` that takes no room. */
#pragma once

#include <stdint.h>

#define NATIVE_RECORD_FIELDS \
    uint8_t flag;            /* code 2 */ \
    int32_t count;           /* code 3 */ \
    int16_t small;           /* code 5 */ \
    char text[5];            /* code 7, size 5 */ \
    uint16_t wide[3];        /* code 12, size 3 */ \
    float ratio;             /* code 11 */ \
    int32_t* counter;        /* code 3 by reference */ \
    uint64_t window;         /* code 13 */ \
    uint16_t tail;           /* code 6 */

struct PaddedRecord {
    NATIVE_RECORD_FIELDS
};

#pragma pack(push, 1)
struct PackedRecord {
    NATIVE_RECORD_FIELDS
};
#pragma pack(pop)
