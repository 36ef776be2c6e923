#include "tests/allocation/counting_allocator.h"

#include <atomic>
#include <cstdlib>

#include "tests/allocation/replaced_allocation_functions.h"

// The whole program's operator new and delete (replaced_allocation_functions.cpp) count every block and
// take it from std::malloc.

namespace {

// A word that every target updates without a lock.
std::atomic<std::size_t> allocations{0};

} // namespace

std::size_t allocationCount() noexcept { return allocations.load(std::memory_order_relaxed); }

void *allocateBlock(std::size_t size) noexcept {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}

void releaseBlock(void *block) noexcept { std::free(block); }
