// Memory that is not there, on request, and a count of large allocations: replaces every
// form of the test program's operator new and delete, so include it in ONE file of a test
// program only (a program that replaces only some forms pairs one allocator's blocks with
// another's release). While armed, every allocation of at least the armed number of bytes
// fails with std::bad_alloc, where the code under test asks for it; a test arms it with a
// size no step before the one it aims at reaches. Allocations of at least the counted size
// are counted whether or not they fail.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace testing_support {

inline std::atomic<size_t> g_failAllocationsFrom{0};
inline std::atomic<size_t> g_countAllocationsFrom{0};
inline std::atomic<size_t> g_countedAllocations{0};

// Arms the failure for allocations of `bytes` and more; 0 disarms it.
inline void FailAllocationsFrom(size_t bytes)
{
    g_failAllocationsFrom.store(bytes, std::memory_order_relaxed);
}

// Counts the allocations of `bytes` and more from now on (0: none); how many so far.
inline void CountAllocationsFrom(size_t bytes)
{
    g_countAllocationsFrom.store(bytes, std::memory_order_relaxed);
}
inline size_t CountedAllocations()
{
    return g_countedAllocations.load(std::memory_order_relaxed);
}

}  // namespace testing_support

namespace testing_support::detail {

// Every form of operator new comes here and every form of operator delete frees with
// std::free: replacing some forms and not others pairs an allocation of one allocator
// with the release of another (a sanitizer reports the mismatch).
inline void* Allocate(size_t size, size_t alignment)
{
    const size_t countFrom = g_countAllocationsFrom.load(std::memory_order_relaxed);
    if (countFrom != 0 && size >= countFrom)
        g_countedAllocations.fetch_add(1, std::memory_order_relaxed);
    const size_t failFrom = g_failAllocationsFrom.load(std::memory_order_relaxed);
    if (failFrom != 0 && size >= failFrom)
        throw std::bad_alloc();
    if (size == 0)
        size = 1;
    void* block = nullptr;
    if (alignment > __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
        if (size > SIZE_MAX - alignment)
            throw std::bad_alloc();
        block = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    } else {
        block = std::malloc(size);
    }
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

inline void* AllocateOrNull(size_t size, size_t alignment) noexcept
{
    try {
        return Allocate(size, alignment);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace testing_support::detail

void* operator new(size_t size)
{
    return testing_support::detail::Allocate(size, 0);
}
void* operator new[](size_t size)
{
    return testing_support::detail::Allocate(size, 0);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return testing_support::detail::AllocateOrNull(size, 0);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return testing_support::detail::AllocateOrNull(size, 0);
}
void* operator new(size_t size, std::align_val_t alignment)
{
    return testing_support::detail::Allocate(size, static_cast<size_t>(alignment));
}
void* operator new[](size_t size, std::align_val_t alignment)
{
    return testing_support::detail::Allocate(size, static_cast<size_t>(alignment));
}
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return testing_support::detail::AllocateOrNull(size, static_cast<size_t>(alignment));
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return testing_support::detail::AllocateOrNull(size, static_cast<size_t>(alignment));
}

void operator delete(void* block) noexcept
{
    std::free(block);
}
void operator delete[](void* block) noexcept
{
    std::free(block);
}
void operator delete(void* block, size_t) noexcept
{
    std::free(block);
}
void operator delete[](void* block, size_t) noexcept
{
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}
void operator delete(void* block, std::align_val_t) noexcept
{
    std::free(block);
}
void operator delete[](void* block, std::align_val_t) noexcept
{
    std::free(block);
}
void operator delete(void* block, size_t, std::align_val_t) noexcept
{
    std::free(block);
}
void operator delete[](void* block, size_t, std::align_val_t) noexcept
{
    std::free(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(block);
}
