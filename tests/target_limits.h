#pragma once
// What the WebAssembly build (the wasm preset) lacks, for the tests that need it: there they skip and say
// why; everywhere else these are nothing.

#include <gtest/gtest.h>

#ifdef __EMSCRIPTEN__
// No threads: the explorer page opens from file://, where a page has no SharedArrayBuffer, and the tests
// link the same libraries as the page.
inline constexpr bool kTestsHaveThreads = false;
#define VX_SKIP_WITHOUT_THREADS() \
  GTEST_SKIP() << "the WebAssembly build has one thread (no SharedArrayBuffer in a page opened from file://)"
// No module file is loaded: the one module is linked into the program, so no other module file (foreign,
// misbehaving, cut short) can be opened.
#define VX_SKIP_WITHOUT_MODULE_FILES() \
  GTEST_SKIP() << "the WebAssembly build loads no module file: the module is linked into the program"
// No x87 unit and no MXCSR: one floating-point state, round to nearest, subnormals kept, no traps.
#define VX_SKIP_WITHOUT_FLOATING_POINT_STATE() \
  GTEST_SKIP() << "WebAssembly has one floating-point state: round to nearest, subnormals kept, no traps"
#else
inline constexpr bool kTestsHaveThreads = true;
#define VX_SKIP_WITHOUT_THREADS() static_cast<void>(0)
#define VX_SKIP_WITHOUT_MODULE_FILES() static_cast<void>(0)
#define VX_SKIP_WITHOUT_FLOATING_POINT_STATE() static_cast<void>(0)
#endif
