// Calling an export of a loaded library by its address with arguments described at run
// time: each argument and the result is a 32-bit integer, a single-precision float or a
// pointer, passed under the host's standard C calling convention (libffi builds the call).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// How one value travels: a 32-bit integer word, a float, or a pointer-sized value.
enum class NativeType { Int32, Float, Pointer };

struct NativeValue {
    NativeType type = NativeType::Int32;
    int32_t integer = 0;
    float real = 0;
    uint64_t pointer = 0;  // addresses and handles, all 64 bits
};

// The most arguments a call takes.
constexpr size_t kMaxNativeArguments = 20;

// Calls `function` with the arguments in order and gives its result of `resultType`.
// False (and no call) when the function is null, there are too many arguments or the
// call cannot be described (or libffi is missing).
bool CallNative(void* function, const std::vector<NativeValue>& arguments, NativeType resultType,
                NativeValue& result);

}  // namespace platform
