// The run-time call through libffi: one call interface per call, built from the argument
// types, so a function of 0 to 20 arguments is called exactly as a compiled call would.
// libffi is bound at the first call; without it no call is made.
#include "platform/NativeCall.h"

#include "platform/SystemLibrary.h"

#include <ffi.h>

#include <array>
#include <cstring>

namespace platform {
namespace {

#define QCLIENT_FFI_FUNCTIONS(F) F(ffi_prep_cif) F(ffi_call) F(ffi_type_float) F(ffi_type_pointer) F(ffi_type_sint32)
QCLIENT_SYSTEM_LIBRARY(FfiLibrary, Ffi, "libffi.so.8", QCLIENT_FFI_FUNCTIONS)

ffi_type* TypeOf(const FfiLibrary& ffi, NativeType type)
{
    switch (type) {
    case NativeType::Float: return ffi.ffi_type_float;
    case NativeType::Pointer: return ffi.ffi_type_pointer;
    case NativeType::Int32: break;
    }
    return ffi.ffi_type_sint32;
}

// The storage of one argument, as libffi reads it through a pointer.
union ArgumentStorage {
    int32_t integer;
    float real;
    void* pointer;
};

}  // namespace

bool CallNative(void* function, const std::vector<NativeValue>& arguments, NativeType resultType,
                NativeValue& result)
{
    result = NativeValue{resultType, 0, 0, 0};
    const FfiLibrary* ffi = Ffi();
    if (function == nullptr || arguments.size() > kMaxNativeArguments || ffi == nullptr)
        return false;
    std::array<ffi_type*, kMaxNativeArguments> types{};
    std::array<ArgumentStorage, kMaxNativeArguments> storage{};
    std::array<void*, kMaxNativeArguments> values{};
    for (size_t index = 0; index < arguments.size(); ++index) {
        const NativeValue& argument = arguments[index];
        types[index] = TypeOf(*ffi, argument.type);
        switch (argument.type) {
        case NativeType::Int32: storage[index].integer = argument.integer; break;
        case NativeType::Float: storage[index].real = argument.real; break;
        case NativeType::Pointer:
            storage[index].pointer = reinterpret_cast<void*>(static_cast<uintptr_t>(argument.pointer));
            break;
        }
        values[index] = &storage[index];
    }
    ffi_cif cif;
    if (ffi->ffi_prep_cif(&cif, FFI_DEFAULT_ABI, static_cast<unsigned>(arguments.size()), TypeOf(*ffi, resultType),
                          types.data()) != FFI_OK)
        return false;
    // Integer results come widened to a full register; the room covers every kind.
    alignas(16) unsigned char returned[16] = {};
    ffi->ffi_call(&cif, reinterpret_cast<void (*)()>(function), returned, values.data());
    switch (resultType) {
    case NativeType::Int32: {
        ffi_arg word = 0;
        std::memcpy(&word, returned, sizeof word);
        result.integer = static_cast<int32_t>(word);
        break;
    }
    case NativeType::Float: std::memcpy(&result.real, returned, sizeof result.real); break;
    case NativeType::Pointer: {
        void* address = nullptr;
        std::memcpy(&address, returned, sizeof address);
        result.pointer = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(address));
        break;
    }
    }
    return true;
}

}  // namespace platform
