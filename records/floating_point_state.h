#pragma once
// The calling thread's floating-point state, which a module leaves as it found it: on x86 the x87 control
// word (precision, rounding, exception masks) and the control bits of MXCSR (the same for SSE, and
// flush-to-zero and denormals-are-zero). A host sets them for its own arithmetic; a module that changes
// them changes the host's results after it returns. The exception flags that arithmetic raises are no
// state a module sets, with one exception: a flag the x87 control word leaves unmasked makes the host's
// next x87 instruction trap, so a module leaves none raised. Elsewhere than x86 there is nothing to read.

#include <cstdint>

// x87 control word: the six exception masks (invalid, denormal operand, zero divide, overflow, underflow,
// precision; a set bit masks), and the same six as flags in the status word.
inline constexpr std::uint16_t kX87ExceptionMasks = 0x003F;
inline constexpr std::uint16_t kX87ExceptionFlags = 0x003F;

// MXCSR: its six exception flags (the low bits), its default (round to nearest, every exception masked,
// subnormals kept), and flush-to-zero and denormals-are-zero.
inline constexpr std::uint32_t kMxcsrExceptionFlags = 0x003F;
inline constexpr std::uint32_t kMxcsrDefault = 0x1F80;
inline constexpr std::uint32_t kMxcsrFlushToZero = 0x8000;
inline constexpr std::uint32_t kMxcsrDenormalsAreZero = 0x0040;

struct FloatingPointWords {
  std::uint16_t x87ControlWord = 0;
  std::uint32_t mxcsr = 0; // its control bits, without exception flags

  bool operator==(const FloatingPointWords &other) const {
    return x87ControlWord == other.x87ControlWord && mxcsr == other.mxcsr;
  }
  bool operator!=(const FloatingPointWords &other) const { return !(*this == other); }

  static FloatingPointWords ofThisThread() noexcept {
    FloatingPointWords words;
#if defined(__i386__) || defined(__x86_64__)
    __asm__ volatile("fnstcw %0" : "=m"(words.x87ControlWord));
    __asm__ volatile("stmxcsr %0" : "=m"(words.mxcsr));
    words.mxcsr &= ~kMxcsrExceptionFlags;
#endif
    return words;
  }
  // Sets both words, with MXCSR's exception flags cleared.
  void restoreOnThisThread() const noexcept {
#if defined(__i386__) || defined(__x86_64__)
    const std::uint32_t control = mxcsr & ~kMxcsrExceptionFlags;
    __asm__ volatile("fldcw %0" : : "m"(x87ControlWord));
    __asm__ volatile("ldmxcsr %0" : : "m"(control));
#endif
  }
};

// The x87 exceptions raised on this thread that its control word leaves unmasked: the next x87
// instruction that checks for them traps. Reading them does not check.
inline std::uint16_t pendingX87Exceptions() noexcept {
  std::uint16_t status = 0, control = kX87ExceptionMasks;
#if defined(__i386__) || defined(__x86_64__)
  __asm__ volatile("fnstsw %0" : "=m"(status));
  __asm__ volatile("fnstcw %0" : "=m"(control));
#endif
  return status & kX87ExceptionFlags & ~control;
}

// Clears the x87 exception flags of this thread, without checking for them.
inline void clearX87Exceptions() noexcept {
#if defined(__i386__) || defined(__x86_64__)
  __asm__ volatile("fnclex");
#endif
}
