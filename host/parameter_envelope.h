#pragma once
// A variable parameter's value over time, as the stand-in host keeps it: keys of (time, value), linear
// between neighbouring keys and constant before the first and after the last. A parameter without keys
// holds one value.

#include <array>
#include <cstdint>
#include <vector>

#include "records/parameters.h"

// One value of any parameter: a number uses channel 0 and keeps the other two at 0.
using ParameterValue = std::array<double, 3>;

struct ParameterKey {
  double time;
  ParameterValue value;
};

// Channels of a data type: 1 for kHostParamFloat, 3 for kHostParamColor, 0 for a type this host lacks.
constexpr int parameterChannels(std::int32_t dataType) noexcept {
  return dataType == kHostParamFloat ? 1 : dataType == kHostParamColor ? 3 : 0;
}

class ParameterEnvelope {
public:
  // The value at time. Allocates nothing: it runs for every ray segment.
  ParameterValue valueAt(double time) const noexcept;

  // The value of a parameter without keys; kept, and unused, while keys exist.
  const ParameterValue &held() const { return held_; }
  void hold(const ParameterValue &value) { held_ = value; }

  // Keys in increasing time, no two at one time.
  const std::vector<ParameterKey> &keys() const { return keys_; }
  // Adds a key, or replaces the one at the same time. Key times are finite, so that every blend between
  // two keys is defined: any other time is std::invalid_argument.
  void setKey(double time, const ParameterValue &value);
  void clearKeys() { keys_.clear(); }

private:
  ParameterValue held_{};
  std::vector<ParameterKey> keys_;
};
