#pragma once
// Replaces the program's global operator new and delete so that they count heap allocations: on
// the calling thread (`heap_allocations`) and on every thread (`heap_allocations_all`), for the
// benchmarks and tests that show a steady frame makes none, and note the largest block asked for
// (`largest_allocation`), for tests that show a size read from a file is not believed. Include it in
// exactly ONE source file of an executable. Blocks come from malloc, so libraries' own frees of them
// are fine.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace vantor::test {
inline thread_local std::uint64_t heap_allocations = 0;
inline std::atomic<std::uint64_t> heap_allocations_all{0};
// The largest block operator new was asked for on the calling thread (a test resets it).
inline thread_local std::size_t largest_allocation = 0;
// Counts one allocation; for libraries' allocator hooks too (Bullet's, Detour's).
inline void count_allocation() {
    ++heap_allocations;
    heap_allocations_all.fetch_add(1, std::memory_order_relaxed);
}
} // namespace vantor::test

void* operator new(std::size_t n) {
    vantor::test::count_allocation();
    if (n > vantor::test::largest_allocation) vantor::test::largest_allocation = n;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    return ::operator new(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    vantor::test::count_allocation();
    if (n > vantor::test::largest_allocation) vantor::test::largest_allocation = n;
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return ::operator new(n, std::nothrow);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
