#include "tools/counting_allocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

// Replaces the runtime's operator new and delete for the whole test binary. Every form that frees what
// these allocate is replaced too, so each block goes back to std::free; the aligned forms stay the
// runtime's, which pair among themselves. Out of line: inlined, GCC would meet malloc beside operator
// delete and take them for a mismatched pair.

namespace {

// A word that every target updates without a lock.
std::atomic<std::size_t> allocations{0};

void *allocate(std::size_t size) noexcept {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}

} // namespace

std::size_t allocationCount() noexcept { return allocations.load(std::memory_order_relaxed); }

[[gnu::noinline]] void *operator new(std::size_t size) {
  if (void *block = allocate(size)) return block;
  throw std::bad_alloc();
}
[[gnu::noinline]] void *operator new[](std::size_t size) {
  if (void *block = allocate(size)) return block;
  throw std::bad_alloc();
}
[[gnu::noinline]] void *operator new(std::size_t size, const std::nothrow_t &) noexcept { return allocate(size); }
[[gnu::noinline]] void *operator new[](std::size_t size, const std::nothrow_t &) noexcept { return allocate(size); }

[[gnu::noinline]] void operator delete(void *block) noexcept { std::free(block); }
[[gnu::noinline]] void operator delete[](void *block) noexcept { std::free(block); }
[[gnu::noinline]] void operator delete(void *block, std::size_t) noexcept { std::free(block); }
[[gnu::noinline]] void operator delete[](void *block, std::size_t) noexcept { std::free(block); }
[[gnu::noinline]] void operator delete(void *block, const std::nothrow_t &) noexcept { std::free(block); }
[[gnu::noinline]] void operator delete[](void *block, const std::nothrow_t &) noexcept { std::free(block); }
