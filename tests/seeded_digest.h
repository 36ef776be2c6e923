#pragma once
// A seeded sequence and a digest of doubles from integer operations alone, so that every target makes the
// same inputs and folds its results the same way.

#include <cstdint>

#include "tests/double_bits.h"

// splitmix64: a well-mixed 64-bit sequence.
class SplitMix64 {
public:
  explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  // [0, 1): 53 bits, converted exactly and scaled by a power of two.
  double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }

private:
  std::uint64_t state_;
};

// FNV-1a, 64 bits, over the bytes of each double from the lowest: one byte order on every target.
class Fnv1a {
public:
  void add(double value) {
    const std::uint64_t bits = bitsOf(value);
    for (int byte = 0; byte < 8; ++byte) hash_ = (hash_ ^ ((bits >> (8 * byte)) & 0xFF)) * 0x100000001B3u;
  }
  std::uint64_t value() const { return hash_; }

private:
  std::uint64_t hash_ = 0xCBF29CE484222325u;
};
