// A vendor library for the native call tests, loaded as "VendorCalc.dll": functions of
// 0 to 20 arguments that return a checksum of what arrived, float arguments and results,
// every type code by reference, text buffers, results given by address, the records of
// NativeTestRecords.h and handles. A call counter shows whether a call happened.
#include "NativeTestRecords.h"

#include <cstdint>
#include <cstring>

namespace {
int g_calls = 0;
// Upper case of ASCII letters, the same under every locale of the process that loads us.
char Upper(char character) { return character >= 'a' && character <= 'z' ? static_cast<char>(character - 32) : character; }
}

extern "C" {

int CallCount() { return g_calls; }

// Sum<N>: N * 100000 + the sum of (position * argument), positions from 1.
int Sum0(void) { ++g_calls; return 0 * 100000; }
int Sum1(int a1) { ++g_calls; return 1 * 100000 + 1 * a1; }
int Sum2(int a1, int a2) { ++g_calls; return 2 * 100000 + 1 * a1 + 2 * a2; }
int Sum3(int a1, int a2, int a3) { ++g_calls; return 3 * 100000 + 1 * a1 + 2 * a2 + 3 * a3; }
int Sum4(int a1, int a2, int a3, int a4) { ++g_calls; return 4 * 100000 + 1 * a1 + 2 * a2 + 3 * a3 + 4 * a4; }
int Sum5(int a1, int a2, int a3, int a4, int a5) { ++g_calls; return 5 * 100000 + 1 * a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5; }
int Sum6(int a1, int a2, int a3, int a4, int a5, int a6) { ++g_calls; return 6 * 100000 + 1 * a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5 + 6 * a6; }
int Sum7(int a1, int a2, int a3, int a4, int a5, int a6, int a7) { ++g_calls; return 7 * 100000 + 1 * a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5 + 6 * a6 + 7 * a7; }
int Sum8(int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8) { ++g_calls; return 8 * 100000 + 1 * a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5 + 6 * a6 + 7 * a7 + 8 * a8; }
int Sum9(int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8, int a9) { ++g_calls; return 9 * 100000 + 1 * a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5 + 6 * a6 + 7 * a7 + 8 * a8 + 9 * a9; }
int Sum10(int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8, int a9, int a10) { ++g_calls; return 10 * 100000 + 1 * a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5 + 6 * a6 + 7 * a7 + 8 * a8 + 9 * a9 + 10 * a10; }
int Sum11(int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8, int a9, int a10, int a11) { ++g_calls; return 11 * 100000 + 1 * a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5 + 6 * a6 + 7 * a7 + 8 * a8 + 9 * a9 + 10 * a10 + 11 * a11; }
int Sum12(int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8, int a9, int a10, int a11, int a12) { ++g_calls; return 12 * 100000 + 1 * a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5 + 6 * a6 + 7 * a7 + 8 * a8 + 9 * a9 + 10 * a10 + 11 * a11 + 12 * a12; }
int Sum13(int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8, int a9, int a10, int a11, int a12, int a13) { ++g_calls; return 13 * 100000 + 1 * a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5 + 6 * a6 + 7 * a7 + 8 * a8 + 9 * a9 + 10 * a10 + 11 * a11 + 12 * a12 + 13 * a13; }
int Sum14(int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8, int a9, int a10, int a11, int a12, int a13, int a14) { ++g_calls; return 14 * 100000 + 1 * a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5 + 6 * a6 + 7 * a7 + 8 * a8 + 9 * a9 + 10 * a10 + 11 * a11 + 12 * a12 + 13 * a13 + 14 * a14; }
int Sum15(int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8, int a9, int a10, int a11, int a12, int a13, int a14, int a15) { ++g_calls; return 15 * 100000 + 1 * a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5 + 6 * a6 + 7 * a7 + 8 * a8 + 9 * a9 + 10 * a10 + 11 * a11 + 12 * a12 + 13 * a13 + 14 * a14 + 15 * a15; }
int Sum16(int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8, int a9, int a10, int a11, int a12, int a13, int a14, int a15, int a16) { ++g_calls; return 16 * 100000 + 1 * a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5 + 6 * a6 + 7 * a7 + 8 * a8 + 9 * a9 + 10 * a10 + 11 * a11 + 12 * a12 + 13 * a13 + 14 * a14 + 15 * a15 + 16 * a16; }
int Sum17(int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8, int a9, int a10, int a11, int a12, int a13, int a14, int a15, int a16, int a17) { ++g_calls; return 17 * 100000 + 1 * a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5 + 6 * a6 + 7 * a7 + 8 * a8 + 9 * a9 + 10 * a10 + 11 * a11 + 12 * a12 + 13 * a13 + 14 * a14 + 15 * a15 + 16 * a16 + 17 * a17; }
int Sum18(int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8, int a9, int a10, int a11, int a12, int a13, int a14, int a15, int a16, int a17, int a18) { ++g_calls; return 18 * 100000 + 1 * a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5 + 6 * a6 + 7 * a7 + 8 * a8 + 9 * a9 + 10 * a10 + 11 * a11 + 12 * a12 + 13 * a13 + 14 * a14 + 15 * a15 + 16 * a16 + 17 * a17 + 18 * a18; }
int Sum19(int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8, int a9, int a10, int a11, int a12, int a13, int a14, int a15, int a16, int a17, int a18, int a19) { ++g_calls; return 19 * 100000 + 1 * a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5 + 6 * a6 + 7 * a7 + 8 * a8 + 9 * a9 + 10 * a10 + 11 * a11 + 12 * a12 + 13 * a13 + 14 * a14 + 15 * a15 + 16 * a16 + 17 * a17 + 18 * a18 + 19 * a19; }
int Sum20(int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8, int a9, int a10, int a11, int a12, int a13, int a14, int a15, int a16, int a17, int a18, int a19, int a20) { ++g_calls; return 20 * 100000 + 1 * a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5 + 6 * a6 + 7 * a7 + 8 * a8 + 9 * a9 + 10 * a10 + 11 * a11 + 12 * a12 + 13 * a13 + 14 * a14 + 15 * a15 + 16 * a16 + 17 * a17 + 18 * a18 + 19 * a19 + 20 * a20; }

// What an argument word carried, unchanged.
int32_t EchoWord(int32_t word) { ++g_calls; return word; }
float HalfOf(float value) { ++g_calls; return value / 2; }
// A float between integers: the float must not be taken for an integer word.
int32_t MixedFloat(int32_t before, float value, int32_t after) { ++g_calls; return before * 1000 + static_cast<int32_t>(value * 100) + after; }
uint64_t EchoHandle(uint64_t handle) { ++g_calls; return handle; }
int32_t HasDeviceContext(const void* context) { ++g_calls; return context != nullptr ? 1 : 0; }

// By reference: each cell changed in place; the result is what arrived.
int32_t BumpByte(uint8_t* cell) { ++g_calls; const int32_t was = *cell; *cell = static_cast<uint8_t>(was + 1); return was; }
int32_t BumpInt(int32_t* cell) { ++g_calls; const int32_t was = *cell; *cell = was + 1; return was; }
int32_t BumpUInt(uint32_t* cell) { ++g_calls; const int32_t was = static_cast<int32_t>(*cell); *cell = *cell + 1; return was; }
int32_t BumpShort(int16_t* cell) { ++g_calls; const int32_t was = *cell; *cell = static_cast<int16_t>(was - 1); return was; }
int32_t BumpUShort(uint16_t* cell) { ++g_calls; const int32_t was = *cell; *cell = static_cast<uint16_t>(was + 1); return was; }
float DoubleFloat(float* cell) { ++g_calls; *cell *= 2; return *cell; }
int32_t BumpHandle(uint64_t* cell) { ++g_calls; const int32_t was = static_cast<int32_t>(*cell); *cell += 1; return was; }
// Upper-cases a narrow text in place; the result is its length.
int32_t UpperText(char* text) { ++g_calls; int32_t length = 0; for (; text[length] != 0; ++length) text[length] = Upper(text[length]); return length; }
// Fills a buffer of at least 10 units with "Wide!"; the result is the first unit that arrived.
int32_t FillWide(uint16_t* buffer) { ++g_calls; const int32_t first = buffer[0]; const char* fill = "Wide!"; for (int i = 0; i < 6; ++i) buffer[i] = static_cast<uint16_t>(fill[i]); return first; }
// Writes bytes 0x41 0xE9 0x00 0x42 into a buffer of at least 4 bytes.
int32_t FillBytes(unsigned char* buffer) { ++g_calls; buffer[0] = 0x41; buffer[1] = 0xE9; buffer[2] = 0; buffer[3] = 0x42; return 4; }

// Results given by address.
const uint8_t* ByteAddress() { static const uint8_t value = 200; ++g_calls; return &value; }
const int32_t* IntAddress() { static const int32_t value = -7; ++g_calls; return &value; }
const uint32_t* UIntAddress() { static const uint32_t value = 4000000000u; ++g_calls; return &value; }
const int16_t* ShortAddress() { static const int16_t value = -3; ++g_calls; return &value; }
const float* FloatAddress() { static const float value = 2.5f; ++g_calls; return &value; }
const char* NarrowAddress() { ++g_calls; return "Narrow text"; }
const char16_t* WideAddress() { ++g_calls; return u"Wide text"; }
const void* NullAddress() { ++g_calls; return nullptr; }

}  // extern "C"

// The records: a checksum of what arrived, then every field changed.
template <typename Record>
int32_t VisitRecord(Record* record)
{
    ++g_calls;
    const int32_t sum = record->flag + record->count + record->small + record->text[0] + record->text[4] +
                        record->wide[0] + static_cast<int32_t>(record->ratio * 10) + *record->counter +
                        static_cast<int32_t>(record->window) + record->tail;
    record->flag = record->flag != 0 ? 0 : 1;
    record->count *= 2;
    record->small -= 1;
    for (char& character : record->text)
        character = Upper(character);
    record->wide[0] = 'Z';
    record->ratio *= 2;
    *record->counter += 5;
    record->window += 1;
    record->tail += 1;
    return sum;
}
extern "C" {

int32_t VisitPadded(PaddedRecord* record) { return VisitRecord(record); }
int32_t VisitPacked(PackedRecord* record) { return VisitRecord(record); }

// Points the record's by-reference field at a number of the library's own and changes a
// field beside it.
int32_t RepointPadded(PaddedRecord* record)
{
    static int32_t own = 777;
    ++g_calls;
    record->counter = &own;
    record->count += 1;
    return 0;
}

}  // extern "C"
