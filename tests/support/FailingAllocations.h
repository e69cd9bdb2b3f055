// Memory that is not there, on request: replaces the test program's operator new, so
// include it in ONE file of a test program only. While armed, every allocation of at
// least the armed number of bytes fails with std::bad_alloc, where the code under test
// asks for it; a test arms it with a size no step before the one it aims at reaches.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace testing_support {

inline std::atomic<size_t> g_failAllocationsFrom{0};

// Arms the failure for allocations of `bytes` and more; 0 disarms it.
inline void FailAllocationsFrom(size_t bytes)
{
    g_failAllocationsFrom.store(bytes, std::memory_order_relaxed);
}

}  // namespace testing_support

void* operator new(size_t size)
{
    const size_t failFrom = testing_support::g_failAllocationsFrom.load(std::memory_order_relaxed);
    if (failFrom != 0 && size >= failFrom)
        throw std::bad_alloc();
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, size_t) noexcept
{
    std::free(block);
}
