#pragma once
// The floating-point states a host runs its plug-ins in, as the words of records/floating_point_state.h:
// the x87 control word (precision and rounding of the x87 unit, which 32-bit math libraries use) and
// MXCSR (SSE rounding, flush-to-zero and denormals-are-zero). A host built with the usual Windows
// compilers runs at 53-bit x87 precision (0x27F); MinGW's start-up leaves 64-bit precision (0x37F);
// renderers often set flush-to-zero and denormals-are-zero (MXCSR 0x9FC0).
//
// With VX_FLOATING_POINT_STATE set, e.g. "x87=0x27F mxcsr=0x1F80", every test of the binary starts in
// that state, set in the test's own thread just before it.

#include <optional>
#include <ostream>
#include <string>

#include "records/floating_point_state.h"

inline constexpr FloatingPointWords kHostFloatingPointState{0x27F, kMxcsrDefault};
inline constexpr FloatingPointWords kMinGWFloatingPointState{0x37F, kMxcsrDefault};
inline constexpr FloatingPointWords kFlushToZeroFloatingPointState{
    0x27F, kMxcsrDefault | kMxcsrFlushToZero | kMxcsrDenormalsAreZero};

// The state VX_FLOATING_POINT_STATE asks for; empty when it is unset. A value it cannot read ends the
// program with a message, before any test runs.
std::optional<FloatingPointWords> requestedFloatingPointState();
std::optional<FloatingPointWords> parseFloatingPointState(const std::string &text);

std::ostream &operator<<(std::ostream &out, const FloatingPointWords &state);
