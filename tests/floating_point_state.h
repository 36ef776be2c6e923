#pragma once
// The floating-point state a host runs its plug-ins in: the x87 control word (precision and rounding of
// the x87 unit, which 32-bit math libraries use) and MXCSR (SSE rounding, flush-to-zero and
// denormals-are-zero). A host built with the usual Windows compilers runs at 53-bit x87 precision
// (0x27F); MinGW's start-up leaves 64-bit precision (0x37F); renderers often set flush-to-zero and
// denormals-are-zero (MXCSR 0x9FC0).
//
// With VX_FLOATING_POINT_STATE set, e.g. "x87=0x27F mxcsr=0x1F80", every test of the binary starts in
// that state, set in the test's own thread just before it.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

struct FloatingPointState {
  std::uint16_t x87ControlWord;
  std::uint32_t mxcsr; // the control bits; the sticky exception flags (the low six bits) are not state

  bool operator==(const FloatingPointState &other) const {
    return x87ControlWord == other.x87ControlWord && mxcsr == other.mxcsr;
  }
  bool operator!=(const FloatingPointState &other) const { return !(*this == other); }
};

inline constexpr FloatingPointState kHostFloatingPointState{0x27F, 0x1F80};
inline constexpr FloatingPointState kMinGWFloatingPointState{0x37F, 0x1F80};
inline constexpr FloatingPointState kFlushToZeroFloatingPointState{0x27F, 0x9FC0};

FloatingPointState currentFloatingPointState();
void setFloatingPointState(const FloatingPointState &state);

// The state VX_FLOATING_POINT_STATE asks for; empty when it is unset. A value it cannot read ends the
// program with a message, before any test runs.
std::optional<FloatingPointState> requestedFloatingPointState();
std::optional<FloatingPointState> parseFloatingPointState(const std::string &text);

std::ostream &operator<<(std::ostream &out, const FloatingPointState &state);
