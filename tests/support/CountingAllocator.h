// Replaces the global allocation functions of a test program with counting ones, so that a test
// can see whether code allocates. Include it in exactly one source file of the program.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace stakka::testing {

inline std::atomic<long> allocationCount{0};

// Whether the counting functions are the ones in use: a direct call of the allocation function,
// which, unlike a new-expression, the compiler may not leave out, must be counted.
inline bool countingAllocatorInUse() {
    const long before = allocationCount.load();
    void* probe = ::operator new(16);
    const long counted = allocationCount.load() - before;
    ::operator delete(probe);
    return counted == 1;
}

}  // namespace stakka::testing

// Kept out of line, so that the compiler pairs every new with its delete rather than with the
// malloc and free inside them.
[[gnu::noinline]] void* operator new(std::size_t size) {
    stakka::testing::allocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t size) { return operator new(size); }
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
