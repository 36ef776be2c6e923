// The test-only module file's allocator under its operator new and delete (replaced_allocation_functions.cpp
// beside it): every block the module allocates and frees goes through here, is counted, and one chosen
// allocation fails as if memory ran out. Inside a Windows DLL the runtime's operator new is the DLL's own,
// out of any program's reach, so the allocator is built into the module file rather than into the test
// program; on Linux the file is linked -Bsymbolic so that the module's calls stay inside it too.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tests/allocation/module_allocations.h"
#include "tests/allocation/replaced_allocation_functions.h"

#ifdef _WIN32
#define VX_EXPORT __declspec(dllexport)
#else
#define VX_EXPORT __attribute__((visibility("default")))
#endif

namespace {

ModuleAllocations counters;

// Each block carries its size in front, in a header that keeps the block aligned for any type.
constexpr std::size_t kHeader = 16;
static_assert(kHeader >= alignof(std::max_align_t) && kHeader >= sizeof(std::size_t));

} // namespace

void *allocateBlock(std::size_t size) noexcept {
  if (++counters.made == counters.failAt) {
    ++counters.failed;
    return nullptr;
  }
  auto *block = static_cast<unsigned char *>(std::malloc(kHeader + size));
  if (!block) return nullptr;
  *reinterpret_cast<std::size_t *>(block) = size;
  ++counters.liveBlocks;
  counters.liveBytes += static_cast<std::int64_t>(size);
  return block + kHeader;
}

void releaseBlock(void *pointer) noexcept {
  if (!pointer) return;
  unsigned char *block = static_cast<unsigned char *>(pointer) - kHeader;
  --counters.liveBlocks;
  counters.liveBytes -= static_cast<std::int64_t>(*reinterpret_cast<std::size_t *>(block));
  std::free(block);
}

extern "C" VX_EXPORT ModuleAllocations *vx_module_allocations() { return &counters; }
