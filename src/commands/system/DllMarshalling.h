// The arguments of a native library call built from the action's parameter entries and
// read back after the call: scalars by value in the argument, cells for by-reference
// values, text buffers, records laid out in one buffer, window and device-context handles
// of the page. On this 64-bit host integers travel as 32-bit words, code 11 as a float,
// and cells, buffers, records and handles as pointers; in a record, by-reference and
// handle fields take pointer size and alignment, every other field its own size.
#pragma once

#include "foundation/CommandArgs.h"
#include "platform/CString.h"
#include "platform/NativeCall.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CMyFormDlg;

// Type codes of parameter entries and results.
constexpr int32_t kDllNoValue = 0;
constexpr int32_t kDllBoolean = 2;
constexpr int32_t kDllInt32 = 3;
constexpr int32_t kDllUInt32 = 4;
constexpr int32_t kDllInt16 = 5;
constexpr int32_t kDllUInt16 = 6;
constexpr int32_t kDllCharText = 7;
constexpr int32_t kDllByteText = 8;
constexpr int32_t kDllInt32Alt = 9;
constexpr int32_t kDllUInt32Alt = 10;
constexpr int32_t kDllFloat = 11;
constexpr int32_t kDllWideText = 12;
constexpr int32_t kDllWindow = 13;
constexpr int32_t kDllWindowAlt = 14;
constexpr int32_t kDllDeviceContext = 15;

// Entry kind of a record; any other kind is a scalar.
constexpr int32_t kDllRecordKind = 1;

// What one call allocates: cells, text buffers and record buffers (freed together when
// the call ends) and the device contexts taken for code 15 (released by
// `ReleaseDeviceContexts`, at the latest when this object goes).
class DllCallMemory {
public:
    DllCallMemory() = default;
    ~DllCallMemory();
    DllCallMemory(const DllCallMemory&) = delete;
    DllCallMemory& operator=(const DllCallMemory&) = delete;

    // A zeroed block of `size` bytes (at least 1), aligned for any field.
    unsigned char* Allocate(size_t size);
    // The size of a block this call allocated, 0 for any other address.
    size_t SizeOf(const void* address) const;
    void KeepDeviceContext(ui::HWND window, ui::HDC context);
    void ReleaseDeviceContexts();

private:
    struct Block {
        std::unique_ptr<unsigned char[]> bytes;
        size_t size;
    };
    std::vector<Block> m_blocks;
    std::vector<std::pair<ui::HWND, ui::HDC>> m_deviceContexts;
};

// One argument of the call: its bytes (least significant first) and how it travels.
struct DllArgumentWord {
    platform::NativeType type = platform::NativeType::Int32;
    alignas(8) unsigned char bytes[8] = {};
};

// One field of a record with its place in the record buffer.
struct DllRecordField {
    int32_t type = 0;
    int32_t byReference = 0;
    int32_t size = 0;
    CString value;  // as written: the value's expression, later the reference to fill
    size_t offset = 0;
};

// How the value of a type travels as an argument.
platform::NativeType DllArgumentType(int32_t type, int32_t byReference);

// The fields of a record entry (sub-fields split at U+0005, items at U+0007) with their
// offsets, and the record's size in `extent`. Without packing each field sits at a
// multiple of its alignment; a field of code 0 takes no room and moves nothing.
std::vector<DllRecordField> DllRecordLayout(CMyFormDlg& page, const CommandArgs& args, const CString& entry,
                                            int32_t packing, size_t& extent);

// Builds one scalar at the destination (an argument word when `word` is set, else a
// record field). False, with nothing written, for a by-value text that does not fit an
// argument word (codes 7 and 8 above 4 bytes, 12 above 2 units).
bool MarshalDllParameter(CMyFormDlg& page, const CommandArgs& args, unsigned char* destination, int32_t type,
                         int32_t byReference, int32_t size, const CString& value, DllCallMemory& memory,
                         bool word);
// Builds the record of the entry and puts its buffer's address into the word.
void MarshalDllRecord(CMyFormDlg& page, const CommandArgs& args, DllArgumentWord& word, const CString& entry,
                      int32_t packing, DllCallMemory& memory);
// Reads one scalar back into the reference: a by-reference cell always, a by-value
// record field when `readBack` is set.
void UnmarshalDllParameter(CMyFormDlg& page, const CommandArgs& args, const unsigned char* source, int32_t type,
                           int32_t byReference, int32_t size, const CString& reference, bool readBack,
                           const DllCallMemory& memory);
// Reads every field of the record whose buffer the word holds back into its reference.
void UnmarshalDllRecord(CMyFormDlg& page, const CommandArgs& args, const DllArgumentWord& word,
                        const CString& entry, int32_t packing, const DllCallMemory& memory);
