#pragma once
// The evaluations that module_evaluate_bench (Google Benchmark) and module_evaluate_ratio (every target)
// time: camera rays of the default fog, and a session with the module file loaded whose parameters a bare
// service of this header keeps (it copies values and checks nothing), so that what is timed is the
// module's own share of an evaluation.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bench/fog_segment_mix.h"
#include "effect/fog_integral.h"
#include "host/host_session.h"

#ifndef VX_MODULE_FILE
#error "VX_MODULE_FILE names the built module file"
#endif

namespace moduleeval {

using fogbench::kMixSize;
using fogbench::sinkSlot;
using fogbench::takeSample;
// The fog of every evaluation: the defaults but for the colour.
using fogbench::kColor;
constexpr double kFalloff = 2, kExponent = 2, kGroundLevel = 0;

// Camera rays above the ground, level to steep, of lengths 1e-3..1e4; all in the closed form.
inline std::vector<HostVolumeAccess> makeMix() {
  std::mt19937_64 engine(20261218);
  std::uniform_real_distribution<double> unit(0, 1);
  const auto logUniform = [&](double low, double high) {
    return std::exp(std::log(low) + (std::log(high) - std::log(low)) * unit(engine));
  };
  std::vector<HostVolumeAccess> mix;
  while (mix.size() < kMixSize) {
    HostVolumeAccess access{};
    access.hostContext = &sinkSlot;
    access.sampleSink = takeSample;
    access.rayFlags = kHostRayEvaluate;
    const double ray = unit(engine);
    const double sign = unit(engine) < 0.5 ? -1.0 : 1.0;
    access.directionHeight = ray < 0.05 ? 0 : ray < 0.5 ? sign * logUniform(1e-6, 0.2) : sign * logUniform(0.2, 1);
    access.nearDistance = unit(engine) < 0.3 ? 0 : logUniform(0.1, 1e3);
    access.farDistance = access.nearDistance + logUniform(1e-3, 1e4);
    access.originHeight = logUniform(0.05, 200) - access.directionHeight * access.nearDistance;
    if (fogClosedFormApplies(fogSegment(kGroundLevel, access))) mix.push_back(access);
  }
  return mix;
}

inline const std::vector<HostVolumeAccess> &mix() {
  static const std::vector<HostVolumeAccess> segments = makeMix();
  return segments;
}

// A parameter service that only keeps values: what the module's reads cost with no checks and no journal
// on the host's side, which leaves the module's own share of the cost.
namespace bare {

struct Parameter {
  int channels;
  double values[3];
};
inline Parameter parameters[8]; // an instance makes four
inline int created = 0;

inline HostParamHandle create(std::int32_t dataType, std::int32_t) {
  parameters[created] = {parameterChannels(dataType), {}};
  return &parameters[created++];
}
inline void destroy(HostParamHandle) {}
inline std::int32_t setup(HostParamHandle, const char *, HostEnvGroupHandle, const void *, const void *, const char *,
                   const void *) {
  return 1;
}
inline std::int32_t copy(HostParamHandle, HostParamHandle) { return 1; }
inline std::int32_t load(HostParamHandle, const HostLoadRecord *) { return 1; }
inline std::int32_t save(HostParamHandle, const HostSaveRecord *) { return 1; }
inline double getValue(HostParamHandle handle, double, void *, double *values) {
  const Parameter &parameter = *static_cast<Parameter *>(handle);
  // A loop of fixed length: one to three doubles stored directly, not through a library copy.
  for (int channel = 0; channel < 3; ++channel)
    if (channel < parameter.channels) values[channel] = parameter.values[channel];
  return parameter.values[0];
}
inline std::int32_t setValue(HostParamHandle handle, const double *values) {
  Parameter &parameter = *static_cast<Parameter *>(handle);
  std::copy(values, values + parameter.channels, parameter.values);
  return 1;
}
inline HostVParmFuncs funcs = {create, destroy, setup, copy, load, save, getValue, setValue};

} // namespace bare

// A session with the module file loaded and one instance of the fog above at time 0; its parameters kept
// by the bare service, or by the stand-in host's parameter services, which count the reads.
struct EvaluationHost {
  HostSession session{false};
  HostInstance instance = nullptr;
  std::string problem;

  explicit EvaluationHost(bool bareParameters) {
    if (!session.open(VX_MODULE_FILE)) {
      problem = session.error();
      return;
    }
    if (bareParameters) {
      bare::created = 0;
      session.host().provide("LWVParmFuncs 2", &bare::funcs);
    }
    if (session.activateHandler() != kHostActivateOk || !(instance = session.create())) {
      problem = "the module made no instance";
      return;
    }
    // The instance makes its parameters in this order.
    const ParameterValue values[] = {{kFalloff}, {kExponent}, {kColor[0], kColor[1], kColor[2]}, {kGroundLevel}};
    const char *const names[] = {"Falloff", "Exponent", "Color", "Ground Level"};
    for (int i = 0; i < 4; ++i) {
      if (bareParameters) {
        std::copy(values[i].begin(), values[i].end(), bare::parameters[i].values);
      } else {
        ParameterServices &store = session.parameters();
        store.setKey(store.findParameter(names[i]), 0, values[i]);
      }
    }
    if (session.newTime(instance, 0, 0.0)) problem = "the module refused the new time";
  }
  ~EvaluationHost() {
    if (instance) session.destroy(instance);
  }
};

} // namespace moduleeval
