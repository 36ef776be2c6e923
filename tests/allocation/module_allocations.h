#pragma once
// The allocation counters of the test-only module file failing_allocation_module.p: the module's sources
// with an operator new of its own that counts what the module allocates, keeps the bytes it still holds,
// and fails one allocation on request; beside them, the count of exceptions thrown inside the module
// (thrown_exceptions.cpp). The module exports them through kModuleAllocationsSymbol; a test reaches them
// with moduleAllocations() once the stand-in host has opened the file. Not for several threads.

#include <cstdint>
#include <string>

struct ModuleAllocations {
  std::int64_t made = 0;       // allocations asked of operator new since the module was loaded
  std::int64_t failAt = 0;     // the one that fails, counted like made; 0: none fails
  std::int64_t failed = 0;     // allocations refused so far
  std::int64_t liveBlocks = 0; // blocks allocated and not yet freed
  std::int64_t liveBytes = 0;  // their bytes, as asked for
  std::int64_t thrown = 0;     // exceptions thrown inside the module since it was loaded
};

// The exported function: the counters of the module it lives in.
using ModuleAllocationsFunction = ModuleAllocations *(*)();
inline constexpr char kModuleAllocationsSymbol[] = "vx_module_allocations";

// The counters of the module file at path, which must be loaded; null when it exports none. Takes no
// lasting reference on the file: the stand-in host's unload still unloads it.
ModuleAllocations *moduleAllocations(const std::string &path);
