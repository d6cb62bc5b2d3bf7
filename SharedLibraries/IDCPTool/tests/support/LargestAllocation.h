#pragma once

// Replaces the global allocation functions so that a test can see the largest single
// allocation made since it last reset the figure. Include it in exactly one file of a
// test program.

#include <atomic>
#include <cstdlib>
#include <new>

namespace LargestAllocation {
inline std::atomic<std::size_t> bytes{0};
}

void* operator new(std::size_t size) {
    std::size_t seen = LargestAllocation::bytes.load();
    while (size > seen && !LargestAllocation::bytes.compare_exchange_weak(seen, size)) {
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
// The compiler cannot tell that these deletes pair with the malloc of the news above.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
