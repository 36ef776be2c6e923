#include "tests/allocation/replaced_allocation_functions.h"

#include <new>

// Every form that frees what these allocate is replaced too, so each block goes back to releaseBlock; the
// aligned forms stay the runtime's, which pair among themselves. Out of line: inlined, GCC would meet
// malloc beside operator delete and take them for a mismatched pair.

[[gnu::noinline]] void *operator new(std::size_t size) {
  if (void *block = allocateBlock(size)) return block;
  throw std::bad_alloc();
}
[[gnu::noinline]] void *operator new[](std::size_t size) {
  if (void *block = allocateBlock(size)) return block;
  throw std::bad_alloc();
}
[[gnu::noinline]] void *operator new(std::size_t size, const std::nothrow_t &) noexcept { return allocateBlock(size); }
[[gnu::noinline]] void *operator new[](std::size_t size, const std::nothrow_t &) noexcept { return allocateBlock(size); }

[[gnu::noinline]] void operator delete(void *block) noexcept { releaseBlock(block); }
[[gnu::noinline]] void operator delete[](void *block) noexcept { releaseBlock(block); }
[[gnu::noinline]] void operator delete(void *block, std::size_t) noexcept { releaseBlock(block); }
[[gnu::noinline]] void operator delete[](void *block, std::size_t) noexcept { releaseBlock(block); }
[[gnu::noinline]] void operator delete(void *block, const std::nothrow_t &) noexcept { releaseBlock(block); }
[[gnu::noinline]] void operator delete[](void *block, const std::nothrow_t &) noexcept { releaseBlock(block); }
